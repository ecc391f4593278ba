// The sequence built-ins on objects made here: the maps of sequence_track_get_keyframe, keyframe
// counts through a link, a track's curves and the objects a sequence uses.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "anim/builtins_sequence.h"
#include "anim/sequence_model.h"
#include "anim/sequence_tables.h"
#include "anim/sequence_view.h"
#include "data/ds_map.h"
#include "runtime/array.h"
#include "runtime/function_table.h"
#include "runtime/gc.h"
#include "runtime/shared_string.h"
#include "runtime/variable_access.h"
#include "runtime/variables.h"
#include "support/builtin_cases.h"
#include "support/call_builtin.h"
#include "support/script_errors.h"
#include "support/values.h"

namespace {

using testsupport::CallBuiltin;

// Builds tracks, keys, curves and sequences directly in C++ and calls the built-ins on them by
// their registered names. Tracks made through Track are destroyed one by one at the end, so a test
// that links them into a group or a sequence must unlink them before it finishes.
class SequenceBuiltins : public ::testing::Test {
protected:
    void SetUp() override {
        m_wasEnabled = GC_IsEnabled();
        // The objects made here are held by plain C++ pointers and local values while built-ins
        // allocate more, so collection stays off for the whole test; TearDown puts the earlier
        // setting back.
        GC_SetEnabled(false);
        SequenceScriptViews_Install();
        // The function table can already be filled by an earlier test in the process, so the names
        // are registered only when one of them is missing.
        if (!Function_Find("sequence_track_get_keyframe", nullptr)) SequenceResource_Register();
    }
    void TearDown() override {
        // Tracks go before the curve table is cleared, because a track may own curves that were
        // made in that table.
        for (CSequenceBaseTrack* t : m_tracks) SequenceObject_Destroy(t);
        SequenceTables_ClearSequences();
        AnimCurveTable::Clear();
        GC_SetEnabled(m_wasEnabled);
    }
    // Remembers each track for TearDown, so the caller must not destroy it.
    CSequenceBaseTrack* Track(int32_t type) {
        m_tracks.push_back(SequenceTrack_Create(type));
        return m_tracks.back();
    }
    // Adds a keyframe holding one key made by `make` on channel 0.
    template <class K>
    K* AddKey(CSequenceBaseTrack* t, float frame, SequenceKeyKind kind) {
        // The cast is unchecked: K has to be the class that TrackKey_Create makes for this kind,
        // or the caller would write its fields into the wrong object.
        auto* key = static_cast<K*>(TrackKey_Create(kind));
        key->channel = 0;
        // Neither the key nor the map is deleted here; both are handed over with the keyframe. The
        // key is stored under 0, the same number as its channel field.
        auto* map = new KeyChannelMap(1);
        map->Insert(0, key);
        // Length 2, stretch on, disabled off. The tests below expect these values back as "2.000",
        // "1.000" and "0.000". The check is not fatal because the function has to return the key.
        EXPECT_TRUE(t->GetKeyframeStore()->AddKeyframe(frame, 2, true, false, map));
        return key;
    }

