// The frame loop: readable event names, the speed, wait and present-interval rules, and what a
// frame does with the pending room code (applied after the frame body, never during it).
#include "host/frame_loop.h"
#include "host/game_run.h"
#include "host/frame_body.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "data/buffer.h"
#include "data/buffer_table.h"
#include "devices/gamepad.h"
#include "host/event_names.h"
#include "host/game_save.h"
#include "host/header_chunk.h"
#include "host/main_window.h"
#include "host/options.h"
#include "host/rollback_session.h"
#include "host/runner_hooks.h"
#include "host/window_metrics.h"
#include "platform/dialogs.h"
#include "render/debug_overlay.h"
#include "render/draw_state.h"
#include "render/render_state.h"
#include "runtime/call.h"
#include "runtime/code.h"
#include "runtime/context_vars.h"
#include "runtime/gc.h"
#include "runtime/object.h"
#include "runtime/function_table.h"
#include "runtime/random.h"
#include "runtime/event_names.h"
#include "runtime/registry.h"
#include "runtime/services.h"
#include "runtime/timing.h"
#include "support/capture_console.h"
#include "support/graphics_driver.h"
#include "world/commands.h"
#include "world/game_speed.h"
#include "world/instance.h"
#include "world/object.h"
#include "world/room.h"
#include "world/room_list.h"
#include "world/room_switch.h"
#include "world/step.h"
#include "world/step_handlers.h"

