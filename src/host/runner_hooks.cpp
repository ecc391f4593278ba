#include "host/runner_hooks.h"

#include <cmath>
#include "world/layer_instances.h"

#include "assets/asset_lookup.h"
#include "audio/audio_core.h"
#include "audio/builtins_audio.h"

#include "devices/dialogs.h"
#include "devices/input_events.h"
#include "devices/io_state.h"
#include "devices/virtual_keys.h"
#include "devices/builtins_interaction.h"
#include "data/buffer_surface.h"
#include "data/buffer_table.h"
#include "data/ds_common.h"
#include "data/ds_map.h"
#include "data/http_transport.h"
#include "audio/audio_core.h"
#include "audio/ogg_stream.h"
#include "assets/sprite.h"
#include "host/audio_debug_overlay.h"
#include "host/builtins_platform.h"
#include "host/command_line.h"
#include "host/debugger.h"
#include "host/event_names.h"
#include "host/frame_loop.h"
#include "host/game_save.h"
#include "host/gif_services.h"
#include "host/gamedata_loader.h"
#include "host/header_chunk.h"
#include "host/main_thread.h"
#include "host/profiler.h"
#include "host/room_draw.h"
#include "runtime/internal_ops.h"
#include "devices/gamepad.h"
#include "render/background.h"
#include "render/batcher.h"
#include "render/builtins_graphics.h"
#include "render/debug_overlay.h"
#include "render/text.h"
#include "render/views.h"
#include "render/image_load.h"
#include "render/texture_load.h"
#include "render/shader.h"
#include "render/font.h"
#include "render/surface.h"
#include "host/command_line.h"
#include "host/builtins_os.h"
#include "host/wallpaper.h"
#include "host/window_metrics.h"
#include "devices/gestures.h"
#include "platform/window.h"
#include "render/surface_transfer.h"
#include "stdlib/world_vars.h"
#include "world/runner_state.h"
#include "video/video_player.h"
#include "runtime/context_vars.h"
#include "runtime/services.h"
#include "world/collision.h"
#include "world/collision_tree.h"
#include "world/camera.h"
#include "world/camera_views.h"
#include "world/commands.h"
#include "world/path.h"
#include "world/object.h"
#include "world/point_test.h"
#include "world/room.h"
#include "world/room_list.h"
#include "world/room_switch.h"
#include "world/step.h"
#include "world/step_handlers.h"
#include "world/builtins_sprite_resource.h"
#include "world/timeline.h"

// A member added to a hook struct must be listed below (and installed or declared pending): these
// sizes fail the build until it is.
static_assert(sizeof(RuntimeServices) == 10 * sizeof(void*), "list the new RuntimeServices member");
static_assert(sizeof(StepHooks) == 22 * sizeof(void*), "list the new StepHooks member");
static_assert(sizeof(CommandHooks) == 3 * sizeof(void*), "list the new CommandHooks member");
static_assert(sizeof(AsyncServices) == 7 * sizeof(void*), "list the new AsyncServices member");
static_assert(sizeof(BufferSurfaceServices) == 3 * sizeof(void*), "list the new BufferSurfaceServices member");
static_assert(sizeof(BufferVertexServices) == 2 * sizeof(void*), "list the new BufferVertexServices member");
static_assert(sizeof(FrameLoopHooks) == 16 * sizeof(void*), "list the new FrameLoopHooks member");
static_assert(sizeof(VMExceptionHooks) == 4 * sizeof(void*), "list the new VMExceptionHooks member");
// The image loads' postEvent stays empty: it only redirects the events (tests).
static_assert(sizeof(ImageLoadHooks) == 3 * sizeof(void*), "list the new ImageLoadHooks member");

