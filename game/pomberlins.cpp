// The pomberlins: rideable creatures of the moving-platform family that pace one pixel a step,
// turn once at each turn marker they meet (never at walls: their user events are empty), tell
// their rider about the slopes under them, and sink while something they sink near is close:
// the sinking animation runs, and from its frame 3 to its frame 5 they collide by the submerged
// mask. In one room each stands still while a room-change fade exists.
//
// Two families of the same code: the first sinks near the sink marker and freezes in the world
// map room; the second sinks near a debris-rock spawner and freezes in the world map room, all
// but one member that freezes in the palace's first room instead.
#include "game/object_events.h"
#include "game/platform_family.h"
#include "game/records.h"
#include "game/values.h"
#include "game_assets.h"
#include "runtime/zsc.h"

using namespace zsc;
using namespace game::records;

namespace {

ZSC_DEFINE_VARIABLE(v_sinking, "sinking");

// The walking animation (its mask is the creature's own), the sinking animation and the
// submerged mask.
constexpr double kSprWalking = asset::spr_creature_walking, kSprSinking = asset::spr_creature_sinking,
                 kSprSubmerged = asset::spr_creature_submerged;
constexpr double kSubmergedFrame = 3, kSurfacedFrame = 5;
// How far the sinking test reaches from the creature's origin on every side.
constexpr double kSinkReach = 50;

struct Creature {
    int32_t sinkNear;    // what the creature sinks near
    int32_t freezeRoom;  // where a room-change fade holds it
};
constexpr Creature kMarkerSinker{asset::obj_sink_marker, asset::main_menu};
constexpr Creature kSpawnerSinker{asset::debris_rock_spawner, asset::main_menu};
constexpr Creature kPalaceSinker{asset::debris_rock_spawner, asset::virstenna_palace_map1};

bool Meets(Frame& f, int32_t object, double dx = 0, double dy = 0) {
    return truth(f.call(f_place_meeting, f.self(v_x) + RValue(dx), f.self(v_y) + RValue(dy), object));
}
using game::Exists;
using game::Is;

void CreatureCreate(Frame& f) {
    f.call(f_event_inherited);
    f.self(v_sprite_index) = kSprWalking;
    f.self(v_hspd) = 1.0;
    f.self(v_vspd) = 0.0;
    f.self(v_flipped) = 1.0;
    game::platform::ClearSlopeFlags(f);
    f.self(v_reversed) = false;
    f.self(v_sinking) = false;
}

void CreatureStep(Frame& f, const Creature& c) {
    game::platform::KeepDirection(f);
    if (Is(f.global(v_room).get(), c.freezeRoom) && Exists(f, asset::obj_fade)) {
        f.self(v_hspd) = 0.0;
        f.self(v_vspd) = 0.0;
    }
    f.self(v_touching_slope) = Meets(f, asset::obj_platform_slope, 0, 1);
    game::platform::TellSlopeSides(f);
    // The latch turns it once per marker, however many steps it stays on it. A freeze that
    // starts on the marker leaves `hspd` 0 here, which turns it to the right.
    if (Meets(f, asset::obj_turn_marker)) {
        if (!truth(f.self(v_reversed))) {
            f.self(v_hspd) = Is(f.self(v_hspd).get(), 1) ? -1.0 : 1.0;
            f.self(v_reversed) = true;
        }
    } else if (truth(f.self(v_reversed))) {
        f.self(v_reversed) = false;
    }
    // Bounding boxes only; with nothing to sink near in the room the last answer stands.
    if (Exists(f, c.sinkNear)) {
        const RValue x = f.self(v_x).get(), y = f.self(v_y).get();
        f.self(v_sinking) = truth(f.call(f_collision_rectangle, x - RValue(kSinkReach), y - RValue(kSinkReach),
                                         x + RValue(kSinkReach), y + RValue(kSinkReach), c.sinkNear, false, true));
    }
}

// Drawn mirrored by its facing; the animation switches after drawing, so the new one shows from
// the next frame. The mask follows the sinking animation only on the exact frames 3 and 5.
void CreatureDraw(Frame& f) {
    if (f.self(v_hspd) > RValue(0.0)) f.self(v_flipped) = 1.0;
    if (f.self(v_hspd) < RValue(0.0)) f.self(v_flipped) = -1.0;
    game::DrawSelfAs(f, f.self(v_sprite_index).get(), f.self(v_image_index).get(), f.self(v_flipped).get());
    const bool sinking = truth(f.self(v_sinking));
    if (sinking && Is(f.self(v_sprite_index).get(), kSprWalking)) {
        f.self(v_sprite_index) = kSprSinking;
        f.self(v_image_index) = 0.0;
    }
    if (!sinking && Is(f.self(v_sprite_index).get(), kSprSinking)) {
        f.self(v_sprite_index) = kSprWalking;
        f.self(v_image_index) = 0.0;
    }
    if (Is(f.self(v_sprite_index).get(), kSprSinking)) {
        if (Is(f.self(v_image_index).get(), kSubmergedFrame)) f.self(v_mask_index) = kSprSubmerged;
        if (Is(f.self(v_image_index).get(), kSurfacedFrame)) f.self(v_mask_index) = kSprWalking;
    }
}

void LeftUnanswered(Frame&) {}

// The mover's collision reports are left unanswered: a creature only turns at turn markers.
template <game::Name object, const Creature& creature>
struct PomberlinEvents {
    PomberlinEvents() {
        game::AddEvent<object, "Create_0", CreatureCreate>();
        game::AddEvent<object, "Step_0", CreatureStep, creature>();
        game::AddEvent<object, "Draw_0", CreatureDraw>();
        game::AddEvent<object, "Other_10", LeftUnanswered>();
        game::AddEvent<object, "Other_11", LeftUnanswered>();
    }
};
const PomberlinEvents<"obj_pomberlin_g", kMarkerSinker> pomberlinG;
const PomberlinEvents<"obj_pomberlin_c", kMarkerSinker> pomberlinC;
const PomberlinEvents<"obj_pomberlin_d", kMarkerSinker> pomberlinD;
const PomberlinEvents<"obj_pomberlin_a", kSpawnerSinker> pomberlinA;
const PomberlinEvents<"obj_pomberlin_b", kPalaceSinker> pomberlinB;
const PomberlinEvents<"obj_pomberlin_e", kSpawnerSinker> pomberlinE;
const PomberlinEvents<"obj_pomberlin_f", kSpawnerSinker> pomberlinF;

}  // namespace
