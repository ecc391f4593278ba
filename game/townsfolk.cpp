// The townsfolk: the walking parent `par_npc` with its pixel-step mover, the elements every
// townsperson is built from (the talk on a sword strike with its lock and re-arm, the pose cycle,
// pacing, the turn marker, facing and the pose stop, the deflection of the player's thrown and
// projected weapons, the health follow-up after a restoring cutscene), and the townsfolk made of
// them: the blacksmith, the lady with the canteen, the duke, the baker, Nessaly, the water lady
// and the two fairies of the pool. The elements are shared through game/townsfolk.h with the
// townsfolk met along the story (game/townsfolk_story.cpp).
#include <cmath>
#include <string>

#include "game/lifeup.h"
#include "game/records.h"
#include "game/values.h"
#include "game/townsfolk.h"

#include "game/movers.h"
#include "game/object_events.h"
#include "game_assets.h"
#include "runtime/zsc.h"

using namespace zsc;
using namespace game::records;
using namespace townsfolk;

ZSC_DECLARE_SCRIPT(approach);
ZSC_DECLARE_SCRIPT(checkBelow);

namespace {

// The mover.
// The scheme.

constexpr double kEventOther = 7, kUserEvent0 = 10, kUserEvent1 = 11;
constexpr double kRearm = 60;
constexpr double kBlockSound = asset::snd_block, kBlockSoundPriority = 1, kBlockEffectDepth = -205, kReach = 30;
constexpr double kFollowUpAlarm = 30;

const RValue kZero(0.0);

}  // namespace

namespace townsfolk {

using game::Exists;
bool Meets(const Frame& f, int32_t object) {
    return truth(f.call(f_place_meeting, f.self(v_x).get(), f.self(v_y).get(), static_cast<double>(object)));
}

}  // namespace townsfolk

// ---- The scheme ----------------------------------------------------------------------------

