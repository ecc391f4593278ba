// The moving ground of the levels. `par_moving_platform` owns the movement: its Begin Step notes
// whether a platform guide lies under the instance, the child's Step decides `hspd` and `vspd`,
// and its End Step moves the instance by the rounded speeds one pixel at a time over the guides
// (rails and walls) and the platform slopes, reporting a blocked sideways pass as user event 0
// and a blocked vertical pass as user event 1. No fraction is carried to the next step.
//
// Its children here: the track platform, which runs along its guides and turns at guide walls
// and (while a player exists) at turn markers, and the two ferry rafts, which wait at their docks
// for a rider or for 900 steps and then sail to the other dock. The rideable creatures are the
// family's other members (game/pomberlins.cpp). The raft spawners stand in the object set but
// act in no room.
#include <cmath>

#include "game/movers.h"
#include "game/object_events.h"
#include "game/platform_family.h"
#include "game/records.h"
#include "game/values.h"
#include "game_assets.h"
#include "runtime/zsc.h"

using namespace zsc;
using namespace game::records;

ZSC_DECLARE_SCRIPT(approach);
ZSC_DECLARE_SCRIPT(checkPlatGuide);

namespace {

ZSC_DEFINE_VARIABLE(v_touching_player, "touching_player");
ZSC_DEFINE_VARIABLE(v_touch_timer, "touch_timer");
ZSC_DEFINE_VARIABLE(v_touch_timer_set, "touch_timer_set");
ZSC_DEFINE_VARIABLE(v_player_stopped, "player_stopped");
ZSC_DEFINE_VARIABLE(v_automove, "automove");
ZSC_DEFINE_VARIABLE(v_scripted_left, "scripted_left");
ZSC_DEFINE_VARIABLE(v_created, "created");

// The level markers the family steers by (objects without code, placed in rooms).
constexpr int32_t kPlatformGuide = asset::obj_platform_guide;   // 148
constexpr int32_t kPlatformSlope = asset::obj_platform_slope;   // 153
constexpr int32_t kTurnMarker = asset::obj_turn_marker;         // 202
constexpr int32_t kDockA = asset::obj_raft_dock_a;              // 149
constexpr int32_t kDockB = asset::obj_raft_dock_b;              // 151

constexpr double kGravity = 0.3, kMaxFall = 1;
constexpr double kDockWait = 900;
// The rider test looks this far above the raft.
constexpr double kRiderReach = 4;

bool Meets(Frame& f, int32_t object, double dx = 0, double dy = 0) { return game::MoverMeets(f, dx, dy, object); }
using game::Exists;
using game::Is;

// ---- the mover ------------------------------------------------------------------------------

// The sideways pass over |h| columns; true when a wall stopped it. Platforms climb guides and
// platform slopes alike (guides tested first), and a rise of two pixels in one column is a wall. A
// platform that stood on a guide steps down one pixel onto a platform slope that falls away.
bool HorizontalPass(Frame& f, double h, bool& climbed) {
    const double s = h > 0 ? 1 : -1;
    for (double i = 0; i < std::fabs(h); ++i) {
        if (Meets(f, kPlatformGuide, s, 0)) {
            if (Meets(f, kPlatformGuide, s, -1)) return true;
            game::MoverClimb(f, s, climbed);
        } else if (Meets(f, kPlatformSlope, s, 0)) {
            if (Meets(f, kPlatformSlope, s, -1)) return true;
            game::MoverClimb(f, s, climbed);
        } else {
            if (truth(f.self(v_on_ground)) && !Meets(f, kPlatformSlope, s, 1) && Meets(f, kPlatformSlope, s, 2))
                game::MoverMoveBy(f, v_y, 1);
            game::MoverMoveBy(f, v_x, s);
        }
    }
    return false;
}

// ---- the children's shared rules -----------------------------------------------------------------

// Standing on a platform slope holds the fall; anywhere else `vspd` grows toward its limit.
void SlopeAndGravity(Frame& f) {
    if (Meets(f, kPlatformSlope, 0, 1)) {
        f.self(v_touching_slope) = true;
    } else {
        f.self(v_touching_slope) = false;
        f.self(v_vspd) =
            f.script(zsc_Script_approach, f.self(v_vspd).get(), f.self(v_S_MAX_V).get(), f.self(v_S_GRAVITY).get());
    }
}

void ChildCreate(Frame& f, double hspd) {
    f.call(f_event_inherited);
    f.self(v_hspd) = hspd;
    f.self(v_vspd) = 0.0;
    f.self(v_phspd) = 1.0;
    f.self(v_S_GRAVITY) = kGravity;
    f.self(v_S_MAX_V) = kMaxFall;
    game::platform::ClearSlopeFlags(f);
}

// ---- the rafts ---------------------------------------------------------------------------------

struct Ferry {
    double fromA;        // the departure from dock A; dock B departs the other way
    bool scriptedLeft;   // keeps the flag of the scripted approach to dock A
};
constexpr Ferry kRaft{1, true};
constexpr Ferry kLavaRaft{-1, false};

void RaftCreate(Frame& f, const Ferry& ferry) {
    ChildCreate(f, 0);
    f.self(v_touching_player) = false;
    f.self(v_touch_timer) = 0.0;
    f.self(v_touch_timer_set) = false;
    f.self(v_player_stopped) = false;
    f.self(v_automove) = false;
    if (ferry.scriptedLeft) f.self(v_scripted_left) = false;
}

// A dock: arriving without a rider arms the wait once per dock (`touch_timer_set` tells which
// dock armed it last) and leaves when it has run out; with a rider it leaves at once unless the
// rider came aboard on the other dock's side of `player_stopped`.
void Dock(Frame& f, bool dockB, double departure) {
    if (!truth(f.self(v_touching_player))) {
        if (truth(f.self(v_touch_timer_set)) != dockB) {
            f.self(v_touch_timer) = kDockWait;
            f.self(v_touch_timer_set) = dockB;
        }
        if (Is(f.self(v_touch_timer).get(), 0)) {
            f.self(v_hspd) = departure;
            f.self(v_automove) = true;
        } else {
            f.self(v_hspd) = 0.0;
        }
        f.self(v_player_stopped) = dockB;
    } else {
        f.self(v_hspd) = truth(f.self(v_player_stopped)) == dockB ? departure : 0.0;
    }
}

// The raft's scripted approach to dock A, gated on a room of its own and on the left spawner's
// `created`, has no room in this game (and the spawners never make a raft), so it never runs.
void RaftStep(Frame& f, const Ferry& ferry) {
    if (truth(f.self(v_touching_player)) || truth(f.self(v_automove))) game::platform::KeepDirection(f);
    if (Meets(f, asset::obj_player, 0, -kRiderReach)) {
        f.self(v_touching_player) = true;
        f.self(v_automove) = false;
    } else {
        f.self(v_touching_player) = false;
    }
    // A room change holds the raft; a dock below may still set its speed.
    if (Exists(f, asset::obj_fade)) {
        f.self(v_hspd) = 0.0;
        f.self(v_vspd) = 0.0;
    }
    SlopeAndGravity(f);
    game::platform::TellSlopeSides(f);
    if (Meets(f, kDockA)) Dock(f, false, ferry.fromA);
    if (Meets(f, kDockB)) Dock(f, true, -ferry.fromA);
    if (!Is(f.self(v_touch_timer).get(), 0)) f.self(v_touch_timer) -= RValue(1.0);
}

// ---- par_moving_platform ---------------------------------------------------------------------

void SampleGuide(Frame& f) { f.self(v_on_ground) = f.script(zsc_Script_checkPlatGuide); }

// Only guides stop a platform vertically: going up a guide in the next row, going down a guide
// right below.
void PlatformEndStep(Frame& f) {
    constexpr game::MoverLines kLines{.sideways = 5, .slowdown = 30, .vertical = 35};
    constexpr auto kReport = game::MoverReport::EventPerform;
    game::MoverEndStep<HorizontalPass>(f, kPlatformGuide, zsc_Script_checkPlatGuide, kReport, kLines);
}

const game::MoverParentEvents<"par_moving_platform", game::MoverAtRest, SampleGuide, PlatformEndStep> platformParent;

}  // namespace

