// The event passes of a step: Begin/normal/End Step, alarms, the room and view boundary events,
// time sources, and the drain of finished asynchronous work into Other events 60-80. Every pass
// notes and advances the event-pass counter, so instances made while it runs wait for the next
// pass, and walks only the objects listed for its event (ascending index), each over its own
// direct instances.
#pragma once

#include <cstdint>
#include <string>
#include <vector>
#include "data/async_requests.h"

class CNamedMutex;
struct CInstance;

// Step subtypes.
constexpr int32_t STEP_NORMAL = 0;
constexpr int32_t STEP_BEGIN = 1;
constexpr int32_t STEP_END = 2;

// Other-event subtypes fired by the step.
constexpr int32_t OTHER_OUTSIDE_ROOM = 0;
constexpr int32_t OTHER_INTERSECT_BOUNDARY = 1;
constexpr int32_t OTHER_ANIMATION_END = 7;
constexpr int32_t OTHER_PATH_END = 8;
constexpr int32_t OTHER_OUTSIDE_VIEW_BASE = 40;   // + view
constexpr int32_t OTHER_VIEW_BOUNDARY_BASE = 50;  // + view
constexpr int32_t OTHER_ASYNC_FIRST = 60;
constexpr int32_t OTHER_ASYNC_PROGRESS = 62;
constexpr int32_t OTHER_ASYNC_LAST = 80;

// Notes the event-pass counter and advances it; returns the noted value. Instances stamped
// above it were made during the pass and are skipped.
int64_t EventPass_Begin();

// Calls fire(instance) for each live (not dead, deactivated or destroy-pending) direct instance,
// made before the pass, of each object listed for (type, subtype). The next instance is taken
// before the current one is dispatched.
void EventPass_ForEachListed(int32_t type, int32_t subtype, int64_t pass, void (*fire)(CInstance*, void*),
                             void* user);

void HandleStep(int32_t subtype);
void HandleAlarm();
// Outside room, intersect boundary, outside view and view boundary (nothing without a room).
void HandleOther();
// The time-source pass, ticking the game root by delta_time.
void HandleTimeSources();

// ---- Asynchronous results -------------------------------------------------------------------------

// The drain: delivers progress of in-progress requests and the results of finished ones.
void HandleAsyncEvents();
// Fires (7, subtype) on every listed instance, also while a room change is pending. Subtypes
// outside 60-80 and 65, 76, 77, 78 and 79 are not delivered.
void Async_DeliverEvent(int32_t subtype);
