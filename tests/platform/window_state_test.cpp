// The window's own state on the off-screen driver, read back from the system after each change:
// the flags it is made with (borders among them), position, full screen, title, size and size
// limits, the cursor, the displays; and the counted video system, whose queries answer nothing
// once its last user has gone.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/dialogs.h"
#include "platform/window.h"

// Named, not anonymous: the unity build puts this file beside others whose helpers share names.
namespace window_state_test {

std::unique_ptr<PlatformWindow> Make(uint32_t flags, int32_t width = 200, int32_t height = 150) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    WindowDesc desc;
    desc.width = width;
    desc.height = height;
    desc.title = "state test";
    desc.flags = flags;
    std::string error;
    std::unique_ptr<PlatformWindow> window = Window_CreatePlatform(desc, &error);
    EXPECT_NE(window, nullptr) << error;
    return window;
}

Uint32 Flags(const PlatformWindow& window) {
    return SDL_GetWindowFlags(static_cast<SDL_Window*>(window.NativeHandle()));
}

TEST(WindowState, TheCreationFlagsReachTheSystemWindow) {
    const struct {
        uint32_t flags;
        Uint32 set;
        Uint32 clear;
    } cases[] = {
        {0, SDL_WINDOW_SHOWN, SDL_WINDOW_RESIZABLE | SDL_WINDOW_BORDERLESS | SDL_WINDOW_HIDDEN | SDL_WINDOW_FULLSCREEN},
        {WINDOW_RESIZABLE, SDL_WINDOW_RESIZABLE | SDL_WINDOW_SHOWN, SDL_WINDOW_BORDERLESS},
        {WINDOW_BORDERLESS, SDL_WINDOW_BORDERLESS, SDL_WINDOW_RESIZABLE},
        {WINDOW_HIDDEN, SDL_WINDOW_HIDDEN, SDL_WINDOW_SHOWN},
        {WINDOW_FULLSCREEN, SDL_WINDOW_FULLSCREEN_DESKTOP, 0},
    };
    for (const auto& c : cases) {
        std::unique_ptr<PlatformWindow> window = Make(c.flags);
        ASSERT_NE(window, nullptr);
        const Uint32 flags = Flags(*window);
        EXPECT_EQ(flags & c.set, c.set) << c.flags;
        EXPECT_EQ(flags & c.clear, 0u) << c.flags;
        EXPECT_EQ(window->IsBordered(), (c.flags & WINDOW_BORDERLESS) == 0) << c.flags;
        EXPECT_EQ(window->IsFullscreen(), (c.flags & WINDOW_FULLSCREEN) != 0) << c.flags;
        EXPECT_STREQ(SDL_GetWindowTitle(static_cast<SDL_Window*>(window->NativeHandle())), "state test");
    }
    // The smallest window there is.
    std::unique_ptr<PlatformWindow> dot = Make(0, 1, 1);
    ASSERT_NE(dot, nullptr);
    int32_t w = 0, h = 0;
    dot->GetClientSize(&w, &h);
    EXPECT_EQ(w, 1);
    EXPECT_EQ(h, 1);
}

