// Sequence objects under the collector: what a track or a curve references is kept through their
// marks, and a freed track or curve leaves the track registry and the curve table.
#include <gtest/gtest.h>

#include "anim/sequence_model.h"
#include "anim/sequence_view.h"
#include "runtime/call.h"
#include "runtime/gc.h"
#include "runtime/globals.h"
#include "runtime/method.h"
#include "runtime/registry.h"
#include "runtime/variable_access.h"
#include "runtime/variables.h"
#include "support/script_errors.h"
#include "anim/sequence_tables.h"
#include "anim/sequence_playback.h"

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
class SequenceCollector : public ::testing::Test {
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

// A real track with one keyframe whose key carries a private curve of one channel and point.
struct TrackTree {
    CSequenceBaseTrack* track;
    CSequenceBaseTrack* child;
    CKeyFrameStore* store;
    Keyframe* keyframe;
    CRealTrackKey* key;
    CAnimCurve* curve;
    CAnimCurveChannel* channel;
    CCurvePoint* point;
};

TrackTree MakeTree() {
    TrackTree t{};
    t.track = SequenceTrack_Create(SEQ_TRACK_REAL);
    t.child = SequenceTrack_Create(SEQ_TRACK_BOOL);
    t.track->AppendChild(t.child);
    t.store = t.track->GetKeyframeStore();
    auto* map = new KeyChannelMap(1);
    t.key = new CRealTrackKey;
    t.curve = new CAnimCurve;
    t.channel = new CAnimCurveChannel;
    t.point = new CCurvePoint;
    t.channel->points.assign(1, nullptr);
    t.channel->SetPoint(0, t.point);
    t.curve->channels.assign(1, nullptr);
    t.curve->SetChannel(0, t.channel);
    t.key->SetEmbeddedCurve(t.curve);
    map->Insert(0, t.key);
    t.store->AddKeyframe(3.0f, 1.0f, false, false, map);
    t.keyframe = t.store->keyframes[0];
    return t;
}

TEST_F(SequenceCollector, ATrackHeldByAScriptKeepsItsStoreKeysCurvesAndChildren) {
    TrackTree t = MakeTree();
    m_global->PutObject("seqtest_track", t.track);
    const std::vector<Tracked> parts = {Track(t.track), Track(t.child), Track(t.store), Track(t.keyframe),
                                        Track(t.key), Track(t.curve), Track(t.channel), Track(t.point)};
    CollectAll();
    for (size_t i = 0; i < parts.size(); ++i) EXPECT_TRUE(parts[i].Alive()) << "part " << i;
    EXPECT_EQ(SequenceTrackRegistry::Find(t.track->id), t.track);

    const int32_t id = t.track->id, childId = t.child->id;
    m_global->PutReal("seqtest_track", 0.0);
    CollectAll();
    for (size_t i = 0; i < parts.size(); ++i) EXPECT_FALSE(parts[i].Alive()) << "part " << i;
    EXPECT_EQ(SequenceTrackRegistry::Find(id), nullptr);
    EXPECT_EQ(SequenceTrackRegistry::Find(childId), nullptr);
}

TEST_F(SequenceCollector, ATableCurveLivesWhilePinnedAndItsOwnerTrackTakesItOut) {
    CAnimCurve* alone = AnimCurveTable::AddCurve();
    auto* channel = new CAnimCurveChannel;
    alone->channels.assign(1, nullptr);
    alone->SetChannel(0, channel);
    const Tracked curve = Track(alone), held = Track(channel);
    CollectAll();
    EXPECT_TRUE(curve.Alive());
    EXPECT_TRUE(held.Alive());
    AnimCurveTable::RemoveCurve(alone);
    CollectAll();
    EXPECT_FALSE(curve.Alive());
    EXPECT_FALSE(held.Alive());

    // A curve a track owns is in the table until the track is freed, which takes it out.
    CSequenceBaseTrack* track = SequenceTrack_Create(SEQ_TRACK_REAL);
    m_global->PutObject("seqtest_owner", track);
    CAnimCurve* owned = AnimCurveTable::AddCurve();
    track->AddOwnedCurve(owned);
    const int32_t slot = owned->index;
    const Tracked kept = Track(owned);
    CollectAll();
    EXPECT_EQ(AnimCurveTable::GetCurve(slot), owned);
    m_global->PutReal("seqtest_owner", 0.0);
    CollectAll();
    EXPECT_EQ(AnimCurveTable::GetCurve(slot), nullptr);
    EXPECT_EQ(g_AnimCurveTable.count, 0);
    CollectAll();
    EXPECT_FALSE(kept.Alive());
}

// A curve written into a key's "curve" property, as a script writes it, lives as long as the key
// and no longer: an old key keeps a young curve that only it holds through collections of the
// young, and a young key dropped after it was given an older curve, by object or by table index,
// goes in the next collection of its generation.
TEST_F(SequenceCollector, ACurveWrittenIntoAKeyLivesWithTheKeyAndKeepsNothingElse) {
    SequenceScriptViews_Install();
    auto writeCurve = [](VXObjectBase* key, const RValue& value) {
        Variable_SetValue(key, Variable_FindOrAdd("curve"), ARRAY_INDEX_NONE, &value);
    };
    GC_SetNewObjectGeneration(3);
    CTrackKeyBase* oldKey = TrackKey_Create(SEQ_KEY_REAL);
    auto* oldCurve = new CAnimCurve;
    CAnimCurve* tableCurve = AnimCurveTable::AddCurve();
    GC_SetNewObjectGeneration(0);
    m_global->PutObject("seqtest_key", oldKey);
    m_global->PutObject("seqtest_curve", oldCurve);

    auto* youngCurve = new CAnimCurve;
    const Tracked heldByKey = Track(youngCurve);
    RValue value;
    RValue_SetObject(&value, youngCurve);
    writeCurve(oldKey, value);
    value = 0.0;

    const Tracked byObject = Track(TrackKey_Create(SEQ_KEY_REAL));
    RValue_SetObject(&value, oldCurve);
    writeCurve(byObject.object, value);
    const Tracked byIndex = Track(TrackKey_Create(SEQ_KEY_REAL));
    writeCurve(byIndex.object, RValue(static_cast<double>(tableCurve->index)));
    value = 0.0;

    GC_Collect(0);
    GC_WaitForThread();
    GC_FlushDeferredFrees();
    EXPECT_TRUE(heldByKey.Alive());
    EXPECT_FALSE(byObject.Alive());
    EXPECT_FALSE(byIndex.Alive());
    RValue back;
    Variable_GetValue(oldKey, Variable_FindOrAdd("curve"), ARRAY_INDEX_NONE, &back);
    ASSERT_EQ(back.Kind(), static_cast<uint32_t>(KIND_OBJECT));
    EXPECT_EQ(back.obj, youngCurve);

    m_global->PutReal("seqtest_key", 0.0);
    CollectAll();
    EXPECT_FALSE(heldByKey.Alive());
}

// Sequence evaluation nodes and clip masks under the collector: what a node or a clip mask
// references is kept through their marks.
// A script holding an evaluation node keeps the whole tree below it and the tracks the nodes
// evaluate, also when the node's parent is what the script holds.
TEST_F(SequenceCollector, ANodeKeepsItsTracksItsSiblingsAndTheTreeBelowIt) {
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
TEST_F(SequenceCollector, ASequenceTracksNodeKeepsTheSequenceItPlays) {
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
TEST_F(SequenceCollector, ASequenceKeepsItsEventStores) {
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
TEST_F(SequenceCollector, AClipMaskKeepsItsMaskAndSubjectUnlessItIsALink) {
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
