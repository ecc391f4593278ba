// The ground enemies made to the common pattern that are not the Fenwyse or Tesmulan: the one-hit
// and several-hit walkers of every kind (helvacor to boars), the Gruskett family with its key
// guard, the rock-throwing Vasquills and the water enemy. Each object's Create fills its values
// from its row below, its Step hands the step to its behaviour script, its alarms end the states
// the script starts, its user events answer the parent's mover, and its Draw shows it facing its
// way. Dark palace rooms hide some of them unless the lantern of type 3 is in use.
#include "game/enemies.h"
#include "game/records.h"
#include "game/valued_events.h"
#include "game_assets.h"
#include "runtime/zsc.h"

using namespace zsc;
using namespace game::records;

ZSC_DECLARE_SCRIPT(ai_multi_hit_ground_enemy);
ZSC_DECLARE_SCRIPT(ai_multi_hit_ground_enemy_throw);

namespace {

using enemies::Is;

constexpr int32_t kRolled = -1;  // the pickup is rolled: 494 one time in six, else 493
constexpr int32_t kNoRoom = -1;

enum class Script { Basic, MultiHit, Throw, MultiHitThrow, Stationary };

ScriptFunction ScriptOf(Script s) {
    switch (s) {
        case Script::Basic: return zsc_Script_ai_basic_ground_enemy;
        case Script::MultiHit: return zsc_Script_ai_multi_hit_ground_enemy;
        case Script::Throw: return zsc_Script_ai_ground_enemy_throw;
        case Script::MultiHitThrow: return zsc_Script_ai_multi_hit_ground_enemy_throw;
        case Script::Stationary: break;
    }
    return zsc_Script_ai_stationary_ground_enemy;
}

// What a walker's Create sets and its Draw shows. The values are those its kind gives, some
// against the direction it walks: the first Step and the first Draw put them right.
struct Walker {
    Script script;
    double hspd, phspd, flipped;
    double health;            // hits it takes; 0: one hit kills (no counter)
    int32_t pickup;           // an object index, or kRolled
    int32_t attackSprite, walkSprite;
    int32_t attackSpriteAlt, walkSpriteAlt;  // with `quorvane` true; -1: the same
    int32_t lanternRoom;      // hidden there without lantern 3; kNoRoom: never
    bool lanternEveryStep;    // the rule is applied again after every Step
    bool onLevel;             // sets `on_level` false
};

// hspd phspd flipped health pickup attack walk (alternative looks) lantern room, every step, on_level
#define GROUND_WALKERS(X)                                                                                           \
    X(obj_helvacor_r, MultiHit, 1, 1, -1, 4, asset::obj_rubie_1, 139, 138, -1, -1, kNoRoom, false, false)          \
    X(obj_helvacor_l, MultiHit, -1, -1, -1, 4, asset::obj_rubie_1, 139, 138, -1, -1, kNoRoom, false, false)        \
    X(obj_oskerrin_r, Basic, 1, 1, -1, 0, kRolled, 178, 176, 179, 177, kNoRoom, false, false)                      \
    X(obj_oskerrin_l, Basic, -1, -1, 1, 0, kRolled, 178, 176, 179, 177, kNoRoom, false, false)                     \
    X(obj_kelbrin_r, Basic, 1, 1, -1, 0, asset::obj_rubie_1, 135, 134, -1, -1, kNoRoom, false, false)              \
    X(obj_kelbrin_l, Basic, -1, -1, 1, 0, asset::obj_rubie_1, 135, 134, -1, -1, kNoRoom, false, false)             \
    X(obj_ulgarraths_r, MultiHit, 1, 1, -1, 8, asset::obj_rubie_10, 146, 148, -1, -1, 47, false, false)            \
    X(obj_ulgarraths_l, MultiHit, -1, -1, -1, 8, asset::obj_rubie_10, 146, 148, -1, -1, kNoRoom, false, false)     \
    X(obj_bots_r, Basic, 1, 1, -1, 0, asset::par_collectable, 137, 137, -1, -1, kNoRoom, false, false)             \
    X(obj_bots_l, Basic, -1, -1, 1, 0, asset::par_collectable, 137, 137, -1, -1, kNoRoom, false, false)            \
    X(obj_bots_special_fendrosh_area_3, Basic, 1, 1, -1, 0, asset::par_collectable, 137, 137, -1, -1, kNoRoom,     \
      false, false)                                                                                                 \
    X(obj_spindrax_r, Basic, 1, 1, -1, 0, asset::obj_rubie_5, 144, 140, -1, -1, 48, true, false)                   \
    X(obj_spindrax_l, Basic, -1, -1, 1, 0, asset::obj_rubie_5, 144, 140, -1, -1, 52, false, false)                 \
    X(obj_zibbran_r, Basic, 1, 1, -1, 0, asset::par_collectable, 169, 169, -1, -1, kNoRoom, false, false)          \
    X(obj_zibbran_l, Basic, -1, -1, 1, 0, asset::par_collectable, 169, 169, -1, -1, kNoRoom, false, false)         \
    X(obj_yervassil_r, MultiHit, 1, 1, -1, 4, asset::obj_rubie_5, 168, 167, -1, -1, kNoRoom, false, false)         \
    X(obj_yervassil_l, MultiHit, -1, -1, -1, 4, asset::obj_rubie_5, 168, 167, -1, -1, kNoRoom, false, false)       \
    X(obj_boars_l, Basic, -1, -1, 1, 0, asset::par_collectable, 136, 136, -1, -1, kNoRoom, false, false)           \
    X(obj_boars_r, Basic, 1, 1, -1, 0, asset::par_collectable, 136, 136, -1, -1, kNoRoom, false, true)             \
    X(obj_gruskett_r, Basic, 0.5, 0.5, -1, 0, asset::obj_rubie_5, 109, 113, -1, -1, kNoRoom, false, false)         \
    X(obj_gruskett_l, Basic, -1, 0.5, -1, 0, asset::obj_rubie_1, 109, 113, -1, -1, 50, false, false)

#define GROUND_WALKER_ROW(object, script, hspd, phspd, flipped, health, pickup, attack, walk, attackAlt, walkAlt, \
                          room, everyStep, onLevel)                                                                  \
    constexpr Walker k_##object{Script::script, hspd,  phspd,   flipped, health,    pickup, attack,                  \
                                walk,           attackAlt, walkAlt, room, everyStep, onLevel};
