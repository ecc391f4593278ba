// Every property of the script views of sequences, tracks, keyframes, keyframe data and
// animation curves, read and written as compiled code does it: each value read back as written
// (and converted), each field apart from its neighbours, plain properties refusing an element
// index, array properties refusing an index out of range, and what a refused write leaves.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

#include "anim/anim_curve.h"
#include "anim/sequence_model.h"
#include "anim/sequence_tables.h"
#include "anim/sequence_view.h"
#include "anim/track_sampling.h"
#include "runtime/array.h"
#include "runtime/console.h"
#include "runtime/gc.h"
#include "runtime/registry.h"
#include "runtime/variable_access.h"
#include "runtime/variables.h"
#include "support/capture_console.h"
#include "support/script_errors.h"

// Names of its own: the test program compiles its files in batches.
namespace script_views {
namespace {

// Reads and writes the script-facing properties of sequence and curve objects through the variable
// access layer, then compares the results with the C++ fields behind them. Small builders turn
// numbers, texts and objects into RValues, and their counterparts take arrays apart again. The
// fixture installs the views, switches the collector off, swaps in a capturing console and puts
// these back after each test. CheckProps is the shared loop for scalar properties, while lists,
// links and curves are checked one by one. A refused access is caught as its message, usually
// followed by a read that must still give the old value.
constexpr const char* kNotArray = "trying to index a property which is not an array";

// Looks the name up on each call, as the access layer takes a variable id. With the default index
// the property is read whole; any other index, 0 and -1 included, asks for one element.
RValue Get(VXObjectBase* o, const char* name, int32_t index = ARRAY_INDEX_NONE) {
    RValue out;
    Variable_GetValue(o, Variable_FindOrAdd(name), index, &out);
    return out;
}
// Takes the same default as Get: without an index the whole property is replaced, and with one the
// write is aimed at a single element, which the views tested here refuse.
void Set(VXObjectBase* o, const char* name, const RValue& v, int32_t index = ARRAY_INDEX_NONE) {
    Variable_SetValue(o, Variable_FindOrAdd(name), index, &v);
}
double Real(const RValue& v) { return RValue_ToReal(&v); }
RValue Text(const char* text) {
    RValue v;
    RValue_SetString(&v, text);
    return v;
}
RValue Object(VXObjectBase* o) {
    RValue v;
    RValue_SetObject(&v, o);
    return v;
}
// Builds an array with exactly as many elements as values. The array is created first and filled
// in place, so its length is right even for an empty list.
RValue Reals(std::initializer_list<double> values) {
    RValue v;
    RefDynamicArrayOfRValue* array = Array_Create(&v, static_cast<int32_t>(values.size()));
    int k = 0;
    for (double d : values) array->elements[k++] = d;
    return v;
}
// Stores the pointers as object elements. A null pointer is accepted and makes an object element
// that points at nothing, which the curve list test uses as a bad entry.
RValue Objects(std::initializer_list<VXObjectBase*> objects) {
    RValue v;
    RefDynamicArrayOfRValue* array = Array_Create(&v, static_cast<int32_t>(objects.size()));
    int k = 0;
    for (VXObjectBase* o : objects) RValue_SetObject(&array->elements[k++], o);
    return v;
}
RValue Texts(std::initializer_list<const char*> texts) {
    RValue v;
    RefDynamicArrayOfRValue* array = Array_Create(&v, static_cast<int32_t>(texts.size()));
    int k = 0;
    for (const char* t : texts) RValue_SetString(&array->elements[k++], t);
    return v;
}
// Gives an empty vector for a value that is not an array as well as for an empty array, so an
// empty result alone does not tell the two apart.
std::vector<double> RealsOf(const RValue& v) {
    std::vector<double> out;
    if (v.Kind() != KIND_ARRAY) return out;
    for (int32_t i = 0; i < v.arr->length; ++i) out.push_back(RValue_ToReal(&v.arr->elements[i]));
    return out;
}
// Takes the object pointer of each element without looking at the element's kind, so it suits only
// arrays known to hold objects. Anything that is not an array gives an empty vector.
std::vector<VXObjectBase*> ObjectsOf(const RValue& v) {
    std::vector<VXObjectBase*> out;
    if (v.Kind() != KIND_ARRAY) return out;
    for (int32_t i = 0; i < v.arr->length; ++i) out.push_back(v.arr->elements[i].obj);
    return out;
}
std::vector<std::string> TextsOf(const RValue& v) {
    std::vector<std::string> out;
    if (v.Kind() != KIND_ARRAY) return out;
    for (int32_t i = 0; i < v.arr->length; ++i) out.emplace_back(v.arr->elements[i].AsCStringOrEmpty());
    return out;
}
// A read as text: strings as they are, numbers as "#<value>", objects as "object".
std::string Shown(const RValue& v) {
    // The "#" keeps a number apart from a string of the same digits. A string property written
    // with 7.0 must show as 7, while a numeric one would show as #7.000000.
    if (v.Kind() == KIND_STRING) return v.AsCStringOrEmpty();
    if (v.Kind() == KIND_OBJECT) return "object";
    return "#" + std::to_string(RValue_ToReal(&v));
}
std::string Num(double d) { return "#" + std::to_string(d); }

// One property of an object: written twice (a, then b), each read back as shown.
struct Prop {
    const char* name;
    // The value written and the text expected back are kept separately because accessors convert:
    // a stretch written as 0.7 reads as 1. The two readings should differ, or a write that had no
    // effect could pass unnoticed.
    RValue a;
    std::string readA;
    RValue b;
    std::string readB;
};

class ScriptViews : public ::testing::Test {
protected:
    void SetUp() override {
        // Remembered so that TearDown can put the collector back as it was, whether on or off.
        m_wasEnabled = GC_IsEnabled();
        // Test objects are often held just by local pointers, which a collection could not be
        // expected to know about. Some list writes also destroy the entries they drop while the
        // collector is off, and later tests count on that.
        GC_SetEnabled(false);
        SequenceScriptViews_Install();
        m_saved = g_DebugConsole;
        g_DebugConsole = &console;
        // Notes every object registered before the test body runs. TearDown uses the set to tell
        // the arrays of this test from those that were already there. Free slots are null and are
        // passed over.
        const ObjectRegistryState& r = ObjectRegistry();
        for (int32_t s = 0; s < r.capacity; ++s)
            if (r.slots[s]) m_before.insert(r.slots[s]);
    }
    void TearDown() override {
        g_DebugConsole = m_saved;
        // The tables are emptied here, so sequences and curves a test created through them need no
        // destroying of their own.
        SequenceTables_ClearSequences();
        AnimCurveTable::Clear();
        // Arrays the test wrote or read let go of the sequence objects it destroyed, so that a
        // later test's collection cannot mark through them.
        const ObjectRegistryState& r = ObjectRegistry();
        for (int32_t s = 0; s < r.capacity; ++s) {
            VXObjectBase* o = r.slots[s];
            // Skips free slots, objects that are not arrays and arrays older than the test, whose
            // contents are not this test's to change.
            if (!o || o->objectKind != OBJECT_KIND_ARRAY || m_before.count(o)) continue;
            auto* array = static_cast<RefDynamicArrayOfRValue*>(o);
            // Overwrites just the kind of an element. The pointer beside it may name an object
            // already destroyed, so it must not be followed or released on the way.
            for (int32_t i = 0; i < array->length; ++i)
                if (array->elements[i].Kind() == KIND_OBJECT) array->elements[i].kind = KIND_UNDEFINED;
        }
        // Comes last: if the collector were on before the arrays are cleared, a collection could
        // still reach destroyed objects through them.
        GC_SetEnabled(m_wasEnabled);
    }

    // Writes every a (all first, so that a field read through a neighbour's accessor shows),
    // reads them, then the same with every b; then each property refuses an element read and
    // an element write, which leaves the value as it was.
    void CheckProps(VXObjectBase* o, const std::vector<Prop>& props, const char* what) {
        for (const Prop& p : props) Set(o, p.name, p.a);
        for (const Prop& p : props) EXPECT_EQ(Shown(Get(o, p.name)), p.readA) << what << "." << p.name;
        for (const Prop& p : props) Set(o, p.name, p.b);
        for (const Prop& p : props) EXPECT_EQ(Shown(Get(o, p.name)), p.readB) << what << "." << p.name;
        // The element write offers the first value while the property holds the second. As the two
        // read differently, a refusal that had stored the value anyway would show in the last
        // check.
        for (const Prop& p : props) {
            EXPECT_EQ(testsupport::ErrorOf([&] { Get(o, p.name, 0); }), kNotArray) << what << "." << p.name;
            EXPECT_EQ(testsupport::ErrorOf([&] { Set(o, p.name, p.a, 0); }), kNotArray) << what << "." << p.name;
            EXPECT_EQ(Shown(Get(o, p.name)), p.readB) << what << "." << p.name << " after an element write";
        }
    }

