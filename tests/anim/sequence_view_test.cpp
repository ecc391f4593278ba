// The script view of sequences, tracks, keyframe stores, keyframes and keyframe data, through
// member reads and writes as compiled code makes them (whole and element accesses).
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

#include "anim/anim_curve.h"
#include "anim/sequence_model.h"
#include "anim/sequence_tables.h"
#include "anim/sequence_view.h"
#include "runtime/array.h"
#include "runtime/console.h"
#include "runtime/gc.h"
#include "runtime/registry.h"
#include "runtime/shared_string.h"
#include "runtime/variable_access.h"
#include "runtime/variables.h"
#include "support/capture_console.h"
#include "support/script_errors.h"

namespace {

// Resolves the name to a variable id and reads through Variable_GetValue, the entry point for
// member access. The default index asks for the whole property; 0 or more asks for one element.
// The call's result is dropped, so a refused read shows through the error that
// testsupport::ErrorOf catches around it.
RValue Get(VXObjectBase* o, const char* name, int32_t index = ARRAY_INDEX_NONE) {
    RValue out;
    Variable_GetValue(o, Variable_FindOrAdd(name), index, &out);
    return out;
}
void Set(VXObjectBase* o, const char* name, const RValue& v, int32_t index = ARRAY_INDEX_NONE) {
    Variable_SetValue(o, Variable_FindOrAdd(name), index, &v);
}
// Array_Create puts the new array into v and returns it, so filling array->elements fills the
// value that is returned.
RValue Reals(std::initializer_list<double> values) {
    RValue v;
    RefDynamicArrayOfRValue* array = Array_Create(&v, static_cast<int32_t>(values.size()));
    int k = 0;
    for (double d : values) array->elements[k++] = d;
    return v;
}
// Entries go through RValue_SetObject, which gives them the object kind that TearDown later looks
// for when it clears arrays.
RValue Objects(std::initializer_list<VXObjectBase*> objects) {
    RValue v;
    RefDynamicArrayOfRValue* array = Array_Create(&v, static_cast<int32_t>(objects.size()));
    int k = 0;
    for (VXObjectBase* o : objects) RValue_SetObject(&array->elements[k++], o);
    return v;
}
// A value that is not an array gives an empty vector, so an empty result alone does not prove that
// an array was read. The entries' obj is taken without looking at their kind, so use this on
// arrays of objects.
std::vector<VXObjectBase*> ObjectsOf(const RValue& v) {
    std::vector<VXObjectBase*> out;
    if (v.Kind() != KIND_ARRAY) return out;
    for (int32_t i = 0; i < v.arr->length; ++i) out.push_back(v.arr->elements[i].obj);
    return out;
}
double Real(const RValue& v) { return RValue_ToReal(&v); }
RValue Text(const char* text) {
    RValue v;
    RValue_SetString(&v, text);
    return v;
}

// Each test runs with the collector off, the script views installed and console output captured.
// TearDown puts the global state back in an order that matters: console, tables, leftover arrays,
// then the collector.
class SequenceView : public ::testing::Test {
protected:
    void SetUp() override {
        m_wasEnabled = GC_IsEnabled();
        // Tests hold new tracks, keyframes and arrays in plain C++ locals. The setting also
        // decides what a list write does with the entries it drops, so
        // WrittenListsDestroyTheEntriesTheyDrop switches it on for a moment.
        GC_SetEnabled(false);
        SequenceScriptViews_Install();
        m_saved = g_DebugConsole;
        g_DebugConsole = &console;
        // Snapshot of the occupied registry slots. TearDown skips these objects, so arrays that
        // existed before the test keep their contents.
        const ObjectRegistryState& r = ObjectRegistry();
        for (int32_t s = 0; s < r.capacity; ++s)
            if (r.slots[s]) m_before.insert(r.slots[s]);
    }
    void TearDown() override {
        // The global points at a member of this fixture, so it has to be put back before the
        // fixture is destroyed.
        g_DebugConsole = m_saved;
        // Sequences and table curves made by a test are mostly not destroyed by it; clearing both
        // tables here also keeps their indices from carrying over into the next test.
        SequenceTables_ClearSequences();
        AnimCurveTable::Clear();
        // With the collector off, the sequence objects a test destroys outlive in the arrays it
        // wrote and read (which the collector never freed): those arrays let go of them, so that
        // a later test's collection cannot mark through them.
        const ObjectRegistryState& r = ObjectRegistry();
        for (int32_t s = 0; s < r.capacity; ++s) {
            VXObjectBase* o = r.slots[s];
            if (!o || o->objectKind != OBJECT_KIND_ARRAY || m_before.count(o)) continue;
            auto* array = static_cast<RefDynamicArrayOfRValue*>(o);
            // Just the kind is overwritten. The obj pointer is not followed, because the object
            // behind it may already be destroyed.
            for (int32_t i = 0; i < array->length; ++i)
                if (array->elements[i].Kind() == KIND_OBJECT) array->elements[i].kind = KIND_UNDEFINED;
        }
        // Comes last: the arrays must have let go of their entries before a collection can run
        // again.
        GC_SetEnabled(m_wasEnabled);
    }
    // Without a name the track's name is left as created. The track belongs to no list yet, so the
    // test has to write it into one or destroy it.
    CSequenceBaseTrack* Track(int32_t type, const char* name = nullptr) {
        CSequenceBaseTrack* t = SequenceTrack_Create(type);
        if (name) t->name.Set(name);
        return t;
    }

