// The effects manager: descriptions, effect instances and filter hosts, the layers' effect
// values, the per-step pass over a room's effect layers and the temporary surfaces.
#include "fx/effects_manager.h"

#include <json-c/json.h>

#include <algorithm>
#include <cstring>

#include "world/room_layers.h"
#include "assets/sprite.h"
#include "render/shader.h"
#include "render/buffer_surface.h"
#include "render/surface.h"
#include "runtime/array.h"
#include "runtime/call.h"
#include "runtime/console.h"
#include "runtime/error.h"
#include "runtime/function_table.h"
#include "runtime/gc.h"
#include "runtime/globals.h"
#include "runtime/method.h"
#include "runtime/protocol.h"
#include "runtime/script.h"
#include "runtime/services.h"
#include "runtime/shared_string.h"
#include "runtime/text.h"
#include "runtime/timing.h"
#include "runtime/memory_manager.h"
#include "runtime/variables.h"
#include "world/instance.h"
#include "world/object.h"
#include "world/room.h"
#include "world/room_list.h"

EffectsManager g_EffectsManager;

namespace {

VXObjectBase* s_hostPrototype = nullptr;
VXObjectBase* s_instancePrototype = nullptr;

// Both constructors register this handler, so it can run twice in one reset. The first run leaves
// both pointers null and the second then does nothing.
void ForgetPrototypes() {
    for (VXObjectBase** p : {&s_hostPrototype, &s_instancePrototype}) {
        if (*p) GCRoots_Remove(*p);
        *p = nullptr;
    }
}

void Debug(const char* format, const char* a, const char* b = nullptr) {
    if (g_DebugConsole) g_DebugConsole->Output(format, a, b);
}

// ---- Description texts -------------------------------------------------------------------------

const char* JsonText(json_object* object, const char* key) {
    // The returned text belongs to the JSON object and dies with it, so callers copy it before the
    // root is released. A missing key and a value that is not a string both give null.
    json_object* v = nullptr;
    if (!json_object_object_get_ex(object, key, &v) || !json_object_is_type(v, json_type_string)) return nullptr;
    return json_object_get_string(v);
}

// json-c represents a JSON null as a null pointer, so a key set to null looks the same here as a
// missing key. The result is borrowed and must not be released.
json_object* JsonMember(json_object* object, const char* key) {
    json_object* v = nullptr;
    return json_object_object_get_ex(object, key, &v) ? v : nullptr;
}

// Appends exactly one entry even when v is null, so that position i in the list stays component i
// of the parameter. Samplers go to texts, all other types to numbers.
void AppendValue(EffectValues& out, int32_t type, json_object* v) {
    if (type == EFFECT_PARAM_SAMPLER) {
        const char* text = v && json_object_is_type(v, json_type_string) ? json_object_get_string(v) : nullptr;
        out.texts.emplace_back(text ? text : "");
    } else if (type == EFFECT_PARAM_BOOL) {
        out.numbers.push_back(v && json_object_get_boolean(v) ? 1.0 : 0.0);
    } else if (type == EFFECT_PARAM_INT) {
        out.numbers.push_back(v ? static_cast<double>(json_object_get_int(v)) : 0.0);
    } else {
        // The trip through float gives the number the precision a shader uniform has, so 0.1 is
        // stored as the nearest float and not the nearest double.
        out.numbers.push_back(v ? static_cast<double>(static_cast<float>(json_object_get_double(v))) : 0.0);
    }
}

// A default (or minimum or maximum) buffer from the first key that holds an array, else from a
// single value when the parameter holds one value.
void ReadValues(json_object* object, const char* arrayKey, const char* singleKey, EffectParameter& p,
                EffectValues& out) {
    // No values are read for an unknown type, and out.present keeps its value, so such a parameter
    // gets no default written to a host.
    if (p.type == EFFECT_PARAM_OTHER) return;
    json_object* list = JsonMember(object, arrayKey);
    if (!list || !json_object_is_type(list, json_type_array)) list = JsonMember(object, singleKey);
    if (list && json_object_is_type(list, json_type_array)) {
        // The list is fitted to the parameter: with four values expected, [1, 0.5] becomes 1, 0.5,
        // 0, 0, and entries past the fourth are dropped.
        const int32_t count = p.ValueCount();
        const int32_t length = static_cast<int32_t>(json_object_array_length(list));
        for (int32_t i = 0; i < count; ++i)
            AppendValue(out, p.type, i < length ? json_object_array_get_idx(list, static_cast<size_t>(i)) : nullptr);
        out.present = true;
        return;
    }
    // A bare number under either key is accepted only for a parameter of one component that is not
    // an array. For a wider one it is ignored, and present is left as it was.
    if (p.elements == 1 && p.arraySize == 0) {
        json_object* single = JsonMember(object, singleKey);
        if (!single) single = JsonMember(object, arrayKey);
        if (!single) return;
        AppendValue(out, p.type, single);
        out.present = true;
    }
}

// The match is exact and case-sensitive. Missing or unknown text gives EFFECT_PARAM_OTHER, which
// ReadValues skips and ConvertOne turns into undefined.
int32_t ParamType(const char* text) {
    if (!text) return EFFECT_PARAM_OTHER;
    if (std::strcmp(text, "float") == 0) return EFFECT_PARAM_FLOAT;
    if (std::strcmp(text, "int") == 0) return EFFECT_PARAM_INT;
    if (std::strcmp(text, "bool") == 0) return EFFECT_PARAM_BOOL;
    if (std::strcmp(text, "sampler") == 0) return EFFECT_PARAM_SAMPLER;
    return EFFECT_PARAM_OTHER;
}

constexpr int64_t kMaxParameterValues = 65536;

// The type, component count and array size must be final before ReadValues runs, because they
// decide how many values are read and which list they go to. Keys that are absent leave the fields
// of p as they were.
void ReadParameter(json_object* object, EffectParameter& p) {
    if (const char* t = JsonText(object, "name")) p.name = t;
    if (const char* t = JsonText(object, "displayname")) p.displayName = t;
    p.type = ParamType(JsonText(object, "type"));
    if (json_object* v = JsonMember(object, "elements")) p.elements = json_object_get_int(v);
    if (json_object* v = JsonMember(object, "arraysize")) p.arraySize = json_object_get_int(v);
    if (p.elements < 0) p.elements = 0;
    if (p.arraySize < 0) p.arraySize = 0;
    // A parameter without a component count holds one value.
    if (p.elements == 0 && p.arraySize == 0) p.elements = 1;
    // A value count past any shader's uniforms is refused (and never overflows).
    if (static_cast<int64_t>(p.elements) * std::max<int64_t>(p.arraySize, 1) > kMaxParameterValues)
        p.elements = p.arraySize = 0;
    // For the defaults the two keys differ. The limits pass one key twice, so "min" and "max" may
    // each hold an array or a single value.
    ReadValues(object, "defaults", "default", p, p.defaults);
    ReadValues(object, "min", "min", p, p.minimum);
    ReadValues(object, "max", "max", p, p.maximum);
    if (p.type == EFFECT_PARAM_SAMPLER) {
        if (const char* options = JsonText(object, "options")) {
            std::string text(options);
            size_t start = 0;
            // Walks the pieces between bars: "repeat|filter" yields "repeat" with bar at 6, then
            // "filter" from 7, where no bar is found and the loop ends. A trailing bar yields one
            // empty last piece, which matches nothing. Unknown words are ignored.
            while (start <= text.size()) {
                const size_t bar = text.find('|', start);
                const std::string piece = text.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
                if (piece == "repeat") p.repeat = true;
                if (piece == "filter") p.filter = true;
                if (bar == std::string::npos) break;
                start = bar + 1;
            }
        }
    }
}

// ---- Effect values on layers -------------------------------------------------------------------

// How many holders (layers and the game-start instances) keep each object pinned.
std::unordered_map<VXObjectBase*, int32_t>& Holds() {
    static std::unordered_map<VXObjectBase*, int32_t> holds;
    return holds;
}

// The object becomes a collector root on the first hold only; later holds just raise the count.
// Each Hold needs one matching Unhold, or the object stays rooted.
void Hold(VXObjectBase* object) {
    if (!object) return;
    if (Holds()[object]++ == 0) GCRoots_Add(object);
}

// The root goes away when the last hold does. An object without an entry is ignored, so a surplus
// call cannot remove a root that was added elsewhere.
void Unhold(VXObjectBase* object) {
    if (!object) return;
    auto it = Holds().find(object);
    if (it == Holds().end()) return;
    if (--it->second <= 0) {
        Holds().erase(it);
        GCRoots_Remove(object);
    }
}

// Kind and payload are written by hand here, so the cell first goes through RValue_SetUndefined to
// give up what it held.
void SetInt32(RValue* cell, int32_t value) {
    RValue_SetUndefined(cell);
    cell->kind = KIND_INT32;
    cell->i32 = value;
}

// Converts value i for storage in a member. An index past the end gives 0 for numbers and -1 for a
// sampler, and any non-zero bool becomes 1. A sampler's text is looked up as a sprite name at this
// moment, so the sprites have to be loaded before defaults or layer parameters are applied.
RValue ConvertOne(int32_t type, const EffectValues& values, size_t i) {
    RValue v;
    switch (type) {
        case EFFECT_PARAM_FLOAT: v = i < values.numbers.size() ? values.numbers[i] : 0.0; break;
        case EFFECT_PARAM_INT:
        case EFFECT_PARAM_BOOL: {
            double n = i < values.numbers.size() ? values.numbers[i] : 0.0;
            if (type == EFFECT_PARAM_BOOL) n = n != 0.0 ? 1.0 : 0.0;
            SetInt32(&v, static_cast<int32_t>(n));
            break;
        }
        case EFFECT_PARAM_SAMPLER:
            SetInt32(&v, i < values.texts.size() ? Sprite_Find(values.texts[i].c_str()) : -1);
            break;
        default: RValue_SetUndefined(&v); break;
    }
    return v;
}

// ---- Native methods ----------------------------------------------------------------------------

FilterHost* HostOf(VXObjectBase* self) {
    // The native methods below can be handed any self, so the kind tag is tested before the cast.
    // With a foreign object they do nothing.
    return self && self->objectKind == OBJECT_KIND_FILTER_HOST ? static_cast<FilterHost*>(self) : nullptr;
}

// Serves both as "cleanup" and as the dispose member. It forgets the captured surface handle
// without freeing the surface; HostRoomEnd is the method that frees it.
void HostCleanup(RValue&, VXObjectBase* self, VXObjectBase*, int, RValue*) {
    if (FilterHost* h = HostOf(self)) h->capturedSurface = -1;
}

void HostStep(RValue&, VXObjectBase* self, VXObjectBase*, int, RValue*) {
    FilterHost* h = HostOf(self);
    if (!h) return;
    const int64_t now = Timer_GetMicros();
    // A negative start time means the clock has not started. The first step only records the time,
    // so elapsedTime is first set on the second: steps at 1000000 and 1016667 microseconds leave
    // 16667.
    if (h->startTime < 0) h->startTime = now;
    else h->elapsedTime = now - h->startTime;
}

// LayerEffects_CallLayerMethod passes the layer id as an argument; this method and HostLayerEnd
// ignore it and work from the host alone.
void HostLayerBegin(RValue&, VXObjectBase* self, VXObjectBase*, int, RValue*) {
    if (FilterHost* h = HostOf(self)) FilterHost_LayerBegin(h);
}

void HostLayerEnd(RValue&, VXObjectBase* self, VXObjectBase*, int, RValue*) {
    if (FilterHost* h = HostOf(self)) FilterHost_LayerEnd(h);
}

void HostRoomStart(RValue&, VXObjectBase*, VXObjectBase*, int, RValue*) {}

void HostRoomEnd(RValue&, VXObjectBase* self, VXObjectBase*, int, RValue*) {
    FilterHost* h = HostOf(self);
    if (!h) return;
    // The handle is reset to -1 after the free, so a second room end without a new capture frees
    // nothing.
    if (h->capturedSurface != -1) GR_Surface_Free(h->capturedSurface, false);
    h->capturedSurface = -1;
}

// An effect struct's dispose: its own cleanup member when that holds a method.
void EffectDispose(RValue&, VXObjectBase* self, VXObjectBase*, int, RValue*) {
    // The member is looked up when the struct is disposed of, so it runs whatever "cleanup" holds
    // at that time and nothing if it holds no method.
    if (self) FilterHost_CallMethod(self, "cleanup", 0, nullptr);
}

// If no function object can be made, the member is simply not added, and FilterHost_CallMethod
// later returns false for that name.
void PutMethod(VXObjectBase* object, const char* name, BuiltinFunction function, int32_t argc) {
    if (VXObjectBase* method = JS_NewNativeFunction(function, argc, false)) object->PutObject(name, method, 7);
}

// Finds the runtime's built-in that constructs a struct from a script. It gives null when that
// name is not registered, and CreateEffectInstance then makes no effect.
BuiltinFunction NewObjectBuiltin() {
    int32_t index = -1;
    if (!Function_Find("@@NewZSCObject@@", &index)) return nullptr;
    BuiltinFunctionEntry* entry = nullptr;
    BuiltinFunction function = nullptr;
    int32_t count = 0;
    Function_GetEntry(index, &entry, &function, &count);
    return function;
}

}  // namespace

