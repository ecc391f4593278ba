// The townsfolk met along the story, built from the townsfolk's elements: the fisherman, the
// merchant, Corvathe, Lord Almeth, the mayor, the hungry girl, the king, Olwenne, Tollivar and
// Quillane. Each talk starts the cutscene its flags or its room choose; several of them leave the
// game once their story is over.
#include "game/records.h"
#include "game/townsfolk.h"

#include "game_assets.h"
#include "runtime/zsc.h"

using namespace zsc;
using namespace game::records;
using namespace townsfolk;

namespace {

constexpr double kEndingDepth = -200;

bool InRoom(const Frame& f, int32_t room) { return f.global(v_room) == RValue(static_cast<double>(room)); }
bool LanternIs(const Frame& f, double kind) { return f.global(g_lanterntype) == RValue(kind); }
void Leave(const Frame& f) { f.call(f_instance_destroy); }

// The talk lock, its re-arm and the speeds of those who stand still.
void StillStart(Frame& f) {
    TalkStart(f);
    StandStill(f);
}

// The walkers with two poses that set their re-arm after the pose: Olwenne and Tollivar.
void PoseThenWalkStart(Frame& f) {
    PoseStart(f);
    f.self(v_reversed) = false;
    f.self(v_alarm, 0) = 0.0;
    WalkStart(f);
}

}  // namespace

// ---- The fisherman: walks until he is freed ------------------------------------------------------

ZSC_EVENT(obj_npc_bastrel_fisherman, Create, 0) {
    ZSC_LINE(1);
    call(f_event_inherited);
    ZSC_LINE(2);
    if (truth(global(g_free_fisherman))) Leave(*this);
    ZSC_LINE(3);
    self(v_image_speed) = 0.1;
    TalkStart(*this);
    self(v_reversed) = false;
    WalkStart(*this);
}

ZSC_EVENT(obj_npc_bastrel_fisherman, Step, 0) {
    ZSC_LINE(1);
    Pacing(*this);
    UnboundedGravity(*this);
    ZSC_LINE(5);
    if (Struck(*this, PlayerTest::No)) {
        Lock(*this);
        Rearm(*this);
        Launch(*this, asset::cs_quenvelt_map4, kTalkDepth);
    }
    ZSC_LINE(10);
    TurnMarker(*this);
}

const TalkerEvents<"obj_npc_bastrel_fisherman", Look{Drawn::Facing, asset::spr_npc_fisherman}> bastrelFisherman;

// ---- The merchant: stands in his base pose, walks in the other -----------------------------------

ZSC_EVENT(obj_npc_merchant, Create, 0) {
    ZSC_LINE(1);
    call(f_event_inherited);
    ZSC_LINE(2);
    PosedWalkerStart(*this);
}

// His pose stop looks at no marker: a turn made in a standing step is lost to the direction the
// pacing kept, and he crosses that marker the old way.
ZSC_EVENT(obj_npc_merchant, Step, 0) {
    ZSC_LINE(1);
    Pacing(*this);
    UnboundedGravity(*this);
    ZSC_LINE(5);
    if (Struck(*this, PlayerTest::No)) {
        Lock(*this);
        Launch(*this, asset::cs_ferrowyn_map2_1, kTalkDepth);
        Rearm(*this);
    }
    ZSC_LINE(10);
    TurnMarker(*this);
    PoseCycle(*this, 180, 240, Gate::Marker);
    PoseStop(*this, asset::spr_npc_merchant, Gate::Free);
    Deflect(*this);
}

constexpr Look kMerchantLook{Drawn::FacingPosed, asset::spr_npc_merchant, asset::spr_npc_merchant_pose};
const TalkerEvents<"obj_npc_merchant", kMerchantLook> merchant;

// ---- Corvathe: the green shroud, then a greeting ---------------------------------------------------

ZSC_EVENT(obj_npc_corvathe, Create, 0) {
    ZSC_LINE(1);
    self(v_image_speed) = 0.1;
    StillStart(*this);
}

ZSC_EVENT(obj_npc_corvathe, Step, 0) {
    ZSC_LINE(1);
    if (Struck(*this, PlayerTest::Yes)) {
        Lock(*this);
        Rearm(*this);
        Launch(*this,
               truth(global(g_item_unlocked_green_shroud)) ? asset::cs_tuvo_belko_map3_2 : asset::cs_tuvo_belko_map3_1,
               kTalkDepth);
    }
    ZSC_LINE(7);
    Deflect(*this);
}

const TalkerEvents<"obj_npc_corvathe"> corvathe;

// ---- Lord Almeth: his cutscene takes him and leaves the key; gone once it is picked up -------------

ZSC_EVENT(obj_npc_lord_almeth, Create, 0) {
    ZSC_LINE(1);
    call(f_event_inherited);
    ZSC_LINE(2);
    self(v_image_speed) = 0.05;
    StillStart(*this);
    ZSC_LINE(7);
    if (truth(global(g_virstenna_palace_map10_key))) Leave(*this);
}

