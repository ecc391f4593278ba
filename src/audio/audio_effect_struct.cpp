// Effect structs: the script side of the effects, their member properties and their
// parameter descriptors.
#include "audio/audio_effect_struct.h"

#include <algorithm>
#include <cmath>

#include "audio/al.h"
#include "audio/audio_bus.h"
#include "runtime/method.h"
#include "runtime/protocol.h"
#include "runtime/services.h"
#include "runtime/value.h"

namespace {

constexpr float kMax = kAudioMaxGain;

const AudioEffectParamDescriptor kBitcrusher[] = {
    {"bypass", 0, 1, 0, 1}, {"gain", 0, kMax, 1, 0}, {"factor", 1, 100, 20, 1}, {"resolution", 2, 16, 8, 1},
    {"mix", 0, 1, 0.8f, 0}};
const AudioEffectParamDescriptor kDelay[] = {
    {"bypass", 0, 1, 0, 1}, {"time", 0, 5, 0.2f, 0}, {"feedback", 0, 1, 0.5f, 0}, {"mix", 0, 1, 0.35f, 0}};
const AudioEffectParamDescriptor kGain[] = {{"bypass", 0, 1, 0, 1}, {"gain", 0, kMax, 0.5f, 0}};
const AudioEffectParamDescriptor kHPF2[] = {{"bypass", 0, 1, 0, 1}, {"cutoff", 10, 20000, 1500, 0}, {"q", 1, 100, 1.5f, 0}};
const AudioEffectParamDescriptor kLPF2[] = {{"bypass", 0, 1, 0, 1}, {"cutoff", 10, 20000, 500, 0}, {"q", 1, 100, 1.5f, 0}};
const AudioEffectParamDescriptor kReverb1[] = {
    {"bypass", 0, 1, 0, 1}, {"size", 0, 1, 0.7f, 0}, {"damp", 0, 1, 0.1f, 0}, {"mix", 0, 1, 0.35f, 0}};
const AudioEffectParamDescriptor kTremolo[] = {
    {"bypass", 0, 1, 0, 1}, {"rate", 0, 20, 5, 0}, {"intensity", 0, 1, 1, 0}, {"offset", 0, 1, 0, 0},
    {"shape", 0, 4, 0, 1}};

struct EffectClass {
    const char* className;
    const char* prototypeName;
    const AudioEffectParamDescriptor* descriptors;
    int32_t count;
};

const EffectClass kClasses[] = {
    {"BitcrusherEffect", "BitcrusherEffectPrototype", kBitcrusher, 5},
    {"DelayEffect", "DelayEffectPrototype", kDelay, 4},
    {"GainEffect", "GainEffectPrototype", kGain, 2},
    {"HPF2Effect", "HPF2EffectPrototype", kHPF2, 3},
    {"LPF2Effect", "LPF2EffectPrototype", kLPF2, 3},
    {"Reverb1Effect", "Reverb1EffectPrototype", kReverb1, 4},
    {"TremoloEffect", "TremoloEffectPrototype", kTremolo, 5},
};

VXObjectBase* s_prototypes[7] = {};

// The prototypes' members are keyed by variable id: made again when the tables are.
void ForgetPrototypes() {
    for (VXObjectBase*& proto : s_prototypes) {
        if (proto) GCRoots_Remove(proto);
        proto = nullptr;
    }
}

AudioEffectStruct* Self(VXObjectBase* self) {
    return self && self->objectKind == OBJECT_KIND_AUDIO_EFFECT ? static_cast<AudioEffectStruct*>(self) : nullptr;
}

void GetTypeMember(RValue& result, VXObjectBase* self, VXObjectBase*, int, RValue*) {
    AudioEffectStruct* s = Self(self);
    RValue_SetUndefined(&result);
    result.i32 = s ? s->type : 0;
    result.kind = KIND_INT32;
}

void GetBypassMember(RValue& result, VXObjectBase* self, VXObjectBase*, int, RValue*) {
    AudioEffectStruct* s = Self(self);
    result = s ? s->GetParam(0) != 0.0f : false;
}

void SetBypassMember(RValue&, VXObjectBase* self, VXObjectBase*, int argc, RValue* args) {
    AudioEffectStruct* s = Self(self);
    if (!s || argc < 1) return;
    s->SetParam(0, RValue_ToBool(&args[0]) ? 1.0f : 0.0f);
}

template <int I>
void GetParamMember(RValue& result, VXObjectBase* self, VXObjectBase*, int, RValue*) {
    AudioEffectStruct* s = Self(self);
    result = s ? static_cast<double>(s->GetParam(I)) : 0.0;
}

template <int I>
void SetParamMember(RValue&, VXObjectBase* self, VXObjectBase*, int argc, RValue* args) {
    AudioEffectStruct* s = Self(self);
    if (!s || argc < 1) return;
    const double v = args[0].Kind() == KIND_REAL ? args[0].real : RValue_ToReal(&args[0]);
    s->SetParam(I, static_cast<float>(v));
}

const BuiltinFunction kParamGetters[] = {nullptr, GetParamMember<1>, GetParamMember<2>, GetParamMember<3>,
                                         GetParamMember<4>};
const BuiltinFunction kParamSetters[] = {nullptr, SetParamMember<1>, SetParamMember<2>, SetParamMember<3>,
                                         SetParamMember<4>};

// The member records of a class: "type", "bypass", then its parameters by name.
const NativePropertyRecord* MemberRecords(int32_t type, int32_t* count) {
    static NativePropertyRecord records[7][6];
    static bool made = false;
    if (!made) {
        for (int32_t t = 0; t < 7; ++t) {
            const EffectClass& cls = kClasses[t];
            records[t][0] = {"type", GetTypeMember, nullptr};
            records[t][1] = {"bypass", GetBypassMember, SetBypassMember};
            for (int32_t i = 1; i < cls.count; ++i)
                records[t][i + 1] = {cls.descriptors[i].name, kParamGetters[i], kParamSetters[i]};
        }
        made = true;
    }
    *count = kClasses[type].count + 1;
    return records[type];
}

float ReadInitialValue(VXObjectBase* object, const char* name, float fallback) {
    if (!object) return fallback;
    RValue value;
    JS_GetProperty(object, &value, name);
    const uint32_t kind = value.Kind();
    if (kind == KIND_UNSET || kind == KIND_UNDEFINED) return fallback;
    return static_cast<float>(kind == KIND_REAL ? value.real : RValue_ToReal(&value));
}

// The filters' cutoff follows the output rate: at most half of it.
bool IsFilter(int32_t type) { return type == AUDIO_EFFECT_HPF2 || type == AUDIO_EFFECT_LPF2; }

}  // namespace