// ---- Descriptions ------------------------------------------------------------------------------

const EffectParameter* EffectDescription::Find(const char* parameterName) const {
    if (!parameterName) return nullptr;
    // The comparison is case-sensitive, and the first of several parameters with one name is
    // found. The pointer leads into the vector, so it holds only until the list changes.
    for (const EffectParameter& p : parameters)
        if (p.name == parameterName) return &p;
    return nullptr;
}

// Returns false when the text is not complete JSON, which includes null and empty text.
// Well-formed JSON whose root is not an object, such as an array, returns true and leaves out
// untouched.
bool EffectDescription_Parse(const char* text, EffectDescription* out) {
    json_tokener* tokener = json_tokener_new();
    if (!tokener) return false;
    json_object* root = json_tokener_parse_ex(tokener, text ? text : "", static_cast<int>(text ? std::strlen(text) : 0));
    // The error state lives in the tokener, so it is read before the tokener is freed.
    const bool ok = json_tokener_get_error(tokener) == json_tokener_success;
    json_tokener_free(tokener);
    if (!ok) {
        if (root) json_object_put(root);
        return false;
    }
    if (!root || !json_object_is_type(root, json_type_object)) {
        if (root) json_object_put(root);
        return true;
    }
    if (const char* t = JsonText(root, "name")) out->name = t;
    if (const char* t = JsonText(root, "displayname")) out->displayName = t;
    const char* type = JsonText(root, "type");
    out->kind = type && std::strcmp(type, "filter") == 0   ? EFFECT_KIND_FILTER
                : type && std::strcmp(type, "effect") == 0 ? EFFECT_KIND_EFFECT
                                                           : EFFECT_KIND_NONE;
    // Must follow the reading of the name. An effect is built by a script of the same name; for
    // the other kinds the target is a shader, so "_filter_blur" gives "_filter_blur_shader".
    out->targetName = out->kind == EFFECT_KIND_EFFECT ? out->name : out->name + "_shader";
    json_object* list = JsonMember(root, "parameters");
    if (list && json_object_is_type(list, json_type_array)) {
        const size_t n = json_object_array_length(list);
        for (size_t i = 0; i < n; ++i) {
            json_object* element = json_object_array_get_idx(list, i);
            // One malformed entry is reported and skipped, and the remaining parameters are still
            // read.
            if (!element || !json_object_is_type(element, json_type_object)) {
                Debug("Malformed parameter in filter/effect %s\n", out->name.c_str());
                continue;
            }
            out->parameters.emplace_back();
            ReadParameter(element, out->parameters.back());
        }
    }
    // Releases the whole tree. The strings were copied into the description above, so nothing in
    // it points into the JSON any more.
    json_object_put(root);
    return true;
}