TEST(WindowState, ChangesReadBackFromTheSystem) {
    std::unique_ptr<PlatformWindow> window = Make(WINDOW_RESIZABLE);
    ASSERT_NE(window, nullptr);
    SDL_Window* sdl = static_cast<SDL_Window*>(window->NativeHandle());

    for (const auto& [x, y] : {std::pair{37, 41}, std::pair{-20, 300}, std::pair{0, 0}}) {
        window->SetPosition(x, y);
        int32_t px = 99, py = 99;
        window->GetPosition(&px, &py);
        EXPECT_EQ(px, x);
        EXPECT_EQ(py, y);
    }
    for (const bool on : {true, false}) {
        EXPECT_TRUE(window->SetFullscreen(on));
        EXPECT_EQ(window->IsFullscreen(), on);
    }
    window->SetTitle("a new title");
    EXPECT_STREQ(SDL_GetWindowTitle(sdl), "a new title");
    window->SetTitle(nullptr);
    EXPECT_STREQ(SDL_GetWindowTitle(sdl), "");

    // Sizes with a side of 0 or below are not taken.
    const struct {
        int32_t w, h, readW, readH;
    } sizes[] = {{300, 200, 300, 200}, {0, 120, 300, 200}, {120, 0, 300, 200}, {-5, -5, 300, 200}, {1, 1, 1, 1}};
    for (const auto& s : sizes) {
        window->SetClientSize(s.w, s.h);
        int32_t w = 0, h = 0;
        window->GetClientSize(&w, &h);
        EXPECT_EQ(w, s.readW) << s.w << "x" << s.h;
        EXPECT_EQ(h, s.readH) << s.w << "x" << s.h;
    }

    // Size limits: each side given is taken; an unset minimum is 1, an unset maximum none; a
    // maximum below the minimum on either side drops both maximums.
    constexpr int kNone = 1 << 16;
    const struct {
        int32_t minW, minH, maxW, maxH;
        int readMinW, readMinH, readMaxW, readMaxH;
    } limits[] = {
        {100, 80, 640, 480, 100, 80, 640, 480},
        {0, 50, 0, 90, 1, 50, kNone, 90},
        {70, 0, 90, 0, 70, 1, 90, kNone},
        {-3, -3, -3, -3, 1, 1, kNone, kNone},
        {1, 1, 1, 1, 1, 1, 1, 1},
        {200, 10, 199, 500, 200, 10, kNone, kNone},
        {10, 200, 500, 199, 10, 200, kNone, kNone},
        {50, 60, 50, 60, 50, 60, 50, 60},
    };
    for (const auto& l : limits) {
        window->SetSizeLimits(l.minW, l.minH, l.maxW, l.maxH);
        int w = 0, h = 0;
        SDL_GetWindowMinimumSize(sdl, &w, &h);
        EXPECT_EQ(w, l.readMinW) << l.minW << " " << l.minH << " " << l.maxW << " " << l.maxH;
        EXPECT_EQ(h, l.readMinH) << l.minW << " " << l.minH << " " << l.maxW << " " << l.maxH;
        SDL_GetWindowMaximumSize(sdl, &w, &h);
        EXPECT_EQ(w, l.readMaxW) << l.minW << " " << l.minH << " " << l.maxW << " " << l.maxH;
        EXPECT_EQ(h, l.readMaxH) << l.minW << " " << l.minH << " " << l.maxW << " " << l.maxH;
    }
    window->SetSizeLimits(0, 0, 0, 0);

    // Centred on the display; the cursor moved to a client position arrives as a move there.
    window->SetClientSize(200, 150);
    window->SetPosition(0, 0);
    window->Centre();
    SDL_Rect bounds;
    ASSERT_EQ(SDL_GetDisplayBounds(0, &bounds), 0);
    int32_t cx = 0, cy = 0;
    window->GetPosition(&cx, &cy);
    EXPECT_EQ(cx, bounds.x + (bounds.w - 200) / 2);
    EXPECT_EQ(cy, bounds.y + (bounds.h - 150) / 2);
    WindowEvent e;
    while (window->PollEvent(&e)) {
    }
    window->WarpMouse(12, 34);
    ASSERT_TRUE(window->PollEvent(&e));
    EXPECT_EQ(e.type, WindowEventType::MouseMove);
    EXPECT_EQ(e.x, 12);
    EXPECT_EQ(e.y, 34);
    // A button beyond the five has no number here: no event.
    for (const bool down : {true, false}) {
        SDL_Event button{};
        button.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        button.button.button = 7;
        ASSERT_EQ(SDL_PushEvent(&button), 1);
        EXPECT_FALSE(window->PollEvent(&e)) << down;
        EXPECT_EQ(window->CaptureCount(), 0);
    }

    window->Minimise();
    window->Restore();
    window->BringToFront();
    EXPECT_NE(Flags(*window) & SDL_WINDOW_SHOWN, 0u);
    EXPECT_EQ(Flags(*window) & SDL_WINDOW_ALWAYS_ON_TOP, 0u) << "left on top";
    EXPECT_EQ(window->FrameHeight(), 0) << "no frame off-screen";
    EXPECT_EQ(window->RefreshRate(), 0.0f) << "the off-screen display has no refresh rate";
}

// Every cursor is the one asked for and shown; only None hides it. A window closing with the
// cursor hidden shows it again.
TEST(WindowState, EveryCursorIsShownButNone) {
    std::unique_ptr<PlatformWindow> window = Make(0);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->Cursor(), WindowCursor::Arrow);
    for (int c = static_cast<int>(WindowCursor::SizeAll); c >= 0; --c) {
        const auto cursor = static_cast<WindowCursor>(c);
        window->SetCursor(cursor);
        EXPECT_EQ(window->Cursor(), cursor) << c;
        EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), cursor == WindowCursor::None ? SDL_DISABLE : SDL_ENABLE) << c;
        window->SetCursor(cursor);  // the second time from what was made the first
        EXPECT_EQ(window->Cursor(), cursor) << c;
    }
    ASSERT_EQ(window->Cursor(), WindowCursor::None);
    window.reset();
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
}