namespace townsfolk {

void Launch(const Frame& f, int32_t cutscene, double depth) {
    f.call(f_instance_create_depth, f.global(g_view_center_x).get(), f.global(g_view_center_y).get(), depth,
           static_cast<double>(cutscene));
}

// The sword strike that starts a talk: the hit box over the townsperson while the player attacks
// and no talk is locked; some townsfolk also want a player in the room.
bool Struck(const Frame& f, PlayerTest player) {
    if (player == PlayerTest::Yes && !Exists(f, asset::obj_player)) return false;
    return Meets(f, asset::obj_player_attack) && truth(f.global(g_attack)) && !truth(f.self(v_triggered));
}

void Lock(Frame& f) { f.self(v_triggered) = true; }
void Rearm(Frame& f) { f.self(v_alarm, 0) = kRearm; }
void Unlock(Frame& f) { f.self(v_triggered) = false; }

// Two poses by turns: `displayClock` steps of the alternate pose, a new one every `whole` steps.
// Where the cycle is held on a turn marker the alternate pose does not count down there.
void PoseCycle(Frame& f, double pose, double whole, Gate gate) {
    if (truth(f.self(v_can_count)) && f.self(v_displayClock) == kZero) {
        f.self(v_can_count) = false;
        f.self(v_displayClock) = pose;
        f.self(v_canDisplay) = whole;
    }
    if (f.self(v_displayClock) > kZero && (gate == Gate::Free || !Meets(f, asset::obj_turn_marker)))
        f.self(v_displayClock) -= RValue(1.0);
    if (f.self(v_canDisplay) > kZero) f.self(v_canDisplay) -= RValue(1.0);
    if (f.self(v_canDisplay) == kZero) f.self(v_can_count) = true;
}

// One pixel a step in the last direction taken, whatever stopped the walker in the step before.
void Pacing(Frame& f) {
    f.self(v_hspd) = f.call(f_sign, f.self(v_hspd).get());
    if (f.self(v_hspd) == kZero) f.self(v_hspd) = f.self(v_phspd).get();
    f.self(v_phspd) = f.self(v_hspd).get();
}

void CappedGravity(Frame& f) {
    f.self(v_vspd) =
        f.script(zsc_Script_approach, f.self(v_vspd).get(), f.self(v_S_MAX_V).get(), f.self(v_S_GRAVITY).get());
}

void UnboundedGravity(Frame& f) { f.self(v_vspd) = f.self(v_vspd) + RValue(1.0); }

// One turn on entering a marker; the next only after leaving it.
void TurnMarker(Frame& f) {
    if (Meets(f, asset::obj_turn_marker)) {
        if (!truth(f.self(v_reversed))) {
            f.self(v_hspd) = f.self(v_hspd) == RValue(1.0) ? -1.0 : 1.0;
            f.self(v_reversed) = true;
        }
    } else if (truth(f.self(v_reversed))) {
        f.self(v_reversed) = false;
    }
}

// Standing while the standing pose shows; where the marker gates it, never on a turn marker.
void PoseStop(Frame& f, int32_t standing, Gate gate) {
    if (f.self(v_sprite_index) == RValue(static_cast<double>(standing)) &&
        (gate == Gate::Free || !Meets(f, asset::obj_turn_marker)))
        f.self(v_hspd) = 0.0;
}

void WalkerPoses(Frame& f, int32_t standing) {
    TurnMarker(f);
    PoseCycle(f, 250, 500, Gate::Marker);
    PoseStop(f, standing);
}

// The pose for the next frame.
static void ChoosePose(Frame& f, int32_t base, int32_t alternate) {
    if (f.self(v_displayClock) == kZero) f.self(v_sprite_index) = static_cast<double>(base);
    if (f.self(v_displayClock) > kZero) f.self(v_sprite_index) = static_cast<double>(alternate);
}

// Turned the way it walks, drawn mirrored without changing its own scale.
static void DrawFacing(Frame& f) {
    if (f.self(v_hspd) > kZero) f.self(v_flipped) = 1.0;
    if (f.self(v_hspd) < kZero) f.self(v_flipped) = -1.0;
    game::DrawSelfAs(f, f.self(v_sprite_index).get(), f.self(v_image_index).get(), f.self(v_flipped).get());
}

void FacingDraw(Frame& f, int32_t base, int32_t alternate) {
    DrawFacing(f);
    ChoosePose(f, base, alternate);
}

void FacingDraw(Frame& f, int32_t sprite) {
    DrawFacing(f);
    f.self(v_sprite_index) = static_cast<double>(sprite);
}

void PoseDraw(Frame& f, int32_t base, int32_t alternate) {
    f.call(f_draw_self);
    ChoosePose(f, base, alternate);
}

// ---- The deflection ------------------------------------------------------------------------

// Whether the first instance of an attack object stands within the reach square around the
// townsperson (bounds included). Only ever asked once the object is known to exist.
static bool InReach(const Frame& f, int32_t attack) {
    const RValue object(static_cast<double>(attack));
    const RValue x = f.self(v_x).get(), y = f.self(v_y).get();
    return truth(f.call(f_point_in_rectangle, f.dot(object, v_x).get(), f.dot(object, v_y).get(), x - RValue(kReach),
                        y - RValue(kReach), x + RValue(kReach), y + RValue(kReach)));
}

// The block sound unless it already plays, and one block effect in the room at most: at the
// attack's near edge for a player facing left (its left edge) and far edge otherwise, at the
// townsperson's height.
static void BlockResponse(const Frame& f, int32_t attack) {
    if (!truth(f.call(f_audio_is_playing, kBlockSound)))
        f.call(f_audio_play_sound, kBlockSound, kBlockSoundPriority, false);
    if (Exists(f, asset::obj_block_fx)) return;
    const RValue object(static_cast<double>(attack));
    const RValue x =
        f.global(g_flipped) == RValue(-1.0) ? f.dot(object, v_bbox_left).get() : f.dot(object, v_bbox_right).get();
    f.call(f_instance_create_depth, x, f.self(v_y).get(), kBlockEffectDepth, static_cast<double>(asset::obj_block_fx));
}

static void Remove(const Frame& f, int32_t attack) { f.call(f_instance_destroy, static_cast<double>(attack)); }

// The sword beam, the bomb blast, a bomb in flight, the glove and the thrown shroud are fended off
// near the townsperson; the beam, the bomb and the shroud are removed.
void Deflect(Frame& f) {
    if (Exists(f, asset::par_magic_sword_hurt) && InReach(f, asset::par_magic_sword_hurt)) {
        BlockResponse(f, asset::par_magic_sword_hurt);
        Remove(f, asset::par_magic_sword_hurt);
    }
    if (Exists(f, asset::obj_bomb_radius) && Meets(f, asset::obj_bomb_radius)) BlockResponse(f, asset::obj_bomb_radius);
    if (Exists(f, asset::obj_item_bomb) && InReach(f, asset::obj_item_bomb) && !truth(f.global(g_bomb_grounded))) {
        BlockResponse(f, asset::obj_item_bomb);
        Remove(f, asset::obj_item_bomb);
    }
    if (Exists(f, asset::obj_player_power_glove_attack) && InReach(f, asset::obj_player_power_glove_attack))
        BlockResponse(f, asset::obj_player_power_glove_attack);
    if (Exists(f, asset::obj_shroud_throwable) && InReach(f, asset::obj_shroud_throwable)) {
        BlockResponse(f, asset::obj_shroud_throwable);
        Remove(f, asset::obj_shroud_throwable);
    }
}

// The pose cycle's start: the first alternate pose comes 241 steps after creation.
void PoseStart(Frame& f) {
    f.self(v_displayClock) = 0.0;
    f.self(v_canDisplay) = 240.0;
    f.self(v_can_count) = false;
}

void PosedWalkerStart(Frame& f) {
    f.self(v_image_speed) = 0.1;
    TalkStart(f);
    PoseStart(f);
    f.self(v_reversed) = false;
    WalkStart(f);
}

}  // namespace townsfolk

