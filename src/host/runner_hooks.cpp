#include "host/runner_hooks.h"

#include <cmath>
#include "world/layer_instances.h"

#include <iterator>
#include <string>

#include "audio/al.h"
#include "audio/al_device.h"
#include "audio/capture.h"
#include "devices/builtins_interaction.h"
#include "host/guarded_steps.h"
#include "host/options.h"
#include "host/particle_hooks.h"
#include "host/resource_counts.h"
#include "host/room_draw.h"
#include "platform/input.h"
#include "rollback/capture.h"
#include "render/builtins_graphics.h"
#include "render/texture_page.h"
#include "render/texture_ref.h"
#include "runtime/code.h"
#include "runtime/console.h"
#include "runtime/context_vars.h"
#include "runtime/error.h"
#include "runtime/function_table.h"
#include "runtime/gc.h"
#include "runtime/memory_manager.h"
#include "runtime/method.h"
#include "runtime/protocol.h"
#include "runtime/script.h"
#include "runtime/timing.h"
#include "runtime/variable_access.h"
#include "runtime/variables.h"
#include "runtime/vm.h"
#include "stdlib/builtins_gif.h"
#include "stdlib/builtins_misc.h"
#include "stdlib/world_vars.h"
#include "world/event_dispatch.h"
#include "world/instance.h"

#include "anim/anim_curve.h"
#include "anim/anim_curve_reader.h"
#include "anim/sequence_reader.h"
#include "anim/sequence_tables.h"
#include "anim/sequence_view.h"
#include "fx/effects_manager.h"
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
#include "world/room.h"
#include "world/room_list.h"
#include "world/room_switch.h"
#include "world/step.h"
#include "world/step_handlers.h"
#include "world/builtins_sprite_resource.h"
#include "world/timeline.h"
#include "net/network.h"
#include "anim/sequence_draw.h"
#include "anim/sequence_playback.h"
#include "net/websocket.h"
#include "fx/effect_bursts.h"
#include "physics/physics_world.h"
#include "host/rollback_session.h"

// A member added to a hook struct must be listed in Runner_HookSlots (and installed or declared
// pending): these sizes fail the build until it is.
static_assert(sizeof(RuntimeServices) == 10 * sizeof(void*), "list the new RuntimeServices member");
static_assert(sizeof(StepHooks) == 1 * sizeof(void*), "list the new StepHooks member");
static_assert(sizeof(CommandHooks) == 3 * sizeof(void*), "list the new CommandHooks member");
static_assert(sizeof(AsyncServices) == 7 * sizeof(void*), "list the new AsyncServices member");
static_assert(sizeof(BufferSurfaceServices) == 3 * sizeof(void*), "list the new BufferSurfaceServices member");
static_assert(sizeof(BufferVertexServices) == 2 * sizeof(void*), "list the new BufferVertexServices member");
static_assert(sizeof(ImageLoadHooks) == 2 * sizeof(void*), "list the new ImageLoadHooks member");
static_assert(sizeof(GamepadHooks) == 4 * sizeof(void*), "list the new GamepadHooks member");
static_assert(sizeof(GestureHooks) == 6 * sizeof(void*), "list the new GestureHooks member");
static_assert(sizeof(VirtualKeyHooks) == 2 * sizeof(void*), "list the new VirtualKeyHooks member");
static_assert(sizeof(IOHooks) == 5 * sizeof(void*), "list the new IOHooks member");
static_assert(sizeof(WorldVarHooks) == 22 * sizeof(void*), "list the new WorldVarHooks member");
static_assert(sizeof(MiscBuiltinHooks) == 9 * sizeof(void*), "list the new MiscBuiltinHooks member");
static_assert(sizeof(LayerInstanceHooks) == 6 * sizeof(void*), "list the new LayerInstanceHooks member");
static_assert(sizeof(LayerSequenceHooks) == 3 * sizeof(void*), "list the new LayerSequenceHooks member");
static_assert(sizeof(DebugOverlayPanels) == 5 * sizeof(void*) + sizeof(std::string), "list the new DebugOverlayPanels member");
static_assert(sizeof(SurfaceViewHooks) == 5 * sizeof(void*), "list the new SurfaceViewHooks member");
static_assert(sizeof(AppSurfaceWindowSizes) == 2 * sizeof(void*), "list the new AppSurfaceWindowSizes member");
static_assert(sizeof(AssetFinders) == 3 * sizeof(void*), "list the new AssetFinders member");
static_assert(sizeof(DialogBackend) == 5 * sizeof(void*), "list the new DialogBackend member");
static_assert(sizeof(CaptureBackend) == 2 * sizeof(void*), "list the new CaptureBackend member");
static_assert(sizeof(ALCcaptureSlots) == 7 * sizeof(void*), "list the new ALCcaptureSlots member");

