// Every property of the script views of sequence instances and evaluation nodes, read and
// written as compiled code does it: each value read back as checked and converted, each field
// apart from its neighbours, plain properties refusing an element index, array properties
// refusing an index out of range, and what a refused write leaves.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

#include "anim/anim_curve.h"
#include "anim/builtins_layer_sequence.h"
#include "anim/sequence_model.h"
#include "anim/sequence_playback.h"
#include "anim/sequence_tables.h"
#include "anim/sequence_view.h"
#include "runtime/array.h"
#include "runtime/console.h"
#include "runtime/context_vars.h"
#include "runtime/gc.h"
#include "runtime/registry.h"
#include "runtime/shared_string.h"
#include "runtime/variable_access.h"
#include "runtime/variables.h"
#include "support/bare_world.h"
#include "support/call_builtin.h"
#include "support/capture_console.h"
#include "support/script_errors.h"
#include "world/layer_instances.h"
#include "world/room_layers.h"
#include "world/room_list.h"

// Names of its own: the test program compiles its files in batches.
namespace instance_views {
namespace {

// Compared with the text of the raised error, so the wording, spaces included, must match exactly.
constexpr const char* kNotArray = "trying to index a property which is not an array";

// Leaving the index out passes ARRAY_INDEX_NONE, which reads the property whole. Any real index, 0
// included, asks for an element, and that is how the tests make plain properties refuse.
RValue Get(VXObjectBase* o, const char* name, int32_t index = ARRAY_INDEX_NONE) {
    RValue out;
    Variable_GetValue(o, Variable_FindOrAdd(name), index, &out);
    return out;
}
// The value goes in by address along the same name lookup as in Get, so both helpers reach a
// property by its script name and never touch the C++ field.
void Set(VXObjectBase* o, const char* name, const RValue& v, int32_t index = ARRAY_INDEX_NONE) {
    Variable_SetValue(o, Variable_FindOrAdd(name), index, &v);
}
double Real(const RValue& v) { return RValue_ToReal(&v); }
// A null pointer is accepted too and gives an object value with nothing behind it, which the
// sequence property has to refuse.
RValue Object(VXObjectBase* o) {
    RValue v;
    RValue_SetObject(&v, o);
    return v;
}
// Array_Create makes v hold an array of the given length, and the loop then fills the slots in
// order, so Reals({1, 2, 3}) is a script array of length 3.
RValue Reals(std::initializer_list<double> values) {
    RValue v;
    RefDynamicArrayOfRValue* array = Array_Create(&v, static_cast<int32_t>(values.size()));
    int k = 0;
    for (double d : values) array->elements[k++] = d;
    return v;
}
// A value that is not an array gives an empty list, so a wrong kind shows up as a failed
// comparison with the expected entries instead of a read through a bad pointer.
std::vector<double> RealsOf(const RValue& v) {
    std::vector<double> out;
    if (v.Kind() != KIND_ARRAY) return out;
    for (int32_t i = 0; i < v.arr->length; ++i) out.push_back(RValue_ToReal(&v.arr->elements[i]));
    return out;
}
// The object pointer is taken from each element without a look at its kind, so the array must hold
// objects only. The order is kept, since the tests compare it.
std::vector<VXObjectBase*> ObjectsOf(const RValue& v) {
    std::vector<VXObjectBase*> out;
    if (v.Kind() != KIND_ARRAY) return out;
    for (int32_t i = 0; i < v.arr->length; ++i) out.push_back(v.arr->elements[i].obj);
    return out;
}

// Shared set-up for tests that build sequences, instances and nodes by hand and hold them only
// through plain C++ pointers. Whatever it changes globally (the collector switch, the console, the
// tables) is put back or emptied in TearDown, because all tests run in one process.
class InstanceViews : public ::testing::Test {
protected:
    void SetUp() override {
        m_wasEnabled = GC_IsEnabled();
        // With the collector off, no collection can run while objects are reachable only from a
        // test's local variables.
        GC_SetEnabled(false);
        SequenceScriptViews_Install();
        m_saved = g_DebugConsole;
        g_DebugConsole = &console;
        // Remembers every object alive before the test body runs. It is taken after the views are
        // installed, so anything the installation registers counts as older than the test and is
        // left alone in TearDown.
        const ObjectRegistryState& r = ObjectRegistry();
        for (int32_t s = 0; s < r.capacity; ++s)
            if (r.slots[s]) m_before.insert(r.slots[s]);
    }
    void TearDown() override {
        // The capturing console is a member of the fixture and dies with it, so the global pointer
        // must stop pointing at it first.
        g_DebugConsole = m_saved;
        SequenceInstances_Clear();
        SequenceTables_ClearSequences();
        AnimCurveTable::Clear();
        // Arrays the test wrote or read let go of the sequence objects it destroyed, so that a
        // later test's collection cannot mark through them.
        const ObjectRegistryState& r = ObjectRegistry();
        // Looks through the whole registry, since arrays read back through a property may no
        // longer be held by any variable of the test.
        for (int32_t s = 0; s < r.capacity; ++s) {
            VXObjectBase* o = r.slots[s];
            // Passes over empty slots, objects that are not arrays, and arrays that were there
            // before the test.
            if (!o || o->objectKind != OBJECT_KIND_ARRAY || m_before.count(o)) continue;
            auto* array = static_cast<RefDynamicArrayOfRValue*>(o);
            // Only the kind is overwritten. The stale pointer stays in the element, but nothing
            // follows it once the element counts as undefined; numbers and other kinds are kept.
            for (int32_t i = 0; i < array->length; ++i)
                if (array->elements[i].Kind() == KIND_OBJECT) array->elements[i].kind = KIND_UNDEFINED;
        }
        // Comes last: a collection may run from here on, and by now no array made by the test
        // refers to a destroyed object.
        GC_SetEnabled(m_wasEnabled);
    }

