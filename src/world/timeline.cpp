#include "world/timeline.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

#include "gamedata/gamedata_view.h"
#include "runtime/code.h"
#include "runtime/error.h"
#include "runtime/object.h"
#include "runtime/services.h"
#include "runtime/world_view.h"
#include "world/event_dispatch.h"
#include "world/instance.h"
#include "world/object.h"

namespace {

// ---- Deferred deletion of moment events -----------------------------------------------------------

int32_t s_momentDepth = 0;
std::vector<CEvent*> s_retiredEvents;  // removed while a moment ran; deleted when none runs

void RetireEvent(CEvent* event) {
    if (s_momentDepth > 0)
        s_retiredEvents.push_back(event);
    else
        delete event;
}

// ---- The table ----------------------------------------------------------------------------------

// One place of the table. A timeline and its name share the place, so deleting a timeline can
// never leave the names shifted against the timelines.
struct Slot {
    std::unique_ptr<CTimeLine> timeline;  // null: an empty place
    std::string name;
};
std::vector<Slot> s_table;

}  // namespace

// ---- CTimeLine ------------------------------------------------------------------------------------

CTimeLine::~CTimeLine() { Clear(); }

void CTimeLine::DeleteEntry(MomentEntry entry) {
    // A script entry owns nothing.
    if (entry != 0 && !Moment_IsScript(entry)) RetireEvent(Moment_Event(entry));
}

MomentEntry CTimeLine::GetMomentEvent(int32_t i) const {
    return i >= 0 && i < GetMomentCount() ? m_entries[static_cast<size_t>(i)] : 0;
}

int32_t CTimeLine::GetMomentTime(int32_t i) const {
    return i >= 0 && i < GetMomentCount() ? m_times[static_cast<size_t>(i)] : 0;
}

int32_t CTimeLine::FindMoment(int32_t time) const {
    const auto at = std::lower_bound(m_times.begin(), m_times.end(), time);
    return at != m_times.end() && *at == time ? static_cast<int32_t>(at - m_times.begin()) : -1;
}

int32_t CTimeLine::FindMomentAtOrAfter(double position) const {
    const auto at = std::lower_bound(m_times.begin(), m_times.end(), position,
                                     [](int32_t time, double p) { return static_cast<double>(time) < p; });
    return static_cast<int32_t>(at - m_times.begin());
}

int32_t CTimeLine::FindMomentAtOrBefore(double position) const {
    const auto after = std::upper_bound(m_times.begin(), m_times.end(), position,
                                        [](double p, int32_t time) { return p < static_cast<double>(time); });
    return static_cast<int32_t>(after - m_times.begin()) - 1;
}

void CTimeLine::AddMoment(int32_t time, int32_t script) {
    size_t place = 0;
    if (!m_times.empty() && time >= m_times.front()) {
        size_t k = m_times.size() - 1;
        while (m_times[k] > time) --k;  // stops at 0 at the latest: time >= the first time
        if (m_times[k] == time) return;
        place = k + 1;
    }
    m_times.insert(m_times.begin() + static_cast<std::ptrdiff_t>(place), time);
    m_entries.insert(m_entries.begin() + static_cast<std::ptrdiff_t>(place), Moment_FromScript(script));
}

void CTimeLine::DeleteMoment(int32_t time) {
    if (m_entries.empty()) return;
    int32_t i = FindMomentAtOrAfter(time);
    if (i >= GetMomentCount()) i = GetMomentCount() - 1;
    if (m_times[static_cast<size_t>(i)] != time) return;
    DeleteEntry(m_entries[static_cast<size_t>(i)]);
    // The moment leaves both lists, so the step can be added again later.
    m_entries.erase(m_entries.begin() + i);
    m_times.erase(m_times.begin() + i);
}

void CTimeLine::Clear() {
    for (MomentEntry entry : m_entries) DeleteEntry(entry);
    m_entries.clear();
    m_times.clear();
}

