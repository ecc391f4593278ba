// The obstacles the player breaks to open the way, and the mayor's chains.
//
// The skull walls give way at the first bomb that strikes them in flight, the first blast or the
// first power-glove strike; a boulder needs ten counted bomb hits, at least 20 steps apart, or
// one glove strike. Sword and beam only clang against either: the block sound and a spark at
// the striking box's edge, one at a time. A broken obstacle sets its flag and leaves the death
// puff; from then on it removes itself in its Create. The skull walls' parent, placed as an
// instance of its own, makes a bomb that comes within 10 pixels vanish without a blast.
//
// The chains start the mayor's release once a sword strike meets them; once the player carries
// the second or third lantern they are gone.
#include "game/object_events.h"
#include "game/records.h"
#include "game/values.h"
#include "game_assets.h"
#include "runtime/zsc.h"

using namespace zsc;
using namespace game::records;

namespace {

ZSC_DEFINE_VARIABLE(v_counter, "counter");
ZSC_DEFINE_VARIABLE(v_hitclock, "hitclock");

ZSC_DEFINE_GLOBAL(g_virstenna_skullwall_destroyed, "virstenna_skullwall_destroyed");
ZSC_DEFINE_GLOBAL(g_lumarec_skullwall_destroyed, "lumarec_skullwall_destroyed");
ZSC_DEFINE_GLOBAL(g_ferrowyn_skullwall_destroyed, "ferrowyn_skullwall_destroyed");

constexpr double kBlockSound = asset::snd_block, kBlockPriority = 1;
constexpr double kSparkDepth = -205, kPuffDepth = -200, kCutsceneDepth = -10;
constexpr double kBoulderHits = 10, kHitGuard = 20;
// How far to either side the skull walls' parent reaches for a bomb.
constexpr double kBombReach = 10;

using game::Exists;
bool Meets(Frame& f, int32_t object, double dx = 0) {
    return truth(f.call(f_place_meeting, f.self(v_x) + RValue(dx), f.self(v_y).get(), object));
}
using game::Is;
bool IsTrue(const RValue& v) {
    return v == RValue(true);
}

// A sword or beam strike against stone: the block sound unless it still sounds, and a spark at
// the striking box's edge unless one is still showing.
void Clang(Frame& f, int32_t striker, bool frontEdge) {
    if (!(Meets(f, striker) && IsTrue(f.global(g_attack).get()))) return;
    if (!truth(f.call(f_audio_is_playing, kBlockSound))) f.call(f_audio_play_sound, kBlockSound, kBlockPriority, false);
    if (Exists(f, asset::obj_block_fx)) return;
    // The sword's box sparks on the side the player faces, the beam's on the other side.
    const bool facingLeft = Is(f.global(g_flipped).get(), -1);
    const RValue box(static_cast<double>(striker));
    const RValue x = facingLeft == frontEdge ? f.dot(box, v_bbox_left).get() : f.dot(box, v_bbox_right).get();
    f.call(f_instance_create_depth, x, f.self(v_y).get(), kSparkDepth, asset::obj_block_fx);
}

void Clangs(Frame& f) {
    Clang(f, asset::obj_player_attack, true);
    Clang(f, asset::par_magic_sword_hurt, false);
}

void Puff(Frame& f) {
    f.call(f_instance_create_depth, f.self(v_x).get(), f.self(v_y).get(), kPuffDepth, asset::obj_enemy_destroyed);
}

bool BombInFlight(Frame& f) {
    return Exists(f, asset::obj_item_bomb) && Meets(f, asset::obj_item_bomb) &&
           Is(f.global(g_bomb_grounded).get(), false);
}

// ---- skull walls ------------------------------------------------------------------------------

void WallCreate(Frame& f, const VariableRecord& flag) {
    if (truth(f.global(flag))) f.call(f_instance_destroy);
}

// Every cause met in one step breaks the wall again: one puff each. All three are tested where
// the wall stands before the first can remove it (a removed instance meets nothing).
void WallStep(Frame& f, const VariableRecord& flag) {
    Clangs(f);
    const bool bomb = BombInFlight(f);
    const bool blast = Meets(f, asset::obj_bomb_radius);
    const bool glove = Meets(f, asset::obj_player_power_glove_attack);
    if (bomb) {
        Puff(f);
        f.global(flag) = true;
        f.global(g_bomb_countdown) = 0.0;
        f.call(f_instance_destroy);
    }
    for (bool broken : {blast, glove}) {
        if (!broken) continue;
        Puff(f);
        f.global(flag) = true;
        f.call(f_instance_destroy);
    }
}

// ---- boulders ----------------------------------------------------------------------------------

// The Quenvelt boulder is gone for any true value of its flag, the other two only for one that
// equals true.
void StartBoulder(Frame& f, const VariableRecord& flag, bool anyTrue) {
    f.self(v_counter) = kBoulderHits;
    f.self(v_hitclock) = 0.0;
    const RValue broken = f.global(flag).get();
    if (anyTrue ? truth(broken) : IsTrue(broken)) f.call(f_instance_destroy);
}
void QuenveltCreate(Frame& f, const VariableRecord& flag) {
    StartBoulder(f, flag, true);
}
void BoulderCreate(Frame& f, const VariableRecord& flag) {
    StartBoulder(f, flag, false);
}

void CountHit(Frame& f) {
    f.self(v_counter) -= RValue(1.0);
    f.global(g_bomb_countdown) = 0.0;
    f.self(v_hitclock) = kHitGuard;
}

// One counted hit a step at most; the tenth and a glove strike in the same step break it twice.
void BoulderStep(Frame& f, const VariableRecord& flag) {
    if (!Is(f.self(v_hitclock).get(), 0)) f.self(v_hitclock) -= RValue(1.0);
    Clangs(f);
    if (Is(f.self(v_hitclock).get(), 0) && BombInFlight(f)) CountHit(f);
    if (Is(f.self(v_hitclock).get(), 0) && Meets(f, asset::obj_bomb_radius)) CountHit(f);
    // The glove is tested before the tenth hit can remove the boulder (a removed instance meets
    // nothing).
    const bool glove = Meets(f, asset::obj_player_power_glove_attack);
    if (Is(f.self(v_counter).get(), 0)) {
        f.global(flag) = true;
        Puff(f);
        f.call(f_instance_destroy);
    }
    if (glove) {
        Puff(f);
        f.global(flag) = true;
        f.call(f_instance_destroy);
    }
}

}  // namespace

