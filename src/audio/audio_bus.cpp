// Buses, the bus manager and the "Audio Mixer Mutex".
#include "audio/audio_bus.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "audio/al.h"
#include "audio/audio_effect_struct.h"
#include "runtime/array.h"
#include "runtime/context_vars.h"
#include "runtime/element.h"
#include "runtime/error.h"
#include "runtime/gc.h"
#include "runtime/method.h"
#include "runtime/named_mutex.h"
#include "runtime/services.h"

// In each mixing round the bus buffers are sized and cleared, the created buses run their effects
// and gain and add into the main bus, and the main bus adds into the output. Script code reaches a
// bus through its bypass, gain and effects members, whose setters change it under the mixer lock.
// RemoveBus takes a bus out of use by moving its emitters and clearing it from the sources, and
// must come before the bus is deleted. Where the mixer lock and the "ALC" lock are both needed,
// the mixer lock is taken first.
CAudioBusManager* g_AudioBusManager = nullptr;

namespace {

// One thread may hold this lock several times over: AudioBus::Release holds it while RemoveBus
// takes it again. The mutex must therefore allow re-entry.
CNamedMutex& MixerMutex() {
    // Never destroyed: the output device's thread still mixes while a process that ends on an
    // error runs its exit handlers.
    static CNamedMutex* mutex = new CNamedMutex("Audio Mixer Mutex");
    return *mutex;
}
// Made before the entry runs, so no thread races to make it.
[[maybe_unused]] CNamedMutex& s_mixerMutexMade = MixerMutex();

// Shared by all buses; the AudioBus constructor passes it to SetupNativeClass.
VXObjectBase* s_busPrototype = nullptr;

// The prototype's members are keyed by variable id: made again when the tables are.
void ForgetBusPrototype() {
    if (s_busPrototype) GCRoots_Remove(s_busPrototype);
    s_busPrototype = nullptr;
}

// No source may keep naming a bus that is going away (null: any bus).
void ForgetBusInSources(AudioBus* bus) {
    ALCcontext* c = alcGetCurrentContext();
    if (!c) return;
    ALC_Lock(c);
    for (ALsource* s = c->sourceFirst; s; s = s->next)
        if (s->bus && (!bus || s->bus == bus)) s->bus = nullptr;
    // Free sources are cleared too, or one taken into use again could still name the old bus.
    for (ALsource* s = c->freeSources; s; s = s->next)
        if (s->bus && (!bus || s->bus == bus)) s->bus = nullptr;
    ALC_Unlock(c);
}

// The kind is checked before the cast. Any other object gives null, and the member functions then
// change nothing.
AudioBus* Self(VXObjectBase* self) {
    return self && self->objectKind == OBJECT_KIND_AUDIO_BUS ? static_cast<AudioBus*>(self) : nullptr;
}

// Getters have the index at position 0, setters at 1 behind the value. A missing or non-numeric
// index means the whole value, and a real is cut toward zero, so 2.7 gives 2.
int64_t IndexArgument(int argc, RValue* args, int at) {
    if (argc <= at) return WHOLE_VALUE_INDEX;
    const RValue& v = args[at];
    switch (v.Kind()) {
        case KIND_INT64: return v.i64;
        case KIND_INT32: return v.i32;
        case KIND_REAL: return static_cast<int64_t>(v.real);
        default: return WHOLE_VALUE_INDEX;
    }
}

void SetStruct(RValue& out, VXObjectBase* object) {
    // Set first, so that an empty slot reads as undefined.
    RValue_SetUndefined(&out);
    if (object) {
        out.obj = object;
        out.kind = KIND_OBJECT;
    }
}

void GetBypass(RValue& result, VXObjectBase* self, VXObjectBase*, int, RValue*) {
    AudioBus* bus = Self(self);
    result = bus ? bus->bypass != 0 : false;
}

void SetBypassMember(RValue&, VXObjectBase* self, VXObjectBase*, int argc, RValue* args) {
    AudioBus* bus = Self(self);
    if (!bus || argc < 1) return;
    // The conversion is done before locking, which keeps the time the mixer may have to wait
    // short.
    const bool on = RValue_ToBool(&args[0]);
    AudioMixerLock hold;
    bus->bypass = on ? 1 : 0;
}

void GetGain(RValue& result, VXObjectBase* self, VXObjectBase*, int, RValue*) {
    AudioBus* bus = Self(self);
    // Gives the target rather than the momentary level, so a script reads back what it set, after
    // clamping.
    result = bus ? static_cast<double>(bus->gain.gain.target) : 0.0;
}

void SetGainMember(RValue&, VXObjectBase* self, VXObjectBase*, int argc, RValue* args) {
    AudioBus* bus = Self(self);
    if (!bus || argc < 1) return;
    const double v = args[0].Kind() == KIND_REAL ? args[0].real : RValue_ToReal(&args[0]);
    if (std::isnan(v)) return;  // a NaN gain would silence the bus for good
    const float clamped = v < 0.0 ? 0.0f : (v > kAudioMaxGain ? kAudioMaxGain : static_cast<float>(v));
    AudioMixerLock hold;
    bus->gain.SetGain(clamped);
}

void GetEffects(RValue& result, VXObjectBase* self, VXObjectBase*, int argc, RValue* args) {
    AudioBus* bus = Self(self);
    if (!bus) return;
    const int64_t index = IndexArgument(argc, args, 0);
    if (index == WHOLE_VALUE_INDEX) {
        // Each read builds a new array of eight elements, so storing into that array does not
        // change the bus's slots.
        RefDynamicArrayOfRValue* array = Array_Create(&result, kAudioBusSlots);
        AudioMixerLock hold;
        for (int32_t i = 0; i < kAudioBusSlots; ++i)
            SetStruct(array->elements[i], bus->slots[i].effect);
        return;
    }
    if (static_cast<uint32_t>(index) >= static_cast<uint32_t>(kAudioBusSlots)) {
        Runtime_ReportError("Invalid index %d for array of size %d.", static_cast<int32_t>(index), kAudioBusSlots);
        return;
    }
    AudioMixerLock hold;
    SetStruct(result, bus->slots[index].effect);
}

void SetEffectsMember(RValue&, VXObjectBase* self, VXObjectBase*, int argc, RValue* args) {
    AudioBus* bus = Self(self);
    if (!bus || argc < 1) return;
    const int64_t index = IndexArgument(argc, args, 1);
    if (index == WHOLE_VALUE_INDEX) {
        Runtime_ReportError("Cannot overwrite AudioBus.effects - access elements by index.");
        return;
    }
    // As an unsigned number a negative index becomes very large, so this one test rejects both
    // ends of the range.
    if (static_cast<uint32_t>(index) >= static_cast<uint32_t>(kAudioBusSlots)) {
        Runtime_ReportError("Invalid index %d for array of size %d.", static_cast<int32_t>(index), kAudioBusSlots);
        return;
    }
    const RValue& v = args[0];
    // The object kind has to be checked before the cast; undefined is the way to empty a slot.
    if (v.Kind() == KIND_OBJECT && v.obj && v.obj->objectKind == OBJECT_KIND_AUDIO_EFFECT) {
        bus->SetEffect(static_cast<int32_t>(index), static_cast<AudioEffectStruct*>(v.obj));
    } else if (v.Kind() == KIND_UNDEFINED) {
        bus->SetEffect(static_cast<int32_t>(index), nullptr);
    } else {
        Runtime_ReportError("Elements in AudioBus.effects must be either an AudioEffect struct or undefined.");
    }
}

// The constructor takes the count from the array's size, so a new member needs only a new row.
const NativePropertyRecord kBusMembers[] = {
    {"bypass", GetBypass, SetBypassMember},
    {"gain", GetGain, SetGainMember},
    {"effects", GetEffects, SetEffectsMember},
};

}  // namespace

