// The demo game: three rooms on a generated tile layer, a player steered by the arrow keys or the
// first pad's left stick who is stopped by walls, collects gems and pushes crates, bats flying on
// their own speed, wisps following a path, a wave-shaded title drawn from a surface, text in the
// built-in font and in DejaVu Sans, a chime at every room start over a looping tune, and the
// debug overlay on the D key; the third room has a particle fountain, effect bursts and crates
// falling onto a floor under physics. Its compiled events (demo_code.cpp) are linked into the runner;
// this describes the game data that names them. All art and sound is generated here.
//
// The game reads these command-line parameters:
//   -demo-steps N            ends the game (game_end) after N steps; without it the game runs
//                            until the window is closed
//   -demo-room-steps N       goes to the next of the three rooms every N steps (default 600)
//   -demo-screenshot FILE    saves the frame of step -demo-screenshot-step (default 90) to FILE
//                            with screen_save, then ends the game
//   -demo-screenshot-step N  the step whose frame -demo-screenshot saves
//   -demo-trace              writes a "demo: " line for every event of the controller
// Keys: the arrows move the player, Space goes to the other room, D shows or hides the debug
// overlay.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/gamedata/gamedata_writer.h"

namespace demo {

// Object, sound, sprite, path, shader and room indices as the demo's code names them.
constexpr int32_t kObjControl = 0;
constexpr int32_t kObjMover = 1;  // a bat: flies on its own speed, bouncing off the room's edges
constexpr int32_t kObjPlayer = 2;
constexpr int32_t kObjWall = 3;  // solid
constexpr int32_t kObjGem = 4;
constexpr int32_t kObjWisp = 5;  // follows the path pth_demo_loop
constexpr int32_t kObjCrate = 6;  // solid, a child of the wall; the player pushes it
constexpr int32_t kObjFountain = 7;  // the third room's particle fountain and effect bursts
constexpr int32_t kObjBody = 8;      // a crate falling under physics
constexpr int32_t kObjFloor = 9;     // the static physics floor the crates land on
constexpr int32_t kSndChime = 0;   // snd_demo_chime, played at every room start
constexpr int32_t kSndLoop = 1;    // snd_demo_loop, looped from the game's start
constexpr int32_t kSndPickup = 2;  // snd_demo_pickup, when a gem is collected
constexpr int32_t kPathLoop = 0;
constexpr int32_t kShaderWave = 0;
constexpr int32_t kRoomStart = 0;
constexpr int32_t kRoomSecond = 1;
constexpr int32_t kRoomFx = 2;  // particles, effect bursts and physics crates
constexpr int32_t kRoomWidth = 640;
constexpr int32_t kRoomHeight = 480;

// The tones: the chime's pitch and the loop's four notes (one each half second).
constexpr double kChimeHz = 660.0;
constexpr double kPickupHz = 1320.0;
constexpr double kLoopHz[4] = {220.0, 277.18, 329.63, 277.18};
constexpr int32_t kSoundRate = 22050;

// The player moves this many pixels a step; its sprite is 24 x 24 with the origin in its middle
// and a body of kPlayerBody (0xRRGGBB) that no other art uses.
constexpr int32_t kPlayerSpeed = 3;
constexpr int32_t kPlayerSize = 24;
constexpr uint32_t kPlayerBody = 0xFFC828;
constexpr uint32_t kGemColour = 0x3CE6FF;  // the gems' face
constexpr uint32_t kBatColour = 0x963CC8;  // the bats' body

constexpr int32_t kTile = 32;  // tile and wall size
constexpr int32_t kColumns = kRoomWidth / kTile, kRows = kRoomHeight / kTile;

struct Cell {
    int32_t column, row;
};
// Where things are placed (top-left cells of the walls; the player's middle in pixels).
std::vector<Cell> Walls(int32_t room);
Cell PlayerStart(int32_t room);
std::vector<Cell> Crates(int32_t room);
// The third room: the fountain's place (its particles rise from there), the floor's cells and the
// falling crates' start (top-left pixels).
constexpr int32_t kFountainX = 160, kFountainY = 400;
std::vector<Cell> PhysicsFloor();
// The glide: a sequence that weaves the wisp's art, tinted (0xRRGGBB), down the room and fades
// it in and out over kGlideLength frames, looping; where its keyframes put it at a frame.
constexpr int32_t kGlideLength = 240, kGlideX = 330;
constexpr uint32_t kGlideTint = 0x60FF60;
constexpr int32_t kSeqGlide = 0;
// The effects room's tile layer is filtered by a vignette: each colour times
// 1 - kVignetteStrength * 2 * |p - (0.5, 0.5)|^2 at screen point p in 0..1.
constexpr double kVignetteStrength = 0.9;
struct GlidePoint {
    float x, y;
};
GlidePoint GlideAt(float frame);
std::vector<Cell> FallingBodies();
// The tile index of each cell of a room's tile layer (0: none), and the colour (0xAARRGGBB) of
// pixel (x, y) of tile `tile` in the generated tile sheet.
int32_t RoomTile(int32_t room, int32_t column, int32_t row);
uint32_t TilePixel(int32_t tile, int32_t x, int32_t y);

gamedata::GameDataWriter Game();

}  // namespace demo
