// The rollback session: creating, starting and leaving a game on a local back end, the frame
// routine that the frame loop runs in place of its body while a session exists, the players' input bits and
// the rollback built-ins and variables.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Whether a session made by rollback_create_game runs the frames: from then until the session is
// reset, the frame loop runs Rollback_Frame in place of its own frame body.
bool Rollback_RunsFrames();
// One frame of the session, in place of the frame body: it runs the body's pieces itself.
void Rollback_Frame();
// Simulates one frame with the inputs of all players; true when the frame was advanced.
bool Rollback_AdvanceFrame();
void Rollback_RequestReset();
// The value of a launch parameter key=value (the key matched up to its "=" exactly), or "".
std::string Rollback_GetLaunchParam(const char* key);
// Input bits per player entry of an input code.
int32_t Rollback_InputBits(int32_t code);
int32_t Rollback_InputSize();
// The value an input code packs from the local devices this frame (before its width is applied):
// mouse buttons, pad slot 0 (0 while the gamepad table has no slots), the mouse in the room and
// in the window, the wheel, and keys.
uint32_t Rollback_DeviceValue(int32_t code);
// Packs a value of `bits` bits into `bytes` at bit position `at`, most significant bit first.
void Rollback_PackBits(uint8_t* bytes, int32_t at, int32_t bits, uint32_t value);
uint32_t Rollback_UnpackBits(const uint8_t* bytes, int32_t at, int32_t bits);

void RollbackBuiltins_Register();
void RollbackVariables_Register();
