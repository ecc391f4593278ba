/*
 * Runs trees of timers under three lasting roots and calls a script callback when a timer's period
 * has elapsed. Time moves in two phases: ticks add to the elapsed counts down the trees, then
 * UpdateChildren walks the same trees and fires what is due. A parent owns its children and
 * deletes them with itself. Callbacks may change the trees while they are being walked, so a
 * source whose callback is running must be marked for destruction, not deleted, and the walk
 * removes it later. The callback object and the argument array stay pinned for the collector as
 * long as a source may still use them.
 */
#include "world/time_source.h"

#include <climits>
#include <cmath>
#include <memory>
#include <new>
#include <utility>

#include "runtime/array.h"
#include "runtime/call.h"
#include "runtime/console.h"
#include "runtime/element.h"
#include "runtime/error.h"
#include "runtime/gc.h"
#include "runtime/globals.h"
#include "runtime/method.h"

namespace {

// The next id to hand out. Constant-initialised, so the roots may be made during static
// initialisation in any order relative to other files.
constinit int64_t s_nextId = 0;

// The sum can only overflow when both operands have the same sign, so the sign of b alone picks
// the limit: INT64_MAX + 1 stays at INT64_MAX.
inline int64_t SaturatingAdd(int64_t a, int64_t b) {
    int64_t sum;
    if (__builtin_add_overflow(a, b, &sum)) return b > 0 ? INT64_MAX : INT64_MIN;
    return sum;
}

void DebugOutput(const char* text) {
    if (g_DebugConsole) g_DebugConsole->Output("%s", text);
}

struct Roots {
    CTimeSource* global;
    CStatefulTimeSource* game;
    CTimeSource* callLater;
};

// Made on first use and never deleted: sources still alive at exit are simply left.
Roots& TheRoots() {
    static Roots roots = [] {
        Roots r{};
        // The order fixes the counter: 1, 0, 2 leaves it at 3.
        r.game = new CStatefulTimeSource(TIMESOURCE_ROOT_GAME);
        r.game->state = TIMESOURCE_STATE_ACTIVE;
        r.global = new CTimeSource(TIMESOURCE_ROOT_GLOBAL);
        r.callLater = new CTimeSource(TIMESOURCE_ROOT_CALL_LATER);
        return r;
    }();
    return roots;
}

// The roots exist before the entry runs.
[[maybe_unused]] const bool s_rootsMade = (TheRoots(), true);

}  // namespace

// ---- Callback proxy ---------------------------------------------------------------------------

TSCallback_GCProxy::TSCallback_GCProxy(VXObjectBase* heldObject) : VXObjectBase(0, KIND_UNSET), held(heldObject) {
    // The object is registered before the write barrier reports its reference to held.
    objectKind = OBJECT_KIND_CONTAINER;
    Register();
    GC_WriteBarrier(this, held);
}

// Carries the mark on to the callback object. Configure pins the proxy as a root, so the held
// object stays reachable through it.
bool TSCallback_GCProxy::MarkAndQueue(uint32_t* markBits, int32_t bitCount) {
    if (!VXObjectBase::MarkAndQueue(markBits, bitCount)) return false;
    if (held) GC_QueueForMark(held, false);
    return true;
}

void TSCallback_GCProxy::Release(bool keepMemberTable) {
    ClearMembers(keepMemberTable, nullptr);
    delete this;
}

void TSCallback_GCProxy::ReleaseDeferred(bool keepMemberTable, DeferredFreeList* list) {
    ClearMembers(keepMemberTable, list);
    delete this;
}

// ---- CTimeSource ------------------------------------------------------------------------------

CTimeSource::CTimeSource(int32_t rootId) : type(TIMESOURCE_TYPE_STATELESS_ROOT), id(rootId) {
    // Sets the counter instead of advancing it. A root made after ordinary sources would move the
    // counter back and let their ids be handed out twice.
    s_nextId = rootId + 1;
}

CTimeSource::CTimeSource(int32_t sourceType, int32_t sourceId) : type(sourceType), id(sourceId) {}

// The list is emptied before the children are deleted, so nothing can find a half-destroyed child
// through it. For a configurable source the derived destructor has already dropped the callback by
// this point.
CTimeSource::~CTimeSource() {
    std::vector<CTimeSource*> all = std::move(children);
    children.clear();
    for (CTimeSource* child : all) delete child;
}