GROUND_WALKERS(GROUND_WALKER_ROW)
#undef GROUND_WALKER_ROW

// The drop: fixed, or rolled (the rarer coin one time in six).
void Drop(Frame& f, int32_t pickup) {
    if (pickup == kRolled)
        enemies::RollDrop(f);
    else
        enemies::FixedDrop(f, pickup);
}

// In its dark room an enemy shows only by the light of lantern 3; elsewhere it keeps its alpha.
void Lantern(Frame& f, int32_t room) {
    if (room != kNoRoom) enemies::DarkRoom(f, room);
}

void WalkerCreate(Frame& f, const Walker& w) {
    enemies::Create(f, {.variant = enemies::Variant::Walker, .hspd = w.hspd, .phspd = w.phspd, .flipped = w.flipped,
                        .health = w.health, .onLevel = w.onLevel});
    Drop(f, w.pickup);
    Lantern(f, w.lanternRoom);
}

void WalkerStep(Frame& f, const Walker& w) {
    f.script(ScriptOf(w.script));
    if (w.lanternEveryStep) Lantern(f, w.lanternRoom);
}

// The kinds with alternative looks show them in the reworked presentation.
void WalkerDraw(Frame& f, const Walker& w) {
    const bool alt = w.attackSpriteAlt >= 0 && !Is(f.global(g_quorvane).get(), 0);
    const double walking = alt ? w.walkSpriteAlt : w.walkSprite, attack = alt ? w.attackSpriteAlt : w.attackSprite;
    enemies::DrawWalker(f, {.walking = walking, .attack = attack});
}

// ---- throwers ----

struct Thrower {
    Script script;
    double hspd, flipped;
    double health;  // 0: one hit kills
    int32_t pickup;
    int32_t throwable;
    int32_t standSprite, throwSprite;
};

// The walking throwers: walk and throw sprites, chosen by `throwing` for the next frame.
#define WALKING_THROWERS(X)                                                                                   \
    X(obj_gruskett_walk_throw_r, Throw, 1, 1, 0, kRolled, asset::obj_spear_walk, 115, 114)                    \
    X(obj_gruskett_walk_throw_l, Throw, -1, -1, 0, kRolled, asset::obj_spear_walk, 115, 114)                  \
    X(obj_vasquill_r, MultiHitThrow, 1, 1, 6, asset::obj_rubie_1, asset::obj_vasquill_rock, 170, 172)         \
    X(obj_vasquill_l, MultiHitThrow, -1, 1, 6, asset::obj_rubie_1, asset::obj_vasquill_rock, 170, 172)
// The stationary throwers: standing and throwing sprites, chosen by `is_attacking`.
#define STATIONARY_THROWERS(X)                                                                                  \
    X(obj_gruskett_throw_stat_l, Stationary, 0, -1, 0, asset::obj_rubie_1, asset::obj_spear, 110, 111)          \
    X(obj_gruskett_throw_stat_r, Stationary, 0, 1, 0, asset::obj_rubie_1, asset::obj_spear, 110, 111)           \
    X(obj_gruskett_throw_stat_r_lumarecKey, Stationary, 0, 1, 0, asset::obj_key_lumarec_lake_map9,             \
      asset::obj_spear, 110, 111)                                                                               \
    X(obj_quimbrel_r, Stationary, 0, 1, 0, asset::obj_rubie_10, asset::obj_quimbrel_rock, 185, 186)             \
    X(obj_quimbrel_l, Stationary, 0, -1, 0, asset::obj_rubie_10, asset::obj_quimbrel_rock, 185, 186)

