// The flying enemies: the shared flying behaviour (cruise, climb and dive toward the player, swoop
// past it and turn, bite, die to the player's weapons, fly to bread, hang still under the bell),
// the small flyers and the bats, fish and gargoyles that run it, the spawners that release them,
// the perched Haldrevin that takes off when the player comes near, and the two Selvorunai that
// no weapon harms: one flies like the small flyers, the other walks the ground.
#include "game/enemies.h"
#include "game/flying_enemies.h"
#include "game/flyer_moves.h"
#include "game/records.h"
#include "game/valued_events.h"
#include "game/values.h"

#include "game_assets.h"
#include "runtime/zsc.h"

using namespace zsc;
using namespace game::records;

namespace {

ZSC_DEFINE_VARIABLE(v_sprite_fly, "sprite_fly");
ZSC_DEFINE_VARIABLE(v_sprite_attack, "sprite_attack");
ZSC_DEFINE_VARIABLE(v_spawn_count, "spawn_count");
ZSC_DEFINE_VARIABLE(v_enemy, "enemy");

ZSC_DEFINE_GLOBAL(g_ai_flying_enemy, "ai_flying_enemy");

ZSC_DEFINE_FUNCTION(f_distance_to_object, "distance_to_object");

using game::FlyerKind;
using game::FlyerLantern;
using game::FlyerSpawner;

// A room of a flyer's lantern rule: -1 for none, kAnyRoom for the room the flyer is in.
constexpr int32_t kAnyRoom = -2;
constexpr int32_t RoomOf(const char* room) {
    if (room == nullptr) return -1;
    return std::string_view(room) == game::kEveryRoom ? kAnyRoom : asset::RoomNamed(room);
}

// A flyer's row with its assets' indices.
struct Flyer {
    double flipped;
    int32_t pickup, spriteFly, spriteAttack;
    FlyerLantern lantern;
    int32_t rooms[2];
    bool darkens;
};
constexpr Flyer Resolve(const FlyerKind& k) {
    return {.flipped = k.flipped,
            .pickup = asset::ObjectNamed(k.pickup),
            .spriteFly = asset::SpriteNamed(k.spriteFly),
            .spriteAttack = asset::SpriteNamed(k.spriteAttack),
            .lantern = k.lantern,
            .rooms = {RoomOf(k.rooms[0]), RoomOf(k.rooms[1])},
            .darkens = k.darkens};
}
// The Selvorunai's sprites: the flyer's, the walker's walking and striking ones.
constexpr int32_t kFlyingSprite = asset::SpriteNamed(game::kSelvorunaiSprite);
constexpr int32_t kWalkSprite = asset::SpriteNamed(game::kSelvorunaiWalkSprite),
                  kWalkAttackSprite = asset::SpriteNamed(game::kSelvorunaiWalkAttackSprite);

// The objects tested by number that the asset header does not name.
constexpr int32_t kTurnMarker = asset::obj_turn_marker, kRemovalMarker = asset::obj_removal_marker;
constexpr double kSparkDepth = -205, kPuffDepth = -200, kBlastPuffDepth = -2000, kTakeOffDepth = -300;
constexpr double kFlySpeed = 2, kHitPriority = 3, kBlockPriority = 1;

// Equality as scripts compare: within the tolerance, true as 1; an unset value equals nothing.
bool Eq(const RValue& v, double d) { return v == RValue(d); }
bool Eq(const VarRef& v, double d) { return v.get() == RValue(d); }

RValue Obj(int32_t object) { return RValue(static_cast<double>(object)); }

using game::Exists;
bool Touches(const Frame& f, int32_t object) {
    return truth(f.call(f_place_meeting, f.self(v_x).get(), f.self(v_y).get(), Obj(object)));
}
// A variable of an object's first instance; every caller has just found one.
RValue Of(const Frame& f, int32_t object, const VariableRecord& v) { return f.dot(Obj(object), v).get(); }

void Make(const Frame& f, const RValue& x, const RValue& y, double depth, const RValue& object) {
    f.call(f_instance_create_depth, x, y, depth, object);
}
void PlayUnlessPlaying(const Frame& f, double sound) {
    if (!truth(f.call(f_audio_is_playing, sound))) f.call(f_audio_play_sound, sound, kBlockPriority, false);
}

// The death: the puff and the drop where the enemy is, then it goes. With `fuse` a flying bomb
// that met it is set off between the drop and the end.
void Die(const Frame& f, double puffDepth = kPuffDepth, bool fuse = false) {
    const RValue x = f.self(v_x).get(), y = f.self(v_y).get();
    Make(f, x, y, puffDepth, Obj(asset::obj_enemy_destroyed));
    Make(f, x, y, kPuffDepth, f.self(v_pickup).get());
    if (fuse) f.global(g_bomb_countdown) = 0.0;
    f.call(f_instance_destroy);
}

// The weapon's edge on the player's facing side, at the enemy's height.
RValue WeaponEdge(const Frame& f, int32_t weapon) {
    return Eq(f.global(g_flipped), -1) ? Of(f, weapon, v_bbox_left) : Of(f, weapon, v_bbox_right);
}
void WeaponSpark(const Frame& f, int32_t weapon) {
    Make(f, WeaponEdge(f, weapon), f.self(v_y).get(), kSparkDepth, Obj(asset::obj_hurt));
}
// A weapon glancing off: the block sound unless it plays, one block spark at a time.
void Deflect(const Frame& f, int32_t weapon) {
    PlayUnlessPlaying(f, asset::snd_block);
    if (!Exists(f, asset::obj_block_fx))
        Make(f, WeaponEdge(f, weapon), f.self(v_y).get(), kSparkDepth, Obj(asset::obj_block_fx));
}

// The strike on the player's body: the pose and the knock-back of a player standing off ladders,
// the hit sound and the spark at the enemy's front, and the damage while the game goes on.
void Strike(const Frame& f, double heroDamage, bool pose) {
    if (pose) f.self(v_is_attacking) = true;
    if (Eq(f.global(g_on_ladder), 0) && Eq(f.global(g_hspd), 0) && Eq(f.global(g_hurtClock), 0))
        f.global(g_hurtClock) = 20.0;
    if (pose) f.self(v_alarm, 1) = 15.0;
    f.self(v_can_attack) = false;
    f.call(f_audio_play_sound, asset::snd_hit, kHitPriority, false);
    const RValue front = Eq(f.self(v_flipped), 1) ? f.self(v_bbox_right).get() : f.self(v_bbox_left).get();
    Make(f, front, f.self(v_y).get(), kSparkDepth, Obj(asset::obj_hurt));
    if (f.global(g_health_amt).get() > RValue(0.0) && Eq(f.global(g_game_over), 0))
        f.global(g_health_amt) -= RValue(Eq(f.global(g_hero_mode), 0) ? 1.0 : heroDamage);
}

// Cruise: 2 pixels a step in the facing; sinking or climbing (climbing wins) while the player is
// not level with the flyer.
void Cruise(const Frame& f) {
    if (Eq(f.self(v_flipped), 1)) f.self(v_hspeed) = kFlySpeed;
    if (Eq(f.self(v_flipped), -1)) f.self(v_hspeed) = -kFlySpeed;
    if (Eq(f.self(v_line_sight), 0)) {
        if (Eq(f.self(v_descending), 1)) f.self(v_vspeed) = kFlySpeed;
        if (Eq(f.self(v_ascending), 1)) f.self(v_vspeed) = -kFlySpeed;
    }
}

// Up to 120 pixels above or below within 192 the player starts a climb or a dive; on the
// flyer's sight it flies flat, arms its turn within 80 pixels and turns once more than 80 beyond.
void Chase(const Frame& f) {
    const double x = real(f.self(v_x).get()), y = real(f.self(v_y).get());
    const RValue mask = Obj(asset::obj_player_mask);
    if (Eq(f.self(v_ascending), 0) &&
        truth(f.call(f_collision_rectangle, x - 192, y, x + 192, y - 120, mask, false, true)))
        f.self(v_ascending) = true;
    if (Eq(f.self(v_descending), 0) &&
        truth(f.call(f_collision_rectangle, x + 192, y, x - 192, y + 120, mask, false, true)))
        f.self(v_descending) = true;
    if (Eq(f.self(v_line_sight), 1)) {
        f.self(v_ascending) = false;
        f.self(v_descending) = false;
        f.self(v_vspeed) = 0.0;
    }
    if (Eq(f.self(v_line_sight), 1)) {
        if (f.call(f_distance_to_object, mask) > RValue(80.0)) {
            if (Eq(f.self(v_can_flip), 1)) {
                if (Eq(f.self(v_flipped), 1)) {
                    f.self(v_can_flip) = false;
                    f.self(v_flipped) = -1.0;
                } else if (Eq(f.self(v_flipped), -1)) {
                    f.self(v_can_flip) = false;
                    f.self(v_flipped) = 1.0;
                }
            }
        } else {
            f.self(v_can_flip) = true;
        }
    }
}

// Pursuit of the player's body: level with it within 384 pixels the flyer flies flat and swoops
// past.
void Pursue(const Frame& f) {
    const double x = real(f.self(v_x).get()), y = real(f.self(v_y).get());
    f.self(v_line_sight) =
        truth(f.call(f_collision_line, x - 384, y, x + 384, y, Obj(asset::obj_player_mask), false, true));
    Chase(f);
}

// The bell: still and unanimated while it rings.
void Bell(const Frame& f) {
    if (!Eq(f.global(g_bell_timer), 0)) {
        f.self(v_vspeed) = 0.0;
        f.self(v_hspeed) = 0.0;
        f.self(v_image_speed) = 0.0;
    } else {
        f.self(v_image_speed) = 0.1;
    }
}

// Leaving the room: back the other way, the vertical phase swapped.
void TurnBack(const Frame& f) {
    if (Eq(f.self(v_flipped), 1))
        f.self(v_flipped) = -1.0;
    else if (Eq(f.self(v_flipped), -1))
        f.self(v_flipped) = 1.0;
    if (Eq(f.self(v_ascending), 1)) {
        f.self(v_ascending) = false;
        f.self(v_descending) = true;
    } else if (Eq(f.self(v_descending), 1)) {
        f.self(v_descending) = false;
        f.self(v_ascending) = true;
    }
}

// Shown only by the brightest lantern in the given rooms.
void LanternRule(const Frame& f, const int32_t (&rooms)[2]) {
    for (int32_t room : rooms) {
        if (room == -1) continue;
        if (room == kAnyRoom || Eq(f.global(v_room), room))
            f.self(v_image_alpha) = Eq(f.global(g_lanterntype), 3) ? 1.0 : 0.0;
    }
}

}  // namespace