// The entry is stored under the name argument, not the name inside the JSON. A parse error leaves
// an earlier entry in place; a success replaces and destroys it, although instances keep raw
// pointers to their description.
EffectDescription* EffectsManager::AddDescription(const char* name, const char* text) {
    auto d = std::make_unique<EffectDescription>();
    if (!EffectDescription_Parse(text, d.get())) {
        Runtime_ReportError("JSON parse error");
        return nullptr;
    }
    EffectDescription* result = d.get();
    m_descriptions[name ? name : ""] = std::move(d);
    return result;
}

// The map owns each description through a pointer of its own, so the returned address stays good
// when the map grows, until the entry is replaced or forgotten.
EffectDescription* EffectsManager::StoreDescription(const std::string& name, EffectDescription description) {
    auto d = std::make_unique<EffectDescription>(std::move(description));
    EffectDescription* result = d.get();
    m_descriptions[name] = std::move(d);
    return result;
}

EffectDescription* EffectsManager::FindDescription(const char* name) {
    if (!name) return nullptr;
    auto it = m_descriptions.find(name);
    return it == m_descriptions.end() ? nullptr : it->second.get();
}

// Three sources are tried in turn: a stored description, the text of a global variable named after
// the effect with "_info" added, and last a description made up from the name alone. It returns
// null for a null name and when the info text does not parse.
EffectDescription* EffectsManager::FindOrCreateDescription(const char* name) {
    if (!name) return nullptr;
    if (EffectDescription* found = FindDescription(name)) return found;
    const std::string infoName = std::string(name) + "_info";
    const int32_t global = Variable_Find(infoName.c_str());
    RValue info;
    if (global >= 0 && Variable_Global_Get(global, ARRAY_INDEX_NONE, &info) && info.Kind() != KIND_UNSET) {
        char* text = RValue_ToText(&info);
        // The text is copied so that the runtime's buffer can be freed before the parse.
        const std::string copy = text ? text : "";
        if (text) MemFree(text);
        Debug("Info string found for filter/effect \"%s\":\n%s\n", name, copy.c_str());
        return AddDescription(name, copy.c_str());
    }
    auto d = std::make_unique<EffectDescription>();
    d->name = d->displayName = name;
    // The name's prefix decides the kind: "_effect_snow" is an effect built by the script
    // "_effect_snow", while a name with neither prefix is taken for a filter with a "_shader"
    // target. A description made this way has no parameters, so the parameter functions find
    // nothing on it.
    const bool isEffect = std::strncmp(name, "effect_", 7) == 0 || std::strncmp(name, "_effect_", 8) == 0;
    d->kind = isEffect ? EFFECT_KIND_EFFECT : EFFECT_KIND_FILTER;
    d->targetName = isEffect ? d->name : d->name + "_shader";
    EffectDescription* result = d.get();
    m_descriptions[name] = std::move(d);
    return result;
}

