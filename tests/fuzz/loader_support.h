// What the game-data harnesses share: quiet consoles and one load with everything freed after.
#pragma once

#include <cstdint>
#include <vector>

namespace fuzz {

// ZANTHER_FUZZ_VERBOSE=1 keeps the loader's log (to see why an input fails).
bool Verbose();
// Sends the runner's consoles to a sink unless verbose.
void QuietConsoles();
// Runs both loader passes over the bytes and frees everything the load made; true when it loaded.
bool LoadImage(std::vector<uint8_t> bytes);

}  // namespace fuzz
