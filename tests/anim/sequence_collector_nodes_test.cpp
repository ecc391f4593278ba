// Sequence evaluation nodes and clip masks under the collector: what a node or a clip mask
// references is kept through their marks.
#include <gtest/gtest.h>

#include "anim/sequence_model.h"
#include "anim/sequence_playback.h"
#include "anim/sequence_tables.h"
#include "anim/sequence_view.h"
#include "runtime/call.h"
#include "runtime/gc.h"
#include "runtime/globals.h"
#include "runtime/method.h"
#include "runtime/registry.h"
#include "runtime/variable_access.h"
#include "runtime/variables.h"
#include "support/script_errors.h"

namespace {

// Alive while some registry slot holds it (the pointer is only compared): a collection compacts
// the registry, so a live object may move to a lower slot that an earlier test left free.
struct Tracked {
    VXObjectBase* object;
    bool Alive() const {
        const ObjectRegistryState& r = ObjectRegistry();
        for (int32_t s = 0; s < r.capacity; ++s)
            if (r.slots[s] == object) return true;
        return false;
    }
};
Tracked Track(VXObjectBase* o) { return Tracked{o}; }

// A world of its own: a root container and a global object in the oldest generation, with
// everything registered before kept by a keeper in every remembered set.
class SequenceCollectorNodes : public ::testing::Test {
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
        g_GCUseThreadRequested = true;
        g_GCUseThread = true;
        AnimCurveTable::Clear();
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
    }
    void CollectAll() {
        for (int i = 0; i < 3; ++i) {
            GC_Collect(4);
            GC_WaitForThread();
            GC_FlushDeferredFrees();
        }
    }

    testsupport::VariableTablesScope m_tables;
    GCObjectContainer* m_keeper = nullptr;
    GCObjectContainer* m_roots = nullptr;
    VXObjectBase* m_global = nullptr;
    GCObjectContainer* m_savedRoots = nullptr;
    VXObjectBase* m_savedGlobal = nullptr;
};

// A script holding an evaluation node keeps the whole tree below it and the tracks the nodes
// evaluate, also when the node's parent is what the script holds.
TEST_F(SequenceCollectorNodes, ANodeKeepsItsTracksItsSiblingsAndTheTreeBelowIt) {
    auto node = [](CSequenceBaseTrack* track) {
        auto* n = new TrackEvalNode();
        n->track = track;
        return n;
    };
    TrackEvalNode* top = node(SequenceTrack_Create(SEQ_TRACK_GROUP));
    TrackEvalNode* sibling = node(SequenceTrack_Create(SEQ_TRACK_GROUP));
    TrackEvalNode* child = node(SequenceTrack_Create(SEQ_TRACK_GROUP));
    TrackEvalNode* grandchild = node(SequenceTrack_Create(SEQ_TRACK_GROUP));
    top->next = sibling;
    top->firstChild = child;
    child->parent = top;
    child->firstChild = grandchild;
    grandchild->parent = child;
    const std::vector<Tracked> parts = {Track(top),         Track(sibling),         Track(child),
                                        Track(grandchild),  Track(top->track),      Track(sibling->track),
                                        Track(child->track), Track(grandchild->track)};
    m_global->PutObject("seqtest_node", top);
    CollectAll();
    for (size_t i = 0; i < parts.size(); ++i) EXPECT_TRUE(parts[i].Alive()) << "part " << i;

    // Held by its child alone, the top node lives through the child's parent link.
    m_global->PutObject("seqtest_node", child);
    CollectAll();
    for (size_t i = 0; i < parts.size(); ++i) EXPECT_TRUE(parts[i].Alive()) << "part " << i;

    m_global->PutReal("seqtest_node", 0.0);
    CollectAll();
    for (size_t i = 0; i < parts.size(); ++i) EXPECT_FALSE(parts[i].Alive()) << "part " << i;
}

// A sequence track's node keeps the nested sequence it plays, also one no longer in the table
// (a script destroyed it while it played); another track's node names none.
TEST_F(SequenceCollectorNodes, ASequenceTracksNodeKeepsTheSequenceItPlays) {
    auto* node = new TrackEvalNode();
    node->track = SequenceTrack_Create(SEQ_TRACK_SEQUENCE);
    auto* nested = new CSequence();
    node->sequence = nested;
    const Tracked kept = Track(nested);
    m_global->PutObject("seqtest_node", node);
    CollectAll();
    EXPECT_TRUE(kept.Alive());
    m_global->PutReal("seqtest_node", 0.0);
    CollectAll();
    EXPECT_FALSE(kept.Alive());
}

// A sequence held by a script keeps its message and moment keyframe stores.
TEST_F(SequenceCollectorNodes, ASequenceKeepsItsEventStores) {
    auto* sequence = new CSequence();
    const Tracked messages = Track(sequence->messageEvents), moments = Track(sequence->moments);
    m_global->PutObject("seqtest_sequence", sequence);
    CollectAll();
    EXPECT_TRUE(messages.Alive());
    EXPECT_TRUE(moments.Alive());
    m_global->PutReal("seqtest_sequence", 0.0);
    CollectAll();
    EXPECT_FALSE(messages.Alive());
}

// A clip mask keeps its mask and subject tracks, unless it is a link to another's.
TEST_F(SequenceCollectorNodes, AClipMaskKeepsItsMaskAndSubjectUnlessItIsALink) {
    for (bool linked : {false, true}) {
        SCOPED_TRACE(linked);
        auto* clip = static_cast<CSequenceClipMaskTrack*>(SequenceTrack_Create(SEQ_TRACK_CLIPMASK));
        clip->maskTrack = SequenceTrack_Create(SEQ_TRACK_CLIPMASK_MASK);
        clip->subjectTrack = SequenceTrack_Create(SEQ_TRACK_CLIPMASK_SUBJECT);
        if (linked) {
            auto* link = new TagLink();
            link->linkedTrackId = -1;
            clip->SetTag(link);
        }
        const Tracked mask = Track(clip->maskTrack), subject = Track(clip->subjectTrack), self = Track(clip);
        m_global->PutObject("seqtest_clip", clip);
        CollectAll();
        EXPECT_TRUE(self.Alive());
        EXPECT_EQ(mask.Alive(), !linked);
        EXPECT_EQ(subject.Alive(), !linked);
        if (linked) clip->maskTrack = clip->subjectTrack = nullptr;
        m_global->PutReal("seqtest_clip", 0.0);
        CollectAll();
        EXPECT_FALSE(self.Alive());
        EXPECT_FALSE(mask.Alive());
    }
}

}  // namespace
