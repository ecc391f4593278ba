// The built-in variables of the room, its backgrounds and views, the game's counters and
// identity, input state, frame rate and clock (ids 115-199). The views, backgrounds and input
// state are read straight from the world, renderer and input modules, the frame rates from the
// frame timer (runtime/frame_timer.h) and the folders from the file modules; the loaded game's
// identity is handed down by the host when it reads a game's header. The instance physics
// variables (ids 55-82) are the physics module's.
#pragma once

#include <string>

// The loaded game as its header names it, and the game file's folder.
struct WorldVarGame {
    bool version2 = false;  // major version above 1: room_speed is the frame timer's rate
    double gameId = 0;
    std::string displayName;
    std::string projectName;
};
// The host writes it every time it reads (or resets) a game's header; the variables read it.
void WorldVars_SetGame(const WorldVarGame& game);
const WorldVarGame& WorldVars_Game();
// The loader writes the game file's folder ("" when the name has none) once it has resolved it;
// working_directory reads it.
void WorldVars_SetWorkingDirectory(const std::string& folder);

// The input variables (mouse_x/y, mouse_button, mouse_lastbutton, keyboard_key, keyboard_lastkey,
// keyboard_lastchar, keyboard_string) are the input module's state of device 0. Score, lives,
// health, their display switches and the cursor sprite live in the runner state
// (world/runner_state.h), which the game's save record also carries.
// The defaults of a start: score 0, lives -1, health 100, captions, cursor -1.
void WorldVars_ResetDefaults();

// The variables between the two context parts (room .. current_second), added to the built-in
// variable table at their place in id order (see Variable_BuiltIn_Begin).
void WorldVars_RegisterRoomToTime();
