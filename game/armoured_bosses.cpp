// The two walkers that strike by touch: Varkhelm, the armoured knight, and Sethrawn, the mummy.
// Both walk one pixel a step under gravity, turn at markers and walls, pause at creation and
// then every 480 steps, and a touch on a player who is not attacking empties the player's health.
// Every weapon is blocked but each one's weakness: the glove within 60 pixels defeats Varkhelm,
// a thrown shroud touching it defeats Sethrawn. Each sets its saved flag and never returns.
#include "game/boss_template.h"
#include "game/records.h"
#include "game/values.h"
#include "game_assets.h"

using namespace zsc;
using namespace game::records;
using namespace game::boss;
using game::Exists;

namespace {

constexpr double kPoseSteps = 15, kCoolDown = 45, kHurtClock = 20, kStrikePriority = 3;
constexpr double kPauseCycle = 480;
constexpr double kGloveReach = 60;

struct Armoured {
    const VariableRecord& flag;
    double pause;
    int32_t walk, pauseSprite, attack;
};

RValue Obj(int32_t object) { return RValue(static_cast<double>(object)); }

void ArmouredCreate(Frame& f, const Armoured& a) {
    Inherit(f);
    f.self(v_image_speed) = 0.1;
    RemoveIfSet(f, a.flag);
    f.self(v_image_speed) = 0.05;
    PacingValues(f, -1.0, asset::obj_rubie_5);
}

// A touch on a player who is not attacking, while armed and no fade runs: the strike pose, the
// hurt timer of a player standing still off the ladders, the sound and the spark on its own
// front edge, the health emptied (never at 0 or below, never after a game over), the cool-down.
void Strike(Frame& f, bool touchesPlayer) {
    if (Exists(f, asset::obj_fade) || !SelfIs(f, v_can_attack, RValue(true))) return;
    if (!touchesPlayer || !GlobalIs(f, g_attack, RValue(false))) return;
    f.self(v_is_attacking) = true;
    if (GlobalIs(f, g_on_ladder, RValue(false)) && GlobalIs(f, g_hspd, RValue(0.0)) &&
        GlobalIs(f, g_hurtClock, RValue(0.0)))
        f.global(g_hurtClock) = kHurtClock;
    f.self(v_alarm, 1) = kPoseSteps;
    f.self(v_can_attack) = false;
    f.call(f_audio_play_sound, kHurtSound, kStrikePriority, false);
    const RValue edge = SelfIs(f, v_flipped, RValue(1.0)) ? f.self(v_bbox_right).get() : f.self(v_bbox_left).get();
    Make(f, edge, f.self(v_y).get(), kSparkDepth, Obj(asset::obj_hurt));
    if (f.global(g_health_amt) > RValue(0.0) && GlobalIs(f, g_game_over, RValue(false))) f.global(g_health_amt) = 0.0;
    f.self(v_alarm, 0) = kCoolDown;
}

void StandAtPlayer(Frame& f, bool touchesPlayer) {
    if (touchesPlayer) f.self(v_hspd) = 0.0;
}

// What a step's tests meet, taken where the boss stands before a defeat can remove it (a removed
// instance meets nothing), so the rest of that step still strikes and blocks.
struct Contacts {
    bool player, sword, beam, blast, bomb;
};
Contacts TakeContacts(const Frame& f) {
    return {Meets(f, asset::obj_player), SwordHits(f), BeamMeets(f), BlastMeets(f), BombTouches(f)};
}

// The beam, the blast and a bomb in flight are blocked; the bomb is made to explode.
void BlockThrown(Frame& f, const Contacts& c) {
    if (c.beam) Block(f, kBeam);
    if (c.blast) Block(f, asset::obj_bomb_radius);
    if (c.bomb) {
        f.global(g_bomb_countdown) = 0.0;
        Block(f, asset::obj_item_bomb);
    }
}

void Pause(Frame& f, const Armoured& a) {
    PauseCycle(f, a.pause, kPauseCycle);
    if (SelfIs(f, v_sprite_index, Obj(a.pauseSprite))) f.self(v_hspd) = 0.0;
}

void ArmouredDraw(Frame& f, const Armoured& a) {
    DrawSelf(f);
    if (SelfIs(f, v_is_attacking, RValue(true))) {
        f.self(v_sprite_index) = static_cast<double>(a.attack);
        return;
    }
    if (truth(f.self(v_displayClock))) f.self(v_sprite_index) = static_cast<double>(a.pauseSprite);
    if (SelfIs(f, v_displayClock, RValue(0.0))) f.self(v_sprite_index) = static_cast<double>(a.walk);
    FaceWalk(f);
}

const Armoured kVarkhelm{.flag = g_varkhelm_dead,
                         .pause = 60,
                         .walk = asset::spr_varkhelm_walk,
                         .pauseSprite = asset::spr_varkhelm_pause,
                         .attack = asset::spr_varkhelm_attack};
const Armoured kSethrawn{.flag = g_sethrawn_dead,
                         .pause = 180,
                         .walk = asset::spr_sethrawn_walk,
                         .pauseSprite = asset::spr_sethrawn_pause,
                         .attack = asset::spr_sethrawn_attack};

// Each walker's Create, Draw and small events follow from its values; its Step is its own.
template <game::Name object, const Armoured& a>
struct ArmouredBoss : DrawnBoss<object, ArmouredDraw, a> {
    ArmouredBoss() { game::AddEvent<object, "Create_0", ArmouredCreate, a>(); }
};
const ArmouredBoss<"obj_iron_varkhelm", kVarkhelm> varkhelm;
const ArmouredBoss<"obj_sethrawn", kSethrawn> sethrawn;

}  // namespace

