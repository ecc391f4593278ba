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

// The behaviour script a walker or walking thrower hands its step to.
enum class Script { Basic, MultiHit, Throw, MultiHitThrow };

ScriptFunction ScriptOf(Script s) {
    switch (s) {
        case Script::MultiHit: return zsc_Script_ai_multi_hit_ground_enemy;
        case Script::Throw: return zsc_Script_ai_ground_enemy_throw;
        case Script::MultiHitThrow: return zsc_Script_ai_multi_hit_ground_enemy_throw;
        case Script::Basic: break;
    }
    return zsc_Script_ai_basic_ground_enemy;
}

// What a walker's Create sets and its Draw shows. The values are those its kind gives, some
// against the direction it walks: the first Step and the first Draw put them right.
struct Walker {
    Script script;
    double hspd, phspd, flipped;
    int32_t pickup;  // an object index, or kRolled
    enemies::WalkerLook look;
    double health = 0;  // hits it takes; 0: one hit kills (no counter)
    // The look with `quorvane` true; a walking sprite of -1: the same look.
    enemies::WalkerLook reworked{.walking = -1, .attack = -1};
    int32_t lanternRoom = kNoRoom;  // hidden there without lantern 3; kNoRoom: never
    bool lanternEveryStep = false;  // the rule is applied again after every Step
    bool clearsOnLevel = false;     // sets `on_level` false
};

using Look = enemies::WalkerLook;
constexpr Look kHelvacor{.walking = asset::spr_helvacor_walk, .attack = asset::spr_helvacor_attack};
constexpr Look kOskerrin{.walking = asset::spr_oskerrin_walk, .attack = asset::spr_oskerrin_attack};
constexpr Look kOskerrinReworked{.walking = asset::spr_oskerrin_walk_reworked,
                                 .attack = asset::spr_oskerrin_attack_reworked};
constexpr Look kKelbrin{.walking = asset::spr_kelbrin_walk, .attack = asset::spr_kelbrin_attack};
constexpr Look kUlgarraths{.walking = asset::spr_ulgarraths_walk, .attack = asset::spr_ulgarraths_attack};
constexpr Look kBots{.walking = asset::spr_bots, .attack = asset::spr_bots};
constexpr Look kSpindrax{.walking = asset::spr_spindrax_walk, .attack = asset::spr_spindrax_attack};
constexpr Look kZibbran{.walking = asset::spr_zibbran, .attack = asset::spr_zibbran};
constexpr Look kYervassil{.walking = asset::spr_yervassil_walk, .attack = asset::spr_yervassil_attack};
constexpr Look kBoars{.walking = asset::spr_boars, .attack = asset::spr_boars};
constexpr Look kGruskett{.walking = asset::spr_gruskett_walk, .attack = asset::spr_gruskett_attack};

