// Code objects, the script table and calls: compiled-code signatures, the code table, the
// SCPT reader on good and corrupt data, global initialisers, built-in calls by index, calls
// through values, method values and their static objects, Script_Perform.
#include <gtest/gtest.h>

#include <algorithm>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "runtime/call.h"
#include "runtime/code.h"
#include "runtime/convert.h"
#include "runtime/error.h"
#include "runtime/frame.h"
#include "runtime/function_table.h"
#include "runtime/gc.h"
#include "runtime/globals.h"
#include "runtime/memory_manager.h"
#include "runtime/method.h"
#include "runtime/object.h"
#include "runtime/script.h"
#include "runtime/services.h"
#include "runtime/shared_string.h"
#include "runtime/variables.h"
#include "runtime/vm.h"
#include "tools/gamedata/bytecode_assembler.h"

namespace {

// ---- What the compiled functions and built-ins of these tests saw --------------------------

struct Seen {
    // Names in call order. A test compares the whole list, so an extra call or a wrong order fails
    // it as surely as a missing one.
    std::vector<std::string> log;
    VXObjectBase* self = nullptr;
    VXObjectBase* other = nullptr;
    // -1 means that no callee has recorded a count yet, which keeps that case apart from a call
    // with zero arguments.
    int argc = -1;
    RValue** args = nullptr;
    std::vector<double> values;
    std::string builtinName;
    RValue* currentArguments = nullptr;
    int32_t currentCount = -1;
};
// Shared by every callee below. SetUp resets it, and a test that runs several calls assigns a
// fresh Seen or clears the log between them. Its pointers own nothing and serve for comparing
// addresses.
Seen g_seen;

// The log grows with each call while self and other are overwritten, so after several calls the
// two pointers describe the last one.
void Note(const char* what, VXObjectBase* self, VXObjectBase* other) {
    g_seen.log.emplace_back(what);
    g_seen.self = self;
    g_seen.other = other;
}

void ScriptFirst(VXObjectBase* self, VXObjectBase* other, RValue&, int argc, RValue** args) {
    Note("first", self, other);
    g_seen.argc = argc;
    g_seen.args = args;
}
// The current-argument globals are copied while the script runs because Script_Perform puts the
// old ones back before it returns. The sum shows that the arguments arrived: values 1, 2 and 4
// give 7.
void ScriptSecond(VXObjectBase* self, VXObjectBase* other, RValue& result, int argc, RValue** args) {
    Note("second", self, other);
    g_seen.argc = argc;
    g_seen.currentArguments = g_CurrentArguments;
    g_seen.currentCount = g_CurrentArgumentCount;
    double sum = 0;
    for (int i = 0; i < argc; ++i) sum += static_cast<double>(*args[i]);
    result = sum;
}
void EventStep(VXObjectBase* self, VXObjectBase* other) { Note("step", self, other); }
void RoomCreate(VXObjectBase* self, VXObjectBase* other) { Note("room", self, other); }
// Asking for the end of the game from inside an initialiser is what makes Script_Prepare stop
// before the next one.
void ScriptEndGame(VXObjectBase* self, VXObjectBase* other, RValue&, int, RValue**) {
    Note("end_game", self, other);
    g_PendingRoom = ROOM_CODE_END_GAME;
}
// Has a place in the compiled table but no script record in the fixture, so it also serves as a
// compiled function that is not a script.
void ScriptAfter(VXObjectBase* self, VXObjectBase* other, RValue&, int, RValue**) { Note("after", self, other); }
void ScriptCtor(VXObjectBase* self, VXObjectBase* other, RValue&, int, RValue**) { Note("ctor", self, other); }
void ScriptThrows(VXObjectBase* self, VXObjectBase* other, RValue&, int, RValue**) {
    Note("throws", self, other);
    Runtime_ReportError("script failed");
}

// Positions are code indices and the tests use them as literals: 0 first, 2 step, 6 ctor, 7
// throws. Add new rows at the end. The name prefix decides the signature: zsc_GlobalScript_ and
// zsc_Script_ rows are called with five parameters, the object and room rows with self and other,
// so a function must match its prefix.
CompiledScriptEntry g_compiled[] = {
    {"zsc_GlobalScript_first", reinterpret_cast<void*>(&ScriptFirst), nullptr},
    {"zsc_Script_second", reinterpret_cast<void*>(&ScriptSecond), nullptr},
    {"zsc_Object_obj_test_Step_0", reinterpret_cast<void*>(&EventStep), nullptr},
    {"zsc_Room_rm_test_Create", reinterpret_cast<void*>(&RoomCreate), nullptr},
    {"zsc_GlobalScript_end_game", reinterpret_cast<void*>(&ScriptEndGame), nullptr},
    {"zsc_GlobalScript_after", reinterpret_cast<void*>(&ScriptAfter), nullptr},
    {"zsc_Script_ctor", reinterpret_cast<void*>(&ScriptCtor), nullptr},
    {"zsc_Script_throws", reinterpret_cast<void*>(&ScriptThrows), nullptr},
};
constexpr int32_t kCompiledCount = static_cast<int32_t>(sizeof(g_compiled) / sizeof(g_compiled[0]));

// Built-ins get one contiguous array of values, where compiled scripts get an array of pointers.
// The result is the argument count, so two arguments give 2. A null current name is stored as
// empty text, since a std::string cannot be built from a null pointer.
void F_CalltestRecord(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args) {
    g_seen.log.emplace_back("record");
    g_seen.self = self;
    g_seen.other = other;
    g_seen.argc = argc;
    g_seen.builtinName = g_CurrentBuiltinName ? g_CurrentBuiltinName : "";
    g_seen.values.clear();
    for (int i = 0; i < argc; ++i) g_seen.values.push_back(static_cast<double>(args[i]));
    result = static_cast<double>(argc);
}
// What the running bytecode frame held when calltest_frame was called.
struct FrameSeen {
    // Stays -1 when no bytecode frame was running, so a call that did not come from bytecode shows
    // up as a wrong count.
    int32_t argc = -1;
    std::vector<uint32_t> kinds;
    double first = 0;
    std::string localsClass;
    VXObjectBase* self = nullptr;
};
FrameSeen g_frame;
// Everything is copied out during the call, as the frame's arguments and locals belong to the
// running code. The first argument is read as a real without conversion, so the caller has to pass
// a real there.
void F_CalltestFrame(RValue&, VXObjectBase*, VXObjectBase*, int, RValue*) {
    VMDebugFrame frame;
    if (!VM_CurrentDebugFrame(&frame)) return;
    g_frame.argc = frame.argc;
    for (int i = 0; i < frame.argc; ++i) g_frame.kinds.push_back(frame.args[i].Kind());
    if (frame.argc > 0) g_frame.first = frame.args[0].real;
    g_frame.localsClass = frame.locals && frame.locals->className ? frame.locals->className : "";
    g_frame.self = frame.self;
}
// The name is recorded before the error is raised: by the time a test catches the exception, the
// current name has been put back.
void F_CalltestThrow(RValue&, VXObjectBase*, VXObjectBase*, int, RValue*) {
    g_seen.builtinName = g_CurrentBuiltinName ? g_CurrentBuiltinName : "";
    Runtime_ReportError("calltest_throw :: boom");
}

// ---- A game-data image holding an SCPT payload -------------------------------------------------

class GameImage {
public:
    GameImage() { m_bytes.assign(16, 0); }  // offset 0 names nothing
    // The terminating NUL is stored too, and the returned offset counts from the start of the
    // image, which is how entries refer to their names.
    uint32_t AddString(const char* text) {
        const uint32_t at = Size();
        AddRaw(text, std::strlen(text) + 1);
        return at;
    }
    // The offset returned is where the first word lands. Expressions inside the braces are
    // evaluated before anything is appended, so Size() used there still gives that same position.
    uint32_t AddWords(std::initializer_list<uint32_t> words) {
        const uint32_t at = Size();
        for (uint32_t w : words) Put(w);
        return at;
    }
    // Writes the text first and then the two-word record that points back to it, and returns the
    // record's offset. In a fresh image "zsc_Script_second" takes bytes 16 to 33, so its record
    // starts at 34: records need not be aligned to four bytes.
    uint32_t AddEntry(const char* name, uint32_t code) {
        const uint32_t nameAt = AddString(name);
        return AddWords({nameAt, code});
    }
    // Appends exactly n bytes and adds no NUL, which lets a test end the image in the middle of a
    // name.
    void AddRaw(const char* bytes, size_t n) {
        const size_t at = m_bytes.size();
        m_bytes.resize(at + n);
        std::memcpy(m_bytes.data() + at, bytes, n);
    }
    uint32_t Size() const { return static_cast<uint32_t>(m_bytes.size()); }
    // Any later Add call may move the storage, so take this pointer after the image is complete.
    const uint8_t* Data() const { return m_bytes.data(); }
    std::vector<uint8_t>& Bytes() { return m_bytes; }

