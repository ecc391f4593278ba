// The tesmulan: boomerang throwers in all three ground variants. The stationary ones stand in the
// dark palace rooms 48 and 52 and show there only while the lantern burns brightest; the
// left-facing one looks at the lantern again every step in room 48.
#include "game/enemies.h"
#include "game_assets.h"

using namespace zsc;
using enemies::Variant;

namespace {

constexpr enemies::WalkerLook kWalker{.walking = asset::spr_tesmulan_walk, .attack = asset::spr_tesmulan_attack};
// No contact-attack look: the throwing or the walking sprite only.
constexpr enemies::ThrowerLook kWalkingThrower{
    .walking = asset::spr_tesmulan_thrower_walk, .attack = -1, .throwing = asset::spr_tesmulan_thrower_throw};
constexpr enemies::StationaryLook kStationary{.standing = asset::spr_tesmulan_stand,
                                              .throwing = asset::spr_tesmulan_throw};
constexpr double kDarkRoomA = asset::maldoviq_palace_map3, kDarkRoomB = asset::maldoviq_palace_map7;

void WalkerCreate(Frame& f, double hspd) {
    enemies::Create(f, {.variant = Variant::Walker, .hspd = hspd, .phspd = 1, .flipped = -1});
    enemies::RollDrop(f);
}

void WalkingThrowerCreate(Frame& f, double hspd) {
    enemies::Create(
        f, {.variant = Variant::WalkingThrower, .hspd = hspd, .phspd = hspd, .flipped = hspd, .throwingEarly = true});
    enemies::RollDrop(f);
    enemies::Throws(f, asset::obj_boomerang);
}

void StationaryCreate(Frame& f, double flipped) {
    enemies::Create(f, {.variant = Variant::Stationary, .hspd = 0, .phspd = 0, .flipped = flipped});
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
