// The demo game: four rooms on a generated tile layer, a player steered by the arrow keys or the
// first pad's left stick who is stopped by walls, collects gems and pushes crates, bats flying on
// their own speed, wisps following a path, a wave-shaded title drawn from a surface, text in the
// built-in font and in DejaVu Sans, a chime at every room start over a looping tune, and the
// debug overlay on the D key; the third room has a particle fountain, effect bursts and crates
// falling onto a floor under physics; the fourth a skeletal character (below). Its compiled events (demo_code.cpp) are linked into the runner;
// this describes the game data that names them. All art and sound is generated here.
//
// The game reads these command-line parameters:
//   -demo-steps N            ends the game (game_end) after N steps; without it the game runs
//                            until the window is closed
//   -demo-room-steps N       goes to the next of the four rooms every N steps (default 600)
//   -demo-screenshot FILE    saves the frame of step -demo-screenshot-step (default 90) to FILE
//                            with screen_save, then ends the game
//   -demo-screenshot-step N  the step whose frame -demo-screenshot saves
//   -demo-trace              writes a "demo: " line for every event of the controller
// Keys: the arrows move the player, Space goes to the next room, D shows or hides the debug
// overlay; in the fourth room S switches the hero's skin and the mouse is what its hand reaches for.
#pragma once

#include <cstdint>
#include <string>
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
constexpr int32_t kObjHero = 10;     // the fourth room's skeletal character
constexpr int32_t kObjOrb = 11;      // rolls to and fro through the hero's knees
constexpr int32_t kSndChime = 0;   // snd_demo_chime, played at every room start
constexpr int32_t kSndLoop = 1;    // snd_demo_loop, looped from the game's start
constexpr int32_t kSndPickup = 2;  // snd_demo_pickup, when a gem is collected
constexpr int32_t kSndStep = 3;    // snd_demo_step, the hero's footsteps (its walk's "footstep" events)
constexpr int32_t kPathLoop = 0;
constexpr int32_t kShaderWave = 0;
constexpr int32_t kRoomStart = 0;
constexpr int32_t kRoomSecond = 1;
constexpr int32_t kRoomFx = 2;  // particles, effect bursts and physics crates
constexpr int32_t kRoomSkeleton = 3;  // the skeletal hero
constexpr int32_t kRoomWidth = 640;
constexpr int32_t kRoomHeight = 480;

// The tones: the chime's pitch and the loop's four notes (one each half second).
constexpr double kChimeHz = 660.0;
constexpr double kPickupHz = 1320.0;
constexpr double kStepHz = 990.0;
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

// ---- The fourth room: a skeletal hero --------------------------------------------------------------
//
// The hero is a skeleton of our own (its JSON and atlas made here, in the skeletal kit's 4.0
// forms, its atlas page drawn here): legs, a back arm, torso and head, and a front arm of two bones
// whose hand an IK constraint holds on the "reach" target bone, which the hero's code puts at the
// mouse. It walks to and fro between kHeroLeft and kHeroRight, and at each end its walk mixes
// into its idle over kWalkToIdle seconds, then back. Its chest emblem is a striped square clipped
// to an octagon; S switches its skin between "plain" and "armour"; the walk's "footstep" events
// play snd_demo_step; an orb rolls through its knees, and while it meets the hero's bounding
// polygon the torso is tinted kHeroHitTint.
constexpr int32_t kHeroY = 400;                        // the feet
constexpr int32_t kHeroStartX = 240, kHeroLeft = 180, kHeroRight = 460;
constexpr double kHeroSpeed = 1.5;                     // pixels a step while walking
constexpr int32_t kHeroIdleSteps = 150;                // steps at each end
constexpr double kWalkToIdle = 0.4, kIdleToWalk = 0.2;  // the mixes' seconds
constexpr int32_t kHeroHip = 60;                       // the hip bone's height above the feet
constexpr int32_t kLegLength = 60;
constexpr int32_t kArmLength = 30;                      // each of the front arm's two bones
constexpr int32_t kShoulder = 48;                       // along the torso from the hip
constexpr int32_t kShoulderSpread = 10;                 // the front shoulder ahead of the middle, the back one behind
constexpr int32_t kChest = 30, kEmblemRadius = 12;      // the emblem's octagon on the torso
// The walk (1 s, looping) swings the front leg between these angles from its setup (straight
// down): +kWalkSwing at 0 s and 1 s, -kWalkSwing at 0.5 s, linearly; the back leg the other way.
// The idle (2 s) holds both legs at 0. The walk's footsteps are at 0.25 s and 0.75 s.
constexpr double kWalkSwing = 30.0;
// The front leg's angle (degrees from straight down, counter-clockwise on the screen for an
// unflipped hero) at a time of the walk.
double WalkLegAngle(double seconds);
// The hero's bounding polygon, in pixels from its feet (x to the hero's front, y up the screen).
struct HeroPoint {
    float x, y;
};
std::vector<HeroPoint> HeroPolygon();
// The orb: a 20 x 20 disk rolling kOrbSpeed pixels a step between x 40 and 600, its middle
// kOrbHeight above the hero's feet.
constexpr int32_t kOrbSize = 20, kOrbHeight = 30;
constexpr double kOrbSpeed = 4;
// The hero's skeleton JSON and atlas texts, and its atlas page as a PNG file ("hero.png").
std::string HeroJson();
std::string HeroAtlas();
std::vector<uint8_t> HeroPagePng();
// Colours (0xRRGGBB) no other art of the demo uses.
constexpr uint32_t kHeroLeg = 0x3C50A0, kHeroTorso = 0xDCDCE6, kHeroArmour = 0xA8B4C0, kHeroSkin = 0xF0C8A0,
                   kHeroHand = 0xE05A28, kHeroStripe = 0xF0E040, kOrbColour = 0xD23C8C;
constexpr uint32_t kHeroHitTint = 0xFF5050;  // as the torso is multiplied: red kept, green and blue dimmed

gamedata::GameDataWriter Game();

}  // namespace demo
