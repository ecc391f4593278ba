// The sequence and animation-curve built-ins that make, find and describe objects: what each
// gives for every kind of argument it takes, what it refuses and the message it refuses with.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "anim/anim_curve.h"
#include "anim/builtins_sequence.h"
#include "anim/sequence_model.h"
#include "anim/sequence_tables.h"
#include "anim/sequence_view.h"
#include "data/ds_map.h"
#include "runtime/array.h"
#include "runtime/function_table.h"
#include "runtime/shared_string.h"
#include "runtime/gc.h"
#include "runtime/variables.h"
#include "support/call_builtin.h"
#include "support/script_errors.h"

// Names of its own: the test program compiles its files in batches.
namespace sequence_object_builtins {
namespace {

using testsupport::CallBuiltin;

// Wraps a raw pointer as a script value without looking at it. A null pointer is wrapped too, and
// the tests use that as the null-object argument.
RValue Obj(VXObjectBase* o) {
    RValue v;
    RValue_SetObject(&v, o);
    return v;
}
RValue Str(const char* text) {
    RValue v;
    RValue_SetString(&v, text);
    return v;
}
double Num(const RValue& v) { return RValue_ToReal(&v); }
// Anything that is not an array gives an empty list, so a built-in answering with a number such as
// -1 fails the comparison instead of having its arr member read.
std::vector<double> Numbers(const RValue& v) {
    std::vector<double> out;
    if (v.Kind() != KIND_ARRAY) return out;
    for (int32_t i = 0; i < v.arr->length; ++i) out.push_back(RValue_ToReal(&v.arr->elements[i]));
    return out;
}

// Each test gets a new fixture object, but the sequence and curve tables, the function table and
// the collector switch are shared by the whole test program. SetUp and TearDown therefore have to
// put back or empty what a test touches, or the next test starts with leftover indices.
class ObjectBuiltins : public ::testing::Test {
protected:
    void SetUp() override {
        // The collector is off for the whole test because many objects here are held only by plain
        // C++ pointers, which do not keep an object alive. The earlier state is remembered, not
        // assumed, so that TearDown can put it back.
        m_wasEnabled = GC_IsEnabled();
        GC_SetEnabled(false);
        SequenceScriptViews_Install();
        // One name stands for the whole group of built-ins: if it is already in the function
        // table, an earlier test has registered them and they are not registered again.
        if (!Function_Find("sequence_track_get_keyframe", nullptr)) SequenceResource_Register();
    }
    void TearDown() override {
        // Tracked objects are destroyed one by one before the tables are cleared, and the
        // collector gets its old state back last, once no raw pointer of the test is needed any
        // more.
        for (VXObjectBase* o : m_made) SequenceObject_Destroy(o);
        SequenceTables_ClearSequences();
        AnimCurveTable::Clear();
        GC_SetEnabled(m_wasEnabled);
    }
    // A built-in's result object, destroyed at the end of the test.
    VXObjectBase* Made(const RValue& v) {
        // A non-fatal check, because a fatal gtest assertion cannot be used in a function that
        // returns a value. On a mismatch the caller gets null and has to stop by itself, which is
        // what the ASSERT_NE after most calls does.
        EXPECT_EQ(v.Kind(), static_cast<uint32_t>(KIND_OBJECT));
        if (v.Kind() != KIND_OBJECT) return nullptr;
        m_made.push_back(v.obj);
        return v.obj;
    }