// Effect instances and filter hosts point at descriptions without owning them, so none may use its
// description after this.
void EffectsManager::ForgetDescriptions() {
    m_descriptions.clear();
}

// ---- Objects -----------------------------------------------------------------------------------

FilterHost::FilterHost(ShaderRecord* s, const EffectDescription* d) : VXObjectBase(0, KIND_UNSET), shader(s), description(d) {
    objectKind = OBJECT_KIND_FILTER_HOST;
    // The static is initialised once, so the reset handler is registered with the first host only,
    // however many are created.
    static const bool s_reset = (Runtime_AddSharedObjectsResetHandler(ForgetPrototypes), true);
    (void)s_reset;
    SetupNativeClass(&s_hostPrototype, "FilterHost", "FilterHostPrototype", nullptr, 0);
    Register();
    PutMethod(this, "cleanup", HostCleanup, 0);
    PutMethod(this, "step", HostStep, 0);
    PutMethod(this, "layer_begin", HostLayerBegin, 1);
    PutMethod(this, "layer_end", HostLayerEnd, 1);
    PutMethod(this, "room_start", HostRoomStart, 0);
    PutMethod(this, "room_end", HostRoomEnd, 0);
    PutMethod(this, "@@Dispose@@", HostCleanup, 0);
    // Without a shader the host still has its methods, but no uniform is looked up and the
    // parameter handle lists stay empty.
    if (!shader) return;
    uTime = Shader_GetUniform(shader, "zn_vTime");
    pTime = Shader_GetUniform(shader, "zn_pTime");
    surfaceDimensions = Shader_GetUniform(shader, "zn_pSurfaceDimensions");
    surfaceTexelSize = Shader_GetUniform(shader, "zn_pSurfaceTexelSize");
    camOffset = Shader_GetUniform(shader, "zn_pCamOffset");
    preMultiplyAlpha = Shader_GetUniform(shader, "zn_pPreMultiplyAlpha");
    if (!description) return;
    // The three lists run parallel to the description's parameters, which is why a non-sampler
    // pushes -1 twice. For a float followed by a sampler "tex", paramDimensions holds -1 and then
    // the handle of "texDimensions". Skipping the placeholders would shift every later index.
    for (const EffectParameter& p : description->parameters) {
        if (p.type == EFFECT_PARAM_SAMPLER) {
            paramHandles.push_back(Shader_GetSamplerIndex(shader, p.name.c_str()));
            paramDimensions.push_back(Shader_GetUniform(shader, (p.name + "Dimensions").c_str()));
            paramTexelSizes.push_back(Shader_GetUniform(shader, (p.name + "TexelSize").c_str()));
        } else {
            paramHandles.push_back(Shader_GetUniform(shader, p.name.c_str()));
            paramDimensions.push_back(-1);
            paramTexelSizes.push_back(-1);
        }
    }
}

