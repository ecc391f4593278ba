// What the player's events share: the looks of the selected character and the GUI health bar.
#pragma once

#include "game/player_looks.h"
#include "runtime/zsc.h"

namespace game {

// The looks of the character the global holds, by the game's own comparison (a value within the
// comparison tolerance of 0, 1 or 2); none for any other value.
inline const PlayerLooks* LooksOf(const RValue& character) {
    for (int32_t c = 0; c < 3; ++c)
        if (character == RValue(static_cast<double>(c))) return &kPlayerLooks[c];
    return nullptr;
}

// The health bar on the GUI at (32, 24), narrowed with the 4:3 option (drawn then with the
// caller's own image values); not while a screen fade shows it in the room.
void DrawGuiHealthBar(zsc::Frame& f);

}  // namespace game
