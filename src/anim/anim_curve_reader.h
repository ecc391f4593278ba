// Reading the "ACRV" chunk of animation curves from the game data (the curves sequence tracks
// embed are read with their tracks, by the sequence reader). Every record is checked through the
// bounds-checked view before any object is made, so a bad record fails with one message and
// changes nothing.
#pragma once

#include <cstdint>

class GameDataView;
struct GameDataChunk;
class CAnimCurve;

// The "ACRV" chunk reader: curve i of the chunk goes to slot i of the curve table (a curve
// already there moves to a free slot and takes that index), named, flagged as game data.
bool AnimCurve_LoadChunk(GameDataView& file, const GameDataChunk& chunk);
