// The boss rooms as the game controller runs them: it opens a fight with its story cutscene,
// closes it with the next once the boss is beaten and every death puff has ended, and puts the
// room's exit or reward in place. `scripted_cs_trigger` makes each cutscene start once: the
// opening sets it (or, where the fight has no opening, it is held set while the boss lives) and
// the closing clears it. In the witches' room the controller itself declares their defeat.
#include "game/game_rules.h"
#include "game/records.h"
#include "game/values.h"
#include "game_assets.h"

using namespace zsc;
using namespace game::records;

namespace {

constexpr double kCutsceneDepth = -500, kExitDepth = -200, kWandDepth = -500, kStoneHeadDepth = -300;
constexpr double kStoneHeadX = 92, kStoneHeadY = 375;

RValue Obj(int32_t object) { return RValue(static_cast<double>(object)); }
using game::Exists;
// A flag as scripts compare it; one not set yet equals neither value.
bool Is(const Frame& f, const VariableRecord& g, bool value) {
    const RValue v = f.global(g).get();
    return v.Kind() != KIND_UNSET && v.Kind() != KIND_UNDEFINED && v == RValue(value);
}
void Create(const Frame& f, const RValue& x, const RValue& y, double depth, int32_t object) {
    f.call(f_instance_create_depth, x, y, depth, Obj(object));
}
void Cutscene(const Frame& f, int32_t cutscene) {
    Create(f, f.global(g_view_center_x).get(), f.global(g_view_center_y).get(), kCutsceneDepth, cutscene);
}
void Trigger(const Frame& f, bool value) { f.global(g_scripted_cs_trigger) = value; }

// A fight with an opening cutscene and a closing one.
struct Encounter {
    int32_t room;
    const VariableRecord& flag;
    int32_t boss;
    int32_t opening;  // -1: none; the trigger is held set while the boss lives
    int32_t closing;
    bool closingWaitsForGameOver;
};

void Opening(const Frame& f, const Encounter& e) {
    if (Is(f, g_game_over, false) && !Exists(f, asset::obj_fade) && Exists(f, e.boss) &&
        Is(f, g_scripted_cs_trigger, false)) {
        Cutscene(f, e.opening);
        Trigger(f, true);
    }
}

void Closing(const Frame& f, const Encounter& e) {
    if (e.closingWaitsForGameOver && !Is(f, g_game_over, false)) return;
    if (!Exists(f, asset::obj_enemy_destroyed) && !Exists(f, e.boss) && Is(f, g_scripted_cs_trigger, true)) {
        Cutscene(f, e.closing);
        Trigger(f, false);
    }
}

void Encounter_(const Frame& f, const Encounter& e) {
    if (Is(f, e.flag, false)) {
        if (e.opening >= 0)
            Opening(f, e);
        else
            Trigger(f, true);
    } else if (Is(f, e.flag, true)) {
        Closing(f, e);
    }
}

const Encounter kSethrawn{asset::ferrowyn_map12, g_sethrawn_dead, asset::obj_sethrawn, asset::cs_ferrowyn_map12_1,
                          asset::cs_ferrowyn_map12_2, false};
const Encounter kVarkhelm{asset::ostrevane_tower_map3,      g_varkhelm_dead,
                          asset::obj_iron_varkhelm,         asset::cs_ostrevane_tower_map3_1,
                          asset::cs_ostrevane_tower_map3_2, true};
const Encounter kQuelmancer{asset::lumarec_lake_map9, g_quelmancer_dead, asset::obj_quelmancer, -1,
                            asset::cs_lumarec_lake_map9, false};
const Encounter kVorlisk{asset::virstenna_palace_map6, g_vorlisk_dead, asset::obj_vorlisk, -1,
                         asset::cs_virstenna_palace_map6, false};
const Encounter kThraxivar{asset::maldoviq_palace_map8,      g_thraxivar_dead,
                           asset::obj_thraxivar,             asset::cs_maldoviq_palace_map8_1,
                           asset::cs_maldoviq_palace_map8_2, false};

// The witches are every enemy of the pool: the fairies wait switched off until no enemy and no
// puff is left, and then the controller marks the witches beaten.
void FairyPool(const Frame& f) {
    if (Is(f, g_witches_dead, false)) {
        f.call(f_instance_deactivate_object, Obj(asset::obj_npc_fairy_a));
        f.call(f_instance_deactivate_object, Obj(asset::obj_npc_fairy_b));
        if (!Is(f, g_game_over, false) || Exists(f, asset::obj_fade)) return;
        if (Exists(f, asset::par_enemy)) {
            if (Is(f, g_scripted_cs_trigger, false)) {
                Cutscene(f, asset::cs_fairy_pool_1);
                Trigger(f, true);
            }
        } else if (!Exists(f, asset::obj_enemy_destroyed)) {
            f.global(g_witches_dead) = true;
            if (Is(f, g_scripted_cs_trigger, true)) {
                Cutscene(f, asset::cs_fairy_pool_2);
                Trigger(f, false);
            }
        }
    } else if (Is(f, g_witches_dead, true)) {
        for (int32_t fairy : {asset::obj_npc_fairy_a, asset::obj_npc_fairy_b})
            if (!Exists(f, fairy)) f.call(f_instance_activate_object, Obj(fairy));
        if (!Exists(f, asset::obj_tt_fairy_pool_wunlock_to_map))
            Create(f, RValue(1057.0), RValue(49.0), kExitDepth, asset::obj_tt_fairy_pool_wunlock_to_map);
    }
}

// Druvane's room: the closing cutscene and the wand where the boss fell, both once the puffs have
// ended; the wand only until it has been collected.
void Shrine(const Frame& f) {
    if (Is(f, g_druvane_dead, false)) {
        Trigger(f, true);
        return;
    }
    if (!Is(f, g_druvane_dead, true) || Exists(f, asset::obj_enemy_destroyed)) return;
    if (!Exists(f, asset::obj_druvane) && Is(f, g_scripted_cs_trigger, true)) {
        Cutscene(f, asset::cs_shrine_of_brellin_map3);
        Trigger(f, false);
    }
    if (Is(f, g_item_unlocked_wand_of_brellin, false) && !Exists(f, asset::obj_wand_of_brellin))
        Create(f, f.global(g_druvane_x).get(), f.global(g_druvane_y).get(), kWandDepth, asset::obj_wand_of_brellin);
}

}  // namespace

