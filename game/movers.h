// What the pixel movers share: the walking mover of the player (par_moveable), the
// moving-platform mover (par_moving_platform), the enemy parents' mover and the townsfolk's
// (par_npc).
#pragma once

#include <cstdint>

#include "game/object_events.h"
#include "game/records.h"
#include "runtime/zsc.h"

namespace game {

// The number of whole pixels an End Step moves on one axis: the instance's speed variable
// rounded (halves to even). A speed that is not finite would never end the pass: that axis does
// not move this step, with a debug line naming the instance and `name`. A finite count is cut to
// the room's width plus height, so a runaway speed costs one crossing of the room at most.
double MoverPixelCount(zsc::Frame& f, const VariableRecord& speed, const char* name);

// The instance's mask meets a live instance of the object (or of a descendant) dx, dy away.
bool MoverMeets(zsc::Frame& f, double dx, double dy, int32_t object);
// One pixel on an axis; and one up and one on in direction s, a climb (`climbed` set).
void MoverMoveBy(zsc::Frame& f, const VariableRecord& axis, double d);
void MoverClimb(zsc::Frame& f, double s, bool& climbed);

// The start of every mover parent: the slowdown after a climb 0.5, the speeds and the pixel
// counters 0, not on the ground.
void MoverAtRest(zsc::Frame& f);
// The Create of the enemies' and the townsfolk's mover parents: at rest, not turned.
void MoverParentCreate(zsc::Frame& f);
// The sideways pass of the enemies' and the townsfolk's mover over |h| columns; true when a wall
// stopped it. A one-pixel rise of solid block or of the slope object is climbed, a slope too
// steep to climb holds that pixel (the rest of the pass meets it again), and on the ground a slope
// that falls away ahead is followed down by one pixel.
bool MoverGroundPass(zsc::Frame& f, double h, bool& climbed);
// The vertical pass over |v| rows; true when it was stopped: rising (while `vspd` is 0 or less)
// by `risingStop` in the next row, falling by what the below test (a script) finds.
bool MoverVerticalPass(zsc::Frame& f, double v, int32_t risingStop, ScriptFunction below);

// A mover parent's events: its Create, its Begin Step (what the instance stands on) and its End
// Step (the move).
template <Name object, auto create, auto beginStep, auto endStep>
struct MoverParentEvents {
    MoverParentEvents() {
        AddEvent<object, "Create_0", create>();
        AddEvent<object, "Step_1", beginStep>();
        AddEvent<object, "Step_2", endStep>();
    }
};

// How a mover parent's End Step reports a blocked pass: `event_user(n)`, or `event_perform` of
// user event n.
enum class MoverReport { EventUser, EventPerform };
// The line markers of an End Step, before its sideways pass, its slowdown after a climb and its
// vertical pass; 0: none.
struct MoverLines {
    int sideways = 0, slowdown = 0, vertical = 0;
};

// The pieces of an End Step, in its order.
inline void MoverMark(zsc::Frame& f, int line) {
    if (line != 0) f.line(line);
}
void MoverReportBlocked(zsc::Frame& f, MoverReport report, double userEvent);
// After a climb `hspd` slows toward 0 by `S_SLOPE_SLOW`.
void MoverSlowAfterClimb(zsc::Frame& f);

// The End Step of a mover parent: the pixel counts of both speeds, the sideways pass (its own per
// parent) and its report, the slowdown after a climb (applied to the speed the report left), then
// the vertical pass and its report: at most one report of each kind a step.
template <auto sidewaysPass>
void MoverEndStep(zsc::Frame& f, int32_t risingStop, ScriptFunction below, MoverReport report,
                  MoverLines lines = {}) {
    const double h = MoverPixelCount(f, records::v_hspd, "hspd");
    const double v = MoverPixelCount(f, records::v_vspd, "vspd");
    MoverMark(f, lines.sideways);
    bool climbed = false;
    if (sidewaysPass(f, h, climbed)) MoverReportBlocked(f, report, 0);
    MoverMark(f, lines.slowdown);
    if (climbed) MoverSlowAfterClimb(f);
    MoverMark(f, lines.vertical);
    if (MoverVerticalPass(f, v, risingStop, below)) MoverReportBlocked(f, report, 1);
}

}  // namespace game
