// The tables the runner itself registers at start-up: the built-in variable table, the built-in
// function groups in their fixed order, and the hooks through which lower modules reach the ones
// above them.
#include <gtest/gtest.h>

#include "world/runner_state.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "audio/builtins_audio.h"
#include "host/builtin_groups.h"
#include "host/command_line.h"
#include "host/gamedata_loader.h"
#include "host/runner_hooks.h"
#include "host/startup_shutdown.h"
#include "render/debug_overlay.h"
#include "render/image_load.h"
#include "runtime/console.h"
#include "runtime/function_table.h"
#include "runtime/internal_ops.h"
#include "runtime/services.h"
#include "runtime/variables.h"
#include "support/capture_console.h"
#include "support/runner_process.h"
#include "world/commands.h"
#include "world/step.h"
#include "world/step_handlers.h"
#include "platform/files.h"
#include "tools/gamedata/bytecode_assembler.h"
#include "tools/gamedata/gamedata_writer.h"

namespace {

namespace fs = std::filesystem;

// ---- Built-in variables ---------------------------------------------------------------------------

// The instance built-ins before the physics group, at their fixed ids 0-54.
const char* const kFixedIdVariables[] = {
    // position, motion and state
    "x", "y", "xprevious", "yprevious", "xstart", "ystart", "hspeed", "vspeed", "direction", "speed", "friction",
    "gravity", "gravity_direction", "in_collision_tree", "object_index", "id", "alarm", "solid", "visible", "managed",
    "persistent", "depth", "bbox_left", "bbox_right", "bbox_top", "bbox_bottom",
    // sprite, image, path and timeline
    "sprite_index", "image_index", "image_single", "image_number", "sprite_width", "sprite_height", "sprite_xoffset",
    "sprite_yoffset", "image_xscale", "image_yscale", "image_angle", "image_alpha", "image_blend", "image_speed",
    "mask_index", "path_index", "path_position", "path_positionprevious", "path_speed", "path_scale",
    "path_orientation", "path_endaction", "timeline_index", "timeline_position", "timeline_speed", "timeline_running",
    "timeline_loop",
    // script context
    "async_load", "event_data"};

// The registered groups that follow, one after another in registration order. Two groups are not
// registered yet: physics (55-82) before display_aa, and the room-to-time groups (115-199) before
// event_type; until they are, the ids from display_aa on are checked relative to one another.
const char* const kLaterVariablesInOrder[] = {
    // display (83-85)
    "display_aa", "delta_time", "webgl_enabled",
    // layer and sequence (86-89)
    "layer", "in_sequence", "sequence_instance", "drawn_by_sequence",
    // script context and constants (90-114)
    "argument_relative", "argument", "argument0", "argument1", "argument2", "argument3", "argument4", "argument5",
    "argument6", "argument7", "argument8", "argument9", "argument10", "argument11", "argument12", "argument13",
    "argument14", "argument15", "argument_count", "debug_mode", "pointer_invalid", "pointer_null", "undefined", "NaN",
    "infinity",
    // events, errors, surfaces, fonts and audio (200-208)
    "event_type", "event_number", "event_object", "event_action", "error_occurred", "error_last", "application_surface",
    "font_texture_page_size", "audio_bus_main"};

TEST(RunnerTables, BuiltInVariablesTakeTheirIdsInTheRunnersOwnRegistration) {
    Runner_RegisterBuiltinVariables();
    int32_t id = 0;
    for (const char* name : kFixedIdVariables) {
        EXPECT_EQ(Variable_BuiltIn_Find(name), id) << name;
        EXPECT_STREQ(Variable_BuiltIn_GetName(id), name);
        ++id;
    }
    int32_t previous = id - 1;
    for (const char* name : kLaterVariablesInOrder) {
        const int32_t found = Variable_BuiltIn_Find(name);
        const std::string text = name;
        if (text == "display_aa" || text == "event_type")
            EXPECT_GT(found, previous) << name << " is not registered after the variable before it";
        else
            EXPECT_EQ(found, previous + 1) << name << " does not follow the variable before it";
        previous = found;
    }
    // The instance built-ins end with the layer group.
    EXPECT_EQ(g_InstanceVariableCount, Variable_BuiltIn_Find("drawn_by_sequence") + 1);
    EXPECT_FALSE(Variable_BuiltIn_Get(Variable_BuiltIn_Find("id"))->canSet);
    EXPECT_TRUE(Variable_BuiltIn_Get(Variable_BuiltIn_Find("x"))->canSet);
}

// ---- Built-in functions ---------------------------------------------------------------------------

TEST(RunnerTables, BuiltInGroupsRegisterInTheirFixedOrder) {
    testsupport::CaptureConsole startup;
    tagIConsole* saved = g_StartupConsole;
    g_StartupConsole = &startup;
    Function_Clear();
    InitZSCFunctions();
    g_StartupConsole = saved;
    EXPECT_EQ(startup.Text(),
              "HighScore..Game..Math..Graphic..Action..File..Resource..Interaction..3D..Particle..Misc..Time..DS.."
              "Sound..Physics..Gamepad..Buffers..Networking..Shaders..Vantry..Multiplayer..Fini\n");

    // One function of each registered group, and of each registrar within a group, in registration
    // order: the groups' blocks follow one another in the table.
    const struct {
        const char* name;
        int32_t argumentCount;
    } kInOrder[] = {
        {"instance_create_depth", 4},  // Game
        {"transition_exists", 1},
        {"draw_tilemap", 3},  // Graphic
        {"parameter_count", 0},  // File
        {"load_csv", 1},
        {"window_device", 0},  // Misc: window, debug output, clipboard
        {"show_debug_message", -1},
        {"clipboard_get_text", 0},
        {"time_source_create", -1},  // Time
        {"time_seconds_to_bpm", 1},
        {"@@NewZSCObject@@", 0},  // Vantry: the internal functions, then the room layers
        {"@@CopyStatic@@", 1},
        {"layer_get_id", 1},
        {"layer_background_get_id", 1},
        {"layer_tilemap_get_id", 1},
        {"tile_get_rotate", 1},
        {"wallpaper_set_config", 1},  // Multiplayer: the wallpaper configuration ends the table
    };
    int32_t previous = -1;
    for (const auto& f : kInOrder) {
        int32_t index = -1;
        ASSERT_TRUE(Function_Find(f.name, &index)) << f.name;
        EXPECT_GT(index, previous) << f.name;
        previous = index;
        BuiltinFunctionEntry* entry = nullptr;
        BuiltinFunction function = nullptr;
        int32_t count = -2;
        Function_GetEntry(index, &entry, &function, &count);
        EXPECT_NE(function, nullptr) << f.name;
        EXPECT_EQ(count, f.argumentCount) << f.name;
    }
    int32_t first = -1;
    ASSERT_TRUE(Function_Find("instance_create_depth", &first));
    EXPECT_EQ(first, 0) << "the game group is the first to register functions";
    EXPECT_EQ(previous, Function_GetCount() - 1) << "the multiplayer group ends the table";
}

// ---- Hooks ------------------------------------------------------------------------------------------

TEST(RunnerTables, EarlyInitStartsTheRunsValuesAfresh) {
    g_RunnerState.lives = 3;
    g_RunnerState.captionHealth.clear();
    ASSERT_TRUE(Runner_EarlyInit());
    EXPECT_EQ(g_RunnerState.lives, -1);
    EXPECT_EQ(g_RunnerState.health, 100);
    EXPECT_TRUE(g_RunnerState.showScore);
    EXPECT_EQ(g_RunnerState.captionHealth, "Health: ");
    EXPECT_EQ(g_RunnerState.cursorSprite, -1);
}

// The census of late-bound functions runs in a process of its own: the real start-up of a game
// (window, graphics, VM, game data) is made once per process.
const char kCensusGameVariable[] = "ZANTHER_HOOK_CENSUS_GAME";

// Run only by the census below (in a child process): starts the game as `zanther -game` does and
// writes one line per late-bound function, "1 name" when installed, "0 name" when empty.
TEST(RunnerHookCensus, DISABLED_StartUpChild) {
    const char* game = std::getenv(kCensusGameVariable);
    if (!game) GTEST_SKIP() << "started by the census test with its game";
    const fs::path folder = fs::path(game).parent_path();
    Files_SetProgramFolder((folder.string() + "/").c_str());
    const CommandLine line = ParseCommandLine(std::vector<std::string>{"zanther", "-game", game});
    g_RunnerSwitches = line.switches;
    ASSERT_TRUE(Runner_EarlyInit());
    GameStartup startup = GameStartup_Resolve("", "", line.gameFile);
    Runner_StartUp(startup);
    ASSERT_TRUE(Runtime_GameRunning()) << "the census game did not start";
    std::string lines;
    for (const RunnerHookSlot& slot : Runner_HookSlots())
        lines += std::string(slot.installed ? "1 " : "0 ") + slot.name + "\n";
    std::fputs(lines.c_str(), stdout);
    std::fflush(stdout);
    std::_Exit(0);  // the run is not taken down: only the start-up is under test
}

TEST(RunnerHookCensus, EveryLateBoundFunctionIsInstalledAfterStartUp) {
    // A writer-made game (bytecode, with its debug file), started by the real start-up.
    const fs::path folder = testsupport::TestFolder("zanther_census_");
    gamedata::GameDataWriter w;
    gamedata::BytecodeAssembler create;
    create.PushS(w.AddString("census"));
    create.Conv(gamedata::T_S, gamedata::T_V);
    create.Call("show_debug_message", 1);
    create.Popz(gamedata::T_V);
    w.AddCode(create.Entry("gml_Object_obj_main_Create_0"));
    w.AddObject({.name = "obj_main", .events = {{gamedata::EV_CREATE, 0, "gml_Object_obj_main_Create_0"}}});
    w.AddRoom({.name = "rm_main", .instances = {{.x = 0, .y = 0, .object = 0}}});
    std::string error;
    ASSERT_TRUE(w.WriteFile((folder / "game.win").string(), &error)) << error;
    const std::vector<uint8_t> debug =
        gamedata::BuildDebugInfo({gamedata::DebugCode{"show_debug_message(\"census\");\n", create.LineTable()}});
    std::ofstream(folder / "game.vxdebug", std::ios::binary)
        .write(reinterpret_cast<const char*>(debug.data()), static_cast<std::streamsize>(debug.size()));

    // The start-up runs in a copy of this program, in the end-to-end tests' environment.
    testsupport::ProgramRun child(folder);
    child.Start({"--gtest_also_run_disabled_tests", "--gtest_filter=RunnerHookCensus.DISABLED_StartUpChild"},
                {.environment = {{kCensusGameVariable, (folder / "game.win").string()}},
                 .program = fs::read_symlink("/proc/self/exe").string(),
                 .mergeOutput = true,
                 .leakCheck = false});
    const testsupport::RunResult r = child.Finish();
    std::istringstream text(r.out);
    ASSERT_EQ(r.exitCode, 0) << text.str();

    // The test seams are the tests' to fill: the start-up leaves them to the platform.
    std::set<std::string> seams;
    for (const RunnerHookSlot& slot : Runner_HookSlots())
        if (slot.seam) seams.insert(slot.name);
    std::set<std::string> slots;
    std::vector<std::string> empty;
    std::string line;
    while (std::getline(text, line)) {
        if (line.size() < 3 || (line[0] != '0' && line[0] != '1') || line[1] != ' ') continue;
        const std::string name = line.substr(2);
        EXPECT_TRUE(slots.insert(name).second) << name << " is listed twice";
        if (line[0] != '1' && !seams.count(name)) empty.push_back(name);
    }
    EXPECT_EQ(slots.size(), Runner_HookSlots().size()) << text.str();  // the child listed the whole census
    auto join = [](const std::vector<std::string>& names) {
        std::string all;
        for (const std::string& name : names) all += " " + name;
        return all;
    };
    EXPECT_TRUE(empty.empty()) << "left empty after start-up:" << join(empty);
    fs::remove_all(folder);
}

}  // namespace

namespace {

TEST(RunnerTables, TheAudioDebugSwitchesAreTheOverlayFlags) {
    const uint32_t saved = g_RunnerSwitches.debugOverlayFlags;
    g_RunnerSwitches.debugOverlayFlags = 0x10;  // -audiodebug
    ASSERT_TRUE(Runner_EarlyInit());
    EXPECT_EQ(g_DebugOverlay.flags, 0x10u);
    Audio_SetDebug(32);  // audio_sync_group_debug
    EXPECT_EQ(g_DebugOverlay.flags, 32u);
    Audio_SetDebug(0);
    EXPECT_EQ(g_DebugOverlay.flags, 0u);
    EXPECT_EQ(Audio_GetDebug(), 0u);
    g_RunnerSwitches.debugOverlayFlags = saved;
}

}  // namespace
