/*
 * Keeps the global array of sequences and, in step with it, the name table that lookups by name
 * use. Adding, removing and clearing change both together, and a sequence renamed later must go
 * through SequenceTables_PublishName or it is still found by its old name. Sequence_Prepare runs
 * after the game data is read and turns the function numbers and names stored there into callable
 * methods.
 */
#include "anim/sequence_tables.h"

#include <cstdlib>
#include <cstring>

#include "anim/sequence_model.h"
#include "assets/asset_lookup.h"
#include "runtime/call.h"
#include "runtime/convert.h"
#include "runtime/function_table.h"
#include "runtime/gc.h"
#include "runtime/method.h"
#include "runtime/protocol.h"

namespace {

// The member a bound event script goes to, by event number; the event map has no number for
// "event_broadcast_message".
constexpr int32_t kBoundEvents = 7;

// Unpinned in any case (the collector may have been switched off since it was pinned); destroyed
// at once while the collector is off.
// The sequences' names, filled exactly where the table holds a sequence.
AssetNameTable& Names() { return Asset_Names(ASSET_SEQUENCE); }

void LetGo(CSequence* sequence) {
    GCRoots_Remove(sequence);
    if (!GC_IsEnabled()) SequenceObject_Destroy(sequence);
}

}  // namespace

// Capacity runs 0, 1, 2, 4, 8, so the fifth sequence grows the array from 4 to 8. New slots are
// nulled because the search below takes null as empty. If realloc fails the old array stays in
// place, and the caller still owns the sequence.
int32_t SequenceTables_AddSequence(CSequence* sequence) {
    SequenceTables& t = g_SequenceTables;
    if (t.sequenceCount >= t.sequenceCapacity) {
        const int32_t capacity = t.sequenceCapacity == 0 ? 1 : t.sequenceCapacity * 2;
        auto* grown = static_cast<CSequence**>(std::realloc(t.sequences, sizeof(CSequence*) * capacity));
        if (!grown) return -1;
        for (int32_t i = t.sequenceCapacity; i < capacity; ++i) grown[i] = nullptr;
        t.sequences = grown;
        t.sequenceCapacity = capacity;
    }
    for (int32_t i = 0; i < t.sequenceCapacity; ++i) {
        if (t.sequences[i]) continue;
        t.sequences[i] = sequence;
        ++t.sequenceCount;
        sequence->index = i;
        Names().Set(i, sequence->name.Get());
        if (GC_IsEnabled()) GCRoots_Add(sequence);
        return i;
    }
    return -1;
}

CSequence* SequenceTables_CreateSequence() {
    auto* sequence = new CSequence();
    if (SequenceTables_AddSequence(sequence) < 0) {
        SequenceObject_Destroy(sequence);
        return nullptr;
    }
    return sequence;
}

// Found by address, not by index, as the two can differ for game data sequences. The slot is
// emptied without moving others, so their indices stay valid. A sequence outside the table is left
// alone.
void SequenceTables_RemoveSequence(CSequence* sequence) {
    SequenceTables& t = g_SequenceTables;
    if (!sequence) return;
    for (int32_t i = 0; i < t.sequenceCapacity; ++i) {
        if (t.sequences[i] != sequence) continue;
        t.sequences[i] = nullptr;
        --t.sequenceCount;
        Names().Erase(i);
        LetGo(sequence);
        return;
    }
}

// The pointer is compared and not followed, so it may be of any object kind.
bool SequenceTables_ContainsSequence(const VXObjectBase* object) {
    const SequenceTables& t = g_SequenceTables;
    if (!object) return false;
    for (int32_t i = 0; i < t.sequenceCapacity; ++i)
        if (t.sequences[i] == object) return true;
    return false;
}

// A miss arrives at GetSequence as -1 and comes back as null.
CSequence* SequenceTables_FindSequenceByName(const char* name) {
    return SequenceTables::GetSequence(SequenceTables_FindSequenceIndex(name));
}

int32_t SequenceTables_FindSequenceIndex(const char* name) {
    return Names().Find(name);
}