    // Declared before the other members, so it is built first and destroyed last, around both
    // SetUp and TearDown.
    testsupport::VariableTablesScope m_tables;
    testsupport::CaptureConsole console;
    tagIConsole* m_saved = nullptr;
    // Addresses of the objects that existed when the test began; compared by pointer only, never
    // followed.
    std::unordered_set<VXObjectBase*> m_before;
    bool m_wasEnabled = true;
};

// ---- instances and evaluation nodes ------------------------------------------------------------

TEST_F(InstanceViews, InstanceHeadVolumeAndSpeedAreCheckedAsWritten) {
    CSequence* s = SequenceTables_CreateSequence();
    s->length = 60;
    // The instance starts with no sequence linked, which is what the first head position write
    // relies on.
    CSequenceInstance* instance = SequenceInstances_Add();
    // Without a sequence the head has no upper bound.
    Set(instance, "headPosition", RValue(500.0));
    EXPECT_EQ(Real(Get(instance, "headPosition")), 500);
    // From here on the sequence's length of 60 limits the head position.
    instance->sequenceIndex = s->index;
    struct Row {
        const char* property;
        double set, want;
    };
    // The head is kept within 0 to the length, both ends included: 61 becomes 60 and -5 becomes 0.
    // The direction becomes 1 for a value above zero and -1 for the rest, so 0 gives -1. The
    // volume has a floor of 0 but no ceiling, so 3 stays 3. NAN takes the low result in each case.
    // The last row of each property also fixes what the field checks further down expect.
    const Row rows[] = {{"headPosition", 59.5, 59.5}, {"headPosition", 60, 60},      {"headPosition", 61, 60},
                        {"headPosition", -5, 0},      {"headPosition", NAN, 0},      {"headDirection", -3, -1},
                        {"headDirection", 0, -1},     {"headDirection", NAN, -1},    {"headDirection", 0.5, 1},
                        {"speedScale", -2.5, -2.5},   {"speedScale", 0.75, 0.75},    {"volume", 0.5, 0.5},
                        {"volume", 0, 0},             {"volume", -1, 0},             {"volume", NAN, 0},
                        {"volume", 3, 3}};
    for (const Row& r : rows) {
        Set(instance, r.property, RValue(r.set));
        // The numbers in the table are exactly representable as float, so comparing the value read
        // back as a double needs no tolerance.
        EXPECT_EQ(Real(Get(instance, r.property)), r.want) << r.property << " = " << r.set;
        if (std::string(r.property) == "headPosition") {
            // Writing the head also moves the previous head to the same checked value: after
            // writing 61 both are 60, not 61 and not the old position.
            EXPECT_EQ(instance->previousHeadPosition, r.want);
        }
    }
    EXPECT_EQ(instance->speedScale, 0.75f);
    for (const char* name : {"headPosition", "headDirection", "speedScale", "volume"}) {
        // Index 0 would be valid on an array of one element, so the refusal shows that the
        // property takes no index whatever its value.
        EXPECT_EQ(testsupport::ErrorOf([&] { Get(instance, name, 0); }), kNotArray) << name;
        EXPECT_EQ(testsupport::ErrorOf([&] { Set(instance, name, RValue(1.0), 0); }), kNotArray) << name;
    }
    // The refused writes of 1.0 left the results of the last rows in place: head 0 from NAN,
    // direction 1 from 0.5, speed 0.75 and volume 3.
    EXPECT_EQ((std::vector<float>{instance->headPosition, instance->headDirection, instance->speedScale,
                                  instance->volume}),
              (std::vector<float>{0, 1, 0.75f, 3}));

    // The flags and the event maps are read only.
    instance->paused = 1;
    // The two flags always hold opposite values here and are then swapped, so a getter that reads
    // the other flag fails in at least one of the two rounds.
    instance->finished = 0;
    EXPECT_EQ(Real(Get(instance, "paused")), 1);
    EXPECT_EQ(Real(Get(instance, "finished")), 0);
    instance->paused = 0;
    instance->finished = 1;
    EXPECT_EQ(Real(Get(instance, "paused")), 0);
    EXPECT_EQ(Real(Get(instance, "finished")), 1);
    // These two properties read global map handles, not fields of the instance. The different
    // numbers 12 and 34 tell them apart, and the saved handles go back afterwards.
    const int32_t savedAsync = g_AsyncLoadMap, savedEvent = g_EventDataMap;
    g_AsyncLoadMap = 12;
    g_EventDataMap = 34;
    EXPECT_EQ(Real(Get(instance, "async_load")), 12);
    EXPECT_EQ(Real(Get(instance, "event_data")), 34);
    g_AsyncLoadMap = savedAsync;
    g_EventDataMap = savedEvent;
    for (const char* name : {"paused", "finished", "async_load", "event_data", "elementID", "sequence"})
        EXPECT_EQ(testsupport::ErrorOf([&] { Get(instance, name, 0); }), kNotArray) << name;
    // This list differs from the one above: activeTracks is an array property, so it is missing
    // where an index must be refused, and sequence can be written, so it is missing here.
    for (const char* name : {"paused", "finished", "activeTracks", "elementID", "async_load", "event_data"})
        EXPECT_EQ(testsupport::ErrorOf([&] { Set(instance, name, RValue(1.0)); }), "Unable to set property") << name;
    // Raised errors reach the caller only; neither they nor the corrected values print a line.
    EXPECT_EQ(console.Text(), "");
}

TEST_F(InstanceViews, AnInstanceTakesOnlyAnExistingSequenceAndSaysSo) {
    // Takes index 0, with the next two at 1 and 2. No pointer is kept because the last row reaches
    // it by number.
    SequenceTables_CreateSequence();
    CSequence* second = SequenceTables_CreateSequence();
    CSequence* third = SequenceTables_CreateSequence();
    CSequenceInstance* instance = SequenceInstances_Add();
    // An instance that was never given a sequence reads as -1.
    EXPECT_EQ(Real(Get(instance, "sequence")), -1);
    // Stored directly, past the setter's check. With no sequence at 7 the getter gives back the
    // bare number, while an existing sequence reads back as its object, as checked at the end.
    instance->sequenceIndex = 7;
    EXPECT_EQ(Real(Get(instance, "sequence")), 7);
    // An object of the sequence system that is not a sequence, needed for the row that checks the
    // kind of the object and not just its presence.
    CSequenceBaseTrack* track = SequenceTrack_Create(SEQ_TRACK_GROUP);
    struct Row {
        RValue value;
        std::string line;
        int32_t index;
    };
    // The rows run in order on one instance, so the index of a refused row is the one left by the
    // row before. After sequence 2 is set, the four refusals all keep 2. The number 3 lies just
    // past the last of three sequences, and -1 is refused although an unset instance reads as -1.
    const Row rows[] = {
        {RValue(1.0), "setting sequence ID 1!!!\n", 1},
        {Object(third), "setting sequence ID 2!!!\n", 2},
        {Object(nullptr), "sequence property - invalid sequence specified\n", 2},
        {Object(track), "sequence property - specified object is not a sequence\n", 2},
        {RValue(3.0), "sequence property - specified sequence does not exist\n", 2},
        {RValue(-1.0), "sequence property - specified sequence does not exist\n", 2},
        {RValue(0.0), "setting sequence ID 0!!!\n", 0},
    };
    for (const Row& r : rows) {
        Set(instance, "sequence", r.value);
        // The captured text is taken anew in each round, so a row is compared with its own line
        // alone.
        EXPECT_EQ(console.Take(), r.line);
        EXPECT_EQ(instance->sequenceIndex, r.index) << r.line;
    }
    Set(instance, "sequence", Object(second));
    EXPECT_EQ(Get(instance, "sequence").obj, second);
    // Sequence 0 exists and would be accepted without an index, so the index alone causes this
    // refusal, and the instance stays on sequence 1.
    EXPECT_EQ(testsupport::ErrorOf([&] { Set(instance, "sequence", RValue(0.0), 0); }), kNotArray);
    EXPECT_EQ(instance->sequenceIndex, 1);
    // TearDown clears instances, sequences and curves but not a loose track, so the test destroys
    // it itself.
    SequenceObject_Destroy(track);
}

// The element playing an instance: the cached one while it still plays it, else the first found
// walking the layers in order; none gives -1.
TEST_F(InstanceViews, AnInstanceFindsTheElementThatPlaysIt) {
    // The instance outlives the block with the world below and is removed in TearDown.
    CSequenceInstance* instance = SequenceInstances_Add();
    CRoom* savedRoom = g_CurrentRoom;
    g_CurrentRoom = nullptr;
    // A leftover cached id. With no current room there is nothing to search, so the read gives -1
    // and also resets the cache.
    instance->elementId = 3;
    EXPECT_EQ(Real(Get(instance, "elementID")), -1);
    EXPECT_EQ(instance->elementId, -1);
    g_CurrentRoom = savedRoom;
    {
        testsupport::BareWorld world;
        world.Enter();
        RoomLayerState* state = &g_CurrentRoom->layers;
        RoomLayer* front = Layer_Create(state, 0, "Front");
        RoomLayer* back = Layer_Create(state, 10, "Back");
        // Puts a sequence element on a layer. The instance id is set before the element is added,
        // so it never sits in the layer with an id left from elsewhere.
        auto element = [&](RoomLayer* layer, int32_t instanceId) {
            auto* e = static_cast<SequenceElement*>(LayerPool_TakeElement(ELEM_SEQUENCE));
            e->instanceId = instanceId;
            Layer_AddElement(state, layer, e, false);
            return e;
        };
        // A decoy on the first layer that plays another instance: the walk must compare ids and
        // not stop at the first sequence element it meets.
        element(front, instance->instanceIndex + 1000);
        // The only match so far sits on the second layer. The read finds it by walking and stores
        // its id in the instance.
        SequenceElement* later = element(back, instance->instanceIndex);
        EXPECT_EQ(Real(Get(instance, "elementID")), later->id);
        EXPECT_EQ(instance->elementId, later->id);
        // A second match that a fresh walk would meet first. Reading still gives the later one,
        // which proves that the cache is tried before the walk.
        SequenceElement* earlier = element(front, instance->instanceIndex);
        EXPECT_EQ(Real(Get(instance, "elementID")), later->id);  // the cached one still plays it
        // The cached element no longer matches, so the next read has to walk again and now finds
        // the one on the front layer.
        later->instanceId = -7;
        EXPECT_EQ(Real(Get(instance, "elementID")), earlier->id);
        EXPECT_EQ(instance->elementId, earlier->id);
        // With no match left the cache is emptied as well, so it does not keep naming an element
        // that plays something else.
        earlier->instanceId = -7;
        EXPECT_EQ(Real(Get(instance, "elementID")), -1);
        EXPECT_EQ(instance->elementId, -1);
        // Layers and their elements are freed while the world that owns the room still exists.
        Layer_FreeRoomLayers(state);
    }
    g_CurrentRoom = savedRoom;
}

TEST_F(InstanceViews, NodeFieldsReadBackAndFlagWhatTheyOverride) {
    // A pointer to the member lets one loop compare what the property wrote with the field itself,
    // so a getter and a setter that share the same wrong field are still caught.
    struct Row {
        const char* property;
        float TrackEvalValues::*field;
        uint8_t overrides;
        bool transform;
    };
    // Four properties mark an override with a bit each: xorigin 1, yorigin 2, imagespeed 4 and
    // imageindex 8. The others leave the byte at 0.
    const Row rows[] = {
        {"posx", &TrackEvalValues::posx, 0, true},         {"posy", &TrackEvalValues::posy, 0, true},
        {"rotation", &TrackEvalValues::rotation, 0, true}, {"scalex", &TrackEvalValues::scalex, 0, true},
        {"scaley", &TrackEvalValues::scaley, 0, true},     {"xorigin", &TrackEvalValues::xorigin, 1, true},
        {"yorigin", &TrackEvalValues::yorigin, 2, true},   {"gain", &TrackEvalValues::gain, 0, false},
        {"pitch", &TrackEvalValues::pitch, 0, false},      {"falloff", &TrackEvalValues::falloff, 0, false},
        {"imageindex", &TrackEvalValues::imageIndex, 8, false},
        {"imagespeed", &TrackEvalValues::imageSpeed, 4, false},
    };
    // Each on a node of its own: its field, its override bit, and a rebuilt matrix for the
    // placement fields only (a new node's matrix is all zeros).
    for (const Row& r : rows) {
        auto* node = new TrackEvalNode();
        Set(node, r.property, RValue(2.5));
        EXPECT_EQ(node->values.*r.field, 2.5f) << r.property;
        EXPECT_EQ(Real(Get(node, r.property)), 2.5) << r.property;
        EXPECT_EQ(node->values.overrides, r.overrides) << r.property;
        // Plain field writes leave the applied mask alone, unlike writes to the matrix or to a
        // text spacing.
        EXPECT_EQ(node->values.appliedMask, 0u) << r.property;
        EXPECT_EQ(node->values.matrix[15], r.transform ? 1.0f : 0.0f) << r.property;
        EXPECT_EQ(testsupport::ErrorOf([&] { Get(node, r.property, 0); }), kNotArray);
        EXPECT_EQ(testsupport::ErrorOf([&] { Set(node, r.property, RValue(9.0), 0); }), kNotArray);
        EXPECT_EQ(node->values.*r.field, 2.5f) << r.property;
        SequenceObject_Destroy(node);
    }
    // All on one node, each value its own.
    auto* node = new TrackEvalNode();
    // The twelve properties get the values 1 to 12 and are read back only after the last write, so
    // a setter that spills into a neighbour's field shows up.
    float value = 1;
    for (const Row& r : rows) Set(node, r.property, RValue(value++));
    value = 1;
    for (const Row& r : rows) EXPECT_EQ(Real(Get(node, r.property)), value++) << r.property;
    // All four override bits together: 1 + 2 + 4 + 8.
    EXPECT_EQ(node->values.overrides, 15);
    SequenceObject_Destroy(node);

    // The matrix maps a point at the origin to the position, scaled then turned (row vectors).
    node = new TrackEvalNode();
    const std::pair<const char*, double> placement[] = {{"posx", 3},     {"posy", 4},    {"scalex", 2},
                                                        {"scaley", 5},   {"rotation", 90}, {"xorigin", 1},
                                                        {"yorigin", -2}};
    // Each of these writes rebuilds the matrix from the stored fields, so after the last one it
    // reflects all seven values.
    for (const auto& [name, v] : placement) Set(node, name, RValue(v));
    const float* m = node->values.matrix;
    // Multiplies the row vector (x, y, 0, 1) by the matrix, so the offset is in entries 12 and 13.
    auto map = [&](float x, float y) {
        return std::vector<float>{x * m[0] + y * m[4] + m[12], x * m[1] + y * m[5] + m[13]};
    };
    // The origin (1, -2) lands on the position (3, 4). One step along x is scaled to 2 and turned
    // by 90 degrees to (0, -2), giving (3, 2). One step along y is scaled to 5 and turned to (5,
    // 0), giving (8, 4). Turning before scaling would swap the two lengths.
    const struct {
        float x, y, wantX, wantY;
    } points[] = {{1, -2, 3, 4}, {2, -2, 3, 2}, {1, -1, 8, 4}};
    for (const auto& p : points) {
        const std::vector<float> got = map(p.x, p.y);
        // A tolerance is needed because the cosine of 90 degrees does not come out as exactly zero
        // in floating point.
        EXPECT_NEAR(got[0], p.wantX, 1e-4) << p.x << "," << p.y;
        EXPECT_NEAR(got[1], p.wantY, 1e-4) << p.x << "," << p.y;
    }
    SequenceObject_Destroy(node);
}

TEST_F(InstanceViews, NodeMatrixAndColoursAsArraysAndElements) {
    auto* node = new TrackEvalNode();
    // Sixteen different entries, so a transposed or shifted read cannot pass.
    for (int i = 0; i < 16; ++i) node->values.matrix[i] = static_cast<float>(i) + 0.5f;
    std::vector<double> entries;
    for (int i = 0; i < 16; ++i) entries.push_back(i + 0.5);
    EXPECT_EQ(RealsOf(Get(node, "matrix")), entries);
    EXPECT_EQ(Real(Get(node, "matrix", 15)), 15.5);
    EXPECT_EQ(Real(Get(node, "matrix", 0)), 0.5);
    // The two indices just outside the range. Here -1 is an index like any other and is reported
    // as such; it does not mean that no index was given. The read and write messages differ only
    // in their first letter.
    for (int32_t bad : {-1, 16}) {
        EXPECT_EQ(testsupport::ErrorOf([&] { Get(node, "matrix", bad); }),
                  "trying to access index " + std::to_string(bad) + " from an array with 16 elements");
        EXPECT_EQ(testsupport::ErrorOf([&] { Set(node, "matrix", RValue(1.0), bad); }),
                  "Trying to access index " + std::to_string(bad) + " from an array with 16 elements");
    }
    // Neither a number nor an array that is too short can replace the whole matrix, and the checks
    // below show that none of the three given values was copied.
    for (const RValue& bad : {RValue(1.0), Reals({1, 2, 3})})
        EXPECT_EQ(testsupport::ErrorOf([&] { Set(node, "matrix", bad); }), "Invalid array passed to matrix property");
    EXPECT_EQ(node->values.appliedMask, 0u);
    EXPECT_EQ(RealsOf(Get(node, "matrix")), entries);
    // Writing one entry leaves its neighbour at 2.5 but marks the transform as applied, just as
    // replacing the whole matrix does.
    Set(node, "matrix", RValue(-7.0), 3);
    EXPECT_EQ(node->values.matrix[3], -7.0f);
    EXPECT_EQ(node->values.matrix[2], 2.5f);
    EXPECT_EQ(node->values.appliedMask, 0xC100u);  // rotation, position and scale applied
    // Reset so that the write of the whole array has to set the bits again by itself.
    node->values.appliedMask = 0;
    RValue whole;
    Array_Create(&whole, 16);
    for (int i = 0; i < 16; ++i) whole.arr->elements[i] = 100.0 + i;
    Set(node, "matrix", whole);
    EXPECT_EQ(node->values.matrix[0], 100.0f);
    EXPECT_EQ(node->values.matrix[15], 115.0f);
    EXPECT_EQ(node->values.appliedMask, 0xC100u);

    struct Colour {
        const char* name;
        bool add;
    };
    // Both spellings of each name must reach the same four floats, so every check below runs once
    // per spelling.
    for (const Colour& c : {Colour{"colormultiply", false}, Colour{"colourmultiply", false}, Colour{"coloradd", true},
                            Colour{"colouradd", true}}) {
        SCOPED_TRACE(c.name);
        node->values.appliedMask = 0;
        float* stored = c.add ? node->values.colorAdd : node->values.colorMultiply;
        float* other = c.add ? node->values.colorMultiply : node->values.colorAdd;
        // Eighths are exact in binary, so the floats compare equal to the doubles read back.
        const float r = 0.125f, g = 0.25f, b = 0.375f, a = 0.5f;
        stored[0] = r, stored[1] = g, stored[2] = b, stored[3] = a;
        // The colour that is not being written gets a value used nowhere else; the last check of
        // the loop shows that no write reached it.
        other[0] = other[1] = other[2] = other[3] = 0.875f;
        // Scripts see alpha first, while the node stores red, green, blue, alpha. Script index 0
        // is therefore stored[3], and index i from 1 to 3 is stored[i - 1].
        EXPECT_EQ(RealsOf(Get(node, c.name)), (std::vector<double>{a, r, g, b}));
        const double script[4] = {a, r, g, b};
        for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(Real(Get(node, c.name, i)), script[i]);
        for (int32_t bad : {-1, 4}) {
            EXPECT_EQ(testsupport::ErrorOf([&] { Get(node, c.name, bad); }),
                      "trying to access index " + std::to_string(bad) + " from an array with 4 elements");
            EXPECT_EQ(testsupport::ErrorOf([&] { Set(node, c.name, RValue(1.0), bad); }),
                      "Trying to access index " + std::to_string(bad) + " from an array with 4 elements");
        }
        // One component: script index 2 is green; the applied mask stays as it was.
        Set(node, c.name, RValue(0.75), 2);
        EXPECT_EQ((std::vector<float>{stored[0], stored[1], stored[2], stored[3]}),
                  (std::vector<float>{r, 0.75f, b, a}));
        // This differs from the matrix, where writing a single entry already sets the applied
        // bits.
        EXPECT_EQ(node->values.appliedMask, 0u);
        // The message uses one fixed spelling, whichever name the script wrote.
        const std::string invalid = std::string("Invalid array passed to ") + (c.add ? "colorAdd" : "colorMultiply") +
                                    " property";
        EXPECT_EQ(testsupport::ErrorOf([&] { Set(node, c.name, Reals({1, 1, 1})); }), invalid);
        EXPECT_EQ(node->values.appliedMask, 0u);
        // Alpha 0.5, red 1, green 0, blue 0.25 in script order end up stored as 1, 0, 0.25, 0.5.
        Set(node, c.name, Reals({0.5, 1, 0, 0.25}));
        EXPECT_EQ((std::vector<float>{stored[0], stored[1], stored[2], stored[3]}),
                  (std::vector<float>{1, 0, 0.25f, 0.5f}));
        // Only a write of the whole colour marks it as applied: bit 9 for the added colour, bit 10
        // for the multiplied one.
        EXPECT_EQ(node->values.appliedMask, c.add ? 1u << 9 : 1u << 10);
        // A number is a word of alpha, red, green and blue from the top byte down.
        Set(node, c.name, RValue(static_cast<double>(0x7F402010)));
        EXPECT_EQ((std::vector<float>{stored[0], stored[1], stored[2], stored[3]}),
                  (std::vector<float>{0x40 / 255.0f, 0x20 / 255.0f, 0x10 / 255.0f, 0x7F / 255.0f}));
        EXPECT_EQ((std::vector<float>{other[0], other[1], other[2], other[3]}),
                  (std::vector<float>{0.875f, 0.875f, 0.875f, 0.875f}));
    }
    SequenceObject_Destroy(node);
}

// A refused access changes nothing and reads nothing, also where the error does not unwind (a
// debugger's watch evaluation): the node's and the instance's bytes stay as they were, a read
// gives undefined.
TEST_F(InstanceViews, RefusedAccessesLeaveNodesAndInstancesAsTheyWere) {
    CSequenceInstance* instance = SequenceInstances_Add();
    auto* node = new TrackEvalNode();
    auto* child = new TrackEvalNode();
    // With this link the node lists one active track and the child none, which the range messages
    // in the cases count on.
    node->firstChild = child;
    child->parent = node;
    instance->firstNode = node;
    for (int i = 0; i < 16; ++i) node->values.matrix[i] = static_cast<float>(i);
    instance->headPosition = 3;
    instance->volume = 0.5f;
    // Returned by the write cases, so that reads and writes fit the same function type and can
    // share one loop.
    RValue undefined;
    undefined.kind = KIND_UNDEFINED;
    auto read = [](VXObjectBase* o, const char* name, int32_t index) {
        return [=] { return Get(o, name, index); };
    };
    // The value is captured by copy, so a case can still be run after the temporary it was made
    // from is gone.
    auto write = [undefined](VXObjectBase* o, const char* name, RValue v, int32_t index) {
        return [=] {
            Set(o, name, v, index);
            return undefined;
        };
    };
    struct Case {
        std::function<RValue()> access;
        std::string message;
    };
    const std::string range16 = " from an array with 16 elements", range4 = " from an array with 4 elements";
    // Each case would succeed or be harmless with a proper index or value, so the message names
    // the one thing that is wrong with it.
    std::vector<Case> cases = {
        {read(instance, "activeTracks", 1), "trying to access index 1 from an array with 1 elements"},
        {read(instance, "activeTracks", -1), "trying to access index -1 from an array with 1 elements"},
        {read(node, "activeTracks", 1), "trying to access index 1 from an array with 1 elements"},
        {read(child, "activeTracks", 0), "trying to access index 0 from an array with 0 elements"},
        {read(instance, "headPosition", 0), kNotArray},
        {write(instance, "headPosition", RValue(9.0), 0), kNotArray},
        {write(instance, "volume", RValue(0.0), 1), kNotArray},
        {write(instance, "speedScale", RValue(2.0), 0), kNotArray},
        {write(instance, "sequence", RValue(0.0), 0), kNotArray},
        {read(node, "posx", 0), kNotArray},
        {write(node, "posx", RValue(4.0), 0), kNotArray},
        {write(node, "matrix", Reals({1, 2, 3}), ARRAY_INDEX_NONE), "Invalid array passed to matrix property"},
        {write(node, "matrix", RValue(1.0), ARRAY_INDEX_NONE), "Invalid array passed to matrix property"},
    };
    for (int32_t bad : {-1, 16}) {
        cases.push_back({read(node, "matrix", bad), "trying to access index " + std::to_string(bad) + range16});
        cases.push_back(
            {write(node, "matrix", RValue(99.0), bad), "Trying to access index " + std::to_string(bad) + range16});
    }
    for (const char* name : {"colormultiply", "colouradd"}) {
        const std::string whole = std::string("Invalid array passed to ") +
                                  (std::string(name) == "colouradd" ? "colorAdd" : "colorMultiply") + " property";
        cases.push_back({write(node, name, Reals({1, 1, 1}), ARRAY_INDEX_NONE), whole});
        for (int32_t bad : {-1, 4}) {
            cases.push_back({read(node, name, bad), "trying to access index " + std::to_string(bad) + range4});
            cases.push_back(
                {write(node, name, RValue(0.25), bad), "Trying to access index " + std::to_string(bad) + range4});
        }
    }
    // The first access through a view may change the object itself, so one of each is done now;
    // otherwise the byte comparison would report that set-up as a change made by a refused access.
    EXPECT_EQ(Real(Get(instance, "headPosition")), 3);  // each class set up before the bytes are taken
    EXPECT_EQ(Real(Get(node, "posx")), 0);
    EXPECT_EQ(Real(Get(child, "posx")), 0);
    // Whole objects are compared, padding included. That works because each object is compared
    // with an earlier image of itself, and it also covers fields that no property shows.
    std::vector<unsigned char> nodeBytes(sizeof(TrackEvalNode)), instanceBytes(sizeof(CSequenceInstance));
    std::memcpy(nodeBytes.data(), static_cast<void*>(node), nodeBytes.size());
    std::memcpy(instanceBytes.data(), static_cast<void*>(instance), instanceBytes.size());
    auto unchanged = [&] {
        return std::memcmp(nodeBytes.data(), static_cast<void*>(node), nodeBytes.size()) == 0 &&
               std::memcmp(instanceBytes.data(), static_cast<void*>(instance), instanceBytes.size()) == 0;
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE("case " + std::to_string(i) + ": " + cases[i].message);
        // First run: the error unwinds out of the access, so only the message and the untouched
        // bytes can be checked.
        EXPECT_EQ(testsupport::ErrorOf([&] { cases[i].access(); }), cases[i].message);
        EXPECT_TRUE(unchanged());
        RValue got;
        // Second run of the same access, now with an error that stays pending: the access returns
        // normally, and its result must be undefined rather than a stale or partly read value.
        EXPECT_TRUE(testsupport::PendingErrorOf([&] { got = cases[i].access(); }));
        EXPECT_EQ(got.Kind(), static_cast<uint32_t>(KIND_UNDEFINED));
        EXPECT_TRUE(unchanged());
    }
    EXPECT_EQ(console.Text(), "");
    // The instance lives on until TearDown, so it must let go of the nodes before they are
    // destroyed, and the nodes must let go of each other.
    instance->firstNode = nullptr;
    node->firstChild = child->parent = nullptr;
    for (TrackEvalNode* n : {node, child}) SequenceObject_Destroy(n);
}

TEST_F(InstanceViews, NodeKindValuesShowOnTheirOwnTrackKindOnly) {
    // What each property must read on a node of the given track kind. The instance id falls back
    // to -4 and the other four to -1.
    struct Kind {
        int32_t type;  // 0: a node without a track
        double sprite, emitter, sound, instance, sequence;
    };
    const Kind kinds[] = {
        {SEQ_TRACK_GRAPHIC, 5, -1, -1, -4, -1},  {SEQ_TRACK_AUDIO, -1, 6, 7, -4, -1},
        {SEQ_TRACK_INSTANCE, -1, -1, -1, 8, -1}, {SEQ_TRACK_SEQUENCE, -1, -1, -1, -4, 9},
        {SEQ_TRACK_TEXT, -1, -1, -1, -4, -1},    {0, -1, -1, -1, -4, -1},
    };
    CSequence* nested = SequenceTables_CreateSequence();
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.type);
        auto* node = new TrackEvalNode();
        CSequenceBaseTrack* track = k.type ? SequenceTrack_Create(k.type) : nullptr;
        node->track = track;
        node->sequence = nested;
        // All five values are set on every node, whatever its track, so a getter that ignores the
        // track kind would show a number that belongs to another kind.
        node->values.spriteIndex = 5;
        node->values.emitterIndex = 6;
        node->values.soundIndex = 7;
        node->values.instanceId = 8;
        node->values.sequenceId = 9;
        EXPECT_EQ((std::vector<double>{Real(Get(node, "spriteIndex")), Real(Get(node, "emitterIndex")),
                                       Real(Get(node, "soundIndex")), Real(Get(node, "instanceID")),
                                       Real(Get(node, "sequenceID"))}),
                  (std::vector<double>{k.sprite, k.emitter, k.sound, k.instance, k.sequence}));
        // The nested sequence is set on every node too, but it reads back as an object only under
        // a sequence track.
        if (k.type == SEQ_TRACK_SEQUENCE) EXPECT_EQ(Get(node, "sequence").obj, nested);
        else EXPECT_EQ(Real(Get(node, "sequence")), -1);
        if (track) EXPECT_EQ(Get(node, "track").obj, track);
        else EXPECT_EQ(Real(Get(node, "track")), -1);
        for (const char* name : {"spriteIndex", "emitterIndex", "soundIndex", "instanceID", "sequenceID", "sequence",
                                 "track", "parent"}) {
            EXPECT_EQ(testsupport::ErrorOf([&] { Get(node, name, 0); }), kNotArray) << name;
            // Reading these works on each kind of node, but writing is refused on all of them,
            // including on the kind the value belongs to.
            EXPECT_EQ(testsupport::ErrorOf([&] { Set(node, name, RValue(1.0)); }), "Unable to set property") << name;
        }
        // The node goes first, because it still points at the track.
        SequenceObject_Destroy(node);
        if (track) SequenceObject_Destroy(track);
    }
    auto* plain = new TrackEvalNode();
    plain->track = nullptr;
    plain->sequence = nullptr;
    auto* seqTrack = SequenceTrack_Create(SEQ_TRACK_SEQUENCE);
    plain->track = seqTrack;
    // The track kind alone is not enough: with no sequence behind the node the property gives -1
    // instead of a null object.
    EXPECT_EQ(Real(Get(plain, "sequence")), -1);  // a sequence track's node playing nothing
    SequenceObject_Destroy(plain);
    SequenceObject_Destroy(seqTrack);
}

