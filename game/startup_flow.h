// What the start-up and ending sequences share: the black cover their fades draw over the view
// (a step of 0.04 per drawn frame: black in the 25th Draw, clear again 25 Draws later), and the
// game controller that a return to the world map needs.
#pragma once

#include <cstdint>
#include <span>

#include "game/object_events.h"
#include "runtime/zsc.h"

namespace game {

// A global compared by value; one never set (a game started past the start-up that sets it) holds
// none of the values asked for, where comparing it would end the game.
inline bool Holds(const RValue& v, const RValue& value) {
    return v.Kind() != KIND_UNSET && v == value;
}

// Clear, and darkening.
void StartDarkening(zsc::Frame& f);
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

// A Draw of a fade over the cover: one frame on; at black the fade's own work `atBlack` and the
// turn; the end once cleared, and the cover drawn (from source line `line`).
template <auto atBlack, int line>
void CoverFadeDraw(zsc::Frame& f) {
    AdvanceCover(f);
    if (CoverIsBlack(f)) {
        atBlack(f);
        TurnCover(f);
    }
    f.line(line);
    if (CoverIsClear(f)) EndCover(f);
    DrawCover(f);
}

// A fade object over the cover: its Create starts the cover, its Draw is CoverFadeDraw.
template <Name object, auto atBlack, int line>
struct CoverFadeEvents {
    CoverFadeEvents() {
        AddEvent<object, "Create_0", StartCover>();
        AddEvent<object, "Draw_0", CoverFadeDraw<atBlack, line>>();
    }
};

// The keyboard and gamepad objects, active again in a world otherwise frozen.
void WakeControls(zsc::Frame& f);

// A film's backdrop, placed with the film: its frame changes at given focused steps while the film
// plays, and it is gone with the film (or at a step of its own).
struct BackdropCue {
    double step;
    double frame;
};
struct Backdrop {
    int32_t film;
    std::span<const BackdropCue> cues;
    double last;  // the focused steps are counted up to this one
    double gone;  // the step it leaves at while the film plays (-1: none)
    int endLine;  // the source line of its leaving with the film
};
void BackdropCreate(zsc::Frame& f);
void BackdropStep(zsc::Frame& f, const Backdrop& backdrop);

template <Name object, const Backdrop& backdrop>
struct BackdropEvents {
    BackdropEvents() {
        AddEvent<object, "Create_0", BackdropCreate>();
        AddEvent<object, "Step_0", BackdropStep, backdrop>();
    }
};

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