bool CTimeLine::LoadFromData(GameDataView& file, uint32_t record) {
    Clear();
    uint32_t count;
    if (!file.U32At(record + 4, &count)) return false;
    if (!file.CheckCount(record + 8, count, 8)) return false;

    std::vector<int32_t> times(count);
    std::vector<int32_t> codes(count, -1);  // -1: no action
    for (uint32_t k = 0; k < count; ++k) {
        const uint32_t at = record + 8 + 8 * k;
        uint32_t actions;
        if (!file.I32At(at, &times[k]) || !file.U32At(at + 4, &actions)) return false;
        if (k > 0 && times[k] < times[k - 1])
            return file.Fail("moment %u at step %d comes after step %d", k, times[k], times[k - 1]);
        if (actions == 0) continue;
        // An action list: count, then the first action record, whose code index lies at +32.
        uint32_t firstAction;
        if (!file.U32At(actions + 4, &firstAction)) return false;
        if (firstAction == 0) continue;
        if (!file.I32At(firstAction + 32, &codes[k])) return false;
        if (codes[k] < 0) codes[k] = -1;
    }

    // Everything checked: build the moments.
    const bool withCode = g_CompiledCodeMode || Code_HasCodeChunk();
    m_times = std::move(times);
    m_entries.assign(count, 0);
    for (uint32_t k = 0; k < count; ++k) {
        if (codes[k] < 0) continue;
        m_entries[k] = reinterpret_cast<MomentEntry>(new CEvent(withCode ? new CCode(codes[k]) : nullptr, -1));
    }
    return true;
}

bool CTimeLine::Prepare() {
    g_EventType = EVENT_TYPE_TIMELINE;
    for (int32_t time : m_times) g_EventNumber = time;
    return true;
}

TimelineMomentGuard::TimelineMomentGuard() { ++s_momentDepth; }

TimelineMomentGuard::~TimelineMomentGuard() {
    if (--s_momentDepth > 0) return;
    std::vector<CEvent*> retired;
    retired.swap(s_retiredEvents);
    for (CEvent* event : retired) delete event;
}

// ---- The table ------------------------------------------------------------------------------------

namespace {

// The runtime's error texts name timelines from their own table, written here on every change.
void PublishNames() {
    g_TimelineNames.Clear();
    for (size_t i = 0; i < s_table.size(); ++i)
        if (s_table[i].timeline) g_TimelineNames.Assign(static_cast<int32_t>(i), s_table[i].name.c_str());
}

}  // namespace

void TimeLine_Init() {
    s_table.clear();
    g_TimelineNames.Clear();
}

bool TimeLine_Load(GameDataView& file, const GameDataChunk& chunk) {
    TimeLine_Init();
    const char* savedContext = file.Context();
    file.SetContext("TMLN");
    const bool loaded = [&] {
        GameDataCursor cursor(file, chunk);
        GameDataList offsets;
        if (!file.CheckRange(chunk.payloadOffset, chunk.size) || !cursor.List(&offsets)) return false;
        s_table.resize(offsets.count);
        char context[40];
        for (uint32_t i = 0; i < offsets.count; ++i) {
            uint32_t at;
            if (!file.ListEntry(offsets, i, &at)) return false;
            if (at == 0) continue;  // an empty place
            std::snprintf(context, sizeof context, "TMLN timeline %u", i);
            file.SetContext(context);
            uint32_t nameOffset;
            const char* name = nullptr;
            if (!file.U32At(at, &nameOffset) || !file.StringAt(nameOffset, &name)) return false;
            auto timeline = std::make_unique<CTimeLine>();
            if (!timeline->LoadFromData(file, at)) return false;
            s_table[i].timeline = std::move(timeline);
            s_table[i].name = name ? name : "";
            file.SetContext("TMLN");
        }
        return true;
    }();
    file.SetContext(savedContext);
    if (!loaded) TimeLine_Init();
    PublishNames();
    return loaded;
}

bool TimeLine_Prepare() {
    for (size_t i = 0; i < s_table.size(); ++i) {
        if (!s_table[i].timeline) continue;
        g_EventObject = static_cast<int32_t>(i);
        s_table[i].timeline->Prepare();
    }
    return true;
}

void TimeLine_FreeAll() {
    s_table.clear();
    s_table.shrink_to_fit();
    g_TimelineNames.Clear();
}

CTimeLine* TimeLine_Get(int32_t index) {
    if (index < 0 || static_cast<size_t>(index) >= s_table.size()) return nullptr;
    return s_table[static_cast<size_t>(index)].timeline.get();
}

bool TimeLine_Exists(int32_t index) { return TimeLine_Get(index) != nullptr; }