TEST_F(InstanceViews, TextNodeSpacingsAreWrittenOnTextTracksOnly) {
    // The bit is the position in the applied mask that a write sets. Both frame sizes share bit
    // 20, since width and height count as applied together.
    struct Row {
        const char* property;
        float TrackEvalValues::*field;
        uint32_t bit;
    };
    const Row rows[] = {{"frameSizeX", &TrackEvalValues::frameSizeX, 20},
                        {"frameSizeY", &TrackEvalValues::frameSizeY, 20},
                        {"characterSpacing", &TrackEvalValues::characterSpacing, 21},
                        {"lineSpacing", &TrackEvalValues::lineSpacing, 22},
                        {"paragraphSpacing", &TrackEvalValues::paragraphSpacing, 23}};
    // Both tracks are shared by all the nodes of this test, so they are destroyed only after the
    // last node.
    CSequenceBaseTrack* text = SequenceTrack_Create(SEQ_TRACK_TEXT);
    CSequenceBaseTrack* graphic = SequenceTrack_Create(SEQ_TRACK_GRAPHIC);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.property);
        auto* node = new TrackEvalNode();
        node->track = text;
        Set(node, r.property, RValue(3.5));
        EXPECT_EQ(node->values.*r.field, 3.5f);
        EXPECT_EQ(Real(Get(node, r.property)), 3.5);
        // Exactly one bit is set; for lineSpacing that is 1 << 22, or 0x400000.
        EXPECT_EQ(node->values.appliedMask, 1u << r.bit);
        EXPECT_EQ(testsupport::ErrorOf([&] { Get(node, r.property, 0); }), kNotArray);
        EXPECT_EQ(testsupport::ErrorOf([&] { Set(node, r.property, RValue(1.0), 0); }), kNotArray);
        EXPECT_EQ(node->values.*r.field, 3.5f);
        // The same node now belongs to a graphic track. The stored 3.5 is still there, but reading
        // gives -1, and a write is dropped without an error, a changed field or a new bit.
        node->track = graphic;
        EXPECT_EQ(Real(Get(node, r.property)), -1);
        Set(node, r.property, RValue(6.0));
        EXPECT_EQ(node->values.*r.field, 3.5f);
        EXPECT_EQ(node->values.appliedMask, 1u << r.bit);
        SequenceObject_Destroy(node);
    }
    auto* node = new TrackEvalNode();
    node->track = text;
    float value = 1;
    // Values 1 to 5 on one node, read back after the last write, keep apart the two frame sizes
    // that the shared bit cannot tell apart.
    for (const Row& r : rows) Set(node, r.property, RValue(value++));
    value = 1;
    for (const Row& r : rows) EXPECT_EQ(Real(Get(node, r.property)), value++) << r.property;
    SequenceObject_Destroy(node);
    SequenceObject_Destroy(text);
    SequenceObject_Destroy(graphic);
    EXPECT_EQ(console.Text(), "");
}

