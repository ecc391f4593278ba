// SDL2 back-end of the main window: video start-up with the off-screen fallback, and the
// translation of SDL events into WindowEvents.
#include <SDL.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>

#include "platform/keymap.h"
#include "platform/window.h"

namespace {

// Number of holders of SDL's video subsystem: each successful Platform_VideoInit adds one and
// Platform_VideoQuit takes one away. The screen, display and global mouse functions below treat
// zero as video not running.
int s_videoUsers = 0;

// A variable that exists but is empty counts as unset.
bool EnvSet(const char* name) {
    const char* value = std::getenv(name);
    return value && *value;
}

void UseOffscreen(const char* why) {
    std::fprintf(stderr, "No display could be opened (%s); running under the offscreen video driver\n", why);
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
}

// Owns one SDL window and one hold on the video subsystem. The constructor takes over a window
// that already exists, together with the Platform_VideoInit call made for it, and the destructor
// gives both back. PollEvent feeds raw SDL events to Translate, which may add none, one or several
// WindowEvents to m_queue; most other methods pass straight through to SDL.
class SdlWindow final : public PlatformWindow {
public:
    explicit SdlWindow(SDL_Window* window) : m_window(window), m_id(SDL_GetWindowID(window)) {
        // SDL_TEXTINPUT events arrive only while text input is on, and TranslateText depends on
        // them.
        SDL_StartTextInput();
        SetCursor(WindowCursor::Arrow);
    }
    ~SdlWindow() override {
        // Mouse capture and cursor state belong to the process rather than the window, so they are
        // put back first. The default cursor is selected before the cached ones are freed, so that
        // none is freed while in use. Video is released last because destroying the window still
        // needs it.
        if (m_captures > 0) SDL_CaptureMouse(SDL_FALSE);
        if (m_cursor == WindowCursor::None) SDL_ShowCursor(SDL_ENABLE);
        SDL_SetCursor(SDL_GetDefaultCursor());
        for (SDL_Cursor* cursor : m_cursors)
            if (cursor) SDL_FreeCursor(cursor);
        SDL_DestroyWindow(m_window);
        Platform_VideoQuit();
    }
    SdlWindow(const SdlWindow&) = delete;
    SdlWindow& operator=(const SdlWindow&) = delete;

    // SDL is polled only while m_queue is empty, and until some event has been queued. Alt+Return,
    // for example, queues KeyDown and then FullscreenToggle: this call returns the first, and the
    // next call returns the second without asking SDL. On false *event is left unchanged.
    bool PollEvent(WindowEvent* event) override {
        SDL_Event raw;
        while (m_queue.empty() && SDL_PollEvent(&raw)) Translate(raw);
        if (m_queue.empty()) return false;
        *event = m_queue.front();
        m_queue.pop_front();
        return true;
    }

    void GetClientSize(int32_t* width, int32_t* height) const override {
        int w = 0, h = 0;
        SDL_GetWindowSize(m_window, &w, &h);
        *width = w;
        *height = h;
    }
    void SetClientSize(int32_t width, int32_t height) override {
        if (width > 0 && height > 0) SDL_SetWindowSize(m_window, width, height);
    }
    void SetTitle(const char* title) override { SDL_SetWindowTitle(m_window, title ? title : ""); }
    bool SetFullscreen(bool on) override {
        return SDL_SetWindowFullscreen(m_window, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) == 0;
    }
    // The system's own state: a window manager may take the window out of full screen.
    bool IsFullscreen() const override {
        return (SDL_GetWindowFlags(m_window) & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_FULLSCREEN_DESKTOP)) != 0;
    }
    bool HasFocus() const override { return m_focus; }
    int32_t CaptureCount() const override { return m_captures; }

    // System cursors are made on first use and kept until the destructor. m_cursorMade records the
    // attempt rather than its success, so an unsupported shape is tried once and from then on uses
    // the default cursor. None only hides the pointer, and choosing a shape later shows it again.
    void SetCursor(WindowCursor cursor) override {
        m_cursor = cursor;
        if (cursor == WindowCursor::None) {
            SDL_ShowCursor(SDL_DISABLE);
            return;
        }
        const size_t index = static_cast<size_t>(cursor);
        if (!m_cursorMade[index]) {
            m_cursorMade[index] = true;
            m_cursors[index] = SDL_CreateSystemCursor(SystemCursor(cursor));  // null where unsupported
        }
        SDL_SetCursor(m_cursors[index] ? m_cursors[index] : SDL_GetDefaultCursor());
        SDL_ShowCursor(SDL_ENABLE);
    }
    WindowCursor Cursor() const override { return m_cursor; }

