// The player character: a child of par_moveable, whose Begin Step samples the ground and whose
// End Step moves the player by the speeds this Step leaves. The Step is one straight sequence of
// blocks, each a routine below, run in full every step; each block reads what the blocks before
// it left. The player keeps no memory of key presses: a press no block can use is lost.
#include "game/player.h"
#include "game/records.h"
#include "game_assets.h"
#include "runtime/zsc.h"

using namespace zsc;
using namespace game::records;

ZSC_DECLARE_SCRIPT(approach);
ZSC_DECLARE_SCRIPT(scr_oob_fix);

namespace {

// Physics constants and state, in the order the Create sets them.
ZSC_DEFINE_VARIABLE(v_S_RUN_ACCEL, "S_RUN_ACCEL");
ZSC_DEFINE_VARIABLE(v_S_RUN_FRIC, "S_RUN_FRIC");
ZSC_DEFINE_VARIABLE(v_S_AIR_ACCEL, "S_AIR_ACCEL");
ZSC_DEFINE_VARIABLE(v_S_AIR_FRIC, "S_AIR_FRIC");
ZSC_DEFINE_VARIABLE(v_S_JUMP_SPEED, "S_JUMP_SPEED");
ZSC_DEFINE_VARIABLE(v_S_MAX_H, "S_MAX_H");
ZSC_DEFINE_VARIABLE(v_climbing, "climbing");
ZSC_DEFINE_VARIABLE(v_can_climb, "can_climb");
// Kept by the parent.
// Built-ins.
// Read on the moving platforms.

// The ladder column and the ladder blocker, level markers the game tests by number only.
constexpr int32_t kLadder = 140;
constexpr int32_t kLadderBlock = 141;
constexpr double kMaskDepth = -10;
constexpr double kClimbSpeed = 2;
constexpr double kJumpSpeed = -5;
// The deadly floor, and the marker in front of which no sword beam is fired.
constexpr int32_t kDeadlyFloor = 147;
constexpr int32_t kBeamBlocker = 479;
// The sword's hit boxes and beams, and the death puff, stand in front of the level.
constexpr double kAttackDepth = -200;
constexpr int32_t kSwingSteps = 9;
constexpr double kShieldReach = 13;
constexpr double kShieldDrop = 2;
constexpr double kStanceSteps = 5;

// The platforms the player rides, in the order they are tested (a later match wins).
constexpr int32_t kRideable[] = {asset::obj_pomberlin_a, asset::obj_pomberlin_b, asset::obj_pomberlin_c,
                                 asset::obj_pomberlin_d, asset::obj_pomberlin_e, asset::obj_pomberlin_f,
                                 asset::obj_pomberlin_g};

// The vertical speeds that snap to 0 on the ground.
constexpr double kSnapped[] = {-0.4, -0.3, -0.2, -0.1, 0.1, 0.2, 0.3, 0.4, 0.5};

// Whether the player's mask at (x, y + dy) meets an instance of the object.
bool Meets(Frame& f, int32_t object, double dy = 0) {
    return truth(f.call(f_place_meeting, f.self(v_x).get(), f.self(v_y) + RValue(dy), object));
}

RValue Approach(Frame& f, const RValue& value, const RValue& target, const RValue& step) {
    return f.script(zsc_Script_approach, value, target, step);
}

struct Rates {
    RValue accel, fric;
};

// Block 1: acceleration and friction for this step.
Rates StepRates(Frame& f) {
    if (truth(f.self(v_on_ground))) return {f.self(v_S_RUN_ACCEL).get(), f.self(v_S_RUN_FRIC).get()};
    return {f.self(v_S_AIR_ACCEL).get(), f.self(v_S_AIR_FRIC).get()};
}

// Block 2: the state of the start of this Step, for objects that read it without the player.
void MirrorState(Frame& f) {
    f.global(g_attack) = f.self(v_attack).get();
    f.global(g_crouch) = f.self(v_crouch).get();
    f.global(g_on_ladder) = f.self(v_on_ladder).get();
    f.global(g_climb_up) = f.self(v_climb_up).get();
    f.global(g_hspd) = f.self(v_hspd).get();
    f.global(g_vspd) = f.self(v_vspd).get();
    f.global(g_mc_clock) = f.self(v_mc_clock).get();
}

// Block 3: running. Reversing applies friction and acceleration in the same step; right wins
// when both directions are held.
void Running(Frame& f, const Rates& rates) {
    const RValue zero(0.0);
    if (truth(f.global(g_key_right))) {
        if (f.self(v_hspd) < zero) f.self(v_hspd) = Approach(f, f.self(v_hspd).get(), zero, rates.fric);
        f.self(v_hspd) = Approach(f, f.self(v_hspd).get(), f.self(v_S_MAX_H).get(), rates.accel);
    } else if (truth(f.global(g_key_left))) {
        if (f.self(v_hspd) > zero) f.self(v_hspd) = Approach(f, f.self(v_hspd).get(), zero, rates.fric);
        f.self(v_hspd) = Approach(f, f.self(v_hspd).get(), RValue(0.0) - f.self(v_S_MAX_H).get(), rates.accel);
    } else {
        f.self(v_hspd) = Approach(f, f.self(v_hspd).get(), zero, rates.fric);
    }
}

// Block 4: riding moving platforms. The slope flags and speed come from the first platform
// instance; the runner's motion carries the player by `hspeed` and `vspeed`.
void RidePlatform(Frame& f) {
    if (!truth(f.self(v_on_platform))) {
        f.self(v_vspeed) = 0.0;
        f.self(v_hspeed) = 0.0;
        return;
    }
    const RValue platform(static_cast<double>(asset::par_moving_platform));
    const RValue one(1.0);
    f.self(v_on_ground) = true;
    if (!truth(f.dot(platform, v_touching_slope))) {
        f.self(v_vspd) = 0.0;
        f.self(v_vspeed) = 0.0;
    }
    if (truth(f.dot(platform, v_touching_slope_left))) {
        if (f.dot(platform, v_hspd).get() == one)
            f.self(v_vspd) = 1.0;
        else
            f.self(v_vspeed) = -1.0;
    }
    if (truth(f.dot(platform, v_touching_slope_right))) {
        if (f.dot(platform, v_hspd).get() == one)
            f.self(v_vspeed) = -1.0;
        else
            f.self(v_vspd) = 1.0;
    }
    for (int32_t rideable : kRideable)
        if (Meets(f, rideable, 1)) f.self(v_hspeed) = f.dot(RValue(static_cast<double>(rideable)), v_hspd).get();
    if (truth(f.global(g_key_jump))) f.self(v_vspd) = f.self(v_S_JUMP_SPEED).get();
}

// Block 5: a jump from the ground, the snap of small vertical speeds, gravity in the air.
void JumpAndFall(Frame& f) {
    if (truth(f.self(v_on_ground))) {
        if (truth(f.global(g_key_jump))) f.self(v_vspd) = f.self(v_S_JUMP_SPEED).get();
        for (double snapped : kSnapped)
            if (f.self(v_vspd).get() == RValue(snapped)) f.self(v_vspd) = 0.0;
    } else {
        f.self(v_vspd) = Approach(f, f.self(v_vspd).get(), f.self(v_S_MAX_V).get(), f.self(v_S_GRAVITY).get());
    }
}

// Block 6: the movement lock of room changes, released once no screen fade exists (the step
// after: the lock still holds in the step the fade ends).
void MovementLock(Frame& f) {
    if (!truth(f.self(v_can_move))) f.self(v_hspd) = 0.0;
    if (!truth(f.call(f_instance_exists, asset::obj_fade))) f.self(v_can_move) = true;
}

void LetGoOfLadder(Frame& f) {
    f.self(v_on_ladder) = false;
    f.self(v_can_climb) = false;
    f.self(v_climbing) = false;
}

// Block 8: taking, climbing, leaving and jumping off ladders, and entering one from its top. A
// ladder is taken only after the player stood still in front of it.
void Ladders(Frame& f) {
    const RValue zero(0.0);
    if (truth(f.self(v_on_ladder))) {
        if (Meets(f, asset::obj_platform, 1)) {
            LetGoOfLadder(f);
            f.self(v_ladder_end) = false;
        }
        if (truth(f.global(g_key_jump))) {
            LetGoOfLadder(f);
            f.self(v_vspd) = f.self(v_S_JUMP_SPEED).get();
        }
    }
    // Walking off loses the grip.
    if (!Meets(f, asset::obj_ladder_end, 1) && f.self(v_hspd) != zero && !truth(f.self(v_on_ladder))) {
        f.self(v_can_climb) = false;
        f.self(v_climbing) = false;
    }
    if (!Meets(f, kLadderBlock)) {
        if (truth(f.self(v_can_climb)) && Meets(f, kLadder, 1)) {
            if (truth(f.self(v_on_ladder))) {
                f.self(v_hspd) = 0.0;
                if (!truth(f.global(g_key_down))) f.self(v_vspd) = 0.0;
                f.global(g_hurtClock) = 0.0;
            }
            if (truth(f.global(g_key_up))) {
                f.self(v_on_ladder) = true;
                if (Meets(f, kLadder)) {
                    f.self(v_vspd) = -kClimbSpeed;
                    f.self(v_climbing) = true;
                }
            }
            if (!Meets(f, asset::obj_platform, 1) && truth(f.global(g_key_down))) {
                f.self(v_on_ladder) = true;
                f.self(v_climbing) = true;
                f.self(v_vspd) = kClimbSpeed;
            }
            if (Meets(f, asset::obj_ladder_end, 1)) {
                f.self(v_ladder_end) = true;
                f.self(v_can_climb) = true;
            } else {
                f.self(v_ladder_end) = false;
            }
        }
        if (f.self(v_vspd) == zero && f.self(v_hspd) == zero) f.self(v_can_climb) = true;
    }
    // Off the ladder column.
    if (!Meets(f, kLadder)) {
        f.self(v_on_ladder) = false;
        f.self(v_ladder_end) = false;
        f.self(v_climbing) = false;
    }
    // Stepping off a ladder top.
    if (truth(f.self(v_ladder_end)) && !truth(f.self(v_on_ladder)) && !Meets(f, asset::obj_ladder_end, 1) &&
        !truth(f.global(g_key_down))) {
        f.self(v_ladder_end) = false;
        f.self(v_can_climb) = false;
    }
    // Entering from the top: the runner's motion takes the player down through the top.
    if (!Meets(f, kLadderBlock, 1) && truth(f.self(v_can_climb)) && !truth(f.self(v_on_ladder)) &&
        Meets(f, asset::obj_ladder_end, 1)) {
        if (truth(f.global(g_key_down))) {
            f.self(v_ladder_end) = true;
            f.self(v_can_climb) = true;
            f.self(v_on_ladder) = true;
            f.self(v_on_ground) = false;
            f.self(v_vspeed) = kClimbSpeed;
        } else if (truth(f.global(g_key_jump))) {
            f.self(v_can_climb) = false;
            f.self(v_vspd) = f.self(v_S_JUMP_SPEED).get();
        }
    }
}

// Block 17: a rope throw holds the player and forbids jumping; else the jump speed of the next
// step is the normal one.
void RopeThrowLock(Frame& f) {
    if (truth(f.self(v_rope_throw))) {
        f.global(g_hurtClock) = 0.0;
        f.self(v_hspd) = 0.0;
        f.self(v_S_JUMP_SPEED) = 0.0;
    } else {
        f.self(v_S_JUMP_SPEED) = kJumpSpeed;
    }
}

// Block 7: god mode keeps health full while a game runs.
void GodMode(Frame& f) {
    if (truth(f.call(f_instance_exists, asset::obj_controller)) && truth(f.global(g_health_toggle)))
        f.global(g_health_amt) = f.global(g_max_health).get();
}

// Whether the character's rope-throw pose shows (as last drawn).
bool ShowsRopeThrow(Frame& f, const game::PlayerLooks& looks) {
    return f.self(v_sprite_index) == RValue(static_cast<double>(looks.ropeThrow));
}

// Block 9: crouching, only standing still off a ladder; up or a jump stands up again. The run
// of the next step is capped at 1 while crouching.
void Crouching(Frame& f) {
    const RValue zero(0.0);
    if (!truth(f.self(v_crouch)) && f.self(v_vspd) == zero)
        if (!Meets(f, kLadder) && truth(f.global(g_key_down))) f.self(v_crouch) = true;
    if (truth(f.self(v_crouch)) && truth(f.global(g_key_up))) f.self(v_crouch) = false;
    if (f.self(v_vspd) < zero) f.self(v_crouch) = false;
    f.self(v_S_MAX_H) = truth(f.self(v_crouch)) ? 1.0 : 2.0;
}

// The swing's sound by sword: the beam swords sound their own swing while they fire.
RValue SwingSound(Frame& f) {
    const RValue sword = f.global(g_swordtype).get();
    const bool full = f.global(g_health_amt) == f.global(g_max_health).get();
    if (sword == RValue(0.0) || sword == RValue(1.0)) return RValue(static_cast<double>(asset::snd_swing));
    if (sword == RValue(2.0))
        return RValue(static_cast<double>(full ? asset::snd_beam_swing : asset::snd_swing));
    if (sword == RValue(3.0)) return RValue(static_cast<double>(asset::snd_beam_swing));
    return undefined();
}

// Block 10: an attack press starts a swing (or starts it again), unless a rope throw shows or
// the player climbs a rope; alarm 0 ends it.
void StartSwing(Frame& f) {
    const game::PlayerLooks* looks = game::LooksOf(f.global(g_character).get());
    if (looks == nullptr) return;
    if (!truth(f.global(g_key_attack)) || ShowsRopeThrow(f, *looks) || truth(f.self(v_climb_up))) return;
    const RValue sound = SwingSound(f);
    if (sound.Kind() != KIND_UNDEFINED) f.call(f_audio_play_sound, sound, 2.0, false);
    f.self(v_attacking) = true;
    f.self(v_attack) = true;
    f.self(v_alarm, 0) = static_cast<double>(kSwingSteps);
}

// Block 11: one hit box a step while the swing lasts; a swing stops the run.
void SwordBox(Frame& f) {
    if (!truth(f.self(v_attack))) return;
    f.call(f_instance_create_depth, f.self(v_x).get(), f.self(v_y).get(), kAttackDepth, asset::obj_player_attack);
    f.self(v_hspd) = 0.0;
}

// Block 20: the shield stands in front of a player at rest off a ladder.
void Shield(Frame& f) {
    if (truth(f.global(g_inven_open)) || truth(f.self(v_on_ladder)) || f.self(v_hspd) != RValue(0.0) ||
        truth(f.call(f_instance_exists, asset::obj_player_block_mask)))
        return;
    const RValue y = f.self(v_y) + RValue(kShieldDrop);
    if (f.global(g_flipped) == RValue(-1.0))
        f.call(f_instance_create_depth, f.self(v_x) - RValue(kShieldReach), y, kMaskDepth,
               asset::obj_player_block_mask);
    if (f.global(g_flipped) == RValue(1.0))
        f.call(f_instance_create_depth, f.self(v_x) + RValue(kShieldReach), y, kMaskDepth,
               asset::obj_player_block_mask);
}

// Block 21: a hit pushes the player back against its facing, one pixel a step, while hurtClock
// runs, and a short stance with the facing held follows.
void KnockBack(Frame& f) {
    const RValue zero(0.0);
    if (f.global(g_hurtClock) != zero) {
        f.self(v_stanceClock) = kStanceSteps;
        if (f.global(g_flipped) == RValue(-1.0)) {
            f.self(v_hspd) = 1.0;
            f.self(v_lastDir) = -1.0;
        }
        if (f.global(g_flipped) == RValue(1.0)) {
            f.self(v_hspd) = -1.0;
            f.self(v_lastDir) = 1.0;
        }
        if (truth(f.self(v_on_ground))) f.self(v_vspd) = 0.0;
        --f.global(g_hurtClock);
    }
    if (f.self(v_stanceClock) != zero) --f.self(v_stanceClock);
}

// Block 22: the deadly floor takes all health.
void DeadlyFloor(Frame& f) {
    if (Meets(f, kDeadlyFloor, 1)) f.global(g_health_amt) = 0.0;
}

// Block 23: at game over the player leaves a puff where it stood and is gone; the rest of this
// Step still runs on the destroyed instance.
void GameOver(Frame& f) {
    if (!truth(f.global(g_game_over))) return;
    f.call(f_instance_create_depth, f.self(v_x).get(), f.self(v_y).get(), kAttackDepth, asset::obj_enemy_destroyed);
    f.call(f_instance_destroy);
}

// Block 24: the two strongest swords fire a beam with the press: sword 2 at full health only,
// sword 3 always; never on a ladder, during a rope throw or climb, or with the blocker just
// to the right.
void SwordBeam(Frame& f) {
    const game::PlayerLooks* looks = game::LooksOf(f.global(g_character).get());
    if (looks == nullptr || ShowsRopeThrow(f, *looks) || truth(f.self(v_climb_up)) || truth(f.self(v_on_ladder)))
        return;
    if (truth(f.call(f_place_meeting, f.self(v_x) + RValue(5.0), f.self(v_y).get(), kBeamBlocker))) return;
    const RValue sword = f.global(g_swordtype).get();
    const bool fires = truth(f.global(g_key_attack)) &&
                       ((sword == RValue(2.0) && f.global(g_health_amt) == f.global(g_max_health).get()) ||
                        sword == RValue(3.0));
    if (!fires) return;
    const RValue zero(0.0);
    RValue y = f.self(v_y) - RValue(3.0);
    if (f.self(v_vspd) == zero) y = f.self(v_y) + RValue(truth(f.self(v_crouch)) ? 12.0 : 6.0);
    f.call(f_instance_create_depth, f.self(v_x).get(), y, kAttackDepth, asset::obj_magic_sword_hurt);
}

// The movement constants, set in this order.
struct Constant {
    const VariableRecord& variable;
    double value;
};
const Constant kMovement[] = {{v_S_GRAVITY, 0.3},    {v_S_RUN_ACCEL, 0.8},  {v_S_RUN_FRIC, 0.5},
                              {v_S_AIR_ACCEL, 0.4},  {v_S_AIR_FRIC, 0.2},   {v_S_JUMP_SPEED, -3.0},
                              {v_S_MAX_H, 2.0},      {v_S_MAX_V, 4.0},      {v_S_SLOPE_SLOW, 0.7}};

}  // namespace

