// Timelines: lists of moments, each a step number with one action. An instance that runs a
// timeline advances its position by its timeline speed every step and performs the moments it
// passes. This file holds the timeline record, the process-wide timeline table with its names,
// the reader of the game data's timeline chunk ("TMLN"), run-time add and delete, and the
// per-step timeline pass. Performing one moment is TimeLine_PerformMoment (event_dispatch.h).
#pragma once

#include <cstdint>
#include <vector>

class GameDataView;
struct GameDataChunk;
struct CEvent;

// A moment's action word: a CEvent pointer (bit 0 clear, owned by the timeline), a script index
// stored as index * 2 + 1 (bit 0 set, owns nothing), or 0 for no action.
using MomentEntry = uintptr_t;

inline bool Moment_IsScript(MomentEntry entry) { return (entry & 1u) != 0; }
inline int32_t Moment_ScriptIndex(MomentEntry entry) {
    return static_cast<int32_t>(static_cast<intptr_t>(entry) >> 1);
}
inline MomentEntry Moment_FromScript(int32_t script) {
    return (static_cast<MomentEntry>(static_cast<intptr_t>(script)) << 1) | 1u;
}
inline CEvent* Moment_Event(MomentEntry entry) {
    return Moment_IsScript(entry) ? nullptr : reinterpret_cast<CEvent*>(entry);
}

class CTimeLine {
public:
    CTimeLine() = default;
    virtual ~CTimeLine();
    CTimeLine(const CTimeLine&) = delete;
    CTimeLine& operator=(const CTimeLine&) = delete;

    // The action word / time of moment i; 0 outside [0, count).
    MomentEntry GetMomentEvent(int32_t i) const;
    int32_t GetMomentTime(int32_t i) const;
    int32_t GetMomentCount() const { return static_cast<int32_t>(m_entries.size()); }

    // The first moment at exactly `time`, -1 when none.
    int32_t FindMoment(int32_t time) const;
    // The first moment whose time is not below `position`; the count when none (0 when empty).
    int32_t FindMomentAtOrAfter(double position) const;
    // The last moment whose time is not above `position`; -1 when none.
    int32_t FindMomentAtOrBefore(double position) const;

    // Inserts a script moment in time order; a step that already has a moment is left as it was.
    void AddMoment(int32_t time, int32_t script);
    // Removes the moment at exactly `time` (its event deleted); later moments move down one place.
    void DeleteMoment(int32_t time);
    // No moments: events deleted, scripts forgotten.
    void Clear();

    // Fills the timeline from a timeline record of the game data (at file offset `record`):
    // moment count at +4, then {time, action-list offset} per moment. Times must not decrease.
    // Every offset and count is checked against the image; false (the view's error says why)
    // leaves the timeline empty.
    bool LoadFromData(GameDataView& file, uint32_t record);
    // Sets the current-event record to each moment in turn (type 100000, number = the time).
    bool Prepare();

private:
    void DeleteEntry(MomentEntry entry);

    std::vector<MomentEntry> m_entries;
    std::vector<int32_t> m_times;
};

// Held while a moment's action runs. Events taken out of a timeline meanwhile (a moment may
// clear, change or delete its own timeline) are deleted when the outermost moment ends, never
// while their code is running.
class TimelineMomentGuard {
public:
    TimelineMomentGuard();
    ~TimelineMomentGuard();
    TimelineMomentGuard(const TimelineMomentGuard&) = delete;
    TimelineMomentGuard& operator=(const TimelineMomentGuard&) = delete;
};

// ---- The timeline table -------------------------------------------------------------------------

// Empties the table (before the timeline chunk is read).
void TimeLine_Init();
// Reads the timeline chunk. A record offset of 0 leaves its slot empty. Corrupt data fails (false,
// the view's error says why) and leaves the table empty.
bool TimeLine_Load(GameDataView& file, const GameDataChunk& chunk);
// Visits every moment of every timeline with the current-event record set to it (event object =
// the timeline index); the record is left at the last moment visited.
bool TimeLine_Prepare();
void TimeLine_FreeAll();

CTimeLine* TimeLine_Get(int32_t index);  // null for an index without a timeline
bool TimeLine_Exists(int32_t index);
const char* TimeLine_GetName(int32_t index);  // "<undefined>" without a timeline
int32_t TimeLine_FindByName(const char* name);  // first filled slot with exactly that name, else -1
int32_t TimeLine_Count();
int32_t TimeLine_CountLive();  // the slots that hold a timeline

// A new empty timeline named "__newtimeline<index>" at index = the count; returns the index.
int32_t TimeLine_Add();
// Deletes the timeline and moves every later timeline down one place together with its name;
// the table shrinks by one. False for an index without a timeline.
bool TimeLine_Delete(int32_t index);

// The per-step pass: for every live instance of the current room's active list that was there
// when the pass began and runs an existing timeline with moments, performs the moments its
// position passes (by its timeline speed) and moves the position on, looping when asked.
void Timelines_Step();
