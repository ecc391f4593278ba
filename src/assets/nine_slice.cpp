/*
 * Gives scripts the properties left, top, right, bottom, enabled and tilemode of a nine-slice
 * object through native getters and setters. An accessor first checks the object with Self, then
 * looks for an optional index, which only tilemode accepts. Setters that change the layout raise
 * layoutStale, and Draw answers it by rebuilding its cached triangles. The constructor hooks the
 * instance to one shared prototype, which is forgotten whenever the shared objects are reset.
 */
#include "assets/nine_slice.h"

#include "assets/sprite.h"
#include "runtime/array.h"
#include "runtime/console.h"
#include "runtime/element.h"
#include "runtime/error.h"
#include "runtime/method.h"
#include "runtime/services.h"

namespace {

VXObjectBase* s_prototype = nullptr;

// The prototype's members are keyed by variable id: made again when the tables are.
void ForgetPrototype() {
    if (s_prototype) GCRoots_Remove(s_prototype);
    s_prototype = nullptr;
}

CNineSliceData* Self(VXObjectBase* self) {
    return self && self->objectKind == OBJECT_KIND_NINE_SLICE ? static_cast<CNineSliceData*>(self) : nullptr;
}

// The index of a property access; WHOLE_VALUE_INDEX for a plain member access.
int32_t IndexArgument(int argc, RValue* args, int at) {
    // Getters look in args[0], setters in args[1] because args[0] holds the new value. An
    // undefined or unset index counts as none.
    if (argc <= at) return WHOLE_VALUE_INDEX;
    const RValue& v = args[at];
    if (v.Kind() == KIND_UNDEFINED || v.Kind() == KIND_UNSET) return WHOLE_VALUE_INDEX;
    return RValue_ToInt32(&v);
}

bool RejectIndex(int argc, RValue* args, int at) {
    if (IndexArgument(argc, args, at) == WHOLE_VALUE_INDEX) return false;
    Runtime_ReportError("trying to index a property which is not an array");
    return true;
}

// Margins are stored as given, negative or oversized, since BuildAxis clamps them to 0..frame size
// when drawing.
#define MARGIN(field)                                                                            \
    void Get_##field(RValue& result, VXObjectBase* self, VXObjectBase*, int argc, RValue* args) { \
        CNineSliceData* n = Self(self);                                                          \
        if (!n || RejectIndex(argc, args, 0)) return;                                            \
        result = static_cast<double>(n->field);                                                  \
    }                                                                                            \
    void Set_##field(RValue&, VXObjectBase* self, VXObjectBase*, int argc, RValue* args) {       \
        CNineSliceData* n = Self(self);                                                          \
        if (!n || argc < 1 || RejectIndex(argc, args, 1)) return;                                \
        n->field = RValue_ToInt32(&args[0]);                                                     \
        n->layoutStale = true;                                                                   \
    }
MARGIN(left)
MARGIN(top)
MARGIN(right)
MARGIN(bottom)
#undef MARGIN

void GetEnabled(RValue& result, VXObjectBase* self, VXObjectBase*, int argc, RValue* args) {
    CNineSliceData* n = Self(self);
    if (!n || RejectIndex(argc, args, 0)) return;
    result = n->enabled ? 1.0 : 0.0;
}
void SetEnabled(RValue&, VXObjectBase* self, VXObjectBase*, int argc, RValue* args) {
    CNineSliceData* n = Self(self);
    if (!n || argc < 1 || RejectIndex(argc, args, 1)) return;
    // layoutStale stays as it is: the cached triangles do not depend on enabled.
    n->enabled = RValue_ToBool(&args[0]);
}