FilterHost::~FilterHost() = default;

// The object deletes itself, so nothing may touch it after this call.
void FilterHost::Release(bool keepMemberTable) {
    ClearMembers(keepMemberTable, nullptr);
    delete this;
}

void FilterHost::ReleaseDeferred(bool keepMemberTable, DeferredFreeList* list) {
    ClearMembers(keepMemberTable, list);
    delete this;
}

EffectInstance::EffectInstance() : VXObjectBase(0, KIND_UNSET) {
    objectKind = OBJECT_KIND_EFFECT_INSTANCE;
    static const bool s_reset = (Runtime_AddSharedObjectsResetHandler(ForgetPrototypes), true);
    (void)s_reset;
    SetupNativeClass(&s_instancePrototype, "EffectInstance", "EffectInstancePrototype", nullptr, 0);
    Register();
}

bool EffectInstance::MarkAndQueue(uint32_t* markBits, int32_t bitCount) {
    if (!VXObjectBase::MarkAndQueue(markBits, bitCount)) return false;
    // The host sits in a C++ field and not in the member table, so the base class cannot reach it.
    // Without this line the collector could free a host whose instance is still alive. When the
    // base returns false, the host is not queued either.
    if (host) GC_QueueForMark(host, false);
    return true;
}

void EffectInstance::Release(bool keepMemberTable) {
    Detach();
    ClearMembers(keepMemberTable, nullptr);
    delete this;
}

void EffectInstance::ReleaseDeferred(bool keepMemberTable, DeferredFreeList* list) {
    ClearMembers(keepMemberTable, list);
    delete this;
}

// Drops the pointer without freeing the host, which is a collected object of its own and may be
// referenced elsewhere.
void EffectInstance::Detach() {
    host = nullptr;
    VXObjectBase::Detach();
}

// Gives null for anything that is not an effect instance, and the functions built on it rely on
// that to accept arbitrary layer values.
EffectInstance* EffectInstance_From(const RValue& value) {
    VXObjectBase* o = value.AsObject();
    return o && o->objectKind == OBJECT_KIND_EFFECT_INSTANCE ? static_cast<EffectInstance*>(o) : nullptr;
}

bool Value_IsEffectInstance(const RValue& value) {
    return EffectInstance_From(value) != nullptr;
}

VXObjectBase* EffectInstance_GetHost(const RValue& value) {
    EffectInstance* e = EffectInstance_From(value);
    return e ? e->host : nullptr;
}

void EffectInstance_SetParameterFromData(VXObjectBase* host, const char* name, int32_t type, const EffectValues& values,
                                         int32_t count) {
    if (!host || !name) return;
    RValue* cell = host->GetMemberRefByName(name);
    if (!cell) return;
    RValue_SetUndefined(cell);
    // A count of 0 or 1 stores a plain value and a larger one an array, so a four-component colour
    // arrives as an array of four and a single float as a number.
    if (count < 2) {
        *cell = ConvertOne(type, values, 0);
        return;
    }
    RValue made;
    RefDynamicArrayOfRValue* array = Array_Create(&made, count);
    for (int32_t i = 0; i < count; ++i) *array->At(i) = ConvertOne(type, values, static_cast<size_t>(i));
    *cell = made;
    // The host may already have been scanned when it receives the new array, so the collector has
    // to be told about the link.
    GC_WriteBarrier(host, array);
}

// Builds the host, a script struct for an effect or a FilterHost for a filter, and wraps it in an
// EffectInstance with the description's defaults applied. Returns null if the script, shader or
// constructor cannot be found, or if the description has neither kind.
EffectInstance* EffectsManager::CreateEffectInstance(const char* name) {
    if (!name) return nullptr;
    EffectDescription* d = FindOrCreateDescription(name);
    if (!d) return nullptr;
    VXObjectBase* host = nullptr;
    if (d->kind == EFFECT_KIND_EFFECT) {
        const int32_t script = Script_FindIdByName(d->targetName.c_str());
        BuiltinFunction construct = NewObjectBuiltin();
        if (script < 0 || !construct) return nullptr;
        // The constructor needs an instance to run on. It is made here when Init has not done so,
        // and rooted because only the manager's plain pointer refers to it.
        if (!m_instance) {
            m_instance = new CInstance(0.0f, 0.0f, 0, Object_InternalIndex(), false);
            GCRoots_Add(reinterpret_cast<VXObjectBase*>(m_instance));
        }
        RValue made;
        RValue argument;
        SetInt32(&argument, script);
        construct(made, reinterpret_cast<VXObjectBase*>(m_instance), reinterpret_cast<VXObjectBase*>(m_instance), 1,
                  &argument);
        host = made.AsObject();
        if (!host) return nullptr;
        PutMethod(host, "@@Dispose@@", EffectDispose, 0);
    } else if (d->kind == EFFECT_KIND_FILTER) {
        const int32_t shader = Shader_FindByName(d->targetName.c_str());
        ShaderRecord* record = shader >= 0 ? Shader_Get(shader) : nullptr;
        // The record's name is compared again, so a lookup that returns a shader of a different
        // name is treated as a failure.
        if (!record || std::strcmp(record->name ? record->name : "", d->targetName.c_str()) != 0) return nullptr;
        host = new FilterHost(record, d);
    } else {
        return nullptr;
    }
    auto* instance = new EffectInstance();
    instance->host = host;
    GC_WriteBarrier(instance, host);
    instance->description = d;
    // Only named parameters with a default are written. This happens before the caller sees the
    // instance, so values from a layer's own data are written later and override these.
    for (const EffectParameter& p : d->parameters)
        if (!p.name.empty() && p.defaults.present)
            EffectInstance_SetParameterFromData(host, p.name.c_str(), p.type, p.defaults, p.ValueCount());
    // Starts as 0; Init sets it again from the layer's data.
    SetInt32(host->GetMemberRefByName(kSingleLayerMember), 0);
    return instance;
}