namespace {

// Hooks that join features built on both sides: the collector's engine roots, the VM's profiler
// sections, the resource counts, the exit after an unhandled error, and the real services behind
// the seams that tests replace (clocks, the platform's input readers, the application surface's
// size).
void InstallJoiningHooks() {
    // While a room runs, the collector keeps the engine's own script objects: the instance that
    // runs layer scripts, the self of camera and layer method scripts, and the debugger's
    // evaluation instance.
    GC_SetEngineRootsProvider([](VXObjectBase* roots[3]) {
        if (!g_CurrentRoom) return;
        roots[0] = g_LayerScriptInstance;
        roots[1] = g_CameraManager.InternalInstance();
        roots[2] = Debug_EvaluationSelf();
    });
    // Bytecode code objects are profiler sections of their own (kind 1, the code index).
    VM_SetProfilerHooks(
        [](int32_t kind, int32_t index) {
            if (g_Profiling) g_Profiler.Push(static_cast<uint32_t>(kind), static_cast<uint32_t>(index));
        },
        [] {
            if (g_Profiling) g_Profiler.Pop();
        });
    MiscBuiltins_Hooks().resourceCount = Runner_ResourceCount;
    Exception_SetExitFunction(Runner_ExitAfterUnhandled);
    Gesture_Hooks().now = Timer_GetMicros;
    IO_Hooks().keyHeld = Platform_KeyHeld;
    IO_Hooks().cursorScreen = [](int32_t* x, int32_t* y) { Platform_CursorScreen(x, y); };
    RoomDraw_InstallHooks();
}

}  // namespace

void Runner_InstallHooks() {
    InstallJoiningHooks();
    RuntimeServices& services = Runtime_Services();
    services.objectName = Object_GetName;
    services.eventName = Event_GetName;
    services.roomName = Room_GetName;
    services.timelineName = TimeLine_GetName;
    services.errorDialog = RuntimeErrorDialog;
    services.postQuit = Window_PostQuit;
    services.messageBox = [](const char* text) { MessageBoxUTF8(text); };

    services.clearInput = IO_Clear;
    // Physics: instance bodies through rooms, the phy_* variables.
    Physics_InstallHooks();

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
    // Virtual keys are scaled from the GUI size onto the application surface's rectangle.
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
    Room_SetInputRoomEnd(IO_FreeAllVirtualKeys);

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

    // Animation curves: the curve table's names.
    Asset_SetFinders(ASSET_ANIMCURVE, {AnimCurve_FindByName, AnimCurve_Exists, AnimCurve_GetName});
    // The application surface's window rectangle is measured in the window layer's sizes.
    GR_AppSurface_SetWindowSizes({GR_BackBufferSize, GR_AppSurface_GetSize});
    // audio_debug and audio_sync_group_debug set the overlay's flags word itself.
    Audio_SetDebugWord(&g_DebugOverlay.flags);
    AudioDebug_InstallPanels();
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

    // Video: buffers copy into and out of surfaces.
    BufferSurface_Services().describe = GR_Surface_Describe;
    BufferSurface_Services().readPixels = GR_Surface_ReadPixels;
    BufferSurface_Services().writePixels = GR_Surface_WritePixels;

    // Room layers: instances follow their depth changes onto managed layers.
    Layer_InstallWorldHooks();

    // Sprite masks: the point test of instance masks and the existence test of mask sprites.

    // Gamepads: the main window's focus, the environment and -nodirectinput.
    GamepadHooks& pads = Gamepad_Hooks();
    pads.hasFocus = Window_HasFocus;
    pads.getEnv = GetEnvUTF8;
    pads.noDirectInput = [] { return g_RunnerSwitches.noDirectInput; };
    // Slots 0-3 are read only for games whose header says they use gamepads.
    pads.gamepadFlag = [] { return (g_GameHeader.functionClassification & GAME_FEATURE_GAMEPAD) != 0; };

    // The debug server: its frame service, the error hold, console forwarding and the VM's hooks
    // (each does nothing while no server exists).
    Debug_InstallHooks();

    // A sprite loaded or replaced at run time has the boxes of the instances showing it recomputed.
    Sprite_SetInstanceBoxHook(Sprite_MarkInstanceBBoxesDirty);
    // Sequences: their script view (before any is made), the "SEQN" chunk, their names, and the
    // sequences that play the frames of sprites.
    SequenceScriptViews_Install();
    // Layer effects: the calls at room changes.
    Room_SetEffectRoomCall([](const char* method) { LayerEffects_CallRoomMethod(method, nullptr, false); });
    Asset_SetFinders(ASSET_SEQUENCE, {SequenceTables_FindSequenceIndex, SequenceTables_SequenceExists,
                                      SequenceTables_GetSequenceName});
    Sprite_SetSequenceHooks({Sequence_ReadSpriteSequence, Sequence_ReleaseSpriteSequence, Sequence_GetSpriteSpeed,
                             Sequence_SetSpriteSpeed});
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
    // Sequences: element instances with their layers, the asynchronous pass's events.
    Layer_SequenceHooks().build = Sequence_BuildElement;
    Layer_SequenceHooks().teardown = Sequence_TeardownElement;
    Layer_SequenceHooks().advanceSprite = Sequence_AdvanceSpriteElement;
    Step_Hooks().sequenceEvent = [](int32_t type, int32_t subtype) {
        Sequence_CallEventForRoom(g_CurrentRoom, type, subtype);
    };
    // Particles: flush, room changes, layer instantiation, bursts.
    Runner_InstallParticleHooks();
    // Writes to instances of managed objects are checked while a rollback game runs.
    Variable_SetManagedObjectQuery(Rollback_IsManagedObject);
}

