// The step's input phases over a live room: objects whose keyboard and mouse events log what
// fired, fed by the frame state after an update.
#include "devices/input_events.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "devices/io_state.h"
#include "platform/input.h"
#include "runtime/code.h"
#include "runtime/services.h"
#include "runtime/zsc.h"
#include "support/live_room.h"
#include "support/square_sprite.h"
#include "support/script_errors.h"
#include "world/instance.h"
#include "world/object.h"
#include "world/object_lists.h"

namespace {
// The handlers append here in firing order and the tests compare the whole vector, so a wrong
// order, an extra event or a missing one all fail.
std::vector<std::string> g_fired;
}  // namespace

// One event body for every event: it logs "type:subtype#id".
ZSC_EVENT(dv_obj, Any, 0) {
    // The globals tell which event is running, because the same body serves them all. Mouse
    // subtype 50 on instance 7 would be logged as "6:50#7".
    g_fired.push_back(std::to_string(g_EventType) + ":" + std::to_string(g_EventNumber) + "#" +
                      std::to_string(static_cast<CInstance*>(self_ptr)->id));
}

namespace {

const char* const kCodeNames[] = {"zsc_Object_dv_obj_Any_0"};


// A test builds objects with MakeObject, puts instances in the live room, feeds input through the
// IO_On calls, and runs IO_Update to turn that input into frame state before a Handle call fires
// events from it. Skipping IO_Update leaves the handlers working from the previous frame.
class InputEventsTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_CompiledCodeMode = true;
        // The log is a global that outlives each fixture object, so entries left by an earlier
        // test have to go.
        g_fired.clear();
        // Instances cover the 20 x 20 square from their position.
        Sprite_Init();
        m_square = testsupport::AddSquareSprite(20, false);
        IO_Hooks() = IOHooks{};
        // With no key reported as held and the cursor fixed at 0,0, the real keyboard and mouse
        // cannot influence the results.
        IO_Hooks().keyHeld = [](int32_t) { return false; };
        IO_Hooks().cursorScreen = [](int32_t* x, int32_t* y) { *x = *y = 0; };
        g_IOState = IOState{};
        g_IOPending = IOPendingState{};
        IO_Start();
        IO_Update();
        Joystick_Reset();
    }
    // The sprites, the hooks and the joystick reader live outside the fixture, so they are undone
    // here rather than carried into the next test.
    void TearDown() override {
        Sprite_Free();
        IO_Hooks() = IOHooks{};
        PlatformJoystick_SetReader(nullptr);
        Joystick_Reset();
    }
    int32_t m_square = -1;
    // Every listed (type, subtype) pair gets its own CCode, all with index 0 and so the one
    // logging body. The object lists are rebuilt only after the events are added, so that they
    // take in the new object.
    int32_t MakeObject(std::initializer_list<std::pair<int32_t, int32_t>> events) {
        const int32_t index = Object_Add();
        CObject* object = Object_Find(index);
        object->spriteIndex = m_square;
        for (const auto& [type, subtype] : events) Object_AddEvent(object, type, subtype, new CCode(0));
        CreateObjectLists();
        return index;
    }
    // Taking the log also empties it, so each expectation covers just the events since the
    // previous call.
    std::vector<std::string> Fired() { return std::exchange(g_fired, {}); }

    testsupport::VariableTablesScope tables;
    testsupport::LiveRoom live{kCodeNames};
};

// This must stay in the same format as the string the event body logs.
std::string Ev(int32_t type, int32_t subtype, int32_t id) {
    return std::to_string(type) + ":" + std::to_string(subtype) + "#" + std::to_string(id);
}

TEST_F(InputEventsTest, KeyboardFiresHeldBeforePressedAndSkipsLowKeys) {
    const int32_t object = MakeObject({{EVENT_KEYBOARD, 65}, {EVENT_KEYPRESS, 65}, {EVENT_KEYRELEASE, 65},
                                       {EVENT_KEYBOARD, 5}, {EVENT_KEYPRESS, 5}, {EVENT_KEYBOARD, 0},
                                       {EVENT_KEYBOARD, 1}, {EVENT_KEYPRESS, 1}, {EVENT_KEYRELEASE, 0}});
    const int32_t id = live.room->CreateInstance(0, 0, object)->id;
    HandleKeyboard();
    // With no key down, subtype 0 fires for both keyboard (5) and key release (10), while the
    // press event (9) has nothing to report.
    EXPECT_EQ(Fired(), (std::vector<std::string>{Ev(5, 0, id), Ev(10, 0, id)}));

    IO_OnKeyDown(65, 0, false);
    IO_OnKeyDown(5, 0, false);  // keys 0-7 never fire their own events
    IO_Update();
    HandleKeyboard();
    // Key 65's own events come first, then subtype 1, which stands for any key. 10:0 still fires
    // because no key was released in this frame.
    EXPECT_EQ(Fired(), (std::vector<std::string>{Ev(5, 65, id), Ev(9, 65, id), Ev(5, 1, id), Ev(9, 1, id),
                                                 Ev(10, 0, id)}));
    // Held on: no key is pressed any more.
    IO_Update();
    HandleKeyboard();
    EXPECT_EQ(Fired(), (std::vector<std::string>{Ev(5, 65, id), Ev(5, 1, id), Ev(10, 0, id)}));
    IO_OnKeyUp(65, 0);
    IO_OnKeyUp(5, 0);
    IO_Update();
    HandleKeyboard();
    // The release of 65 replaces 10:0, and 5:0 returns because nothing is held any longer.
    EXPECT_EQ(Fired(), (std::vector<std::string>{Ev(10, 65, id), Ev(5, 0, id)}));
}

