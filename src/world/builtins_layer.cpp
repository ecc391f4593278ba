// Layer built-ins over whole layers and elements of any kind: creating, finding, listing and
// destroying layers; depth, offsets, speeds, visibility, shader and scripts; moving elements;
// instances on layers; the forced draw depth and the target room.
#include "world/builtins_layer.h"

#include <cstdio>
#include <vector>

#include "render/draw_state.h"
#include "runtime/array.h"
#include "runtime/console.h"
#include "runtime/convert.h"
#include "runtime/error.h"
#include "runtime/function_table.h"
#include "runtime/gc.h"
#include "runtime/method.h"
#include "runtime/protocol.h"
#include "runtime/shared_string.h"
#include "world/camera.h"
#include "world/instance.h"
#include "world/layer_instances.h"
#include "world/object.h"
#include "world/room.h"
#include "world/room_list.h"
#include "world/selectors.h"

// Gives scripts access to a room's layers and the elements linked on them. Handlers typically
// store a failure value in result, check the argument count, fetch the target room's layer state
// through LayerArgs_Target and find the layer with LayerArgs_Layer, then read or change it. The
// target follows g_LayerTargetRoom, so the same built-in can work on a room that is not running;
// code that needs live instances has to tell the two cases apart. Layer_RegisterBuiltins adds the
// table here and then the element and tilemap groups.
RoomLayerState* LayerArgs_Target() {
    return Layer_GetTargetState();
}

// A string argument is looked up as a name and anything else as an id. A null state gives null, so
// callers can pass LayerArgs_Target() straight in and test only the layer. args[n] is read without
// a count, so argc has to be checked first.
RoomLayer* LayerArgs_Layer(RoomLayerState* state, RValue* args, int n) {
    if (!state) return nullptr;
    if (args[n].Kind() == KIND_STRING) return Layer_FindByName(state, Arg_GetString(args, n));
    return Layer_FindById(state, Arg_GetInt32(args, n));
}

// Demands the exact count, so extra arguments are refused as well as missing ones. The error is
// reported here, and a caller that gets false only has to return.
bool LayerArgs_Count(int argc, int expected, const char* name) {
    if (argc == expected) return true;
    Runtime_ReportError("%s() - wrong number of arguments", name);
    return false;
}