namespace {

// ---- Names ------------------------------------------------------------------------------------

TEST(EventNames, TableOfEventKeyMouseOtherAndAsyncNames) {
    struct Case {
        int32_t type, subtype;
        const char* text;
    };
    const Case cases[] = {
        {0, 0, "Create Event"},
        {1, 0, "Destroy Event"},
        {2, 11, "Alarm Event for alarm 11"},
        {3, 2, " Step Event2"},
        {4, 12345, " Step Event<undefined>"},  // collision with an object that does not exist
        {5, 65, "Keyboard Event for A-key Key"},
        {5, 0, "Keyboard Event for <no key> Key"},
        {9, 97, "Key Press Event for Keypad-1 Key"},
        {10, 112, "Key Release Event for F1 Key"},
        {10, 123, "Key Release Event for F12 Key"},
        {9, 108, "Key Press Event for <unknown> Key"},
        {5, 48, "Keyboard Event for 0-key Key"},
        {5, 111, "Keyboard Event for Keypad / Key"},
        {6, 28, "Mouse Event for Joystick 1 Button 8"},
        {6, 36, "Mouse Event for Joystick 2 Button 1"},
        {6, 61, "Mouse Event for Mouse Wheel Down"},
        {6, 20, "Mouse Event for <unknown>"},
        {7, 25, "Other Event: User Defined 15"},
        {7, 47, "Other Event: Outside View 7"},
        {7, 50, "Other Event: Boundary View 0"},
        {7, 58, "Other Event: Animation Update"},
        {7, 59, "Other Event: <unknown>"},
        {7, 60, "Async Event: Image Loaded"},
        {7, 72, "Async Event: Save-Load"},
        {7, 80, "Async Event: Audio Playback Ended"},
        {7, 64, "Async Event: <unknown>"},
        {8, 0, "Draw Event"},
        {14, 0, "PreCreate Event"},
        {11, 0, "<Unknown Event>"},
        {-1, 0, "<Unknown Event>"},
    };
    for (const Case& c : cases) EXPECT_STREQ(Event_GetName(c.type, c.subtype), c.text) << c.type << "," << c.subtype;
}

TEST(EventNames, TheErrorFormIsTheRuntimesErrorDialog) {
    const RuntimeServices saved = Runtime_Services();
    Runner_InstallHooks();
    EXPECT_EQ(Runtime_Services().errorDialog, &RuntimeErrorDialog);
    Runtime_Services() = saved;
}

// ---- The error form ---------------------------------------------------------------------------

// The platform's button box, pressed by the test.
struct ScriptedPresses {
    std::vector<int32_t> presses;
    size_t next = 0;
    std::vector<std::string> seen;  // the edit box at each press
    std::vector<bool> ignoreShown;
};
ScriptedPresses* g_presses = nullptr;
int Scripted(const char*, const char* text, const DialogButton* buttons, int count) {
    ScriptedPresses& s = *g_presses;
    s.seen.emplace_back(text);
    bool ignore = false;
    for (int i = 0; i < count; ++i) ignore = ignore || buttons[i].id == ERRORFORM_IGNORE;
    s.ignoreShown.push_back(ignore);
    return s.next < s.presses.size() ? s.presses[s.next++] : ERRORFORM_ABORT;
}

TEST(ErrorFormTest, FatalFormHasNoIgnoreAndClearThenCopyLeavesTheClipboard) {
    ScriptedPresses script;
    script.presses = {ERRORFORM_IGNORE, ERRORFORM_CLEAR, ERRORFORM_COPY, ERRORFORM_ABORT};
    g_presses = &script;
    Dialog_SetButtonBoxHook(Scripted);
    ASSERT_TRUE(Clipboard_SetText("before"));
    ErrorForm form;
    form.text = "boom";
    form.canIgnore = 0;
    EXPECT_EQ(ErrorForm_Show(form), 1);  // the hidden Ignore did nothing; only Abort ends it
    ASSERT_EQ(script.seen.size(), 4u);
    EXPECT_EQ(script.seen[0], "boom");
    EXPECT_EQ(script.seen[2], " ");  // cleared
    EXPECT_FALSE(script.ignoreShown[0]);
    EXPECT_EQ(form.text, nullptr);
    EXPECT_EQ(Clipboard_GetText(), "before");

    // An ignorable error: Copy places the text, Ignore ends with 0.
    ScriptedPresses second;
    second.presses = {ERRORFORM_COPY, ERRORFORM_IGNORE};
    g_presses = &second;
    ErrorForm ignorable;
    ignorable.text = "soft error";
    ignorable.canIgnore = 1;
    EXPECT_EQ(ErrorForm_Show(ignorable), 0);
    EXPECT_TRUE(second.ignoreShown[0]);
    EXPECT_EQ(Clipboard_GetText(), "soft error");
    Dialog_SetButtonBoxHook(nullptr);
    g_presses = nullptr;
}

TEST(ErrorFormTest, CommandResults) {
    ErrorForm form;
    ErrorFormView view;
    ErrorForm_InitView(form, view);
    EXPECT_STREQ(view.editText, "");
    EXPECT_EQ(ErrorForm_Command(form, view, ERRORFORM_COPY), 0);  // no text to copy
    EXPECT_EQ(ErrorForm_Command(form, view, 12345), 0);
    EXPECT_FALSE(view.done);
}

// ---- Pacing rules -----------------------------------------------------------------------------

TEST(FramePacing, TargetSpeedChoice) {
    CFrameTimer noRate;
    CFrameTimer rate50;
    rate50.framesPerSecond = 50.0;
    struct Case {
        bool version2;
        const CFrameTimer* timer;
        bool haveRoom;
        int32_t roomSpeed;
        int32_t speed;
        bool pacing;
    } const cases[] = {
        {false, &noRate, true, 30, 30, true},  {false, &noRate, true, 0, 1, true},  // speed 0 becomes 1
        {false, &noRate, true, -5, 1, true},   {false, &noRate, false, 0, 60, true},
        {true, &rate50, true, 30, 50, true},   {true, &noRate, true, 30, 60, false},  // no rate: no pacing
    };
    for (const Case& c : cases) {
        const FrameSpeed s = FrameLoop_ChooseSpeed(c.version2, *c.timer, c.haveRoom, c.roomSpeed);
        EXPECT_EQ(s.speed, c.speed);
        EXPECT_EQ(s.pacingBySpeed, c.pacing);
    }
    EXPECT_EQ(FrameLoop_ComputeWait({1, true}, 0), 1000000);  // room speed 0: up to a second
    EXPECT_EQ(FrameLoop_ComputeWait({60, true}, 6000), 10666);
    EXPECT_EQ(FrameLoop_ComputeWait({60, true}, 40000), 0);
    EXPECT_EQ(FrameLoop_ComputeWait({60, true}, -5000000), 1000000);  // never above a second
    EXPECT_EQ(FrameLoop_ComputeWait({60, false}, 0), 0);
}

TEST(FramePacing, FrameTimerFixedStepAndMeasuredRate) {
    CFrameTimer timer;
    timer.SetFPS(50.0);
    const int64_t start = timer.lastTick;
    for (int i = 0; i < 3; ++i) timer.Update();
    EXPECT_EQ(timer.lastTick - start, 60000);
    EXPECT_EQ(timer.lastDuration, 20000);
    EXPECT_EQ(timer.total, 60000);
    EXPECT_EQ(timer.GetFPS(), 50.0);
    timer.paused = true;
    timer.Update();
    EXPECT_EQ(timer.total, 60000);

    CFrameTimer measured;
    EXPECT_EQ(measured.GetFPS(), 30.0);
    measured.lastDuration = 25000;
    EXPECT_EQ(measured.GetFPS(), 40.0);
}

TEST(FramePacing, SwapIntervalRule) {
    struct Case {
        int32_t speed;
        float refresh;
        bool vsync, sleepMethod, fallback;
        int32_t interval;
        int64_t wait;
    } const cases[] = {
        {60, 60.0f, false, false, false, 1, 0},      // the vertical blank paces
        {60, 144.0f, false, false, false, 0, 5000},  // ratio 2.4: sleep
        {30, 60.0f, false, false, false, 2, 0},
        {10, 60.0f, false, false, false, 0, 5000},   // ratio 6: not below 5
        {60, 144.0f, true, false, false, 1, 5000},   // vsync wanted, but still sleeps
        {50, 59.94f, false, false, false, 0, 5000},  // ratio 1.1988: too far
        {60, 59.94f, false, false, false, 1, 0},
        {60, 60.0f, false, true, false, 7, 5000},    // timing method sleep: rule skipped
        {60, 60.0f, false, false, true, 7, 5000},    // vsync fallback: rule skipped
        {60, 0.0f, false, false, false, 1, 0},       // unknown refresh rate: 60
    };
    for (const Case& c : cases) {
        const SwapDecision d = FrameLoop_SwapInterval(c.speed, true, c.refresh, c.vsync, c.sleepMethod, c.fallback, 7, 5000);
        EXPECT_EQ(d.swapInterval, c.interval) << c.speed << " @ " << c.refresh;
        EXPECT_EQ(d.wait, c.wait) << c.speed << " @ " << c.refresh;
    }
    // Not pacing by speed: only the vsync choice.
    EXPECT_EQ(FrameLoop_SwapInterval(60, false, 60.0f, false, false, false, 3, 0).swapInterval, 0);
}

// ---- Frames and room codes ------------------------------------------------------------------------

struct FrameLog {
    int32_t requestRoom = ROOM_CODE_NONE;  // the step asks for this code once
    std::vector<int32_t> roomDuringStep;
    std::vector<bool> presents;
    int32_t clears = 0;
};
FrameLog g_frames;

// One frame, with whether it was shown when it reached its end.
void Frame() {
    const uint64_t ended = g_FrameLoop.endedFrames;
    Run_Frame();
    if (g_FrameLoop.endedFrames != ended) g_frames.presents.push_back(g_FrameLoop.lastPresent);
}

void StepProbe(VXObjectBase*, VXObjectBase*) {
    g_frames.roomDuringStep.push_back(g_CurrentRoomIndex);
    if (g_frames.requestRoom != ROOM_CODE_NONE) {
        g_PendingRoom = g_frames.requestRoom;
        g_frames.requestRoom = ROOM_CODE_NONE;
    }
}
CompiledScriptEntry g_probeCode[] = {{"zsc_Object_fl_probe_Step_2", reinterpret_cast<void*>(&StepProbe), nullptr}};

class Frames : public ::testing::Test {
protected:
    void SetUp() override {
        savedPending = g_PendingRoom;
        savedServices = Runtime_Services();
        g_PendingRoom = ROOM_CODE_NONE;
        Object_Init();
        Room_Init();
        World_Install();
        for (int i = 0; i < 3; ++i) Room_Add();
        const int32_t order[] = {1, 0, 2};
        RoomOrder_Set(order, 3);
        g_frames = FrameLog{};
        // Every room has one instance whose End Step event is the probe.
        savedCompiled = g_CompiledCodeMode;
        g_CompiledCodeMode = true;
        Code_SetCompiledTable(g_probeCode, 1);
        const int32_t probe = Object_Add();
        Object_AddEvent(Object_Find(probe), EVENT_STEP, STEP_END, new CCode(0));
        for (int32_t r = 0; r < 3; ++r) Room_Get(r)->AddInstanceRecord(0, 0, probe);
        Runtime_Services().clearInput = [] { ++g_frames.clears; };
        FrameLoop_Reset();
        g_FrameLoop.framePacing = false;  // frames back to back
        Run_Start();
    }
    void TearDown() override {
        Run_EndGame();
        Room_FreeAll();
        Room_FreeCarryList();
        World_Uninstall();
        Object_FreeAll();
        Code_SetCompiledTable(nullptr, 0);
        g_CompiledCodeMode = savedCompiled;
        Runtime_SetGameRunning(false);
        if (Rollback_RunsFrames()) {  // a session a failed test left: its next frame lets go of it
            Rollback_RequestReset();
            Rollback_Frame();
        }
        Rollback_SetManagedMode(false);
        FrameLoop_Reset();
        Runtime_Services() = savedServices;
        g_PendingRoom = savedPending;
    }
    int32_t savedPending = ROOM_CODE_NONE;
    bool savedCompiled = true;
    RuntimeServices savedServices;
};

TEST_F(Frames, StartEntersTheFirstRoomOfTheOrder) {
    EXPECT_TRUE(Runtime_GameRunning());
    EXPECT_EQ(g_CurrentRoomIndex, 1);
    g_CurrentRoom->speed = 0;  // raised to 1 by the frame
    EXPECT_EQ(Run_Frame(), 1);
    EXPECT_EQ(g_FrameLoop.targetSpeed, 1);
    EXPECT_EQ(g_FrameLoop.frameNumber, 1u);
}

// The rates the frame loop measures are handed down for fps, fps_real and the effect bursts:
// frames of 20 ms give a real rate of 50, and the frames counted in a second once it has passed.
std::atomic<int64_t> g_fakeClock{0};  // the collector's thread reads the clock too
TEST_F(Frames, MeasuredRatesAreHandedDown) {
    Timer_SetSource([] { return g_fakeClock.load(); });
    g_fakeClock = 5000000;
    Run_Start();  // the clock's times start again
    EXPECT_EQ(g_MeasuredFrameRates.fps, 0.0);
    EXPECT_EQ(g_MeasuredFrameRates.real, 0.0);
    for (int32_t frame = 1; frame <= 50; ++frame) {
        g_fakeClock += 20000;
        Run_Frame();
        EXPECT_DOUBLE_EQ(g_MeasuredFrameRates.real, 50.0) << frame;
        EXPECT_EQ(g_MeasuredFrameRates.fps, frame < 50 ? 0.0 : 49.0) << frame;
    }
    EXPECT_EQ(g_MeasuredFrameRates.fps, g_FrameLoop.measuredFps);
    Timer_SetSource(nullptr);
    g_MeasuredFrameRates = MeasuredFrameRates{};
}

// The first frame after the start waits out what is left of its frame time counted from the
// start (a clock that moves one microsecond a read: little of the frame's 16666 has gone).
std::atomic<int64_t> g_tickingClock{0};
TEST_F(Frames, TheFirstFrameWaitsOutTheRestOfItsTimeFromTheStart) {
    const PresentPacing savedPacing = MainWindow_Pacing();
    MainWindow_SetSleepTiming(true);  // the wait is slept, not left to the swap interval
    Timer_SetSource([] { return g_tickingClock.fetch_add(1) + 1; });
    g_tickingClock = 5000000;
    Run_Start();
    g_CurrentRoom->speed = 60;
    g_FrameLoop.framePacing = true;
    Run_Frame();
    g_FrameLoop.framePacing = false;
    Timer_SetSource(nullptr);
    MainWindow_SetSleepTiming(savedPacing.timingMethodSleep);
    MainWindow_SetSwapInterval(savedPacing.swapInterval);
    EXPECT_GT(g_FrameLoop.lastWait, 15000);
    EXPECT_LE(g_FrameLoop.lastWait, 16666);
}

// A queued saved game replaces the game at the start of the next frame, before its step runs.
TEST_F(Frames, QueuedLoadIsCarriedOutBeforeTheNextStep) {
    const int32_t buffer = Buffer_Create(256, eBuffer_Grow, 1);
    ASSERT_TRUE(Game_SaveBuffer(buffer));  // in room 1
    g_frames.requestRoom = 2;
    Run_Frame();
    ASSERT_EQ(g_CurrentRoomIndex, 2);
    ASSERT_TRUE(Game_LoadBuffer(buffer));
    EXPECT_EQ(g_CurrentRoomIndex, 2) << "nothing happens until the frame";
    Run_Frame();
    EXPECT_EQ(g_frames.roomDuringStep, (std::vector<int32_t>{1, 1}));
    EXPECT_EQ(g_CurrentRoomIndex, 1);
    Buffer_Free(buffer);
}

TEST_F(Frames, RoomChangeIsAppliedAfterTheFrameNotDuringIt) {
    g_frames.requestRoom = 2;
    Frame();
    // The step saw room 1 throughout; the draw and the present were skipped for the pending change.
    EXPECT_EQ(g_frames.roomDuringStep, (std::vector<int32_t>{1}));
    EXPECT_EQ(g_FrameBody.roomDraws, 0u);
    EXPECT_EQ(g_frames.presents, (std::vector<bool>{false}));
    EXPECT_EQ(g_CurrentRoomIndex, 2);
    EXPECT_EQ(g_PendingRoom, ROOM_CODE_NONE);
    Frame();
    EXPECT_EQ(g_frames.roomDuringStep, (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(g_FrameBody.roomDraws, 1u);
    EXPECT_EQ(g_frames.presents, (std::vector<bool>{false, true}));
    EXPECT_EQ(g_FrameLoop.frameNumber, 2u);

    // A request for a room that does not exist leaves the game where it is.
    g_frames.requestRoom = 77;
    Run_Frame();
    EXPECT_EQ(g_CurrentRoomIndex, 2);
    EXPECT_EQ(g_PendingRoom, ROOM_CODE_NONE);
}

TEST_F(Frames, TheDrawEventSwitchSkipsTheRoomDraw) {
    Draw_Switches().drawEvent = false;
    Run_Frame();
    EXPECT_EQ(g_FrameBody.roomDraws, 0u);
    Draw_Switches().drawEvent = true;
    Run_Frame();
    EXPECT_EQ(g_FrameBody.roomDraws, 1u);
}

// Every frame that draws scrolls the running room's backgrounds once by their speeds.
TEST_F(Frames, EachFrameScrollsTheRoomsBackgroundsOnce) {
    ASSERT_NE(g_CurrentRoom, nullptr);
    RoomBackground* b = g_CurrentRoom->backgrounds[0];
    b->x = 10;
    b->y = 20;
    b->speedX = 3;
    b->speedY = -2;
    Run_Frame();
    Run_Frame();
    EXPECT_EQ(b->x, 16.0f);
    EXPECT_EQ(b->y, 16.0f);
}

TEST_F(Frames, EndCodesStopTheLoopAfterPresenting) {
    for (int32_t code : {ROOM_CODE_END_GAME, ROOM_CODE_ERROR_END}) {
        Runtime_SetGameRunning(true);
        g_PendingRoom = ROOM_CODE_NONE;
        const uint64_t before = g_FrameLoop.frameNumber;
        const uint64_t ended = g_FrameLoop.endedFrames;
        g_frames.requestRoom = code;
        EXPECT_EQ(Run_Frames(10), 1) << code;
        EXPECT_FALSE(Runtime_GameRunning());
        EXPECT_EQ(g_FrameLoop.endedFrames, ended + 1) << code;
        EXPECT_TRUE(g_FrameLoop.lastPresent) << code;  // the last frame is still shown
        EXPECT_EQ(g_FrameLoop.frameNumber, before);                // but not counted
        EXPECT_EQ(Run_Frames(10), 0);
    }
}

TEST_F(Frames, GameChangeForcesTheErrorEnd) {
    Run_EndForGameChange();
    Run_Frame();
    EXPECT_FALSE(Runtime_GameRunning());
    EXPECT_EQ(g_PendingRoom, ROOM_CODE_ERROR_END);
}

TEST_F(Frames, RestartStartsAgainFromTheFirstRoom) {
    g_frames.requestRoom = 2;
    Run_Frame();
    ASSERT_EQ(g_CurrentRoomIndex, 2);
    g_frames.clears = 0;
    g_frames.requestRoom = ROOM_CODE_RESTART;
    Run_Frame();
    EXPECT_TRUE(Runtime_GameRunning());
    EXPECT_EQ(g_frames.clears, 1);  // the restarted game starts with its input cleared
    EXPECT_EQ(g_CurrentRoomIndex, 1);
    EXPECT_EQ(g_PendingRoom, ROOM_CODE_NONE);
}

TEST_F(Frames, LoadRequestWithoutSaveModuleIsIgnored) {
    g_frames.clears = 0;  // the game start cleared the input too
    g_frames.requestRoom = ROOM_CODE_LOAD_GAME;
    Run_Frame();
    EXPECT_TRUE(Runtime_GameRunning());
    EXPECT_EQ(g_PendingRoom, ROOM_CODE_NONE);
    EXPECT_EQ(g_frames.clears, 1);
    EXPECT_EQ(g_CurrentRoomIndex, 1);
    Run_Frame();  // not acted on again
    EXPECT_EQ(g_frames.clears, 1);
}

TEST_F(Frames, EndRequestedBeforeTheFirstRoom) {
    Run_EndGame();
    FrameLoop_Reset();
    g_FrameLoop.framePacing = false;
    g_PendingRoom = ROOM_CODE_END_GAME;
    Run_Start();
    EXPECT_FALSE(Runtime_GameRunning());
    EXPECT_EQ(g_CurrentRoom, nullptr);
    EXPECT_EQ(Run_Frames(5), 0);
}

// Room codes that name nothing are dropped so that they are not acted on every frame (which would
// also hold back every draw); a game whose first room does not exist ends at once.
TEST_F(Frames, CodesNamingNothingAreDroppedAndAMissingFirstRoomEndsTheRun) {
    testsupport::CaptureConsole debug, release;
    tagIConsole* savedDebug = g_DebugConsole;
    tagIConsole* savedRelease = g_ReleaseConsole;
    g_DebugConsole = &debug;
    g_ReleaseConsole = &release;

    g_frames.requestRoom = -7;
    Run_Frame();
    EXPECT_EQ(g_PendingRoom, ROOM_CODE_NONE);
    EXPECT_EQ(debug.Text(), "Unknown room code -7 ignored\n");
    g_frames.requestRoom = 9;  // no room 9
    Run_Frame();
    EXPECT_EQ(g_PendingRoom, ROOM_CODE_NONE);
    EXPECT_EQ(g_CurrentRoomIndex, 1);
    Run_Frame();
    EXPECT_TRUE(Runtime_GameRunning());
    EXPECT_EQ(g_FrameBody.roomDraws, 1u) << "the frames after the dropped codes draw again";

    Run_EndGame();
    const int32_t order[] = {5};
    RoomOrder_Set(order, 1);
    FrameLoop_Reset();
    g_FrameLoop.framePacing = false;
    g_PendingRoom = ROOM_CODE_NONE;
    Run_Start();
    EXPECT_FALSE(Runtime_GameRunning());
    EXPECT_EQ(g_CurrentRoom, nullptr);
    EXPECT_NE(release.Text().find("Room 5 does not exist: the game cannot start\n"), std::string::npos);
    g_DebugConsole = savedDebug;
    g_ReleaseConsole = savedRelease;
}

TEST_F(Frames, DeltaTimeIsTheTimeSinceThePreviousFrameBody) {
    g_FrameBody.previousStepTime = Timer_GetMicros() - 5000000;
    Run_Frame();
    EXPECT_GE(g_DeltaTime, 5000000);
    EXPECT_LT(g_DeltaTime, 5000000 + 60000000);  // a sane span, not a raw clock value
    const int64_t first = g_FrameBody.previousStepTime;
    Run_Frame();
    EXPECT_GE(g_DeltaTime, 0);
    EXPECT_LE(g_DeltaTime, g_FrameBody.previousStepTime - first);
}

// A single-player rollback session runs each frame's body its own way: one simulated step per
// frame, which it counts; the frame loop still acts on room codes after it. Once the session is
// left, the next frame lets go of it and the frame body runs as before.
TEST_F(Frames, ARollbackSessionRunsTheFrameBody) {
    const bool seedReadOnly = g_RandomSeedReadOnly;
    Function_Clear();
    RollbackBuiltins_Register();
    auto call = [](const char* name, std::vector<RValue> args) {
        int32_t index = -1;
        ASSERT_TRUE(Function_Find(name, &index)) << name;
        BuiltinFunctionEntry* entry = nullptr;
        BuiltinFunction function = nullptr;
        int32_t count = 0;
        Function_GetEntry(index, &entry, &function, &count);
        RValue result;
        function(result, nullptr, nullptr, static_cast<int>(args.size()), args.data());
    };
    call("rollback_create_game", {RValue(1.0), RValue(0.0)});  // one player, no sync test
    ASSERT_TRUE(Rollback_RunsFrames());
    Run_Frames(3);
    EXPECT_EQ(Rollback_GetCurrentFrame(), 3);
    EXPECT_EQ(g_frames.roomDuringStep, (std::vector<int32_t>{1, 1, 1}));
    EXPECT_EQ(g_FrameLoop.frameNumber, 3u);
    g_frames.requestRoom = 2;
    Run_Frame();
    EXPECT_EQ(g_CurrentRoomIndex, 2);
    EXPECT_EQ(Rollback_GetCurrentFrame(), 4);

    call("rollback_leave_game", {});
    Run_Frame();  // the session's frame resets it and steps nothing
    EXPECT_FALSE(Rollback_RunsFrames());
    EXPECT_EQ(g_frames.roomDuringStep.size(), 4u);
    const uint64_t draws = g_FrameBody.roomDraws;
    Run_Frame();
    EXPECT_EQ(g_frames.roomDuringStep, (std::vector<int32_t>{1, 1, 1, 1, 2}));
    EXPECT_EQ(Rollback_GetCurrentFrame(), -1);
    EXPECT_EQ(g_FrameBody.roomDraws, draws + 1);
    Function_Clear();
    g_RandomSeedReadOnly = seedReadOnly;
}

TEST_F(Frames, FrozenWhileInactiveWhenTheOptionSaysSo) {
    // The main window tells whether another window has the focus: a real one, without a screen.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    std::string error;
    if (!testsupport::OpenMainWindow(&error)) GTEST_SKIP() << "no OpenGL window here: " << error;
    Window_ProcessMessages();
    WindowEvent lost{};
    lost.type = WindowEventType::FocusLost;
    MainWindow_HandleEvent(lost);
    const bool saved = g_RunnerOptions.pauseWhenInactive;
    for (bool option : {false, true}) {
        g_RunnerOptions.pauseWhenInactive = option;
        g_frames.roomDuringStep.clear();
        g_frames.presents.clear();
        Frame();
        EXPECT_EQ(g_frames.roomDuringStep.size(), option ? 0u : 1u) << option;
        EXPECT_EQ(g_frames.presents, std::vector<bool>{true});  // the frame is still shown
    }
    WindowEvent gained{};
    gained.type = WindowEventType::FocusGained;
    MainWindow_HandleEvent(gained);
    Run_Frame();
    EXPECT_EQ(g_frames.roomDuringStep.size(), 1u);
    g_RunnerOptions.pauseWhenInactive = saved;
    Window_Destroy();
}

TEST_F(Frames, PauseEventIsRegisteredForExactlyOneFrame) {
    testsupport::CaptureConsole console;
    tagIConsole* saved = g_DebugConsole;
    g_DebugConsole = &console;
    std::vector<bool> paused;
    PauseEvent_SetPending();
    for (int frame = 0; frame < 3; ++frame) {
        Run_Frame();
        paused.push_back(PauseEvent_IsRegistered());
    }
    g_DebugConsole = saved;
    EXPECT_EQ(paused, (std::vector<bool>{true, false, false}));
    EXPECT_EQ(console.Text(), "Pause event has been registered for this frame\nPause event has been unregistered\n");
}

TEST_F(Frames, RestartDropsThePersistentInstancesOfTheEndedGame) {
    // A persistent instance placed by the first room: a restart makes it anew from the room.
    const int32_t keeper = Object_Add();
    Object_Find(keeper)->flags |= OBJECT_FLAG_PERSISTENT;
    const int32_t id = Room_Get(1)->AddInstanceRecord(10, 20, keeper);
    Run_EndGame();
    FrameLoop_Reset();
    g_FrameLoop.framePacing = false;
    Run_Start();
    CInstance* first = CInstance_FindById(id);
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(first->instanceFlags & IFLAG_PERSISTENT);
    first->x = 55;

    testsupport::CaptureConsole console;
    tagIConsole* saved = g_ReleaseConsole;
    g_ReleaseConsole = &console;
    g_frames.requestRoom = ROOM_CODE_RESTART;
    Run_Frame();
    g_ReleaseConsole = saved;
    CInstance* again = CInstance_FindById(id);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->x, 10.0f);
    EXPECT_EQ(Object_Find(keeper)->allInstances.Count(), 1);
    EXPECT_TRUE(Room_CarriedOver().empty());
    const std::string log = console.Text();
    const char* const order[] = {"Done ObjectLists\n", "Done Extension_Initialize\n", "Doing Persistent Instances\n",
                                 "Done Persistent Instances\n", "About to startroom\n"};
    size_t at = 0;
    for (const char* line : order) {
        const size_t found = log.find(line, at);
        ASSERT_NE(found, std::string::npos) << line << " in\n" << log;
        at = found;
    }
}

TEST_F(Frames, PreparedVersion2GamePacesByTheHeaderRate) {
    const GameHeader savedHeader = g_GameHeader;
    const CFrameTimer savedTimer = g_FrameTimer;
    const bool savedCameras = World_GameFlags().newFormat;
    // As reading a version-2 header does: its switch reaches the world (cameras, game speed).
    g_GameHeader.version2 = true;
    World_GameFlags().newFormat = true;
    g_GameHeader.framesPerSecond = 50.0f;
    g_TransitionKind = 3;
    g_FrameBody.drawnFrames = 9;
    Game_Prepare();
    EXPECT_TRUE(g_GameHeader.version2);
    EXPECT_EQ(g_FrameTimer.framesPerSecond, 50.0);
    EXPECT_EQ(g_TransitionKind, 0);
    EXPECT_EQ(g_FrameBody.drawnFrames, 0u);
    g_CurrentRoom->speed = 30;  // the room speed no longer paces
    EXPECT_EQ(Run_Frame(), 50);
    EXPECT_EQ(g_FrameLoop.targetSpeed, 50);
    EXPECT_EQ(World_GameSpeed(), 50.0f);

    // Without a rate in the header the timer measures and the frame is not paced.
    g_GameHeader.framesPerSecond = 0.0f;
    Game_Prepare();
    g_FrameLoop.framePacing = true;
    Run_Frame();
    EXPECT_EQ(g_FrameLoop.targetSpeed, 60);
    EXPECT_EQ(g_FrameLoop.lastWait, 0);
    g_FrameLoop.framePacing = false;

    g_GameHeader.version2 = false;
    World_GameFlags().newFormat = false;
    Game_Prepare();
    EXPECT_EQ(World_GameSpeed(), 30.0f);
    g_GameHeader = savedHeader;
    g_FrameTimer = savedTimer;
    World_GameFlags().newFormat = savedCameras;
}

// A state a script set after the last draw of a frame reaches the device as the next frame
// begins, not only with the next draw.
TEST(FrameRenderStates, TheFrameBodyStartsBySendingTheStatesSetSinceTheLastDraw) {
    Runner_InstallHooks();
    const uint32_t before = g_RenderStateManager.GetRenderState(RS_CULLMODE);
    g_RenderStateManager.SetRenderState(RS_CULLMODE, before == 2 ? 1 : 2);
    ASSERT_TRUE(g_RenderStateManager.RenderDirty(RS_CULLMODE));
    Run_StepPrologue();
    EXPECT_FALSE(g_RenderStateManager.RenderDirty(RS_CULLMODE));
    EXPECT_FALSE(g_RenderStateManager.Pending());
    g_RenderStateManager.SetRenderState(RS_CULLMODE, before);
    g_RenderStateManager.FlushDirty();
}

TEST(FramePacing, PooledObjectsAreFreedInSlicesOfEight) {
    ObjectPool_FreeAll();
    std::vector<VXObjectBase*> released;
    for (int k = 0; k < 20; ++k) released.push_back(VXObjectBase::Obtain(0, KIND_UNSET, OBJECT_KIND_STRUCT, false));
    for (VXObjectBase* object : released) VXObjectBase::Free(object, false);
    ASSERT_EQ(ObjectPool_Count(OBJECT_KIND_STRUCT), 20);
    // A spent budget stops at the first clock check.
    EXPECT_EQ(PooledObjects_FreeWithin(-1), 0);
    EXPECT_EQ(ObjectPool_Count(OBJECT_KIND_STRUCT), 12);
    // A budget that lasts frees everything and gives back what is left of it.
    const int64_t left = PooledObjects_FreeWithin(60000000);
    EXPECT_GT(left, 0);
    EXPECT_LE(left, 60000000);
    EXPECT_EQ(ObjectPool_Count(OBJECT_KIND_STRUCT), 0);
}

}  // namespace

// The overlay's timing bars: the frame's phases as markers, in order, each closed when its phase
// ends; a frame that changes room skips the draw, scroll and collector phases.
TEST_F(Frames, PhasesOpenTheOverlaysTimingMarkers) {
    const auto names = [] {
        std::vector<std::string> out;
        for (int32_t i = 0; i < g_DebugOverlay.used; ++i) out.push_back(g_DebugOverlay.markers[i].name);
        return out;
    };
    g_FrameLoop.framePacing = true;
    for (const bool roomChange : {false, true}) {
        SCOPED_TRACE(roomChange);
        g_DebugOverlay.begun = false;
        g_DebugOverlay.used = 0;
        g_DebugOverlay.depth = 0;
        if (roomChange) g_frames.requestRoom = 2;
        const uint64_t draws = g_FrameBody.roomDraws;
        Run_Frame();
        if (roomChange) {
            EXPECT_EQ(names(), (std::vector<std::string>{"Total", "TimingWait", "Garbage Collector", "IO&Vantry"}));
        } else {
            EXPECT_EQ(names(), (std::vector<std::string>{"Total", "TimingWait", "Garbage Collector", "IO&Vantry", "Draw",
                                                         "Scroll", "Garbage Collector"}));
            EXPECT_EQ(g_FrameBody.roomDraws, draws + 1);  // and the room was drawn
        }
        // Only "Total" stays open until the overlay draws; every phase ended where the next begins.
        EXPECT_EQ(g_DebugOverlay.depth, 1);
        for (int32_t i = 1; i < g_DebugOverlay.used; ++i) {
            EXPECT_LE(g_DebugOverlay.markers[i].start, g_DebugOverlay.markers[i].end) << i;
            if (i > 1) {
                EXPECT_LE(g_DebugOverlay.markers[i - 1].end, g_DebugOverlay.markers[i].start) << i;
            }
        }
        const uint32_t colours[] = {0xFF000080u, 0xFF804040u, 0xFFFF0000u, 0xFF00FF00u};
        for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(g_DebugOverlay.markers[i].colour, colours[i]) << i;
    }
}

// What a session frame packs from pad slot 0 reads back through rollback_get_input as the pad
// gave it: a stick at -0.5 travels as 125 of 500 and reads -0.5, one at 1 as 500 and reads 1, a
// trigger at 0.5 as 125 of 250 and reads 0.5.
TEST_F(Frames, ARollbackSessionReadsThePadsSticksAndTriggersBack) {
    const bool seedReadOnly = g_RandomSeedReadOnly;
    Function_Clear();
    RollbackBuiltins_Register();
    auto call = [](const char* name, std::vector<RValue> args) {
        int32_t index = -1;
        RValue result;
        EXPECT_TRUE(Function_Find(name, &index)) << name;
        if (index < 0) return result;
        BuiltinFunctionEntry* entry = nullptr;
        BuiltinFunction function = nullptr;
        int32_t count = 0;
        Function_GetEntry(index, &entry, &function, &count);
        function(result, nullptr, nullptr, static_cast<int>(args.size()), args.data());
        return result;
    };
    auto* pad = new CGamepad(16, 4);
    g_GamepadTable = {pad};
    pad->SetConnected(true);
    pad->SetCounts(16, 4);
    float buttons[16] = {}, axes[4] = {};
    buttons[10] = 0.5f;  // the left trigger
    axes[0] = -0.5f;     // the left stick's x
    axes[2] = 1.0f;      // the right stick's x
    pad->Update(buttons, axes);
    RValue definition;
    Struct_New(&definition);
    Struct_InitObject(&definition);
    definition.obj->PutReal("lx", 32785);
    definition.obj->PutReal("rx", 32787);
    definition.obj->PutReal("lt", 32775);
    call("rollback_define_input", {definition});
    call("rollback_create_game", {RValue(1.0), RValue(0.0)});
    Run_Frames(2);
    const RValue input = call("rollback_get_input", {RValue(0.0)});
    ASSERT_NE(input.AsObject(), nullptr);
    const struct {
        const char* label;
        double value;
    } cases[] = {{"lx", -0.5}, {"rx", 1.0}, {"lt", 0.5}};
    for (const auto& c : cases) {
        const RValue* member = input.obj->FindMemberByName(c.label);
        ASSERT_NE(member, nullptr) << c.label;
        EXPECT_EQ(RValue_ToReal(member), c.value) << c.label;
    }
    call("rollback_leave_game", {});
    Run_Frame();
    // The definition outlives the session: the default one is made again for later sessions.
    RValue keys;
    Struct_New(&keys);
    Struct_InitObject(&keys);
    const std::pair<const char*, int> defaults[] = {{"space", 32}, {"left", 37}, {"up", 38}, {"right", 39},
                                                    {"down", 40},  {"a", 65},    {"c", 67},  {"d", 68},
                                                    {"s", 83},     {"w", 87},    {"x", 88},  {"z", 90}};
    for (const auto& [label, code] : defaults) keys.obj->PutReal(label, code);
    call("rollback_define_input", {keys});
    g_GamepadTable.clear();
    delete pad;
    Function_Clear();
    g_RandomSeedReadOnly = seedReadOnly;
}