    void SetSizeLimits(int32_t minWidth, int32_t minHeight, int32_t maxWidth, int32_t maxHeight) override {
        // The system wants both sides of a limit; an unset side takes no part.
        constexpr int32_t kNoMaximum = 1 << 16;
        const int32_t minW = minWidth > 0 ? minWidth : 1;
        const int32_t minH = minHeight > 0 ? minHeight : 1;
        const int32_t maxW = maxWidth > 0 ? maxWidth : kNoMaximum;
        const int32_t maxH = maxHeight > 0 ? maxHeight : kNoMaximum;
        SDL_SetWindowMaximumSize(m_window, kNoMaximum, kNoMaximum);  // so that any minimum is accepted
        SDL_SetWindowMinimumSize(m_window, minW, minH);
        // A maximum below the minimum on either axis drops the whole maximum: a minimum of 800 by
        // 600 with a maximum of 640 by 900 leaves both maxima at 65536.
        if (maxW >= minW && maxH >= minH) SDL_SetWindowMaximumSize(m_window, maxW, maxH);
    }
    int32_t FrameHeight() const override {
        int top = 0, left = 0, bottom = 0, right = 0;
        if (SDL_GetWindowBordersSize(m_window, &top, &left, &bottom, &right) != 0) return 0;
        return top + bottom > 0 ? top + bottom : 0;
    }
    float RefreshRate() const override {
        SDL_DisplayMode mode;
        const int display = SDL_GetWindowDisplayIndex(m_window);
        if (display < 0 || SDL_GetCurrentDisplayMode(display, &mode) != 0) return 0.0f;
        return mode.refresh_rate > 0 ? static_cast<float>(mode.refresh_rate) : 0.0f;
    }
    void Centre() override { SDL_SetWindowPosition(m_window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED); }
    void Minimise() override { SDL_MinimizeWindow(m_window); }
    void Restore() override { SDL_RestoreWindow(m_window); }
    void BringToFront() override {
        SDL_ShowWindow(m_window);
        SDL_RaiseWindow(m_window);
        // Briefly on top, then back, so that window managers that ignore a plain raise still
        // bring it forward.
        SDL_SetWindowAlwaysOnTop(m_window, SDL_FALSE);
        SDL_SetWindowAlwaysOnTop(m_window, SDL_TRUE);
        SDL_SetWindowAlwaysOnTop(m_window, SDL_FALSE);
        SDL_ShowWindow(m_window);
    }
    void* NativeHandle() const override { return m_window; }

    // The system reports client positions, so no frame arithmetic is needed.
    void GetPosition(int32_t* x, int32_t* y) const override {
        int px = 0, py = 0;
        SDL_GetWindowPosition(m_window, &px, &py);
        *x = px;
        *y = py;
    }
    void SetPosition(int32_t x, int32_t y) override { SDL_SetWindowPosition(m_window, x, y); }
    void SetBordered(bool on) override { SDL_SetWindowBordered(m_window, on ? SDL_TRUE : SDL_FALSE); }
    bool IsBordered() const override { return (SDL_GetWindowFlags(m_window) & SDL_WINDOW_BORDERLESS) == 0; }
    void WarpMouse(int32_t x, int32_t y) override { SDL_WarpMouseInWindow(m_window, x, y); }

private:
    // Events of another window are not ours; synthetic events carry window id 0.
    bool Ours(Uint32 windowId) const { return windowId == 0 || windowId == m_id; }

    // Appends a zeroed event, so translators set only the fields their event type uses. The
    // reference stays valid while further events are appended, because a deque does not move its
    // elements when it grows at an end. It dies when PollEvent removes the event.
    WindowEvent& Push(WindowEventType type) {
        WindowEvent& e = m_queue.emplace_back();
        std::memset(&e, 0, sizeof e);
        e.type = type;
        return e;
    }

