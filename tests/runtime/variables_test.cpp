/*
 * Checks how variable names turn into ids and how values are then read and written through those
 * ids. Built-in ids count up from 0 in the order of registration, while user ids start at
 * USER_VARIABLE_BASE. The tables are global to the process, so the base fixture empties them
 * around each test, and a test registers its built-ins before it asks for ids. The accessors given
 * to the runtime keep their state in file-level variables such as s_x, which tests set and inspect
 * directly. A derived fixture adds an instance and a struct, because the same small id reaches an
 * accessor on one and a member on the other.
 */
#include "runtime/variables.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "runtime/array.h"
#include "runtime/context_vars.h"
#include "runtime/error.h"
#include "runtime/frame.h"
#include "runtime/object.h"
#include "runtime/protocol.h"
#include "runtime/services.h"
#include "runtime/shared_string.h"
#include "runtime/str_hash_map.h"
#include "runtime/variable_access.h"

#include "support/script_errors.h"

using testsupport::ErrorOf;

namespace {

// ---- a small built-in variable set ----------------------------------------------------------

double s_x = 0.0;
// Counts getter calls, so that a test can prove a read did not go through GetX.
int s_xReads = 0;
// Object and index are ignored here and in SetX, so both work with a struct or a null self.
bool GetX(VXObjectBase*, int32_t, RValue* out) {
    ++s_xReads;
    *out = s_x;
    return true;
}
bool SetX(VXObjectBase*, int32_t, RValue* value) {
    s_x = RValue_ToReal(value);
    return true;
}
// Registered without a setter, which makes it the read-only built-in of the set.
bool GetId(VXObjectBase*, int32_t, RValue* out) {
    *out = 100001.0;
    return true;
}
// Array-like: reads back the index it was given.
bool GetAlarm(VXObjectBase*, int32_t index, RValue* out) {
    *out = static_cast<double>(index);
    return true;
}
// Shared by built-ins whose value does not matter to the tests, only their name, id or missing
// setter.
bool GetZero(VXObjectBase*, int32_t, RValue* out) {
    *out = 0.0;
    return true;
}

// The order of the two calls matters: on an empty table x gets id 0 and id gets 1, as kX and kId
// expect.
void RegisterPosition() {
    Variable_BuiltIn_Add("x", GetX, SetX);
    Variable_BuiltIn_Add("id", GetId, nullptr);
}
void RegisterSprite() {
    Variable_BuiltIn_Add("alarm", GetAlarm, nullptr);
}
void RegisterLayer() {
    Variable_BuiltIn_Add("layer", GetZero, nullptr);
}
// Between the two parts of the runtime's context group.
void RegisterRoom() {
    Variable_BuiltIn_Add("room", GetZero, nullptr);
}
void RegisterOS() {
    Variable_BuiltIn_Add("os_type", GetZero, nullptr);
}
void RegisterWallpaper() {
    Variable_BuiltIn_Add("wallpaper_config", GetZero, nullptr);
}

// These hold only if RegisterPosition and then RegisterSprite run first on an empty table. Another
// registration put before or between them shifts the ids.
constexpr int32_t kX = 0, kId = 1, kAlarm = 2;

std::vector<std::string> s_messages;
// Copies the text, so a message can still be compared after the caller's buffer is gone.
void CaptureMessageBox(const char* text) {
    s_messages.emplace_back(text);
}

// Every test starts and ends with no built-in variables, no registrars and no user tables,
// as at process start.
class Variables : public ::testing::Test {
protected:
    // Clears before saving anything, since the tables are global and may hold entries from code
    // that ran earlier in the process. The real message box is kept so that TearDown can put it
    // back.
    void SetUp() override {
        Reset();
        m_savedMessageBox = Runtime_Services().messageBox;
        Runtime_Services().messageBox = CaptureMessageBox;
        s_messages.clear();
    }
    void TearDown() override {
        Runtime_Services().messageBox = m_savedMessageBox;
        Reset();
    }
    static void Reset() {
        Variable_BuiltIn_Clear();
        Variable_FreeTables();
        // One test switches to version 14, so the version is set again along with the tables.
        Variable_SetBytecodeVersion(17);
    }
    // The runner's order of the groups, with small stand-ins for the other modules' groups.
    static void RegisterTable() {
        Variable_BuiltIn_Begin();
        RegisterPosition();
        RegisterSprite();
        ContextVars_RegisterInstanceContext();
        ContextVars_RegisterInstanceMisc();
        RegisterLayer();
        // Draws the line between instance built-ins and the rest. Ids given out up to here, layer
        // being the last, are counted in g_InstanceVariableCount; room and later ones are not and
        // act as ordinary members when accessed through Variable_GetValue or Variable_SetValue.
        Variable_BuiltIn_EndInstanceGroups();
        ContextVars_RegisterScriptContext();
        RegisterRoom();
        ContextVars_RegisterEventAndSystem();
        RegisterOS();
        RegisterWallpaper();
    }

