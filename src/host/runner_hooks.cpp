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
#include "data/buffer_table.h"
#include "data/ds_common.h"
#include "data/ds_map.h"
#include "data/http_transport.h"
#include "audio/audio_core.h"
#include "audio/ogg_stream.h"
#include "assets/sprite.h"
#include "host/builtins_platform.h"
#include "host/command_line.h"
#include "host/debugger.h"
#include "host/event_names.h"
#include "host/frame_loop.h"
#include "host/game_save.h"
#include "host/gamedata_loader.h"
#include "host/header_chunk.h"
#include "host/main_thread.h"
#include "host/main_window.h"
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
static_assert(sizeof(RuntimeServices) == 4 * sizeof(void*), "list the new RuntimeServices member");
static_assert(sizeof(StepHooks) == 1 * sizeof(void*), "list the new StepHooks member");
static_assert(sizeof(CommandHooks) == 3 * sizeof(void*), "list the new CommandHooks member");
static_assert(sizeof(ImageLoadHooks) == 2 * sizeof(void*), "list the new ImageLoadHooks member");
static_assert(sizeof(GestureHooks) == 2 * sizeof(void*), "list the new GestureHooks member");
static_assert(sizeof(IOHooks) == 3 * sizeof(void*), "list the new IOHooks member");
static_assert(sizeof(LayerSequenceHooks) == 3 * sizeof(void*), "list the new LayerSequenceHooks member");
static_assert(sizeof(SurfaceViewHooks) == 4 * sizeof(void*), "list the new SurfaceViewHooks member");
static_assert(sizeof(DialogBackend) == 5 * sizeof(void*), "list the new DialogBackend member");
static_assert(sizeof(CaptureBackend) == 2 * sizeof(void*), "list the new CaptureBackend member");
static_assert(sizeof(ALCcaptureSlots) == 7 * sizeof(void*), "list the new ALCcaptureSlots member");

namespace {

// Hooks that join features built on both sides: the collector's engine roots, the VM's profiler
// sections, the exit after an unhandled error, and the real services behind the seams that tests
// replace (the platform's input readers).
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
    Exception_SetExitFunction(Runner_ExitAfterUnhandled);
    IO_Hooks().keyHeld = Platform_KeyHeld;
    IO_Hooks().cursorScreen = [](int32_t* x, int32_t* y) { Platform_CursorScreen(x, y); };
    // The clear built-ins drain the window's queued events first: the frame loop's message pump.
    IO_Hooks().processMessages = [] { Window_ProcessMessages(); };
    RoomDraw_InstallHooks();
}

}  // namespace