ZSC_EVENT(obj_npc_lord_almeth, Step, 0) {
    ZSC_LINE(1);
    if (Struck(*this, PlayerTest::No)) {
        Lock(*this);
        Launch(*this, asset::cs_virstenna_palace_map7, kTalkDepth);
        Rearm(*this);
    }
    ZSC_LINE(6);
    Deflect(*this);
}

const TalkerEvents<"obj_npc_lord_almeth"> lordAlmeth;

// ---- The mayor: chained until the second or third lantern frees him ---------------------------------

ZSC_EVENT(obj_npc_tobrevault, Create, 0) {
    ZSC_LINE(1);
    self(v_image_speed) = 0.05;
    ZSC_LINE(2);
    if (LanternIs(*this, 2)) Leave(*this);
    ZSC_LINE(3);
    if (LanternIs(*this, 3)) Leave(*this);
    ZSC_LINE(4);
    StillStart(*this);
}

// Freed while he stands here (the chains' cutscene), he leaves in his first step after it.
ZSC_EVENT(obj_npc_tobrevault, Step, 0) {
    ZSC_LINE(1);
    if (LanternIs(*this, 2)) Leave(*this);
    if (LanternIs(*this, 3)) Leave(*this);
    ZSC_LINE(3);
    if (Struck(*this, PlayerTest::Yes)) {
        Lock(*this);
        Launch(*this, asset::cs_ostrevane_tower_map4_1, kTalkDepth);
        Rearm(*this);
    }
    ZSC_LINE(8);
    Deflect(*this);
}

const TalkerEvents<"obj_npc_tobrevault"> tobrevault;

// ---- The hungry girl: the flute for the bird egg ----------------------------------------------------

ZSC_EVENT(obj_npc_hungry_girl, Create, 0) {
    ZSC_LINE(1);
    call(f_event_inherited);
    ZSC_LINE(2);
    self(v_image_speed) = 0.1;
    self(v_triggered) = false;
    self(v_reversed) = false;
    self(v_alarm, 0) = 0.0;
    WalkStart(*this);
    ZSC_LINE(10);
    if (truth(global(g_item_unlocked_flute))) Leave(*this);
}

// She walks without gravity, so off a ledge she keeps her height.
ZSC_EVENT(obj_npc_hungry_girl, Step, 0) {
    ZSC_LINE(1);
    Pacing(*this);
    ZSC_LINE(4);
    if (truth(global(g_item_unlocked_flute))) Leave(*this);
    ZSC_LINE(5);
    if (Struck(*this, PlayerTest::No)) {
        Lock(*this);
        Launch(*this,
               truth(global(g_item_unlocked_haldrevin_egg)) ? asset::cs_salvenor_map4_2 : asset::cs_salvenor_map4_1,
               kTalkDepth);
        Rearm(*this);
    }
    ZSC_LINE(10);
    TurnMarker(*this);
    Deflect(*this);
}

const TalkerEvents<"obj_npc_hungry_girl", Look{Drawn::Facing, asset::spr_npc_hungry_girl}> hungryGirl;

// ---- The king: one talk, the ending ---------------------------------------------------------------

ZSC_EVENT(obj_npc_king_dunmorvald, Create, 0) {
    ZSC_LINE(1);
    self(v_image_speed) = 0.01;
    Unlock(*this);
    StandStill(*this);
}

// His lock has no re-arm: the ending plays once for each of his instances.
ZSC_EVENT(obj_npc_king_dunmorvald, Step, 0) {
    ZSC_LINE(1);
    if (Struck(*this, PlayerTest::Yes)) {
        Lock(*this);
        Launch(*this, asset::cs_ending, kEndingDepth);
    }
    ZSC_LINE(5);
    Deflect(*this);
}

// ---- Olwenne: the scene of the room she stands in ---------------------------------------------------

namespace {

struct RoomScene {
    int32_t room;
    int32_t cutscene;
};
constexpr RoomScene kOlwenneScenes[] = {
    {asset::ferrowyn_map8, asset::cs_ferrowyn_map8},
    {asset::ostrevane_tower_map1, asset::cs_ostrevane_tower_map1},
    {asset::lumarec_lake_map4, asset::cs_lumarec_lake_map4},
    {asset::virstenna_palace_map1, asset::cs_virstenna_palace_map1},
    {asset::virstenna_palace_map9, asset::cs_virstenna_palace_map9},
    {asset::shrine_of_brellin_map1, asset::cs_shrine_of_brellin_map1},
    {asset::maldoviq_palace_map2, asset::cs_maldoviq_palace_map2},
};

}  // namespace

ZSC_EVENT(obj_npc_olwenne, Create, 0) {
    ZSC_LINE(1);
    call(f_event_inherited);
    ZSC_LINE(2);
    self(v_image_speed) = 0.1;
    self(v_triggered) = false;
    PoseThenWalkStart(*this);
    FallLimits(*this);
}

