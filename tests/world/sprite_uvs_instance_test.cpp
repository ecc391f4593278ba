// sprite_get_uvs and sprite_get_texture with a negative subimg take the calling instance's
// image_index (read through the runner's own instance variables).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "assets/sprite.h"
#include "assets/sprite_font.h"
#include "render/texture_page.h"
#include "runtime/array.h"
#include "runtime/variable_access.h"
#include "runtime/variables.h"
#include "support/call_builtin.h"
#include "support/instance_variables.h"
#include "world/instance.h"
#include "world/instance_vars.h"
#include "world/object.h"

namespace {

// Clears the built-in variable registrations first and frees the variable tables second. The test
// runs it before registering anything and again as its last step, so it starts from empty tables
// and leaves none of its instance variables registered.
void ResetVariables() {
    Variable_BuiltIn_Clear();
    Variable_FreeTables();
}

TEST(SpriteUvsOfTheCaller, NegativeSubimgTakesTheImageIndex) {
    ResetVariables();
    testsupport::RegisterInstanceVariableTable();
    Variable_InitTables(0, 0);
    Object_Init();
    Sprite_Init();
    SpriteQueryBuiltins_Register();

    // Four bytes for each of 64 by 16 pixels. The width is what the checks depend on, since a left
    // edge is expected as x / 64.
    std::vector<uint8_t> pixels(64 * 16 * 4, 0xFF);
    const int32_t page = GR_Texture_AddFromData(64, 16, pixels.data(), static_cast<int32_t>(pixels.size()));
    auto* s = new CSprite();
    s->width = 8;
    s->height = 8;
    s->ownedEntries.resize(4);
    for (int16_t i = 0; i < 4; ++i)
        s->ownedEntries[static_cast<size_t>(i)] = TPageEntry{static_cast<int16_t>(i * 16), 0, 8, 8, 0, 0, 8, 8,
                                                              8, 8, static_cast<int16_t>(page)};
    // The frames point into ownedEntries, so the vector must have its final size before this loop.
    // Growing it later could move the entries and leave these pointers dangling.
    for (TPageEntry& e : s->ownedEntries) s->frames.push_back(&e);
    s->num_subimages = 4;
    const int32_t sprite = Sprite_Add(s, "spr_frames");

    auto* instance = new CInstance(0, 0, 100001, -1, false);
    RValue value(static_cast<double>(sprite));
    ASSERT_TRUE(Variable_SetValue(instance, Variable_BuiltIn_Find("sprite_index"), ARRAY_INDEX_NONE, &value));
    // The fraction shows that image_index is cut, not rounded: 2.7 gives frame 2 at x 32, while
    // rounding to 3 would give 48 / 64.
    value = 2.7;
    ASSERT_TRUE(Variable_SetValue(instance, Variable_BuiltIn_Find("image_index"), ARRAY_INDEX_NONE, &value));

    // Wrapping -3 over four frames would give frame 1 and 0.25, so the expected 0.5 tells the two
    // rules apart.
    RValue uvs = testsupport::CallBuiltin("sprite_get_uvs", {RValue(static_cast<double>(sprite)), RValue(-3.0)},
                                          instance);
    ASSERT_EQ(uvs.Kind(), KIND_ARRAY);
    EXPECT_DOUBLE_EQ(RValue_ToReal(uvs.arr->At(0)), 32.0 / 64.0);  // frame 2
    uvs = testsupport::CallBuiltin("sprite_get_uvs", {RValue(static_cast<double>(sprite)), RValue(5.0)}, instance);
    EXPECT_DOUBLE_EQ(RValue_ToReal(uvs.arr->At(0)), 16.0 / 64.0);  // 5 wraps to frame 1

    delete instance;
    Sprite_Free();
    Object_FreeAll();
    PendingLists_Clear();
    GR_Texture_FreeAll();
    ResetVariables();
}

}  // namespace
