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

// ---- walkers and walking throwers: their Create walks their way ----

namespace {

const enemies::WalkingKinds<"obj_fenwyse", kWalker, WalkerCreate, kWalkingThrower, WalkingThrowerCreate> fenwyseWalkers;

}  // namespace

// ---- stationary throwers: they face their way; the behaviour script steps them, and leaving
// the view breaks their line of throw ----

namespace {

template <game::Name object, const double& facing>
struct Stationary : enemies::StationaryThrower<object, kStationary> {
    Stationary() {
        game::AddEvent<object, "Create_0", StationaryCreate, facing>();
        game::AddEvent<object, "Step_0", enemies::StationaryStep>();
        game::AddEvent<object, "Other_40", enemies::LeaveLine>();
    }
};
const Stationary<"obj_fenwyse_throw_stat_l", enemies::kLeftward> fenwyseStationaryLeft;
const Stationary<"obj_fenwyse_throw_stat_r", enemies::kRightward> fenwyseStationaryRight;

}  // namespace
