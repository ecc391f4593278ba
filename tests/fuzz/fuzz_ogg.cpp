// Fuzz harness of Ogg Vorbis data: the first byte holds the switches (bit 0 loops the voice,
// bit 1 keeps the page checksums as they are, bit 2 plays the data as a file streamed from the
// disc, as audio_create_stream makes it), the rest is the sound's compressed data. Unless
// kept, each page's checksum is set right first, so that mutations reach the decoder rather than
// die at the page check. It is decoded whole (DecompressOgg, what a sound
// decoded at load gets), measured (Ogg_SoundInformation) and played as a compressed sound
// through the streaming reader of the Ogg voices (the main thread polling the channels, over a
// slow null output device stepped by hand), then stopped; the events it posted are freed.
#include <cstring>
#include <vector>

#include "audio/al.h"
#include "audio/al_device.h"
#include "audio/audio_core.h"
#include "audio/audio_core_internal.h"
#include "audio/audio_ogg.h"
#include "audio/ogg_stream.h"
#include "data/async_requests.h"
#include "tests/fuzz/builtin_call.h"
#include "tests/fuzz/harnesses.h"
#include "tests/fuzz/loader_support.h"
#include "tests/support/ogg_pages.h"

namespace {

// A tenth of the usual rate and period: a period still plays the same time of a sound (the
// streaming reader refills as often), but mixing it costs a tenth (it was most of each run).
IAudioOutput* OpenOutput(IAudioOutputClient* client, const char**) {
    return new NullAudioOutput(client, nullptr, {4800, 2, 160});
}

cAudio_Sound* Sound() {
    static cAudio_Sound* const sound = [] {
        fuzz::QuietConsoles();
        alcSetOutputOpener(OpenOutput);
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

// Sets the checksum of every whole page found at a capture pattern.
void FixPageChecksums(std::vector<uint8_t>& bytes) {
    size_t at = 0;
    while (at + 27 <= bytes.size()) {
        if (std::memcmp(bytes.data() + at, "OggS", 4) != 0) {
            ++at;
            continue;
        }
        const size_t length = testsupport::OggPageLength(bytes.data() + at, bytes.size() - at);
        if (length == 0) break;
        testsupport::SetOggPageChecksum(bytes.data() + at, length);
        at += length;
    }
}

}  // namespace

int fuzz::Ogg(const uint8_t* data, size_t size) {
    cAudio_Sound* sound = Sound();
    if (size < 2) return 0;
    static std::vector<uint8_t> bytes;
    bytes.assign(data + 1, data + size);
    if ((data[0] & 2) == 0) FixPageChecksums(bytes);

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
    auto* device = static_cast<ALCdevice_output*>(alcGetCurrentContext()->device);
    auto* output = static_cast<NullAudioOutput*>(device->output);
    // Bit 2: the data is a file streamed from the disc (audio_create_stream) instead of the
    // sound's compressed bytes in memory.
    int32_t played = 0;
    if (data[0] & 4) {
        const std::string& folder = fuzz::SaveArea("ogg");
        fuzz::WriteSaveFile(folder, "stream.ogg", bytes.data(), bytes.size());
        played = Audio_CreateStream("stream.ogg");
        if (played < 0) __builtin_trap();  // the file is there
    }
    const int32_t voice = Audio_Play(SAudioPlayRequest::Plain(played, 1, (data[0] & 1) != 0));
    for (int frame = 0; frame < 6; ++frame) {
        Audio_Tick();
        output->Pull(1);
    }
    if (voice > 0) Audio_StopSound(voice);
    Audio_StopAll(true);
    if (played > 0) Audio_DestroyStream(played);  // freed by the ticks below
    for (int frame = 0; frame < 3; ++frame) {
        Audio_Tick();
        output->Pull(1);
    }
    // The end-of-playback events the game would have taken in its asynchronous phase (each
    // holds a map: kept, they grew the process by a map per run until it ran out of memory).
    Async_FreeRequests();
    return 0;
}

ZANTHER_FUZZ_ENTRY(fuzz::Ogg)