    // An SCPT payload is a count word followed by that many entry offsets: two offsets make 12
    // bytes, starting with the number 2. An offset of 0 stands for an empty script slot.
    static std::vector<uint8_t> Payload(std::initializer_list<uint32_t> offsets) {
        std::vector<uint8_t> p;
        PutWord(p, static_cast<uint32_t>(offsets.size()));
        for (uint32_t o : offsets) PutWord(p, o);
        return p;
    }

private:
    // Copies the word byte by byte in the machine's own order, so the position need not be
    // aligned.
    static void PutWord(std::vector<uint8_t>& bytes, uint32_t w) {
        const size_t at = bytes.size();
        bytes.resize(at + 4);
        std::memcpy(bytes.data() + at, &w, 4);
    }
    void Put(uint32_t w) { PutWord(m_bytes, w); }
    std::vector<uint8_t> m_bytes;
};

// Turns a runtime error into its message so that a test can compare it as text. Other exception
// types pass through and fail the test, and a call that raises nothing gives a marker that matches
// no expected message.
std::string ErrorText(const std::function<void()>& f) {
    try {
        f();
    } catch (const VXZSCException& e) {
        return e.Message();
    }
    return "<no error>";
}

// Gives each test the same small world: two built-ins, eight compiled functions and eight script
// slots. The tables are process-wide, so whatever a test changes in them has to be undone in
// TearDown or in the test itself.
class Calls : public ::testing::Test {
protected:
    void SetUp() override {
        g_seen = Seen{};
        m_savedPendingRoom = g_PendingRoom;
        m_savedGlobal = g_GlobalObject;
        // Clearing first fixes the numbering: calltest_record becomes built-in 0 and
        // calltest_throw built-in 1, and many tests use these numbers directly.
        Function_Clear();
        Function_Add("calltest_record", F_CalltestRecord, -1);
        Function_Add("calltest_throw", F_CalltestThrow, 0);
        Variable_InitTables(0, 0);
        // Must come before Script_Prepare, which looks up the code of each script and raises an
        // error when a code index has none.
        Code_SetCompiledTable(g_compiled, kCompiledCount);

        // Scripts: 0 second, 1 none, 2 ctor (constructor bit), 3 and 5 share a stored name,
        // 4 is stored under its bare name, 6 throws; one additional entry after them.
        const uint32_t second = m_image.AddEntry("zsc_Script_second", 1);
        // The low bits hold code index 6 and the top bit marks a constructor. The loader has to
        // split them, or the code index would be far outside the table.
        const uint32_t ctor = m_image.AddEntry("zsc_Script_ctor", 6u | 0x80000000u);
        const uint32_t dup1 = m_image.AddEntry("zsc_Script_dup", 1);
        const uint32_t bare = m_image.AddEntry("dup", 1);
        const uint32_t dup2 = m_image.AddEntry("zsc_Script_dup", 7);
        const uint32_t throws = m_image.AddEntry("zsc_Script_throws", 7);
        // Seven slots, with the 0 making slot 1 empty. The additional entry follows them as slot
        // 7, giving eight in total.
        m_payload = GameImage::Payload({second, 0, ctor, dup1, bare, dup2, throws});
        // Static, so that the pointer handed over here still holds after SetUp returns.
        static const AdditionalCodeEntry kExtra[] = {{"extra_code", 0, 42}};
        Script_SetAdditionalEntries(kExtra, 1);
        // The payload's offsets point into this image, so it is registered before the load, and
        // m_image must not grow while the table is in use.
        Script_SetFileImage(m_image.Data(), m_image.Size());
        Script_Init();
        ASSERT_TRUE(Script_Load(m_payload.data(), static_cast<int64_t>(m_payload.size())));
        // A null list with count 0 prepares the scripts without running any global initialiser, so
        // the log is still empty when the test body begins.
        ASSERT_TRUE(Script_Prepare(nullptr, 0));

        // Three distinct objects, so that comparing pointers tells the caller's self, its other
        // and a method's bound self apart.
        Struct_New(&m_self);
        Struct_New(&m_other);
        Struct_New(&m_bound);
    }
    // Drops the pointers into m_image and the extra entries before the fixture's members are
    // destroyed, and puts back the mode switches that single tests turn off. Without this the next
    // test would start in bytecode mode or with execution disabled.
    void TearDown() override {
        Script_Free();
        Script_SetAdditionalEntries(nullptr, 0);
        Script_SetFileImage(nullptr, 0);
        Code_ClearTable();
        Code_SetCompiledTable(nullptr, 0);
        Code_SetCodeChunk(nullptr);
        Code_SetHasCodeChunk(false);
        g_CompiledCodeMode = true;
        g_CodeExecutionEnabled = true;
        g_PendingRoom = m_savedPendingRoom;
        g_GlobalObject = m_savedGlobal;
        Function_Clear();
        Variable_FreeTables();
    }

