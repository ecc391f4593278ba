// The skeleton built-ins in their registration order with their argument counts (the count a
// call is checked against, not always the number of arguments read).
#include <gtest/gtest.h>

#include "anim/builtins_skeleton.h"
#include "runtime/function_table.h"

namespace {

TEST(SkeletonRegistration, NamesFollowOneAnotherWithTheirArgumentCounts) {
    struct Name {
        const char* name;
        int32_t arguments;
    };
    // Per-instance forms, then the sprite forms and the draw forms.
    const Name names[] = {
        {"skeleton_animation_set", 1}, {"skeleton_animation_set_ext", 2}, {"skeleton_animation_get", 0},
        {"skeleton_animation_get_ext", 1}, {"skeleton_animation_mix", 3}, {"skeleton_animation_clear", 1},
        {"skeleton_animation_get_duration", 1}, {"skeleton_animation_get_frames", 1},
        {"skeleton_animation_get_frame", 1}, {"skeleton_animation_set_frame", 2},
        {"skeleton_animation_get_position", 1}, {"skeleton_animation_set_position", 2},
        {"skeleton_animation_is_looping", 1}, {"skeleton_animation_is_finished", 1},
        {"skeleton_animation_get_event_frames", 2}, {"skeleton_skin_set", 2}, {"skeleton_skin_get", 2},
        {"skeleton_skin_create", 2}, {"skeleton_attachment_set", 2}, {"skeleton_attachment_get", 2},
        {"skeleton_attachment_create", 8}, {"skeleton_attachment_create_colour", 10},
        {"skeleton_attachment_create_color", 10}, {"skeleton_attachment_replace", 8},
        {"skeleton_attachment_replace_colour", 10}, {"skeleton_attachment_replace_color", 10},
        {"skeleton_attachment_destroy", 1}, {"skeleton_attachment_exists", 1}, {"skeleton_collision_draw_set", 1},
        {"skeleton_bone_data_get", 2}, {"skeleton_bone_data_set", 2}, {"skeleton_bone_state_get", 2},
        {"skeleton_bone_state_set", 2}, {"skeleton_slot_colour_get", 1}, {"skeleton_slot_color_get", 1},
        {"skeleton_slot_colour_set", 3}, {"skeleton_slot_color_set", 3}, {"skeleton_slot_alpha_get", 1},
        {"skeleton_slot_data_instance", 1}, {"skeleton_get_minmax", 0}, {"skeleton_get_num_bounds", 0},
        {"skeleton_get_bounds", 1}, {"skeleton_find_slot", 3}, {"skeleton_animation_list", 2},
        {"skeleton_skin_list", 2}, {"skeleton_bone_list", 2}, {"skeleton_slot_list", 2}, {"skeleton_slot_data", 2},
        {"draw_skeleton", 11}, {"draw_skeleton_time", 11}, {"draw_skeleton_collision", 9},
        {"draw_skeleton_instance", 4},
    };
    static_assert(sizeof names / sizeof names[0] == 52);
    Function_Clear();
    SkeletonBuiltins_Register();
    ASSERT_EQ(Function_GetCount(), 52);
    for (int32_t k = 0; k < 52; ++k) {
        int32_t index = -1;
        ASSERT_TRUE(Function_Find(names[k].name, &index)) << names[k].name;
        EXPECT_EQ(index, k) << names[k].name;
        BuiltinFunctionEntry* entry = nullptr;
        BuiltinFunction function = nullptr;
        int32_t count = -2;
        Function_GetEntry(index, &entry, &function, &count);
        EXPECT_EQ(count, names[k].arguments) << names[k].name;
        EXPECT_NE(function, nullptr) << names[k].name;
    }
    Function_Clear();
}

}  // namespace
