// The three witches of one fight: each throws a fireball at the player every 180 steps; the
// first walks back and forth (standing while it throws), the other two stand. One hit of the
// sword, a bomb in flight, a blast, the beam or the glove kills a witch; the shroud is blocked.
// No witch sets a flag: the game controller marks the fight won once none is left.
#include "game/boss_template.h"
#include "game/records.h"
#include "game/values.h"
#include "game_assets.h"

using namespace zsc;
using namespace game::records;
using namespace game::boss;
using game::Exists;

namespace {

constexpr double kCycle = 180, kPoseStart = 175, kThrow = 165, kPoseEnd = 160;

struct Witch {
    bool walks;  // the direction rule, the facing drawn by hspd, and `reversed` set in Create
    int32_t standSprite, throwSprite;
};
constexpr Witch kWitchA{
    .walks = true, .standSprite = asset::spr_witch_a_move, .throwSprite = asset::spr_witch_a_attack};
constexpr Witch kWitchB{
    .walks = false, .standSprite = asset::spr_witch_b_stand, .throwSprite = asset::spr_witch_b_attack};
constexpr Witch kWitchC{
    .walks = false, .standSprite = asset::spr_witch_c_stand, .throwSprite = asset::spr_witch_c_attack};

void WitchCreate(Frame& f, const Witch& w) {
    Inherit(f);
    f.self(v_image_speed) = 0.1;
    RemoveIfSet(f, g_witches_dead);
    f.self(v_attack_clock) = 300.0;
    f.self(v_displayClock) = 0.0;
    f.self(v_canDisplay) = true;
    f.self(v_can_count) = true;
    CommonValues(f, 1.0);
    if (w.walks) f.self(v_reversed) = false;
    f.self(v_pickup) = static_cast<double>(asset::par_collectable);
}

void WitchStep(Frame& f, const Witch& w) {
    if (w.walks)
        Direction(f, true);
    else
        f.self(v_hspd) = 0.0;
    // The throw timer: re-armed whenever it is not running; the pose and the fireball by its value.
    const auto timer = [&] { return f.self(v_alarm, 2).get(); };
    if (timer() <= 0) f.self(v_alarm, 2) = kCycle;
    if (timer() == RValue(kPoseStart)) f.self(v_throwing) = true;
    if (timer() == RValue(kThrow))
        Make(f, f.self(v_x).get(), f.self(v_y).get(), kThrowDepth,
             RValue(static_cast<double>(asset::obj_witch_fireball)));
    if (timer() == RValue(kPoseEnd)) f.self(v_throwing) = false;
    if (Exists(f, asset::obj_player)) TurnAtMarkers(f);
    // Every weapon that reaches it kills it, each on its own: two in one step leave two drops.
    // The contacts are taken before a kill removes it (a removed instance meets nothing).
    const bool sword = SwordHits(f), bomb = BombNear(f), blast = BlastMeets(f), beam = BeamNear(f);
    const bool glove = GloveNear(f), shroud = ShroudMeets(f);
    if (sword) Defeat(f, asset::obj_player_attack, false, nullptr);
    if (bomb) Defeat(f, -1, true, nullptr);
    if (blast) Defeat(f, -1, false, nullptr);
    if (beam) Defeat(f, -1, false, nullptr);
    if (glove) Defeat(f, asset::obj_player_power_glove_attack, false, nullptr);
    if (shroud) Block(f, asset::obj_shroud_throwable);
}

void WitchDraw(Frame& f, const Witch& w) {
    DrawSelf(f);
    if (SelfIs(f, v_throwing, RValue(true))) f.self(v_sprite_index) = static_cast<double>(w.throwSprite);
    if (SelfIs(f, v_throwing, RValue(false))) f.self(v_sprite_index) = static_cast<double>(w.standSprite);
    if (w.walks) FaceWalk(f);
}

// A witch: her Create, Step and Draw by her values, the bosses' small events, and Alarm 2 setting
// her count.
template <game::Name object, const Witch& witch>
struct WitchEvents : SmallEvents<object>, FlagAlarm<object, v_can_count> {
    WitchEvents() {
        game::AddEvent<object, "Create_0", WitchCreate, witch>();
        game::AddEvent<object, "Step_0", WitchStep, witch>();
        game::AddEvent<object, "Draw_0", WitchDraw, witch>();
    }
};
const WitchEvents<"obj_witch_a", kWitchA> witchA;
const WitchEvents<"obj_witch_b", kWitchB> witchB;
const WitchEvents<"obj_witch_c", kWitchC> witchC;

}  // namespace
