// The main window and its events: creation, an event pump that translates the system's
// events into the runner's terms (Windows virtual-key codes, mouse buttons 1-5, client
// positions), full-screen switching, and the video system behind it, which falls back to an
// off-screen driver when no display can be opened.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

enum WindowFlags : uint32_t {
    WINDOW_RESIZABLE = 1u << 0,
    WINDOW_BORDERLESS = 1u << 1,
    WINDOW_FULLSCREEN = 1u << 2,
    WINDOW_OPENGL = 1u << 3,  // the window will carry an OpenGL context
    WINDOW_HIDDEN = 1u << 4,
};

struct WindowDesc {
    int32_t width = 640;
    int32_t height = 480;
    std::string title;
    uint32_t flags = 0;
};

enum class WindowEventType : uint8_t {
    KeyDown,
    KeyUp,
    Character,        // one character of text input (character, text)
    MouseMove,        // x, y
    MouseButtonDown,  // button, x, y
    MouseButtonUp,
    MouseWheel,  // wheel: +1 up, -1 down
    FocusGained,
    FocusLost,
    Resized,             // x, y: the new client size; -1, -1 when either side is 0
    CloseRequested,      // the close box, Alt+F4 or a quit request from the system
    FullscreenToggle,    // Alt+Enter: the receiver decides whether switching is allowed
    TouchDown,           // pointer, x, y: a finger touched the window
    TouchMove,
    TouchUp,
};

// The standard cursors; None hides the cursor over the window.
enum class WindowCursor : uint8_t {
    None,
    Arrow,
    Cross,
    IBeam,
    SizeNESW,
    SizeNS,
    SizeNWSE,
    SizeWE,
    UpArrow,
    Wait,
    Hand,
    No,
    AppStarting,
    Help,
    SizeAll,
};

// Modifier bits of key events, as read at the time of the event.
enum : uint32_t {
    KEY_MOD_SHIFT = 1u << 0,
    KEY_MOD_ALT = 1u << 1,
    KEY_MOD_CTRL = 1u << 2,
};

struct WindowEvent {
    WindowEventType type;
    // Keys: the code a key message carries (0x10-0x12 for Shift, Ctrl and Alt) and, for those
    // three, the left/right code (0xA0-0xA5) in sideKey; 0 otherwise. The Alt and Ctrl keys
    // go down and up under both codes; Shift goes down and up as 0x10 only, its sideKey just
    // tells the side. extended: the extended-key bit. Alt+F4 gives no key events: it closes.
    int32_t key;
    int32_t sideKey;
    uint32_t modifiers;
    bool repeat;
    bool extended;
    // Character: the Unicode code point and its UTF-8 form. Backspace, Tab, Enter, Escape and
    // Ctrl combinations arrive as their control characters (Keymap_ControlCharacter); typed
    // text is dropped while Ctrl or Alt alone is held (those combinations type nothing there;
    // AltGr and Ctrl+Alt do).
    uint32_t character;
    char text[8];
    // Mouse: client position (signed), button 1 left, 2 right, 3 middle, 4 and 5 the side
    // buttons; wheel direction. Resized: width and height in x and y. Touch: the client
    // position in x and y and the system's id of the touching finger in pointer.
    int32_t x;
    int32_t y;
    int32_t button;
    int32_t wheel;
    int64_t pointer;
};

class PlatformWindow {
public:
    virtual ~PlatformWindow() = default;

    // Takes the next translated event; false when none is waiting. Reads new system events
    // when its own queue is empty.
    virtual bool PollEvent(WindowEvent* event) = 0;
    // Reads the waiting system events and hands every translated event to handler; returns
    // how many it handed over.
    using Handler = void (*)(const WindowEvent& event, void* user);
    int32_t Pump(Handler handler, void* user) {
        WindowEvent event;
        int32_t count = 0;
        while (PollEvent(&event)) {
            handler(event, user);
            ++count;
        }
        return count;
    }

    virtual void GetClientSize(int32_t* width, int32_t* height) const = 0;
    virtual void SetClientSize(int32_t width, int32_t height) = 0;
    virtual void SetTitle(const char* title) = 0;
    // Switches between full screen (the desktop's mode) and the window; false when the
    // system refused, leaving the state as it was.
    virtual bool SetFullscreen(bool on) = 0;
    virtual bool IsFullscreen() const = 0;
    bool ToggleFullscreen() { return SetFullscreen(!IsFullscreen()); }
    // Whether the keyboard focus is on this window (true from creation until it is lost).
    virtual bool HasFocus() const = 0;
    // Mouse buttons held inside the window; the mouse is captured while it is above 0.
    virtual int32_t CaptureCount() const = 0;
    // The cursor over the window (the standard shapes are made once, on first use; a shape the
    // system lacks shows as the arrow).
    virtual void SetCursor(WindowCursor cursor) = 0;
    virtual WindowCursor Cursor() const = 0;
    // Client-size limits of resizing; 0 leaves that limit unset. A maximum below its minimum
    // is ignored.
    virtual void SetSizeLimits(int32_t minWidth, int32_t minHeight, int32_t maxWidth, int32_t maxHeight) = 0;
    // Height of the frame around the client area (title bar and borders); 0 when unknown.
    virtual int32_t FrameHeight() const = 0;
    // The refresh rate of the display the window is on, in hertz; 0 when it is not known.
    virtual float RefreshRate() const = 0;
    virtual void Centre() = 0;
    virtual void Minimise() = 0;
    virtual void Restore() = 0;
    // Shows the window and brings it to the front above other windows, without moving or
    // resizing it (it is left not always-on-top).
    virtual void BringToFront() = 0;
    // The system's window object (an SDL_Window*), for the graphics layer.
    virtual void* NativeHandle() const = 0;

    // Screen position of the client area's top-left corner, and moving it there.
    virtual void GetPosition(int32_t* x, int32_t* y) const { *x = *y = 0; }
    virtual void SetPosition(int32_t x, int32_t y) { (void)x, (void)y; }
    // The title bar and borders around the client area.
    virtual void SetBordered(bool on) { (void)on; }
    virtual bool IsBordered() const { return true; }
    // Moves the system cursor to a client position.
    virtual void WarpMouse(int32_t x, int32_t y) { (void)x, (void)y; }
};

// A display's rectangle on the desktop (right and bottom exclusive).
struct PlatformRect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
};
// The displays of the desktop in the system's order; empty when the video system is not running.
int32_t Platform_DisplayRects(PlatformRect* out, int32_t capacity);
// Pixels per inch of the primary display; false when the system does not know them.
bool Platform_DisplayDpi(float* x, float* y);
// The cursor in desktop coordinates, and moving it there; false / nothing without a video system.
bool Platform_GlobalMouse(int32_t* x, int32_t* y);
void Platform_WarpMouseGlobal(int32_t x, int32_t y);

// Creates the window (video system started on first use); null with the reason in *error.
std::unique_ptr<PlatformWindow> Window_CreatePlatform(const WindowDesc& desc, std::string* error);

// Starts the video system once per call of Platform_VideoQuit (counted). When no display can
// be opened and no driver was asked for, logs one line and uses the off-screen driver.
bool Platform_VideoInit(std::string* error);
void Platform_VideoQuit();
// The video driver in use ("x11", "wayland", "offscreen", ...); "" when none is running.
const char* Platform_VideoDriver();
// The driver shows nothing to a person (off-screen or dummy): dialogs go to standard error.
bool Platform_VideoIsHeadless();
// The desktop size of the primary display; false when the video system is not running.
bool Platform_ScreenSize(int32_t* width, int32_t* height);
