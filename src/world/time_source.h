// Time sources: trees of timers that call a script callback after a period, once or
// repeatedly, counted in seconds or in steps. Three built-in roots (0 global, 1 game, 2 the
// parent of every call_later source) exist before the entry runs; scripts hang their sources
// below roots 0 and 1 and below each other. Each step the roots are ticked and every source
// whose period has elapsed fires.
//
// Ownership: a source owns its children; a child is deleted when it is removed from its
// parent. A source whose callback is running is never deleted under it: a destroy request
// marks it, and the next update pass of its parent removes it.
#pragma once

#include <cstdint>
#include <vector>

#include "runtime/object.h"
#include "runtime/value.h"

enum TimeSourceType : int32_t {
    TIMESOURCE_TYPE_STATELESS_ROOT = 0,
    TIMESOURCE_TYPE_STATEFUL_ROOT = 1,
    TIMESOURCE_TYPE_CONFIGURABLE = 2,
    TIMESOURCE_TYPE_SELF_DESTRUCTING = 3,
};

enum TimeSourceState : int32_t {
    TIMESOURCE_STATE_INITIAL = 0,
    TIMESOURCE_STATE_ACTIVE = 1,
    TIMESOURCE_STATE_PAUSED = 2,
    TIMESOURCE_STATE_STOPPED = 3,
};

enum TimeSourceUnits : int32_t {
    TIMESOURCE_UNITS_SECONDS = 0,
    TIMESOURCE_UNITS_STEPS = 1,
};

// 0: a seconds source may fire up to half a step early when that is nearer its due time;
// 1: it fires only once the period has fully elapsed.
enum TimeSourceExpiry : int32_t {
    TIMESOURCE_EXPIRY_NEAREST = 0,
    TIMESOURCE_EXPIRY_AFTER = 1,
};

constexpr int32_t TIMESOURCE_ROOT_GLOBAL = 0;
constexpr int32_t TIMESOURCE_ROOT_GAME = 1;
constexpr int32_t TIMESOURCE_ROOT_CALL_LATER = 2;

// The largest double below 2^63: the longest period a source can hold.
constexpr int64_t TIMESOURCE_MAX_PERIOD = 9223372036854774784LL;

// Keeps a callback's method object visible to the collector while a source holds it.
struct TSCallback_GCProxy : VXObjectBase {
    VXObjectBase* held = nullptr;

    explicit TSCallback_GCProxy(VXObjectBase* heldObject);
    bool MarkAndQueue(uint32_t* markBits, int32_t bitCount) override;
    // Not a pooled kind: the collector's release deletes it.
    void Release(bool keepMemberTable) override;
    void ReleaseDeferred(bool keepMemberTable, DeferredFreeList* list) override;
};

class CStatefulTimeSource;
class CConfigurableTimeSource;

// A stateless source: the global root and the call_later root.
class CTimeSource {
public:
    int64_t pendingDelta = 0;            // microseconds waiting to be passed to the children
    std::vector<CTimeSource*> children;  // owned, in creation order
    int32_t type = TIMESOURCE_TYPE_STATELESS_ROOT;
    int32_t id = -1;

    // A root: takes the given id; the id counter moves on to id + 1.
    explicit CTimeSource(int32_t rootId);
    // Deletes the children with their subtrees.
    virtual ~CTimeSource();
    CTimeSource(const CTimeSource&) = delete;
    CTimeSource& operator=(const CTimeSource&) = delete;

    // Removes and deletes the child; given the source itself, deletes every child.
    virtual void RemoveChild(CTimeSource* child);
    // The parent; a root is its own parent.
    virtual CTimeSource* GetParent();
    virtual void Tick(int64_t delta);
    // This source or the first descendant whose callback is running, else null.
    virtual CTimeSource* FindExecuting();
    virtual void MarkForDestruction(bool recursive);

    bool IsStateful() const { return type != TIMESOURCE_TYPE_STATELESS_ROOT; }
    bool IsConfigurable() const { return type >= TIMESOURCE_TYPE_CONFIGURABLE; }
    CStatefulTimeSource* AsStateful();
    CConfigurableTimeSource* AsConfigurable();

    // Whole-subtree state changes; stateless sources keep no state and only pass them on.
    void Pause();   // active -> paused
    void Resume();  // paused -> active
    void Stop();    // started sources with repetitions left -> stopped, elapsed 0
    void Reset();   // state initial for the subtree; this source's counters start over
    void SetStateRecursive(int32_t state);

    // Pre-order search of this tree; a source marked for destruction counts as missing.
    CTimeSource* FindById(int32_t sourceId);
    // Passes the pending delta to every child's Tick, then clears it.
    void Propagate();
    // Removes marked children and fires the children that are due, depth first.
    void UpdateChildren();

    // Appends a child and takes ownership; false (ownership stays with the caller) when
    // the array cannot grow.
    bool AddChild(CTimeSource* child);
    int32_t IndexOfChild(const CTimeSource* child) const;
    // Sources below this one, this one not counted.
    int32_t CountDescendants() const;

protected:
    // A script-made source: type as given, id from the counter.
    CTimeSource(int32_t sourceType, int32_t sourceId);
    void DeleteChildAt(int32_t index);
};