CStatefulTimeSource* CTimeSource::AsStateful() {
    return IsStateful() ? static_cast<CStatefulTimeSource*>(this) : nullptr;
}

CConfigurableTimeSource* CTimeSource::AsConfigurable() {
    return IsConfigurable() ? static_cast<CConfigurableTimeSource*>(this) : nullptr;
}

// Passing the source itself means "delete all children", the form TimeSources_DestroyAll uses on
// the roots. A pointer that is not a direct child is ignored.
void CTimeSource::RemoveChild(CTimeSource* child) {
    if (child == this) {
        std::vector<CTimeSource*> all = std::move(children);
        children.clear();
        for (CTimeSource* c : all) delete c;
        return;
    }
    const int32_t at = IndexOfChild(child);
    if (at >= 0) DeleteChildAt(at);
}

CTimeSource* CTimeSource::GetParent() {
    return this;
}

// Roots only collect time here; Propagate hands it on. Two frame ticks of 16000 before one update
// reach the children as a single delta of 32000.
void CTimeSource::Tick(int64_t delta) {
    pendingDelta = SaturatingAdd(pendingDelta, delta);
}

CTimeSource* CTimeSource::FindExecuting() {
    for (CTimeSource* child : children) {
        if (CTimeSource* found = child->FindExecuting()) return found;
    }
    return nullptr;
}

// This base version has no mark of its own to set, so without recursion it does nothing.
void CTimeSource::MarkForDestruction(bool recursive) {
    if (!recursive) return;
    for (CTimeSource* child : children) child->MarkForDestruction(true);
}

// Only active sources become paused, and Resume only wakes paused ones, so initial and stopped
// sources come through the pair unchanged. A child that was paused on its own does wake when its
// parent is resumed.
void CTimeSource::Pause() {
    if (CStatefulTimeSource* s = AsStateful()) {
        if (s->state == TIMESOURCE_STATE_ACTIVE) s->state = TIMESOURCE_STATE_PAUSED;
    }
    for (CTimeSource* child : children) child->Pause();
}

void CTimeSource::Resume() {
    if (CStatefulTimeSource* s = AsStateful()) {
        if (s->state == TIMESOURCE_STATE_PAUSED) s->state = TIMESOURCE_STATE_ACTIVE;
    }
    for (CTimeSource* child : children) child->Resume();
}

void CTimeSource::Stop() {
    if (CConfigurableTimeSource* c = AsConfigurable()) {
        // A source that has not started or has used up its repetitions is left as it is, but its
        // children are still visited. An endless source holds -1 here and can be stopped.
        if (c->state != TIMESOURCE_STATE_INITIAL && c->repetitionsRemaining != 0) {
            c->state = TIMESOURCE_STATE_STOPPED;
            c->elapsed = 0;
        }
    }
    for (CTimeSource* child : children) child->Stop();
}

// Descendants get only the initial state; the counters are reset for this source alone.
void CTimeSource::Reset() {
    SetStateRecursive(TIMESOURCE_STATE_INITIAL);
    if (CConfigurableTimeSource* c = AsConfigurable()) {
        c->repetitionsRemaining = c->repetitions;
        c->elapsed = 0;
        c->repetitionsCompleted = 0;
    }
}

void CTimeSource::SetStateRecursive(int32_t state) {
    if (CStatefulTimeSource* s = AsStateful()) s->state = state;
    for (CTimeSource* child : children) child->SetStateRecursive(state);
}

// A source marked for destruction counts as gone although it is still in the tree. Its descendants
// can still be found unless they are marked too, because the search compares ids before it looks
// at marks.
CTimeSource* CTimeSource::FindById(int32_t sourceId) {
    if (id == sourceId) {
        const CConfigurableTimeSource* c = AsConfigurable();
        return c && c->markedForDestruction ? nullptr : this;
    }
    for (CTimeSource* child : children) {
        if (CTimeSource* found = child->FindById(sourceId)) return found;
    }
    return nullptr;
}

// Children are ticked even when the delta is zero, because step-based sources count calls and not
// time. After three frame ticks and one Propagate, a seconds source gains the sum of the three and
// a step source gains 1.
void CTimeSource::Propagate() {
    const int64_t delta = pendingDelta;
    for (CTimeSource* child : children) child->Tick(delta);
    pendingDelta = 0;
}

