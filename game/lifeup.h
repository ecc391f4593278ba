// The start of the life-up sequence, which the health script and the townsfolk who restore health
// both make (game/lifeup.cpp).
#pragma once

#include "runtime/zsc.h"

namespace game {

// The sequence and the collect pause where the instance stands; the life-up and the event pause
// begin.
void StartLifeUp(const zsc::Frame& f);

}  // namespace game
