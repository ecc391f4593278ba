// The stationary Vasquill and the hands. The Vasquill stands where it was placed (a turn marker can
// set it walking), throws two rocks in every 240 steps at a player on its 384-pixel row and takes
// two hits, 20 steps apart, of the sword or the beam. A hand creeps once it has a direction,
// grabs a player who touches it without attacking and takes eight hits. Both die at the start of
// the step after their health ran out; the glove, a bomb and its blast empty it at once.
#include "game/enemies.h"
#include "game/records.h"
#include "game/values.h"
#include "game_assets.h"
#include "runtime/zsc.h"

using namespace zsc;
using namespace game::records;

namespace {

using game::Exists;
using enemies::HitWindowOpen;
using enemies::Is;
using enemies::Meets;
using enemies::Of;

constexpr double kNoOne = -4;
constexpr double kCycle = 240;
constexpr double kSight = 384;
constexpr double kSwordReach = 60;
// The Vasquill's cycle: rocks at 228 and 206, the throwing pose over at 225.
constexpr double kFirstRock = 228, kSecondRock = 206, kPoseEnds = 225;
constexpr double kStandSprite = asset::spr_vasquill_walk, kThrowSprite = asset::spr_vasquill_throw;
constexpr double kBlockSound = asset::snd_block;

RValue Obj(int32_t object) { return RValue(static_cast<double>(object)); }

bool Alarm(Frame& f, int n, double count) { return Is(f.self(v_alarm, n).get(), count); }

// A flying bomb that strikes the enemy is spent: it explodes in its next step.
void SpendBomb(Frame& f) { f.global(g_bomb_countdown) = 0.0; }

// ---- the stationary Vasquill ----

void VasquillCreate(Frame& f) {
    f.call(f_event_inherited);
    f.self(v_image_speed) = 0.1;
    f.self(v_hspd) = 0.0;
    f.self(v_vspd) = 0.0;
    f.self(v_flipped) = -1.0;
    f.self(v_enemy_health) = 2.0;
    f.self(v_hit_clock) = 0.0;
    f.self(v_can_attack) = true;
    f.self(v_is_attacking) = false;
    f.self(v_on_level) = false;
    f.self(v_throwing) = false;
    f.self(v_pickup) = asset::obj_rubie_5;
    f.self(v_throwable_obj) = asset::obj_vasquill_rock;
}

// The row at the Vasquill's own height, 384 pixels the way it faces.
void VasquillSight(Frame& f) {
    double reach;
    if (Is(f.self(v_flipped).get(), 1))
        reach = kSight;
    else if (Is(f.self(v_flipped).get(), -1))
        reach = -kSight;
    else
        return;
    const RValue x = f.self(v_x).get(), y = f.self(v_y).get();
    const RValue hit =
        f.call(f_collision_line, x, y, x + RValue(reach), y, Obj(asset::obj_player_mask), false, true);
    if (hit != RValue(kNoOne)) {
        f.self(v_on_level) = true;
    } else {
        f.self(v_on_level) = false;
        f.self(v_throwing) = false;
    }
}

void VasquillThrows(Frame& f) {
    const RValue y = f.self(v_y) - RValue(2.0);
    if (Is(f.self(v_flipped).get(), 1))
        f.call(f_instance_create_depth, f.self(v_x) + RValue(5.0), y, enemies::kRemainsDepth,
               f.self(v_throwable_obj).get());
    else if (Is(f.self(v_flipped).get(), -1))
        f.call(f_instance_create_depth, f.self(v_x) - RValue(5.0), y, enemies::kRemainsDepth,
               f.self(v_throwable_obj).get());
}

// The marker, and while the sword box exists: the sword, the contact strike and the stand.
void VasquillMeetsPlayer(Frame& f, const enemies::Touches& touch) {
    enemies::TurnAtEveryMarkerStep(f, touch.marker);
    if (!Exists(f, asset::obj_player_attack)) return;
    if (HitWindowOpen(f) && enemies::Near(f, asset::obj_player_attack, kSwordReach) &&
        Is(Of(f, asset::obj_player, v_attack), 1)) {
        enemies::WeaponSpark(f, asset::obj_player_attack);
        enemies::HitSound(f);
        enemies::TakeHit(f);
    }
    if (!Exists(f, asset::obj_fade) && Is(f.self(v_can_attack).get(), 1) && touch.player &&
        Is(Of(f, asset::obj_player, v_attack), 0)) {
        f.self(v_is_attacking) = true;
        enemies::Grab(f);
    }
    if (touch.player) f.self(v_hspd) = 0.0;
}

void VasquillWeapons(Frame& f, const enemies::Touches& touch) {
    // Killed outright: a flying bomb at its middle (the bomb goes off) or the blast.
    if (enemies::ExistsNear(f, asset::obj_item_bomb) && Is(Of(f, asset::obj_item_bomb, v_grounded), 0))
        enemies::BombKill(f);
    if (Exists(f, asset::obj_bomb_radius) && touch.blast) enemies::Kill(f);
    f.line(60);
    if (HitWindowOpen(f) && enemies::ExistsNear(f, asset::par_magic_sword_hurt)) {
        enemies::WeaponSpark(f, asset::par_magic_sword_hurt);
        enemies::HitSound(f);
        enemies::TakeHit(f);
    }
    if (HitWindowOpen(f) && enemies::ExistsNear(f, asset::obj_player_power_glove_attack)) {
        enemies::WeaponSpark(f, asset::obj_player_power_glove_attack);
        enemies::HitSound(f);
        enemies::TakeFatalHit(f);
    }
    f.line(70);
    if (HitWindowOpen(f) && Exists(f, asset::obj_item_bomb) && touch.bomb &&
        Is(Of(f, asset::obj_item_bomb, v_grounded), 0)) {
        enemies::TakeFatalHit(f);
        SpendBomb(f);
    }
    if (HitWindowOpen(f) && touch.beam) enemies::TakeHit(f);
    if (HitWindowOpen(f) && touch.glove) {
        enemies::WeaponSpark(f, asset::obj_player_power_glove_attack);
        enemies::TakeFatalHit(f);
    }
}

// A death at the start of the step ends it: nothing else happens to the destroyed Vasquill.
void VasquillStep(Frame& f) {
    enemies::CountDownHitWindow(f);
    enemies::DieWhenSpent(f);
    if (!truth(f.call(f_instance_exists, f.self(v_id).get()))) return;
    f.line(10);
    if (Exists(f, asset::obj_player)) VasquillSight(f);
    if (Is(f.self(v_throwing).get(), 1)) f.self(v_hspd) = 0.0;
    f.line(20);
    if (f.self(v_alarm, 2) <= RValue(0.0) && Is(f.self(v_on_level).get(), 1)) {
        f.self(v_throwing) = true;
        f.self(v_alarm, 2) = kCycle;
    }
    if (Alarm(f, 2, kFirstRock)) VasquillThrows(f);
    if (Alarm(f, 2, kSecondRock)) VasquillThrows(f);
    if (Alarm(f, 2, kPoseEnds)) f.self(v_throwing) = false;
    f.line(40);
    const enemies::Touches touch = enemies::TouchesNow(f);
    if (Exists(f, asset::obj_player)) VasquillMeetsPlayer(f, touch);
    f.line(50);
    VasquillWeapons(f, touch);
}

// The look chosen last frame, mirrored by the facing; then the facing from the walk and the pose
// of the next frame.
void VasquillDraw(Frame& f) {
    game::DrawSelfAs(f, f.self(v_sprite_index).get(), f.self(v_image_index).get(), f.self(v_flipped).get());
    if (f.self(v_hspd) > RValue(0.0)) f.self(v_flipped) = 1.0;
    if (f.self(v_hspd) < RValue(0.0)) f.self(v_flipped) = -1.0;
    if (Is(f.self(v_throwing).get(), 1)) f.self(v_sprite_index) = kThrowSprite;
    if (Is(f.self(v_throwing).get(), 0)) f.self(v_sprite_index) = kStandSprite;
}

// ---- the hands ----

struct Hand {
    double normal, grabbing;  // sprites
};
constexpr Hand kVethgrip{.normal = asset::spr_vethgrip, .grabbing = asset::spr_vethgrip_grab};
constexpr Hand kTarngrip{.normal = asset::spr_tarngrip, .grabbing = asset::spr_tarngrip_grab};

void HandCreate(Frame& f) {
    f.call(f_event_inherited);
    f.self(v_image_speed) = 0.01;
    f.self(v_hspd) = 0.0;
    f.self(v_vspd) = 0.0;
    f.self(v_phspd) = 0.0;
    f.self(v_flipped) = -1.0;
    f.self(v_enemy_health) = 8.0;
    f.self(v_hit_clock) = 0.0;
    f.self(v_can_attack) = true;
    f.self(v_is_attacking) = false;
    f.self(v_pickup) = asset::obj_rubie_5;
}

// The grab of a player who touches the hand without attacking; the normal pose once the player
// is off it. A player who attacks on it leaves the pose as it was.
void HandMeetsPlayer(Frame& f, const Hand& h, bool touching) {
    if (!Exists(f, asset::obj_fade) && Is(f.self(v_can_attack).get(), 1)) {
        if (touching && Is(f.global(g_attack).get(), 0)) {
            f.self(v_sprite_index) = h.grabbing;
            enemies::Grab(f);
        }
        if (!touching) f.self(v_sprite_index) = h.normal;
    }
    if (touching) f.self(v_hspd) = 0.0;
}

// The shroud bounces off: the block sound (unless playing) and one block spark at its edge on the
// player's facing side.
void ShroudBounces(Frame& f) {
    enemies::PlayOnce(f, kBlockSound, 1);
    if (Exists(f, asset::obj_block_fx)) return;
    f.call(f_instance_create_depth, enemies::WeaponEdge(f, asset::obj_shroud_throwable), f.self(v_y).get(),
           enemies::kSparkDepth, Obj(asset::obj_block_fx));
}

// A death at the start does not end the step: the hand still grabs and takes its hits.
void HandStep(Frame& f, const Hand& h) {
    enemies::KeepWalking(f, RValue(false));
    enemies::CountDownHitWindow(f);
    const enemies::Touches touch = enemies::TouchesNow(f);
    enemies::DieWhenSpent(f);
    f.line(10);
    enemies::TurnAtEveryMarkerStep(f, touch.marker);
    if (Exists(f, asset::obj_player_attack) && HitWindowOpen(f) && touch.attack && Is(f.global(g_attack).get(), 1)) {
        enemies::WeaponSpark(f, asset::obj_player_attack);
        enemies::HitSound(f);
        enemies::TakeHit(f);
    }
    f.line(20);
    if (Exists(f, asset::obj_player)) HandMeetsPlayer(f, h, touch.player);
    f.line(30);
    if (HitWindowOpen(f) && Exists(f, asset::obj_item_bomb) && touch.bomb && Is(f.global(g_bomb_grounded).get(), 0)) {
        enemies::TakeFatalHit(f);
        SpendBomb(f);
    }
    if (HitWindowOpen(f) && touch.blast) enemies::TakeFatalHit(f);
    if (HitWindowOpen(f) && touch.beam) enemies::TakeHit(f);
    if (HitWindowOpen(f) && touch.glove) {
        enemies::WeaponSpark(f, asset::obj_player_power_glove_attack);
        enemies::TakeFatalHit(f);
    }
    f.line(40);
    if (HitWindowOpen(f) && touch.shroud) ShroudBounces(f);
}

}  // namespace

// ---- events ----

namespace {

// The Vasquill throws from where it stands: a walking thrower's timers and collisions, its own
// Create, Step and Draw.
template <game::Name object>
struct StationaryVasquill : enemies::WalkerEvents<object>, enemies::ThrowerEvents<object> {
    StationaryVasquill() {
        game::AddEvent<object, "Create_0", VasquillCreate>();
        game::AddEvent<object, "Step_0", VasquillStep>();
        game::AddEvent<object, "Draw_0", VasquillDraw>();
    }
};
const StationaryVasquill<"obj_vasquill_stationary"> vasquill;

// The hands grab from where they stand: a walker's timers and collisions, their Create and Step.
template <game::Name object, const Hand& look>
struct GrabbingHand : enemies::WalkerEvents<object> {
    GrabbingHand() {
        game::AddEvent<object, "Create_0", HandCreate>();
        game::AddEvent<object, "Step_0", HandStep, look>();
    }
};
const GrabbingHand<"obj_vethgrip", kVethgrip> vethgrip;
const GrabbingHand<"obj_tarngrip", kTarngrip> tarngrip;

}  // namespace
