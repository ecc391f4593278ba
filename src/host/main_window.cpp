#include "host/main_window.h"

#include <memory>

#include "host/draw_events.h"
#include "host/frame_loop.h"
#include "host/header_chunk.h"
#include "host/options.h"
#include "platform/gl/gpu_device.h"
#include "platform/window.h"
#include "runtime/console.h"
#include "runtime/services.h"
#include "runtime/timing.h"
#include "world/room.h"
#include "world/room_list.h"

namespace {

struct MainWindowState {
    std::unique_ptr<PlatformWindow> window;
    std::unique_ptr<GpuDevice> device;
    bool hooksInstalled = false;
    FrameLoopHooks savedHooks;  // the hooks this module replaced, put back on destroy
    bool captureNext = false;
    std::vector<uint8_t> captured;
    int32_t capturedWidth = 0;
    int32_t capturedHeight = 0;
    bool focus = true;           // the keyboard focus is on the window
    int32_t backBufferWidth = 0;  // the size the display was last reset to
    int32_t backBufferHeight = 0;
};
MainWindowState s_main;

const char* KeyEventName(WindowEventType type) {
    return type == WindowEventType::KeyDown ? "down" : "up";
}

// A resize waits ten frames before the display is reset (a drag sends many); one that
// arrives while a reset is pending is left to that reset. Full screen has its own size.
void WindowResized(int32_t width, int32_t height) {
    FrameLoopState& loop = g_FrameLoop;
    if (loop.displayResetCountdown != 0) return;
    if (s_main.window && s_main.window->IsFullscreen()) return;
    loop.pendingWidth = width;
    loop.pendingHeight = height;
    loop.displayResetCountdown = 10;
}

void ToggleFullscreen() {
    if (!g_RunnerOptions.altEnterFullScreen || !s_main.window) return;
    if (!s_main.window->ToggleFullscreen()) {
        g_DebugConsole->Output("window: the full-screen switch was refused\n");
        return;
    }
    // The display follows the new size on the next frame.
    g_FrameLoop.displayResetCountdown = 1;
}

void HandleEvent(const WindowEvent& event, void*) {
    MainWindow_HandleEvent(event);
}

void ResetDisplay() {
    if (!s_main.device) return;
    s_main.device->DrawableSize(&s_main.backBufferWidth, &s_main.backBufferHeight);
    g_DebugConsole->Output("Display reset: %d x %d\n", s_main.backBufferWidth, s_main.backBufferHeight);
}

bool WindowInactive() {
    return !s_main.focus;
}

void PumpMessages() {
    Window_ProcessMessages();
}

void StartFrameHook() {
    if (s_main.savedHooks.startFrame) s_main.savedHooks.startFrame();
    Window_ProcessMessages();
}

void DrawRoomHook() {
    if (!s_main.device) return;
    float rgba[4];
    MainWindow_ClearColour(rgba);
    s_main.device->Clear(rgba[0], rgba[1], rgba[2], rgba[3]);
    DrawEvents_RunFrame();
}

void EndFrameHook(bool present) {
    if (s_main.savedHooks.endFrame) s_main.savedHooks.endFrame(present);
    GpuDevice* device = s_main.device.get();
    if (!device || !present) return;
    if (device->SwapInterval() != g_FrameLoop.swapInterval) device->SetSwapInterval(g_FrameLoop.swapInterval);
    if (s_main.captureNext) {
        s_main.captureNext = false;
        s_main.captured = device->ReadBackBuffer(&s_main.capturedWidth, &s_main.capturedHeight);
    }
    device->Present();
}

}  // namespace

bool Window_Create(std::string* error) {
    if (s_main.window) return true;
    WindowDesc desc;
    if (g_GameHeader.windowWidth > 0 && g_GameHeader.windowHeight > 0) {
        desc.width = g_GameHeader.windowWidth;
        desc.height = g_GameHeader.windowHeight;
    }
    const char* title = g_GameHeader.displayName ? g_GameHeader.displayName : g_GameHeader.name;
    desc.title = title ? title : "";
    desc.flags = WINDOW_OPENGL;
    if (g_GameHeader.optionFlags & HEADER_RESIZABLE) desc.flags |= WINDOW_RESIZABLE;
    if (g_GameHeader.optionFlags & HEADER_BORDERLESS) desc.flags |= WINDOW_BORDERLESS;

    // The context attributes must be in place before the window is made; the window keeps its
    // own hold on the video system.
    if (!Platform_VideoInit(error)) return false;
    const bool prepared = GpuDevice_PrepareWindowAttributes(error);
    if (prepared) s_main.window = Window_CreatePlatform(desc, error);
    Platform_VideoQuit();
    return s_main.window != nullptr;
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
        // The first image the player sees is black, not whatever the buffer held.
        s_main.device->Clear(0.0f, 0.0f, 0.0f, 1.0f);
        s_main.device->Present();
        s_main.device->DrawableSize(&s_main.backBufferWidth, &s_main.backBufferHeight);
    }
    if (!s_main.hooksInstalled) {
        FrameLoopHooks& hooks = FrameLoop_Hooks();
        s_main.savedHooks = hooks;
        hooks.startFrame = StartFrameHook;
        hooks.drawRoom = DrawRoomHook;
        hooks.endFrame = EndFrameHook;
        hooks.resetDisplay = ResetDisplay;
        hooks.windowInactive = WindowInactive;
        Timing_SetMessagePump(PumpMessages);
        s_main.hooksInstalled = true;
    }
    return true;
}

void Window_Destroy() {
    if (s_main.hooksInstalled) {
        FrameLoopHooks& hooks = FrameLoop_Hooks();
        hooks.startFrame = s_main.savedHooks.startFrame;
        hooks.drawRoom = s_main.savedHooks.drawRoom;
        hooks.endFrame = s_main.savedHooks.endFrame;
        hooks.resetDisplay = s_main.savedHooks.resetDisplay;
        hooks.windowInactive = s_main.savedHooks.windowInactive;
        Timing_SetMessagePump(nullptr);
        s_main.hooksInstalled = false;
    }
    s_main.device.reset();  // the context goes before its window
    s_main.window.reset();
    s_main.captureNext = false;
    s_main.captured.clear();
    s_main.capturedWidth = s_main.capturedHeight = 0;
    s_main.focus = true;
    s_main.backBufferWidth = s_main.backBufferHeight = 0;
}

void MainWindow_HandleEvent(const WindowEvent& event) {
    switch (event.type) {
        case WindowEventType::CloseRequested:
            g_ReleaseConsole->Output("###game_end###254\n");
            g_PendingRoom = ROOM_CODE_END_GAME;
            break;
        case WindowEventType::KeyDown:
        case WindowEventType::KeyUp:
            // No input module yet: key events are only recorded in the log.
            g_DebugConsole->Output("window: key %s %d%s\n", KeyEventName(event.type), event.key,
                                   event.repeat ? " (repeat)" : "");
            break;
        case WindowEventType::FocusGained:
            s_main.focus = true;
            g_DebugConsole->Output("window: focus gained\n");
            break;
        case WindowEventType::FocusLost:
            s_main.focus = false;
            g_DebugConsole->Output("window: focus lost\n");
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

void MainWindow_BackBufferSize(int32_t* width, int32_t* height) {
    if (width) *width = s_main.backBufferWidth;
    if (height) *height = s_main.backBufferHeight;
}

PlatformWindow* MainWindow_Get() {
    return s_main.window.get();
}

GpuDevice* MainWindow_Device() {
    return s_main.device.get();
}

int32_t Window_ProcessMessages() {
    if (!s_main.window) return 0;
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