// The displays while the video system runs, in the caller's room only.
TEST(WindowState, TheDisplaysWhileVideoRuns) {
    std::unique_ptr<PlatformWindow> window = Make(0);
    ASSERT_NE(window, nullptr);
    PlatformRect rects[4];
    const int32_t count = Platform_DisplayRects(rects, 4);
    ASSERT_GE(count, 1);
    EXPECT_EQ(count, SDL_GetNumVideoDisplays());
    SDL_Rect bounds;
    ASSERT_EQ(SDL_GetDisplayBounds(0, &bounds), 0);
    EXPECT_EQ(rects[0].left, bounds.x);
    EXPECT_EQ(rects[0].top, bounds.y);
    EXPECT_EQ(rects[0].right, bounds.x + bounds.w);
    EXPECT_EQ(rects[0].bottom, bounds.y + bounds.h);
    PlatformRect one[1];
    EXPECT_EQ(Platform_DisplayRects(one, 1), 1);
    EXPECT_EQ(Platform_DisplayRects(one, 0), 0);
    int32_t w = 0, h = 0;
    ASSERT_TRUE(Platform_ScreenSize(&w, &h));
    EXPECT_EQ(w, bounds.w);
    EXPECT_EQ(h, bounds.h);
    int32_t x = -1, y = -1;
    EXPECT_TRUE(Platform_GlobalMouse(&x, &y));
    Platform_WarpMouseGlobal(10, 10);
    float dx = -1.0f, dy = -1.0f;
    EXPECT_FALSE(Platform_DisplayDpi(&dx, &dy)) << "the off-screen driver knows no DPI";
    EXPECT_EQ(dx, -1.0f);
}

// Text becomes one character per code point from the space up, each with its own UTF-8 bytes:
// DEL and the controls below the space are no text, nor are stray, cut or unknown lead bytes.
TEST(WindowState, TextBecomesOneCharacterPerPrintableCodePoint) {
    std::unique_ptr<PlatformWindow> window = Make(0);
    ASSERT_NE(window, nullptr);
    WindowEvent e;
    while (window->PollEvent(&e)) {
    }
    const struct {
        const char* text;
        std::vector<uint32_t> characters;
    } cases[] = {
        {" ~}", {0x20, 0x7E, 0x7D}},
        {"\x7F\x1F\x01x", {'x'}},
        {"\xC2\xA0\xDF\xBF", {0xA0, 0x7FF}},                    // two-byte forms, first and last
        {"\xE0\xA4\x85\xEF\xBF\xBD", {0x905, 0xFFFD}},        // three-byte forms
        {"\xF4\x8F\xBF\xBF", {0x10FFFF}},                       // four bytes
        {"\xC3(", {'('}},                                         // a cut sequence: its next byte counts
        {"\xE2\x82", {}},                                        // cut at the end
        {"\x80\xBFk\xF8\xFEm", {'k', 'm'}},                      // continuation bytes and unknown leads
        {"\xC2\x80", {0x80}},                                    // a C1 control passes as text
    };
    for (const auto& c : cases) {
        SDL_Event text{};
        text.type = SDL_TEXTINPUT;
        std::snprintf(text.text.text, sizeof text.text.text, "%s", c.text);
        ASSERT_EQ(SDL_PushEvent(&text), 1);
        std::vector<uint32_t> got;
        std::string bytes;
        while (window->PollEvent(&e)) {
            ASSERT_EQ(e.type, WindowEventType::Character);
            got.push_back(e.character);
            bytes += e.text;
        }
        EXPECT_EQ(got, c.characters) << c.text;
        // Each character carries exactly the bytes it was decoded from.
        std::string expected;
        for (uint32_t code : c.characters) {
            if (code < 0x80) {
                expected += static_cast<char>(code);
            } else if (code < 0x800) {
                expected += static_cast<char>(0xC0 | (code >> 6));
                expected += static_cast<char>(0x80 | (code & 0x3F));
            } else if (code < 0x10000) {
                expected += static_cast<char>(0xE0 | (code >> 12));
                expected += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
                expected += static_cast<char>(0x80 | (code & 0x3F));
            } else {
                expected += static_cast<char>(0xF0 | (code >> 18));
                expected += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
                expected += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
                expected += static_cast<char>(0x80 | (code & 0x3F));
            }
        }
        EXPECT_EQ(bytes, expected) << c.text;
    }
}

// A quit is a close request and nothing more, whatever the rest of its bytes hold (SDL's own
// quit events leave them unset).
TEST(WindowState, AQuitIsOnlyACloseRequest) {
    std::unique_ptr<PlatformWindow> window = Make(0);
    ASSERT_NE(window, nullptr);
    WindowEvent e;
    while (window->PollEvent(&e)) {
    }
    SDL_Event quit;
    std::memset(&quit, 0, sizeof quit);
    quit.window.event = SDL_WINDOWEVENT_FOCUS_LOST;  // bytes past the quit event's own
    quit.window.windowID = 0;
    quit.type = SDL_QUIT;
    ASSERT_EQ(SDL_PushEvent(&quit), 1);
    std::vector<WindowEventType> types;
    while (window->PollEvent(&e)) types.push_back(e.type);
    EXPECT_EQ(types, std::vector<WindowEventType>{WindowEventType::CloseRequested});
    EXPECT_TRUE(window->HasFocus());
}

