// The particle built-ins as scripts call them through the registered table: each type setter
// writes its own fields and no others; systems, emitters and particles change what their Parts
// say; the effect bursts fill their two systems and effect_clear empties both.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "fx/builtins_particles.h"
#include "fx/effect_bursts.h"
#include "fx/particles.h"
#include "render/graphics.h"
#include "runtime/console.h"
#include "runtime/function_table.h"
#include "runtime/random.h"
#include "support/call_builtin.h"
#include "support/capture_console.h"
#include "support/script_errors.h"
#include "support/values.h"
#include "world/layer_instances.h"
#include "world/room.h"
#include "world/room_list.h"

namespace {

using testsupport::CallBuiltin;

// Calls a built-in and gives its result as a number, with -999 standing for undefined. No built-in
// called here is expected to return -999, so comparing with it is how the tests check that a
// setter returns nothing.
double CallNum(const char* name, std::vector<RValue> args = {}) {
    const RValue r = CallBuiltin(name, std::move(args));
    return r.Kind() == KIND_UNDEFINED ? -999.0 : static_cast<double>(r);
}

// Every field of a type as text, by name.
std::map<std::string, std::string> Fields(const ParticleType& t) {
    // Comparing the whole map is what proves that a setter left the other fields alone. A field
    // added to the type has to be added here too, or a stray write to it goes unseen.
    std::map<std::string, std::string> f;
    const auto put = [&](const char* name, double v) {
        char text[32];
        // Nine significant digits are enough to tell any two different floats apart, and flags
        // print as 0 or 1.
        std::snprintf(text, sizeof text, "%.9g", v);
        f[name] = text;
    };
    put("sprite", t.sprite), put("image", t.image), put("animate", t.animate), put("stretch", t.stretch);
    put("random", t.randomImage), put("shape", t.shape);
    put("size_min", t.sizeMin), put("size_max", t.sizeMax), put("size_incr", t.sizeIncr), put("size_wiggle", t.sizeWiggle);
    put("xscale", t.xscale), put("yscale", t.yscale), put("life_min", t.lifeMin), put("life_max", t.lifeMax);
    put("death_type", t.deathType), put("death_number", t.deathNumber), put("step_type", t.stepType);
    put("step_number", t.stepNumber);
    put("speed_min", t.speedMin), put("speed_max", t.speedMax), put("speed_incr", t.speedIncr);
    put("speed_wiggle", t.speedWiggle);
    put("dir_min", t.dirMin), put("dir_max", t.dirMax), put("dir_incr", t.dirIncr), put("dir_wiggle", t.dirWiggle);
    put("grav_amount", t.gravAmount), put("grav_dir", t.gravDir);
    put("ang_min", t.angMin), put("ang_max", t.angMax), put("ang_incr", t.angIncr), put("ang_wiggle", t.angWiggle);
    put("ang_relative", t.angRelative), put("colour_mode", t.colourMode);
    // All six colour slots are listed, because the rgb and hsv setters fill six while the simpler
    // ones fill one to three.
    for (int k = 0; k < 6; ++k) put(("colour" + std::to_string(k)).c_str(), t.colour[k]);
    put("alpha1", t.alpha1), put("alpha2", t.alpha2), put("alpha3", t.alpha3), put("additive", t.additive);
    return f;
}

// Fixture for calls made the way a script makes them. It gives each test a registered function
// table, a fixed random seed, a current room and a console whose text can be read back, and undoes
// the global changes afterwards.
class ParticleBuiltins : public ::testing::Test {
protected:
    void SetUp() override {
        savedConsole = g_DebugConsole;
        g_DebugConsole = &console;
        savedFormat = g_NewFormatGame;
        g_NewFormatGame = true;
        // A fixed seed makes the random draws the same on each run, so a failure can be repeated.
        Random_SetSeed(12345);
        Layer_ResetCounters();
        // The table is global, so whatever an earlier test registered is removed before the
        // particle functions go in.
        Function_Clear();
        ParticleBuiltins_Register();
        // The layer test finds its layer by name in this room, so the room has to be current
        // before a built-in is called.
        Room_SetCurrent(&room, 0);
    }
    void TearDown() override {
        // Systems go before types, since their emitters and particles refer to types by id.
        ParticleSystem_DestroyAll();
        ParticleType_FreeAll();
        // The room is a member of the fixture, so the global must stop pointing at it before the
        // fixture is destroyed. Its layers are freed after that.
        Room_SetCurrent(nullptr, -1);
        Layer_FreeRoomLayers(&room.layers);
        Function_Clear();
        g_NewFormatGame = savedFormat;
        g_DebugConsole = savedConsole;
    }

