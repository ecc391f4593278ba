#include "host/runner_hooks.h"

#include <cmath>
#include <iterator>
#include <string>

#include "anim/sequence_playback.h"
#include "anim/sequence_reader.h"
#include "anim/sequence_view.h"
#include "assets/sprite.h"
#include "assets/sprite_font.h"
#include "audio/audio_core.h"
#include "audio/builtins_audio.h"
#include "audio/capture.h"
#include "devices/dialogs.h"
#include "devices/gestures.h"
#include "devices/io_state.h"
#include "devices/virtual_keys.h"
#include "fx/effect_bursts.h"
#include "fx/effects_manager.h"
#include "fx/particle_assets.h"
#include "host/builtins_platform.h"
#include "host/debugger.h"
#include "host/event_names.h"
#include "host/extensions.h"
#include "host/guarded_steps.h"
#include "host/main_thread.h"
#include "host/profiler.h"
#include "host/rollback_session.h"
#include "host/step_audio.h"
#include "physics/physics_world.h"
#include "render/debug_overlay.h"
#include "render/image_load.h"
#include "render/surface.h"
#include "rollback/capture.h"
#include "rollback/listener.h"
#include "runtime/debugger_upcalls.h"
#include "runtime/error.h"
#include "runtime/memory_manager.h"
#include "runtime/services.h"
#include "runtime/text.h"
#include "runtime/timing.h"
#include "world/builtins_sprite_resource.h"
#include "world/camera.h"
#include "world/commands.h"
#include "world/instance.h"
#include "world/layer_instances.h"
#include "world/room_list.h"
#include "world/skeleton_draw.h"
#include "world/step.h"
#include "world/surface_views.h"
#include "world/world_upcalls.h"

// A member added to a hook struct must be listed in Runner_HookSlots (and installed): these sizes
// fail the build until it is.
static_assert(sizeof(RuntimeServices) == 12 * sizeof(void*), "list the new RuntimeServices member");
static_assert(sizeof(DebuggerUpcalls) == 7 * sizeof(void*), "list the new DebuggerUpcalls member");
static_assert(sizeof(WorldUpcalls) == 5 * sizeof(void*), "list the new WorldUpcalls member");
static_assert(sizeof(StepHooks) == 1 * sizeof(void*), "list the new StepHooks member");
static_assert(sizeof(CommandHooks) == 2 * sizeof(void*), "list the new CommandHooks member");
static_assert(sizeof(ImageLoadHooks) == 2 * sizeof(void*), "list the new ImageLoadHooks member");
static_assert(sizeof(GestureHooks) == 1 * sizeof(void*), "list the new GestureHooks member");
static_assert(sizeof(IOHooks) == 2 * sizeof(void*), "list the new IOHooks member");
static_assert(sizeof(LayerSequenceHooks) == 4 * sizeof(void*), "list the new LayerSequenceHooks member");
static_assert(sizeof(SurfaceViewHooks) == 6 * sizeof(void*), "list the new SurfaceViewHooks member");
static_assert(sizeof(SpriteSequenceHooks) == 4 * sizeof(void*), "list the new SpriteSequenceHooks member");
static_assert(sizeof(DialogBackend) == 5 * sizeof(void*), "list the new DialogBackend member");
static_assert(sizeof(DialogHooks) == 2 * sizeof(void*), "list the new DialogHooks member");
static_assert(sizeof(CaptureBackend) == 2 * sizeof(void*), "list the new CaptureBackend member");

