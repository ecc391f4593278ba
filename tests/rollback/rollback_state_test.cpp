// Rollback states: the value encoding, the saved-frame ring and checksum, the capture of managed
// instances on a live room, the listener's saved state and events, the back ends and the diff.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>

#include <unistd.h>

#include "anim/anim_curve.h"
#include "rollback/backends.h"
#include "rollback/capture.h"
#include "rollback/listener.h"
#include "rollback/players.h"
#include "rollback/state_codec.h"
#include "rollback/sync.h"
#include "runtime/array.h"
#include "runtime/call.h"
#include "runtime/code.h"
#include "runtime/compiled.h"
#include "runtime/element.h"
#include "runtime/frame.h"
#include "runtime/function_table.h"
#include "runtime/random.h"
#include "runtime/method.h"
#include "runtime/shared_string.h"
#include "runtime/variable_access.h"
#include "stdlib/builtins_method.h"
#include "runtime/zsc.h"
#include "support/capture_console.h"
#include "support/live_room.h"
#include "support/script_errors.h"
#include "world/commands.h"
#include "world/object_lists.h"
#include "world/step.h"
#include "world/room_layers.h"
#include "assets/sprite.h"
#include "world/commands.h"
#include "world/instance.h"

namespace {
std::vector<int32_t> g_rollbackEventsSeen;
std::string g_createSeen;
std::string g_preCreateSeen;
}  // namespace

ZSC_EVENT(rb_obj, Step, 0) {}
ZSC_EVENT(rb_obj, Other, 78) { g_rollbackEventsSeen.push_back(Rollback_Session().lastEventId); }
// Records what the session set on a player object before its Create event.
ZSC_EVENT(rb_obj, Create, 0) {
    auto* self = static_cast<CInstance*>(self_ptr);
    auto text = [&](const char* name) {
        const RValue* v = self->FindMemberByName(name);
        if (!v) return std::string("-");
        if (v->Kind() == KIND_STRING) return std::string(v->str->TextOrEmpty());
        return std::to_string(static_cast<int64_t>(RValue_ToReal(v)));
    };
    g_createSeen = text("player_name") + "|" + text("player_id") + "|" + text("player_local") + "|" +
                   text("player_type") + "|" + text("player_avatar_sprite");
}

// Counts Destroy events by the instance's x.
std::vector<float> g_destroyedAt;
ZSC_EVENT(rb_obj, Destroy, 0) { g_destroyedAt.push_back(static_cast<CInstance*>(self_ptr)->x); }

// Records the player's name as its object's PreCreate event sees it.
ZSC_EVENT(rb_obj, PreCreate, 0) {
    const RValue* v = static_cast<CInstance*>(self_ptr)->FindMemberByName("player_name");
    g_preCreateSeen = v && v->Kind() == KIND_STRING ? v->str->TextOrEmpty() : "-";
}

namespace {

const char* const kCode[] = {"zsc_Object_rb_obj_Step_0", "zsc_Object_rb_obj_Other_78", "zsc_Object_rb_obj_Create_0",
                             "zsc_Object_rb_obj_PreCreate_0", "zsc_Object_rb_obj_Destroy_0"};

class RollbackState : public ::testing::Test {
protected:
    void SetUp() override {
        previous = g_DebugConsole;
        g_DebugConsole = &console;
        object = Object_Add();
        Object_Find(object)->flags |= OBJECT_FLAG_MANAGED;
        plain = Object_Add();
        Rollback_Session() = RollbackSessionState{};
        Rollback_Session().inputSize = 2;
        Rollback_MakeInputBuffers(1);
    }
    void TearDown() override {
        Rollback_SetManagedMode(false);
        Rollback_SetCurrentFrame(-1);
        Rollback_Session() = RollbackSessionState{};
        g_DebugConsole = previous;
    }
    std::vector<uint8_t> Save() {
        uint8_t *state = nullptr, *ids = nullptr;
        int32_t size = 0, idSize = 0;
        EXPECT_TRUE(Rollback::Listener().SaveState(&state, &size, &ids, &idSize));
        std::vector<uint8_t> out(state, state + size);
        lastIds.assign(ids, ids + idSize);
        Rollback::Listener().FreeBuffer(state);
        Rollback::Listener().FreeBuffer(ids);
        return out;
    }
    bool Load(const std::vector<uint8_t>& state, bool withIds = true) {
        return Rollback::Listener().LoadState(state.data(), static_cast<int32_t>(state.size()),
                                              withIds ? lastIds.data() : nullptr,
                                              withIds ? static_cast<int32_t>(lastIds.size()) : 0);
    }
    RValue* Var(CInstance* i, const char* name) { return i->GetMemberRefByName(name); }