    GameImage m_image;
    std::vector<uint8_t> m_payload;
    RValue m_self, m_other, m_bound;
    int32_t m_savedPendingRoom = 0;
    VXObjectBase* m_savedGlobal = nullptr;
};

// ---- Code objects ------------------------------------------------------------------------------

TEST_F(Calls, CodeRunsScriptsWithTheScriptSignatureAndOtherCodeWithSelfAndOther) {
    struct Case {
        int32_t index;
        int32_t scriptFlag;
        const char* logged;
    };
    // One row for each name prefix. The two script prefixes give flag 1, the object and room
    // prefixes flag 0, and the flag selects the signature used for the call.
    for (const Case c : {Case{0, 1, "first"}, Case{1, 1, "second"}, Case{2, 0, "step"}, Case{3, 0, "room"}}) {
        SCOPED_TRACE(g_compiled[c.index].name);
        g_seen = Seen{};
        CCode code(c.index);
        EXPECT_STREQ(code.name, g_compiled[c.index].name);
        EXPECT_EQ(code.scriptFlag, c.scriptFlag);
        RValue result;
        // Set beforehand so that the check after the call proves Code_Execute clears it, and not
        // merely that nothing set it.
        g_ErrorPending = true;
        EXPECT_TRUE(Code_Execute(m_self.obj, m_other.obj, &code, &result, 1));
        EXPECT_FALSE(g_ErrorPending);
        ASSERT_EQ(g_seen.log, std::vector<std::string>{c.logged});
        EXPECT_EQ(g_seen.self, m_self.obj);
        EXPECT_EQ(g_seen.other, m_other.obj);
        if (c.scriptFlag) {
            EXPECT_EQ(g_seen.argc, 0);
        }
    }
    // Bit 31 of the index goes to the code flags, not the index.
    CCode flagged(static_cast<int32_t>(0x80000001u));
    // 0x80000001 splits into index 1 and flags 0x80000000. The flags are compared as unsigned
    // because the same bits read as a negative number in a signed field.
    EXPECT_EQ(flagged.index, 1);
    EXPECT_EQ(static_cast<uint32_t>(flagged.codeFlags), 0x80000000u);
}

TEST_F(Calls, ConstantCodeAndOldExecSwitch) {
    // The second constructor argument makes this a constant. Index 2 would name the step function,
    // but running the object just copies 7 into the result, so the log stays empty and null self
    // and other do no harm.
    CCode constant(2, 2);
    ASSERT_EQ(constant.kind, 3);
    constant.constant = RValue(7.0);
    RValue result(1.0);
    EXPECT_TRUE(Code_Execute(nullptr, nullptr, &constant, &result, 0));
    EXPECT_EQ(result.real, 7.0);
    EXPECT_TRUE(g_seen.log.empty());

    // -oldexec: nothing runs, success is reported and the pending flag stays.
    g_CodeExecutionEnabled = false;
    CCode event(2);
    g_ErrorPending = true;
    EXPECT_TRUE(Code_ExecuteOrError(m_self.obj, m_self.obj, &event, &result, 1));
    EXPECT_TRUE(g_seen.log.empty());
    EXPECT_TRUE(g_ErrorPending);
    // Put back by hand, since TearDown does not touch this flag.
    g_ErrorPending = false;
}

TEST_F(Calls, RuntimeCodeTableGrowsAndAnswersNullOutsideIt) {
    // The scripts that SetUp prepared may already have live code records, so the checks compare
    // with this starting count.
    const int32_t listBefore = Code_ListCount();
    // Index -1 takes up a table position without creating a code object. That is why the table
    // ends at 41 entries while the live list grows by 40.
    EXPECT_EQ(Code_AddToTable(-1, 0), 0);
    EXPECT_EQ(Code_GetByIndex(0), nullptr);  // -1 names no code
    // Forty additions make the table grow while earlier positions stay readable. The remainder
    // keeps each code index within the eight compiled functions, so position 40 holds code index
    // 0.
    for (int32_t i = 1; i <= 40; ++i) ASSERT_EQ(Code_AddToTable(i % kCompiledCount, 0), i);
    EXPECT_EQ(Code_TableCount(), 41);
    ASSERT_NE(Code_GetByIndex(40), nullptr);
    EXPECT_EQ(Code_GetByIndex(40)->index, 40 % kCompiledCount);
    EXPECT_EQ(Code_GetByIndex(41), nullptr);
    EXPECT_EQ(Code_GetByIndex(-1), nullptr);
    EXPECT_EQ(Code_ListCount(), listBefore + 40);
    // Clearing the table also destroys the code objects it held, which the live count shows by
    // falling back to its start.
    Code_ClearTable();
    EXPECT_EQ(Code_ListCount(), listBefore);
    EXPECT_EQ(Code_GetByIndex(0), nullptr);
}

// Code records leave the list of live records in any order, and only once.
TEST_F(Calls, CodeRecordsLeaveTheLiveListInAnyOrder) {
    const int32_t before = Code_ListCount();
    // Walks the links themselves, so a record that was dropped from the count but left in the
    // chain, or the reverse, is noticed.
    auto listed = [] {
        std::vector<CCode*> codes;
        for (CCode* c = Code_ListHead(); c; c = c->next) codes.push_back(c);
        return codes;
    };
    auto* first = new CCode(0);
    auto* middle = new CCode(0);
    auto* last = new CCode(0);
    EXPECT_EQ(Code_ListCount(), before + 3);
    // Removing from the middle has to join the two neighbours. The old pointer is used afterwards
    // as an address to compare, without being dereferenced.
    delete middle;
    const std::vector<CCode*> after = listed();
    EXPECT_EQ(std::count(after.begin(), after.end(), first), 1);
    EXPECT_EQ(std::count(after.begin(), after.end(), last), 1);
    EXPECT_EQ(std::count(after.begin(), after.end(), middle), 0);
    delete last;  // the head
    // New records go in at the front, so the newest was the head and its removal must move the
    // head on to the older one.
    EXPECT_EQ(Code_ListHead(), first);
    delete first;
    EXPECT_EQ(Code_ListCount(), before);
    EXPECT_EQ(static_cast<int32_t>(listed().size()), before);
}

// A CODE chunk in the newer layout: a good entry, an empty one and broken ones.
TEST_F(Calls, BytecodeEntriesAreReadWithinTheFileAndEmptyCodeIsNotRun) {
    GameImage file;
    const uint32_t name = file.AddString("code_a");
    const uint32_t a = file.Size();
    // name, length 16, locals 2 | argument word (flag 1, 3 arguments), offset to bytecode, start
    file.AddWords({name, 16, 2u | ((1u << 13 | 3u) << 16), 8, 4});
    // The bytecode, 8 bytes after the offset field: an exit before the start offset, then a
    // call of calltest_record.
    int32_t record = -1;
    ASSERT_TRUE(Function_Find("calltest_record", &record));
    gamedata::BytecodeAssembler bytecode;
    // This exit fills the first four bytes, and the entry's start offset is 4. If execution began
    // at byte 0 it would leave at once and the log would stay empty.
    bytecode.Exit();
    bytecode.CallId(record, 0);
    bytecode.Popz(gamedata::T_V);
    std::string error;
    const std::vector<uint8_t> bytes = bytecode.Bytes(&error);
    ASSERT_EQ(bytes.size(), 16u) << error;
    std::vector<uint32_t> words(4);
    std::memcpy(words.data(), bytes.data(), 16);
    file.AddWords({words[0], words[1], words[2], words[3]});
    // Three ways to have no code: a length of zero, a bytecode offset far past the end, and an
    // offset that is negative as a signed number and so points before the file.
    const uint32_t empty = file.AddWords({name, 0, 0, 8, 0});
    const uint32_t outside = file.AddWords({name, 8, 0, 0x7FFFFFF0, 0});
    const uint32_t negative = file.AddWords({name, 8, 0, 0x80000000u, 0});
    // Two offsets name no usable entry at all: 0 and one far past the end. The last is computed
    // before the list is appended, so it points at the final word of the previous entry, and the
    // rest of that record is read from the list's own words.
    const uint32_t list = file.AddWords({a, empty, outside, negative, 0, 0xFFFFFF00u, file.Size() - 4});

    // In this mode a CCode index selects an entry of the code chunk and not a row of the compiled
    // table.
    g_CompiledCodeMode = false;
    CodeChunkView view;
    // Taken after the last addition to the image, because growth could have moved the bytes.
    view.file = file.Data();
    view.fileSize = file.Size();
    view.entryOffsets = file.Data() + list;
    view.count = 7;
    Code_SetCodeChunk(&view);
    ASSERT_EQ(Code_GetEntryCount(), 7);

    CCode good(0);
    EXPECT_STREQ(good.name, "code_a");
    ASSERT_NE(good.bytecode, nullptr);
    EXPECT_EQ(good.bytecode->size, 16);
    // The offset counts from its own field: that field is at a + 12 and holds 8, so the bytecode
    // begins at a + 20, right after the five-word entry.
    EXPECT_EQ(good.bytecode->code, file.Data() + a + 20);
    EXPECT_EQ(good.locals, 2);
    // The third word is 0x20030002. Its low half gives 2 locals; its high half, 0x2003, gives 3
    // arguments in the low bits and code flag 1 from bit 13.
    EXPECT_EQ(good.arguments, 3);
    EXPECT_EQ(good.codeFlags, 1);
    EXPECT_EQ(good.scriptFlag, 4);  // the start offset in bytecode builds
    RValue result;
    Code_Execute(m_self.obj, m_other.obj, &good, &result, 0);
    EXPECT_EQ(g_seen.log, std::vector<std::string>{"record"});
    EXPECT_EQ(g_seen.self, m_self.obj);

    // Entries run from 0 to 6, so index 7 also covers the first position past the list. Each of
    // these objects must be constructible and harmless to run, even with null self and other.
    for (int32_t index = 1; index <= 7; ++index) {
        SCOPED_TRACE(index);
        CCode broken(index);
        EXPECT_TRUE(broken.bytecode == nullptr || broken.bytecode->size == 0);
        Code_Execute(nullptr, nullptr, &broken, &result, 0);
    }
    // Still the single "record" of the good entry: none of the broken ones ran anything.
    EXPECT_EQ(g_seen.log.size(), 1u);

    // An entry list that does not lie inside the file is not taken.
    view.entryOffsets = file.Data() + file.Size() - 8;
    view.count = 7;
    Code_SetCodeChunk(&view);
    EXPECT_EQ(Code_GetEntryCount(), 0);
}

// ---- Scripts -------------------------------------------------------------------------------------

TEST_F(Calls, ScriptTableLookups) {
    ASSERT_EQ(Script_GetCount(), 8);
    EXPECT_EQ(Script_GetByIndex(1), nullptr);  // entry offset 0
    // A script answers to its slot index and to 100000 plus that index. Both forms of slot 1 fail
    // because the slot is empty, while 8 is the first index past the end.
    EXPECT_FALSE(Script_IsValidIndex(1));
    EXPECT_FALSE(Script_IsValidIndex(100001));
    EXPECT_TRUE(Script_IsValidIndex(100000));
    EXPECT_FALSE(Script_IsValidIndex(8));
    EXPECT_EQ(Script_GetByIndex(-1), nullptr);

    // The index lookup compares the stored text exactly: slots 3 and 5 match the prefixed name and
    // slot 4 the bare one.
    EXPECT_EQ(Script_FindIndexByName("zsc_Script_dup"), 5);  // the later of two
    EXPECT_EQ(Script_FindIndexByName("dup"), 4);
    EXPECT_EQ(Script_FindIndexByName("nothing"), -1);
    // The id lookup lets slots 3, 4 and 5 all answer to "dup", and the last of them wins, giving
    // 100005.
    EXPECT_EQ(Script_FindIdByName("dup"), 100005);  // bare and compiled names both count
    EXPECT_EQ(Script_FindIdByName("second"), 100000);
    EXPECT_EQ(Script_FindIdByName("zsc_Script_second"), 100000);
    EXPECT_EQ(Script_FindIdByName("missing"), -1);

    // The name comes back without its compiled prefix, for an id as well as for a plain index. An
    // empty or missing slot gives a fixed text, so callers need no null check.
    EXPECT_STREQ(Script_GetName(100000), "second");
    EXPECT_STREQ(Script_GetName(4), "dup");
    EXPECT_STREQ(Script_GetName(7), "extra_code");
    EXPECT_STREQ(Script_GetName(1), "<undefined>");
    EXPECT_STREQ(Script_GetName(100008), "<undefined>");
    EXPECT_EQ(Script_GetByIndex(7)->extra, 42);

    EXPECT_TRUE(Script_GetByIndex(2)->IsConstructor());
    EXPECT_EQ(Script_FindByFunction(reinterpret_cast<void*>(&ScriptSecond)), Script_GetByIndex(0));
    // The step function is in the compiled table, but no script record uses it, so the search by
    // function finds nothing.
    EXPECT_EQ(Script_FindByFunction(reinterpret_cast<void*>(&EventStep)), nullptr);
    // Slot 2 was stored as 6 with the constructor bit set; it is found under plain 6 because the
    // bit was removed on loading.
    EXPECT_EQ(Script_FindByCodeIndex(6), Script_GetByIndex(2));
}

TEST_F(Calls, CorruptScriptPayloadsAreRefusedAndLeaveTheTableAsItWas) {
    GameImage file;
    const uint32_t good = file.AddEntry("zsc_Script_fine", 1);
    const uint32_t badName = file.AddWords({0x7FFFFFFF, 1});
    // Size() is read before the two words are appended, so adding 8 gives the position just behind
    // them, where the unterminated text goes next.
    const uint32_t unterminatedName = file.AddWords({file.Size() + 8, 1});
    file.AddRaw("tail", 4);  // the name runs to the end of the file without a NUL
    // A record needs 8 bytes and this one starts 6 before the end: its name word fits, its code
    // word does not.
    const uint32_t straddles = file.Size() - 6;

    struct Case {
        const char* what;
        std::vector<uint8_t> payload;
    };
    std::vector<Case> cases = {
        {"short payload", {1, 0}},
        {"count past the payload", GameImage::Payload({good, good})},
        {"entry past the file", GameImage::Payload({good, 0x10000000})},
        {"entry straddling the end", GameImage::Payload({straddles})},
        {"name past the file", GameImage::Payload({badName})},
        {"name without a NUL", GameImage::Payload({good, unterminatedName})},
    };
    // Overwrites the low byte of the count word, so the payload claims nine offsets while holding
    // two.
    cases[1].payload[0] = 9;  // claims nine entries
    // Without the additional entry the successful load at the end gives exactly one script.
    Script_SetAdditionalEntries(nullptr, 0);
    Script_SetFileImage(file.Data(), file.Size());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A refused load must leave the count, the stored names and the name lookup as they were.
        // A loader that cleared or filled the table before checking everything would fail here,
        // above all on payloads whose first entry is good.
        EXPECT_FALSE(Script_Load(c.payload.data(), static_cast<int64_t>(c.payload.size())));
        EXPECT_EQ(Script_GetCount(), 8);
        EXPECT_STREQ(Script_GetName(100000), "second");
        EXPECT_EQ(Script_FindIdByName("second"), 100000);
    }
    const std::vector<uint8_t> fine = GameImage::Payload({good});
    EXPECT_TRUE(Script_Load(fine.data(), static_cast<int64_t>(fine.size())));
    EXPECT_EQ(Script_GetCount(), 1);
    EXPECT_STREQ(Script_GetName(0), "fine");
    // Lookups follow the new table.
    EXPECT_EQ(Script_FindIdByName("fine"), 100000);
    // The old name must be gone as well: a lookup index kept from the previous table would still
    // answer 100000.
    EXPECT_EQ(Script_FindIdByName("second"), -1);
}