// One row a walker object: its name, then its values.
#define GROUND_WALKERS(X)                                                                                         \
    X(obj_helvacor_r, {.script = Script::MultiHit, .hspd = 1, .phspd = 1, .flipped = -1,                          \
                       .pickup = asset::obj_rubie_1, .look = kHelvacor, .health = 4})                             \
    X(obj_helvacor_l, {.script = Script::MultiHit, .hspd = -1, .phspd = -1, .flipped = -1,                        \
                       .pickup = asset::obj_rubie_1, .look = kHelvacor, .health = 4})                             \
    X(obj_oskerrin_r, {.script = Script::Basic, .hspd = 1, .phspd = 1, .flipped = -1, .pickup = kRolled,          \
                       .look = kOskerrin, .reworked = kOskerrinReworked})                                         \
    X(obj_oskerrin_l, {.script = Script::Basic, .hspd = -1, .phspd = -1, .flipped = 1, .pickup = kRolled,         \
                       .look = kOskerrin, .reworked = kOskerrinReworked})                                         \
    X(obj_kelbrin_r, {.script = Script::Basic, .hspd = 1, .phspd = 1, .flipped = -1,                              \
                      .pickup = asset::obj_rubie_1, .look = kKelbrin})                                            \
    X(obj_kelbrin_l, {.script = Script::Basic, .hspd = -1, .phspd = -1, .flipped = 1,                             \
                      .pickup = asset::obj_rubie_1, .look = kKelbrin})                                            \
    X(obj_ulgarraths_r, {.script = Script::MultiHit, .hspd = 1, .phspd = 1, .flipped = -1,                        \
                         .pickup = asset::obj_rubie_10, .look = kUlgarraths, .health = 8,                         \
                         .lanternRoom = asset::maldoviq_palace_map2})                                             \
    X(obj_ulgarraths_l, {.script = Script::MultiHit, .hspd = -1, .phspd = -1, .flipped = -1,                      \
                         .pickup = asset::obj_rubie_10, .look = kUlgarraths, .health = 8})                        \
    X(obj_bots_r, {.script = Script::Basic, .hspd = 1, .phspd = 1, .flipped = -1,                                 \
                   .pickup = asset::par_collectable, .look = kBots})                                              \
    X(obj_bots_l, {.script = Script::Basic, .hspd = -1, .phspd = -1, .flipped = 1,                                \
                   .pickup = asset::par_collectable, .look = kBots})                                              \
    X(obj_bots_special_fendrosh_area_3, {.script = Script::Basic, .hspd = 1, .phspd = 1, .flipped = -1,           \
                                         .pickup = asset::par_collectable, .look = kBots})                        \
    X(obj_spindrax_r, {.script = Script::Basic, .hspd = 1, .phspd = 1, .flipped = -1,                             \
                       .pickup = asset::obj_rubie_5, .look = kSpindrax,                                           \
                       .lanternRoom = asset::maldoviq_palace_map3, .lanternEveryStep = true})                     \
    X(obj_spindrax_l, {.script = Script::Basic, .hspd = -1, .phspd = -1, .flipped = 1,                            \
                       .pickup = asset::obj_rubie_5, .look = kSpindrax, .lanternRoom = asset::maldoviq_palace_map7}) \
    X(obj_zibbran_r, {.script = Script::Basic, .hspd = 1, .phspd = 1, .flipped = -1,                              \
                      .pickup = asset::par_collectable, .look = kZibbran})                                        \
    X(obj_zibbran_l, {.script = Script::Basic, .hspd = -1, .phspd = -1, .flipped = 1,                             \
                      .pickup = asset::par_collectable, .look = kZibbran})                                        \
    X(obj_yervassil_r, {.script = Script::MultiHit, .hspd = 1, .phspd = 1, .flipped = -1,                         \
                        .pickup = asset::obj_rubie_5, .look = kYervassil, .health = 4})                           \
    X(obj_yervassil_l, {.script = Script::MultiHit, .hspd = -1, .phspd = -1, .flipped = -1,                       \
                        .pickup = asset::obj_rubie_5, .look = kYervassil, .health = 4})                           \
    X(obj_boars_l, {.script = Script::Basic, .hspd = -1, .phspd = -1, .flipped = 1,                               \
                    .pickup = asset::par_collectable, .look = kBoars})                                            \
    X(obj_boars_r, {.script = Script::Basic, .hspd = 1, .phspd = 1, .flipped = -1,                                \
                    .pickup = asset::par_collectable, .look = kBoars, .clearsOnLevel = true})                     \
    X(obj_gruskett_r, {.script = Script::Basic, .hspd = 0.5, .phspd = 0.5, .flipped = -1,                         \
                       .pickup = asset::obj_rubie_5, .look = kGruskett})                                          \
    X(obj_gruskett_l, {.script = Script::Basic, .hspd = -1, .phspd = 0.5, .flipped = -1,                          \
                       .pickup = asset::obj_rubie_1, .look = kGruskett, .lanternRoom = asset::maldoviq_palace_map5})

