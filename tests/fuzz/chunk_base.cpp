/*
 * Builds a small but varied game file in memory, and finds where each chunk of such a file lies.
 * Most content goes through the game data writer and its chunk builders; the tile set, tags,
 * texture groups and embedded images are laid out word by word in a PayloadBuilder, with a slot
 * reserved for an offset and filled by PointHere once the target's position is reached.
 * ChunkBaseGame gathers all of it in one writer and builds the bytes, which ChunksOf can then
 * walk. Assets refer to each other by index, so the order in which they are added matters.
 */
#include "tests/fuzz/chunk_base.h"

#include <cstring>
#include <optional>

#include "tools/gamedata/audio_chunks.h"
#include "tools/gamedata/extension_chunk.h"
#include "tools/gamedata/font_writer.h"
#include "tools/gamedata/gamedata_writer.h"
#include "tools/gamedata/shader_chunk.h"
#include "tools/gamedata/sprite_writer.h"

namespace {

// A tile set of two tiles with three animation frames.
gamedata::PayloadBuilder Backgrounds() {
    // A count of one, then one offset slot. PointHere must come right before the entry's first
    // field, since it stores the position reached so far.
    gamedata::PayloadBuilder b;
    b.U32(1);
    const uint32_t slot = b.Placeholder();
    b.PointHere(slot);
    b.String("bg_tiles");
    b.U32(1);  // transparent
    b.U32(0);
    b.U32(1);  // preload
    // The first page entry added in ChunkBaseGame, the 2 by 2 one.
    b.Ref("TPAG/0");
    b.I32(2);  // tile-set fields follow
    for (int32_t v : {1, 1, 0, 0, 2, 3, 2, 0}) b.I32(v);  // size, borders, columns, frames, tiles, unread
    b.U64(100000);
    // Two tiles times three frames make six entries, written 0 1 0 1 0 1. The bound has to follow
    // the frame and tile counts above, or the list would no longer match them.
    for (uint32_t i = 0; i < 6; ++i) b.U32(i % 2);
    return b;
}

// The two tag names come first, then a single tagged asset behind an offset slot. The asset
// carries its tag as text, not as an index into the names.
gamedata::PayloadBuilder Tags() {
    gamedata::PayloadBuilder p;
    p.U32(1);
    p.U32(2);
    p.String("enemy");
    p.String("level1");
    p.U32(1);
    const uint32_t slot = p.Placeholder();
    p.PointHere(slot);
    p.I32(0);  // the first object
    p.U32(1);
    p.String("enemy");
    return p;
}

gamedata::PayloadBuilder TextureGroups() {
    gamedata::PayloadBuilder p;
    p.U32(1);
    p.U32(1);
    const uint32_t slot = p.Placeholder();
    p.PointHere(slot);
    p.String("level");
    p.U32(0);  // no directory
    p.String(".png");
    p.U32(2);
    // Size marks the first of the four zero words written next, so it serves as a slot just as a
    // Placeholder does. PointHere then fills that word alone with the position of the one-element
    // list that follows; the other three stay zero.
    const uint32_t lists = p.Size();
    for (int k = 0; k < 4; ++k) p.U32(0);
    p.PointHere(lists);
    p.U32(1);
    p.U32(0);
    return p;
}

// Unlike the other hand-made payloads this one has no offset slot: the name and the page reference
// follow the count directly.
gamedata::PayloadBuilder EmbeddedImages() {
    gamedata::PayloadBuilder p;
    p.U32(1);
    p.U32(1);
    p.String("runner_fallbacktexture_32");
    p.Ref("TPAG/0");
    return p;
}

}  // namespace