std::atomic<int32_t> s_lockOrderViolations{0};

void AudioMixer_Lock() {
    // The wrong order is counted but the lock is still taken. It can deadlock: one thread holds
    // "ALC" and waits for the mixer, while another holds the mixer and waits for "ALC".
    if (ALC_HeldByThisThread() > 0) s_lockOrderViolations.fetch_add(1);  // "ALC" must come second
    MixerMutex().Lock();
}

int32_t AudioMixer_LockOrderViolations() { return s_lockOrderViolations.load(); }
void AudioMixer_Unlock() { MixerMutex().Unlock(); }

// ---- bus ----------------------------------------------------------------------------------------

AudioBus::AudioBus() : VXObjectBase(0, KIND_UNSET) {
    // Self recognizes a bus by this value.
    objectKind = OBJECT_KIND_AUDIO_BUS;
    // A function static runs once, so the handler is registered with the first bus and not again
    // for each further one.
    static const bool s_resetRegistered = (Runtime_AddSharedObjectsResetHandler(ForgetBusPrototype), true);
    (void)s_resetRegistered;
    SetupNativeClass(&s_busPrototype, "AudioBus", "AudioBusPrototype", kBusMembers,
                     static_cast<int32_t>(sizeof kBusMembers / sizeof kBusMembers[0]));
    Register();
}

