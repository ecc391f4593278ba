// The two wizards that watch the player along level lines and guard a key: Thraxivar, the
// villain of the palace, and Quelmancer of the lake. Both move one pixel a step, turn at markers
// and walls, pause 120 of every 560 steps and throw fire; the sword, the beam, the blast, a bomb
// (set off when it flies against them) and the shroud are blocked. Each has one point of health
// that only one thing takes: the thrown wand for Thraxivar, its own fire turned back by the
// reflecting shield for Quelmancer. A beaten wizard leaves its key (once), waits for every death
// puff to end, then leaves its own puff and sets its saved flag; it never returns.
//
// Thraxivar walks under gravity and throws up to three fires 20 steps apart in each 300-step
// cycle, outside pauses; without the brightest lantern when it appears it stays unseen for the
// whole fight. Quelmancer keeps its height and throws one fire every 180 steps, pauses or not.
#include "game/boss_template.h"
#include "game/records.h"
#include "game/values.h"
#include "game_assets.h"

using namespace zsc;
using namespace game::records;
using namespace game::boss;
using game::Exists;

namespace {

constexpr double kHitWindow = 20, kHurtPriority = 1, kSight = 384;
constexpr double kPause = 120, kPauseCycle = 560;

RValue Obj(int32_t object) { return RValue(static_cast<double>(object)); }
RValue X(const Frame& f) { return f.self(v_x).get(); }
RValue Y(const Frame& f) { return f.self(v_y).get(); }

struct Wizard {
    const VariableRecord& flag;
    int32_t key;
    double keyDepth;
    int32_t fire, move, attack, pause;
};
const Wizard kThraxivar{.flag = g_thraxivar_dead,
                        .key = asset::obj_key_maldoviq_palace_map9,
                        .keyDepth = -205,
                        .fire = asset::obj_thraxivar_fire,
                        .move = asset::spr_thraxivar_move,
                        .attack = asset::spr_thraxivar_attack,
                        .pause = asset::spr_thraxivar_pause};
const Wizard kQuelmancer{.flag = g_quelmancer_dead,
                         .key = asset::obj_key_lumarec_lake_map10,
                         .keyDepth = -500,
                         .fire = asset::obj_quelmancer_fire,
                         .move = asset::spr_quelmancer_move,
                         .attack = asset::spr_quelmancer_attack,
                         .pause = asset::spr_quelmancer_pause};

void WizardCreate(Frame& f, const Wizard& w) {
    Inherit(f);
    RemoveIfSet(f, w.flag);
    f.self(v_image_speed) = 0.05;
    f.self(v_hit_clock) = 0.0;
    f.self(v_boss_health) = 1.0;
    f.self(v_displayClock) = 0.0;
    CommonValues(f, 1.0);
    f.self(v_on_left) = false;
    f.self(v_on_right) = false;
}

// The defeat: the key unless one lies there already; then, once no death puff is left, the puff,
// the saved flag and the end. Until then the wizard goes on acting. True when it has ended.
bool Beaten(Frame& f, const Wizard& w) {
    if (f.self(v_boss_health) > RValue(0.0)) return false;
    if (!Exists(f, w.key)) Make(f, X(f), Y(f), w.keyDepth, Obj(w.key));
    if (Exists(f, asset::obj_enemy_destroyed)) return false;
    Make(f, X(f), Y(f), kPuffDepth, Obj(asset::obj_enemy_destroyed));
    f.global(w.flag) = true;
    f.call(f_instance_destroy);
    return true;
}

// Whether the player's body box lies on each level line of 384 pixels from the wizard to the
// height `y`; both flags are written every time.
void SightFlags(Frame& f, const RValue& y) {
    const RValue x = X(f), mask = Obj(asset::obj_player_mask);
    f.self(v_on_left) = truth(f.call(f_collision_line, x, Y(f), x - RValue(kSight), y, mask, false, true));
    f.self(v_on_right) = truth(f.call(f_collision_line, x, Y(f), x + RValue(kSight), y, mask, false, true));
}

void StandWhilePaused(Frame& f, const Wizard& w) {
    if (SelfIs(f, v_sprite_index, Obj(w.pause))) f.self(v_hspd) = 0.0;
}

void FaceFire(Frame& f, const Wizard& w) {
    if (SelfIs(f, v_sprite_index, Obj(w.attack)) && Exists(f, w.fire)) FaceProjectile(f, w.fire);
}

// The one thing that hurts it, at that thing's position.
void TakeHit(Frame& f, int32_t by) {
    const RValue at = Obj(by);
    Make(f, f.dot(at, v_x).get(), f.dot(at, v_y).get(), kSparkDepth, Obj(asset::obj_hurt));
    PlayUnlessPlaying(f, kHurtSound, kHurtPriority);
    if (f.self(v_boss_health) >= RValue(0.0)) {
        f.self(v_hit_clock) = kHitWindow;
        f.self(v_boss_health) -= RValue(1.0);
    }
}

// What meets the wizard, taken where it stands before its defeat can remove it.
struct Contacts {
    bool sword, beam, blast, bomb, shroud, wand, fire;
};
Contacts TakeContacts(const Frame& f, const Wizard& w) {
    return {SwordHits(f),
            BeamMeets(f),
            BlastMeets(f),
            BombTouches(f),
            ShroudMeets(f),
            Meets(f, asset::obj_wand_of_brellin_throwable),
            Meets(f, w.fire)};
}

void WizardDraw(Frame& f, const Wizard& w) {
    DrawSelf(f);
    int32_t sprite = w.pause;
    if (SelfIs(f, v_throwing, RValue(true)))
        sprite = w.attack;
    else if (SelfIs(f, v_displayClock, RValue(0.0)))
        sprite = w.move;
    f.self(v_sprite_index) = Obj(sprite);
    if (SelfIs(f, v_throwing, RValue(false))) FaceWalk(f);
}

}  // namespace

