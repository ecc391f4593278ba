// The sequence half of the sequence tables: adding, removing, finding and naming sequences (asset
// kind 11), and binding the event scripts of the game data's sequences at start.
#pragma once

#include <cstdint>

class CSequence;
struct VXObjectBase;

// Puts the sequence into the first empty slot (the array doubling from 1 when full), sets its
// index to the slot and pins it while the collector is on; returns the slot.
int32_t SequenceTables_AddSequence(CSequence* sequence);
// A new empty sequence in the table (sequence_create); null when none could be made.
CSequence* SequenceTables_CreateSequence();
// Empties the sequence's slot and lets it go (unpinned, or destroyed with the collector off).
void SequenceTables_RemoveSequence(CSequence* sequence);
// Whether some slot holds exactly this object.
bool SequenceTables_ContainsSequence(const VXObjectBase* object);
// The first sequence, in slot order, whose name equals the text exactly; null when none.
CSequence* SequenceTables_FindSequenceByName(const char* name);
// Its index, -1 when none (case-sensitive).
int32_t SequenceTables_FindSequenceIndex(const char* name);
bool SequenceTables_SequenceExists(int32_t index);
// The name, or null for an index naming no sequence (or a sequence without a name).
const char* SequenceTables_GetSequenceName(int32_t index);
// Makes a renamed sequence of the table findable by its new name (asset_get_index, tags).
void SequenceTables_PublishName(const CSequence* sequence);
// Shutdown and a new load: every sequence let go and the array freed.
void SequenceTables_ClearSequences();

// Binds the event scripts of every sequence: each event-map entry becomes a method in the
// sequence's event member, each moment's function name a method in its key's "event" member.
bool Sequence_Prepare();

// The sequence of a script argument: a sequence object, a name, or an index; null when none.
CSequence* Sequence_FromArg(const struct RValue& value);