namespace game::flyer {
void Cruise(const Frame& f) { ::Cruise(f); }
void Chase(const Frame& f) { ::Chase(f); }
void TurnBack(const Frame& f) { ::TurnBack(f); }
}  // namespace game::flyer

// ---- The shared flying behaviour --------------------------------------------------------------

ZSC_SCRIPT(ai_flying_enemy) {
    ZSC_LINE(1);
    self(v_image_xscale) = self(v_flipped).get();
    const bool bread = Exists(*this, asset::obj_item_bread);
    ZSC_LINE(2);
    if (!bread) Cruise(*this);
    ZSC_LINE(3);
    if (bread) {
        // Drawn to the first bread, harmless meanwhile.
        self(v_can_attack) = false;
        const RValue x = Of(*this, asset::obj_item_bread, v_x), y = Of(*this, asset::obj_item_bread, v_y);
        call(f_move_towards_point, x, y, kFlySpeed);
    }
    ZSC_LINE(4);
    if (!bread && Exists(*this, asset::obj_player)) Pursue(*this);
    ZSC_LINE(5);
    if (!Eq(global(g_mc_clock), 0)) {
        self(v_can_attack) = false;
        self(v_alarm, 0) = 10.0;
    }
    ZSC_LINE(6);
    if (Exists(*this, asset::obj_player)) {
        if (Eq(global(g_bell_timer), 0) && !Exists(*this, asset::obj_fade) && Eq(self(v_can_attack), 1) &&
            Touches(*this, asset::obj_player_mask)) {
            Strike(*this, 2.0, true);
            self(v_alarm, 0) = 80.0;
        }
        ZSC_LINE(7);
        if (Touches(*this, asset::obj_player_attack) && Eq(global(g_attack), 1)) {
            WeaponSpark(*this, asset::obj_player_attack);
            Die(*this);
        }
    }
    ZSC_LINE(8);
    self(v_sprite_index) = Eq(self(v_is_attacking), 1) ? self(v_sprite_attack).get() : self(v_sprite_fly).get();
    ZSC_LINE(9);
    if (Exists(*this, asset::obj_item_bomb) && Touches(*this, asset::obj_item_bomb) && Eq(global(g_bomb_grounded), 0))
        Die(*this, kPuffDepth, true);
    ZSC_LINE(10);
    if (Touches(*this, asset::obj_bomb_radius)) Die(*this);
    if (Touches(*this, asset::par_magic_sword_hurt)) Die(*this);
    ZSC_LINE(11);
    if (Touches(*this, asset::obj_player_power_glove_attack)) {
        WeaponSpark(*this, asset::obj_player_power_glove_attack);
        Die(*this);
    }
    ZSC_LINE(12);
    // The shroud only glances off, its spark at its left edge.
    if (Touches(*this, asset::obj_shroud_throwable)) {
        PlayUnlessPlaying(*this, asset::snd_block);
        if (!Exists(*this, asset::obj_block_fx))
            Make(*this, Of(*this, asset::obj_shroud_throwable, v_bbox_left), self(v_y).get(), kSparkDepth,
                 Obj(asset::obj_block_fx));
    }
    ZSC_LINE(13);
    Bell(*this);
}

