// zanther_soak: the runner with the soak game's compiled code (and the game's and the input
// library's, as the runner has them), and a thread that pushes random keyboard and mouse events
// into SDL's queue while the game runs.
//   zanther_soak -make-game <file>           writes the soak game's data file
//   zanther_soak -game <file> ...            runs it like the runner, with any key and the mouse
//   zanther_soak -game-keys -game <file> ... runs the stand-in game pressing its own keys only
//                                            (arrows, Z, X, C, V, space, return) as a player
//                                            touring its world would; with -playback <recording>
//                                            the keys start once the recording has run out (the
//                                            keyboard takes over)
// With -game-keys each room the game enters for the first time is logged ("soak: room N at S s").
#include <SDL.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cmath>
#include <deque>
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

// The world map's nodes: the first room of each area and the node's point on the map (the game's
// own table, tools/assets/rows_game.cpp). An area's exit, struck in its first room, brings the
// cursor back to the area's point.
struct MapNode {
    int32_t room;
    int32_t x, y;
};
constexpr MapNode kMapNodes[] = {
    {33, 508, 211}, {27, 394, 200}, {8, 604, 156},  {12, 124, 92},  {15, 400, 378},
    {26, 113, 235}, {35, 174, 301}, {28, 289, 65},  {34, 233, 137}, {32, 411, 128},
    {81, 83, 150},  {36, 626, 319}, {31, 273, 223}, {30, 535, 103}, {29, 119, 359},
};
constexpr int32_t kWorldMapRoom = 4, kFirstAreaRoom = 8, kLastAreaRoom = 83;
// The cursor's speed in pixels a step, and steps a tick of this thread (40 ms at 60 steps a
// second).
constexpr double kCursorX = 2, kCursorY = 3, kStepsPerTick = 2.4;

const MapNode* NodeOfRoom(int32_t room) {
    for (const MapNode& n : kMapNodes)
        if (n.room == room) return &n;
    return nullptr;
}

// The game's keys, pressed as a player would, touring the world: on the map the cursor is steered
// from the node it stands on to another area's node (jump tapped on the way, so the first open
// node it crosses is entered; each visit of the map saves the game); in an area a while of play (walks held for up to three seconds with jumps and
// strikes on the way, the cursor or a menu row moved, doors, the item, the hint, the pouch), then
// the way back: left through the rooms (up at doors) and, in the area's first room, to its exit's
// sign beside the point where the map put the player (mostly left of it, now and then right),
// struck. One key change every 40 ms at most.
class Tourist {
public:
    void Tick(int32_t room, int64_t now) {
        if (tapped_ != SDL_SCANCODE_UNKNOWN) {
            Push(false, tapped_);
            tapped_ = SDL_SCANCODE_UNKNOWN;
            return;
        }
        if (room != room_) Enter(room, now);
        if (room == kWorldMapRoom) Map(now);
        else if (room >= kFirstAreaRoom && room <= kLastAreaRoom && now >= leaveAt_) Leave(now);
        else Play();
    }

private:
    void Enter(int32_t room, int64_t now) {
        ReleaseHeld();
        plan_.clear();
        leaving_ = false;
        if (room == kWorldMapRoom) {
            // Back from an area by its exit: the cursor stands on the area's point.
            if (const MapNode* n = NodeOfRoom(areaRoom_)) cursorX_ = n->x, cursorY_ = n->y;
            mapSince_ = now;
            planned_ = false;
        } else if (room_ == kWorldMapRoom && room >= kFirstAreaRoom && room <= kLastAreaRoom) {
            areaRoom_ = room;  // entered by its node
            leaveAt_ = now + 40000 + static_cast<int64_t>(random_() % 60000);
        }
        room_ = room;
        roomSince_ = now;
    }

    // Steps of the plan: a key held for a number of ticks, with jump tapped every third tick when
    // asked.
    struct Move {
        SDL_Scancode key;
        int32_t ticks;
        bool tapJump;
        int32_t quietTicks = 0;  // the first ticks without a jump
    };

