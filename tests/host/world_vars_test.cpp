// The built-in variables as the runner registers them: the ids of its own table, and the room,
// background, view, game, input, time and physics variables read and written through it.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <utility>

#include "host/entry.h"
#include "physics/physics_world.h"
#include "runtime/frame_timer.h"
#include "runtime/console.h"
#include "runtime/services.h"
#include "runtime/shared_string.h"
#include "runtime/variable_access.h"
#include "runtime/variables.h"
#include "stdlib/date.h"
#include "devices/io_state.h"
#include "stdlib/world_vars.h"
#include "support/capture_console.h"
#include "support/script_errors.h"
#include "support/values.h"
#include "world/camera.h"
#include "world/instance.h"
#include "world/object.h"
#include "world/room.h"
#include "world/room_list.h"

namespace {


// Reads and writes built-in variables by name, as a script would, and compares the results with
// the room, view, timer, input and physics state behind them. The fixture starts a test with no
// current room, default game settings and clean views, and puts the saved globals back afterwards.
// Tests that need a room call EnterRoom first, which makes a room of the fixture's own current at
// index 3. A refused write surfaces as a script error that ErrorOf turns into text, while an
// accepted one returns true even where nothing is stored. Several tests build on the state left by
// their earlier steps, so the order of their lines matters.
class RunnerVariables : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Runner_EarlyInit());
        tables.emplace();  // script errors become exceptions
        savedGame = WorldVars_Game();
        savedTimer = g_FrameTimer;
        WorldVars_SetGame(WorldVarGame{});
        g_ViewsDirty = false;
        savedRoom = g_CurrentRoom;
        savedIndex = g_CurrentRoomIndex;
        Room_SetCurrent(nullptr, -1);
    }
    // The physics world goes while its room still exists, and the saved room becomes current
    // before the fixture's room is deleted, so g_CurrentRoom is not left pointing at freed memory.
    void TearDown() override {
        if (room) Physics_FreeRoomWorld(room);
        Room_SetCurrent(savedRoom, savedIndex);
        delete room;
        if (room) {
            Room_FreeAll();
            Object_FreeAll();
        }
        WorldVars_SetGame(savedGame);
        g_FrameTimer = savedTimer;
        // Writing the room variable leaves an index here. Without the reset a later test would
        // start with a room change pending.
        g_PendingRoom = ROOM_CODE_NONE;
    }
    // The current room is a separate CRoom that the fixture owns and TearDown deletes; it is not
    // one of the four added to the list.
    void EnterRoom() {
        Object_Init();
        Room_Init();
        for (int i = 0; i < 4; ++i) Room_Add();
        room = new CRoom();
        Room_SetCurrent(room, 3);
    }
    // A failed lookup or read is recorded under the variable's name without ending the test.
    // Without an index the variable is addressed as a plain one, and self matters to instance
    // variables such as the phy_ ones.
    RValue Read(const char* name, int32_t index = ARRAY_INDEX_NONE, VXObjectBase* self = nullptr) {
        RValue out;
        EXPECT_TRUE(Variable_GetBuiltIn(self, Variable_BuiltIn_Find(name), index, &out)) << name;
        return out;
    }
    // Takes the value by copy because the setter wants its address. Tests that expect a script
    // error ignore the result, since the error leaves this call as an exception.
    bool Write(const char* name, RValue value, int32_t index = ARRAY_INDEX_NONE, VXObjectBase* self = nullptr) {
        return Variable_SetBuiltIn(self, Variable_BuiltIn_Find(name), index, &value);
    }
    // Optional so that the scope starts in SetUp, after Runner_EarlyInit, and not when the fixture
    // is constructed. It ends with the fixture, after TearDown has run.
    std::optional<testsupport::VariableTablesScope> tables;
    CRoom* room = nullptr;
    CRoom* savedRoom = nullptr;
    int32_t savedIndex = -1;
    WorldVarGame savedGame;
    // A whole copy, because writes to room_speed in a version-2 game and direct SetFPS calls both
    // change the global timer.
    CFrameTimer savedTimer;
};

TEST_F(RunnerVariables, IdsOfTheRunnersOwnTable) {
    const struct {
        const char* name;
        int32_t id;
    } cases[] = {
        {"phy_rotation", 55},   {"phy_col_normal_y", 82}, {"display_aa", 83},     {"room", 115},
        {"score", 120},         {"instance_count", 130},  {"background_alpha", 155}, {"view_camera", 174},
        {"mouse_x", 175},       {"current_second", 199},  {"event_type", 200},
    };
    // An id that moves by even one place fails here with its name.
    for (const auto& c : cases) EXPECT_EQ(Variable_BuiltIn_Find(c.name), c.id) << c.name;
}