ZSC_GLOBAL_SCRIPT(__ai_flying_enemy) { global(g_ai_flying_enemy) = method(zsc_Script_ai_flying_enemy, false); }

// ---- Small flyers, bats, fish and gargoyles ---------------------------------------------------

namespace {

void FlyerCreate(const Frame& f, const Flyer& k) {
    f.self(v_image_speed) = 0.1;
    f.self(v_flipped) = k.flipped;
    f.self(v_descending) = true;
    f.self(v_ascending) = false;
    f.self(v_line_sight) = false;
    f.self(v_can_attack) = true;
    f.self(v_is_attacking) = false;
    f.self(v_can_flip) = false;
    f.self(v_pickup) = static_cast<double>(k.pickup);
    f.self(v_sprite_fly) = static_cast<double>(k.spriteFly);
    f.self(v_sprite_attack) = static_cast<double>(k.spriteAttack);
    if (k.lantern != FlyerLantern::None) LanternRule(f, k.rooms);
}

void FlyerStep(const Frame& f, const Flyer& k) {
    f.script(zsc_Script_ai_flying_enemy);
    // The fish's bite on the body puts out the lamp in the first presentation.
    if (k.darkens && Eq(f.global(g_quorvane), 0) && Touches(f, asset::obj_player_mask) &&
        Eq(f.self(v_is_attacking), 1))
        f.global(g_dark_room_alarm) = 0.0;
    if (k.lantern == FlyerLantern::EveryStep) LanternRule(f, k.rooms);
}

// A flyer of the flyer table: its row's Create and Step, its timers, and the turn back at the
// room's edge. The row is found by the object's name, and its assets by theirs, when the program
// is built.
template <game::Name object>
struct FlyerEvents : game::flyer::FlyerTimers<object> {
    static constexpr int32_t kRow = game::FlyerKindIndex(object.text);
    static_assert(kRow >= 0);
    static constexpr Flyer kFlyer = Resolve(game::kFlyerKinds[kRow]);
    static void Create(Frame& f) { FlyerCreate(f, kFlyer); }
    static void Step(Frame& f) { FlyerStep(f, kFlyer); }
    FlyerEvents() {
        game::AddEvent<object, "Create_0", Create>();
        game::AddEvent<object, "Step_0", Step>();
    }
};
#define GAME_FLYER(object) const FlyerEvents<#object> object##_events;
GAME_FLYER(obj_haldrevin_r)
GAME_FLYER(obj_haldrevin_l)
GAME_FLYER(obj_haldrevin_small_r)
GAME_FLYER(obj_haldrevin_small_l)
GAME_FLYER(obj_spearfish_r)
GAME_FLYER(obj_spearfish_l)
GAME_FLYER(obj_ombrisk_r)
GAME_FLYER(obj_ombrisk_l)
GAME_FLYER(obj_cravvex_r)
GAME_FLYER(obj_cravvex_l)
GAME_FLYER(obj_wispallo_yellow_r)
GAME_FLYER(obj_wispallo_yellow_l)
GAME_FLYER(obj_wispallo_green_r)
GAME_FLYER(obj_wispallo_green_l)
GAME_FLYER(obj_orrimite_red_r)
GAME_FLYER(obj_orrimite_red_l)
GAME_FLYER(obj_orrimite_purple_r)
GAME_FLYER(obj_orrimite_purple_l)
GAME_FLYER(obj_vexdra_r)
GAME_FLYER(obj_vexdra_l)
GAME_FLYER(obj_nyctobel_r)
GAME_FLYER(obj_nyctobel_l)
GAME_FLYER(obj_flying_fish_r)
GAME_FLYER(obj_flying_fish_l)
GAME_FLYER(obj_gargoyles_r)
GAME_FLYER(obj_gargoyles_l)
#undef GAME_FLYER

}  // namespace