namespace {

// ---- The health follow-up ------------------------------------------------------------------

// Halfway through the re-arm after a restoring cutscene: the restoration display and the event
// pause at the townsperson, and the game controller fills the player's health meanwhile.
void HealthFollowUp(Frame& f) {
    if (!(f.self(v_alarm, 0) == RValue(kFollowUpAlarm)) || !truth(f.global(g_health_event))) return;
    game::StartLifeUp(f);
}

// The two who stand in two poses: Nessaly and the water lady.
void PosedStillStart(Frame& f, double imageSpeed) {
    f.self(v_image_speed) = imageSpeed;
    f.self(v_triggered) = false;
    PoseStart(f);
    f.self(v_alarm, 0) = 0.0;
    StandStill(f);
}

}  // namespace

// ---- The townsfolk parent ----------------------------------------------------------------------

ZSC_EVENT(par_npc, Create, 0) {
    ZSC_LINE(1);
    game::MoverParentCreate(*this);  // run first by the children
}

ZSC_EVENT(par_npc, Step, 1) {
    ZSC_LINE(1);
    self(v_on_ground) = script(zsc_Script_checkBelow);
}

// The child's Step has set the speeds: the mover carries the instance over the terrain one pixel
// at a time, sideways first. A blocked pass performs user event 0 (sideways) or 1 (vertical).
ZSC_EVENT(par_npc, Step, 2) {
    ZSC_LINE(1);
    const double h = game::MoverPixelCount(*this, v_hspd, "hspd");
    const double v = game::MoverPixelCount(*this, v_vspd, "vspd");
    ZSC_LINE(4);
    bool climbed = false;
    if (game::MoverGroundPass(*this, h, climbed)) call(f_event_perform, kEventOther, kUserEvent0);
    ZSC_LINE(30);
    if (climbed)
        self(v_hspd) = script(zsc_Script_approach, self(v_hspd).get(), 0.0, self(v_S_SLOPE_SLOW).get());
    ZSC_LINE(34);
    if (game::MoverVerticalPass(*this, v, asset::obj_solid, zsc_Script_checkBelow))
        call(f_event_perform, kEventOther, kUserEvent1);
}

// ---- The blacksmith ------------------------------------------------------------------------------

ZSC_EVENT(obj_npc_bastrel_blacksmith, Create, 0) {
    ZSC_LINE(1);
    call(f_event_inherited);
    TalkStart(*this);
    self(v_cs_played) = false;
    PoseStart(*this);
    self(v_reversed) = false;
    StandStill(*this);
    self(v_phspd) = 0.0;
    self(v_flipped) = 1.0;
}

// With the heat crystal the sword is forged (levels 1 and 2) or he greets the player (level 3);
// any other level picks nothing and leaves the lock off. Without it the first talk of a visit is
// his request and later ones the greeting.
ZSC_EVENT(obj_npc_bastrel_blacksmith, Step, 0) {
    ZSC_LINE(1);
    if (Struck(*this, PlayerTest::No)) {
        Rearm(*this);
        ZSC_LINE(3);
        constexpr double kDepth = -200;
        if (truth(global(g_item_unlocked_heat_crystal))) {
            const RValue level = global(g_swordtype).get();
            if (level == RValue(1.0) || level == RValue(2.0)) {
                Launch(*this, asset::cs_ferrowyn_map13_2, kDepth);
                Lock(*this);
            } else if (level == RValue(3.0)) {
                Launch(*this, asset::cs_ferrowyn_map13_3, kDepth);
                Lock(*this);
            }
        } else if (!truth(self(v_cs_played))) {
            Launch(*this, asset::cs_ferrowyn_map13_1, kDepth);
            self(v_cs_played) = true;
            Lock(*this);
        } else {
            Launch(*this, asset::cs_ferrowyn_map13_3, kDepth);
            Lock(*this);
        }
    }
    ZSC_LINE(24);
    PoseCycle(*this, 180, 480, Gate::Free);
}