TEST_F(Calls, GlobalInitialisersRunOnTheGlobalObjectUntilTheGameEnds) {
    // Initialisers get the global object as both self and other.
    g_GlobalObject = m_self.obj;
    g_PendingRoom = ROOM_CODE_NONE;
    // These are code indices, not script numbers: first, end_game, after. The second one requests
    // the end of the game, so the third must not run.
    const int32_t globals[] = {0, 4, 5};
    EXPECT_TRUE(Script_Prepare(globals, 3));
    EXPECT_EQ(g_seen.log, (std::vector<std::string>{"first", "end_game"}));
    EXPECT_EQ(g_seen.self, m_self.obj);
    EXPECT_EQ(g_seen.other, m_self.obj);
    // Counts the initialisers registered, including the one that was not reached.
    EXPECT_EQ(Script_GlobalCodeCount(), 3);

    g_seen = Seen{};
    // The first run left the end-of-game request standing, so it is cleared before the list is run
    // again from its beginning.
    g_PendingRoom = ROOM_CODE_NONE;
    EXPECT_TRUE(Script_Prepare(globals, 3));
    EXPECT_EQ(g_seen.log.size(), 2u);
}

TEST_F(Calls, ScriptWhoseCodeIsMissingFailsPreparation) {
    GameImage file;
    // Code index 500 is far past the eight compiled functions. Loading succeeds, since the payload
    // and the record are well formed, and the missing code is reported when the scripts are
    // prepared.
    const std::vector<uint8_t> payload = GameImage::Payload({file.AddEntry("zsc_Script_lost", 500)});
    Script_SetAdditionalEntries(nullptr, 0);
    Script_SetFileImage(file.Data(), file.Size());
    ASSERT_TRUE(Script_Load(payload.data(), static_cast<int64_t>(payload.size())));
    EXPECT_EQ(ErrorText([] { Script_Prepare(nullptr, 0); }), "COMPILATION ERROR in Script: zsc_Script_lost\n");
}

