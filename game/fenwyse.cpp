// The fenwyse: axe carriers in all three ground variants. The walkers hide in the dark palace
// room 50 unless the lantern burns brightest; the stationary ones always carry the larger pickup.
#include "game/enemies.h"
#include "game_assets.h"

using namespace zsc;
using enemies::Start;
using enemies::Variant;

namespace {

constexpr enemies::WalkerLook kWalker{.walking = 118, .attack = 121};
constexpr enemies::ThrowerLook kWalkingThrower{.walking = 118, .attack = 121, .throwing = 126};
constexpr enemies::StationaryLook kStationary{.standing = 122, .throwing = 124};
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
const enemies::BasicWalker<"obj_fenwyse_r", kWalker> fenwyseRight;
const enemies::BasicWalker<"obj_fenwyse_l", kWalker> fenwyseLeft;

// ---- walking throwers ----

ZSC_EVENT(obj_fenwyse_walk_throw_r, Create, 0) {
    ZSC_LINE(1);
    WalkingThrowerCreate(*this, 1);
}
ZSC_EVENT(obj_fenwyse_walk_throw_l, Create, 0) {
    ZSC_LINE(1);
    WalkingThrowerCreate(*this, -1);
}

const enemies::WalkingThrower<"obj_fenwyse_walk_throw_r", kWalkingThrower> fenwyseWalkingThrowerRight;
const enemies::WalkingThrower<"obj_fenwyse_walk_throw_l", kWalkingThrower> fenwyseWalkingThrowerLeft;

// ---- stationary throwers ----

ZSC_EVENT(obj_fenwyse_throw_stat_l, Create, 0) {
    ZSC_LINE(1);
    StationaryCreate(*this, -1);
}
ZSC_EVENT(obj_fenwyse_throw_stat_r, Create, 0) {
    ZSC_LINE(1);
    StationaryCreate(*this, 1);
}

// The behaviour script steps them, and leaving the view breaks their line of throw.
template <game::Name object>
struct FenwyseStationary : enemies::StationaryThrower<object, kStationary> {
    FenwyseStationary() {
        game::AddEvent<object, "Step_0", enemies::StationaryStep>();
        game::AddEvent<object, "Other_40", enemies::LeaveLine>();
    }
};
const FenwyseStationary<"obj_fenwyse_throw_stat_l"> fenwyseStationaryLeft;
const FenwyseStationary<"obj_fenwyse_throw_stat_r"> fenwyseStationaryRight;