// In a process of its own (the clipboard keeps the video system running once a test used it):
// the start is counted, and after the last quit every query answers nothing.
void ReportVideoUsersAndExit() {
    std::string error;
    const bool first = Platform_VideoInit(&error);
    const bool second = Platform_VideoInit(&error);
    Platform_VideoQuit();
    const std::string running = Platform_VideoDriver();
    Platform_VideoQuit();
    Platform_VideoQuit();  // one too many: harmless
    PlatformRect rects[2];
    int32_t w = 7, h = 7, x = 7, y = 7;
    const int32_t count = Platform_DisplayRects(rects, 2);
    const bool screen = Platform_ScreenSize(&w, &h);
    const bool mouse = Platform_GlobalMouse(&x, &y);
    Platform_WarpMouseGlobal(1, 1);
    std::fprintf(stderr, "%d %d [%s] [%s] %d %d %d %d,%d,%d,%d headless %d up %d\n", first, second, running.c_str(),
                 Platform_VideoDriver(), count, screen, mouse, w, h, x, y, Platform_VideoIsHeadless(),
                 SDL_WasInit(SDL_INIT_VIDEO) != 0);
    std::exit(0);
}

TEST(WindowStateDeathTest, TheLastVideoQuitEndsTheQueries) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(ReportVideoUsersAndExit(), ::testing::ExitedWithCode(0),
                "^1 1 \\[offscreen\\] \\[\\] 0 0 0 7,7,7,7 headless 1 up 0\n$");
}

// In a process of its own, as above: a driver asked for that cannot start is the reason of the
// failure; with no driver asked for and no desktop session, the video system says so in one line
// and runs off-screen.
void ReportStartsAndExit() {
    setenv("SDL_VIDEODRIVER", "zanther_no_such_video", 1);
    std::string error;
    WindowDesc desc;
    desc.width = 32;
    desc.height = 32;
    const bool made = Window_CreatePlatform(desc, &error) != nullptr;
    std::fprintf(stderr, "made %d: %s\n", made, error.c_str());
    unsetenv("SDL_VIDEODRIVER");
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    error.clear();
    const bool started = Platform_VideoInit(&error);
    std::fprintf(stderr, "started %d [%s] on %s\n", started, error.c_str(), Platform_VideoDriver());
    Platform_VideoQuit();
    std::exit(0);
}

TEST(WindowStateDeathTest, StartsWithoutADisplaySayWhy) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(ReportStartsAndExit(), ::testing::ExitedWithCode(0),
                "^made 0: zanther_no_such_video not available\n"
                "No display could be opened \\(no desktop session\\); running under the offscreen video driver\n"
                "started 1 \\[\\] on offscreen\n$");
}

// In a process of its own: with no video system that can start, the clipboard is the
// process's own and still gives back what was put on it.
void ReportPrivateClipboardAndExit() {
    setenv("SDL_VIDEODRIVER", "zanther_no_such_video", 1);
    const bool set = Clipboard_SetText("kept text");
    std::fprintf(stderr, "set %d has %d [%s]\n", set, Clipboard_HasText(), Clipboard_GetText().c_str());
    Clipboard_SetText(nullptr);
    std::fprintf(stderr, "has %d [%s] up %d\n", Clipboard_HasText(), Clipboard_GetText().c_str(),
                 SDL_WasInit(SDL_INIT_VIDEO) != 0);
    std::exit(0);
}

TEST(WindowStateDeathTest, ClipboardWithoutVideoKeepsItsText) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(ReportPrivateClipboardAndExit(), ::testing::ExitedWithCode(0),
                "^set 1 has 1 \\[kept text\\]\nhas 0 \\[\\] up 0\n$");
}

// In a process of its own, with no video system running: a message box and a button box on the
// off-screen driver write to standard error, the button box answers with its fallback, and each
// stops the video system it started for itself.
void ReportBoxesAndExit() {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    const int message = Dialog_MessageBox("Caption", "a message");
    std::fprintf(stderr, "message %d running [%s]\n", message, Platform_VideoDriver());
    const DialogButton buttons[2] = {{3, "Retry", true}, {4, "Abort"}};
    const int pressed = Dialog_ButtonBox("Question", "go on?", buttons, 2, 9);
    std::fprintf(stderr, "pressed %d running [%s]\n", pressed, Platform_VideoDriver());
    std::exit(0);
}

TEST(WindowStateDeathTest, BoxesStopTheVideoSystemTheyStarted) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(ReportBoxesAndExit(), ::testing::ExitedWithCode(0),
                "^Caption: a message\nmessage 1 running \\[\\]\nQuestion: go on\\?\npressed 9 running \\[\\]\n$");
}

}  // namespace window_state_test