// ---- Built-ins by index ------------------------------------------------------------------------

TEST_F(Calls, BuiltinCallNamesTheBuiltinWhileItRunsAndRefusesIndicesOutsideTheTable) {
    // Stands for a built-in that is already running, so that a nested call has a name to put back.
    g_CurrentBuiltinName = "outer";
    RValue a(2.0), b(5.0), result;
    // The result starts as a string to show that a call can replace a value of another kind.
    RValue_InitString(&result, "old");
    RValue* args[] = {&a, &b};
    Builtin_CallByIndex(m_self.obj, m_other.obj, result, 2, 0, args);
    EXPECT_EQ(g_seen.builtinName, "calltest_record");
    EXPECT_EQ(g_seen.values, (std::vector<double>{2.0, 5.0}));
    EXPECT_EQ(g_seen.self, m_self.obj);
    EXPECT_EQ(result.real, 2.0);
    EXPECT_STREQ(g_CurrentBuiltinName, "outer");

    EXPECT_EQ(ErrorText([&] { Builtin_CallByIndex(nullptr, nullptr, result, 0, 1, nullptr); }),
              "calltest_throw :: boom");
    EXPECT_EQ(g_seen.builtinName, "calltest_throw");
    EXPECT_STREQ(g_CurrentBuiltinName, "outer");  // restored through the exception

    // With two built-ins registered, 2 is the first index past the end. 100000 is a valid script
    // id, but this call takes built-in indices alone and refuses it.
    for (int32_t index : {2, -1, 100000, 500000}) {
        SCOPED_TRACE(index);
        g_seen.log.clear();
        EXPECT_EQ(ErrorText([&] { Builtin_CallByIndex(nullptr, nullptr, result, 2, index, args); }),
                  "attempting to call invalid function with script index " + std::to_string(index));
        EXPECT_TRUE(g_seen.log.empty());
    }
    // Reset here because TearDown leaves this global as it finds it.
    g_CurrentBuiltinName = nullptr;
}

// A built-in of fixed count reads that many arguments whatever argc says: the ones not given
// read as undefined, never as what the argument buffer (on the stack up to 16 arguments, a
// reused memory-manager block past that) held before.
std::vector<uint32_t> g_padKinds;
int g_padArgc = -1;
template <int N>
void F_CalltestReadsFixed(RValue&, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    // Reads N arguments whatever argc says, as a built-in with a fixed count may do. It relies on
    // the caller having padded the array to N values.
    g_padArgc = argc;
    g_padKinds.clear();
    for (int i = 0; i < N; ++i) g_padKinds.push_back(args[i].Kind());
}

// Leaves bytes that read as an object value where the next call keeps its arguments.
__attribute__((noinline)) void PoisonStack() {
    // The volatile array keeps the compiler from dropping writes that nobody reads, and noinline
    // gives the function its own stack frame, which the next call from the same caller then
    // reuses.
    volatile unsigned char junk[4096];
    for (size_t i = 0; i < sizeof junk; ++i) {
        // For each 16-byte value, bytes 0 to 11 are filler and bytes 12 to 15 spell the object
        // kind, low byte first. An argument left unset would then read as an object and not as
        // undefined.
        const size_t at = i % sizeof(RValue);  // the kind word is the value's last four bytes
        junk[i] = at < 12 ? 0xAB : at == 12 ? static_cast<unsigned char>(KIND_OBJECT) : 0;
    }
}