TEST_F(RunnerVariables, WithoutARoom) {
    // Each variable has its own answer when no room is current: -1, -4 or 0, and no script error.
    EXPECT_EQ(Read("room_width").real, -1.0);
    EXPECT_EQ(Read("instance_count").real, -1.0);
    EXPECT_EQ(Read("instance_id", 0).real, -4.0);
    EXPECT_EQ(Read("background_width").real, 0.0);
    EXPECT_EQ(Read("view_current").real, -1.0);
    EXPECT_EQ(Read("view_camera").real, 0.0);
    EXPECT_EQ(Read("view_surface_id").real, -1.0);
    // True means that the write was accepted, not that it was kept: view_camera still reads 0
    // afterwards.
    EXPECT_TRUE(Write("view_camera", 5.0));
    EXPECT_TRUE(Write("view_surface_id", 5.0));
    EXPECT_EQ(Read("view_camera").real, 0.0);
    EXPECT_TRUE(Write("room_width", 100.0));
    EXPECT_EQ(Read("room_width").real, -1.0);
    EXPECT_TRUE(Write("view_xview", 5.0)) << "marks the views dirty even without a room";
    EXPECT_TRUE(g_ViewsDirty);
}

TEST_F(RunnerVariables, RoomAndBackgroundSlots) {
    EnterRoom();
    EXPECT_EQ(Read("room").real, 3.0);
    EXPECT_TRUE(Write("background_x", 12.5, 9));  // slot 0
    // Reading slot 0 back shows where the write at index 9 went, since an index past the last slot
    // raises no error.
    EXPECT_EQ(Read("background_x", 0).real, 12.5);
    EXPECT_TRUE(Write("background_visible", 0.5, 2));  // rounds to 0
    EXPECT_EQ(Read("background_visible", 2).real, 0.0);
    // Both spellings reach the same slot, here without an index.
    EXPECT_TRUE(Write("background_colour", 255.0));
    EXPECT_EQ(Read("background_color").real, 255.0);

    // room_speed: a value rounding to 0 is refused; an older game keeps the rounded value.
    const std::string error = testsupport::ErrorOf([&] { Write("room_speed", 0.4); });
    EXPECT_NE(error.find("Trying to set the room speed to a value <= 0."), std::string::npos) << error;
    // The refused write left the new room's default speed alone.
    EXPECT_EQ(room->speed, 30);
    EXPECT_TRUE(Write("room_speed", 0.6));
    EXPECT_EQ(Read("room_speed").real, 1.0);
    // A version-2 game hands a passing value to the frame timer as it is.
    WorldVarGame game;
    game.version2 = true;
    WorldVars_SetGame(game);
    EXPECT_TRUE(Write("room_speed", 0.6));
    // The timer holds 0.6 while the room keeps the rounded 1. Reading room_speed then answers from
    // the timer, so the fraction survives.
    EXPECT_EQ(g_FrameTimer.framesPerSecond, 0.6);
    EXPECT_EQ(Read("room_speed").real, 0.6);
    EXPECT_EQ(room->speed, 1);
    // Back to an older game, so that the steps below do not run under version-2 rules.
    WorldVars_SetGame(WorldVarGame{});

    // A caption written with a non-string reads "".
    RValue caption;
    RValue_SetString(&caption, "Hello");
    EXPECT_TRUE(Write("room_caption", caption));
    EXPECT_STREQ(Read("room_caption").str->text, "Hello");
    EXPECT_TRUE(Write("room_caption", 3.0));
    EXPECT_STREQ(Read("room_caption").str->text, "");

    // transition_kind is logged and stays 0.
    testsupport::CaptureConsole console;
    tagIConsole* saved = g_DebugConsole;
    // The console is swapped for this one write, so the captured text is exactly its message, and
    // swapped back before the checks because the capture is a local object.
    g_DebugConsole = &console;
    EXPECT_TRUE(Write("transition_kind", 5.0));
    g_DebugConsole = saved;
    EXPECT_EQ(console.Text(),
              "BUG: Room transitions don't function well - setting to 0 - look at Variable_BuiltIn SV_TransitionKind() .\n");
    EXPECT_EQ(Read("transition_kind").real, 0.0);

    // room keeps the old index until the change happens.
    EXPECT_TRUE(Write("room", 1.0));
    // The write just records the wanted index; TearDown clears it again.
    EXPECT_EQ(g_PendingRoom, 1);
    EXPECT_EQ(Read("room").real, 3.0);
}

