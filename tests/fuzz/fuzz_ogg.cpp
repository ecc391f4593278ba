// Fuzz harness of Ogg Vorbis data: the first byte holds the switches (bit 0 loops the voice),
// the rest is the sound's compressed data. It is decoded whole (DecompressOgg, what a sound
// decoded at load gets), measured (Ogg_SoundInformation) and played as a compressed sound
// through the streaming reader of the Ogg voices (the main thread polling the channels, over a
// null output device stepped by hand), then stopped.
#include <vector>

#include "audio/al.h"
#include "audio/al_device.h"
#include "audio/audio_core.h"
#include "audio/audio_core_internal.h"
#include "audio/audio_ogg.h"
#include "audio/ogg_stream.h"
#include "tests/fuzz/harnesses.h"
#include "tests/fuzz/loader_support.h"

namespace {

ALCdevice_struct* NullDevice() {
    auto* device = new ALCdevice_null;
    SetupPanning(device);
    return device;
}

cAudio_Sound* Sound() {
    static cAudio_Sound* const sound = [] {
        fuzz::QuietConsoles();
        Audio_SetDeviceFactory(NullDevice);
        Audio_SetEnabled(true);
        Audio_SetNoAudioOption(false);
        Ogg_SetThreadStartFails(true);
        auto* s = new cAudio_Sound;
        s->name = "snd_fuzz";
        s->compressed = 1;
        g_Audio.assets.push_back(s);
        Audio_Init();
        return s;
    }();
    return sound;
}

}  // namespace

int fuzz::Ogg(const uint8_t* data, size_t size) {
    cAudio_Sound* sound = Sound();
    if (size < 2) return 0;
    static std::vector<uint8_t> bytes;
    bytes.assign(data + 1, data + size);

    cAudio_Sound whole;
    whole.name = "snd_whole";
    whole.compressedData = bytes.data();
    whole.compressedSize = static_cast<uint32_t>(bytes.size());
    const ALuint buffer = DecompressOgg(&whole);
    if (buffer != 0) {
        alBufferSetOwnsData(buffer);
        alDeleteBuffers(1, &buffer);
    }
    whole.alBuffer = 0;

    sound->data = sound->compressedData = bytes.data();
    sound->dataSize = sound->compressedSize = static_cast<uint32_t>(bytes.size());
    sound->sampleRate = 0;
    Ogg_SoundInformation(sound);
    auto* device = static_cast<ALCdevice_null*>(alcGetCurrentContext()->device);
    const int32_t voice = Audio_Play(SAudioPlayRequest::Plain(0, 1, (data[0] & 1) != 0));
    for (int frame = 0; frame < 6; ++frame) {
        Audio_Tick();
        device->Step(1);
    }
    if (voice > 0) Audio_StopSound(voice);
    Audio_StopAll(true);
    for (int frame = 0; frame < 3; ++frame) {
        Audio_Tick();
        device->Step(1);
    }
    return 0;
}

ZANTHER_FUZZ_ENTRY(fuzz::Ogg)