// In a room of no scene the strike does nothing: no lock, no re-arm.
ZSC_EVENT(obj_npc_olwenne, Step, 0) {
    ZSC_LINE(1);
    Pacing(*this);
    CappedGravity(*this);
    ZSC_LINE(5);
    if (Struck(*this, PlayerTest::No)) {
        for (const RoomScene& scene : kOlwenneScenes) {
            if (!InRoom(*this, scene.room)) continue;
            Lock(*this);
            Launch(*this, scene.cutscene, kTalkDepth);
            Rearm(*this);
        }
    }
    ZSC_LINE(14);
    WalkerPoses(*this, asset::spr_npc_olwenne_pose);
    Deflect(*this);
}

constexpr Look kOlwenneLook{Drawn::FacingPosed, asset::spr_npc_olwenne, asset::spr_npc_olwenne_pose};
const TalkerEvents<"obj_npc_olwenne", kOlwenneLook> olwenne;

// ---- Tollivar: the power glove for the ruvelle spore --------------------------------------------------

ZSC_EVENT(obj_npc_tollivar, Create, 0) {
    ZSC_LINE(1);
    call(f_event_inherited);
    ZSC_LINE(2);
    self(v_image_speed) = 0.1;
    self(v_triggered) = false;
    self(v_cs_played) = false;
    PoseThenWalkStart(*this);
}

// Without the spore: his long request at the first talk of a visit, the short word after it. With
// the spore: the glove, then the short word once it is owned.
ZSC_EVENT(obj_npc_tollivar, Step, 0) {
    ZSC_LINE(1);
    Pacing(*this);
    WalkerPoses(*this, asset::spr_npc_tollivar_pose);
    ZSC_LINE(6);
    if (Struck(*this, PlayerTest::Yes)) {
        Lock(*this);
        Rearm(*this);
        if (!truth(global(g_item_unlocked_ruvelle_spore))) {
            if (!truth(self(v_cs_played))) {
                Launch(*this, asset::cs_cendrollo_swamp_map3_1, kTalkDepth);
                self(v_cs_played) = true;
            } else {
                Launch(*this, asset::cs_cendrollo_swamp_map3_3, kTalkDepth);
            }
        } else if (!truth(global(g_item_unlocked_power_glove))) {
            Launch(*this, asset::cs_cendrollo_swamp_map3_2, kTalkDepth);
        } else {
            Launch(*this, asset::cs_cendrollo_swamp_map3_3, kTalkDepth);
        }
    }
    ZSC_LINE(21);
    Deflect(*this);
}

constexpr Look kTollivarLook{Drawn::FacingPosed, asset::spr_npc_tollivar, asset::spr_npc_tollivar_pose};
const TalkerEvents<"obj_npc_tollivar", kTollivarLook> tollivar;

// ---- Quillane: the magic cape in one forest, the third lantern in the other ---------------------------

ZSC_EVENT(obj_npc_quillane, Create, 0) {
    ZSC_LINE(1);
    call(f_event_inherited);
    ZSC_LINE(2);
    self(v_image_speed) = 0.1;
    ZSC_LINE(3);
    if (InRoom(*this, asset::ruvelle_forest_map2) && truth(global(g_item_unlocked_magic_cape))) Leave(*this);
    ZSC_LINE(4);
    if (InRoom(*this, asset::pirthel_forest_map3) && LanternIs(*this, 3)) Leave(*this);
    ZSC_LINE(5);
    self(v_triggered) = false;
    self(v_reversed) = false;
    self(v_alarm, 0) = 0.0;
    WalkStart(*this);
}

// Her gifts done, she is gone from the room. The cape's cutscene grants it as it is made, inside
// her talk, and the lantern's likewise; the removal then finds her frozen by the cutscene, which
// the engine does not destroy, so she leaves in her first step after it. The player's weapons pass
// through her.
ZSC_EVENT(obj_npc_quillane, Step, 0) {
    ZSC_LINE(1);
    Pacing(*this);
    UnboundedGravity(*this);
    ZSC_LINE(5);
    if (InRoom(*this, asset::ruvelle_forest_map2) && Struck(*this, PlayerTest::No)) {
        Lock(*this);
        Launch(*this,
               truth(global(g_item_unlocked_haldrevin_feather)) ? asset::cs_ruvelle_forest_map2_2
                                                                 : asset::cs_ruvelle_forest_map2_1,
               kTalkDepth);
        Rearm(*this);
    }
    ZSC_LINE(12);
    if (InRoom(*this, asset::pirthel_forest_map3) && Struck(*this, PlayerTest::No)) {
        // The second lantern is tested first, then the first; either gives the third.
        for (const double kind : {2.0, 1.0}) {
            if (!LanternIs(*this, kind)) continue;
            Lock(*this);
            Launch(*this, asset::cs_pirthel_forest_map3, kTalkDepth);
            Leave(*this);
            Rearm(*this);
        }
    }
    ZSC_LINE(24);
    if (InRoom(*this, asset::ruvelle_forest_map2) && global(g_item_unlocked_magic_cape) > RValue(0.5)) Leave(*this);
    if (InRoom(*this, asset::pirthel_forest_map3) && LanternIs(*this, 3)) Leave(*this);
    ZSC_LINE(26);
    TurnMarker(*this);
}

const TalkerEvents<"obj_npc_quillane", Look{Drawn::Facing, asset::spr_npc_quillane}> quillane;
