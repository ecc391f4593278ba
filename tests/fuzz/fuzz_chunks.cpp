// Fuzz harness of each chunk family of the game data: a writer-made game whose chunk picked by
// the first input byte is renamed out of the loader's way and appended again with the rest of
// the input as its payload. Offsets in the other chunks stay valid, so the loader reaches the
// picked chunk's reader with everything else in place.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "tests/fuzz/harnesses.h"
#include "tests/fuzz/loader_support.h"
#include "tools/gamedata/gamedata_writer.h"

namespace {

std::vector<uint8_t> BaseGame() {
    gamedata::GameDataWriter w;
    w.header.name = "Chunks";
    w.AddObject({.name = "obj_a",
                 .events = {{gamedata::EV_CREATE, 0, "zsc_Object_obj_a_Create_0"},
                            {gamedata::EV_STEP, 0, ""}}});
    w.AddObject({.name = "obj_b", .parent = 0});
    w.AddRoom({.name = "rm_a",
               .views = {gamedata::RoomView{}},
               .instances = {{.x = 8, .y = 8, .object = 0}, {.x = 16, .y = 8, .object = 1}},
               .layers = {{.name = "Instances", .type = gamedata::LAYER_INSTANCES}}});
    w.AddTimeline({.name = "tl_a", .moments = {{0, ""}}});
    w.AddScript({.name = "scr_a"});
    w.AddVariable({.name = "score", .kind = -5, .id = 0});
    w.variableCounts = {.globals = 1, .instances = 1, .maxLocals = 1};
    w.AddFunction("scr_a");
    w.AddCodeLocals({.code = "zsc_Script_scr_a", .locals = {"a"}});
    w.AddTexture({.width = 2, .height = 2, .data = {1, 2, 3, 4}});
    w.AddTexturePageEntry({.width = 2, .height = 2, .texture = 0});
    w.options.constants = {{"VersionMajor", "1"}};
    w.languages.entries = {"hello"};
    w.languages.languages = {{.name = "en", .region = "GB", .texts = {"Hello"}}};
    std::optional<gamedata::GameDataImage> image = w.Build();
    return image ? image->bytes : std::vector<uint8_t>{};
}

struct Chunk {
    size_t header;  // offset of the tag
    uint32_t size;
};

std::vector<Chunk> ChunksOf(const std::vector<uint8_t>& file) {
    std::vector<Chunk> chunks;
    size_t at = 8;
    while (at + 8 <= file.size()) {
        uint32_t size;
        std::memcpy(&size, file.data() + at + 4, 4);
        if (at + 8 + size > file.size()) break;
        chunks.push_back({at, size});
        at += 8 + size;
    }
    return chunks;
}

void PutU32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) { std::memcpy(bytes.data() + at, &value, 4); }

}  // namespace

int fuzz::Chunks(const uint8_t* data, size_t size) {
    static const std::vector<uint8_t> base = BaseGame();
    static const std::vector<Chunk> chunks = ChunksOf(base);
    if (size < 1 || chunks.empty()) return 0;
    const Chunk& picked = chunks[data[0] % chunks.size()];
    std::vector<uint8_t> file = base;
    char tag[4];
    std::memcpy(tag, file.data() + picked.header, 4);
    std::memcpy(file.data() + picked.header, "ZZZZ", 4);  // a tag no reader knows
    const size_t appended = file.size();
    file.resize(appended + 8 + (size - 1));
    std::memcpy(file.data() + appended, tag, 4);
    PutU32(file, appended + 4, static_cast<uint32_t>(size - 1));
    if (size > 1) std::memcpy(file.data() + appended + 8, data + 1, size - 1);
    PutU32(file, 4, static_cast<uint32_t>(file.size() - 8));
    fuzz::QuietConsoles();
    fuzz::LoadImage(std::move(file));
    return 0;
}

ZANTHER_FUZZ_ENTRY(fuzz::Chunks)