constexpr Look kBastrelBlacksmithLook{Drawn::FacingPosed, asset::spr_npc_blacksmith, asset::spr_npc_blacksmith_pose};
const TalkerEvents<"obj_npc_bastrel_blacksmith", kBastrelBlacksmithLook> bastrelBlacksmith;

// ---- The lady with the canteen -------------------------------------------------------------------

ZSC_EVENT(obj_npc_lady_ivrenne, Create, 0) {
    ZSC_LINE(1);
    call(f_event_inherited);
    ZSC_LINE(2);
    if (truth(global(g_item_unlocked_canteen))) call(f_instance_destroy);
    ZSC_LINE(3);
    PosedWalkerStart(*this);
    FallLimits(*this);
}

// She leaves the game in her first step once the canteen is the player's.
ZSC_EVENT(obj_npc_lady_ivrenne, Step, 0) {
    ZSC_LINE(1);
    Pacing(*this);
    CappedGravity(*this);
    ZSC_LINE(5);
    if (truth(global(g_item_unlocked_canteen))) call(f_instance_destroy);
    ZSC_LINE(6);
    if (Struck(*this, PlayerTest::No)) {
        Lock(*this);
        Launch(*this, asset::cs_lumarec_lake_map10, -10);
        Rearm(*this);
    }
    ZSC_LINE(11);
    TurnMarker(*this);
    PoseCycle(*this, 180, 240, Gate::Free);
    PoseStop(*this, asset::spr_npc_lady_ivrenne_pose);
}

constexpr Look kLadyIvrenneLook{Drawn::FacingPosed, asset::spr_npc_lady_ivrenne, asset::spr_npc_lady_ivrenne_pose};
const TalkerEvents<"obj_npc_lady_ivrenne", kLadyIvrenneLook> ladyIvrenne;

// ---- The duke ------------------------------------------------------------------------------------

ZSC_EVENT(obj_npc_duke_prastevin, Create, 0) {
    ZSC_LINE(1);
    call(f_event_inherited);
    ZSC_LINE(2);
    if (truth(global(g_prastevin_capture))) call(f_instance_destroy);
    ZSC_LINE(3);
    PosedWalkerStart(*this);
}

// His one talk marks him captured before the cutscene that takes him away is made.
ZSC_EVENT(obj_npc_duke_prastevin, Step, 0) {
    ZSC_LINE(1);
    Pacing(*this);
    WalkerPoses(*this, asset::spr_npc_duke_prastevin_pose);
    ZSC_LINE(5);
    if (Struck(*this, PlayerTest::Yes)) {
        global(g_prastevin_capture) = true;
        Lock(*this);
        Rearm(*this);
        Launch(*this, asset::cs_virstenna_palace_map11, -300);
    }
    ZSC_LINE(11);
    Deflect(*this);
}

constexpr Look kDukePrastevinLook{Drawn::FacingPosed, asset::spr_npc_duke_prastevin,
                                  asset::spr_npc_duke_prastevin_pose};
const TalkerEvents<"obj_npc_duke_prastevin", kDukePrastevinLook> dukePrastevin;

// ---- The baker -----------------------------------------------------------------------------------

ZSC_EVENT(obj_npc_seffridon, Create, 0) {
    ZSC_LINE(1);
    call(f_event_inherited);
    ZSC_LINE(2);
    PosedWalkerStart(*this);
}

// The room decides the talk: bread in the town (again after the re-arm), his farewell in the
// tower; in any other room he cannot be talked to.
ZSC_EVENT(obj_npc_seffridon, Step, 0) {
    ZSC_LINE(1);
    Pacing(*this);
    ZSC_LINE(2);
    if (global(v_room) == RValue(static_cast<double>(asset::ferrowyn_map5)) && Struck(*this, PlayerTest::No)) {
        Lock(*this);
        Launch(*this, asset::cs_ferrowyn_map5, -5000);
        Rearm(*this);
    }
    ZSC_LINE(7);
    if (global(v_room) == RValue(static_cast<double>(asset::ostrevane_tower_map2)) && Struck(*this, PlayerTest::No)) {
        Lock(*this);
        Launch(*this, asset::cs_ostrevane_tower_map2, -1000);
    }
    ZSC_LINE(11);
    WalkerPoses(*this, asset::spr_npc_seffridon_pose);
    Deflect(*this);
}

constexpr Look kSeffridonLook{Drawn::FacingPosed, asset::spr_npc_seffridon, asset::spr_npc_seffridon_pose};
const TalkerEvents<"obj_npc_seffridon", kSeffridonLook> seffridon;