// ---- Spawners ---------------------------------------------------------------------------------

namespace {

void SpawnerCreate(const Frame& f, const FlyerSpawner& s, int32_t flyer) {
    f.self(v_spawn_clock) = s.start;
    // The parent names no flyer.
    f.self(v_enemy) = flyer >= 0 ? static_cast<double>(flyer) : -4.0;
    f.self(v_spawn_count) = f.call(f_irandom, 8.0);
}

// The clock runs down and reloads in the same step; each pass of the mark releases one flyer
// while the count lasts, wherever the player is. The parent only keeps time.
void SpawnerStep(const Frame& f, const FlyerSpawner& s, int32_t flyer) {
    if (!Eq(f.self(v_spawn_clock), 0)) f.self(v_spawn_clock) -= RValue(1.0);
    if (Eq(f.self(v_spawn_clock), 0)) f.self(v_spawn_clock) = s.reload;
    if (flyer < 0) return;
    if (!Eq(f.self(v_spawn_count), 0) && Eq(f.self(v_spawn_clock), s.mark)) {
        Make(f, f.self(v_x).get(), f.self(v_y).get(), kPuffDepth, f.self(v_enemy).get());
        f.self(v_spawn_count) -= RValue(1.0);
    }
}

// A spawner of the spawner table, its row found by the object's name, and its flyer by that
// flyer's (-1: none), when the program is built.
template <game::Name object>
struct FlyerSpawnerEvents {
    static constexpr int32_t kRow = game::FlyerSpawnerIndex(object.text);
    static_assert(kRow >= 0);
    static constexpr const FlyerSpawner& kSpawner = game::kFlyerSpawners[kRow];
    static constexpr int32_t kFlyer = kSpawner.flyer.empty() ? -1 : asset::ObjectNamed(kSpawner.flyer);
    static void Create(Frame& f) { SpawnerCreate(f, kSpawner, kFlyer); }
    static void Step(Frame& f) { SpawnerStep(f, kSpawner, kFlyer); }
    FlyerSpawnerEvents() {
        game::AddEvent<object, "Create_0", Create>();
        game::AddEvent<object, "Step_0", Step>();
    }
};
#define GAME_FLYER_SPAWNER(object) const FlyerSpawnerEvents<#object> object##_events;
GAME_FLYER_SPAWNER(flying_enemy_spawn_parent)
GAME_FLYER_SPAWNER(flying_enemy_spawn_haldrevin_right)
GAME_FLYER_SPAWNER(flying_enemy_spawn_haldrevin_left)
GAME_FLYER_SPAWNER(flying_enemy_spawn_haldrevin_small_right)
GAME_FLYER_SPAWNER(flying_enemy_spawn_haldrevin_small_left)
GAME_FLYER_SPAWNER(flying_enemy_spawn_spearfish_right)
GAME_FLYER_SPAWNER(flying_enemy_spawn_spearfish_left)
GAME_FLYER_SPAWNER(flying_enemy_spawn_ombrisks_right)
GAME_FLYER_SPAWNER(flying_enemy_spawn_ombrisks_left)
GAME_FLYER_SPAWNER(flying_enemy_spawn_cravvex_right)
GAME_FLYER_SPAWNER(flying_enemy_spawn_cravvex_left)
GAME_FLYER_SPAWNER(flying_enemy_spawn_wispallo_yellow_right)
GAME_FLYER_SPAWNER(flying_enemy_spawn_wispallo_yellow_left)
GAME_FLYER_SPAWNER(flying_enemy_spawn_wispallo_green_right)
GAME_FLYER_SPAWNER(flying_enemy_spawn_wispallo_green_left)
GAME_FLYER_SPAWNER(flying_enemy_spawn_red_orrimite_right)
GAME_FLYER_SPAWNER(flying_enemy_spawn_red_orrimite_left)
GAME_FLYER_SPAWNER(flying_enemy_spawn_purple_Orrimite_right)
GAME_FLYER_SPAWNER(flying_enemy_spawn_purple_Orrimite_left)
GAME_FLYER_SPAWNER(flying_enemy_spawn_vexdra_right)
GAME_FLYER_SPAWNER(flying_enemy_spawn_vexdra_left)
GAME_FLYER_SPAWNER(flying_enemy_spawn_nyctobel_right)
GAME_FLYER_SPAWNER(flying_enemy_spawn_nyctobel_left)
GAME_FLYER_SPAWNER(flying_enemy_spawn_flying_fish_right)
GAME_FLYER_SPAWNER(flying_enemy_spawn_flying_fish_left)
GAME_FLYER_SPAWNER(flying_enemy_spawn_gargoyles_right)
GAME_FLYER_SPAWNER(flying_enemy_spawn_gargoyles_left)
GAME_FLYER_SPAWNER(flying_enemy_spawn_selvorunii_right)
GAME_FLYER_SPAWNER(flying_enemy_spawn_selvorunii_left)
GAME_FLYER_SPAWNER(selvorunai_enemy_spawn)
GAME_FLYER_SPAWNER(selvorunai_enemy_spawn_left)
#undef GAME_FLYER_SPAWNER

}  // namespace

