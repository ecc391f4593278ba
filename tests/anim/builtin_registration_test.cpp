// The sequence, layer-sequence and skeleton built-ins in their registration order with their argument counts (the
// count a call is checked against, not always the number of arguments read).
#include <gtest/gtest.h>

#include "anim/builtins_layer_sequence.h"
#include "anim/builtins_sequence.h"
#include "anim/builtins_skeleton.h"
#include "runtime/function_table.h"

namespace {

// One expected table entry; its place in the array is the index it must have.
struct Name {
    const char* name;
    int32_t arguments;
};

// The names a registrar adds, from the first entry of an emptied table.
void ExpectRegistered(void (*registrar)(), const Name* names, int32_t count) {
    // Starts from an empty table, so the registrar's first name gets index 0 and positions in the
    // array can be compared with indices directly, whatever was registered before.
    Function_Clear();
    registrar();
    // Fatal, so a wrong total is reported once and not followed by a failure for each name that
    // moved.
    ASSERT_EQ(Function_GetCount(), count);
    for (int32_t k = 0; k < count; ++k) {
        // Starts at -1, which is no position in the array, so an index left unset cannot pass the
        // comparison with k.
        int32_t index = -1;
        ASSERT_TRUE(Function_Find(names[k].name, &index)) << names[k].name;
        EXPECT_EQ(index, k) << names[k].name;
        BuiltinFunctionEntry* entry = nullptr;
        BuiltinFunction function = nullptr;
        // No expected count is -2, so a lookup that leaves this output unset fails the comparison.
        int32_t arguments = -2;
        Function_GetEntry(index, &entry, &function, &arguments);
        EXPECT_EQ(arguments, names[k].arguments) << names[k].name;
        EXPECT_NE(function, nullptr) << names[k].name;
    }
    // Leaves the table empty for whatever runs next in the process. Code that registers only when
    // it misses a name, as SequenceBuiltins::SetUp does, then fills the whole table again.
    Function_Clear();
}

// The order is part of what is checked: sequence_length must be index 0 and
// sequence_instance_override_object index 32. A name added in the middle moves each one after it,
// so it has to be inserted at the same place here. The animcurve built-ins come from this
// registrar too, in two separate groups among the sequence names.
TEST(SequenceRegistration, NamesFollowOneAnotherWithTheirArgumentCounts) {
    const Name names[] = {
        {"sequence_length", 2}, {"sequence_fps", 2}, {"sequence_loopmode", 2}, {"sequence_name", 2},
        {"sequence_get_length", 1}, {"sequence_get_fps", 1}, {"sequence_get_loopmode", 1}, {"sequence_get_name", 1},
        {"sequence_get_tracks", 1}, {"sequence_track_get_name", 1}, {"sequence_track_get_type", 1},
        {"sequence_track_get_animcurves", 1}, {"sequence_track_get_numkeyframes", 1},
        {"sequence_track_get_keyframe", 2}, {"sequence_track_get_tracks", 1}, {"animcurve_get", 1},
        {"animcurve_get_channel", 2}, {"animcurve_get_channel_index", 2}, {"animcurve_channel_evaluate", 2},
        {"sequence_create", 0}, {"sequence_destroy", 1}, {"sequence_get", 1}, {"sequence_exists", 1},
        {"animcurve_create", 0}, {"animcurve_destroy", 1}, {"animcurve_exists", 1}, {"animcurve_channel_new", 0},
        {"animcurve_point_new", 0}, {"sequence_keyframe_new", 1}, {"sequence_keyframedata_new", 1},
        {"sequence_track_new", 1}, {"sequence_get_objects", 1}, {"sequence_instance_override_object", 3},
    };
    // Ties the array to the literal passed below, so a row added or dropped without changing the
    // number stops the build instead of making the loop read past the array.
    static_assert(sizeof names / sizeof names[0] == 33);
    ExpectRegistered(SequenceResource_Register, names, 33);
}

// Two counts stand apart from the element setters and getters: layer_sequence_create is registered
// with 4 and layer_sequence_exists with 2. The last name, sequence_instance_exists, has no layer
// prefix but belongs to this registrar, at index 26.
TEST(LayerSequenceRegistration, NamesFollowOneAnotherWithTheirArgumentCounts) {
    // The element setters take the element and a value, everything else the element alone.
    const Name names[] = {
        {"layer_sequence_create", 4}, {"layer_sequence_destroy", 1}, {"layer_sequence_exists", 2},
        {"layer_sequence_x", 2}, {"layer_sequence_y", 2}, {"layer_sequence_angle", 2}, {"layer_sequence_xscale", 2},
        {"layer_sequence_yscale", 2}, {"layer_sequence_headpos", 2}, {"layer_sequence_headdir", 2},
        {"layer_sequence_pause", 1}, {"layer_sequence_play", 1}, {"layer_sequence_speedscale", 2},
        {"layer_sequence_get_x", 1}, {"layer_sequence_get_y", 1}, {"layer_sequence_get_angle", 1},
        {"layer_sequence_get_xscale", 1}, {"layer_sequence_get_yscale", 1}, {"layer_sequence_get_headpos", 1},
        {"layer_sequence_get_headdir", 1}, {"layer_sequence_get_sequence", 1}, {"layer_sequence_get_instance", 1},
        {"layer_sequence_is_paused", 1}, {"layer_sequence_is_finished", 1}, {"layer_sequence_get_speedscale", 1},
        {"layer_sequence_get_length", 1}, {"sequence_instance_exists", 1},
    };
    static_assert(sizeof names / sizeof names[0] == 27);
    ExpectRegistered(LayerSequence_RegisterBuiltins, names, 27);
}

// The colour and color spellings are separate entries with equal counts, each taking an index of
// its own: skeleton_attachment_create_colour is 21 and skeleton_attachment_create_color is 22.
// There are four such pairs, and leaving out one spelling would move all the names behind it.
TEST(SkeletonRegistration, NamesFollowOneAnotherWithTheirArgumentCounts) {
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
    // The registrar is passed as a plain function pointer, so the helper can clear the table first
    // and call it afterwards.
    ExpectRegistered(SkeletonBuiltins_Register, names, 52);
}

}  // namespace
