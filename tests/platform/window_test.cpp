// The window's event translation, driven by synthetic SDL events on the off-screen driver.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/dialogs.h"
#include "platform/window.h"

namespace {

// The tests build SDL events by hand, put them on SDL's process-wide queue and poll the window, so
// what comes back is its translation of those events. SetUp makes a 320 by 200 window and empties
// the queue; Key and Push fill it, Button and WindowEventOf build events for Push, and Drain reads
// until the window reports nothing more. Because the checks count events, a step has to drain what
// it pushed before the next one starts. The tests at the end do without the fixture: they cover
// refused window sizes, the clipboard and message boxes.
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The last argument 0 keeps a driver already named in the environment. This has to come
        // before the window is made, because SDL reads the variable when its video system starts.
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        WindowDesc desc;
        desc.width = 320;
        desc.height = 200;
        desc.title = "window test";
        desc.flags = WINDOW_RESIZABLE;
        std::string error;
        window = Window_CreatePlatform(desc, &error);
        // A fatal failure in SetUp makes gtest skip the test body, so the tests can use window
        // without checking it for null.
        ASSERT_TRUE(window) << error;
        Drain();  // the events of creation (shown, exposed, ...)
    }

    // Returns the translated events in order. The count need not match what was pushed: one text
    // event can give five characters, and an ignored event gives none.
    std::vector<WindowEvent> Drain() {
        std::vector<WindowEvent> events;
        WindowEvent e;
        while (window->PollEvent(&e)) events.push_back(e);
        return events;
    }

    // Queues one key press or release. The modifiers travel in the event itself, as pushing it
    // does not change SDL's own keyboard state, so a test passes them with each call. The default
    // is Num Lock on, which must not show up among the translated modifiers.
    static void Key(SDL_Scancode sc, bool down, Uint16 mod = KMOD_NUM, bool repeat = false) {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.key.repeat = repeat ? 1 : 0;
        e.key.keysym.scancode = sc;
        e.key.keysym.sym = SDL_GetKeyFromScancode(sc);
        e.key.keysym.mod = mod;
        // SDL_PushEvent returns 1 when the event was queued, 0 when a filter dropped it and a
        // negative number on error. A failure here returns from this helper but does not stop the
        // calling test.
        ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
    }
    static void Push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); }
    static SDL_Event Button(bool down, Uint8 button, int x, int y) {
        SDL_Event e{};
        e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.button = button;
        e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.button.x = x;
        e.button.y = y;
        return e;
    }
    // The meaning of a and b depends on the kind; for a size change they are width and height. A
    // window id of 0 is accepted by the window under test, and the other helpers leave it at 0
    // too.
    static SDL_Event WindowEventOf(Uint8 kind, int a = 0, int b = 0, Uint32 windowId = 0) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = kind;
        e.window.data1 = a;
        e.window.data2 = b;
        e.window.windowID = windowId;
        return e;
    }

    // gtest builds a new fixture object per test, so no test inherits the window of another.
    std::unique_ptr<PlatformWindow> window;
};

