// Sequence records for game-data fixtures: the SEQN chunk (one record per sequence) and the same
// record stored inside a sprite whose frames are a sequence. Every track kind, tags, owned and
// keyframe-embedded animation curves, message and moment keyframes and the function table.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/gamedata/gamedata_writer.h"
#include "tools/gamedata/payload_builder.h"

namespace gamedata {

// An animation curve as stored inside a track (owned resource) or after a keyframe channel.
struct SeqCurvePoint {
    float x = 0, value = 0, inDx = 0, inDy = 0, outDx = 0, outDy = 0;
};
struct SeqCurveChannel {
    std::optional<std::string> name{};
    int32_t type = 0;  // 0 linear, 1 catmull-rom, 2 bezier
    int32_t iterations = 16;
    std::vector<SeqCurvePoint> points{};
};
struct SeqCurve {
    uint32_t word0 = 0;  // not interpreted by the reader
    std::vector<SeqCurveChannel> channels{};
};
// Writes one embedded curve record (word, channel count, channel records).
void WriteSeqCurve(PayloadBuilder& b, const SeqCurve& curve);

// Track type numbers.
enum SeqTrackKind : int32_t {
    SEQ_GRAPHIC = 1,
    SEQ_AUDIO = 2,
    SEQ_REAL = 3,
    SEQ_COLOUR = 4,
    SEQ_BOOL = 5,
    SEQ_STRING = 6,
    SEQ_SEQUENCE = 7,
    SEQ_CLIPMASK = 8,
    SEQ_CLIPMASK_MASK = 9,
    SEQ_CLIPMASK_SUBJECT = 10,
    SEQ_GROUP = 11,
    SEQ_SPRITE_FRAMES = 13,
    SEQ_INSTANCE = 14,
    SEQ_TEXT = 17,
    SEQ_PARTICLE = 18,
};
// The stored type name of a kind ("ZN" + the kind's name); empty for a number with no kind.
std::string SeqTrackTypeName(int32_t kind);

// One channel of a keyframe; the fields the track's kind stores are written, the others ignored.
struct SeqKey {
    int32_t channel = 0;
    int32_t index = -1;  // sprite, sound, sequence, image, object or particle-system index
    int32_t emitter = -1, mode = 0;         // audio
    float value = 0;                        // real
    uint32_t colour = 0xFFFFFFFF;           // colour
    uint32_t word = 0;                      // bool: the whole stored word
    std::optional<std::string> text{};      // string and text
    int32_t wrap = 0, alignment = 0, font = -1;  // text
    int32_t curveIndex = -1;                // real and colour: a curve of the curve table
    std::optional<SeqCurve> curve{};        // real and colour: an embedded curve (sets the flag)
};
struct SeqKeyframe {
    float frame = 0, length = 1;
    bool stretch = false, disabled = false;
    std::vector<SeqKey> keys{};
};

struct SeqTag {
    int32_t type = 1;    // 0 link, 1 invisible, 2 disabled
    int32_t target = 0;  // link: the target track id
};
// An owned resource of a track: a type name (none: offset 0) and, for "ZNAnimCurve", its curve.
struct SeqResource {
    std::optional<std::string> type{};
    std::optional<SeqCurve> curve{};
};

struct SeqTrack {
    int32_t kind = SEQ_GROUP;
    std::optional<std::string> typeName{};  // none: SeqTrackTypeName(kind); "" stores offset 0
    std::optional<std::string> name{};
    int32_t parameter = 0;  // the stored parameter id
    int32_t traits = 0;
    bool creation = false;
    std::vector<SeqTag> tags{};
    std::vector<SeqResource> resources{};
    std::vector<SeqTrack> tracks{};
    int32_t interpolation = 1;  // real and colour
    std::vector<SeqKeyframe> keyframes{};
};

struct SeqMessageKeyframe {
    float frame = 0, length = 1;
    bool stretch = false, disabled = false;
    struct Channel {
        int32_t channel = 0;
        std::vector<std::optional<std::string>> texts{};  // messages or (moments) function names
    };
    std::vector<Channel> channels{};
};

struct SeqFunction {
    int32_t event = 0;
    std::optional<std::string> name{};
};

struct SequenceDef {
    std::optional<std::string> name{};
    int32_t playbackMode = 0;
    float playbackSpeed = 30;
    int32_t speedType = 0;
    float length = 60;
    int32_t xorigin = 0, yorigin = 0;
    float volume = 1;
    std::vector<SeqMessageKeyframe> messages{};
    std::vector<SeqTrack> tracks{};
    std::vector<SeqFunction> functions{};
    std::vector<SeqMessageKeyframe> moments{};
    // Bytes left before the record in the chunk: 1-3 put the record off the 4-byte grid, so that
    // its keyframe blocks start with padding up to the next multiple of 4 of the file.
    int32_t padBefore = 0;
};

// Writes one sequence record at the end of the payload.
void WriteSequenceRecord(PayloadBuilder& b, const SequenceDef& sequence);

// Adds the SEQN chunk; a hole is stored as offset 0. Labels "SEQN/<i>" mark the records.
void AddSequenceChunk(GameDataWriter& writer, const std::vector<std::optional<SequenceDef>>& sequences);

}  // namespace gamedata