    // Declared first and therefore destroyed last, after the console and the room.
    testsupport::VariableTablesScope tables;
    // Collects console output, so a test can demand silence as well as an exact message.
    testsupport::CaptureConsole console;
    tagIConsole* savedConsole = nullptr;
    bool savedFormat = false;
    CRoom room;
};

// Each setter on a new type writes exactly the fields of its row (all others keep the values a
// new type has); on a type that does not exist it does nothing.
TEST_F(ParticleBuiltins, EachTypeSetterWritesItsOwnFields) {
    // This type is never changed. It only shows what a new type looks like.
    const double probe = CallNum("part_type_create");
    // The fields are copied out as text, so nothing done to types later can alter the reference.
    const std::map<std::string, std::string> fresh = Fields(*ParticleType_Get(static_cast<int32_t>(probe)));
    using F = std::map<std::string, std::string>;
    // A row lists only fields that differ from a new type. The orientation row passes a minimum of
    // 0 and leaves ang_min out because a new type already has 0 there.
    const struct {
        const char* setter;
        // The order follows the script call, which is not always the order of the fields: step and
        // death take the number first and the type second.
        std::vector<double> args;  // after the type
        // Some setters write more than they are given. One alpha fills all three, and two alphas
        // put their midpoint in the middle, so 1 and 0 give 1, 0.5, 0. The colour setters also
        // record which mode was chosen.
        F written;
    } kCases[] = {
        {"part_type_shape", {7}, {{"shape", "7"}}},
        {"part_type_sprite", {5, 0, 1, 1}, {{"sprite", "5"}, {"animate", "0"}, {"stretch", "1"}, {"random", "1"}}},
        {"part_type_size", {0.5, 1.5, 0.25, -0.125},
         {{"size_min", "0.5"}, {"size_max", "1.5"}, {"size_incr", "0.25"}, {"size_wiggle", "-0.125"}}},
        {"part_type_scale", {2, 0.5}, {{"xscale", "2"}, {"yscale", "0.5"}}},
        {"part_type_life", {10, 20}, {{"life_min", "10"}, {"life_max", "20"}}},
        {"part_type_step", {3, 7}, {{"step_number", "3"}, {"step_type", "7"}}},
        {"part_type_death", {2, 8}, {{"death_number", "2"}, {"death_type", "8"}}},
        {"part_type_speed", {1, 2, 0.5, 0.25},
         {{"speed_min", "1"}, {"speed_max", "2"}, {"speed_incr", "0.5"}, {"speed_wiggle", "0.25"}}},
        {"part_type_direction", {10, 20, 1, 2}, {{"dir_min", "10"}, {"dir_max", "20"}, {"dir_incr", "1"}, {"dir_wiggle", "2"}}},
        {"part_type_orientation", {0, 90, 3, 4, 1},
         {{"ang_max", "90"}, {"ang_incr", "3"}, {"ang_wiggle", "4"}, {"ang_relative", "1"}}},
        {"part_type_gravity", {0.25, 180}, {{"grav_amount", "0.25"}, {"grav_dir", "180"}}},
        {"part_type_color_mix", {255, 65280}, {{"colour_mode", "5"}, {"colour0", "255"}, {"colour1", "65280"}}},
        {"part_type_colour_mix", {255, 65280}, {{"colour_mode", "5"}, {"colour0", "255"}, {"colour1", "65280"}}},
        {"part_type_color_rgb", {1, 2, 3, 4, 5, 6},
         {{"colour_mode", "3"}, {"colour0", "1"}, {"colour1", "2"}, {"colour2", "3"}, {"colour3", "4"}, {"colour4", "5"},
          {"colour5", "6"}}},
        {"part_type_colour_rgb", {1, 2, 3, 4, 5, 6},
         {{"colour_mode", "3"}, {"colour0", "1"}, {"colour1", "2"}, {"colour2", "3"}, {"colour3", "4"}, {"colour4", "5"},
          {"colour5", "6"}}},
        {"part_type_color_hsv", {6, 5, 4, 3, 2, 1},
         {{"colour_mode", "4"}, {"colour0", "6"}, {"colour1", "5"}, {"colour2", "4"}, {"colour3", "3"}, {"colour4", "2"},
          {"colour5", "1"}}},
        {"part_type_colour_hsv", {6, 5, 4, 3, 2, 1},
         {{"colour_mode", "4"}, {"colour0", "6"}, {"colour1", "5"}, {"colour2", "4"}, {"colour3", "3"}, {"colour4", "2"},
          {"colour5", "1"}}},
        {"part_type_color1", {1193046}, {{"colour0", "1193046"}}},  // mode 0 as a new type's
        {"part_type_colour1", {1193046}, {{"colour0", "1193046"}}},
        {"part_type_color2", {1, 2}, {{"colour_mode", "1"}, {"colour0", "1"}, {"colour1", "2"}}},
        {"part_type_colour2", {1, 2}, {{"colour_mode", "1"}, {"colour0", "1"}, {"colour1", "2"}}},
        {"part_type_color3", {1, 2, 3}, {{"colour_mode", "2"}, {"colour0", "1"}, {"colour1", "2"}, {"colour2", "3"}}},
        {"part_type_colour3", {1, 2, 3}, {{"colour_mode", "2"}, {"colour0", "1"}, {"colour1", "2"}, {"colour2", "3"}}},
        {"part_type_alpha1", {0.5}, {{"alpha1", "0.5"}, {"alpha2", "0.5"}, {"alpha3", "0.5"}}},
        {"part_type_alpha2", {1, 0}, {{"alpha1", "1"}, {"alpha2", "0.5"}, {"alpha3", "0"}}},
        {"part_type_alpha3", {0.25, 0.5, 0.75}, {{"alpha1", "0.25"}, {"alpha2", "0.5"}, {"alpha3", "0.75"}}},
        {"part_type_blend", {1}, {{"additive", "1"}}},
        {"part_type_blend", {0.4}, {}},  // a truth value: off at 0.4
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.setter);
        // Each row gets a type of its own, so no row sees what an earlier one wrote.
        const double type = CallNum("part_type_create");
        std::vector<RValue> args{RValue(type)};
        for (double a : c.args) args.emplace_back(a);
        EXPECT_EQ(CallNum(c.setter, args), -999.0);
        // Expected is a new type with the row's fields laid over it. A write that should not
        // happen and one that is missing both break the equality.
        std::map<std::string, std::string> expected = fresh;
        for (const auto& [field, value] : c.written) expected[field] = value;
        EXPECT_EQ(Fields(*ParticleType_Get(static_cast<int32_t>(type))), expected);
        // A type that does not exist: nothing happens, nothing is made.
        args[0] = RValue(999.0);
        // The same arguments again with only the id changed, so the missing type is the one thing
        // that differs from the call that worked.
        CallBuiltin(c.setter, args);
        EXPECT_EQ(CallNum("part_type_exists", {RValue(999.0)}), 0.0);
    }
    // A missing type is ignored without a word: none of the calls above may have printed anything.
    EXPECT_EQ(console.Text(), "");

