// References a script writes through the sequence and curve views, under the collector: an old
// holder keeps a young object written into it through collections of the young and of its own
// generation, which reach the entry through the holder alone.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "anim/anim_curve.h"
#include "anim/sequence_model.h"
#include "anim/sequence_view.h"
#include "runtime/array.h"
#include "runtime/gc.h"
#include "runtime/globals.h"
#include "runtime/method.h"
#include "runtime/registry.h"
#include "runtime/variable_access.h"
#include "runtime/variables.h"
#include "support/script_errors.h"

// Names of its own: the test program compiles its files in batches.
namespace view_barriers {
namespace {

bool Alive(VXObjectBase* object) {
    const ObjectRegistryState& r = ObjectRegistry();
    for (int32_t s = 0; s < r.capacity; ++s)
        if (r.slots[s] == object) return true;
    return false;
}

// A world of its own: a root container and a global object in the oldest generation, with
// everything registered before kept by a keeper in every remembered set.
class ViewBarriers : public ::testing::Test {
protected:
    void SetUp() override {
        GC_SetEnabled(true);
        GC_Reset();
        m_savedRoots = GCRoots_Get();
        m_savedGlobal = g_GlobalObject;
        GC_SetNewObjectGeneration(4);
        m_keeper = new GCObjectContainer();
        ObjectRegistryState& r = ObjectRegistry();
        for (int32_t s = 0; s < r.capacity; ++s)
            if (r.slots[s] && r.slots[s] != m_keeper) m_keeper->Add(r.slots[s]);
        m_roots = new GCObjectContainer();
        GCRoots_SetContainer(m_roots);
        m_global = VXObjectBase::Obtain(0, KIND_UNSET, OBJECT_KIND_STRUCT, false);
        m_global->PutObject("ObjectContainer", m_roots);
        GC_SetNewObjectGeneration(0);
        for (int32_t g = 0; g < GC_GENERATION_COUNT; ++g) GC_Generation(g).AddRemembered(m_keeper);
        GC_Generation(4).AddRemembered(m_global);
        m_savedThread = g_GCUseThreadRequested;
        m_savedUseThread = g_GCUseThread;
        g_GCUseThreadRequested = false;  // each collection done when it returns
        g_GCUseThread = false;
        AnimCurveTable::Clear();
        SequenceScriptViews_Install();
    }
    void TearDown() override {
        AnimCurveTable::Clear();
        GC_StopThread();
        for (int32_t g = 0; g < GC_GENERATION_COUNT; ++g) {
            GC_Generation(g).RemoveRemembered(m_keeper);
            GC_Generation(g).RemoveRemembered(m_global);
        }
        GCRoots_SetContainer(m_savedRoots);
        g_GlobalObject = m_savedGlobal;
        GC_Reset();
        g_GCUseThreadRequested = m_savedThread;
        g_GCUseThread = m_savedUseThread;
    }
    void Collect(int32_t generation) {
        GC_Collect(generation);
        GC_WaitForThread();
        GC_FlushDeferredFrees();
    }

    testsupport::VariableTablesScope m_tables;
    GCObjectContainer* m_keeper = nullptr;
    GCObjectContainer* m_roots = nullptr;
    VXObjectBase* m_global = nullptr;
    GCObjectContainer* m_savedRoots = nullptr;
    VXObjectBase* m_savedGlobal = nullptr;
    bool m_savedThread = false;
    bool m_savedUseThread = false;
};

// Writes the property: the object itself, or an array of it; the value is released before any
// collection runs.
void Write(VXObjectBase* holder, const char* name, VXObjectBase* entry, bool asArray) {
    RValue v;
    if (asArray) {
        RefDynamicArrayOfRValue* array = Array_Create(&v, 1);
        RValue_SetObject(&array->elements[0], entry);
    } else {
        RValue_SetObject(&v, entry);
    }
    Variable_SetValue(holder, Variable_FindOrAdd(name), ARRAY_INDEX_NONE, &v);
}
VXObjectBase* ReadBack(VXObjectBase* holder, const char* name, bool asArray) {
    RValue out;
    Variable_GetValue(holder, Variable_FindOrAdd(name), asArray ? 0 : ARRAY_INDEX_NONE, &out);
    return out.Kind() == KIND_OBJECT ? out.obj : nullptr;
}

TEST_F(ViewBarriers, AnOldHolderKeepsWhatAScriptWroteIntoItThroughYoungAndOldCollections) {
    struct Case {
        const char* what;
        std::function<VXObjectBase*()> holder;  // made old
        std::function<VXObjectBase*()> entry;   // made young
        const char* property;
        bool asArray;
    };
    const Case cases[] = {
        {"mask", [] { return SequenceTrack_Create(SEQ_TRACK_CLIPMASK); },
         [] { return SequenceTrack_Create(SEQ_TRACK_CLIPMASK_MASK); }, "mask", false},
        {"subject", [] { return SequenceTrack_Create(SEQ_TRACK_CLIPMASK); },
         [] { return SequenceTrack_Create(SEQ_TRACK_CLIPMASK_SUBJECT); }, "subject", false},
        {"sub-track", [] { return SequenceTrack_Create(SEQ_TRACK_GROUP); },
         [] { return SequenceTrack_Create(SEQ_TRACK_GROUP); }, "tracks", true},
        {"keyframe", [] { return SequenceTrack_Create(SEQ_TRACK_REAL); },
         [] { return new Keyframe(SEQ_KEY_REAL); }, "keyframes", true},
        {"channel key", [] { return new Keyframe(SEQ_KEY_BOOL); }, [] { return TrackKey_Create(SEQ_KEY_BOOL); },
         "channels", true},
        {"curve channel", [] { return new CAnimCurve(); }, [] { return new CAnimCurveChannel(); }, "channels", true},
        {"curve point", [] { return new CAnimCurveChannel(); }, [] { return new CCurvePoint(); }, "points", true},
        {"real key's own curve", [] { return TrackKey_Create(SEQ_KEY_REAL); }, [] { return new CAnimCurve(); },
         "curve", false},
        {"colour key's own curve", [] { return TrackKey_Create(SEQ_KEY_COLOR); }, [] { return new CAnimCurve(); },
         "curve", false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string global = "viewbarrier_" + std::to_string(n++);
        GC_SetNewObjectGeneration(3);
        VXObjectBase* holder = c.holder();
        GC_SetNewObjectGeneration(0);
        m_global->PutObject(global.c_str(), holder);
        VXObjectBase* entry = c.entry();
        Write(holder, c.property, entry, c.asArray);
        Collect(0);
        ASSERT_TRUE(Alive(entry));
        EXPECT_EQ(ReadBack(holder, c.property, c.asArray), entry);
        // A collection of the holder's generation too: the entry is kept through the holder only.
        Collect(3);
        ASSERT_TRUE(Alive(holder));
        ASSERT_TRUE(Alive(entry));
        EXPECT_EQ(ReadBack(holder, c.property, c.asArray), entry);
        m_global->PutReal(global.c_str(), 0.0);
    }
}

}  // namespace
}  // namespace view_barriers