TEST_F(WindowTest, KeysCarryVirtualKeyCodesAndModifierSides) {
    struct Case {
        SDL_Scancode sc;
        Uint16 mod;
        int32_t key;
        int32_t side;
        uint32_t modifiers;
        bool extended;
    };
    // Both Alt keys share the key code 0x12 and are told apart by side, 0xA4 left and 0xA5 right;
    // side is 0 for keys without a left and right form. Right Alt, right Ctrl and the arrow key
    // are extended, but right Shift is not, nor is keypad 8 when it acts as Up.
    const Case cases[] = {
        {SDL_SCANCODE_A, KMOD_NUM, 0x41, 0, 0, false},
        {SDL_SCANCODE_A, KMOD_LSHIFT, 0x41, 0, KEY_MOD_SHIFT, false},
        {SDL_SCANCODE_LALT, KMOD_LALT, 0x12, 0xA4, KEY_MOD_ALT, false},
        {SDL_SCANCODE_RALT, KMOD_RALT, 0x12, 0xA5, KEY_MOD_ALT, true},
        {SDL_SCANCODE_LCTRL, KMOD_LCTRL, 0x11, 0xA2, KEY_MOD_CTRL, false},
        {SDL_SCANCODE_RCTRL, KMOD_RCTRL, 0x11, 0xA3, KEY_MOD_CTRL, true},
        {SDL_SCANCODE_RSHIFT, KMOD_RSHIFT, 0x10, 0xA1, KEY_MOD_SHIFT, false},
        {SDL_SCANCODE_LEFT, KMOD_LCTRL | KMOD_LSHIFT, 0x25, 0, KEY_MOD_CTRL | KEY_MOD_SHIFT, true},
        {SDL_SCANCODE_KP_8, KMOD_NONE, 0x26, 0, 0, false},  // Num Lock off: Up
    };
    for (const Case& c : cases) {
        Key(c.sc, true, c.mod);
        // The release carries the same modifiers as the press, so one row of expectations serves
        // both events.
        Key(c.sc, false, c.mod);
        const std::vector<WindowEvent> events = Drain();
        // Two events for two pushes also shows that the A key makes no character by itself;
        // letters come from SDL's text events.
        ASSERT_EQ(events.size(), 2u) << SDL_GetScancodeName(c.sc);
        EXPECT_EQ(events[0].type, WindowEventType::KeyDown);
        EXPECT_EQ(events[1].type, WindowEventType::KeyUp);
        for (const WindowEvent& e : events) {
            EXPECT_EQ(e.key, c.key) << SDL_GetScancodeName(c.sc);
            EXPECT_EQ(e.sideKey, c.side) << SDL_GetScancodeName(c.sc);
            EXPECT_EQ(e.modifiers, c.modifiers) << SDL_GetScancodeName(c.sc);
            EXPECT_EQ(e.extended, c.extended) << SDL_GetScancodeName(c.sc);
        }
    }
    Key(SDL_SCANCODE_B, true, KMOD_NUM, true);
    const std::vector<WindowEvent> repeat = Drain();
    ASSERT_EQ(repeat.size(), 1u);
    EXPECT_TRUE(repeat[0].repeat);
}

TEST_F(WindowTest, AltF4ClosesAndAltEnterAsksForFullScreen) {
    Key(SDL_SCANCODE_F4, true, KMOD_LALT);
    Key(SDL_SCANCODE_F4, false, KMOD_LALT);
    std::vector<WindowEvent> events = Drain();
    // Press and release were both pushed, yet one event comes out: neither half of Alt+F4 is
    // passed on as a key.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, WindowEventType::CloseRequested);

    // F4 alone is an ordinary key.
    Key(SDL_SCANCODE_F4, true);
    events = Drain();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].key, 0x73);

    // Alt+Enter: the key, then the request; no Enter character.
    Key(SDL_SCANCODE_RETURN, true, KMOD_LALT);
    events = Drain();
    // The count is what rules out the character: Enter without Alt gives a second event with
    // character 13.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].type, WindowEventType::KeyDown);
    EXPECT_EQ(events[0].key, 0x0D);
    EXPECT_EQ(events[1].type, WindowEventType::FullscreenToggle);

    // The shortcut is only a request. The window stays as it was until the caller toggles it.
    EXPECT_FALSE(window->IsFullscreen());
    ASSERT_TRUE(window->ToggleFullscreen());
    EXPECT_TRUE(window->IsFullscreen());
    ASSERT_TRUE(window->ToggleFullscreen());
    EXPECT_FALSE(window->IsFullscreen());
}