// ---- The Haldrevin roost ----------------------------------------------------------------------

namespace {

// Within 30 pixels of the roost's origin, by the other object's origin alone.
bool Near(const Frame& f, int32_t object) {
    const double x = real(f.self(v_x).get()), y = real(f.self(v_y).get());
    return truth(f.call(f_point_in_rectangle, Of(f, object, v_x), Of(f, object, v_y), x - 30, y - 30, x + 30, y + 30));
}

void RoostCreate(const Frame& f, double flipped) {
    f.self(v_image_speed) = 0.1;
    f.self(v_flipped) = flipped;
    f.self(v_pickup) = static_cast<double>(asset::obj_rubie_5);
}

// Every row is tested whatever the rows before did: a roost that takes off and is struck in the
// same step makes its flyer and dies as well. The contacts are all taken where the roost perches
// before any row can remove it (a removed instance meets nothing), so a blast that touches it
// leaves the puffs and drops of both its rows.
void RoostStep(const Frame& f, int32_t flyer) {
    const bool sword = Exists(f, asset::obj_player_attack) && Touches(f, asset::obj_player_attack);
    const bool blast = Touches(f, asset::obj_bomb_radius);
    const bool bomb = Exists(f, asset::obj_item_bomb) && Touches(f, asset::obj_item_bomb);
    const bool beam = Touches(f, asset::par_magic_sword_hurt);
    const bool glove = Touches(f, asset::obj_player_power_glove_attack);
    if (Exists(f, asset::obj_player) && f.call(f_distance_to_object, Obj(asset::obj_player)) < RValue(100.0)) {
        Make(f, f.self(v_x).get(), f.self(v_y).get(), kTakeOffDepth, Obj(flyer));
        f.call(f_instance_destroy);
    }
    if (sword && Eq(f.global(g_attack), 1)) {
        WeaponSpark(f, asset::obj_player_attack);
        Die(f);
    }
    if (Exists(f, asset::obj_item_bomb) && Near(f, asset::obj_item_bomb) && Eq(f.global(g_bomb_grounded), 0))
        Die(f, kPuffDepth, true);
    if (Exists(f, asset::obj_bomb_radius) && blast) Die(f);
    if (Exists(f, asset::par_magic_sword_hurt) && Near(f, asset::par_magic_sword_hurt)) Die(f);
    if (Exists(f, asset::obj_player_power_glove_attack) && Near(f, asset::obj_player_power_glove_attack)) {
        WeaponSpark(f, asset::obj_player_power_glove_attack);
        Die(f);
    }
    if (bomb && Eq(Of(f, asset::obj_item_bomb, v_grounded), 0)) Die(f, kPuffDepth, true);
    if (blast) Die(f, kBlastPuffDepth);
    if (beam) Die(f);
    if (glove) {
        WeaponSpark(f, asset::obj_player_power_glove_attack);
        Die(f);
    }
}

void RoostDraw(const Frame& f) {
    game::DrawSelfAs(f, f.self(v_sprite_index).get(), f.self(v_image_index).get(), f.self(v_flipped).get());
}

struct Roost {
    double flipped;
    int32_t flyer;  // what takes off
};
void RoostCreateOf(Frame& f, const Roost& r) { RoostCreate(f, r.flipped); }
void RoostStepOf(Frame& f, const Roost& r) { RoostStep(f, r.flyer); }
void RoostDrawOf(Frame& f, const Roost&) { RoostDraw(f); }

template <game::Name object, const Roost& roost>
using RoostEvents = game::ValuedEvents<object, roost, RoostCreateOf, RoostStepOf, RoostDrawOf>;
constexpr Roost kRoostRight{.flipped = 1.0, .flyer = asset::obj_haldrevin_small_r},
    kRoostLeft{.flipped = -1.0, .flyer = asset::obj_haldrevin_small_l};
const RoostEvents<"obj_haldrevin_roost_r", kRoostRight> roostRight;
const RoostEvents<"obj_haldrevin_roost_l", kRoostLeft> roostLeft;

}  // namespace

