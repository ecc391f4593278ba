// Audio buses: every voice is mixed into the buffer of one bus; each bus runs up to eight
// effects and its own gain; created buses add into the main bus, the main bus into the
// output. Buses are script objects ("AudioBus"); the manager owns the main bus, the list of
// created buses and the mixer's scratch buffer.
//
// The "Audio Mixer Mutex" guards the bus list, every slot, every emitter list, the buses'
// buffers and the effect instances against the mixer thread. It is taken before "ALC",
// never after it.
#pragma once

#include <cstdint>
#include <vector>

#include "audio/audio_buffer.h"
#include "audio/audio_effect.h"
#include "runtime/object.h"

struct AudioBus;
struct AudioEffectStruct;

void AudioMixer_Lock();
void AudioMixer_Unlock();
// Times a thread took the mixer lock while holding "ALC" (the wrong order); stays 0.
int32_t AudioMixer_LockOrderViolations();
struct AudioMixerLock {
    AudioMixerLock() { AudioMixer_Lock(); }
    ~AudioMixerLock() { AudioMixer_Unlock(); }
    AudioMixerLock(const AudioMixerLock&) = delete;
    AudioMixerLock& operator=(const AudioMixerLock&) = delete;
};

// What a bus needs of an emitter: its bus, and moving it (with its voices' sources) to another.
class IAudioBusEmitter {
public:
    virtual ~IAudioBusEmitter() = default;
    virtual AudioBus* GetBus() const = 0;
    virtual void SetBus(AudioBus* bus) = 0;
};

struct AudioEffectSlot {
    AudioEffect* instance = nullptr;          // owned by the struct's instance list
    AudioEffectStruct* effect = nullptr;
};

constexpr int32_t kAudioBusSlots = 8;

struct AudioBus : VXObjectBase {
    uint8_t bypass = 0;
    GainEffect gain;
    AudioEffectSlot slots[kAudioBusSlots];
    AudioBuffer buffer;
    std::vector<IAudioBusEmitter*> emitters;

    AudioBus();
    ~AudioBus() override;

    bool MarkAndQueue(uint32_t* markBits, int32_t bitCount) override;
    void Release(bool keepMemberTable) override;
    void ReleaseDeferred(bool keepMemberTable, DeferredFreeList* list) override;

    // Places an effect struct (null empties the slot) in slot 0-7 with a new instance.
    void SetEffect(int32_t slot, AudioEffectStruct* effect);
    // Empties every slot holding the struct (the caller holds the mixer lock).
    void ClearEffect(AudioEffectStruct* effect);
    AudioBuffer& GetBuffer() { return buffer; }
    // Runs the effects and the gain (unless bypassed, or a created bus without emitters),
    // then adds the buffer into `target`.
    void RunInto(float* target, int32_t channels, int32_t frames, bool isMain);
};

struct CAudioBusManager {
    AudioBus* mainBus = nullptr;
    std::vector<AudioBus*> buses;  // created buses; null slots are reused
    AudioBuffer scratch;

    CAudioBusManager();
    ~CAudioBusManager();
    CAudioBusManager(const CAudioBusManager&) = delete;
    CAudioBusManager& operator=(const CAudioBusManager&) = delete;

    AudioBus* CreateBus();
    void RemoveBus(AudioBus* bus);
    void SetEmitterBus(IAudioBusEmitter* emitter, AudioBus* bus);
    void AttachToMainBus(IAudioBusEmitter* emitter);
    void ClearEffect(AudioEffectStruct* effect);
    // Mixer side (the caller holds the mixer lock).
    void PrepareBuffers(int32_t sourceChannels, int32_t deviceChannels, int32_t frames);
    AudioBuffer& GetScratchBuffer() { return scratch; }
    void Process(float* output, int32_t channels, int32_t frames);
};

// The process-wide manager (null while audio is disabled). Creating one makes it current and
// publishes its main bus to `audio_bus_main`; destroying it clears both.
extern CAudioBusManager* g_AudioBusManager;
CAudioBusManager* AudioBusManager_Create();
void AudioBusManager_Destroy();
