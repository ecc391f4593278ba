// The collector: what survives, what is freed, incremental marking, dispose calls,
// generations, the driver's choices and both freeing modes.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "runtime/array.h"
#include "runtime/call.h"
#include "runtime/console.h"
#include "runtime/gc.h"
#include "runtime/globals.h"
#include "runtime/method.h"
#include "runtime/object.h"
#include "runtime/protocol.h"
#include "runtime/registry.h"
#include "runtime/timing.h"
#include "runtime/variables.h"
#include "support/capture_console.h"
#include "runtime/services.h"

namespace {

int64_t g_fakeNow = 0;
int64_t g_fakeStep = 0;
int64_t FakeClock() {
    g_fakeNow += g_fakeStep;
    return g_fakeNow;
}

VXObjectBase* g_engineRoot = nullptr;
void EngineRoots(VXObjectBase* roots[3]) { roots[0] = g_engineRoot; }

VXObjectBase* NewStruct() {
    VXObjectBase* s = VXObjectBase::Obtain(0, KIND_UNSET, OBJECT_KIND_STRUCT, false);
    RValue v;
    v.obj = s;
    v.kind = KIND_OBJECT;
    Struct_InitObject(&v);
    return s;
}

// An object is alive while the registry slot it names holds it (compaction may move it). Checked
// right after a collection, before anything could reuse a pooled object.
struct Tracked {
    VXObjectBase* object;
    bool Alive() const { return object->registrySlot >= 0 && ObjectRegistry_Get(object->registrySlot) == object; }
};
Tracked Track(VXObjectBase* o) { return Tracked{o}; }

// The write barrier's bits of every registered object agree with its generation and flags.
void ExpectBarrierBitsCurrent() {
    const ObjectRegistryState& registry = ObjectRegistry();
    int32_t stale = 0;
    for (int32_t s = 0; s < registry.capacity; ++s) {
        VXObjectBase* object = registry.slots[s];
        if (!object) continue;
        const uint32_t holder = object->barrierAsHolder, target = object->barrierAsTarget;
        object->NoteCollectorState();
        if (object->barrierAsHolder != holder || object->barrierAsTarget != target) ++stale;
    }
    EXPECT_EQ(stale, 0) << "objects whose barrier bits were not made again after a change";
}

// A world of its own for each test: a root container and a global object in the oldest
// generation, with everything other tests left registered kept alive by a keeper object in
// every remembered set.
class Collector : public ::testing::Test {
protected:
    void SetUp() override {
        GC_SetEnabled(true);
        GC_Reset();
        m_savedRoots = GCRoots_Get();
        m_savedGlobal = g_GlobalObject;
        GC_SetNewObjectGeneration(4);
        m_keeper = new GCObjectContainer();
        ObjectRegistryState& r = ObjectRegistry();
        for (int32_t s = 0; s < r.capacity; ++s) {
            if (r.slots[s] && r.slots[s] != m_keeper) m_keeper->Add(r.slots[s]);
        }
        m_roots = new GCObjectContainer();
        GCRoots_SetContainer(m_roots);
        m_global = VXObjectBase::Obtain(0, KIND_UNSET, OBJECT_KIND_STRUCT, false);
        m_global->PutObject("ObjectContainer", m_roots);
        GC_SetNewObjectGeneration(0);
        for (int32_t g = 0; g < GC_GENERATION_COUNT; ++g) GC_Generation(g).AddRemembered(m_keeper);
        GC_Generation(4).AddRemembered(m_global);
        g_GCAutoCollect = true;
        g_GCUseThreadRequested = true;
        g_GCUseThread = true;
        g_GCTimeBudget = 100;
        Timer_SetSource(nullptr);
        Runtime_Services().engineRoots = EngineRoots;
        g_engineRoot = nullptr;
    }
    void TearDown() override {
        GC_StopThread();
        Timer_SetSource(nullptr);
        Runtime_Services().engineRoots = nullptr;
        Runtime_SetGameRunning(false);
        g_GCUseThreadRequested = true;
        g_GCUseThread = true;
        g_GCTimeBudget = 100;
        for (int32_t g = 0; g < GC_GENERATION_COUNT; ++g) {
            GC_Generation(g).RemoveRemembered(m_keeper);
            GC_Generation(g).RemoveRemembered(m_global);
        }
        GCRoots_SetContainer(m_savedRoots);
        g_GlobalObject = m_savedGlobal;
        GC_Reset();
    }
    // A whole collection of generation g, its freeing finished.
    void Collect(int32_t g) {
        GC_Collect(g);
        GC_WaitForThread();
        GC_FlushDeferredFrees();
    }
    GCObjectContainer* m_keeper = nullptr;
    GCObjectContainer* m_roots = nullptr;
    VXObjectBase* m_global = nullptr;
    GCObjectContainer* m_savedRoots = nullptr;
    VXObjectBase* m_savedGlobal = nullptr;
};

int g_disposeCalls = 0;
VXObjectBase* g_reviveInto = nullptr;
void DisposeMethod(RValue& result, VXObjectBase* self, VXObjectBase*, int, RValue*) {
    ++g_disposeCalls;
    if (g_reviveInto) g_reviveInto->PutObject("gctest_revived", self);
    RValue_SetUndefined(&result);
}
VXObjectBase* NewMethod(BuiltinFunction f) {
    auto* method = new CScriptRef();
    method->builtin = f;
    return method;
}

// Stores a new struct as element `index` of a new array of `length`, held in the global `name`
// with the element's kind set to `kind`; returns the struct.
VXObjectBase* HoldStructInArray(VXObjectBase* global, const char* name, int32_t length, int32_t index,
                                uint32_t kind) {
    VXObjectBase* s = NewStruct();
    RValue holder;
    RefDynamicArrayOfRValue* array = Array_Create(&holder, length);
    array->elements[index].obj = s;
    array->elements[index].kind = kind;
    global->PutValue(name, holder);
    return s;
}

}  // namespace

