// Reading animation curves from the game data: the "ACRV" chunk and the curve and channel
// records that sequence tracks embed. Every record is checked through the bounds-checked view
// before any object is made, so a bad record fails with one message and changes nothing.
#pragma once

#include <cstdint>

class GameDataView;
struct GameDataChunk;
class CAnimCurve;

// The "ACRV" chunk reader: curve i of the chunk goes to slot i of the curve table (a curve
// already there moves to a free slot and takes that index), named, flagged as game data.
bool AnimCurve_LoadChunk(GameDataView& file, const GameDataChunk& chunk);

// count channel records (name offset, type, iterations, point count, points) starting at
// offset into the curve's channel list; *end is the offset after the last one.
bool AnimCurve_ReadChannels(GameDataView& file, uint32_t offset, int32_t count, CAnimCurve* curve, uint32_t* end);
// A curve record (name offset, an unread word, channel count, channel records) at offset.
bool AnimCurve_ReadCurve(GameDataView& file, uint32_t offset, CAnimCurve* curve, uint32_t* end);