    // Declared first, so it is constructed before the other members and destroyed after them, and
    // it is still there while TearDown runs.
    testsupport::VariableTablesScope m_tables;
    bool m_wasEnabled = true;
    std::vector<CSequenceBaseTrack*> m_tracks;
};

// The built-ins accept a track by its id number as well as by object; most calls here use the
// number.
RValue Id(CSequenceBaseTrack* t) { return RValue(static_cast<double>(t->id)); }

using Entry = std::pair<std::string, std::string>;

// The map's entries as text, in the order of `keys`; its size must be theirs.
std::vector<Entry> MapEntries(const RValue& index, const std::vector<std::string>& keys) {
    // A result of -1 or any other number without a map gives an empty list, which then differs
    // from the expected entries, so no separate check is needed.
    CDS_Map* map = DsMap_Get(RValue_ToInt32(&index));
    std::vector<Entry> out;
    if (!map) return out;
    for (const std::string& key : keys) {
        RValue k;
        RValue_SetString(&k, key.c_str());
        DsMapEntry* e = map->Find(k);
        // A missing key is left out instead of ending the loop, so the failed comparison shows
        // which entries are there.
        if (!e) continue;
        const RValue& v = e->value;
        // Reals are cut to five characters of their six-decimal text: 4 becomes "4.000", 66
        // becomes "66.00" and -1 becomes "-1.00". Digits beyond that are not compared.
        out.emplace_back(key, v.Kind() == KIND_STRING ? std::string(v.AsCStringOrEmpty())
                                                      : std::to_string(RValue_ToReal(&v)).substr(0, 5));
    }
    // Catches entries in the map that were not asked for, which the loop above cannot see.
    EXPECT_EQ(map->Size(), static_cast<int32_t>(keys.size()));
    return out;
}

TEST_F(SequenceBuiltins, KeyframeMapsDescribeTheFirstChannel) {
    CSequenceBaseTrack* text = Track(SEQ_TRACK_TEXT);
    auto* t = AddKey<CTextTrackKey>(text, 4, SEQ_KEY_TEXT);
    t->text.Set("hi");
    t->wrap = 1;
    // Both alignments are packed into one number: the low byte, 2, comes back as alignmentH and
    // the byte above it, 1, as alignmentV. Different values show a swap.
    t->alignment = 0x0102;
    t->fontIndex = 3;
    EXPECT_EQ(MapEntries(CallBuiltin("sequence_track_get_keyframe", {Id(text), RValue(0.0)}),
                         {"key", "length", "stretch", "disabled", "text", "wrap", "alignmentV", "alignmentH",
                          "font_index"}),
              (std::vector<Entry>{{"key", "4.000"}, {"length", "2.000"}, {"stretch", "1.000"}, {"disabled", "0.000"},
                                  {"text", "hi"}, {"wrap", "1.000"}, {"alignmentV", "1.000"}, {"alignmentH", "2.000"},
                                  {"font_index", "3.000"}}));

    // A real key's curve: one of the track's own curves when embedded, else a table curve.
    CSequenceBaseTrack* real = Track(SEQ_TRACK_REAL);
    // The curve gets its index from the table and is then added to the track, so the embedded key
    // can name it by that index.
    CAnimCurve* owned = AnimCurveTable::AddCurve();
    real->AddOwnedCurve(owned);
    auto* embedded = AddKey<CRealTrackKey>(real, 0, SEQ_KEY_REAL);
    embedded->value = 1.5f;
    embedded->hasEmbeddedCurve = 1;
    embedded->curveIndex = owned->index;
    auto* missing = AddKey<CRealTrackKey>(real, 5, SEQ_KEY_REAL);
    // No curve has index 99 and the key is not marked as embedded, so its curve_index is reported
    // as -1 and not as the stored 99.
    missing->curveIndex = 99;
    const std::vector<std::string> realKeys = {"key", "length", "stretch", "disabled", "value", "curve_index"};
    // The last of realKeys is curve_index, so back() picks that entry. The expected text is made
    // and cut the same way as in MapEntries.
    EXPECT_EQ(MapEntries(CallBuiltin("sequence_track_get_keyframe", {Id(real), RValue(0.0)}), realKeys).back(),
              (Entry{"curve_index", std::to_string(static_cast<double>(owned->index)).substr(0, 5)}));
    // The second argument is the keyframe's position in the track, not its frame: 1 finds the key
    // placed at frame 5.
    EXPECT_EQ(MapEntries(CallBuiltin("sequence_track_get_keyframe", {Id(real), RValue(1.0)}), realKeys).back(),
              (Entry{"curve_index", "-1.00"}));

    // Out of range, negative, a sprite-frames track, a track object of no track: -1.
    CSequenceBaseTrack* frames = Track(SEQ_TRACK_SPRITE_FRAMES);
    // This track does hold a keyframe, so the -1 expected below comes from its kind and not from
    // an empty store.
    AddKey<CSpriteFramesTrackKey>(frames, 0, SEQ_KEY_SPRITE_FRAMES);
    // The real track has two keyframes, at positions 0 and 1, so 2 is the first position past the
    // end.
    for (auto [track, index] : std::vector<std::pair<RValue, double>>{
             {Id(real), 2}, {Id(real), -1}, {Id(frames), 0}, {RValue(-5.0), 0}}) {
        const RValue result = CallBuiltin("sequence_track_get_keyframe", {track, RValue(index)});
        EXPECT_EQ(RValue_ToReal(&result), -1.0);
    }
    EXPECT_EQ(testsupport::ErrorOf([&] { CallBuiltin("sequence_track_get_keyframe", {Id(real)}); }),
              "sequence_track_get_keyframe() - wrong number of arguments");
}

// Every other key kind's map: the four keyframe entries, then the kind's own, each from its field.
TEST_F(SequenceBuiltins, KeyframeMapsOfEveryKindHoldTheirKindsEntries) {
    const std::vector<std::string> kFrame = {"key", "length", "stretch", "disabled"};
    // Appends a kind's own names to the four shared ones. MapEntries follows this order, so the
    // expected entries must be written in it too.
    auto keys = [&](std::vector<std::string> own) {
        std::vector<std::string> all = kFrame;
        all.insert(all.end(), own.begin(), own.end());
        return all;
    };
    // Only the frame differs between kinds. Disabled is expected as 1 because the loop below sets
    // it on the keyframe, while AddKey leaves it off; this shows that the flag is read from the
    // keyframe.
    auto frame = [](const char* at) {
        return std::vector<Entry>{{"key", at}, {"length", "2.000"}, {"stretch", "1.000"}, {"disabled", "1.000"}};
    };
    auto with = [](std::vector<Entry> a, std::vector<Entry> b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    auto disable = [](CSequenceBaseTrack* t) { t->GetKeyframeStore()->keyframes[0]->disabled = true; };

    CSequenceBaseTrack* graphic = Track(SEQ_TRACK_GRAPHIC);
    // Each kind gets its own frame and, for the index fields, its own number, so a map built from
    // the wrong track or field does not match by chance.
    AddKey<CGraphicTrackKey>(graphic, 1, SEQ_KEY_GRAPHIC)->spriteIndex = 7;
    CSequenceBaseTrack* audio = Track(SEQ_TRACK_AUDIO);
    auto* sound = AddKey<CAudioTrackKey>(audio, 2, SEQ_KEY_AUDIO);
    sound->soundIndex = 3, sound->emitterIndex = 5, sound->playbackMode = 1;
    CSequenceBaseTrack* colour = Track(SEQ_TRACK_COLOR);
    // Written in hex, read back as a decimal number: 0x42 is 66, so the map shows "66.00".
    AddKey<CColorTrackKey>(colour, 3, SEQ_KEY_COLOR)->colour = 0x42;
    CSequenceBaseTrack* flag = Track(SEQ_TRACK_BOOL);
    AddKey<CBoolTrackKey>(flag, 4, SEQ_KEY_BOOL)->value = 1;
    CSequenceBaseTrack* words = Track(SEQ_TRACK_STRING);
    AddKey<CStringTrackKey>(words, 5, SEQ_KEY_STRING)->value.Set("hello");
    CSequenceBaseTrack* nested = Track(SEQ_TRACK_SEQUENCE);
    AddKey<CSequenceTrackKey>(nested, 6, SEQ_KEY_SEQUENCE)->sequenceIndex = 9;
    CSequenceBaseTrack* instance = Track(SEQ_TRACK_INSTANCE);
    AddKey<CInstanceTrackKey>(instance, 7, SEQ_KEY_INSTANCE)->objectIndex = 11;
    CSequenceBaseTrack* particles = Track(SEQ_TRACK_PARTICLE);
    AddKey<CParticleTrackKey>(particles, 8, SEQ_KEY_PARTICLE)->particleSystemIndex = 13;
    const struct {
        CSequenceBaseTrack* track;
        std::vector<std::string> own;
        std::vector<Entry> want;
    } kMaps[] = {
        {graphic, {"sprite_index"}, with(frame("1.000"), {{"sprite_index", "7.000"}})},
        {audio, {"sound_index", "emitter_index", "mode"},
         with(frame("2.000"), {{"sound_index", "3.000"}, {"emitter_index", "5.000"}, {"mode", "1.000"}})},
        {colour, {"value"}, with(frame("3.000"), {{"value", "66.00"}})},
        {flag, {"value"}, with(frame("4.000"), {{"value", "1.000"}})},
        {words, {"value"}, with(frame("5.000"), {{"value", "hello"}})},
        {nested, {"sequence_index"}, with(frame("6.000"), {{"sequence_index", "9.000"}})},
        {instance, {"object_index"}, with(frame("7.000"), {{"object_index", "11.00"}})},
        {particles, {"particle_index"}, with(frame("8.000"), {{"particle_index", "13.00"}})},
    };
    for (const auto& m : kMaps) {
        SCOPED_TRACE(m.own.front());
        // Must come before the call, since the map is filled from the keyframe as it stands at
        // that moment.
        disable(m.track);
        EXPECT_EQ(MapEntries(CallBuiltin("sequence_track_get_keyframe", {Id(m.track), RValue(0.0)}), keys(m.own)), m.want);
        // Each track has a single keyframe, so position 1 is already past the end.
        const RValue past = CallBuiltin("sequence_track_get_keyframe", {Id(m.track), RValue(1.0)});
        EXPECT_EQ(RValue_ToReal(&past), -1.0);
    }
    // A keyframe whose channel map is empty has nothing to describe.
    CSequenceBaseTrack* bare = Track(SEQ_TRACK_GRAPHIC);
    // The keyframe itself exists at position 0, so the -1 below is for its missing keys and not
    // for the position.
    ASSERT_TRUE(bare->GetKeyframeStore()->AddKeyframe(0, 1, false, false, nullptr));
    const RValue nothing = CallBuiltin("sequence_track_get_keyframe", {Id(bare), RValue(0.0)});
    EXPECT_EQ(RValue_ToReal(&nothing), -1.0);
}

// A sequence's settings: each setter answers -1 and its getter reads the value back, whether the
// sequence is named by index, object or name; a sequence that cannot be resolved gives -1 from
// every getter; a wrong count is the built-in's message.
TEST_F(SequenceBuiltins, SequenceSettingsReadBackThroughTheirGetters) {
    CSequence* s = SequenceTables_CreateSequence();
    RValue object;
    RValue_SetObject(&object, s);
    // The cast binds the returned temporary to a const reference so that its address can be taken;
    // the temporary lives until the end of the whole expression, long enough for the conversion.
    EXPECT_EQ(RValue_ToReal(&static_cast<const RValue&>(CallBuiltin("sequence_name", {object, testsupport::Str("seq_walk")}))),
              -1.0);
    EXPECT_EQ(std::string(CallBuiltin("sequence_get_name", {object}).AsCStringOrEmpty()), "seq_walk");
    // Works as an argument only because sequence_name was called above: the lookup by name needs
    // the sequence to carry this name already.
    const RValue byName = testsupport::Str("seq_walk");
    const RValue byIndex(static_cast<double>(s->index));
    const struct {
        const char* setter;
        RValue value;
        const char* getter;
        // What the getter must answer, which can differ from the value given: a length of 90.7
        // reads back as 90, and a length or fps below 0 as 0, while fps keeps its fraction.
        double stored;
    } kSettings[] = {
        {"sequence_length", RValue(90.7), "sequence_get_length", 90},   // whole frames
        {"sequence_length", RValue(-4.0), "sequence_get_length", 0},    // not above 0: 0
        {"sequence_fps", RValue(24.5), "sequence_get_fps", 24.5},
        {"sequence_fps", RValue(-1.0), "sequence_get_fps", 0},
        {"sequence_loopmode", RValue(2.0), "sequence_get_loopmode", 2},
        {"sequence_loopmode", RValue(7.0), "sequence_get_loopmode", 7},  // not checked
    };
    for (const auto& c : kSettings) {
        SCOPED_TRACE(std::string(c.setter) + " " + std::to_string(static_cast<double>(c.value)));
        // The setter is called again through each way of naming the sequence, and the getter is
        // given the same one, so all three have to reach the same object.
        for (const RValue& which : {byIndex, object, byName}) {
            EXPECT_EQ(RValue_ToReal(&static_cast<const RValue&>(CallBuiltin(c.setter, {which, c.value}))), -1.0);
            const RValue got = CallBuiltin(c.getter, {which});
            EXPECT_EQ(RValue_ToReal(&got), c.stored);
        }
        const RValue missing = CallBuiltin(c.getter, {RValue(9999.0)});
        EXPECT_EQ(RValue_ToReal(&missing), -1.0);
        // A setter needs the sequence and a value, so one argument is too few; a getter needs only
        // the sequence, so it is called with none.
        EXPECT_EQ(testsupport::ErrorOf([&] { CallBuiltin(c.setter, {byIndex}); }),
                  std::string(c.setter) + "() - wrong number of arguments");
        EXPECT_EQ(testsupport::ErrorOf([&] { CallBuiltin(c.getter, {}); }),
                  std::string(c.getter) + "() - wrong number of arguments");
    }
}

// A track's type number and its curves' ids in order; -1 for what is not a track.
TEST_F(SequenceBuiltins, TrackTypesAndCurves) {
    for (int32_t type : {SEQ_TRACK_REAL, SEQ_TRACK_AUDIO, SEQ_TRACK_GROUP, SEQ_TRACK_SPRITE_FRAMES}) {
        const RValue got = CallBuiltin("sequence_track_get_type", {Id(Track(type))});
        // The number that comes back is the constant the track was created with, for kinds with
        // keys and for a group alike.
        EXPECT_EQ(RValue_ToReal(&got), type);
    }
    CSequenceBaseTrack* real = Track(SEQ_TRACK_REAL);
    CAnimCurve* a = AnimCurveTable::AddCurve();
    CAnimCurve* b = AnimCurveTable::AddCurve();
    real->AddOwnedCurve(a);
    real->AddOwnedCurve(b);
    RValue curves = CallBuiltin("sequence_track_get_animcurves", {Id(real)});
    // Fatal, because the lines after it follow the array pointer, which is only meaningful when
    // the result is an array.
    ASSERT_EQ(curves.Kind(), static_cast<uint32_t>(KIND_ARRAY));
    ASSERT_EQ(curves.arr->length, 2);
    EXPECT_EQ(curves.arr->elements[0].real, static_cast<double>(a->index));
    EXPECT_EQ(curves.arr->elements[1].real, static_cast<double>(b->index));
    // A track without curves gives an empty array, which keeps it apart from the -1 given for
    // something that is no track.
    curves = CallBuiltin("sequence_track_get_animcurves", {Id(Track(SEQ_TRACK_GROUP))});
    ASSERT_EQ(curves.Kind(), static_cast<uint32_t>(KIND_ARRAY));
    EXPECT_EQ(curves.arr->length, 0);
    for (const char* name : {"sequence_track_get_type", "sequence_track_get_animcurves"}) {
        const RValue missing = CallBuiltin(name, {RValue(-5.0)});
        EXPECT_EQ(RValue_ToReal(&missing), -1.0) << name;
        EXPECT_EQ(testsupport::ErrorOf([&] { CallBuiltin(name, {}); }), std::string(name) + "() - wrong number of arguments");
    }
}

TEST_F(SequenceBuiltins, CountsFollowLinksAndListsAreOfIds) {
    CSequenceBaseTrack* keys = Track(SEQ_TRACK_INSTANCE);
    // Three keyframes that all name object 7, used twice below: as the count seen through a link
    // and as a repeated object that must be listed once.
    for (float frame : {0.0f, 1.0f, 2.0f}) AddKey<CInstanceTrackKey>(keys, frame, SEQ_KEY_INSTANCE)->objectIndex = 7;
    CSequenceBaseTrack* linked = Track(SEQ_TRACK_INSTANCE);
    auto* link = new TagLink();
    // The link holds the id of the other track and not a pointer, so the target is looked up when
    // the link is followed.
    link->linkedTrackId = keys->id;
    linked->SetTag(link);
    const RValue count = CallBuiltin("sequence_track_get_numkeyframes", {Id(linked)});
    // The linked track has no keyframes of its own; the 3 can only come from the track it links
    // to.
    EXPECT_EQ(RValue_ToReal(&count), 3.0);
    // A chain whose last link names no track ends at the track before it, as playback has it.
    auto* dangling = new TagLink();
    // An id well past the next one to be given out, so no track made in this test can have it.
    dangling->linkedTrackId = SequenceTrackRegistry::NextId() + 1000;
    // The chain is now linked, then keys, then an id that finds nothing. Following it stops at
    // keys, so the count stays 3 instead of falling to 0.
    keys->SetTag(dangling);
    const RValue throughDangling = CallBuiltin("sequence_track_get_numkeyframes", {Id(linked)});
    EXPECT_EQ(RValue_ToReal(&throughDangling), 3.0);
    EXPECT_EQ(SequenceTrack_ResolveLink(linked), keys);

    CSequence* s = SequenceTables_CreateSequence();
    CSequenceBaseTrack* group = Track(SEQ_TRACK_GROUP);
    CSequenceBaseTrack* other = Track(SEQ_TRACK_INSTANCE);
    AddKey<CInstanceTrackKey>(other, 0, SEQ_KEY_INSTANCE)->objectIndex = 2;
    group->AppendChild(keys);
    group->AppendChild(other);
    // The keyframes lie one level down, below the group, so the objects are found only if child
    // tracks are searched as well.
    s->PushTrackFront(group);
    RValue objects = CallBuiltin("sequence_get_objects", {RValue(static_cast<double>(s->index))});
    ASSERT_EQ(objects.Kind(), static_cast<uint32_t>(KIND_ARRAY));
    ASSERT_EQ(objects.arr->length, 2);  // each object once
    // Object 7 is used by three keyframes but listed once, and it comes before 2 because its track
    // was added to the group first.
    EXPECT_EQ(objects.arr->elements[0].real, 7.0);
    EXPECT_EQ(objects.arr->elements[1].real, 2.0);
    RValue subs = CallBuiltin("sequence_track_get_tracks", {Id(group)});
    ASSERT_EQ(subs.arr->length, 2);
    EXPECT_EQ(subs.arr->elements[0].real, static_cast<double>(keys->id));
    // TearDown destroys the group and both children separately, so they are taken apart here
    // first; otherwise a track could be reached through its parent as well.
    s->ClearTrackList();
    group->RemoveChild(keys);
    group->RemoveChild(other);
}

// What sequence_keyframe_new and sequence_keyframedata_new make starts at its kind's defaults, as
// a script reads them, and keeps what a script writes.
TEST_F(SequenceBuiltins, NewKeyframesAndKeyframeDataStartAtTheirDefaultsAndKeepWhatIsWritten) {
    // Reads a property by name the way a script does, through the variable functions, instead of
    // looking at the C++ field. The name is turned into its variable number first.
    auto read = [](const RValue& o, const char* name) {
        RValue out;
        Variable_GetValue(o.obj, Variable_FindOrAdd(name), ARRAY_INDEX_NONE, &out);
        return RValue_ToReal(&out);
    };
    // The index defaults to a plain write; passing one makes it a write to an array element, which
    // the refusal below needs.
    auto write = [](const RValue& o, const char* name, double value, int32_t index = ARRAY_INDEX_NONE) {
        const RValue v(value);
        Variable_SetValue(o.obj, Variable_FindOrAdd(name), index, &v);
    };
    const RValue frame = CallBuiltin("sequence_keyframe_new", {RValue(static_cast<double>(SEQ_TRACK_REAL))});
    ASSERT_EQ(frame.Kind(), static_cast<uint32_t>(KIND_OBJECT));
    const struct {
        const char* property;
        // Stretch behaves as a flag: writing 3 reads back as 1 and writing 0 as 0. Frame and
        // length keep their fractions.
        double written, read;
    } kFrame[] = {{"frame", 4.5, 4.5}, {"length", 2.25, 2.25}, {"stretch", 3, 1}, {"disabled", 1, 1}, {"stretch", 0, 0}};
    // Checked before any write. A new keyframe starts with length 0 and stretch off, unlike those
    // AddKey makes, which have length 2 and stretch on.
    for (const char* property : {"frame", "length", "stretch", "disabled"}) EXPECT_EQ(read(frame, property), 0) << property;
    for (const auto& c : kFrame) {
        write(frame, c.property, c.written);
        EXPECT_EQ(read(frame, c.property), c.read) << c.property << " " << c.written;
    }
    // Frame is a single value, so writing to element 0 is refused, and the next check shows that
    // the 4.5 written earlier is untouched.
    EXPECT_EQ(testsupport::ErrorOf([&] { write(frame, "frame", 9, 0); }), "trying to index a property which is not an array");
    EXPECT_EQ(read(frame, "frame"), 4.5);

    const struct {
        int32_t type;
        const char* property;
        // Index properties start at -1, while playbackMode and imageIndex start at 0.
        double initial;
    } kData[] = {
        {SEQ_TRACK_GRAPHIC, "spriteIndex", -1},      {SEQ_TRACK_AUDIO, "soundIndex", -1},
        {SEQ_TRACK_AUDIO, "emitterIndex", -1},       {SEQ_TRACK_AUDIO, "playbackMode", 0},
        {SEQ_TRACK_SPRITE_FRAMES, "imageIndex", 0}, {SEQ_TRACK_INSTANCE, "objectIndex", -1},
        {SEQ_TRACK_TEXT, "fontIndex", -1},           {SEQ_TRACK_PARTICLE, "particleSystemIndex", -1},
        {SEQ_TRACK_REAL, "curve", -1},
    };
    for (const auto& c : kData) {
        SCOPED_TRACE(std::string(c.property) + " of type " + std::to_string(c.type));
        const RValue data = CallBuiltin("sequence_keyframedata_new", {RValue(static_cast<double>(c.type))});
        ASSERT_EQ(data.Kind(), static_cast<uint32_t>(KIND_OBJECT));
        EXPECT_EQ(read(data, "channel"), -1);
        EXPECT_EQ(read(data, c.property), c.initial);
        // The curve of a real key is only read here; the plain numbers written to the other
        // properties are not tried on it.
        if (c.type != SEQ_TRACK_REAL) {
            write(data, c.property, 3);
            EXPECT_EQ(read(data, c.property), 3);
        }
        // Made by the built-in and not through Track, so TearDown does not know of it and it is
        // destroyed here, as is the keyframe after the loop.
        SequenceObject_Destroy(data.obj);
    }
    SequenceObject_Destroy(frame.obj);
}

// The sequence built-ins' arguments and refusals in one table through the registered table, one
// row per call in order: the result (named for this test's objects), and the message of the
// error; a call that raises one is made again with errors captured and gives what it leaves
// then ("*": not compared, the refusals of a wrong count whose captured result is not settled).
TEST_F(SequenceBuiltins, SequenceBuiltinsAnswerAndRefuseAsTheirRulesSay) {
    CSequence* game = SequenceTables_CreateSequence();
    // This mark is what makes sequence_destroy refuse the sequence as created in the IDE; the
    // script sequence goes without it and can be destroyed.
    game->fromGameData = 1;
    game->name.Set("seq_game");
    // The name is written straight into the field here and not through sequence_name, so it is
    // published separately for the rows that look the sequence up as "seq_game".
    SequenceTables_PublishName(game);
    CSequence* script = SequenceTables_CreateSequence();
    CSequenceBaseTrack* lane = Track(SEQ_TRACK_GROUP);
    lane->name.Set("lane");
    game->PushTrackFront(lane);
    const RValue gameIndex(static_cast<double>(game->index)), scriptIndex(static_cast<double>(script->index));
    // An index beyond both sequences, used wherever a row needs a sequence that does not exist.
    const double none = script->index + 7.0;
    const std::string laneId = std::to_string(lane->id);

    std::vector<VXObjectBase*> made;
    // Once destroyed, the script sequence's memory may serve the next object made, so it is
    // named only while it is in the table.
    bool scriptLive = true;
    // Turns a result into text that does not depend on addresses: the known objects by name, any
    // other object by its kind. Each object it does not know is also recorded once in made, in the
    // order the calls returned them, for the checks after the table.
    auto show = [&](const RValue& v) -> std::string {
        if (v.Kind() != KIND_OBJECT) return testsupport::Shown(v);
        if (v.obj == game) return "game";
        if (scriptLive && v.obj == script) return "script";
        if (v.obj == lane) return "lane";
        if (std::find(made.begin(), made.end(), v.obj) == made.end()) made.push_back(v.obj);
        return "new kind " + std::to_string(v.obj->objectKind);
    };
    using testsupport::Obj;
    using testsupport::Str;
    const std::string kNewTrack = "new kind " + std::to_string(OBJECT_KIND_SEQUENCE_TRACK);
    const std::string kNewKeyframe = "new kind " + std::to_string(OBJECT_KIND_KEYFRAME);
    const std::string kNewKey = "new kind " + std::to_string(OBJECT_KIND_TRACK_KEY);
    // The rows share one state and run from top to bottom. The calls that destroy the script
    // sequence come near the end, since the rows before them still need it.
    const struct Row {
        const char* name;
        std::vector<RValue> args;
        testsupport::Outcome want;
    } kRows[] = {
        {"sequence_exists", {}, {"-1", "sequence_exists() - requires a sequence ID or struct"}},
        {"sequence_exists", {gameIndex, gameIndex}, {"-1", "sequence_exists() - requires a sequence ID or struct"}},
        {"sequence_exists", {gameIndex}, {"1", ""}},
        {"sequence_exists", {scriptIndex}, {"1", ""}},
        {"sequence_exists", {RValue(none)}, {"0", ""}},
        {"sequence_exists", {RValue(-1.0)}, {"0", ""}},
        {"sequence_exists", {Obj(game)}, {"1", ""}},
        {"sequence_exists", {Obj(lane)}, {"0", ""}},

        {"sequence_get", {}, {"*", "sequence_get() - requires a sequence ID"}},
        {"sequence_get", {gameIndex}, {"game", ""}},
        {"sequence_get", {Str("seq_game")}, {"game", ""}},
        {"sequence_get", {Obj(script)}, {"script", ""}},
        {"sequence_get", {RValue(none)}, {"-1", "sequence_get() - specified sequence not valid"}},
        {"sequence_get", {Str("seq_Game")}, {"-1", "sequence_get() - specified sequence not valid"}},
        {"sequence_get", {Obj(lane)}, {"-1", "sequence_get() - specified sequence not valid"}},

        {"sequence_get_tracks", {}, {"-1", "sequence_get_tracks() - wrong number of arguments"}},
        {"sequence_get_tracks", {gameIndex}, {"[" + laneId + "]", ""}},
        {"sequence_get_tracks", {scriptIndex}, {"[]", ""}},
        {"sequence_get_tracks", {RValue(none)}, {"-1", ""}},
        {"sequence_get_objects", {}, {"-1", "sequence_get_objects() - wrong number of arguments"}},
        {"sequence_get_objects", {Str("seq_game")}, {"[]", ""}},
        {"sequence_get_objects", {RValue(none)}, {"-1", ""}},
        {"sequence_name", {gameIndex}, {"-1", "sequence_name() - wrong number of arguments"}},
        {"sequence_get_name", {gameIndex}, {"\"seq_game\"", ""}},
        {"sequence_get_name", {scriptIndex}, {"\"\"", ""}},
        {"sequence_get_name", {gameIndex, gameIndex}, {"-1", "sequence_get_name() - wrong number of arguments"}},
        {"sequence_length", {gameIndex}, {"-1", "sequence_length() - wrong number of arguments"}},
        {"sequence_get_length", {gameIndex}, {"0", ""}},

        {"sequence_track_get_name", {}, {"-1", "sequence_track_get_name() - wrong number of arguments"}},
        {"sequence_track_get_name", {Obj(lane)}, {"\"lane\"", ""}},
        {"sequence_track_get_name", {RValue(static_cast<double>(lane->id))}, {"\"lane\"", ""}},
        {"sequence_track_get_name", {Obj(game)}, {"-1", ""}},
        {"sequence_track_get_tracks", {}, {"0", "sequence_track_get_tracks() - wrong number of arguments"}},
        {"sequence_track_get_tracks", {Obj(lane)}, {"[]", ""}},
        {"sequence_track_get_tracks", {RValue(-5.0)}, {"0", ""}},
        {"sequence_track_get_numkeyframes", {}, {"0", "sequence_track_get_numkeyframes() - wrong number of arguments"}},
        {"sequence_track_get_numkeyframes", {RValue(-5.0)}, {"0", ""}},
        {"sequence_track_get_numkeyframes", {Obj(lane)}, {"0", ""}},
        {"sequence_track_get_animcurves", {}, {"-1", "sequence_track_get_animcurves() - wrong number of arguments"}},

        {"sequence_track_new", {}, {"*", "sequencetrack_new() - requires a type parameter"}},
        {"sequence_track_new", {RValue(12.0)}, {"-1", "Unsupported track type"}},
        {"sequence_track_new", {RValue(15.0)}, {"-1", "Unsupported track type"}},
        {"sequence_track_new", {RValue(0.0)}, {"-1", "Unsupported track type"}},
        {"sequence_track_new", {RValue(11.0)}, {kNewTrack, ""}},
        {"sequence_track_new", {Str("group")},
         {"-1", "sequence_track_new argument 1 incorrect type (string) expecting a Number (VXGI32)"}},
        {"sequence_keyframe_new", {}, {"*", "sequencekeyframe_new() - requires a type parameter"}},
        {"sequence_keyframe_new", {RValue(0.0)}, {"-1", "Unsupported keyframe type"}},
        {"sequence_keyframe_new", {RValue(8.0)}, {"-1", "Unsupported keyframe type"}},
        {"sequence_keyframe_new", {RValue(19.0)}, {"-1", "Unsupported keyframe type"}},
        {"sequence_keyframe_new", {RValue(15.0)}, {kNewKeyframe, ""}},
        {"sequence_keyframe_new", {RValue(16.0)}, {kNewKeyframe, ""}},
        {"sequence_keyframedata_new", {}, {"*", "sequencekeyframedata_new() - requires a type parameter"}},
        {"sequence_keyframedata_new", {RValue(11.0)}, {"-1", "Unsupported keyframe type"}},
        {"sequence_keyframedata_new", {RValue(-1.0)}, {"-1", "Unsupported keyframe type"}},
        {"sequence_keyframedata_new", {RValue(14.0)}, {kNewKey, ""}},

        {"sequence_instance_override_object", {Obj(game), RValue(1.0)},
         {"-1", "sequence_instance_override_object() - wrong number of arguments"}},
        {"sequence_instance_override_object", {Obj(game), RValue(1.0), RValue(2.0)},
         {"-1", "sequence_instance_override_object() - specified sequence instance is not valid"}},
        {"sequence_instance_override_object", {gameIndex, RValue(1.0), RValue(2.0)},
         {"-1", "sequence_instance_override_object() - specified sequence instance is not valid"}},

        {"sequence_destroy", {}, {"*", "sequence_destroy() - requires a sequence ID or object"}},
        {"sequence_destroy", {RValue(none)}, {"-1", "sequence_destroy() - specified sequence not valid"}},
        {"sequence_destroy", {Obj(lane)}, {"-1", "sequence_destroy() - specified sequence not valid"}},
        {"sequence_destroy", {gameIndex}, {"-1", "sequence_destroy() - can't delete a sequence created in the IDE"}},
        {"sequence_destroy", {Str("seq_game")}, {"-1", "sequence_destroy() - can't delete a sequence created in the IDE"}},
        {"sequence_exists", {gameIndex}, {"1", ""}},
        {"sequence_destroy", {scriptIndex}, {"-1", ""}},
        {"sequence_exists", {scriptIndex}, {"0", ""}},
        {"sequence_get", {scriptIndex}, {"-1", "sequence_get() - specified sequence not valid"}},
        {"sequence_create", {}, {"new kind " + std::to_string(OBJECT_KIND_SEQUENCE), ""}},
    };
    for (const Row& r : kRows) {
        // The row number is the distance from the start of the table, which tells apart rows that
        // call the same built-in with the same number of arguments.
        SCOPED_TRACE(std::string(r.name) + " of " + std::to_string(r.args.size()) + " arguments, row " +
                     std::to_string(&r - kRows));
        testsupport::Outcome got = testsupport::CallCase(r.name, r.args, nullptr, show);
        // Replaces only the result, so the error message of such a row is still compared in full.
        if (r.want.result == "*") got.result = "*";
        EXPECT_EQ(got, r.want);
        // Updated after each call and never set back to true. Once it is false the lookup is
        // skipped, so a later object that happens to get the same address is not taken for the
        // script sequence.
        scriptLive = scriptLive && SequenceTables_ContainsSequence(script);
    }
    // The game sequence kept its name, length and track through the refused calls; what the
    // constructors made is of the kinds asked for, and the new sequence is in the table.
    EXPECT_STREQ(game->name.Get(), "seq_game");
    // The sequence_length row passed too few arguments, so the length must still be 0.
    EXPECT_EQ(game->length, 0.0f);
    EXPECT_EQ(game->firstTrack, lane);
    // Five calls in the table return an object not known beforehand: one track, two keyframes, one
    // key and one sequence. Fatal, because the lines below use fixed positions.
    ASSERT_EQ(made.size(), 5u);
    // The casts are unchecked and rely on the table's order: type 11 made the group track, types
    // 15 and 16 the two keyframes, type 14 the key, and sequence_create came last.
    EXPECT_EQ(static_cast<CSequenceBaseTrack*>(made[0])->type, SEQ_TRACK_GROUP);
    EXPECT_EQ(static_cast<Keyframe*>(made[1])->keyKind, SEQ_KEY_MESSAGE_EVENT);
    EXPECT_EQ(static_cast<Keyframe*>(made[2])->keyKind, SEQ_KEY_MOMENT_EVENT);
    EXPECT_EQ(static_cast<CTrackKeyBase*>(made[3])->keyKind, SEQ_KEY_INSTANCE);
    EXPECT_TRUE(SequenceTables_ContainsSequence(made[4]));
    // A sequence made by a script does not carry the mark that protects the game's own from being
    // destroyed.
    EXPECT_EQ(static_cast<CSequence*>(made[4])->fromGameData, 0);
    // Stops before the fifth object: the new sequence is in the sequence table, which TearDown
    // clears, while the first four are in no list of this fixture.
    for (int i = 0; i < 4; ++i) SequenceObject_Destroy(made[i]);
    // The lane came from Track and is destroyed by TearDown on its own, so the sequence must let
    // go of it first.
    game->ClearTrackList();
}

}  // namespace