// ---- Thraxivar --------------------------------------------------------------------------------

ZSC_EVENT(obj_thraxivar, Create, 0) {
    ZSC_LINE(1);
    WizardCreate(*this, kThraxivar);
    self(v_attack_clock) = 300.0;
    self(v_canDisplay) = 0.0;
    self(v_can_count) = true;
    ZSC_LINE(4);
    // Seen or not for the whole fight, by the lantern it meets.
    self(v_image_alpha) = GlobalIs(*this, g_lanterntype, RValue(3.0)) ? 1.0 : 0.0;
}

ZSC_EVENT(obj_thraxivar, Step, 0) {
    ZSC_LINE(1);
    Direction(*this, true);
    Fall(*this);
    if (!SelfIs(*this, v_hit_clock, RValue(0.0))) self(v_hit_clock) -= RValue(1.0);
    if (!SelfIs(*this, v_attack_clock, RValue(0.0))) self(v_attack_clock) -= RValue(1.0);
    const Contacts c = TakeContacts(*this, kThraxivar);
    ZSC_LINE(4);
    const bool ended = Beaten(*this, kThraxivar);
    ZSC_LINE(5);
    if (!ended && Exists(*this, asset::obj_player) && Exists(*this, asset::obj_player_mask))
        SightFlags(*this, dot(Obj(asset::obj_player_mask), v_y).get());
    ZSC_LINE(6);
    PauseCycle(*this, kPause, kPauseCycle);
    StandWhilePaused(*this, kThraxivar);
    ZSC_LINE(8);
    const auto clock = [&] { return self(v_attack_clock).get(); };
    if (clock() == RValue(0.0)) {
        self(v_throwing) = false;
        self(v_attack_clock) = 300.0;
    }
    if (SelfIs(*this, v_displayClock, RValue(0.0)))
        for (double at : {128.0, 108.0, 88.0})
            if (clock() == RValue(at)) {
                self(v_throwing) = true;
                Make(*this, X(*this), Y(*this) - RValue(8.0), kThrowDepth, Obj(asset::obj_thraxivar_fire));
            }
    if (clock() == RValue(70.0)) self(v_throwing) = false;
    FaceFire(*this, kThraxivar);
    ZSC_LINE(12);
    if (Exists(*this, asset::obj_player)) {
        TurnAtMarkers(*this);
        if (c.sword) Block(*this, asset::obj_player_attack);
        if (c.beam) Block(*this, kBeam);
        if (SelfIs(*this, v_hit_clock, RValue(0.0)) && c.wand) TakeHit(*this, asset::obj_wand_of_brellin_throwable);
    }
    ZSC_LINE(13);
    if (c.blast) Block(*this, asset::obj_bomb_radius);
    if (c.bomb) {
        global(g_bomb_countdown) = 0.0;
        Block(*this, asset::obj_item_bomb);
    }
    if (c.shroud) Block(*this, asset::obj_shroud_throwable);
}