    // Declared first, so it is built before the other members and destroyed after them.
    testsupport::VariableTablesScope m_tables;
    testsupport::CaptureConsole console;
    tagIConsole* m_saved = nullptr;
    // Compared by address only; the pointers are not followed after SetUp.
    std::unordered_set<VXObjectBase*> m_before;
    bool m_wasEnabled = true;
};

// ---- keyframes and keyframe data --------------------------------------------------------------

TEST_F(ScriptViews, KeyframeAndKeyDataScalarsReadBackAsWrittenEachInItsOwnField) {
    auto* frame = new Keyframe(SEQ_KEY_BOOL);
    // The two flags show how a number becomes true or false: 0.7 gives 1 while 0.2 and 0.3 give 0.
    // Plain truncation would have turned 0.7 into 0.
    CheckProps(frame,
               {{"frame", RValue(2.5), Num(2.5), RValue(-4.0), Num(-4)},
                {"length", RValue(7.25), Num(7.25), RValue(0.5), Num(0.5)},
                {"stretch", RValue(0.7), Num(1), RValue(0.2), Num(0)},
                {"disabled", RValue(0.3), Num(0), RValue(1.0), Num(1)}},
               "keyframe");
    // Checks the fields directly. A getter and a setter that both used the same wrong field would
    // agree with each other and pass the reads above.
    EXPECT_EQ(frame->position, -4.0f);
    EXPECT_EQ(frame->length, 0.5f);
    EXPECT_EQ(frame->stretch, 0);
    EXPECT_EQ(frame->disabled, 1);
    SequenceObject_Destroy(frame);

    // Shared by every row below, since all key kinds have a channel. 3.9 is cut to 3, not rounded
    // to 4, and a negative channel is accepted.
    const Prop channel = {"channel", RValue(3.9), Num(3), RValue(-2.0), Num(-2)};
    struct KeyCase {
        SequenceKeyKind kind;
        std::vector<Prop> props;
    };
    // Within a row the numbers differ from field to field, such as 21, 22 and 23 for an audio key,
    // so two accessors that shared a field would be caught. String and text keys also take a
    // number, which they store as text: 7.0 becomes 7.
    const std::vector<KeyCase> cases = {
        {SEQ_KEY_MOMENT_EVENT, {channel}},
        {SEQ_KEY_GRAPHIC, {channel, {"spriteIndex", RValue(11.0), Num(11), RValue(0.0), Num(0)}}},
        {SEQ_KEY_AUDIO,
         {channel,
          {"soundIndex", RValue(21.0), Num(21), RValue(31.0), Num(31)},
          {"emitterIndex", RValue(22.0), Num(22), RValue(32.0), Num(32)},
          {"playbackMode", RValue(23.0), Num(23), RValue(33.0), Num(33)}}},
        {SEQ_KEY_REAL, {channel, {"value", RValue(0.25), Num(0.25), RValue(-1.5), Num(-1.5)}}},
        {SEQ_KEY_BOOL, {channel, {"value", RValue(true), Num(1), RValue(false), Num(0)}}},
        {SEQ_KEY_STRING, {channel, {"value", Text("walk"), "walk", RValue(7.0), "7"}}},
        {SEQ_KEY_SPRITE_FRAMES, {channel, {"imageIndex", RValue(41.0), Num(41), RValue(42.0), Num(42)}}},
        {SEQ_KEY_INSTANCE, {channel, {"objectIndex", RValue(51.0), Num(51), RValue(52.0), Num(52)}}},
        {SEQ_KEY_PARTICLE, {channel, {"particleSystemIndex", RValue(61.0), Num(61), RValue(62.0), Num(62)}}},
        {SEQ_KEY_TEXT,
         {channel,
          {"text", Text("hello"), "hello", RValue(12.0), "12"},
          {"wrap", RValue(true), Num(1), RValue(false), Num(0)},
          {"alignmentV", RValue(2.0), Num(2), RValue(1.0), Num(1)},
          {"alignmentH", RValue(3.0), Num(3), RValue(5.0), Num(5)},
          {"fontIndex", RValue(71.0), Num(71), RValue(72.0), Num(72)}}},
    };
    for (const KeyCase& c : cases) {
        CTrackKeyBase* key = TrackKey_Create(c.kind);
        // The kind's number goes into the failure message, because most rows have property names
        // in common.
        CheckProps(key, c.props, ("key kind " + std::to_string(c.kind)).c_str());
        // -2 is the second channel value of the shared row, still there after the refused element
        // write of 3.9.
        EXPECT_EQ(key->channel, -2);
        SequenceObject_Destroy(key);
    }
    // A text key's two alignments share one word: vertical above bit 8, horizontal below.
    auto* text = static_cast<CTextTrackKey*>(TrackKey_Create(SEQ_KEY_TEXT));
    // Both values are too wide on purpose. 0x1FF is cut to 0xFF and lands in the upper byte, 0x102
    // is cut to 0x02 in the lower one, so together they give 0xFF02.
    Set(text, "alignmentV", RValue(0x1FF));
    Set(text, "alignmentH", RValue(0x102));
    EXPECT_EQ(text->alignment, 0xFF02);
    EXPECT_EQ(Real(Get(text, "alignmentV")), 0xFF);
    EXPECT_EQ(Real(Get(text, "alignmentH")), 2);
    // A vertical write clears the bits above the two bytes; a horizontal one replaces all of the
    // low byte and keeps the rest.
    text->alignment = 0x30001;
    struct Write {
        const char* name;
        double value;
        int32_t word;
    };
    // The writes build on each other, so their order matters. From 0x30001, vertical 2 gives
    // 0x201; horizontal 261 is 0x105, cut to 5, giving 0x205; horizontal 2 then gives 0x202, where
    // merely adding bits would have left 0x207. Vertical -1 is cut to 0xFF, giving 0xFF02, and
    // horizontal 0x1FD to 0xFD, giving 0xFFFD.
    for (const Write& w : {Write{"alignmentV", 2, 0x201}, Write{"alignmentH", 261, 0x205}, Write{"alignmentH", 2, 0x202},
                           Write{"alignmentV", -1, 0xFF02}, Write{"alignmentH", 0x1FD, 0xFFFD}}) {
        Set(text, w.name, RValue(w.value));
        EXPECT_EQ(text->alignment, w.word) << w.name << " = " << w.value;
    }
    // Each byte reads back without a sign, so the -1 written above comes back as 255.
    EXPECT_EQ(Real(Get(text, "alignmentV")), 0xFF);
    EXPECT_EQ(Real(Get(text, "alignmentH")), 0xFD);
    SequenceObject_Destroy(text);
    // Neither the conversions nor the refusals above print anything: a refusal reaches the script
    // as an error alone.
    EXPECT_EQ(console.Text(), "");
}

// Checks that a keyframe holds one key per channel, ordered by channel number and not by the order
// written, and that a bad array is turned down before any entry of it is stored.
TEST_F(ScriptViews, KeyframeChannelsReadSortedAndAWriteKeepsTheLastKeyOfAChannel) {
    auto* frame = new Keyframe(SEQ_KEY_BOOL);
    EXPECT_TRUE(ObjectsOf(Get(frame, "channels")).empty());
    EXPECT_EQ(testsupport::ErrorOf([&] { Get(frame, "channels", 0); }),
              "trying to access index 0 from an array with 0 elements");
    auto key = [](int32_t channel) {
        CTrackKeyBase* k = TrackKey_Create(SEQ_KEY_BOOL);
        k->channel = channel;
        return k;
    };
    // Two keys share channel 2, so one of them has to give way when all three are written.
    CTrackKeyBase* c5 = key(5);
    CTrackKeyBase* c2 = key(2);
    CTrackKeyBase* d2 = key(2);
    Set(frame, "channels", RValue(3.0));  // not an array: nothing happens
    EXPECT_TRUE(ObjectsOf(Get(frame, "channels")).empty());
    Set(frame, "channels", Objects({c5, c2, d2}));
    // c2 and d2 both claim channel 2 and d2 comes later in the array, so it stays. Channel 2 then
    // sorts before channel 5.
    const std::vector<VXObjectBase*> held = {d2, c5};
    EXPECT_EQ(ObjectsOf(Get(frame, "channels")), held);
    // The index is a position in the sorted list, not a channel number: position 1 holds the key
    // of channel 5.
    EXPECT_EQ(Get(frame, "channels", 1).obj, c5);
    // -1 is reported like any other index out of range, so it is not the value that stands for no
    // index.
    for (int32_t bad : {-1, 2})
        EXPECT_EQ(testsupport::ErrorOf([&] { Get(frame, "channels", bad); }),
                  "trying to access index " + std::to_string(bad) + " from an array with 2 elements");
    // The first entry is valid in both bad arrays and the second is not: once a number, once an
    // object of the wrong type. The unchanged list shows that the valid entry was not taken on its
    // own.
    RValue withNumber = Objects({c5, c2});
    withNumber.arr->elements[1] = 1.0;
    for (const RValue& bad : {withNumber, Objects({c5, frame})}) {
        EXPECT_EQ(testsupport::ErrorOf([&] { Set(frame, "channels", bad); }),
                  "Entry 1 in array passed to channels property is not an keyframe channel");
        EXPECT_EQ(ObjectsOf(Get(frame, "channels")), held);
    }
    // With the collector on, a key the write drops is left to it.
    const int32_t slot = d2->registrySlot;
    GC_SetEnabled(true);
    Set(frame, "channels", Objects({c5}));
    // Switched off again at once, so the collector is on for this one write and the later checks
    // can use the pointers.
    GC_SetEnabled(false);
    // Looked up by the slot noted before the write, so the check does not depend on reading
    // through a pointer whose object might have gone.
    EXPECT_EQ(ObjectRegistry_Get(slot), d2);
    EXPECT_EQ(ObjectsOf(Get(frame, "channels")), std::vector<VXObjectBase*>{c5});
    // The keyframe goes first and its keys after it, one by one. c2 was not kept by the first
    // write and d2 was dropped by the last, so each of the three is still the test's to destroy.
    SequenceObject_Destroy(frame);
    for (CTrackKeyBase* k : {c5, c2, d2}) SequenceObject_Destroy(k);
}

// Follows the packing of a colour key. A script's array runs alpha, red, green, blue, while the
// word holds alpha in its top byte, then blue, green and red. Writing a colour in either form
// replaces the word, and an accepted array also drops the curve.
TEST_F(ScriptViews, ColourKeysReadAlphaRedGreenBlueAndAWriteDropsTheCurve) {
    CAnimCurve* curve = AnimCurveTable::AddCurve();
    auto* colour = static_cast<CColorTrackKey*>(TrackKey_Create(SEQ_KEY_COLOR));
    // The curve is set first so that the colour write has something to drop.
    Set(colour, "curve", Object(curve));
    Set(colour, "colour", Reals({0.25, 0.5, 0.75, 1.0}));
    EXPECT_EQ(colour->colour, 0x3FFFBF7Fu);  // alpha 63, blue 255, green 191, red 127
    EXPECT_EQ(Real(Get(colour, "curve")), -1);
    EXPECT_EQ(colour->curveIndex, -1);
    // The fractions were cut to whole bytes, so 0.25 comes back as 63/255, about 0.247, and 0.5 as
    // 127/255. Full blue comes back as exactly 1.
    const std::vector<double> parts = {63 / 255.0, 127 / 255.0, 191 / 255.0, 1.0};
    // Both spellings must reach the same word, so each is read whole, by element and past either
    // end. An element can be read but not written.
    for (const char* name : {"color", "colour"}) {
        EXPECT_EQ(RealsOf(Get(colour, name)), parts) << name;
        for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(Real(Get(colour, name, i)), parts[i]) << name << " " << i;
        for (int32_t bad : {-1, 4})
            EXPECT_EQ(testsupport::ErrorOf([&] { Get(colour, name, bad); }),
                      "trying to access index " + std::to_string(bad) + " from an array with 4 elements");
        EXPECT_EQ(testsupport::ErrorOf([&] { Set(colour, name, RValue(1.0), 0); }), kNotArray);
    }
    // A number is the word itself.
    Set(colour, "color", RValue(static_cast<double>(0x11223344)));
    EXPECT_EQ(colour->colour, 0x11223344u);
    // The bytes 11, 22, 33 and 44 are alpha, blue, green and red. Read as alpha, red, green, blue
    // they come out as 11, 44, 33, 22.
    EXPECT_EQ(RealsOf(Get(colour, "color")),
              (std::vector<double>{0x11 / 255.0, 0x44 / 255.0, 0x33 / 255.0, 0x22 / 255.0}));
    // A refused array changes neither the colour nor the curve.
    Set(colour, "curve", Object(curve));
    // An array must have exactly four entries; one too few and one too many are both refused.
    for (const RValue& bad : {Reals({1, 1, 1}), Reals({1, 1, 1, 1, 1})}) {
        EXPECT_EQ(testsupport::ErrorOf([&] { Set(colour, "color", bad); }), "Invalid array passed to color property");
        EXPECT_EQ(colour->colour, 0x11223344u);
        EXPECT_EQ(Get(colour, "curve").obj, curve);
    }
    SequenceObject_Destroy(colour);
}

// A key a script writes into a keyframe it already played is what the track plays from then
// on: the keyframe is as new as the newest of its keys, however the track has cached its rows.
TEST_F(ScriptViews, AKeyWrittenIntoAPlayedKeyframeIsWhatTheTrackPlaysNext) {
    CSequenceBaseTrack* track = SequenceTrack_Create(SEQ_TRACK_COLOR);
    CKeyFrameStore* store = track->GetKeyframeStore();
    ASSERT_TRUE(store->AddKeyframe(0, 10, true, false, nullptr));
    // Kept across all the writes below: the keyframe stays the same object and just its key
    // changes, which is the case a cache could miss.
    Keyframe* frame = store->keyframes[0];
    const struct {
        RValue written;
        uint32_t colour;
    } keys[] = {{Reals({1, 0, 0, 1}), 0xFFFF0000u}, {RValue(double(0x4000FF00)), 0x4000FF00u},
                {RValue(double(0x11223344)), 0x11223344u}};
    for (const auto& k : keys) {
        // A new key for each round, so the change reaches the track through the keyframe's
        // channels and not through a key it has already seen.
        CTrackKeyBase* key = TrackKey_Create(SEQ_KEY_COLOR);
        Set(key, "colour", k.written);
        Set(frame, "channels", Objects({key}));
        // Evaluates twice per key, at the start of the keyframe and inside it. From the second
        // round on, the track has already played the former key at both heads, so a stale result
        // would be that key's colour.
        for (float head : {0.0f, 4.0f}) {
            uint32_t got = 0;
            ASSERT_TRUE(SequenceTrack_EvaluateColour(track, head, 20, &got)) << head;
            EXPECT_EQ(got, k.colour) << std::hex << k.colour << " at " << head << ": " << got;
        }
    }
    SequenceObject_Destroy(track);
}

// Real and colour keys alike: a table curve is held by index, any other curve privately; a
// value or colour written drops either.
TEST_F(ScriptViews, RealAndColourKeysHoldTableCurvesByIndexAndOthersPrivately) {
    // Takes index 0, so the curve under test sits at index 1 and cannot be confused with a zeroed
    // field.
    AnimCurveTable::AddCurve();
    CAnimCurve* table = AnimCurveTable::AddCurve();
    ASSERT_EQ(table->index, 1);
    // Belongs to no table, so it has no index a key could store and must be held by pointer.
    auto* loose = new CAnimCurve();
    struct Case {
        SequenceKeyKind kind;
        const char* clearing;
        RValue value;
    };
    // The last member is written to the named property at the end of each round, to show that a
    // plain value ends the curve's hold.
    const Case cases[] = {{SEQ_KEY_REAL, "value", RValue(2.0)}, {SEQ_KEY_COLOR, "colour", RValue(7.0)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clearing);
        CTrackKeyBase* key = TrackKey_Create(c.kind);
        // The two key classes each declare these members themselves, so the addresses are picked
        // by kind once and the checks below can be the same for both.
        int32_t* flag = c.kind == SEQ_KEY_REAL ? &static_cast<CRealTrackKey*>(key)->hasEmbeddedCurve
                                               : &static_cast<CColorTrackKey*>(key)->hasEmbeddedCurve;
        int32_t* index = c.kind == SEQ_KEY_REAL ? &static_cast<CRealTrackKey*>(key)->curveIndex
                                                : &static_cast<CColorTrackKey*>(key)->curveIndex;
        CAnimCurve** held = c.kind == SEQ_KEY_REAL ? &static_cast<CRealTrackKey*>(key)->embeddedCurve
                                                   : &static_cast<CColorTrackKey*>(key)->embeddedCurve;
        EXPECT_EQ(Real(Get(key, "curve")), -1);
        // A number is taken as a table index, and the read gives the curve object itself, not the
        // number.
        Set(key, "curve", RValue(1.0));
        EXPECT_EQ(Get(key, "curve").obj, table);
        EXPECT_EQ((std::vector<int32_t>{*flag, *index}), (std::vector<int32_t>{0, 1}));
        // Switching to a loose curve sets the flag and resets the index to -1, so a key never
        // refers to both forms at once.
        Set(key, "curve", Object(loose));
        EXPECT_EQ(Get(key, "curve").obj, loose);
        EXPECT_EQ((std::vector<int32_t>{*flag, *index}), (std::vector<int32_t>{1, -1}));
        EXPECT_EQ(*held, loose);
        // A table curve given as an object is still stored by its index 1, and the private pointer
        // is cleared.
        Set(key, "curve", Object(table));
        EXPECT_EQ(Get(key, "curve").obj, table);
        EXPECT_EQ((std::vector<int32_t>{*flag, *index}), (std::vector<int32_t>{0, 1}));
        EXPECT_EQ(*held, nullptr);
        // The table holds curves 0 and 1, so 2 is one past its end. -1 is what a key without a
        // curve reads, yet writing it is refused; it cannot be used to remove a curve.
        for (double bad : {2.0, -1.0}) {
            EXPECT_EQ(testsupport::ErrorOf([&] { Set(key, "curve", RValue(bad)); }),
                      "Invalid curve passed to curve property of keyframe channel");
            EXPECT_EQ(Get(key, "curve").obj, table);
        }
        EXPECT_EQ(testsupport::ErrorOf([&] { Get(key, "curve", 0); }), kNotArray);
        EXPECT_EQ(testsupport::ErrorOf([&] { Set(key, "curve", RValue(0.0), 0); }), kNotArray);
        EXPECT_EQ(Get(key, "curve").obj, table);
        // Goes back to the private curve before the value is written, so the flag and the pointer
        // have something to lose as well as the index.
        Set(key, "curve", Object(loose));
        Set(key, c.clearing, c.value);
        EXPECT_EQ(Real(Get(key, "curve")), -1);
        EXPECT_EQ((std::vector<int32_t>{*flag, *index}), (std::vector<int32_t>{0, -1}));
        EXPECT_EQ(*held, nullptr);
        SequenceObject_Destroy(key);
    }
    // Destroyed once, after both rounds: the keys let go of the loose curve several times without
    // destroying it.
    SequenceObject_Destroy(loose);
}

// A sequence key stores an index into the sequence table and looks the sequence up on each read.
// It accepts the object or its index, and a refused write keeps the former index.
TEST_F(ScriptViews, SequenceKeysNameExistingSequencesOnly) {
    CSequence* first = SequenceTables_CreateSequence();
    CSequence* second = SequenceTables_CreateSequence();
    // The second sequence is used first because its index 1 cannot be taken for a default of zero.
    ASSERT_EQ(second->index, 1);
    auto* key = static_cast<CSequenceTrackKey*>(TrackKey_Create(SEQ_KEY_SEQUENCE));
    EXPECT_EQ(Real(Get(key, "sequence")), -1);
    Set(key, "sequence", Object(second));
    EXPECT_EQ(Get(key, "sequence").obj, second);
    EXPECT_EQ(key->sequenceIndex, 1);
    Set(key, "sequence", RValue(0.0));
    EXPECT_EQ(Get(key, "sequence").obj, first);
    // With two sequences in the table, 2 is just past the end. -1 is refused too, although a key
    // that names no sequence reads as -1.
    for (double bad : {2.0, -1.0}) {
        EXPECT_EQ(testsupport::ErrorOf([&] { Set(key, "sequence", RValue(bad)); }),
                  "Invalid sequence passed to sequence property of keyframe channel");
        EXPECT_EQ(key->sequenceIndex, 0);
    }
    EXPECT_EQ(testsupport::ErrorOf([&] { Get(key, "sequence", 0); }), kNotArray);
    EXPECT_EQ(testsupport::ErrorOf([&] { Set(key, "sequence", RValue(1.0), 0); }), kNotArray);
    EXPECT_EQ(key->sequenceIndex, 0);
    // Nothing is written to the key here. Its stored index no longer leads to a sequence, so the
    // same read now gives -1.
    SequenceTables_RemoveSequence(first);
    EXPECT_EQ(Real(Get(key, "sequence")), -1);
    SequenceObject_Destroy(key);
}

// An event list can be read by element but is written as a whole: a good array replaces
// everything, an empty one clears the list, a value that is not an array is passed over, and a bad
// entry leaves the old list standing.
TEST_F(ScriptViews, MessageKeysReadAndReplaceTheirEventNamesWhole) {
    auto* key = static_cast<CMessageEventKey*>(TrackKey_Create(SEQ_KEY_MESSAGE_EVENT));
    EXPECT_TRUE(TextsOf(Get(key, "events")).empty());
    Set(key, "events", Texts({"a", "b", "c"}));
    EXPECT_EQ(TextsOf(Get(key, "events")), (std::vector<std::string>{"a", "b", "c"}));
    // Expects the one-letter names a, b and c in the order they were written.
    for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(Shown(Get(key, "events", i)), std::string(1, static_cast<char>('a' + i)));
    for (int32_t bad : {-1, 3})
        EXPECT_EQ(testsupport::ErrorOf([&] { Get(key, "events", bad); }),
                  "Trying to access entry " + std::to_string(bad) + " in an array with 3 elements");
    EXPECT_EQ(testsupport::ErrorOf([&] { Set(key, "events", Texts({"x"}), 0); }),
              "Can't currently set an individual element of the events property");
    // No error is raised for a number; the three names simply stay.
    Set(key, "events", RValue(4.0));
    EXPECT_EQ(key->events, (std::vector<std::string>{"a", "b", "c"}));
    // The bad entry comes first and a valid one follows, so neither may be stored.
    RValue first = Texts({"x", "y"});
    first.arr->elements[0] = 1.0;
    EXPECT_EQ(testsupport::ErrorOf([&] { Set(key, "events", first); }),
              "Entry 0 in array passed to events property is not a string");
    EXPECT_EQ(key->events, (std::vector<std::string>{"a", "b", "c"}));
    // One name takes the place of three, with no b or c left behind, so the write does not merely
    // overwrite the first entries.
    Set(key, "events", Texts({"z"}));
    EXPECT_EQ(key->events, std::vector<std::string>{"z"});
    // An empty array is a valid list and clears the events, unlike the number above, which changed
    // nothing.
    RValue none;
    Array_Create(&none, 0);
    Set(key, "events", none);
    EXPECT_TRUE(key->events.empty());
    SequenceObject_Destroy(key);
}

// ---- tracks ------------------------------------------------------------------------------------

TEST_F(ScriptViews, TrackScalarsTypesAndTagStates) {
    // Runs over the track types to show that the common properties start alike for each: an empty
    // name, no link, and a type that can be read but not written.
    for (int32_t type : {SEQ_TRACK_GRAPHIC, SEQ_TRACK_AUDIO, SEQ_TRACK_REAL, SEQ_TRACK_COLOR, SEQ_TRACK_BOOL,
                         SEQ_TRACK_STRING, SEQ_TRACK_SEQUENCE, SEQ_TRACK_CLIPMASK, SEQ_TRACK_CLIPMASK_MASK,
                         SEQ_TRACK_CLIPMASK_SUBJECT, SEQ_TRACK_GROUP, SEQ_TRACK_INSTANCE, SEQ_TRACK_TEXT,
                         SEQ_TRACK_PARTICLE}) {
        CSequenceBaseTrack* t = SequenceTrack_Create(type);
        EXPECT_EQ(Real(Get(t, "type")), type);
        EXPECT_EQ(Shown(Get(t, "name")), "") << type;
        EXPECT_EQ(Real(Get(t, "linked")), 0) << type;
        EXPECT_EQ(Real(Get(t, "linkedTrack")), -1) << type;
        EXPECT_EQ(testsupport::ErrorOf([&] { Set(t, "type", RValue(1.0)); }), "Unable to set property");
        SequenceObject_Destroy(t);
    }
    CSequenceBaseTrack* t = SequenceTrack_Create(SEQ_TRACK_GRAPHIC);
    // Traits are cut to a whole number, so 5.7 gives 5. The two flags end as true, which matters
    // for the tag count below.
    CheckProps(t,
               {{"name", Text("walk"), "walk", RValue(5.0), "5"},
                {"traits", RValue(5.7), Num(5), RValue(-3.0), Num(-3)},
                {"visible", RValue(false), Num(0), RValue(true), Num(1)},
                {"enabled", RValue(0.2), Num(0), RValue(1.0), Num(1)}},
               "track");
    // The list named tracks is passed over in this loop because its elements can be read by index,
    // so it would not give the same error.
    for (const char* name : {"type", "subType", "linked", "linkedTrack", "tracks"}) {
        if (std::string(name) == "tracks") continue;
        EXPECT_EQ(testsupport::ErrorOf([&] { Get(t, name, 0); }), kNotArray) << name;
    }
    EXPECT_EQ(t->traits, -3);
    // Both flags are back to true by now, so no tag may be left. The tag list itself may be absent
    // or just empty, and either is accepted.
    EXPECT_EQ(t->tags ? t->tags->Count() : 0, 0);
    // The two states are kept apart: each has its own tag kind.
    Set(t, "visible", RValue(false));
    // Hiding a track is stored as the presence of a tag, so the property reads the opposite of
    // what is stored: no tag means visible.
    EXPECT_NE(t->GetTag(TRACK_TAG_INVISIBLE), nullptr);
    EXPECT_EQ(t->GetTag(TRACK_TAG_DISABLE), nullptr);
    EXPECT_EQ(Real(Get(t, "enabled")), 1);
    Set(t, "enabled", RValue(false));
    EXPECT_NE(t->GetTag(TRACK_TAG_DISABLE), nullptr);
    EXPECT_EQ(t->tags->Count(), 2);
    // Showing the track again removes its own tag and leaves the other, so enabled still reads 0.
    Set(t, "visible", RValue(true));
    EXPECT_EQ(t->GetTag(TRACK_TAG_INVISIBLE), nullptr);
    EXPECT_EQ(Real(Get(t, "enabled")), 0);
    EXPECT_EQ(Real(Get(t, "visible")), 1);
    SequenceObject_Destroy(t);
}

// A linked track keeps its own keyframe store but reads and writes the store of the track its tag
// names. The test fills both stores differently, links one to the other, and checks each side
// through the track and through the store.
TEST_F(ScriptViews, ALinkedTrackReadsAndWritesTheKeyframesOfTheTrackItLinksTo) {
    CSequenceBaseTrack* own = SequenceTrack_Create(SEQ_TRACK_REAL);
    CSequenceBaseTrack* target = SequenceTrack_Create(SEQ_TRACK_REAL);
    auto link = [](CSequenceBaseTrack* from, CSequenceBaseTrack* to) {
        auto* tag = new TagLink();
        // The link carries the target's id, not its address.
        tag->linkedTrackId = to->id;
        from->SetTag(tag);
    };
    auto* mine = new Keyframe(SEQ_KEY_REAL);
    auto* a = new Keyframe(SEQ_KEY_REAL);
    auto* b = new Keyframe(SEQ_KEY_REAL);
    Set(own, "keyframes", Objects({mine}));
    Set(target, "keyframes", Objects({a}));
    link(own, own);  // a link to itself is none
    EXPECT_EQ(Real(Get(own, "linked")), 0);
    EXPECT_EQ(Real(Get(own, "linkedTrack")), -1);
    EXPECT_EQ(ObjectsOf(Get(own, "keyframes")), std::vector<VXObjectBase*>{mine});
    // The new tag takes over from the link to itself, after which the track counts as linked. The
    // link runs one way: the target still reads as unlinked.
    link(own, target);
    EXPECT_EQ(Real(Get(own, "linked")), 1);
    EXPECT_EQ(Get(own, "linkedTrack").obj, target);
    EXPECT_EQ(Real(Get(target, "linked")), 0);
    EXPECT_EQ(ObjectsOf(Get(own, "keyframes")), std::vector<VXObjectBase*>{a});
    // Written through the linking track, the list lands in the target's store, while the linking
    // track's own store still holds its one keyframe, seen by asking that store directly.
    Set(own, "keyframes", Objects({a, b}));
    EXPECT_EQ(ObjectsOf(Get(target, "keyframes")), (std::vector<VXObjectBase*>{a, b}));
    EXPECT_EQ(ObjectsOf(Get(own->GetKeyframeStore(), "keyframes")), std::vector<VXObjectBase*>{mine});
    EXPECT_EQ(Get(own, "keyframes", 1).obj, b);

    // Element reads of the track's and of the store's own member; element writes are refused.
    CKeyFrameStore* store = target->GetKeyframeStore();
    // Both holders lead to the same store, one through the link and one directly, so they must
    // give the same elements and the same messages.
    for (VXObjectBase* holder : std::vector<VXObjectBase*>{own, store}) {
        EXPECT_EQ(Get(holder, "keyframes", 0).obj, a);
        for (int32_t bad : {-1, 2})
            EXPECT_EQ(testsupport::ErrorOf([&] { Get(holder, "keyframes", bad); }),
                      "trying to access index " + std::to_string(bad) + " from an array with 2 elements");
        EXPECT_EQ(testsupport::ErrorOf([&] { Set(holder, "keyframes", Objects({b}), 0); }),
                  "Can't currently set an individual element of the keyframes property");
        Set(holder, "keyframes", RValue(1.0));  // not an array: nothing happens
        // Still two keyframes: neither the refused element write nor the ignored number has
        // changed the count.
        EXPECT_EQ(store->count, 2);
    }
    // A write made straight to the target's store shows through the link at the next read.
    Set(store, "keyframes", Objects({b}));
    EXPECT_EQ(ObjectsOf(Get(own, "keyframes")), std::vector<VXObjectBase*>{b});
    SequenceObject_Destroy(own);
    SequenceObject_Destroy(target);
}

// A clip mask track has one place for a mask and one for a subject, and each takes a track of its
// own type alone. An empty place reads -1.
TEST_F(ScriptViews, ClipMaskPartsTakeTracksOfTheirOwnTypeOnly) {
    CSequenceBaseTrack* clip = SequenceTrack_Create(SEQ_TRACK_CLIPMASK);
    CSequenceBaseTrack* mask = SequenceTrack_Create(SEQ_TRACK_CLIPMASK_MASK);
    CSequenceBaseTrack* subject = SequenceTrack_Create(SEQ_TRACK_CLIPMASK_SUBJECT);
    struct Part {
        const char* name;
        CSequenceBaseTrack* right;
        CSequenceBaseTrack* wrong;
    };
    // The wrong value for one part is the right one for the other, so the check has to look at the
    // exact track type and not just at whether it is a track.
    for (const Part& p : {Part{"mask", mask, subject}, Part{"subject", subject, mask}}) {
        const std::string refused = std::string("Attempting to set ") + p.name + " track to an invalid value";
        EXPECT_EQ(Real(Get(clip, p.name)), -1) << p.name;
        EXPECT_EQ(testsupport::ErrorOf([&] { Set(clip, p.name, Object(p.wrong)); }), refused);
        EXPECT_EQ(testsupport::ErrorOf([&] { Set(clip, p.name, RValue(1.0)); }), refused);
        // Read after both refusals, before a good value is written, so that a wrong track stored
        // in spite of the error would show.
        EXPECT_EQ(Real(Get(clip, p.name)), -1) << p.name;
        Set(clip, p.name, Object(p.right));
        EXPECT_EQ(Get(clip, p.name).obj, p.right) << p.name;
        EXPECT_EQ(testsupport::ErrorOf([&] { Get(clip, p.name, 0); }), kNotArray);
        // The value is wrong as well as the index, and the message is the one about the index, so
        // the index is checked first.
        EXPECT_EQ(testsupport::ErrorOf([&] { Set(clip, p.name, Object(p.wrong), 0); }), kNotArray);
    }
    auto* c = static_cast<CSequenceClipMaskTrack*>(clip);
    // Looks at the fields themselves, since two accessors with the places swapped would still
    // agree with each other.
    EXPECT_EQ(c->maskTrack, mask);
    EXPECT_EQ(c->subjectTrack, subject);
    // The clip mask track goes first and its parts are then destroyed separately, each exactly
    // once.
    for (CSequenceBaseTrack* t : {clip, mask, subject}) SequenceObject_Destroy(t);
}

// Interpolation accepts 0 and 1. A value outside that range is not an error a script can catch: it
// prints a line to the console and leaves the setting alone.
TEST_F(ScriptViews, ParameterTracksTakeInterpolationZeroOrOne) {
    for (int32_t type : {SEQ_TRACK_REAL, SEQ_TRACK_COLOR}) {
        CSequenceBaseTrack* t = SequenceTrack_Create(type);
        auto* p = static_cast<CSequenceParameterTrack*>(t);
        Set(t, "interpolation", RValue(1.0));
        EXPECT_EQ(Real(Get(t, "interpolation")), 1);
        Set(t, "interpolation", RValue(0.0));
        EXPECT_EQ(p->interpolation, 0);
        // The setting is 0 at this point and must still be 0 afterwards, neither clamped from
        // below nor stored as -1.
        Set(t, "interpolation", RValue(-1.0));
        EXPECT_EQ(p->interpolation, 0);
        // Take hands over the text and empties the console, so the second track type is compared
        // with its own message alone.
        EXPECT_EQ(console.Take(), "Trying to set interpolation property of track to out-of-bounds value -1.000000\n");
        EXPECT_EQ(testsupport::ErrorOf([&] { Get(t, "interpolation", 0); }), kNotArray);
        EXPECT_EQ(testsupport::ErrorOf([&] { Set(t, "interpolation", RValue(1.0), 0); }), kNotArray);
        EXPECT_EQ(p->interpolation, 0);
        SequenceObject_Destroy(t);
    }
}

// ---- sequences ---------------------------------------------------------------------------------

TEST_F(ScriptViews, SequenceScalarsReadBackEachInItsOwnField) {
    CSequence* s = SequenceTables_CreateSequence();
    // Two values are altered on the way in: a length of -1 becomes 0, and a volume that is not a
    // number becomes 0. Negative speeds and origins are kept as they are.
    CheckProps(s,
               {{"name", Text("intro"), "intro", RValue(3.0), "3"},
                {"loopmode", RValue(1.0), Num(1), RValue(2.0), Num(2)},
                {"playbackSpeed", RValue(12.5), Num(12.5), RValue(-3.0), Num(-3)},
                {"playbackSpeedType", RValue(1.0), Num(1), RValue(0.0), Num(0)},
                {"length", RValue(40.0), Num(40), RValue(-1.0), Num(0)},
                {"xorigin", RValue(4.5), Num(4.5), RValue(-6.0), Num(-6)},
                {"yorigin", RValue(7.5), Num(7.5), RValue(-8.0), Num(-8)},
                {"volume", RValue(0.75), Num(0.75), RValue(NAN), Num(0)}},
               "sequence");
    // The last value written to each property, read from the field itself, with the corrected
    // length and volume in their places.
    EXPECT_EQ((std::vector<float>{s->playbackSpeed, s->length, s->xOrigin, s->yOrigin, s->volume}),
              (std::vector<float>{-3, 0, -6, -8, 0}));
    EXPECT_EQ((std::vector<int32_t>{s->loopMode, s->playbackSpeedType}), (std::vector<int32_t>{2, 0}));
    // The name was last written as the number 3, so the sequence must now be found under that
    // text.
    EXPECT_EQ(SequenceTables_FindSequenceIndex("3"), s->index);
    EXPECT_EQ(console.Text(), "");
}

// Message events and moments go through separate properties into separate stores, and a sequence
// that lacks a store reports this instead of using the other.
TEST_F(ScriptViews, SequenceEventListsAreTheirOwnStores) {
    CSequence* s = SequenceTables_CreateSequence();
    auto* message = new Keyframe(SEQ_KEY_MESSAGE_EVENT);
    auto* moment = new Keyframe(SEQ_KEY_MOMENT_EVENT);
    Set(s, "messageEventKeyframes", Objects({message}));
    Set(s, "momentKeyframes", Objects({moment}));
    EXPECT_EQ(ObjectsOf(Get(s, "messageEventKeyframes")), std::vector<VXObjectBase*>{message});
    EXPECT_EQ(ObjectsOf(Get(s, "momentKeyframes")), std::vector<VXObjectBase*>{moment});
    // One keyframe in each store: had both properties led to the same one, the second write would
    // have replaced the first.
    EXPECT_EQ(s->messageEvents->count, 1);
    EXPECT_EQ(s->moments->count, 1);
    // The property gives an array when read whole, yet it refuses an element index as a plain
    // property does.
    EXPECT_EQ(testsupport::ErrorOf([&] { Get(s, "momentKeyframes", 0); }), kNotArray);
    // A sequence without its stores reads -1 and refuses a write.
    CKeyFrameStore* messages = s->messageEvents;
    // Both stores are kept aside before the pointers are cleared, as the sequence needs them back
    // at the end.
    CKeyFrameStore* moments = s->moments;
    s->messageEvents = nullptr;
    s->moments = nullptr;
    for (const char* name : {"messageEventKeyframes", "momentKeyframes"}) {
        EXPECT_EQ(Real(Get(s, name)), -1) << name;
        EXPECT_EQ(testsupport::ErrorOf([&] { Set(s, name, Objects({message})); }), "Sequence data is corrupted");
    }
    // Put back before TearDown removes the sequence, so it is cleared with its stores in place.
    s->messageEvents = messages;
    s->moments = moments;
}

// A track sits in one list at a time. Writing it into another sequence or into a group takes it
// out of the sequence that held it, without that sequence being written to.
TEST_F(ScriptViews, ATrackWrittenIntoAListLeavesTheSequenceThatHeldIt) {
    CSequence* first = SequenceTables_CreateSequence();
    CSequence* second = SequenceTables_CreateSequence();
    CSequenceBaseTrack* a = SequenceTrack_Create(SEQ_TRACK_GROUP);
    CSequenceBaseTrack* b = SequenceTrack_Create(SEQ_TRACK_GROUP);
    CSequenceBaseTrack* group = SequenceTrack_Create(SEQ_TRACK_GROUP);
    Set(first, "tracks", Objects({a, b}));
    Set(second, "tracks", Objects({a}));
    // a has moved to the second sequence, so the first is left with b.
    EXPECT_EQ(ObjectsOf(Get(first, "tracks")), std::vector<VXObjectBase*>{b});
    EXPECT_EQ(ObjectsOf(Get(second, "tracks")), std::vector<VXObjectBase*>{a});
    Set(group, "tracks", Objects({b}));
    EXPECT_TRUE(ObjectsOf(Get(first, "tracks")).empty());
    // The move also sets the track's parent to the group that now holds it.
    EXPECT_EQ(b->parent, group);
    EXPECT_EQ(testsupport::ErrorOf([&] { Set(second, "tracks", Objects({b}), 0); }),
              "Can't currently set an individual element of the tracks property");
    // Index 1 is past the end of this list, but the answer is the same as for index 0: element
    // writes are turned down whatever the index.
    EXPECT_EQ(testsupport::ErrorOf([&] { Set(group, "tracks", Objects({a}), 1); }),
              "Can't currently set an individual element of the tracks property");
    // An array claiming elements it has no storage for is refused.
    RValue broken;
    Array_Create(&broken, 0);
    broken.arr->length = 2;
    for (VXObjectBase* holder : std::vector<VXObjectBase*>{second, group})
        EXPECT_EQ(testsupport::ErrorOf([&] { Set(holder, "tracks", broken); }), "Invalid array passed to tracks property");
    // Set back to the true length before anything walks the array. TearDown goes through arrays by
    // their length and would read past the storage.
    broken.arr->length = 0;
    EXPECT_EQ(ObjectsOf(Get(second, "tracks")), std::vector<VXObjectBase*>{a});
    EXPECT_EQ(ObjectsOf(Get(group, "tracks")), std::vector<VXObjectBase*>{b});
    // The group is in no table, so it is destroyed here; the two sequences are left to TearDown.
    SequenceObject_Destroy(group);
}

// ---- animation curves ----------------------------------------------------------------------------

TEST_F(ScriptViews, CurveChannelAndPointScalarsReadBackEachInItsOwnField) {
    CAnimCurve* curve = AnimCurveTable::AddCurve();
    CheckProps(curve, {{"name", Text("bounce"), "bounce", RValue(4.0), "4"}}, "curve");
    // The lookup must go by the latest name, which is the text made from the number 4.
    EXPECT_EQ(AnimCurve_FindByName("4"), curve->index);
    auto* channel = new CAnimCurveChannel();
    // The type is cut to a whole number, so 2.9 gives 2, and is then set to 1.
    CheckProps(channel,
               {{"name", Text("x"), "x", RValue(2.0), "2"},
                {"type", RValue(2.9), Num(2), RValue(1.0), Num(1)},
                {"iterations", RValue(8.0), Num(8), RValue(32.0), Num(32)}},
               "channel");
    EXPECT_EQ((std::vector<int32_t>{channel->curveType, channel->iterations}), (std::vector<int32_t>{1, 32}));
    auto* point = new CCurvePoint();
    CheckProps(point,
               {{"posx", RValue(0.25), Num(0.25), RValue(0.5), Num(0.5)},
                {"value", RValue(3.5), Num(3.5), RValue(-2.0), Num(-2)}},
               "point");
    EXPECT_EQ((std::vector<float>{point->x, point->value}), (std::vector<float>{0.5f, -2}));
    // The curve is missing from this list because it lives in the table that TearDown clears.
    for (VXObjectBase* o : std::vector<VXObjectBase*>{channel, point}) SequenceObject_Destroy(o);
}

// A channel's points and type written as a script writes them are what it evaluates: each write
// is seen at the next evaluation.
TEST_F(ScriptViews, ACurveEvaluatesThePointsAndTypeWrittenIntoIt) {
    // Makes a point by setting its fields directly, so the starting shape does not depend on the
    // accessors under test.
    auto point = [](float x, float value) {
        auto* p = new CCurvePoint();
        p->x = x;
        p->value = value;
        return p;
    };
    auto* channel = new CAnimCurveChannel();
    CCurvePoint* start = point(0, 0);
    CCurvePoint* end = point(1, 4);
    // A straight line from 0 to 4 gives 2 half way along.
    Set(channel, "points", Objects({start, end}));
    EXPECT_FLOAT_EQ(channel->Evaluate(0.5f), 2);
    // Raising the end to 8 moves the middle to 4. The channel itself is not written to, so it has
    // to notice a change made in one of its points.
    Set(end, "value", RValue(8.0));
    EXPECT_FLOAT_EQ(channel->Evaluate(0.5f), 4);
    // The end now lies at 0.5, so 0.25 is half way to 8 and gives 4.
    Set(end, "posx", RValue(0.5));
    EXPECT_FLOAT_EQ(channel->Evaluate(0.25f), 4);
    CCurvePoint* far = point(1, 0);
    // The new point brings the line back down to 0 at 1, so 0.75 is half way between 8 and 0 and
    // gives 4.
    Set(channel, "points", Objects({start, end, far}));
    EXPECT_FLOAT_EQ(channel->Evaluate(0.75f), 4);
    // A smooth curve through the three passes above the straight line between them.
    const float straight = channel->Evaluate(0.25f);
    Set(channel, "type", RValue(1.0));
    EXPECT_GT(channel->Evaluate(0.25f), straight);
    // Going back to the straight type must bring back the earlier value, with nothing of the
    // smooth samples left in the result.
    Set(channel, "type", RValue(0.0));
    EXPECT_FLOAT_EQ(channel->Evaluate(0.25f), straight);
    Set(channel, "iterations", RValue(4.0));
    Set(channel, "type", RValue(1.0));
    const size_t four = channel->samples.size();
    Set(channel, "iterations", RValue(8.0));
    // Evaluated before counting, since a write is expected to show by the next evaluation and not
    // necessarily sooner.
    channel->Evaluate(0.25f);
    EXPECT_GT(channel->samples.size(), four);
    SequenceObject_Destroy(channel);
}

// Runs the same checks over a curve's channels and a channel's points, then looks at what becomes
// of entries a write drops: destroyed by the write while the collector is off, left registered
// while it is on.
TEST_F(ScriptViews, CurveAndChannelListsReadTheirEntriesAndRefuseWhatTheyCannotHold) {
    auto* curve = new CAnimCurve();
    auto* channel = new CAnimCurveChannel();
    auto* other = new CAnimCurveChannel();
    auto* point = new CCurvePoint();
    struct List {
        VXObjectBase* holder;
        const char* name;
        VXObjectBase* entry;
        VXObjectBase* wrong;
        const char* entryText;
    };
    // Each row uses the other's entry as its wrong object, so the refusal must depend on the type
    // of the entry. The text includes the article, as the messages need it.
    const List lists[] = {{curve, "channels", channel, point, "an animation curve channel"},
                          {other, "points", point, channel, "a point"}};
    for (const List& l : lists) {
        SCOPED_TRACE(l.name);
        EXPECT_TRUE(ObjectsOf(Get(l.holder, l.name)).empty());
        // Even index 0 is out of range for an empty list.
        EXPECT_EQ(testsupport::ErrorOf([&] { Get(l.holder, l.name, 0); }),
                  "Trying to access entry 0 in an array with 0 elements");
        Set(l.holder, l.name, Objects({l.entry}));
        EXPECT_EQ(ObjectsOf(Get(l.holder, l.name)), std::vector<VXObjectBase*>{l.entry});
        EXPECT_EQ(Get(l.holder, l.name, 0).obj, l.entry);
        for (int32_t bad : {-1, 1})
            EXPECT_EQ(testsupport::ErrorOf([&] { Get(l.holder, l.name, bad); }),
                      "Trying to access entry " + std::to_string(bad) + " in an array with 1 elements");
        RValue withNumber = Objects({l.entry, l.entry});
        withNumber.arr->elements[1] = 2.0;
        // Three ways for entry 1 to be bad: a number, an object of another type and a null object.
        // Entry 0 is valid each time, so the unchanged list shows that entries are checked before
        // the old list is replaced.
        for (const RValue& bad : {withNumber, Objects({l.entry, l.wrong}), Objects({l.entry, nullptr})}) {
            EXPECT_EQ(testsupport::ErrorOf([&] { Set(l.holder, l.name, bad); }),
                      std::string("Entry 1 in array passed to ") + l.name + " property is not " + l.entryText);
            EXPECT_EQ(ObjectsOf(Get(l.holder, l.name)), std::vector<VXObjectBase*>{l.entry});
        }
        RValue broken;
        Array_Create(&broken, 0);
        broken.arr->length = 1;
        EXPECT_EQ(testsupport::ErrorOf([&] { Set(l.holder, l.name, broken); }),
                  std::string("Invalid array passed to ") + l.name + " property");
        // The array must have its true length again before TearDown walks it.
        broken.arr->length = 0;
        Set(l.holder, l.name, RValue(1.0));  // not an array: nothing happens
        EXPECT_EQ(ObjectsOf(Get(l.holder, l.name)), std::vector<VXObjectBase*>{l.entry});
    }
    // An empty entry (as game data may leave one) reads as undefined.
    curve->channels.push_back(nullptr);
    const RValue both = Get(curve, "channels");
    ASSERT_EQ(both.Kind(), static_cast<uint32_t>(KIND_ARRAY));
    // The empty entry keeps its place and counts towards the length, so the positions of the
    // others do not shift.
    ASSERT_EQ(both.arr->length, 2);
    EXPECT_EQ(both.arr->elements[1].Kind(), static_cast<uint32_t>(KIND_UNDEFINED));
    EXPECT_EQ(Get(curve, "channels", 1).Kind(), static_cast<uint32_t>(KIND_UNDEFINED));
    // Taken out again before the writes below, which should deal with real channels alone.
    curve->channels.pop_back();

    // With the collector off, an entry a write drops is destroyed; one it keeps stays.
    auto* kept = new CCurvePoint();
    // The slots are noted while the objects are sure to exist; after the write the dropped point
    // must not be read through.
    const int32_t droppedSlot = point->registrySlot, keptSlot = kept->registrySlot;
    Set(other, "points", Objects({point, kept}));
    Set(other, "points", Objects({kept}));
    // Compares with the old pointer and not with null, because a freed slot may be given to
    // another object.
    EXPECT_NE(ObjectRegistry_Get(droppedSlot), point);
    EXPECT_EQ(ObjectRegistry_Get(keptSlot), kept);
    const int32_t channelSlot = channel->registrySlot;
    // Replaces the curve's one channel, so the old channel is dropped and destroyed while the new
    // one belongs to the list.
    Set(curve, "channels", Objects({other}));
    EXPECT_NE(ObjectRegistry_Get(channelSlot), channel);
    // With it on, the dropped entry is left to it.
    auto* spare = new CAnimCurveChannel();
    GC_SetEnabled(true);
    Set(curve, "channels", Objects({spare}));
    GC_SetEnabled(false);
    // Here the slot can be read from the object itself, since the dropped channel is expected to
    // be alive still.
    EXPECT_EQ(ObjectRegistry_Get(other->registrySlot), other);
    EXPECT_EQ(ObjectsOf(Get(curve, "channels")), std::vector<VXObjectBase*>{spare});
    SequenceObject_Destroy(curve);
    SequenceObject_Destroy(other);
}

// A real track whose key follows a curve plays what a script writes into the curve: its channels,
// a point's value and a channel's type, each seen at the next evaluation.
TEST_F(ScriptViews, ATrackPlaysTheCurveChannelsAndPointsAScriptWrites) {
    // Makes a straight line from 0 at 0 to the given end value at 1, so its value half way along
    // is half the end value.
    auto channel = [](float end) {
        auto* c = new CAnimCurveChannel();
        // The two places are made first, as empty entries, and then filled by index.
        c->points.assign(2, nullptr);
        for (int32_t i = 0; i < 2; ++i) {
            auto* p = new CCurvePoint();
            p->x = static_cast<float>(i);
            p->value = end * static_cast<float>(i);
            c->SetPoint(i, p);
        }
        return c;
    };
    CAnimCurveChannel* low = channel(2);
    CAnimCurveChannel* high = channel(10);
    // Kept so that the end point can be changed later without writing to the channel or the curve.
    CCurvePoint* highEnd = high->points[1];
    // A copy of the pointers, because the channel itself is destroyed when the curve's list is
    // replaced further down, with the collector off.
    const std::vector<CCurvePoint*> lowPoints = low->points;  // a channel does not own its points
    CAnimCurve* curve = AnimCurveTable::AddCurve();
    Set(curve, "channels", Objects({low}));
    CSequenceBaseTrack* track = SequenceTrack_Create(SEQ_TRACK_REAL);
    Set(track, "interpolation", RValue(1.0));
    CTrackKeyBase* key = TrackKey_Create(SEQ_KEY_REAL);
    key->channel = 0;
    auto* map = new KeyChannelMap(1);
    // The key sits under channel 0, which is the channel the helper below asks the track for.
    map->Insert(0, key);
    ASSERT_TRUE(track->GetKeyframeStore()->AddKeyframe(0, 10, false, false, map));
    Set(key, "curve", Object(curve));
    auto at = [&](float head) {
        // Starts from a value none of the checks expects, so a failed evaluation cannot pass for a
        // result.
        float v = -1;
        EXPECT_TRUE(SequenceTrack_EvaluateReal(track, 0, head, 20, &v));
        return v;
    };
    // Head 5 is half way through a keyframe of length 10, so the curve is taken at 0.5 and the low
    // channel gives half of 2.
    EXPECT_FLOAT_EQ(at(5), 1);
    // The first channel gives way to the other, and half of 10 is 5. The key still names the same
    // curve, so the track has to look past the key to see the change.
    Set(curve, "channels", Objects({high}));
    EXPECT_FLOAT_EQ(at(5), 5);
    Set(highEnd, "value", RValue(20.0));
    EXPECT_FLOAT_EQ(at(5), 10);
    // With its end moved to 0.5, the curve reaches the full 20 just where head 5 takes it.
    Set(highEnd, "posx", RValue(0.5));
    EXPECT_FLOAT_EQ(at(5), 20);
    SequenceObject_Destroy(track);
    SequenceObject_Destroy(key);  // nor a keyframe its keys
    for (CCurvePoint* p : lowPoints) SequenceObject_Destroy(p);
    // The points are reached through the channel's own list, so this has to come before the
    // channel is destroyed.
    for (CCurvePoint* p : high->points) SequenceObject_Destroy(p);
    SequenceObject_Destroy(high);
}

// ---- refused accesses ------------------------------------------------------------------------

// A read as text down to the elements, objects by their address.
std::string Deep(const RValue& v) {
    // Each kind gets a form of its own, so that a number, a string of the same digits and an
    // undefined value cannot look alike when two states are compared. Arrays are taken apart entry
    // by entry; one that contained itself would never end.
    switch (v.Kind()) {
        case KIND_STRING: return std::string("'") + v.AsCStringOrEmpty() + "'";
        case KIND_OBJECT: return "@" + std::to_string(reinterpret_cast<uintptr_t>(v.obj));
        case KIND_UNDEFINED: return "undefined";
        case KIND_UNSET: return "unset";
        case KIND_ARRAY: {
            std::string out = "[";
            for (int32_t i = 0; v.arr && i < v.arr->length; ++i) out += Deep(v.arr->elements[i]) + ",";
            return out + "]";
        }
        default: return "#" + std::to_string(RValue_ToReal(&v));
    }
}

// Every refused access of the sequence, track, keyframe, keyframe-data and curve views: the
// message a script gets, and nothing it changes. Where the error does not unwind (a debugger's
// watch evaluation) the accessor still stops: nothing changes and a read gives undefined.
TEST_F(ScriptViews, RefusedAccessesSayWhyAndLeaveEveryViewAsItWas) {
    CSequence* s = SequenceTables_CreateSequence();
    // Loses its moment store below, so that writes to a sequence without one can be tried.
    CSequence* bare = SequenceTables_CreateSequence();
    CSequenceBaseTrack* track = SequenceTrack_Create(SEQ_TRACK_REAL);
    CSequenceBaseTrack* group = SequenceTrack_Create(SEQ_TRACK_GROUP);
    CSequenceBaseTrack* clip = SequenceTrack_Create(SEQ_TRACK_CLIPMASK);
    CSequenceBaseTrack* mask = SequenceTrack_Create(SEQ_TRACK_CLIPMASK_MASK);
    CSequenceBaseTrack* subject = SequenceTrack_Create(SEQ_TRACK_CLIPMASK_SUBJECT);
    auto* frame = new Keyframe(SEQ_KEY_REAL);
    auto* moment = new Keyframe(SEQ_KEY_MOMENT_EVENT);
    // The spare objects are what refused writes offer. They are in none of the lists at the start,
    // so one that slipped in would change the recorded state.
    auto* spareFrame = new Keyframe(SEQ_KEY_REAL);
    CTrackKeyBase* real = TrackKey_Create(SEQ_KEY_REAL);
    CTrackKeyBase* spareKey = TrackKey_Create(SEQ_KEY_REAL);
    CTrackKeyBase* colour = TrackKey_Create(SEQ_KEY_COLOR);
    CTrackKeyBase* sequenceKey = TrackKey_Create(SEQ_KEY_SEQUENCE);
    CTrackKeyBase* message = TrackKey_Create(SEQ_KEY_MESSAGE_EVENT);
    CAnimCurve* tableCurve = AnimCurveTable::AddCurve();
    auto* curve = new CAnimCurve();
    auto* channel = new CAnimCurveChannel();
    auto* spareChannel = new CAnimCurveChannel();
    auto* point = new CCurvePoint();
    auto* sparePoint = new CCurvePoint();

    Set(s, "name", Text("intro"));
    Set(track, "name", Text("x"));
    Set(track, "keyframes", Objects({frame}));
    Set(s, "tracks", Objects({track}));
    Set(s, "momentKeyframes", Objects({moment}));
    Set(clip, "mask", Object(mask));
    Set(frame, "channels", Objects({real}));
    Set(real, "value", RValue(2.5));
    // Written after the value, because writing a value drops the curve.
    Set(real, "curve", Object(tableCurve));
    Set(colour, "colour", Reals({1, 0.2, 0.4, 0.6}));
    Set(sequenceKey, "sequence", Object(s));
    Set(message, "events", Texts({"open", "shut"}));
    Set(curve, "name", Text("ease"));
    Set(curve, "channels", Objects({channel}));
    Set(channel, "points", Objects({point}));
    Set(point, "posx", RValue(0.5));
    Set(point, "value", RValue(3.0));
    CKeyFrameStore* moments = bare->moments;
    // Just one store is taken away, so the message events of the same sequence still work and give
    // the ordinary refusals.
    bare->moments = nullptr;

    // What each holder shows: its properties read whole.
    struct Holder {
        VXObjectBase* object;
        std::vector<const char*> properties;
    };
    // Covers the objects the refused writes aim at. A property missing from this list could change
    // without being noticed, so a new case needs its property here too.
    const std::vector<Holder> holders = {
        {s, {"name", "loopmode", "tracks", "momentKeyframes", "messageEventKeyframes"}},
        {bare, {"momentKeyframes", "messageEventKeyframes"}},
        {track, {"name", "traits", "keyframes", "interpolation"}},
        {track->GetKeyframeStore(), {"keyframes"}},
        {group, {"keyframes", "tracks"}},
        {clip, {"mask", "subject"}},
        {frame, {"frame", "length", "channels"}},
        {real, {"channel", "value", "curve"}},
        {colour, {"colour", "curve"}},
        {sequenceKey, {"sequence"}},
        {message, {"events"}},
        {curve, {"name", "channels"}},
        {channel, {"name", "type", "iterations", "points"}},
        {point, {"posx", "value"}},
    };
    // Reads each listed property whole and joins the results into one text, so a single comparison
    // covers every holder and not just the one being written to.
    auto state = [&] {
        std::string out;
        for (const Holder& h : holders)
            for (const char* name : h.properties) out += std::string(name) + "=" + Deep(Get(h.object, name)) + ";";
        return out;
    };

    RValue broken;  // an array claiming elements it has no storage for
    Array_Create(&broken, 0);
    broken.arr->length = 2;
    RValue eventsWithNumber = Texts({"a", "b"});
    eventsWithNumber.arr->elements[1] = 4.0;
    // What a write gives back in the cases below, so reads and writes can share one check for an
    // undefined result.
    RValue undefined;
    undefined.kind = KIND_UNDEFINED;
    // Gives back a function instead of reading at once, as each access is run twice, once for each
    // way an error can behave. The arguments are captured by value, so they outlive this call.
    auto read = [](VXObjectBase* o, const char* name, int32_t index) { return [=] { return Get(o, name, index); }; };
    // The value to write is copied into the function, so temporary arrays passed in the table can
    // still be used when the case runs.
    auto write = [undefined](VXObjectBase* o, const char* name, RValue v, int32_t index = ARRAY_INDEX_NONE) {
        return [=] {
            Set(o, name, v, index);
            return undefined;
        };
    };
    const std::string one = " from an array with 1 elements";
    const std::string element = "Can't currently set an individual element of the ";
    struct Case {
        std::function<RValue()> access;
        std::string message;
    };
    // Where an array has a bad entry it follows a good one, so a case also shows that the good
    // entry was not stored. Several element writes use index 0 with a valid value, which leaves
    // the index as the reason for the refusal.
    const std::vector<Case> cases = {
        // sequences
        {read(s, "name", 0), kNotArray},
        {write(s, "name", Text("other"), 0), kNotArray},
        {write(s, "loopmode", RValue(2.0), 0), kNotArray},
        {read(s, "tracks", 1), "trying to access index 1" + one},
        {read(s, "tracks", -1), "trying to access index -1" + one},
        {write(s, "tracks", Objects({group}), 0), element + "tracks property"},
        {write(s, "tracks", Objects({group, frame})), "Entry 1 in array passed to tracks property is not a track"},
        {write(s, "tracks", broken), "Invalid array passed to tracks property"},
        {read(s, "momentKeyframes", 0), kNotArray},
        {write(s, "momentKeyframes", Objects({spareFrame}), 0), element + "keyframes property"},
        {write(s, "messageEventKeyframes", Objects({spareFrame, track})),
         "Invalid value found in keyframe array passed to keyframes property"},
        {write(bare, "momentKeyframes", Objects({spareFrame})), "Sequence data is corrupted"},
        {write(bare, "messageEventKeyframes", Objects({spareFrame}), 0), element + "keyframes property"},
        // tracks and stores
        {read(track, "name", 0), kNotArray},
        {write(track, "traits", RValue(3.0), 0), kNotArray},
        {write(track, "interpolation", RValue(1.0), 0), kNotArray},
        {read(track, "keyframes", 1), "trying to access index 1" + one},
        {write(track, "keyframes", Objects({spareFrame}), 0), element + "keyframes property"},
        {write(track, "keyframes", Objects({spareFrame, real})),
         "Invalid value found in keyframe array passed to keyframes property"},
        {read(track->GetKeyframeStore(), "keyframes", -1), "trying to access index -1" + one},
        {write(track->GetKeyframeStore(), "keyframes", Objects({spareFrame}), 0), element + "keyframes property"},
        {write(group, "keyframes", Objects({spareFrame})), "Track data is corrupted"},
        {write(group, "keyframes", Objects({spareFrame}), 0), "Track data is corrupted"},  // before the index
        {write(group, "tracks", Objects({track}), 0), element + "tracks property"},
        {write(group, "tracks", Objects({mask, channel})), "Entry 1 in array passed to tracks property is not a track"},
        {write(clip, "mask", Object(subject)), "Attempting to set mask track to an invalid value"},
        {write(clip, "subject", RValue(1.0)), "Attempting to set subject track to an invalid value"},
        {write(clip, "subject", Object(subject), 0), kNotArray},
        // keyframes and their data
        {read(frame, "frame", 0), kNotArray},
        {write(frame, "length", RValue(9.0), 0), kNotArray},
        {read(frame, "channels", 1), "trying to access index 1" + one},
        {write(frame, "channels", Objects({spareKey}), 0), element + "channels property"},
        {write(frame, "channels", Objects({spareKey, frame})),
         "Entry 1 in array passed to channels property is not an keyframe channel"},
        {write(real, "value", RValue(7.0), 0), kNotArray},
        {read(real, "curve", 0), kNotArray},
        {write(real, "curve", RValue(99.0)), "Invalid curve passed to curve property of keyframe channel"},
        {write(colour, "colour", Reals({1, 0, 0})), "Invalid array passed to color property"},
        {write(colour, "color", RValue(5.0), 0), kNotArray},
        {read(colour, "colour", 4), "trying to access index 4 from an array with 4 elements"},
        {write(colour, "curve", RValue(-1.0)), "Invalid curve passed to curve property of keyframe channel"},
        {write(sequenceKey, "sequence", RValue(99.0)),
         "Invalid sequence passed to sequence property of keyframe channel"},
        {write(sequenceKey, "sequence", Object(bare), 0), kNotArray},
        {read(message, "events", 2), "Trying to access entry 2 in an array with 2 elements"},
        {write(message, "events", Texts({"x"}), 0), element + "events property"},
        {write(message, "events", eventsWithNumber), "Entry 1 in array passed to events property is not a string"},
        {write(message, "events", broken), "Invalid array passed to events property"},
        // curves, channels and points
        {read(curve, "name", 0), kNotArray},
        {write(curve, "name", Text("other"), 0), kNotArray},
        {read(curve, "channels", 1), "Trying to access entry 1 in an array with 1 elements"},
        {read(curve, "channels", -1), "Trying to access entry -1 in an array with 1 elements"},
        {write(curve, "channels", Objects({spareChannel}), 0), element + "channels property"},
        {write(curve, "channels", broken), "Invalid array passed to channels property"},
        {write(curve, "channels", Objects({spareChannel, point})),
         "Entry 1 in array passed to channels property is not an animation curve channel"},
        {read(channel, "name", 0), kNotArray},
        {write(channel, "type", RValue(1.0), 0), kNotArray},
        {write(channel, "iterations", RValue(2.0), 0), kNotArray},
        {read(channel, "points", 1), "Trying to access entry 1 in an array with 1 elements"},
        {write(channel, "points", Objects({sparePoint}), 0), element + "points property"},
        {write(channel, "points", broken), "Invalid array passed to points property"},
        {write(channel, "points", Objects({sparePoint, channel})),
         "Entry 1 in array passed to points property is not a point"},
        {read(point, "posx", 0), kNotArray},
        {write(point, "value", RValue(1.0), 0), kNotArray},
    };
    // Taken once, after the setup and before the first case. Each case is compared with this same
    // text, so a change that slipped through would also show in the cases after it.
    const std::string before = state();
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE("case " + std::to_string(i) + ": " + cases[i].message);
        // First run: the error unwinds out of the access and its message is compared.
        EXPECT_EQ(testsupport::ErrorOf([&] { cases[i].access(); }), cases[i].message);
        EXPECT_EQ(state(), before);
        RValue got;
        // Second run of the same access, now with the error left pending. The accessor carries on
        // to its return, so it has to stop by itself before changing anything.
        EXPECT_TRUE(testsupport::PendingErrorOf([&] { got = cases[i].access(); }));
        EXPECT_EQ(Deep(got), "undefined");
        EXPECT_EQ(state(), before);
    }
    // These refusals reach the script as errors and print nothing, unlike an interpolation value
    // out of range.
    EXPECT_EQ(console.Text(), "");

    // Given its true length before TearDown walks the arrays of this test.
    broken.arr->length = 0;
    // The sequence gets its store back before the table is cleared.
    bare->moments = moments;
    // Emptied lists destroy what they held: nothing is left pointing at a destroyed object.
    Set(frame, "channels", Objects({}));
    // Emptied before the curve's list is, since that next write destroys the channel this one
    // works on.
    Set(channel, "points", Objects({}));
    Set(curve, "channels", Objects({}));
    // Leaves out what others take care of: the real key, the channel and the point went with the
    // emptied lists, and the sequences and the table curve go when TearDown clears the tables.
    for (VXObjectBase* o : std::vector<VXObjectBase*>{group, clip, mask, subject, spareFrame, spareKey, colour,
                                                       sequenceKey, message, curve, spareChannel, sparePoint})
        SequenceObject_Destroy(o);
}

}  // namespace
}  // namespace script_views