    void PushCharacter(uint32_t codePoint, const char* utf8, size_t length) {
        WindowEvent& e = Push(WindowEventType::Character);
        e.character = codePoint;
        // Push zeroed the event, so copying at most one byte less than the buffer holds leaves the
        // text terminated.
        std::memcpy(e.text, utf8, length < sizeof e.text ? length : sizeof e.text - 1);
    }
    static SDL_SystemCursor SystemCursor(WindowCursor cursor) {
        switch (cursor) {
            case WindowCursor::Cross: return SDL_SYSTEM_CURSOR_CROSSHAIR;
            case WindowCursor::IBeam: return SDL_SYSTEM_CURSOR_IBEAM;
            case WindowCursor::SizeNESW: return SDL_SYSTEM_CURSOR_SIZENESW;
            case WindowCursor::SizeNS: return SDL_SYSTEM_CURSOR_SIZENS;
            case WindowCursor::SizeNWSE: return SDL_SYSTEM_CURSOR_SIZENWSE;
            case WindowCursor::SizeWE: return SDL_SYSTEM_CURSOR_SIZEWE;
            case WindowCursor::Wait: return SDL_SYSTEM_CURSOR_WAIT;
            case WindowCursor::Hand: return SDL_SYSTEM_CURSOR_HAND;
            case WindowCursor::No: return SDL_SYSTEM_CURSOR_NO;
            case WindowCursor::AppStarting: return SDL_SYSTEM_CURSOR_WAITARROW;
            case WindowCursor::SizeAll: return SDL_SYSTEM_CURSOR_SIZEALL;
            default: return SDL_SYSTEM_CURSOR_ARROW;  // arrow, up arrow, help
        }
    }

    // Ctrl or Alt alone make no text there; AltGr (or Ctrl+Alt) types the layout's characters.
    static bool TextBlocked(Uint16 mod) {
        if (mod & KMOD_MODE) return false;
        const bool ctrl = (mod & KMOD_CTRL) != 0;
        const bool alt = (mod & KMOD_ALT) != 0;
        // Ctrl+A or Alt+A is blocked because exactly one of the two is down. With both or neither
        // down the values are equal and the text passes.
        return ctrl != alt;
    }

    void PushControlCharacter(uint32_t code) {
        const char c = static_cast<char>(code);
        PushCharacter(code, &c, 1);
    }

    // Queues the key event first and whatever follows from it afterwards, so a reader sees KeyDown
    // before its control character. A key without a mapping queues nothing but still updates
    // m_mod, which TranslateText needs because SDL's text events carry no modifiers.
    void TranslateKey(const SDL_KeyboardEvent& key, bool down) {
        const Uint16 mod = key.keysym.mod;
        m_mod = mod;  // the state the text of this key is typed under
        const int32_t vk = Keymap_Translate(key.keysym.scancode, key.keysym.sym, (mod & KMOD_NUM) != 0);
        if (vk == 0) return;
        const bool alt = (mod & KMOD_ALT) != 0;
        const bool ctrl = (mod & KMOD_CTRL) != 0;
        // Alt+F4 closes the window instead of reaching the game as a key.
        if (vk == VK_CODE_F4 && alt) {
            if (down && !key.repeat) Push(WindowEventType::CloseRequested);
            return;
        }
        WindowEvent& e = Push(down ? WindowEventType::KeyDown : WindowEventType::KeyUp);
        e.key = Keymap_GenericModifier(vk);
        e.sideKey = e.key != vk ? vk : 0;
        e.modifiers = ((mod & KMOD_SHIFT) ? uint32_t{KEY_MOD_SHIFT} : 0u) | (alt ? uint32_t{KEY_MOD_ALT} : 0u) |
                      (ctrl ? uint32_t{KEY_MOD_CTRL} : 0u);
        e.repeat = down && key.repeat != 0;
        e.extended = Keymap_IsExtended(key.keysym.scancode);
        if (!down) return;
        if (alt) {
            // Repeats are left out so that holding Alt+Return does not flip full screen back and
            // forth. This only queues a request; the window's state is not changed here.
            if (vk == VK_CODE_RETURN && !key.repeat) Push(WindowEventType::FullscreenToggle);
            return;  // Alt combinations give no characters
        }
        // Control characters, which text input does not deliver.
        const uint32_t control = Keymap_ControlCharacter(vk, ctrl, (mod & KMOD_SHIFT) != 0);
        if (control) PushControlCharacter(control);
    }