// ---- What survives and what goes ------------------------------------------------------------------

TEST_F(Collector, LifetimesFollowReachabilityFromTheRoots) {
    struct Case {
        const char* name;
        // Makes the object under test and hooks it (or not) to the roots.
        VXObjectBase* (*make)(VXObjectBase* global);
        bool survives;
    };
    static const Case cases[] = {
        {"global member", [](VXObjectBase* g) { VXObjectBase* s = NewStruct(); g->PutObject("gctest_a", s); return s; }, true},
        {"member of a member",
         [](VXObjectBase* g) {
             VXObjectBase* outer = NewStruct();
             VXObjectBase* inner = NewStruct();
             g->PutObject("gctest_b", outer);
             outer->PutObject("gctest_inner", inner);
             return inner;
         },
         true},
        {"array element", [](VXObjectBase* g) { return HoldStructInArray(g, "gctest_c", 2, 1, KIND_OBJECT); }, true},
        {"method's bound self",
         [](VXObjectBase* g) {
             VXObjectBase* s = NewStruct();
             auto* m = static_cast<CScriptRef*>(NewMethod(DisposeMethod));
             m->boundSelf.obj = s;
             m->boundSelf.kind = KIND_OBJECT;
             g->PutObject("gctest_d", m);
             return s;
         },
         true},
        {"method's scope",
         [](VXObjectBase* g) {
             VXObjectBase* s = NewStruct();
             auto* m = static_cast<CScriptRef*>(NewMethod(DisposeMethod));
             m->capturedScope.obj = s;
             m->capturedScope.kind = KIND_OBJECT;
             g->PutObject("gctest_e", m);
             return s;
         },
         true},
        {"method's static object",
         [](VXObjectBase* g) {
             VXObjectBase* s = NewStruct();
             auto* m = static_cast<CScriptRef*>(NewMethod(DisposeMethod));
             m->staticObject = s;
             g->PutObject("gctest_f", m);
             return s;
         },
         true},
        {"array element held as an accessor",
         [](VXObjectBase* g) { return HoldStructInArray(g, "gctest_h", 1, 0, KIND_ACCESSOR); },
         true},
        {"prototype of a reachable struct",
         [](VXObjectBase* g) {
             VXObjectBase* s = NewStruct();
             VXObjectBase* proto = NewStruct();
             s->prototype = proto;
             GC_WriteBarrier(s, proto);
             g->PutObject("gctest_i", s);
             return proto;
         },
         true},
        {"weak reference held only by its reachable target",
         [](VXObjectBase* g) {
             VXObjectBase* target = NewStruct();
             g->PutObject("gctest_j", target);
             return static_cast<VXObjectBase*>(WeakRef_Create(target));
         },
         true},
        {"pinned", [](VXObjectBase*) { VXObjectBase* s = NewStruct(); GCRoots_Add(s); return s; }, true},
        {"engine root", [](VXObjectBase*) { return g_engineRoot = NewStruct(); }, true},
        {"unreferenced", [](VXObjectBase*) { return NewStruct(); }, false},
        {"cycle",
         [](VXObjectBase*) {
             VXObjectBase* a = NewStruct();
             VXObjectBase* b = NewStruct();
             a->PutObject("gctest_next", b);
             b->PutObject("gctest_next", a);
             return a;
         },
         false},
        {"unpinned", [](VXObjectBase*) { VXObjectBase* s = NewStruct(); GCRoots_Add(s); GCRoots_Remove(s); return s; }, false},
    };
    for (int32_t g : {0, 4}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", generation " + std::to_string(g));
            g_engineRoot = nullptr;
            Tracked t = Track(c.make(m_global));
            Collect(g);
            if (c.survives) {
                EXPECT_TRUE(t.Alive());
            }
            // Garbage goes in the next collections (a young object once stored into an old
            // one waits for the older generations' collections).
            Collect(g);
            Collect(4);
            EXPECT_EQ(t.Alive(), c.survives);
        }
    }
}