void Runner_InstallHooks() {
    // The runtime's services: dialogs, the input reset, the message pump, the end after an
    // unhandled error, the collector's engine roots, rollback's managed objects, extensions and
    // the profiler's sections around compiled code.
    RuntimeServices& services = Runtime_Services();
    services.errorDialog = RuntimeErrorDialog;
    // A message box or dialog blocking the main thread keeps a connected debugger answered.
    services.messageBox = [](const char* text) {
        const bool modal = Debug_ModalDialogBegin();
        MessageBoxUTF8(text);
        if (modal) Debug_ModalDialogEnd();
    };
    Dialogs_Hooks().modalBegin = Debug_ModalDialogBegin;
    Dialogs_Hooks().modalEnd = Debug_ModalDialogEnd;
    services.clearInput = IO_Clear;
    // The VM's long loops, a precise wait's spin and the clear built-ins handle the window's
    // queued events (none under -headless).
    services.pumpMessages = [] {
        if (!g_Headless) Runner_PumpMessages();
    };
    services.exitAfterUnhandled = Runner_ExitAfterUnhandled;
    // While a room runs, the collector keeps the engine's own script objects: the instance that
    // runs layer scripts, the self of camera and layer method scripts, and the debugger's
    // evaluation instance.
    services.engineRoots = [](VXObjectBase* roots[3]) {
        if (!g_CurrentRoom) return;
        roots[0] = g_LayerScriptInstance;
        roots[1] = g_CameraManager.InternalInstance();
        roots[2] = Debug_EvaluationSelf();
    };
    // Writes to instances of managed objects are checked while a rollback game runs.
    services.managedObject = Rollback_IsManagedObject;
    Extension_InstallHooks();
    // Bytecode code objects are profiler sections of their own (kind 1, the code index).
    services.profilerPush = [](int32_t kind, int32_t index) {
        if (g_Profiling) g_Profiler.Push(static_cast<uint32_t>(kind), static_cast<uint32_t>(index));
    };
    services.profilerPop = [] {
        if (g_Profiling) g_Profiler.Pop();
    };
    // An allocation the memory manager cannot make is reported as the runtime's memory error.
    MemoryManager::SetFailureCallback([](const char* message, int flag) { MemoryError_Report(message, flag); });

    // The debug server: its frame service, the error hold, console forwarding, the VM's stops and
    // breakpoints, the debug file's texts (each does nothing while no server exists).
    Debug_InstallHooks();

    // The world's room changes and flushes reach the particle systems, the layer effects and the
    // input layer.
    WorldUpcalls& world = World_Upcalls();
    world.roomStarting = [] {
        EffectBursts_Clear();
        Particles_RoomStart();
    };
    world.effectLayersCall = [](const char* method) { LayerEffects_CallRoomMethod(method, nullptr, false); };
    world.roomEnded = [] {
        Particles_RoomEnd();
        IO_FreeAllVirtualKeys();  // the virtual keys of a room go with it
    };
    world.particleFlush = Particles_FlushPending;
    world.buildParticleElement = Particles_BuildElement;
    // Physics: instance bodies through rooms.
    Physics_InstallHooks();
    // Sequences: their script view (before any is made), the "SEQN" chunk, their names; element
    // instances with their layers and the asynchronous pass's events.
    SequenceScriptViews_Install();
    Layer_SequenceHooks().build = Sequence_BuildElement;
    Layer_SequenceHooks().teardown = Sequence_TeardownElement;
    Layer_SequenceHooks().advanceSprite = Sequence_AdvanceSpriteElement;
    Layer_SequenceHooks().setSpriteIndex = Sequence_SetSpriteElementIndex;
    Step_Hooks().sequenceEvent = [](int32_t type, int32_t subtype) {
        Sequence_CallEventForRoom(g_CurrentRoom, type, subtype);
    };

    // The sprites: the sequences that play their frames, the boxes of the instances showing one
    // loaded or replaced at run time, and their frames as the renderer reads them.
    Sprite_SetSequenceHooks({Sequence_ReadSpriteSequence, Sequence_ReleaseSpriteSequence, Sequence_GetSpriteSpeed,
                             Sequence_SetSpriteSpeed});
    Sprite_SetInstanceBoxHook(Sprite_MarkInstanceBBoxesDirty);
    // Skeleton sprites draw posed by the instance drawn for (its skeleton animation is the world's).
    Sprite_SetSkeletonDrawHook(Skeleton_DrawSprite);
    Render_SetSpriteFrameResolver(Sprite_ResolveFrame);
    // Surfaces set as targets save and restore the world's cameras, tile by the current room's
    // size and note themselves to the debugger.
    SurfaceViews_Install();
    // The runtime's view of rooms, instances and cameras is the world's.
    World_Install();
    // sprite_add_ext's requests build their sprite once the image is decoded.
    ImageLoad_Hooks().spriteExists = Sprite_Exists;
    ImageLoad_Hooks().buildSprite = Sprite_FinishImageRequest;

    // The sound output: the system's (AudioOutput_OpenDefault), or the frame loop's under
    // ZANTHER_STEP_AUDIO.
    if (AudioOutputOpener stepOutput = StepAudio_Opener()) alcSetOutputOpener(stepOutput);
    // audio_debug and audio_sync_group_debug set the overlay's flags word itself.
    Audio_SetDebugWord(&g_DebugOverlay.flags);
    // Rollback's session listener runs a frame again through the host's session.
    Rollback_Session().advanceFrame = Rollback_AdvanceFrame;
}