// ---- Layers ------------------------------------------------------------------------------------

// The object each layer pins. Layers copied from a room's template share its value without a
// hold of their own, so clearing such a copy never unpins what the template still holds.
static std::unordered_map<const RoomLayer*, VXObjectBase*>& LayerHolds() {
    static std::unordered_map<const RoomLayer*, VXObjectBase*> holds;
    return holds;
}

// Stores the value on the layer and moves the layer's hold to it. The new object is held before
// the old one is let go: setting the same object again takes its count from 1 to 2 and back to 1,
// where the reverse order would pass 0 and remove the root. The old object comes from LayerHolds
// and not from layer->effect, which may be a shared copy.
void Layer_SetEffect(RoomLayer* layer, const RValue& value) {
    if (!layer) return;
    VXObjectBase* old = nullptr;
    if (auto it = LayerHolds().find(layer); it != LayerHolds().end()) {
        old = it->second;
        LayerHolds().erase(it);
    }
    if (VXObjectBase* object = value.AsObject()) {
        Hold(object);
        LayerHolds()[layer] = object;
    }
    layer->effect = value;
    Unhold(old);
}

// Calls the named member with the host as self. It returns false without reporting anything when
// the member is missing or is not a method, so hosts may leave out any of the event methods.
bool FilterHost_CallMethod(VXObjectBase* host, const char* name, int argc, RValue* args) {
    if (!host || !name) return false;
    RValue* member = host->FindMemberByName(name);
    if (!member || member->Kind() != KIND_OBJECT || !member->obj || member->obj->objectKind != OBJECT_KIND_METHOD)
        return false;
    // The method value is copied because the called code may replace the member or change the
    // table that the pointer leads into.
    RValue method = *member;
    RValue result;
    Method_CallIfMethodOnSelf(host, result, method, argc, args);
    return true;
}

// The result says whether the layer has an effect host, not whether the method existed: a host
// without that method still gives true.
bool LayerEffects_CallLayerMethod(RoomLayer* layer, const char* name) {
    if (!layer) return false;
    VXObjectBase* host = EffectInstance_GetHost(layer->effect);
    if (!host) return false;
    RValue id;
    SetInt32(&id, layer->id);
    FilterHost_CallMethod(host, name, 1, &id);
    return true;
}

void LayerEffects_CallRoomMethod(const char* name, CRoom* room, bool visibleOnly) {
    if (!room) room = g_CurrentRoom;
    if (!room) return;
    const std::vector<int32_t> ids = room->effectLayerIds;  // a method may change the list
    for (int32_t id : ids) {
        // Each layer is looked up again by id, so one that an earlier method removed is passed
        // over and no stale pointer is used.
        RoomLayer* layer = Layer_FindById(&room->layers, id);
        if (!layer || (visibleOnly && !layer->visible)) continue;
        if (VXObjectBase* host = EffectInstance_GetHost(layer->effect)) FilterHost_CallMethod(host, name, 0, nullptr);
    }
}

// ---- The manager -------------------------------------------------------------------------------