// A program makes shared objects (the struct prototype, say) and pins them before any game has
// made the root set. Those pins hold once the set is made, whichever way it is made; a pin taken
// back before then holds nothing, and an object freed before then is not in the set.
TEST_F(Collector, ObjectsPinnedBeforeTheRootSetExistsAreKeptByIt) {
    struct Way {
        const char* name;
        void (*makeRoots)(VXObjectBase* global, GCObjectContainer* roots);
    };
    // (The loader's way last: it puts a new container into the global object in place of this
    // test's, which then goes.)
    static const Way ways[] = {
        {"a container set", [](VXObjectBase*, GCObjectContainer* roots) { GCRoots_SetContainer(roots); }},
        {"the loader's global object", [](VXObjectBase* global, GCObjectContainer*) { GCRoots_HoldInGlobal(global); }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        GCRoots_SetContainer(nullptr);
        VXObjectBase* pinned = NewStruct();
        GCRoots_Add(pinned);
        GCRoots_Add(pinned);
        VXObjectBase* unpinned = NewStruct();
        GCRoots_Add(unpinned);
        GCRoots_Remove(unpinned);
        VXObjectBase* freed = NewStruct();
        GCRoots_Add(freed);
        VXObjectBase::Free(freed, false);
        Tracked kept = Track(pinned);
        Tracked gone = Track(unpinned);
        Collect(4);  // no root set yet: nothing is collected
        EXPECT_TRUE(kept.Alive());
        EXPECT_TRUE(gone.Alive());
        way.makeRoots(m_global, m_roots);
        ASSERT_NE(GCRoots_Get(), nullptr);
        EXPECT_TRUE(GCRoots_Get()->objects->Contains(pinned));
        EXPECT_FALSE(GCRoots_Get()->objects->Contains(freed));
        EXPECT_FALSE(GCRoots_Get()->objects->Contains(unpinned));
        for (int32_t g : {0, 4, 4}) Collect(g);
        EXPECT_TRUE(kept.Alive());
        EXPECT_FALSE(gone.Alive());
        GCRoots_Remove(pinned);
        for (int32_t g : {0, 4, 4}) Collect(g);
        EXPECT_FALSE(kept.Alive());
    }
}

TEST_F(Collector, WeakReferenceTurnsUndefinedOnlyWhenItsTargetIsFreed) {
    VXObjectBase* target = NewStruct();
    CWeakRef* ref = WeakRef_Create(target);
    m_global->PutObject("gctest_ref", ref);
    m_global->PutObject("gctest_target", target);
    Collect(4);
    EXPECT_EQ(ref->target, target) << "a reachable target stays";
    m_global->PutReal("gctest_target", 0.0);
    Collect(4);
    EXPECT_EQ(ref->target, nullptr);
    EXPECT_TRUE(Track(ref).Alive());
}

// ---- Incremental marking -------------------------------------------------------------------------

TEST_F(Collector, IncrementalMarkingKeepsNewAndNewlyStoredObjects) {
    // Enough work that a step with an expired budget stops part way.
    VXObjectBase* chain = NewStruct();
    m_global->PutObject("gctest_chain", chain);
    for (int i = 0; i < 200; ++i) {
        VXObjectBase* next = NewStruct();
        chain->PutObject("gctest_next", next);
        chain = next;
    }
    Tracked before = Track(NewStruct());  // exists before the marking, unreferenced so far
    g_fakeStep = 1000;
    Timer_SetSource(FakeClock);
    g_GCTimeBudget = 10;
    GC_MarkSweep(4, g_GCCollectionCount, false);
    ASSERT_TRUE(g_GCMarkInProgress) << "the budget ran out";
    EXPECT_EQ(m_global->markStamp, g_GCCycle) << "the global object was marked first";

    Tracked made = Track(NewStruct());  // made during the marking, referenced by nothing
    const int32_t madeSlot = made.object->registrySlot;
    EXPECT_TRUE(madeSlot < g_GCSweepLow || madeSlot >= g_GCSweepHigh);
    m_global->PutObject("gctest_late", before.object);  // store into an already marked object

    // A queued object freed meanwhile leaves the work list.
    VXObjectBase* dropped = NewStruct();
    GC_QueueForMark(dropped, true);
    VXObjectBase::Free(dropped, false);

    while (g_GCMarkInProgress) GC_MarkSweep(4, g_GCCollectionCount, false);
    GC_WaitForThread();
    GC_FlushDeferredFrees();
    EXPECT_TRUE(made.Alive());
    EXPECT_TRUE(before.Alive());
    Timer_SetSource(nullptr);
    Collect(4);
    EXPECT_FALSE(made.Alive()) << "a later collection frees it";
    EXPECT_TRUE(before.Alive());
}

// A store into an object that the marking in progress has passed keeps the stored object,
// whatever their generations: with nothing generational to record as well as with.
TEST_F(Collector, AStoreIntoAnObjectTheMarkingPassedKeepsWhatItStores) {
    const struct {
        const char* name;
        int32_t holder;
        int32_t target;
    } cases[] = {{"same generation", 0, 0}, {"older target", 0, 3}, {"younger target", 3, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Enough work that a step with an expired budget stops part way.
        VXObjectBase* chain = NewStruct();
        m_global->PutObject("gctest_chain", chain);
        for (int i = 0; i < 200; ++i) {
            VXObjectBase* next = NewStruct();
            chain->PutObject("gctest_next", next);
            chain = next;
        }
        GC_SetNewObjectGeneration(c.holder);
        VXObjectBase* holder = NewStruct();
        GC_SetNewObjectGeneration(c.target);
        Tracked target = Track(NewStruct());
        GC_SetNewObjectGeneration(0);
        m_global->PutObject("gctest_holder", holder);
        g_engineRoot = holder;  // marked in the first step, ahead of the chain
        g_fakeStep = 1000;
        Timer_SetSource(FakeClock);
        g_GCTimeBudget = 10;
        GC_MarkSweep(4, g_GCCollectionCount, false);
        ASSERT_TRUE(g_GCMarkInProgress) << "the budget ran out";
        ASSERT_EQ(holder->markStamp, g_GCCycle);

        holder->PutObject("gctest_held", target.object);
        while (g_GCMarkInProgress) GC_MarkSweep(4, g_GCCollectionCount, false);
        GC_WaitForThread();
        GC_FlushDeferredFrees();
        Timer_SetSource(nullptr);
        g_engineRoot = nullptr;
        EXPECT_TRUE(target.Alive());
        m_global->PutReal("gctest_holder", 0.0);
        m_global->PutReal("gctest_chain", 0.0);
        Collect(4);
    }
}

// ---- Dispose ---------------------------------------------------------------------------------------

TEST_F(Collector, DisposeRunsOnceAndTheObjectGoesInTheNextCollection) {
    Variable_FindOrAdd("@@Dispose@@");
    Runtime_SetGameRunning(true);
    g_disposeCalls = 0;
    g_reviveInto = nullptr;
    VXObjectBase* d = NewStruct();
    d->PutObject("@@Dispose@@", NewMethod(DisposeMethod));
    Tracked disposable = Track(d);
    Tracked garbage = Track(NewStruct());
    Collect(0);
    EXPECT_EQ(g_disposeCalls, 1);
    EXPECT_TRUE(disposable.Alive());
    EXPECT_FALSE(garbage.Alive()) << "the dispose call does not stop the sweep";
    Collect(0);
    EXPECT_EQ(g_disposeCalls, 1);
    EXPECT_FALSE(disposable.Alive());
}

TEST_F(Collector, AnObjectItsDisposeStoresSurvives) {
    Variable_FindOrAdd("@@Dispose@@");
    Runtime_SetGameRunning(true);
    g_disposeCalls = 0;
    g_reviveInto = m_global;
    VXObjectBase* d = NewStruct();
    d->PutObject("@@Dispose@@", NewMethod(DisposeMethod));
    Tracked revived = Track(d);
    Collect(4);
    Collect(4);
    g_reviveInto = nullptr;
    EXPECT_TRUE(revived.Alive());
    EXPECT_EQ(g_disposeCalls, 1) << "reachable again: no more calls";
    m_global->PutReal("gctest_revived", 0.0);
    Collect(4);
    EXPECT_EQ(g_disposeCalls, 2) << "unreachable once more: called again";
    Collect(4);
    EXPECT_FALSE(revived.Alive());
}

TEST_F(Collector, StructDisposeMemberIsCalledOnlyWhenSweepingOnTheMainThread) {
    Runtime_SetGameRunning(true);
    g_disposeCalls = 0;
    g_reviveInto = nullptr;
    // Threaded (the default): no call.
    VXObjectBase* a = NewStruct();
    a->PutObject("dispose", NewMethod(DisposeMethod));
    Collect(0);
    EXPECT_EQ(g_disposeCalls, 0);

    // Main thread: the call comes before the sweep, and what it stores survives.
    g_GCUseThreadRequested = false;
    g_reviveInto = m_global;
    VXObjectBase* b = NewStruct();
    b->PutObject("dispose", NewMethod(DisposeMethod));
    Tracked kept = Track(b);
    Collect(0);
    EXPECT_EQ(g_disposeCalls, 1);
    EXPECT_FALSE(g_GCUseThread);
    EXPECT_TRUE(kept.Alive());
    VXObjectBase* reused = NewStruct();
    EXPECT_NE(reused, b) << "a revived struct never goes back to the pool";
    g_reviveInto = nullptr;
}

// ---- Generations --------------------------------------------------------------------------------

TEST_F(Collector, GenerationsChangeOnlyInCollectionsOfTwoAndUp) {
    VXObjectBase* objects[4];
    for (int g = 0; g < 4; ++g) {
        GC_SetNewObjectGeneration(g);
        objects[g] = NewStruct();
        GC_SetNewObjectGeneration(0);
        m_global->PutObject(("gctest_gen" + std::to_string(g)).c_str(), objects[g]);
    }
    Collect(0);
    Collect(1);
    for (int g = 0; g < 4; ++g) EXPECT_EQ(objects[g]->Generation(), g);
    Collect(3);
    EXPECT_EQ(objects[0]->Generation(), 1);
    EXPECT_EQ(objects[1]->Generation(), 2);
    EXPECT_EQ(objects[2]->Generation(), 2);
    EXPECT_EQ(objects[3]->Generation(), 3);
    for (int g = 0; g < 4; ++g) EXPECT_EQ(ObjectRegistry_Get(objects[g]->registrySlot), objects[g]);
}

// The barrier answers from bits kept beside an object's generation and remembered-set flags:
// after a promotion, or a set emptied into the next one, a store records what it must.
TEST_F(Collector, StoresAfterAPromotionOrAMovedSetStillRecord) {
    // A promoted holder of a new young object.
    VXObjectBase* promoted = NewStruct();
    m_global->PutObject("gctest_promoted", promoted);
    // An old holder that a young store put in the sets of generations 1 and 2.
    GC_SetNewObjectGeneration(3);
    VXObjectBase* old = NewStruct();
    GC_SetNewObjectGeneration(0);
    m_global->PutObject("gctest_old", old);
    old->PutObject("gctest_young", NewStruct());
    ASSERT_TRUE(GC_Generation(1).IsRemembered(old));
    Collect(3);  // generation 0 to 1; set 1 moves into set 2 and is emptied
    ASSERT_EQ(promoted->Generation(), 1);
    ASSERT_FALSE(GC_Generation(1).IsRemembered(old));

    Tracked fresh = Track(NewStruct());
    promoted->PutObject("gctest_fresh", fresh.object);
    EXPECT_TRUE(GC_Generation(0).IsRemembered(fresh.object));
    // Already in the set of generation 0 (from the global object), and then held by the old
    // holder only: the holder must be back in the set of generation 1.
    Tracked held = Track(NewStruct());
    m_global->PutObject("gctest_held", held.object);
    old->PutObject("gctest_held", held.object);
    m_global->PutReal("gctest_held", 0.0);
    EXPECT_TRUE(GC_Generation(1).IsRemembered(old));
    Collect(0);
    Collect(1);
    EXPECT_TRUE(fresh.Alive());
    EXPECT_TRUE(held.Alive());
    ExpectBarrierBitsCurrent();
}

TEST_F(Collector, OldestGenerationIsFreedOnlyByItsOwnCollections) {
    GC_SetNewObjectGeneration(4);
    Tracked old = Track(NewStruct());
    GC_SetNewObjectGeneration(0);
    for (int g = 0; g <= 3; ++g) {
        Collect(g);
        EXPECT_TRUE(old.Alive()) << g;
    }
    Collect(4);
    EXPECT_FALSE(old.Alive());
}

// ---- The driver ---------------------------------------------------------------------------------

TEST_F(Collector, DriverKeepsGenerationZeroForSmallQuickCollections) {
    g_fakeStep = 0;
    Timer_SetSource(FakeClock);
    g_GCNextGeneration = 0;
    for (int frame = 0; frame < 5; ++frame) {
        for (int i = 0; i < 50; ++i) NewStruct();
        GC_Collect(-1);
        EXPECT_FALSE(g_GCMarkInProgress);
        EXPECT_EQ(g_GCNextGeneration, 0);
        EXPECT_EQ(g_GCLastCollectedGeneration, 0);
    }
}

// A first per-frame collection of generation 0 that marks more than 200 objects and frees none
// of them moves the next collection up to generation 1; one that marks fewer stays at 0.
TEST_F(Collector, DriverMovesUpAGenerationWhenManySurvive) {
    g_fakeStep = 0;
    Timer_SetSource(FakeClock);
    const struct {
        int survivors;
        int32_t next;
    } kCases[] = {{50, 0}, {250, 1}, {150, 0}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.survivors);
        Collect(3);  // what came before is out of generation 0
        GC_Reset();  // generation records as at the start
        g_GCNextGeneration = 0;
        for (int i = 0; i < c.survivors; ++i)
            m_global->PutObject(("gctest_survivor" + std::to_string(i)).c_str(), NewStruct());
        GC_Collect(-1);
        GC_WaitForThread();
        GC_FlushDeferredFrees();
        ASSERT_FALSE(g_GCMarkInProgress);
        EXPECT_EQ(g_GCLastCollectedGeneration, 0);
        EXPECT_EQ(g_GCNextGeneration, c.next);
    }
}

TEST_F(Collector, DisabledAutomaticCollectionStillHonoursARequest) {
    g_GCAutoCollect = false;
    Tracked t = Track(NewStruct());
    Collect(-1);
    EXPECT_TRUE(t.Alive());
    g_GCCollectRequested = true;
    g_GCNextGeneration = 3;
    Collect(-1);
    EXPECT_FALSE(t.Alive());
    EXPECT_EQ(g_GCLastCollectedGeneration, 3);
    EXPECT_FALSE(g_GCCollectRequested);
}

TEST_F(Collector, BothFreeingModesFreeTheSameObjects) {
    for (bool threaded : {true, false}) {
        SCOPED_TRACE(threaded ? "thread" : "main thread");
        if (threaded) GC_StartThread();
        g_GCUseThreadRequested = threaded;
        std::vector<Tracked> kept, dropped;
        for (int i = 0; i < 100; ++i) {
            VXObjectBase* s = NewStruct();
            s->PutString("gctest_text", "some text");
            RValue holder;
            Array_Create(&holder, 3);
            s->PutValue("gctest_list", holder);
            if (i % 3 == 0) {
                m_global->PutObject(("gctest_keep" + std::to_string(i)).c_str(), s);
                kept.push_back(Track(s));
            } else {
                dropped.push_back(Track(s));
            }
        }
        Collect(4);
        EXPECT_EQ(g_GCUseThread, threaded);
        for (const Tracked& t : kept) EXPECT_TRUE(t.Alive());
        for (const Tracked& t : dropped) EXPECT_FALSE(t.Alive());
        const RValue* text = kept[0].object->FindMemberByName("gctest_text");
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->Kind(), KIND_STRING);
        GC_StopThread();
        for (int i = 0; i < 100; i += 3) m_global->PutReal(("gctest_keep" + std::to_string(i)).c_str(), 0.0);
    }
}

