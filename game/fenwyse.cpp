// The fenwyse: axe carriers in all three ground variants. The walkers hide in the dark palace
// room 50 unless the lantern burns brightest; the stationary ones always carry the larger pickup.
#include "game/enemies.h"
#include "game_assets.h"

using namespace zsc;
using enemies::Variant;

namespace {

constexpr enemies::WalkerLook kWalker{.walking = asset::spr_fenwyse_walk, .attack = asset::spr_fenwyse_attack};
constexpr enemies::ThrowerLook kWalkingThrower{.walking = asset::spr_fenwyse_walk,
                                               .attack = asset::spr_fenwyse_attack,
                                               .throwing = asset::spr_fenwyse_thrower_throw};
constexpr enemies::StationaryLook kStationary{.standing = asset::spr_fenwyse_stand,
                                              .throwing = asset::spr_fenwyse_throw};
constexpr double kDarkRoom = asset::maldoviq_palace_map5;

void WalkerCreate(Frame& f, double hspd) {
    enemies::Create(f, {.variant = Variant::Walker, .hspd = hspd, .phspd = 1, .flipped = -1});
    enemies::RollDrop(f);
    enemies::DarkRoom(f, kDarkRoom);
}

// The walking throwers start facing away from their walk: their first frame is drawn mirrored.
void WalkingThrowerCreate(Frame& f, double hspd) {
    enemies::Create(
        f, {.variant = Variant::WalkingThrower, .hspd = hspd, .phspd = hspd, .flipped = -hspd, .throwingEarly = false});
    enemies::RollDrop(f);
    enemies::Throws(f, asset::obj_axe);
}

void StationaryCreate(Frame& f, double flipped) {
    enemies::Create(f, {.variant = Variant::Stationary, .hspd = 0, .phspd = 0, .flipped = flipped});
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
