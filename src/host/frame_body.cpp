#include "host/frame_body.h"

#include "devices/dialogs.h"
#include "devices/io_state.h"
#include "host/game_save.h"
#include "host/main_window.h"
#include "host/profiler.h"
#include "render/batcher.h"
#include "render/debug_overlay.h"
#include "render/draw_state.h"
#include "render/texture_load.h"
#include "runtime/context_vars.h"
#include "runtime/gc.h"
#include "runtime/services.h"
#include "runtime/timing.h"
#include "video/video_player.h"
#include "world/room.h"
#include "world/room_list.h"
#include "world/step.h"

FrameBodyState g_FrameBody;

namespace {
constexpr uint32_t kMarkerCollector = 0xFFFF0000u, kMarkerInput = 0xFF00FF00u, kMarkerDraw = 0xFF00FFFFu,
                   kMarkerScroll = 0xFF008080u;
}  // namespace

void FrameBody_Start(int64_t now) { g_FrameBody.previousStepTime = now; }

void Run_StepPrologue() {
    const int64_t now = Timer_GetMicros();
    g_DeltaTime = now - g_FrameBody.previousStepTime;
    g_FrameBody.previousStepTime = now;
    // An empty collector marker: the collector's own step comes at the frame's end.
    DebugOverlay_PushMarker(kMarkerCollector, "Garbage Collector");
    DebugOverlay_PopMarker();
    // What is still batched is drawn and the render states scripts set since go to the device.
    Graphics::FlushBatch();
    // A queued game load replaces the game before the input update and the step's events.
    Game_RunPendingLoad();
}

void Run_StepInput() {
    DebugOverlayMarker marker(kMarkerInput, "IO&Vantry");
    IO_Update();
    Dialogs_ServiceAsync();
    PauseEvent_Tick();
}

void Run_StepDraw() {
    if (g_PendingRoom != ROOM_CODE_NONE) return;
    {
        DebugOverlayMarker marker(kMarkerDraw, "Draw");
        TextureLoadManager_Update();
        if (g_CurrentRoom) g_CurrentRoom->RemoveDeadInstances(false);
        // draw_enable_drawevent(false) skips the room draw pass.
        if (Draw_Switches().drawEvent) {
            {
                ProfileSectionScope section(PROFILE_DRAW_ROOM);
                ++g_FrameBody.roomDraws;
                MainWindow_DrawRoom();
            }
            ProfileSectionScope section(PROFILE_UPDATE_ACTIVE_LISTS);
            UpdateActiveLists();
        }
    }
    DebugOverlayMarker marker(kMarkerScroll, "Scroll");
    if (g_CurrentRoom) g_CurrentRoom->ScrollBackgrounds();
    Video_Tick();
    UpdateActiveLists();
    ++g_FrameBody.drawnFrames;
}

void Run_StepCollect() {
    if (g_PendingRoom != ROOM_CODE_NONE) return;
    DebugOverlayMarker marker(kMarkerCollector, "Garbage Collector");
    GC_Collect(-1);
}