// ---- obj_moving_platform -------------------------------------------------------------------------

ZSC_EVENT(obj_moving_platform, Create, 0) {
    ZSC_LINE(1);
    ChildCreate(*this, -1);
}

ZSC_EVENT(obj_moving_platform, Step, 0) {
    ZSC_LINE(1);
    game::platform::KeepDirection(*this);
    ZSC_LINE(5);
    SlopeAndGravity(*this);
    ZSC_LINE(15);
    // Turn markers count only while someone may ride; otherwise only guide walls turn it.
    if (Exists(*this, asset::obj_player) && Meets(*this, kTurnMarker))
        self(v_hspd) = Is(self(v_hspd).get(), 1) ? -1.0 : 1.0;
}

namespace {

void TurnBack(Frame& f) { f.self(v_hspd) = RValue(0.0) - f.self(v_hspd).get(); }
void StopRising(Frame& f) { f.self(v_vspd) = 0.0; }

// The answers to the mover's reports, the same for the platform and both rafts: a wall turns it
// back, a guide above or below stops its vertical speed.
template <game::Name object>
struct PlatformReports {
    PlatformReports() {
        game::AddEvent<object, "Other_10", TurnBack>();
        game::AddEvent<object, "Other_11", StopRising>();
    }
};
const PlatformReports<"obj_moving_platform"> platformReports;

// ---- the rafts ---------------------------------------------------------------------------------

template <game::Name object, const Ferry& ferry>
struct FerryRaft : PlatformReports<object> {
    FerryRaft() {
        game::AddEvent<object, "Create_0", RaftCreate, ferry>();
        game::AddEvent<object, "Step_0", RaftStep, ferry>();
    }
};
const FerryRaft<"obj_raft", kRaft> raft;
const FerryRaft<"obj_lava_raft", kLavaRaft> lavaRaft;

// ---- the raft spawners ---------------------------------------------------------------------------

void RaftSpawnerCreate(Frame& f) { f.self(v_created) = false; }
void MakesNoRaft(Frame&) {}

// Neither spawner makes a raft in any room of the game.
template <game::Name object>
struct RaftSpawner {
    RaftSpawner() {
        game::AddEvent<object, "Create_0", RaftSpawnerCreate>();
        game::AddEvent<object, "Step_0", MakesNoRaft>();
    }
};
const RaftSpawner<"raft_spawn_left"> raftSpawnLeft;
const RaftSpawner<"raft_spawn_right"> raftSpawnRight;

}  // namespace