// What a dead object held is let go of in both freeing modes: every reference it had to a string
// or an array that lives on (here held by the test) is given back, and nothing else; the count
// each comes back to is the test's own one reference.
TEST_F(Collector, DeadObjectsLetGoOfEveryStringAndArrayTheyHeld) {
    for (bool threaded : {true, false}) {
        SCOPED_TRACE(threaded ? "thread" : "main thread");
        if (threaded) GC_StartThread();
        g_GCUseThreadRequested = threaded;
        RValue text, list;
        RValue_SetString(&text, "shared by the dead", 18);
        Array_Create(&list, 2);
        GCRoots_Add(list.arr);  // the array is a collected object: only the test holds it
        ASSERT_EQ(text.str->refCount, 1);
        ASSERT_EQ(list.arr->refCount, 1);
        for (int i = 0; i < 4; ++i) {
            VXObjectBase* s = NewStruct();
            s->PutValue("gctest_text", text);
            s->PutValue("gctest_list", list);
        }
        EXPECT_EQ(text.str->refCount, 5);
        EXPECT_EQ(list.arr->refCount, 5);
        Collect(4);
        EXPECT_EQ(g_GCUseThread, threaded);
        EXPECT_EQ(text.str->refCount, 1);
        EXPECT_EQ(list.arr->refCount, 1);
        GCRoots_Remove(list.arr);
        RValue_SetUndefined(&text);
        RValue_SetUndefined(&list);
        GC_StopThread();
    }
}