TEST_F(Calls, BuiltinCallGivesMissingArgumentsOfAFixedCountAsUndefined) {
    // The next function added takes the current count as its index, so the two new ones are at
    // this number and the next.
    const int32_t three = Function_GetCount();
    Function_Add("calltest_reads3", F_CalltestReadsFixed<3>, 3);
    Function_Add("calltest_reads20", F_CalltestReadsFixed<20>, 20);
    RValue a(1.0);
    RValue* args[] = {&a};
    for (const auto& [index, count] : {std::pair{three, 3}, std::pair{three + 1, 20}}) {
        SCOPED_TRACE(count);
        for (int given : {0, 1}) {
            // The 20-argument buffer comes from the pool class that this block goes back to.
            void* reused = MM_Alloc(static_cast<size_t>(count) * sizeof(RValue));
            // The block has the size of the padded argument array, so a reused block would carry
            // this pattern into any argument that was not filled in.
            std::memset(reused, 0xAB, static_cast<size_t>(count) * sizeof(RValue));
            MM_Free(reused);
            PoisonStack();
            RValue result;
            Builtin_CallByIndex(nullptr, nullptr, result, given, index, given ? args : nullptr);
            EXPECT_EQ(g_padArgc, given);  // the built-in still sees how many were given
            std::vector<uint32_t> expected(static_cast<size_t>(count), KIND_UNDEFINED);
            // The given argument keeps its place at the front and the padding starts behind it:
            // one of three gives real, undefined, undefined.
            if (given) expected[0] = KIND_REAL;
            EXPECT_EQ(g_padKinds, expected);

            // The same through a method value for the built-in (the built-in's number).
            g_padKinds.clear();
            PoisonStack();
            Method_CallValue(nullptr, nullptr, result, given, RValue(static_cast<double>(index)), given ? args : nullptr);
            EXPECT_EQ(g_padArgc, given);
            EXPECT_EQ(g_padKinds, expected);
        }
    }
}

// The form compiled code calls: one array of values that the caller owns. The common call hands
// the built-in that array itself; the rest (too few arguments, indices outside the table) goes the
// general way, padded and refused as above. Messages name a built-in by its full name, however
// long.
RValue* g_valuesSeen = nullptr;
// Keeps the address of the arguments so that a test can tell the caller's own array from a copy.
// The name is stored before the second argument is read, since that read raises an error when the
// value is not a number.
void F_CalltestWhere(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue* args) {
    g_valuesSeen = args;
    g_seen.builtinName = Builtin_CurrentName();
    result = Arg_GetReal(args, 1);
}

TEST_F(Calls, BuiltinCallOnAValueArrayHandsTheArrayOverAndNamesTheBuiltinInFull) {
    // 99 characters, long enough to show a name cut to a short fixed buffer, both in the current
    // name and in the error text.
    const std::string longName = "calltest_" + std::string(90, 'w');
    const int32_t two = Function_GetCount();
    Function_Add("calltest_where", F_CalltestWhere, 2);
    Function_Add(longName.c_str(), F_CalltestWhere, 2);
    Function_Add("calltest_reads3v", F_CalltestReadsFixed<3>, 3);
    g_CurrentBuiltinName = "outer";
    for (const auto& [index, name] : {std::pair{two, std::string("calltest_where")}, std::pair{two + 1, longName}}) {
        SCOPED_TRACE(index);
        RValue values[2] = {RValue(1.0), RValue(4.5)};
        RValue result;
        RValue_InitString(&result, "old");
        Builtin_CallValuesByIndex(nullptr, nullptr, result, 2, index, values);
        // The same address means that nothing was copied, so a built-in called this way works
        // directly on the caller's values.
        EXPECT_EQ(g_valuesSeen, values);
        EXPECT_EQ(result.real, 4.5);
        EXPECT_EQ(g_seen.builtinName, name);
        EXPECT_STREQ(g_CurrentBuiltinName, "outer");
        RValue_InitString(&values[1], "text");
        // The built-in reads index 1, and the message counts arguments from one, hence argument 2.
        // The outer name has to come back although the call ends in an exception.
        EXPECT_EQ(ErrorText([&] { Builtin_CallValuesByIndex(nullptr, nullptr, result, 2, index, values); }),
                  name + " argument 2 incorrect type (string) expecting a Number (VXGR)");
        EXPECT_STREQ(g_CurrentBuiltinName, "outer");
    }

    RValue one(1.0), result;
    // The caller owns a single value and the built-in reads three. Handing over that address would
    // let it read past the value, so a padded copy is needed.
    Builtin_CallValuesByIndex(nullptr, nullptr, result, 1, two + 2, &one);
    EXPECT_EQ(g_padArgc, 1);
    EXPECT_EQ(g_padKinds, (std::vector<uint32_t>{KIND_REAL, KIND_UNDEFINED, KIND_UNDEFINED}));
    for (int32_t index : {two + 3, -1, 500000}) {
        SCOPED_TRACE(index);
        EXPECT_EQ(ErrorText([&] { Builtin_CallValuesByIndex(nullptr, nullptr, result, 1, index, &one); }),
                  "attempting to call invalid function with script index " + std::to_string(index));
    }

    // An entry whose implementation is taken away refuses both forms until it has one again.
    RValue values[2] = {RValue(1.0), RValue(6.0)};
    RValue* pointers[2] = {&values[0], &values[1]};
    // The entry keeps its index while it has no implementation, so the same number works again
    // once a function is put back.
    Function_Replace("calltest_where", nullptr);
    const std::string refused = "attempting to call invalid function with script index " + std::to_string(two);
    EXPECT_EQ(ErrorText([&] { Builtin_CallValuesByIndex(nullptr, nullptr, result, 2, two, values); }), refused);
    EXPECT_EQ(ErrorText([&] { Builtin_CallByIndex(nullptr, nullptr, result, 2, two, pointers); }), refused);
    Function_Replace("calltest_where", F_CalltestWhere);
    Builtin_CallValuesByIndex(nullptr, nullptr, result, 2, two, values);
    EXPECT_EQ(result.real, 6.0);
    g_CurrentBuiltinName = nullptr;
}

// A built-in's pointer function answers a call by index from the caller's own arguments when it
// can; when it declines, the built-in runs as usual. It is never used for a value array, for
// fewer arguments than the built-in reads, or once the built-in has been replaced.
std::vector<RValue*> g_pointersSeen;
// Sees the caller's own pointers. Returning false declines the call, and the built-in then
// produces the result; here that happens when the first argument is zero or less.
bool P_CalltestPositive(RValue& result, int argc, RValue** args) {
    g_pointersSeen.assign(args, args + argc);
    if (args[0]->real <= 0) return false;
    result = 100.0;
    return true;
}