// The room's and the game's switches read 1 or 0: a written value that rounds to more than 0.5
// sets them, any other clears them.
TEST_F(RunnerVariables, SwitchesReadOneOrZero) {
    EnterRoom();
    // The values alternate between setting and clearing, so a write that does nothing is caught.
    // 2.6 reads back 1 and not 3, and -3 clears the switch although it is not zero.
    const struct {
        double written, read;
    } values[] = {{1.0, 1.0}, {0.4, 0.0}, {2.6, 1.0}, {-3.0, 0.0}, {0.0, 0.0}};
    // view_visible exists once per view and so needs an index; the others are single values.
    const std::pair<const char*, int32_t> switches[] = {
        {"room_persistent", ARRAY_INDEX_NONE}, {"view_enabled", ARRAY_INDEX_NONE}, {"view_visible", 1},
        {"show_score", ARRAY_INDEX_NONE},      {"show_lives", ARRAY_INDEX_NONE},   {"show_health", ARRAY_INDEX_NONE}};
    for (const auto& [name, index] : switches) {
        for (const auto& v : values) {
            SCOPED_TRACE(std::string(name) + " " + std::to_string(v.written));
            EXPECT_TRUE(Write(name, v.written, index));
            EXPECT_EQ(Read(name, index).real, v.read);
        }
    }
}

TEST_F(RunnerVariables, ViewsMarkTransformsDirtyOnlyForRegionPortAndAngle) {
    EnterRoom();
    // The border write has to come first: SetUp cleared the flag and nothing in this test clears
    // it again, so it would already be set after view_wview.
    EXPECT_TRUE(Write("view_hborder", 10.0, 1));
    EXPECT_FALSE(g_ViewsDirty);
    EXPECT_TRUE(Write("view_wview", 320.0, 1));
    EXPECT_TRUE(g_ViewsDirty);
    EXPECT_EQ(Read("view_wview", 1).real, 320.0);
    EXPECT_TRUE(Write("view_xport", 7.0, 8));  // view 0
    EXPECT_EQ(Read("view_xport", 0).real, 7.0);
}

TEST_F(RunnerVariables, CountersCaptionsAndClock) {
    WorldVars_ResetDefaults();
    EXPECT_EQ(Read("lives").real, -1.0);
    EXPECT_EQ(Read("health").real, 100.0);
    EXPECT_STREQ(Read("caption_health").str->text, "Health: ");
    EXPECT_STREQ(Read("caption_score").str->text, "");
    // The counter holds a whole number, and the half goes down to 2, not up to 3.
    EXPECT_TRUE(Write("score", 2.5));
    EXPECT_EQ(Read("score").real, 2.0);
    RValue text;
    RValue_SetString(&text, "abc");
    EXPECT_TRUE(Write("keyboard_string", text));
    EXPECT_STREQ(Read("keyboard_string").str->text, "abc");
    // Of a longer text just the first character is kept.
    EXPECT_TRUE(Write("keyboard_lastchar", text));
    EXPECT_STREQ(Read("keyboard_lastchar").str->text, "a");
    // A key code of 300 and a mouse button of 9 are out of range; they are accepted without an
    // error and read back as 0.
    EXPECT_TRUE(Write("keyboard_key", 300.0));
    EXPECT_EQ(Read("keyboard_key").real, 0.0);
    EXPECT_TRUE(Write("mouse_button", 9.0));
    EXPECT_EQ(Read("mouse_button").real, 0.0);

    const struct tm now = Date_NowStruct();
    EXPECT_EQ(Read("current_year").real, now.tm_year + 1900);
    const double second = Read("current_second").real;
    EXPECT_GE(second, 0.0);
    // The seconds field of C's tm may reach 60 for a leap second, so 60 itself passes.
    EXPECT_LE(second, 60.0);
    EXPECT_GT(Read("current_time").real, -1.0);
}

TEST_F(RunnerVariables, PhysicsWithoutABody) {
    EnterRoom();
    const int32_t objectIndex = Object_Add();
    CInstance* instance = room->CreateInstance(0, 0, objectIndex);
    ASSERT_NE(instance, nullptr);
    // Reading a physics variable of an instance without a body gives undefined, while writing one
    // raises a script error.
    EXPECT_EQ(Read("phy_rotation", ARRAY_INDEX_NONE, instance).Kind(), KIND_UNDEFINED);
    EXPECT_EQ(Read("phy_col_normal_y", 0, instance).Kind(), KIND_UNDEFINED);
    const std::string error = testsupport::ErrorOf([&] { Write("phy_rotation", 90.0, ARRAY_INDEX_NONE, instance); });
    EXPECT_NE(error.find("as physics have not been enabled for this object."), std::string::npos) << error;
}