void Runner_InstallHooks() {
    InstallJoiningHooks();
    RuntimeServices& services = Runtime_Services();
    services.errorDialog = RuntimeErrorDialog;
    services.messageBox = [](const char* text) { MessageBoxUTF8(text); };

    services.clearInput = IO_Clear;
    // Physics: instance bodies through rooms.
    Physics_InstallHooks();

    // Gestures read the display's resolution.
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
    // The virtual keys of a room go with it.
    Room_SetInputRoomEnd(IO_FreeAllVirtualKeys);

    // audio_debug and audio_sync_group_debug set the overlay's flags word itself.
    Audio_SetDebugWord(&g_DebugOverlay.flags);
    // sprite_add_ext's requests build their sprite once the image is decoded.
    ImageLoad_Hooks().spriteExists = Sprite_Exists;
    ImageLoad_Hooks().buildSprite = Sprite_FinishImageRequest;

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
    Sprite_SetSequenceHooks({Sequence_ReadSpriteSequence, Sequence_ReleaseSpriteSequence, Sequence_GetSpriteSpeed,
                             Sequence_SetSpriteSpeed});
    // draw_getpixel_ext maps its room point through the view being drawn.
    GR_SetRoomToWindowHook(GR_View_RoomToWindow);
    // Sequences: element instances with their layers, the asynchronous pass's events.
    Layer_SequenceHooks().build = Sequence_BuildElement;
    Layer_SequenceHooks().teardown = Sequence_TeardownElement;
    Layer_SequenceHooks().advanceSprite = Sequence_AdvanceSpriteElement;
    Step_Hooks().sequenceEvent = [](int32_t type, int32_t subtype) {
        Sequence_CallEventForRoom(g_CurrentRoom, type, subtype);
    };
    // Particles: the depth flush, room changes and layer instantiation.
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
    add("Timing.messagePump", fn(Timing_GetMessagePump()));
    add("Console.debuggerForwarder", fn(Console_GetDebuggerForwarder()));
    add("Exception.exit", fn(Exception_GetExitFunction()));
    CodeSourceHook source = nullptr;
    CodeDebugEntryHook entry = nullptr;
    Code_GetDebugHooks(&source, &entry);
    add("Code.debugSource", fn(source));
    add("Code.debugEntry", fn(entry));
    add("Function.extensionFinder", fn(Function_ExtensionFinder()));
    add("Function.extensionCaller", fn(Function_ExtensionCaller()));
    add("Room.inputRoomEnd", fn(Room_GetInputRoomEnd()));
    add("Room.effectRoomCall", fn(Room_GetEffectRoomCall()));
    void (*particlesRoomStart)() = nullptr;
    void (*particlesRoomEnd)() = nullptr;
    Room_GetParticleHooks(&particlesRoomStart, &particlesRoomEnd);
    add("Room.particlesRoomStart", fn(particlesRoomStart));
    add("Room.particlesRoomEnd", fn(particlesRoomEnd));
    add("PendingLists.particleDepthFlush", fn(PendingLists_GetParticleDepthFlush()));
    add("Layer.particleElementBuilder", fn(Layer_GetParticleElementBuilder()));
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
    add("Profiler.clock", fn(Profiler_GetClock()));
    add("Video.clock", fn(Video_GetClock()));
    add("Video.outputOpener", fn(Video_GetOutputOpener()));
}

}  // namespace

std::vector<RunnerHookSlot> Runner_HookSlots() {
    const RuntimeServices& r = Runtime_Services();
    const StepHooks& s = Step_Hooks();
    const CommandHooks& c = Command_Hooks();
    const ImageLoadHooks& il = ImageLoad_Hooks();
    const GestureHooks& ge = Gesture_Hooks();
    const IOHooks& io = IO_Hooks();
    const InstancePhysicsHooks& ip = Instance_PhysicsHooks();
    const LayerSequenceHooks& ls = Layer_SequenceHooks();
    const SurfaceViewHooks& sv = GR_Surface_ViewHooks();
    const DialogBackend& db = Dialogs_Backend();
    const CaptureBackend cb = Capture_GetBackend();
    const ALCcaptureSlots& cs = alcGetCaptureSlots();
    std::vector<RunnerHookSlot> slots = {
        HOOK_SLOT(RuntimeServices, r, errorDialog),
        HOOK_SLOT(RuntimeServices, r, clearInput),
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
        HOOK_SLOT(ImageLoadHooks, il, spriteExists),
        HOOK_SLOT(ImageLoadHooks, il, buildSprite),
        HOOK_SLOT(GestureHooks, ge, dpiX),
        HOOK_SLOT(GestureHooks, ge, dpiY),
        HOOK_SLOT(IOHooks, io, keyHeld),
        HOOK_SLOT(IOHooks, io, cursorScreen),
        HOOK_SLOT(IOHooks, io, processMessages),
        HOOK_SLOT(LayerSequenceHooks, ls, build),
        HOOK_SLOT(LayerSequenceHooks, ls, teardown),
        HOOK_SLOT(LayerSequenceHooks, ls, advanceSprite),
        HOOK_SLOT(SurfaceViewHooks, sv, capture),
        HOOK_SLOT(SurfaceViewHooks, sv, restore),
        HOOK_SLOT(SurfaceViewHooks, sv, targetView),
        HOOK_SLOT(SurfaceViewHooks, sv, debugNote),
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
    AddSetterTargets(slots);
    return slots;
}