    // The shape after a sprite is the shape again; clearing keeps only the additive blend.
    const double t = CallNum("part_type_create");
    // A sprite and a built-in shape exclude each other, so choosing a shape must set the sprite
    // back to -1. The table cannot show this, because a new type has no sprite to lose.
    CallBuiltin("part_type_sprite", {RValue(t), RValue(4.0), RValue(1.0), RValue(0.0), RValue(0.0)});
    CallBuiltin("part_type_shape", {RValue(t), RValue(3.0)});
    EXPECT_EQ(ParticleType_Get(static_cast<int32_t>(t))->sprite, -1);
    CallBuiltin("part_type_blend", {RValue(t), RValue(1.0)});
    // Life and shape now differ from a new type's, so the clear below has something to undo
    // besides the blend it keeps.
    CallBuiltin("part_type_life", {RValue(t), RValue(1.0), RValue(2.0)});
    CallBuiltin("part_type_clear", {RValue(t)});
    std::map<std::string, std::string> cleared = fresh;
    cleared["additive"] = "1";
    EXPECT_EQ(Fields(*ParticleType_Get(static_cast<int32_t>(t))), cleared);
    // Clearing resets the type but keeps its id in use; only destroying it makes the id invalid.
    EXPECT_EQ(CallNum("part_type_exists", {RValue(t)}), 1.0);
    CallBuiltin("part_type_destroy", {RValue(t)});
    EXPECT_EQ(CallNum("part_type_exists", {RValue(t)}), 0.0);
}

