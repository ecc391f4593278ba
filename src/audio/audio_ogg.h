// Ogg Vorbis decoding of sounds kept in memory (Tremor over libogg).
#pragma once

#include <tremor/ivorbisfile.h>

#include <cstdint>

#include "audio/al.h"

struct cAudio_Sound;

// The decoder's data source over bytes in memory (a sound's compressed data).
struct OggMemoryReader {
    const uint8_t* data = nullptr;
    uint32_t size = 0;
    uint32_t position = 0;
};
// Callbacks whose user data is an OggMemoryReader.
ov_callbacks Ogg_MemoryCallbacks();

// Decodes the sound's whole compressed data into one new AL buffer of 16-bit PCM; 0 (with a log
// line) when it cannot. The buffer refers to a block from the memory manager; the caller hands
// it over with alBufferSetOwnsData.
ALuint DecompressOgg(cAudio_Sound* sound);

// The text of a decoder error code.
const char* Ogg_ErrorName(int32_t code);