// ---- the obstacles' events -------------------------------------------------------------------

namespace {

// An obstacle's Create and Step, both given the global flag that it was destroyed.
template <game::Name object, auto create, auto step, const VariableRecord& flag>
struct ObstacleEvents {
    ObstacleEvents() {
        game::AddEvent<object, "Create_0", create, flag>();
        game::AddEvent<object, "Step_0", step, flag>();
    }
};
template <game::Name object, const VariableRecord& flag>
using SkullWall = ObstacleEvents<object, WallCreate, WallStep, flag>;
template <game::Name object, const VariableRecord& flag>
using Boulder = ObstacleEvents<object, BoulderCreate, BoulderStep, flag>;

const SkullWall<"obj_skullwall_virstenna", g_virstenna_skullwall_destroyed> skullwallVirstenna;
const SkullWall<"obj_skullwall_lumarec", g_lumarec_skullwall_destroyed> skullwallLumarec;
const SkullWall<"obj_skullwall_zoltrenna", g_zoltrenna_skullwall_destroyed> skullwallZoltrenna;
const SkullWall<"obj_skullwall_ferrowyn", g_ferrowyn_skullwall_destroyed> skullwallFerrowyn;
const SkullWall<"obj_skullwall_thraxivar", g_thraxivar_skullwall_destroyed> skullwallThraxivar;
const ObstacleEvents<"obj_boulder_quenvelt", QuenveltCreate, BoulderStep, g_quenvelt_boulder_destroyed> boulderQuenvelt;
const Boulder<"obj_boulder_maldoviq", g_maldoviq_boulder_destroyed> boulderMaldoviq;
const Boulder<"obj_boulder_ostrevane_tower", g_ostrevane_boulder_destroyed> boulderOstrevaneTower;

}  // namespace

// Runs for instances of the parent itself only (every wall has a Step of its own). The bomb has
// no Destroy event: it is simply gone, its fuse left at 0.
ZSC_EVENT(par_skull_wall, Step, 0) {
    ZSC_LINE(1);
    for (double side : {-kBombReach, kBombReach}) {
        if (!Meets(*this, asset::obj_item_bomb, side)) continue;
        global(g_bomb_countdown) = 0.0;
        call(f_instance_destroy, static_cast<double>(asset::obj_item_bomb));
    }
}

// ---- the mayor's chains ----------------------------------------------------------------------

ZSC_EVENT(obj_tobrevault_chains, Create, 0) {
    ZSC_LINE(1);
    self(v_triggered) = false;
    if (Is(global(g_lanterntype).get(), 2)) call(f_instance_destroy);
    if (Is(global(g_lanterntype).get(), 3)) call(f_instance_destroy);
}

// The first sword strike starts the release, placed on the view; the same chains never start it
// again.
ZSC_EVENT(obj_tobrevault_chains, Step, 0) {
    ZSC_LINE(1);
    if (!Exists(*this, asset::obj_player)) return;
    const RValue lantern = global(g_lanterntype).get();
    if (!(Is(lantern, 0) || Is(lantern, 1))) return;
    if (Meets(*this, asset::obj_player_attack) && IsTrue(global(g_attack).get()) && Is(self(v_triggered).get(), 0)) {
        self(v_triggered) = true;
        call(f_instance_create_depth, global(g_view_center_x).get(), global(g_view_center_y).get(), kCutsceneDepth,
             asset::cs_ostrevane_tower_map4_2);
    }
}
