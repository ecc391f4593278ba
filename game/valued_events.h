// The events of an object made of its values: its Create, its Step and its Draw, each a function
// of the frame and the object's values (a row of its kind's table).
#pragma once

#include "game/object_events.h"

namespace game {

template <Name object, const auto& values, auto create, auto step, auto draw>
struct ValuedEvents {
    ValuedEvents() {
        AddEvent<object, "Create_0", create, values>();
        AddEvent<object, "Step_0", step, values>();
        AddEvent<object, "Draw_0", draw, values>();
    }
};

}  // namespace game
