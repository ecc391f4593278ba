// Sound chunks for game-data fixtures: AGRP (audio groups), SOND (sounds), AUDO (sound data),
// the "audiogroup%d.dat" files of groups 1 and up, and RIFF/WAVE images to put in them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/gamedata/gamedata_writer.h"

namespace gamedata {

// Sound kinds of a SOND entry.
constexpr int32_t SOUND_UNCOMPRESSED = 0;
constexpr int32_t SOUND_STREAMED = 1;           // 1 to 100: an Ogg file played from disc
constexpr int32_t SOUND_COMPRESSED = 102;       // Ogg in memory, decoded while playing
constexpr int32_t SOUND_DECODE_ON_LOAD = 103;   // Ogg in memory, decoded when loaded

struct SoundDef {
    std::string name{};
    int32_t kind = SOUND_UNCOMPRESSED;
    std::string fileName{};  // the sound's file name (streamed sounds open it)
    float volume = 1.0f;
    int32_t group = 0;
    int32_t audoIndex = -1;  // entry of its data in the AUDO table of its group's file
};

// Adds AGRP (only when `groups` is not empty), SOND and AUDO, in that order. An empty slot in
// `sounds` is an empty SOND slot; an empty entry in `audo` is stored as offset 0.
void AddAudioChunks(GameDataWriter& writer, const std::vector<std::string>& groups,
                    const std::vector<std::optional<SoundDef>>& sounds, const std::vector<std::vector<uint8_t>>& audo);

// The bytes of an "audiogroup%d.dat" file: a FORM header, then one AUDO chunk with the entries.
std::vector<uint8_t> BuildAudioGroupFile(const std::vector<std::vector<uint8_t>>& entries);

// A RIFF/WAVE image of PCM samples (8- or 16-bit, interleaved channels).
std::vector<uint8_t> MakeWave(int32_t channels, int32_t bits, int32_t rate, const std::vector<uint8_t>& samples);
// 16-bit mono samples as the bytes MakeWave takes.
std::vector<uint8_t> PcmBytes(const std::vector<int16_t>& samples);

}  // namespace gamedata