void EffectsManager::Init() {
    // Runs once until Clear resets the flag, so a repeated call does not create the effects twice.
    if (m_initialised) return;
    // CreateEffectInstance may have made an instance already. It loses its root here before the
    // pointer is overwritten, or it would stay rooted with nothing left to remove it.
    if (m_instance) GCRoots_Remove(reinterpret_cast<VXObjectBase*>(m_instance));
    m_instance = new CInstance(0.0f, 0.0f, 0, Object_InternalIndex(), false);
    GCRoots_Add(reinterpret_cast<VXObjectBase*>(m_instance));
    m_initialised = true;  // an effect constructor may ask for the instance
    for (int32_t r = 0; r < Room_Count(); ++r) {
        CRoom* room = Room_Get(r);
        if (!room) continue;
        std::vector<RoomLayer*> layers;
        for (RoomLayer* l = room->layers.head; l; l = l->next) layers.push_back(l);
        for (RoomLayer* layer : layers) {
            const char* name = layer->name ? layer->name : "";
            // A layer without effect data can still ask for an effect by its name: "filter_blur"
            // leads to the description "_filter_blur". Effect data takes precedence over the name.
            const bool named = std::strncmp(name, "effect_", 7) == 0 || std::strncmp(name, "filter_", 7) == 0;
            const std::string underscored = std::string("_") + name;
            if (!layer->effectInfo && named) FindOrCreateDescription(underscored.c_str());
            EffectInstance* instance = nullptr;
            if (layer->effectInfo) {
                instance = CreateEffectInstance(layer->effectInfo->type.c_str());
                if (!instance) continue;
            } else if (named && (layer->effect.Kind() == KIND_UNDEFINED || layer->effect.Kind() == KIND_UNSET)) {
                instance = CreateEffectInstance(underscored.c_str());
                if (!instance) continue;
            } else {
                continue;
            }
            RValue value;
            RValue_SetObject(&value, instance);
            // Storing the instance on the layer roots it, and the host stays alive through the
            // instance's marking. Registering the layer's id afterwards is what lets Step and the
            // room methods find it.
            Layer_SetEffect(layer, value);
            room->AddEffectLayer(layer->id);
            VXObjectBase* host = instance->host;
            bool single = false;
            if (layer->effectInfo) {
                for (const LayerEffectParam& p : layer->effectInfo->params) {
                    EffectValues values;
                    values.present = true;
                    for (float f : p.floats) values.numbers.push_back(static_cast<double>(f));
                    values.texts = p.strings;
                    // Parameters of kind 4 take their values from the strings, as sprite names.
                    // All the others are stored as floats, whatever type the description gives
                    // them.
                    const int32_t type = p.kind == 4 ? EFFECT_PARAM_SAMPLER : EFFECT_PARAM_FLOAT;
                    EffectInstance_SetParameterFromData(host, p.name.c_str(), type, values, p.Count());
                }
                single = layer->effectInfo->singleLayerOnly;
            }
            SetInt32(host->GetMemberRefByName(kSingleLayerMember), single ? 1 : 0);
        }
    }
}

void EffectsManager::Clear() {
    // Takes the effect off each registered layer through Layer_SetEffect, so a layer with a hold
    // gives it up and a copy without one is only cleared.
    for (int32_t r = 0; r < Room_Count(); ++r) {
        CRoom* room = Room_Get(r);
        if (!room) continue;
        for (int32_t id : room->effectLayerIds)
            if (RoomLayer* layer = Layer_FindById(&room->layers, id)) {
                RValue undefined;
                RValue_SetUndefined(&undefined);
                Layer_SetEffect(layer, undefined);
            }
        room->ClearEffectLayers();
    }
    // The layers of rooms that have gone (and those destroyed earlier) give up their holds too.
    for (const auto& [layer, object] : LayerHolds()) Unhold(object);
    // Unhold does not touch this map, so the loop above can walk it; the entries are dropped
    // afterwards in one go.
    LayerHolds().clear();
    if (m_instance) GCRoots_Remove(reinterpret_cast<VXObjectBase*>(m_instance));
    m_instance = nullptr;
    // Every temporary surface is freed, including those still marked as in use, so handles from
    // GetTempSurface end here.
    for (const TempSurface& t : m_temp) GR_Surface_Free(t.surface, false);
    m_temp.clear();
    m_initialised = false;
}

// Steps the effects of the room's visible layers, ages the temporary surfaces and then advances
// the frame counter. The last two happen even when there is no room.
void EffectsManager::Step(CRoom* room) {
    if (!room) room = g_CurrentRoom;
    if (room) {
        const std::vector<int32_t> ids = room->effectLayerIds;
        for (int32_t id : ids) {
            RoomLayer* layer = Layer_FindById(&room->layers, id);
            if (!layer) continue;
            // effectEnabled takes over effectActive only here, so a change to effectActive reaches
            // it at the next step.
            layer->effectEnabled = layer->effectActive;
            EffectInstance* instance = EffectInstance_From(layer->effect);
            // Several layers can share one instance. The first to reach it in frame 10 steps it
            // and records 10, and the others then skip it, so an effect does not advance twice in
            // a frame.
            if (!layer->visible || !layer->effectEnabled || !instance || instance->lastSteppedFrame == m_frame)
                continue;
            if (instance->host) FilterHost_CallMethod(instance->host, "step", 0, nullptr);
            instance->lastSteppedFrame = m_frame;
        }
    }
    for (size_t i = 0; i < m_temp.size();) {
        const TempSurface& t = m_temp[i];
        // A surface released in frame 10 survives the passes of frames 10 and 11 and is freed in
        // frame 12, when the difference reaches 2. That leaves time for an effect that asks for
        // the same size every frame to get it back.
        const bool stale = !t.inUse && m_frame - t.releasedAt > 1;
        if (stale || !GR_Surface_Exists(t.surface)) {
            GR_Surface_Free(t.surface, false);
            // The last entry takes the freed place, and i stays where it is so that the moved
            // entry is examined too.
            m_temp[i] = m_temp.back();
            m_temp.pop_back();
            continue;
        }
        ++i;
    }
    // Advanced last, so that stepping and ageing in one pass compare against the same number.
    ++m_frame;
}

// Hands out an idle surface of exactly this size or creates a new one, and returns -1 when
// creation fails. The surface stays reserved until the caller passes it to ReleaseTempSurface.
int32_t EffectsManager::GetTempSurface(int32_t width, int32_t height) {
    for (TempSurface& t : m_temp)
        if (!t.inUse && t.width == width && t.height == height && GR_Surface_Exists(t.surface)) {
            t.inUse = true;
            return t.surface;
        }
    const int32_t surface = GR_Surface_Create(width, height, -1, eSurfaceFormat_RGBA8Unorm);
    if (surface < 0) return -1;
    m_temp.push_back(TempSurface{width, height, surface, -1, true});
    return surface;
}

