#include "host/main_window.h"

#include <array>
#include <cstdlib>
#include <memory>
#include <thread>

#include "devices/io_state.h"
#include "host/room_draw.h"
#include "host/command_line.h"
#include "host/header_chunk.h"
#include "host/options.h"
#include "host/window_metrics.h"
#include "platform/gl/gpu_device.h"
#include "render/batcher.h"
#include "render/debug_overlay.h"
#include "render/display.h"
#include "render/graphics.h"
#include "render/views.h"
#include "render/window_sizes.h"
#include "render/gpu_utils.h"
#include "render/targets.h"
#include "render/texture.h"
#include "platform/window.h"
#include "runtime/console.h"
#include "runtime/services.h"
#include "devices/gamepad.h"
#include "world/camera_views.h"
#include "world/room.h"
#include "world/room_list.h"

namespace {

struct MainWindowState {
    std::unique_ptr<PlatformWindow> window;
    std::thread::id ownerThread;  // the thread that made the window pumps its events
    std::unique_ptr<GpuDevice> device;
    bool frameCalls = false;  // the frame loop's calls reach the window (from its graphics set-up to its end)
    bool captureNext = false;
    std::vector<uint8_t> captured;
    int32_t capturedWidth = 0;
    int32_t capturedHeight = 0;
    bool focus = true;           // the keyboard focus is on the window
    bool wantFullscreen = false;  // the full-screen state the game asked for
    WindowCursor cursor = WindowCursor::Arrow;  // the game's cursor
    int32_t sizeLimits[4] = {};                 // minimum width, height, maximum width, height; 0 = none
    std::array<TouchPointer, TOUCH_POINTER_SLOTS> touch{};
};
MainWindowState s_main;
PresentPacing s_pacing;

// A deactivation in favour of another program, registered by the next frame body for that frame.
struct PauseEventState {
    bool pending = false;
    bool registered = false;
};
PauseEventState s_pause;

// The display is reset ten frames after the last resize. The system reports every step of a
// drag and no end of it, so each size replaces the pending one and starts the count again: the
// reset waits for the drag to settle and uses its last size. Full screen has its own size.
void WindowResized(int32_t width, int32_t height) {
    if (s_main.window && s_main.window->IsFullscreen()) return;
    GR_Screen_SetSize(width, height);
    GR_Window_Resized(width, height);
}

void ToggleFullscreen() {
    if (!g_RunnerOptions.altEnterFullScreen || !s_main.window) return;
    if (!s_main.window->ToggleFullscreen()) {
        g_DebugConsole->Output("window: the full-screen switch was refused\n");
        return;
    }
    s_main.wantFullscreen = s_main.window->IsFullscreen();
    GR_Window_FullscreenShown(s_main.wantFullscreen);
    // The display follows the new size on the next frame.
    GR_Window_ResetDisplayIn(1);
}

void FocusChanged(bool gained) {
    s_main.focus = gained;
    g_DebugConsole->Output(gained ? "window: focus gained\n" : "window: focus lost\n");
    // Keys and buttons that change while another window has the focus are never seen.
    IO_ClearKeyboard();
    IO_ClearMouseDevice(0);
    if (!gained) PauseEvent_SetPending();
    PlatformWindow* window = s_main.window.get();
    if (!window) return;
    if (window->IsFullscreen()) {
        if (gained)
            window->Restore();
        else
            window->Minimise();
    }
    if (gained && s_main.wantFullscreen && !window->IsFullscreen()) {
        g_DebugConsole->Output("Trying to reset display as we're not in fullscreen\n");
        GR_Window_ResetDisplayIn(10);
    }
}

// The cursor shows only while the options' cursor setting is on; it is put back on every mouse
// move, so a setting read after the window was made takes effect at the next move.
void ApplyCursor() {
    if (!s_main.window) return;
    const WindowCursor wanted = g_RunnerOptions.showCursor ? s_main.cursor : WindowCursor::None;
    if (s_main.window->Cursor() != wanted) s_main.window->SetCursor(wanted);
}

TouchPointer* FindTouch(int64_t id) {
    for (TouchPointer& slot : s_main.touch)
        if (slot.state != TOUCH_POINTER_FREE && slot.id == id) return &slot;
    return nullptr;
}

// A finger that touches takes the first free slot (a finger already in the table keeps its
// slot); with all slots taken it is not tracked. Slots 0-9 also drive the input layer's touch
// devices 0-9 (position and pressed state).
void TouchToInput(const TouchPointer* slot, bool down) {
    const int64_t index = slot - s_main.touch.data();
    if (index >= 0 && index < IO_DEVICE_COUNT) IO_OnTouch(static_cast<int32_t>(index), slot->x, slot->y, down);
}

void TouchEvent(const WindowEvent& event) {
    TouchPointer* slot = FindTouch(event.pointer);
    switch (event.type) {
        case WindowEventType::TouchDown:
            if (!slot) {
                for (TouchPointer& candidate : s_main.touch) {
                    if (candidate.state == TOUCH_POINTER_FREE) {
                        slot = &candidate;
                        break;
                    }
                }
            }
            if (!slot) return;
            slot->id = event.pointer;
            slot->state = TOUCH_POINTER_DOWN;
            break;
        case WindowEventType::TouchMove:
            if (!slot) return;
            slot->state = TOUCH_POINTER_MOVED;
            break;
        default:  // TouchUp
            if (!slot) return;
            slot->x = event.x;
            slot->y = event.y;
            slot->id = 0;
            slot->state = TOUCH_POINTER_FREE;
            TouchToInput(slot, false);
            return;
    }
    slot->x = event.x;
    slot->y = event.y;
    TouchToInput(slot, true);
}

// A typed character reaches the input layer as UTF-16 units (two for a character outside the
// basic plane).
void CharacterToInput(uint32_t c) {
    if (c >= 0x10000 && c <= 0x10FFFF) {
        IO_OnChar(0xD800 + ((c - 0x10000) >> 10));
        IO_OnChar(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
        IO_OnChar(c);
    }
}

void KeyToInput(const WindowEvent& event) {
    // Ctrl and Alt go down and up under their generic and their side codes; Shift under the
    // generic code only (its sides come from the keyboard state).
    const bool down = event.type == WindowEventType::KeyDown;
    const int32_t codes[2] = {event.key, event.key != 0x10 ? event.sideKey : 0};
    for (const int32_t code : codes) {
        if (code == 0) continue;
        if (down)
            IO_OnKeyDown(code, event.modifiers, event.repeat);
        else
            IO_OnKeyUp(code, event.modifiers);
    }
}

void HandleEvent(const WindowEvent& event, void*) {
    MainWindow_HandleEvent(event);
}

void ResetDisplay() {
    if (!s_main.frameCalls) return;
    // A window that left full screen against the game's wish goes back into it.
    PlatformWindow* window = s_main.window.get();
    if (window && window->IsFullscreen() != s_main.wantFullscreen) window->SetFullscreen(s_main.wantFullscreen);
    // A window left outside every display comes back onto the nearest one.
    GR_Window_KeepOnDisplay();
    if (!s_main.device) return;
    s_main.device->DrawableSize(&GR_WindowSizes().backBufferWidth, &GR_WindowSizes().backBufferHeight);
    g_DebugConsole->Output("Display reset: %d x %d\n", GR_WindowSizes().backBufferWidth, GR_WindowSizes().backBufferHeight);
    // The screen target follows the window's new size; the frame-timing report comes again.
    GR_D3D_ResizeSwapChain();
    s_pacing.vsyncFallback = false;
}

bool WindowInactive() {
    return s_main.frameCalls && !s_main.focus;
}


// Keeps the screen target's pixels: what the blit puts on the window, row 0 at the top.
void CaptureScreenTarget() {
    s_main.captured.clear();
    s_main.capturedWidth = s_main.capturedHeight = 0;
    Graphics::Texture* screen = Graphics::ScreenTarget();
    if (!screen) return;
    uint8_t* pixels = Graphics::ReadTextureRect(screen, 0, 0, screen->width, screen->height);
    if (!pixels) return;
    s_main.captured.assign(pixels, pixels + static_cast<size_t>(screen->width) * screen->height * 4);
    std::free(pixels);
    s_main.capturedWidth = screen->width;
    s_main.capturedHeight = screen->height;
}

// A left-button press of this frame on device 0 goes to the debug overlay drawn at the frame's
// end, its position scaled into the room (or view 0).
void PassOverlayClick() {
    DebugOverlayPanels& panels = g_DebugOverlayPanels;
    panels.clickPending = false;
    if (!IO_MouseButtonPressed(1, 0) || !g_CurrentRoom) return;
    const int32_t ww = GR_Window_GetClientWidth(), wh = GR_Window_GetClientHeight();
    if (ww <= 0 || wh <= 0) return;
    int32_t w = g_CurrentRoom->width, h = g_CurrentRoom->height;
    const RoomView* view = g_CurrentRoom->views[0];
    if (g_CurrentRoom->viewsEnabled && view && view->visible) {
        w = static_cast<int32_t>(view->viewWidth);
        h = static_cast<int32_t>(view->viewHeight);
    }
    panels.clickX = IO_DeviceMouseRawX(0) * w / ww;
    panels.clickY = IO_DeviceMouseRawY(0) * h / wh;
    panels.clickPending = true;
}

}  // namespace

void PauseEvent_SetPending() { s_pause.pending = true; }

void PauseEvent_Tick() {
    if (s_pause.pending) {
        g_DebugConsole->Output("Pause event has been registered for this frame\n");
        s_pause.registered = true;
        s_pause.pending = false;
    } else if (s_pause.registered) {
        g_DebugConsole->Output("Pause event has been unregistered\n");
        s_pause.registered = false;
    }
}

bool PauseEvent_IsRegistered() { return s_pause.registered; }

void MainWindow_StartFrame() {
    if (!s_main.frameCalls) return;
    Window_ProcessMessages();
    Start_Frame();
}

void MainWindow_DrawRoom() {
    if (!s_main.frameCalls || !s_main.device) return;
    DrawRoom();
}

void MainWindow_EndFrame(bool present) {
    if (!s_main.frameCalls || !s_main.device) return;
    PassOverlayClick();
    if (present && s_main.captureNext) {
        s_main.captureNext = false;
        Graphics::FlushBatch();
        CaptureScreenTarget();
    }
    End_Frame(present, GR_Window_State().displayResetCountdown, s_pacing.swapInterval);
    // Sleep-based timing paces the frames from the first present on.
    if (g_DisplayState.timingFallback) s_pacing.vsyncFallback = true;
}

void MainWindow_ResetDisplay() { ResetDisplay(); }
bool MainWindow_Inactive() { return WindowInactive(); }

const PresentPacing& MainWindow_Pacing() {
    return s_pacing;
}
void MainWindow_SetVsyncWanted(bool on) {
    s_pacing.vsyncWanted = on;
}
void MainWindow_SetSleepTiming(bool on) {
    s_pacing.timingMethodSleep = on;
}
void MainWindow_SetSwapInterval(int32_t interval) {
    s_pacing.swapInterval = interval;
}
void MainWindow_ResetPacing() {
    s_pacing = PresentPacing();
}

void MainWindow_FitToScreen(int32_t* width, int32_t* height, int32_t screenWidth, int32_t screenHeight,
                            int32_t frameHeight, bool keepAspect) {
    if (screenWidth > 0 && screenWidth < *width) {
        if (keepAspect) *height = static_cast<int32_t>(int64_t{*height} * screenWidth / *width);
        *width = screenWidth;
    }
    const int32_t room = screenHeight - frameHeight;
    if (screenHeight > 0 && room > 0 && room < *height) {
        // In proportion, not in whole steps: room / height is below 1.
        if (keepAspect) *width = static_cast<int32_t>(static_cast<double>(room) / *height * *width);
        *height = room;
    }
    if (*width < 1) *width = 1;
    if (*height < 1) *height = 1;
}

bool Window_Create(std::string* error) {
    if (s_main.window) return true;
    // Gamepad back-end preparation goes here once an input module exists.
    const uint32_t options = g_GameHeader.optionFlags;
    const bool keepAspect = (options & HEADER_KEEP_ASPECT) != 0;
    const bool framed = (options & HEADER_BORDERLESS) == 0;
    WindowDesc desc;
    if (g_GameHeader.windowWidth > 0 && g_GameHeader.windowHeight > 0) {
        desc.width = g_GameHeader.windowWidth;
        desc.height = g_GameHeader.windowHeight;
    }
    const char* title = g_GameHeader.displayName ? g_GameHeader.displayName : g_GameHeader.name;
    desc.title = title ? title : "";
    desc.flags = WINDOW_OPENGL;
    if (options & HEADER_RESIZABLE) desc.flags |= WINDOW_RESIZABLE;
    if (!framed) desc.flags |= WINDOW_BORDERLESS;
    // The windowed size stays with the window for when it leaves full screen.
    if (options & HEADER_FULLSCREEN) desc.flags |= WINDOW_FULLSCREEN;

    // The context attributes must be in place before the window is made; the window keeps its
    // own hold on the video system.
    if (!Platform_VideoInit(error)) return false;
    int32_t screenWidth = 0, screenHeight = 0;
    const bool haveScreen = Platform_ScreenSize(&screenWidth, &screenHeight);
    // The frame's height is known only once the window exists: it is fitted again then.
    if (haveScreen) MainWindow_FitToScreen(&desc.width, &desc.height, screenWidth, screenHeight, 0, keepAspect);
    g_StartupConsole->Output("AdjustWindowRectEx\n");
    const bool prepared = GpuDevice_PrepareWindowAttributes(error);
    g_StartupConsole->Output("RegisterClassEx\n");
    g_StartupConsole->Output("CreateWindowEx\n");
    if (prepared) s_main.window = Window_CreatePlatform(desc, error);
    s_main.ownerThread = std::this_thread::get_id();
    Platform_VideoQuit();
    if (!s_main.window) {
        g_ReleaseConsole->Output("Failed to create mainwindow\n");
        return false;
    }
    PlatformWindow& window = *s_main.window;
    GR_WindowSizes().window = &window;  // the renderer measures this window
    const int32_t frame = framed ? window.FrameHeight() : 0;
    if (haveScreen && frame > 0 && !window.IsFullscreen()) {
        int32_t width = desc.width, height = desc.height;
        MainWindow_FitToScreen(&width, &height, screenWidth, screenHeight, frame, keepAspect);
        if (width != desc.width || height != desc.height) {
            window.SetClientSize(width, height);
            window.Centre();
        }
    }
    {
        int32_t width = 0, height = 0;
        window.GetClientSize(&width, &height);
        GR_Screen_SetSize(width, height);
    }
    s_main.wantFullscreen = window.IsFullscreen();
    GR_Window_FullscreenShown(s_main.wantFullscreen);
    s_main.touch = {};
    const int32_t* limits = s_main.sizeLimits;
    if (limits[0] || limits[1] || limits[2] || limits[3]) window.SetSizeLimits(limits[0], limits[1], limits[2], limits[3]);
    // The window's icons would be set here; the program carries none.
    s_main.cursor = (options & HEADER_SHOW_CURSOR) && g_RunnerOptions.showCursor ? WindowCursor::Arrow
                                                                                : WindowCursor::None;
    ApplyCursor();
    // The pad table: the raw pad pool, then the devices attached now. The pads are read while
    // this window has the focus; -nodirectinput leaves them slots 0-3.
    GamepadRunnerSettings& pads = Gamepad_RunnerSettings();
    pads.window = &window;
    pads.windowNamed = true;
    pads.noDirectInput = g_RunnerSwitches.noDirectInput;
    DInput_CreatePadPool();
    DInput_Init();
    return true;
}

bool MainWindow_InitGraphics(std::string* error) {
    if (!s_main.window) {
        if (error) *error = "no main window";
        return false;
    }
    if (!s_main.device) {
        g_StartupConsole->Output("GR_D3D_Init()\n");
        s_main.device = GpuDevice::Create(*s_main.window, error);
        if (!s_main.device) return false;
        g_StartupConsole->Output("OpenGL %d.%d (%s)\n", s_main.device->MajorVersion(), s_main.device->MinorVersion(),
                               s_main.device->Renderer().c_str());
        g_StartupConsole->Output("%s", GR_D3D_DeviceLine(s_main.device->Renderer().c_str()));
        s_main.device->DrawableSize(&GR_WindowSizes().backBufferWidth, &GR_WindowSizes().backBufferHeight);
        Graphics_SetDevice(s_main.device.get());
        GR_D3D_InitGraphics();
        // The first image the player sees is black, not whatever the buffer held.
        Start_Frame();
        Graphics::Clear(0xFF000000u, 1.0f, 0, 3);
        End_Frame(true, 0, s_pacing.swapInterval);
        // Frames whose pace a whole multiple of the refresh rate gives wait on the vertical blank.
        const float refresh = s_main.window->RefreshRate();
        if (refresh > 0.0f) s_pacing.refreshRate = refresh;
    }
    s_main.frameCalls = true;
    return true;
}

void Window_Destroy() {
    s_main.frameCalls = false;
    // The pad table made with the window goes with it (the input end has usually freed it).
    Gamepad_Shutdown();
    Gamepad_RunnerSettings().window = nullptr;
    if (s_main.device) Graphics_SetDevice(nullptr);  // the renderer lets go of the device first
    g_DisplayState = DisplayState();
    s_main.device.reset();  // the context goes before its window
    s_main.window.reset();
    s_main.captureNext = false;
    s_main.captured.clear();
    s_main.capturedWidth = s_main.capturedHeight = 0;
    s_main.focus = true;
    s_main.wantFullscreen = false;
    GR_WindowSizes().backBufferWidth = GR_WindowSizes().backBufferHeight = 0;
    GR_WindowSizes().window = nullptr;
    s_main.cursor = WindowCursor::Arrow;
    for (int32_t& limit : s_main.sizeLimits) limit = 0;
    s_main.touch = {};
}

void MainWindow_HandleEvent(const WindowEvent& event) {
    switch (event.type) {
        case WindowEventType::CloseRequested:
            g_ReleaseConsole->Output("###game_end###254\n");
            g_PendingRoom = ROOM_CODE_END_GAME;
            break;
        case WindowEventType::KeyDown:
        case WindowEventType::KeyUp:
            KeyToInput(event);
            break;
        case WindowEventType::Character:
            CharacterToInput(event.character);
            break;
        case WindowEventType::MouseButtonDown:
            IO_OnMouseButtonDown(event.button, event.x, event.y);
            break;
        case WindowEventType::MouseButtonUp:
            IO_OnMouseButtonUp(event.button, event.x, event.y);
            break;
        case WindowEventType::MouseWheel: {
            int32_t handled = 0;
            if (event.wheel > 0) IO_OnWheelUp(0, 0, &handled);
            if (event.wheel < 0) IO_OnWheelDown(0, 0, &handled);
            break;
        }
        case WindowEventType::MouseMove:
            IO_OnMouseMove(event.x, event.y);
            ApplyCursor();
            break;
        case WindowEventType::FocusGained:
            FocusChanged(true);
            break;
        case WindowEventType::FocusLost:
            FocusChanged(false);
            break;
        case WindowEventType::TouchDown:
        case WindowEventType::TouchMove:
        case WindowEventType::TouchUp:
            TouchEvent(event);
            break;
        case WindowEventType::Resized:
            WindowResized(event.x, event.y);
            break;
        case WindowEventType::FullscreenToggle:
            ToggleFullscreen();
            break;
        default:
            break;
    }
}

bool MainWindow_HasFocus() {
    return s_main.focus;
}

void MainWindow_SetCursor(WindowCursor cursor) {
    s_main.cursor = cursor;
    ApplyCursor();
}

WindowCursor MainWindow_GetCursor() {
    return s_main.cursor;
}

void MainWindow_SetSizeLimits(int32_t minWidth, int32_t minHeight, int32_t maxWidth, int32_t maxHeight) {
    const int32_t limits[4] = {minWidth, minHeight, maxWidth, maxHeight};
    for (int32_t i = 0; i < 4; ++i) s_main.sizeLimits[i] = limits[i] > 0 ? limits[i] : 0;
    if (s_main.window) s_main.window->SetSizeLimits(minWidth, minHeight, maxWidth, maxHeight);
}

const TouchPointer* MainWindow_TouchPointers() {
    return s_main.touch.data();
}

void MainWindow_CopyPointersToInput() {
    static IOPointerSlot slots[TOUCH_POINTER_SLOTS];
    for (int32_t i = 0; i < TOUCH_POINTER_SLOTS; ++i) {
        const TouchPointer& t = s_main.touch[static_cast<size_t>(i)];
        slots[i] = {static_cast<int32_t>(t.state), t.x, t.y, 0, static_cast<int32_t>(t.id)};
    }
    IO_CopyPointerTable(slots, TOUCH_POINTER_SLOTS);
}

void MainWindow_BackBufferSize(int32_t* width, int32_t* height) {
    if (width) *width = GR_WindowSizes().backBufferWidth;
    if (height) *height = GR_WindowSizes().backBufferHeight;
}

PlatformWindow* MainWindow_Get() {
    return s_main.window.get();
}

GpuDevice* MainWindow_Device() {
    return s_main.device.get();
}

int32_t Window_ProcessMessages() {
    // The window's events belong to the thread that made it (the main thread); a wait on
    // another thread pumps nothing.
    if (!s_main.window || std::this_thread::get_id() != s_main.ownerThread) return 0;
    return s_main.window->Pump(HandleEvent, nullptr);
}

void MainWindow_ClearColour(float rgba[4]) {
    rgba[0] = rgba[1] = rgba[2] = 0.0f;
    rgba[3] = 1.0f;
    const CRoom* room = g_CurrentRoom;
    if (!room || !room->showBackgroundColour) return;
    // Colours are stored 0xBBGGRR.
    const uint32_t colour = room->backgroundColour;
    rgba[0] = static_cast<float>(colour & 0xFF) / 255.0f;
    rgba[1] = static_cast<float>((colour >> 8) & 0xFF) / 255.0f;
    rgba[2] = static_cast<float>((colour >> 16) & 0xFF) / 255.0f;
}

void MainWindow_CaptureNextFrame() {
    s_main.captureNext = true;
}

const std::vector<uint8_t>& MainWindow_CapturedFrame(int32_t* width, int32_t* height) {
    if (width) *width = s_main.capturedWidth;
    if (height) *height = s_main.capturedHeight;
    return s_main.captured;
}

void Window_BringToFront() {
    if (PlatformWindow* window = MainWindow_Get()) window->BringToFront();
}

void MainWindow_RequestFullscreen(bool on) { s_main.wantFullscreen = on; }
bool MainWindow_FullscreenRequested() { return s_main.wantFullscreen; }
