// The player's inventory key, hints and item use, and the powers items leave running: the cape's
// flight, the cloak's hold on health, and the climb up a rope that caught. Blocks of the player's
// Step (obj_player.cpp runs them in order); each reads what the blocks before it left.
#include <cstdlib>

#include "game/inventory.h"
#include "game/player.h"
#include "game/records.h"
#include "game/values.h"
#include "game_assets.h"
#include "runtime/zsc.h"

using namespace zsc;
using namespace game::records;

namespace {

constexpr double kScreenDepth = -1000;
constexpr double kItemDepth = -200;
constexpr double kGloveDepth = -300;
constexpr double kFlashDepth = -215;
constexpr double kClimbDepth = -205;
constexpr double kPouchShift = 192;
constexpr int32_t kPoseSteps = 9;
constexpr double kCapeSteps = 60, kCapeRiseUntil = 15, kCapeSpeed = 2;
constexpr double kCloakSteps = 600;
constexpr double kClimbRise = 2, kClimbLeft = 12, kClimbAnchorDrop = 25, kRopeClockSteps = 20;
// The rope's anchor, a level marker tested by number, and the mask a finished climb leaves.
constexpr int32_t kRopeAnchor = 138;
constexpr int32_t kClimbEndMask = asset::spr_player_mask;
// The item-use sound, and the sound of the paid powers.
constexpr int32_t kUseSound = asset::snd_collect, kPaidSound = asset::snd_explosion;

using game::Exists;
using game::Is;
bool Reworked(Frame& f) { return truth(f.global(g_quorvane)); }

// An amount as the game compares it; one that reads as no number counts as nothing carried.
double Amount(const RValue& v) {
    if (v.Kind() == KIND_STRING) {
        const char* text = v.AsCStringOrEmpty();
        char* end = nullptr;
        const double d = std::strtod(text, &end);
        return end == text || *end != '\0' ? 0.0 : d;
    }
    if (!game::NotZero(v)) return 0.0;
    return static_cast<double>(v);
}

void Create(Frame& f, double x, double y, double depth, int32_t object) {
    f.call(f_instance_create_depth, x, y, depth, object);
}
void CreateHere(Frame& f, double depth, int32_t object) {
    Create(f, real(f.self(v_x).get()), real(f.self(v_y).get()), depth, object);
}

void PlayUnlessPlaying(Frame& f, int32_t sound) {
    if (!truth(f.call(f_audio_is_playing, sound))) f.call(f_audio_play_sound, sound, 1.0, false);
}
void UseSound(Frame& f) { PlayUnlessPlaying(f, kUseSound); }
void Pose(Frame& f) {
    f.self(v_attacking) = true;
    f.self(v_alarm, 0) = static_cast<double>(kPoseSteps);
}
void MoneyMessage(Frame& f) { CreateHere(f, kScreenDepth, asset::obj_not_enough_money); }
void TakeMoney(Frame& f, double price) { f.global(g_rubie_amt) = Amount(f.global(g_rubie_amt).get()) - price; }

// The throw of a rope from (x + dx, y - 15), only standing still and not already throwing or
// climbing; the rope takes a rope from the stock only when it catches.
void RopeThrow(Frame& f, double dxLeft, double dxRight) {
    if (!Is(f.self(v_vspd).get(), 0) || truth(f.self(v_climb_up)) || truth(f.self(v_rope_throw))) return;
    UseSound(f);
    f.self(v_rope_throw) = true;
    if (Exists(f, asset::obj_item_rope)) return;
    const double dx = Is(f.global(g_flipped).get(), -1) ? dxLeft : dxRight;
    Create(f, real(f.self(v_x).get()) + dx, real(f.self(v_y).get()) - 15, kItemDepth, asset::obj_item_rope);
}

// The use sound, the pose, and the item thrown from where the player stands.
void Throw(Frame& f, int32_t object) {
    UseSound(f);
    Pose(f);
    CreateHere(f, kItemDepth, object);
}

void ThrowBomb(Frame& f) { Throw(f, asset::obj_item_bomb); }

// The throwables of which one flies at a time.
template <int32_t object>
bool NoneFlying(Frame& f) {
    return !Exists(f, object);
}
template <int32_t object>
void ThrowOne(Frame& f, double) {
    Throw(f, object);
}

// ---- the item-use table --------------------------------------------------------------------

// A row is tried when `invSelect` holds its slot and its gate passes: with at least its price
// (first presentation, reworked) in money its effect runs, else its refusal (if any). Rows are
// tried in order, each reading `invSelect` afresh.
struct ItemUse {
    int32_t slot;
    bool (*gate)(Frame&);
    double priceFirst, priceReworked;
    void (*effect)(Frame&, double price);
    void (*refusal)(Frame&);
};

bool Always(Frame&) { return true; }

const ItemUse kItemUses[] = {
    // Slot 0 (the empty slot): a rope while there are ropes, else a bomb; the rope from where
    // each character holds it.
    {0, [](Frame& f) { return game::NotZero(f.global(g_rope_amt).get()); }, 0, 0,
     [](Frame& f, double) {
         for (int32_t c = 0; c < 3; ++c) {
             if (!Is(f.global(g_character).get(), c)) continue;
             if (c == 0)
                 RopeThrow(f, -10, 6);
             else
                 RopeThrow(f, -8, -8);
         }
     },
     nullptr},
    {0,
     [](Frame& f) {
         return !game::NotZero(f.global(g_rope_amt).get()) && game::NotZero(f.global(g_bomb_amt).get()) &&
                !Exists(f, asset::obj_item_bomb);
     },
     0, 0,
     [](Frame& f, double) {
         ThrowBomb(f);
         f.global(g_invSelect) = 4.0;
     },
     nullptr},
    // The rope, held as the first character holds it, with or without ropes left.
    {3, Always, 0, 0, [](Frame& f, double) { RopeThrow(f, -10, 6); }, nullptr},
    {4, [](Frame& f) { return !Exists(f, asset::obj_item_bomb); }, 0, 0, [](Frame& f, double) { ThrowBomb(f); },
     nullptr},
    // The power glove: paid even while a punch is still out.
    {5, Always, 10, 5,
     [](Frame& f, double price) {
         PlayUnlessPlaying(f, kPaidSound);
         TakeMoney(f, price);
         if (!Exists(f, asset::obj_player_power_glove_attack)) {
             CreateHere(f, kGloveDepth, asset::obj_player_power_glove_attack);
             f.self(v_hspd) = 0.0;
             Pose(f);
         }
         if (!Exists(f, asset::obj_flash)) CreateHere(f, kFlashDepth, asset::obj_flash);
     },
     MoneyMessage},
    // The flute: the controller rings it while `bell_timer` runs.
    {6, [](Frame& f) { return Is(f.global(g_bell_timer).get(), 0); }, 5, 5,
     [](Frame& f, double price) {
         UseSound(f);
         f.self(v_attacking) = true;
         TakeMoney(f, price);
         f.self(v_alarm, 0) = static_cast<double>(kPoseSteps);
         f.global(g_bell_use) = true;
     },
     MoneyMessage},
    // The lantern lights a dark room that is dark now; the best lantern burns no oil.
    {7,
     [](Frame& f) {
         return Exists(f, asset::obj_dark_room) &&
                Is(f.dot(RValue(static_cast<double>(asset::obj_dark_room)), v_a).get(), 1) &&
                Is(f.global(g_dark_room_alarm).get(), 0) && game::NotZero(f.global(g_lampoil_amt).get()) &&
                !truth(f.global(g_lamp_use));
     },
     0, 0,
     [](Frame& f, double) {
         if (!Is(f.global(g_lanterntype).get(), 3))
             f.global(g_lampoil_amt) = Amount(f.global(g_lampoil_amt).get()) - 1;
         UseSound(f);
         Pose(f);
         f.global(g_lamp_use) = true;
     },
     nullptr},
    // The magic cape: paid on the ground at every use; a flight under way is not restarted.
    {8, Always, 5, 5,
     [](Frame& f, double price) {
         if (!Is(f.self(v_vspd).get(), 0)) return;
         UseSound(f);
         TakeMoney(f, price);
         if (Is(f.self(v_w_helmet_clock).get(), 0)) f.self(v_w_helmet_clock) = kCapeSteps;
     },
     MoneyMessage},
    {9, NoneFlying<asset::obj_wand_of_brellin_throwable>, 0, 0, ThrowOne<asset::obj_wand_of_brellin_throwable>,
     nullptr},
    {10,
     [](Frame& f) {
         return Amount(f.global(g_health_amt).get()) < Amount(f.global(g_max_health).get()) &&
                game::IsTrueFlag(f.global(g_canteen_full).get());
     },
     0, 0,
     [](Frame& f, double) {
         UseSound(f);
         Pose(f);
         f.global(g_health_amt) = f.global(g_max_health).get();
         f.global(g_canteen_full) = false;
     },
     nullptr},
    {11, NoneFlying<asset::obj_shroud_throwable>, 0, 0, ThrowOne<asset::obj_shroud_throwable>, nullptr},
    // The bread is spent even when one still flies.
    {12, [](Frame& f) { return game::IsTrueFlag(f.global(g_have_bread).get()); }, 0, 0,
     [](Frame& f, double) {
         if (!Exists(f, asset::obj_item_bread)) Throw(f, asset::obj_item_bread);
         f.global(g_have_bread) = false;
     },
     nullptr},
    // The magic cloak, sounding like the glove in the first presentation.
    {13, [](Frame& f) { return Is(f.self(v_mc_clock).get(), 0); }, 20, 10,
     [](Frame& f, double price) {
         if (Reworked(f))
             UseSound(f);
         else
             PlayUnlessPlaying(f, kPaidSound);
         TakeMoney(f, price);
         f.self(v_last_heatlh) = f.global(g_health_amt).get();
         f.self(v_mc_clock) = kCloakSteps;
     },
     MoneyMessage},
};

void OpenPouch(Frame& f) {
    f.global(g_inven_open) = true;
    Create(f, real(f.global(g_view_center_x) + RValue(kPouchShift)), real(f.global(g_view_center_y).get()),
           kScreenDepth, asset::obj_magic_pouch);
    f.self(v_crouch) = false;
}

void EndClimb(Frame& f) {
    f.self(v_mask_index) = static_cast<double>(kClimbEndMask);
    f.self(v_climb_up) = false;
    f.self(v_ropeClockOn) = true;
}

}  // namespace

