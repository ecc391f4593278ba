// The nine-slice object's script properties: margins, enabled and the tile modes.
#include "assets/nine_slice.h"

#include <gtest/gtest.h>

#include "runtime/array.h"
#include "runtime/element.h"
#include "runtime/variable_access.h"
#include "runtime/variables.h"
#include "support/capture_console.h"
#include "support/script_errors.h"

namespace {

RValue Member(VXObjectBase* o, const char* name, int32_t index = ARRAY_INDEX_NONE) {
    RValue out;
    Variable_GetValue(o, Variable_FindOrAdd(name), index, &out);
    return out;
}
void SetMember(VXObjectBase* o, const char* name, const RValue& v, int32_t index = ARRAY_INDEX_NONE) {
    Variable_SetValue(o, Variable_FindOrAdd(name), index, &v);
}
RValue Reals(std::initializer_list<double> values) {
    RValue v;
    RefDynamicArrayOfRValue* array = Array_Create(&v, static_cast<int32_t>(values.size()));
    int k = 0;
    for (double d : values) array->elements[k++] = d;
    return v;
}

TEST(NineSlice, TileModesAreCheckedAndMarginsMarkTheLayoutStale) {
    testsupport::VariableTablesScope tables;
    testsupport::CaptureConsole debug;
    tagIConsole* saved = g_DebugConsole;
    g_DebugConsole = &debug;
    auto* n = new CNineSliceData();
    EXPECT_EQ(n->objectKind, OBJECT_KIND_NINE_SLICE);
    n->layoutStale = false;
    SetMember(n, "tilemode", Reals({0, 1, 2, 3, 9}));
    EXPECT_EQ(n->tileMode[3], 3);
    EXPECT_EQ(n->tileMode[4], 0);
    EXPECT_TRUE(n->layoutStale);
    EXPECT_EQ(debug.lines, std::vector<std::string>{
                               "Invalid mode (9) passed to tilemode property in nineslice, defaulting to stretch mode\n"});
    RValue modes = Member(n, "tilemode");
    ASSERT_EQ(modes.Kind(), static_cast<uint32_t>(KIND_ARRAY));
    EXPECT_EQ(modes.arr->Length(), 5);
    EXPECT_EQ(modes.arr->elements[2].real, 2);
    EXPECT_EQ(Member(n, "tilemode", 1).real, 1);
    EXPECT_EQ(testsupport::ErrorOf([&] { SetMember(n, "tilemode", Reals({1, 2})); }),
              "Array passed to tilemode property is too small - should have 5 elements");
    EXPECT_EQ(testsupport::ErrorOf([&] { Member(n, "tilemode", 5); }),
              "trying to access index 5 from an array with 5 elements");
    EXPECT_EQ(testsupport::ErrorOf([&] { Member(n, "left", 0); }), "trying to index a property which is not an array");
    n->layoutStale = false;
    SetMember(n, "enabled", RValue(true));
    EXPECT_FALSE(n->layoutStale);  // enabling does not touch the layout
    SetMember(n, "left", RValue(6.7));
    EXPECT_EQ(Member(n, "left").real, 6);
    EXPECT_TRUE(n->layoutStale);
    g_DebugConsole = saved;
    delete n;
}

// Each margin property reads and writes its own margin: after writing 1, 2, 3 and 4 in turn each
// reads back its value and the object holds them in left, top, right, bottom.
TEST(NineSlice, EachMarginPropertyHoldsItsOwnMargin) {
    testsupport::VariableTablesScope tables;
    auto* n = new CNineSliceData();
    const char* const names[] = {"left", "top", "right", "bottom"};
    for (int k = 0; k < 4; ++k) SetMember(n, names[k], RValue(static_cast<double>(k + 1)));
    for (int k = 0; k < 4; ++k) EXPECT_EQ(Member(n, names[k]).real, k + 1) << names[k];
    EXPECT_EQ((std::vector<int32_t>{n->left, n->top, n->right, n->bottom}), (std::vector<int32_t>{1, 2, 3, 4}));
    delete n;
}

}  // namespace
