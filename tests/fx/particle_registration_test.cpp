// The particle built-ins in their registration order with their argument counts (-1: any
// number); the three layer names are registered only for games of the newer format.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fx/builtins_particles.h"
#include "render/graphics.h"
#include "runtime/function_table.h"

namespace {

// Goes through the whole registration twice, once per game format, starting from an emptied
// function table each time. The place of a name in the list below is the index it must get, so a
// built-in moved in the registration has to move here too.
TEST(ParticleRegistration, NamesFollowOneAnotherWithTheirArgumentCounts) {
    struct Name {
        const char* name;
        int32_t arguments;
    };
    const Name all[] = {
        {"part_type_create", 0}, {"part_type_destroy", 1}, {"part_type_exists", 1}, {"part_type_clear", 1},
        {"part_type_shape", 2}, {"part_type_sprite", 5}, {"part_type_size", 5}, {"part_type_scale", 3},
        {"part_type_life", 3}, {"part_type_step", 3}, {"part_type_death", 3}, {"part_type_speed", 5},
        {"part_type_direction", 5}, {"part_type_orientation", 6}, {"part_type_gravity", 3},
        {"part_type_color_mix", 3}, {"part_type_color_rgb", 7}, {"part_type_color_hsv", 7},
        {"part_type_color1", 2}, {"part_type_color2", 3}, {"part_type_color3", 4}, {"part_type_colour_mix", 3},
        {"part_type_colour_rgb", 7}, {"part_type_colour_hsv", 7}, {"part_type_colour1", 2},
        {"part_type_colour2", 3}, {"part_type_colour3", 4}, {"part_type_alpha1", 2}, {"part_type_alpha2", 3},
        {"part_type_alpha3", 4}, {"part_type_blend", 2}, {"particle_get_info", 1}, {"part_system_create", -1},
        {"part_system_destroy", 1}, {"part_system_exists", 1}, {"part_system_clear", 1},
        {"part_system_draw_order", 2}, {"part_system_depth", 2}, {"part_system_position", 3},
        {"part_system_automatic_update", 2}, {"part_system_automatic_draw", 2}, {"part_system_update", 1},
        {"part_system_drawit", 1}, {"part_system_create_layer", -1}, {"part_system_get_layer", 1},
        {"part_system_layer", 2}, {"part_particles_create", 5}, {"part_particles_create_color", 6},
        {"part_particles_create_colour", 6}, {"part_particles_clear", 1}, {"part_particles_count", 1},
        {"part_emitter_create", 1}, {"part_emitter_destroy", 2}, {"part_emitter_destroy_all", 1},
        {"part_emitter_exists", 2}, {"part_emitter_clear", 2}, {"part_emitter_region", 8},
        {"part_emitter_burst", 4}, {"part_emitter_stream", 4}, {"effect_create_below", 5},
        {"effect_create_above", 5}, {"effect_clear", 0},
    };
    // Adding or dropping a row stops the build until this number is changed as well. With 62 rows
    // the newer format expects 62 functions and the older one 59.
    static_assert(sizeof all / sizeof all[0] == 62);
    const bool savedFormat = g_NewFormatGame;
    for (const bool newer : {true, false}) {
        SCOPED_TRACE(newer ? "newer format" : "older format");
        std::vector<Name> names;
        for (const Name& n : all) {
            const std::string name = n.name;
            // Leaving the three out closes the gap in the older format: part_particles_create has
            // index 46 in the newer one and 43 in the older.
            const bool layer = name == "part_system_create_layer" || name == "part_system_get_layer" ||
                               name == "part_system_layer";
            if (newer || !layer) names.push_back(n);
        }
        // The flag has to be set before the registration, which depends on it, and the table
        // emptied so that the indices start at 0 again.
        g_NewFormatGame = newer;
        Function_Clear();
        ParticleBuiltins_Register();
        // The loop below looks up expected names only; this count is what catches a built-in
        // registered in excess.
        ASSERT_EQ(Function_GetCount(), static_cast<int32_t>(names.size()));
        for (size_t k = 0; k < names.size(); ++k) {
            int32_t index = -1;
            ASSERT_TRUE(Function_Find(names[k].name, &index)) << names[k].name;
            EXPECT_EQ(index, static_cast<int32_t>(k)) << names[k].name;
            BuiltinFunctionEntry* entry = nullptr;
            BuiltinFunction function = nullptr;
            // Starts at -2 because -1 is a real answer here (any number of arguments), so a count
            // that was never written cannot pass as one.
            int32_t count = -2;
            Function_GetEntry(index, &entry, &function, &count);
            EXPECT_EQ(count, names[k].arguments) << names[k].name;
            EXPECT_NE(function, nullptr) << names[k].name;
        }
    }
    // Table and flag are global to the test program, so neither the names nor the format is left
    // behind for later tests.
    Function_Clear();
    g_NewFormatGame = savedFormat;
}

}  // namespace
