// The audio core's tables, shared by its source files.
#pragma once

#include <string>
#include <vector>

#include "audio/audio_core.h"

struct AudioCoreState {
    std::vector<cAudio_Sound*> assets;     // owned; slots may be empty
    std::vector<std::string> assetNames;   // parallel to assets
    std::vector<cAudio_Sound*> streams;    // owned
    std::vector<cAudio_Sound*> bufferSounds;  // owned; slots may be empty
    std::vector<cAudio_Sound*> queues;        // owned; slots may be empty
    std::vector<CNoise*> voices;           // owned; voice i uses source i
    std::vector<CEmitter*> emitters;       // owned; freed ones stay inactive
    std::vector<ALuint> sources;
    CAudioListener* listener = nullptr;
    ALCcontext* context = nullptr;
    int32_t voiceLimit = 127;
    uint32_t nextVoiceId = 400001;
    uint32_t defaultListenerMask = 1;
    int32_t falloffModel = 0;
    int64_t firstTickTime = 0;
    int64_t lastTickTime = 0;
};
extern AudioCoreState g_Audio;

// The AL source of a voice (0 without one).
ALuint VoiceSource(const CNoise* voice);
// Sets a voice up for a play request (ids, gains, source parameters) without starting it.
void Audio_BeginVoice(CNoise* voice, const SAudioPlayRequest& request);