// ---- Varkhelm ----------------------------------------------------------------------------------

// Turning, the blocks, the strike and the glove only while a player exists.
ZSC_EVENT(obj_iron_varkhelm, Step, 0) {
    ZSC_LINE(1);
    Direction(*this, false);
    Fall(*this);
    ZSC_LINE(3);
    if (Exists(*this, asset::obj_player)) {
        TurnAtMarkers(*this);
        const Contacts c = TakeContacts(*this);
        if (ShroudMeets(*this)) Block(*this, asset::obj_shroud_throwable);
        if (c.sword) Block(*this, asset::obj_player_attack);
        Strike(*this, c.player);
        StandAtPlayer(*this, c.player);
        ZSC_LINE(9);
        if (GloveNear(*this, kGloveReach)) {
            HitSpark(*this, asset::obj_player_power_glove_attack);
            Make(*this, self(v_x).get(), self(v_y).get(), kPuffDepth, Obj(asset::obj_enemy_destroyed));
            if (!Exists(*this, asset::obj_varkhelm_drop))
                Make(*this, self(v_x).get(), self(v_y).get(), kPuffDepth, Obj(asset::obj_varkhelm_drop));
            global(g_varkhelm_dead) = true;
            call(f_instance_destroy);
        }
        ZSC_LINE(16);
        BlockThrown(*this, c);
    }
    ZSC_LINE(18);
    Pause(*this, kVarkhelm);
}

// ---- Sethrawn ----------------------------------------------------------------------------------

// Nothing here waits for a player: it turns and falls to a shroud in an empty room too.
ZSC_EVENT(obj_sethrawn, Step, 0) {
    ZSC_LINE(1);
    Direction(*this, false);
    Fall(*this);
    TurnAtMarkers(*this);
    ZSC_LINE(4);
    const Contacts c = TakeContacts(*this);
    if (ShroudMeets(*this)) {
        HitSpark(*this, asset::obj_shroud_throwable);
        Defeat(*this, -1, false, &g_sethrawn_dead);
    }
    ZSC_LINE(10);
    if (c.sword) Block(*this, asset::obj_player_attack);
    Strike(*this, c.player);
    StandAtPlayer(*this, c.player);
    BlockThrown(*this, c);
    ZSC_LINE(20);
    Pause(*this, kSethrawn);
}
