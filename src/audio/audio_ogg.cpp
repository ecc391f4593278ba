/*
 * Turns Ogg Vorbis data held in memory into 16-bit PCM in an AL buffer. The decoder pulls its
 * bytes through callbacks that read, seek and tell over one OggMemoryReader, whose position is the
 * only state they change. DecompressOgg opens the stream on a reader of its own, checks format and
 * length, decodes into a block that grows as needed and gives the whole frames to AL. Once the
 * open has succeeded, each way out passes ov_clear first, and the sound's fields change only when
 * a buffer is made.
 */
#include "audio/audio_ogg.h"

#include <tremor/ivorbisfile.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "audio/audio_core.h"
#include "runtime/console.h"
#include "runtime/memory_manager.h"

namespace {

// A request past the end is cut to the bytes left: with 100 bytes left, a read of 4096 single
// bytes copies 100, and the next read returns 0, which the decoder takes as the end.
size_t ReadMemory(void* out, size_t size, size_t count, void* user) {
    auto* r = static_cast<OggMemoryReader*>(user);
    size_t want = size * count;
    const size_t left = r->size - r->position;
    if (want > left) want = left;
    // A sound whose group was unloaded has no data: nothing to copy.
    if (want == 0 || !r->data) return 0;
    std::memcpy(out, r->data + r->position, want);
    r->position += static_cast<uint32_t>(want);
    return size ? want / size : 0;
}

// A target before the start is clamped to 0 and succeeds; one past the end parks the reader at the
// end and fails with -1. Seeking exactly to size is allowed, and followed by a tell it gives the
// decoder the length.
int SeekMemory(void* user, ogg_int64_t offset, int whence) {
    auto* r = static_cast<OggMemoryReader*>(user);
    int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? r->position : r->size;
    // Signed 64-bit arithmetic lets a negative offset from the unsigned position go below zero,
    // where the next line can catch it.
    int64_t target = base + offset;
    if (target < 0) target = 0;
    if (target > r->size) {
        r->position = r->size;
        return -1;
    }
    r->position = static_cast<uint32_t>(target);
    return 0;
}

// Nothing to release: the reader and its bytes belong to whoever opened the stream.
int CloseMemory(void*) { return 0; }

long TellMemory(void* user) { return static_cast<long>(static_cast<OggMemoryReader*>(user)->position); }

}  // namespace

// The order is fixed by ov_callbacks: read, seek, close, tell.
ov_callbacks Ogg_MemoryCallbacks() { return {ReadMemory, SeekMemory, CloseMemory, TellMemory}; }

const char* Ogg_ErrorName(int32_t code) {
    switch (code) {
        case -1: return "The call returned a 'false' status.";
        case -3:
            return "There was an interruption in the data (one of: garbage between pages, loss of sync followed by "
                   "recapture, or a corrupt page)";
        case -128: return "A read from media returned an error.";
        case -129: return "Internal logic fault; indicates a bug or heap/stack corruption.";
        case -130: return "The bitstream makes use of a feature not implemented in this library version.";
        case -131: return "Invalid argument value.";
        case -132: return "Bitstream/page/packet is not Vorbis data.";
        case -133: return "Invalid Vorbis bitstream header.";
        case -134: return "Vorbis version mismatch.";
        case -135: return "Packet data submitted to vorbis_synthesis is not audio data.";
        case -136: return "Invalid packet submitted to vorbis_synthesis.";
        case -137:
            return "Invalid stream section supplied to libvorbis/libvorbisfile, or the requested link is corrupt.";
        case -138: return "Bitstream is not seekable.";
        default: return "Unknown return/error code.";
    }
}