#define GROUND_WALKER_ROW(object, ...) constexpr Walker k_##object __VA_ARGS__;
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
                        .health = w.health, .clearsOnLevel = w.clearsOnLevel});
    Drop(f, w.pickup);
    Lantern(f, w.lanternRoom);
}

void WalkerStep(Frame& f, const Walker& w) {
    f.script(ScriptOf(w.script));
    if (w.lanternEveryStep) Lantern(f, w.lanternRoom);
}

// The kinds with alternative looks show them in the reworked presentation.
void WalkerDraw(Frame& f, const Walker& w) {
    const bool reworked = w.reworked.walking >= 0 && !Is(f.global(g_quorvane).get(), 0);
    enemies::DrawWalker(f, reworked ? w.reworked : w.look);
}

// ---- throwers ----

struct WalkingThrower {
    Script script;
    double hspd, flipped;
    int32_t pickup;     // an object index, or kRolled
    int32_t throwable;  // the object thrown
    // Its walk and throw sprites, chosen by `throwing` for the next frame (no attack sprite).
    enemies::ThrowerLook look;
    double health = 0;  // 0: one hit kills
};

constexpr enemies::ThrowerLook kGruskettThrower{
    .walking = asset::spr_gruskett_walk_spear, .attack = -1, .throwing = asset::spr_gruskett_walk_throw};
constexpr enemies::ThrowerLook kVasquill{
    .walking = asset::spr_vasquill_walk, .attack = -1, .throwing = asset::spr_vasquill_throw};

#define WALKING_THROWERS(X)                                                                                     \
    X(obj_gruskett_walk_throw_r, {.script = Script::Throw, .hspd = 1, .flipped = 1, .pickup = kRolled,          \
                                  .throwable = asset::obj_spear_walk, .look = kGruskettThrower})                \
    X(obj_gruskett_walk_throw_l, {.script = Script::Throw, .hspd = -1, .flipped = -1, .pickup = kRolled,        \
                                  .throwable = asset::obj_spear_walk, .look = kGruskettThrower})                \
    X(obj_vasquill_r, {.script = Script::MultiHitThrow, .hspd = 1, .flipped = 1, .pickup = asset::obj_rubie_1,  \
                       .throwable = asset::obj_vasquill_rock, .look = kVasquill, .health = 6})                  \
    X(obj_vasquill_l, {.script = Script::MultiHitThrow, .hspd = -1, .flipped = 1, .pickup = asset::obj_rubie_1, \
                       .throwable = asset::obj_vasquill_rock, .look = kVasquill, .health = 6})

// The stationary throwers: standing and throwing sprites, chosen by `is_attacking`.
struct StationaryThrower {
    double flipped;
    int32_t pickup;  // an object index
    int32_t throwable;
    enemies::StationaryLook look;
};

constexpr enemies::StationaryLook kGruskettStationary{.standing = asset::spr_gruskett_stand,
                                                      .throwing = asset::spr_gruskett_throw};
constexpr enemies::StationaryLook kQuimbrel{.standing = asset::spr_quimbrel_wait,
                                            .throwing = asset::spr_quimbrel_throw};

#define STATIONARY_THROWERS(X)                                                                                  \
    X(obj_gruskett_throw_stat_l, {.flipped = -1, .pickup = asset::obj_rubie_1, .throwable = asset::obj_spear,    \
                                  .look = kGruskettStationary})                                                 \
    X(obj_gruskett_throw_stat_r, {.flipped = 1, .pickup = asset::obj_rubie_1, .throwable = asset::obj_spear,     \
                                  .look = kGruskettStationary})                                                 \
    X(obj_gruskett_throw_stat_r_lumarecKey, {.flipped = 1, .pickup = asset::obj_key_lumarec_lake_map9,          \
                                             .throwable = asset::obj_spear, .look = kGruskettStationary})       \
    X(obj_quimbrel_r, {.flipped = 1, .pickup = asset::obj_rubie_10, .throwable = asset::obj_quimbrel_rock,       \
                       .look = kQuimbrel})                                                                      \
    X(obj_quimbrel_l, {.flipped = -1, .pickup = asset::obj_rubie_10, .throwable = asset::obj_quimbrel_rock,      \
                       .look = kQuimbrel})

