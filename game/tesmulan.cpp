// The tesmulan: boomerang throwers in all three ground variants. The stationary ones stand in the
// dark palace rooms 48 and 52 and show there only while the lantern burns brightest; the
// left-facing one looks at the lantern again every step in room 48.
#include "game/enemies.h"
#include "game_assets.h"

using namespace zsc;
using enemies::Start;
using enemies::Variant;

namespace {

constexpr double kWalking = 107, kAttack = 98, kThrowerWalking = 104, kThrowing = 106, kStanding = 99,
                 kStationaryThrow = 100;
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

// ---- walkers ----

ZSC_EVENT(obj_tesmulan_r, Create, 0) {
    ZSC_LINE(1);
    WalkerCreate(*this, 1);
}
ZSC_EVENT(obj_tesmulan_l, Create, 0) {
    ZSC_LINE(1);
    WalkerCreate(*this, -1);
}

GAME_GROUND_BASIC_WALKER(obj_tesmulan_r, kWalking, kAttack)
GAME_GROUND_BASIC_WALKER(obj_tesmulan_l, kWalking, kAttack)

// ---- walking throwers ----

ZSC_EVENT(obj_tesmulan_walk_throw_r, Create, 0) {
    ZSC_LINE(1);
    WalkingThrowerCreate(*this, 1);
}
ZSC_EVENT(obj_tesmulan_walk_throw_l, Create, 0) {
    ZSC_LINE(1);
    WalkingThrowerCreate(*this, -1);
}

// No contact-attack look: the throwing or the walking sprite only.
GAME_GROUND_WALKING_THROWER(obj_tesmulan_walk_throw_r, kThrowerWalking, -1, kThrowing)
GAME_GROUND_WALKING_THROWER(obj_tesmulan_walk_throw_l, kThrowerWalking, -1, kThrowing)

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
    script(zsc_Script_ai_stationary_ground_enemy);
}

#define GAME_TESMULAN_STATIONARY(object)                                 \
    GAME_GROUND_STATIONARY_EVENTS(object)                                \
    ZSC_EVENT(object, Draw, 0) {                                         \
        ZSC_LINE(1);                                                     \
        enemies::DrawStationary(*this, kStanding, kStationaryThrow);     \
    }
GAME_TESMULAN_STATIONARY(obj_tesmulan_throw_stat_l)
GAME_TESMULAN_STATIONARY(obj_tesmulan_throw_stat_r)
#undef GAME_TESMULAN_STATIONARY