const DrawnBoss<"obj_thraxivar", WizardDraw, kThraxivar> thraxivarLook;

// ---- Quelmancer -------------------------------------------------------------------------------

ZSC_EVENT(obj_quelmancer, Create, 0) {
    ZSC_LINE(1);
    WizardCreate(*this, kQuelmancer);
    self(v_alarm, 2) = 300.0;
    self(v_canDisplay) = 240.0;
    self(v_can_count) = false;
}

ZSC_EVENT(obj_quelmancer, Step, 0) {
    ZSC_LINE(1);
    Direction(*this, true);
    if (!SelfIs(*this, v_hit_clock, RValue(0.0))) self(v_hit_clock) -= RValue(1.0);
    const Contacts c = TakeContacts(*this, kQuelmancer);
    ZSC_LINE(3);
    const bool ended = Beaten(*this, kQuelmancer);
    ZSC_LINE(4);
    if (!ended && Exists(*this, asset::obj_player)) SightFlags(*this, Y(*this));
    ZSC_LINE(5);
    PauseCycle(*this, kPause, kPauseCycle);
    StandWhilePaused(*this, kQuelmancer);
    ZSC_LINE(7);
    const auto timer = [&] { return self(v_alarm, 2).get(); };
    if (timer() <= 0) self(v_alarm, 2) = 180.0;
    // A pause keeps only this switch from posing; the alarm poses and the fire leaves regardless.
    if (SelfIs(*this, v_displayClock, RValue(0.0)) && timer() == RValue(140.0)) self(v_throwing) = true;
    if (timer() == RValue(140.0))
        Make(*this, X(*this), Y(*this) - RValue(8.0), kThrowDepth, Obj(asset::obj_quelmancer_fire));
    FaceFire(*this, kQuelmancer);
    if (timer() <= 135) self(v_throwing) = false;
    ZSC_LINE(12);
    if (Exists(*this, asset::obj_player)) {
        TurnAtMarkers(*this);
        if (c.sword) Block(*this, asset::obj_player_attack);
        if (c.beam) Block(*this, kBeam);
        // Only its own fire turned back hurts it; it sees the fire before the fire's own Step
        // removes it there.
        if (SelfIs(*this, v_hit_clock, RValue(0.0)) && Exists(*this, asset::obj_quelmancer_fire) &&
            Is(dot(Obj(asset::obj_quelmancer_fire), v_reversed).get(), RValue(true)) && c.fire)
            TakeHit(*this, asset::obj_quelmancer_fire);
    }
    ZSC_LINE(13);
    if (c.blast) Block(*this, asset::obj_bomb_radius);
    if (c.bomb) {
        Block(*this, asset::obj_item_bomb);
        global(g_bomb_countdown) = 0.0;
    }
    if (c.shroud) Block(*this, asset::obj_shroud_throwable);
}

const DrawnBoss<"obj_quelmancer", WizardDraw, kQuelmancer> quelmancerLook;
const FlagAlarm<"obj_quelmancer", v_throwing> quelmancerThrowAlarm;