    testsupport::VariableTablesScope tables;
    testsupport::LiveRoom live{kCode};
    testsupport::CaptureConsole console;
    tagIConsole* previous = nullptr;
    int32_t object = 0;
    int32_t plain = 0;
    std::vector<uint8_t> lastIds;
};

// Repeats a pattern of bytes to a length.
std::vector<uint8_t> Repeated(std::vector<uint8_t> pattern, size_t length) {
    std::vector<uint8_t> out(length);
    for (size_t i = 0; i < length; ++i) out[i] = pattern[i % pattern.size()];
    return out;
}

TEST(RollbackChecksum, KnownBuffers) {
    const struct {
        std::vector<uint8_t> bytes;
        uint32_t expected;
    } cases[] = {{{}, 0xFFFFFFFFu},
                 {{0x01, 0x00}, 0x00010001u},
                 {{0xFF}, 0x00FF00FFu},
                 {{0xFF, 0xFF}, 0xFFFEFFFEu},
                 {{'a', 'b', 'c'}, 0xC52562C4u},
                 // Past one block of 360 words: the largest words take the second sum past 2^31
                 // (it wraps), the smallest far below zero, with an odd byte at the end.
                 {Repeated({0xFF, 0x7F}, 1442), 0x839F7E97u},
                 {Repeated({0x00, 0x80}, 1443), 0x02397E97u}};
    for (const auto& c : cases) EXPECT_EQ(Rollback_StateChecksum(c.bytes.data(), c.bytes.size()), c.expected);
}

TEST(RollbackLog, EnvironmentSwitch) {
    const struct {
        const char* value;
        bool on;
    } cases[] = {{"TRUE", true}, {"tRuE", true}, {"1", true}, {"7abc", true},
                 {"0", false},   {"false", false}, {"yes", false}, {"", false}};
    for (const auto& c : cases) {
        setenv("zanther_rb_switch", c.value, 1);
        EXPECT_EQ(Rollback_EnvFlag("zanther_rb_switch"), c.on) << c.value;
    }
    // A value of 1024 characters or more is ignored.
    for (size_t length : {1023u, 1024u}) {
        const std::string value = "1" + std::string(length - 1, ' ');
        setenv("zanther_rb_switch", value.c_str(), 1);
        EXPECT_EQ(Rollback_EnvFlag("zanther_rb_switch"), length < 1024) << length;
    }
    unsetenv("zanther_rb_switch");
    EXPECT_FALSE(Rollback_EnvFlag("zanther_rb_switch"));
}

TEST(RollbackLog, SaveLinesGoToStandardOutputAfterTheElapsedTime) {
    setenv("zanther_rollback_log", "1", 1);
    unsetenv("zanther_rollback_log_file");
    Rollback_ResetLogForTests();
    testing::internal::CaptureStdout();
    Rollback_Log("=== Saved frame info %d (size: %d  checksum: %08x).\n", 3, 90, 0xABu);
    const std::string out = testing::internal::GetCapturedStdout();
    unsetenv("zanther_rollback_log");
    Rollback_ResetLogForTests();
    EXPECT_TRUE(out.find("0.00") == 0) << out;
    EXPECT_NE(out.find(" : === Saved frame info 3 (size: 90  checksum: 000000ab).\n"), std::string::npos) << out;
}

// The log starts when its first line is written: that line's elapsed time is seconds, a point and
// three digits of milliseconds, and the next line's is no less. With the log off nothing is written,
// and the file switch alone makes no file.
TEST(RollbackLog, TheElapsedTimeCountsFromTheFirstLineAndTheLogOffWritesNothing) {
    const std::filesystem::path home = std::filesystem::current_path();
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("zanther_rblog_off_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    std::filesystem::current_path(folder);
    unsetenv("zanther_rollback_log");
    setenv("zanther_rollback_log_file", "1", 1);
    Rollback_ResetLogForTests();
    testing::internal::CaptureStdout();
    Rollback_Log("not written %d\n", 1);
    const std::string off = testing::internal::GetCapturedStdout();
    const bool madeFile = !std::filesystem::is_empty(folder);
    unsetenv("zanther_rollback_log_file");
    setenv("zanther_rollback_log", "1", 1);
    Rollback_ResetLogForTests();
    testing::internal::CaptureStdout();
    Rollback_Log("first\n");
    Rollback_Log("second\n");
    const std::string on = testing::internal::GetCapturedStdout();
    unsetenv("zanther_rollback_log");
    Rollback_ResetLogForTests();
    std::filesystem::current_path(home);
    std::filesystem::remove_all(folder);
    EXPECT_EQ(off, "");
    EXPECT_FALSE(madeFile);
    const auto elapsed = [](const std::string& line, const std::string& text) -> int64_t {
        const size_t point = line.find('.');
        if (point == std::string::npos || line.substr(point + 4) != " : " + text) return -1;
        for (size_t k = 0; k < point + 4; ++k)
            if (k != point && !isdigit(static_cast<unsigned char>(line[k]))) return -1;
        return std::stoll(line.substr(0, point)) * 1000 + std::stoll(line.substr(point + 1, 3));
    };
    const size_t end = on.find('\n');
    ASSERT_NE(end, std::string::npos) << on;
    const int64_t first = elapsed(on.substr(0, end + 1), "first\n");
    const int64_t second = elapsed(on.substr(end + 1), "second\n");
    EXPECT_EQ(on.substr(0, 2), "0.") << on;
    EXPECT_GE(first, 0) << on;
    EXPECT_GE(second, first) << on;
}

// With the file switch on, the lines go to "log-<process id>.log" in the working folder; a new
// start of the log closes that file, and without the switch the lines go to standard output.
TEST(RollbackLog, TheFileSwitchSendsLinesToTheProcessesLogFile) {
    const std::filesystem::path home = std::filesystem::current_path();
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / ("zanther_rblog_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    std::filesystem::current_path(folder);
    setenv("zanther_rollback_log", "1", 1);
    setenv("zanther_rollback_log_file", "1", 1);
    Rollback_ResetLogForTests();
    testing::internal::CaptureStdout();
    Rollback_Log("to the file %d\n", 1);
    // Each line is in the file as soon as it is written, for whoever follows the log.
    std::string soon;
    {
        std::ifstream open(folder / ("log-" + std::to_string(getpid()) + ".log"));
        soon.assign((std::istreambuf_iterator<char>(open)), std::istreambuf_iterator<char>());
    }
    unsetenv("zanther_rollback_log_file");
    Rollback_ResetLogForTests();
    Rollback_Log("to the output %d\n", 2);
    const std::string out = testing::internal::GetCapturedStdout();
    unsetenv("zanther_rollback_log");
    Rollback_ResetLogForTests();
    std::ifstream file(folder / ("log-" + std::to_string(getpid()) + ".log"));
    const std::string written((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::filesystem::current_path(home);
    std::filesystem::remove_all(folder);
    // Each line after its elapsed time.
    const auto line = [](const std::string& text) { return text.substr(std::min(text.find(" : "), text.size())); };
    EXPECT_EQ(line(written), " : to the file 1\n") << written;
    EXPECT_EQ(soon, written);
    EXPECT_EQ(line(out), " : to the output 2\n") << out;
}

TEST_F(RollbackState, SharedStructSelfReferenceAndMemberOrder) {
    CInstance* a = live.room->CreateInstance(4, 5, object);
    RValue st;
    Struct_New(&st);
    Struct_InitObject(&st);
    st.obj->PutReal("inner", 2.5);
    *Var(a, "zeta") = st;
    *Var(a, "alpha") = st;
    RValue self;
    RValue_SetObject(&self, a);
    *Var(a, "me") = self;
    RValue nullArray;
    nullArray.kind = KIND_ARRAY;
    nullArray.arr = nullptr;
    *Var(a, "empty") = nullArray;

    std::vector<CInstance*> list = {a};
    RollbackSerializer writer(list);
    StateWriter out;
    ASSERT_TRUE(writer.WriteInstance(out, a));
    // Tag 0 then tag 1 with the same id for the struct held twice.
    int tagFirst = 0, tagSeen = 0;
    for (size_t k = 0; k + 9 < out.bytes.size(); ++k) {
        uint32_t kind;
        int32_t nullFlag, objectKind;
        memcpy(&kind, &out.bytes[k], 4);
        memcpy(&nullFlag, &out.bytes[k + 4], 4);
        if (kind != KIND_OBJECT || nullFlag != 0 || k + 13 > out.bytes.size()) continue;
        memcpy(&objectKind, &out.bytes[k + 8], 4);
        if (objectKind != OBJECT_KIND_STRUCT) continue;
        tagFirst += out.bytes[k + 12] == 0;
        tagSeen += out.bytes[k + 12] == 1;
    }
    EXPECT_EQ(tagFirst, 1);
    EXPECT_EQ(tagSeen, 1);

    CInstance copy(0, 0, 0, 0, false);
    StateReader in(out.bytes.data(), out.bytes.size());
    RollbackDeserializer reader({a->id});
    ASSERT_TRUE(reader.ReadInstance(in, &copy, false));
    EXPECT_EQ(in.Remaining(), 0u);
    RValue* z = copy.FindMemberByName("zeta");
    RValue* al = copy.FindMemberByName("alpha");
    ASSERT_TRUE(z && al && z->AsObject());
    EXPECT_EQ(z->obj, al->obj);
    EXPECT_EQ(copy.FindMemberByName("me")->obj, &copy);
    RValue* empty = copy.FindMemberByName("empty");
    ASSERT_EQ(empty->Kind(), KIND_ARRAY);
    ASSERT_NE(empty->arr, nullptr);
    EXPECT_EQ(empty->arr->length, 0);
    EXPECT_EQ(copy.x, 4.0f);
    EXPECT_EQ(copy.objectIndex, object);
}

// A method keeps its function and whether it is bound; one bound to its holder reads back bound to
// the instance it is read into.
TEST_F(RollbackState, MethodsReadBackWithTheirFunctionAndBinding) {
    int32_t function = -1;
    if (!Function_Find("rbtest_nothing", &function)) {
        Function_Add("rbtest_nothing", [](RValue&, VXObjectBase*, VXObjectBase*, int, RValue*) {}, 0);
        ASSERT_TRUE(Function_Find("rbtest_nothing", &function));
    }
    CInstance* a = live.room->CreateInstance(0, 0, object);
    RValue bound, unbound;
    ASSERT_TRUE(Method_CreateForFunctionIndex(&bound, function, a));
    ASSERT_TRUE(Method_CreateForFunctionIndex(&unbound, function, nullptr));
    *Var(a, "bound") = bound;
    *Var(a, "unbound") = unbound;
    std::vector<CInstance*> list = {a};
    RollbackSerializer writer(list);
    StateWriter out;
    ASSERT_TRUE(writer.WriteInstance(out, a));
    CInstance copy(0, 0, 0, 0, false);
    StateReader in(out.bytes.data(), out.bytes.size());
    RollbackDeserializer reader({a->id});
    ASSERT_TRUE(reader.ReadInstance(in, &copy, false));
    EXPECT_EQ(in.Remaining(), 0u);
    for (const auto& [name, self] : {std::pair<const char*, VXObjectBase*>{"bound", &copy}, {"unbound", nullptr}}) {
        SCOPED_TRACE(name);
        const RValue* method = copy.FindMemberByName(name);
        ASSERT_TRUE(method && method->AsObject() && method->obj->objectKind == OBJECT_KIND_METHOD);
        EXPECT_EQ(Method_GetFunctionIndex(method), function);
        const RValue& boundSelf = static_cast<CScriptRef*>(method->obj)->boundSelf;
        if (self) {
            EXPECT_EQ(boundSelf.AsObject(), self);
        } else {
            EXPECT_EQ(boundSelf.Kind(), KIND_UNSET);
        }
    }
}

TEST_F(RollbackState, RecordSizesAndEncodingErrors) {
    CInstance* a = live.room->CreateInstance(0, 0, object);
    RollbackSerializer writer({a});
    StateWriter out;
    ASSERT_TRUE(writer.WriteInstance(out, a));
    EXPECT_EQ(out.Size(), 190u + 4u);
    a->PathTimeline();
    StateWriter withPath;
    ASSERT_TRUE(writer.WriteInstance(withPath, a));
    EXPECT_EQ(withPath.Size(), 242u + 4u);

    RValue vec;
    vec.kind = KIND_VEC3;
    *Var(a, "v") = 1.0;
    Var(a, "v")->kind = KIND_VEC3;
    StateWriter bad;
    EXPECT_FALSE(writer.WriteInstance(bad, a));
    EXPECT_STREQ(g_RollbackErrorText, "Can't serialize RValue with kind=4 (vec3).");
    // The failed member list leaves a count of 0 and nothing after it.
    int32_t count = -1;
    memcpy(&count, bad.bytes.data() + bad.Size() - 4, 4);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(bad.Size(), 242u + 4u);

    // Tag 1 with an id never defined.
    StateWriter v;
    v.U32(KIND_ARRAY);
    v.U8(1);
    v.I32(7);
    StateReader in(v.bytes.data(), v.Size());
    RollbackDeserializer reader({});
    RValue outValue;
    EXPECT_FALSE(reader.ReadValue(in, nullptr, nullptr, &outValue));
    EXPECT_STREQ(g_RollbackErrorText, "RefID 7 has no object (malformed input?).");

    // Arrays nested far deeper than any state may hold are refused, not walked off the stack.
    RValue nested;
    Array_Create(&nested, 1);
    RValue deepest = nested;
    for (int i = 0; i < 100000; ++i) {
        RValue inner;
        Array_Create(&inner, 1);
        deepest.arr->elements[0] = inner;
        deepest = inner;
    }
    StateWriter deep;
    EXPECT_FALSE(writer.WriteValue(deep, a, nested));
    EXPECT_STREQ(g_RollbackErrorText, "Can't serialize a value nested deeper than 512 levels.");
    StateWriter shallow;
    EXPECT_TRUE(writer.WriteValue(shallow, a, RValue(1.0)));  // the depth count came back down
}

TEST_F(RollbackState, ReferenceOutsideTheListReadsUndefined) {
    CInstance* a = live.room->CreateInstance(0, 0, object);
    RValue ref;
    ref.kind = KIND_REF;
    ref.bits = 0x7ff8000000000000ull | 424242u;
    RollbackSerializer writer({a});
    StateWriter out;
    ASSERT_TRUE(writer.WriteValue(out, a, ref));
    StateReader in(out.bytes.data(), out.Size());
    RollbackDeserializer reader({a->id});
    RValue back;
    ASSERT_TRUE(reader.ReadValue(in, nullptr, nullptr, &back));
    EXPECT_EQ(back.Kind(), KIND_UNDEFINED);
}

// With instance mapping on, a reference's index picks its id from the table; an index outside the
// table is refused, the message giving the index and the table's length.
TEST_F(RollbackState, AMappedReferenceIndexOutsideTheTableIsRefused) {
    const struct {
        int32_t index;
        bool read;
        uint32_t id;
        const char* error;
    } cases[] = {
        {0, true, 100042, ""},
        {2, true, 100044, ""},
        {3, false, 0,
         "Instance mapping is enabled but we tried to deserialise an out of range index. 3 is not in [0, 3]."},
        {-1, false, 0,
         "Instance mapping is enabled but we tried to deserialise an out of range index. -1 is not in [0, 3]."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        StateWriter v;
        v.U32(KIND_REF);
        v.I32(c.index);
        StateReader in(v.bytes.data(), v.Size());
        RollbackDeserializer reader({100042, 100043, 100044});
        RValue back;
        ASSERT_EQ(reader.ReadValue(in, nullptr, nullptr, &back), c.read);
        if (c.read) {
            EXPECT_EQ(back.Kind(), KIND_REF);
            EXPECT_EQ(back.bits, 0x7ff8000000000000ull | c.id);
        } else {
            EXPECT_STREQ(g_RollbackErrorText, c.error);
        }
    }
}

TEST_F(RollbackState, SaveLoadSaveGivesTheSameBytes) {
    Rollback_SetManagedMode(true);
    // A room without managed instances: header, empty block, inputs, random record.
    live.room->CreateInstance(1, 1, plain);
    EXPECT_EQ(Save().size(), 8u + 4u + 4u + 2u + 72u);

    CInstance* a = live.room->CreateInstance(10, 20, object);
    CInstance* b = live.room->CreateInstance(30, 40, object);
    RValue arr;
    Array_Create(&arr, 3);
    arr.arr->elements[0] = 1.0;
    *Var(a, "list") = arr;
    *Var(b, "list") = arr;
    RValue refB;
    RValue_SetObject(&refB, b);
    *Var(a, "target") = refB;
    Rollback_Session().currentFrame = 5;
    Rollback_Session().lastInputs = {0x12, 0x34};
    Random_SetSeed(77);
    const std::vector<uint8_t> first = Save();
    const std::vector<uint8_t> ids = lastIds;

    a->x = 999;
    a->instanceFlags &= ~IFLAG_VISIBLE;  // the flags come back as saved, not from the object
    const bool wasVisible = (b->instanceFlags & IFLAG_VISIBLE) != 0;
    b->instanceFlags ^= IFLAG_VISIBLE;
    Random_SetSeed(1);
    Rollback_Session().lastInputs = {0, 0};
    Rollback_Session().currentFrame = 9;
    lastIds = ids;
    ASSERT_TRUE(Load(first));
    EXPECT_EQ(a->x, 10.0f);
    EXPECT_TRUE(a->instanceFlags & IFLAG_VISIBLE);
    EXPECT_EQ((b->instanceFlags & IFLAG_VISIBLE) != 0, wasVisible);
    EXPECT_EQ(Rollback_GetCurrentFrame(), 5);
    EXPECT_EQ(Save(), first);
    EXPECT_EQ(Var(a, "list")->arr, Var(b, "list")->arr);

    // The frame count the image index was last seen against travels with the instance.
    a->skeletonFramesSeen = 4.0f;
    const std::vector<uint8_t> seen = Save();
    a->skeletonFramesSeen = 7.0f;
    ASSERT_TRUE(Load(seen));
    EXPECT_EQ(a->skeletonFramesSeen, 4.0f);
    EXPECT_EQ(Save(), seen);

    // The array read back is held by both instances: b's write to it gives b a copy of its own
    // and leaves a's as it was.
    {
        CurrentSelfScope scope;
        g_CurrentSelf = b;
        const RValue nine(9.0);
        RValue_SetIndexed(Var(b, "list"), &nine, b, 0);
    }
    ASSERT_NE(Var(a, "list")->arr, Var(b, "list")->arr);
    EXPECT_EQ(RValue_ToReal(Var(a, "list")->arr->At(0)), 1.0);
    EXPECT_EQ(RValue_ToReal(Var(b, "list")->arr->At(0)), 9.0);
}

// Members of every other kind read back as they were saved: 64-bit integers and pointers keep
// their bits, a null struct stays a null struct, and a curve keeps its name, its origin, its
// channels and their points, whether a member holds the curve, one channel or one point.
TEST_F(RollbackState, WideValuesNullStructsAndCurvesReadBackAsSaved) {
    Rollback_SetManagedMode(true);
    CInstance* a = live.room->CreateInstance(1, 1, object);
    const auto point = [](float x, float value, float tangent) {
        auto* p = new CCurvePoint();
        p->x = x;
        p->value = value;
        p->inDx = -tangent, p->inDy = tangent / 2, p->outDx = tangent, p->outDy = tangent * 2;
        return p;
    };
    const auto channel = [&](const char* name, int32_t type, int32_t iterations, std::vector<float> xs) {
        auto* c = new CAnimCurveChannel();
        c->name.Set(name);
        c->curveType = type;
        c->iterations = iterations;
        c->points.assign(xs.size(), nullptr);
        for (size_t k = 0; k < xs.size(); ++k) c->SetPoint(static_cast<int32_t>(k), point(xs[k], 10 * xs[k] + 1, 0.25f));
        return c;
    };
    auto* curve = new CAnimCurve();
    curve->name.Set("bounce");
    curve->fromGameData = 1;
    curve->channels.assign(2, nullptr);
    curve->SetChannel(0, channel("x", ANIMCURVE_BEZIER, 8, {0.0f, 0.5f, 1.0f}));
    curve->SetChannel(1, channel("y", ANIMCURVE_CATMULL_ROM, 4, {0.0f, 1.0f}));
    const auto asValue = [](VXObjectBase* o) {
        RValue v;
        RValue_SetObject(&v, o);
        return v;
    };
    RValue pointer;
    RValue_SetPointer(&pointer, reinterpret_cast<void*>(uintptr_t{0x5eed0ff5e7}));
    *Var(a, "wide") = RValue(int64_t{-0x123456789ABCDEF});
    *Var(a, "pointer") = pointer;
    *Var(a, "none") = asValue(nullptr);
    *Var(a, "curve") = asValue(curve);
    *Var(a, "channel") = asValue(channel("alone", ANIMCURVE_LINEAR, 16, {0.25f, 0.75f}));
    *Var(a, "point") = asValue(point(0.5f, -2.0f, 1.5f));
    const std::vector<uint8_t> saved = Save();

    for (const char* name : {"wide", "pointer", "none", "curve", "channel", "point"}) *Var(a, name) = 0.0;
    ASSERT_TRUE(Load(saved)) << g_RollbackErrorText;
    EXPECT_EQ(Var(a, "wide")->Kind(), KIND_INT64);
    EXPECT_EQ(Var(a, "wide")->i64, -0x123456789ABCDEF);
    EXPECT_EQ(Var(a, "pointer")->Kind(), KIND_PTR);
    EXPECT_EQ(Var(a, "pointer")->bits, 0x5eed0ff5e7u);
    EXPECT_EQ(Var(a, "none")->Kind(), KIND_OBJECT);
    EXPECT_EQ(Var(a, "none")->obj, nullptr);
    // Curves, channels and points as text: name, type and density of each channel, then its
    // points (x, value and the four tangent values).
    const auto pointText = [](const CCurvePoint* p) {
        std::string out;
        for (float f : {p->x, p->value, p->inDx, p->inDy, p->outDx, p->outDy}) {
            char part[32];
            snprintf(part, sizeof part, " %g", static_cast<double>(f));
            out += part;
        }
        return out;
    };
    const auto channelText = [&](const CAnimCurveChannel* c) {
        std::string out = std::string(c->name.OrEmpty()) + " " + std::to_string(c->curveType) + " " +
                          std::to_string(c->iterations) + ":";
        for (const CCurvePoint* p : c->points) out += " [" + (p ? pointText(p) : std::string("null")) + " ]";
        return out;
    };
    ASSERT_EQ(Var(a, "curve")->Kind(), KIND_OBJECT);
    const auto* back = static_cast<const CAnimCurve*>(Var(a, "curve")->obj);
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->objectKind, OBJECT_KIND_ANIM_CURVE);
    EXPECT_NE(back, curve);  // a private copy
    EXPECT_STREQ(back->name.OrEmpty(), "bounce");
    EXPECT_EQ(back->fromGameData, 1);
    std::vector<std::string> channels;
    for (const CAnimCurveChannel* c : back->channels) channels.push_back(c ? channelText(c) : "null");
    EXPECT_EQ(channels, (std::vector<std::string>{
                            "x 2 8: [ 0 1 -0.25 0.125 0.25 0.5 ] [ 0.5 6 -0.25 0.125 0.25 0.5 ] [ 1 11 -0.25 0.125 0.25 0.5 ]",
                            "y 1 4: [ 0 1 -0.25 0.125 0.25 0.5 ] [ 1 11 -0.25 0.125 0.25 0.5 ]"}));
    ASSERT_EQ(Var(a, "channel")->Kind(), KIND_OBJECT);
    ASSERT_EQ(Var(a, "channel")->obj->objectKind, OBJECT_KIND_ANIM_CURVE_CHANNEL);
    EXPECT_EQ(channelText(static_cast<const CAnimCurveChannel*>(Var(a, "channel")->obj)),
              "alone 0 16: [ 0.25 3.5 -0.25 0.125 0.25 0.5 ] [ 0.75 8.5 -0.25 0.125 0.25 0.5 ]");
    ASSERT_EQ(Var(a, "point")->Kind(), KIND_OBJECT);
    ASSERT_EQ(Var(a, "point")->obj->objectKind, OBJECT_KIND_CURVE_POINT);
    EXPECT_EQ(pointText(static_cast<const CCurvePoint*>(Var(a, "point")->obj)), " 0.5 -2 -1.5 0.75 1.5 3");
    EXPECT_EQ(Save(), saved);
}

// A reference value is saved as the place of its instance in the state and read back as that
// instance's id again, wherever it sits: in a variable, in an array, pointing at its holder.
// A method bound to an instance that the load makes again (destroyed since the save, read after
// the instance holding the method) is bound to the instance made again, in a variable and in an
// array alike.
TEST_F(RollbackState, AMethodBoundToAnInstanceMadeAgainIsBoundToTheNewOne) {
    int32_t function = -1;
    if (!Function_Find("rbtest_nothing", &function)) {
        Function_Add("rbtest_nothing", [](RValue&, VXObjectBase*, VXObjectBase*, int, RValue*) {}, 0);
        ASSERT_TRUE(Function_Find("rbtest_nothing", &function));
    }
    Rollback_SetManagedMode(true);
    CInstance* a = live.room->CreateInstance(1, 1, object);
    CInstance* b = live.room->CreateInstance(2, 2, object);
    const int32_t idB = b->id;
    RValue method, list;
    ASSERT_TRUE(Method_CreateForFunctionIndex(&method, function, b));
    Array_Create(&list, 1);
    list.arr->elements[0] = method;
    *Var(a, "callback") = method;
    *Var(a, "callbacks") = list;
    RValue_SetUndefined(&method);
    RValue_SetUndefined(&list);
    const std::vector<uint8_t> state = Save();
    const std::vector<uint8_t> ids = lastIds;
    Instance_Destroy(b, b, -1, false, true);
    live.room->RemoveDeadInstances(true);  // the frame's end
    ASSERT_EQ(CInstance_FindById(idB), nullptr);
    lastIds = ids;
    ASSERT_TRUE(Load(state));
    CInstance* madeAgain = CInstance_FindById(idB);
    ASSERT_NE(madeAgain, nullptr);
    EXPECT_EQ(madeAgain->x, 2.0f);
    const RValue* member = a->FindMemberByName("callback");
    const RValue* array = a->FindMemberByName("callbacks");
    ASSERT_TRUE(member && array && array->Kind() == KIND_ARRAY && array->arr->length == 1);
    for (const RValue* m : {member, static_cast<const RValue*>(&array->arr->elements[0])}) {
        ASSERT_TRUE(m->AsObject() && m->obj->objectKind == OBJECT_KIND_METHOD);
        EXPECT_EQ(Method_GetFunctionIndex(m), function);
        EXPECT_EQ(static_cast<CScriptRef*>(m->obj)->boundSelf.AsObject(), madeAgain);
    }
}

TEST_F(RollbackState, InstanceReferencesReadBackAsTheSameInstances) {
    Rollback_SetManagedMode(true);
    live.room->CreateInstance(0, 0, plain);  // takes an id, but no place in the state
    CInstance* a = live.room->CreateInstance(1, 1, object);
    CInstance* b = live.room->CreateInstance(2, 2, object);
    auto ref = [](const CInstance* i) {
        RValue r;
        r.kind = KIND_REF;
        r.bits = 0x7ff8000000000000ull | static_cast<uint32_t>(i->id);
        return r;
    };
    RValue list;
    Array_Create(&list, 2);
    list.arr->elements[0] = ref(a);
    list.arr->elements[1] = ref(b);
    *Var(a, "target") = ref(b);
    *Var(b, "target") = ref(a);
    *Var(a, "me") = ref(a);
    *Var(b, "list") = list;
    const std::vector<uint8_t> state = Save();
    const std::vector<uint8_t> ids = lastIds;
    for (const char* name : {"target", "me", "list"}) {
        *Var(a, name) = 0.0;
        *Var(b, name) = 0.0;
    }
    lastIds = ids;
    ASSERT_TRUE(Load(state));
    const struct {
        const RValue* value;
        const CInstance* names;
    } cases[] = {{Var(a, "target"), b}, {Var(b, "target"), a}, {Var(a, "me"), a}};
    for (const auto& c : cases) {
        EXPECT_EQ(c.value->Kind(), KIND_REF);
        EXPECT_EQ(c.value->bits, ref(c.names).bits);
    }
    const RValue* back = Var(b, "list");
    ASSERT_EQ(back->Kind(), KIND_ARRAY);
    ASSERT_EQ(back->arr->length, 2);
    EXPECT_EQ(back->arr->elements[0].bits, ref(a).bits);
    EXPECT_EQ(back->arr->elements[1].bits, ref(b).bits);
}

TEST_F(RollbackState, CaptureOnLoad) {
    Rollback_SetManagedMode(true);
    Rollback_SetCurrentFrame(3);
    Rollback_Session().currentFrame = 3;
    CInstance* stays = live.room->CreateInstance(1, 1, object);
    CInstance* dies = live.room->CreateInstance(2, 2, object);
    *Var(dies, "hp") = 12.0;
    CInstance* other = live.room->CreateInstance(5, 5, plain);
    const int32_t diesId = dies->id;
    const std::vector<uint8_t> state = Save();
    const std::vector<uint8_t> ids = lastIds;

    // After the saved frame: one made, one destroyed and swept.
    Rollback_SetCurrentFrame(4);
    CInstance* late = live.room->CreateInstance(3, 3, object);
    const int32_t lateId = late->id;
    Instance_Destroy(dies, dies, -1, true, true);
    live.room->RemoveDeadInstances(false);
    ASSERT_EQ(CInstance_FindById(diesId), nullptr);
    other->x = 55;

    lastIds = ids;
    ASSERT_TRUE(Load(state));
    CInstance* back = CInstance_FindById(diesId);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->objectIndex, object);
    EXPECT_EQ(back->x, 2.0f);
    EXPECT_EQ(static_cast<double>(*Var(back, "hp")), 12.0);
    CInstance* lateNow = CInstance_FindById(lateId);
    EXPECT_TRUE(!lateNow || (lateNow->instanceFlags & IFLAG_DEAD));
    EXPECT_EQ(other->x, 55.0f);  // unmanaged: untouched
    EXPECT_TRUE(stays->IsAlive());

    // A state of count 0 removes every managed instance.
    const std::vector<uint8_t> empty = [&] {
        StateWriter w;
        w.U64(3);
        w.I32(g_CurrentRoomIndex);
        w.I32(0);
        w.Raw("\0\0", 2);
        RandomState r{};
        w.Raw(&r, sizeof r);
        return w.bytes;
    }();
    lastIds = {0, 0, 0, 0};
    ASSERT_TRUE(Load(empty));
    EXPECT_FALSE(stays->IsAlive());
    EXPECT_TRUE(other->IsAlive());
}

TEST_F(RollbackState, DeferredDestroyStaysPendingAtOrBeforeTheFrame) {
    Rollback_SetManagedMode(true);
    Rollback_SetCurrentFrame(2);
    CInstance* a = live.room->CreateInstance(1, 1, object);
    Instance_Destroy(a, a, -1, true, false);
    EXPECT_TRUE(a->instanceFlags & IFLAG_DESTROY_PENDING);
    EXPECT_EQ(a->destroyStamp, 2);
    Rollback_Session().currentFrame = 2;
    const std::vector<uint8_t> state = Save();
    ASSERT_TRUE(Load(state));
    EXPECT_TRUE(a->instanceFlags & IFLAG_DESTROY_PENDING);
    EXPECT_FALSE(a->instanceFlags & IFLAG_DEAD);
}

TEST_F(RollbackState, ListenerEvents) {
    const bool compiled = g_CompiledCodeMode;
    g_CompiledCodeMode = true;
    Object_AddEvent(Object_Find(object), EVENT_OTHER, 78, new CCode(1));
    CreateObjectLists();
    g_rollbackEventsSeen.clear();
    CInstance* a = live.room->CreateInstance(1, 1, object);
    a->imageIndex = 3;
    Rollback_PlayerEntry(3).status = "JOINED";
    const struct {
        int32_t code, p1, p2, p3;
        const char* printed;
    } cases[] = {{1001, 1, 2, 4, ""},
                 {1001, 1, 1, 0, ""},
                 {1001, 1, 1, 4, "Synchronizing with player 1, progress: 25%\n"},
                 {1004, 3, 0, 0, "Disconnected from player 3.\n"},
                 {4242, 0, 0, 0, ""}};
    for (const auto& c : cases) {
        console.Take();
        RollbackEvent e;
        e.code = c.code;
        e.p1 = c.p1;
        e.p2 = c.p2;
        memcpy(e.payload, &c.p3, 4);
        EXPECT_TRUE(Rollback::Listener().OnEvent(e));
        EXPECT_EQ(console.Take(), c.printed) << c.code;
        EXPECT_EQ(Rollback_Session().lastEventId, c.code);
    }
    // Each fired Other 78 with the event id set; the unknown code's parameter is an empty struct.
    EXPECT_EQ(g_rollbackEventsSeen, (std::vector<int32_t>{1001, 1001, 1001, 1004, 4242}));
    VXObjectBase* param = Rollback_Session().lastEventParam.AsObject();
    ASSERT_NE(param, nullptr);
    EXPECT_TRUE(!param->members || param->members->Count() == 0);
    ASSERT_EQ(Rollback_Session().players.size(), 1u);
    EXPECT_EQ(Rollback_Session().players[3].status, "DISCONNECTED");

    // Late join: no reseed, image indices kept.
    Random_SetSeed(5);
    Rollback_Session().lateJoin = true;
    RollbackEvent running;
    running.code = 1003;
    Rollback::Listener().OnEvent(running);
    RandomState r;
    Random_GetState(&r);
    EXPECT_EQ(r.seed, 5u);
    EXPECT_EQ(a->imageIndex, 3.0f);
    EXPECT_EQ(g_rollbackEventsSeen.size(), 5u);  // 1003 fires no script event

    // From the start: the managed instances' image indices go back to 0, the others' stay.
    CInstance* other = live.room->CreateInstance(1, 1, plain);
    other->imageIndex = 2;
    Rollback_Session().lateJoin = false;
    Rollback::Listener().OnEvent(running);
    EXPECT_EQ(a->imageIndex, 0.0f);
    EXPECT_EQ(other->imageIndex, 2.0f);
    g_CompiledCodeMode = compiled;
}

// A listener whose states are plain bytes of its own: no compression, every load taken, every
// comparison equal; the tests give it their SaveState.
struct ByteListener : SessionListener {
        bool CompressState(const uint8_t*, int32_t, uint8_t**, int32_t*) override { return false; }
        bool LoadState(const uint8_t*, int32_t, const uint8_t*, int32_t) override { return true; }
        bool DecompressState(const uint8_t*, int32_t, uint8_t**, int32_t*) override { return false; }
        bool LogState(const char*, const uint8_t*, int32_t) override { return false; }
        bool CompareStates(const uint8_t*, int32_t, const uint8_t*, int32_t) override { return true; }
        uint8_t* AllocBuffer(int32_t n) override { return new uint8_t[n]; }
        void FreeBuffer(uint8_t* b) override { delete[] b; }
        bool AdvanceFrame() override { return true; }
        bool OnEvent(const RollbackEvent&) override { return true; }
        bool ArePlayersReady() override { return true; }
};

TEST(RollbackSync, RingKeepsTheLast22Frames) {
    struct Counter : ByteListener {
        int32_t saves = 0;
        bool SaveState(uint8_t** s, int32_t* n, uint8_t** ids, int32_t* idn) override {
            *s = new uint8_t[4]{1, 2, 3, static_cast<uint8_t>(saves++)};
            *n = 4;
            *ids = nullptr;
            *idn = 0;
            return true;
        }
    } listener;
    Sync sync;
    sync.Init({&listener, 8, 0, 0});
    sync.SaveCurrentFrame();
    for (int32_t f = 1; f <= 30; ++f) sync.IncrementFrame();
    sync.LoadFrame(9);
    EXPECT_EQ(sync.FrameCount(), 9);
    // A failed check reports failure: exit code 1 after the log line.
    EXPECT_EXIT(sync.LoadFrame(8), testing::ExitedWithCode(1), "Assertion: state->frame == frame @ rollback/sync");
}

// A save the listener refuses keeps no frame and raises the listener's error; a refused load
// raises it too and leaves the frame count alone.
TEST(RollbackSync, RefusedSavesAndLoadsRaiseAndKeepNoFrame) {
    testsupport::VariableTablesScope tables;
    struct Refusing : ByteListener {
        int32_t saves = 0;
        int32_t refuseSave = -1;
        bool SaveState(uint8_t** s, int32_t* n, uint8_t** ids, int32_t* idn) override {
            *s = new uint8_t[2]{9, static_cast<uint8_t>(saves)};
            *n = 2;
            *ids = nullptr;
            *idn = 0;
            if (saves++ != refuseSave) return true;
            Rollback_SetError("Can't serialize RValue with kind=4 (vec3).");
            return false;
        }
        bool LoadState(const uint8_t*, int32_t, const uint8_t*, int32_t) override { return false; }
    } listener;
    listener.refuseSave = 2;
    Sync sync;
    sync.Init({&listener, 8, 0, 0});
    sync.SaveCurrentFrame();
    sync.IncrementFrame();
    const uint32_t frame1 = sync.GetLastSavedFrame().checksum;
    EXPECT_EQ(testsupport::ErrorOf([&] { sync.IncrementFrame(); }), "Can't serialize RValue with kind=4 (vec3).");
    EXPECT_EQ(sync.GetLastSavedFrame().frame, 1);
    EXPECT_EQ(sync.GetLastSavedFrame().checksum, frame1);
    // Frame 2 is not in the ring: loading it fails the frame check, never the empty-state one.
    EXPECT_EXIT(sync.LoadFrame(2), testing::ExitedWithCode(1), "Assertion: state->frame == frame @ rollback/sync");
    // A load the listener refuses without saying why, even after a reason that was never raised.
    Rollback_SetError("an older reason");
    EXPECT_EQ(testsupport::ErrorOf([&] { sync.LoadFrame(1); }), "Rollback state could not be loaded.");
    EXPECT_EQ(sync.FrameCount(), 2);
    // A save refused without a reason gets the ring's, whatever reason was left before it.
    struct Silent : ByteListener {
        bool SaveState(uint8_t**, int32_t*, uint8_t**, int32_t*) override { return false; }
    } silent;
    Sync quiet;
    quiet.Init({&silent, 8, 0, 0});
    Rollback_SetError("an older reason");
    EXPECT_EQ(testsupport::ErrorOf([&] { quiet.SaveCurrentFrame(); }), "Rollback state could not be saved.");
}

TEST(RollbackSync, InputRecordsHoldAtMost30Bytes) {
    GameInput input;
    const uint8_t bytes[31] = {7};
    input.Init(bytes, 30);
    EXPECT_EQ(input.size, 30);
    EXPECT_EQ(input.bits[0], 7);
    EXPECT_EXIT(input.Init(bytes, 31), testing::ExitedWithCode(1), "new_size <= GAMEINPUT_MAX_BYTES");
}

TEST(RollbackBackends, ResultCodesAndInput) {
    struct Events : SessionListener {
        std::vector<int32_t> codes;
        bool SaveState(uint8_t**, int32_t*, uint8_t**, int32_t*) override { return false; }
        bool CompressState(const uint8_t*, int32_t, uint8_t**, int32_t*) override { return false; }
        bool LoadState(const uint8_t*, int32_t, const uint8_t*, int32_t) override { return true; }
        bool DecompressState(const uint8_t*, int32_t, uint8_t**, int32_t*) override { return false; }
        bool LogState(const char*, const uint8_t*, int32_t) override { return false; }
        bool CompareStates(const uint8_t*, int32_t, const uint8_t*, int32_t) override { return true; }
        uint8_t* AllocBuffer(int32_t n) override { return new uint8_t[n]; }
        void FreeBuffer(uint8_t* b) override { delete[] b; }
        bool AdvanceFrame() override { return true; }
        bool OnEvent(const RollbackEvent& e) override {
            codes.push_back(e.code);
            return true;
        }
        bool ArePlayersReady() override { return true; }
    } events;
    SinglePlayerBackend single(&events, true, false);
    const uint8_t one = 0x01, two = 0x02;
    EXPECT_EQ(single.AddLocalInput(0, &one, 1), RB_ERR_NOT_RUNNING);
    int32_t handle = -1;
    for (int32_t n : {0, 2}) EXPECT_EQ(single.AddPlayer({0, n}, &handle), RB_ERR_BAD_PLAYER);
    EXPECT_EQ(single.AddPlayer({0, 1}, &handle), RB_OK);
    EXPECT_EQ(handle, 0);
    single.Poll();
    EXPECT_TRUE(events.codes.empty());
    EXPECT_EQ(single.StartGame(), RB_OK);
    single.Poll();
    single.Poll();
    EXPECT_EQ(events.codes, std::vector<int32_t>{1003});
    single.AddLocalInput(0, &one, 1);
    single.AddLocalInput(0, &two, 1);
    uint8_t got = 0;
    single.SyncInput(&got, 1, nullptr);
    EXPECT_EQ(got, 0x03);

    SyncTestBackend sync(&events, "", 2, 1, false, true);
    for (int32_t n : {0, 3}) EXPECT_EQ(sync.AddPlayer({0, n}, &handle), RB_ERR_BAD_PLAYER);
    EXPECT_EQ(sync.StartGame(), RB_ERR_BAD_STATE);
    std::vector<uint8_t> prefs(801, 1);
    EXPECT_EQ(sync.SetPlayerPrefs(prefs.data(), 801), RB_ERR_TOO_LARGE);
    EXPECT_EQ(sync.SetPlayerPrefs(prefs.data(), 800), RB_OK);
    EXPECT_EQ(events.codes.back(), 1014);
    EXPECT_EQ(sync.StartGame(), RB_OK);
}

TEST_F(RollbackState, DiffPrintsOnlyWhatDiffers) {
    CInstance* a = live.room->CreateInstance(1, 1, object);
    *Var(a, "r") = 1.0;
    const std::vector<uint8_t> base = Save();
    console.Take();
    Rollback_DiffStates(base.data(), static_cast<int32_t>(base.size()), base.data(), static_cast<int32_t>(base.size()));
    EXPECT_EQ(console.Take(), "============= Diff =============\nDiff at byte position " + std::to_string(base.size()) +
                                  "\n=========== End Diff ===========\n");
    a->x = 1.5f;
    *Var(a, "r") = 1.0 + 1e-12;
    const std::vector<uint8_t> moved = Save();
    console.Take();
    Rollback_DiffStates(base.data(), static_cast<int32_t>(base.size()), moved.data(),
                        static_cast<int32_t>(moved.size()));
    const std::string text = console.Take();
    EXPECT_NE(text.find("diff in i_x: 1.000000 1.500000\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("varMap.r"), std::string::npos) << text;
    EXPECT_EQ(text.find("i_lastImageNumber"), std::string::npos) << text;

    a->skeletonFramesSeen = 3.0f;
    const std::vector<uint8_t> seen = Save();
    console.Take();
    Rollback_DiffStates(moved.data(), static_cast<int32_t>(moved.size()), seen.data(), static_cast<int32_t>(seen.size()));
    EXPECT_NE(console.Take().find(") diff in i_lastImageNumber: -1.000000 3.000000\n"), std::string::npos);

    // With a path on both sides, the path's and timeline's fields are compared, then everything
    // after them as without one.
    a->PathTimeline();
    const std::vector<uint8_t> onPath = Save();
    a->pathTimeline->timelinePosition = 2.5f;
    a->pathTimeline->timelineSpeed = 0.5f;
    a->skeletonFramesSeen = 4.0f;
    *Var(a, "r") = 2.0;
    const std::vector<uint8_t> along = Save();
    console.Take();
    Rollback_DiffStates(onPath.data(), static_cast<int32_t>(onPath.size()), along.data(), static_cast<int32_t>(along.size()));
    const std::string at = "Instance 0 (__VXInternalObject__0) diff in ";
    const auto first = std::mismatch(onPath.begin(), onPath.end(), along.begin()).first - onPath.begin();
    EXPECT_EQ(console.Take(), "============= Diff =============\nDiff at byte position " + std::to_string(first) +
                                  "\n" + at + "pPath->i_timelineposition: 0.000000 2.500000\n" + at +
                                  "pPath->i_timelinespeed: 1.000000 0.500000\n" + at +
                                  "i_lastImageNumber: 3.000000 4.000000\n" + at + "varMap.r: 1.000000 2.000000\n" +
                                  "=========== End Diff ===========\n");
}

}  // namespace

namespace {

TEST_F(RollbackState, TruncatedOrCorruptStatesFailWithoutHarm) {
    Rollback_SetManagedMode(true);
    CInstance* a = live.room->CreateInstance(3, 4, object);
    RValue arr;
    Array_Create(&arr, 2);
    *Var(a, "list") = arr;
    RValue st;
    Struct_New(&st);
    Struct_InitObject(&st);
    st.obj->PutString("name", "lumarec");
    *Var(a, "s") = st;
    const std::vector<uint8_t> state = Save();
    const std::vector<uint8_t> ids = lastIds;
    // A state without its whole header (frame and room) has no summary: not one line is printed.
    console.Take();
    const struct {
        const uint8_t* bytes;
        int32_t size;
    } headless[] = {{state.data(), 11}, {state.data(), 0}, {nullptr, 0}, {nullptr, 64}};
    for (const auto& c : headless) {
        EXPECT_FALSE(Rollback_PrintStateSummary(c.bytes, c.size)) << c.size;
        EXPECT_EQ(console.Take(), "") << c.size;
    }
    for (size_t cut = 0; cut < state.size(); ++cut) {
        std::vector<uint8_t> shorter(state.begin(), state.begin() + static_cast<std::ptrdiff_t>(cut));
        lastIds = ids;
        EXPECT_FALSE(Load(shorter)) << cut;
        EXPECT_TRUE(Rollback_PrintStateSummary(shorter.data(), static_cast<int32_t>(shorter.size())) == false ||
                    cut >= state.size() - 74);
    }
    // Every single-byte change either loads or is refused; the instance stays findable.
    for (size_t at = 12; at < state.size() - 74; ++at) {
        std::vector<uint8_t> changed = state;
        changed[at] ^= 0xFF;
        lastIds = ids;
        Load(changed);
        ASSERT_EQ(CInstance_FindById(a->id), a);
    }
}

}  // namespace

namespace {

SyncTestBackend* g_syncBackend = nullptr;
std::vector<std::vector<uint8_t>> g_seenInputs;

bool AdvanceSyncTest() {
    uint8_t inputs[4] = {};
    g_syncBackend->SyncInput(inputs, 4, nullptr);
    g_seenInputs.emplace_back(inputs, inputs + 4);
    g_syncBackend->AdvanceFrame();
    return true;
}

TEST_F(RollbackState, SyncTestRandomInputAndConfirmedFrame) {
    live.room->CreateInstance(1, 1, object);
    Rollback_Session().inputSize = 2;
    Rollback_MakeInputBuffers(2);
    Rollback_Session().advanceFrame = AdvanceSyncTest;
    SyncTestBackend backend(&Rollback::Listener(), "", 2, 2, false, false);
    g_syncBackend = &backend;
    g_seenInputs.clear();
    backend.SetRandomInput(1);
    backend.Poll();
    std::vector<std::vector<uint8_t>> forward;
    for (int32_t f = 0; f < 8; ++f) {
        const uint8_t mine[2] = {static_cast<uint8_t>(0x10 + f), 0x01};
        const uint8_t more[31] = {0x02, 0x02};
        EXPECT_EQ(backend.AddLocalInput(0, mine, 2), RB_OK);
        EXPECT_EQ(backend.AddLocalInput(0, more, 31), RB_OK);  // bounded to 30 bytes
        const size_t before = g_seenInputs.size();
        AdvanceSyncTest();
        forward.push_back(g_seenInputs[before]);
        if (f == 0) {
            EXPECT_EQ(backend.GetConfirmedFrame(), 0);
        }
        EXPECT_GE(backend.GetConfirmedFrame(), 0);
    }
    bool secondVaries = false;
    for (size_t f = 0; f < forward.size(); ++f) {
        EXPECT_EQ(forward[f][0], (0x10 + f) | 0x02);
        EXPECT_EQ(forward[f][1], 0x03);
        if (f > 0 && (forward[f][2] != forward[0][2] || forward[f][3] != forward[0][3])) secondVaries = true;
    }
    EXPECT_TRUE(secondVaries);
    // Every frame after the first re-simulated once with the inputs that made it.
    EXPECT_EQ(g_seenInputs.size(), 8u + 7u);
    EXPECT_EQ(g_seenInputs[2], forward[1]);
    g_syncBackend = nullptr;
}

}  // namespace

namespace {

TEST_F(RollbackState, PreferencesTravelThroughEvent1014) {
    RValue prefs;
    Struct_New(&prefs);
    Struct_InitObject(&prefs);
    prefs.obj->PutString("colour", "teal");
    prefs.obj->PutReal("volume", 0.5);
    PlayerPrefsRecord record;
    ASSERT_TRUE(PlayerPrefs_Encode(&record, prefs));
    RollbackEvent e;
    e.code = 1014;
    e.p1 = 1;
    e.p2 = static_cast<int32_t>(record.byteCount);
    memcpy(e.payload, record.data, record.byteCount);
    Rollback::Listener().OnEvent(e);
    EXPECT_EQ(console.Take(), "Preferences set for player 1.\n");
    VXObjectBase* param = Rollback_Session().lastEventParam.AsObject();
    ASSERT_NE(param, nullptr);
    RValue* decoded = param->FindMemberByName("preferences");
    ASSERT_TRUE(decoded && decoded->AsObject());
    RValue* colour = decoded->obj->FindMemberByName("colour");
    ASSERT_TRUE(colour && colour->Kind() == KIND_STRING);
    EXPECT_STREQ(colour->str->TextOrEmpty(), "teal");
    // A count above 800 stores nothing and says so in one line.
    e.p2 = 801;
    Rollback::Listener().OnEvent(e);
    EXPECT_EQ(console.Take(), "Preferences of player 1 are too large (801 bytes).\n");
    // An encoding over 800 bytes is refused.
    RValue big;
    Array_Create(&big, 300);  // 4 bytes each
    PlayerPrefsRecord untouched;
    EXPECT_FALSE(PlayerPrefs_Encode(&untouched, big));
    EXPECT_EQ(untouched.set, 0);
}

}  // namespace

namespace {

TEST_F(RollbackState, ReferenceCheckWarnsOncePerValue) {
    CInstance* kept = live.room->CreateInstance(1, 1, object);
    kept->instanceFlags |= IFLAG_PERSISTENT;
    RValue gone;
    gone.kind = KIND_REF;
    gone.bits = 0x7ff8000000000000ull | 777777u;
    RValue mine;
    mine.kind = KIND_REF;
    mine.bits = 0x7ff8000000000000ull | static_cast<uint32_t>(kept->id);
    RValue st;
    Struct_New(&st);
    Struct_InitObject(&st);
    st.obj->PutValue("target", gone);
    *Var(kept, "a") = st;
    *Var(kept, "b") = st;  // the same struct: walked once
    RValue arr;
    Array_Create(&arr, 2);
    arr.arr->elements[0] = gone;
    arr.arr->elements[1] = mine;
    *Var(kept, "list") = arr;
    console.Take();
    RollbackRefCheck check({kept});
    check.CheckInstance(kept);
    const std::string text = console.Take();
    const std::string warning = "Warning! Object referenced in variable '";
    size_t count = 0;
    for (size_t at = text.find(warning); at != std::string::npos; at = text.find(warning, at + 1)) ++count;
    EXPECT_EQ(count, 2u) << text;
    EXPECT_NE(text.find(warning + "list' does not exist in the current room. Likely caused by creating the object in "
                                  "a different room. This reference will be replaced with 'undefined' in Rollback "
                                  "state.\n"),
              std::string::npos)
        << text;

    // The room-wide check looks only at persistent managed instances, against the room's captured ones.
    CInstance* other = live.room->CreateInstance(2, 2, object);
    RValue toOther;
    toOther.kind = KIND_REF;
    toOther.bits = 0x7ff8000000000000ull | static_cast<uint32_t>(other->id);
    *Var(kept, "a") = toOther;
    *Var(kept, "b") = toOther;
    *Var(kept, "list") = toOther;
    *Var(other, "far") = gone;  // not persistent: not checked
    console.Take();
    Rollback_CheckPersistentRefs();
    EXPECT_EQ(console.Take(), "");
    *Var(kept, "b") = gone;
    Rollback_CheckPersistentRefs();
    EXPECT_EQ(console.Take().rfind(warning + "b' does not exist", 0), 0u);
    // Another instance held as an object is not walked: its own variables are its own check's.
    *Var(kept, "b") = toOther;
    RValue held;
    RValue_SetObject(&held, other);
    *Var(kept, "a") = held;
    RollbackRefCheck({kept, other}).CheckInstance(kept);
    EXPECT_EQ(console.Take(), "");
}

TEST_F(RollbackState, DiffComparesSharedArraysOnceKindsOnlyAndNullObjects) {
    CInstance* a = live.room->CreateInstance(1, 1, object);
    RValue arr;
    Array_Create(&arr, 1);
    arr.arr->elements[0] = 1.0;
    *Var(a, "p") = arr;
    *Var(a, "q") = arr;
    RValue st;
    Struct_New(&st);
    Struct_InitObject(&st);
    st.obj->PutReal("inner", 1);
    *Var(a, "k") = st;
    // A null object against a struct, either way round.
    RValue none;
    RValue_SetObject(&none, nullptr);
    RValue other;
    Struct_New(&other);
    Struct_InitObject(&other);
    *Var(a, "m") = none;
    *Var(a, "n") = other;
    const std::vector<uint8_t> base = Save();
    arr.arr->elements[0] = 2.0;
    *Var(a, "k") = 5.0;
    *Var(a, "m") = other;
    *Var(a, "n") = none;
    const std::vector<uint8_t> changed = Save();
    console.Take();
    Rollback_DiffStates(base.data(), static_cast<int32_t>(base.size()), changed.data(),
                        static_cast<int32_t>(changed.size()));
    const std::string text = console.Take();
    size_t arrayLines = 0;
    for (size_t at = text.find("[0]: 1.000000 2.000000"); at != std::string::npos;
         at = text.find("[0]: 1.000000 2.000000", at + 1))
        ++arrayLines;
    EXPECT_EQ(arrayLines, 1u) << text;
    EXPECT_NE(text.find("diff in kind of rvalues of varMap.k: 6 0\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("varMap.k."), std::string::npos) << text;
    EXPECT_NE(text.find(") diff in varMap.m ojbs: 0 1\n"), std::string::npos) << text;
    EXPECT_NE(text.find(") diff in varMap.n ojbs: 1 0\n"), std::string::npos) << text;
}

// A method is compared by the self it is bound to (an instance by its id, a struct by its
// members), a curve, channel or point by its fields; each line names the path down to the channel
// and the point, and a differing count stops the walk below it.
TEST_F(RollbackState, DiffComparesMethodSelvesAndCurveFields) {
    int32_t function = -1;
    if (!Function_Find("rbtest_nothing", &function)) {
        Function_Add("rbtest_nothing", [](RValue&, VXObjectBase*, VXObjectBase*, int, RValue*) {}, 0);
        ASSERT_TRUE(Function_Find("rbtest_nothing", &function));
    }
    CInstance* a = live.room->CreateInstance(1, 1, object);
    // Selves outside the state: unmanaged, so the state holds only a.
    CInstance* b = live.room->CreateInstance(2, 2, plain);
    CInstance* c = live.room->CreateInstance(3, 3, plain);
    const auto method = [&](VXObjectBase* self) {
        RValue m;
        EXPECT_TRUE(Method_CreateForFunctionIndex(&m, function, self));
        return m;
    };
    const auto structWith = [](double v) {
        RValue s;
        Struct_New(&s);
        Struct_InitObject(&s);
        s.obj->PutReal("v", v);
        return s;
    };
    const auto asValue = [](VXObjectBase* o) {
        RValue v;
        RValue_SetObject(&v, o);
        return v;
    };
    const auto point = [](float x, float value) {
        auto* p = new CCurvePoint();
        p->x = x;
        p->value = value;
        p->inDx = -0.25f, p->inDy = 0.125f, p->outDx = 0.25f, p->outDy = 0.5f;
        return p;
    };
    const auto channel = [&](const char* name, int32_t type, int32_t iterations, std::vector<float> xs) {
        auto* ch = new CAnimCurveChannel();
        ch->name.Set(name);
        ch->curveType = type;
        ch->iterations = iterations;
        ch->points.assign(xs.size(), nullptr);
        for (size_t k = 0; k < xs.size(); ++k) ch->SetPoint(static_cast<int32_t>(k), point(xs[k], 10 * xs[k] + 1));
        return ch;
    };
    struct Held {
        RValue methods;  // two methods bound to b
        CAnimCurve* curve;
        CAnimCurveChannel* lone;
        CCurvePoint* dot;
    };
    const auto strictly = [](float f) {
        char text[32];
        snprintf(text, sizeof text, "%f", static_cast<double>(f));
        return std::string(text);
    };
    const std::string idB = strictly(static_cast<float>(b->id)), idC = strictly(static_cast<float>(c->id));
    const struct {
        const char* what;
        std::function<void(Held&)> change;
        std::string lines;  // after "Instance 0 (<object>) diff in "
    } cases[] = {
        {"nothing", [](Held&) {}, ""},
        {"an instance self", [&](Held& h) { h.methods.arr->elements[0] = method(c); },
         "varMap.f[0]: " + idB + " " + idC + "\n"},
        {"the instance selves of two methods",
         [&](Held& h) {
             h.methods.arr->elements[0] = method(c);
             h.methods.arr->elements[1] = method(c);
         },
         "varMap.f[0]: " + idB + " " + idC + "\n@varMap.f[1]: " + idB + " " + idC + "\n"},
        {"an instance self against a struct self",
         [&](Held& h) { h.methods.arr->elements[1] = method(structWith(1).obj); },
         "kind of rvalues of varMap.f[1]: 0 6\n"},
        {"an instance self against none", [&](Held& h) { h.methods.arr->elements[0] = method(nullptr); },
         "kind of rvalues of varMap.f[0]: 0 5\n"},
        {"a struct self", [&](Held&) { *Var(a, "g") = method(structWith(2).obj); },
         "varMap.g.varMap.v: 1.000000 2.000000\n"},
        {"a curve's name", [](Held& h) { h.curve->name.Set("bouncy"); }, "varMap.c: bounce bouncy\n"},
        {"a curve's flag", [](Held& h) { h.curve->fromGameData = 0; }, "varMap.c: 1 0\n"},
        {"a curve's channel count",
         [&](Held& h) {
             h.curve->channels.push_back(nullptr);
             h.curve->SetChannel(2, channel("z", ANIMCURVE_LINEAR, 2, {0.0f}));
             h.curve->channels[0]->name.Set("w");  // below the count: not reached
         },
         "varMap.c: 2 3\n"},
        {"a channel's name", [](Held& h) { h.curve->channels[1]->name.Set("z"); }, "varMap.c.channels[1]: y z\n"},
        {"a channel's type", [](Held& h) { h.curve->channels[1]->curveType = ANIMCURVE_BEZIER; },
         "varMap.c.channels[1]: 1 2\n"},
        {"a channel's iterations", [](Held& h) { h.curve->channels[1]->iterations = 9; },
         "varMap.c.channels[1]: 4 9\n"},
        {"a channel's point count",
         [](Held& h) {
             h.curve->channels[0]->points.pop_back();
             h.curve->channels[0]->points[0]->value = 7.0f;  // below the count: not reached
         },
         "varMap.c.channels[0]: 3 2\n"},
        {"a point's value", [](Held& h) { h.curve->channels[0]->points[2]->value = 12.0f; },
         "varMap.c.channels[0].points[2]: 11.000000 12.000000\n"},
        {"each number of a point",
         [](Held& h) {
             CCurvePoint& p = *h.dot;
             p.x = 0.75f, p.value = -3.0f, p.inDx = 1.0f, p.inDy = 2.0f, p.outDx = 4.0f, p.outDy = 8.0f;
         },
         "varMap.pt: 0.500000 0.750000\n@varMap.pt: 6.000000 -3.000000\n@varMap.pt: -0.250000 1.000000\n"
         "@varMap.pt: 0.125000 2.000000\n@varMap.pt: 0.250000 4.000000\n@varMap.pt: 0.500000 8.000000\n"},
        {"a channel alone and its point",
         [](Held& h) {
             h.lone->name.Set("solo");
             h.lone->curveType = ANIMCURVE_CATMULL_ROM;
             h.lone->iterations = 12;
             h.lone->points[1]->outDy = 0.0f;
         },
         "varMap.ch: alone solo\n@varMap.ch: 0 1\n@varMap.ch: 16 12\n@varMap.ch.points[1]: 0.500000 0.000000\n"},
    };
    const std::string at = "Instance 0 (" + std::string(Object_GetName(object)) + ") diff in ";
    for (const auto& t : cases) {
        SCOPED_TRACE(t.what);
        Held h;
        Array_Create(&h.methods, 2);
        h.methods.arr->elements[0] = method(b);
        h.methods.arr->elements[1] = method(b);
        h.curve = new CAnimCurve();
        h.curve->name.Set("bounce");
        h.curve->fromGameData = 1;
        h.curve->channels.assign(2, nullptr);
        h.curve->SetChannel(0, channel("x", ANIMCURVE_BEZIER, 8, {0.0f, 0.5f, 1.0f}));
        h.curve->SetChannel(1, channel("y", ANIMCURVE_CATMULL_ROM, 4, {0.0f, 1.0f}));
        h.lone = channel("alone", ANIMCURVE_LINEAR, 16, {0.25f, 0.75f});
        h.dot = point(0.5f, 6.0f);
        *Var(a, "f") = h.methods;
        *Var(a, "g") = method(structWith(1).obj);
        *Var(a, "c") = asValue(h.curve);
        *Var(a, "ch") = asValue(h.lone);
        *Var(a, "pt") = asValue(h.dot);
        const std::vector<uint8_t> base = Save();
        t.change(h);
        const std::vector<uint8_t> changed = Save();
        console.Take();
        Rollback_DiffStates(base.data(), static_cast<int32_t>(base.size()), changed.data(),
                            static_cast<int32_t>(changed.size()));
        const auto first = std::mismatch(base.begin(), base.end(), changed.begin(), changed.end()).first - base.begin();
        std::string lines;
        if (!t.lines.empty()) {
            lines = at + t.lines;
            for (size_t k = lines.find('@'); k != std::string::npos; k = lines.find('@', k + at.size()))
                lines.replace(k, 1, at);
        }
        std::string sizes;
        if (base.size() != changed.size())
            sizes = "Diff in state len: base: " + std::to_string(base.size()) + " rollback: " +
                    std::to_string(changed.size()) + "\n";
        EXPECT_EQ(console.Take(), "============= Diff =============\nDiff at byte position " + std::to_string(first) +
                                      "\n" + sizes + lines + "=========== End Diff ===========\n");
    }
}

}  // namespace

namespace {

TEST_F(RollbackState, ADestroyAfterTheSavedStateIsTakenBackWithoutADuplicate) {
    Rollback_SetManagedMode(true);
    Rollback_SetCurrentFrame(3);
    Rollback_Session().currentFrame = 3;
    const int32_t pendingBefore = g_PendingDestroyCount;
    CInstance* a = live.room->CreateInstance(1, 1, object);
    const std::vector<uint8_t> state = Save();
    const std::vector<uint8_t> ids = lastIds;
    Instance_Destroy(a, a, -1, true, false);  // deferred, stamped with frame 3
    ASSERT_TRUE(a->instanceFlags & IFLAG_DESTROY_PENDING);
    lastIds = ids;
    ASSERT_TRUE(Load(state));
    EXPECT_TRUE(a->IsAlive());
    EXPECT_EQ(CInstance_FindById(a->id), a);
    int32_t managed = 0;
    for (CInstance* i = live.room->active.Head(); i; i = i->roomNext) managed += (i->instanceFlags & IFLAG_MANAGED) != 0;
    EXPECT_EQ(managed, 1);
    EXPECT_EQ(g_PendingDestroyCount, pendingBefore);
}

}  // namespace

namespace {

TEST_F(RollbackState, EventTextsStayInsideTheRecord) {
    RollbackEvent e;
    e.code = 1013;
    e.p1 = 2;
    e.p2 = -1;
    memset(e.payload, 'x', sizeof e.payload);  // no terminator anywhere
    Rollback::Listener().OnEvent(e);
    EXPECT_EQ(console.Take(),
              "Received chat message from player 2 to everyone: \"" + std::string(800, 'x') + "\".\n");
    e.code = 1012;
    e.p1 = 0x41414141;  // the text starts at byte 4 of the record
    Rollback::Listener().OnEvent(e);
    const std::string ended = console.Take();
    EXPECT_EQ(ended.rfind("The game has ended. Error: AAAA", 0), 0u) << ended;
    EXPECT_LT(ended.size(), 1000u);
}

}  // namespace

namespace {

TEST(RollbackListener, CompressionRoundTripsAndRefusesBadInput) {
    Rollback::ZNSessionListener& listener = Rollback::Listener();
    std::vector<uint8_t> state(4000);
    for (size_t k = 0; k < state.size(); ++k) state[k] = static_cast<uint8_t>(k % 7);
    uint8_t *packed = nullptr, *unpacked = nullptr;
    int32_t packedSize = 0, unpackedSize = 0;
    ASSERT_TRUE(listener.CompressState(state.data(), static_cast<int32_t>(state.size()), &packed, &packedSize));
    EXPECT_LT(packedSize, 4000);
    ASSERT_TRUE(listener.DecompressState(packed, packedSize, &unpacked, &unpackedSize));
    EXPECT_EQ(std::vector<uint8_t>(unpacked, unpacked + unpackedSize), state);
    listener.FreeBuffer(unpacked);
    uint8_t* none = nullptr;
    int32_t noneSize = 0;
    EXPECT_FALSE(listener.DecompressState(packed, packedSize / 2, &none, &noneSize));  // cut short
    EXPECT_FALSE(listener.DecompressState(state.data(), 64, &none, &noneSize));        // not zlib
    EXPECT_FALSE(listener.CompressState(state.data(), 0, &none, &noneSize));
    EXPECT_EQ(none, nullptr);
    listener.FreeBuffer(packed);
}

}  // namespace

namespace {

TEST_F(RollbackState, ServerAssignmentAndGameEndingEvents) {
    Random_SetSeed(9);
    RollbackEvent e;
    e.code = 1009;
    e.p1 = 1;
    e.p2 = 3;
    const int32_t joinFrame = 12;
    memcpy(e.payload, &joinFrame, 4);
    Rollback::Listener().OnEvent(e);
    EXPECT_EQ(console.Take(), "Server says you are player 1 of total 3 players.\n");
    const RollbackSessionState& s = Rollback_Session();
    EXPECT_TRUE(s.lateJoin);
    EXPECT_EQ(s.currentFrame, 12);
    EXPECT_EQ(s.localPlayer, 1);
    EXPECT_EQ(s.lastInputs.size(), 3u * 2u);
    RandomState r;
    Random_GetState(&r);
    EXPECT_EQ(r.seed, 0u);
    // Joining from the start: frame 0, whatever frame the session was at.
    Rollback_Session() = RollbackSessionState{};
    Rollback_Session().inputSize = 2;
    Rollback_Session().currentFrame = 7;
    const int32_t fromTheStart = -1;
    memcpy(e.payload, &fromTheStart, 4);
    Rollback::Listener().OnEvent(e);
    EXPECT_EQ(console.Take(), "Server says you are player 1 of total 3 players.\n");
    EXPECT_FALSE(s.lateJoin);
    EXPECT_EQ(s.currentFrame, 0);
    EXPECT_FALSE(s.resetRequested);

    // Each refusal says what it is, once, and asks for a reset.
    const struct {
        int32_t code;
        const char* printed;
    } refusals[] = {{1008, "Game is full!\n"},
                    {1010, "Client version unsupported\n"},
                    {1011, "Unsupported protocol version. Error: \n"},
                    {1012, "The game has ended. Error: \n"},
                    {1015, "Latency too high, not allowed to join game.\n"}};
    for (const auto& refusal : refusals) {
        Rollback_Session().resetRequested = false;
        RollbackEvent refused{};
        refused.code = refusal.code;
        Rollback::Listener().OnEvent(refused);
        EXPECT_EQ(console.Take(), refusal.printed) << refusal.code;
        EXPECT_TRUE(Rollback_Session().resetRequested) << refusal.code;
    }
}

}  // namespace

namespace {

TEST_F(RollbackState, AJoiningPlayerNeedsItsLayer) {
    Rollback_Session().playerObject = object;
    RollbackEvent e;
    e.code = 1016;
    e.p1 = 1;
    EXPECT_EQ(testsupport::ErrorOf([&] { Rollback::Listener().OnEvent(e); }),
              "Could not get the layer to create players. You should pass layer name to the rollback_define_player "
              "function or create Instances layer.");
    EXPECT_EQ(console.Take(), "Player 1 joined the game.\n");
    EXPECT_TRUE(Rollback_Session().playerInstances.empty());
    // With errors captured no player object is tried, and the event still reaches the scripts.
    Rollback_Session().lastEventId = 0;
    EXPECT_TRUE(testsupport::PendingErrorOf([&] { Rollback::Listener().OnEvent(e); }));
    EXPECT_EQ(console.Take(), "Player 1 joined the game.\n");
    EXPECT_EQ(Rollback_Session().lastEventId, RB_EVENT_PLAYER_JOINED);
}

}  // namespace

namespace {

// A joining player gets the session's player object on the "Instances" layer, with the
// variables that name the player set before its Create event.
TEST_F(RollbackState, AJoiningPlayerGetsItsObjectBeforeItsCreateEvent) {
    const bool compiled = g_CompiledCodeMode;
    g_CompiledCodeMode = true;
    Object_AddEvent(Object_Find(object), EVENT_CREATE, 0, new CCode(2));
    Object_AddEvent(Object_Find(object), EVENT_PRECREATE, 0, new CCode(3));
    CreateObjectLists();
    RoomLayer* layer = Layer_Create(&live.room->layers, 100, "Instances");
    ASSERT_NE(layer, nullptr);
    RollbackSessionState& s = Rollback_Session();
    s.playerObject = object;
    s.playerCount = 2;
    s.localPlayer = 0;
    RollbackPlayerInfo& info = Rollback_PlayerEntry(1);
    info.name = "guest one";
    info.guest = true;
    info.avatarSprite = 7;
    g_createSeen.clear();
    g_preCreateSeen.clear();
    RollbackEvent e;
    e.code = 1016;
    e.p1 = 1;
    Rollback::Listener().OnEvent(e);
    EXPECT_EQ(console.Take(), "Player 1 joined the game.\nCreating player object for player 1.\n");
    ASSERT_EQ(s.playerInstances.size(), 1u);
    CInstance* made = CInstance_FindById(s.playerInstances[0].second);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->layerId, layer->id);
    EXPECT_EQ(made->depth, 100.0f);  // the layer's
    EXPECT_EQ(g_createSeen, "guest one|1|0|Guest|7");
    EXPECT_EQ(g_preCreateSeen, "guest one");  // the PreCreate event, before it, sees them too
    EXPECT_TRUE(made->instanceFlags & IFLAG_CREATED);

    // A player the table does not know, outside a local session, and an unmanaged player object,
    // stop the creation.
    e.p1 = 2;
    EXPECT_EQ(testsupport::ErrorOf([&] { Rollback::Listener().OnEvent(e); }), "Failed to get user info for player_id 2.");
    s.playerObject = plain;
    e.p1 = 1;
    EXPECT_EQ(testsupport::ErrorOf([&] { Rollback::Listener().OnEvent(e); }),
              "Player objects must be managed when running multiplayer games.");
    EXPECT_EQ(s.playerInstances.size(), 1u);
    // With errors captured neither goes on: the unknown player gets no object, the unmanaged one
    // no place in the map.
    const auto mapBefore = s.playerInstances;
    const int32_t countBefore = live.room->active.Count();
    s.playerObject = object;
    e.p1 = 2;
    EXPECT_TRUE(testsupport::PendingErrorOf([&] { Rollback::Listener().OnEvent(e); }));
    EXPECT_EQ(live.room->active.Count(), countBefore);
    s.playerObject = plain;
    e.p1 = 1;
    EXPECT_TRUE(testsupport::PendingErrorOf([&] { Rollback::Listener().OnEvent(e); }));
    EXPECT_EQ(s.playerInstances, mapBefore);
    g_CompiledCodeMode = compiled;
}

// A player without an entry in the table is a local player in a sync test, a one-player game
// or a session of one; in any other session asking for its information is an error.
TEST_F(RollbackState, PlayersWithoutAnEntryAreLocalOnlyInLocalSessions) {
    const struct {
        bool syncTest, singlePlayer;
        int32_t playerCount, player;
        const char* name;   // the information's player_name, when there is information
        const char* error;  // else the error
    } cases[] = {
        {true, false, 2, 1, "local player 1", ""},
        {false, true, 3, 2, "local player 2", ""},
        {false, false, 1, 0, "local player 0", ""},
        {false, false, 2, 1, nullptr, "Failed to get user info for player_id 1."},
        {true, true, 2, 2, nullptr, "Info player_id 2 is out of range."},
    };
    for (const auto& c : cases) {
        RollbackSessionState& s = Rollback_Session();
        s.syncTest = c.syncTest;
        s.singlePlayer = c.singlePlayer;
        s.playerCount = c.playerCount;
        RValue info;
        bool found = false;
        EXPECT_EQ(testsupport::ErrorOf([&] { found = Rollback_GetPlayerInfo(c.player, &info); }), c.error) << c.player;
        EXPECT_EQ(found, c.name != nullptr) << c.player;
        if (!c.name) {
            // With errors captured the call carries on past the error: false and an empty struct.
            found = true;
            EXPECT_TRUE(testsupport::PendingErrorOf([&] { found = Rollback_GetPlayerInfo(c.player, &info); }));
            EXPECT_FALSE(found) << c.player;
            ASSERT_NE(info.AsObject(), nullptr);
            EXPECT_TRUE(!info.obj->members || info.obj->members->Count() == 0) << c.player;
            continue;
        }
        const RValue* name = info.AsObject()->FindMemberByName("player_name");
        ASSERT_NE(name, nullptr);
        EXPECT_STREQ(name->str->TextOrEmpty(), c.name);
    }
}

// Players are ready while the game runs, else once everyone mapped has an avatar with pixels.
TEST_F(RollbackState, PlayersAreReadyWhenTheirAvatarsExist) {
    RollbackSessionState& s = Rollback_Session();
    EXPECT_TRUE(Rollback::Listener().ArePlayersReady());  // nobody mapped
    s.playerInstances = {{0, -1}, {1, -1}};
    EXPECT_FALSE(Rollback::Listener().ArePlayersReady());  // no table entries
    auto* big = new CSprite();
    big->width = big->height = 64;
    auto* dot = new CSprite();
    Sprite_Init();
    const int32_t bigIndex = Sprite_Add(big, "avatar_big");
    const int32_t dotIndex = Sprite_Add(dot, "avatar_dot");
    Rollback_PlayerEntry(0).avatarSprite = bigIndex;
    Rollback_PlayerEntry(1).avatarSprite = dotIndex;
    EXPECT_FALSE(Rollback::Listener().ArePlayersReady());  // a 1 x 1 avatar
    Rollback_PlayerEntry(1).avatarSprite = bigIndex;
    EXPECT_TRUE(Rollback::Listener().ArePlayersReady());
    Rollback_PlayerEntry(1).avatarSprite = -1;
    EXPECT_FALSE(Rollback::Listener().ArePlayersReady());
    s.gameRunning = true;
    EXPECT_TRUE(Rollback::Listener().ArePlayersReady());
    Sprite_Init();
}

}  // namespace

namespace {

// Each field of an instance record and each kind of value is compared on its own line, named by
// its path; a difference in structure (the number of instances, the frame, a missing path, a
// member map's names or size) gets its own line and stops the comparison below it.
TEST_F(RollbackState, DiffNamesEachFieldAndValueThatDiffers) {
    const auto structOf = [](std::vector<std::pair<const char*, double>> members) {
        RValue s;
        Struct_New(&s);
        Struct_InitObject(&s);
        for (const auto& [n, v] : members) s.obj->PutReal(n, v);
        return s;
    };
    const auto ofKind = [](uint32_t kind, uint64_t bits) {
        RValue v;
        v.kind = kind;
        v.bits = bits;
        return v;
    };
    const auto text = [](const char* t) {
        RValue v;
        RValue_SetString(&v, t);
        return v;
    };
    const auto array = [](int32_t n) {
        RValue v;
        Array_Create(&v, n);
        return v;
    };
    const auto objectValue = [](VXObjectBase* o) {
        RValue v;
        RValue_SetObject(&v, o);
        return v;
    };
    const auto int32 = [](int32_t n) {
        RValue v;
        v.kind = KIND_INT32;
        v.i32 = n;
        return v;
    };
    const auto boolean = [](double r) {
        RValue v;
        v.kind = KIND_BOOL;
        v.real = r;
        return v;
    };
    struct Pair {
        CInstance* a;
        CInstance* b;
    };
    // A path record whose fields all differ from each other and from 4 and 0.5.
    const auto distinctPath = [](Pair& p) {
        InstancePathTimeline& t = *p.a->PathTimeline();
        t.pathIndex = 11;
        t.pathPosition = 0.125f;
        t.pathPositionPrevious = 0.25f;
        t.pathSpeed = 3;
        t.pathScale = 4;
        t.pathOrientation = 5;
        t.pathEndAction = 12;
        t.pathStartX = 6;
        t.pathStartY = 7;
        t.timelineIndex = 13;
        t.timelinePositionPrevious = 8;
        t.timelinePosition = 9;
        t.timelineSpeed = 10;
    };
    const struct {
        const char* what;
        std::function<void(Pair&)> before, after;
        std::string lines;  // "@" stands for "Instance 0 (<object>) diff in "
    } cases[] = {
        {"texts", [&](Pair& p) { *Var(p.a, "v") = text("lumen"); }, [&](Pair& p) { *Var(p.a, "v") = text("lumin"); },
         "@varMap.v: lumen lumin\n"},
        {"a text against an empty one", [&](Pair& p) { *Var(p.a, "v") = text(""); },
         [&](Pair& p) { *Var(p.a, "v") = text("x"); }, "@varMap.v:  x\n"},
        {"32-bit integers", [&](Pair& p) { *Var(p.a, "v") = int32(-3); }, [&](Pair& p) { *Var(p.a, "v") = int32(4); },
         "@varMap.v: -3 4\n"},
        {"64-bit integers", [&](Pair& p) { *Var(p.a, "v") = ofKind(KIND_INT64, 5); },
         [&](Pair& p) { *Var(p.a, "v") = ofKind(KIND_INT64, 1ull << 40); }, "@varMap.v: 5 1099511627776\n"},
        {"pointers", [&](Pair& p) { *Var(p.a, "v") = ofKind(KIND_PTR, 16); },
         [&](Pair& p) { *Var(p.a, "v") = ofKind(KIND_PTR, 32); }, "@varMap.v: 16 32\n"},
        {"booleans", [&](Pair& p) { *Var(p.a, "v") = boolean(1.0); }, [&](Pair& p) { *Var(p.a, "v") = boolean(0.0); },
         "@varMap.v: 1 0\n"},
        {"booleans of the same truth", [&](Pair& p) { *Var(p.a, "v") = boolean(1.0); },
         [&](Pair& p) { *Var(p.a, "v") = boolean(1.75); }, ""},
        {"array lengths", [&](Pair& p) { *Var(p.a, "v") = array(1); }, [&](Pair& p) { *Var(p.a, "v") = array(2); },
         "@varMap.v array lengths: 1 2\n"},
        {"an element of an array",
         [&](Pair& p) {
             *Var(p.a, "v") = array(2);
             Var(p.a, "v")->arr->elements[1] = text("in");
         },
         [&](Pair& p) { Var(p.a, "v")->arr->elements[1] = text("out"); }, "@varMap.v[1]: in out\n"},
        {"a struct held twice against two alike",
         [&](Pair& p) {
             *Var(p.a, "v") = array(2);
             Var(p.a, "v")->arr->elements[0] = structOf({{"one", 1}});
             Var(p.a, "v")->arr->elements[1] = structOf({{"one", 1}});
         },
         [&](Pair& p) { Var(p.a, "v")->arr->elements[1] = Var(p.a, "v")->arr->elements[0]; },
         "@graph structure: orig instance seen: 0 rollback instance seens: 1\n"},
        {"an instance held against another", [&](Pair& p) { *Var(p.a, "v") = objectValue(p.a); },
         [&](Pair& p) { *Var(p.a, "v") = objectValue(p.b); }, "@varMap.v: 0 #b\n"},
        {"object kinds", [&](Pair& p) { *Var(p.a, "v") = structOf({}); },
         [&](Pair& p) { *Var(p.a, "v") = objectValue(new CAnimCurve()); },
         "@varMap.v kind: " + std::to_string(OBJECT_KIND_STRUCT) + " " + std::to_string(OBJECT_KIND_ANIM_CURVE) + "\n"},
        {"member names", [&](Pair& p) { *Var(p.a, "v") = structOf({{"one", 1}}); },
         [&](Pair& p) { *Var(p.a, "v") = structOf({{"two", 1}}); },
         "@variable ids varMap.v.varMap.one: " + std::to_string(Variable_FindOrAdd("one")) + " " +
             std::to_string(Variable_FindOrAdd("two")) + "\n"},
        {"a struct without members against one with", [&](Pair& p) { *Var(p.a, "v") = structOf({}); },
         [&](Pair& p) { *Var(p.a, "v") = structOf({{"one", 1}}); }, "@varMap.v obj varmaps: 0x0 0x1\n"},
        {"a struct with members against one without", [&](Pair& p) { *Var(p.a, "v") = structOf({{"one", 1}}); },
         [&](Pair& p) { *Var(p.a, "v") = structOf({}); }, "@varMap.v obj varmaps: 0x1 0x0\n"},
        {"one member more", [&](Pair& p) { *Var(p.a, "v") = structOf({{"one", 1}}); },
         [&](Pair& p) { *Var(p.a, "v") = structOf({{"one", 1}, {"two", 2}}); },
         "?Diff in number of hashmap elements [0]: orig iter state: 0 rollback iter state: 1\n"},
        {"one member fewer", [&](Pair& p) { *Var(p.a, "v") = structOf({{"one", 1}, {"two", 2}}); },
         [&](Pair& p) { *Var(p.a, "v") = structOf({{"one", 1}}); },
         "?Diff in number of hashmap elements [0]: orig iter state: 1 rollback iter state: 0\n"},
        {"a path on one side only", [](Pair&) {}, [](Pair& p) { p.a->PathTimeline(); },
         "Diff in paths 0: orig path exists: 0 rollback path exists: 1\n"},
        {"a path on the other side only", [](Pair& p) { p.a->PathTimeline(); },
         [](Pair& p) {
             delete p.a->pathTimeline;
             p.a->pathTimeline = nullptr;
         },
         "Diff in paths 0: orig path exists: 1 rollback path exists: 0\n"},
        {"every field of an instance record", [](Pair&) {},
         [](Pair& p) {
             CInstance& i = *p.a;
             i.instanceFlags |= IFLAG_PERSISTENT;
             i.spriteIndex = 7;
             float k = 0.5f;
             for (float* f : {&i.sequencePosition, &i.sequencePositionPrevious, &i.sequenceSpeedFactor, &i.imageIndex,
                              &i.imageSpeed, &i.imageXScale, &i.imageYScale, &i.imageAngle, &i.imageAlpha})
                 *f = (k += 1.0f);
             i.imageBlend = 0x123456;
             i.maskIndex = 3;
             for (float* f : {&i.depth, &i.x, &i.y, &i.xstart, &i.ystart, &i.xprevious, &i.yprevious, &i.direction,
                              &i.speed, &i.friction, &i.gravityDirection, &i.gravity, &i.hspeed, &i.vspeed,
                              &i.bboxLeft, &i.bboxRight, &i.bboxTop, &i.bboxBottom})
                 *f = (k += 1.0f);
             i.alarms[0] = 12;
             i.alarms[INSTANCE_ALARM_COUNT - 1] = 13;
             i.mouseOverState = 5;
             i.UpdateSimpleDrawFlag();
         },
         "@m_Instflags: #f0 #f1\n@i_spriteindex: -1 7\n@i_sequencePos: 0.000000 1.500000\n"
         "@i_lastSequencePos: 0.000000 2.500000\n@i_sequenceDir: 1.000000 3.500000\n@i_imageindex: 0.000000 4.500000\n"
         "@i_imagespeed: 1.000000 5.500000\n@i_imagescalex: 1.000000 6.500000\n@i_imagescaley: 1.000000 7.500000\n"
         "@i_imageangle: 0.000000 8.500000\n@i_imagealpha: 1.000000 9.500000\n@i_imageblend: 16777215 1193046\n"
         "@i_maskindex: -1 3\n@i_depth: 0.000000 10.500000\n@i_x: 1.000000 11.500000\n@i_y: 1.000000 12.500000\n"
         "@i_xstart: 1.000000 13.500000\n@i_ystart: 1.000000 14.500000\n@i_xprevious: 1.000000 15.500000\n"
         "@i_yprevious: 1.000000 16.500000\n@i_direction: 0.000000 17.500000\n@i_speed: 0.000000 18.500000\n"
         "@i_friction: 0.000000 19.500000\n@i_gravitydir: 270.000000 20.500000\n@i_gravity: 0.000000 21.500000\n"
         "@i_hspeed: 0.000000 22.500000\n@i_vspeed: 0.000000 23.500000\n@i_bbox.left: 1.000000 24.500000\n"
         "@i_bbox.right: 1.000000 25.500000\n@i_bbox.top: 1.000000 26.500000\n@i_bbox.bottom: 1.000000 27.500000\n"
         "@persistent: 0 1\n@timer[]: -1 12\n@timer[]: -1 13\n@m_nMouseOver: 2 5\n"},
        {"the path's pathIndex", distinctPath, [](Pair& p) { p.a->pathTimeline->pathIndex = 4; },
         "@pPath->i_pathindex: 11 4\n"},
        {"the path's pathPosition", distinctPath, [](Pair& p) { p.a->pathTimeline->pathPosition = 0.5f; },
         "@pPath->i_pathposition: 0.125000 0.500000\n"},
        {"the path's pathPositionPrevious", distinctPath, [](Pair& p) { p.a->pathTimeline->pathPositionPrevious = 0.5f; },
         "@pPath->i_pathpositionprevious: 0.250000 0.500000\n"},
        {"the path's pathSpeed", distinctPath, [](Pair& p) { p.a->pathTimeline->pathSpeed = 0.5f; },
         "@pPath->i_pathspeed: 3.000000 0.500000\n"},
        {"the path's pathScale", distinctPath, [](Pair& p) { p.a->pathTimeline->pathScale = 0.5f; },
         "@pPath->i_pathscale: 4.000000 0.500000\n"},
        {"the path's pathOrientation", distinctPath, [](Pair& p) { p.a->pathTimeline->pathOrientation = 0.5f; },
         "@pPath->i_pathorientation: 5.000000 0.500000\n"},
        {"the path's pathEndAction", distinctPath, [](Pair& p) { p.a->pathTimeline->pathEndAction = 4; },
         "@pPath->i_pathend: 12 4\n"},
        {"the path's pathStartX", distinctPath, [](Pair& p) { p.a->pathTimeline->pathStartX = 0.5f; },
         "@pPath->i_pathxstart: 6.000000 0.500000\n"},
        {"the path's pathStartY", distinctPath, [](Pair& p) { p.a->pathTimeline->pathStartY = 0.5f; },
         "@pPath->i_pathystart: 7.000000 0.500000\n"},
        {"the path's timelineIndex", distinctPath, [](Pair& p) { p.a->pathTimeline->timelineIndex = 4; },
         "@pPath->i_timelineindex: 13 4\n"},
        {"the path's timelinePositionPrevious", distinctPath, [](Pair& p) { p.a->pathTimeline->timelinePositionPrevious = 0.5f; },
         "@pPath->i_timelineprevposition: 8.000000 0.500000\n"},
        {"the path's timelinePosition", distinctPath, [](Pair& p) { p.a->pathTimeline->timelinePosition = 0.5f; },
         "@pPath->i_timelineposition: 9.000000 0.500000\n"},
        {"the path's timelineSpeed", distinctPath, [](Pair& p) { p.a->pathTimeline->timelineSpeed = 0.5f; },
         "@pPath->i_timelinespeed: 10.000000 0.500000\n"},
        {"every path field at once", [](Pair& p) { p.a->PathTimeline(); },
         [](Pair& p) {
             InstancePathTimeline& t = *p.a->pathTimeline;
             t.pathIndex = t.pathEndAction = t.timelineIndex = 4;
             for (float* f : {&t.pathPosition, &t.pathPositionPrevious, &t.pathSpeed, &t.pathScale, &t.pathOrientation,
                              &t.pathStartX, &t.pathStartY, &t.timelinePositionPrevious, &t.timelinePosition,
                              &t.timelineSpeed})
                 *f = 0.5f;
             p.a->mouseOverState = 1;
         },
         "@pPath->i_pathindex: -1 4\n@pPath->i_pathposition: 0.000000 0.500000\n"
         "@pPath->i_pathpositionprevious: 0.000000 0.500000\n@pPath->i_pathspeed: 0.000000 0.500000\n"
         "@pPath->i_pathscale: 0.000000 0.500000\n@pPath->i_pathorientation: 0.000000 0.500000\n"
         "@pPath->i_pathend: 0 4\n@pPath->i_pathxstart: 0.000000 0.500000\n@pPath->i_pathystart: 0.000000 0.500000\n"
         "@pPath->i_timelineindex: -1 4\n@pPath->i_timelineprevposition: 0.000000 0.500000\n"
         "@pPath->i_timelineposition: 0.000000 0.500000\n@pPath->i_timelinespeed: 1.000000 0.500000\n"
         "@m_nMouseOver: 2 1\n"},
        {"a struct held twice against two alike, the other way round",
         [&](Pair& p) {
             *Var(p.a, "v") = array(2);
             Var(p.a, "v")->arr->elements[0] = structOf({{"one", 1}});
             Var(p.a, "v")->arr->elements[1] = Var(p.a, "v")->arr->elements[0];
         },
         [&](Pair& p) { Var(p.a, "v")->arr->elements[1] = structOf({{"one", 1}}); },
         "@graph structure: orig instance seen: 1 rollback instance seens: 0\n"},
        {"references to two captured instances",
         [&](Pair& p) { *Var(p.a, "v") = ofKind(KIND_REF, 0x7ff8000000000000ull | static_cast<uint32_t>(p.a->id)); },
         [&](Pair& p) { *Var(p.a, "v") = ofKind(KIND_REF, 0x7ff8000000000000ull | static_cast<uint32_t>(p.b->id)); },
         "@varMap.v: " + std::to_string(0x7ff8000000000000ull) + " " + std::to_string(0x7ff8000000000001ull) + "\n"},
        {"a real against a text", [](Pair&) {}, [&](Pair& p) { *Var(p.a, "v") = text("0"); },
         "@kind of rvalues of varMap.v: 0 1\n"},
        {"variables on one side only", [](Pair&) {}, [&](Pair& p) { *Var(p.b, "w") = 1.0; },
         "Diff in varMaps [1]: orig varMap exists: 0 rollback varMap exists: 1\n"},
        // The room is in the header but is not compared.
        {"the room", [](Pair&) {}, [](Pair&) { g_CurrentRoomIndex += 5; }, ""},
        // A record of an object that is not managed reads back without the managed flag.
        {"the object index", [](Pair&) {}, [&](Pair& p) { p.a->objectIndex = plain; },
         "@m_Instflags: #f0 #u\n@i_objectindex: " + std::to_string(object) + " " + std::to_string(plain) + "\n"},
        {"the second instance, by its index", [](Pair&) {}, [](Pair& p) { p.b->y = 9.0f; },
         "Instance 1 (" + std::string(Object_GetName(object)) + ") diff in i_y: 2.000000 9.000000\n"},
        {"the number of instances", [](Pair&) {},
         [&](Pair&) { live.room->CreateInstance(5, 5, object); }, "Diff in number of instances: 2 != 3\n"},
        {"the frame", [](Pair&) { Rollback_Session().currentFrame = 6; }, [](Pair&) { Rollback_Session().currentFrame = 7; },
         "Diff in current frame: base: 6 rollback: 7\n"},
    };
    const std::string at = "Instance 0 (" + std::string(Object_GetName(object)) + ") diff in ";
    const int32_t room = g_CurrentRoomIndex;
    for (const auto& t : cases) {
        SCOPED_TRACE(t.what);
        Pair p{live.room->CreateInstance(1, 1, object), live.room->CreateInstance(2, 2, object)};
        *Var(p.a, "v") = 0.0;
        t.before(p);
        const uint32_t flagsBefore = p.a->instanceFlags & ~(IFLAG_ON_LAYER | IFLAG_IN_COLLISION_TREE);
        const std::vector<uint8_t> base = Save();
        t.after(p);
        const uint32_t flagsAfter = p.a->instanceFlags & ~(IFLAG_ON_LAYER | IFLAG_IN_COLLISION_TREE);
        const std::vector<uint8_t> changed = Save();
        console.Take();
        Rollback_DiffStates(base.data(), static_cast<int32_t>(base.size()), changed.data(),
                            static_cast<int32_t>(changed.size()));
        const auto first = std::mismatch(base.begin(), base.end(), changed.begin(), changed.end()).first - base.begin();
        std::string lines = t.lines;
        for (const auto& [mark, value] : {std::pair<std::string, std::string>{"#b", std::to_string(p.b->id)},
                                          {"#f0", std::to_string(flagsBefore)}, {"#f1", std::to_string(flagsAfter)},
                                          {"#u", std::to_string(flagsBefore & ~IFLAG_MANAGED)}})
            if (const size_t k = lines.find(mark); k != std::string::npos) lines.replace(k, mark.size(), value);
        for (size_t k = lines.find('@'); k != std::string::npos; k = lines.find('@', k + at.size()))
            lines.replace(k, 1, at);
        std::string sizes;
        if (base.size() != changed.size())
            sizes = "Diff in state len: base: " + std::to_string(base.size()) + " rollback: " +
                    std::to_string(changed.size()) + "\n";
        // The frame line comes before the length line.
        std::string frame;
        if (lines.rfind("Diff in current frame", 0) == 0) {
            frame = lines;
            lines.clear();
        }
        const std::string printed = console.Take();
        if (lines[0] == '?') {
            // Which names meet first depends on the member map's order: only the size line is known.
            EXPECT_NE(printed.find(lines.substr(1)), std::string::npos) << printed;
        } else {
            EXPECT_EQ(printed, "============= Diff =============\nDiff at byte position " + std::to_string(first) + "\n" +
                                   frame + sizes + lines + "=========== End Diff ===========\n");
        }
        live.room->RemoveManagedInstances();
        Rollback_Session().currentFrame = 0;
        g_CurrentRoomIndex = room;
    }
}

}  // namespace

namespace {

// What a player object carries: the player's entry or, in a local session, a local player's name,
// its number, whether it is the local one and its decoded preferences (undefined without a
// stored encoding of its own); a second object for the same player takes its place in the map.
TEST_F(RollbackState, PlayerObjectsCarryTheirPlayersInformation) {
    RoomLayer* layer = Layer_Create(&live.room->layers, 100, "Instances");
    ASSERT_NE(layer, nullptr);
    RollbackSessionState& s = Rollback_Session();
    s.playerObject = object;
    s.syncTest = true;
    s.playerCount = 3;
    s.localPlayer = 1;
    RValue prefs;
    Struct_New(&prefs);
    Struct_InitObject(&prefs);
    prefs.obj->PutString("colour", "teal");
    PlayerPrefsRecord record;
    ASSERT_TRUE(PlayerPrefs_Encode(&record, prefs));
    s.preferences = {{0, {}}, {2, std::vector<uint8_t>(record.data, record.data + record.byteCount)}, {1, {1, 2}}};
    RollbackPlayerInfo& entry = Rollback_PlayerEntry(2);
    entry.name = "mira";
    entry.avatarUrl = "http://avatar/9";
    entry.avatarSprite = 4;
    entry.userId = "u-77";
    const auto text = [](CInstance* i, const char* name) {
        const RValue* v = i->FindMemberByName(name);
        if (!v) return std::string("<none>");
        if (v->Kind() == KIND_STRING) return std::string(v->str->TextOrEmpty());
        if (v->Kind() == KIND_UNDEFINED) return std::string("undefined");
        if (VXObjectBase* o = v->AsObject()) {
            const RValue* colour = o->FindMemberByName("colour");
            return "{colour " + std::string(colour && colour->Kind() == KIND_STRING ? colour->str->TextOrEmpty() : "?") + "}";
        }
        return std::to_string(static_cast<int64_t>(RValue_ToReal(v)));
    };
    const char* const names[] = {"player_name",          "player_id",        "player_local",   "player_avatar_url",
                                 "player_avatar_sprite", "player_type",      "player_user_id", "player_prefs"};
    const struct {
        int32_t player;
        std::vector<std::string> members;
    } cases[] = {
        {0, {"local player 0", "0", "0", "", "-1", "User", "", "undefined"}},  // no bytes stored
        {2, {"mira", "2", "0", "http://avatar/9", "4", "User", "u-77", "{colour teal}"}},
        {1, {"local player 1", "1", "1", "", "-1", "User", "", "undefined"}},  // bytes that decode to nothing
    };
    for (const auto& c : cases) {
        CInstance* made = Rollback_CreatePlayerObject(layer, c.player);
        ASSERT_NE(made, nullptr) << c.player;
        EXPECT_EQ(console.Take(), "Creating player object for player " + std::to_string(c.player) + ".\n");
        EXPECT_EQ(made->depth, 100.0f);
        for (size_t k = 0; k < std::size(names); ++k) EXPECT_EQ(text(made, names[k]), c.members[k]) << names[k];
    }
    EXPECT_EQ(s.playerInstances.size(), 3u);
    EXPECT_EQ(s.playerInstances[0].first, 0);
    EXPECT_EQ(s.playerInstances[2].first, 2);
    entry.guest = true;
    CInstance* again = Rollback_CreatePlayerObject(layer, 2);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(text(again, "player_type"), "Guest");
    ASSERT_EQ(s.playerInstances.size(), 3u);
    EXPECT_EQ(s.playerInstances[2], std::make_pair(2, again->id));
}

// The information of a player with an entry: its name, avatar url and sprite, account kind and
// user id, whatever the session.
TEST_F(RollbackState, PlayerInformationFromTheEntry) {
    RollbackSessionState& s = Rollback_Session();
    s.playerCount = 3;
    RollbackPlayerInfo& entry = Rollback_PlayerEntry(1);
    entry.name = "mira";
    entry.avatarUrl = "http://avatar/9";
    entry.avatarSprite = 4;
    entry.userId = "u-77";
    for (bool guest : {false, true}) {
        entry.guest = guest;
        RValue info;
        ASSERT_TRUE(Rollback_GetPlayerInfo(1, &info));
        VXObjectBase* o = info.AsObject();
        const auto text = [&](const char* name) {
            const RValue* v = o->FindMemberByName(name);
            return v && v->Kind() == KIND_STRING ? std::string(v->str->TextOrEmpty()) : std::string("<none>");
        };
        EXPECT_EQ(text("player_name"), "mira");
        EXPECT_EQ(text("player_avatar_url"), "http://avatar/9");
        EXPECT_EQ(text("player_type"), guest ? "Guest" : "User");
        EXPECT_EQ(text("player_user_id"), "u-77");
        const RValue* sprite = o->FindMemberByName("player_avatar_sprite");
        ASSERT_NE(sprite, nullptr);
        EXPECT_EQ(RValue_ToReal(sprite), 4.0);
    }
}

// Without a player object, with one that does not exist, or without a layer, nothing is made.
TEST_F(RollbackState, PlayerObjectsNeedAnObjectAndALayer) {
    RollbackSessionState& s = Rollback_Session();
    s.syncTest = true;
    s.playerCount = 2;
    s.playerInstances = {{1, -1}, {0, -1}};
    const int32_t before = live.room->active.Count();
    s.playerObject = -1;
    Rollback_CreatePlayerObjects();
    const std::string manual =
        "If player objects are created manually, make sure they are managed or multiplayer may not work correctly.\n";
    EXPECT_EQ(console.Take(), "Creating 2 player objects in room.\nCreating player object for player 0.\n" + manual +
                                  "Creating player object for player 1.\n" + manual);
    s.playerObject = 9999;
    RoomLayer* layer = Layer_Create(&live.room->layers, 0, "Instances");
    EXPECT_EQ(Rollback_CreatePlayerObject(layer, 0), nullptr);
    EXPECT_EQ(console.Take(), "Creating player object for player 0.\nCould not find the provided player object: 9999.\n");
    s.playerObject = object;
    EXPECT_EQ(Rollback_CreatePlayerObject(nullptr, 0), nullptr);
    EXPECT_EQ(live.room->active.Count(), before);
    // A named player layer the room lacks.
    s.playerLayerName = "Players";
    EXPECT_EQ(Rollback_PlayerLayer(), nullptr);
    console.Take();
    EXPECT_EQ(testsupport::ErrorOf([] { Rollback_CreatePlayerObjects(); }), kRollbackNoPlayerLayer);
    EXPECT_EQ(console.Take(), "Creating 2 player objects in room.\n");
    EXPECT_EQ(live.room->active.Count(), before);
    // With errors captured the players are not gone through either.
    EXPECT_TRUE(testsupport::PendingErrorOf([] { Rollback_CreatePlayerObjects(); }));
    EXPECT_EQ(console.Take(), "Creating 2 player objects in room.\n");
    RoomLayer* players = Layer_Create(&live.room->layers, 5, "Players");
    EXPECT_EQ(Rollback_PlayerLayer(), players);
    Rollback_CreatePlayerObjects();
    EXPECT_EQ(live.room->active.Count(), before + 2);
}

}  // namespace

namespace {

// Loaded without an id list, a state's records make new instances under fresh ids in place of
// the managed ones, each with its saved fields and object; the frame, the inputs and the
// generator come back as saved.
TEST_F(RollbackState, ALoadWithoutAnIdListMakesTheInstancesAnew) {
    Rollback_SetManagedMode(true);
    Rollback_Session().currentFrame = 5;
    CInstance* a = live.room->CreateInstance(1, 2, object);
    CInstance* b = live.room->CreateInstance(3, 4, object);
    a->depth = 7;
    *Var(a, "hp") = 30.0;
    CInstance* kept = live.room->CreateInstance(9, 9, plain);
    Rollback_Session().lastInputs = {0x12, 0x34};
    Random_SetSeed(77);
    RandomState savedRandom;
    Random_GetState(&savedRandom);
    const std::vector<uint8_t> state = Save();
    const int32_t idA = a->id, idB = b->id;
    Rollback_Session().currentFrame = 9;
    Rollback_Session().lastInputs = {0, 0};
    Random_SetSeed(5);
    ASSERT_TRUE(Load(state, false));
    EXPECT_EQ(Rollback_Session().currentFrame, 5);
    EXPECT_EQ(Rollback_Session().lastInputs, (std::vector<uint8_t>{0x12, 0x34}));
    RandomState random;
    Random_GetState(&random);
    EXPECT_EQ(memcmp(&random, &savedRandom, sizeof random), 0);
    std::vector<CInstance*> managed;
    for (CInstance* i = live.room->active.Head(); i; i = i->roomNext)
        if ((i->instanceFlags & IFLAG_MANAGED) && i->IsAlive()) managed.push_back(i);
    ASSERT_EQ(managed.size(), 2u);
    std::sort(managed.begin(), managed.end(), [](CInstance* p, CInstance* q) { return p->x < q->x; });
    CInstance* newA = managed[0];
    CInstance* newB = managed[1];
    EXPECT_NE(newA->id, idA);
    EXPECT_NE(newB->id, idB);
    EXPECT_EQ(newA->y, 2.0f);
    EXPECT_EQ(newB->y, 4.0f);
    EXPECT_EQ(newA->depth, 7.0f);
    EXPECT_EQ(newA->objectIndex, object);
    EXPECT_EQ(static_cast<double>(*Var(newA, "hp")), 30.0);
    EXPECT_TRUE(kept->IsAlive());
}

// An id list that names more ids than it holds, or a different number than the state's records,
// is refused with its error.
TEST_F(RollbackState, ALoadRefusesAnIdListThatDoesNotFit) {
    Rollback_SetManagedMode(true);
    CInstance* a = live.room->CreateInstance(1, 2, object);
    live.room->CreateInstance(3, 4, object);
    const std::vector<uint8_t> state = Save();
    const struct {
        std::vector<int32_t> ids;
        const char* error;
    } cases[] = {
        {{3, a->id, a->id}, "Rollback id list is malformed."},
        {{-1, a->id}, "Rollback id list is malformed."},
        {{1, a->id}, "Rollback state holds 2 instances but its id list 1."},
    };
    for (const auto& c : cases) {
        lastIds.resize(c.ids.size() * 4);
        memcpy(lastIds.data(), c.ids.data(), lastIds.size());
        Rollback_ClearError();
        EXPECT_FALSE(Load(state));
        EXPECT_STREQ(g_RollbackErrorText, c.error);
    }
}

// An instance made after the saved frame whose destroy waits for a frame after it too is taken
// out at once, and no longer counts as waiting.
TEST_F(RollbackState, AnInstanceMadeAndDestroyedAfterTheSavedFrameGoes) {
    Rollback_SetManagedMode(true);
    Rollback_SetCurrentFrame(3);
    Rollback_Session().currentFrame = 3;
    live.room->CreateInstance(1, 1, object);
    const int32_t pendingBefore = g_PendingDestroyCount;
    const std::vector<uint8_t> state = Save();
    const std::vector<uint8_t> ids = lastIds;
    Rollback_SetCurrentFrame(4);
    CInstance* late = live.room->CreateInstance(2, 2, object);
    const int32_t lateId = late->id;
    Instance_Destroy(late, late, -1, true, false);
    ASSERT_TRUE(late->instanceFlags & IFLAG_DESTROY_PENDING);
    ASSERT_EQ(g_PendingDestroyCount, pendingBefore + 1);
    lastIds = ids;
    ASSERT_TRUE(Load(state));
    EXPECT_EQ(g_PendingDestroyCount, pendingBefore);
    CInstance* now = CInstance_FindById(lateId);
    EXPECT_TRUE(!now || !now->IsAlive());
}

// An instance whose deferred destroy the load takes away with its frame is gone without its
// Destroy event, then or at any later sweep; a destroy stamped at or before the loaded frame
// stays waiting and runs its event at the sweep.
TEST_F(RollbackState, AnInstanceRolledAwayNeverRunsItsDestroyEvent) {
    const bool compiled = g_CompiledCodeMode;
    g_CompiledCodeMode = true;
    Object_AddEvent(Object_Find(object), EVENT_DESTROY, 0, new CCode(4));
    CreateObjectLists();
    g_destroyedAt.clear();
    Rollback_SetManagedMode(true);
    const int32_t pendingBefore = g_PendingDestroyCount;
    Rollback_SetCurrentFrame(3);
    CInstance* early = live.room->CreateInstance(5, 5, object);
    Instance_Destroy(early, early, -1, true, false);  // stamped with the frame the load goes to
    Rollback_Session().currentFrame = 3;
    const std::vector<uint8_t> state = Save();
    const std::vector<uint8_t> ids = lastIds;
    Rollback_SetCurrentFrame(4);
    CInstance* late = live.room->CreateInstance(7, 7, object);
    Instance_Destroy(late, late, -1, true, false);
    ASSERT_EQ(g_PendingDestroyCount, pendingBefore + 2);
    lastIds = ids;
    ASSERT_TRUE(Load(state));
    EXPECT_EQ(g_PendingDestroyCount, pendingBefore + 1);
    EXPECT_TRUE(g_destroyedAt.empty());
    Rollback_SetCurrentFrame(10);
    live.room->RemoveDeadInstances(true);
    EXPECT_EQ(g_destroyedAt, std::vector<float>{5.0f});
    EXPECT_EQ(g_PendingDestroyCount, pendingBefore);
    g_CompiledCodeMode = compiled;
}

}  // namespace

namespace {

// The server's assignment hands the session's input delay, extra latency and (when in use) the
// local preferences to the back end; a disconnected player's object is destroyed and its place
// in the map freed; preferences sent again for a player replace the first ones.
TEST_F(RollbackState, AssignmentConfiguresTheBackEndAndPlayersComeAndGo) {
    struct Recording : Backend {
        std::vector<std::string> calls;
        int32_t AddPlayer(const RollbackPlayer&, int32_t*) override { return RB_OK; }
        int32_t AddLocalInput(int32_t, const uint8_t*, int32_t) override { return RB_OK; }
        int32_t SyncInput(uint8_t*, int32_t, int32_t*) override { return RB_OK; }
        int32_t SetInputFrameDelay(int32_t f) override {
            calls.push_back("delay " + std::to_string(f));
            return RB_OK;
        }
        int32_t SetExtraLatency(int32_t v) override {
            calls.push_back("latency " + std::to_string(v));
            return RB_OK;
        }
        int32_t SetPlayerPrefs(const uint8_t* b, int32_t n) override {
            calls.push_back("prefs " + std::to_string(n) + " " + std::to_string(b[0]));
            return RB_OK;
        }
    } backend;
    RollbackSessionState& s = Rollback_Session();
    s.backend = &backend;
    s.inputFrameDelay = 3;
    s.extraLatency = 40;
    RollbackEvent e;
    e.code = 1009;
    e.p1 = 0;
    e.p2 = 2;
    const int32_t fromTheStart = -1;
    memcpy(e.payload, &fromTheStart, 4);
    for (bool prefs : {false, true}) {
        backend.calls.clear();
        s.usePlayerPrefs = prefs;
        s.localPrefs = {9, 8};
        Rollback::Listener().OnEvent(e);
        EXPECT_EQ(backend.calls, prefs ? (std::vector<std::string>{"delay 3", "latency 40", "prefs 2 9"})
                                       : (std::vector<std::string>{"delay 3", "latency 40"}));
    }
    backend.calls.clear();
    s.localPrefs.clear();
    Rollback::Listener().OnEvent(e);
    EXPECT_EQ(backend.calls, (std::vector<std::string>{"delay 3", "latency 40"}));
    s.backend = nullptr;
    console.Take();

    CInstance* one = live.room->CreateInstance(1, 1, object);
    CInstance* two = live.room->CreateInstance(2, 2, object);
    s.playerInstances = {{0, -1}, {1, one->id}, {2, two->id}};
    RollbackEvent gone;
    gone.code = 1004;
    gone.p1 = 1;
    Rollback::Listener().OnEvent(gone);
    EXPECT_EQ(s.playerInstances, (std::vector<std::pair<int32_t, int32_t>>{{0, -1}, {2, two->id}}));
    EXPECT_FALSE(one->IsAlive());
    EXPECT_TRUE(two->IsAlive());
    gone.p1 = 0;
    Rollback::Listener().OnEvent(gone);
    EXPECT_EQ(s.playerInstances, (std::vector<std::pair<int32_t, int32_t>>{{2, two->id}}));
    EXPECT_TRUE(two->IsAlive());

    RollbackEvent prefs;
    prefs.code = 1014;
    prefs.p1 = 1;
    prefs.p2 = 2;
    prefs.payload[0] = 1, prefs.payload[1] = 2;
    Rollback::Listener().OnEvent(prefs);
    prefs.p1 = 2;
    Rollback::Listener().OnEvent(prefs);
    prefs.p1 = 1;
    prefs.p2 = 3;
    prefs.payload[2] = 3;
    Rollback::Listener().OnEvent(prefs);
    EXPECT_EQ(s.preferences, (std::vector<std::pair<int32_t, std::vector<uint8_t>>>{{1, {1, 2, 3}}, {2, {1, 2}}}));
}

}  // namespace

namespace {

// Preferences that end early, or hold no value, decode to undefined and say so; a count above
// the record's 800 bytes reads only those.
TEST_F(RollbackState, PreferencesThatDoNotDecodeAreUndefined) {
    RValue prefs;
    Struct_New(&prefs);
    Struct_InitObject(&prefs);
    prefs.obj->PutString("colour", "teal");
    PlayerPrefsRecord record;
    ASSERT_TRUE(PlayerPrefs_Encode(&record, prefs));
    RValue out;
    ASSERT_TRUE(PlayerPrefs_Decode(record, &out));
    ASSERT_NE(out.AsObject(), nullptr);
    for (uint32_t cut : {record.byteCount - 1, 3u, 0u}) {
        PlayerPrefsRecord shorter = record;
        shorter.byteCount = cut;
        EXPECT_FALSE(PlayerPrefs_Decode(shorter, &out)) << cut;
        EXPECT_EQ(out.Kind(), KIND_UNDEFINED) << cut;
    }
    PlayerPrefsRecord over = record;
    over.byteCount = 5000;
    EXPECT_TRUE(PlayerPrefs_Decode(over, &out));
    ASSERT_NE(out.AsObject(), nullptr);
    const RValue* colour = out.obj->FindMemberByName("colour");
    ASSERT_TRUE(colour && colour->Kind() == KIND_STRING);
    EXPECT_STREQ(colour->str->TextOrEmpty(), "teal");
}

// A state holding a curve loads only whole: every cut of it is refused.
TEST_F(RollbackState, EveryCutOfAStateWithACurveIsRefused) {
    Rollback_SetManagedMode(true);
    CInstance* a = live.room->CreateInstance(1, 1, object);
    auto* curve = new CAnimCurve();
    curve->name.Set("c");
    curve->channels.assign(2, nullptr);
    for (int32_t k = 0; k < 2; ++k) {
        auto* ch = new CAnimCurveChannel();
        ch->name.Set(k ? "y" : "x");
        ch->points.assign(2, nullptr);
        for (int32_t p = 0; p < 2; ++p) {
            auto* point = new CCurvePoint();
            point->x = static_cast<float>(p);
            point->value = static_cast<float>(k + p);
            ch->SetPoint(p, point);
        }
        curve->SetChannel(k, ch);
    }
    RValue held;
    RValue_SetObject(&held, curve);
    *Var(a, "curve") = held;
    const std::vector<uint8_t> state = Save();
    const std::vector<uint8_t> ids = lastIds;
    const size_t tail = Rollback_Session().lastInputs.size() + sizeof(RandomState);
    for (size_t cut = 12; cut < state.size() - tail; ++cut) {
        std::vector<uint8_t> shorter(state.begin(), state.begin() + static_cast<std::ptrdiff_t>(cut));
        lastIds = ids;
        EXPECT_FALSE(Load(shorter)) << cut;
    }
    lastIds = ids;
    ASSERT_TRUE(Load(state));
    VXObjectBase* back = Var(a, "curve")->AsObject();
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->objectKind, OBJECT_KIND_ANIM_CURVE);
    const auto* read = static_cast<CAnimCurve*>(back);
    ASSERT_EQ(read->channels.size(), 2u);
    ASSERT_EQ(read->channels[1]->points.size(), 2u);
    EXPECT_EQ(read->channels[1]->points[1]->value, 2.0f);
}

}  // namespace

namespace {

// Object records by their tag: a root reference reads as the instance being read (and fails
// without one), an empty record makes a bare object of its kind; a kind, a method's function or a
// tag the reader does not know is refused with its error.
TEST_F(RollbackState, ObjectRecordsByTheirTag) {
    CInstance* a = live.room->CreateInstance(0, 0, object);
    const auto record = [](int32_t kind, uint8_t tag, std::vector<int32_t> rest) {
        StateWriter w;
        w.U32(KIND_OBJECT);
        w.I32(0);
        w.I32(kind);
        w.U8(tag);
        for (int32_t v : rest) w.I32(v);
        return w.bytes;
    };
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
        bool withRoot, read;
        const char* error;
    } cases[] = {
        {"root", record(OBJECT_KIND_STRUCT, 2, {}), true, true, ""},
        {"root without one", record(OBJECT_KIND_STRUCT, 2, {}), false, false, ""},
        {"empty struct", record(OBJECT_KIND_STRUCT, 3, {0}), false, true, ""},
        {"empty of no kind", record(99, 3, {0}), false, false, "No idea how to create OBJECT_KIND=99."},
        {"method of no function", record(OBJECT_KIND_METHOD, 0, {1, -5, 0}), false, false,
         "No idea how to create OBJECT_KIND=3."},
        {"unknown tag", record(OBJECT_KIND_STRUCT, 7, {}), false, false, "Invalid ReferenceKind 7 (malformed input?)."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Rollback_ClearError();
        g_RollbackErrorText[0] = 0;
        StateReader in(c.bytes.data(), c.bytes.size());
        RollbackDeserializer reader({});
        RValue back;
        ASSERT_EQ(reader.ReadValue(in, c.withRoot ? a : nullptr, nullptr, &back), c.read);
        EXPECT_STREQ(g_RollbackErrorText, c.error);
        if (!c.read) continue;
        EXPECT_EQ(in.Remaining(), 0u);
        VXObjectBase* o = back.AsObject();
        ASSERT_NE(o, nullptr);
        if (c.withRoot) {
            EXPECT_EQ(o, a);
        } else {
            EXPECT_EQ(o->objectKind, OBJECT_KIND_STRUCT);
            EXPECT_TRUE(!o->members || o->members->begin() == o->members->end());
        }
    }
}

}  // namespace

namespace {

// An input queue starts for its player with no marked frames and every record empty at the
// input size; a sync with players makes one such queue each.
TEST(RollbackSync, InputQueuesStartEmpty) {
    InputQueue q;
    q.id = 9, q.firstFrame = 0;
    for (int32_t& m : q.markers) m = 4;
    q.records[127].frame = 12;
    q.records[127].bits[0] = 5;
    q.prediction.bits[2] = 7;
    q.Init(2, 3);
    EXPECT_EQ(q.id, 2);
    EXPECT_EQ(q.firstFrame, 1);
    for (int32_t m : q.markers) EXPECT_EQ(m, -1);
    for (const GameInput* g : {&q.records[0], &q.records[127], &q.prediction}) {
        EXPECT_EQ(g->frame, -1);
        EXPECT_EQ(g->size, 3);
        EXPECT_EQ(g->bits[0], 0);
        EXPECT_EQ(g->bits[2], 0);
    }
    struct Quiet : ByteListener {
        bool SaveState(uint8_t**, int32_t*, uint8_t**, int32_t*) override { return false; }
    } listener;
    Sync sync;
    sync.Init({&listener, 8, 2, 3});
    EXPECT_EQ(sync.FrameCount(), 0);
}

}  // namespace

namespace {

// A session as the program starts it, before any definition or event: the default's 2 input
// bytes per player, and event id 0 as after a session reset.
TEST(RollbackSessionState, AFreshSessionHasTwoInputBytesAPlayerAndEventIdZero) {
    Rollback_Session() = RollbackSessionState{};
    EXPECT_EQ(Rollback_Session().lastEventId, 0);
    EXPECT_EQ(Rollback_Session().currentFrame, 0);
    Rollback_MakeInputBuffers(3);
    EXPECT_EQ(Rollback_Session().lastInputs, std::vector<uint8_t>(6, 0));
    Rollback_Session() = RollbackSessionState{};
}

}  // namespace

#include "world/collision_tree.h"

namespace {

// The end of the game leaves multiplayer: managed instances join the collision tree again.
TEST_F(RollbackState, TheGameEndingLeavesMultiplayer) {
    Collision_ExcludeManaged();
    RollbackSessionState& s = Rollback_Session();
    s.multiplayerActive = true;
    g_RollbackMultiplayerActive = true;
    RollbackEvent ended{};
    ended.code = 1012;
    Rollback::Listener().OnEvent(ended);
    EXPECT_FALSE(Collision_ManagedExcluded());
    EXPECT_FALSE(s.multiplayerActive);
    EXPECT_FALSE(g_RollbackMultiplayerActive);
    EXPECT_TRUE(s.resetRequested);
}

}  // namespace

#include "runtime/gc.h"
#include "runtime/registry.h"

namespace {

// A struct a load makes inside an instance of an older generation stays alive through a
// collection of the young generation: the instance records that it holds a younger object.
TEST_F(RollbackState, WhatALoadMakesInAnOldInstanceOutlivesAYoungCollection) {
    Rollback_SetManagedMode(true);
    GC_SetNewObjectGeneration(3);
    CInstance* a = live.room->CreateInstance(1, 1, object);
    GC_SetNewObjectGeneration(0);
    ASSERT_EQ(a->Generation(), 3);
    RValue st;
    Struct_New(&st);
    Struct_InitObject(&st);
    st.obj->PutReal("hp", 12);
    *Var(a, "s") = st;
    const std::vector<uint8_t> state = Save();
    const std::vector<uint8_t> ids = lastIds;
    *Var(a, "s") = 0.0;
    lastIds = ids;
    ASSERT_TRUE(Load(state));
    VXObjectBase* made = Var(a, "s")->AsObject();
    ASSERT_NE(made, nullptr);
    ASSERT_EQ(made->Generation(), 0);
    GC_Collect(0);
    GC_WaitForThread();
    GC_FlushDeferredFrees();
    ASSERT_TRUE(made->registrySlot >= 0 && ObjectRegistry_Get(made->registrySlot) == made);
    const RValue* hp = made->FindMemberByName("hp");
    ASSERT_NE(hp, nullptr);
    EXPECT_EQ(RValue_ToReal(hp), 12.0);
}

}  // namespace

namespace {

// A sync test's game starts with a place for each of its players, none more, and no objects yet.
TEST_F(RollbackState, ASyncTestStartsWithAPlaceForEachPlayer) {
    RollbackSessionState& s = Rollback_Session();
    s.syncTest = true;
    s.playerCount = 3;
    s.playerInstances = {{5, 9}};
    RollbackEvent e;
    e.code = RB_EVENT_GAME_RUNNING;
    Rollback::Listener().OnEvent(e);
    EXPECT_EQ(s.playerInstances, (std::vector<std::pair<int32_t, int32_t>>{{0, -1}, {1, -1}, {2, -1}}));
    EXPECT_TRUE(s.gameRunning);
    console.Take();
}

}  // namespace

#include "runtime/timing.h"
#include "runtime/variables.h"

namespace {

// The members of an event's parameter struct, by name: "name=value;" each, texts quoted.
std::string ParamText(const RValue& param) {
    VXObjectBase* o = param.AsObject();
    if (!o) return "none";
    std::map<std::string, std::string> named;
    if (o->members)
        o->members->ForEach([&](int32_t id, RValue*& cell) {
            if (!cell || cell->Kind() == KIND_UNSET) return;
            std::string v;
            if (cell->Kind() == KIND_STRING) v = "'" + std::string(cell->str->TextOrEmpty()) + "'";
            else if (cell->Kind() == KIND_OBJECT) v = "{}";
            else if (cell->Kind() == KIND_UNDEFINED) v = "undefined";
            else v = std::to_string(static_cast<int64_t>(RValue_ToReal(cell)));
            named[Variable_GetName(id)] = v;
        });
    std::string out;
    for (const auto& [n, v] : named) out += n + "=" + v + ";";
    return out;
}

// What a session event may change, in one line.
std::string SessionText() {
    const RollbackSessionState& s = Rollback_Session();
    std::string out = "map=";
    for (const auto& [player, id] : s.playerInstances) out += std::to_string(player) + ":" + std::to_string(id) + ",";
    RandomState r;
    Random_GetState(&r);
    out += " local=" + std::to_string(s.localPlayer) + " count=" + std::to_string(s.playerCount) +
           " inputs=" + std::to_string(s.lastInputs.size()) + " frame=" + std::to_string(s.currentFrame) +
           " stepFrame=" + std::to_string(Rollback_GetCurrentFrame()) + " late=" + std::to_string(s.lateJoin) +
           " running=" + std::to_string(s.gameRunning) + " connected=" + std::to_string(s.connected) +
           " reset=" + std::to_string(s.resetRequested) + " multi=" + std::to_string(s.multiplayerActive) +
           std::to_string(g_RollbackMultiplayerActive) + " seed=" + std::to_string(r.seed) + " status=";
    for (const auto& [player, info] : s.players) out += std::to_string(player) + ":" + info.status + ",";
    out += " prefs=";
    for (const auto& [player, bytes] : s.preferences) out += std::to_string(player) + ":" + std::to_string(bytes.size()) + ",";
    return out;
}

// Each session event from the same session: its line on the console, what it changes in the
// session, whether Other 78 runs and the members of the parameter it is given.
TEST_F(RollbackState, EachSessionEventDoesWhatItsCodeSays) {
    const bool compiled = g_CompiledCodeMode;
    g_CompiledCodeMode = true;
    Object_AddEvent(Object_Find(object), EVENT_OTHER, 78, new CCode(1));
    CreateObjectLists();
    live.room->CreateInstance(1, 1, object);
    PlayerPrefsRecord prefs;
    {
        RValue value;
        Struct_New(&value);
        Struct_InitObject(&value);
        value.obj->PutReal("volume", 3);
        ASSERT_TRUE(PlayerPrefs_Encode(&prefs, value));
    }
    const std::string base =
        " local=1 count=2 inputs=2 frame=4 stepFrame=-1 late=0 running=0 connected=0 reset=0 multi=11 seed=5 ";
    const struct {
        const char* what;
        int32_t code, p1, p2, p3;
        std::function<void(RollbackEvent&, RollbackSessionState&)> setUp;
        const char* printed;
        std::string session;  // "#" stands for the unchanged middle part above
        const char* param;    // nullptr: no script event
    } cases[] = {
        {"connected", 1000, 2, 0, 0, nullptr, "Connected to player 2.\n", "map=3:-1,2:-1,#status=2:JOINED,3:JOINED, prefs=",
         "player_id=2;"},
        {"synchronizing, first step", 1001, 3, 1, 4, nullptr, "Synchronizing with player 3, progress: 25%\n",
         "map=3:-1,#status=2:JOINED,3:JOINED, prefs=", "count=1;player_id=3;total=4;"},
        {"synchronizing, a later step", 1001, 3, 2, 4, nullptr, "", "map=3:-1,#status=2:JOINED,3:JOINED, prefs=",
         "count=2;player_id=3;total=4;"},
        {"synchronized", 1002, 3, 0, 0, nullptr, "Synchronized with player 3.\n",
         "map=3:-1,#status=2:JOINED,3:JOINED, prefs=", "player_id=3;"},
        {"running", 1003, 0, 0, 0, nullptr, "Game is running! You are player 1.\n",
         "map=3:-1,1:-1, local=1 count=2 inputs=2 frame=4 stepFrame=4 late=0 running=1 connected=0 reset=0 multi=11 "
         "seed=0 status=2:JOINED,3:JOINED, prefs=",
         nullptr},
        {"running, one player", 1003, 0, 0, 0, [](RollbackEvent&, RollbackSessionState& s) { s.singlePlayer = true; },
         "Game is running! You are player 1.\n",
         "map=3:-1,1:-1, local=1 count=2 inputs=4 frame=4 stepFrame=4 late=0 running=1 connected=0 reset=0 multi=11 "
         "seed=0 status=2:JOINED,3:JOINED, prefs=",
         nullptr},
        {"running, a sync test", 1003, 0, 0, 0, [](RollbackEvent&, RollbackSessionState& s) { s.syncTest = true; },
         "Game is running! You are player 1.\n",
         "map=0:-1,1:-1, local=1 count=2 inputs=4 frame=4 stepFrame=4 late=0 running=1 connected=0 reset=0 multi=11 "
         "seed=0 status=2:JOINED,3:JOINED, prefs=",
         nullptr},
        {"running, joined late", 1003, 0, 0, 0, [](RollbackEvent&, RollbackSessionState& s) { s.lateJoin = true; },
         "Game is running! You are player 1.\n",
         "map=3:-1, local=1 count=2 inputs=2 frame=4 stepFrame=4 late=1 running=1 connected=0 reset=0 multi=11 seed=5 "
         "status=2:JOINED,3:JOINED, prefs=",
         nullptr},
        {"disconnected", 1004, 3, 0, 0, nullptr, "Disconnected from player 3.\n",
         "map=#status=2:JOINED,3:DISCONNECTED, prefs=", "player_id=3;"},
        {"disconnected, not mapped", 1004, 2, 0, 0, nullptr, "Disconnected from player 2.\n",
         "map=3:-1,#status=2:DISCONNECTED,3:JOINED, prefs=", "player_id=2;"},
        {"disconnected, no entry", 1004, 7, 0, 0, nullptr, "Disconnected from player 7.\n",
         "map=3:-1,#status=2:JOINED,3:JOINED, prefs=", "player_id=7;"},
        {"time sync", 1005, 30, 0, 0, nullptr, "", "map=3:-1,#status=2:JOINED,3:JOINED, prefs=", nullptr},
        {"interrupted", 1006, 2, 5000, 0, nullptr, "Connection to player 2 interrupted, timeout: 5000\n",
         "map=3:-1,#status=2:INTERRUPTED,3:JOINED, prefs=", "player_id=2;timeout=5000;"},
        {"resumed", 1007, 3, 0, 0, nullptr, "Connection to player 3 resumed.\n",
         "map=3:-1,#status=2:JOINED,3:RESUMED, prefs=", "player_id=3;"},
        {"full", 1008, 0, 0, 0, nullptr, "Game is full!\n",
         "map=3:-1, local=1 count=2 inputs=2 frame=4 stepFrame=-1 late=0 running=0 connected=0 reset=1 multi=11 seed=5 "
         "status=2:JOINED,3:JOINED, prefs=",
         ""},
        {"assigned, late", 1009, 0, 3, 12, nullptr, "Server says you are player 0 of total 3 players.\n",
         "map=3:-1, local=0 count=3 inputs=6 frame=12 stepFrame=-1 late=1 running=0 connected=1 reset=0 multi=11 "
         "seed=0 status=2:JOINED,3:JOINED, prefs=",
         "num_players=3;player_id=0;"},
        {"assigned, from the start", 1009, 2, 4, -1, nullptr, "Server says you are player 2 of total 4 players.\n",
         "map=3:-1, local=2 count=4 inputs=8 frame=0 stepFrame=-1 late=0 running=0 connected=1 reset=0 multi=11 "
         "seed=0 status=2:JOINED,3:JOINED, prefs=",
         "num_players=4;player_id=2;"},
        {"client unsupported", 1010, 0, 0, 0, nullptr, "Client version unsupported\n",
         "map=3:-1, local=1 count=2 inputs=2 frame=4 stepFrame=-1 late=0 running=0 connected=0 reset=1 multi=11 seed=5 "
         "status=2:JOINED,3:JOINED, prefs=",
         ""},
        {"protocol unsupported", 1011, 0, 0, 0,
         [](RollbackEvent& e, RollbackSessionState&) { memcpy(reinterpret_cast<uint8_t*>(&e) + 5, "v9 only", 8); },
         "Unsupported protocol version. Error: v9 only\n",
         "map=3:-1, local=1 count=2 inputs=2 frame=4 stepFrame=-1 late=0 running=0 connected=0 reset=1 multi=11 seed=5 "
         "status=2:JOINED,3:JOINED, prefs=",
         ""},
        {"ended", 1012, 0, 0, 0,
         [](RollbackEvent& e, RollbackSessionState&) { memcpy(reinterpret_cast<uint8_t*>(&e) + 4, "host left", 10); },
         "The game has ended. Error: host left\n",
         "map=3:-1, local=1 count=2 inputs=2 frame=4 stepFrame=-1 late=0 running=0 connected=0 reset=1 multi=00 seed=5 "
         "status=2:JOINED,3:JOINED, prefs=",
         ""},
        {"chat to everyone", 1013, 2, -1, 0,
         [](RollbackEvent& e, RollbackSessionState&) { memcpy(e.payload, "hello all", 10); },
         "Received chat message from player 2 to everyone: \"hello all\".\n",
         "map=3:-1,#status=2:JOINED,3:JOINED, prefs=", "from=2;message='hello all';to=-1;"},
        {"chat to one", 1013, 3, 2, 0, [](RollbackEvent& e, RollbackSessionState&) { memcpy(e.payload, "psst", 5); },
         "Received chat message from player 3 to 2: \"psst\".\n", "map=3:-1,#status=2:JOINED,3:JOINED, prefs=",
         "from=3;message='psst';to=2;"},
        {"preferences", 1014, 2, static_cast<int32_t>(prefs.byteCount), 0,
         [&](RollbackEvent& e, RollbackSessionState&) { memcpy(e.payload, prefs.data, prefs.byteCount); },
         "Preferences set for player 2.\n",
         "map=3:-1,#status=2:JOINED,3:JOINED, prefs=2:" + std::to_string(prefs.byteCount) + ",",
         "player_id=2;preferences={};"},
        {"latency", 1015, 0, 0, 0, nullptr, "Latency too high, not allowed to join game.\n",
         "map=3:-1, local=1 count=2 inputs=2 frame=4 stepFrame=-1 late=0 running=0 connected=0 reset=1 multi=11 seed=5 "
         "status=2:JOINED,3:JOINED, prefs=",
         ""},
        {"unknown", 999, 1, 1, 1, nullptr, "", "map=3:-1,#status=2:JOINED,3:JOINED, prefs=", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RollbackSessionState& s = Rollback_Session();
        s = RollbackSessionState{};
        s.inputSize = 2;
        Rollback_MakeInputBuffers(1);
        s.playerCount = 2;
        s.localPlayer = 1;
        s.currentFrame = 4;
        s.multiplayerActive = true;
        g_RollbackMultiplayerActive = true;
        s.playerInstances = {{3, -1}};
        s.lastEventId = -7;
        Rollback_PlayerEntry(2).status = "JOINED";
        Rollback_PlayerEntry(3).status = "JOINED";
        Rollback_SetCurrentFrame(-1);
        Random_SetSeed(5);
        RollbackEvent e;
        e.code = c.code;
        e.p1 = c.p1;
        e.p2 = c.p2;
        memcpy(e.payload, &c.p3, 4);
        if (c.setUp) c.setUp(e, s);
        g_rollbackEventsSeen.clear();
        console.Take();
        EXPECT_TRUE(Rollback::Listener().OnEvent(e));
        EXPECT_EQ(console.Take(), c.printed);
        std::string session = c.session;
        if (const size_t k = session.find('#'); k != std::string::npos) session.replace(k, 1, base);
        EXPECT_EQ(SessionText(), session);
        if (c.param) {
            EXPECT_EQ(g_rollbackEventsSeen, std::vector<int32_t>{c.code});
            EXPECT_EQ(s.lastEventId, c.code);
            EXPECT_EQ(ParamText(s.lastEventParam), c.param);
        } else {
            EXPECT_TRUE(g_rollbackEventsSeen.empty());
            EXPECT_EQ(s.lastEventId, -7);
            EXPECT_EQ(ParamText(s.lastEventParam), "none");
        }
    }
    g_RollbackMultiplayerActive = false;
    Collision_IncludeManaged();

    // A time sync waits the frames at the session's frame rate from now; at no frame rate it
    // leaves the deadline alone.
    RollbackSessionState& s = Rollback_Session();
    s.frameRate = 40.0;
    s.timeSyncDeadlineMicros = 0;
    RollbackEvent wait;
    wait.code = 1005;
    wait.p1 = 30;
    const int64_t before = Timer_GetMicros();
    Rollback::Listener().OnEvent(wait);
    const int64_t after = Timer_GetMicros();
    EXPECT_GE(s.timeSyncDeadlineMicros, before + 750000);
    EXPECT_LE(s.timeSyncDeadlineMicros, after + 750000);
    s.frameRate = 0.0;
    s.timeSyncDeadlineMicros = 17;
    Rollback::Listener().OnEvent(wait);
    EXPECT_EQ(s.timeSyncDeadlineMicros, 17);
    g_CompiledCodeMode = compiled;
}

}  // namespace

namespace {

// Every field of an instance, as text: the flags a state carries, the fixed fields, the alarms,
// the path record and the two fields after it.
std::string FieldsOf(const CInstance* i) {
    std::string out = "flags " + std::to_string(i->instanceFlags & ~(IFLAG_ON_LAYER | IFLAG_IN_COLLISION_TREE | IFLAG_BBOX_DIRTY)) +
                      " object " + std::to_string(i->objectIndex) + " sprite " + std::to_string(i->spriteIndex) +
                      " blend " + std::to_string(i->imageBlend) + " mask " + std::to_string(i->maskIndex) + " f";
    for (float f : {i->sequencePosition, i->sequencePositionPrevious, i->sequenceSpeedFactor, i->imageIndex,
                    i->imageSpeed, i->imageXScale, i->imageYScale, i->imageAngle, i->imageAlpha, i->depth, i->x, i->y,
                    i->xstart, i->ystart, i->xprevious, i->yprevious, i->direction, i->speed, i->friction,
                    i->gravityDirection, i->gravity, i->hspeed, i->vspeed, i->bboxLeft, i->bboxRight, i->bboxTop,
                    i->bboxBottom})
        out += " " + std::to_string(f);
    out += " alarms";
    for (int32_t a : i->alarms) out += " " + std::to_string(a);
    if (const InstancePathTimeline* p = i->pathTimeline) {
        out += " path " + std::to_string(p->pathIndex) + " " + std::to_string(p->pathEndAction) + " " +
               std::to_string(p->timelineIndex);
        for (float f : {p->pathPosition, p->pathPositionPrevious, p->pathSpeed, p->pathScale, p->pathOrientation,
                        p->pathStartX, p->pathStartY, p->timelinePositionPrevious, p->timelinePosition, p->timelineSpeed})
            out += " " + std::to_string(f);
    } else {
        out += " no path";
    }
    return out + " mouse " + std::to_string(i->mouseOverState) + " seen " + std::to_string(i->skeletonFramesSeen);
}

// Gives every field of an instance a value of its own from a start: each float a step of a
// quarter above the last, the path fields inside 0..1 where the path keeps them.
void SetEveryField(CInstance* i, float start, uint32_t flagsOn, uint32_t flagsOff) {
    float k = start;
    for (float* f : {&i->sequencePosition, &i->sequencePositionPrevious, &i->sequenceSpeedFactor, &i->imageIndex,
                     &i->imageSpeed, &i->imageXScale, &i->imageYScale, &i->imageAngle, &i->imageAlpha, &i->depth,
                     &i->x, &i->y, &i->xstart, &i->ystart, &i->xprevious, &i->yprevious, &i->direction, &i->speed,
                     &i->friction, &i->gravityDirection, &i->gravity, &i->hspeed, &i->vspeed, &i->bboxLeft,
                     &i->bboxRight, &i->bboxTop, &i->bboxBottom})
        *f = (k += 0.25f);
    i->spriteIndex = static_cast<int32_t>(start) + 3;
    i->maskIndex = static_cast<int32_t>(start) + 4;
    i->imageBlend = 0x102030u + static_cast<uint32_t>(start);
    for (int32_t a = 0; a < INSTANCE_ALARM_COUNT; ++a) i->alarms[a] = static_cast<int32_t>(start) * 100 + a;
    InstancePathTimeline* p = i->PathTimeline();
    p->pathIndex = static_cast<int32_t>(start) + 5;
    p->pathEndAction = static_cast<int32_t>(start) + 6;
    p->timelineIndex = static_cast<int32_t>(start) + 7;
    p->pathPosition = start / 100.0f + 0.125f;
    p->pathPositionPrevious = start / 100.0f + 0.25f;
    for (float* f : {&p->pathSpeed, &p->pathScale, &p->pathOrientation, &p->pathStartX, &p->pathStartY,
                     &p->timelinePositionPrevious, &p->timelinePosition, &p->timelineSpeed})
        *f = (k += 0.25f);
    i->mouseOverState = static_cast<uint16_t>(start) + 8;
    i->skeletonFramesSeen = (k += 0.25f);
    i->instanceFlags = (i->instanceFlags | flagsOn) & ~flagsOff & ~IFLAG_BBOX_DIRTY;
    i->UpdateSimpleDrawFlag();
}

// A load gives every field of the record back: the flags as saved, except the bits that are the
// instance's own (its lists, its destruction, whether it is managed), which a state's bytes cannot
// change; the quick-draw bit follows the restored fields.
TEST_F(RollbackState, EveryFieldOfAnInstanceComesBackFromItsState) {
    Rollback_SetManagedMode(true);
    CInstance* a = live.room->CreateInstance(1, 1, object);
    constexpr uint32_t kSaved = IFLAG_SOLID | IFLAG_PERSISTENT | IFLAG_TIMELINE_RUNNING | IFLAG_WAS_OUTSIDE_ROOM;
    SetEveryField(a, 1.0f, kSaved, IFLAG_VISIBLE | IFLAG_TIMELINE_LOOP);
    const std::string saved = FieldsOf(a);
    const std::vector<uint8_t> state = Save();
    const std::vector<uint8_t> ids = lastIds;

    SetEveryField(a, 20.0f, IFLAG_VISIBLE | IFLAG_TIMELINE_LOOP, kSaved);
    ASSERT_NE(FieldsOf(a), saved);
    lastIds = ids;
    ASSERT_TRUE(Load(state));
    EXPECT_EQ(FieldsOf(a), saved);
    EXPECT_EQ(Save(), state);

    // Without a path in the state, the instance's path stays as it is.
    delete a->pathTimeline;
    a->pathTimeline = nullptr;
    const std::vector<uint8_t> noPath = Save();
    EXPECT_EQ(noPath.size(), state.size() - 4u * 13u);
    a->x = 77;
    lastIds = ids;
    ASSERT_TRUE(Load(noPath));
    EXPECT_EQ(a->pathTimeline, nullptr);
    EXPECT_EQ(a->x, 1.0f + 0.25f * 11);

    // The flags word of the record is the one after the header and the instance count.
    uint32_t word = 0;
    memcpy(&word, state.data() + 16, 4);
    EXPECT_EQ(word, a->instanceFlags & ~(IFLAG_ON_LAYER | IFLAG_IN_COLLISION_TREE));
    const uint32_t own = IFLAG_DEAD | IFLAG_DEACTIVATED | IFLAG_DESTROY_PENDING | IFLAG_DESTROY_WITH_EVENT |
                         IFLAG_PENDING | IFLAG_ON_DEACTIVATED_LIST | IFLAG_CLEANED_UP | IFLAG_ON_LAYER |
                         IFLAG_IN_COLLISION_TREE;
    std::vector<uint8_t> forged = state;
    const uint32_t forgedWord = (word | own | IFLAG_SIMPLE_DRAW) & ~IFLAG_MANAGED;
    memcpy(forged.data() + 16, &forgedWord, 4);
    const uint32_t ownBefore = a->instanceFlags & (own | IFLAG_MANAGED);
    lastIds = ids;
    ASSERT_TRUE(Load(forged));
    EXPECT_EQ(a->instanceFlags & (own | IFLAG_MANAGED), ownBefore);
    EXPECT_TRUE(a->IsAlive());
    EXPECT_TRUE(a->instanceFlags & IFLAG_MANAGED);
    EXPECT_FALSE(a->instanceFlags & IFLAG_SIMPLE_DRAW);  // blend, scales and angle are not the plain ones
    EXPECT_EQ(FieldsOf(a), saved);

    // The record's persistence item (after the fixed fields) decides over the flags word.
    constexpr size_t kPersistentAt = 16 + 4 * 32;
    int32_t persistent = -1;
    memcpy(&persistent, state.data() + kPersistentAt, 4);
    ASSERT_EQ(persistent, 1);
    for (const int32_t item : {0, 1}) {
        std::vector<uint8_t> other = state;
        const uint32_t flags = item ? word & ~IFLAG_PERSISTENT : word | IFLAG_PERSISTENT;
        memcpy(other.data() + 16, &flags, 4);
        memcpy(other.data() + kPersistentAt, &item, 4);
        lastIds = ids;
        ASSERT_TRUE(Load(other));
        EXPECT_EQ((a->instanceFlags & IFLAG_PERSISTENT) != 0, item == 1) << item;
    }
}

// A state written by hand, item after item.
struct StateBytes {
    std::vector<uint8_t> b;
    template <class T>
    StateBytes& Put(T v) {
        const auto* p = reinterpret_cast<const uint8_t*>(&v);
        b.insert(b.end(), p, p + sizeof v);
        return *this;
    }
    StateBytes& Text(const char* t) {
        b.insert(b.end(), t, t + strlen(t) + 1);
        return *this;
    }
    StateBytes& Append(const StateBytes& o) {
        b.insert(b.end(), o.b.begin(), o.b.end());
        return *this;
    }
};

// The bytes of a state written out item by item: the header, one record with its variables
// (a shared array first and then seen, a struct that holds itself and its instance, an array
// without contents, references to a captured and to a vanished instance), the inputs and the
// generator.
TEST_F(RollbackState, AStateOfOneInstanceHasTheseBytes) {
    Rollback_SetManagedMode(true);
    CInstance* a = live.room->CreateInstance(0, 0, object);
    SetEveryField(a, 2.0f, IFLAG_SOLID, IFLAG_PERSISTENT);
    delete a->pathTimeline;
    a->pathTimeline = nullptr;
    RValue arr;
    Array_Create(&arr, 2);
    arr.arr->elements[0] = 1.5;
    RValue_SetString(&arr.arr->elements[1], "hi");
    RValue st;
    Struct_New(&st);
    Struct_InitObject(&st);
    st.obj->PutValue("kbMe", st);
    RValue held;
    RValue_SetObject(&held, a);
    st.obj->PutValue("kbOwner", held);
    RValue nullArray;
    nullArray.kind = KIND_ARRAY;
    nullArray.arr = nullptr;
    RValue toSelf, toGone;
    toSelf.kind = toGone.kind = KIND_REF;
    toSelf.bits = 0x7ff8000000000000ull | static_cast<uint32_t>(a->id);
    toGone.bits = 0x7ff8000000000000ull | 999999u;
    const std::vector<std::pair<const char*, RValue>> members = {{"kbA", arr},       {"kbB", arr},
                                                                 {"kbS", st},        {"kbE", nullArray},
                                                                 {"kbR", toSelf},    {"kbG", toGone},
                                                                 {"kbI", RValue(7.0)}};
    for (const auto& [name, value] : members) *Var(a, name) = value;
    Rollback_Session().currentFrame = 3;
    Rollback_Session().lastInputs = {0xA1, 0xB2};
    Random_SetSeed(11);
    RandomState random;
    Random_GetState(&random);
    const std::vector<uint8_t> state = Save();

    // The values, by the order of their names' ids; reference ids count from 0 in writing order.
    int32_t nextRef = 0, arrayRef = -1;
    const auto value = [&](const char* name) {
        StateBytes v;
        const std::string n = name;
        if (n == "kbA" || n == "kbB") {
            v.Put<uint32_t>(KIND_ARRAY);
            if (arrayRef >= 0) return v.Put<uint8_t>(1).Put<int32_t>(arrayRef);
            arrayRef = nextRef++;
            return v.Put<uint8_t>(0).Put<int32_t>(arrayRef).Put<int32_t>(2).Put<uint32_t>(KIND_REAL).Put(1.5).Put<uint32_t>(
                KIND_STRING).Text("hi");
        }
        if (n == "kbS") {
            const int32_t self = nextRef++;
            v.Put<uint32_t>(KIND_OBJECT).Put<int32_t>(0).Put<int32_t>(OBJECT_KIND_STRUCT).Put<uint8_t>(0).Put<int32_t>(self);
            std::vector<std::pair<int32_t, StateBytes>> inner;
            StateBytes me, owner;
            me.Put<uint32_t>(KIND_OBJECT).Put<int32_t>(0).Put<int32_t>(OBJECT_KIND_STRUCT).Put<uint8_t>(1).Put<int32_t>(self);
            owner.Put<uint32_t>(KIND_OBJECT).Put<int32_t>(0).Put<int32_t>(OBJECT_KIND_INSTANCE).Put<int32_t>(-1).Put<int32_t>(
                object);
            inner.emplace_back(Variable_Find("kbMe"), me);
            inner.emplace_back(Variable_Find("kbOwner"), owner);
            std::sort(inner.begin(), inner.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
            v.Put<int32_t>(2);
            for (const auto& [id, bytes] : inner) v.Text(Variable_GetName(id)).Append(bytes);
            return v;
        }
        if (n == "kbE") return v.Put<uint32_t>(KIND_ARRAY).Put<uint8_t>(3).Put<int32_t>(0);
        if (n == "kbR") return v.Put<uint32_t>(KIND_REF).Put<int32_t>(0);
        if (n == "kbG") return v.Put<uint32_t>(KIND_UNDEFINED);
        return v.Put<uint32_t>(KIND_REAL).Put(7.0);
    };
    std::vector<std::pair<int32_t, const char*>> order;
    for (const auto& [name, v] : members) order.emplace_back(Variable_Find(name), name);
    std::sort(order.begin(), order.end());

    StateBytes expected;
    expected.Put<uint64_t>(3).Put<int32_t>(g_CurrentRoomIndex).Put<int32_t>(1);
    expected.Put<uint32_t>(a->instanceFlags & ~(IFLAG_ON_LAYER | IFLAG_IN_COLLISION_TREE)).Put<int32_t>(object).Put<int32_t>(5);
    float k = 2.0f;
    for (int f = 0; f < 9; ++f) expected.Put(k += 0.25f);
    expected.Put<uint32_t>(0x102032u).Put<int32_t>(6).Put(k += 0.25f);
    for (int f = 0; f < 17; ++f) expected.Put(k += 0.25f);
    expected.Put<int32_t>(0);
    for (int32_t al = 0; al < INSTANCE_ALARM_COUNT; ++al) expected.Put<int32_t>(200 + al);
    expected.Put<int32_t>(0).Put<int16_t>(10).Put(k + 0.25f * 9);
    expected.Put<int32_t>(static_cast<int32_t>(members.size()));
    for (const auto& [id, name] : order) expected.Text(name).Append(value(name));
    expected.Put<uint8_t>(0xA1).Put<uint8_t>(0xB2);
    expected.Put(random);
    EXPECT_EQ(state, expected.b);
    EXPECT_EQ(lastIds, (std::vector<uint8_t>{1, 0, 0, 0, static_cast<uint8_t>(a->id), static_cast<uint8_t>(a->id >> 8),
                                             static_cast<uint8_t>(a->id >> 16), static_cast<uint8_t>(a->id >> 24)}));
}

}  // namespace

namespace {

// Array records by their tag: the first one of an id is made and numbered, a later one of that id
// is the same array; an id never numbered, or numbering an object that is not an array, and a tag
// the reader does not know are refused with their error.
TEST_F(RollbackState, ArrayRecordsByTheirTag) {
    const auto record = [](std::vector<uint8_t> tail) {
        StateBytes b;
        b.Put<uint32_t>(KIND_ARRAY);
        b.b.insert(b.b.end(), tail.begin(), tail.end());
        return b.b;
    };
    StateBytes firstArray;
    firstArray.Put<uint8_t>(0).Put<int32_t>(4).Put<int32_t>(1).Put<uint32_t>(KIND_REAL).Put(2.5);
    StateBytes firstStruct;
    firstStruct.Put<uint32_t>(KIND_OBJECT).Put<int32_t>(0).Put<int32_t>(OBJECT_KIND_STRUCT).Put<uint8_t>(0).Put<int32_t>(4).Put<int32_t>(0);
    const struct {
        const char* what;
        std::vector<uint8_t> before;  // a value read first by the same reader
        std::vector<uint8_t> bytes;
        bool read;
        const char* error;
        int32_t length;  // of the array read
    } cases[] = {
        {"first", {}, record(firstArray.b), true, "", 1},
        {"seen", record(firstArray.b), record({1, 4, 0, 0, 0}), true, "", 1},
        {"seen, never numbered", record(firstArray.b), record({1, 5, 0, 0, 0}), false,
         "RefID 5 has no object (malformed input?).", 0},
        {"seen, numbering a struct", firstStruct.b, record({1, 4, 0, 0, 0}), false,
         "RefID 4 has no object (malformed input?).", 0},
        {"empty", {}, record({3, 0, 0, 0, 0}), true, "", 0},
        {"unknown tag", {}, record({9, 0, 0, 0, 0}), false, "Invalid ReferenceKind 9 (malformed input?).", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Rollback_ClearError();
        g_RollbackErrorText[0] = 0;
        RollbackDeserializer reader({});
        RValue first;
        if (!c.before.empty()) {
            StateReader pre(c.before.data(), c.before.size());
            ASSERT_TRUE(reader.ReadValue(pre, nullptr, nullptr, &first));
        }
        StateReader in(c.bytes.data(), c.bytes.size());
        RValue back;
        ASSERT_EQ(reader.ReadValue(in, nullptr, nullptr, &back), c.read);
        EXPECT_STREQ(g_RollbackErrorText, c.error);
        if (!c.read) continue;
        EXPECT_EQ(in.Remaining(), 0u);
        ASSERT_EQ(back.Kind(), KIND_ARRAY);
        ASSERT_NE(back.arr, nullptr);
        EXPECT_EQ(back.arr->length, c.length);
        if (c.length) { EXPECT_EQ(RValue_ToReal(back.arr->At(0)), 2.5); }
        if (first.Kind() == KIND_ARRAY) { EXPECT_EQ(back.arr, first.arr); }
    }
}

// A load that makes an instance again (destroyed since the saved frame) points the references
// read before it, in variables, structs and arrays, at the instance it makes.
TEST_F(RollbackState, ReferencesToAnInstanceTheLoadMakesAgainPointAtIt) {
    Rollback_SetManagedMode(true);
    CInstance* a = live.room->CreateInstance(1, 1, object);
    CInstance* b = live.room->CreateInstance(2, 2, object);
    const int32_t bId = b->id;
    RValue toB;
    RValue_SetObject(&toB, b);
    *Var(a, "target") = toB;
    RValue st;
    Struct_New(&st);
    Struct_InitObject(&st);
    st.obj->PutValue("who", toB);
    *Var(a, "holder") = st;
    RValue arr;
    Array_Create(&arr, 1);
    arr.arr->elements[0] = toB;
    *Var(a, "list") = arr;
    const std::vector<uint8_t> state = Save();
    const std::vector<uint8_t> ids = lastIds;
    *Var(a, "target") = 0.0;
    *Var(a, "holder") = 0.0;
    *Var(a, "list") = 0.0;
    Instance_Destroy(b, b, -1, false, true);
    live.room->RemoveDeadInstances(true);
    ASSERT_EQ(CInstance_FindById(bId), nullptr);
    lastIds = ids;
    ASSERT_TRUE(Load(state));
    CInstance* made = CInstance_FindById(bId);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->x, 2.0f);
    EXPECT_EQ(Var(a, "target")->AsObject(), made);
    ASSERT_NE(Var(a, "holder")->AsObject(), nullptr);
    EXPECT_EQ(Var(a, "holder")->obj->FindMemberByName("who")->AsObject(), made);
    ASSERT_EQ(Var(a, "list")->Kind(), KIND_ARRAY);
    EXPECT_EQ(Var(a, "list")->arr->At(0)->AsObject(), made);
    EXPECT_EQ(Save(), state);
}

// Preferences hold references as the ids they name: no instance map renumbers them.
TEST_F(RollbackState, PreferencesKeepReferencesAsTheirIds) {
    RValue prefs;
    Struct_New(&prefs);
    Struct_InitObject(&prefs);
    RValue ref;
    ref.kind = KIND_REF;
    ref.bits = 0x7ff8000000000000ull | 4321u;
    prefs.obj->PutValue("pick", ref);
    PlayerPrefsRecord record;
    ASSERT_TRUE(PlayerPrefs_Encode(&record, prefs));
    RValue out;
    ASSERT_TRUE(PlayerPrefs_Decode(record, &out));
    ASSERT_NE(out.AsObject(), nullptr);
    const RValue* pick = out.obj->FindMemberByName("pick");
    ASSERT_NE(pick, nullptr);
    EXPECT_EQ(pick->Kind(), KIND_REF);
    EXPECT_EQ(pick->bits, ref.bits);
}

// A re-run of a frame is the session's frame driver's; without one nothing runs.
TEST_F(RollbackState, AReRunIsTheFrameDriversAnswer) {
    static int32_t runs = 0;
    runs = 0;
    EXPECT_FALSE(Rollback::Listener().AdvanceFrame());
    Rollback_Session().advanceFrame = [] { return ++runs > 1; };
    EXPECT_FALSE(Rollback::Listener().AdvanceFrame());
    EXPECT_TRUE(Rollback::Listener().AdvanceFrame());
    EXPECT_EQ(runs, 2);
}

// Whether instances of an object are captured in states: only a managed object's; an index
// without an object is not managed.
TEST_F(RollbackState, OnlyManagedObjectsAreManaged) {
    EXPECT_TRUE(Rollback_IsManagedObject(object));
    EXPECT_FALSE(Rollback_IsManagedObject(plain));
    for (int32_t none : {-1, 99999}) EXPECT_FALSE(Rollback_IsManagedObject(none)) << none;
}

// A player who joins while no room is current gets no object and no error; the event still runs.
TEST_F(RollbackState, APlayerJoiningWithoutARoomGetsNothing) {
    Rollback_Session().playerObject = object;
    CRoom* room = g_CurrentRoom;
    g_CurrentRoom = nullptr;
    RollbackEvent e;
    e.code = RB_EVENT_PLAYER_JOINED;
    e.p1 = 1;
    EXPECT_EQ(testsupport::ErrorOf([&] { Rollback::Listener().OnEvent(e); }), "");
    g_CurrentRoom = room;
    EXPECT_EQ(console.Take(), "Player 1 joined the game.\n");
    EXPECT_TRUE(Rollback_Session().playerInstances.empty());
    EXPECT_EQ(Rollback_Session().lastEventId, RB_EVENT_PLAYER_JOINED);
}

}  // namespace

namespace {

// What a load of a cut state raises, as the saved-frame ring raises it: a state without its whole
// header or without its whole inputs and generator says it is too short; one cut inside a record
// has no reason of its own and gets the ring's.
TEST_F(RollbackState, ACutStateSaysWhyItCannotBeLoaded) {
    Rollback_SetManagedMode(true);
    CInstance* a = live.room->CreateInstance(1, 1, object);
    *Var(a, "v") = 2.0;
    Rollback_Session().lastInputs = {5, 6};
    const std::vector<uint8_t> state = Save();
    const std::vector<uint8_t> ids = lastIds;
    const size_t tail = 2 + sizeof(RandomState);
    const struct {
        size_t length;
        const char* error;
    } cases[] = {
        {11, "Rollback state is too short."},
        {8, "Rollback state is too short."},
        {state.size() - 1, "Rollback state is too short."},
        {state.size() - tail + 1, "Rollback state is too short."},
        {state.size() - tail - 1, "Rollback state could not be loaded."},
        {20, "Rollback state could not be loaded."},
        {0, "Rollback state could not be loaded."},
    };
    for (const auto& c : cases) {
        const std::vector<uint8_t> cut(state.begin(), state.begin() + static_cast<std::ptrdiff_t>(c.length));
        lastIds = ids;
        bool loaded = true;
        EXPECT_EQ(testsupport::ErrorOf([&] {
                      Rollback_ClearError();
                      loaded = Load(cut);
                      Rollback_RaiseError("Rollback state could not be loaded.");
                  }),
                  c.error)
            << c.length;
        EXPECT_FALSE(loaded) << c.length;
    }
    // A whole state still loads, inputs and all.
    Rollback_Session().lastInputs = {0, 0};
    lastIds = ids;
    ASSERT_TRUE(Load(state));
    EXPECT_EQ(Rollback_Session().lastInputs, (std::vector<uint8_t>{5, 6}));
}

}  // namespace

namespace {

// A state cut anywhere inside its instance block has no summary and its records cannot be
// compared, however many records come before the cut; cut after the first input byte, the
// summary shows the inputs there are and no generator.
TEST_F(RollbackState, NoCutOfTheInstanceBlockIsSummedUp) {
    CInstance* a = live.room->CreateInstance(1, 2, object);
    CInstance* b = live.room->CreateInstance(3, 4, object);
    // The first record is long enough for any cut of the second to pass the count's bound.
    RValue_SetString(Var(a, "v"), std::string(400, 'k').c_str());
    *Var(b, "w") = 2.0;
    Rollback_Session().lastInputs = {5, 6};
    const std::vector<uint8_t> state = Save();
    const size_t blockEnd = state.size() - 2 - sizeof(RandomState);
    for (size_t cut = 12; cut < blockEnd; ++cut) {
        console.Take();
        EXPECT_FALSE(Rollback_PrintStateSummary(state.data(), static_cast<int32_t>(cut))) << cut;
        EXPECT_EQ(console.Take().find("number of instances"), std::string::npos) << cut;
        Rollback_DiffStates(state.data(), static_cast<int32_t>(state.size()), state.data(), static_cast<int32_t>(cut));
        EXPECT_NE(console.Take().find("Couldn't deserialize rollback instances\n"), std::string::npos) << cut;
    }
    console.Take();
    EXPECT_TRUE(Rollback_PrintStateSummary(state.data(), static_cast<int32_t>(blockEnd + 2)));
    const std::string text = console.Take();
    EXPECT_EQ(text.substr(text.find("number of instances")),
              "number of instances: 2\n- " + std::string(Object_GetName(object)) + ", x: 1.000000, y: 2.000000\n- " +
                  Object_GetName(object) + ", x: 3.000000, y: 4.000000\n\n\ninput data:\n05 06 \n");
}

// The summary and the diff read a state's records without binding them to objects: a record
// naming an object the game does not have is still summed up and compared.
TEST_F(RollbackState, ASummaryReadsRecordsOfObjectsTheGameLacks) {
    live.room->CreateInstance(3, 4, object);
    std::vector<uint8_t> state = Save();
    const int32_t missing = 99999;  // the record's object index
    memcpy(state.data() + 20, &missing, 4);
    console.Take();
    EXPECT_TRUE(Rollback_PrintStateSummary(state.data(), static_cast<int32_t>(state.size())));
    const std::string text = console.Take();
    EXPECT_NE(text.find("number of instances: 1\n- "), std::string::npos) << text;
    EXPECT_NE(text.find(", x: 3.000000, y: 4.000000\n"), std::string::npos) << text;
}

}  // namespace