// The game root: a root with a state of its own.
class CStatefulTimeSource : public CTimeSource {
public:
    int32_t state = TIMESOURCE_STATE_INITIAL;

    explicit CStatefulTimeSource(int32_t rootId);
    // Active, with every descendant.
    virtual void Start();

protected:
    CStatefulTimeSource(int32_t sourceType, int32_t sourceId);
};

// A source made by a script.
class CConfigurableTimeSource : public CStatefulTimeSource {
public:
    int64_t elapsed = 0;  // microseconds or steps since the period began; negative after an early firing
    int64_t period = 1;   // microseconds or steps, at least 1
    bool markedForDestruction = false;
    CTimeSource* parent = nullptr;
    TSCallback_GCProxy* callbackProxy = nullptr;  // pinned while held
    RValue callback;
    RValue arguments;  // private copy of the argument array (pinned), or unset
    RValue** argumentPointers = nullptr;
    int32_t argumentCount = 0;
    int32_t units = TIMESOURCE_UNITS_SECONDS;
    int64_t repetitions = 0;  // -1: for ever
    int64_t repetitionsRemaining = 0;
    int64_t repetitionsCompleted = 0;
    int32_t expiryType = TIMESOURCE_EXPIRY_AFTER;
    bool executing = false;
    int64_t lastDelta = 0;  // the delta of the last tick applied (the nearest-step rule)

    // Takes the next id; unconfigured (period 1, no callback, repetitions 0, state initial).
    explicit CConfigurableTimeSource(CTimeSource* parentSource);
    ~CConfigurableTimeSource() override;

    void RemoveChild(CTimeSource* child) override;
    CTimeSource* GetParent() override;
    void Tick(int64_t delta) override;
    CTimeSource* FindExecuting() override;
    void MarkForDestruction(bool recursive) override;
    void Start() override;
    virtual void Fire();

    // Validates and applies a configuration; a bad one is a runtime error. False, with
    // nothing changed, when the error was only recorded (errors being captured).
    bool Configure(double periodValue, int32_t unitType, const RValue& callbackValue, const RValue* argumentArray,
                   int64_t repetitionCount, int32_t expiry);

    // Whether an active source fires in this update.
    bool IsDue() const;

    // Readers; -1 where a reading has no answer.
    double PeriodInUnits() const;
    double TimeRemainingInUnits() const;

protected:
    CConfigurableTimeSource(CTimeSource* parentSource, int32_t sourceType);
    // Counts the firing, moves elapsed on, then calls the callback. lastRepetition runs
    // when no repetitions remain.
    void FireWith(void (*lastRepetition)(CConfigurableTimeSource* source));

private:
    // What a running callback was handed, kept alive when the source is reconfigured
    // from inside that callback.
    struct Retired {
        bool held = false;
        TSCallback_GCProxy* proxy = nullptr;
        RValue arguments;
        RValue** pointers = nullptr;
    };
    Retired m_retired;

    void DropCallbackAndArguments(TSCallback_GCProxy* proxy, RValue& argumentCopy, RValue** pointers);
    void ReleaseRetired();
};

// The source of call_later: active from creation, marked for destruction after its last
// repetition instead of stopping.
class CSelfDestructingTimeSource : public CConfigurableTimeSource {
public:
    explicit CSelfDestructingTimeSource(CTimeSource* parentSource);
    void Fire() override;
};

// The roots (made before the entry runs; never deleted).
CTimeSource* TimeSource_GetRoot(int32_t rootId);  // 0, 1 or 2; null otherwise
CTimeSource* TimeSource_GlobalRoot();
CStatefulTimeSource* TimeSource_GameRoot();
CTimeSource* TimeSource_CallLaterRoot();

// The source with the id under root 0, else under root 1; null when missing or marked.
CTimeSource* TimeSource_Find(int32_t id);

// A new configured source appended to the parent; null when it could not be made (a
// configuration error that was only recorded, no memory, or no ids left).
CConfigurableTimeSource* TimeSource_CreateChild(CTimeSource* parent, double period, int32_t units,
                                                const RValue& callback, const RValue* arguments, int64_t repetitions,
                                                int32_t expiry);
// A new active call_later source under root 2: no arguments, once (or for ever with loop).
CSelfDestructingTimeSource* TimeSource_CreateCallLater(double period, int32_t units, const RValue& callback, bool loop);

// Sources in the three trees, roots not counted.
int32_t TimeSource_GetCount();
// The id the next source will take.
int32_t TimeSource_PeekNextId();

// Frame start: the microseconds since the previous frame go to roots 0 and 2.
void TimeSources_FrameTick(int64_t micros);
// The step's time-source pass; deltaTime is the step driver's delta_time (microseconds).
void TimeSources_Update(int64_t deltaTime);
// Deletes every script-made source (a running callback's tree is marked instead) and puts
// the roots back to their start state; ids keep counting.
void TimeSources_DestroyAll();