AudioBus::~AudioBus() {
    AudioMixerLock hold;
    for (AudioEffectSlot& slot : slots) slot = AudioEffectSlot{};  // instances stay with their struct
    emitters.clear();
}

bool AudioBus::MarkAndQueue(uint32_t* markBits, int32_t bitCount) {
    if (!VXObjectBase::MarkAndQueue(markBits, bitCount)) return false;
    // The slots refer to effects outside the member table, so the collector must be told of them;
    // otherwise an effect held only by a bus could be freed while in use.
    for (const AudioEffectSlot& slot : slots)
        if (slot.effect) GC_QueueForMark(slot.effect, false);
    return true;
}

void AudioBus::Release(bool keepMemberTable) {
    ClearMembers(keepMemberTable, nullptr);
    {
        AudioMixerLock hold;
        // The bus must leave the list, its emitters and the sources before it is deleted. Without
        // a manager only the sources are left to clear.
        if (g_AudioBusManager) g_AudioBusManager->RemoveBus(this);
        else ForgetBusInSources(this);
    }
    delete this;
}

void AudioBus::ReleaseDeferred(bool keepMemberTable, DeferredFreeList* list) {
    ClearMembers(keepMemberTable, list);
    {
        AudioMixerLock hold;
        if (g_AudioBusManager) g_AudioBusManager->RemoveBus(this);
        else ForgetBusInSources(this);
    }
    delete this;
}

void AudioBus::SetEffect(int32_t index, AudioEffectStruct* effect) {
    if (index < 0 || index >= kAudioBusSlots) return;
    // Held over the whole exchange, so the mixer cannot process an instance that has just been
    // dropped.
    AudioMixerLock hold;
    AudioEffectSlot& slot = slots[index];
    if (slot.effect && slot.instance) slot.effect->DropInstance(slot.instance);
    slot.effect = effect;
    // Each placement gets its own instance, so one struct in two slots does not share an instance
    // between them.
    slot.instance = effect ? effect->CreateInstance() : nullptr;
    // Tells the collector about the new reference from the bus to the effect.
    if (effect) GC_WriteBarrier(this, effect);
}

void AudioBus::ClearEffect(AudioEffectStruct* effect) {
    // The search does not stop at the first match, as one struct may sit in several slots.
    // Instances are not dropped here, unlike in SetEffect.
    for (AudioEffectSlot& slot : slots)
        if (slot.effect == effect) slot = AudioEffectSlot{};
}

void AudioBus::RunInto(float* target, int32_t channels, int32_t frames, bool isMain) {
    const uint64_t count = static_cast<uint64_t>(channels) * static_cast<uint64_t>(frames);
    // The channel count must match exactly because the samples are interleaved; spare frames do no
    // harm. A bus that has no fitting buffer adds nothing.
    if (!buffer.samples || buffer.channels != static_cast<uint64_t>(channels) ||
        buffer.frames < static_cast<uint64_t>(frames))
        return;
    float* samples = buffer.samples;
    // Bypass skips the gain as well as the effects, but the untouched samples are still added
    // below.
    if (bypass != 1 && (isMain || !emitters.empty())) {
        // Effects work in place in slot order, each on the result of the one before, and the gain
        // comes last.
        for (AudioEffectSlot& slot : slots)
            if (slot.instance) slot.instance->Process(samples, channels, frames);
        gain.Process(samples, channels, frames);
    }
    uint64_t i = 0;
    // Adds four samples per pass and leaves the rest to the second loop: 2 channels of 5 frames
    // are 10 samples, 8 here and 2 there.
    for (; i + 4 <= count; i += 4) {
        target[i] += samples[i];
        target[i + 1] += samples[i + 1];
        target[i + 2] += samples[i + 2];
        target[i + 3] += samples[i + 3];
    }
    for (; i < count; ++i) target[i] += samples[i];
}

// ---- manager ------------------------------------------------------------------------------------

CAudioBusManager::CAudioBusManager() {
    AudioMixerLock hold;
    mainBus = new AudioBus;
    // Keeps the collector from freeing the main bus while no script refers to it.
    GCRoots_Add(mainBus);
}

CAudioBusManager::~CAudioBusManager() {
    AudioMixerLock hold;
    if (mainBus) {
        // The buses are let go, not deleted: they are script objects, and their release deletes
        // them later.
        GCRoots_Remove(mainBus);
        mainBus = nullptr;
    }
    buses.clear();
    ForgetBusInSources(nullptr);
}

