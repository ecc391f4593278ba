// The demo game: two rooms, a persistent controller and a few movers. Its compiled events
// (demo_code.cpp) are linked into the runner; this describes the game data that names them.
//
// The game reads these command-line parameters:
//   -demo-steps N       ends the game (game_end) after N steps; without it the game runs until
//                       the window is closed
//   -demo-room-steps N  switches between the two rooms every N steps (default 180)
//   -demo-trace         writes a "demo: " line for every event of the controller
#pragma once

#include "tools/gamedata/gamedata_writer.h"

namespace demo {

// Object and room indices as the demo's code names them.
constexpr int32_t kObjControl = 0;
constexpr int32_t kObjMover = 1;
constexpr int32_t kSndChime = 0;  // snd_demo_chime, played at every room start
constexpr int32_t kRoomStart = 0;
constexpr int32_t kRoomSecond = 1;
constexpr int32_t kRoomWidth = 640;
constexpr int32_t kRoomHeight = 480;

gamedata::GameDataWriter Game();

}  // namespace demo