TEST_F(Calls, BuiltinCallByIndexTriesThePointerFunctionFirst) {
    const int32_t index = Function_GetCount();
    const BuiltinDef group[] = {{"calltest_pointer", F_CalltestWhere, 2, P_CalltestPositive}};
    Function_AddGroup(group, 1);
    RValue first(1.0), second(7.0), result;
    RValue* pointers[] = {&first, &second};
    // Both records are cleared before each call, so afterwards they show which of the two
    // functions ran.
    const auto call = [&](int argc) {
        g_valuesSeen = nullptr;
        g_pointersSeen.clear();
        Builtin_CallByIndex(nullptr, nullptr, result, argc, index, pointers);
    };

    call(2);
    // The addresses are compared, not the values, which proves that no copies were made. The
    // result 100 can come from the pointer function alone.
    EXPECT_EQ(g_pointersSeen, (std::vector<RValue*>{&first, &second}));
    EXPECT_EQ(g_valuesSeen, nullptr);
    EXPECT_EQ(result.real, 100.0);

    first = -1.0;  // declined: the built-in runs on its copies
    call(2);
    EXPECT_EQ(g_pointersSeen.size(), 2u);
    EXPECT_NE(g_valuesSeen, nullptr);
    // The built-in returns its second argument, so 7 in place of 100 confirms which one answered.
    EXPECT_EQ(result.real, 7.0);

    first = 1.0;
    // Too few arguments: the built-in alone, on padded copies.
    EXPECT_EQ(ErrorText([&] { call(1); }),
              "calltest_pointer argument 2 incorrect type (undefined) expecting a Number (VXGR)");
    EXPECT_TRUE(g_pointersSeen.empty());
    EXPECT_NE(g_valuesSeen, nullptr);

    // The first value is positive, so the pointer function would have accepted it and given 100;
    // the result 8 shows that it was not asked.
    RValue values[2] = {RValue(1.0), RValue(8.0)};
    g_pointersSeen.clear();
    Builtin_CallValuesByIndex(nullptr, nullptr, result, 2, index, values);
    EXPECT_TRUE(g_pointersSeen.empty());
    EXPECT_EQ(result.real, 8.0);

    // The replacement is the same function as before, yet the pointer function is dropped all the
    // same, since it answers for the implementation it was registered with.
    Function_Replace("calltest_pointer", F_CalltestWhere);
    call(2);
    EXPECT_TRUE(g_pointersSeen.empty());
    EXPECT_EQ(result.real, 7.0);
}

// ---- Calls through values ----------------------------------------------------------------------

TEST_F(Calls, CallingANumberCallsTheBuiltinOrScriptItNames) {
    RValue a(3.0), b(4.0), result;
    RValue* args[] = {&a, &b};
    Method_CallValue(m_self.obj, m_other.obj, result, 2, RValue(0.0), args);
    EXPECT_EQ(g_seen.log, std::vector<std::string>{"record"});
    EXPECT_EQ(g_seen.self, m_self.obj);  // no bound self: the caller's
    EXPECT_EQ(g_seen.values, (std::vector<double>{3.0, 4.0}));
    EXPECT_EQ(result.real, 2.0);

    // Numbers from 100000 name scripts: this is slot 0, which adds 3 and 4.
    Method_CallValue(m_self.obj, m_other.obj, result, 2, RValue(100000.0), args);
    EXPECT_EQ(g_seen.log.back(), "second");
    EXPECT_EQ(result.real, 7.0);

    // Calling the same number again reuses one unbound method value.
    RValue first, again;
    ASSERT_TRUE(Method_CreateForFunctionIndex(&first, 100000, nullptr));
    ASSERT_TRUE(Method_CreateForFunctionIndex(&again, 100000, nullptr));
    EXPECT_EQ(first.obj, again.obj);

    // The edges of both ranges: past the two built-ins, negative, an empty script slot, past the
    // eight slots, and just below the first script number. The result must stay 11 in each case.
    for (double invalid : {2.0, -1.0, 100001.0, 100008.0, 99999.0}) {
        SCOPED_TRACE(invalid);
        result = 11.0;
        EXPECT_EQ(ErrorText([&] { Method_CallValue(nullptr, nullptr, result, 0, RValue(invalid), args); }),
                  "attempting to call invalid function with script index " + std::to_string(static_cast<int>(invalid)));
        EXPECT_EQ(result.real, 11.0);
    }
    EXPECT_EQ(ErrorText([&] { Method_CallValue(nullptr, nullptr, result, 0, m_self, args); }),
              "argument is not a method, unable to call");

    // The table registered anew (a restart): number 0 now names another built-in.
    Function_Clear();
    Function_Add("calltest_throw", F_CalltestThrow, 0);
    EXPECT_EQ(ErrorText([&] { Method_CallValue(nullptr, nullptr, result, 0, RValue(0.0), args); }),
              "calltest_throw :: boom");
}

TEST_F(Calls, BoundSelfWinsOverTheCallersSelf) {
    RValue compiled, builtin, result;
    Method_CreateFromFunction(&compiled, &ScriptSecond, m_bound.obj);
    ASSERT_TRUE(Method_CreateForFunctionIndex(&builtin, 0, m_bound.obj));
    Method_CallValue(m_self.obj, m_other.obj, result, 0, compiled, nullptr);
    // Binding replaces self alone; other is still the one the caller passed.
    EXPECT_EQ(g_seen.self, m_bound.obj);
    EXPECT_EQ(g_seen.other, m_other.obj);
    Method_CallValue(m_self.obj, m_other.obj, result, 0, builtin, nullptr);
    EXPECT_EQ(g_seen.log.back(), "record");
    EXPECT_EQ(g_seen.self, m_bound.obj);

    // Unbound, the caller's self runs.
    RValue unbound;
    Method_CreateFromFunction(&unbound, &ScriptSecond, nullptr);
    Method_CallValue(m_self.obj, m_other.obj, result, 0, unbound, nullptr);
    EXPECT_EQ(g_seen.self, m_self.obj);
}