// A world of 0.1 metres per pixel with one dynamic box at (10, 20) pixels: the variables convert
// between its metres, radians and seconds and the game's pixels, degrees and steps.
TEST_F(RunnerVariables, PhysicsConvertsUnits) {
    EnterRoom();
    room->speed = 30;
    const int32_t objectIndex = Object_Add();
    CInstance* instance = room->CreateInstance(10, 20, objectIndex);
    CPhysicsWorld* world = Physics_CreateWorld(room, 0.1f, 30);
    ASSERT_NE(world, nullptr);
    CPhysicsFixture* box = PhysicsFixture_Create();
    box->SetBoxShape(0.8f, 0.8f);
    box->density = 1;
    ASSERT_EQ(world->BindFixture(box, instance, 0, 0, false), 0);
    // The fixture is deleted as soon as it is bound; the checks below work on the instance's body.
    PhysicsFixture_Delete(box->id);
    auto read = [&](const char* name) { return Read(name, ARRAY_INDEX_NONE, instance).real; };
    EXPECT_NEAR(read("phy_position_x"), 10.0, 1e-4);
    EXPECT_NEAR(read("phy_position_y"), 20.0, 1e-4);
    EXPECT_EQ(read("phy_dynamic"), 1.0);
    EXPECT_EQ(read("phy_kinematic"), 0.0);
    EXPECT_TRUE(Write("phy_rotation", 90.0, ARRAY_INDEX_NONE, instance));
    EXPECT_FLOAT_EQ(instance->physics->body->GetAngle(), 1.5707964f);
    EXPECT_NEAR(read("phy_rotation"), 90.0, 1e-4);
    // Pixels a step at 30 steps a second: 2 x 0.1 x 30 = 6 metres a second.
    EXPECT_TRUE(Write("phy_speed_x", 2.0, ARRAY_INDEX_NONE, instance));
    EXPECT_FLOAT_EQ(instance->physics->body->GetLinearVelocity().x, 6.0f);
    // 6 metres a second / 0.1 metres a pixel = 60 pixels a second, and 60 / 30 steps = the 2
    // pixels a step that were written.
    EXPECT_NEAR(read("phy_linear_velocity_x"), 60.0, 1e-4);
    EXPECT_NEAR(read("phy_speed_x"), 2.0, 1e-5);
    // A version-2 game's step rate is the frame timer's.
    WorldVarGame game;
    game.version2 = true;
    WorldVars_SetGame(game);
    g_FrameTimer.SetFPS(60);
    // The body still moves at 60 pixels a second, but at 60 steps a second that is 1 pixel a step.
    // The world's own rate of 30 no longer counts.
    EXPECT_NEAR(read("phy_speed_x"), 1.0, 1e-5);
    EXPECT_TRUE(Write("phy_position_x", 50.0, ARRAY_INDEX_NONE, instance));
    // 50 pixels x 0.1 = 5 metres.
    EXPECT_FLOAT_EQ(instance->physics->body->GetPosition().x, 5.0f);
    EXPECT_TRUE(Write("phy_bullet", 1.0, ARRAY_INDEX_NONE, instance));
    EXPECT_TRUE(instance->physics->body->IsBullet());
    EXPECT_EQ(read("phy_bullet"), 1.0);
    EXPECT_TRUE(Write("phy_linear_damping", 0.5, ARRAY_INDEX_NONE, instance));
    EXPECT_FLOAT_EQ(instance->physics->body->GetLinearDamping(), 0.5f);
    EXPECT_EQ(read("phy_collision_points"), 0.0);
    // Index 0 is accepted even with no collision points and reads undefined; a negative index is
    // an error that names the variable and the index.
    EXPECT_EQ(Read("phy_collision_x", 0, instance).Kind(), KIND_UNDEFINED);  // no contact
    const std::string error = testsupport::ErrorOf([&] { Read("phy_collision_x", -1, instance); });
    EXPECT_NE(error.find("Invalid index passed to phy_collision_x -1"), std::string::npos) << error;
}

}  // namespace

// The input variables read and write the input module's state of device 0.
TEST_F(RunnerVariables, InputVariablesAreTheInputModulesState) {
    IO_Clear();
    IO_ResetKeyMap();
    IO_Update();  // the clear takes effect
    // The key and its character arrive as two separate events, and both are read after the next
    // IO_Update.
    IO_OnKeyDown(65, 0, false);
    IO_OnChar(0x20AC);  // the euro sign, one UTF-16 unit
    IO_Update();
    EXPECT_EQ(Read("keyboard_key").real, 65.0);
    EXPECT_EQ(Read("keyboard_lastkey").real, 65.0);
    // The single UTF-16 unit comes back as its three UTF-8 bytes.
    EXPECT_EQ(std::string(Read("keyboard_lastchar").str->text), "\xE2\x82\xAC");
    // Writes from here on show in the input module at once, without another IO_Update.
    Write("keyboard_string", testsupport::Str("typed"));
    EXPECT_STREQ(IO_GetKeyboardString(), "typed");
    EXPECT_EQ(std::string(Read("keyboard_string").str->text), "typed");
    Write("keyboard_key", RValue(66.0));
    EXPECT_EQ(IO_GetCurrentKey(), 66);
    // The fixture does not save input state, so the test asks for its own clear at the end.
    IO_Clear();
}
