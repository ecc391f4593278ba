// The event set of what enemies throw and shoot: a Create and a Step of its own, and gone once it
// is wholly outside the view.
#pragma once

#include "game/object_events.h"
#include "game/values.h"

namespace game {

template <Name object, auto create, auto step>
struct MissileEvents {
    MissileEvents() {
        AddEvent<object, "Create_0", create>();
        AddEvent<object, "Step_0", step>();
        AddEvent<object, "Other_40", DestroySelf>();
    }
};

}  // namespace game