TEST_F(WindowTest, TextArrivesAsCharactersWithControlCharactersFromKeys) {
    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    std::strcpy(text.text.text, "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xFFz");  // a é € 😀, a stray byte, z
    Push(text);
    std::vector<WindowEvent> events = Drain();
    // One SDL event becomes five. For example E2 82 AC gives 2 << 12 | 2 << 6 | 0x2C = 0x20AC. The
    // stray FF yields nothing and decoding goes on with the z after it.
    const uint32_t expected[] = {0x61, 0xE9, 0x20AC, 0x1F600, 0x7A};
    ASSERT_EQ(events.size(), std::size(expected));
    for (size_t i = 0; i < events.size(); ++i) {
        EXPECT_EQ(events[i].type, WindowEventType::Character);
        EXPECT_EQ(events[i].character, expected[i]) << i;
    }
    EXPECT_STREQ(events[2].text, "\xE2\x82\xAC");

    struct Case {
        SDL_Scancode sc;
        Uint16 mod;
        uint32_t character;  // 0: none
    };
    // Ctrl with a letter gives its place in the alphabet, so Ctrl+C is 3. Ctrl also changes
    // Backspace from 8 to 0x7F and Enter from 13 to 10, and it silences Tab.
    const Case cases[] = {
        {SDL_SCANCODE_BACKSPACE, KMOD_NONE, 8}, {SDL_SCANCODE_TAB, KMOD_NONE, 9},
        {SDL_SCANCODE_RETURN, KMOD_NONE, 13},   {SDL_SCANCODE_KP_ENTER, KMOD_NONE, 13},
        {SDL_SCANCODE_ESCAPE, KMOD_NONE, 27},   {SDL_SCANCODE_C, KMOD_LCTRL, 3},
        {SDL_SCANCODE_C, KMOD_LALT, 0},         {SDL_SCANCODE_C, KMOD_NONE, 0},  // "c" comes as text
        {SDL_SCANCODE_BACKSPACE, KMOD_RCTRL, 0x7F}, {SDL_SCANCODE_RETURN, KMOD_LCTRL, 10},
        {SDL_SCANCODE_TAB, KMOD_LCTRL, 0},      {SDL_SCANCODE_SPACE, KMOD_LCTRL, 32},
    };
    for (const Case& c : cases) {
        Key(c.sc, true, c.mod);
        events = Drain();
        // Just the press is pushed, so one event is the key alone and two are the key followed by
        // its character.
        ASSERT_EQ(events.size(), c.character ? 2u : 1u) << SDL_GetScancodeName(c.sc);
        if (c.character) {
            EXPECT_EQ(events[1].type, WindowEventType::Character);
            EXPECT_EQ(events[1].character, c.character);
        }
    }
}

// Text typed while Ctrl or Alt alone is held is not a character there; AltGr and Ctrl+Alt type
// the layout's characters.
TEST_F(WindowTest, TextUnderCtrlOrAltAloneIsDropped) {
    struct Case {
        SDL_Scancode modifierKey;
        Uint16 mod;
        bool typed;
    };
    const Case cases[] = {
        {SDL_SCANCODE_LALT, KMOD_LALT, false},
        {SDL_SCANCODE_LCTRL, KMOD_LCTRL, false},
        {SDL_SCANCODE_RALT, KMOD_LCTRL | KMOD_RALT, true},
        {SDL_SCANCODE_RALT, KMOD_MODE, true},  // AltGr
        {SDL_SCANCODE_LSHIFT, KMOD_LSHIFT, true},
    };
    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    std::strcpy(text.text.text, "@");
    for (const Case& c : cases) {
        // SDL's text event has no modifier field, so the window has to learn the modifiers from
        // the key events around it. The press must therefore come before the first text, and the
        // release with KMOD_NONE before the second.
        Key(c.modifierKey, true, c.mod);
        Push(text);
        Key(c.modifierKey, false, KMOD_NONE);
        Push(text);
        std::vector<WindowEvent> characters;
        // The modifier's own key events are in the queue as well and are left out of the count.
        for (const WindowEvent& e : Drain())
            if (e.type == WindowEventType::Character) characters.push_back(e);
        ASSERT_EQ(characters.size(), c.typed ? 2u : 1u) << c.mod;  // the one after the release always
        EXPECT_EQ(characters[0].character, uint32_t{'@'});
    }
}