    // Being a member, it is constructed before SetUp runs and destructed after TearDown, so its
    // scope covers both the registering of the built-ins and the destroying of the objects.
    testsupport::VariableTablesScope m_tables;
    bool m_wasEnabled = true;
    // Holds each object once. An object that a test destroys itself must stay out of this list, or
    // TearDown would destroy it a second time.
    std::vector<VXObjectBase*> m_made;
};

TEST_F(ObjectBuiltins, NewKeyframesAndKeyDataTakeTheKindOfTheirType) {
    // Types 15 and 16 are written as plain numbers. They make keyframes and key data like the
    // others, giving the message event and moment event kinds.
    const struct {
        int32_t type;
        SequenceKeyKind kind;
    } kTypes[] = {{SEQ_TRACK_GRAPHIC, SEQ_KEY_GRAPHIC},   {SEQ_TRACK_AUDIO, SEQ_KEY_AUDIO},
                  {SEQ_TRACK_REAL, SEQ_KEY_REAL},         {SEQ_TRACK_COLOR, SEQ_KEY_COLOR},
                  {SEQ_TRACK_TEXT, SEQ_KEY_TEXT},         {15, SEQ_KEY_MESSAGE_EVENT},
                  {16, SEQ_KEY_MOMENT_EVENT}};
    for (const auto& t : kTypes) {
        SCOPED_TRACE(t.type);
        auto* frame = static_cast<Keyframe*>(Made(CallBuiltin("sequence_keyframe_new", {RValue(t.type)})));
        ASSERT_NE(frame, nullptr);
        // The static_cast above checks nothing, so comparing objectKind is what shows that the
        // result really is the class it is read as.
        EXPECT_EQ(frame->objectKind, OBJECT_KIND_KEYFRAME);
        EXPECT_EQ(frame->keyKind, t.kind);
        auto* key = static_cast<CTrackKeyBase*>(Made(CallBuiltin("sequence_keyframedata_new", {RValue(t.type)})));
        ASSERT_NE(key, nullptr);
        EXPECT_EQ(key->objectKind, OBJECT_KIND_TRACK_KEY);
        EXPECT_EQ(key->keyKind, t.kind);
    }
    // A group is a track type that other tests here create, yet it is refused, since a group has
    // no keyframes. 0 and 99 stand for numbers outside the accepted types.
    for (double bad : {double(SEQ_TRACK_GROUP), 0.0, 99.0}) {
        for (const char* name : {"sequence_keyframe_new", "sequence_keyframedata_new"})
            EXPECT_EQ(testsupport::ErrorOf([&] { CallBuiltin(name, {RValue(bad)}); }), "Unsupported keyframe type")
                << name << " " << bad;
    }
    // Messages are compared whole, including the function name at the front. That prefix is not
    // always spelled like the name passed to CallBuiltin, so expected texts cannot simply be built
    // from the called name.
    EXPECT_EQ(testsupport::ErrorOf([&] { CallBuiltin("sequence_keyframe_new", {}); }),
              "sequencekeyframe_new() - requires a type parameter");
    EXPECT_EQ(testsupport::ErrorOf([&] { CallBuiltin("sequence_keyframedata_new", {}); }),
              "sequencekeyframedata_new() - requires a type parameter");
    auto* track = static_cast<CSequenceBaseTrack*>(Made(CallBuiltin("sequence_track_new", {RValue(SEQ_TRACK_TEXT)})));
    ASSERT_NE(track, nullptr);
    EXPECT_EQ(track->type, SEQ_TRACK_TEXT);
    EXPECT_EQ(testsupport::ErrorOf([&] { CallBuiltin("sequence_track_new", {RValue(99.0)}); }), "Unsupported track type");
    EXPECT_EQ(testsupport::ErrorOf([&] { CallBuiltin("sequence_track_new", {}); }),
              "sequencetrack_new() - requires a type parameter");
}

TEST_F(ObjectBuiltins, SequencesAreMadeFoundAndDestroyedByIndexOrObject) {
    // Read straight from the result instead of through Made, because this test destroys the
    // sequence itself further down.
    CSequence* made = static_cast<CSequence*>(CallBuiltin("sequence_create").obj);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->objectKind, OBJECT_KIND_SEQUENCE);
    // Made through the table instead of the built-in, so that the lookups by index are tried on a
    // sequence the script side did not create.
    CSequence* other = SequenceTables_CreateSequence();
    const RValue index(static_cast<double>(other->index));
    EXPECT_EQ(CallBuiltin("sequence_get", {index}).obj, other);
    EXPECT_EQ(CallBuiltin("sequence_get", {Obj(made)}).obj, made);
    EXPECT_EQ(testsupport::ErrorOf([&] { CallBuiltin("sequence_get", {RValue(77.0)}); }),
              "sequence_get() - specified sequence not valid");
    // A live object of the wrong kind. It shows that the built-ins check what an object is and do
    // not accept just any object pointer.
    CSequenceBaseTrack* track = SequenceTrack_Create(SEQ_TRACK_GROUP);
    m_made.push_back(track);
    const struct {
        RValue arg;
        double exists;
    } kExists[] = {{index, 1}, {Obj(made), 1}, {RValue(77.0), 0}, {RValue(-1.0), 0}, {Obj(track), 0}, {Obj(nullptr), 0}};
    // sequence_exists answers 0 for an unused index, a negative one, another kind of object and
    // null. It raises no error for them, unlike sequence_get, which refuses index 77 above.
    for (const auto& e : kExists) EXPECT_EQ(Num(CallBuiltin("sequence_exists", {e.arg})), e.exists);

