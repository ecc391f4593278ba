#include "tools/demo/demo_game.h"

#include <cmath>
#include <cstdint>
#include <vector>

#include "tools/gamedata/audio_chunks.h"

namespace demo {

gamedata::GameDataWriter Game() {
    using namespace gamedata;
    GameDataWriter w;
    w.header.name = "zanther_demo";
    w.header.displayName = "Zanther demo";
    w.header.windowWidth = kRoomWidth;
    w.header.windowHeight = kRoomHeight;

    // The scripts, and the global script that runs once when the game data is prepared.
    for (const char* name : {"demo_say", "demo_trace", "demo_parameter", "demo_steer"}) w.AddScript({.name = name});
    w.AddScript({.name = "demo_globals", .code = "zsc_GlobalScript_demo_globals"});
    w.AddGlobalInit("zsc_GlobalScript_demo_globals");

    auto code = [](const char* object, const char* event, int n) {
        return std::string("zsc_Object_") + object + "_" + event + "_" + std::to_string(n);
    };
    w.AddObject({.name = "obj_demo_control",
                 .visible = true,
                 .persistent = true,
                 .events = {{EV_CREATE, 0, code("obj_demo_control", "Create", 0)},
                            {EV_ALARM, 0, code("obj_demo_control", "Alarm", 0)},
                            {EV_STEP, 1, code("obj_demo_control", "Step", 1)},
                            {EV_STEP, 0, code("obj_demo_control", "Step", 0)},
                            {EV_STEP, 2, code("obj_demo_control", "Step", 2)},
                            {EV_DRAW, 0, code("obj_demo_control", "Draw", 0)},
                            {EV_OTHER, 2, code("obj_demo_control", "Other", 2)},
                            {EV_OTHER, 3, code("obj_demo_control", "Other", 3)},
                            {EV_OTHER, 4, code("obj_demo_control", "Other", 4)},
                            {EV_OTHER, 5, code("obj_demo_control", "Other", 5)},
                            {EV_KEYPRESS, 1, code("obj_demo_control", "KeyPress", 1)}}});
    w.AddObject({.name = "obj_demo_mover",
                 .events = {{EV_CREATE, 0, code("obj_demo_mover", "Create", 0)},
                            {EV_STEP, 0, code("obj_demo_mover", "Step", 0)},
                            {EV_OTHER, 3, code("obj_demo_mover", "Other", 3)},
                            {EV_KEYBOARD, 37, code("obj_demo_mover", "Keyboard", 37)},
                            {EV_KEYBOARD, 38, code("obj_demo_mover", "Keyboard", 38)},
                            {EV_KEYBOARD, 39, code("obj_demo_mover", "Keyboard", 39)},
                            {EV_KEYBOARD, 40, code("obj_demo_mover", "Keyboard", 40)}}});
    // Each room's backdrop is a background layer drawn by the room draw pass over the room colour:
    // a flat colour over the whole view (a background without a sprite).
    auto backdrop = [](uint32_t colour) {
        RoomLayer layer{.name = "Background", .id = 1, .type = LAYER_BACKGROUND, .depth = 1000};
        layer.background.colour = colour;
        return std::vector<RoomLayer>{layer};
    };
    w.AddRoom({.name = "rm_demo_start",
               .colour = 0x402010,
               .creationCode = "zsc_Room_rm_demo_start_Create",
               .instances = {{.x = 16, .y = 16, .object = kObjControl},
                             {.x = 32, .y = 64, .object = kObjMover},
                             {.x = 96, .y = 128, .object = kObjMover},
                             {.x = 160, .y = 192, .object = kObjMover}},
               .layers = backdrop(0xFF603018)});
    w.AddRoom({.name = "rm_demo_second",
               .colour = 0x104020,
               .creationCode = "zsc_Room_rm_demo_second_Create",
               .instances = {{.x = 320, .y = 240, .object = kObjMover}, {.x = 400, .y = 300, .object = kObjMover}},
               .layers = backdrop(0xFF186030)});
    // A short chime (a 660 Hz tone that fades out) played at every room start.
    std::vector<int16_t> samples(22050 * 3 / 10);
    for (size_t i = 0; i < samples.size(); ++i) {
        const double t = static_cast<double>(i) / 22050.0;
        const double fade = 1.0 - static_cast<double>(i) / static_cast<double>(samples.size());
        samples[i] = static_cast<int16_t>(12000.0 * fade * std::sin(2.0 * 3.14159265358979 * 660.0 * t));
    }
    AddAudioChunks(w, {}, {SoundDef{.name = "snd_demo_chime", .audoIndex = 0}},
                   {MakeWave(1, 16, 22050, PcmBytes(samples))});
    return w;
}

}  // namespace demo
