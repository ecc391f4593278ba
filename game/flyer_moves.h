// The flying that every flyer shares, for flyers with events of their own. Each works on the
// flyer's `flipped`, `ascending`, `descending`, `line_sight` and `can_flip`.
#pragma once

#include "game/enemies.h"
#include "game/object_events.h"
#include "runtime/zsc.h"

namespace game::flyer {

// Two pixels a step in the facing; climbing or diving (climbing wins) while the player is off the
// flyer's sight.
void Cruise(const zsc::Frame& f);
// With `line_sight` taken: the player above or below within reach starts a climb or a dive; on
// the sight the flyer flies flat, arms its turn within 80 pixels and turns once beyond 80.
void Chase(const zsc::Frame& f);
// On leaving the room: back the other way, the climb and the dive swapped.
void TurnBack(const zsc::Frame& f);

// A flyer's timers and its edge: Alarm 0 arms its strike again, Alarm 1 ends its strike pose and
// leaving the room turns it back.
template <game::Name object>
struct FlyerTimers {
    FlyerTimers() {
        game::AddEvent<object, "Alarm_0", enemies::AlarmCanAttack>();
        game::AddEvent<object, "Alarm_1", enemies::AlarmPoseEnds>();
        game::AddEvent<object, "Other_0", TurnBack>();
    }
};

}  // namespace game::flyer
