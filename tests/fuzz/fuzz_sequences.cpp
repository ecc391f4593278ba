// Fuzz harness of the sequence chunk (SEQN): a writer-made game whose sequences use every track
// kind, tags, owned and keyframe-embedded curves, message and moment keyframes and the function
// table. The input becomes the chunk's payload: in place when its length is the chunk's own (the
// offsets inside it then still point into the file), else the old chunk is renamed to a tag the
// loader skips and the input is appended as the sequence chunk. The readers are the runner's own,
// installed as start-up installs them. Each load ends with a whole collection, as the running game
// would make one: what a load leaves to the collector (the sequences the next load unpins, a
// failed record's tracks and keys, the prototypes remade with the variable tables) is freed.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "host/gamedata_loader.h"
#include "host/runner_hooks.h"
#include "tests/fuzz/harnesses.h"
#include "tests/fuzz/loader_support.h"
#include "tools/gamedata/gamedata_writer.h"
#include "tools/gamedata/sequence_chunk.h"

namespace {

using namespace gamedata;

SeqCurve SmallCurve() {
    SeqCurve c;
    c.channels.push_back({"x", 1, 8, {{0, 0}, {0.5f, 2}, {1, 1}}});
    c.channels.push_back({std::nullopt, 0, 16, {}});
    return c;
}

SequenceDef RichSequence() {
    SequenceDef s;
    s.name = "seq_all";
    s.length = 60;
    s.messages = {{10, 1, false, false, {{0, {"hello", std::nullopt}}}}, {59.9999f, 1, false, false, {{1, {"end"}}}}};
    SeqTrack group{.kind = SEQ_GROUP, .name = "group", .tags = {{0, 1}, {1, 0}, {2, 0}}};
    for (int32_t kind : {SEQ_GRAPHIC, SEQ_AUDIO, SEQ_BOOL, SEQ_STRING, SEQ_SEQUENCE, SEQ_SPRITE_FRAMES, SEQ_INSTANCE,
                         SEQ_TEXT, SEQ_PARTICLE}) {
        SeqTrack t{.kind = kind, .name = "t" + std::to_string(kind)};
        t.keyframes = {{0, 1, false, false, {{.channel = 0, .index = 1, .text = "a"}}},
                       {5, 2, true, true, {{.channel = 1, .word = 0x100, .text = "b", .wrap = 2}}}};
        group.tracks.push_back(t);
    }
    SeqTrack real{.kind = SEQ_REAL, .name = "rotation", .parameter = 8};
    real.resources = {{"ZNAnimCurve", SmallCurve()}, {"other", std::nullopt}, {std::nullopt, std::nullopt}};
    real.keyframes = {{0, 10, false, false, {{.channel = 0, .value = 3, .curve = SmallCurve()}, {.channel = 1}}}};
    SeqTrack colour{.kind = SEQ_COLOUR, .name = "blend_multiply"};
    colour.keyframes = {{0, 1, false, false, {{.channel = 0, .colour = 0xFF0000FF, .curveIndex = 0}}}};
    SeqTrack clip{.kind = SEQ_CLIPMASK, .tracks = {{.kind = SEQ_CLIPMASK_MASK}, {.kind = SEQ_CLIPMASK_SUBJECT}}};
    s.tracks = {group, real, colour, clip};
    s.functions = {{3, "zsc_Script_none"}, {-1, "x"}, {9, "y"}, {0, std::nullopt}};
    s.moments = {{2, 1, false, false, {{0, {"zsc_Script_none"}}, {1, {}}, {2, {"a", "b"}}}}};
    s.padBefore = 2;
    return s;
}

const std::vector<uint8_t>& BaseGame() {
    static const std::vector<uint8_t> bytes = [] {
        GameDataWriter w;
        w.AddObject({.name = "obj_a"});
        w.AddRoom({.name = "rm_a"});
        AddSequenceChunk(w, {RichSequence(), std::nullopt, SequenceDef{.name = "seq_empty"}});
        std::optional<GameDataImage> image = w.Build();
        return image ? image->bytes : std::vector<uint8_t>();
    }();
    return bytes;
}

void PutU32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) { std::memcpy(bytes.data() + at, &value, 4); }

}  // namespace

std::vector<uint8_t> fuzz::SequenceChunkSeed() {
    const std::vector<uint8_t>& base = BaseGame();
    for (size_t at = 8; at + 8 <= base.size();) {
        uint32_t size;
        std::memcpy(&size, base.data() + at + 4, 4);
        if (std::memcmp(base.data() + at, "SEQN", 4) == 0)
            return std::vector<uint8_t>(base.begin() + static_cast<std::ptrdiff_t>(at + 8),
                                        base.begin() + static_cast<std::ptrdiff_t>(at + 8 + size));
        at += 8 + size;
    }
    return {};
}

int fuzz::Sequences(const uint8_t* data, size_t size) {
    static const bool installed = (Runner_InstallHooks(), true);
    (void)installed;
    const std::vector<uint8_t>& base = BaseGame();
    if (base.empty()) return 0;
    fuzz::QuietConsoles();
    std::vector<uint8_t> file = base;
    size_t header = 0;
    uint32_t chunkSize = 0;
    for (size_t at = 8; at + 8 <= file.size();) {
        std::memcpy(&chunkSize, file.data() + at + 4, 4);
        if (std::memcmp(file.data() + at, "SEQN", 4) == 0) {
            header = at;
            break;
        }
        at += 8 + chunkSize;
    }
    if (header == 0) return 0;
    if (size == chunkSize) {
        if (size > 0) std::memcpy(file.data() + header + 8, data, size);
    } else {
        std::memcpy(file.data() + header, "DAFL", 4);
        const size_t appended = file.size();
        file.resize(appended + 8 + size);
        std::memcpy(file.data() + appended, "SEQN", 4);
        PutU32(file, appended + 4, static_cast<uint32_t>(size));
        if (size > 0) std::memcpy(file.data() + appended + 8, data, size);
        PutU32(file, 4, static_cast<uint32_t>(file.size() - 8));
    }
    fuzz::LoadImageCollecting(std::move(file));
    return 0;
}

ZANTHER_FUZZ_ENTRY(fuzz::Sequences)
