// Sequences read from the game data: the sequence chunk (SEQN, one record per sequence into the
// sequence table), the sequence record itself (also stored inside a sprite whose frames are a
// sequence), the recursive track record with its tags, owned curves and keyframe block, and the
// embedded curve record. Every read goes through the bounds-checked view: an offset, count or
// string outside the file, a negative count, an unknown track type or a record that runs out
// fails the load with one line naming what was wrong. The file image is never written.
#pragma once

#include <cstdint>

#include "gamedata/gamedata_view.h"

class CAnimCurve;
class CSequence;
class CSequenceBaseTrack;
struct VXObjectBase;

// The SEQN chunk reader (installed as the chunk dispatch's reader).
bool Sequence_Load(GameDataView& file, const GameDataChunk& chunk);
// Fills a constructed sequence from the record at a file offset; false with the failure in the view.
bool Sequence_ReadRecord(CSequence* sequence, GameDataView& file, uint32_t offset);
// One track record at the cursor, with everything under it; null with the failure in the view.
CSequenceBaseTrack* SequenceTrack_Load(GameDataCursor& cursor);
// An embedded curve record: registered curves go into the curve table, others are private.
CAnimCurve* AnimCurve_LoadEmbedded(GameDataCursor& cursor, bool registerCurve);

// A sprite's own sequence: read from the record at the offset, pinned while the sprite keeps it,
// with the record's origin. Null with the failure in the view.
VXObjectBase* Sequence_ReadSpriteSequence(GameDataView& file, uint32_t offset, float* xorigin, float* yorigin);
// Lets go of a sprite's own sequence.
void Sequence_ReleaseSpriteSequence(VXObjectBase* sequence);
void Sequence_GetSpriteSpeed(VXObjectBase* sequence, float* speed, int32_t* type);
void Sequence_SetSpriteSpeed(VXObjectBase* sequence, float speed, int32_t type);