void SequenceTables_PublishName(const CSequence* sequence) {
    const SequenceTables& t = g_SequenceTables;
    if (!sequence) return;
    // The slot is normally the sequence's index; the game data's sequences take theirs from the
    // chunk, so the slot is looked for when the two differ.
    int32_t slot = sequence->index;
    // The index is trusted only if its slot really holds this sequence. Chunk item 0 added while
    // slots 0 to 2 are taken has index 0 but sits in slot 3, and the search finds it there.
    if (slot < 0 || slot >= t.sequenceCapacity || t.sequences[slot] != sequence) {
        slot = -1;
        for (int32_t i = 0; i < t.sequenceCapacity && slot < 0; ++i)
            if (t.sequences[i] == sequence) slot = i;
    }
    if (slot >= 0) Names().Set(slot, sequence->name.Get());
}

bool SequenceTables_SequenceExists(int32_t index) { return SequenceTables::GetSequence(index) != nullptr; }

const char* SequenceTables_GetSequenceName(int32_t index) {
    const CSequence* s = SequenceTables::GetSequence(index);
    return s ? s->name.Get() : nullptr;
}

// Each slot is emptied before its sequence is let go. With capacity back at 0 the next add starts
// a new array.
void SequenceTables_ClearSequences() {
    SequenceTables& t = g_SequenceTables;
    for (int32_t i = 0; i < t.sequenceCapacity; ++i) {
        CSequence* s = t.sequences[i];
        t.sequences[i] = nullptr;
        if (s) LetGo(s);
    }
    std::free(t.sequences);
    t.sequences = nullptr;
    t.sequenceCapacity = 0;
    t.sequenceCount = 0;
    Names().Clear();
}

bool Sequence_Prepare() {
    const SequenceTables& t = g_SequenceTables;
    for (int32_t i = 0; i < t.sequenceCapacity; ++i) {
        CSequence* s = t.sequences[i];
        if (!s) continue;
        for (auto& entry : s->functions) {
            // Keeps the index into kSequenceEventMembers within 0 to 6.
            if (entry.key < 0 || entry.key >= kBoundEvents) continue;
            RValue method;
            if (Method_CreateForFunctionIndex(&method, entry.value, nullptr) && method.Kind() == KIND_OBJECT &&
                Object_IsMethod(method.obj))
                s->PutValue(kSequenceEventMembers[entry.key], method);
        }
        CKeyFrameStore* moments = s->moments;
        for (int32_t k = 0; moments && k < moments->count; ++k) {
            Keyframe* keyframe = moments->keyframes[k];
            if (!keyframe || !keyframe->channels) continue;
            CTrackKeyBase* first = nullptr;
            // The loop takes the first entry and stops: one moment key per keyframe is bound.
            for (auto& entry : *keyframe->channels) {
                first = entry.value;
                break;
            }
            if (!first || first->keyKind != SEQ_KEY_MOMENT_EVENT) continue;
            auto* moment = static_cast<CMomentEventKey*>(first);
            if (!moment->functionName.Get()) continue;
            int32_t id = -1;
            RValue method;
            if (Function_Find(moment->functionName.Get(), &id) && Method_CreateForFunctionIndex(&method, id, nullptr))
                moment->PutValue("event", method);
            // Cleared whether or not a function was found, so a second run skips this moment and
            // keeps the method bound by the first.
            moment->functionName.Set(nullptr);
        }
    }
    return true;
}

// An object of another kind gives null and is not converted to a number; a string is looked up by
// name, and the rest is converted to a table index.
CSequence* Sequence_FromArg(const RValue& value) {
    if (value.Kind() == KIND_OBJECT) {
        return value.obj && value.obj->objectKind == OBJECT_KIND_SEQUENCE ? static_cast<CSequence*>(value.obj)
                                                                           : nullptr;
    }
    if (value.Kind() == KIND_STRING) return SequenceTables_FindSequenceByName(value.AsCString());
    return SequenceTables::GetSequence(RValue_ToInt32(&value));
}