// Walks depth first: a child fires at most once per pass, and its own children follow before its
// next sibling. A source added to this list during the pass waits for the next one, while one
// added below a child by that child's own callback is already in the copy made for that child.
void CTimeSource::UpdateChildren() {
    const size_t count = children.size();
    if (count == 0) return;

    // Callbacks may add, remove and delete sources anywhere, so the walk goes over a copy.
    // A copied entry counts only while the live array still holds that pointer with that
    // id: ids are never reused, so a new source made at a freed address is not mistaken
    // for the old one.
    struct Entry {
        CTimeSource* source;
        int32_t id;
    };
    // Lists of up to 16 children are copied on the stack; the 17th makes the walk allocate.
    constexpr size_t kInline = 16;
    Entry inlineEntries[kInline];
    std::unique_ptr<Entry[]> heapEntries;
    Entry* copy = inlineEntries;
    if (count > kInline) {
        heapEntries.reset(new Entry[count]);
        copy = heapEntries.get();
    }
    for (size_t i = 0; i < count; ++i) copy[i] = Entry{children[i], children[i]->id};

    size_t expected = 0;  // where the next entry usually sits in the live array
    for (size_t k = 0; k < count; ++k) {
        CTimeSource* child = copy[k].source;
        int32_t at = -1;
        // While nothing has moved, this avoids a search for each entry. Only pointers are
        // compared, as the copied one may already be freed.
        if (expected < children.size() && children[expected] == child) {
            at = static_cast<int32_t>(expected);
        } else {
            at = IndexOfChild(child);
        }
        // The position must be tested first: the child may be read only once the live list is
        // known to hold it.
        if (at < 0 || child->id != copy[k].id) continue;
        expected = static_cast<size_t>(at) + 1;

        CConfigurableTimeSource* source = child->AsConfigurable();
        if (!source) continue;
        // Marked before its turn: it goes without firing, together with its subtree. The next
        // sibling slides into the freed slot, so with A, B, C and B deleted at 1, C is expected at
        // 1.
        if (source->markedForDestruction) {
            DeleteChildAt(at);
            expected = static_cast<size_t>(at);
            continue;
        }
        // The children are walked whatever the state of their parent, so a stopped source can
        // still have running children.
        if (source->state == TIMESOURCE_STATE_ACTIVE && source->IsDue()) source->Fire();
        source->UpdateChildren();
        // The callback, one below it, or the last repetition of a self-destructing source may have
        // set the mark just now. The index is looked up again because those callbacks may also
        // have shifted the list.
        if (source->markedForDestruction) {
            const int32_t now = IndexOfChild(source);
            if (now >= 0) {
                DeleteChildAt(now);
                expected = static_cast<size_t>(now);
            }
        }
    }
}