void Runner_InstallHooks() {
    RuntimeServices& services = Runtime_Services();
    services.objectName = Object_GetName;
    services.eventName = Event_GetName;
    services.roomName = Room_GetName;
    services.timelineName = TimeLine_GetName;
    services.errorDialog = RuntimeErrorDialog;
    services.postQuit = Window_PostQuit;
    services.messageBox = [](const char* text) { MessageBoxUTF8(text); };

    services.clearInput = IO_Clear;

    // Input: the frame's update (and one waiting asynchronous dialog), and the step's phases.
    StepHooks& step = Step_Hooks();
    step.keyboardEvents = HandleKeyboard;
    step.joystickEvents = [] { HandleJoystick(!g_RunnerSwitches.noDirectInput); };
    step.mouseEvents = [] { HandleMouse(g_FrameLoop.version2); };
    FrameLoop_Hooks().inputUpdate = [] {
        IO_Update();
        Dialogs_ServiceAsync();
    };
    FrameLoop_Hooks().postFrameInput = IO_DrawVirtualKeys;
    // The window size a script or a drag asked for, applied while the display reset counts down.
    FrameLoop_Hooks().applyPendingWindowSize = GR_Window_ApplyRequestedSize;
    // Gestures and virtual keys see the window through the views and the GUI transform.
    GestureHooks& gestures = Gesture_Hooks();
    gestures.dpiX = [] {
        float x = 96.0f, y = 96.0f;
        Platform_DisplayDpi(&x, &y);
        return x;
    };
    gestures.dpiY = [] {
        float x = 96.0f, y = 96.0f;
        Platform_DisplayDpi(&x, &y);
        return y;
    };
    gestures.viewAt = [](float x, float y) {
        return GR_View_FindAtWindowPoint(static_cast<int32_t>(x), static_cast<int32_t>(y));
    };
    gestures.windowToRoom = [](int32_t view, float* x, float* y) {
        const int32_t wx = static_cast<int32_t>(*x), wy = static_cast<int32_t>(*y);
        int32_t rx = wx, ry = wy;
        if (view < 0 || !GR_View_WindowToRoom(view, wx, wy, &rx, &ry)) GR_WindowToRoom(wx, wy, &rx, &ry);
        *x = static_cast<float>(rx);
        *y = static_cast<float>(ry);
    };
    gestures.windowToGui = ConvertWindowToGUI;
    VirtualKey_Hooks().windowToGui = ConvertWindowToGUI;
    // Visible virtual keys are drawn as white rectangles over the window, in the overlay's
    // window-pixel set-up, scaled from the GUI size onto the application surface's rectangle.
    VirtualKey_Hooks().sizes = [](int32_t* ww, int32_t* wh, int32_t* gw, int32_t* gh, float* left, float* top) {
        *ww = GR_Window_GetClientWidth();
        *wh = GR_Window_GetClientHeight();
        *gw = static_cast<int32_t>(g_GUISettings.width);
        *gh = static_cast<int32_t>(g_GUISettings.height);
        int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        GR_AppSurface_GetPosition(&x1, &y1, &x2, &y2);
        *left = static_cast<float>(x1);
        *top = static_cast<float>(y1);
    };
    VirtualKey_Hooks().drawWindowRects = [](const float* rects, int32_t count) {
        DebugOverlay_SetupState();
        for (int32_t i = 0; i < count; ++i, rects += 4)
            DebugOverlay_DrawRect(rects[0], rects[1], rects[2] - rects[0], rects[3] - rects[1], 0xFFFFFFFFu);
        DebugOverlay_RestoreState();
    };
    // draw_highscore writes its rows with the current font, colour and alignment.
    Interaction_TextHooks().draw = [](float x, float y, const char* text) { GR_Text_Draw(x, y, text, -1, -1); };
    Interaction_TextHooks().width = [](const char* text) { return static_cast<float>(GR_Text_Width(text, -1, -1)); };
    // The live-wallpaper host's messages at the end of every step (nothing without -wallpaper).
    step.wallpaperService = NetworkManager_Process;
    // The load room code loads the saved game it names.
    FrameLoop_Hooks().loadGame = Game_LoadFromRoomCode;
    Room_SetInputRoomEnd(IO_FreeAllVirtualKeys);

    // The step's sections reach the profiler while it profiles.
    step.sectionBegin = [](int32_t section) {
        if (g_Profiling) g_Profiler.Push(PROFILE_KIND_SECTION, static_cast<uint32_t>(section));
    };
    step.sectionEnd = [] {
        if (g_Profiling) g_Profiler.Pop();
    };

    // The physics world steps at the game speed the frame loop paces by.
    Step_Hooks().gameSpeed = FrameLoop_GameSpeed;

    // The request list makes, fills and destroys ds_maps and frees buffers of posted events.
    AsyncServices& async = Async_Services();
    async.dsMutex = &DsMutex_Get();
    async.mapCreate = [] { return DsMap_CreateWithPairs(0); };
    async.mapAddReal = [](int32_t map, const char* key, double value) { DsMap_AddReal(map, key, value); };
    async.mapAddString = [](int32_t map, const char* key, const char* value) {
        DsMap_AddStringLocked(map, key, value);
    };
    async.mapDestroy = [](int32_t map) {
        if (DsMap_Get(map)) DsMap_Destroy(map);
    };
    async.bufferFree = Buffer_Free;
    // HTTP transfers that finished are collected at the start of every asynchronous pass.
    async.reportThreads = Http_ServiceThreads;

    // Audio: the per-frame tick, the sound chunks and the events its voices and groups post.
    FrameLoop_Hooks().audioTick = Audio_Tick;
    Step_Hooks().audioDeferredWork = Ogg_Poll;
    GameData_SetChunkReader("AGRP", AudioGroup_Load);
    GameData_SetChunkReader("SOND", Audio_Load);
    GameData_SetChunkReader("AUDO", Audio_WAVs);
    // Sounds are found by name from the sound chunk, with or without an audio device.
    Asset_SetFinders(ASSET_SOUND, {Audio_FindAsset, [](int32_t i) { return Audio_GetAssetName(i) != nullptr; },
                                   Audio_GetAssetName});
    Audio_SetEventPoster(Async_PostEvent);
    // SDF fonts draw through the game's SDF shader.
    Font_SetShaderHooks({Shader_FindByName, Shader_UserShaderApplied, [](int32_t shader) {
                             Shader_SetPending(shader >= 0 ? Shader_Get(shader) : nullptr);
                             Shader_Commit();
                         }});
    // The application surface's window rectangle is measured in the window layer's sizes.
    GR_AppSurface_SetWindowSizes({GR_BackBufferSize, GR_AppSurface_GetSize});
    // audio_debug and audio_sync_group_debug set the overlay's flags word itself.
    Audio_SetDebugWord(&g_DebugOverlay.flags);
    AudioDebug_InstallPanels();
    g_DebugOverlayPanels.textureGroups = TextureGroup_DrawDebugInfo;
    // The timing section shows the frame's clear time of the room draw.
    g_DebugOverlayPanels.clearTimeTotal = &g_ClearTimeTotal;
    // sprite_add_ext's requests build their sprite once the image is decoded.
    ImageLoad_Hooks().spriteExists = Sprite_Exists;
    ImageLoad_Hooks().buildSprite = Sprite_FinishImageRequest;
    // Clicks on the overlay: device 0's left button, its position scaled into the room (or view 0).
    g_DebugOverlayPanels.leftClick = [](int32_t* x, int32_t* y) {
        if (!IO_MouseButtonPressed(1, 0) || !g_CurrentRoom) return false;
        const int32_t ww = GR_Window_GetClientWidth(), wh = GR_Window_GetClientHeight();
        if (ww <= 0 || wh <= 0) return false;
        int32_t w = g_CurrentRoom->width, h = g_CurrentRoom->height;
        const RoomView* view = g_CurrentRoom->views[0];
        if (g_CurrentRoom->viewsEnabled && view && view->visible) {
            w = static_cast<int32_t>(view->viewWidth);
            h = static_cast<int32_t>(view->viewHeight);
        }
        *x = IO_DeviceMouseRawX(0) * w / ww;
        *y = IO_DeviceMouseRawY(0) * h / wh;
        return true;
    };
    // Queued texture-page and group loads advance once a frame, before the room draws.
    FrameLoop_Hooks().textureLoadUpdate = TextureLoadManager_Update;
    Audio_SetBufferEventPoster([](int32_t subtype, int32_t map, int32_t buffer) {
        Async_PostMapBufferEvent(map, buffer, subtype);
    });

    // Video: the player's per-frame step; buffers copy into and out of surfaces.
    FrameLoop_Hooks().videoUpdate = Video_Tick;
    BufferSurface_Services().describe = GR_Surface_Describe;
    BufferSurface_Services().readPixels = GR_Surface_ReadPixels;
    BufferSurface_Services().writePixels = GR_Surface_WritePixels;

    // Room layers: instances follow their depth changes onto managed layers.
    Layer_InstallWorldHooks();

    // Sprite masks: the point test of instance masks and the existence test of mask sprites.
    Step_Hooks().spriteExists = Sprite_Exists;
    Step_Hooks().cameraInvViewProj = Camera_InvViewProj;
    Instance_SetPointTest(CInstance_CollisionPoint);
    Step_Hooks().collisionEvents = HandleCollision;
    Step_Hooks().advancePath = Instance_AdvancePath;

    // The main window installs the frame's start, room draw, end, display reset and focus hooks
    // when it is made (Window_Create); a headless run has none.

    // Gamepads: the main window's focus, the environment and -nodirectinput.
    GamepadHooks& pads = Gamepad_Hooks();
    pads.hasFocus = Window_HasFocus;
    pads.getEnv = GetEnvUTF8;
    pads.noDirectInput = [] { return g_RunnerSwitches.noDirectInput; };
    // Slots 0-3 are read only for games whose header says they use gamepads.
    pads.gamepadFlag = [] { return (g_GameHeader.functionClassification & GAME_FEATURE_GAMEPAD) != 0; };
    // A restarted game learns which pads are present; breakpoints a restart suspended go back in
    // before the restarted game's start-up code runs.
    FrameLoop_Hooks().onRestart = [] {
        Gamepad_PostDiscoveredAll();
        Debug_ReinsertAfterRestart();
    };

    // The debug server: its frame service, the error hold, console forwarding and the VM's hooks
    // (each does nothing while no server exists).
    Debug_InstallHooks();

    // The view variables read the view the room draw is drawing; writes to a view's region, port
    // or angle mark the view transforms changed. background_width/height read the background table.
    WorldVarHooks& worldVars = WorldVars_Hooks();
    worldVars.currentView = [] { return g_RunnerState.viewCurrent; };
    worldVars.markViewsDirty = [] { g_ViewsDirty = true; };
    worldVars.backgroundSize = [](int32_t index, double* width, double* height) {
        const CBackground* background = Background_Get(index);
        if (!background) return false;
        *width = background->GetWidth();
        *height = background->GetHeight();
        return true;
    };
    // A sprite loaded or replaced at run time has the boxes of the instances showing it recomputed.
    Sprite_SetInstanceBoxHook(Sprite_MarkInstanceBBoxesDirty);
    // The frame starts by drawing what is still batched and sending the render states scripts set
    // since to the device.
    FrameLoop_Hooks().flushRenderState = Graphics::FlushBatch;
    // draw_getpixel_ext maps its room point through the view being drawn, onto its port as the
    // ports are scaled onto the application surface. While a script draws into a surface of its
    // own, that surface's transform maps the point instead.
    GR_SetRoomToWindowHook([](float x, float y, int32_t* windowX, int32_t* windowY) {
        const int32_t target = GR_Surface_GetTarget();
        if (target != -1 && target != g_ApplicationSurface) return false;
        int32_t px = 0, py = 0;
        if (!GR_View_RoomToPort(g_RunnerState.viewCurrent, x, y, &px, &py)) return false;
        *windowX = static_cast<int32_t>(std::floor(static_cast<float>(px) * g_PortScaleX));
        *windowY = static_cast<int32_t>(std::floor(static_cast<float>(py) * g_PortScaleY));
        return true;
    });
    // GIF recording reads surfaces back and writes into the buffer table.
    Gif_SetSurfaceSource(&Gif_RunnerSurfaces());
    Gif_SetBufferSink(&Gif_RunnerBuffers());
}

