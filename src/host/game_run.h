// The game's run: its start (the first room) and its end, which set and clear the running flag
// (Runtime_GameRunning), the room codes a frame leaves behind (a room change, the end, a restart,
// a saved game to load), the steps it has run and a game change that ends it.
#pragma once

#include <cstdint>

// The game's preparation step: in version-2 games the frame timer runs at the header's rate;
// the transition kind and the drawn-frame counter start again.
void Game_Prepare();

// The start of the game after loading or a restart: the object lists, the persistent instances
// a restart left behind dropped, then the first room of the order (or the room code's room),
// with Game Start. A code of -100 or -400 ends the game before any room.
void Run_StartGame();
// Ends the game: room end with Game End, every live room deleted, no current room, the
// collision tree reset and a collection of the oldest generation.
void Run_EndGame();
// The dispatcher of a room change after a frame, for every pending room code: -1 nothing; a room
// index switches (Room_SwitchToPendingRoom does that half); -100 and -400 end the game (true: the
// running flag is cleared); -200 restarts; -300 loads a save.
bool Run_DispatchRoomCode();

// Counts one step of the frame body; with -steps N the game ends as game_end ends it once N
// steps have run.
void Run_CountStep();
// Steps run since the game started.
int64_t Run_StepsRun();

// A game change was asked for: from the end of this frame on, each frame leaves the error-end
// code, which ends the game. Cleared by Run_Reset.
void Run_EndForGameChange();
bool Run_GameChangePending();

// Back to the state of a new process: not running, no steps, no game change.
void Run_Reset();
