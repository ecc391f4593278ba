// fx_* built-ins (effect objects and their parameters) and the layer built-ins that attach,
// read, clear and switch a layer's effect.
#include "world/room_layers.h"
#include "fx/effects_manager.h"
#include "runtime/array.h"
#include "runtime/convert.h"
#include "runtime/error.h"
#include "runtime/function_table.h"
#include "runtime/shared_string.h"
#include "world/builtins_layer.h"
#include "world/layer_instances.h"
#include "world/room.h"

namespace {

// Demands an exact count. Callers store their default result before calling it, so on a mismatch
// they can return at once and the script still gets a defined value.
bool Count(int argc, int expected, const char* name) {
    if (argc == expected) return true;
    Runtime_ReportError("%s() - wrong number of arguments", name);
    return false;
}

// The FX object of argument n, or null after the error "<name>() - <what> should be an FX object".
EffectInstance* Fx(RValue* args, int n, const char* name, const char* what) {
    // The argument is read without a count check, so callers run Count, or their own test of argc,
    // first.
    EffectInstance* instance = EffectInstance_From(args[n]);
    if (!instance) Runtime_ReportError("%s() - %s should be an FX object", name, what);
    return instance;
}

// The result stays -1 when the manager returns no instance for the name; no error is raised here
// for that case.
void F_FxCreate(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    result = -1.0;
    if (!Count(argc, 1, "fx_create")) return;
    if (EffectInstance* instance = g_EffectsManager.CreateEffectInstance(Arg_GetString(args, 0)))
        RValue_SetObject(&result, instance);
}

// An instance without a description gives -1 silently, while an argument that is not an effect
// object also reports an error.
void F_FxGetName(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    result = -1.0;
    if (!Count(argc, 1, "fx_get_name")) return;
    EffectInstance* instance = Fx(args, 0, "fx_get_name", "parameter");
    if (instance && instance->description) RValue_SetString(&result, instance->description->name.c_str());
}

void F_FxGetParameterNames(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    result = -1.0;
    if (!Count(argc, 1, "fx_get_parameter_names")) return;
    if (EffectInstance* instance = Fx(args, 0, "fx_get_parameter_names", "parameter"))
        Effect_GetParameterNames(instance, result);
}

// A null from the lookup leaves -1 in place without an error from here, so a script cannot tell it
// from a parameter whose value is -1.
void F_FxGetParameter(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    result = -1.0;
    if (!Count(argc, 2, "fx_get_parameter")) return;
    EffectInstance* instance = Fx(args, 0, "fx_get_parameter", "first parameter");
    if (!instance) return;
    if (RValue* value = Effect_GetParameter(instance, Arg_GetString(args, 1))) result = *value;
}

void F_FxGetParameters(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    result = -1.0;
    if (!Count(argc, 1, "fx_get_parameters")) return;
    // The getter is handed the result itself, so -1 is stored again when it fails, whatever it may
    // have left there.
    if (EffectInstance* instance = Fx(args, 0, "fx_get_parameters", "parameter"))
        if (!Effect_GetParameters(instance, result)) result = -1.0;
}

// Registered with a variable argument count, hence its own minimum test: object, name and at least
// one value. The result is -1 on success too, as with the other setters in this group.
void F_FxSetParameter(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    result = -1.0;
    if (argc < 3) {
        Runtime_ReportError("fx_set_parameter() - wrong number of arguments");
        return;
    }
    EffectInstance* instance = Fx(args, 0, "fx_set_parameter", "first parameter");
    if (!instance) return;
    const char* name = Arg_GetString(args, 1);
    // A single value is passed on as it is, which also lets a script hand over an array it built
    // itself.
    if (argc == 3) {
        Effect_SetParameter(instance, name, args[2]);
        return;
    }
    RValue values;
    // Several values are gathered into one array. With five arguments the array has three
    // elements, and args[2] to args[4] land at indices 0 to 2.
    RefDynamicArrayOfRValue* array = Array_Create(&values, argc - 2);
    for (int i = 2; i < argc; ++i) *array->At(i - 2) = args[i];
    Effect_SetParameter(instance, name, values);
}

void F_FxSetParameters(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    result = -1.0;
    if (!Count(argc, 2, "fx_set_parameters")) return;
    EffectInstance* instance = Fx(args, 0, "fx_set_parameters", "first parameter");
    if (!instance) return;
    VXObjectBase* values = args[1].AsObject();
    // The null test has to come first, since a plain number or string has no object whose kind
    // could be read.
    if (!values || values->objectKind != OBJECT_KIND_STRUCT) {
        Runtime_ReportError("fx_set_parameters() - second parameter should be a parameter struct");
        return;
    }
    Effect_SetParameters(instance, values);
}

// The fallback here is 0 rather than -1, so a bad argument or a missing member reads as false.
void F_FxGetSingleLayer(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    result = 0.0;
    if (!Count(argc, 1, "fx_get_single_layer")) return;
    EffectInstance* instance = Fx(args, 0, "fx_get_single_layer", "parameter");
    if (!instance) return;
    RValue* member = Effect_GetSingleLayerMember(instance, kSingleLayerMember);
    // The member is treated as a one-element argument list, which applies the same boolean
    // conversion as for script arguments.
    result = member && Arg_GetBool(member, 0) ? 1.0 : 0.0;
}

void F_FxSetSingleLayer(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    result = -1.0;
    if (!Count(argc, 2, "fx_set_single_layer")) return;
    EffectInstance* instance = Fx(args, 0, "fx_set_single_layer", "first parameter");
    if (!instance) return;
    EffectValues values;
    // The boolean is stored as 1.0 or 0.0 because it travels in the list of numbers that parameter
    // data uses.
    values.numbers.push_back(Arg_GetBool(args, 1) ? 1.0 : 0.0);
    // The write goes to the instance's host and names the same member that fx_get_single_layer
    // looks up.
    EffectInstance_SetParameterFromData(instance->host, kSingleLayerMember, EFFECT_PARAM_BOOL, values, 1);
}

// The effect is checked before the layer is looked up, so when both arguments are bad the effect
// error is the one reported here and nothing is changed.
void F_LayerSetFx(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    result = -1.0;
    if (!Count(argc, 2, "layer_set_fx")) return;
    if (!Value_IsEffectInstance(args[1])) {
        Runtime_ReportError("layer_set_fx() - second parameter should be an FX object");
        return;
    }
    RoomLayer* layer = LayerArgs_Layer(LayerArgs_Target(), args, 0);
    if (!layer) return;
    Layer_SetEffect(layer, args[1]);
    // The target room is told the layer's id after the effect is stored. layer_clear_fx undoes
    // both steps, and the two functions have to stay in balance.
    if (CRoom* room = Layer_GetTargetRoom()) room->AddEffectLayer(layer->id);
}

void F_LayerGetFx(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    result = -1.0;
    if (!Count(argc, 1, "layer_get_fx")) return;
    RoomLayer* layer = LayerArgs_Layer(LayerArgs_Target(), args, 0);
    // The stored value is tested again because a cleared layer holds undefined there; such a layer
    // gives -1.
    if (layer && Value_IsEffectInstance(layer->effect)) result = layer->effect;
}

void F_LayerClearFx(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    result = -1.0;
    if (!Count(argc, 1, "layer_clear_fx")) return;
    RoomLayer* layer = LayerArgs_Layer(LayerArgs_Target(), args, 0);
    if (!layer) return;
    // Clearing goes through the same setter as attaching, with undefined as the new value, instead
    // of writing the layer's field directly.
    RValue undefined;
    RValue_SetUndefined(&undefined);
    Layer_SetEffect(layer, undefined);
    if (CRoom* room = Layer_GetTargetRoom()) room->RemoveEffectLayer(layer->id);
}

// Switches the flag alone. The effect stays attached and the room's record of effect layers is
// untouched, so enabling again needs no new layer_set_fx.
void F_LayerEnableFx(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    result = -1.0;
    if (!Count(argc, 2, "layer_enable_fx")) return;
    if (RoomLayer* layer = LayerArgs_Layer(LayerArgs_Target(), args, 0)) layer->effectActive = Arg_GetBool(args, 1);
}

// The default is 1, so a layer that is not found reports as enabled; 0 comes back only from a
// layer whose flag is off.
void F_LayerFxIsEnabled(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    result = 1.0;
    if (!Count(argc, 1, "layer_fx_is_enabled")) return;
    if (RoomLayer* layer = LayerArgs_Layer(LayerArgs_Target(), args, 0)) result = layer->effectActive ? 1.0 : 0.0;
}

// The number in each entry is the argument count, with -1 for a variable one. It has to agree with
// the count the function itself checks.
constexpr BuiltinDef kLayerFxBlock[] = {
    {"fx_create", F_FxCreate, 1},
    {"fx_get_name", F_FxGetName, 1},
    {"fx_get_parameter_names", F_FxGetParameterNames, 1},
    {"fx_get_parameter", F_FxGetParameter, 2},
    {"fx_get_parameters", F_FxGetParameters, 1},
    {"fx_set_parameter", F_FxSetParameter, -1},
    {"fx_set_parameters", F_FxSetParameters, 2},
    {"fx_get_single_layer", F_FxGetSingleLayer, 1},
    {"fx_set_single_layer", F_FxSetSingleLayer, 2},
    {"layer_set_fx", F_LayerSetFx, 2},
    {"layer_get_fx", F_LayerGetFx, 1},
    {"layer_clear_fx", F_LayerClearFx, 1},
    {"layer_enable_fx", F_LayerEnableFx, 2},
    {"layer_fx_is_enabled", F_LayerFxIsEnabled, 1},
};
// Adding or removing an entry stops the build until this number is changed as well.
static_assert(sizeof kLayerFxBlock / sizeof kLayerFxBlock[0] == 14, "the block's 14 names");

}  // namespace

// The length is computed from the table, so the registration follows its size.
void LayerFxBuiltins_Register() {
    Function_AddGroup(kLayerFxBlock, static_cast<int32_t>(sizeof kLayerFxBlock / sizeof kLayerFxBlock[0]));
}