#define WALKING_THROWER_ROW(object, ...) constexpr WalkingThrower k_##object __VA_ARGS__;
WALKING_THROWERS(WALKING_THROWER_ROW)
#undef WALKING_THROWER_ROW
#define STATIONARY_THROWER_ROW(object, ...) constexpr StationaryThrower k_##object __VA_ARGS__;
STATIONARY_THROWERS(STATIONARY_THROWER_ROW)
#undef STATIONARY_THROWER_ROW

void WalkingThrowerCreate(Frame& f, const WalkingThrower& t) {
    enemies::Create(f, {.variant = enemies::Variant::WalkingThrower,
                        .hspd = t.hspd,
                        .phspd = t.hspd,
                        .flipped = t.flipped,
                        .health = t.health});
    Drop(f, t.pickup);
    enemies::Throws(f, t.throwable);
}

// Shows the look chosen by the previous frame, then chooses the next one by `throwing` alone.
void WalkingThrowerDraw(Frame& f, const WalkingThrower& t) { enemies::DrawWalkingThrower(f, t.look); }

void ThrowerScriptStep(Frame& f, const WalkingThrower& t) { f.script(ScriptOf(t.script)); }

// Once the lake key has been taken its guard is gone, without a puff or a drop.
void KeyGuardGone(Frame& f) {
    if (Is(f.global(g_lumarec_lake_map9_key).get(), 1)) f.call(f_instance_destroy);
}
// The thrower that carries the lake key guards it: gone before its first step once the key is
// taken, and at the end of the Step in which the key is found taken (its behaviour still runs in
// that step).
bool GuardsLakeKey(const StationaryThrower& t) { return t.pickup == asset::obj_key_lumarec_lake_map9; }

void StationaryCreate(Frame& f, const StationaryThrower& t) {
    enemies::Create(f, {.variant = enemies::Variant::Stationary, .hspd = 0, .phspd = 0, .flipped = t.flipped});
    enemies::FixedDrop(f, t.pickup);
    enemies::Throws(f, t.throwable);
    if (!GuardsLakeKey(t)) return;
    f.line(14);
    KeyGuardGone(f);
}

void StationaryStep(Frame& f, const StationaryThrower& t) {
    enemies::StationaryStep(f);
    if (!GuardsLakeKey(t)) return;
    f.line(2);
    KeyGuardGone(f);
}

// A stationary thrower keeps the facing of its name.
void StationaryDraw(Frame& f, const StationaryThrower& t) { enemies::DrawStationary(f, t.look); }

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

template <game::Name object, const WalkingThrower& t>
struct GroundWalkingThrower : enemies::WalkerEvents<object>,
                              enemies::ThrowerEvents<object>,
                              game::ValuedEvents<object, t, WalkingThrowerCreate, ThrowerScriptStep,
                                                 WalkingThrowerDraw> {};
#define WALKING_THROWER_EVENTS(object, ...) const GroundWalkingThrower<#object, k_##object> object##_events;
WALKING_THROWERS(WALKING_THROWER_EVENTS)
#undef WALKING_THROWER_EVENTS

// The stationary throwers' Alarm 1 begins the throw pose; their script ends it. Leaving the view
// breaks their line of throw.
template <game::Name object, const StationaryThrower& t>
struct GroundStationary : enemies::StationaryEvents<object>,
                          game::ValuedEvents<object, t, StationaryCreate, StationaryStep, StationaryDraw> {
    GroundStationary() { game::AddEvent<object, "Other_40", enemies::LeaveLine>(); }
};
#define STATIONARY_THROWER_EVENTS(object, ...) const GroundStationary<#object, k_##object> object##_events;
STATIONARY_THROWERS(STATIONARY_THROWER_EVENTS)
#undef STATIONARY_THROWER_EVENTS

}  // namespace