    void Map(int64_t now) {
        if (now - mapSince_ < 3000) return;  // the fade, and the cursor's start
        if (!planned_) {
            planned_ = true;
            const MapNode* target = &kMapNodes[next_++ % std::size(kMapNodes)];
            if (target->x == cursorX_ && target->y == cursorY_) target = &kMapNodes[next_++ % std::size(kMapNodes)];
            const double dx = target->x - cursorX_, dy = target->y - cursorY_;
            const int32_t xTicks = static_cast<int32_t>(std::lround(std::fabs(dx) / kCursorX / kStepsPerTick));
            const int32_t yTicks = static_cast<int32_t>(std::lround(std::fabs(dy) / kCursorY / kStepsPerTick));
            // Jump is first tapped once the cursor has left the node it stands on (half a node, 12
            // pixels, away), so that the area it comes from is not entered again.
            if (xTicks > 0) plan_.push_back({dx > 0 ? SDL_SCANCODE_RIGHT : SDL_SCANCODE_LEFT, xTicks, true, 10});
            if (yTicks > 0) plan_.push_back({dy > 0 ? SDL_SCANCODE_DOWN : SDL_SCANCODE_UP, yTicks, true, xTicks >= 10 ? 0 : 10});
            for (int k = 0; k < 4; ++k) plan_.push_back({SDL_SCANCODE_Z, 1, false}), plan_.push_back({SDL_SCANCODE_UNKNOWN, 3, false});
            cursorX_ = target->x;
            cursorY_ = target->y;
        }
        if (RunPlan()) return;
        // Still on the map: the estimate was off. Short moves around, jump tapped.
        if (now - mapSince_ > 60000) {
            planned_ = false;  // a new target from where the cursor is believed to be
            mapSince_ = now - 3000;
            return;
        }
        static constexpr SDL_Scancode kArrows[] = {SDL_SCANCODE_LEFT, SDL_SCANCODE_RIGHT, SDL_SCANCODE_UP,
                                                   SDL_SCANCODE_DOWN};
        plan_.push_back({kArrows[random_() % 4], 1 + static_cast<int32_t>(random_() % 6), true});
    }

    void Leave(int64_t now) {
        if (!leaving_) {
            leaving_ = true;
            ReleaseHeld();
            ticksLeft_ = 0;
        }
        if (RunPlan()) return;
        const bool first = room_ == areaRoom_;
        if (now - roomSince_ > 90000) {
            // No way out found in a minute and a half: play on a while, then try again.
            leaveAt_ = now + 30000;
            roomSince_ = now;
            leaving_ = false;
            plan_.clear();
            ReleaseHeld();
            return;
        }
        if (first) {
            // To the exit's sign, striking (it stands beside the point of arrival, mostly to its
            // left); a jump now and then over what stands in the way.
            plan_.push_back({random_() % 4 == 0 ? SDL_SCANCODE_RIGHT : SDL_SCANCODE_LEFT, 12, false});
            plan_.push_back({SDL_SCANCODE_X, 1, false});
            if (random_() % 3 == 0) plan_.push_back({SDL_SCANCODE_Z, 1, false});
        } else {
            // Back through the rooms: left, up at doors, strikes on the way.
            plan_.push_back({random_() % 5 == 0 ? SDL_SCANCODE_RIGHT : SDL_SCANCODE_LEFT, 20, false});
            plan_.push_back({SDL_SCANCODE_UP, 2, false});
            plan_.push_back({random_() % 2 ? SDL_SCANCODE_X : SDL_SCANCODE_Z, 1, false});
        }
    }

    // One tick of the plan; false when it is done.
    bool RunPlan() {
        while (!plan_.empty()) {
            Move& m = plan_.front();
            if (m.ticks <= 0) {
                ReleaseHeld();
                plan_.pop_front();
                continue;
            }
            if (m.key != SDL_SCANCODE_UNKNOWN && held_.empty()) {
                held_ = {m.key};
                Push(true, m.key);
            }
            if (m.tapJump && m.quietTicks-- <= 0 && m.ticks % 3 == 0) Tap(SDL_SCANCODE_Z);
            --m.ticks;
            return true;
        }
        return false;
    }

