// The controller's rules of the game in play, kept true in every step whatever room is current.
#pragma once

#include "runtime/zsc.h"

namespace game {

// Step block 22: the spent item, death and the continue screen, the checkpoint, the lamp's light
// time, the hidden level markers and the caps on money and items.
void GameRules(zsc::Frame& f);

// Step block 24: the boss rooms' cutscenes, exits and rewards, and the witches' defeat.
void BossRooms(zsc::Frame& f);

// The start of Step block 25: splash mode, Hero Mode's empty canteen and unlimited items.
void ModeRules(zsc::Frame& f);

}  // namespace game