// Arrays made before the dead objects that hold them sit in earlier registry slots, so a sweep
// meets them first: an array of arrays made inner first, and a struct given an older array. In
// both freeing modes the holders' release must find the arrays still there (the sanitizer builds
// see a use after free otherwise).
TEST_F(Collector, DeadArraysOutliveTheDeadObjectsThatHoldThem) {
    for (bool threaded : {true, false}) {
        SCOPED_TRACE(threaded ? "thread" : "main thread");
        if (threaded) GC_StartThread();
        g_GCUseThreadRequested = threaded;
        std::vector<const void*> made;
        for (int i = 0; i < 20; ++i) {
            RValue inner, outer, loose;
            Array_Create(&inner, 2);
            Array_Create(&loose, 1);
            Array_Create(&outer, 2);
            outer.arr->elements[0] = inner;
            outer.arr->elements[1] = inner;
            VXObjectBase* holder = NewStruct();
            holder->PutValue("gctest_loose", loose);
            holder->PutValue("gctest_outer", outer);
            for (VXObjectBase* o : {static_cast<VXObjectBase*>(inner.arr), static_cast<VXObjectBase*>(loose.arr),
                                    static_cast<VXObjectBase*>(outer.arr), holder})
                made.push_back(o);
            RValue_SetUndefined(&inner);
            RValue_SetUndefined(&outer);
            RValue_SetUndefined(&loose);
        }
        Collect(4);
        // Arrays are deleted, not pooled: look for them in the registry, never through them.
        int registered = 0;
        const ObjectRegistryState& r = ObjectRegistry();
        for (int32_t s = 0; s < r.capacity; ++s)
            registered += r.slots[s] && std::find(made.begin(), made.end(), r.slots[s]) != made.end();
        EXPECT_EQ(registered, 0);
        GC_StopThread();
    }
}