const std::vector<RunnerPendingHook>& Runner_HooksAwaitingSubsystems() {
    static const std::vector<RunnerPendingHook> kPending = {
    };
    return kPending;
}

#define HOOK_SLOT(structName, object, member) \
    RunnerHookSlot { #structName "." #member, (object).member != nullptr }

namespace {

// The late-bound functions reached through a setter, by "Owner.name".
void AddSetterTargets(std::vector<RunnerHookSlot>& out) {
    auto add = [&out](const char* name, const void* target) { out.push_back(RunnerHookSlot{name, target != nullptr}); };
    auto fn = [](auto f) { return reinterpret_cast<const void*>(f); };
    add("Script.beforeGlobalInit", fn(Script_GetBeforeGlobalInitHook()));
    add("VM.messagePump", fn(VM_GetMessagePump()));
    VMProfilerPush push = nullptr;
    VMProfilerPop pop = nullptr;
    VM_GetProfilerHooks(&push, &pop);
    add("VM.profilerPush", fn(push));
    add("VM.profilerPop", fn(pop));
    add("VM.stop", fn(VM_GetStopHook()));
    add("VM.breakpoint", fn(VM_GetBreakpointHook()));
    add("VM.service", fn(VM_GetServiceHook()));
    add("MemoryManager.failure", fn(MemoryManager::GetFailureCallback()));
    add("Variable.managedObjectQuery", fn(Variable_GetManagedObjectQuery()));
    add("GC.clock", fn(GC_GetClock()));
    add("GC.engineRoots", fn(GC_GetEngineRootsProvider()));
    add("GCRoots.instanceUnpin", fn(GCRoots_GetInstanceUnpinHook()));
    add("ContextVars.gapRegistrar", fn(ContextVars_GetGapRegistrar()));
    add("Timing.messagePump", fn(Timing_GetMessagePump()));
    add("Console.debuggerForwarder", fn(Console_GetDebuggerForwarder()));
    add("Exception.exit", fn(Exception_GetExitFunction()));
    CodeSourceHook source = nullptr;
    CodeDebugEntryHook entry = nullptr;
    Code_GetDebugHooks(&source, &entry);
    add("Code.debugSource", fn(source));
    add("Code.debugEntry", fn(entry));
    add("JS.instanceIdReader", fn(JS_GetInstanceIdReader()));
    add("Function.extensionFinder", fn(Function_ExtensionFinder()));
    add("Function.extensionCaller", fn(Function_ExtensionCaller()));
    // The runtime registers its own groups (instance context, instance misc, context) itself.
    static const char* const kGroups[VARGROUP_COUNT] = {
        "VariableGroup.instancePosition", "VariableGroup.instanceSprite", nullptr,
        "VariableGroup.physics",          nullptr,                        "VariableGroup.instanceLayer",
        nullptr,                          "VariableGroup.os",             "VariableGroup.rollback",
        "VariableGroup.wallpaper"};
    for (int32_t g = 0; g < VARGROUP_COUNT; ++g)
        if (kGroups[g]) add(kGroups[g], fn(Variable_GetGroupRegistrar(static_cast<VariableGroup>(g))));
    add("Room.inputRoomEnd", fn(Room_GetInputRoomEnd()));
    add("Room.effectRoomCall", fn(Room_GetEffectRoomCall()));
    void (*particlesRoomStart)() = nullptr;
    void (*particlesRoomEnd)() = nullptr;
    Room_GetParticleHooks(&particlesRoomStart, &particlesRoomEnd);
    add("Room.particlesRoomStart", fn(particlesRoomStart));
    add("Room.particlesRoomEnd", fn(particlesRoomEnd));
    add("PendingLists.particleDepthFlush", fn(PendingLists_GetParticleDepthFlush()));
    add("Layer.particleElementBuilder", fn(Layer_GetParticleElementBuilder()));
    double (*burstGameSpeed)() = nullptr;
    double (*burstMeasuredFps)() = nullptr;
    EffectBursts_GetRateSources(&burstGameSpeed, &burstMeasuredFps);
    add("EffectBursts.gameSpeed", fn(burstGameSpeed));
    add("EffectBursts.measuredFps", fn(burstMeasuredFps));
    add("Audio.clock", fn(AudioClock_Get()));
    add("ALC.outputOpener", fn(alcGetOutputOpener()));
    add("Audio.deviceFactory", fn(Audio_GetDeviceFactory()));
    add("Surface.roomSizeQuery", fn(GR_Surface_GetRoomSizeQuery()));
    add("Graphics.roomToWindow", fn(GR_GetRoomToWindowHook()));
    add("Sprite.instanceBoxes", fn(Sprite_GetInstanceBoxHook()));
    add("SpriteSequence.read", fn(Sprite_GetSequenceHooks().read));
    add("SpriteSequence.release", fn(Sprite_GetSequenceHooks().release));
    add("SpriteSequence.getSpeed", fn(Sprite_GetSequenceHooks().getSpeed));
    add("SpriteSequence.setSpeed", fn(Sprite_GetSequenceHooks().setSpeed));
    add("Font.spriteResolver", fn(Font_GetSpriteResolver()));
    add("TextureRef.sprite", fn(TextureRef_GetSpriteResolver()));
    add("Texture.fallbackSpritePage", fn(GR_Texture_GetFallbackSpritePage()));
    add("GameData.builtinRegistration", fn(GameData_GetBuiltinRegistration()));
    add("GameData.extensionReader", fn(GameData_GetExtensionReader()));
    add("ErrorForm.breakHook", fn(ErrorForm_GetBreakHook()));
    add("ErrorForm.presenter", fn(ErrorForm_GetPresenter()));
    add("Profiler.clock", fn(Profiler_GetClock()));
    // Installed by rollback_create_game for the life of a session: the census names its routine.
    add("Rollback.stepOverride", fn(Rollback_GetStepOverride() ? Rollback_GetStepOverride() : &Rollback_Frame));
    add("Video.clock", fn(Video_GetClock()));
    add("Video.outputOpener", fn(Video_GetOutputOpener()));
    add("Gif.surfaceSource", Gif_GetSurfaceSource());
    add("Gif.bufferSink", Gif_GetBufferSink());
}

}  // namespace

std::vector<RunnerHookSlot> Runner_HookSlots() {
    const RuntimeServices& r = Runtime_Services();
    const StepHooks& s = Step_Hooks();
    const CommandHooks& c = Command_Hooks();
    const AsyncServices& a = Async_Services();
    const BufferSurfaceServices& bs = BufferSurface_Services();
    const BufferVertexServices& bv = BufferVertex_Services();
    const GamepadHooks& g = Gamepad_Hooks();
    const ImageLoadHooks& il = ImageLoad_Hooks();
    const GestureHooks& ge = Gesture_Hooks();
    const VirtualKeyHooks& vk = VirtualKey_Hooks();
    const IOHooks& io = IO_Hooks();
    const WorldVarHooks& wv = WorldVars_Hooks();
    const InstancePhysicsHooks& ip = Instance_PhysicsHooks();
    const MiscBuiltinHooks& m = MiscBuiltins_Hooks();
    const LayerInstanceHooks& li = Layer_InstanceHooks();
    const LayerSequenceHooks& ls = Layer_SequenceHooks();
    const DebugOverlayPanels& dp = g_DebugOverlayPanels;
    const SurfaceViewHooks& sv = GR_Surface_ViewHooks();
    const AppSurfaceWindowSizes& aw = GR_AppSurface_GetWindowSizes();
    const DialogBackend& db = Dialogs_Backend();
    const CaptureBackend cb = Capture_GetBackend();
    const ALCcaptureSlots& cs = alcGetCaptureSlots();
    std::vector<RunnerHookSlot> slots = {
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
        HOOK_SLOT(StepHooks, s, sequenceEvent),
        HOOK_SLOT(InstancePhysicsHooks, ip, destroy),
        HOOK_SLOT(InstancePhysicsHooks, ip, setup),
        HOOK_SLOT(InstancePhysicsHooks, ip, roomStart),
        HOOK_SLOT(InstancePhysicsHooks, ip, roomEnd),
        HOOK_SLOT(InstancePhysicsHooks, ip, roomFreed),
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
        HOOK_SLOT(GamepadHooks, g, hasFocus),
        HOOK_SLOT(GamepadHooks, g, getEnv),
        HOOK_SLOT(GamepadHooks, g, noDirectInput),
        HOOK_SLOT(GamepadHooks, g, gamepadFlag),
        HOOK_SLOT(ImageLoadHooks, il, spriteExists),
        HOOK_SLOT(ImageLoadHooks, il, buildSprite),
        HOOK_SLOT(GestureHooks, ge, now),
        HOOK_SLOT(GestureHooks, ge, dpiX),
        HOOK_SLOT(GestureHooks, ge, dpiY),
        HOOK_SLOT(GestureHooks, ge, viewAt),
        HOOK_SLOT(GestureHooks, ge, windowToRoom),
        HOOK_SLOT(GestureHooks, ge, windowToGui),
        HOOK_SLOT(VirtualKeyHooks, vk, windowToGui),
        HOOK_SLOT(VirtualKeyHooks, vk, sizes),
        HOOK_SLOT(IOHooks, io, keyHeld),
        HOOK_SLOT(IOHooks, io, cursorScreen),
        HOOK_SLOT(IOHooks, io, mouseRoomX),
        HOOK_SLOT(IOHooks, io, mouseRoomY),
        HOOK_SLOT(IOHooks, io, processMessages),
        HOOK_SLOT(WorldVarHooks, wv, version2),
        HOOK_SLOT(WorldVarHooks, wv, getFps),
        HOOK_SLOT(WorldVarHooks, wv, setFps),
        HOOK_SLOT(WorldVarHooks, wv, measuredFps),
        HOOK_SLOT(WorldVarHooks, wv, realFps),
        HOOK_SLOT(WorldVarHooks, wv, gameId),
        HOOK_SLOT(WorldVarHooks, wv, displayName),
        HOOK_SLOT(WorldVarHooks, wv, projectName),
        HOOK_SLOT(WorldVarHooks, wv, savePrefix),
        HOOK_SLOT(WorldVarHooks, wv, tempFolder),
        HOOK_SLOT(WorldVarHooks, wv, workingDirectory),
        HOOK_SLOT(WorldVarHooks, wv, body),
        HOOK_SLOT(WorldVarHooks, wv, worldScale),
        HOOK_SLOT(WorldVarHooks, wv, setRotation),
        HOOK_SLOT(WorldVarHooks, wv, setPosition),
        HOOK_SLOT(WorldVarHooks, wv, setAngularVelocity),
        HOOK_SLOT(WorldVarHooks, wv, setLinearVelocity),
        HOOK_SLOT(WorldVarHooks, wv, setDamping),
        HOOK_SLOT(WorldVarHooks, wv, setFlag),
        HOOK_SLOT(WorldVarHooks, wv, contactPointCount),
        HOOK_SLOT(WorldVarHooks, wv, contactPoint),
        HOOK_SLOT(WorldVarHooks, wv, contactNormal),
        HOOK_SLOT(MiscBuiltinHooks, m, setVmTrace),
        HOOK_SLOT(MiscBuiltinHooks, m, setOutputDebug),
        HOOK_SLOT(MiscBuiltinHooks, m, setBreakOnError),
        HOOK_SLOT(MiscBuiltinHooks, m, dllDefine),
        HOOK_SLOT(MiscBuiltinHooks, m, dllCall),
        HOOK_SLOT(MiscBuiltinHooks, m, dllFree),
        HOOK_SLOT(MiscBuiltinHooks, m, extensionFind),
        HOOK_SLOT(MiscBuiltinHooks, m, extensionQuery),
        HOOK_SLOT(MiscBuiltinHooks, m, resourceCount),
        HOOK_SLOT(LayerInstanceHooks, li, isDeactivated),
        HOOK_SLOT(LayerInstanceHooks, li, setLayer),
        HOOK_SLOT(LayerInstanceHooks, li, destroyById),
        HOOK_SLOT(LayerInstanceHooks, li, findById),
        HOOK_SLOT(LayerInstanceHooks, li, isOnLayer),
        HOOK_SLOT(LayerInstanceHooks, li, layerIdOf),
        HOOK_SLOT(LayerSequenceHooks, ls, build),
        HOOK_SLOT(LayerSequenceHooks, ls, teardown),
        HOOK_SLOT(LayerSequenceHooks, ls, advanceSprite),
        HOOK_SLOT(DebugOverlayPanels, dp, audio),
        HOOK_SLOT(DebugOverlayPanels, dp, syncGroup),
        HOOK_SLOT(DebugOverlayPanels, dp, leftClick),
        HOOK_SLOT(DebugOverlayPanels, dp, clearTimeTotal),
        HOOK_SLOT(SurfaceViewHooks, sv, capture),
        HOOK_SLOT(SurfaceViewHooks, sv, restore),
        HOOK_SLOT(SurfaceViewHooks, sv, targetView),
        HOOK_SLOT(SurfaceViewHooks, sv, restoreGUI),
        HOOK_SLOT(SurfaceViewHooks, sv, debugNote),
        HOOK_SLOT(AppSurfaceWindowSizes, aw, backBuffer),
        HOOK_SLOT(AppSurfaceWindowSizes, aw, appSurface),
        HOOK_SLOT(DialogBackend, db, message),
        HOOK_SLOT(DialogBackend, db, question),
        HOOK_SLOT(DialogBackend, db, inputQuery),
        HOOK_SLOT(DialogBackend, db, login),
        HOOK_SLOT(DialogBackend, db, fileName),
        HOOK_SLOT(CaptureBackend, cb, deviceNames),
        HOOK_SLOT(CaptureBackend, cb, open),
        HOOK_SLOT(ALCcaptureSlots, cs, open),
        HOOK_SLOT(ALCcaptureSlots, cs, close),
        HOOK_SLOT(ALCcaptureSlots, cs, start),
        HOOK_SLOT(ALCcaptureSlots, cs, stop),
        HOOK_SLOT(ALCcaptureSlots, cs, samples),
        HOOK_SLOT(ALCcaptureSlots, cs, available),
        HOOK_SLOT(ALCcaptureSlots, cs, deviceNames),
    };
    // The name finders of the asset kinds whose tables lie above the asset module.
    static const std::pair<AssetType, const char*> kAssetKinds[] = {
        {ASSET_OBJECT, "object"},     {ASSET_ROOM, "room"},           {ASSET_PATH, "path"},
        {ASSET_TIMELINE, "timeline"}, {ASSET_SEQUENCE, "sequence"},   {ASSET_ANIMCURVE, "animcurve"},
        {ASSET_PARTICLESYSTEM, "particlesystem"}};
    static std::vector<std::string> finderNames;
    if (finderNames.empty()) {
        for (const auto& kind : kAssetKinds)
            for (const char* member : {"find", "exists", "name"})
                finderNames.push_back(std::string("AssetFinders.") + kind.second + "." + member);
    }
    size_t n = 0;
    for (const auto& kind : kAssetKinds) {
        const AssetFinders& finders = Asset_GetFinders(kind.first);
        slots.push_back({finderNames[n++].c_str(), finders.find != nullptr});
        slots.push_back({finderNames[n++].c_str(), finders.exists != nullptr});
        slots.push_back({finderNames[n++].c_str(), finders.name != nullptr});
    }
    AddSetterTargets(slots);
    return slots;
}