// Systems: each setter's value on the record, the layer a system is moved to by name or id, and
// the built-ins on a system that does not exist, which do nothing.
TEST_F(ParticleBuiltins, SystemSettersLayersAndMissingSystems) {
    // The layer lies at depth 35, a number the system can only get from being moved there.
    RoomLayer* sparks = Layer_Create(&room.layers, 35, "Sparks");
    const double s = CallNum("part_system_create");
    ASSERT_GE(s, 0);
    // The test holds on to the record and reads it directly after each call, so it relies on the
    // record staying where it is until the system is destroyed.
    ParticleSystem* rec = ParticleSystem_Get(static_cast<int32_t>(s));
    // Prints order, depth, position and then the two automatic flags, so "1 0 0,0 11" is a new
    // system: old to new, depth 0, at the origin, updating and drawing by itself.
    const auto state = [&] {
        return std::to_string(rec->oldToNew) + " " + std::to_string(static_cast<int>(rec->depth)) + " " +
               std::to_string(static_cast<int>(rec->x)) + "," + std::to_string(static_cast<int>(rec->y)) + " " +
               std::to_string(rec->autoUpdate) + std::to_string(rec->autoDraw);
    };
    EXPECT_EQ(state(), "1 0 0,0 11");
    // The rows build on one another, because they all act on the same system. Each state repeats
    // what earlier rows set, so moving a row means rewriting the states after it.
    const struct {
        const char* setter;
        std::vector<double> args;
        const char* state;
    } kSetters[] = {
        {"part_system_draw_order", {0.4}, "0 0 0,0 11"},
        {"part_system_depth", {-250}, "0 -250 0,0 11"},
        {"part_system_position", {12, -8}, "0 -250 12,-8 11"},
        {"part_system_automatic_update", {0}, "0 -250 12,-8 01"},
        {"part_system_automatic_draw", {0}, "0 -250 12,-8 00"},
        {"part_system_draw_order", {1}, "1 -250 12,-8 00"},
    };
    for (const auto& c : kSetters) {
        SCOPED_TRACE(c.setter);
        std::vector<RValue> args{RValue(s)};
        for (double a : c.args) args.emplace_back(a);
        EXPECT_EQ(CallNum(c.setter, args), -999.0);
        EXPECT_EQ(state(), c.state);
        // The call for a missing system must not land on the real one, whose state is compared
        // again.
        args[0] = RValue(999.0);  // no such system
        CallBuiltin(c.setter, args);
        EXPECT_EQ(state(), c.state);
    }
    // The layer was created as "Sparks" and is found as "sparks", so layer names are matched
    // without regard to case, unlike the names of particle system assets.
    CallBuiltin("part_system_layer", {RValue(s), testsupport::Str("sparks")});
    EXPECT_EQ(CallNum("part_system_get_layer", {RValue(s)}), sparks->id);
    // Moving to a layer also takes over its depth, replacing the -250 set above.
    EXPECT_EQ(rec->depth, 35);
    CallBuiltin("part_system_layer", {RValue(s), testsupport::Str("Nowhere")});  // no such layer: it stays
    EXPECT_EQ(CallNum("part_system_get_layer", {RValue(s)}), sparks->id);
    EXPECT_EQ(CallNum("part_system_get_layer", {RValue(999.0)}), -1.0);

    // Particles: made at a place, counted, cleared; part_system_clear also resets the settings.
    const double type = CallNum("part_type_create");
    // No emitter was created by the script, yet the particles are found in emitter 0 of the system
    // below, so these calls provide one themselves.
    CallBuiltin("part_particles_create", {RValue(s), RValue(5), RValue(6), RValue(type), RValue(3)});
    CallBuiltin("part_particles_create_color", {RValue(s), RValue(0), RValue(0), RValue(type), RValue(255), RValue(2)});
    CallBuiltin("part_particles_create_colour", {RValue(s), RValue(0), RValue(0), RValue(type), RValue(65280), RValue(1)});
    // 3 plain, 2 of colour 255 and 1 of colour 65280.
    EXPECT_EQ(CallNum("part_particles_count", {RValue(s)}), 6.0);
    const std::vector<Particle>& made = rec->emitters[0]->particles;
    ASSERT_EQ(made.size(), 6u);
    EXPECT_EQ(made[0].x, 5);
    // Particles are kept in the order they were made: indices 0 to 2 are the plain ones, 3 and 4
    // the first coloured pair, and 5 the last.
    EXPECT_EQ(made[4].colour, 255);
    EXPECT_EQ(made[5].colour, 65280);
    CallBuiltin("part_particles_clear", {RValue(s)});
    EXPECT_EQ(CallNum("part_particles_count", {RValue(s)}), 0.0);
    CallBuiltin("part_particles_create", {RValue(s), RValue(5), RValue(6), RValue(type), RValue(3)});
    CallBuiltin("part_system_draw_order", {RValue(s), RValue(0.0)});
    CallBuiltin("part_system_position", {RValue(s), RValue(3), RValue(4)});
    // The state before the clear, with each value different from a new system's: depth 35 is left
    // from the layer, and both flags are still off from the table.
    ASSERT_EQ(state(), "0 35 3,4 00");
    CallBuiltin("part_system_clear", {RValue(s)});
    EXPECT_EQ(CallNum("part_particles_count", {RValue(s)}), 0.0);
    EXPECT_EQ(state(), "1 0 0,0 11");
    // Counting in a missing system gives 0, the same as an empty one, so a script has to ask
    // part_system_exists to tell them apart.
    EXPECT_EQ(CallNum("part_particles_count", {RValue(999.0)}), 0.0);
    EXPECT_EQ(CallNum("part_system_exists", {RValue(s)}), 1.0);
    CallBuiltin("part_system_destroy", {RValue(s)});
    EXPECT_EQ(CallNum("part_system_exists", {RValue(s)}), 0.0);
    // With an argument, creation means a system made from that asset. No assets are loaded in this
    // fixture, so the result is -1 and not an empty system.
    EXPECT_EQ(CallNum("part_system_create", {RValue(12.0)}), -1.0);  // no such asset
    EXPECT_EQ(console.Text(), "");
}