ALuint DecompressOgg(cAudio_Sound* sound) {
    if (!sound || !sound->compressedData || sound->compressedSize == 0) return 0;
    const char* name = sound->name.c_str();
    g_DebugConsole->Output("Decoding ogg %s ...\n", name);
    // The decoder keeps a pointer to this reader, so it has to live until ov_clear.
    OggMemoryReader reader{sound->compressedData, sound->compressedSize, 0};
    OggVorbis_File vf;
    const ov_callbacks callbacks = Ogg_MemoryCallbacks();
    const int opened = ov_open_callbacks(&reader, &vf, nullptr, 0, callbacks);
    if (opened < 0) {
        g_DebugConsole->Output("Error %d opening ogg stream for %s\n", opened, name);
        return 0;
    }
    vorbis_info* info = ov_info(&vf, -1);
    const int channels = info ? info->channels : 0;
    const int rate = info ? static_cast<int>(info->rate) : 0;
    // Only mono and stereo become 16-bit buffers; a stream of other channel counts is refused.
    if (channels < 1 || channels > 2 || rate <= 0) {
        g_DebugConsole->Output("Ogg %s has %d channels; only mono and stereo can be decoded\n", name, channels);
        ov_clear(&vf);
        return 0;
    }
    const ogg_int64_t frames = ov_pcm_total(&vf, -1);
    // One 16-bit sample per channel makes 2 bytes a frame for mono and 4 for stereo. The limit
    // below keeps the byte size within int32_t; for stereo that is 536870911 frames.
    const int64_t frameBytes = channels == 1 ? 2 : 4;
    if (frames <= 0 || frames > INT32_MAX / frameBytes) {
        g_DebugConsole->Output("Ogg %s has no measurable length (%lld)\n", name, static_cast<long long>(frames));
        ov_clear(&vf);
        return 0;
    }
    const int32_t size = static_cast<int32_t>(frames * frameBytes);
    // The length is what the stream's last page claims: the block grows with what decodes, so a
    // short stream claiming hours of sound is never given that much memory up front.
    int32_t capacity = std::min<int32_t>(size, 1 << 20);
    auto* block = static_cast<uint8_t*>(MemoryManager::AllocNoClear(static_cast<size_t>(capacity), __FILE__, __LINE__));
    if (!block) {
        g_DebugConsole->Output("ERROR: failed to allocate buffer of %d bytes for sound %s\n", capacity, name);
        ov_clear(&vf);
        return 0;
    }
    int32_t total = 0;
    int section = 0;
    while (total < size) {
        if (total == capacity) {
            // Doubles in 64 bits and stops at size: for 2400000 bytes the capacity goes 1048576,
            // 2097152, 2400000.
            const int32_t grown = static_cast<int32_t>(std::min<int64_t>(size, int64_t{capacity} * 2));
            auto* larger = static_cast<uint8_t*>(MemoryManager::ReAlloc(block, static_cast<size_t>(grown), __FILE__, __LINE__));
            if (!larger) {
                g_DebugConsole->Output("ERROR: failed to allocate buffer of %d bytes for sound %s\n", grown, name);
                break;
            }
            block = larger;
            capacity = grown;
        }
        const long got = ov_read(&vf, reinterpret_cast<char*>(block) + total, capacity - total, &section);
        // Zero is the end of the stream and a negative value an error; either one ends the loop
        // and keeps what has been decoded.
        if (got < 0) g_DebugConsole->Output("ov_read error: %d\n", static_cast<int32_t>(got));
        if (got <= 0) break;
        total += static_cast<int32_t>(got);
    }
    ov_clear(&vf);
    if (total != size) g_DebugConsole->Output("Ogg unexpected decompressed size: %d (expected: %d)\n", total, size);
    // Only whole decoded frames are uploaded.
    const int32_t upload = static_cast<int32_t>(total / frameBytes * frameBytes);
    if (upload <= 0) {
        MemoryManager::Free(block);
        return 0;
    }
    ALuint buffer = 0;
    alGenBuffers(1, &buffer);
    alBufferData(buffer, channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16, block, upload, rate);
    Audio_CheckALError("DecompressOgg: alBufferData");
    sound->sampleRate = rate;
    sound->channels = channels;
    sound->totalSamples = frames;
    return buffer;
}