    // The flag alone decides the refusal. The same sequence is refused while it is 1, still exists
    // afterwards, and is destroyed with the result -1 once the flag is 0 again.
    other->fromGameData = 1;
    EXPECT_EQ(testsupport::ErrorOf([&] { CallBuiltin("sequence_destroy", {index}); }),
              "sequence_destroy() - can't delete a sequence created in the IDE");
    EXPECT_EQ(Num(CallBuiltin("sequence_exists", {index})), 1);
    other->fromGameData = 0;
    EXPECT_EQ(Num(CallBuiltin("sequence_destroy", {index})), -1);
    EXPECT_EQ(Num(CallBuiltin("sequence_exists", {index})), 0);
    // The first entry is the index destroyed just above, so destroying the same sequence twice is
    // refused like an index that was never used.
    for (const RValue& bad : {index, Obj(track), RValue(77.0)})
        EXPECT_EQ(testsupport::ErrorOf([&] { CallBuiltin("sequence_destroy", {bad}); }),
                  "sequence_destroy() - specified sequence not valid");
    // The slot is copied before the call because made must not be read once it has been destroyed.
    // The table lookup then shows that destroying by object empties the slot as well.
    const int32_t slot = made->index;
    CallBuiltin("sequence_destroy", {Obj(made)});
    EXPECT_EQ(SequenceTables::GetSequence(slot), nullptr);
    const struct {
        const char* name;
        const char* message;
    } kCounts[] = {{"sequence_destroy", "sequence_destroy() - requires a sequence ID or object"},
                   {"sequence_exists", "sequence_exists() - requires a sequence ID or struct"},
                   {"sequence_get", "sequence_get() - requires a sequence ID"}};
    for (const auto& c : kCounts) EXPECT_EQ(testsupport::ErrorOf([&] { CallBuiltin(c.name, {}); }), c.message);
}

TEST_F(ObjectBuiltins, TracksAreNamedByObjectOrIdAndSequencesListTheirTracksInOrder) {
    CSequence* s = SequenceTables_CreateSequence();
    // Both tracks are appended to s and left out of m_made, unlike the tracks in these tests that
    // belong to no sequence.
    CSequenceBaseTrack* a = SequenceTrack_Create(SEQ_TRACK_GROUP);
    CSequenceBaseTrack* b = SequenceTrack_Create(SEQ_TRACK_REAL);
    a->name.Set("first");
    s->AppendTrack(a);
    s->AppendTrack(b);
    // The result holds track ids, not objects or positions, in the order of the AppendTrack calls.
    EXPECT_EQ(Numbers(CallBuiltin("sequence_get_tracks", {Obj(s)})),
              (std::vector<double>{static_cast<double>(a->id), static_cast<double>(b->id)}));
    EXPECT_EQ(Num(CallBuiltin("sequence_get_tracks", {RValue(55.0)})), -1);
    for (const RValue& which : {Obj(a), RValue(static_cast<double>(a->id))})
        EXPECT_EQ(std::string(CallBuiltin("sequence_track_get_name", {which}).AsCStringOrEmpty()), "first");
    // A track that was never given a name answers with an empty string, which a script can tell
    // from the -1 given for something that is not a track.
    EXPECT_EQ(std::string(CallBuiltin("sequence_track_get_name", {Obj(b)}).AsCStringOrEmpty()), "");
    // A sequence object, a null object and a negative id are all no track. None raises an error:
    // name and type answer -1, while the two counting built-ins answer 0.
    for (const RValue& bad : {Obj(s), Obj(nullptr), RValue(-3.0)}) {
        EXPECT_EQ(Num(CallBuiltin("sequence_track_get_name", {bad})), -1);
        EXPECT_EQ(Num(CallBuiltin("sequence_track_get_type", {bad})), -1);
        EXPECT_EQ(Num(CallBuiltin("sequence_track_get_numkeyframes", {bad})), 0);
        EXPECT_EQ(Num(CallBuiltin("sequence_track_get_tracks", {bad})), 0);
    }
    EXPECT_EQ(Num(CallBuiltin("sequence_track_get_numkeyframes", {Obj(a)})), 0);  // a group has no store
    for (const char* name : {"sequence_get_tracks", "sequence_track_get_tracks", "sequence_track_get_numkeyframes",
                             "sequence_track_get_name"})
        EXPECT_EQ(testsupport::ErrorOf([&] { CallBuiltin(name, {}); }), std::string(name) + "() - wrong number of arguments");
}

// The map of a keyframe's first channel, for each kind of key data.
TEST_F(ObjectBuiltins, KeyframeMapsNameEachKindsValues) {
    // Builds a track outside any sequence with one keyframe at 3 of length 6, and registers it for
    // TearDown. A null key leaves the channel map empty, which is the case without key data. The
    // type must be one that has a keyframe store, as the store is used unchecked.
    auto keyframe = [this](int32_t type, CTrackKeyBase* key, bool stretch, bool disabled) {
        CSequenceBaseTrack* t = SequenceTrack_Create(type);
        m_made.push_back(t);
        auto* map = new KeyChannelMap(1);
        if (key) map->Insert(0, key);
        EXPECT_TRUE(t->GetKeyframeStore()->AddKeyframe(3, 6, stretch, disabled, map));
        return t;
    };
    // Looks up a fixed list of names, so the output order is that of the list and not of the map.
    // Expected values must follow it, for example value before curve_index. Absent names are
    // skipped, a name missing from the list goes unnoticed, and a result that is no map gives an
    // empty list.
    auto entries = [](const RValue& index) {
        std::vector<std::pair<std::string, std::string>> out;
        CDS_Map* map = DsMap_Get(RValue_ToInt32(&index));
        if (!map) return out;
        for (const char* name : {"key", "length", "stretch", "disabled", "sprite_index", "sound_index", "emitter_index",
                                 "mode", "value", "curve_index", "sequence_index", "object_index", "particle_index"}) {
            RValue k;
            RValue_SetString(&k, name);
            // Numbers become text with six decimals, so a key at 3 reads "3.000000". Strings are
            // taken as they are, which lets one list of pairs hold both.
            if (DsMapEntry* e = map->Find(k))
                out.emplace_back(name, e->value.Kind() == KIND_STRING ? std::string(e->value.AsCStringOrEmpty())
                                                                       : std::to_string(RValue_ToReal(&e->value)));
        }
        return out;
    };
    auto* graphic = static_cast<CGraphicTrackKey*>(TrackKey_Create(SEQ_KEY_GRAPHIC));
    graphic->spriteIndex = 4;
    auto* audio = static_cast<CAudioTrackKey*>(TrackKey_Create(SEQ_KEY_AUDIO));
    audio->soundIndex = 5;
    audio->emitterIndex = 6;
    audio->playbackMode = 2;
    auto* colour = static_cast<CColorTrackKey*>(TrackKey_Create(SEQ_KEY_COLOR));
    // Four different bytes, so a lost or swapped one would change the number. The expected value
    // is 16909060.
    colour->colour = 0x01020304;
    auto* yes = static_cast<CBoolTrackKey*>(TrackKey_Create(SEQ_KEY_BOOL));
    yes->value = 1;
    // Left as created, like the empty string key below, so that the entry is shown to be present
    // even when its value is 0 or "".
    auto* no = static_cast<CBoolTrackKey*>(TrackKey_Create(SEQ_KEY_BOOL));
    auto* text = static_cast<CStringTrackKey*>(TrackKey_Create(SEQ_KEY_STRING));
    text->value.Set("go");
    auto* empty = static_cast<CStringTrackKey*>(TrackKey_Create(SEQ_KEY_STRING));
    auto* nested = static_cast<CSequenceTrackKey*>(TrackKey_Create(SEQ_KEY_SEQUENCE));
    nested->sequenceIndex = 7;
    auto* instance = static_cast<CInstanceTrackKey*>(TrackKey_Create(SEQ_KEY_INSTANCE));
    instance->objectIndex = 8;
    auto* particle = static_cast<CParticleTrackKey*>(TrackKey_Create(SEQ_KEY_PARTICLE));
    particle->particleSystemIndex = 9;
    auto* tableCurve = static_cast<CRealTrackKey*>(TrackKey_Create(SEQ_KEY_REAL));
    // This curve only takes up index 0 of the empty table. The next one gets index 1, which the
    // test can tell from a value that was merely left at zero.
    AnimCurveTable::AddCurve();
    tableCurve->curveIndex = AnimCurveTable::AddCurve()->index;
    auto* ownNone = static_cast<CRealTrackKey*>(TrackKey_Create(SEQ_KEY_REAL));
    ownNone->hasEmbeddedCurve = 1;
    // The index names a curve that does exist in the table, so the expected -1 shows that an
    // embedded key does not fall back on the table.
    ownNone->curveIndex = tableCurve->curveIndex;  // embedded, but the track owns no such curve
    using E = std::vector<std::pair<std::string, std::string>>;
    auto head = [](bool stretch, bool disabled) {
        return E{{"key", "3.000000"}, {"length", "6.000000"}, {"stretch", stretch ? "1.000000" : "0.000000"},
                 {"disabled", disabled ? "1.000000" : "0.000000"}};
    };
    auto with = [](E e, const E& more) {
        e.insert(e.end(), more.begin(), more.end());
        return e;
    };
    const struct {
        int32_t type;
        CTrackKeyBase* key;
        E rest;
    } kCases[] = {
        {SEQ_TRACK_GRAPHIC, graphic, {{"sprite_index", "4.000000"}}},
        {SEQ_TRACK_AUDIO, audio, {{"sound_index", "5.000000"}, {"emitter_index", "6.000000"}, {"mode", "2.000000"}}},
        {SEQ_TRACK_COLOR, colour, {{"value", std::to_string(double(0x01020304))}}},
        {SEQ_TRACK_BOOL, yes, {{"value", "1.000000"}}},
        {SEQ_TRACK_BOOL, no, {{"value", "0.000000"}}},
        {SEQ_TRACK_STRING, text, {{"value", "go"}}},
        {SEQ_TRACK_STRING, empty, {{"value", ""}}},
        {SEQ_TRACK_SEQUENCE, nested, {{"sequence_index", "7.000000"}}},
        {SEQ_TRACK_INSTANCE, instance, {{"object_index", "8.000000"}}},
        {SEQ_TRACK_PARTICLE, particle, {{"particle_index", "9.000000"}}},
        {SEQ_TRACK_REAL, tableCurve, {{"value", "0.000000"}, {"curve_index", "1.000000"}}},
        {SEQ_TRACK_REAL, ownNone, {{"value", "0.000000"}, {"curve_index", "-1.000000"}}},
    };
    bool flip = false;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.type);
        // Exactly one of stretch and disabled is set in each case, and they change places from
        // case to case: the first has stretch 1 and disabled 0, the second the reverse. Swapped
        // entries would therefore show.
        flip = !flip;
        CSequenceBaseTrack* t = keyframe(c.type, c.key, flip, !flip);
        EXPECT_EQ(entries(CallBuiltin("sequence_track_get_keyframe", {Obj(t), RValue(0.0)})),
                  with(head(flip, !flip), c.rest));
    }
    // A keyframe without key data, and the event tracks' types, give no map.
    CSequenceBaseTrack* bare = keyframe(SEQ_TRACK_GRAPHIC, nullptr, false, false);
    EXPECT_EQ(Num(CallBuiltin("sequence_track_get_keyframe", {Obj(bare), RValue(0.0)})), -1);
    // These tracks are given no keyframe at all, so index 0 names nothing and the answer is -1
    // instead of an error.
    for (int32_t type : {SEQ_TRACK_GROUP, SEQ_TRACK_CLIPMASK}) {
        CSequenceBaseTrack* t = SequenceTrack_Create(type);
        m_made.push_back(t);
        EXPECT_EQ(Num(CallBuiltin("sequence_track_get_keyframe", {Obj(t), RValue(0.0)})), -1) << type;
    }
}