const char* TimeLine_GetName(int32_t index) {
    if (!TimeLine_Get(index)) return "<undefined>";
    return s_table[static_cast<size_t>(index)].name.c_str();
}

int32_t TimeLine_FindByName(const char* name) {
    if (!name) return -1;
    for (size_t i = 0; i < s_table.size(); ++i)
        if (s_table[i].timeline && s_table[i].name == name) return static_cast<int32_t>(i);
    return -1;
}

int32_t TimeLine_Count() { return static_cast<int32_t>(s_table.size()); }
int32_t TimeLine_CountLive() {
    int32_t live = 0;
    for (const Slot& slot : s_table) live += slot.timeline ? 1 : 0;
    return live;
}

int32_t TimeLine_Add() {
    const auto index = static_cast<int32_t>(s_table.size());
    char name[32];
    std::snprintf(name, sizeof name, "__newtimeline%d", index);
    s_table.push_back(Slot{std::make_unique<CTimeLine>(), name});
    g_TimelineNames.Assign(index, name);
    return index;
}

bool TimeLine_Delete(int32_t index) {
    if (!TimeLine_Get(index)) return false;
    s_table.erase(s_table.begin() + index);
    PublishNames();  // the later timelines move down
    return true;
}

// ---- The per-step pass ----------------------------------------------------------------------------

namespace {

void CollectActive(VXObjectBase* instance, void* user) {
    static_cast<std::vector<VXObjectBase*>*>(user)->push_back(instance);
}

void StepInstance(CInstance* instance) {
    if (!instance->IsAlive() || !(instance->instanceFlags & IFLAG_TIMELINE_RUNNING)) return;
    InstancePathTimeline* record = instance->pathTimeline;
    if (!record || record->timelineIndex < 0) return;
    const int32_t index = record->timelineIndex;
    const CTimeLine* timeline = TimeLine_Get(index);
    if (!timeline || timeline->GetMomentCount() == 0) return;

    const float position = record->timelinePosition;
    const float speed = record->timelineSpeed;
    const float next = position + speed;

    // The range is fixed before any moment runs; a moment that changes the timeline only shifts
    // which (bounds-checked) moments the rest of the range names.
    if (speed > 0.0f) {
        // Moments with position <= time < next.
        const int32_t end = timeline->FindMomentAtOrAfter(next);
        for (int32_t i = timeline->FindMomentAtOrAfter(position); i < end; ++i)
            TimeLine_PerformMoment(instance, instance, index, i);
    } else if (speed < 0.0f) {
        // Moments with next < time <= position, latest first.
        const int32_t limit = timeline->FindMomentAtOrBefore(next);
        for (int32_t i = timeline->FindMomentAtOrBefore(position); i > limit; --i)
            TimeLine_PerformMoment(instance, instance, index, i);
    } else {
        // Standing still: the moments an assignment to the position skipped run once.
        const int32_t end = timeline->FindMomentAtOrAfter(position);
        for (int32_t i = timeline->FindMomentAtOrAfter(record->timelinePositionPrevious); i < end; ++i)
            TimeLine_PerformMoment(instance, instance, index, i);
    }
    timeline = nullptr;  // a moment may have deleted it

    // A moment that set the position keeps it.
    if (record->timelinePosition == position) record->timelinePosition = next;
    record->timelinePositionPrevious = position;

    if (!(instance->instanceFlags & IFLAG_TIMELINE_LOOP)) return;
    const CTimeLine* now = TimeLine_Get(index);
    if (!now || now->GetMomentCount() == 0) return;
    const auto last = static_cast<float>(now->GetMomentTime(now->GetMomentCount() - 1));
    if (speed < 0.0f) {
        if (record->timelinePosition < 0.0f) record->timelinePosition = last;
    } else if (record->timelinePosition > last) {
        record->timelinePosition = 0.0f;
    }
}

}  // namespace

void Timelines_Step() {
    // The instances on the list now: one made by a moment waits for the next step. Destroyed
    // instances stay in memory, flagged, until the sweep after the step.
    std::vector<VXObjectBase*> active;
    World_View().ForEachActive(CollectActive, &active);
    for (VXObjectBase* object : active) {
        if (!object || object->objectKind != OBJECT_KIND_INSTANCE) continue;
        try {
            StepInstance(static_cast<CInstance*>(object));
        } catch (const VXZSCException& e) {
            Exception_HandleUnhandled(e.value);
        }
    }
}
