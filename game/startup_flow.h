// What the start-up and ending sequences share: the black cover their fades draw over the view
// (a step of 0.04 per drawn frame: black in the 25th Draw, clear again 25 Draws later), and the
// game controller that a return to the world map needs.
#pragma once

#include "runtime/zsc.h"

namespace game {

// A global compared by value; one never set (a game started past the start-up that sets it) holds
// none of the values asked for, where comparing it would end the game.
inline bool Holds(const RValue& v, const RValue& value) {
    return v.Kind() != KIND_UNSET && v == value;
}

// Create: clear, darkening, neither end reached.
void StartCover(zsc::Frame& f);
// The cover one drawn frame on, kept within 0 and 1.
void AdvanceCover(zsc::Frame& f);
bool CoverIsBlack(const zsc::Frame& f);
// Cleared again after darkening.
bool CoverIsClear(const zsc::Frame& f);
// At black: from now on it clears; `fade_begin` tells the watchers (unless the fade keeps none).
void TurnCover(zsc::Frame& f, bool tell = true);
// Cleared: done, and gone (the Draw still paints its last, empty cover).
void EndCover(zsc::Frame& f);
// Black over the view of view 0 at the cover's opacity; then alpha 1 and white again.
void DrawCover(zsc::Frame& f);

// The ending removes the game controller; the way back to the world map makes a new one first
// (persistent: its Create sets the session's globals and loads the slot used last), so the map has
// its menus, music and saves again. Nothing when one exists.
void EnsureController(zsc::Frame& f);

// The window has the keyboard focus.
bool WindowFocused(const zsc::Frame& f);
// A film plays only while the window has the focus: image_speed 1 and the audio resumed, else
// image_speed 0 and the audio paused.
void PlayWhileFocused(zsc::Frame& f);

}  // namespace game