std::vector<uint8_t> fuzz::ChunkBaseGame() {
    gamedata::GameDataWriter w;
    w.header.name = "Chunks";
    w.AddObject({.name = "obj_a",
                 .events = {{gamedata::EV_CREATE, 0, "zsc_Object_obj_a_Create_0"},
                            {gamedata::EV_STEP, 0, ""}}});
    // Parent 0 is obj_a, added just before. The room's instances below use the same numbering, 0
    // for obj_a and 1 for obj_b, so a new object belongs after these two.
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
    w.AddGlobalInit("zsc_GlobalScript_init");
    w.AddGameEnd("zsc_GlobalScript_end");
    w.AddFeature("feature_a");
    w.AddCodeLocals({.code = "zsc_Script_scr_a", .locals = {"a"}});
    w.AddTexture({.width = 2, .height = 2, .data = {1, 2, 3, 4}});
    // Page entry 0 covers the whole 2 by 2 texture and entry 1 a single pixel in its second
    // column. The sprite uses both as its frames; the font and the tile set use entry 0.
    w.AddTexturePageEntry({.width = 2, .height = 2, .cropWidth = 2, .cropHeight = 2, .originalWidth = 2,
                           .originalHeight = 2, .texture = 0});
    w.AddTexturePageEntry({.x = 1, .width = 1, .height = 1, .cropWidth = 1, .cropHeight = 1, .originalWidth = 1,
                           .originalHeight = 1, .texture = 0});
    w.options.constants = {{"VersionMajor", "1"}};
    // Each language's texts run parallel to these entries: "hello" is the key and "Hello" its text
    // in the one language.
    w.languages.entries = {"hello"};
    w.languages.languages = {{.name = "en", .region = "GB", .texts = {"Hello"}}};

    // Assets: a sprite of two frames with a precise mask, a path, a font, a tile set.
    w.AddChunk("SPRT", gamedata::BuildSpriteChunk(
                           {gamedata::SpriteDef{.name = "spr_a",
                                                .width = 2,
                                                .height = 2,
                                                .bboxRight = 1,
                                                .bboxBottom = 1,
                                                .collisionKind = 1,
                                                .frames = {0, 1},
                                                .masks = {gamedata::MaskFromRows(2, {"#.", ".#"})}}}));
    w.AddChunk("PATH", gamedata::BuildPathChunk({gamedata::PathDef{
                           .name = "pth_a", .kind = 1, .points = {{0, 0, 100}, {16, 0, 100}, {16, 16, 50}}}}));
    // A has one kerning pair and B has none, so the glyph records differ in length. B starts at x
    // 1, beside A in the same page entry.
    w.AddChunk("FONT", gamedata::BuildFontChunk({gamedata::FontDef{
                           .name = "fnt_a",
                           .faceName = "Sans",
                           .entry = 0,
                           .glyphs = {{.character = 'A', .width = 1, .height = 1, .shift = 2, .kerning = {{'B', -1}}},
                                      {.character = 'B', .x = 1, .width = 1, .height = 1, .shift = 2}}}}));
    w.AddChunk("BGND", Backgrounds());
    // Sounds of each kind: two audio groups, the second one's data in its own file.
    gamedata::AddAudioChunks(
        w, {"audiogroup_default", "music"},
        {gamedata::SoundDef{.name = "snd_wave", .kind = gamedata::SOUND_UNCOMPRESSED, .audoIndex = 0},
         gamedata::SoundDef{.name = "snd_stream", .kind = gamedata::SOUND_STREAMED, .fileName = "stream.ogg"},
         gamedata::SoundDef{.name = "snd_ogg", .kind = gamedata::SOUND_COMPRESSED, .audoIndex = 1},
         gamedata::SoundDef{.name = "snd_decoded", .kind = gamedata::SOUND_DECODE_ON_LOAD, .audoIndex = 2},
         gamedata::SoundDef{.name = "snd_grouped", .group = 1, .audoIndex = 0},
         std::nullopt},
        {gamedata::MakeWave(1, 16, 8000, gamedata::PcmBytes({0, 1000, -1000, 0})), {'O', 'g', 'g', 'S'}, {}});
    gamedata::ExtensionFileDef file;
    file.name = "ext_a.js";
    file.kind = 5;
    // The functions take two arguments and one, which gives argument lists of different lengths.
    file.functions = {{.name = "ext_add", .externalName = "ext_add", .id = 1, .argumentTypes = {2, 2}},
                      {.name = "ext_text", .externalName = "ext_text", .id = 2, .returnType = 1, .argumentTypes = {1}}};
    gamedata::ExtensionPackageDef package;
    package.name = "ext_a";
    package.files = {file};
    package.options = {{.name = "key", .value = "value"}};
    w.AddChunk("EXTN", gamedata::BuildExtensionChunk({package}));
    w.AddChunk("TAGS", Tags());
    w.AddChunk("TGIN", TextureGroups());
    w.AddChunk("EMBI", EmbeddedImages());
    gamedata::ShaderDef shader;
    shader.name = "sh_a";
    shader.attributes = {"in_Position", "in_Colour"};
    // Text 0 is the vertex source and text 1 the fragment source.
    shader.texts[0] = "attribute vec3 in_Position; void main() { gl_Position = vec4(in_Position, 1.0); }";
    shader.texts[1] = "void main() { gl_FragColor = vec4(1.0); }";
    gamedata::AddShaderChunk(w, {shader});
    std::optional<gamedata::GameDataImage> image = w.Build();
    // A failed build gives an empty vector, in which ChunksOf finds no chunks.
    return image ? image->bytes : std::vector<uint8_t>{};
}

// The base game's snd_grouped has group 1 and data index 0, so the single wave here is its data.
// Another sound in that group would need its wave added at the matching index.
std::vector<uint8_t> fuzz::ChunkAudioGroupFile() {
    return gamedata::BuildAudioGroupFile({gamedata::MakeWave(1, 8, 8000, {128, 200, 50, 128})});
}

std::vector<fuzz::ChunkSpan> fuzz::ChunksOf(const std::vector<uint8_t>& file) {
    std::vector<ChunkSpan> chunks;
    // The chunks start after the file's first 8 bytes. A chunk at 8 with a 20-byte payload puts
    // the next header at 8 + 8 + 20 = 36.
    size_t at = 8;
    while (at + 8 <= file.size()) {
        uint32_t size;
        std::memcpy(&size, file.data() + at + 4, 4);
        // A chunk that claims more bytes than the file has ends the walk; those found before it
        // are still returned. An empty payload is recorded too, and the walk still moves on by its
        // 8-byte header.
        if (at + 8 + size > file.size()) break;
        chunks.push_back({at, size});
        at += 8 + size;
    }
    return chunks;
}