TEST_F(InputEventsTest, ClickBetweenFramesFiresEveryButtonEventInOneFrame) {
    const int32_t object =
        MakeObject({{EVENT_MOUSE, 0}, {EVENT_MOUSE, 3}, {EVENT_MOUSE, 4}, {EVENT_MOUSE, 7}, {EVENT_MOUSE, 12},
                    {EVENT_MOUSE, 13}, {EVENT_MOUSE, 50}, {EVENT_MOUSE, 60}});
    const int32_t under = live.room->CreateInstance(0, 0, object)->id;
    const int32_t away = live.room->CreateInstance(100, 100, object)->id;
    // The point 5,5 lies inside the square at 0,0 and outside the one at 100,100, which separates
    // events for the instance under the mouse from those that reach every instance.
    IO_OnMouseMove(5, 5);
    IO_OnMouseButtonDown(1, 5, 5);
    IO_OnMouseButtonUp(1, 5, 5);
    IO_Update();
    HandleMouse(false);
    // Down and up arrived before a single update, yet the frame counts as held, pressed and
    // released at once. Subtypes 0, 4 and 7 reach only the instance under the mouse; 50, 12 and 13
    // reach both. Subtype 3 stays silent.
    EXPECT_EQ(Fired(), (std::vector<std::string>{Ev(6, 0, under), Ev(6, 50, under), Ev(6, 50, away), Ev(6, 4, under),
                                                 Ev(6, 12, under), Ev(6, 12, away), Ev(6, 7, under),
                                                 Ev(6, 13, under), Ev(6, 13, away)}));
    // Version-2 data: the pressed events come before the held ones.
    IO_OnMouseButtonDown(1, 5, 5);
    IO_Update();
    HandleMouse(true);
    EXPECT_EQ(Fired(), (std::vector<std::string>{Ev(6, 4, under), Ev(6, 12, under), Ev(6, 12, away), Ev(6, 0, under),
                                                 Ev(6, 50, under), Ev(6, 50, away)}));
    // No Button only while none of the three is held or pressed; the wheel reaches everyone.
    IO_OnMouseButtonUp(1, 5, 5);
    // Button 4 goes down in the same frame as button 1's release, and neither keeps subtype 3 from
    // firing.
    IO_OnMouseButtonDown(4, 5, 5);
    int32_t handled = 0;
    IO_OnWheelUp(0, 0, &handled);
    IO_Update();
    HandleMouse(false);
    EXPECT_EQ(Fired(), (std::vector<std::string>{Ev(6, 3, under), Ev(6, 7, under), Ev(6, 13, under), Ev(6, 13, away),
                                                 Ev(6, 60, under), Ev(6, 60, away)}));
}

TEST_F(InputEventsTest, EnterAndLeaveFollowTheMouse) {
    const int32_t object = MakeObject({{EVENT_MOUSE, MOUSE_ENTER}, {EVENT_MOUSE, MOUSE_LEAVE}});
    IO_OnMouseMove(5, 5);
    IO_Update();
    const int32_t under = live.room->CreateInstance(0, 0, object)->id;  // made under the mouse
    live.room->CreateInstance(100, 100, object);                          // made elsewhere
    HandleMouse(false);
    // The mouse was there before the instance existed, and the first pass still counts that as
    // entering.
    EXPECT_EQ(Fired(), std::vector<std::string>{Ev(6, 10, under)});
    // A second pass with the mouse unmoved fires nothing, so entering is reported on the change
    // and not while the mouse stays.
    HandleMouse(false);
    EXPECT_TRUE(Fired().empty());
    // 50,50 is outside both squares, so the first instance is left and the second is not entered.
    IO_OnMouseMove(50, 50);
    IO_Update();
    HandleMouse(false);
    EXPECT_EQ(Fired(), std::vector<std::string>{Ev(6, 11, under)});
}

// The reader is a lambda without captures, so its count has to live outside the test body.
int g_joystickReads = 0;

TEST_F(InputEventsTest, JoysticksAreLevelTriggeredAndUnprobedWithoutEvents) {
    PlatformJoystick_SetReader([](int32_t slot, PlatformJoystickState* state) {
        ++g_joystickReads;
        // Only slot 0 reports a joystick; the others answer that there is none.
        if (slot != 0) return false;
        *state = {60000, 60000, 1u << 2};  // right, down, button 3
        return true;
    });
    g_joystickReads = 0;
    MakeObject({{EVENT_MOUSE, 0}});
    HandleJoystick(true);
    EXPECT_EQ(g_joystickReads, 0);  // no object has a joystick event

    Joystick_Reset();
    const int32_t object = MakeObject({{EVENT_MOUSE, 17}, {EVENT_MOUSE, 23}, {EVENT_MOUSE, 16}, {EVENT_MOUSE, 31},
                                       {EVENT_MOUSE, 18}, {EVENT_MOUSE, 19}});
    const int32_t id = live.room->CreateInstance(0, 0, object)->id;
    // The reader returns the same state both times, and the same three events fire again, so a
    // held direction or button repeats every frame. They come in subtype order, 17, 19, 23,
    // although 23 was added before 19.
    for (int frame = 0; frame < 2; ++frame) {
        HandleJoystick(true);
        EXPECT_EQ(Fired(), (std::vector<std::string>{Ev(6, 17, id), Ev(6, 19, id), Ev(6, 23, id)})) << frame;
    }
    // The reader still reports the stick as pushed, so the false argument alone silences the
    // events.
    HandleJoystick(false);  // -nodirectinput
    EXPECT_TRUE(Fired().empty());
}

}  // namespace
