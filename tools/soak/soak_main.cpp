// zanther_soak: the runner with the soak game's compiled code (and the game's and the input
// library's, as the runner has them), and a thread that pushes random keyboard and mouse events
// into SDL's queue while the game runs.
//   zanther_soak -make-game <file>           writes the soak game's data file
//   zanther_soak -game <file> ...            runs it like the runner, with any key and the mouse
//   zanther_soak -game-keys -game <file> ... runs it pressing the game's own keys only (arrows,
//                                            Z, X, C, V, space, return), as a player would; with
//                                            -playback <recording> the keys start once the
//                                            recording has run out (the keyboard takes over)
// With -game-keys each room the game enters for the first time is logged ("soak: room N at S s").
#include <SDL.h>

#include <atomic>
#include <chrono>
#include <set>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "devices/input_recorder.h"
#include "host/entry.h"
#include "runtime/services.h"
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

void Key(SDL_Event& e, bool down, SDL_Scancode code) {
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.keysym.scancode = code;
    e.key.keysym.sym = SDL_GetKeyFromScancode(code);
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
}

void Push(bool down, SDL_Scancode code) {
    SDL_Event e;
    std::memset(&e, 0, sizeof e);
    Key(e, down, code);
    SDL_PushEvent(&e);
}

// The game's keys, pressed as a player would: walks left or right held for up to three seconds
// (with jumps and strikes on the way), the cursor or a menu row moved, a door, the item, a
// confirm, the pouch (down held with C); one change every 40 ms at most.
void PushGameKeys() {
    std::mt19937 random(7);
    const auto start = std::chrono::steady_clock::now();
    std::set<int32_t> rooms;
    std::vector<SDL_Scancode> held;  // the keys of the action under way
    int32_t ticksLeft = 0;
    SDL_Scancode tapped = SDL_SCANCODE_UNKNOWN;  // a key pressed on the way, released next tick
    while (!s_stop) {
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
        // The room the game is in, read from this thread (a whole-word read of the runner's own
        // index, which only the main thread writes): each new one is logged.
        const int32_t room = std::atomic_ref<int32_t>(g_CurrentRoomIndex).load(std::memory_order_relaxed);
        if (room >= 0 && rooms.insert(room).second) {
            const auto seconds =
                std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start).count();
            std::printf("soak: room %d at %lld s\n", room, static_cast<long long>(seconds));
            std::fflush(stdout);
        }
        if (!SDL_WasInit(SDL_INIT_VIDEO) || !IO_CommandLinePlaybackEnded()) continue;
        IO_HandBackToTheDevices();
        if (tapped != SDL_SCANCODE_UNKNOWN) {
            Push(false, tapped);
            tapped = SDL_SCANCODE_UNKNOWN;
            continue;
        }
        if (--ticksLeft > 0) {
            // On a walk, now and then a jump or a strike.
            if (held.size() == 1 && (held[0] == SDL_SCANCODE_LEFT || held[0] == SDL_SCANCODE_RIGHT) &&
                random() % 12 == 0) {
                tapped = random() % 2 ? SDL_SCANCODE_Z : SDL_SCANCODE_X;
                Push(true, tapped);
            }
            continue;
        }
        for (auto k = held.rbegin(); k != held.rend(); ++k) Push(false, *k);
        held.clear();
        const uint32_t pick = random() % 20;
        if (pick < 8) {
            held = {pick % 2 ? SDL_SCANCODE_LEFT : SDL_SCANCODE_RIGHT};
            ticksLeft = 8 + static_cast<int32_t>(random() % 68);
        } else if (pick < 11) {
            held = {pick % 2 ? SDL_SCANCODE_UP : SDL_SCANCODE_DOWN};
            ticksLeft = 2 + static_cast<int32_t>(random() % 8);
        } else {
            static constexpr SDL_Scancode kTaps[] = {SDL_SCANCODE_Z,     SDL_SCANCODE_Z,     SDL_SCANCODE_X,
                                                     SDL_SCANCODE_C,     SDL_SCANCODE_C,     SDL_SCANCODE_V,
                                                     SDL_SCANCODE_SPACE, SDL_SCANCODE_RETURN};
            if (pick == 19) {
                held = {SDL_SCANCODE_DOWN, SDL_SCANCODE_C};  // the pouch
            } else {
                held = {kTaps[random() % std::size(kTaps)]};
            }
            ticksLeft = 2;
        }
        for (SDL_Scancode k : held) Push(true, k);
    }
}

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
                Key(e, random() % 2, static_cast<SDL_Scancode>(4 + random() % 100));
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
    const bool gameKeys = argc >= 2 && std::strcmp(argv[1], "-game-keys") == 0;
    if (gameKeys) {
        argv[1] = argv[0];  // the runner reads the rest
        ++argv;
        --argc;
    }
    std::thread events(gameKeys ? PushGameKeys : PushEvents);
    const int code = Zanther_Main(argc, argv);
    s_stop = true;
    events.join();
    return code;
}