void GetTileMode(RValue& result, VXObjectBase* self, VXObjectBase*, int argc, RValue* args) {
    CNineSliceData* n = Self(self);
    if (!n) return;
    int32_t index = IndexArgument(argc, args, 0);
    if (index == WHOLE_VALUE_INDEX) {
        // The script gets a new array of plain numbers, so changing its elements does not reach
        // tileMode until the array is assigned back.
        RefDynamicArrayOfRValue* array = Array_Create(&result, 5);
        for (int k = 0; k < 5; ++k) array->elements[k] = static_cast<double>(n->tileMode[k]);
        return;
    }
    // The cast turns a negative index into a huge unsigned one, so a single comparison refuses
    // both ends of 0..4.
    if (static_cast<uint32_t>(index) > 4) {
        Runtime_ReportError("trying to access index %d from an array with %d elements", index, 5);
        return;
    }
    result = static_cast<double>(n->tileMode[index]);
}

void SetTileMode(RValue&, VXObjectBase* self, VXObjectBase*, int argc, RValue* args) {
    CNineSliceData* n = Self(self);
    if (!n || argc < 1) return;
    int32_t index = IndexArgument(argc, args, 1);
    if (index != WHOLE_VALUE_INDEX) {
        if (static_cast<uint32_t>(index) > 4) {
            Runtime_ReportError("trying to access index %d from an array with %d elements", index, 5);
            return;
        }
        // The five entries are left, top, right, bottom and centre. A single mode is stored
        // unchecked; SliceMode maps one outside 0..4 to 3 when drawing.
        n->tileMode[index] = RValue_ToInt32(&args[0]);
        n->layoutStale = true;
        return;
    }
    const RValue& value = args[0];
    if (value.Kind() != KIND_ARRAY || !value.arr) return;
    RefDynamicArrayOfRValue* array = value.arr;
    if (array->length > 0 && !array->elements) {
        Runtime_ReportError("Invalid array passed to tilemode property");
        return;
    }
    // Tested before the first write, so a short array leaves all five modes alone; elements past
    // the fifth are ignored.
    if (array->length < 5) {
        Runtime_ReportError("Array passed to tilemode property is too small - should have %d elements", 5);
        return;
    }
    for (int k = 0; k < 5; ++k) {
        int32_t mode = RValue_ToInt32(&array->elements[k]);
        // One bad mode does not refuse the array: {1, 7, 2, 0, 4} is stored as {1, 0, 2, 0, 4}.
        if (static_cast<uint32_t>(mode) > 4) {
            g_DebugConsole->Output("Invalid mode (%d) passed to tilemode property in nineslice, defaulting to stretch mode\n",
                                   mode);
            mode = 0;
        }
        n->tileMode[k] = mode;
        n->layoutStale = true;
    }
}

const NativePropertyRecord kNineSliceMembers[] = {
    {"left", Get_left, Set_left},       {"top", Get_top, Set_top},
    {"right", Get_right, Set_right},    {"bottom", Get_bottom, Set_bottom},
    {"enabled", GetEnabled, SetEnabled}, {"tilemode", GetTileMode, SetTileMode},
};

}  // namespace

CNineSliceData::CNineSliceData() : VXObjectBase(0, KIND_UNSET) {
    objectKind = OBJECT_KIND_NINE_SLICE;
    // A function-local static runs its initialiser once, so the reset handler is added with the
    // first instance and not again.
    static const bool s_resetRegistered = (Runtime_AddSharedObjectsResetHandler(ForgetPrototype), true);
    (void)s_resetRegistered;
    SetupNativeClass(&s_prototype, "NineSlice", "NineSlicePrototype", kNineSliceMembers,
                     static_cast<int32_t>(sizeof kNineSliceMembers / sizeof kNineSliceMembers[0]));
    Register();
}

// The values are copied, so later script writes change this object and not s; the cached layout no
// longer fits them.
void CNineSliceData::CopySettingsFrom(const NineSliceSettings& s) {
    left = s.left;
    top = s.top;
    right = s.right;
    bottom = s.bottom;
    enabled = s.enabled;
    for (int k = 0; k < 5; ++k) tileMode[k] = s.tileMode[k];
    layoutStale = true;
}
