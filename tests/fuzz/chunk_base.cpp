#include "tests/fuzz/chunk_base.h"

#include <cstring>
#include <optional>

#include "tools/gamedata/gamedata_writer.h"

std::vector<uint8_t> fuzz::ChunkBaseGame() {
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

std::vector<fuzz::ChunkSpan> fuzz::ChunksOf(const std::vector<uint8_t>& file) {
    std::vector<ChunkSpan> chunks;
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

