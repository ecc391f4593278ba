// Buses: routing, processing, the script members and the collector's release.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "audio/audio_effect_struct.h"
#include "audio_world.h"
#include "runtime/array.h"
#include "runtime/context_vars.h"
#include "runtime/gc.h"
#include "runtime/shared_string.h"
#include "runtime/variable_access.h"
#include "runtime/variables.h"

using audiotest::AudioWorld;
using testsupport::ErrorOf;

namespace {

// An emitter as the audio core keeps it: its bus, given to its voices' sources.
struct TestEmitter : IAudioBusEmitter {
    // Null until SetBus is called, so a test must route the emitter before it compares this field.
    AudioBus* bus = nullptr;
    std::vector<ALuint> sources;
    AudioBus* GetBus() const override { return bus; }
    // Forwards the bus to the sources listed at the time of the call. A source pushed afterwards
    // keeps its former bus, so the tests fill `sources` before they route the emitter.
    void SetBus(AudioBus* b) override {
        bus = b;
        for (ALuint s : sources) alSourceSetBus(s, b);
    }
};

// Reads through the script variable path instead of the C++ fields, so range errors and
// conversions behave as they would for a script. Without an index the whole member is requested;
// with one, a single array element.
RValue Member(VXObjectBase* o, const char* name, int32_t index = ARRAY_INDEX_NONE) {
    RValue out;
    Variable_GetValue(o, Variable_FindOrAdd(name), index, &out);
    return out;
}
void SetMember(VXObjectBase* o, const char* name, const RValue& v, int32_t index = ARRAY_INDEX_NONE) {
    Variable_SetValue(o, Variable_FindOrAdd(name), index, &v);
}
// Wraps an object as a script value by hand; both the pointer and the kind must be set, since the
// kind is what tells a reader that `obj` is the field in use.
RValue Obj(VXObjectBase* o) {
    RValue v;
    v.obj = o;
    v.kind = KIND_OBJECT;
    return v;
}

TEST(AudioBuses, MainBusIsPublishedWhileTheManagerLives) {
    {
        // This world has no bus manager. The inner scope destroys it before the second world is
        // built, so the two never share the global manager and main bus pointers.
        AudioWorld world(false);
        EXPECT_EQ(g_AudioBusMain, nullptr) << "audio_bus_main reads undefined without a manager";
        std::vector<int16_t> data(48000, 1000);
        world.Play(world.Buffer(data, AL_FORMAT_MONO16));
        world.device->Step(1);
        EXPECT_EQ(world.Out(10), 0) << "no manager: silence";
    }
    AudioWorld world;
    ASSERT_NE(g_AudioBusManager, nullptr);
    EXPECT_EQ(g_AudioBusMain, g_AudioBusManager->mainBus);
    EXPECT_EQ(g_AudioBusMain->objectKind, OBJECT_KIND_AUDIO_BUS);
    EXPECT_STREQ(g_AudioBusMain->className, "AudioBus");
}

TEST(AudioBuses, CreatedBusWithoutEmittersAddsAndRunsNothing) {
    AudioWorld world;
    AudioBus* bus = g_AudioBusManager->CreateBus();
    AudioEffectStruct* tremolo = AudioEffectStruct_Create(AUDIO_EFFECT_TREMOLO, nullptr);
    // The slot write builds the running instance at once, before any mixing, which is why it can
    // be fetched on the next line.
    SetMember(bus, "effects", Obj(tremolo), 0);
    // The cast holds because the struct was created with the tremolo type.
    auto* instance = static_cast<TremoloEffect*>(bus->slots[0].instance);
    ASSERT_NE(instance, nullptr);
    std::vector<int16_t> data(48000, 1000);
    world.Play(world.Buffer(data, AL_FORMAT_MONO16));
    world.device->Step(2);
    // An LFO that had processed two steps would have moved on from phase 0.
    EXPECT_EQ(instance->lfos[0].phase, 0.0f) << "its effects never ran";
    EXPECT_EQ(world.Out(100), 1000) << "the main bus's voice passes unchanged";
}

TEST(AudioBuses, BypassedMainBusPassesTheSumAtUnityGain) {
    AudioWorld world;
    AudioBus* bus = g_AudioBusManager->CreateBus();
    TestEmitter emitter;
    std::vector<int16_t> a(48000, 3000), b(48000, 5000);
    world.Play(world.Buffer(a, AL_FORMAT_MONO16));
    // Only this voice belongs to the emitter; the first one is never given a bus and stays on the
    // main bus.
    emitter.sources.push_back(world.Play(world.Buffer(b, AL_FORMAT_MONO16)));
    g_AudioBusManager->AttachToMainBus(&emitter);
    g_AudioBusManager->SetEmitterBus(&emitter, bus);
    EXPECT_EQ(emitter.bus, bus);
    EXPECT_EQ(world.Source(emitter.sources[0])->bus, bus);

    // With the main gain at 0.5 the output is (3000 + 5000) * 0.5 = 4000.
    SetMember(g_AudioBusManager->mainBus, "gain", RValue(0.5));
    world.device->Step(1);
    EXPECT_EQ(world.Out(20), 4000) << "both buses through the main gain";
    SetMember(g_AudioBusManager->mainBus, "bypass", RValue(true));
    EXPECT_TRUE(Member(g_AudioBusManager->mainBus, "bypass").real != 0.0);
    world.device->Step(1);
    EXPECT_EQ(world.Out(20), 8000) << "bypassed: the plain sum";
    // The main bus is still bypassed here, so its 0.5 does not count: 3000 + 5000 * 0 = 3000.
    SetMember(bus, "gain", RValue(0.0));
    world.device->Step(1);
    EXPECT_EQ(world.Out(20), 3000) << "the created bus's own gain";
}

TEST(AudioBuses, GainIsClampedAndTakesEffectAtOnce) {
    AudioWorld world;
    AudioBus* bus = g_AudioBusManager->CreateBus();
    struct Case { double written; double read; };
    // Below range becomes 0, above range becomes the largest finite float, and 2.5 is exact in a
    // float, so all three can be compared for equality.
    for (const Case& c : {Case{-5.0, 0.0}, {1e39, 3.4028234663852886e38}, {2.5, 2.5}}) {
        SetMember(bus, "gain", RValue(c.written));
        EXPECT_EQ(Member(bus, "gain").real, c.read) << c.written;
        // Checked with no device step in between, so the new gain must already be in place rather
        // than approached during mixing.
        EXPECT_EQ(bus->gain.gain.current, static_cast<float>(c.read)) << "no glide";
    }
    RValue text;
    // A numeric string is converted on write; 0.25 is exact in binary, so no tolerance is needed.
    RValue_InitString(&text, "0.25");
    SetMember(bus, "gain", text);
    EXPECT_EQ(Member(bus, "gain").real, 0.25);
}

TEST(AudioBuses, EffectsMember) {
    AudioWorld world;
    AudioBus* bus = g_AudioBusManager->CreateBus();
    AudioEffectStruct* gain = AudioEffectStruct_Create(AUDIO_EFFECT_GAIN, nullptr);
    // Slot 3 is filled while slot 0 stays empty, so the array read back shows both a struct and an
    // undefined element.
    SetMember(bus, "effects", Obj(gain), 3);
    RValue whole = Member(bus, "effects");
    ASSERT_EQ(whole.Kind(), KIND_ARRAY);
    ASSERT_EQ(whole.arr->length, 8);
    EXPECT_EQ(whole.arr->At(3)->obj, gain);
    EXPECT_EQ(whole.arr->At(0)->Kind(), KIND_UNDEFINED);
    RValue again = Member(bus, "effects");
    EXPECT_NE(again.arr, whole.arr) << "a fresh array each time";
    *whole.arr->At(0) = Obj(gain);
    EXPECT_EQ(bus->slots[0].effect, nullptr) << "writing into the copy changes no slot";
    EXPECT_EQ(Member(bus, "effects", 3).obj, gain);

    // Valid indexes run from 0 to 7, so 8 is the first one past the end.
    EXPECT_EQ(ErrorOf([&] { Member(bus, "effects", 8); }), "Invalid index 8 for array of size 8.");
    EXPECT_EQ(ErrorOf([&] { Member(bus, "effects", -1); }), "Invalid index -1 for array of size 8.");
    EXPECT_EQ(ErrorOf([&] { SetMember(bus, "effects", Obj(gain), 9); }), "Invalid index 9 for array of size 8.");
    EXPECT_EQ(ErrorOf([&] { SetMember(bus, "effects", RValue(1.0)); }),
              "Cannot overwrite AudioBus.effects - access elements by index.");
    EXPECT_EQ(ErrorOf([&] { SetMember(bus, "effects", RValue(1.0), 2); }),
              "Elements in AudioBus.effects must be either an AudioEffect struct or undefined.");
    // A bus is also an object value, so checking the kind alone would let it in; the object itself
    // must be an effect struct.
    EXPECT_EQ(ErrorOf([&] { SetMember(bus, "effects", Obj(bus), 2); }),
              "Elements in AudioBus.effects must be either an AudioEffect struct or undefined.");
    // The rejected writes left the slot untouched.
    EXPECT_EQ(bus->slots[2].effect, nullptr);
    RValue undefined;
    undefined.kind = KIND_UNDEFINED;
    SetMember(bus, "effects", undefined, 3);
    EXPECT_EQ(bus->slots[3].effect, nullptr);
    // Slot 3 was the struct's only real use: the write to index 9 was refused and the array copy
    // never reached a slot.
    EXPECT_TRUE(gain->instances.empty()) << "emptying the slot drops its instance";
}

TEST(AudioBuses, OneStructInTwoSlotsRunsAsTwoInstances) {
    AudioWorld world;
    AudioBus* main = g_AudioBusManager->mainBus;
    AudioEffectStruct* gain = AudioEffectStruct_Create(AUDIO_EFFECT_GAIN, nullptr);  // 0.5
    SetMember(main, "effects", Obj(gain), 0);
    SetMember(main, "effects", Obj(gain), 1);
    // Each slot gets its own instance, so per-slot state stays separate while the parameters come
    // from the shared struct.
    ASSERT_EQ(gain->instances.size(), 2u);
    EXPECT_NE(main->slots[0].instance, main->slots[1].instance);
    std::vector<int16_t> data(48000, 8000);
    world.Play(world.Buffer(data, AL_FORMAT_MONO16));
    world.device->Step(1);
    EXPECT_EQ(world.Out(50), 2000) << "0.5 twice";
    // One write reaches both instances: 8000 * 2 * 2 = 32000, still below the 16-bit maximum of
    // 32767.
    SetMember(gain, "gain", RValue(2.0));
    world.device->Step(1);
    EXPECT_EQ(world.Out(50), 32000) << "both follow the write";
    // The struct going away empties both slots.
    VXObjectBase::Free(gain, false);
    EXPECT_EQ(main->slots[0].effect, nullptr);
    EXPECT_EQ(main->slots[1].instance, nullptr);
    world.device->Step(1);
    EXPECT_EQ(world.Out(50), 8000);
}

TEST(AudioBuses, CollectedBusSendsItsEmittersBackToTheMainBus) {
    AudioWorld world;
    AudioBus* bus = g_AudioBusManager->CreateBus();
    TestEmitter emitter;
    std::vector<int16_t> data(48000, 1000);
    emitter.sources.push_back(world.Play(world.Buffer(data, AL_FORMAT_MONO16)));
    // This source is on the bus but in no emitter's list, so rerouting emitters alone would leave
    // it pointing at the freed bus.
    ALuint loose = world.Play(world.Buffer(data, AL_FORMAT_MONO16));
    g_AudioBusManager->SetEmitterBus(&emitter, bus);
    alSourceSetBus(loose, bus);
    world.device->Step(1);
    // From here on `bus` is only compared as an address and must not be dereferenced.
    VXObjectBase::Free(bus, false);  // what the collector does with an unreachable bus
    EXPECT_EQ(emitter.bus, g_AudioBusManager->mainBus);
    for (ALsource* s = world.context->sourceFirst; s; s = s->next)
        EXPECT_NE(s->bus, bus) << "no source still names the freed bus";
    EXPECT_TRUE(std::find(g_AudioBusManager->buses.begin(), g_AudioBusManager->buses.end(), bus) ==
                g_AudioBusManager->buses.end());
    world.device->Step(1);
    // Both voices are heard again through the main bus: 1000 + 1000.
    EXPECT_EQ(world.Out(10), 2000);
    AudioBus* reused = g_AudioBusManager->CreateBus();
    EXPECT_EQ(g_AudioBusManager->buses.size(), 1u) << "the empty slot is reused";
    EXPECT_EQ(g_AudioBusManager->buses[0], reused);
}

TEST(AudioBuses, MixerLockUnderAlcIsCounted) {
    AudioWorld world;
    // Taken as a baseline, so counts left by earlier tests do not matter.
    const int32_t before = AudioMixer_LockOrderViolations();
    AudioMixer_Lock();
    alSourceSetBus(1, g_AudioBusManager->mainBus);  // "ALC" under the mixer lock: the allowed order
    AudioMixer_Unlock();
    EXPECT_EQ(AudioMixer_LockOrderViolations(), before);
    // Taking the mixer lock while holding this one reverses the allowed order. Two threads using
    // opposite orders could deadlock; a single thread merely raises the counter.
    ALC_Lock(world.context);
    AudioMixer_Lock();  // the wrong order, on one thread only here
    AudioMixer_Unlock();
    ALC_Unlock(world.context);
    EXPECT_EQ(AudioMixer_LockOrderViolations(), before + 1);
}

TEST(AudioBuses, BusMarksItsEffects) {
    AudioWorld world;
    AudioBus* bus = g_AudioBusManager->CreateBus();
    AudioEffectStruct* fx = AudioEffectStruct_Create(AUDIO_EFFECT_DELAY, nullptr);
    bus->SetEffect(5, fx);
    // Marking sets the registry bit of each object; the struct is reached through the bus.
    std::vector<uint32_t> bits(4096, 0);
    ++g_GCCycle;
    g_GCForceMark = true;
    // The limit is passed in bits, not words: 4096 * 32 = 131072.
    ASSERT_TRUE(bus->MarkAndQueue(bits.data(), static_cast<int32_t>(bits.size() * 32)));
    bool queued = false;
    // The list is searched before it is reset, and the result is kept in a flag because the reset
    // comes ahead of the check.
    for (int32_t i = 0; i < GC_WorkListCount(); ++i) queued |= GC_WorkListItems()[i].object == fx;
    GC_ResetWorkList();
    EXPECT_TRUE(queued);
}

}  // namespace