// Emitters: a region, a burst now and a stream every update, cleared, destroyed one by one or all.
TEST_F(ParticleBuiltins, EmittersBurstStreamClearAndGo) {
    const double s = CallNum("part_system_create");
    const double type = CallNum("part_type_create");
    const double e = CallNum("part_emitter_create", {RValue(s)});
    const double f = CallNum("part_emitter_create", {RValue(s)});
    // Emitters are numbered within their system from 0, which is why the script passes both the
    // system and the emitter in each call.
    EXPECT_EQ(e, 0.0);
    EXPECT_EQ(f, 1.0);
    EXPECT_EQ(CallNum("part_emitter_create", {RValue(999.0)}), -1.0);
    // The region goes in as left, right, top, bottom and not as corner pairs, followed by shape
    // and then distribution.
    CallBuiltin("part_emitter_region",
                {RValue(s), RValue(e), RValue(10), RValue(20), RValue(30), RValue(40), RValue(1), RValue(2)});
    const ParticleEmitter* emitter = ParticleSystem_Get(static_cast<int32_t>(s))->emitters[0];
    EXPECT_EQ(std::vector<float>({emitter->xmin, emitter->xmax, emitter->ymin, emitter->ymax}),
              std::vector<float>({10, 20, 30, 40}));
    EXPECT_EQ(emitter->shape, 1);
    EXPECT_EQ(emitter->distribution, 2);
    CallBuiltin("part_emitter_burst", {RValue(s), RValue(e), RValue(type), RValue(4)});
    EXPECT_EQ(CallNum("part_particles_count", {RValue(s)}), 4.0);
    // Positions are random, so only the limits are checked, edges included.
    for (const Particle& p : emitter->particles) {
        EXPECT_TRUE(p.x >= 10 && p.x <= 20 && p.y >= 30 && p.y <= 40) << p.x << "," << p.y;
    }
    // The stream is put on the other emitter, so its particles can be told from the burst. Setting
    // it makes nothing yet; each update does.
    CallBuiltin("part_emitter_stream", {RValue(s), RValue(f), RValue(type), RValue(2)});
    CallBuiltin("part_system_update", {RValue(s)});
    CallBuiltin("part_system_update", {RValue(s)});
    // 4 from the burst and 2 from each of two updates.
    EXPECT_EQ(CallNum("part_particles_count", {RValue(s)}), 8.0);
    // Clearing an emitter puts its settings back (no stream, no region); its particles stay.
    CallBuiltin("part_emitter_clear", {RValue(s), RValue(e)});
    EXPECT_EQ(std::vector<float>({emitter->xmin, emitter->xmax, emitter->ymin, emitter->ymax}),
              std::vector<float>({0, 0, 0, 0}));
    CallBuiltin("part_emitter_clear", {RValue(s), RValue(f)});
    // An update after both clears must leave the count at 8. If the stream were still set it would
    // be 10.
    CallBuiltin("part_system_update", {RValue(s)});
    EXPECT_EQ(CallNum("part_particles_count", {RValue(s)}), 8.0);
    EXPECT_EQ(CallNum("part_emitter_exists", {RValue(s), RValue(f)}), 1.0);
    CallBuiltin("part_emitter_destroy", {RValue(s), RValue(f)});
    EXPECT_EQ(CallNum("part_emitter_exists", {RValue(s), RValue(f)}), 0.0);
    // Destroying one emitter leaves the other reachable under its old number.
    EXPECT_EQ(CallNum("part_emitter_exists", {RValue(s), RValue(e)}), 1.0);
    CallBuiltin("part_emitter_destroy_all", {RValue(s)});
    EXPECT_EQ(CallNum("part_emitter_exists", {RValue(s), RValue(e)}), 0.0);
    // Asks for the number of emitters alive, so one that was merely detached from its system would
    // still be counted and fail here.
    EXPECT_EQ(ParticleEmitter_LiveCount(), 0);
    EXPECT_EQ(console.Text(), "");
    // A missing emitter in an existing system is reported on the console, unlike a missing type or
    // system, which is passed over in silence. The line before makes sure that nothing was printed
    // earlier.
    CallBuiltin("part_emitter_stream", {RValue(s), RValue(7), RValue(type), RValue(1)});
    EXPECT_EQ(console.Take(), "part_emitter_stream :: specified emitter does not exist\n");
}