#define THROWER_ROW(object, script, hspd, flipped, health, pickup, throwable, stand, thrown) \
    constexpr Thrower k_##object{Script::script, hspd, flipped, health, pickup, throwable, stand, thrown};
WALKING_THROWERS(THROWER_ROW)
STATIONARY_THROWERS(THROWER_ROW)
#undef THROWER_ROW

void WalkingThrowerCreate(Frame& f, const Thrower& t) {
    enemies::Create(f, {.variant = enemies::Variant::WalkingThrower,
                        .hspd = t.hspd,
                        .phspd = t.hspd,
                        .flipped = t.flipped,
                        .health = t.health});
    Drop(f, t.pickup);
    enemies::Throws(f, t.throwable);
}

// Shows the look chosen by the previous frame, then chooses the next one by `throwing` alone.
void WalkingThrowerDraw(Frame& f, const Thrower& t) {
    enemies::DrawWalkingThrower(f, {.walking = static_cast<double>(t.standSprite), .attack = -1,
                                    .throwing = static_cast<double>(t.throwSprite)});
}

void ThrowerScriptStep(Frame& f, const Thrower& t) { f.script(ScriptOf(t.script)); }

// Once the lake key has been taken its guard is gone, without a puff or a drop.
void KeyGuardGone(Frame& f) {
    if (Is(f.global(g_lumarec_lake_map9_key).get(), 1)) f.call(f_instance_destroy);
}
// The thrower that carries the lake key guards it: gone before its first step once the key is
// taken, and at the end of the Step in which the key is found taken (its behaviour still runs in
// that step).
bool GuardsLakeKey(const Thrower& t) { return t.pickup == asset::obj_key_lumarec_lake_map9; }

void StationaryCreate(Frame& f, const Thrower& t) {
    enemies::Create(f, {.variant = enemies::Variant::Stationary, .hspd = 0, .phspd = 0, .flipped = t.flipped});
    enemies::FixedDrop(f, t.pickup);
    enemies::Throws(f, t.throwable);
    if (!GuardsLakeKey(t)) return;
    f.line(14);
    KeyGuardGone(f);
}

void StationaryStep(Frame& f, const Thrower& t) {
    enemies::StationaryStep(f);
    if (!GuardsLakeKey(t)) return;
    f.line(2);
    KeyGuardGone(f);
}

// A stationary thrower keeps the facing of its name.
void StationaryDraw(Frame& f, const Thrower& t) {
    enemies::DrawStationary(f, {.standing = static_cast<double>(t.standSprite),
                                .throwing = static_cast<double>(t.throwSprite)});
}

}  // namespace

// ---- events ----

namespace {

// A walker's Create fills its values from its row, its Step hands the step to its script, its
// Draw shows it.
template <game::Name object, const Walker& w>
struct GroundWalker : enemies::WalkerEvents<object>,
                      game::ValuedEvents<object, w, WalkerCreate, WalkerStep, WalkerDraw> {};
#define GROUND_WALKER_EVENTS(object, ...) const GroundWalker<#object, k_##object> object##_events;
GROUND_WALKERS(GROUND_WALKER_EVENTS)
#undef GROUND_WALKER_EVENTS

template <game::Name object, const Thrower& t>
struct GroundWalkingThrower : enemies::WalkerEvents<object>,
                              enemies::ThrowerEvents<object>,
                              game::ValuedEvents<object, t, WalkingThrowerCreate, ThrowerScriptStep,
                                                 WalkingThrowerDraw> {};
#define WALKING_THROWER_EVENTS(object, ...) const GroundWalkingThrower<#object, k_##object> object##_events;
WALKING_THROWERS(WALKING_THROWER_EVENTS)
#undef WALKING_THROWER_EVENTS

// The stationary throwers' Alarm 1 begins the throw pose; their script ends it. Leaving the view
// breaks their line of throw.
template <game::Name object, const Thrower& t>
struct GroundStationary : enemies::StationaryEvents<object>,
                          game::ValuedEvents<object, t, StationaryCreate, StationaryStep, StationaryDraw> {
    GroundStationary() { game::AddEvent<object, "Other_40", enemies::LeaveLine>(); }
};
#define STATIONARY_THROWER_EVENTS(object, ...) const GroundStationary<#object, k_##object> object##_events;
STATIONARY_THROWERS(STATIONARY_THROWER_EVENTS)
#undef STATIONARY_THROWER_EVENTS

}  // namespace
