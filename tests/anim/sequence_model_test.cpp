// The sequence object model: change stamps, keyframe insertion, parameter ids, the track
// registry and ownership with the collector off, tags and the track-path stack.
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "anim/sequence_model.h"
#include "runtime/gc.h"
#include "runtime/registry.h"
#include "support/script_errors.h"

namespace {

// Pins down how the sequence objects behave as data: when stamps move, who owns what, and how
// lists, ids and paths are kept. The fixture switches the collector off for each test, so objects
// die through explicit destroy calls or with their owner, and ownership can be observed directly.
// Change tracking rests on one global counter: objects copy it into their stamps, and a store
// compares those stamps with one the caller kept. The counter, the track registry, the curve table
// and the path stack are global and outlive a test, so the tests set them, measure relative to
// them, or leave them balanced.
class SequenceModel : public ::testing::Test {
protected:
    // The old state has to be read before the collector is switched off; in the other order
    // TearDown would restore false and leave the collector off for later tests.
    void SetUp() override {
        m_wasEnabled = GC_IsEnabled();
        GC_SetEnabled(false);
    }
    // Restores the saved state rather than enabling outright, and runs even when an ASSERT ends
    // the test body early.
    void TearDown() override { GC_SetEnabled(m_wasEnabled); }

    // As a fixture member it is constructed before SetUp and destroyed after TearDown, so it spans
    // the whole test body.
    testsupport::VariableTablesScope m_tables;
    bool m_wasEnabled = true;
};

std::vector<float> Positions(const CKeyFrameStore& store) {
    // Walks up to count, not capacity: the array grows by doubling, so slots past count hold no
    // keyframe.
    std::vector<float> out;
    for (int32_t i = 0; i < store.count; ++i) out.push_back(store.keyframes[i]->position);
    return out;
}

TEST_F(SequenceModel, NewObjectsAreStampedFromTheCounterAndMarkChangedAdvancesIt) {
    // Fixing the counter makes the stamps exact: construction takes 1 and leaves 2, then
    // MarkChanged takes 2 and leaves 3.
    g_SequenceChangeCounter = 1;
    auto* point = new CCurvePoint;
    EXPECT_EQ(point->changeStamp, 1);
    EXPECT_EQ(point->refreshStamp, 1);
    EXPECT_EQ(g_SequenceChangeCounter, 2);
    point->MarkChanged();
    EXPECT_EQ(point->changeStamp, 2);
    EXPECT_EQ(g_SequenceChangeCounter, 3);
    SequenceObject_Destroy(point);
}

TEST_F(SequenceModel, KeyframesStaySortedRefuseARepeatedPositionAndDoubleTheirCapacity) {
    CKeyFrameStore store(SEQ_KEY_REAL);
    std::vector<int32_t> capacities;
    // Added out of order on purpose: 5 must be placed before the 10 already there, and 20 after
    // both.
    for (float at : {10.0f, 5.0f, 20.0f}) {
        ASSERT_TRUE(store.AddKeyframe(at, 1.0f, false, false, nullptr));
        capacities.push_back(store.capacity);
    }
    EXPECT_EQ(Positions(store), (std::vector<float>{5.0f, 10.0f, 20.0f}));

    auto* map = new KeyChannelMap(1);
    // The position alone decides the refusal: 10 is already held, so the different length of 2
    // does not make this a new keyframe.
    EXPECT_FALSE(store.AddKeyframe(10.0f, 2.0f, false, false, map));
    EXPECT_EQ(store.count, 3);
    delete map;  // refused: still the caller's

    for (float at : {30.0f, 1.0f}) {
        ASSERT_TRUE(store.AddKeyframe(at, 1.0f, false, false, nullptr));
        capacities.push_back(store.capacity);
    }
    // One entry per accepted keyframe, for counts 1 to 5: the third outgrows 2 and gives 4, the
    // fourth fits, the fifth gives 8. The refused add recorded nothing.
    EXPECT_EQ(capacities, (std::vector<int32_t>{1, 2, 4, 4, 8}));
    EXPECT_EQ(Positions(store), (std::vector<float>{1.0f, 5.0f, 10.0f, 20.0f, 30.0f}));
}

TEST_F(SequenceModel, AKeyframeTakesItsChannelMapAndTheStoreCountsAsChanged) {
    CKeyFrameStore store(SEQ_KEY_BOOL);
    // Taken before the add, so only a stamp given by the add can make HasChangedSince(before)
    // true.
    const int32_t before = store.changeStamp;
    auto* map = new KeyChannelMap(1);
    auto* key = new CBoolTrackKey;
    key->channel = 2;
    map->Insert(2, key);
    ASSERT_TRUE(store.AddKeyframe(4.0f, 3.0f, true, false, map));
    Keyframe* k = store.keyframes[0];
    // The keyframe keeps this very pointer, not a copy, so unlike a refused map it must not be
    // deleted by the test.
    EXPECT_EQ(k->channels, map);
    EXPECT_EQ(k->length, 3.0f);
    EXPECT_EQ(k->stretch, 1);
    EXPECT_TRUE(store.HasChangedSince(before));
    // Handing over the map does not hand over the key inside it, which the test destroys itself.
    SequenceObject_Destroy(key);
}

TEST_F(SequenceModel, TrackNamesGiveTheirParameterIds) {
    struct Case {
        const char* name;
        int32_t id;
    };
    // Several names share an id (image_angle and rotation both give 8), and frame_size and
    // FRAMESIZE agree despite case and underscore. A null name and an unrecognised one such as
    // alpha both give 0.
    const Case cases[] = {{"Position", 14}, {"image_angle", 8}, {"rotation", 8}, {"image_blend", 10},
                          {"blend_multiply", 10}, {"frame_size", 20}, {"FRAMESIZE", 20}, {nullptr, 0},
                          {"alpha", 0}, {"line_spacing", 22}};
    for (const Case& c : cases) {
        // Each case gets a fresh track, so no id carries over from the one before. The type is
        // real throughout, even for the blend names: the id follows the name.
        CSequenceBaseTrack* track = SequenceTrack_Create(SEQ_TRACK_REAL);
        track->name.Set(c.name);
        SequenceTrack_ResolveParameter(track);
        EXPECT_EQ(track->parameterId, c.id) << (c.name ? c.name : "(none)");
        SequenceObject_Destroy(track);
    }
}

TEST_F(SequenceModel, TrackTypesMakeTheirClassesAndStores) {
    struct Case {
        int32_t type;
        SequenceKeyKind keys;
        const char* className;
    };
    // Only the real, colour and clip mask types have a class name of their own here; the others
    // share SequenceTrack and differ in their store. Clip mask and group tracks have no store at
    // all, which SEQ_KEY_NONE marks.
    const Case cases[] = {{SEQ_TRACK_GRAPHIC, SEQ_KEY_GRAPHIC, "SequenceTrack"},
                          {SEQ_TRACK_REAL, SEQ_KEY_REAL, "SequenceRealTrack"},
                          {SEQ_TRACK_COLOR, SEQ_KEY_COLOR, "SequenceColourTrack"},
                          {SEQ_TRACK_CLIPMASK, SEQ_KEY_NONE, "SequenceClipMaskTrack"},
                          {SEQ_TRACK_GROUP, SEQ_KEY_NONE, "SequenceTrack"},
                          {SEQ_TRACK_TEXT, SEQ_KEY_TEXT, "SequenceTrack"},
                          {SEQ_TRACK_PARTICLE, SEQ_KEY_PARTICLE, "SequenceTrack"}};
    for (const Case& c : cases) {
        CSequenceBaseTrack* track = SequenceTrack_Create(c.type);
        ASSERT_NE(track, nullptr) << c.type;
        EXPECT_EQ(track->type, c.type);
        EXPECT_STREQ(track->className, c.className);
        if (c.keys == SEQ_KEY_NONE) {
            EXPECT_EQ(track->GetKeyframeStore(), nullptr);
        } else {
            ASSERT_NE(track->GetKeyframeStore(), nullptr);
            EXPECT_EQ(track->GetKeyframeStore()->keyKind, c.keys);
            EXPECT_STREQ(track->GetKeyframeStore()->className, "SequenceKeyframeStore");
        }
        SequenceObject_Destroy(track);
    }
    // Numbers without a track type yield null instead of a generic track, so there is nothing to
    // destroy afterwards.
    for (int32_t unknown : {0, 12, 15, 16, 19})
        EXPECT_EQ(SequenceTrack_Create(unknown), nullptr) << unknown;
}

TEST_F(SequenceModel, DestroyingATrackWithTheCollectorOffFreesItsIdAndItsSubTracks) {
    // The creation order matters: ids are handed out consecutively, so the two tracks made next
    // must get this id plus 1 and plus 2.
    CSequenceBaseTrack* group = SequenceTrack_Create(SEQ_TRACK_GROUP);
    CSequenceBaseTrack* a = SequenceTrack_Create(SEQ_TRACK_BOOL);
    CSequenceBaseTrack* b = SequenceTrack_Create(SEQ_TRACK_REAL);
    EXPECT_EQ(a->id, group->id + 1);
    EXPECT_EQ(b->id, group->id + 2);
    group->AppendChild(a);
    group->AppendChild(b);
    CAnimCurve* owned = AnimCurveTable::AddCurve();
    b->AddOwnedCurve(owned);
    // Counted after the curve was added, so losing exactly that curve shows as one less.
    const int32_t curves = g_AnimCurveTable.count;
    // The ids are copied out because the tracks cannot be read once they are destroyed.
    const int32_t ids[] = {group->id, a->id, b->id};
    for (int32_t id : ids) EXPECT_NE(SequenceTrackRegistry::Find(id), nullptr);

    // Destroying the group alone takes both sub-tracks and the curve owned by the second one, so
    // none of them may be destroyed separately.
    SequenceObject_Destroy(group);
    for (int32_t id : ids) EXPECT_EQ(SequenceTrackRegistry::Find(id), nullptr);
    EXPECT_EQ(g_AnimCurveTable.count, curves - 1);

    CSequenceBaseTrack* later = SequenceTrack_Create(SEQ_TRACK_BOOL);
    EXPECT_GT(later->id, ids[2]);  // ids are never reused
    SequenceObject_Destroy(later);
}

TEST_F(SequenceModel, LinkedTracksResolveThroughTheRegistryAndLoopsResolveToTheTrackItself) {
    CSequenceBaseTrack* a = SequenceTrack_Create(SEQ_TRACK_REAL);
    CSequenceBaseTrack* b = SequenceTrack_Create(SEQ_TRACK_REAL);
    auto* link = new TagLink;
    // The link holds an id rather than a pointer, so resolving it needs a registry lookup.
    link->linkedTrackId = b->id;
    a->SetTag(link);
    EXPECT_EQ(SequenceTrack_ResolveLink(a), b);
    auto* back = new TagLink;
    back->linkedTrackId = a->id;
    b->SetTag(back);
    // With the second link in place the chain runs a to b to a. Resolving must stop there, and
    // gives the track it started from instead of following the loop for ever.
    EXPECT_EQ(SequenceTrack_ResolveLink(a), a);
    EXPECT_EQ(SequenceTrack_ResolveLink(b), b);
    b->SetTag(new TagInvisible);
    EXPECT_EQ(b->GetTag(TRACK_TAG_INVISIBLE)->kind, TRACK_TAG_INVISIBLE);
    SequenceObject_Destroy(a);
    SequenceObject_Destroy(b);
}

TEST_F(SequenceModel, ASequenceStartsWithItsDefaultsStoresAndEventMembers) {
    auto* s = new CSequence;
    EXPECT_EQ(s->objectKind, OBJECT_KIND_SEQUENCE);
    EXPECT_STREQ(s->className, "Sequence");
    EXPECT_EQ(s->playbackSpeed, 30.0f);
    EXPECT_EQ(s->volume, 1.0f);
    ASSERT_NE(s->messageEvents, nullptr);
    EXPECT_EQ(s->messageEvents->keyKind, SEQ_KEY_MESSAGE_EVENT);
    EXPECT_EQ(s->moments->keyKind, SEQ_KEY_MOMENT_EVENT);
    // Every event member must exist from construction with the value -1, so a lookup by name finds
    // something even before a script sets a method.
    for (const char* member : kSequenceEventMembers) {
        RValue* v = s->FindMemberByName(member);
        ASSERT_NE(v, nullptr) << member;
        EXPECT_EQ(v->real, -1.0) << member;
    }
    auto* moment = new CMomentEventKey;
    ASSERT_NE(moment->FindMemberByName("event"), nullptr);
    EXPECT_EQ(moment->FindMemberByName("event")->real, -1.0);
    SequenceObject_Destroy(moment);
    // With the collector off the sequence takes its two event stores with it.
    const std::pair<VXObjectBase*, int32_t> stores[] = {{s->messageEvents, s->messageEvents->registrySlot},
                                                        {s->moments, s->moments->registrySlot}};
    // The registry slots were read above, while the stores still existed; this one call must
    // release the sequence and both stores.
    SequenceObject_Destroy(s);
    // Compares with the old pointer instead of expecting null, since a freed slot may hold
    // something else. The pointer is only compared, never followed.
    for (const auto& [store, slot] : stores) EXPECT_NE(ObjectRegistry_Get(slot), store);
}

TEST_F(SequenceModel, HasChangedSinceRefreshesOncePerCounterValue) {
    // Counts calls to the virtual refresh and forwards to the base, so the stamps still come out
    // as in a plain store.
    struct CountingStore : CKeyFrameStore {
        CountingStore() : CKeyFrameStore(SEQ_KEY_REAL) {}
        void RefreshChangeStamp() override {
            ++refreshes;
            CKeyFrameStore::RefreshChangeStamp();
        }
        int refreshes = 0;
    };
    auto* store = new CountingStore;
    ASSERT_TRUE(store->AddKeyframe(1.0f, 1.0f, false, false, nullptr));
    const int32_t stamp = store->changeStamp;
    Keyframe* k = store->keyframes[0];
    // Only the keyframe is stamped here; the store learns of it when HasChangedSince refreshes its
    // own stamp from its contents.
    k->MarkChanged();
    EXPECT_TRUE(store->HasChangedSince(stamp));
    // The counter has not moved since the previous call, so the answer must come from the stamp
    // already refreshed, leaving the count at 1.
    EXPECT_TRUE(store->HasChangedSince(stamp));
    EXPECT_EQ(store->refreshes, 1);
    // The comparison is strict: a store has not changed since its own latest stamp.
    EXPECT_FALSE(store->HasChangedSince(store->changeStamp));
    SequenceObject_Destroy(store);
}

TEST_F(SequenceModel, APointOfATableCurveChangesTheRealStoreThatNamesIt) {
    CSequenceBaseTrack* track = SequenceTrack_Create(SEQ_TRACK_REAL);
    CKeyFrameStore* store = track->GetKeyframeStore();
    CAnimCurve* curve = AnimCurveTable::AddCurve();
    auto* channel = new CAnimCurveChannel;
    auto* point = new CCurvePoint;
    // Makes one empty slot for SetPoint to fill at index 0; the curve's channel list is prepared
    // the same way below.
    channel->points.assign(1, nullptr);
    channel->SetPoint(0, point);
    curve->channels.assign(1, nullptr);
    curve->SetChannel(0, channel);
    auto* key = new CRealTrackKey;
    // The key names its curve by table index, so the store can reach the point only through the
    // curve table.
    key->curveIndex = curve->index;
    auto* map = new KeyChannelMap(1);
    map->Insert(0, key);
    ASSERT_TRUE(store->AddKeyframe(0.0f, 10.0f, false, false, map));

    int32_t seen = store->changeStamp;  // what a track keeps after sampling its store
    // Moves the counter without touching any object. A refresh happens once per counter value, so
    // this forces a new one, which must still find nothing newer.
    ++g_SequenceChangeCounter;
    EXPECT_FALSE(store->HasChangedSince(seen));
    // The change has to travel from the point through its channel and curve to the key's curve
    // index, and so to the store.
    point->MarkChanged();
    EXPECT_TRUE(store->HasChangedSince(seen));
    seen = store->changeStamp;
    ++g_SequenceChangeCounter;
    EXPECT_FALSE(store->HasChangedSince(seen));
    key->MarkChanged();  // a real keyframe follows its curves, not its keys
    EXPECT_FALSE(store->HasChangedSince(seen));

    SequenceObject_Destroy(point);
    SequenceObject_Destroy(channel);
    SequenceObject_Destroy(key);
    // The curve belongs to the table and was never given to the track as an owned curve, so it is
    // taken out through the table.
    AnimCurveTable::RemoveCurve(curve);
    SequenceObject_Destroy(track);
}

TEST_F(SequenceModel, TheTrackPathStackGrowsAndPopsNothingWhenEmpty) {
    CSequenceBaseTrack* a = SequenceTrack_Create(SEQ_TRACK_BOOL);
    // Popping an empty stack must leave the count at 0 rather than take it to -1.
    SequenceTrackStack_Pop();
    EXPECT_EQ(g_SequenceTrackStack.count, 0);
    SequenceTrackStack_Push(a);
    SequenceTrackStack_Push(a);
    SequenceTrackStack_Push(a);
    // The stack is shared by every test of the program: it holds the three, whatever an earlier
    // test grew it to.
    EXPECT_EQ(g_SequenceTrackStack.count, 3);
    EXPECT_GE(g_SequenceTrackStack.capacity, 3);
    const TrackPath path = TrackPath_FromStack();
    EXPECT_EQ(path.items.size(), 3u);
    TrackPathMap<int32_t> map;
    map[path] = 7;
    // A second path built from the unchanged stack must find the entry of the first, so paths
    // compare by their contents and not by identity.
    EXPECT_EQ(map[TrackPath_FromStack()], 7);
    // Four pops for three entries: the last one meets an empty stack again.
    for (int i = 0; i < 4; ++i) SequenceTrackStack_Pop();
    EXPECT_EQ(g_SequenceTrackStack.count, 0);
    SequenceObject_Destroy(a);
}

// The track lists of a sequence and of a track against a plain list: after every append, push
// to the front (sequences) and removal (first, middle, last, one not in the list) both lists
// hold the same tracks forwards and backwards, from first to last, and a removed track is
// unlinked (and, from a track, has no parent).
TEST_F(SequenceModel, TrackListsAppendPushAndRemoveLikeAPlainList) {
    std::vector<CSequenceBaseTrack*> pool;
    for (int i = 0; i < 6; ++i) pool.push_back(SequenceTrack_Create(SEQ_TRACK_GROUP));
    // Never added to either list, so removing it must change nothing.
    CSequenceBaseTrack* stranger = SequenceTrack_Create(SEQ_TRACK_GROUP);
    auto* sequence = new CSequence();
    CSequenceBaseTrack* group = SequenceTrack_Create(SEQ_TRACK_GROUP);
    enum Op { kAppend, kFront, kRemove };
    struct Step {
        Op op;
        int track;  // index into pool; -1 the stranger
    };
    // On the sequence the list runs 0; 0 1; 2 0 1; 2 0 1 3; then 2 0 3 (middle removed), 0 3
    // (first removed), unchanged for the stranger, 4 0 3, 4 0 (last removed), 4 0 5, 0 5, 5,
    // empty, and 1. Emptying it and appending again checks that both ends were reset.
    const Step steps[] = {{kAppend, 0}, {kAppend, 1}, {kFront, 2}, {kAppend, 3}, {kRemove, 1},  {kRemove, 2},
                          {kRemove, -1}, {kFront, 4}, {kRemove, 3}, {kAppend, 5}, {kRemove, 4}, {kRemove, 0},
                          {kRemove, 5},  {kAppend, 1}};
    auto check = [](const std::vector<CSequenceBaseTrack*>& want, CSequenceBaseTrack* first, CSequenceBaseTrack* last,
                    const CSequenceBaseTrack* parent) {
        std::vector<CSequenceBaseTrack*> forward, backward;
        // The limit of 10 exceeds the seven tracks that could be linked, so a list wrongly linked
        // into a ring fails the comparison instead of looping for ever.
        for (CSequenceBaseTrack* t = first; t && forward.size() < 10; t = t->next) forward.push_back(t);
        for (CSequenceBaseTrack* t = last; t && backward.size() < 10; t = t->previous) backward.insert(backward.begin(), t);
        EXPECT_EQ(forward, want);
        EXPECT_EQ(backward, want);
        EXPECT_EQ(first, want.empty() ? nullptr : want.front());
        EXPECT_EQ(last, want.empty() ? nullptr : want.back());
        // A null parent skips this check; the sequence's list passes null and only sub-tracks are
        // tested for it.
        if (parent) {
            for (CSequenceBaseTrack* t : want) EXPECT_EQ(t->parent, parent);
        }
    };
    // The sequence's list.
    std::vector<CSequenceBaseTrack*> model;
    int n = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(n++);
        CSequenceBaseTrack* t = s.track < 0 ? stranger : pool[static_cast<size_t>(s.track)];
        if (s.op == kAppend) {
            sequence->AppendTrack(t);
            model.push_back(t);
        } else if (s.op == kFront) {
            sequence->PushTrackFront(t);
            model.insert(model.begin(), t);
        } else {
            sequence->RemoveTrack(t);
            // A track absent from the model, such as the stranger, skips the unlink checks; the
            // check after the step then shows that the list stayed as it was.
            if (auto it = std::find(model.begin(), model.end(), t); it != model.end()) {
                model.erase(it);
                EXPECT_EQ(t->next, nullptr);
                EXPECT_EQ(t->previous, nullptr);
            }
        }
        check(model, sequence->firstTrack, sequence->lastTrack, nullptr);
    }
    // Track 1 is still listed at this point, so clearing has something to unlink. It does not
    // destroy the tracks, which are used again below.
    sequence->ClearTrackList();
    check({}, sequence->firstTrack, sequence->lastTrack, nullptr);
    for (CSequenceBaseTrack* t : pool) {
        EXPECT_EQ(t->next, nullptr);
        EXPECT_EQ(t->previous, nullptr);
    }
    // A track's sub-tracks (appends only; a push to the front is a sequence's).
    model.clear();
    n = 0;
    for (const Step& s : steps) {
        // Without the pushes, tracks 2 and 4 are never added, so their removals become further
        // cases of removing a track that is not in the list.
        if (s.op == kFront) continue;
        SCOPED_TRACE(n++);
        CSequenceBaseTrack* t = s.track < 0 ? stranger : pool[static_cast<size_t>(s.track)];
        if (s.op == kAppend) {
            group->AppendChild(t);
            model.push_back(t);
        } else {
            group->RemoveChild(t);
            if (auto it = std::find(model.begin(), model.end(), t); it != model.end()) {
                model.erase(it);
                EXPECT_EQ(t->next, nullptr);
                EXPECT_EQ(t->previous, nullptr);
                EXPECT_EQ(t->parent, nullptr);
            }
        }
        check(model, group->firstChild, group->lastChild, group);
    }
    // Track 1 is still a child here. It must be detached first, because destroying the group takes
    // its sub-tracks with it and the pool loop below would then destroy track 1 a second time.
    for (CSequenceBaseTrack* t : model) group->RemoveChild(t);
    SequenceObject_Destroy(group);
    SequenceObject_Destroy(sequence);
    for (CSequenceBaseTrack* t : pool) SequenceObject_Destroy(t);
    SequenceObject_Destroy(stranger);
}

}  // namespace