// Returns the surface to the pool and stamps the frame; Step does the freeing later. A handle that
// is not in the pool is ignored.
void EffectsManager::ReleaseTempSurface(int32_t surface) {
    for (TempSurface& t : m_temp) {
        if (t.surface != surface) continue;
        if (!t.inUse) {
            if (g_DebugConsole) g_DebugConsole->Output("Temporary surface %d released while not in use\n", surface);
            // The search goes on after an idle entry, so a later entry with the same handle that
            // is in use is still released.
            continue;
        }
        t.inUse = false;
        t.releasedAt = m_frame;
    }
}

bool EffectsManager::LoadChunk(GameDataView& file, const GameDataChunk& chunk) {
    return LayerEffects_LoadChunk(file, chunk);
}

void LayerEffects_StepCurrentRoom() {
    g_EffectsManager.Step(nullptr);
}

// ---- Parameters --------------------------------------------------------------------------------

RValue* Effect_GetParameter(EffectInstance* instance, const char* name) {
    if (!instance || !instance->host || !instance->description || instance->description->parameters.empty())
        return nullptr;
    // Only names in the description are readable this way, so the host's other members, such as
    // "step", stay out of reach. The result points at the host's own cell and is null if the host
    // has no such member.
    if (!instance->description->Find(name)) return nullptr;
    return instance->host->FindMemberByName(name);
}

bool Effect_GetParameterNames(EffectInstance* instance, RValue& result) {
    if (!instance || !instance->host || !instance->description || instance->description->parameters.empty())
        return false;
    // The names come from the description, in its order, whether or not the host has a member for
    // each.
    const auto& params = instance->description->parameters;
    RefDynamicArrayOfRValue* array = Array_Create(&result, static_cast<int32_t>(params.size()));
    for (size_t i = 0; i < params.size(); ++i)
        RValue_SetString(array->At(static_cast<int32_t>(i)), params[i].name.c_str());
    return true;
}

bool Effect_GetParameters(EffectInstance* instance, RValue& result) {
    if (!instance || !instance->host || !instance->description || instance->description->parameters.empty())
        return false;
    // Builds a new struct from the host's current values, so assigning a member of it does not
    // change the effect. A parameter with no member on the host is left out.
    Struct_New(&result);
    VXObjectBase* out = result.AsObject();
    if (!out) return false;
    out->className = "EffectParameterObject";
    RValue protoValue;
    Struct_New(&protoValue);
    if (VXObjectBase* proto = protoValue.AsObject()) {
        proto->className = "[[EffectParameterObject]]";
        // With no further prototype behind it, a name lookup on the result ends at this object,
        // which offers only toString.
        proto->prototype = nullptr;
        PutMethod(proto, "toString", [](RValue& r, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args) {
            Struct_ToString(r, self, other, argc, args);
        }, 0);
        out->prototype = proto;
        GC_WriteBarrier(out, proto);
    }
    for (const EffectParameter& p : instance->description->parameters)
        if (RValue* v = instance->host->FindMemberByName(p.name.c_str())) {
            RValue* cell = out->GetMemberRefByName(p.name.c_str());
            if (cell) *cell = *v;
            if (VXObjectBase* o = v->AsObject()) GC_WriteBarrier(out, o);
        }
    return true;
}

bool Effect_SetParameter(EffectInstance* instance, const char* name, const RValue& value) {
    // Rejecting names outside the description keeps a caller from overwriting the host's methods
    // or its single-layer flag.
    if (!instance || !instance->host || !instance->description || !instance->description->Find(name)) return false;
    RValue* cell = instance->host->GetMemberRefByName(name);
    if (!cell) return false;
    *cell = value;
    // Objects and arrays are held by different fields of the value, so each has its own check. The
    // barrier is needed because the host may already have been scanned when it receives the new
    // reference.
    if (VXObjectBase* o = value.AsObject()) GC_WriteBarrier(instance->host, o);
    if (value.Kind() == KIND_ARRAY && value.arr) GC_WriteBarrier(instance->host, value.arr);
    return true;
}

// Goes through the description's parameters and not the struct's members, so extra members are
// ignored. It returns true even if the struct supplied none of them.
bool Effect_SetParameters(EffectInstance* instance, VXObjectBase* values) {
    if (!instance || !instance->host || !instance->description || !values) return false;
    for (const EffectParameter& p : instance->description->parameters) {
        // A struct lacking the parameter leaves it as it is (a missing member reads unset).
        if (!values->HasMember(p.name.c_str())) continue;
        if (RValue* v = values->FindMemberByName(p.name.c_str())) {
            // The copy keeps the value valid while the host's table is written, even if the struct
            // passed in is the host itself.
            const RValue copy = *v;
            Effect_SetParameter(instance, p.name.c_str(), copy);
        }
    }
    return true;
}

// Skips the description check of Effect_GetParameter, so it can read a member that is not a
// declared parameter, and works for an effect with no parameters at all.
RValue* Effect_GetSingleLayerMember(EffectInstance* instance, const char* name) {
    if (!instance || !instance->host) return nullptr;
    return instance->host->FindMemberByName(name);
}