// ---- The horizontal Selvorunai ----------------------------------------------------------------

namespace {

void SelvorunaiCreate(const Frame& f, double flipped) {
    f.self(v_flipped) = flipped;
    f.self(v_descending) = true;
    f.self(v_ascending) = false;
    f.self(v_line_sight) = false;
    f.self(v_can_flip) = false;
    f.self(v_can_attack) = true;
    f.self(v_image_speed) = 0.1;
}

// The small flyers' course without their weaknesses: no weapon harms it (each glances off), bread
// does not draw it, the cloak does not disarm it and the bell only holds it in the air. Its
// strike takes 1 in either mode.
void SelvorunaiStep(const Frame& f) {
    f.self(v_image_xscale) = f.self(v_flipped).get();
    Cruise(f);
    if (Exists(f, asset::obj_player)) {
        Pursue(f);
        if (!Exists(f, asset::obj_fade) && Eq(f.self(v_can_attack), 1) && Touches(f, asset::obj_player_mask)) {
            Strike(f, 1.0, false);
            f.self(v_alarm, 0) = 80.0;
        }
        if (Touches(f, asset::obj_player_attack) && Eq(f.global(g_attack), 1)) Deflect(f, asset::obj_player_attack);
    }
    f.self(v_sprite_index) = static_cast<double>(kFlyingSprite);
    if (Exists(f, asset::obj_item_bomb) && Touches(f, asset::obj_item_bomb) && Eq(f.global(g_bomb_grounded), 0))
        Deflect(f, asset::obj_item_bomb);
    if (Touches(f, asset::obj_bomb_radius)) Deflect(f, asset::obj_bomb_radius);
    if (Touches(f, asset::par_magic_sword_hurt)) Deflect(f, asset::par_magic_sword_hurt);
    if (Touches(f, asset::obj_player_power_glove_attack)) Deflect(f, asset::obj_player_power_glove_attack);
    Bell(f);
}

template <game::Name object, const double& flipped>
struct SelvorunaiEvents {
    SelvorunaiEvents() {
        game::AddEvent<object, "Create_0", SelvorunaiCreate, flipped>();
        game::AddEvent<object, "Step_0", SelvorunaiStep>();
        game::AddEvent<object, "Alarm_0", enemies::AlarmCanAttack>();
        game::AddEvent<object, "Other_0", TurnBack>();
    }
};
using enemies::kLeftward;
using enemies::kRightward;
const SelvorunaiEvents<"obj_selvorunai_r", kRightward> selvorunaiRight;
const SelvorunaiEvents<"obj_selvorunai_l", kLeftward> selvorunaiLeft;

}  // namespace

