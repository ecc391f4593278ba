// Writes the loader's seed corpus into a folder: writer-made games that cover both code layouts,
// several header versions, every chunk the runner reads and a few chunks it does not know. With a
// second folder, also the chunk harness's seeds: each chunk of its game with its own payload.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/fuzz/chunk_base.h"
#include "tools/gamedata/anim_curve_chunk.h"
#include "tools/gamedata/effects_chunk.h"
#include "tools/gamedata/gamedata_writer.h"
#include "tools/gamedata/particle_chunks.h"
#include "tools/gamedata/sequence_chunk.h"

namespace {

// Builds the same small game for whichever header version and major number it is given, so seeds
// made from it differ in those two values and in whatever the writer derives from them. References
// between assets are of two kinds: code is named by string, while objects and textures are named
// by their index in the order they are added. Inserting an entry earlier therefore shifts the
// meaning of later numbers.
gamedata::GameDataWriter Game(uint8_t version, uint32_t major) {
    gamedata::GameDataWriter w;
    w.header.version = version;
    w.header.major = major;
    w.header.displayName = "Seed";
    w.AddObject({.name = "obj_player",
                 .depth = -10,
                 .events = {{gamedata::EV_CREATE, 0, "zsc_Object_obj_player_Create_0"},
                            {gamedata::EV_STEP, 0, "zsc_Object_obj_player_Step_0"},
                            {gamedata::EV_COLLISION, 1, "zsc_Object_obj_player_Collision_1"}}});
    w.AddObject({.name = "obj_wall", .solid = true});
    // The hole takes an index without an object: obj_player is 0, obj_wall 1, the hole 2 and
    // obj_child 3. It stands before obj_child so that a real object follows a gap.
    w.AddObjectHole();
    w.AddObject({.name = "obj_child", .parent = 0});
    // The instances refer to objects by index, 0 for obj_player and 1 for obj_wall, so both must
    // stay first among the objects.
    w.AddRoom({.name = "rm_start",
               .creationCode = "zsc_Room_rm_start_Create",
               .views = {gamedata::RoomView{}},
               .instances = {{.x = 32, .y = 32, .object = 0, .creationCode = "zsc_Room_rm_start_inst_0"},
                             {.x = 64, .y = 32, .object = 1}},
               .layers = {{.name = "Instances", .type = gamedata::LAYER_INSTANCES}}});
    // Puts a gap between two real rooms: rm_start is room 0 and rm_end is room 2.
    w.AddRoomHole();
    w.AddRoom({.name = "rm_end", .persistent = true});
    w.AddTimeline({.name = "tl_intro", .moments = {{0, "zsc_Timeline_tl_intro_0"}, {30, ""}}});
    w.AddScript({.name = "scr_move"});
    w.AddScriptHole();
    w.AddGlobalInit("zsc_GlobalScript_init");
    w.AddGameEnd("zsc_GlobalScript_end");
    w.AddFeature("feature_a");
    w.AddVariable({.name = "score", .kind = -5, .id = 0});
    w.AddVariable({.name = "hp", .kind = -1, .id = 1});
    w.variableCounts = {.globals = 1, .instances = 1, .maxLocals = 2};
    w.AddFunction("scr_move");
    // Two locals are listed, which is the maxLocals of 2 declared above; a longer list needs that
    // count raised too.
    w.AddCodeLocals({.code = "zsc_Script_scr_move", .locals = {"a", "b"}});
    // The name must be spelled as in the Step event of obj_player, since the string is what ties
    // the event to this code.
    w.AddCode({.name = "zsc_Object_obj_player_Step_0", .bytecode = {0x00, 0x00, 0x00, 0x13, 0x00, 0x00, 0x00, 0x42,
                                                                  1, 2, 3, 4, 5, 6, 7, 8}});
    w.AddTexture({.width = 2, .height = 2, .data = {1, 2, 3, 4}});
    // Texture 0 is the 2 by 2 one added just before, and the entry has its full size.
    w.AddTexturePageEntry({.width = 2, .height = 2, .texture = 0});
    w.options.constants = {{"@@SleepMargin", "10"}, {"VersionMajor", "1"}};
    w.languages.entries = {"hello"};
    w.languages.languages = {{.name = "en", .region = "GB", .texts = {"Hello"}}};
    return w;
}

// A game with the timed assets: a curve, a sequence whose real track keys an embedded curve and a
// message, a particle emitter and its system, and a layer effect's description.
gamedata::GameDataWriter TimedAssets() {
    // Starts from the full game at the newest header used here, then adds the timed chunks to it.
    gamedata::GameDataWriter w = Game(17, 2);
    gamedata::AddAnimCurveChunk(w, {{.name = "curve_a", .channels = {{.name = "x", .type = 1, .iterations = 8,
                                                                        .points = {{0, 0}, {0.5f, 2}, {1, 1}}}}}});
    // This curve is held inside the track's key and is separate from curve_a, which goes into the
    // curve chunk.
    gamedata::SeqCurve curve;
    curve.channels.push_back({"y", 2, 4, {{0, 0}, {1, 1}}});
    gamedata::SeqTrack real{.kind = gamedata::SEQ_REAL, .name = "rotation", .parameter = 8};
    real.keyframes = {{0, 10, false, false, {{.channel = 0, .value = 3, .curve = curve}}}};
    gamedata::SequenceDef sequence{.name = "seq_a", .length = 30};
    sequence.messages = {{5, 1, false, false, {{0, {"hello"}}}}};
    // The track is copied here, so its keys have to be filled in before this line; the same goes
    // for the sequence when it is handed to the chunk writer.
    sequence.tracks = {real};
    gamedata::AddSequenceChunk(w, {sequence});
    // The system lists its emitters by index, and 0 is emitter_a from the same call.
    gamedata::AddParticleChunks(w, {{.name = "emitter_a", .number = 3}}, {{.name = "ps_a", .emitters = {0}}});
    gamedata::AddEffectsChunk(w, {{"fx_tint", R"({"name": "fx_tint", "type": "filter", "parameters": [
        {"name": "g_Tint", "type": "float", "elements": 4, "defaults": [1, 0.5, 0.5, 1]}]})"}});
    return w;
}

}  // namespace