const std::vector<RunnerPendingHook>& Runner_HooksAwaitingSubsystems() {
    static const std::vector<RunnerPendingHook> kPending = {
        {"StepHooks.sequenceEvent", "sequences"},
        {"StepHooks.networkPump", "networking"},
        {"StepHooks.layerEffectsStep", "layer effects"},
        {"StepHooks.sequencesAdvance", "sequences"},
        {"StepHooks.deliverBroadcasts", "sequences"},
        {"StepHooks.physicsWorldUpdate", "physics"},
        {"StepHooks.particlesUpdate", "particles"},
        {"StepHooks.destroyParticleSystem", "particles"},
        {"FrameLoopHooks.startFrame", "main window (installed when the window is made)"},
        {"FrameLoopHooks.endFrame", "main window (installed when the window is made)"},
        {"FrameLoopHooks.windowInactive", "main window (installed when the window is made)"},
        {"FrameLoopHooks.drawRoom", "main window (installed when the window is made)"},
        {"FrameLoopHooks.resetDisplay", "main window (installed when the window is made)"},
        {"VMExceptionHooks.pushTry", "bytecode VM"},
        {"VMExceptionHooks.popTry", "bytecode VM"},
        {"VMExceptionHooks.clearHandlerFrame", "bytecode VM"},
        {"VMExceptionHooks.unwind", "bytecode VM"},
    };
    return kPending;
}