const AudioEffectParamDescriptor* AudioEffect_Descriptors(int32_t type, int32_t* count) {
    if (type < 0 || type > 6) {
        if (count) *count = 0;
        return nullptr;
    }
    if (count) *count = kClasses[type].count;
    return kClasses[type].descriptors;
}

AudioEffectStruct::AudioEffectStruct(int32_t effectType, const std::vector<float>& initialValues)
    : VXObjectBase(0, KIND_UNSET), type(effectType) {
    objectKind = OBJECT_KIND_AUDIO_EFFECT;
    Register();
    static const bool s_resetRegistered = (Runtime_AddSharedObjectsResetHandler(ForgetPrototypes), true);
    (void)s_resetRegistered;
    const EffectClass& cls = kClasses[type];
    int32_t recordCount = 0;
    const NativePropertyRecord* records = MemberRecords(type, &recordCount);
    SetupNativeClass(&s_prototypes[type], cls.className, cls.prototypeName, records, recordCount);
    params.assign(static_cast<size_t>(cls.count), 0.0f);
    for (int32_t i = 0; i < cls.count && static_cast<size_t>(i) < initialValues.size(); ++i)
        SetParam(i, initialValues[static_cast<size_t>(i)]);
}

AudioEffectStruct::~AudioEffectStruct() {
    if (!instances.empty()) {
        AudioMixerLock hold;  // the collector's thread frees effects while shutdown may drop the manager
        if (g_AudioBusManager) g_AudioBusManager->ClearEffect(this);
        for (AudioEffect*& instance : instances) {
            delete instance;
            instance = nullptr;
        }
        instances.clear();
    }
}

void AudioEffectStruct::Release(bool keepMemberTable) {
    ClearMembers(keepMemberTable, nullptr);
    delete this;
}

void AudioEffectStruct::ReleaseDeferred(bool keepMemberTable, DeferredFreeList* list) {
    ClearMembers(keepMemberTable, list);
    delete this;
}

const AudioEffectParamDescriptor* AudioEffectStruct::Descriptors(int32_t* count) const {
    return AudioEffect_Descriptors(type, count);
}

void AudioEffectStruct::SetParam(int32_t index, float value) {
    int32_t count = 0;
    const AudioEffectParamDescriptor* d = Descriptors(&count);
    if (index < 0 || index >= count || static_cast<size_t>(index) >= params.size()) return;
    if (IsFilter(type) && index == 1) {
        const float top = AudioFilter_MaxCutoff();
        const float v = value < 10.0f ? 10.0f : (value > top ? top : value);
        params[1] = v;
        ForwardParam(1, v);
        return;
    }
    const AudioEffectParamDescriptor& desc = d[index];
    float v = value < desc.minimum ? desc.minimum : (value > desc.maximum ? desc.maximum : value);  // NaN passes
    params[static_cast<size_t>(index)] = v;
    if (desc.integer) {
        v = std::floor(v);
        params[static_cast<size_t>(index)] = v;
    }
    ForwardParam(index, v);
}

void AudioEffectStruct::ForwardParam(int32_t index, float value) {
    if (instances.empty() || std::isnan(value)) return;  // instances keep their last good value
    AudioMixerLock hold;
    for (AudioEffect* instance : instances) instance->SetParam(index, value);
}

float AudioEffectStruct::GetParam(int32_t index) const {
    return index >= 0 && static_cast<size_t>(index) < params.size() ? params[static_cast<size_t>(index)] : 0.0f;
}

AudioEffect* AudioEffectStruct::CreateInstance() {
    int32_t count = 0;
    const AudioEffectParamDescriptor* d = Descriptors(&count);
    std::vector<float> values = params;
    for (int32_t i = 0; i < count && static_cast<size_t>(i) < values.size(); ++i)
        if (std::isnan(values[static_cast<size_t>(i)])) values[static_cast<size_t>(i)] = d[i].defaultValue;
    AudioEffect* instance = AudioEffect_Create(type, values);
    if (instance) instances.push_back(instance);
    return instance;
}

void AudioEffectStruct::DropInstance(AudioEffect* instance) {
    auto at = std::find(instances.begin(), instances.end(), instance);
    if (at == instances.end()) return;
    delete instance;
    instances.erase(at);
}

AudioEffectStruct* AudioEffectStruct_Create(int32_t type, VXObjectBase* initial) {
    if (type < 0 || type > 6) return nullptr;
    // Read first: a conversion error leaves no half-made object in the registry.
    const EffectClass& cls = kClasses[type];
    std::vector<float> values(static_cast<size_t>(cls.count));
    for (int32_t i = 0; i < cls.count; ++i)
        values[static_cast<size_t>(i)] = ReadInitialValue(initial, cls.descriptors[i].name, cls.descriptors[i].defaultValue);
    return new AudioEffectStruct(type, values);
}
