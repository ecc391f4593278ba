// zanther_soak: the runner with the soak game's compiled code, and a thread that pushes random
// keyboard and mouse events into SDL's queue while the game runs.
//   zanther_soak -make-game <file>   writes the soak game's data file
//   zanther_soak -game <file> ...    runs it like the runner
#include <SDL.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <thread>

#include "host/entry.h"
#include "tools/gamedata/gamedata_writer.h"

namespace {

gamedata::GameDataWriter SoakGame() {
    using namespace gamedata;
    GameDataWriter w;
    w.header.name = "zanther_soak";
    w.AddObject({.name = "obj_soak_control",
                 .persistent = true,
                 .events = {{EV_CREATE, 0, "zsc_Object_obj_soak_control_Create_0"},
                            {EV_STEP, 0, "zsc_Object_obj_soak_control_Step_0"}}});
    w.AddObject({.name = "obj_soak_item", .events = {{EV_CREATE, 0, "zsc_Object_obj_soak_item_Create_0"}}});
    w.AddRoom({.name = "rm_soak", .instances = {{.x = 0, .y = 0, .object = 0}}});
    return w;
}

std::atomic<bool> s_stop{false};

// Random key presses and releases, mouse moves, button presses and wheel turns, about 200 a
// second, once SDL's video part is up.
void PushEvents() {
    std::mt19937 random(7);
    while (!s_stop) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (!SDL_WasInit(SDL_INIT_VIDEO)) continue;
        SDL_Event e;
        std::memset(&e, 0, sizeof e);
        switch (random() % 5) {
            case 0:
            case 1:
                e.type = random() % 2 ? SDL_KEYDOWN : SDL_KEYUP;
                e.key.keysym.scancode = static_cast<SDL_Scancode>(4 + random() % 100);
                e.key.keysym.sym = SDL_GetKeyFromScancode(e.key.keysym.scancode);
                e.key.state = e.type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
                break;
            case 2:
                e.type = SDL_MOUSEMOTION;
                e.motion.x = static_cast<Sint32>(random() % 640);
                e.motion.y = static_cast<Sint32>(random() % 480);
                break;
            case 3:
                e.type = random() % 2 ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
                e.button.button = static_cast<Uint8>(1 + random() % 3);
                e.button.state = e.type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
                e.button.x = static_cast<Sint32>(random() % 640);
                e.button.y = static_cast<Sint32>(random() % 480);
                break;
            default:
                e.type = SDL_MOUSEWHEEL;
                e.wheel.y = random() % 2 ? 1 : -1;
                break;
        }
        SDL_PushEvent(&e);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "-make-game") == 0) {
        std::string error;
        if (!SoakGame().WriteFile(argv[2], &error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
        return 0;
    }
    std::thread events(PushEvents);
    const int code = Zanther_Main(argc, argv);
    s_stop = true;
    events.join();
    return code;
}