TEST_F(InstanceViews, ActiveTracksListTheNodesInOrder) {
    CSequenceInstance* instance = SequenceInstances_Add();
    auto* top = new TrackEvalNode();
    auto* second = new TrackEvalNode();
    auto* childA = new TrackEvalNode();
    auto* childB = new TrackEvalNode();
    // Two levels: top and second are siblings under the instance, childA and childB siblings under
    // top. Links are set by hand, so each parent pointer has to be filled in as well.
    top->next = second;
    top->firstChild = childA;
    childA->next = childB;
    childA->parent = childB->parent = top;
    // The instance has no first node yet, so the list is empty and even index 0 is out of range.
    EXPECT_TRUE(ObjectsOf(Get(instance, "activeTracks")).empty());
    EXPECT_EQ(testsupport::ErrorOf([&] { Get(instance, "activeTracks", 0); }),
              "trying to access index 0 from an array with 0 elements");
    instance->firstNode = top;
    struct Holder {
        VXObjectBase* holder;
        std::vector<VXObjectBase*> nodes;
    };
    // An instance starts its list at firstNode and a node at firstChild; both then follow next.
    // Only the direct level is listed, so the children of top do not appear in the instance's
    // list.
    for (const Holder& h : {Holder{instance, {top, second}}, Holder{top, {childA, childB}}}) {
        EXPECT_EQ(ObjectsOf(Get(h.holder, "activeTracks")), h.nodes);
        EXPECT_EQ(Get(h.holder, "activeTracks", 0).obj, h.nodes[0]);
        EXPECT_EQ(Get(h.holder, "activeTracks", 1).obj, h.nodes[1]);
        for (int32_t bad : {-1, 2})
            EXPECT_EQ(testsupport::ErrorOf([&] { Get(h.holder, "activeTracks", bad); }),
                      "trying to access index " + std::to_string(bad) + " from an array with 2 elements");
    }
    EXPECT_TRUE(ObjectsOf(Get(second, "activeTracks")).empty());
    EXPECT_EQ(Get(childB, "parent").obj, top);
    // A node at the top level has no parent object to give, so it reads as -1.
    EXPECT_EQ(Real(Get(top, "parent")), -1);
    instance->firstNode = nullptr;
    for (TrackEvalNode* n : {top, second, childA, childB}) {
        // Every link is cut before a node is destroyed, so none of those still waiting in the loop
        // points at one already gone.
        n->next = n->firstChild = n->parent = nullptr;
        SequenceObject_Destroy(n);
    }
}

