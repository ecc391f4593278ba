// Saved games: a snapshot of the running game (runner values, globals, cameras, every live room
// with its instances, virtual keys) written into a buffer and a save-area file, and read back at
// the start of the next frame, before any instance runs.
#pragma once

#include <cstdint>

class IBuffer;

// Tag that opens the runner record (and the virtual-key record).
constexpr int32_t GAME_SAVE_TAG = 852;

// Writes the saved game to the name in the save area; false (logged) when the file could not
// be written (the old file is then kept whole).
bool Game_Save(const char* name);
// Writes the saved game into the buffer at its position; false when the buffer does not exist.
bool Game_SaveBuffer(int32_t bufferIndex);
// Writes every record into the buffer at its position.
void Game_WriteState(IBuffer* buffer);

// Reads the file (save area, else program folder) into a new buffer and queues it.
void Game_Load(const char* name);
// Queues an existing buffer (not freed after loading); false when it is missing or a load
// queued by Game_Load waits.
bool Game_LoadBuffer(int32_t bufferIndex);
// Carries out a queued load (the frame body, before the input update); false when nothing was
// queued or a record failed.
bool Game_RunPendingLoad();
// Reads every record from the buffer's position; false at the first that fails.
bool Game_ReadState(IBuffer* buffer);
// Drops a queued load, freeing a buffer that Game_Load made (shutdown and tests).
void Game_ClearPendingLoad();

// The name the load room code loads (the frame loop's load room code calls Game_Load with it).
void Game_SetRoomCodeLoadName(const char* name);
void Game_LoadFromRoomCode();

// game_save, game_save_buffer, game_load and game_load_buffer.
void GameSave_Register();