// A collector-visible class with no release of its own (a structure's proxy) is deleted when it
// becomes unreachable, in both freeing modes, and not kept like a pooled struct.
struct BareProxy : VXObjectBase {
    static inline int deleted = 0;
    BareProxy() {
        Register();
        objectKind = OBJECT_KIND_CONTAINER;
    }
    ~BareProxy() override { ++deleted; }
};

TEST_F(Collector, UnreachableObjectsWithoutTheirOwnReleaseAreDeleted) {
    for (bool threaded : {true, false}) {
        SCOPED_TRACE(threaded ? "thread" : "main thread");
        if (threaded) GC_StartThread();
        g_GCUseThreadRequested = threaded;
        BareProxy::deleted = 0;
        for (int i = 0; i < 50; ++i) new BareProxy();
        Collect(4);
        EXPECT_EQ(BareProxy::deleted, 50);
        GC_StopThread();
    }
}

// Per-frame steps never wait for the freeing thread: a sweep made while it is still busy keeps
// its objects back and hands them over later. Nothing kept back may be lost, whether the
// next hand-over comes from a later step, a switch to freeing on the main thread, or a wait.
TEST_F(Collector, FramesThatDoNotWaitForTheThreadStillFreeEverything) {
    GC_StartThread();
    BareProxy::deleted = 0;
    int made = 0;
    for (int frame = 0; frame < 60; ++frame) {
        if (frame == 40) g_GCUseThreadRequested = false;
        if (frame == 50) g_GCUseThreadRequested = true;
        for (int i = 0; i < 25; ++i, ++made) new BareProxy();
        GC_Collect(-1);
        // Time for the thread to finish some batches between frames and not others.
        Timing_Sleep(frame % 3 == 0 ? 1500 : 100, false);
        if (frame == 30) {
            // A forced collection and a wait leave nothing handed over or kept back.
            GC_Collect(0);
            GC_WaitForThread();
            EXPECT_EQ(BareProxy::deleted, made);
        }
    }
    GC_WaitForThread();
    GC_FlushDeferredFrees();
    Collect(4);
    EXPECT_EQ(BareProxy::deleted, made);
    GC_StopThread();
}