    void (*m_savedMessageBox)(const char*) = nullptr;
};

TEST_F(Variables, BuiltInIdsFollowTheGroupOrder) {
    for (int run = 0; run < 2; ++run) {  // a restart registers the same ids again
        RegisterTable();
        // The runtime's own groups (async_load .. webgl_enabled, argument_relative .. infinity
        // and event_type .. audio_bus_main) stand at their places among the modules' groups.
        const char* names[] = {"x",         "id",          "alarm",       "async_load",        "event_data",
                               "display_aa", "delta_time", "webgl_enabled", "layer",          "argument_relative",
                               "infinity",  "room",        "event_type",  "audio_bus_main",    "os_type",
                               "wallpaper_config"};
        // Starting at -1 lets id 0 pass the comparison, while a name that is not found gives -1
        // and fails it.
        int32_t previous = -1;
        for (const char* name : names) {
            const int32_t id = Variable_BuiltIn_Find(name);
            // Greater rather than previous plus one, because the list names only some members of
            // the larger groups.
            EXPECT_GT(id, previous) << name;
            EXPECT_STREQ(Variable_BuiltIn_GetName(id), name);
            previous = id;
        }
        EXPECT_EQ(Variable_BuiltIn_Find("x"), 0);
        EXPECT_EQ(Variable_BuiltIn_Find("alarm"), 2);
        EXPECT_EQ(Variable_BuiltIn_Find("async_load"), 3);
        EXPECT_EQ(g_InstanceVariableCount, Variable_BuiltIn_Find("layer") + 1);
        // Together with the next check this shows there are no gaps: if infinity has id n, room
        // has n + 1 and event_type n + 2.
        EXPECT_EQ(Variable_BuiltIn_Find("room"), Variable_BuiltIn_Find("infinity") + 1);
        EXPECT_EQ(Variable_BuiltIn_Find("event_type"), Variable_BuiltIn_Find("room") + 1);
        EXPECT_EQ(Variable_BuiltIn_Count(), Variable_BuiltIn_Find("wallpaper_config") + 1);
        EXPECT_FALSE(Variable_BuiltIn_Get(kId)->canSet);
        EXPECT_TRUE(Variable_BuiltIn_Get(kX)->canSet);
    }
    // One id below the table, the first one past its end, and one further out. Each gives a
    // printable text instead of null.
    for (int32_t id : {-1, Variable_BuiltIn_Count(), 500})
        EXPECT_STREQ(Variable_BuiltIn_GetName(id), "<unknown built-in variable>") << id;
    EXPECT_EQ(Variable_BuiltIn_Find("nope"), -1);
    EXPECT_EQ(Variable_BuiltIn_Find(nullptr), -1);

    Variable_BuiltIn_Clear();
    EXPECT_EQ(Variable_BuiltIn_Count(), 0);
    EXPECT_EQ(g_InstanceVariableCount, 0);
    EXPECT_EQ(Variable_BuiltIn_Find("x"), -1);
    // Get answers null for an id that is not registered, unlike GetName, so its result needs a
    // check before use.
    EXPECT_EQ(Variable_BuiltIn_Get(0), nullptr);
}

TEST_F(Variables, TheFiveHundredAndFirstBuiltInIsRefused) {
    std::vector<std::string> names;
    // The loop runs up to and including the maximum, giving one name more than fits. All names are
    // made before the first is registered, because a growing vector moves its strings and could
    // invalidate a c_str() pointer handed out earlier.
    for (int i = 0; i <= BUILTIN_VARIABLE_MAX; ++i) names.push_back("builtin_var_" + std::to_string(i));
    for (int i = 0; i < BUILTIN_VARIABLE_MAX; ++i) Variable_BuiltIn_Add(names[i].c_str(), GetZero, nullptr);
    EXPECT_TRUE(s_messages.empty());
    // The extra one changes nothing but the message list: the count stays, the name is not found,
    // and the last accepted name, number 499, keeps id 499.
    Variable_BuiltIn_Add(names[BUILTIN_VARIABLE_MAX].c_str(), GetZero, nullptr);
    EXPECT_EQ(Variable_BuiltIn_Count(), BUILTIN_VARIABLE_MAX);
    ASSERT_EQ(s_messages.size(), 1u);
    EXPECT_EQ(s_messages[0], "INTERNAL ERROR: Adding too many variables");
    EXPECT_EQ(Variable_BuiltIn_Find(names[BUILTIN_VARIABLE_MAX].c_str()), -1);
    EXPECT_EQ(Variable_BuiltIn_Find(names[499].c_str()), 499);
}

TEST_F(Variables, ANameThatOnlyHashesLikeABuiltInIsAUserVariable) {
    // A real pair of names with the same 31-bit key hash.
    ASSERT_EQ(CStrHashMap_Hash("var_120"), CStrHashMap_Hash("var_22307"));
    // Only this name is registered, with id 0. A lookup that trusted the hash without comparing
    // the text would answer 0 for var_22307 as well.
    Variable_BuiltIn_Add("var_120", GetZero, nullptr);
    Variable_InitTables(0, 0);
    EXPECT_EQ(Variable_BuiltIn_Find("var_22307"), -1);
    EXPECT_EQ(Variable_FindOrAdd("var_22307"), USER_VARIABLE_BASE);
    EXPECT_EQ(Variable_FindOrAdd("var_120"), 0);
    // The call to FindOrAdd above already gave the name user slot 0, so the other ways of looking
    // it up must all return that id and not add a second one.
    EXPECT_EQ(Variable_FindOrAddListed("var_22307"), USER_VARIABLE_BASE);
    EXPECT_EQ(Variable_FindOrAddOld("var_22307"), USER_VARIABLE_BASE);
    EXPECT_EQ(Variable_FindByKind("var_22307", 0), USER_VARIABLE_BASE);
    EXPECT_STREQ(Variable_GetName(USER_VARIABLE_BASE), "var_22307");
}

TEST_F(Variables, FindOrAddGivesOneIdPerNameAndFillsEmptySlots) {
    Variable_BuiltIn_Add("x", GetX, SetX);
    EXPECT_FALSE(Variable_TablesExist());
    Variable_InitTables(0, 0);
    EXPECT_TRUE(Variable_TablesExist());
    EXPECT_EQ(Variable_FindOrAdd("hp"), USER_VARIABLE_BASE);
    EXPECT_EQ(Variable_FindOrAdd("hp"), USER_VARIABLE_BASE);
    EXPECT_EQ(Variable_FindOrAdd("x"), 0);
    // Only hp took a slot: its second lookup found the first id, and x was answered from the
    // built-ins.
    EXPECT_EQ(Variable_UserCount(), 1);
    EXPECT_EQ(Variable_Find("x"), -1);  // the name map holds user names only
    // A built-in name is found with kind 7, whereas for the user name the kind decides: hp is
    // refused with 3 and found with 4.
    EXPECT_EQ(Variable_FindByKind("x", 7), 0);
    EXPECT_EQ(Variable_FindByKind("hp", 3), -1);
    EXPECT_EQ(Variable_FindByKind("hp", 4), USER_VARIABLE_BASE);

    // A record bound at slot 3 leaves slots 1 and 2 empty; new names take them first.
    VariableRecord far{"far", USER_VARIABLE_BASE + 3};
    // The null entry ends the list; no record count is passed for it.
    VariableRecord* records[] = {&far, nullptr};
    Variable_BindCompiledRest(records, 0, 0);
    // The count covers slots 0 to 3, including the two empty ones, so it is one past the highest
    // slot in use and not the number of names.
    EXPECT_EQ(Variable_UserCount(), 4);
    // An empty slot inside the table gives null, while an id past its end gives a placeholder
    // text. Callers that print names must handle both.
    EXPECT_EQ(Variable_GetName(USER_VARIABLE_BASE + 1), nullptr);
    EXPECT_EQ(Variable_FindOrAdd("new1"), USER_VARIABLE_BASE + 1);
    EXPECT_EQ(Variable_FindOrAdd("new2"), USER_VARIABLE_BASE + 2);
    // Slots 1 and 2 are now filled and slot 3 belongs to far, so this name is appended at slot 4.
    EXPECT_EQ(Variable_FindOrAdd("new3"), USER_VARIABLE_BASE + 4);
    EXPECT_EQ(Variable_Find("far"), USER_VARIABLE_BASE + 3);
    EXPECT_STREQ(Variable_GetName(USER_VARIABLE_BASE + 2), "new2");
    EXPECT_STREQ(Variable_GetName(USER_VARIABLE_BASE + Variable_UserCount()), "<unknown variable>");
    EXPECT_STREQ(Variable_GetName(0), "x");
    // 700 counts as a built-in id although nothing is registered there, so the text is the
    // built-in one and not the one for user ids.
    EXPECT_STREQ(Variable_GetName(700), "<unknown built-in variable>");

    // Slot 4 already belongs to new3; this makes a second name lead to the same id.
    Variable_AddName("alias", USER_VARIABLE_BASE + 4);
    EXPECT_EQ(Variable_Find("alias"), USER_VARIABLE_BASE + 4);
    EXPECT_EQ(Variable_FindOrAdd(nullptr), -1);
}

TEST_F(Variables, FindOrAddOldAppendsAndTheNameIsKnownEverywhere) {
    Variable_BuiltIn_Add("x", GetX, SetX);
    Variable_InitTables(0, 0);
    Variable_BindCompiledRest(nullptr, 0, 2);  // an old-layout list of two empty slots
    // Unlike FindOrAdd, the old lookup does not fill the empty slots 0 and 1 but appends, so a
    // gets slot 2 and b slot 3.
    EXPECT_EQ(Variable_FindOrAddOld("a"), USER_VARIABLE_BASE + 2);
    EXPECT_EQ(Variable_FindOrAddOld("a"), USER_VARIABLE_BASE + 2);
    EXPECT_EQ(Variable_FindOrAddOld("b"), USER_VARIABLE_BASE + 3);
    EXPECT_EQ(Variable_FindOrAddOld("x"), 0);
    // The name must be readable under both versions. Version 17 comes last, so the lookups after
    // the loop run with the fixture's usual setting.
    for (int32_t version : {14, 17}) {
        Variable_SetBytecodeVersion(version);
        EXPECT_STREQ(Variable_GetName(USER_VARIABLE_BASE + 3), "b") << version;
    }
    EXPECT_EQ(Variable_Find("a"), USER_VARIABLE_BASE + 2);
    EXPECT_EQ(Variable_FindOrAdd("b"), USER_VARIABLE_BASE + 3);
    // A name given an id by FindOrAdd keeps it in the old layout too.
    EXPECT_EQ(Variable_FindOrAdd("c"), USER_VARIABLE_BASE + 0);
    EXPECT_EQ(Variable_FindOrAddOld("c"), USER_VARIABLE_BASE + 0);
}

TEST_F(Variables, CompiledRecordsBindInTwoPasses) {
    Variable_BuiltIn_Add("x", GetX, SetX);
    // All ids start at -1, the mark of an unbound record, so the checks can tell which pass filled
    // in which record.
    VariableRecord score{"g_score", -1}, lives{"g_lives", -1}, gx{"x", -1}, again{"g_score", -1};
    VariableRecord hp{"hp", -1}, speed{"speed", -1}, self_x{"x", -1}, unnamed{nullptr, -1};
    VariableRecord* records[] = {&score, &lives, &gx, &again, &hp, &speed, &self_x, &unnamed, nullptr};

    // The first four records are the globals. This pass must leave the others alone.
    Variable_BindCompiledGlobals(records, 4, 3);
    EXPECT_TRUE(Variable_TablesExist());
    EXPECT_EQ(score.id, USER_VARIABLE_BASE + 0);
    EXPECT_EQ(lives.id, USER_VARIABLE_BASE + 1);
    EXPECT_EQ(gx.id, 0);
    EXPECT_EQ(again.id, score.id);  // a global listed twice keeps one id
    EXPECT_EQ(hp.id, -1);           // the rest waits for the second pass
    // The list of global names has one entry per global record, so the repeated g_score and the
    // built-in x are both in it, although only two user ids were given out.
    ASSERT_EQ(Variable_GlobalNameCount(), 4);
    EXPECT_STREQ(Variable_GlobalName(0), "g_score");
    EXPECT_STREQ(Variable_GlobalName(2), "x");
    EXPECT_EQ(Variable_GlobalName(4), nullptr);

    // The globals took user slots 0 and 1, so this name gets slot 2 and the second pass has to
    // continue at slot 3. Handing out slot 2 again would give two names one id.
    Variable_FindOrAdd("ObjectContainer");  // a name given out while the chunks load
    Variable_BindCompiledRest(records, 4, 3);
    EXPECT_EQ(score.id, USER_VARIABLE_BASE + 0);
    // Resolves to the built-in and takes no user slot, which is why speed directly follows hp.
    EXPECT_EQ(self_x.id, 0);
    EXPECT_EQ(unnamed.id, -1);
    // New names get ids past every id given so far, and lookups by name and id know them.
    EXPECT_EQ(hp.id, USER_VARIABLE_BASE + 3);
    EXPECT_EQ(speed.id, USER_VARIABLE_BASE + 4);
    EXPECT_EQ(Variable_Find("ObjectContainer"), USER_VARIABLE_BASE + 2);
    EXPECT_EQ(Variable_Find("hp"), hp.id);
    EXPECT_STREQ(Variable_GetName(speed.id), "speed");
    EXPECT_EQ(Variable_FindOrAdd("speed"), speed.id);
}

// ---- code locals -------------------------------------------------------------------------------

struct Image {
    std::vector<uint8_t> bytes;
    // Returns the offset at which the text starts, which is how the list refers to names. The + 1
    // copies the closing NUL too.
    uint32_t Text(const char* s) {
        const uint32_t at = static_cast<uint32_t>(bytes.size());
        bytes.insert(bytes.end(), s, s + std::strlen(s) + 1);
        return at;
    }
    // Writes the low byte first: 0x01020304 becomes 04 03 02 01.
    void Word(uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    void Words(std::initializer_list<uint32_t> words) {
        for (uint32_t w : words) Word(w);
    }
};

TEST_F(Variables, CodeLocalsAreReadWithinTheirBounds) {
    Image file;
    // These four bytes also keep real names away from offset 0. The code name starts at 4 and
    // takes 24 bytes with its NUL, so i is at 28, j at 30 and the second code name at 32.
    file.Word(0);  // offset 0 names nothing
    const uint32_t step = file.Text("zsc_Object_obj_a_Step_0"), i = file.Text("i"), j = file.Text("j");
    const uint32_t script = file.Text("zsc_Script_b");
    Image list;
    // After the entry count, each entry has its local count and the offset of its code name,
    // followed by two words per local, the second being the offset of the local's name.
    list.Words({2,                    // entries
                2, step, 0, i, 1, j,  // two locals
                1, script, 0, 0});    // one local without a name
    const int64_t fileSize = static_cast<int64_t>(file.bytes.size());

    ASSERT_TRUE(Variable_ReadCodeLocals(list.bytes.data(), static_cast<int64_t>(list.bytes.size()), file.bytes.data(),
                                        fileSize));
    int32_t count = 0;
    // Kept for the failing reads below, which must leave this same table in place.
    const CodeLocals* locals = Variable_CodeLocals(&count);
    ASSERT_EQ(count, 2);
    EXPECT_STREQ(locals[0].codeName, "zsc_Object_obj_a_Step_0");
    ASSERT_EQ(locals[0].count, 2);
    EXPECT_STREQ(locals[0].names[0], "i");
    EXPECT_STREQ(locals[0].names[1], "j");
    EXPECT_STREQ(locals[1].codeName, "zsc_Script_b");
    ASSERT_EQ(locals[1].count, 1);
    // Offset 0 yields a null name, yet the local still counts, so users of the table must expect
    // null among the names.
    EXPECT_EQ(locals[1].names[0], nullptr);

    // Corrupt lists fail and leave the table as it was.
    struct Case {
        const char* what;
        std::vector<uint32_t> words;
        int64_t cut;  // bytes dropped from the end
    } cases[] = {
        {"empty", {}, 0},
        {"list cut inside an entry", {1, 1, step, 0}, 0},
        {"entry count past the list", {0x7FFFFFFF, 0, 0}, 0},
        {"local count past the list", {1, 0x40000000, step}, 0},
        {"name outside the file", {1, 0, static_cast<uint32_t>(fileSize)}, 0},
        {"local name outside the file", {1, 1, step, 0, 0xFFFFFFF0u}, 0},
        {"last word cut", {1, 0, step}, 1},
    };
    // The large counts test the size arithmetic: 0x40000000 locals of 8 bytes each come to 2^33,
    // which is 0 in 32 bits and would seem to fit. The offset equal to fileSize is the first one
    // outside the file.
    for (const Case& c : cases) {
        Image bad;
        for (uint32_t w : c.words) bad.Word(w);
        // The cut shortens only the size passed in, so the reader must go by that size: 12 bytes
        // less 1 leaves the third word incomplete.
        EXPECT_FALSE(Variable_ReadCodeLocals(bad.bytes.data(), static_cast<int64_t>(bad.bytes.size()) - c.cut,
                                             file.bytes.data(), fileSize))
            << c.what;
        EXPECT_EQ(Variable_CodeLocals(&count), locals) << c.what;
    }
    // A name running to the end of the file without its NUL.
    Image unterminated = file;
    unterminated.bytes.push_back('k');
    // The offset of the last byte lies inside the file, so checking the offset alone is not
    // enough; the reader must also find the NUL before the end.
    const uint32_t k = static_cast<uint32_t>(unterminated.bytes.size() - 1);
    Image one;
    one.Words({1, 0, k});
    EXPECT_FALSE(Variable_ReadCodeLocals(one.bytes.data(), 12, unterminated.bytes.data(),
                                         static_cast<int64_t>(unterminated.bytes.size())));
    EXPECT_EQ(Variable_CodeLocals(&count), locals);
}

// ---- variable access --------------------------------------------------------------------------

class VariableAccess : public Variables {
protected:
    void SetUp() override {
        // The base version must run first, since it empties the table that RegisterTable fills.
        Variables::SetUp();
        RegisterTable();
        Variable_InitTables(0, 0);  // errors become exceptions
        // This is what separates the two objects: m_struct keeps its default kind, so small ids on
        // it are looked up as members.
        m_instance.objectKind = OBJECT_KIND_INSTANCE;
        s_x = 0.0;
        s_xReads = 0;
    }