namespace {

void Console(const char* text) {
    // The text goes through "%s" so that a percent sign in it is printed and not read as a format.
    // Nothing is printed when there is no debug console.
    if (g_DebugConsole) g_DebugConsole->Output("%s", text);
}

// Fills the result with an array of these numbers.
void SetIdArray(RValue& result, const std::vector<int32_t>& ids) {
    // The array is created in result itself, so its former value, usually the -1 set at the start
    // of the handler, is replaced. An empty list gives an array of length 0.
    RefDynamicArrayOfRValue* array = Array_Create(&result, static_cast<int32_t>(ids.size()));
    for (size_t i = 0; i < ids.size(); ++i) *array->At(static_cast<int32_t>(i)) = static_cast<double>(ids[i]);
}

bool IsCurrent(RoomLayerState* state) {
    // The first test keeps two null pointers from comparing equal, so a missing state does not
    // count as current.
    return state && state == Layer_CurrentState();
}

// A script value stored in a layer: object values are pinned while the layer holds them.
void StoreScript(RValue& slot, const RValue& value, const char* name) {
    // A value that fails validation changes nothing: the slot keeps its old script and the roots
    // stay as they were.
    if (!ValidateScriptRef(value, name)) return;
    if (VXObjectBase* o = value.AsObject()) GCRoots_Add(o);
    if (VXObjectBase* o = slot.AsObject()) GCRoots_Remove(o);
    // Assigned last, because until then the slot still names the old object that has to be
    // unpinned.
    slot = value;
}

// ---- Layers ----------------------------------------------------------------------------------------

void F_LayerCreate(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    result = -1.0;
    if (argc < 1) {
        Runtime_ReportError("layer_create() - must have at least 1 argument");
        return;
    }
    RoomLayerState* state = LayerArgs_Target();
    if (!state) return;
    const int32_t depth = Arg_GetInt32(args, 0);
    // With one argument the layer is created with a null name, since the default name is built
    // from the id and that is known only once the layer exists.
    RoomLayer* layer = Layer_Create(state, depth, argc > 1 ? Arg_GetString(args, 1) : nullptr);
    if (argc <= 1) {
        char name[32];
        // The id is written in hexadecimal, so layer 26 is named "_layer_1a". A 32-bit id takes at
        // most eight digits, which with the seven-character prefix and the terminator makes 16 of
        // the 32 bytes.
        std::snprintf(name, sizeof name, "%s_%x", "_layer", static_cast<unsigned>(layer->id));
        layer->SetName(name, false);
    }
    result = static_cast<double>(layer->id);
}

void F_LayerDestroy(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    // Never changed afterwards, so the result is -1 even when the layer was destroyed. Scripts can
    // use layer_exists to learn the outcome.
    result = -1.0;
    if (!LayerArgs_Count(argc, 1, "layer_destroy")) return;
    RoomLayerState* state = LayerArgs_Target();
    RoomLayer* layer = LayerArgs_Layer(state, args, 0);
    if (!layer) {
        Console("layer_destroy() - layer not found in current room\n");
        return;
    }
    Layer_Destroy(state, layer->id);
}

void F_LayerExists(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    result = 0.0;
    if (!LayerArgs_Count(argc, 1, "layer_exists")) return;
    if (LayerArgs_Layer(LayerArgs_Target(), args, 0)) result = 1.0;
}

void F_LayerGetId(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    result = -1.0;
    if (!LayerArgs_Count(argc, 1, "layer_get_id")) return;
    // Searches by name only. Unlike the built-ins that use LayerArgs_Layer, an id passed here is
    // converted to text and compared as a name.
    if (RoomLayer* layer = Layer_FindByName(LayerArgs_Target(), Arg_GetString(args, 0)))
        result = static_cast<double>(layer->id);
}

void F_LayerGetIdAtDepth(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    result = -1.0;
    RoomLayerState* state = LayerArgs_Target();
    std::vector<int32_t> ids;
    // The argument count is checked only when there is a target state. Without one the list stays
    // empty and the script gets the same answer as for a depth with no layers.
    if (state) {
        if (argc != 1) {
            Runtime_ReportError("layer_get_id_at_depth() - takes a single argument");
            return;
        }
        const int32_t depth = Arg_GetInt32(args, 0);
        // Managed layers are left out, so scripts do not get their ids from this list;
        // layer_get_all leaves them out too.
        for (RoomLayer* l = state->head; l; l = l->next)
            if (l->depth == depth && !l->managed) ids.push_back(l->id);
    }
    // The answer is an array even when nothing matches. Layers 3 and 5 at the depth give [3, 5],
    // and no layer gives [-1], so a script has to test the first entry, not the length.
    if (ids.empty()) ids.push_back(-1);
    SetIdArray(result, ids);
}

void F_LayerGetAll(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue*) {
    result = -1.0;
    if (argc != 0) {
        Runtime_ReportError("layer_get_all() - doesn't take any arguments");
        return;
    }
    RoomLayerState* state = LayerArgs_Target();
    // No target state leaves the number -1, while a room with only managed layers gives an empty
    // array. This differs from layer_get_id_at_depth, which puts -1 inside an array.
    if (!state) return;
    std::vector<int32_t> ids;
    for (RoomLayer* l = state->head; l; l = l->next)
        if (!l->managed) ids.push_back(l->id);
    SetIdArray(result, ids);
}

void F_LayerGetName(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    result = -1.0;
    if (argc != 1) {
        Runtime_ReportError("layer_get_name() - takes a layer name or ID");
        return;
    }
    RoomLayer* layer = LayerArgs_Layer(LayerArgs_Target(), args, 0);
    if (!layer) {
        Console("layer_get_name() - can't find specified layer\n");
        return;
    }
    // A layer can have a null name, and the conditional keeps that null pointer out of
    // RValue_SetString.
    RValue_SetString(&result, layer->name ? layer->name : "");
}

void F_LayerGetAllElements(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    result = -1.0;
    if (argc != 1) {
        Runtime_ReportError("layer_get_all_elements() - takes one argument");
        return;
    }
    RoomLayerState* state = LayerArgs_Target();
    if (!state) return;
    RoomLayer* layer = LayerArgs_Layer(state, args, 0);
    if (!layer) {
        Console("layer_get_all_elements() - can't find specified layer\n");
        return;
    }
    std::vector<int32_t> ids;
    for (LayerElement* e = layer->head; e; e = e->next) {
        if (e->kind == ELEM_INSTANCE) {
            CInstance* i = static_cast<InstanceElement*>(e)->instance;
            // Instances that are dead or waiting to be destroyed are still linked on the layer,
            // but are hidden from the script. An element without an instance pointer is listed, as
            // happens when layer_add_instance fills a room that is not current.
            if (i && (i->instanceFlags & (IFLAG_DEAD | IFLAG_DESTROY_PENDING))) continue;
        }
        ids.push_back(e->id);
    }
    SetIdArray(result, ids);
}

// ---- Depth, position, speed, visibility, shader ------------------------------------------------------

void F_LayerDepth(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    result = -1.0;
    if (argc != 2) {
        Runtime_ReportError("layer_depth() - wrong number of parameters");
        return;
    }
    RoomLayerState* state = LayerArgs_Target();
    if (!state) return;
    RoomLayer* layer = LayerArgs_Layer(state, args, 0);
    if (!layer) {
        Console("layer_depth() - can't find specified layer\n");
        return;
    }
    const int32_t depth = Arg_GetInt32(args, 1);
    // An unchanged depth ends here, so the layer is not repositioned and no instance is queued.
    if (depth == layer->depth) return;
    Layer_SetDepth(state, layer, depth, false);
    for (LayerElement* e = layer->head; e; e = e->next) {
        if (e->kind != ELEM_INSTANCE) continue;
        if (CInstance* i = static_cast<InstanceElement*>(e)->instance) {
            // Instances hold their own depth, so each one on the layer is given the new value and
            // queued in g_DepthChangedInstances. AddUnique keeps an instance from being queued
            // twice when the depth changes several times.
            i->depth = static_cast<float>(depth);
            g_DepthChangedInstances.AddUnique(i);
        }
    }
}

void F_LayerGetDepth(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    result = -1.0;
    if (!LayerArgs_Count(argc, 1, "layer_get_depth")) return;
    RoomLayer* layer = LayerArgs_Layer(LayerArgs_Target(), args, 0);
    if (!layer) {
        Console("layer_get_depth() - layer not found in current room\n");
        return;
    }
    result = static_cast<double>(layer->depth);
}

// Setters and getters of one float field of a layer.
template <float RoomLayer::*Field>
void LayerSetFloat(RValue& result, int argc, RValue* args, const char* name) {
    // The field is a template argument, so one body serves x, y and both speeds. The result is -1
    // whether or not the layer was found, and a missing layer is passed over without a message.
    result = -1.0;
    if (!LayerArgs_Count(argc, 2, name)) return;
    if (RoomLayer* layer = LayerArgs_Layer(LayerArgs_Target(), args, 0)) layer->*Field = Arg_GetFloat(args, 1);
}
// A missing layer reads as 0, which a layer with that field at 0 also gives. Scripts that need to
// tell them apart have to call layer_exists.
template <float RoomLayer::*Field>
void LayerGetFloat(RValue& result, int argc, RValue* args, const char* name) {
    result = 0.0;
    if (!LayerArgs_Count(argc, 1, name)) return;
    if (RoomLayer* layer = LayerArgs_Layer(LayerArgs_Target(), args, 0)) result = static_cast<double>(layer->*Field);
}

// Produces the two functions with the signature the built-in table needs and binds them to one
// field. The x line, for example, yields F_LayerX, which calls LayerSetFloat<&RoomLayer::x>, and
// F_LayerGetX, its getter. The quoted names are used only in the argument count error.
#define LAYER_FLOAT_PAIR(Set, Get, field, setName, getName)                                \
    void Set(RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {            \
        LayerSetFloat<&RoomLayer::field>(r, argc, args, setName);                          \
    }                                                                                      \
    void Get(RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {            \
        LayerGetFloat<&RoomLayer::field>(r, argc, args, getName);                          \
    }
LAYER_FLOAT_PAIR(F_LayerX, F_LayerGetX, x, "layer_x", "layer_get_x")
LAYER_FLOAT_PAIR(F_LayerY, F_LayerGetY, y, "layer_y", "layer_get_y")
LAYER_FLOAT_PAIR(F_LayerHspeed, F_LayerGetHspeed, hspeed, "layer_hspeed", "layer_get_hspeed")
LAYER_FLOAT_PAIR(F_LayerVspeed, F_LayerGetVspeed, vspeed, "layer_vspeed", "layer_get_vspeed")
#undef LAYER_FLOAT_PAIR

void F_LayerSetVisible(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    result = -1.0;
    if (!LayerArgs_Count(argc, 2, "layer_set_visible")) return;
    RoomLayer* layer = LayerArgs_Layer(LayerArgs_Target(), args, 0);
    if (!layer) {
        Console("layer_set_visible() - could not find specified layer in current room\n");
        return;
    }
    layer->visible = Arg_GetBool(args, 1);
}

void F_LayerGetVisible(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    // A hidden layer and a layer that cannot be found both give 0; only the console message marks
    // the second case.
    result = 0.0;
    if (!LayerArgs_Count(argc, 1, "layer_get_visible")) return;
    RoomLayer* layer = LayerArgs_Layer(LayerArgs_Target(), args, 0);
    if (!layer) {
        Console("layer_get_visible() - could not find specified layer in current room\n");
        return;
    }
    result = layer->visible ? 1.0 : 0.0;
}

void F_LayerShader(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    result = -1.0;
    if (!LayerArgs_Count(argc, 2, "layer_shader")) return;
    if (RoomLayer* layer = LayerArgs_Layer(LayerArgs_Target(), args, 0)) layer->shader = Arg_GetInt32(args, 1);
}

void F_LayerGetShader(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    result = -1.0;
    if (!LayerArgs_Count(argc, 1, "layer_get_shader")) return;
    if (RoomLayer* layer = LayerArgs_Layer(LayerArgs_Target(), args, 0)) result = static_cast<double>(layer->shader);
}

// ---- Scripts -----------------------------------------------------------------------------------------

void F_LayerScriptBegin(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    result = -1.0;
    if (!LayerArgs_Count(argc, 2, "layer_script_begin")) return;
    if (RoomLayer* layer = LayerArgs_Layer(LayerArgs_Target(), args, 0)) {
        StoreScript(layer->beginScript, args[1], "layer_script_begin");
        // Asked after the store, so the answer reflects what the slot really holds: a refused
        // value leaves the earlier script in place. The script instance is requested only if the
        // layer has a begin script.
        if (Layer_HasBeginScript(layer)) Layer_EnsureScriptInstance();
    }
}

void F_LayerScriptEnd(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    result = -1.0;
    if (!LayerArgs_Count(argc, 2, "layer_script_end")) return;
    if (RoomLayer* layer = LayerArgs_Layer(LayerArgs_Target(), args, 0)) {
        StoreScript(layer->endScript, args[1], "layer_script_end");
        // The same order as for the begin script, applied to the end slot; either of the two is
        // enough to request the script instance.
        if (Layer_HasEndScript(layer)) Layer_EnsureScriptInstance();
    }
}

void F_LayerGetScriptBegin(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    result = -1.0;
    if (!LayerArgs_Count(argc, 1, "layer_get_script_begin")) return;
    // Hands back the stored value as it is, so a script set as an object comes back as an object
    // and not as a number.
    if (RoomLayer* layer = LayerArgs_Layer(LayerArgs_Target(), args, 0)) result = layer->beginScript;
}

void F_LayerGetScriptEnd(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    result = -1.0;
    if (!LayerArgs_Count(argc, 1, "layer_get_script_end")) return;
    if (RoomLayer* layer = LayerArgs_Layer(LayerArgs_Target(), args, 0)) result = layer->endScript;
}

// ---- Elements of any kind ----------------------------------------------------------------------------

void F_LayerGetElementType(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    result = -1.0;
    if (argc != 1) {
        Runtime_ReportError("layer_get_element_type() - takes a single parameter");
        return;
    }
    RoomLayerState* state = LayerArgs_Target();
    if (!state) {
        Console("layer_get_element_type() - room is invalid\n");
        return;
    }
    // Elements are found by id across the whole target state, so the script does not have to name
    // a layer.
    LayerElement* e = Layer_FindElementById(state, Arg_GetInt32(args, 0));
    if (!e) {
        Console("layer_get_element_type() - can't find specified element\n");
        return;
    }
    // The kind is returned as the number of its ELEM_ constant, so renumbering those constants
    // would change what scripts see.
    result = static_cast<double>(e->kind);
}

void F_LayerGetElementLayer(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    result = -1.0;
    if (argc != 1) {
        Runtime_ReportError("layer_get_element_layer() - takes a single parameter");
        return;
    }
    RoomLayerState* state = LayerArgs_Target();
    if (!state) {
        Console("layer_get_element_layer() - room is invalid\n");
        return;
    }
    LayerElement* e = Layer_FindElementById(state, Arg_GetInt32(args, 0));
    if (!e) {
        Console("layer_get_element_layer() - can't find specified element\n");
        return;
    }
    // An element can be known by id and yet have no layer, so the pointer is tested before its id
    // is read.
    if (!e->layer) {
        Console("layer_get_element_layer() - element is not on a valid layer\n");
        return;
    }
    result = static_cast<double>(e->layer->id);
}

void F_LayerElementMove(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    result = -1.0;
    if (argc != 2) {
        Runtime_ReportError("layer_element_move() - takes two parameters");
        return;
    }
    RoomLayerState* state = LayerArgs_Target();
    if (!state) {
        Console("layer_element_move() - room is invalid\n");
        return;
    }
    LayerElement* e = Layer_FindElementById(state, Arg_GetInt32(args, 0));
    if (!e) {
        Console("layer_element_move() - can't find specified element\n");
        return;
    }
    // The target must be given as an id here; a layer name is not looked up as it is in most layer
    // arguments.
    RoomLayer* target = Layer_FindById(state, Arg_GetInt32(args, 1));
    if (!target) {
        Console("layer_element_move() - can't find target layer\n");
        return;
    }
    // Moving an element to the layer it is on does nothing, so its place in that layer's list is
    // kept.
    if (e->layer == target) return;
    // Taken off the old list before it is inserted in the new one, since the element carries a
    // single pair of links and cannot be on two lists at once. The same element object is moved;
    // none is taken from the pool.
    Layer_UnlinkElement(e);
    CInstance* instance = nullptr;
    // The assignment inside the condition is intended: instance becomes non-null only for an
    // instance element that has a live instance. Other elements skip both this block and the
    // reordering below.
    if (e->kind == ELEM_INSTANCE && (instance = static_cast<InstanceElement*>(e)->instance)) {
        instance->layerId = target->id;
        instance->instanceFlags |= IFLAG_ON_LAYER;
    }
    Layer_InsertElement(state, target, e, false);
    // Done last, when the element is linked on its new layer and the instance already names that
    // layer.
    if (instance) Layer_ReorderInstanceElement(Layer_GetTargetRoom(), instance);
}

void F_LayerInstanceGetInstance(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    // This built-in fails with -4, not with the -1 used by most handlers here.
    result = -4.0;
    if (!LayerArgs_Count(argc, 1, "layer_instance_get_instance")) return;
    auto* e = Layer_FindElementOfKind<InstanceElement>(LayerArgs_Target(), Arg_GetInt32(args, 0), ELEM_INSTANCE);
    // Uses the id stored in the element and not its instance pointer, so it also answers for a
    // room whose instances are not live.
    if (e) Value_SetInstanceRef(result, e->instanceId);
}

// ---- Instances on layers -----------------------------------------------------------------------------

void F_LayerAddInstance(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    result = -1.0;
    if (!LayerArgs_Count(argc, 2, "layer_add_instance")) return;
    RoomLayerState* state = LayerArgs_Target();
    RoomLayer* layer = LayerArgs_Layer(state, args, 0);
    if (!layer) {
        // An unknown layer is reported as an error here, while most other layer built-ins only
        // write to the console.
        Runtime_ReportError("layer_add_instance() - could not find specified layer in current room");
        return;
    }
    const int32_t id = Arg_GetInt32(args, 1);
    if (IsCurrent(state)) {
        CInstance* instance = CInstance_FindById(id);
        if (!instance) {
            Runtime_ReportError("layer_add_instance() - could not find specified instance");
            return;
        }
        // Removed from its present layer first, so the instance does not end up on two layers.
        Layer_RemoveInstance(g_CurrentRoom, instance);
        Layer_AddInstance(g_CurrentRoom, layer, instance);
        return;
    }
    // Another room: its instances are not live, the id is used as it is.
    auto* entry = state->instanceMap.FindEntry(id);
    if (entry && entry->value->layer) {
        InstanceElement* old = entry->value;
        RoomLayer* owner = Layer_FindById(state, old->layer->id);
        // The old element is released only if the state still has, under that id, the very layer
        // the element points to. Otherwise the mismatch is printed and the old element is left
        // alone; the new one is added in both cases.
        if (owner == old->layer) {
            // Both maps and the cached pointer are cleared before the element goes back to the
            // pool, because a lookup could otherwise return an element that has been handed out
            // again for something else.
            state->elementMap.Remove(old->id);
            state->instanceMap.RemoveEntry(entry);
            if (state->elementCache == old) state->elementCache = nullptr;
            Layer_UnlinkElement(old);
            old->layer = nullptr;
            LayerPool_ReturnElement(old);
            // A managed layer that has just lost its last element is destroyed. The count is read
            // after the unlinking, and the destination layer is exempt because it is about to
            // receive the new element, so destroying it would leave the layer pointer dangling.
            if (owner->managed && owner->elementCount == 0 && owner != layer) Layer_Destroy(state, owner->id);
        } else if (g_DebugConsole) {
            g_DebugConsole->Output("Layer system integrity compromised, instance %d not on layer %d\n", id,
                                   owner ? owner->id : -1);
        }
    }
    // The kind asked of the pool has to match the cast. The new element gets only the instance id,
    // since there is no live instance to point to.
    auto* element = static_cast<InstanceElement*>(LayerPool_TakeElement(ELEM_INSTANCE));
    element->instanceId = id;
    Layer_AddElement(state, layer, element, false);
}

void F_LayerHasInstance(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    result = false;
    if (!LayerArgs_Count(argc, 2, "layer_has_instance")) return;
    RoomLayer* layer = LayerArgs_Layer(LayerArgs_Target(), args, 0);
    if (!layer) {
        Console("layer_has_instance() - could not find specified layer in current room\n");
        return;
    }
    const int32_t value = Arg_GetInt32(args, 1);
    // Values from 100000 up are taken as instance ids and lower ones as object indices: 100005
    // asks about one instance, 12 about instances of object 12.
    if (value >= 100000) {
        CInstance* instance = CInstance_FindById(value);
        if (!instance) {
            Console("layer_has_instance() - could not find specified instance\n");
            return;
        }
        // Both tests are needed: layerId counts only while the flag says that the instance is on a
        // layer.
        result = (instance->instanceFlags & IFLAG_ON_LAYER) && instance->layerId == layer->id;
        return;
    }
    for (LayerElement* e = layer->head; e; e = e->next) {
        if (e->kind != ELEM_INSTANCE) continue;
        CInstance* i = static_cast<InstanceElement*>(e)->instance;
        // Instances of descendant objects count too, so asking for a parent object finds its
        // children. The first match is enough and ends the walk.
        if (i && (i->objectIndex == value || Object_IsAncestor(i->object, value))) {
            result = true;
            return;
        }
    }
}

void F_LayerDestroyInstances(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    result = -1.0;
    if (argc != 1) {
        Runtime_ReportError("layer_destroy_instances() - takes one argument");
        return;
    }
    RoomLayerState* state = LayerArgs_Target();
    if (!state) return;
    RoomLayer* layer = LayerArgs_Layer(state, args, 0);
    if (!layer) {
        Console("layer_destroy_instances() - can't find specified layer\n");
        return;
    }
    // Destroy events may free other elements: the ids are taken first, and only those still on
    // this layer are destroyed.
    std::vector<int32_t> ids;
    for (LayerElement* e = layer->head; e; e = e->next)
        if (e->kind == ELEM_INSTANCE) ids.push_back(e->id);
    // Copied now, because a destroy event may remove the layer and layer->id could then no longer
    // be read.
    const int32_t layerId = layer->id;
    for (int32_t id : ids) {
        // The old pointer is only compared, not followed, until the lookup shows that the layer is
        // still there. If it is gone, the remaining ids are dropped.
        if (Layer_FindById(state, layerId) != layer) break;
        RoomLayer* owner = nullptr;
        // Looked up again for each id. With ids 7, 8 and 9, if destroying 7 also removes 8, the
        // lookup for 8 finds nothing and the loop goes on to 9; an element moved to another layer
        // is spared as well.
        LayerElement* e = Layer_FindElementById(state, id, &owner);
        if (e && owner == layer && e->kind == ELEM_INSTANCE) Layer_DestroyElement(state, id, false, true);
    }
}

void F_InstanceDeactivateLayer(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    result = 0.0;
    if (!LayerArgs_Count(argc, 1, "instance_deactivate_layer")) return;
    RoomLayer* layer = LayerArgs_Layer(LayerArgs_Target(), args, 0);
    if (!layer) return;
    for (LayerElement* e = layer->head; e; e = e->next) {
        if (e->kind != ELEM_INSTANCE) continue;
        CInstance* i = static_cast<InstanceElement*>(e)->instance;
        if (!i) continue;
        // The walk ends at the first instance that is already deactivated, and later ones are not
        // visited. It therefore relies on deactivated instances being grouped at the tail of the
        // list.
        if (i->instanceFlags & IFLAG_DEACTIVATED) break;
        i->Deactivate();  // queued on the pending activation list
    }
}

void F_InstanceActivateLayer(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    result = 0.0;
    if (!LayerArgs_Count(argc, 1, "instance_activate_layer")) return;
    RoomLayer* layer = LayerArgs_Layer(LayerArgs_Target(), args, 0);
    if (!layer) return;
    // Mirrors the deactivating walk: it starts at the tail, where the deactivated instances are
    // expected, and stops at the first active one. Elements of other kinds are passed over without
    // ending the walk.
    for (LayerElement* e = layer->tail; e; e = e->prev) {
        if (e->kind != ELEM_INSTANCE) continue;
        CInstance* i = static_cast<InstanceElement*>(e)->instance;
        if (!i) continue;
        if (!(i->instanceFlags & IFLAG_DEACTIVATED)) break;
        i->Activate();
    }
}

// ---- Forced depth and target room --------------------------------------------------------------------

void F_LayerForceDrawDepth(RValue&, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    if (argc != 2) {
        Runtime_ReportError("layer_force_draw_depth() - takes two parameters");
        return;
    }
    g_LayerForceDepth = Arg_GetBool(args, 0);
    // The depth is stored even when forcing is switched off, so layer_get_forced_depth returns the
    // last clamped value whatever the flag says.
    g_LayerForcedDepth = ClampDepth(static_cast<float>(Arg_GetInt32(args, 1)));
}

void F_LayerIsDrawDepthForced(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue*) {
    result = g_LayerForceDepth ? 1.0 : 0.0;
}

void F_LayerGetForcedDepth(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue*) {
    result = static_cast<double>(g_LayerForcedDepth);
}

void F_LayerSetTargetRoom(RValue&, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    if (argc < 1) return;
    // Nothing here restores the earlier target after a call, so the choice carries over to later
    // layer built-ins until a script sets another room or resets it.
    g_LayerTargetRoom = Arg_GetInt32(args, 0);
}

void F_LayerGetTargetRoom(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue*) {
    result = static_cast<double>(g_LayerTargetRoom);
}

void F_LayerResetTargetRoom(RValue&, VXObjectBase*, VXObjectBase*, int, RValue*) {
    g_LayerTargetRoom = -1;
}

// Each row gives the script name, the handler and an argument count. Most handlers check argc
// again themselves, so a changed signature has to be updated in both places.
const BuiltinDef kLayerBuiltins[] = {
    {"layer_get_id", F_LayerGetId, 1},
    {"layer_get_id_at_depth", F_LayerGetIdAtDepth, 1},
    {"layer_get_depth", F_LayerGetDepth, 1},
    {"layer_create", F_LayerCreate, 2},
    {"layer_destroy", F_LayerDestroy, 1},
    {"layer_destroy_instances", F_LayerDestroyInstances, 1},
    {"layer_add_instance", F_LayerAddInstance, 2},
    {"layer_has_instance", F_LayerHasInstance, 2},
    {"layer_set_visible", F_LayerSetVisible, 2},
    {"layer_get_visible", F_LayerGetVisible, 1},
    {"layer_exists", F_LayerExists, 1},
    {"layer_x", F_LayerX, 2},
    {"layer_y", F_LayerY, 2},
    {"layer_get_x", F_LayerGetX, 1},
    {"layer_get_y", F_LayerGetY, 1},
    {"layer_hspeed", F_LayerHspeed, 2},
    {"layer_vspeed", F_LayerVspeed, 2},
    {"layer_get_hspeed", F_LayerGetHspeed, 1},
    {"layer_get_vspeed", F_LayerGetVspeed, 1},
    {"layer_script_begin", F_LayerScriptBegin, 2},
    {"layer_script_end", F_LayerScriptEnd, 2},
    {"layer_shader", F_LayerShader, 2},
    {"layer_get_script_begin", F_LayerGetScriptBegin, 1},
    {"layer_get_script_end", F_LayerGetScriptEnd, 1},
    {"layer_get_shader", F_LayerGetShader, 1},
    {"layer_set_target_room", F_LayerSetTargetRoom, 1},
    {"layer_get_target_room", F_LayerGetTargetRoom, 0},
    {"layer_reset_target_room", F_LayerResetTargetRoom, 0},
    {"layer_get_all", F_LayerGetAll, 0},
    {"layer_get_all_elements", F_LayerGetAllElements, 1},
    {"layer_get_name", F_LayerGetName, 1},
    {"layer_depth", F_LayerDepth, 2},
    {"layer_get_element_layer", F_LayerGetElementLayer, 1},
    {"layer_get_element_type", F_LayerGetElementType, 1},
    {"layer_element_move", F_LayerElementMove, 2},
    {"layer_force_draw_depth", F_LayerForceDrawDepth, 2},
    {"layer_is_draw_depth_forced", F_LayerIsDrawDepthForced, 0},
    {"layer_get_forced_depth", F_LayerGetForcedDepth, 0},
    {"layer_instance_get_instance", F_LayerInstanceGetInstance, 1},
    {"instance_activate_layer", F_InstanceActivateLayer, 1},
    {"instance_deactivate_layer", F_InstanceDeactivateLayer, 1},
};

}  // namespace

// One call registers all three sets of layer built-ins: the table above, whose size is taken from
// the array, and then the element and tilemap sets through their own functions.
void Layer_RegisterBuiltins() {
    Function_AddGroup(kLayerBuiltins, static_cast<int32_t>(sizeof(kLayerBuiltins) / sizeof(kLayerBuiltins[0])));
    LayerBuiltins_RegisterElements();
    LayerBuiltins_RegisterTilemaps();
}
