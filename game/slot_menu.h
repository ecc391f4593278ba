// The game controller's save-slot choices, new games and autosave: blocks of its Step that live
// beside the controller's own file.
#pragma once

#include "runtime/zsc.h"

namespace game {

// The slot items (save, load or both), the new game and the new game in hero mode, carried out
// when jump confirms them.
void SlotMenuActions(zsc::Frame& controller);

// The save made on each arrival on the world map, into the slot of the game in play.
void Autosave(zsc::Frame& controller);

}  // namespace game