// Fingers arrive with their id at the client pixel under them; touches made from the mouse
// are left to the mouse events.
TEST_F(WindowTest, TouchesCarryTheFingerAndClientPosition) {
    // SDL gives finger positions as fractions of the window, 0 to 1, not as pixels.
    const auto finger = [](Uint32 type, SDL_TouchID device, SDL_FingerID id, float x, float y) {
        SDL_Event e{};
        e.type = type;
        e.tfinger.touchId = device;
        e.tfinger.fingerId = id;
        e.tfinger.x = x;
        e.tfinger.y = y;
        return e;
    };
    Push(finger(SDL_FINGERDOWN, 7, 42, 0.5f, 0.25f));
    Push(finger(SDL_FINGERMOTION, 7, 42, 1.0f, 0.0f));
    Push(finger(SDL_FINGERUP, 7, 42, 0.0f, 1.0f));
    Push(finger(SDL_FINGERDOWN, SDL_MOUSE_TOUCHID, 1, 0.5f, 0.5f));
    const std::vector<WindowEvent> events = Drain();
    ASSERT_EQ(events.size(), 3u);
    const WindowEventType types[] = {WindowEventType::TouchDown, WindowEventType::TouchMove, WindowEventType::TouchUp};
    // Half of 320 is 160 and a quarter of 200 is 50. A fraction of 1.0 gives the last pixel, 319
    // or 199, so a touch on the far edge still lies inside the client area.
    const int32_t xs[] = {160, 319, 0};
    const int32_t ys[] = {50, 0, 199};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(events[i].type, types[i]);
        // The pointer is the finger's id, 42, not the touch device's, 7.
        EXPECT_EQ(events[i].pointer, 42);
        EXPECT_EQ(events[i].x, xs[i]) << i;
        EXPECT_EQ(events[i].y, ys[i]) << i;
    }
}

TEST_F(WindowTest, CursorSizeLimitsAndScreen) {
    EXPECT_EQ(window->Cursor(), WindowCursor::Arrow);
    window->SetCursor(WindowCursor::None);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
    window->SetCursor(WindowCursor::IBeam);  // shown again, whether or not the driver has the shape
    EXPECT_EQ(window->Cursor(), WindowCursor::IBeam);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);

    SDL_Window* sdl = static_cast<SDL_Window*>(window->NativeHandle());
    int w = 0, h = 0;
    window->SetSizeLimits(100, 80, 640, 480);
    SDL_GetWindowMinimumSize(sdl, &w, &h);
    EXPECT_EQ(w, 100);
    EXPECT_EQ(h, 80);
    SDL_GetWindowMaximumSize(sdl, &w, &h);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
    // A maximum below the minimum is dropped; unset limits take no part.
    window->SetSizeLimits(500, 0, 300, 0);
    // The new limits replace the earlier 640 by 480 entirely. Here the maximum width 300 is below
    // the minimum 500, so it is dropped and the maximum reads back as a very large number.
    SDL_GetWindowMinimumSize(sdl, &w, &h);
    EXPECT_EQ(w, 500);
    EXPECT_LE(h, 1);
    SDL_GetWindowMaximumSize(sdl, &w, &h);
    EXPECT_GT(w, 10000);
    EXPECT_GT(h, 10000);
    // The limits must go first: SDL would hold the width at the minimum of 500 instead of taking
    // 50.
    window->SetSizeLimits(0, 0, 0, 0);
    window->SetClientSize(50, 40);
    window->GetClientSize(&w, &h);
    EXPECT_EQ(w, 50);
    EXPECT_EQ(h, 40);

    int32_t screenWidth = 0, screenHeight = 0;
    ASSERT_TRUE(Platform_ScreenSize(&screenWidth, &screenHeight));
    EXPECT_GT(screenWidth, 0);
    EXPECT_GT(screenHeight, 0);
    EXPECT_GE(window->FrameHeight(), 0);
}