ZSC_EVENT(obj_player, Create, 0) {
    ZSC_LINE(1);
    call(f_event_inherited);
    ZSC_LINE(2);
    call(f_instance_create_depth, self(v_x).get(), self(v_y).get(), kMaskDepth, asset::obj_player_mask);
    ZSC_LINE(4);
    for (const Constant& c : kMovement) self(c.variable) = c.value;
    ZSC_LINE(15);
    self(v_crouch) = false;
    global(g_crouch) = self(v_crouch).get();
    self(v_attack) = false;
    global(g_attack) = self(v_attack).get();
    self(v_attacking) = false;
    self(v_on_ladder) = false;
    global(g_on_ladder) = self(v_on_ladder).get();
    self(v_climbing) = false;
    self(v_ladder_end) = false;
    global(g_hurtClock) = 0.0;
    self(v_stanceClock) = 0.0;
    self(v_lastDir) = -1.0;
    self(v_rope_throw) = false;
    self(v_can_climb) = false;
    self(v_can_move) = true;
    self(v_climb_up) = false;
    global(g_climb_up) = self(v_climb_up).get();
    self(v_ropeClock) = 0.0;
    self(v_ropeClockOn) = true;
    self(v_crouch_check) = false;
    self(v_w_helmet_clock) = 0.0;
    self(v_mc_clock) = 0.0;
    global(g_mc_clock) = self(v_mc_clock).get();
    self(v_last_heatlh) = global(g_health_amt).get();
}