#define HOOK_SLOT(structName, object, member)               \
    RunnerHookSlot {                                        \
#structName "." #member, (object).member != nullptr \
    }

std::vector<RunnerHookSlot> Runner_HookSlots() {
    const RuntimeServices& r = Runtime_Services();
    const StepHooks& s = Step_Hooks();
    const CommandHooks& c = Command_Hooks();
    const AsyncServices& a = Async_Services();
    const BufferSurfaceServices& bs = BufferSurface_Services();
    const BufferVertexServices& bv = BufferVertex_Services();
    const FrameLoopHooks& f = FrameLoop_Hooks();
    const VMExceptionHooks& v = Exception_GetVMHooks();
    const GamepadHooks& g = Gamepad_Hooks();
    const ImageLoadHooks& il = ImageLoad_Hooks();
    return {
        HOOK_SLOT(RuntimeServices, r, objectName),
        HOOK_SLOT(RuntimeServices, r, eventName),
        HOOK_SLOT(RuntimeServices, r, roomName),
        HOOK_SLOT(RuntimeServices, r, timelineName),
        HOOK_SLOT(RuntimeServices, r, errorDialog),
        HOOK_SLOT(RuntimeServices, r, clearInput),
        HOOK_SLOT(RuntimeServices, r, postQuit),
        HOOK_SLOT(RuntimeServices, r, debuggerConnected),
        HOOK_SLOT(RuntimeServices, r, debuggerShowError),
        HOOK_SLOT(RuntimeServices, r, messageBox),
        HOOK_SLOT(StepHooks, s, updateLayers),
        HOOK_SLOT(StepHooks, s, sequenceEvent),
        HOOK_SLOT(StepHooks, s, networkPump),
        HOOK_SLOT(StepHooks, s, keyboardEvents),
        HOOK_SLOT(StepHooks, s, joystickEvents),
        HOOK_SLOT(StepHooks, s, mouseEvents),
        HOOK_SLOT(StepHooks, s, layerEffectsStep),
        HOOK_SLOT(StepHooks, s, sequencesAdvance),
        HOOK_SLOT(StepHooks, s, deliverBroadcasts),
        HOOK_SLOT(StepHooks, s, physicsWorldUpdate),
        HOOK_SLOT(StepHooks, s, gameSpeed),
        HOOK_SLOT(StepHooks, s, advancePath),
        HOOK_SLOT(StepHooks, s, collisionEvents),
        HOOK_SLOT(StepHooks, s, particlesUpdate),
        HOOK_SLOT(StepHooks, s, wallpaperService),
        HOOK_SLOT(StepHooks, s, moveToDepthLayer),
        HOOK_SLOT(StepHooks, s, sectionBegin),
        HOOK_SLOT(StepHooks, s, sectionEnd),
        HOOK_SLOT(StepHooks, s, destroyParticleSystem),
        HOOK_SLOT(StepHooks, s, audioDeferredWork),
        HOOK_SLOT(StepHooks, s, spriteExists),
        HOOK_SLOT(StepHooks, s, cameraInvViewProj),
        HOOK_SLOT(CommandHooks, c, breakpointsSuspended),
        HOOK_SLOT(CommandHooks, c, queueDebugMessage),
        HOOK_SLOT(AsyncServices, a, reportThreads),
        HOOK_SLOT(AsyncServices, a, dsMutex),
        HOOK_SLOT(AsyncServices, a, mapCreate),
        HOOK_SLOT(AsyncServices, a, mapAddReal),
        HOOK_SLOT(AsyncServices, a, mapAddString),
        HOOK_SLOT(AsyncServices, a, mapDestroy),
        HOOK_SLOT(AsyncServices, a, bufferFree),
        HOOK_SLOT(BufferSurfaceServices, bs, describe),
        HOOK_SLOT(BufferSurfaceServices, bs, readPixels),
        HOOK_SLOT(BufferSurfaceServices, bs, writePixels),
        HOOK_SLOT(BufferVertexServices, bv, get),
        HOOK_SLOT(BufferVertexServices, bv, formatBytes),
        HOOK_SLOT(FrameLoopHooks, f, audioTick),
        HOOK_SLOT(FrameLoopHooks, f, startFrame),
        HOOK_SLOT(FrameLoopHooks, f, endFrame),
        HOOK_SLOT(FrameLoopHooks, f, inputUpdate),
        HOOK_SLOT(FrameLoopHooks, f, postFrameInput),
        HOOK_SLOT(FrameLoopHooks, f, windowInactive),
        HOOK_SLOT(FrameLoopHooks, f, flushRenderState),
        HOOK_SLOT(FrameLoopHooks, f, textureLoadUpdate),
        HOOK_SLOT(FrameLoopHooks, f, drawRoom),
        HOOK_SLOT(FrameLoopHooks, f, videoUpdate),
        HOOK_SLOT(FrameLoopHooks, f, collect),
        HOOK_SLOT(FrameLoopHooks, f, debugTick),
        HOOK_SLOT(FrameLoopHooks, f, onRestart),
        HOOK_SLOT(FrameLoopHooks, f, applyPendingWindowSize),
        HOOK_SLOT(FrameLoopHooks, f, resetDisplay),
        HOOK_SLOT(FrameLoopHooks, f, loadGame),
        HOOK_SLOT(VMExceptionHooks, v, pushTry),
        HOOK_SLOT(VMExceptionHooks, v, popTry),
        HOOK_SLOT(VMExceptionHooks, v, clearHandlerFrame),
        HOOK_SLOT(VMExceptionHooks, v, unwind),
        HOOK_SLOT(GamepadHooks, g, hasFocus),
        HOOK_SLOT(GamepadHooks, g, getEnv),
        HOOK_SLOT(GamepadHooks, g, noDirectInput),
        HOOK_SLOT(GamepadHooks, g, gamepadFlag),
        HOOK_SLOT(ImageLoadHooks, il, spriteExists),
        HOOK_SLOT(ImageLoadHooks, il, buildSprite),
        RunnerHookSlot{"PointTest.instance", Instance_GetPointTest() != nullptr},
    };
}