    // Being the first member, it is constructed before SetUp runs and destroyed after TearDown and
    // after the other members.
    testsupport::VariableTablesScope m_tables;
    testsupport::CaptureConsole console;
    tagIConsole* m_saved = nullptr;
    std::unordered_set<VXObjectBase*> m_before;  // registered before the test
    bool m_wasEnabled = true;
};

TEST_F(SequenceView, SequencePropertiesCheckAndClampTheirValues) {
    CSequence* s = SequenceTables_CreateSequence();
    struct Row {
        const char* property;
        double written;
        double read;
    };
    // The rows run in order on one sequence, so a refused write reads back the value of an earlier
    // row. loopmode 2.9 is cut to 2, then 3 and -1 are refused and 2 stays. length -5 and volume
    // -1 are stored as 0 instead, while playbackSpeed and xorigin take negative values.
    const std::vector<Row> rows = {
        {"loopmode", 2.9, 2},   {"loopmode", 3, 2},     {"loopmode", -1, 2},        {"playbackSpeedType", 1, 1},
        {"playbackSpeedType", 2, 1}, {"length", -5, 0}, {"length", 12.5, 12.5},   {"volume", -1, 0},
        {"volume", 0, 0},       {"volume", 0.25, 0.25}, {"playbackSpeed", -30, -30}, {"xorigin", -7, -7},
    };
    for (const Row& row : rows) {
        Set(s, row.property, RValue(row.written));
        EXPECT_EQ(Real(Get(s, row.property)), row.read) << row.property << " = " << row.written;
    }
    // The exact list also proves that the clamped length and volume writes print nothing: three
    // refused rows, three lines.
    EXPECT_EQ(console.lines, (std::vector<std::string>{
                                 "Trying to set loopmode property of sequence to out-of-bounds value 3.000000\n",
                                 "Trying to set loopmode property of sequence to out-of-bounds value -1.000000\n",
                                 "Trying to set playbackSpeedType property of sequence to out-of-bounds value 2.000000\n",
                             }));
    EXPECT_EQ(std::string(Get(s, "name").AsCStringOrEmpty()), "");
    // A number written to name is converted to text, 7.0 becoming "7".
    Set(s, "name", RValue(7.0));
    EXPECT_STREQ(s->name.Get(), "7");
    // The whole list reads as empty, yet reading element 0 raises an error about indexing, not one
    // about the range.
    EXPECT_EQ(ObjectsOf(Get(s, "messageEventKeyframes")).size(), 0u);
    EXPECT_EQ(testsupport::ErrorOf([&] { Get(s, "messageEventKeyframes", 0); }),
              "trying to index a property which is not an array");
    // Either event list is written whole: writing one element is refused and stores nothing.
    auto* event = new Keyframe(SEQ_KEY_MESSAGE_EVENT);
    // The written array holds a valid message event, and the same index error comes back for both
    // lists. The read after it shows that the list is still empty.
    for (const char* events : {"messageEventKeyframes", "momentKeyframes"}) {
        EXPECT_EQ(testsupport::ErrorOf([&] { Set(s, events, Objects({event}), 0); }),
                  "Can't currently set an individual element of the keyframes property")
            << events;
        EXPECT_EQ(ObjectsOf(Get(s, events)).size(), 0u) << events;
    }
    // No list took the event, so the test still has to destroy it.
    SequenceObject_Destroy(event);
}

TEST_F(SequenceView, TrackListsKeepTheirOrderAndATrackSitsInOneListOnly) {
    CSequence* s = SequenceTables_CreateSequence();
    CSequenceBaseTrack* a = Track(SEQ_TRACK_GROUP, "a");
    CSequenceBaseTrack* b = Track(SEQ_TRACK_GROUP, "b");
    CSequenceBaseTrack* c = Track(SEQ_TRACK_GROUP, "c");
    // A sequence links each written track at the head of its list.
    Set(s, "tracks", Objects({a, b, c}));
    // a goes in first, b in front of it and c in front of b, hence c, b, a. Element reads count in
    // this read order, so index 2 is a.
    EXPECT_EQ(ObjectsOf(Get(s, "tracks")), (std::vector<VXObjectBase*>{c, b, a}));
    EXPECT_EQ(Get(s, "tracks", 2).obj, a);
    // Entry 0 stays a valid track and entry 1 becomes a number. The count of 3 afterwards shows
    // that a bad entry leaves the old list in place instead of storing the entries before it.
    RValue mixed = Objects({a, b});
    mixed.arr->elements[1] = 5.0;
    EXPECT_EQ(testsupport::ErrorOf([&] { Set(s, "tracks", mixed); }),
              "Entry 1 in array passed to tracks property is not a track");
    EXPECT_EQ(ObjectsOf(Get(s, "tracks")).size(), 3u);

    // A track's own sub-tracks keep the array's order.
    CSequenceBaseTrack* parent = Track(SEQ_TRACK_GROUP, "parent");
    CSequenceBaseTrack* other = Track(SEQ_TRACK_GROUP, "other");
    // a and b are still in the sequence's list at this point; the write moves them, which the
    // later read of the sequence confirms by finding c alone.
    Set(parent, "tracks", Objects({a, b}));
    EXPECT_EQ(ObjectsOf(Get(parent, "tracks")), (std::vector<VXObjectBase*>{a, b}));
    EXPECT_EQ(a->parent, parent);
    EXPECT_EQ(testsupport::ErrorOf([&] { Get(parent, "tracks", 5); }),
              "trying to access index 5 from an array with 2 elements");
    // Moving b under another parent takes it out of the first list (and out of the sequence's).
    Set(other, "tracks", Objects({b}));
    EXPECT_EQ(ObjectsOf(Get(parent, "tracks")), (std::vector<VXObjectBase*>{a}));
    EXPECT_EQ(ObjectsOf(Get(other, "tracks")), (std::vector<VXObjectBase*>{b}));
    EXPECT_EQ(b->parent, other);
    EXPECT_EQ(ObjectsOf(Get(s, "tracks")), (std::vector<VXObjectBase*>{c}));
    // A track cannot hold a track above it; a sub-track written into a sequence leaves its parent.
    Set(a, "tracks", Objects({parent}));
    // a sits under parent here, so holding parent would close a loop. The write raises no error
    // and simply leaves the list empty.
    EXPECT_TRUE(ObjectsOf(Get(a, "tracks")).empty());
    Set(s, "tracks", Objects({a}));
    EXPECT_TRUE(ObjectsOf(Get(parent, "tracks")).empty());
    EXPECT_EQ(ObjectsOf(Get(s, "tracks")), (std::vector<VXObjectBase*>{a}));
    // a now belongs to the sequence, which TearDown clears, and b is still under other. c was
    // dropped when {a} was written to the sequence, so it must not be touched again.
    SequenceObject_Destroy(parent);
    SequenceObject_Destroy(other);
}

// With the collector off, a written list destroys the old entries it no longer holds and keeps the
// ones it still does (they stay readable through the list).
TEST_F(SequenceView, WrittenListsDestroyTheEntriesTheyDrop) {
    // Distinct rising channels matter because a keyframe's channels read back sorted by channel:
    // with 2 for kept and 3 for added, the read order matches the written one.
    auto key = [](int32_t channel) {
        CTrackKeyBase* k = TrackKey_Create(SEQ_KEY_BOOL);
        k->channel = channel;
        return k;
    };
    CSequence* sequence = SequenceTables_CreateSequence();
    CSequenceBaseTrack* group = Track(SEQ_TRACK_GROUP, "g");
    CSequenceBaseTrack* real = Track(SEQ_TRACK_REAL, "r");
    auto* frame = new Keyframe(SEQ_KEY_BOOL);
    // holder receives the writes and reader is asked for the result. They differ for keyframes,
    // which are written through the track and read through its store.
    struct Row {
        VXObjectBase* holder;
        VXObjectBase* reader;
        const char* property;
        std::array<VXObjectBase*, 3> entries;  // dropped, kept, added
        bool reversed;                         // a sequence's list reads back in reverse
    };
    const Row rows[] = {
        {sequence, sequence, "tracks", {Track(SEQ_TRACK_GROUP), Track(SEQ_TRACK_GROUP), Track(SEQ_TRACK_GROUP)}, true},
        {group, group, "tracks", {Track(SEQ_TRACK_GROUP), Track(SEQ_TRACK_REAL), Track(SEQ_TRACK_GROUP)}, false},
        {real, real->GetKeyframeStore(), "keyframes",
         {new Keyframe(SEQ_KEY_REAL), new Keyframe(SEQ_KEY_REAL), new Keyframe(SEQ_KEY_REAL)}, false},
        {frame, frame, "channels", {key(1), key(2), key(3)}, false},
    };
    for (const Row& row : rows) {
        auto [dropped, kept, added] = row.entries;
        // The slots are noted before any write, since dropped may not be dereferenced once the
        // second write has destroyed it.
        const int32_t droppedSlot = dropped->registrySlot, keptSlot = kept->registrySlot;
        Set(row.holder, row.property, Objects({dropped, kept}));
        Set(row.holder, row.property, Objects({kept, added}));
        // Compares pointers without following them. The slot may have been given to another object
        // by now, so the test asks for "not dropped" rather than for an empty slot.
        EXPECT_NE(ObjectRegistry_Get(droppedSlot), dropped) << row.property;
        // Fatal on failure, because the reads and the second loop go on using kept.
        ASSERT_EQ(ObjectRegistry_Get(keptSlot), kept) << row.property;
        const std::vector<VXObjectBase*> expected =
            row.reversed ? std::vector<VXObjectBase*>{added, kept} : std::vector<VXObjectBase*>{kept, added};
        EXPECT_EQ(ObjectsOf(Get(row.reader, row.property)), expected) << row.property;
    }
    // With the collector on, the entry a write drops is left to it.
    for (const Row& row : rows) {
        VXObjectBase* kept = row.entries[1];
        VXObjectBase* added = row.entries[2];
        const int32_t addedSlot = added->registrySlot;
        // The collector is on just for the write and the flush, and off again before the read
        // creates anything.
        GC_SetEnabled(true);
        Set(row.holder, row.property, Objects({kept}));
        GC_FlushDeferredFrees();  // a destroy under the collector would be done by now
        GC_SetEnabled(false);
        const bool left = ObjectRegistry_Get(addedSlot) == added;  // before a read can take the slot
        EXPECT_TRUE(left) << row.property;
        EXPECT_EQ(ObjectsOf(Get(row.reader, row.property)), std::vector<VXObjectBase*>{kept}) << row.property;
        // No list holds added any more, so the test destroys it, but not if the write already did,
        // which would destroy it twice.
        if (left) SequenceObject_Destroy(added);
    }
    SequenceObject_Destroy(group);
    SequenceObject_Destroy(real);
    SequenceObject_Destroy(frame);  // a keyframe does not own its channel keys
    // This is the kept key, channel 2. The dropped key went in the first loop and the added one in
    // the second.
    SequenceObject_Destroy(rows[3].entries[1]);
}

TEST_F(SequenceView, TrackPropertiesTagsNamesAndKeyframes) {
    CSequenceBaseTrack* group = Track(SEQ_TRACK_GROUP, "g");
    CSequenceBaseTrack* real = Track(SEQ_TRACK_REAL, "r");
    Set(real, "name", Text("rotation"));
    // With the name "rotation" the subType reads 8. It can be read but not written.
    EXPECT_EQ(Real(Get(real, "subType")), 8);
    EXPECT_EQ(testsupport::ErrorOf([&] { Set(real, "subType", RValue(1.0)); }), "Unable to set property");

    // 1.9 is cut to 1 and accepted. 2.0 is out of range: it prints a console line instead of
    // raising an error, and the value stays 1.
    Set(real, "interpolation", RValue(1.9));
    EXPECT_EQ(Real(Get(real, "interpolation")), 1);
    Set(real, "interpolation", RValue(2.0));
    EXPECT_EQ(Real(Get(real, "interpolation")), 1);
    EXPECT_EQ(console.lines, std::vector<std::string>{
                                 "Trying to set interpolation property of track to out-of-bounds value 2.000000\n"});

    Set(real, "traits", RValue(5.0));
    EXPECT_EQ(Real(Get(real, "traits")), 5);

    // Disabling twice must leave a single tag, so the count of 1 below shows that a repeated write
    // does not add another.
    for (int i = 0; i < 2; ++i) Set(group, "enabled", RValue(false));
    EXPECT_EQ(Real(Get(group, "enabled")), 0);
    EXPECT_EQ(group->tags->Count(), 1);
    Set(group, "enabled", RValue(true));
    EXPECT_EQ(Real(Get(group, "enabled")), 1);
    EXPECT_EQ(Real(Get(group, "visible")), 1);

    // A group track has no keyframes: reading gives -1, writing anything is refused first.
    EXPECT_EQ(Real(Get(group, "keyframes")), -1);
    // The number would be a wrong value for keyframes anyway, but the error is about the track,
    // which shows that the track is checked before the value.
    EXPECT_EQ(testsupport::ErrorOf([&] { Set(group, "keyframes", RValue(3.0)); }), "Track data is corrupted");

    // Keyframes written out of frame order stay in that order; the store sees the same list.
    CKeyFrameStore* store = real->GetKeyframeStore();
    auto* late = new Keyframe(SEQ_KEY_REAL);
    late->position = 9;
    auto* early = new Keyframe(SEQ_KEY_REAL);
    early->position = 1;
    Set(real, "keyframes", Objects({late, early}));
    EXPECT_EQ(ObjectsOf(Get(store, "keyframes")), (std::vector<VXObjectBase*>{late, early}));
    // late is a valid entry and group is not a keyframe. The store's count of 2 afterwards shows
    // that the refused array replaced nothing.
    EXPECT_EQ(testsupport::ErrorOf([&] { Set(real, "keyframes", Objects({late, group})); }),
              "Invalid value found in keyframe array passed to keyframes property");
    EXPECT_EQ(store->count, 2);
    SequenceObject_Destroy(group);
    SequenceObject_Destroy(real);
}

TEST_F(SequenceView, KeyframeChannelsReadSortedByChannel) {
    auto* k = new Keyframe(SEQ_KEY_BOOL);
    std::vector<CTrackKeyBase*> keys;
    for (int32_t channel : {3, 1, 2}) {
        CTrackKeyBase* key = TrackKey_Create(SEQ_KEY_BOOL);
        key->channel = channel;
        keys.push_back(key);
    }
    Set(k, "channels", Objects({keys[0], keys[1], keys[2]}));
    // The channels were created as 3, 1, 2, so keys[1] has channel 1, keys[2] channel 2 and
    // keys[0] channel 3. Element reads use the sorted order too, so index 0 is keys[1].
    EXPECT_EQ(ObjectsOf(Get(k, "channels")), (std::vector<VXObjectBase*>{keys[1], keys[2], keys[0]}));
    EXPECT_EQ(Get(k, "channels", 0).obj, keys[1]);
    EXPECT_EQ(testsupport::ErrorOf([&] { Set(k, "channels", Objects({keys[0]}), 0); }),
              "Can't currently set an individual element of the channels property");
    // The keyframe does not own its keys, so they are destroyed separately, after the keyframe
    // that refers to them.
    SequenceObject_Destroy(k);
    for (CTrackKeyBase* key : keys) SequenceObject_Destroy(key);
}

TEST_F(SequenceView, KeyframeDataConvertsColoursAlignmentsCurvesAndEvents) {
    auto* colour = static_cast<CColorTrackKey*>(TrackKey_Create(SEQ_KEY_COLOR));
    Set(colour, "color", Reals({1, 1, 0, 0}));
    // Each element is scaled so that 1 becomes 0xFF. The first lands in the top byte and the
    // second in the lowest, so {1, 1, 0, 0} packs to 0xFF0000FF.
    EXPECT_EQ(colour->colour, 0xFF0000FFu);
    // Written as "color" and read as "colour": both names reach the same field.
    RValue back = Get(colour, "colour");
    ASSERT_EQ(back.Kind(), static_cast<uint32_t>(KIND_ARRAY));
    EXPECT_EQ((std::vector<double>{back.arr->elements[0].real, back.arr->elements[1].real, back.arr->elements[2].real,
                                   back.arr->elements[3].real}),
              (std::vector<double>{1, 1, 0, 0}));
    Set(colour, "color", Reals({1, 2, 0, 0}));
    // Components are not clamped: 2 scales to 510, which is 0x1FE, and its low byte is 0xFE.
    EXPECT_EQ(colour->colour & 0xFF, 0xFEu);
    EXPECT_EQ(testsupport::ErrorOf([&] { Set(colour, "color", Reals({1, 2})); }), "Invalid array passed to color property");
    EXPECT_EQ(testsupport::ErrorOf([&] { Get(colour, "color", 4); }), "trying to access index 4 from an array with 4 elements");

    auto* text = static_cast<CTextTrackKey*>(TrackKey_Create(SEQ_KEY_TEXT));
    text->alignment = 0x30001;
    // The vertical part sits above the low byte, which holds the horizontal part. Writing 2 keeps
    // the low byte 0x01, puts 0x200 above it and drops the old 0x30000.
    Set(text, "alignmentV", RValue(2.0));
    EXPECT_EQ(text->alignment, 0x201);
    // 261 is 0x105. The low byte 0x05 is stored and the vertical 0x200 is kept, giving 0x205.
    Set(text, "alignmentH", RValue(261.0));
    EXPECT_EQ(text->alignment, 0x205);
    EXPECT_EQ(Real(Get(text, "alignmentV")), 2);

    // A table curve is referred to by index; writing the value drops it; a bad index is refused.
    CAnimCurve* curve = AnimCurveTable::AddCurve();
    auto* real = static_cast<CRealTrackKey*>(TrackKey_Create(SEQ_KEY_REAL));
    Set(real, "curve", RValue(static_cast<double>(curve->index)));
    EXPECT_EQ(Get(real, "curve").obj, curve);
    Set(real, "value", RValue(0.5));
    // Writing a plain value has replaced the curve reference, so the index reads as -1.
    EXPECT_EQ(Real(Get(real, "curve")), -1);
    EXPECT_EQ(testsupport::ErrorOf([&] { Set(real, "curve", RValue(99.0)); }),
              "Invalid curve passed to curve property of keyframe channel");
    // This curve is not created through the table, so it is passed as an object instead of an
    // index, and the key marks it as embedded.
    auto* privateCurve = new CAnimCurve();
    RValue curveValue;
    RValue_SetObject(&curveValue, privateCurve);
    Set(real, "curve", curveValue);
    EXPECT_EQ(real->hasEmbeddedCurve, 1);
    EXPECT_EQ(Get(real, "curve").obj, privateCurve);

    auto* message = static_cast<CMessageEventKey*>(TrackKey_Create(SEQ_KEY_MESSAGE_EVENT));
    RValue names;
    RefDynamicArrayOfRValue* array = Array_Create(&names, 2);
    RValue_SetString(&array->elements[0], "a");
    RValue_SetString(&array->elements[1], "b");
    Set(message, "events", names);
    EXPECT_EQ(message->events, (std::vector<std::string>{"a", "b"}));
    // Changes the script array that was already written once. The key keeps its own strings, so
    // its events stay "a" and "b", and the refused second write does not alter them either.
    array->elements[1] = 3.0;
    EXPECT_EQ(testsupport::ErrorOf([&] { Set(message, "events", names); }),
              "Entry 1 in array passed to events property is not a string");
    EXPECT_EQ(message->events, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(testsupport::ErrorOf([&] { Get(message, "events", 2); }), "Trying to access entry 2 in an array with 2 elements");

    // privateCurve is destroyed separately, after the key that refers to it. The table curve is
    // left to TearDown.
    for (VXObjectBase* o : std::vector<VXObjectBase*>{colour, text, real, privateCurve, message}) SequenceObject_Destroy(o);
}

// Event scripts bind as methods at start; a moment naming no function keeps "event" at -1.
TEST_F(SequenceView, EventBindingNamesAndLookupsOfTheTable) {
    CSequence* s = SequenceTables_CreateSequence();
    s->name.Set("Seq");
    // The name was set directly on the field, so it is published to the table before the lookups.
    // They are case-sensitive: "seq" does not find "Seq".
    SequenceTables_PublishName(s);
    EXPECT_EQ(SequenceTables_FindSequenceIndex("Seq"), s->index);
    EXPECT_EQ(SequenceTables_FindSequenceIndex("seq"), -1);
    EXPECT_EQ(SequenceTables_GetSequenceName(-1), nullptr);
    auto* map = new KeyChannelMap(1);
    auto* moment = static_cast<CMomentEventKey*>(TrackKey_Create(SEQ_KEY_MOMENT_EVENT));
    moment->channel = 0;
    moment->functionName.Set("no_such_function");
    map->Insert(0, moment);
    // Fatal on failure, because the checks below need the moment to be in the sequence when
    // Sequence_Prepare walks it.
    ASSERT_TRUE(s->moments->AddKeyframe(1, 0, false, false, map));
    // An unknown function name does not make the preparation fail. It clears the stored name, and
    // "event" reads -1.
    EXPECT_TRUE(Sequence_Prepare());
    EXPECT_EQ(moment->functionName.Get(), nullptr);
    EXPECT_EQ(Real(Get(moment, "event")), -1);
    EXPECT_EQ(Real(Get(s, "event_step")), -1);
    SequenceTables_RemoveSequence(s);
    // Looks the sequence up by number instead of going through s after its removal. It relies on
    // the table having been emptied after earlier tests.
    EXPECT_FALSE(SequenceTables_SequenceExists(0));
}

}  // namespace