#define HOOK_SLOT(structName, object, member) \
    RunnerHookSlot { #structName "." #member, (object).member != nullptr }
#define SEAM_SLOT(structName, object, member) \
    RunnerHookSlot { #structName "." #member, (object).member != nullptr, true }

namespace {

// The late-bound functions reached through a setter, by "Owner.name".
void AddSetterTargets(std::vector<RunnerHookSlot>& out) {
    auto add = [&out](const char* name, const void* target, bool seam = false) {
        out.push_back(RunnerHookSlot{name, target != nullptr, seam});
    };
    auto fn = [](auto f) { return reinterpret_cast<const void*>(f); };
    add("MemoryManager.failure", fn(MemoryManager::GetFailureCallback()));
    add("Timer.source", fn(Timer_GetSource()), true);
    add("ALC.outputOpener", fn(alcGetOutputOpener()));
    add("Sprite.instanceBoxes", fn(Sprite_GetInstanceBoxHook()));
    add("Sprite.skeletonDraw", fn(Sprite_GetSkeletonDrawHook()));
    add("Render.spriteFrames", fn(Render_GetSpriteFrameResolver()));
    add("RollbackSessionState.advanceFrame", fn(Rollback_Session().advanceFrame));
}

}  // namespace

std::vector<RunnerHookSlot> Runner_HookSlots() {
    const RuntimeServices& r = Runtime_Services();
    const DebuggerUpcalls& d = Runtime_Debugger();
    const WorldUpcalls& w = World_Upcalls();
    const StepHooks& s = Step_Hooks();
    const CommandHooks& c = Command_Hooks();
    const ImageLoadHooks& il = ImageLoad_Hooks();
    const GestureHooks& ge = Gesture_Hooks();
    const IOHooks& io = IO_Hooks();
    const InstancePhysicsHooks& ip = Instance_PhysicsHooks();
    const LayerSequenceHooks& ls = Layer_SequenceHooks();
    const SurfaceViewHooks& sv = GR_Surface_ViewHooks();
    const SpriteSequenceHooks& sq = Sprite_GetSequenceHooks();
    const DialogBackend& db = Dialogs_Backend();
    const DialogHooks& dh = Dialogs_Hooks();
    const CaptureBackend cb = Capture_GetBackend();
    std::vector<RunnerHookSlot> slots = {
        HOOK_SLOT(RuntimeServices, r, errorDialog),
        HOOK_SLOT(RuntimeServices, r, clearInput),
        HOOK_SLOT(RuntimeServices, r, debuggerShowError),
        HOOK_SLOT(RuntimeServices, r, messageBox),
        HOOK_SLOT(RuntimeServices, r, pumpMessages),
        HOOK_SLOT(RuntimeServices, r, exitAfterUnhandled),
        HOOK_SLOT(RuntimeServices, r, engineRoots),
        HOOK_SLOT(RuntimeServices, r, managedObject),
        HOOK_SLOT(RuntimeServices, r, extensionFind),
        HOOK_SLOT(RuntimeServices, r, extensionCall),
        HOOK_SLOT(RuntimeServices, r, profilerPush),
        HOOK_SLOT(RuntimeServices, r, profilerPop),
        HOOK_SLOT(DebuggerUpcalls, d, beforeGlobalInit),
        HOOK_SLOT(DebuggerUpcalls, d, stop),
        HOOK_SLOT(DebuggerUpcalls, d, breakpoint),
        HOOK_SLOT(DebuggerUpcalls, d, service),
        HOOK_SLOT(DebuggerUpcalls, d, consoleLine),
        HOOK_SLOT(DebuggerUpcalls, d, codeSource),
        HOOK_SLOT(DebuggerUpcalls, d, codeDebugEntry),
        HOOK_SLOT(WorldUpcalls, w, roomStarting),
        HOOK_SLOT(WorldUpcalls, w, effectLayersCall),
        HOOK_SLOT(WorldUpcalls, w, roomEnded),
        HOOK_SLOT(WorldUpcalls, w, particleFlush),
        HOOK_SLOT(WorldUpcalls, w, buildParticleElement),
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
        SEAM_SLOT(GestureHooks, ge, displayDpi),
        SEAM_SLOT(IOHooks, io, keyHeld),
        SEAM_SLOT(IOHooks, io, cursorScreen),
        HOOK_SLOT(LayerSequenceHooks, ls, build),
        HOOK_SLOT(LayerSequenceHooks, ls, teardown),
        HOOK_SLOT(LayerSequenceHooks, ls, advanceSprite),
        HOOK_SLOT(LayerSequenceHooks, ls, setSpriteIndex),
        HOOK_SLOT(SurfaceViewHooks, sv, capture),
        HOOK_SLOT(SurfaceViewHooks, sv, restore),
        HOOK_SLOT(SurfaceViewHooks, sv, targetView),
        HOOK_SLOT(SurfaceViewHooks, sv, debugNote),
        HOOK_SLOT(SurfaceViewHooks, sv, roomSize),
        HOOK_SLOT(SurfaceViewHooks, sv, roomToWindow),
        HOOK_SLOT(SpriteSequenceHooks, sq, read),
        HOOK_SLOT(SpriteSequenceHooks, sq, release),
        HOOK_SLOT(SpriteSequenceHooks, sq, getSpeed),
        HOOK_SLOT(SpriteSequenceHooks, sq, setSpeed),
        HOOK_SLOT(DialogBackend, db, message),
        HOOK_SLOT(DialogBackend, db, question),
        HOOK_SLOT(DialogBackend, db, inputQuery),
        HOOK_SLOT(DialogBackend, db, login),
        HOOK_SLOT(DialogBackend, db, fileName),
        HOOK_SLOT(DialogHooks, dh, modalBegin),
        HOOK_SLOT(DialogHooks, dh, modalEnd),
        HOOK_SLOT(CaptureBackend, cb, deviceNames),
        HOOK_SLOT(CaptureBackend, cb, open),
    };
    AddSetterTargets(slots);
    return slots;
}