    // One Character event per code point of the UTF-8 text; malformed bytes are skipped.
    void TranslateText(const char* text) {
        if (TextBlocked(m_mod)) return;
        const auto* p = reinterpret_cast<const unsigned char*>(text);
        while (*p) {
            const unsigned char lead = *p;
            // The high bits of the lead byte give the sequence length, and a stray continuation
            // byte gives 0. For the bytes 0xC3 0xA9, 0xC3 >> 5 is 6, so the length is 2; the mask
            // 0x7F >> 2 keeps 3 of the lead, and (3 << 6) | 0x29 gives code point 0xE9.
            size_t length = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 0;
            if (length == 0) {
                ++p;
                continue;
            }
            uint32_t code = length == 1 ? lead : lead & (0x7Fu >> length);
            size_t i = 1;
            // The terminating zero is not a continuation byte, so a sequence cut short by the end
            // of the text stops here without reading past it.
            for (; i < length && (p[i] & 0xC0) == 0x80; ++i) code = (code << 6) | (p[i] & 0x3Fu);
            // Control codes are dropped because TranslateKey queues them from the key itself;
            // letting them through here as well could deliver one twice.
            if (i == length && code >= 0x20 && code != 0x7F) PushCharacter(code, reinterpret_cast<const char*>(p), length);
            p += i;
        }
    }

    static int32_t Button(Uint8 sdlButton) {
        switch (sdlButton) {
            case SDL_BUTTON_LEFT: return 1;
            case SDL_BUTTON_RIGHT: return 2;
            case SDL_BUTTON_MIDDLE: return 3;
            case SDL_BUTTON_X1: return 4;
            case SDL_BUTTON_X2: return 5;
            default: return 0;
        }
    }

    // m_captures counts held buttons. Left down, right down, left up, right up takes it through 1,
    // 2, 1, 0, so capture starts with the first press and ends with the last release. A release
    // whose press was not seen leaves the count at 0 but is still queued. Buttons that Button
    // cannot map are ignored on press and release alike, which keeps the count balanced.
    void TranslateButton(const SDL_MouseButtonEvent& b, bool down) {
        const int32_t button = Button(b.button);
        if (button == 0) return;
        // Keep the mouse while a button is held so the release is seen outside the window too.
        if (down) {
            if (++m_captures == 1) SDL_CaptureMouse(SDL_TRUE);
        } else if (m_captures <= 1) {
            if (m_captures == 1) SDL_CaptureMouse(SDL_FALSE);
            m_captures = 0;
        } else {
            --m_captures;
        }
        WindowEvent& e = Push(down ? WindowEventType::MouseButtonDown : WindowEventType::MouseButtonUp);
        e.button = button;
        e.x = b.x;
        e.y = b.y;
    }

    void TranslateTouch(const SDL_TouchFingerEvent& f, WindowEventType type) {
        if (f.touchId == SDL_MOUSE_TOUCHID) return;  // made from the mouse, which reports itself
        // Finger positions come normalised to the window, 0 at the first pixel, 1 at the last.
        int w = 0, h = 0;
        SDL_GetWindowSize(m_window, &w, &h);
        WindowEvent& e = Push(type);
        e.pointer = f.fingerId;
        // With a width of 800 the factor is 799: 0 gives 0, 0.5 gives 399.5, which rounds to 400,
        // and 1 gives 799. A width of 0 or 1 puts the touch at 0.
        e.x = static_cast<int32_t>(std::lround(f.x * static_cast<float>(w > 1 ? w - 1 : 0)));
        e.y = static_cast<int32_t>(std::lround(f.y * static_cast<float>(h > 1 ? h - 1 : 0)));
    }

    void TranslateWindowEvent(const SDL_WindowEvent& w) {
        switch (w.event) {
            case SDL_WINDOWEVENT_FOCUS_GAINED:
                m_focus = true;
                m_mod = static_cast<Uint16>(SDL_GetModState());  // keys may have changed meanwhile
                Push(WindowEventType::FocusGained);
                break;
            case SDL_WINDOWEVENT_FOCUS_LOST:
                m_focus = false;
                Push(WindowEventType::FocusLost);
                break;
            case SDL_WINDOWEVENT_SIZE_CHANGED: {
                WindowEvent& e = Push(WindowEventType::Resized);
                const bool empty = w.data1 <= 0 || w.data2 <= 0;
                // One side without extent turns both into -1, so 0 by 600 is reported as -1 by -1
                // rather than as a half-valid size.
                e.x = empty ? -1 : w.data1;
                e.y = empty ? -1 : w.data2;
                break;
            }
            case SDL_WINDOWEVENT_CLOSE: Push(WindowEventType::CloseRequested); break;
            default: break;
        }
    }

