// The tesmulan: boomerang throwers in all three ground variants. The stationary ones stand in the
// dark palace rooms 48 and 52 and show there only while the lantern burns brightest; the
// left-facing one looks at the lantern again every step in room 48.
#include "game/enemies.h"
#include "game_assets.h"

using namespace zsc;
using enemies::Start;
using enemies::Variant;

namespace {

constexpr enemies::WalkerLook kWalker{.walking = 107, .attack = 98};
// No contact-attack look: the throwing or the walking sprite only.
constexpr enemies::ThrowerLook kWalkingThrower{.walking = 104, .attack = -1, .throwing = 106};
constexpr enemies::StationaryLook kStationary{.standing = 99, .throwing = 100};
constexpr double kDarkRoomA = 48, kDarkRoomB = 52;

void WalkerCreate(Frame& f, double hspd) {
    enemies::Create(f, Start{Variant::Walker, hspd, 1, -1});
    enemies::RollDrop(f);
}

void WalkingThrowerCreate(Frame& f, double hspd) {
    enemies::Create(f, Start{Variant::WalkingThrower, hspd, hspd, hspd, true});
    enemies::RollDrop(f);
    enemies::Throws(f, asset::obj_boomerang);
}

void StationaryCreate(Frame& f, double flipped) {
    enemies::Create(f, Start{Variant::Stationary, 0, 0, flipped});
    enemies::RollDrop(f);
    enemies::Throws(f, asset::obj_boomerang);
}

}  // namespace

// ---- walkers and walking throwers: their Create walks their way ----

namespace {

const enemies::WalkingKinds<"obj_tesmulan", kWalker, WalkerCreate, kWalkingThrower, WalkingThrowerCreate>
    tesmulanWalkers;

}  // namespace

// ---- stationary throwers (no Outside View event: they keep the line they saw last) ----

ZSC_EVENT(obj_tesmulan_throw_stat_l, Create, 0) {
    ZSC_LINE(1);
    StationaryCreate(*this, -1);
    enemies::DarkRoom(*this, kDarkRoomA);
    enemies::DarkRoom(*this, kDarkRoomB);
}
ZSC_EVENT(obj_tesmulan_throw_stat_r, Create, 0) {
    ZSC_LINE(1);
    StationaryCreate(*this, 1);
    enemies::DarkRoom(*this, kDarkRoomB);
}
ZSC_EVENT(obj_tesmulan_throw_stat_l, Step, 0) {
    ZSC_LINE(1);
    script(zsc_Script_ai_stationary_ground_enemy);
    ZSC_LINE(2);
    enemies::DarkRoom(*this, kDarkRoomA);
}
ZSC_EVENT(obj_tesmulan_throw_stat_r, Step, 0) {
    ZSC_LINE(1);
    enemies::StationaryStep(*this);
}

const enemies::StationaryThrower<"obj_tesmulan_throw_stat_l", kStationary> tesmulanStationaryLeft;
const enemies::StationaryThrower<"obj_tesmulan_throw_stat_r", kStationary> tesmulanStationaryRight;
