// The physics built-ins in their registration order with their argument counts, and the debug
// drawer's colour conversion.
#include <gtest/gtest.h>

#include "host/builtin_groups.h"
#include "physics/physics_world.h"
#include "runtime/function_table.h"

namespace {

// Positions are checked relative to the first physics name, so built-ins registered ahead of the
// group don't matter, but the order and the absence of gaps inside it do. With
// physics_world_create at index n, physics_world_gravity has to be at n + 1 and the last of the 98
// rows at n + 97. A built-in inserted or removed in the middle shifts every later name and fails
// from that row on.
TEST(PhysicsRegistration, NamesFollowOneAnotherWithTheirArgumentCounts) {
    struct Name {
        const char* name;
        int32_t arguments;
    };
    // The families as registered: world, definitions and binding, bodies, joints, particles.
    const Name names[] = {
        {"physics_world_create", 1}, {"physics_world_gravity", 2}, {"physics_world_update_speed", 1},
        {"physics_world_update_iterations", 1}, {"physics_world_draw_debug", 1}, {"physics_pause_enable", 1},
        {"physics_fixture_create", 0}, {"physics_fixture_set_kinematic", 1}, {"physics_fixture_set_awake", 2},
        {"physics_fixture_set_density", 2}, {"physics_fixture_set_restitution", 2}, {"physics_fixture_set_friction", 2},
        {"physics_fixture_set_collision_group", 2}, {"physics_fixture_set_sensor", 2},
        {"physics_fixture_set_linear_damping", 2}, {"physics_fixture_set_angular_damping", 2},
        {"physics_fixture_set_circle_shape", 2}, {"physics_fixture_set_box_shape", 3},
        {"physics_fixture_set_edge_shape", 5}, {"physics_fixture_set_polygon_shape", 1},
        {"physics_fixture_set_chain_shape", 2}, {"physics_fixture_add_point", 3}, {"physics_fixture_bind", 2},
        {"physics_fixture_bind_ext", 4}, {"physics_fixture_delete", 1}, {"physics_apply_force", 4},
        {"physics_apply_impulse", 4}, {"physics_apply_angular_impulse", 1}, {"physics_apply_local_force", 4},
        {"physics_apply_local_impulse", 4}, {"physics_apply_torque", 1}, {"physics_mass_properties", 4},
        {"physics_draw_debug", 0}, {"physics_test_overlap", 4}, {"physics_remove_fixture", 2},
        {"physics_get_friction", 1}, {"physics_get_density", 1}, {"physics_get_restitution", 1},
        {"physics_set_friction", 2}, {"physics_set_density", 2}, {"physics_set_restitution", 2},
        {"physics_joint_distance_create", 7}, {"physics_joint_rope_create", 8}, {"physics_joint_revolute_create", 11},
        {"physics_joint_prismatic_create", 13}, {"physics_joint_pulley_create", 12}, {"physics_joint_wheel_create", 12},
        {"physics_joint_gear_create", 5}, {"physics_joint_weld_create", 8}, {"physics_joint_friction_create", 7},
        {"physics_joint_enable_motor", 2}, {"physics_joint_get_value", 2}, {"physics_joint_set_value", 3},
        {"physics_joint_delete", 1}, {"physics_particle_create", 8}, {"physics_particle_delete", 1},
        {"physics_particle_delete_region_circle", 3}, {"physics_particle_delete_region_box", 4},
        {"physics_particle_delete_region_poly", 1}, {"physics_particle_set_flags", 2},
        {"physics_particle_set_category_flags", 2}, {"physics_particle_draw", 4}, {"physics_particle_draw_ext", 9},
        {"physics_particle_count", 0}, {"physics_particle_get_data", 2}, {"physics_particle_get_data_particle", 2},
        {"physics_particle_group_begin", 12}, {"physics_particle_group_circle", 2}, {"physics_particle_group_box", 3},
        {"physics_particle_group_polygon", 1}, {"physics_particle_group_add_point", 3}, {"physics_particle_group_end", 0},
        {"physics_particle_group_join", 2}, {"physics_particle_group_delete", 1}, {"physics_particle_group_count", 1},
        {"physics_particle_group_get_data", 3}, {"physics_particle_group_get_mass", 1},
        {"physics_particle_group_get_inertia", 1}, {"physics_particle_group_get_centre_x", 1},
        {"physics_particle_group_get_centre_y", 1}, {"physics_particle_group_get_vel_x", 1},
        {"physics_particle_group_get_vel_y", 1}, {"physics_particle_group_get_ang_vel", 1},
        {"physics_particle_group_get_x", 1}, {"physics_particle_group_get_y", 1}, {"physics_particle_group_get_angle", 1},
        {"physics_particle_set_group_flags", 2}, {"physics_particle_get_group_flags", 1},
        {"physics_particle_get_max_count", 0}, {"physics_particle_get_radius", 0}, {"physics_particle_get_density", 0},
        {"physics_particle_get_damping", 0}, {"physics_particle_get_gravity_scale", 0},
        {"physics_particle_set_max_count", 1}, {"physics_particle_set_radius", 1}, {"physics_particle_set_density", 1},
        {"physics_particle_set_damping", 1}, {"physics_particle_set_gravity_scale", 1},
    };
    // Guards the list itself: a row lost or doubled in an edit stops the build. A built-in added
    // to the group needs its row at the matching place and this number raised with it.
    static_assert(sizeof names / sizeof names[0] == 98);
    // The function table is shared state, so it is emptied first and the indexes below come from
    // this one registration.
    Function_Clear();
    InitZSCFunctions();
    int32_t first = -1;
    // Fatal on failure, because each expected index below is counted from this one.
    ASSERT_TRUE(Function_Find(names[0].name, &first));
    for (size_t k = 0; k < sizeof names / sizeof names[0]; ++k) {
        int32_t index = -1;
        // A missing name ends the test here, since its index is then used to read the entry. The
        // checks after it only record a failure and let the loop go on, so one run shows every row
        // with a wrong index or count.
        ASSERT_TRUE(Function_Find(names[k].name, &index)) << names[k].name;
        EXPECT_EQ(index, first + static_cast<int32_t>(k)) << names[k].name;
        BuiltinFunctionEntry* entry = nullptr;
        BuiltinFunction function = nullptr;
        // Neither a count in the list nor the -1 used for indexes, so a count that is never
        // written cannot pass as a match, not even for the rows with 0 arguments.
        int32_t count = -2;
        Function_GetEntry(index, &entry, &function, &count);
        EXPECT_EQ(count, names[k].arguments) << names[k].name;
        EXPECT_NE(function, nullptr) << names[k].name;
    }
    // Leaves no registered built-ins behind in the shared table for tests that run later in the
    // same process.
    Function_Clear();
}

// Red lands in the low byte, green in the next, blue in the third. The fraction is cut off, not
// rounded: 0.3 * 256 = 76.8 gives 76.
TEST(PhysicsDebugColour, ComponentsTimes256CappedAt255) {
    struct Case {
        b2Color colour;
        uint32_t rgb;
    };
    // The values tell apart the conversions that are easily confused. Scaling by 255 would turn
    // 0.5 into 127 instead of 128, and rounding would turn 0.9 * 256 = 230.4 into the same 230 but
    // 76.8 into 77. Full intensity gives 256, which needs the cap because it doesn't fit in a byte
    // and would carry into the next component; 0.999 gives 255.7 and reaches 255 without it.
    const Case cases[] = {
        {{0.5f, 0.9f, 0.5f}, 128u | 230u << 8 | 128u << 16},
        {{1.0f, 1.0f, 1.0f}, 0xFFFFFFu},  // white stays white
        {{0.0f, 0.3f, 0.999f}, 0u | 76u << 8 | 255u << 16},
    };
    for (const Case& c : cases) EXPECT_EQ(PhysicsDebug_Colour(c.colour), c.rgb);
}

}  // namespace