// A type that spawns its own kind every step stops the update with an error the script can catch;
// its particles stay.
TEST_F(ParticleBuiltins, ATypeSteppingIntoItselfFailsTheUpdate) {
    const double s = CallNum("part_system_create");
    const double type = CallNum("part_type_create");
    // The setter accepts the type's own id as its step type. The loop is detected only when an
    // update tries to spawn from it.
    CallBuiltin("part_type_step", {RValue(type), RValue(1), RValue(type)});
    CallBuiltin("part_particles_create", {RValue(s), RValue(0), RValue(0), RValue(type), RValue(2)});
    EXPECT_EQ(testsupport::ErrorOf([&] { CallBuiltin("part_system_update", {RValue(s)}); }),
              "Error: a particle cannot spawn another of the same type");
    // Still the two made by hand: the update failed before it added a particle, and it removed
    // none.
    EXPECT_EQ(CallNum("part_particles_count", {RValue(s)}), 2.0);
}

// The effect bursts: below and above each fill their own system, effect_clear empties both.
TEST_F(ParticleBuiltins, EffectsFillTheirOwnSystemAndClearEmptiesBoth) {
    // The arguments are kind, position, size and colour.
    CallBuiltin("effect_create_below", {RValue(3), RValue(10), RValue(10), RValue(0), RValue(255)});
    // One burst below is enough for both systems to exist, as the checks on the two ids show.
    const int32_t below = EffectBursts_System(false), above = EffectBursts_System(true);
    ASSERT_GE(below, 0);
    ASSERT_GE(above, 0);
    EXPECT_EQ(ParticleSystem_CountParticles(below), 75);  // kind 3, small
    EXPECT_EQ(ParticleSystem_CountParticles(above), 0);
    CallBuiltin("effect_create_above", {RValue(1), RValue(10), RValue(10), RValue(2), RValue(65280)});
    EXPECT_EQ(ParticleSystem_CountParticles(above), 1);
    EXPECT_EQ(ParticleSystem_Get(above)->emitters[0]->particles[0].colour, 65280);
    // An unknown kind adds nothing, so the count stays at the single particle of the burst before
    // it.
    CallBuiltin("effect_create_above", {RValue(12), RValue(10), RValue(10), RValue(2), RValue(65280)});  // no such kind
    EXPECT_EQ(ParticleSystem_CountParticles(above), 1);
    EXPECT_EQ(CallNum("effect_clear"), -999.0);
    EXPECT_EQ(ParticleSystem_CountParticles(below), 0);
    EXPECT_EQ(ParticleSystem_CountParticles(above), 0);
    // Clearing empties the systems but does not destroy them, so ids obtained earlier remain
    // usable.
    EXPECT_TRUE(ParticleSystem_Exists(below));
}

}  // namespace