namespace game {

void InventoryAndHints(Frame& f) {
    if (Exists(f, asset::obj_fade)) return;
    if (!truth(f.self(v_on_ladder))) {
        const bool closed = !truth(f.global(g_inven_open)) && truth(f.global(g_key_menu));
        if (Reworked(f)) {
            if (closed) OpenPouch(f);
        } else if (!truth(f.call(f_place_meeting, f.self(v_x).get(), f.self(v_y).get(), asset::par_door))) {
            if (truth(f.self(v_crouch)) && closed) OpenPouch(f);
        }
    }
    if (!truth(f.global(g_hero_mode)) && truth(f.global(g_key_hint)))
        Create(f, real(f.global(g_view_center_x).get()), real(f.global(g_view_center_y).get()), kScreenDepth,
               asset::obj_hint_screen);
}

void CrouchCheck(Frame& f) {
    if (Reworked(f))
        f.self(v_crouch_check) = false;
    else
        f.self(v_crouch_check) = f.self(v_crouch).get();
}

void UseItem(Frame& f) {
    if (truth(f.self(v_crouch_check)) || truth(f.self(v_on_ladder)) || !truth(f.global(g_key_use))) return;
    for (const ItemUse& use : kItemUses) {
        if (!Is(f.global(g_invSelect).get(), use.slot) || !use.gate(f)) continue;
        const double price = Reworked(f) ? use.priceReworked : use.priceFirst;
        if (Amount(f.global(g_rubie_amt).get()) >= price)
            use.effect(f, price);
        else if (use.refusal != nullptr)
            use.refusal(f);
    }
}

void CapeFlight(Frame& f) {
    if (Is(f.self(v_w_helmet_clock).get(), 0)) return;
    if (Is(f.global(g_flipped).get(), -1))
        f.self(v_hspd) = -kCapeSpeed;
    else if (Is(f.global(g_flipped).get(), 1))
        f.self(v_hspd) = kCapeSpeed;
    if (f.self(v_w_helmet_clock) > RValue(kCapeRiseUntil)) f.self(v_vspd) = -1.0;
    --f.self(v_w_helmet_clock);
}

void CloakHold(Frame& f) {
    if (Is(f.self(v_mc_clock).get(), 0)) return;
    f.global(g_hurtClock) = 0.0;
    f.global(g_health_amt) = f.self(v_last_heatlh).get();
    --f.self(v_mc_clock);
}

void RopeClimb(Frame& f) {
    if (!truth(f.self(v_climb_up))) return;
    f.global(g_hurtClock) = 0.0;
    f.self(v_hspd) = 0.0;
    f.self(v_vspd) = 0.0;
    f.self(v_y) = f.self(v_y) - RValue(kClimbRise);
    f.self(v_crouch) = false;
    f.self(v_attack) = false;
    f.self(v_attacking) = false;
    f.self(v_mask_index) = -1.0;
    f.self(v_rope_throw) = false;
    const double x = real(f.self(v_x).get()), y = real(f.self(v_y).get());
    if (!Exists(f, asset::obj_player_climb)) Create(f, x - kClimbLeft, y, kClimbDepth, asset::obj_player_climb);
    if (truth(f.self(v_ropeClockOn))) {
        if (Is(f.self(v_ropeClock).get(), 0)) f.self(v_ropeClock) = kRopeClockSteps;
        f.self(v_ropeClockOn) = false;
    }
    if (Is(f.self(v_ropeClock).get(), 0) &&
        truth(f.call(f_place_meeting, x, y + kClimbAnchorDrop, kRopeAnchor)))
        EndClimb(f);
    if (truth(f.call(f_place_meeting, x, y - 1, asset::obj_solid)) && !Exists(f, asset::obj_item_rope)) EndClimb(f);
}

void RopeClock(Frame& f) {
    if (!Is(f.self(v_ropeClock).get(), 0)) --f.self(v_ropeClock);
}

}  // namespace game