// layer_sequence_create places a new element of the named sequence on the named layer, at the
// given position; a layer or a sequence it cannot find is its error.
TEST_F(InstanceViews, ASequenceElementIsCreatedOnAnExistingLayerOfAnExistingSequenceOnly) {
    // Builtins stay registered for the whole process, so they are added only when no earlier test
    // has done so.
    if (!Function_Find("layer_sequence_create", nullptr)) LayerSequence_RegisterBuiltins();
    const int32_t savedTarget = g_LayerTargetRoom;
    // With -1 as the target, layer names are looked up in the current room, which is the one
    // entered below.
    g_LayerTargetRoom = -1;
    CSequence* s = SequenceTables_CreateSequence();
    s->name.Set("walk");
    // The name is set first and then published, so that the lookup by the string "walk" can find
    // the sequence.
    SequenceTables_PublishName(s);
    {
        testsupport::BareWorld world;
        world.Enter();
        RoomLayerState* state = &g_CurrentRoom->layers;
        RoomLayer* layer = Layer_Create(state, 0, "Stage");
        RValue name;
        RValue_SetString(&name, "Stage");
        RValue missing;
        RValue_SetString(&missing, "Nowhere");
        RValue byName;
        RValue_SetString(&byName, "walk");
        EXPECT_EQ(testsupport::ErrorOf([&] {
                      // The sequence number is valid here, so the unknown layer is the only reason
                      // for the error.
                      testsupport::CallBuiltin("layer_sequence_create", {missing, RValue(1.0), RValue(2.0), RValue(0.0)});
                  }),
                  "layer_sequence_create() - could not find specified layer in current room");
        // Now the layer exists but the sequence does not: 5 lies past the only sequence and -1
        // below the first index. The line break at the end is part of the message.
        for (const RValue& bad : {RValue(5.0), RValue(-1.0)})
            EXPECT_EQ(testsupport::ErrorOf([&] {
                          testsupport::CallBuiltin("layer_sequence_create", {name, RValue(1.0), RValue(2.0), bad});
                      }),
                      "layer_sequence_create() - couldn't find specified sequence\n");
        // The refused calls added no element to the layer.
        EXPECT_EQ(layer->elementCount, 0);
        // The sequence may be given by its index or by its name, and both must lead to the same
        // one.
        for (const RValue& which : {RValue(static_cast<double>(s->index)), byName}) {
            const RValue id =
                testsupport::CallBuiltin("layer_sequence_create", {name, RValue(1.5), RValue(-2.5), which});
            // The builtin returns an element id, not an object, so the element is looked up by id
            // and kind before its fields can be checked.
            auto* e = Layer_FindElementOfKind<SequenceElement>(state, RValue_ToInt32(&id), ELEM_SEQUENCE);
            ASSERT_NE(e, nullptr);
            EXPECT_EQ(e->layer, layer);
            EXPECT_EQ((std::vector<float>{e->x, e->y}), (std::vector<float>{1.5f, -2.5f}));
            EXPECT_EQ(e->sequence, s->index);
        }
        // The number of arguments is checked before any of them is used: the layer name given here
        // is a valid one.
        EXPECT_EQ(testsupport::ErrorOf([&] { testsupport::CallBuiltin("layer_sequence_create", {name}); }),
                  "layer_sequence_create() - wrong number of arguments");
        SequenceInstances_Clear();
        Layer_FreeRoomLayers(state);
    }
    g_LayerTargetRoom = savedTarget;
}

}  // namespace
}  // namespace instance_views