// A game's end lets go of the global object and resets the collector, but leaves the ended
// game's objects registered until the next game's collections find them. An old one among them
// (the old global object too) that holds a younger array keeps it until the old one goes
// itself: freeing the array first would leave the old object's release dropping a reference on
// freed memory.
TEST_F(Collector, WhatAnEndedGameLeftFreesNoArrayBeforeItsHolder) {
    const auto registered = [](const void* object) {
        const ObjectRegistryState& r = ObjectRegistry();
        for (int32_t s = 0; s < r.capacity; ++s) {
            if (r.slots[s] == object) return true;
        }
        return false;
    };
    for (bool threaded : {true, false}) {
        SCOPED_TRACE(threaded ? "thread" : "main thread");
        if (threaded) GC_StartThread();
        g_GCUseThreadRequested = threaded;
        // The ended game: its global object, and objects of every generation holding arrays of
        // every younger one, all reachable from the global.
        GC_SetNewObjectGeneration(4);
        VXObjectBase* global = NewStruct();
        GC_Generation(4).AddRemembered(global);
        std::vector<std::pair<VXObjectBase*, RefDynamicArrayOfRValue*>> pairs;
        for (int old = 1; old <= 4; ++old) {
            for (int young = 0; young < old; ++young) {
                GC_SetNewObjectGeneration(old);
                VXObjectBase* holder = old == 4 ? global : NewStruct();
                GC_SetNewObjectGeneration(young);
                RValue list;
                Array_Create(&list, 2);
                const std::string name = "gctest_" + std::to_string(old) + "_" + std::to_string(young);
                holder->PutValue(name.c_str(), list);
                if (holder != global) global->PutObject(name.c_str(), holder);
                pairs.emplace_back(holder, list.arr);
            }
        }
        GC_SetNewObjectGeneration(0);
        // Its end, then the next game's collections.
        g_GlobalObject = global;
        GC_DropRoots();
        GC_CollectAll();
        GC_Reset();
        GCRoots_SetContainer(m_roots);
        Runtime_Services().engineRoots = EngineRoots;
        for (int g = 0; g <= 4; ++g) {
            Collect(g);
            int orphaned = 0;  // holders still there whose array is gone
            for (const auto& [holder, array] : pairs) orphaned += registered(holder) && !registered(array);
            EXPECT_EQ(orphaned, 0) << "after a collection of generation " << g;
        }
        for (const auto& [holder, array] : pairs) EXPECT_FALSE(registered(holder) || registered(array));
        GC_StopThread();
    }
}

TEST_F(Collector, StaleRegistryEntryIsLoggedAndClearedNotFreed) {
    VXObjectBase* s = NewStruct();
    m_global->PutObject("gctest_stale", s);
    ObjectRegistryState& r = ObjectRegistry();
    // A second entry for the same object in a slot it does not name.
    VXObjectBase* filler = NewStruct();
    const int32_t stale = filler->registrySlot;
    VXObjectBase::Free(filler, false);
    ObjectPool_Take(OBJECT_KIND_STRUCT);  // the filler is never handed out again
    r.slots[stale] = s;
    ++r.liveCount;
    testsupport::CaptureConsole capture;
    tagIConsole* saved = g_DebugConsole;
    g_DebugConsole = &capture;
    Collect(0);
    g_DebugConsole = saved;
    EXPECT_NE(capture.Text().find("Entry in wrong slot - entry = " + std::to_string(s->registrySlot) +
                                  ", actual = " + std::to_string(stale)),
              std::string::npos);
    EXPECT_EQ(r.slots[stale], nullptr);
    EXPECT_EQ(ObjectRegistry_Get(s->registrySlot), s);
}

TEST_F(Collector, StatisticsReportTheLastCollection) {
    for (int i = 0; i < 10; ++i) NewStruct();
    Collect(0);
    const GCStats stats = GC_GetStats();
    EXPECT_GE(stats.objectsCollected, 10);
    EXPECT_GE(stats.objectsTouched, 0);
    EXPECT_EQ(stats.generationCollected, 0);
    EXPECT_EQ(stats.frame, g_GCCollectionCount);
    int32_t total = 0;
    for (int32_t n : stats.objectsInGeneration) total += n;
    EXPECT_EQ(total, ObjectRegistry().liveCount);
}