TEST_F(ObjectBuiltins, CurvesAreMadeFoundAndDestroyedAndTheirChannelsFoundByNameOrIndex) {
    CAnimCurve* curve = static_cast<CAnimCurve*>(CallBuiltin("animcurve_create").obj);
    ASSERT_NE(curve, nullptr);
    EXPECT_EQ(curve->objectKind, OBJECT_KIND_ANIM_CURVE);
    const RValue index(static_cast<double>(curve->index));
    auto* x = static_cast<CAnimCurveChannel*>(Made(CallBuiltin("animcurve_channel_new")));
    auto* y = static_cast<CAnimCurveChannel*>(Made(CallBuiltin("animcurve_channel_new")));
    ASSERT_EQ(y->objectKind, OBJECT_KIND_ANIM_CURVE_CHANNEL);
    x->name.Set("x");
    y->name.Set("y");
    // Three slots with the middle one left null. Index 1 is thus in range but holds no channel,
    // which has its own message, and a search by name has to get past the gap to find "y" at 2.
    curve->channels.assign(3, nullptr);
    curve->SetChannel(0, x);
    curve->SetChannel(2, y);
    auto* point = static_cast<CCurvePoint*>(Made(CallBuiltin("animcurve_point_new")));
    EXPECT_EQ(point->objectKind, OBJECT_KIND_CURVE_POINT);

    // Everything in this loop runs twice, with the curve given by index and then as an object, and
    // both must behave alike.
    for (const RValue& which : {index, Obj(curve)}) {
        EXPECT_EQ(CallBuiltin("animcurve_get", {which}).obj, curve);
        EXPECT_EQ(Num(CallBuiltin("animcurve_exists", {which})), 1);
        EXPECT_EQ(CallBuiltin("animcurve_get_channel", {which, Str("y")}).obj, y);
        EXPECT_EQ(CallBuiltin("animcurve_get_channel", {which, RValue(0.0)}).obj, x);
        EXPECT_EQ(CallBuiltin("animcurve_get_channel", {which, RValue(2.0)}).obj, y);
        // A name that no channel has gives -1 without an error, while a number that names no
        // channel is refused, as the table below shows.
        EXPECT_EQ(Num(CallBuiltin("animcurve_get_channel", {which, Str("z")})), -1);
        EXPECT_EQ(Num(CallBuiltin("animcurve_get_channel_index", {which, Str("y")})), 2);
        EXPECT_EQ(Num(CallBuiltin("animcurve_get_channel_index", {which, Str("x")})), 0);
        EXPECT_EQ(Num(CallBuiltin("animcurve_get_channel_index", {which, Str("z")})), -1);
        const struct {
            RValue channel;
            const char* message;
        } kBad[] = {{RValue(-1.0), "animcurve_get_channel() - specified channel index out of range"},
                    {RValue(3.0), "animcurve_get_channel() - specified channel index out of range"},
                    {RValue(1.0), "animcurve_get_channel() - specified channel is invalid"}};
        for (const auto& b : kBad)
            EXPECT_EQ(testsupport::ErrorOf([&] { CallBuiltin("animcurve_get_channel", {which, b.channel}); }), b.message);
        EXPECT_EQ(testsupport::ErrorOf([&] { CallBuiltin("animcurve_get_channel_index", {which, RValue(0.0)}); }),
                  "animcurve_get_channel() - second parameter must be channel name");
    }
    // A curve that is not one: an id of no curve, or an object of another kind.
    EXPECT_EQ(Num(CallBuiltin("animcurve_get_channel", {RValue(40.0), RValue(0.0)})), -1);
    // Here the two kinds of wrong curve part ways: an unused id quietly gives -1, but an object of
    // another kind raises an error. The built-ins in the loop below treat both the same.
    EXPECT_EQ(testsupport::ErrorOf([&] { CallBuiltin("animcurve_get_channel", {Obj(x), RValue(0.0)}); }),
              "animcurve_get_channel() - invalid object specified as curve object (either null or wrong type)");
    for (const RValue& bad : {RValue(40.0), Obj(x)}) {
        EXPECT_EQ(testsupport::ErrorOf([&] { CallBuiltin("animcurve_get", {bad}); }),
                  "animcurve_get() - specified curve not valid");
        EXPECT_EQ(testsupport::ErrorOf([&] { CallBuiltin("animcurve_get_channel_index", {bad, Str("x")}); }),
                  "animcurve_get() - specified curve not valid");
        EXPECT_EQ(testsupport::ErrorOf([&] { CallBuiltin("animcurve_destroy", {bad}); }),
                  "animcurve_destroy() - specified curve not valid");
        EXPECT_EQ(Num(CallBuiltin("animcurve_exists", {bad})), 0);
    }
    curve->fromGameData = 1;
    EXPECT_EQ(testsupport::ErrorOf([&] { CallBuiltin("animcurve_destroy", {index}); }),
              "animcurve_destroy() - can't delete a curve created in the IDE");
    curve->fromGameData = 0;
    // After this call curve must not be used, so the next check goes by the index saved at the
    // start. The channels x and y outlive the curve: x is still used below, and TearDown destroys
    // both.
    EXPECT_EQ(Num(CallBuiltin("animcurve_destroy", {Obj(curve)})), -1);
    EXPECT_EQ(Num(CallBuiltin("animcurve_exists", {index})), 0);
    const struct {
        const char* name;
        const char* message;
    } kCounts[] = {{"animcurve_destroy", "animcurve_destroy() - requires a curve ID or object"},
                   {"animcurve_exists", "animcurve_exists() - requires an animcurve ID or struct"},
                   {"animcurve_get", "animcurve_get() - requires a curve ID"},
                   {"animcurve_get_channel", "animcurve_get_channel() - wrong number of arguments"},
                   {"animcurve_get_channel_index", "animcurve_get_channel_index() - wrong number of arguments"},
                   {"animcurve_channel_evaluate", "animcurvechannel_evaluate() - wrong number of arguments"}};
    for (const auto& c : kCounts) EXPECT_EQ(testsupport::ErrorOf([&] { CallBuiltin(c.name, {}); }), c.message);

    // Evaluation of a channel object only.
    auto* a = static_cast<CCurvePoint*>(Made(CallBuiltin("animcurve_point_new")));
    auto* b = static_cast<CCurvePoint*>(Made(CallBuiltin("animcurve_point_new")));
    b->x = 1;
    b->value = 10;
    // The points are set on a channel whose curve is already gone, so the evaluation depends on
    // the channel alone.
    x->points.assign(2, nullptr);
    x->SetPoint(0, a);
    x->SetPoint(1, b);
    // The value runs in a straight line from 0 at x 0 to 10 at x 1, so 0.25 gives 2.5 and 0.75
    // gives 7.5. These fractions are exact in binary, which allows comparing for equality.
    EXPECT_EQ(Num(CallBuiltin("animcurve_channel_evaluate", {Obj(x), RValue(0.25)})), 2.5);
    EXPECT_EQ(Num(CallBuiltin("animcurve_channel_evaluate", {Obj(x), RValue(0.75)})), 7.5);
    // A number is refused as well: unlike a curve, a channel cannot be named by an index here.
    for (const RValue& bad : {Obj(point), RValue(0.0)})
        EXPECT_EQ(testsupport::ErrorOf([&] { CallBuiltin("animcurve_channel_evaluate", {bad, RValue(0.5)}); }),
                  "animcurvechannel_evaluate() - first parameter is not valid animation curve channel");
}

}  // namespace
}  // namespace sequence_object_builtins