TEST_F(WindowTest, MouseButtonsWheelAndCapture) {
    SDL_Event move{};
    move.type = SDL_MOUSEMOTION;
    // A position left of the client area keeps its negative value and is not clamped to 0.
    move.motion.x = -5;
    move.motion.y = 17;
    Push(move);
    std::vector<WindowEvent> events = Drain();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, WindowEventType::MouseMove);
    EXPECT_EQ(events[0].x, -5);
    EXPECT_EQ(events[0].y, 17);

    // SDL left, middle, right, X1, X2 -> 1, 3, 2, 4, 5; capture while any is held.
    const Uint8 sdlButtons[] = {SDL_BUTTON_LEFT, SDL_BUTTON_MIDDLE, SDL_BUTTON_RIGHT, SDL_BUTTON_X1, SDL_BUTTON_X2};
    // SDL counts middle as 2 and right as 3; here the two are swapped.
    const int32_t ours[] = {1, 3, 2, 4, 5};
    for (size_t i = 0; i < std::size(sdlButtons); ++i) {
        Push(Button(true, sdlButtons[i], 10, 20));
        events = Drain();
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].type, WindowEventType::MouseButtonDown);
        EXPECT_EQ(events[0].button, ours[i]);
        EXPECT_EQ(events[0].x, 10);
        // No button has been released yet, so the count climbs from 1 to 5.
        EXPECT_EQ(window->CaptureCount(), static_cast<int32_t>(i + 1));
    }
    for (size_t i = 0; i < std::size(sdlButtons); ++i) {
        Push(Button(false, sdlButtons[i], 11, 21));
        events = Drain();
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].type, WindowEventType::MouseButtonUp);
        EXPECT_EQ(events[0].button, ours[i]);
    }
    EXPECT_EQ(window->CaptureCount(), 0);
    // A release whose press was never seen leaves the count at 0.
    Push(Button(false, SDL_BUTTON_LEFT, 0, 0));
    Drain();
    EXPECT_EQ(window->CaptureCount(), 0);

    struct Wheel {
        int y;
        Uint32 direction;
        int32_t expected;  // 0: no event
    };
    // The size of a step is lost and its sign kept: 3 becomes 1. A flipped wheel reverses the
    // sign, so 2 becomes -1.
    const Wheel wheels[] = {{3, SDL_MOUSEWHEEL_NORMAL, 1},
                            {-1, SDL_MOUSEWHEEL_NORMAL, -1},
                            {2, SDL_MOUSEWHEEL_FLIPPED, -1},
                            {0, SDL_MOUSEWHEEL_NORMAL, 0}};
    for (const Wheel& w : wheels) {
        SDL_Event e{};
        e.type = SDL_MOUSEWHEEL;
        e.wheel.y = w.y;
        // Sideways movement is set in all four cases, so the last one shows that it makes no event
        // without a vertical part.
        e.wheel.x = 1;
        e.wheel.direction = w.direction;
        Push(e);
        events = Drain();
        ASSERT_EQ(events.size(), w.expected ? 1u : 0u) << w.y;
        if (w.expected) {
            EXPECT_EQ(events[0].wheel, w.expected);
        }
    }
}

TEST_F(WindowTest, FocusSizeAndClose) {
    EXPECT_TRUE(window->HasFocus());
    Push(WindowEventOf(SDL_WINDOWEVENT_FOCUS_LOST));
    std::vector<WindowEvent> events = Drain();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, WindowEventType::FocusLost);
    // Drained first, so that the window has seen the event before it is asked about its focus.
    EXPECT_FALSE(window->HasFocus());
    Push(WindowEventOf(SDL_WINDOWEVENT_FOCUS_GAINED));
    Drain();
    EXPECT_TRUE(window->HasFocus());

    Push(WindowEventOf(SDL_WINDOWEVENT_SIZE_CHANGED, 800, 600));
    Push(WindowEventOf(SDL_WINDOWEVENT_SIZE_CHANGED, 0, 600));  // minimised to nothing
    events = Drain();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].type, WindowEventType::Resized);
    EXPECT_EQ(events[0].x, 800);
    EXPECT_EQ(events[0].y, 600);
    // One side of 0 is enough to turn both into -1; the 600 is not passed on.
    EXPECT_EQ(events[1].x, -1);
    EXPECT_EQ(events[1].y, -1);

    // Another window's events are not this window's.
    Push(WindowEventOf(SDL_WINDOWEVENT_FOCUS_LOST, 0, 0, 0xBEEF));
    EXPECT_TRUE(Drain().empty());
    EXPECT_TRUE(window->HasFocus());

    Push(WindowEventOf(SDL_WINDOWEVENT_CLOSE));
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    Push(quit);
    events = Drain();
    // Closing the window and quitting the application are reported separately, not merged into one
    // request.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].type, WindowEventType::CloseRequested);
    EXPECT_EQ(events[1].type, WindowEventType::CloseRequested);

    // The real size follows SetClientSize; the handle is the system's window.
    window->SetClientSize(400, 300);
    int32_t w = 0, h = 0;
    window->GetClientSize(&w, &h);
    EXPECT_EQ(w, 400);
    EXPECT_EQ(h, 300);
    // SDL_GetWindowID gives 0 for anything that is not a live SDL window.
    EXPECT_EQ(SDL_GetWindowID(static_cast<SDL_Window*>(window->NativeHandle())) != 0, true);
    // This relies on the environment naming no other driver, since SetUp keeps one that is already
    // set.
    EXPECT_STREQ(Platform_VideoDriver(), "offscreen");
    EXPECT_TRUE(Platform_VideoIsHeadless());
}