namespace game {

void BossRooms(Frame& f) {
    const RValue room = f.global(v_room).get();
    const auto in = [&](int32_t r) { return room == RValue(static_cast<double>(r)); };
    if (in(kSethrawn.room)) {
        Encounter_(f, kSethrawn);
        // The exit stands from the first step of the defeat, without waiting for the cutscene.
        if (::Is(f, kSethrawn.flag, true) && !Exists(f, asset::obj_tt_ferrowyn_wunlock_to_map))
            Create(f, RValue(257.0), RValue(43.0), kExitDepth, asset::obj_tt_ferrowyn_wunlock_to_map);
    }
    if (in(asset::fairy_pool)) FairyPool(f);
    if (in(kVarkhelm.room)) Encounter_(f, kVarkhelm);
    if (in(kQuelmancer.room)) Encounter_(f, kQuelmancer);
    if (in(kVorlisk.room)) Encounter_(f, kVorlisk);
    if (in(asset::shrine_of_brellin_map3)) Shrine(f);
    if (in(kThraxivar.room)) Encounter_(f, kThraxivar);
    // The stone head that always guards this room comes back whenever none is left.
    if (in(asset::maldoviq_palace_map4) && !Exists(f, asset::obj_stone_head_a) &&
        !Exists(f, asset::obj_enemy_destroyed))
        Create(f, RValue(kStoneHeadX), RValue(kStoneHeadY), kStoneHeadDepth, asset::obj_stone_head_a);
}

}  // namespace game