TEST_F(Calls, MethodsOfOneScriptShareItsStaticObject) {
    RValue a, b, c, ctor;
    // Made in different ways, from the function pointer or the script number, bound or not, the
    // three methods lead to the same script record and so share one static object.
    Method_CreateFromFunction(&a, &ScriptSecond, nullptr);
    Method_CreateFromFunction(&b, &ScriptSecond, m_bound.obj);
    ASSERT_TRUE(Method_CreateForFunctionIndex(&c, 100000, m_bound.obj));
    auto* ma = static_cast<CScriptRef*>(a.obj);
    auto* mb = static_cast<CScriptRef*>(b.obj);
    auto* mc = static_cast<CScriptRef*>(c.obj);
    ASSERT_NE(ma->staticObject, nullptr);
    EXPECT_EQ(ma->staticObject, mb->staticObject);
    EXPECT_EQ(ma->staticObject, mc->staticObject);
    EXPECT_EQ(Script_GetFunctionObject(100000), ma->staticObject);
    EXPECT_STREQ(ma->staticObject->className, "zsc_Script_second");
    EXPECT_EQ(mc->compiledFunction, &ScriptSecond);
    EXPECT_EQ(ma->methodFlags & METHOD_FLAG_CONSTRUCTOR, 0u);

    Method_CreateFromFunction(&ctor, &ScriptCtor, nullptr);
    // The flag comes from the top bit of the script's stored code index, so it is there even when
    // the method is made from the bare function pointer.
    EXPECT_EQ(static_cast<CScriptRef*>(ctor.obj)->methodFlags & METHOD_FLAG_CONSTRUCTOR, METHOD_FLAG_CONSTRUCTOR);
    EXPECT_NE(static_cast<CScriptRef*>(ctor.obj)->staticObject, ma->staticObject);

    EXPECT_EQ(Script_GetFunctionObject(99999), nullptr);
    EXPECT_EQ(Script_GetFunctionObject(100001), nullptr);  // no record and no code object
    // A method of a function that is no script has no static object.
    RValue plain;
    Method_CreateFromFunction(&plain, &ScriptAfter, nullptr);
    EXPECT_EQ(static_cast<CScriptRef*>(plain.obj)->staticObject, nullptr);
}

TEST_F(Calls, ScriptPerformSetsTheCurrentArgumentsForTheCallOnly) {
    RValue sentinel;
    // Recognisable values, so that the checks below can tell restored globals from cleared ones.
    g_CurrentArguments = &sentinel;
    g_CurrentArgumentCount = 99;
    RValue values[3] = {RValue(1.0), RValue(2.0), RValue(4.0)};
    ScriptArgumentBlock block{3, values};
    RValue result;

    EXPECT_TRUE(Script_Perform(100000, m_self.obj, m_other.obj, 3, &result, &block));
    EXPECT_EQ(result.real, 7.0);
    // The script sees the block's own array through the globals, while argc and the pointer
    // arguments describe the same three values.
    EXPECT_EQ(g_seen.currentArguments, values);
    EXPECT_EQ(g_seen.currentCount, 3);
    EXPECT_TRUE(Script_Perform(0, m_self.obj, m_other.obj, 5, &result, &block));  // an index; never past the block
    EXPECT_EQ(g_seen.argc, 3);
    EXPECT_EQ(g_CurrentArguments, &sentinel);
    EXPECT_EQ(g_CurrentArgumentCount, 99);

    // A script that does not exist is answered with false, where a call through a value raises an
    // error.
    EXPECT_FALSE(Script_Perform(8, nullptr, nullptr, 0, &result, nullptr));
    EXPECT_FALSE(Script_Perform(100001, nullptr, nullptr, 0, &result, nullptr));
    // The globals have to be restored on this path as well, where the script leaves by an
    // exception.
    EXPECT_EQ(ErrorText([&] { Script_Perform(6, nullptr, nullptr, 3, &result, &block); }), "script failed");
    EXPECT_EQ(g_CurrentArguments, &sentinel);
    EXPECT_EQ(g_CurrentArgumentCount, 99);
    // The sentinel is a local variable, so its address must not stay behind in the global.
    g_CurrentArguments = nullptr;
    g_CurrentArgumentCount = 0;
}

// A call of no method runs nothing: the result is left as it was and the call reports done (0),
// not a throw (2), nor anything else.
TEST_F(Calls, ACallOfNoMethodRunsNothingAndReportsDone) {
    RValue result(5.0), arg(1.0);
    EXPECT_EQ(Method_Call(m_self.obj, m_other.obj, result, nullptr, 1, &arg), 0);
    EXPECT_EQ(result.Kind(), KIND_REAL);
    EXPECT_EQ(result.real, 5.0);
    EXPECT_TRUE(g_seen.log.empty());
}

TEST_F(Calls, AnExceptionThroughAMethodCallLeavesTheContextStackAsItWas) {
    RValue thrower, result;
    ASSERT_TRUE(Method_CreateForFunctionIndex(&thrower, 1, nullptr));
    const bool wasEnabled = GC_IsEnabled();
    GC_SetEnabled(true);
    // One entry that belongs to the test. Whatever the failing call pushes above it must be gone
    // afterwards, leaving a count of 1 and this object on top.
    ContextStack_Push(m_other.obj);
    RValue arg(1.0);
    EXPECT_EQ(ErrorText([&] { Method_Call(m_self.obj, m_self.obj, result, static_cast<CScriptRef*>(thrower.obj), 1, &arg); }),
              "calltest_throw :: boom");
    EXPECT_EQ(ContextStack_Count(), 1);
    EXPECT_EQ(ContextStack_Top(), m_other.obj);
    ContextStack_Pop(1);
    GC_SetEnabled(wasEnabled);
}

TEST_F(Calls, BytecodeMethodSeesUndefinedForArgumentsItDeclaresButDidNotGet) {
    // The method's bytecode hands its running frame to calltest_frame.
    Function_Add("calltest_frame", F_CalltestFrame, 0);
    int32_t frame = -1;
    ASSERT_TRUE(Function_Find("calltest_frame", &frame));
    gamedata::BytecodeAssembler bytecode;
    bytecode.CallId(frame, 0);
    bytecode.Popz(gamedata::T_V);
    std::string error;
    const std::vector<uint8_t> bytes = bytecode.Bytes(&error);
    ASSERT_EQ(error, "");
    g_frame = FrameSeen{};

    g_CompiledCodeMode = false;  // a code object with bytecode of its own
    // Built by hand rather than loaded, so the method runs bytecode that needs no code chunk or
    // script slot.
    CScript record;
    record.code = new CCode(0);
    record.code->bytecode = new VMBuffer();
    // The buffer points into the local vector, which therefore has to outlive the call.
    record.code->bytecode->code = bytes.data();
    record.code->bytecode->size = static_cast<int32_t>(bytes.size());
    record.code->codeFlags = 1;  // wants an arguments object
    RValue method;
    CScriptRef_New(&method);
    auto* ref = static_cast<CScriptRef*>(method.obj);
    ref->script = &record;
    // The declared argument count is read from this member. One argument is passed, so the frame
    // must be filled up to three, with undefined in the last two places.
    ref->PutReal("length", 3.0);
    ref->boundSelf = m_bound;

    RValue arg(9.0), result;
    EXPECT_EQ(Method_Call(m_self.obj, m_self.obj, result, ref, 1, &arg), 0);
    EXPECT_EQ(g_frame.argc, 3);
    EXPECT_EQ(g_frame.kinds, (std::vector<uint32_t>{KIND_REAL, KIND_UNDEFINED, KIND_UNDEFINED}));
    EXPECT_EQ(g_frame.first, 9.0);
    EXPECT_EQ(g_frame.localsClass, "Locals");
    EXPECT_EQ(g_frame.self, m_bound.obj);
    // The record is a local variable and the method object may outlive it, so the link is cut
    // before the record goes away.
    ref->script = nullptr;
}

}  // namespace
