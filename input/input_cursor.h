// What the cursor, the mouse readers and the tick share: the coordinate spaces, the conversion
// between them, and the player that a cursor function's index picks.
#pragma once

#include "runtime/array.h"
#include "runtime/variable_access.h"
#include "runtime/zsc.h"

// The coordinate spaces the library reports pointers and cursors in.
namespace INPUT_COORD_SPACE {
constexpr int64_t ROOM = 0;
constexpr int64_t GUI = 1;
constexpr int64_t DEVICE = 2;
}  // namespace INPUT_COORD_SPACE

ZSC_DECLARE_SCRIPT(__input_transform_coordinate);
ZSC_DECLARE_SCRIPT(input_mouse_capture_set);
ZSC_DECLARE_SCRIPT(__input_window_changed);

namespace input {

// The cursor class's methods that the cursor functions call.
ZSC_DECLARE_VARIABLE(m___set);
ZSC_DECLARE_VARIABLE(m___translate);
ZSC_DECLARE_VARIABLE(m___limit);

// Whether a value is missing: undefined or not passed.
inline bool Missing(const RValue& v) {
    return v.Kind() == KIND_UNDEFINED || v.Kind() == KIND_UNSET;
}

// Element `space` of one of the pointer arrays of the global state; a space outside the array is the
// runtime's index error.
inline RValue PointerElement(const zsc::Frame& f, const RValue& global, const VariableRecord& member,
                             const RValue& space) {
    RValue array = f.on(global, member).get();
    const double s = static_cast<double>(space);
    const int32_t index = s > -2147483648.0 && s < 2147483647.0 ? static_cast<int32_t>(s) : -1;
    RValue* element = RValue_Index(&array, index);
    return element ? *element : RValue();
}

// The visible rectangle of room space: the view of the camera, or of view 0's camera while views
// are on and view 0 is visible, else the whole room.
struct RoomView {
    RValue x, y, w, h, angle;
};
RoomView RoomViewOf(const zsc::Frame& f, const RValue& camera);

// The length of the last frame in microseconds (`delta_time`). The runtime files it among the
// instance built-ins, so it is read as a built-in, not through the global object.
extern VariableRecord b_delta_time;
inline RValue DeltaTime(const VariableRecord& record) {
    RValue out;
    Variable_GetBuiltIn(nullptr, record.id, ARRAY_INDEX_NONE, &out);
    return out;
}
// A built-in variable read as a built-in whatever group the runtime files it in (the view
// variables are among them); anything else is read as a global.
inline RValue BuiltinRead(const zsc::Frame& f, const VariableRecord& record, int32_t index = ARRAY_INDEX_NONE) {
    RValue out;
    if (Variable_GetBuiltIn(f.self_ptr, record.id, index, &out)) return out;
    return f.global(record, index).get();
}

}  // namespace input