// Pump hands every waiting event to the handler, in order, with the handler's own argument, and
// says how many; with nothing waiting it calls nothing.
TEST_F(WindowTest, PumpHandsOverEveryWaitingEventInOrder) {
    // The handler captures nothing, so what it records has to reach it through the user argument.
    struct Seen {
        std::vector<WindowEventType> types;
        std::vector<int32_t> xs;
    } seen;
    const auto record = [](const WindowEvent& e, void* user) {
        auto* s = static_cast<Seen*>(user);
        s->types.push_back(e.type);
        s->xs.push_back(e.x);
    };
    EXPECT_EQ(window->Pump(record, &seen), 0);
    EXPECT_TRUE(seen.types.empty());
    Push(Button(true, SDL_BUTTON_LEFT, 5, 6));
    Push(WindowEventOf(SDL_WINDOWEVENT_SIZE_CHANGED, 640, 480));
    Push(Button(false, SDL_BUTTON_LEFT, 7, 8));
    EXPECT_EQ(window->Pump(record, &seen), 3);
    EXPECT_EQ(seen.types, (std::vector<WindowEventType>{WindowEventType::MouseButtonDown, WindowEventType::Resized,
                                                        WindowEventType::MouseButtonUp}));
    // For a size change x is the new width, hence 640 between the two pointer positions.
    EXPECT_EQ(seen.xs, (std::vector<int32_t>{5, 640, 7}));
    EXPECT_EQ(window->Pump(record, &seen), 0);
    EXPECT_EQ(seen.types.size(), 3u);
}

TEST(WindowCreate, RejectsEmptySizes) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    // One bad side is enough, whether 0 or negative, and the caller gets a reason along with the
    // null window.
    for (const auto& size : {std::pair{0, 100}, std::pair{100, -1}}) {
        WindowDesc desc;
        desc.width = size.first;
        desc.height = size.second;
        std::string error;
        EXPECT_FALSE(Window_CreatePlatform(desc, &error));
        EXPECT_FALSE(error.empty());
    }
}

TEST(Clipboard, RoundTripsUnicodeAndEmpties) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    ASSERT_TRUE(Clipboard_SetText("Grüße, 世界 \xF0\x9F\x98\x80"));
    EXPECT_TRUE(Clipboard_HasText());
    EXPECT_EQ(Clipboard_GetText(), "Grüße, 世界 \xF0\x9F\x98\x80");
    // Setting empty text counts as success, yet afterwards the clipboard reports that it holds no
    // text.
    ASSERT_TRUE(Clipboard_SetText(""));
    EXPECT_FALSE(Clipboard_HasText());
    EXPECT_EQ(Clipboard_GetText(), "");
}

TEST(Dialogs, MessageBoxWithoutDisplayWritesToStandardError) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    testing::internal::CaptureStderr();
    EXPECT_EQ(Dialog_MessageBox("My Game", "Unable to find game!!: data.win"), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "My Game: Unable to find game!!: data.win\n");

    // Static, so that the hook can reach it without a capture.
    static std::string seen;
    Dialog_SetMessageBoxHook([](const char* caption, const char* text) {
        seen = std::string(caption) + "|" + text;
        return 1;
    });
    Dialog_MessageBox("c", "t");
    // The hook outlives this test unless it is removed, and later message boxes would still go to
    // it.
    Dialog_SetMessageBoxHook(nullptr);
    EXPECT_EQ(seen, "c|t");
}

}  // namespace