// Many markings spread over steps with a budget that runs out after every 32 objects, while
// the "game" keeps making structs, storing old and new ones into marked and unmarked objects
// and dropping references between steps: whatever is reachable at the end survives, and
// nothing freed is ever reached again (the debug build's sanitizers watch the memory).
TEST_F(Collector, IncrementalMarkingStress) {
    g_fakeStep = 1000;
    Timer_SetSource(FakeClock);
    g_GCTimeBudget = 1;
    uint32_t seed = 12345;
    auto next = [&seed](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % n;
    };
    constexpr int kSlots = 64;
    std::vector<std::string> names;
    for (int i = 0; i < kSlots; ++i) names.push_back("gctest_stress" + std::to_string(i));
    VXObjectBase* slots[kSlots] = {};
    for (int round = 0; round < 400; ++round) {
        for (int op = 0; op < 40; ++op) {
            const int i = static_cast<int>(next(kSlots));
            switch (next(4)) {
                case 0: {  // a new struct in a global slot, with a few children
                    VXObjectBase* s = NewStruct();
                    for (int c = 0; c < 3; ++c) s->PutObject(("gctest_child" + std::to_string(c)).c_str(), NewStruct());
                    m_global->PutObject(names[i].c_str(), s);
                    slots[i] = s;
                    break;
                }
                case 1:  // a reference dropped
                    m_global->PutReal(names[i].c_str(), 0.0);
                    slots[i] = nullptr;
                    break;
                case 2: {  // one live struct stored into another
                    const int j = static_cast<int>(next(kSlots));
                    if (slots[i] && slots[j]) slots[i]->PutObject("gctest_link", slots[j]);
                    break;
                }
                default:  // garbage
                    NewStruct();
                    break;
            }
        }
        GC_Collect(round % 7 == 0 ? 3 : -1);
        if (round % 50 == 0) GC_MarkSweep(4, g_GCCollectionCount, false);
    }
    Timer_SetSource(nullptr);
    Collect(4);
    Collect(4);
    for (int i = 0; i < kSlots; ++i) {
        if (!slots[i]) continue;
        EXPECT_TRUE(Track(slots[i]).Alive()) << i;
        for (int c = 0; c < 3; ++c) {
            const RValue* child = slots[i]->FindMemberByName(("gctest_child" + std::to_string(c)).c_str());
            ASSERT_NE(child, nullptr);
            EXPECT_TRUE(Track(child->obj).Alive()) << i << "." << c;
        }
    }
    ExpectBarrierBitsCurrent();
}

// An object made while a marking runs lies outside the slots being swept and survives it
// unmarked; what is stored into it then must be kept as well, though nothing marked holds it.
TEST_F(Collector, AStoreIntoAnObjectMadeDuringTheMarkingKeepsWhatItStores) {
    VXObjectBase* chain = NewStruct();
    m_global->PutObject("gctest_chain", chain);
    for (int i = 0; i < 200; ++i) {
        VXObjectBase* next = NewStruct();
        chain->PutObject("gctest_next", next);
        chain = next;
    }
    Tracked held = Track(NewStruct());  // exists before the marking, unreferenced so far
    g_fakeStep = 1000;
    Timer_SetSource(FakeClock);
    g_GCTimeBudget = 10;
    GC_MarkSweep(4, g_GCCollectionCount, false);
    ASSERT_TRUE(g_GCMarkInProgress) << "the budget ran out";

    Tracked holder = Track(NewStruct());
    const int32_t slot = holder.object->registrySlot;
    ASSERT_TRUE(slot < g_GCSweepLow || slot >= g_GCSweepHigh);
    holder.object->PutObject("gctest_held", held.object);

    while (g_GCMarkInProgress) GC_MarkSweep(4, g_GCCollectionCount, false);
    GC_WaitForThread();
    GC_FlushDeferredFrees();
    Timer_SetSource(nullptr);
    EXPECT_TRUE(holder.Alive());
    EXPECT_TRUE(held.Alive()) << "the struct its new holder refers to was swept";
    m_global->PutReal("gctest_chain", 0.0);
}

// A step that is not forced marks at least its work target, then stops at the first multiple of
// 32 entries past its budget. 1200 objects made since the last step, from a target of 0: the
// target becomes 1200 x 3 x 0.02 = 72, so the step stops after 96 entries.
TEST_F(Collector, AStepMarksItsWorkTargetFromTheGrowthOfTheLiveCount) {
    VXObjectBase* chain = NewStruct();
    m_global->PutObject("gctest_chain", chain);
    for (int i = 0; i < 1300; ++i) {
        VXObjectBase* next = NewStruct();
        chain->PutObject("gctest_next", next);
        chain = next;
    }
    g_fakeStep = 1000;
    Timer_SetSource(FakeClock);
    g_GCTimeBudget = 10;
    g_GCWorkTarget = 0.0f;
    g_GCPreviousLiveCount = ObjectRegistry().liveCount - 1200;
    GC_MarkSweep(4, g_GCCollectionCount, false);
    ASSERT_TRUE(g_GCMarkInProgress);
    EXPECT_FLOAT_EQ(g_GCWorkTarget, 72.0f);
    EXPECT_EQ(GC_WorkListPosition(), 96);
    EXPECT_EQ(g_GCPreviousLiveCount, ObjectRegistry().liveCount);
    while (g_GCMarkInProgress) GC_MarkSweep(4, g_GCCollectionCount, false);
    GC_WaitForThread();
    GC_FlushDeferredFrees();
    Timer_SetSource(nullptr);
    m_global->PutReal("gctest_chain", 0.0);
}

// Before the game runs (and once it has ended) no dispose method is called: an unreachable
// struct that has one goes in the first collection, uncalled.
TEST_F(Collector, NoDisposeIsCalledWhileTheGameIsNotRunning) {
    Variable_FindOrAdd("@@Dispose@@");
    Runtime_SetGameRunning(false);
    g_disposeCalls = 0;
    g_reviveInto = nullptr;
    VXObjectBase* d = NewStruct();
    d->PutObject("@@Dispose@@", NewMethod(DisposeMethod));
    Tracked disposable = Track(d);
    Collect(0);
    EXPECT_EQ(g_disposeCalls, 0);
    EXPECT_FALSE(disposable.Alive());
}
