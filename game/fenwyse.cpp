// The fenwyse: axe carriers in all three ground variants. The walkers hide in the dark palace
// room 50 unless the lantern burns brightest; the stationary ones always carry the larger pickup.
#include "game/enemies.h"
#include "game_assets.h"

using namespace zsc;
using enemies::Start;
using enemies::Variant;

namespace {

constexpr double kWalking = 118, kAttack = 121, kThrowing = 126, kStanding = 122, kStationaryThrow = 124;
constexpr double kDarkRoom = 50;

void WalkerCreate(Frame& f, double hspd) {
    enemies::Create(f, Start{Variant::Walker, hspd, 1, -1});
    enemies::RollDrop(f);
    enemies::DarkRoom(f, kDarkRoom);
}

// The walking throwers start facing away from their walk: their first frame is drawn mirrored.
void WalkingThrowerCreate(Frame& f, double hspd) {
    enemies::Create(f, Start{Variant::WalkingThrower, hspd, hspd, -hspd, false});
    enemies::RollDrop(f);
    enemies::Throws(f, asset::obj_axe);
}

void StationaryCreate(Frame& f, double flipped) {
    enemies::Create(f, Start{Variant::Stationary, 0, 0, flipped});
    enemies::FixedDrop(f, asset::obj_rubie_5);
    enemies::Throws(f, asset::obj_axe);
}

}  // namespace

// ---- walkers ----

ZSC_EVENT(obj_fenwyse_r, Create, 0) {
    ZSC_LINE(1);
    WalkerCreate(*this, 1);
}
ZSC_EVENT(obj_fenwyse_l, Create, 0) {
    ZSC_LINE(1);
    WalkerCreate(*this, -1);
}
GAME_GROUND_BASIC_WALKER(obj_fenwyse_r, kWalking, kAttack)
GAME_GROUND_BASIC_WALKER(obj_fenwyse_l, kWalking, kAttack)

// ---- walking throwers ----

ZSC_EVENT(obj_fenwyse_walk_throw_r, Create, 0) {
    ZSC_LINE(1);
    WalkingThrowerCreate(*this, 1);
}
ZSC_EVENT(obj_fenwyse_walk_throw_l, Create, 0) {
    ZSC_LINE(1);
    WalkingThrowerCreate(*this, -1);
}

GAME_GROUND_WALKING_THROWER(obj_fenwyse_walk_throw_r, kWalking, kAttack, kThrowing)
GAME_GROUND_WALKING_THROWER(obj_fenwyse_walk_throw_l, kWalking, kAttack, kThrowing)

// ---- stationary throwers ----

ZSC_EVENT(obj_fenwyse_throw_stat_l, Create, 0) {
    ZSC_LINE(1);
    StationaryCreate(*this, -1);
}
ZSC_EVENT(obj_fenwyse_throw_stat_r, Create, 0) {
    ZSC_LINE(1);
    StationaryCreate(*this, 1);
}

#define GAME_FENWYSE_STATIONARY(object)                                  \
    GAME_GROUND_STATIONARY_EVENTS(object)                                \
    ZSC_EVENT(object, Step, 0) {                                         \
        ZSC_LINE(1);                                                     \
        script(zsc_Script_ai_stationary_ground_enemy);                   \
    }                                                                    \
    ZSC_EVENT(object, Other, 40) {                                       \
        ZSC_LINE(1);                                                     \
        enemies::LeaveLine(*this);                                       \
    }                                                                    \
    ZSC_EVENT(object, Draw, 0) {                                         \
        ZSC_LINE(1);                                                     \
        enemies::DrawStationary(*this, kStanding, kStationaryThrow);     \
    }
GAME_FENWYSE_STATIONARY(obj_fenwyse_throw_stat_l)
GAME_FENWYSE_STATIONARY(obj_fenwyse_throw_stat_r)
#undef GAME_FENWYSE_STATIONARY