// The end of a swing or an item use.
ZSC_EVENT(obj_player, Alarm, 0) {
    ZSC_LINE(1);
    self(v_attack) = false;
    self(v_attacking) = false;
    global(g_lamp_use) = false;
    global(g_bell_use) = false;
}

ZSC_EVENT(obj_player, Step, 0) {
    ZSC_LINE(1);
    const Rates rates = StepRates(*this);
    ZSC_LINE(10);
    MirrorState(*this);
    ZSC_LINE(20);
    Running(*this, rates);
    ZSC_LINE(40);
    RidePlatform(*this);
    ZSC_LINE(70);
    JumpAndFall(*this);
    ZSC_LINE(90);
    MovementLock(*this);
    ZSC_LINE(95);
    GodMode(*this);
    ZSC_LINE(100);
    Ladders(*this);
    ZSC_LINE(200);
    if (!truth(self(v_climbing))) {
        Crouching(*this);
        StartSwing(*this);
    }
    ZSC_LINE(230);
    SwordBox(*this);
    ZSC_LINE(240);
    game::InventoryAndHints(*this);
    game::CrouchCheck(*this);
    game::UseItem(*this);
    ZSC_LINE(280);
    game::CapeFlight(*this);
    game::CloakHold(*this);
    ZSC_LINE(300);
    RopeThrowLock(*this);
    ZSC_LINE(320);
    game::RopeClimb(*this);
    game::RopeClock(*this);
    ZSC_LINE(400);
    Shield(*this);
    ZSC_LINE(410);
    KnockBack(*this);
    ZSC_LINE(430);
    DeadlyFloor(*this);
    ZSC_LINE(440);
    GameOver(*this);
    ZSC_LINE(450);
    SwordBeam(*this);
}

// A blocked sideways move.
ZSC_EVENT(obj_player, Other, 10) {
    ZSC_LINE(1);
    self(v_hspd) = 0.0;
}

// A blocked vertical move.
ZSC_EVENT(obj_player, Other, 11) {
    ZSC_LINE(1);
    self(v_vspd) = 0.0;
}

// Out of the room's bounds: back to the world map.
ZSC_EVENT(obj_player, Other, 0) {
    ZSC_LINE(1);
    script(zsc_Script_scr_oob_fix);
}