// ---- Nessaly -------------------------------------------------------------------------------------

ZSC_EVENT(obj_npc_nessaly, Create, 0) {
    ZSC_LINE(1);
    PosedStillStart(*this, 0.1);
    ZSC_LINE(9);
    if (truth(global(g_item_unlocked_magic_cloak))) call(f_instance_destroy);
}

// The cloak, then her reminder, and the magic cloak once the player carries the fairy dust.
ZSC_EVENT(obj_npc_nessaly, Step, 0) {
    ZSC_LINE(1);
    if (truth(global(g_item_unlocked_magic_cloak))) call(f_instance_destroy);
    ZSC_LINE(2);
    if (Struck(*this, PlayerTest::Yes)) {
        Lock(*this);
        Rearm(*this);
        if (truth(global(g_item_unlocked_fairy_dust)))
            Launch(*this, asset::cs_ferrowyn_map6_3, -10);
        else if (!truth(global(g_item_unlocked_cloak)))
            Launch(*this, asset::cs_ferrowyn_map6_1, -10);
        else
            Launch(*this, asset::cs_ferrowyn_map6_2, -10);
    }
    ZSC_LINE(12);
    PoseCycle(*this, 180, 240, Gate::Marker);
    Deflect(*this);
}

const TalkerEvents<"obj_npc_nessaly", Look{Drawn::Posed, asset::spr_npc_nessaly, asset::spr_npc_nessaly_pose}> nessaly;

// ---- The water lady ------------------------------------------------------------------------------

ZSC_EVENT(obj_npc_water_lady, Create, 0) {
    ZSC_LINE(1);
    PosedStillStart(*this, 0.05);
}

// Her cutscene fills the canteen and raises the health event; she answers it 30 steps later.
ZSC_EVENT(obj_npc_water_lady, Step, 0) {
    ZSC_LINE(1);
    if (Struck(*this, PlayerTest::Yes)) {
        Lock(*this);
        Rearm(*this);
        Launch(*this, truth(global(g_free_fisherman)) ? asset::cs_quenvelt_map3_2 : asset::cs_quenvelt_map3_1, -10);
    }
    ZSC_LINE(7);
    PoseCycle(*this, 240, 480, Gate::Marker);
    HealthFollowUp(*this);
}

constexpr Look kWaterLadyLook{Drawn::Posed, asset::spr_npc_water_lady, asset::spr_npc_water_lady_pose};
const TalkerEvents<"obj_npc_water_lady", kWaterLadyLook> waterLady;

// ---- The fairies of the pool ---------------------------------------------------------------------

namespace {

// Hidden until the witches are beaten.
void FairyCreate(Frame& f) {
    if (!truth(f.global(g_witches_dead))) f.call(f_instance_deactivate_object, f.self(v_id).get());
    f.self(v_image_speed) = 0.1;
    TalkStart(f);
    StandStill(f);
}

// The hit box alone hides the twin; a strike gives the pool's cutscene, one for both fairies.
void FairyTalk(Frame& f, int32_t cutscene) {
    if (!truth(f.global(g_attack)) || truth(f.self(v_triggered))) return;
    Lock(f);
    if (!Exists(f, cutscene)) Launch(f, cutscene, -500);
    Rearm(f);
}

void FairyStep(Frame& f, int32_t twin) {
    f.self(v_image_alpha) = truth(f.global(g_witches_dead)) ? 1.0 : 0.0;
    if (Meets(f, asset::obj_player_attack)) {
        f.call(f_instance_deactivate_object, static_cast<double>(twin));
        if (!truth(f.global(g_fairy_life))) FairyTalk(f, asset::cs_fairy_pool_3);
        if (truth(f.global(g_fairy_life))) FairyTalk(f, asset::cs_fairy_pool_4);
    }
    HealthFollowUp(f);
    f.self(v_image_speed) = f.global(g_bell_timer) == kZero ? 0.1 : 0.0;
}

template <int32_t twin>
void FairyStepBeside(Frame& f) {
    FairyStep(f, twin);
}

// A fairy of the pool, and the other one it hides.
template <game::Name object, int32_t twin>
struct FairyEvents : TalkerEvents<object> {
    FairyEvents() {
        game::AddEvent<object, "Create_0", FairyCreate>();
        game::AddEvent<object, "Step_0", FairyStepBeside<twin>>();
    }
};
const FairyEvents<"obj_npc_fairy_a", asset::obj_npc_fairy_b> fairyA;
const FairyEvents<"obj_npc_fairy_b", asset::obj_npc_fairy_a> fairyB;

}  // namespace