// ---- The walking Selvorunai -------------------------------------------------------------------

ZSC_DECLARE_SCRIPT(approach);

namespace {

// The parent's Create first; the walker starts with its facing the opposite of its direction
// until its first Draw.
void WalkerCreate(const Frame& f, double direction) {
    f.call(f_event_inherited);
    f.self(v_image_speed) = 0.1;
    f.self(v_hspd) = direction;
    f.self(v_vspd) = 0.0;
    f.self(v_phspd) = direction;
    f.self(v_flipped) = -direction;
    f.self(v_can_attack) = true;
    f.self(v_is_attacking) = false;
    f.self(v_S_GRAVITY) = 0.3;
    f.self(v_S_MAX_V) = 4.0;
    LanternRule(f, {32, -1});
}

// It walks one pixel a step (the parent moves it), turns at walls and, with a player, at turn
// markers, stands at the player it strikes, and sends every weapon but the glove back; touching
// the removal marker ends it, though the rest of that step still strikes and deflects.
void WalkerStep(const Frame& f) {
    if (Eq(f.self(v_is_attacking), 0)) {
        f.self(v_hspd) = f.call(f_sign, f.self(v_hspd).get());
        if (Eq(f.self(v_hspd), 0)) f.self(v_hspd) = f.self(v_phspd).get();
        f.self(v_phspd) = f.self(v_hspd).get();
    }
    f.self(v_vspd) = f.script(zsc_Script_approach, f.self(v_vspd).get(), f.self(v_S_MAX_V).get(),
                              f.self(v_S_GRAVITY).get());
    // Its contacts are taken where it stands before the marker can remove it (a removed instance
    // meets nothing), so the step it goes still strikes and deflects.
    const bool marker = Touches(f, kTurnMarker), player = Touches(f, asset::obj_player);
    const bool sword = Touches(f, asset::obj_player_attack), beam = Touches(f, asset::par_magic_sword_hurt);
    const bool blast = Touches(f, asset::obj_bomb_radius), shroud = Touches(f, asset::obj_shroud_throwable);
    const bool bomb = Exists(f, asset::obj_item_bomb) && Touches(f, asset::obj_item_bomb);
    if (Touches(f, kRemovalMarker)) f.call(f_instance_destroy);
    if (Exists(f, asset::obj_player)) {
        if (marker) {
            if (Eq(f.self(v_reversed), 0)) {
                f.self(v_hspd) = Eq(f.self(v_hspd), 1) ? -1.0 : 1.0;
                f.self(v_reversed) = true;
            }
        } else if (Eq(f.self(v_reversed), 1)) {
            f.self(v_reversed) = false;
        }
        if (!Eq(f.global(g_mc_clock), 0)) {
            f.self(v_can_attack) = false;
            f.self(v_alarm, 0) = 10.0;
        }
        if (!Exists(f, asset::obj_fade) && Eq(f.self(v_can_attack), 1) && player && Eq(f.global(g_attack), 0)) {
            Strike(f, 2.0, true);
            f.self(v_alarm, 0) = 45.0;
        }
        if (Eq(Of(f, asset::obj_player, v_mc_clock), 0) && player) f.self(v_hspd) = 0.0;
    }
    if (sword && Eq(f.global(g_attack), 1)) Deflect(f, asset::obj_player_attack);
    if (beam) Deflect(f, asset::par_magic_sword_hurt);
    if (blast) Deflect(f, asset::obj_bomb_radius);
    if (bomb && Eq(f.global(g_bomb_grounded), 0)) {
        Deflect(f, asset::obj_item_bomb);
        f.global(g_bomb_countdown) = 0.0;
    }
    if (shroud) Deflect(f, asset::obj_shroud_throwable);
    LanternRule(f, {32, -1});
}

// Faces the way it walks, in its striking or its walking sprite.
void WalkerDraw(const Frame& f) {
    if (f.self(v_hspd).get() > RValue(0.0)) f.self(v_flipped) = 1.0;
    if (f.self(v_hspd).get() < RValue(0.0)) f.self(v_flipped) = -1.0;
    double sprite = -1;
    if (Eq(f.self(v_is_attacking), 1)) sprite = kWalkAttackSprite;
    if (Eq(f.self(v_is_attacking), 0)) sprite = kWalkSprite;
    if (sprite < 0) return;
    game::DrawSelfAs(f, sprite, f.self(v_image_index).get(), f.self(v_flipped).get());
}

// A walker's timers and user events, its own Create, Step and Draw.
template <game::Name object, const double& direction>
struct SelvorunaiWalkerEvents : enemies::WalkerEvents<object> {
    SelvorunaiWalkerEvents() {
        game::AddEvent<object, "Create_0", WalkerCreate, direction>();
        game::AddEvent<object, "Step_0", WalkerStep>();
        game::AddEvent<object, "Draw_0", WalkerDraw>();
    }
};
const SelvorunaiWalkerEvents<"obj_selvorunai_vert_l", kLeftward> selvorunaiWalkerLeft;
const SelvorunaiWalkerEvents<"obj_selvorunai_vert_r", kRightward> selvorunaiWalkerRight;

}  // namespace