    // A while of play in an area.
    void Play() {
        if (--ticksLeft_ > 0) {
            // On a walk, now and then a jump or a strike.
            if (held_.size() == 1 && (held_[0] == SDL_SCANCODE_LEFT || held_[0] == SDL_SCANCODE_RIGHT) &&
                random_() % 12 == 0)
                Tap(random_() % 2 ? SDL_SCANCODE_Z : SDL_SCANCODE_X);
            return;
        }
        ReleaseHeld();
        const uint32_t pick = random_() % 20;
        if (pick < 8) {
            held_ = {pick % 2 ? SDL_SCANCODE_LEFT : SDL_SCANCODE_RIGHT};
            ticksLeft_ = 8 + static_cast<int32_t>(random_() % 68);
        } else if (pick < 11) {
            held_ = {pick % 2 ? SDL_SCANCODE_UP : SDL_SCANCODE_DOWN};
            ticksLeft_ = 2 + static_cast<int32_t>(random_() % 8);
        } else {
            static constexpr SDL_Scancode kTaps[] = {SDL_SCANCODE_Z,     SDL_SCANCODE_Z,     SDL_SCANCODE_X,
                                                     SDL_SCANCODE_C,     SDL_SCANCODE_C,     SDL_SCANCODE_V,
                                                     SDL_SCANCODE_SPACE, SDL_SCANCODE_RETURN};
            if (pick == 19) held_ = {SDL_SCANCODE_DOWN, SDL_SCANCODE_C};  // the pouch
            else held_ = {kTaps[random_() % std::size(kTaps)]};
            ticksLeft_ = 2;
        }
        for (SDL_Scancode k : held_) Push(true, k);
    }

    void Tap(SDL_Scancode key) {
        Push(true, key);
        tapped_ = key;
    }
    void ReleaseHeld() {
        for (auto k = held_.rbegin(); k != held_.rend(); ++k) Push(false, *k);
        held_.clear();
    }

    std::mt19937 random_{7};
    int32_t room_ = -1;
    int32_t areaRoom_ = -1;  // the first room of the area being played
    int64_t roomSince_ = 0, mapSince_ = 0, leaveAt_ = INT64_MAX;
    bool planned_ = false, leaving_ = false;
    uint32_t next_ = 0;
    // Where the cursor is believed to stand: the game's first point for it until an exit is used.
    int32_t cursorX_ = 289, cursorY_ = 65;
    std::deque<Move> plan_;
    std::vector<SDL_Scancode> held_;  // the keys of the action under way
    int32_t ticksLeft_ = 0;
    SDL_Scancode tapped_ = SDL_SCANCODE_UNKNOWN;  // a key pressed on the way, released next tick
};

void PushGameKeys() {
    const auto start = std::chrono::steady_clock::now();
    std::set<int32_t> rooms;
    int32_t lastRoom = -1;
    Tourist tourist;
    while (!s_stop) {
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
        // The room the game is in, read from this thread (a whole-word read of the runner's own
        // index, which only the main thread writes): each new one is logged.
        const int32_t room = std::atomic_ref<int32_t>(g_CurrentRoomIndex).load(std::memory_order_relaxed);
        const auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
        if (room >= 0 && rooms.insert(room).second) {
            std::printf("soak: room %d at %lld s\n", room, static_cast<long long>(ms / 1000));
            std::fflush(stdout);
        } else if (room == kWorldMapRoom && room != lastRoom) {
            std::printf("soak: back on the world map at %lld s\n", static_cast<long long>(ms / 1000));
            std::fflush(stdout);
        }
        lastRoom = room;
        if (!SDL_WasInit(SDL_INIT_VIDEO) || !IO_CommandLinePlaybackEnded()) continue;
        IO_HandBackToTheDevices();
        tourist.Tick(room, ms);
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