    VXObjectBase m_instance;
    VXObjectBase m_struct;
};

TEST_F(VariableAccess, InstanceBuiltInsGoToTheirAccessors) {
    RValue out;
    s_x = 42.0;
    ASSERT_TRUE(Variable_GetValue(&m_instance, kX, ARRAY_INDEX_NONE, &out));
    EXPECT_EQ(out.real, 42.0);
    RValue seven(7.0);
    ASSERT_TRUE(Variable_SetValue(&m_instance, kX, ARRAY_INDEX_NONE, &seven));
    EXPECT_EQ(s_x, 7.0);
    // The index is passed on to the accessor, so GetAlarm returns the 3 it was given.
    ASSERT_TRUE(Variable_GetValue(&m_instance, kAlarm, 3, &out));
    EXPECT_EQ(out.real, 3.0);
    // The value went to SetX; a member under the same id would be a second copy.
    EXPECT_EQ(m_instance.FindMember(kX), nullptr);

    // Writing a read-only built-in is reported and writes nothing.
    RValue value(5.0);
    EXPECT_EQ(ErrorOf([&] { Variable_SetValue(&m_instance, kId, ARRAY_INDEX_NONE, &value); }),
              "unable to set built in variable id\n");
    // With this flag set the same failure is reported by returning false instead of by an
    // exception. The fixture does not reset either error flag, so both are cleared here.
    g_ErrorsCaptured = true;
    EXPECT_FALSE(Variable_SetValue(&m_instance, kId, ARRAY_INDEX_NONE, &value));
    g_ErrorsCaptured = false;
    g_ErrorPending = false;

    // Ids past the instance built-ins are ordinary members, even on instances.
    const int32_t room = Variable_BuiltIn_Find("room");
    // This built-in has no setter, but its id lies past the instance groups, so the write makes a
    // member instead of failing.
    ASSERT_TRUE(Variable_SetValue(&m_instance, room, ARRAY_INDEX_NONE, &value));
    ASSERT_NE(m_instance.FindMember(room), nullptr);
    EXPECT_EQ(m_instance.FindMember(room)->real, 5.0);
}

TEST_F(VariableAccess, SmallIdsOnStructsAreMembers) {
    RValue out, value(9.0);
    s_x = 1.0;
    // Nothing is stored under this id yet. Had the getter answered, the read would have succeeded
    // with 1.0.
    EXPECT_FALSE(Variable_GetValue(&m_struct, kX, ARRAY_INDEX_NONE, &out));
    EXPECT_EQ(out.kind, KIND_UNSET);
    ASSERT_TRUE(Variable_SetValue(&m_struct, kId, ARRAY_INDEX_NONE, &value));  // no setter needed
    ASSERT_TRUE(Variable_GetValue(&m_struct, kId, ARRAY_INDEX_NONE, &out));
    EXPECT_EQ(out.real, 9.0);
    EXPECT_EQ(s_xReads, 0);
}

TEST_F(VariableAccess, BuiltInEntryPointsCheckTheId) {
    RValue out, value(3.0);
    s_x = 8.0;
    // The direct entry points do not look at the kind of object: here the struct gets 8.0 from the
    // getter, where Variable_GetValue would look for a member.
    EXPECT_TRUE(Variable_GetBuiltIn(&m_struct, kX, ARRAY_INDEX_NONE, &out));  // any self
    EXPECT_EQ(out.real, 8.0);
    EXPECT_TRUE(Variable_SetBuiltIn(nullptr, kX, ARRAY_INDEX_NONE, &value));
    EXPECT_EQ(s_x, 3.0);
    // Puts a string in the result first, so the loop also shows that a refused read resets what
    // was there before.
    RValue_SetString(&out, "released");
    // The ids lie below the table, just past its last entry, on both sides of the built-in limit,
    // and in the user range.
    for (int32_t id : {-1, Variable_BuiltIn_Count(), BUILTIN_ID_LIMIT - 1, BUILTIN_ID_LIMIT, USER_VARIABLE_BASE}) {
        EXPECT_FALSE(Variable_GetBuiltIn(&m_instance, id, ARRAY_INDEX_NONE, &out)) << id;
        EXPECT_EQ(out.kind, KIND_UNSET) << id;
        EXPECT_FALSE(Variable_SetBuiltIn(&m_instance, id, ARRAY_INDEX_NONE, &value)) << id;
    }
    EXPECT_FALSE(Variable_SetBuiltIn(&m_instance, Variable_BuiltIn_Find("layer"), ARRAY_INDEX_NONE, &value));  // read-only
}

TEST_F(VariableAccess, ReadsWalkThePrototypeWritesStayOwn) {
    const int32_t id = Variable_FindOrAdd("speed");
    VXObjectBase prototype;
    RValue five(5.0), nine(9.0), out;
    ASSERT_TRUE(Variable_SetValue(&prototype, id, ARRAY_INDEX_NONE, &five));
    m_struct.prototype = &prototype;

    ASSERT_TRUE(Variable_GetValue(&m_struct, id, ARRAY_INDEX_NONE, &out));
    EXPECT_EQ(out.real, 5.0);
    EXPECT_EQ(m_struct.FindMember(id), nullptr);  // reading does not copy it down
    // Creates an own member that hides the inherited one; the last read shows the prototype still
    // has its 5.
    ASSERT_TRUE(Variable_SetValue(&m_struct, id, ARRAY_INDEX_NONE, &nine));
    ASSERT_TRUE(Variable_GetValue(&m_struct, id, ARRAY_INDEX_NONE, &out));
    EXPECT_EQ(out.real, 9.0);
    ASSERT_TRUE(Variable_GetValue(&prototype, id, ARRAY_INDEX_NONE, &out));
    EXPECT_EQ(out.real, 5.0);
    // The prototype is a local and is destroyed before the fixture's struct, which must not be
    // left pointing to it.
    m_struct.prototype = nullptr;
}

TEST_F(VariableAccess, MissingMembersAndIndexedAccess) {
    const int32_t missing = Variable_FindOrAdd("missing"), list = Variable_FindOrAdd("list");
    RValue out;
    RValue_SetString(&out, "old");
    VXObjectBase* sentinel = &m_instance;
    // A recognizable value, so the check further down can tell that these reads leave the global
    // as they found it.
    g_AccessedObject = sentinel;
    EXPECT_FALSE(Variable_GetValue(&m_struct, missing, ARRAY_INDEX_NONE, &out));
    EXPECT_EQ(out.kind, KIND_UNSET);
    EXPECT_EQ(m_struct.FindMember(missing), nullptr);

    // Read for writing: the member is made as an empty array.
    EXPECT_TRUE(Variable_GetValue(&m_struct, missing, ARRAY_INDEX_NONE, &out, true, false));
    ASSERT_NE(m_struct.FindMember(missing), nullptr);
    EXPECT_EQ(m_struct.FindMember(missing)->Kind(), KIND_ARRAY);
    EXPECT_EQ(g_AccessedObject, sentinel);

    RValue seven(7.0);
    // The member does not exist yet: writing index 2 creates the array and makes it 3 long, with
    // indices 0 to 2.
    ASSERT_TRUE(Variable_SetValue(&m_struct, list, 2, &seven));
    ASSERT_TRUE(Variable_GetValue(&m_struct, list, 2, &out));
    EXPECT_EQ(out.real, 7.0);
    ASSERT_TRUE(Variable_GetValue(&m_struct, list, ARRAY_INDEX_NONE, &out));
    ASSERT_EQ(out.Kind(), KIND_ARRAY);
    EXPECT_EQ(out.arr->Length(), 3);
    g_AccessedObject = nullptr;

    // Reading a whole array claims it for the running self when it has no owner yet.
    m_struct.FindMember(list)->arr->owner = nullptr;
    VXObjectBase* const savedSelf = g_CurrentSelf;
    // The running self differs from the object holding the array, so the check shows that
    // ownership goes to the former.
    g_CurrentSelf = &m_instance;
    ASSERT_TRUE(Variable_GetValue(&m_struct, list, ARRAY_INDEX_NONE, &out));
    EXPECT_EQ(out.arr->owner, &m_instance);
    g_CurrentSelf = savedSelf;

    EXPECT_FALSE(Variable_SetValue(&m_struct, -1, ARRAY_INDEX_NONE, &seven));  // an unbound id
    // Even a read for writing must not create a member under -1.
    EXPECT_FALSE(Variable_GetValue(&m_struct, -1, ARRAY_INDEX_NONE, &out, true, false));
}

RValue s_propertyWritten;
VXObjectBase* s_accessedInGetter = nullptr;
void PropertyGet(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue*) {
    // Recorded during the call because the global is put back afterwards and could not be checked
    // then.
    s_accessedInGetter = g_AccessedObject;
    result = 31.0;
}
void PropertySet(RValue&, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    if (argc > 0) s_propertyWritten = args[0];
}

TEST_F(VariableAccess, APropertyOnThePrototypeTakesReadsAndWrites) {
    const int32_t id = Variable_FindOrAdd("level");
    VXObjectBase prototype;
    RValue* cell = prototype.LookupForWrite(id);
    cell->obj = Property_Create(nullptr, PropertyGet, PropertySet);
    // The kind tells which field of the cell is in use, so it has to be set together with obj for
    // the property to be recognized.
    cell->kind = KIND_OBJECT;
    m_struct.prototype = &prototype;

    RValue out, eleven(11.0);
    s_propertyWritten = RValue();
    // The struct has no such member, so the write finds the property on the prototype and calls
    // its setter. A plain inherited value would have been hidden by a new own member instead.
    ASSERT_TRUE(Variable_SetValue(&m_struct, id, ARRAY_INDEX_NONE, &eleven));
    EXPECT_EQ(s_propertyWritten.real, 11.0);
    EXPECT_EQ(m_struct.FindMember(id), nullptr);  // no own member hides the property

    s_accessedInGetter = nullptr;
    ASSERT_TRUE(Variable_GetValue(&m_struct, id, ARRAY_INDEX_NONE, &out));
    EXPECT_EQ(out.real, 31.0);
    EXPECT_EQ(s_accessedInGetter, &prototype);  // the holder is the accessed object
    // The holder is the accessed object only while the getter runs; afterwards the earlier value,
    // null here, is back.
    EXPECT_EQ(g_AccessedObject, nullptr);
    m_struct.prototype = nullptr;

    // A property the struct holds itself is read through its getter too.
    const int32_t own = Variable_FindOrAdd("own_level");
    RValue* ownCell = m_struct.LookupForWrite(own);
    ownCell->obj = Property_Create(nullptr, PropertyGet, PropertySet);
    ownCell->kind = KIND_OBJECT;
    s_accessedInGetter = nullptr;
    ASSERT_TRUE(Variable_GetValue(&m_struct, own, ARRAY_INDEX_NONE, &out));
    EXPECT_EQ(out.real, 31.0);
    EXPECT_EQ(s_accessedInGetter, &m_struct);
}

// The in-place read answers exactly the cells a full read would copy without more work, and
// nothing else: the full read is the reference for every case.
TEST_F(VariableAccess, InPlaceReadsTakeOnlyOwnPlainMembers) {
    const int32_t level = Variable_FindOrAdd("level"), inherited = Variable_FindOrAdd("inherited"),
                  computed = Variable_FindOrAdd("computed"), absent = Variable_FindOrAdd("absent");
    *m_struct.LookupForWrite(level) = 3.0;
    *m_struct.LookupForWrite(kX) = 5.0;
    VXObjectBase prototype;
    *prototype.LookupForWrite(inherited) = 4.0;
    m_struct.prototype = &prototype;
    RValue* property = m_struct.LookupForWrite(computed);
    property->obj = Property_Create(nullptr, PropertyGet, PropertySet);
    property->kind = KIND_OBJECT;
    // Differs from the 5 stored in the struct under the same id, so an answer from the wrong
    // source would show.
    s_x = 9.0;

    struct Case {
        const char* name;
        VXObjectBase* object;
        int32_t id;
        bool inPlace;  // else the full read (or nothing) answers
    };
    // An inherited value needs a walk up the prototype, and a property needs its getter called, so
    // neither can be answered by pointing at an own cell.
    const Case cases[] = {
        {"own member", &m_struct, level, true},
        {"small id on a struct", &m_struct, kX, true},  // a member there, not a built-in
        {"member of the prototype", &m_struct, inherited, false},
        {"own property", &m_struct, computed, false},
        {"no member", &m_struct, absent, false},
        {"unbound id", &m_struct, -1, false},
        {"instance built-in", &m_instance, kX, false},
    };
    for (const Case& c : cases) {
        const RValue* cell = Variable_PeekOwn(c.object, c.id);
        EXPECT_EQ(cell != nullptr, c.inPlace) << c.name;
        if (!cell) continue;
        // Compares addresses: the answer is the object's own cell and not a copy with the same
        // value.
        EXPECT_EQ(cell, c.object->FindMember(c.id)) << c.name;
        RValue full;
        ASSERT_TRUE(Variable_GetValue(c.object, c.id, ARRAY_INDEX_NONE, &full)) << c.name;
        EXPECT_EQ(cell->real, full.real) << c.name;
    }
    EXPECT_EQ(Variable_PeekOwn(nullptr, level), nullptr);
    m_struct.prototype = nullptr;
}

}  // namespace