    void Translate(const SDL_Event& raw) {
        switch (raw.type) {
            case SDL_QUIT: Push(WindowEventType::CloseRequested); break;
            case SDL_WINDOWEVENT:
                if (Ours(raw.window.windowID)) TranslateWindowEvent(raw.window);
                break;
            case SDL_KEYDOWN:
            case SDL_KEYUP:
                if (Ours(raw.key.windowID)) TranslateKey(raw.key, raw.type == SDL_KEYDOWN);
                break;
            case SDL_TEXTINPUT:
                if (Ours(raw.text.windowID)) TranslateText(raw.text.text);
                break;
            case SDL_MOUSEMOTION:
                if (Ours(raw.motion.windowID)) {
                    WindowEvent& e = Push(WindowEventType::MouseMove);
                    e.x = raw.motion.x;
                    e.y = raw.motion.y;
                }
                break;
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP:
                if (Ours(raw.button.windowID)) TranslateButton(raw.button, raw.type == SDL_MOUSEBUTTONDOWN);
                break;
            case SDL_MOUSEWHEEL:
                if (Ours(raw.wheel.windowID)) {
                    Sint32 y = raw.wheel.y;
                    if (raw.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) y = -y;
                    // Only the direction survives: a y of 3 gives 1 and -2 gives -1. Purely
                    // horizontal scrolling queues nothing.
                    if (y != 0) Push(WindowEventType::MouseWheel).wheel = y > 0 ? 1 : -1;
                }
                break;
            case SDL_FINGERDOWN:
            case SDL_FINGERMOTION:
            case SDL_FINGERUP:
                if (Ours(raw.tfinger.windowID))
                    TranslateTouch(raw.tfinger, raw.type == SDL_FINGERDOWN     ? WindowEventType::TouchDown
                                                : raw.type == SDL_FINGERMOTION ? WindowEventType::TouchMove
                                                                               : WindowEventType::TouchUp);
                break;
            default: break;
        }
    }

    SDL_Window* m_window;
    Uint32 m_id;
    std::deque<WindowEvent> m_queue;
    bool m_focus = true;
    int32_t m_captures = 0;
    Uint16 m_mod = KMOD_NONE;  // modifiers of the last key event
    WindowCursor m_cursor = WindowCursor::Arrow;
    // Both arrays are sized by the value of SizeAll. A shape added after it needs this bound
    // raised, or SetCursor would index past their end.
    static constexpr size_t kCursors = static_cast<size_t>(WindowCursor::SizeAll) + 1;
    std::array<SDL_Cursor*, kCursors> m_cursors{};
    std::array<bool, kCursors> m_cursorMade{};
};

}  // namespace

// Starts video for the first caller and only counts the later ones. Without a chosen driver, a
// missing desktop session selects the offscreen driver, and otherwise SDL picks one itself.
// Offscreen is also the last resort when start-up fails, unless the environment named the driver
// or offscreen is what just failed. A failure leaves the count at 0, so no Platform_VideoQuit is
// owed for it.
bool Platform_VideoInit(std::string* error) {
    if (s_videoUsers > 0) {
        ++s_videoUsers;
        return true;
    }
    // Closing the window is a request to the game, never an automatic quit.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    const bool driverChosen = EnvSet("SDL_VIDEODRIVER") || SDL_GetHint(SDL_HINT_VIDEODRIVER);
    if (!driverChosen && !EnvSet("DISPLAY") && !EnvSet("WAYLAND_DISPLAY")) {
        UseOffscreen("no desktop session");
    } else if (!driverChosen && SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) {
        // SDL may settle on a headless driver by itself when every display driver failed.
        const char* name = SDL_GetCurrentVideoDriver();
        if (name && (std::strcmp(name, "offscreen") == 0 || std::strcmp(name, "dummy") == 0)) {
            // Starting a subsystem that already runs would only raise SDL's count and keep the
            // headless driver it settled on. It is shut down first so that the start below picks
            // up the new hint.
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
            UseOffscreen("no display driver could start");
        } else {
            s_videoUsers = 1;
            return true;
        }
    }
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        const std::string reason = SDL_GetError();
        const char* current = SDL_GetHint(SDL_HINT_VIDEODRIVER);
        const bool alreadyOffscreen = current && std::strcmp(current, "offscreen") == 0;
        // A driver set in the environment takes precedence over the hint that UseOffscreen sets,
        // so a second try would meet the same driver and gain nothing.
        if (EnvSet("SDL_VIDEODRIVER") || alreadyOffscreen) {
            if (error) *error = reason;
            return false;
        }
        UseOffscreen(reason.c_str());
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            if (error) *error = SDL_GetError();
            return false;
        }
    }
    s_videoUsers = 1;
    return true;
}