AudioBus* CAudioBusManager::CreateBus() {
    AudioMixerLock hold;
    auto* bus = new AudioBus;
    // Reuses the gap a removed bus left, so the list does not grow with each create and remove.
    auto empty = std::find(buses.begin(), buses.end(), nullptr);
    if (empty != buses.end()) *empty = bus;
    else buses.push_back(bus);
    return bus;
}

void CAudioBusManager::RemoveBus(AudioBus* bus) {
    if (!bus) return;
    AudioMixerLock hold;
    std::vector<IAudioBusEmitter*> emitters;
    // The list is taken out first, so nothing done to the emitters below can alter the list being
    // walked.
    emitters.swap(bus->emitters);
    if (bus == mainBus) {
        for (IAudioBusEmitter* e : emitters) e->SetBus(nullptr);
        GCRoots_Remove(mainBus);
        mainBus = nullptr;
        if (g_AudioBusMain == bus) g_AudioBusMain = nullptr;
    } else {
        auto at = std::find(buses.begin(), buses.end(), bus);
        // The entry becomes null instead of being erased, so the other buses keep their positions;
        // loops over the list have to skip nulls.
        if (at != buses.end()) {
            *at = nullptr;
            for (IAudioBusEmitter* e : emitters) {
                e->SetBus(mainBus);
                if (mainBus && std::find(mainBus->emitters.begin(), mainBus->emitters.end(), e) == mainBus->emitters.end())
                    mainBus->emitters.push_back(e);
            }
        }
    }
    // Comes after the emitters have moved, and catches any source that still names the bus.
    ForgetBusInSources(bus);
}

void CAudioBusManager::SetEmitterBus(IAudioBusEmitter* emitter, AudioBus* bus) {
    if (!emitter || !bus || emitter->GetBus() == bus) return;
    AudioMixerLock hold;
    if (AudioBus* old = emitter->GetBus()) {
        auto at = std::find(old->emitters.begin(), old->emitters.end(), emitter);
        if (at != old->emitters.end()) old->emitters.erase(at);
    }
    // An emitter is listed at most once per bus, so it is not added again if already there.
    if (std::find(bus->emitters.begin(), bus->emitters.end(), emitter) == bus->emitters.end())
        bus->emitters.push_back(emitter);
    emitter->SetBus(bus);
}

void CAudioBusManager::AttachToMainBus(IAudioBusEmitter* emitter) {
    if (!mainBus || !emitter || emitter->GetBus() == mainBus) return;
    SetEmitterBus(emitter, mainBus);
}

void CAudioBusManager::ClearEffect(AudioEffectStruct* effect) {
    AudioMixerLock hold;
    if (mainBus) mainBus->ClearEffect(effect);
    for (AudioBus* bus : buses)
        if (bus) bus->ClearEffect(effect);
}

void CAudioBusManager::PrepareBuffers(int32_t sourceChannels, int32_t deviceChannels, int32_t frames) {
    // The scratch buffer has the source's channel count, the bus buffers the device's. Resize also
    // clears them, so this must run before any voice is mixed in.
    scratch.Resize(static_cast<uint64_t>(sourceChannels), static_cast<uint64_t>(frames));
    if (mainBus) mainBus->buffer.Resize(static_cast<uint64_t>(deviceChannels), static_cast<uint64_t>(frames));
    for (AudioBus* bus : buses)
        if (bus) bus->buffer.Resize(static_cast<uint64_t>(deviceChannels), static_cast<uint64_t>(frames));
}

void CAudioBusManager::Process(float* output, int32_t channels, int32_t frames) {
    if (!mainBus || !mainBus->buffer.samples) return;
    // Created buses come first because they add into the main bus's buffer; its effects and gain
    // then apply to the whole mix.
    for (AudioBus* bus : buses)
        if (bus) bus->RunInto(mainBus->buffer.samples, channels, frames, false);
    mainBus->RunInto(output, channels, frames, true);
}

CAudioBusManager* AudioBusManager_Create() {
    AudioMixerLock hold;
    // A second call returns the existing manager and leaves the published main bus alone.
    if (!g_AudioBusManager) {
        g_AudioBusManager = new CAudioBusManager;
        g_AudioBusMain = g_AudioBusManager->mainBus;
    }
    return g_AudioBusManager;
}

void AudioBusManager_Destroy() {
    AudioMixerLock hold;  // the mixer reads the manager under this lock only
    CAudioBusManager* manager = g_AudioBusManager;
    if (!manager) return;
    // Both globals are cleared before the delete, so a bus released afterwards sees no manager and
    // only clears itself from the sources.
    g_AudioBusManager = nullptr;
    g_AudioBusMain = nullptr;
    delete manager;
}
