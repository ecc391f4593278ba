#include "host/game_run.h"

#include "devices/gamepad.h"
#include "fx/effects_manager.h"
#include "host/command_line.h"
#include "host/debugger.h"
#include "host/extensions.h"
#include "host/frame_body.h"
#include "host/game_save.h"
#include "host/header_chunk.h"
#include "host/options.h"
#include "audio/audio_core.h"
#include "render/display.h"
#include "render/draw_state.h"
#include "render/render_state.h"
#include "render/surface.h"
#include "render/text.h"
#include "runtime/console.h"
#include "runtime/error.h"
#include "runtime/frame_timer.h"
#include "runtime/gc.h"
#include "runtime/memory_manager.h"
#include "runtime/object.h"
#include "runtime/registry.h"
#include "runtime/services.h"
#include "world/commands.h"
#include "world/object_lists.h"
#include "world/room.h"
#include "world/room_list.h"
#include "world/room_switch.h"

namespace {

struct RunState {
    bool gameChangePending = false;
    int64_t stepsRun = 0;  // since the game started (for -steps)
};
RunState s_run;

}  // namespace

void Game_Prepare() {
    if (g_GameHeader.version2) {
        // The default draw colour from the options is the renderer's to take.
        g_FrameTimer.SetFPS(g_GameHeader.framesPerSecond);
    }
    // lives, score and cursor_sprite start at -1, 0 and -1 once those variables exist; the
    // window cursor follows the options in the window.
    g_RenderStateManager.SetInterpolation(AppSurface().interpolate);
    g_TransitionKind = 0;
    g_FrameBody.drawnFrames = 0;
}

void Run_StartGame() {
    s_run.stepsRun = 0;
    g_EffectsManager.Init();
    g_ReleaseConsole->Output("Done g_EffectsManager.Init()\n");
    g_ReleaseConsole->Output("Done RenderStateManager\n");
    CreateObjectLists();
    g_ReleaseConsole->Output("Done ObjectLists\n");
    // Newer games start drawing in the options' draw colour (opaque white unless set).
    if (g_GameHeader.version2) {
        DrawState_Reset();
        GR_Draw_SetColour(static_cast<int32_t>(g_RunnerOptions.drawColour & 0xFFFFFFu));
    }
    // A missing init function ends the start: no room is entered.
    if (!Extension_Initialize()) {
        Runtime_SetGameRunning(false);
        return;
    }
    g_ReleaseConsole->Output("Done Extension_Initialize\n");

    if (!Room_CarriedOver().empty()) {
        // The persistent instances of the game that ended do not enter the new one.
        g_ReleaseConsole->Output("Doing Persistent Instances\n");
        Room_FreeCarryList();
        g_ReleaseConsole->Output("Done Persistent Instances\n");
    }

    if (!Debug_IsPaused()) {
        int32_t code = g_PendingRoom;
        if (code == ROOM_CODE_END_GAME || code == ROOM_CODE_ERROR_END) {
            g_DebugConsole->Output("Game ended before loading first room\n");
            Runtime_SetGameRunning(false);
            return;
        }
        if (code == ROOM_CODE_RESTART || code == ROOM_CODE_NONE || code == ROOM_CODE_LOAD_GAME) code = RoomOrder_First();
        g_ReleaseConsole->Output("About to startroom\n");
        if (!Room_Start(code, true)) {
            // No first room to enter: there is nothing to run.
            g_ReleaseConsole->Output("Room %d does not exist: the game cannot start\n", code);
            g_PendingRoom = ROOM_CODE_NONE;
            Runtime_SetGameRunning(false);
            return;
        }
        // A room change the start requested is followed at once.
        if (g_PendingRoom >= 0) Room_SwitchToPendingRoom();
    }
    MemoryManager::DumpMemory(nullptr, nullptr, false);
}

void Run_EndGame() {
    try {
        Room_End(true);
        Room_DeleteAllLive();
        Room_SetCurrent(nullptr, -1);
        // A missing final function skips the resets that follow: the sounds, the text-drawing
        // and GPU state back to their defaults (a restarted or next game starts from them, not
        // from what this one set), the collision tree and the rooms' layer effects.
        if (!Extension_Finalize()) return;
        Audio_StopAll(true);
        GR_Text_Reset();
        GR_ResetRenderState();
        Room_DropCollisionTree();
        g_EffectsManager.Clear();
        GC_Collect(4);
    } catch (const VXZSCException& e) {
        Exception_HandleUnhandled(e.value);
    }
}

bool Run_DispatchRoomCode() {
    const int32_t code = g_PendingRoom;
    switch (code) {
        case ROOM_CODE_NONE: return false;
        case ROOM_CODE_END_GAME:
        case ROOM_CODE_ERROR_END:
            Runtime_SetGameRunning(false);
            return true;
        case ROOM_CODE_RESTART:
            Run_EndGame();
            // What the ended game left is collected, and the pools of freed objects emptied.
            GC_CollectAll();
            ObjectPool_FreeAll();
            // Gamepads are announced again; breakpoints the restart suspended go back in before
            // the restarted game's start-up code runs.
            Gamepad_PostDiscoveredAll();
            Debug_ReinsertAfterRestart();
            g_PendingRoom = ROOM_CODE_RESTART;
            Run_StartGame();
            return !Runtime_GameRunning();
        case ROOM_CODE_LOAD_GAME:
            g_PendingRoom = ROOM_CODE_NONE;
            if (Runtime_Services().clearInput) Runtime_Services().clearInput();
            Game_LoadFromRoomCode();
            return false;
        default:
            if (code < 0) {
                // Not a code the loop knows: dropped so that it is not acted on every frame.
                g_DebugConsole->Output("Unknown room code %d ignored\n", code);
                g_PendingRoom = ROOM_CODE_NONE;
                return false;
            }
            Room_SwitchToPendingRoom();
            return false;
    }
}

void Run_CountStep() {
    ++s_run.stepsRun;
    if (g_RunnerSwitches.stepLimit > 0 && s_run.stepsRun == g_RunnerSwitches.stepLimit) Command_GameEnd();
}

int64_t Run_StepsRun() { return s_run.stepsRun; }

void Run_EndForGameChange() { s_run.gameChangePending = true; }
bool Run_GameChangePending() { return s_run.gameChangePending; }

void Run_Reset() {
    s_run = RunState{};
    Runtime_SetGameRunning(false);
}
