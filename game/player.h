// What the player's events share: the looks of the selected character and the GUI health bar.
#pragma once

#include "game/player_looks.h"
#include "game_assets.h"
#include "runtime/zsc.h"

namespace game {

// The looks with the sprites' indices.
using PlayerLooks = PlayerLooksOf<int32_t>;
inline constexpr PlayerLooks kPlayerLooks[3] = {kPlayerLookNames[0].Resolved(asset::SpriteNamed),
                                                kPlayerLookNames[1].Resolved(asset::SpriteNamed),
                                                kPlayerLookNames[2].Resolved(asset::SpriteNamed)};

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

// Blocks of the player's Step that the items own (player_items.cpp), in the order they run: the
// inventory key and hints, whether crouching blocks items, item use, the cape's flight, the
// cloak's hold on health; after the rope-throw lock, the climb up a rope and its clock.
void InventoryAndHints(zsc::Frame& f);
void CrouchCheck(zsc::Frame& f);
void UseItem(zsc::Frame& f);
void CapeFlight(zsc::Frame& f);
void CloakHold(zsc::Frame& f);
void RopeClimb(zsc::Frame& f);
void RopeClock(zsc::Frame& f);

}  // namespace game