// Ownership passes to this source only on true. After false the list is unchanged and the caller
// must still delete the child.
bool CTimeSource::AddChild(CTimeSource* child) {
    if (!child) return false;
    try {
        children.push_back(child);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

int32_t CTimeSource::IndexOfChild(const CTimeSource* child) const {
    for (size_t i = 0; i < children.size(); ++i) {
        if (children[i] == child) return static_cast<int32_t>(i);
    }
    return -1;
}

// Leaves out the source itself but includes descendants that are marked and not yet removed.
int32_t CTimeSource::CountDescendants() const {
    int32_t n = 0;
    for (const CTimeSource* child : children) n += 1 + child->CountDescendants();
    return n;
}

// The victim leaves the list before its destructor runs, so a lookup from there can't reach it.
void CTimeSource::DeleteChildAt(int32_t index) {
    if (index < 0 || static_cast<size_t>(index) >= children.size()) return;
    CTimeSource* victim = children[static_cast<size_t>(index)];
    children.erase(children.begin() + index);
    delete victim;
}

// ---- CStatefulTimeSource ----------------------------------------------------------------------

CStatefulTimeSource::CStatefulTimeSource(int32_t rootId) : CTimeSource(rootId) {
    // Replaces the stateless type that the base constructor has just set.
    type = TIMESOURCE_TYPE_STATEFUL_ROOT;
}

CStatefulTimeSource::CStatefulTimeSource(int32_t sourceType, int32_t sourceId) : CTimeSource(sourceType, sourceId) {}

void CStatefulTimeSource::Start() {
    SetStateRecursive(TIMESOURCE_STATE_ACTIVE);
}

// ---- CConfigurableTimeSource ------------------------------------------------------------------

CConfigurableTimeSource::CConfigurableTimeSource(CTimeSource* parentSource)
    : CConfigurableTimeSource(parentSource, TIMESOURCE_TYPE_CONFIGURABLE) {}

// The cast relies on the creators checking IdsLeft first. The id is spent even if Configure then
// fails, and parent is only a back pointer: joining its list is a separate step.
CConfigurableTimeSource::CConfigurableTimeSource(CTimeSource* parentSource, int32_t sourceType)
    : CStatefulTimeSource(sourceType, static_cast<int32_t>(s_nextId++)), parent(parentSource) {}

CConfigurableTimeSource::~CConfigurableTimeSource() {
    DropCallbackAndArguments(callbackProxy, arguments, argumentPointers);
    callbackProxy = nullptr;
    argumentPointers = nullptr;
    argumentCount = 0;
    ReleaseRetired();
}

// Unlike the base version, passing the source itself removes nothing, since it is not in its own
// list.
void CConfigurableTimeSource::RemoveChild(CTimeSource* child) {
    const int32_t at = IndexOfChild(child);
    if (at >= 0) DeleteChildAt(at);
}

CTimeSource* CConfigurableTimeSource::GetParent() {
    return parent;
}

// Takes the delta as it comes, with no gathering, and passes it down at once. A paused or stopped
// source does not age, but its children are still ticked. lastDelta is kept for the early-firing
// test in IsDue.
void CConfigurableTimeSource::Tick(int64_t delta) {
    pendingDelta = delta;
    lastDelta = delta;
    if (state == TIMESOURCE_STATE_ACTIVE) {
        elapsed = SaturatingAdd(elapsed, units == TIMESOURCE_UNITS_SECONDS ? delta : 1);
    }
    for (CTimeSource* child : children) child->Tick(delta);
    pendingDelta = 0;
}

CTimeSource* CConfigurableTimeSource::FindExecuting() {
    if (executing) return this;
    return CTimeSource::FindExecuting();
}

void CConfigurableTimeSource::MarkForDestruction(bool recursive) {
    markedForDestruction = true;
    CTimeSource::MarkForDestruction(recursive);
}

// A finished source gets its full repetitions and starts a new period; a paused one goes on from
// its elapsed time. repetitionsCompleted is not cleared, and the descendants become active too.
void CConfigurableTimeSource::Start() {
    if (repetitionsRemaining == 0) {
        repetitionsRemaining = repetitions;
        elapsed = 0;
    }
    SetStateRecursive(TIMESOURCE_STATE_ACTIVE);
}

bool CConfigurableTimeSource::IsDue() const {
    if (elapsed >= period) return true;
    if (expiryType != TIMESOURCE_EXPIRY_NEAREST || units != TIMESOURCE_UNITS_SECONDS) return false;
    // Early when the due time lies less than half of this step ahead.
    const int64_t remaining = period - elapsed;
    // Tests whether twice the remainder is below the step without doubling it, which could
    // overflow. With a step of 16000, a remainder of 7000 fires now (7000 < 9000), while 8000
    // waits (8000 is not below 8000).
    return remaining <= lastDelta && remaining < lastDelta - remaining;
}

// After its last repetition an ordinary source stays in the tree, stopped, and can be started
// again.
void CConfigurableTimeSource::Fire() {
    FireWith([](CConfigurableTimeSource* source) { source->state = TIMESOURCE_STATE_STOPPED; });
}

// The bookkeeping comes before the call, so the callback sees the new counts and state. It may
// also restart or reconfigure its own source without having that overwritten when it returns.
void CConfigurableTimeSource::FireWith(void (*lastRepetition)(CConfigurableTimeSource* source)) {
    ++repetitionsCompleted;
    // A count of -1 is never lowered, which makes the source endless.
    if (repetitionsRemaining > 0) --repetitionsRemaining;
    // With a period of 100, firing early at 95 leaves -5, so the next wait is 105. Firing late at
    // 250 leaves 50, with a single call for the two periods passed.
    if (repetitionsRemaining != 0) {
        // An early firing carries the difference into the next period; periods missed
        // beyond one are dropped.
        elapsed = elapsed < period ? elapsed - period : elapsed % period;
    } else {
        // Makes the remaining time of a finished source read as zero.
        elapsed = period;
        lastRepetition(this);
    }

    // Clears the flag and frees the replaced callback data however the call is left, even by an
    // exception. It touches the source after the call, so the source must outlive its callback.
    struct ExecutingScope {
        CConfigurableTimeSource* source;
        ~ExecutingScope() {
            source->executing = false;
            source->ReleaseRetired();
        }
    };
    executing = true;
    ExecutingScope scope{this};
    // A local copy, because the callback may call Configure and replace the member during the
    // call.
    const RValue callee = callback;
    RValue result;
    Method_CallValue(g_GlobalObject, g_GlobalObject, result, argumentCount, callee,
                     argumentCount > 0 ? argumentPointers : nullptr);
}

// Everything is checked before the source is touched, so on false the old settings still hold. On
// success the source and its descendants return to the initial state, and the source needs a start
// before it runs.
bool CConfigurableTimeSource::Configure(double periodValue, int32_t unitType, const RValue& callbackValue,
                                        const RValue* argumentArray, int64_t repetitionCount, int32_t expiry) {
    const bool unitsValid = unitType == TIMESOURCE_UNITS_SECONDS || unitType == TIMESOURCE_UNITS_STEPS;
    if (!unitsValid) Runtime_ReportError("Illegal time source unit type: %d", unitType);

    // Warnings only; a NaN period counts as too low.
    if (unitType == TIMESOURCE_UNITS_SECONDS) {
        if (!(periodValue >= 0.000001)) {
            DebugOutput("Warning: Second-based time source period was too low and will be clipped (min: 1e-6).\n");
        }
    } else if (unitType == TIMESOURCE_UNITS_STEPS) {
        if (!(periodValue >= 1.0)) {
            DebugOutput("Warning: Frame-based time source period was too low and will be clipped (min: 1).\n");
        }
        if (periodValue != std::floor(periodValue)) {
            DebugOutput(
                "Warning: Non-integral period for a frame-based time source will be converted to an integer.\n");
        }
    } else {
        DebugOutput("Error: Time source units were invalid and so the period could not be validated.\n");
        Runtime_ReportError("Illegal time source unit type: %d", unitType);
        return false;
    }

    if (!RValue_GetCallable(&callbackValue)) {
        Runtime_ReportError("Time source callback must be a method or function");
        return false;
    }
    if (argumentArray && !(argumentArray->Kind() == KIND_ARRAY && argumentArray->arr)) {
        Runtime_ReportError("Time source callback arguments must be an array");
        return false;
    }
    // Both values are checked before returning, so a bad repetition count does not hide a bad
    // expiry type.
    bool refused = false;
    if (repetitionCount == 0 || repetitionCount < -1) {
        Runtime_ReportError("Illegal time source repetition value: %lld", static_cast<long long>(repetitionCount));
        refused = true;
    }
    if (expiry != TIMESOURCE_EXPIRY_NEAREST && expiry != TIMESOURCE_EXPIRY_AFTER) {
        Runtime_ReportError("Illegal time source expiry type: %d", expiry);
        refused = true;
    }
    if (refused) return false;

    // Seconds become whole microseconds, so 0.5 gives 500000; steps lose their fraction, so 2.7
    // gives 2. NaN fails the comparison and takes the minimum.
    double ticks;
    if (unitType == TIMESOURCE_UNITS_SECONDS) {
        ticks = (periodValue >= 0.000001 ? periodValue : 0.000001) * 1000000.0;
    } else {
        ticks = periodValue >= 1.0 ? periodValue : 1.0;
    }
    // The limit is tested as a double because casting a value beyond the int64 range is undefined.
    // Infinity therefore ends at the maximum.
    int64_t newPeriod =
        ticks >= static_cast<double>(TIMESOURCE_MAX_PERIOD) ? TIMESOURCE_MAX_PERIOD : static_cast<int64_t>(ticks);
    // A period of at least 1 also keeps the remainder in FireWith from dividing by zero.
    if (newPeriod < 1) newPeriod = 1;  // rounding of the smallest seconds period

    // The new callback holder and argument copy are made before anything is replaced.
    TSCallback_GCProxy* newProxy = nullptr;
    if (callbackValue.Kind() == KIND_OBJECT) {
        newProxy = new TSCallback_GCProxy(callbackValue.obj);
        GCRoots_Add(newProxy);
    }
    RValue newArguments;
    RValue** newPointers = nullptr;
    int32_t newCount = 0;
    if (argumentArray) {
        RefDynamicArrayOfRValue* copy = Array_CopyOnWrite(argumentArray->arr, nullptr, 0, INT32_MAX);
        newArguments.arr = copy;  // the copy's one reference
        newArguments.flags = 0;
        newArguments.kind = KIND_ARRAY;
        GCRoots_Add(copy);
        newCount = copy->length;
        if (newCount > 0) {
            newPointers = new RValue*[static_cast<size_t>(newCount)];
            // These point into the copy's own elements, so the table and the array must be kept
            // and dropped together.
            for (int32_t i = 0; i < newCount; ++i) newPointers[i] = &copy->elements[i];
        }
    }

    period = newPeriod;
    units = unitType;
    repetitions = repetitionCount;
    expiryType = expiry;

    TSCallback_GCProxy* oldProxy = callbackProxy;
    RValue oldArguments = std::move(arguments);
    RValue** oldPointers = argumentPointers;
    callbackProxy = newProxy;
    callback = callbackValue;
    arguments = std::move(newArguments);
    argumentPointers = newPointers;
    argumentCount = newCount;
    // Only the first replacement during a callback is held back. A second one in the same callback
    // replaces a set the running call never received, so that set can be dropped at once.
    if (executing && !m_retired.held) {
        // The running callback still reads these.
        m_retired.held = true;
        m_retired.proxy = oldProxy;
        m_retired.arguments = std::move(oldArguments);
        m_retired.pointers = oldPointers;
    } else {
        DropCallbackAndArguments(oldProxy, oldArguments, oldPointers);
    }

    SetStateRecursive(TIMESOURCE_STATE_INITIAL);
    elapsed = 0;
    repetitionsRemaining = repetitions;
    repetitionsCompleted = 0;
    return true;
}

// The array must be unpinned before the value is cleared, as clearing loses the pointer. A null
// proxy, an undefined argument value and a null table are all accepted.
void CConfigurableTimeSource::DropCallbackAndArguments(TSCallback_GCProxy* proxy, RValue& argumentCopy,
                                                       RValue** pointers) {
    // Unpinned objects are the collector's to free.
    if (proxy) GCRoots_Remove(proxy);
    if (argumentCopy.Kind() == KIND_ARRAY && argumentCopy.arr) GCRoots_Remove(argumentCopy.arr);
    RValue_SetUndefined(&argumentCopy);
    delete[] pointers;
}

// Runs both when a callback ends and from the destructor; the held flag makes a repeated call do
// nothing.
void CConfigurableTimeSource::ReleaseRetired() {
    if (!m_retired.held) return;
    m_retired.held = false;
    DropCallbackAndArguments(m_retired.proxy, m_retired.arguments, m_retired.pointers);
    m_retired.proxy = nullptr;
    m_retired.pointers = nullptr;
}

double CConfigurableTimeSource::PeriodInUnits() const {
    return units == TIMESOURCE_UNITS_SECONDS ? static_cast<double>(period) / 1000000.0 : static_cast<double>(period);
}

// An overdue source reports 0. After an early firing elapsed is negative, so the result can exceed
// the period: 1000000 with -5000 elapsed gives 1.005 seconds.
double CConfigurableTimeSource::TimeRemainingInUnits() const {
    double remaining = static_cast<double>(period) - static_cast<double>(elapsed);
    if (remaining < 0.0) remaining = 0.0;
    return units == TIMESOURCE_UNITS_SECONDS ? remaining / 1000000.0 : remaining;
}

// ---- CSelfDestructingTimeSource ---------------------------------------------------------------

CSelfDestructingTimeSource::CSelfDestructingTimeSource(CTimeSource* parentSource)
    : CConfigurableTimeSource(parentSource, TIMESOURCE_TYPE_SELF_DESTRUCTING) {}

// Only marks the source, since its callback has yet to run. UpdateChildren deletes it once Fire
// has returned.
void CSelfDestructingTimeSource::Fire() {
    FireWith([](CConfigurableTimeSource* source) { source->markedForDestruction = true; });
}

// ---- Roots, creation and the step pass --------------------------------------------------------

CTimeSource* TimeSource_GetRoot(int32_t rootId) {
    switch (rootId) {
        case TIMESOURCE_ROOT_GLOBAL:
            return TheRoots().global;
        case TIMESOURCE_ROOT_GAME:
            return TheRoots().game;
        case TIMESOURCE_ROOT_CALL_LATER:
            return TheRoots().callLater;
        default:
            return nullptr;
    }
}

CTimeSource* TimeSource_GlobalRoot() {
    return TheRoots().global;
}
CStatefulTimeSource* TimeSource_GameRoot() {
    return TheRoots().game;
}
CTimeSource* TimeSource_CallLaterRoot() {
    return TheRoots().callLater;
}

// The call-later root is not searched, so its sources can't be reached by id here.
CTimeSource* TimeSource_Find(int32_t id) {
    if (CTimeSource* found = TheRoots().global->FindById(id)) return found;
    return TheRoots().game->FindById(id);
}

namespace {
// The counter is 64-bit so that it can step past INT32_MAX, the last id given out, without
// overflowing.
bool IdsLeft() {
    return s_nextId <= INT32_MAX;
}
}  // namespace

// The unique_ptr owns the source until the parent's list holds it, so a failure on the way frees
// it along with its pinned callback. The new source is in the initial state and does not run yet.
CConfigurableTimeSource* TimeSource_CreateChild(CTimeSource* parent, double period, int32_t units,
                                                const RValue& callback, const RValue* arguments, int64_t repetitions,
                                                int32_t expiry) {
    if (!parent || !IdsLeft()) return nullptr;
    std::unique_ptr<CConfigurableTimeSource> source(new CConfigurableTimeSource(parent));
    if (!source->Configure(period, units, callback, arguments, repetitions, expiry)) return nullptr;
    if (!parent->AddChild(source.get())) return nullptr;
    return source.release();
}

CSelfDestructingTimeSource* TimeSource_CreateCallLater(double period, int32_t units, const RValue& callback,
                                                       bool loop) {
    if (!IdsLeft()) return nullptr;
    CTimeSource* root = TheRoots().callLater;
    std::unique_ptr<CSelfDestructingTimeSource> source(new CSelfDestructingTimeSource(root));
    // A looping call gets -1 repetitions, so it never reaches the last one that would mark it. The
    // expiry type rules out early firing.
    if (!source->Configure(period, units, callback, nullptr, loop ? -1 : 1, TIMESOURCE_EXPIRY_AFTER)) return nullptr;
    // Configure leaves the state initial, so this must come after it.
    source->state = TIMESOURCE_STATE_ACTIVE;
    if (!root->AddChild(source.get())) return nullptr;
    return source.release();
}

int32_t TimeSource_GetCount() {
    const Roots& roots = TheRoots();
    return roots.global->CountDescendants() + roots.game->CountDescendants() + roots.callLater->CountDescendants();
}

int32_t TimeSource_PeekNextId() {
    return IdsLeft() ? static_cast<int32_t>(s_nextId) : -1;
}

// Only gathers time for these two roots; the game root gets its time in TimeSources_Update.
void TimeSources_FrameTick(int64_t micros) {
    if (micros < 0) micros = 0;  // a clock that stepped back adds nothing
    TheRoots().global->Tick(micros);
    TheRoots().callLater->Tick(micros);
}

// All three trees are ticked before the first callback runs, so a callback reading another
// source's time sees this step already counted. Firing then goes global, call-later, game.
void TimeSources_Update(int64_t deltaTime) {
    if (deltaTime < 0) deltaTime = 0;
    const Roots& roots = TheRoots();
    roots.global->Propagate();
    roots.callLater->Propagate();
    roots.game->Tick(deltaTime);
    roots.game->Propagate();
    roots.global->UpdateChildren();
    roots.callLater->UpdateChildren();
    roots.game->UpdateChildren();
}

void TimeSources_DestroyAll() {
    const Roots& roots = TheRoots();
    for (CTimeSource* root : {roots.global, static_cast<CTimeSource*>(roots.game), roots.callLater}) {
        // While a callback runs below this root its sources can't be freed, so they are marked and
        // UpdateChildren removes them. The other roots are emptied at once.
        if (root->FindExecuting()) {
            root->MarkForDestruction(true);
        } else {
            root->RemoveChild(root);
        }
        // Time gathered before the cleanup must not reach sources made after it.
        root->pendingDelta = 0;
    }
    // The root itself survives and may have been paused or stopped earlier.
    roots.game->state = TIMESOURCE_STATE_ACTIVE;
}