// Exits with 2 for a wrong argument count and 1 when a seed cannot be built or opened for writing.
// It stops at the first such failure, leaving the files already written in place.
int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: %s <loader seed folder> [<chunk seed folder>]\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    // An existing folder is fine, and files of the same names in it are replaced, so the tool can
    // be run again over an old corpus.
    std::filesystem::create_directories(folder);
    struct Seed {
        const char* name;
        uint8_t version;
        uint32_t major;
    } seeds[] = {{"v17_major2", 17, 2}, {"v15_major2", 15, 2}, {"v14_major2", 14, 2},
                 {"v13_major1", 13, 1}, {"v10_major1", 10, 1}, {"v7_major1", 7, 1}};
    int written = 0;
    for (const Seed& s : seeds) {
        std::string error;
        if (!Game(s.version, s.major).WriteFile(folder + "/" + s.name + ".win", &error)) {
            std::fprintf(stderr, "%s: %s\n", s.name, error.c_str());
            return 1;
        }
        ++written;
    }
    // A minimal game and one with a chunk the loader does not know.
    gamedata::GameDataWriter minimal;
    // One room is all that is added; the rest stays at the writer's defaults.
    minimal.AddRoom({.name = "rm_only"});
    std::string error;
    if (!minimal.WriteFile(folder + "/minimal.win", &error)) return 1;
    gamedata::GameDataWriter unknown = Game(17, 2);
    gamedata::PayloadBuilder payload;
    payload.U32(1);
    payload.String("text");
    unknown.AddChunk("XTRA", payload);
    if (!unknown.WriteFile(folder + "/unknown_chunk.win", &error)) return 1;
    written += 2;
    // Every chunk the runner reads: the chunk harness's game, and the timed assets.
    const std::vector<uint8_t> every = fuzz::ChunkBaseGame();
    // This game is already a finished byte image, so it is written directly and not through a
    // writer's WriteFile.
    if (std::FILE* f = std::fopen((folder + "/every_chunk.win").c_str(), "wb")) {
        std::fwrite(every.data(), 1, every.size(), f);
        std::fclose(f);
    } else {
        return 1;
    }
    if (!TimedAssets().WriteFile(folder + "/timed_assets.win", &error)) {
        std::fprintf(stderr, "timed_assets: %s\n", error.c_str());
        return 1;
    }
    written += 2;
    std::printf("%d seeds written to %s\n", written, folder.c_str());
    if (argc == 3) {
        const std::string chunkFolder = argv[2];
        std::filesystem::create_directories(chunkFolder);
        const std::vector<uint8_t> base = fuzz::ChunkBaseGame();
        const std::vector<fuzz::ChunkSpan> chunks = fuzz::ChunksOf(base);
        // The loop index is the chunk's number to the harness, so seeds must follow the order
        // ChunksOf returns. For i = 3 the file name starts with "3_" and its first byte is 3,
        // followed by the payload of the fourth chunk.
        for (size_t i = 0; i < chunks.size(); ++i) {
            const std::string tag(reinterpret_cast<const char*>(base.data() + chunks[i].header), 4);
            const std::string path = chunkFolder + "/" + std::to_string(i) + "_" + tag;
            std::FILE* f = std::fopen(path.c_str(), "wb");
            if (!f) return 1;
            // The pick is a single byte, so the chunks and the audio group file together must
            // number at most 256.
            const uint8_t pick = static_cast<uint8_t>(i);
            std::fwrite(&pick, 1, 1, f);
            // The 8 bytes skipped are the chunk's tag and size word: the harness takes the payload
            // alone. An empty chunk gives a seed of just the pick byte.
            std::fwrite(base.data() + chunks[i].header + 8, 1, chunks[i].size, f);
            std::fclose(f);
        }
        // The pick past the last chunk: the second audio group's file.
        const std::vector<uint8_t> group = fuzz::ChunkAudioGroupFile();
        // With 20 chunks, numbered 0 to 19, this file gets pick 20 and the name "20_audiogroup1".
        std::FILE* f = std::fopen((chunkFolder + "/" + std::to_string(chunks.size()) + "_audiogroup1").c_str(), "wb");
        if (!f) return 1;
        const uint8_t pick = static_cast<uint8_t>(chunks.size());
        std::fwrite(&pick, 1, 1, f);
        std::fwrite(group.data(), 1, group.size(), f);
        std::fclose(f);
        // The one added is the audio group file.
        std::printf("%zu chunk seeds written to %s\n", chunks.size() + 1, chunkFolder.c_str());
    }
    return 0;
}