void Platform_VideoQuit() {
    if (s_videoUsers <= 0) return;
    if (--s_videoUsers == 0) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

const char* Platform_VideoDriver() {
    const char* name = s_videoUsers > 0 ? SDL_GetCurrentVideoDriver() : nullptr;
    return name ? name : "";
}

bool Platform_ScreenSize(int32_t* width, int32_t* height) {
    SDL_DisplayMode mode;
    if (s_videoUsers <= 0 || SDL_GetDesktopDisplayMode(0, &mode) != 0 || mode.w <= 0 || mode.h <= 0) return false;
    *width = mode.w;
    *height = mode.h;
    return true;
}

bool Platform_VideoIsHeadless() {
    const char* name = Platform_VideoDriver();
    // When video is not running there is no driver to name, and that counts as headless too, like
    // the two drivers that show nothing.
    return *name == '\0' || std::strcmp(name, "offscreen") == 0 || std::strcmp(name, "dummy") == 0;
}

std::unique_ptr<PlatformWindow> Window_CreatePlatform(const WindowDesc& desc, std::string* error) {
    if (desc.width <= 0 || desc.height <= 0) {
        if (error) *error = "window size must be positive";
        return nullptr;
    }
    // Takes one hold on video for the new window. The failed creation below gives it back;
    // otherwise the SdlWindow destructor does.
    if (!Platform_VideoInit(error)) return nullptr;
    Uint32 flags = 0;
    if (desc.flags & WINDOW_RESIZABLE) flags |= SDL_WINDOW_RESIZABLE;
    if (desc.flags & WINDOW_BORDERLESS) flags |= SDL_WINDOW_BORDERLESS;
    if (desc.flags & WINDOW_FULLSCREEN) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    if (desc.flags & WINDOW_OPENGL) flags |= SDL_WINDOW_OPENGL;
    flags |= (desc.flags & WINDOW_HIDDEN) ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN;
    SDL_Window* window = SDL_CreateWindow(desc.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                          desc.width, desc.height, flags);
    if (!window) {
        if (error) *error = SDL_GetError();
        Platform_VideoQuit();
        return nullptr;
    }
    return std::make_unique<SdlWindow>(window);
}

int32_t Platform_DisplayRects(PlatformRect* out, int32_t capacity) {
    if (s_videoUsers <= 0) return 0;
    const int count = SDL_GetNumVideoDisplays();
    int32_t n = 0;
    for (int i = 0; i < count && n < capacity; ++i) {
        SDL_Rect r;
        if (SDL_GetDisplayBounds(i, &r) != 0) continue;
        // The right and bottom edges lie one past the last pixel: a 1920 by 1080 display placed at
        // 1920, 0 gives 1920, 0, 3840, 1080.
        out[n++] = {r.x, r.y, r.x + r.w, r.y + r.h};
    }
    return n;
}

bool Platform_DisplayDpi(float* x, float* y) {
    float d = 0.0f, h = 0.0f, v = 0.0f;
    // A density of zero counts as unknown even when SDL reports success, so after true both
    // results are positive. On false the outputs are left untouched.
    if (s_videoUsers <= 0 || SDL_GetDisplayDPI(0, &d, &h, &v) != 0 || h <= 0.0f || v <= 0.0f) return false;
    *x = h;
    *y = v;
    return true;
}

bool Platform_GlobalMouse(int32_t* x, int32_t* y) {
    if (s_videoUsers <= 0) return false;
    int px = 0, py = 0;
    SDL_GetGlobalMouseState(&px, &py);
    *x = px;
    *y = py;
    return true;
}

void Platform_WarpMouseGlobal(int32_t x, int32_t y) {
    if (s_videoUsers > 0) SDL_WarpMouseGlobal(x, y);
}
