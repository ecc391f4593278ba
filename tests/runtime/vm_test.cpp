// The bytecode machine over assembled code: operators, variables and arrays, calls and
// returns, `with`, exceptions across nested executions, corrupt code, recursion, branch
// pumping, prepared tables, line tables and listings.
#include "runtime/vm.h"
#include "runtime/debugger_upcalls.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "runtime/array.h"
#include "runtime/call.h"
#include "runtime/code.h"
#include "runtime/memory_manager.h"
#include "runtime/method.h"
#include "runtime/error.h"
#include "runtime/frame.h"
#include "runtime/function_table.h"
#include "runtime/globals.h"
#include "runtime/internal_ops.h"
#include "runtime/object.h"
#include "runtime/protocol.h"
#include "runtime/script.h"
#include "runtime/shared_string.h"
#include "runtime/variables.h"
#include "runtime/world_view.h"
#include "runtime/zsc.h"
#include "support/bytecode_program.h"
#include "support/values.h"
#include "runtime/services.h"

using gamedata::BytecodeAssembler;
using gamedata::Var;
using namespace gamedata;  // opcodes, types, selectors
using testsupport::BytecodeProgram;

namespace {

// ---- test built-ins and a small world --------------------------------------------------------

std::vector<VXObjectBase*> g_selves;
std::vector<std::string> g_records;
CCode* g_nested = nullptr;

void F_VmTestSelf(RValue&, VXObjectBase* self, VXObjectBase*, int, RValue*) { g_selves.push_back(self); }
std::vector<uint32_t> g_readKinds;
// Reads its three arguments whatever argc says, as a built-in of fixed count does.
void F_VmTestReads3(RValue&, VXObjectBase*, VXObjectBase*, int, RValue* args) {
    g_readKinds = {args[0].Kind(), args[1].Kind(), args[2].Kind()};
}
void F_VmTestRecord(RValue&, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    std::string line;
    for (int i = 0; i < argc; ++i) {
        RValue text;
        JS_ToString(&text, &args[i]);
        line += (i ? "," : "") + std::string(text.AsCStringOrEmpty());
    }
    g_records.push_back(line);
}
void F_VmTestSum(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    double sum = 0;
    for (int i = 0; i < argc; ++i) sum += RValue_ToReal(&args[i]);
    result = sum;
}
// Throws its first argument as a native exception (as a built-in's runtime error does).
void F_VmTestThrow(RValue&, VXObjectBase*, VXObjectBase*, int, RValue* args) { throw VXZSCException(args[0]); }
void F_VmTestRunNested(RValue& result, VXObjectBase* self, VXObjectBase* other, int, RValue*) {
    Code_Execute(self, other, g_nested, &result, 0);
}

class FakeWorld : public IWorldView {
public:
    std::map<int32_t, std::vector<VXObjectBase*>> byObject;
    std::map<int32_t, VXObjectBase*> byId;
    bool HasRoom() const override { return true; }
    void ForEachActive(Visit visit, void* user) const override {
        for (const auto& [index, list] : byObject)
            for (VXObjectBase* o : list) visit(o, user);
    }
    void ForEachObjectInstance(int32_t objectIndex, Visit visit, void* user) const override {
        auto it = byObject.find(objectIndex);
        if (it != byObject.end())
            for (VXObjectBase* o : it->second) visit(o, user);
    }
    // Instances waiting on a pending list, with the object each belongs to.
    std::map<PendingList, std::vector<std::pair<VXObjectBase*, int32_t>>> pending;
    void ForEachPending(PendingList list, Visit visit, void* user) const override {
        auto it = pending.find(list);
        if (it != pending.end())
            for (const auto& entry : it->second) visit(entry.first, user);
    }
    bool ObjectExists(int32_t objectIndex) const override { return byObject.count(objectIndex) > 0; }
    bool ObjectIsOrDescends(int32_t a, int32_t b) const override { return a == b; }
    VXObjectBase* FindInstance(int32_t id) const override {
        auto it = byId.find(id);
        return it == byId.end() ? nullptr : it->second;
    }
    uint32_t InstanceFlags(const VXObjectBase*) const override { return 0; }
    int32_t InstanceId(const VXObjectBase* o) const override {
        for (const auto& [id, p] : byId)
            if (p == o) return id;
        return -1;
    }
    int32_t InstanceObjectIndex(const VXObjectBase* o) const override {
        for (const auto& [index, list] : byObject)
            for (VXObjectBase* p : list)
                if (p == o) return index;
        for (const auto& [which, list] : pending)
            for (const auto& entry : list)
                if (entry.first == o) return entry.second;
        return -1;
    }
};

RValue NewStruct() {
    RValue v;
    JS_NewObject(&v);
    return v;
}

// Emits a `with` over the target already on the stack whose body notes each self it runs as.
void EmitWithNotingSelf(BytecodeAssembler& w) {
    w.PushEnv("end");
    w.Label("body");
    w.Call("vm_test_self", 0);
    w.Popz(T_V);
    w.Label("end");
    w.PopEnv("body");
}

class VmTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_savedGlobal = g_GlobalObject;
        Function_Clear();
        JS_RegisterInternalFunctions();
        Function_Add("vm_test_self", F_VmTestSelf, 0);
        Function_Add("vm_test_record", F_VmTestRecord, -1);
        Function_Add("vm_test_sum", F_VmTestSum, -1);
        Function_Add("vm_test_run_nested", F_VmTestRunNested, 0);
        Function_Add("vm_test_throw", F_VmTestThrow, 1);
        Function_Add("vm_test_reads3", F_VmTestReads3, 3);
        Variable_InitTables(0, 0);
        Variable_BuiltIn_Init();
        Variable_Global_CreateObject(16);
        m_self = NewStruct();
        m_other = NewStruct();
        g_selves.clear();
        g_records.clear();
        g_nested = nullptr;
        World_SetView(&m_world);
    }
    void TearDown() override {
        World_SetView(nullptr);
        m_program.reset();
        Variable_Global_CreateObject(0);
        g_GlobalObject = m_savedGlobal;
        g_ExceptionPending = false;
        g_ExceptionUnwinding = false;
        RValue_SetUndefined(&g_PendingException);
        Function_Clear();
        Variable_FreeTables();
        Variable_BuiltIn_Clear();
    }

    BytecodeProgram& Program() {
        if (!m_program) m_program = std::make_unique<BytecodeProgram>();
        return *m_program;
    }

    // Runs one program (entry 0 unless given) and returns its result.
    RValue Run(const BytecodeAssembler& code, std::vector<RValue> args = {}) {
        Program().Add("main", code);
        Program().Install();
        return RunEntry(0, args);
    }
    RValue RunEntry(int32_t entry, std::vector<RValue>& args) {
        RValue result;
        VM_ExecuteCode(Program().Code(entry), m_self.obj, m_other.obj, &result, nullptr,
                       static_cast<int32_t>(args.size()), args.empty() ? nullptr : args.data());
        return result;
    }
    RValue RunEntry(int32_t entry) {
        std::vector<RValue> none;
        return RunEntry(entry, none);
    }
    // The error message of a run, "<none>" without one.
    std::string ErrorOf(const std::function<void()>& f) {
        try {
            f();
        } catch (const VXZSCException& e) {
            return e.Message();
        }
        return "<none>";
    }
    RValue* Global(const char* name) { return g_GlobalObject->FindOrAddMember(Variable_FindOrAdd(name)); }

    FakeWorld m_world;
    std::unique_ptr<BytecodeProgram> m_program;
    VXObjectBase* m_savedGlobal = nullptr;
    RValue m_self, m_other;
};

// ---- operators -------------------------------------------------------------------------------

struct OperatorCase {
    const char* name;
    std::function<void(BytecodeAssembler&, BytecodeProgram&)> build;
    double expected;       // when error is empty
    uint32_t kind;         // expected result kind
    const char* error;     // substring of the error, or "" for none
};

TEST_F(VmTest, OperatorsTypedFormsAndTheirErrors) {
    const double two64 = 18446744073709551616.0, two63 = 9223372036854775808.0;
    const OperatorCase cases[] = {
        {"add.v.v string + real", [](auto& a, auto& p) {
             a.PushS(p.String("x")); a.Conv(T_S, T_V); a.PushD(1); a.Conv(T_D, T_V); a.Op(OP_ADD, T_V, T_V); },
         0, 0, "DoAdd :: Execution Error"},
        {"add.v.v real + \"2.7\"", [](auto& a, auto& p) {
             a.PushD(5); a.Conv(T_D, T_V); a.PushS(p.String("2.7")); a.Conv(T_S, T_V); a.Op(OP_ADD, T_V, T_V); },
         7, KIND_REAL, ""},
        {"sub.v.v real - \"2.5\"", [](auto& a, auto& p) {
             a.PushD(5); a.Conv(T_D, T_V); a.PushS(p.String("2.5")); a.Conv(T_S, T_V); a.Op(OP_SUB, T_V, T_V); },
         2.5, KIND_REAL, ""},
        {"sub.v.v real - other text", [](auto& a, auto& p) {
             a.PushD(5); a.Conv(T_D, T_V); a.PushS(p.String("abc")); a.Conv(T_S, T_V); a.Op(OP_SUB, T_V, T_V); },
         0, 0, "unable to convert string \"abc\" to float"},
        {"rem 7.9 by 2.5", [](auto& a, auto&) { a.PushD(7.9); a.PushD(2.5); a.Op(OP_REM, T_D, T_D); a.Conv(T_D, T_V); },
         3, KIND_REAL, ""},
        {"mod.i.i -7 by 3", [](auto& a, auto&) { a.PushInt(-7); a.PushInt(3); a.Op(OP_MOD, T_I, T_I); a.Conv(T_I, T_V); },
         -1, KIND_REAL, ""},
        {"mod.i.i by 0", [](auto& a, auto&) { a.PushInt(-7); a.PushInt(0); a.Op(OP_MOD, T_I, T_I); a.Conv(T_I, T_V); },
         0, 0, "DoMod :: Divide by zero"},
        {"mod.l.l by 0", [](auto& a, auto&) { a.PushL(9); a.PushL(0); a.Op(OP_MOD, T_L, T_L); a.Conv(T_L, T_V); },
         0, 0, "DoMod :: Divide by zero"},
        {"mod 5.5 by 2", [](auto& a, auto&) { a.PushD(5.5); a.PushInt(2); a.Op(OP_MOD, T_I, T_D); a.Conv(T_D, T_V); },
         1.5, KIND_REAL, ""},
        {"div.i.i 7 by 2", [](auto& a, auto&) { a.PushInt(7); a.PushInt(2); a.Op(OP_DIV, T_I, T_I); a.Conv(T_I, T_V); },
         3, KIND_REAL, ""},
        {"div.i.i lowest by -1 wraps", [](auto& a, auto&) {
             a.PushInt(std::numeric_limits<int32_t>::min()); a.PushInt(-1); a.Op(OP_DIV, T_I, T_I); a.Conv(T_I, T_V); },
         -2147483648.0, KIND_REAL, ""},
        {"div.i.i by 0", [](auto& a, auto&) { a.PushInt(7); a.PushInt(0); a.Op(OP_DIV, T_I, T_I); a.Conv(T_I, T_V); },
         0, 0, "DoDiv :: Divide by zero"},
        {"shr -8.0 by 1", [](auto& a, auto&) { a.PushD(-8); a.PushInt(1); a.Op(OP_SHR, T_I, T_D); a.Conv(T_D, T_V); },
         two64 - 4, KIND_REAL, ""},
        {"shr -8.0 by 1, bit 15", [](auto& a, auto&) {
             a.PushD(-8); a.PushInt(1); a.Op(OP_SHR, T_I, T_D, 0, true); a.Conv(T_D, T_V); },
         two63 - 4, KIND_REAL, ""},
        // The generic forms of the bitwise operators: 32-bit, the shift count taken & 31.
        {"shl mode 1, 1 by 20", [](auto& a, auto&) { a.PushInt(1); a.PushInt(20); a.Op(OP_SHL, T_I, T_I, 1); },
         1048576, KIND_REAL, ""},
        {"shl mode 1, 3 by 33", [](auto& a, auto&) { a.PushInt(3); a.PushInt(33); a.Op(OP_SHL, T_I, T_I, 1); },
         6, KIND_REAL, ""},
        {"shr mode 1, -4096 by 4", [](auto& a, auto&) { a.PushInt(-4096); a.PushInt(4); a.Op(OP_SHR, T_I, T_I, 1); },
         -256, KIND_REAL, ""},
        {"xor mode 1, 12 ^ 10", [](auto& a, auto&) { a.PushInt(12); a.PushInt(10); a.Op(OP_XOR, T_I, T_I, 1); },
         6, KIND_REAL, ""},
        {"set == of 0.1+0.2 and 0.3", [](auto& a, auto&) {
             a.PushD(0.1); a.PushD(0.2); a.Op(OP_ADD, T_D, T_D); a.PushD(0.3); a.Set(CMP_EQ, T_D, T_D); a.Conv(T_B, T_V); },
         1, KIND_BOOL, ""},
        {"set != with NaN", [](auto& a, auto&) {
             a.PushD(std::nan("")); a.PushD(1); a.Set(CMP_NE, T_D, T_D); a.Conv(T_B, T_V); },
         0, KIND_BOOL, ""},
        {"conv.v.b of undefined is false", [](auto& a, auto& p) {
             a.PushS(p.String("missing")); a.Conv(T_S, T_V); a.Call("@@NewObject@@", 0);
             a.PushVar(Var::On(SEL_KEYED, "unused")); a.Conv(T_V, T_B); a.Conv(T_B, T_V); },
         0, KIND_BOOL, ""},
        {"conv.v.d of undefined", [](auto& a, auto& p) {
             a.PushS(p.String("missing")); a.Conv(T_S, T_V); a.Call("@@NewObject@@", 0);
             a.PushVar(Var::On(SEL_KEYED, "unused")); a.Conv(T_V, T_D); a.Conv(T_D, T_V); },
         0, 0, "DoConv :1: illegal undefined/null use"},
        {"conv.i.v", [](auto& a, auto&) { a.PushInt(4); a.Conv(T_I, T_V); }, 4, KIND_REAL, ""},
        {"conv.l.v", [](auto& a, auto&) { a.PushL(5); a.Conv(T_L, T_V); }, 5, KIND_INT64, ""},
        {"conv NaN to int32", [](auto& a, auto&) { a.PushD(std::nan("")); a.Conv(T_D, T_I); a.Conv(T_I, T_V); },
         -2147483648.0, KIND_REAL, ""},
        {"string repeat past 2^31-1", [](auto& a, auto& p) {
             a.PushInt(1 << 30); a.PushS(p.String("abc")); a.Op(OP_MUL, T_S, T_I); a.Conv(T_S, T_V); },
         0, 0, "too long"},
        {"neg.v of an array", [](auto& a, auto&) {
             a.Call("@@NewZSCArray@@", 0); a.Neg(T_V); },
         0, 0, "DoNeg :1: illegal array use"},
    };
    for (const OperatorCase& c : cases) {
        SCOPED_TRACE(c.name);
        m_program.reset();
        BytecodeAssembler a;
        c.build(a, Program());
        RValue result;
        const std::string error = ErrorOf([&] { result = Run(a); });
        if (*c.error) {
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
            continue;
        }
        EXPECT_EQ(error, "<none>");
        EXPECT_EQ(result.Kind(), c.kind);
        const double value = result.Kind() == KIND_INT64 ? static_cast<double>(result.i64) : result.real;
        EXPECT_EQ(value, c.expected);
    }
}

TEST_F(VmTest, StringOperatorsMakeNewStrings) {
    BytecodeAssembler a;
    BytecodeProgram& p = Program();
    a.PushInt(3);
    a.PushS(p.String("ab"));
    a.Op(OP_MUL, T_S, T_I);
    a.Conv(T_S, T_V);
    a.Pop(Var::Global("repeated"), T_V);
    a.PushInt(-1);
    a.PushS(p.String("ab"));
    a.Op(OP_MUL, T_S, T_I);
    a.Conv(T_S, T_V);
    a.Pop(Var::Global("empty"), T_V);
    a.PushD(0.5);
    a.Conv(T_D, T_S);
    a.Conv(T_S, T_V);
    a.Pop(Var::Global("half"), T_V);
    a.PushS(p.String("x"));
    a.PushS(p.String("y"));
    a.Op(OP_ADD, T_S, T_S);
    a.Conv(T_S, T_V);
    Run(a);
    EXPECT_STREQ(Global("repeated")->AsCStringOrEmpty(), "ababab");
    EXPECT_STREQ(Global("empty")->AsCStringOrEmpty(), "");
    EXPECT_STREQ(Global("half")->AsCStringOrEmpty(), "0.5");
}

TEST_F(VmTest, GenericModesFollowScriptSemantics) {
    BytecodeAssembler a;
    BytecodeProgram& p = Program();
    // "1" + 2 in mode 1 concatenates; 7 % 0 in mode 1 is NaN.
    a.PushS(p.String("1"));
    a.Conv(T_S, T_V);
    a.PushD(2);
    a.Conv(T_D, T_V);
    a.Op(OP_ADD, T_V, T_V, 1);
    a.Pop(Var::Global("joined"), T_V);
    a.PushD(7);
    a.PushD(0);
    a.Op(OP_MOD, T_D, T_D, 1);
    a.Pop(Var::Global("nan"), T_V);
    Run(a);
    EXPECT_STREQ(Global("joined")->AsCStringOrEmpty(), "12");
    EXPECT_TRUE(std::isnan(Global("nan")->real));
}

// ---- variables and arrays --------------------------------------------------------------------

// push.bltn of an id past the built-in table stops with the id and the table's size.
TEST_F(VmTest, BuiltinPushPastTheTableNamesTheIdAndTheTableSize) {
    const int32_t count = Variable_BuiltIn_Count();
    BytecodeAssembler a;
    Var beyond = Var::On(SEL_BUILTIN, "");
    beyond.rawId = count + 3;
    a.PushVar(beyond, OP_PUSHBLTN);
    a.Popz(T_V);
    EXPECT_EQ(ErrorOf([&] { Run(a); }), "DoPushBuiltin :: variable index is out of range " + std::to_string(count + 3) +
                                             " max is " + std::to_string(count));
}

TEST_F(VmTest, VariableReadsAndStores) {
    // push.v of a never-set self variable.
    {
        BytecodeAssembler a;
        a.PushVar(Var::Self("never_set"));
        const std::string error = ErrorOf([&] { Run(a); });
        EXPECT_NE(error.find("never_set"), std::string::npos) << error;
        EXPECT_NE(error.find(", -2147483648) not set before reading it."), std::string::npos) << error;
    }
    // pop.v.i stores a real, pop.v.l an int64; locals, other and keyed reads.
    m_program.reset();
    BytecodeAssembler a;
    a.PushInt(7);
    a.Pop(Var::Self("as_real"), T_I);
    a.PushL(8);
    a.Pop(Var::Self("as_int64"), T_L);
    a.PushD(2);
    a.Pop(Var::Local("loc"), T_D);
    a.PushVar(Var::Local("loc"));
    a.Pop(Var::Other("copied"), T_V);
    // Keyed read of a missing member: undefined.
    a.PushS(Program().String("missing"));
    a.Conv(T_S, T_V);
    a.Call("@@NewObject@@", 0);
    a.PushVar(Var::On(SEL_KEYED, "unused"));
    a.Pop(Var::Global("keyed"), T_V);
    Run(a);
    const RValue* asReal = m_self.obj->FindMember(Variable_Find("as_real"));
    ASSERT_NE(asReal, nullptr);
    EXPECT_EQ(asReal->Kind(), KIND_REAL);
    EXPECT_EQ(asReal->real, 7.0);
    const RValue* asInt64 = m_self.obj->FindMember(Variable_Find("as_int64"));
    ASSERT_NE(asInt64, nullptr);
    EXPECT_EQ(asInt64->Kind(), KIND_INT64);
    EXPECT_EQ(asInt64->i64, 8);
    const RValue* copied = m_other.obj->FindMember(Variable_Find("copied"));
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->real, 2.0);
    EXPECT_EQ(Global("keyed")->Kind(), KIND_UNDEFINED);
}

// target[key] with a number for the target reads the member of what the number names: self, the
// first instance of an object, an instance by id.
TEST_F(VmTest, KeyedReadOfANumberReadsWhatItNames) {
    RValue first = NewStruct(), second = NewStruct(), byId = NewStruct();
    const int32_t hp = Variable_FindOrAdd("hp");
    *m_self.obj->FindOrAddMember(hp) = 1.0;
    *first.obj->FindOrAddMember(hp) = 2.0;
    *second.obj->FindOrAddMember(hp) = 3.0;
    *byId.obj->FindOrAddMember(hp) = 4.0;
    m_world.byObject[3] = {first.obj, second.obj};
    m_world.byId[100005] = byId.obj;
    const struct {
        double target;
        double expected;
        const char* error;
    } cases[] = {
        {-1, 1, ""},
        {3, 2, ""},
        {100005, 4, ""},
        {7, 0, "Unable to get object for index 7\n"},
        {100006, 0, "Unable to get object for index 100006\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        m_program.reset();
        BytecodeAssembler a;
        a.PushS(Program().String("hp"));
        a.Conv(T_S, T_V);
        a.PushD(c.target);
        a.Conv(T_D, T_V);
        a.PushVar(Var::On(SEL_KEYED, "unused"));
        a.Pop(Var::Global("read"), T_V);
        RValue_SetUndefined(Global("read"));
        const std::string error = ErrorOf([&] { Run(a); });
        if (*c.error) {
            EXPECT_EQ(error, c.error);
            continue;
        }
        EXPECT_EQ(error, "<none>");
        EXPECT_EQ(Global("read")->Kind(), KIND_REAL);
        EXPECT_EQ(Global("read")->real, c.expected);
    }
}

TEST_F(VmTest, ArrayBreakInstructions) {
    struct Case {
        int32_t index;
        const char* error;
    };
    for (const Case c : {Case{31999, ""}, Case{32000, "Array index must be < 32000"}, Case{-1, "Array index must be positive"}}) {
        m_program.reset();
        BytecodeAssembler a;
        a.PushInt(c.index);
        a.Break(BRK_CHKINDEX);
        a.Popz(T_I);
        const std::string error = ErrorOf([&] { Run(a); });
        if (*c.error) EXPECT_NE(error.find(c.error), std::string::npos) << error;
        else EXPECT_EQ(error, "<none>");
    }
    // pushac at index 5 of a 2-element array: length 6, zeros between, a new array at 5.
    m_program.reset();
    RValue* array = Global("arr");
    Array_Create(array, 2);
    BytecodeAssembler a;
    a.PushD(9);
    a.Conv(T_D, T_V);
    a.PushVar(Var::Global("arr"));
    a.PushInt(5);
    a.Break(BRK_PUSHAC);
    a.PushInt(1);
    a.Break(BRK_POPAF);
    Run(a);
    ASSERT_EQ(array->Kind(), KIND_ARRAY);
    ASSERT_EQ(array->arr->length, 6);
    for (int i = 2; i < 5; ++i) {
        EXPECT_EQ(array->arr->elements[i].Kind(), KIND_REAL);
        EXPECT_EQ(array->arr->elements[i].real, 0.0);
    }
    RValue& inner = array->arr->elements[5];
    ASSERT_EQ(inner.Kind(), KIND_ARRAY);
    ASSERT_EQ(inner.arr->length, 2);
    EXPECT_EQ(inner.arr->elements[1].real, 9.0);
    // pushac on a number.
    m_program.reset();
    *Global("num") = 1.0;
    BytecodeAssembler b;
    b.PushVar(Var::Global("num"));
    b.PushInt(0);
    b.Break(BRK_PUSHAC);
    EXPECT_NE(ErrorOf([&] { Run(b); }).find("variable is not an array"), std::string::npos);
}

TEST_F(VmTest, PopzAndDup) {
    BytecodeAssembler a;
    // An unset value laid out by hand: the kind word above the payload.
    a.PushL(static_cast<int64_t>(0x00FFFFFFull << 32));
    a.PushL(0);
    a.Popz(T_V);
    EXPECT_NE(ErrorOf([&] { Run(a); }).find("DoPopNull : Could not find variable"), std::string::npos);

    // dup.v of a string raises its count; dup.s makes an independent copy.
    m_program.reset();
    BytecodeAssembler b;
    BytecodeProgram& p = Program();
    b.PushS(p.String("text"));
    b.Conv(T_S, T_V);
    b.Dup(T_V, 0);
    b.Pop(Var::Global("first"), T_V);
    b.Pop(Var::Global("second"), T_V);
    Run(b);
    EXPECT_EQ(Global("first")->str, Global("second")->str);
    EXPECT_EQ(Global("first")->str->refCount, 2);
}

// ---- calls -----------------------------------------------------------------------------------

// argumentN through the arguments selector.
Var Argument(int n) { return Var{"", SEL_ARGUMENTS, false, false, false, Variable_BuiltIn_Find("argument") + 1 + n}; }

TEST_F(VmTest, ScriptCallsArgumentsAndResults) {
    BytecodeProgram& p = Program();
    BytecodeAssembler record3;  // declares three arguments; records them
    for (int i = 2; i >= 0; --i) record3.PushVar(Argument(i));
    record3.Call("vm_test_record", 3);
    record3.Popz(T_V);
    BytecodeAssembler offEnd;
    offEnd.PushE(1);
    offEnd.Popz(T_E);
    BytecodeAssembler withExit;
    withExit.PushD(1);
    withExit.Conv(T_D, T_V);
    withExit.Exit();
    BytecodeAssembler dyn;  // records its arguments, returns 42
    dyn.PushVar(Argument(0));
    dyn.Call("vm_test_record", 1);
    dyn.Popz(T_V);
    dyn.PushD(42);
    dyn.Conv(T_D, T_V);
    dyn.Ret(T_V);

    BytecodeAssembler main;
    main.PushD(1);
    main.Conv(T_D, T_V);
    main.Call("scr_record3", 1);
    main.Popz(T_V);
    main.Call("scr_off_end", 0);
    main.Pop(Var::Global("r_off"), T_V);
    main.Call("scr_exit", 0);
    main.Pop(Var::Global("r_exit"), T_V);
    main.PushD(5);
    main.Conv(T_D, T_V);
    main.PushVar(Var::Global("dyn_id"));  // argument 0 (on top) names the script
    main.CallId(499999, 2);
    main.Pop(Var::Global("r_dyn"), T_V);
    main.PushD(3);
    main.Conv(T_D, T_V);
    main.PushD(2);
    main.Conv(T_D, T_V);
    main.Call("vm_test_sum", 2);
    main.Pop(Var::Global("r_sum"), T_V);
    // The caller's argument 0 is assigned.
    main.PushD(99);
    main.Pop(Argument(0), T_D);
    p.Add("main", main);
    p.AddScript("scr_record3", record3, 3);
    p.AddScript("scr_off_end", offEnd);
    p.AddScript("scr_exit", withExit);
    p.AddScript("scr_dyn", dyn);
    p.Install();
    *Global("dyn_id") = static_cast<double>(p.ScriptId("scr_dyn"));

    std::vector<RValue> args = {RValue(10.0)};
    RValue result(123.0);
    VM_ExecuteCode(p.Code(0), m_self.obj, m_other.obj, &result, nullptr, 1, args.data());
    EXPECT_EQ(result.real, 123.0);  // nothing left on the bottom frame: untouched
    EXPECT_EQ(args[0].real, 99.0);   // the assigned argument reached the caller
    EXPECT_EQ(g_records, (std::vector<std::string>{"1,undefined,undefined", "5"}));
    EXPECT_EQ(Global("r_off")->Kind(), KIND_REAL);
    EXPECT_EQ(Global("r_off")->real, 0.0);
    EXPECT_EQ(Global("r_exit")->Kind(), KIND_UNDEFINED);
    EXPECT_EQ(Global("r_dyn")->real, 42.0);
    EXPECT_EQ(Global("r_sum")->real, 5.0);
}

TEST_F(VmTest, DeepRecursionGrowsTheStackAndKeepsEveryFrame) {
    // scr_depth(n): n <= 0 ? 0 : scr_depth(n - 1) + 1, 3000 deep (several 16 KB growths).
    BytecodeProgram& p = Program();
    BytecodeAssembler depth;
    depth.PushVar(Argument(0));
    depth.PushD(0);
    depth.Conv(T_D, T_V);
    depth.Set(CMP_LE, T_V, T_V);
    depth.Branch(OP_BF, "recurse");
    depth.PushD(0);
    depth.Conv(T_D, T_V);
    depth.Ret(T_V);
    depth.Label("recurse");
    depth.PushVar(Argument(0));
    depth.PushD(1);
    depth.Conv(T_D, T_V);
    depth.Op(OP_SUB, T_V, T_V);
    depth.Call("scr_depth", 1);
    depth.PushD(1);
    depth.Conv(T_D, T_V);
    depth.Op(OP_ADD, T_V, T_V);
    depth.Ret(T_V);
    BytecodeAssembler main;
    main.PushD(3000);
    main.Conv(T_D, T_V);
    main.Call("scr_depth", 1);
    p.Add("main", main);
    p.AddScript("scr_depth", depth, 1);
    p.Install();
    EXPECT_EQ(RunEntry(0).real, 3000.0);
}

TEST_F(VmTest, MethodBoundToAStructRunsWithThatSelf) {
    BytecodeProgram& p = Program();
    BytecodeAssembler body;  // records self
    body.Call("vm_test_self", 0);
    body.Popz(T_V);
    BytecodeAssembler main;
    main.Call("@@This@@", 0);  // the self value (ignored: the method is bound)
    main.PushVar(Var::Global("bound_method"));
    main.CallValue(0);
    main.Popz(T_V);
    p.Add("main", main);
    p.AddScript("scr_body", body);
    p.Install();
    RValue target = NewStruct();
    RValue method;
    ASSERT_TRUE(Method_CreateForFunctionIndex(&method, p.ScriptId("scr_body"), target.obj));
    *Global("bound_method") = method;
    RunEntry(0);
    ASSERT_EQ(g_selves.size(), 1u);
    EXPECT_EQ(g_selves[0], target.obj);
}

TEST_F(VmTest, MethodOfAFixedCountBuiltinCalledWithTooFewArgumentsReadsUndefinedPastThem) {
    BytecodeProgram& p = Program();
    BytecodeAssembler main;
    main.PushVar(Var::Global("below"));  // a struct left on the operand stack under the call
    main.PushS(p.String("abc"));
    main.Conv(T_S, T_V);
    main.PushVar(Var::Global("arg"));
    main.Call("@@This@@", 0);
    main.PushVar(Var::Global("callee"));
    main.CallValue(1);
    main.Popz(T_V);
    main.Popz(T_V);
    main.Popz(T_V);
    p.Add("main", main);
    p.Install();
    int32_t index = -1;
    ASSERT_TRUE(Function_Find("vm_test_reads3", &index));
    *Global("below") = NewStruct();
    *Global("arg") = RValue(4.0);
    *Global("callee") = RValue(static_cast<double>(index));
    RunEntry(0);
    EXPECT_EQ(g_readKinds, (std::vector<uint32_t>{KIND_REAL, KIND_UNDEFINED, KIND_UNDEFINED}));
}

// ---- with ------------------------------------------------------------------------------------

TEST_F(VmTest, WithRunsTargetsInItsOrderAndRestoresSelf) {
    RValue a = NewStruct(), b = NewStruct(), c = NewStruct();
    m_world.byObject[0] = {a.obj, b.obj, c.obj};
    m_world.byObject[1] = {a.obj, b.obj};
    struct Case {
        int32_t selector;
        std::vector<VXObjectBase*> expected;
        const char* error;
    };
    const Case cases[] = {
        {0, {c.obj, b.obj, a.obj}, ""},
        {1, {a.obj, b.obj}, ""},
        {2, {}, ""},    // an object without instances
        {-4, {}, ""},   // noone
        {-5, {}, "Cannot use global in with statement"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.selector);
        m_program.reset();
        g_selves.clear();
        BytecodeAssembler w;
        w.PushInt(k.selector);
        EmitWithNotingSelf(w);
        w.Call("vm_test_self", 0);  // self after the with
        w.Popz(T_V);
        const std::string error = ErrorOf([&] { Run(w); });
        if (*k.error) {
            EXPECT_NE(error.find(k.error), std::string::npos) << error;
            continue;
        }
        std::vector<VXObjectBase*> expected = k.expected;
        expected.push_back(m_self.obj);
        EXPECT_EQ(g_selves, expected);
    }
    // break out of a with over three targets: the list is freed, self and other restored.
    m_program.reset();
    g_selves.clear();
    BytecodeAssembler br;
    br.PushInt(0);
    br.PushEnv("end");
    br.Label("body");
    br.Call("vm_test_self", 0);
    br.Popz(T_V);
    br.PopEnvBreak();
    br.Branch(OP_B, "after");
    br.Label("end");
    br.PopEnv("body");
    br.Label("after");
    br.Call("vm_test_self", 0);
    br.Popz(T_V);
    Run(br);
    EXPECT_EQ(g_selves, (std::vector<VXObjectBase*>{c.obj, m_self.obj}));
}

// ---- exceptions ------------------------------------------------------------------------------

// try { body } catch (e) { global.<caught> = e }; `labels` tells apart the labels of tries in
// one program.
void EmitTry(BytecodeAssembler& a, const std::function<void()>& body, const char* caught = "caught",
             const std::string& labels = "") {
    a.PushInt(-1);
    a.Conv(T_I, T_V);
    a.PushLabel(labels + "catch");
    a.Conv(T_I, T_V);
    a.Call("@@try_hook@@", 2);
    a.Popz(T_V);
    body();
    a.Call("@@try_unhook@@", 0);
    a.Popz(T_V);
    a.Branch(OP_B, labels + "done");
    a.Label(labels + "catch");
    a.Pop(Var::Global(caught), T_V);
    a.Call("@@finish_catch@@", 0);
    a.Popz(T_V);
    a.Label(labels + "done");
}

TEST_F(VmTest, ThrowInANestedExecutionResumesAtTheOuterCatch) {
    BytecodeProgram& p = Program();
    BytecodeAssembler inner;  // throw 42
    inner.PushD(42);
    inner.Conv(T_D, T_V);
    inner.Call("@@throw@@", 1);
    inner.Popz(T_V);
    inner.PushD(1);
    inner.Pop(Var::Global("after_throw"), T_D);
    BytecodeAssembler outer;
    EmitTry(outer, [&] {
        outer.Call("vm_test_run_nested", 0);
        outer.Popz(T_V);
    });
    p.Add("outer", outer);
    p.Add("inner", inner);
    p.Install();
    g_nested = p.Code(1);
    RValue* const savedArgs = g_CurrentArguments;
    const int32_t savedCount = g_CurrentArgumentCount;
    EXPECT_EQ(ErrorOf([&] { RunEntry(0); }), "<none>");
    EXPECT_EQ(Global("caught")->real, 42.0);
    EXPECT_EQ(Global("after_throw")->Kind(), KIND_UNSET);
    EXPECT_EQ(g_CurrentArguments, savedArgs);
    EXPECT_EQ(g_CurrentArgumentCount, savedCount);
    EXPECT_FALSE(g_ExceptionUnwinding);
}

TEST_F(VmTest, ThrowInsideACatchGoesToTheNextOuterHandler) {
    BytecodeAssembler a;
    // Outer try around an inner try whose catch throws again.
    a.PushInt(-1);
    a.Conv(T_I, T_V);
    a.PushLabel("outer_catch");
    a.Conv(T_I, T_V);
    a.Call("@@try_hook@@", 2);
    a.Popz(T_V);
    EmitTry(a, [&] {
        a.PushD(1);
        a.Conv(T_D, T_V);
        a.Call("@@throw@@", 1);
        a.Popz(T_V);
    });
    a.PushD(2);  // the catch above stored 1; throw 2 from after it (still inside the outer try)
    a.Conv(T_D, T_V);
    a.Call("@@throw@@", 1);
    a.Popz(T_V);
    a.Branch(OP_B, "end");
    a.Label("outer_catch");
    a.Pop(Var::Global("outer_caught"), T_V);
    a.Call("@@finish_catch@@", 0);
    a.Popz(T_V);
    a.Label("end");
    EXPECT_EQ(ErrorOf([&] { Run(a); }), "<none>");
    EXPECT_EQ(Global("caught")->real, 1.0);
    EXPECT_EQ(Global("outer_caught")->real, 2.0);
}

// A try that ended drops its record; a finally met by a throw runs with the throw still
// travelling and passes it on to the next outer handler.
TEST_F(VmTest, AnEndedTryCatchesNothingAndAFinallyPassesTheThrowOn) {
    BytecodeAssembler a;
    const uint32_t finallyText = Program().String("finally");
    EmitTry(a, [&] {
        EmitTry(a, [] {}, "ended_caught", "ended_");  // a try that ends without a throw
        // try { throw 7 } finally { vm_test_record("finally") }
        a.PushLabel("finally");  // argument 1: the finally target
        a.Conv(T_I, T_V);
        a.PushInt(-1);  // argument 0: no catch
        a.Conv(T_I, T_V);
        a.Call("@@try_hook@@", 2);
        a.Popz(T_V);
        a.PushD(7);
        a.Conv(T_D, T_V);
        a.Call("@@throw@@", 1);
        a.Popz(T_V);
        a.Call("@@try_unhook@@", 0);
        a.Popz(T_V);
        a.Label("finally");
        a.Popz(T_V);  // the thrown value the handler is given
        a.PushS(finallyText);
        a.Conv(T_S, T_V);
        a.Call("vm_test_record", 1);
        a.Popz(T_V);
        a.Call("@@finish_finally@@", 0);
        a.Popz(T_V);
        a.PushD(1);
        a.Pop(Var::Global("after_finally"), T_D);
    });
    EXPECT_EQ(ErrorOf([&] { Run(a); }), "<none>");
    EXPECT_EQ(g_records, (std::vector<std::string>{"finally"}));
    EXPECT_EQ(Global("caught")->real, 7.0);
    EXPECT_EQ(Global("ended_caught")->Kind(), KIND_UNSET);
    EXPECT_EQ(Global("after_finally")->Kind(), KIND_UNSET);
    EXPECT_FALSE(g_ExceptionPending);
    EXPECT_FALSE(g_ExceptionUnwinding);
}

TEST_F(VmTest, UncaughtErrorsLeaveAsNativeExceptions) {
    BytecodeAssembler a;
    a.PushD(42);
    a.Conv(T_D, T_V);
    a.Call("@@throw@@", 1);
    RValue* const savedArgs = g_CurrentArguments;
    VXObjectBase* const savedSelf = g_CurrentSelf;
    EXPECT_NE(ErrorOf([&] { Run(a); }).find("Unable to find a handler for exception 42"), std::string::npos);
    EXPECT_EQ(g_CurrentArguments, savedArgs);
    EXPECT_EQ(g_CurrentSelf, savedSelf);
    EXPECT_FALSE(g_ExceptionUnwinding);
}

TEST_F(VmTest, ThrowOutOfAWithOverThreeTargetsFreesItsListAndRestoresSelf) {
    RValue a = NewStruct(), b = NewStruct(), c = NewStruct();
    m_world.byObject[0] = {a.obj, b.obj, c.obj};
    BytecodeAssembler w;
    EmitTry(w, [&] {
        w.PushInt(0);
        w.PushEnv("end");
        w.Label("body");
        w.PushD(5);
        w.Conv(T_D, T_V);
        w.Call("@@throw@@", 1);
        w.Popz(T_V);
        w.Label("end");
        w.PopEnv("body");
    });
    w.Call("vm_test_self", 0);
    w.Popz(T_V);
    EXPECT_EQ(ErrorOf([&] { Run(w); }), "<none>");
    EXPECT_EQ(Global("caught")->real, 5.0);
    // Self is back to the instance that started the with (the leak checker sees the list).
    EXPECT_EQ(g_selves, (std::vector<VXObjectBase*>{m_self.obj}));
}

TEST_F(VmTest, ACatchInsideAWithLeavesTheWithFrameIntact) {
    RValue target = NewStruct();
    *Global("target") = target;
    BytecodeAssembler w;
    w.PushVar(Var::Global("target"));
    w.PushEnv("end", true);
    w.Label("body");
    EmitTry(w, [&] {
        w.PushD(1);
        w.Conv(T_D, T_V);
        w.Call("@@throw@@", 1);
        w.Popz(T_V);
    });
    w.Call("vm_test_self", 0);
    w.Popz(T_V);
    w.Label("end");
    w.PopEnv("body");
    w.Call("vm_test_self", 0);
    w.Popz(T_V);
    EXPECT_EQ(ErrorOf([&] { Run(w); }), "<none>");
    EXPECT_EQ(g_selves, (std::vector<VXObjectBase*>{target.obj, m_self.obj}));
}

std::vector<int32_t> g_stops;

TEST_F(VmTest, DebugLoopStepsIntoAndOverLines) {
    // main: line 1 calls scr_callee (lines 5, 6), then line 2.
    BytecodeProgram& p = Program();
    BytecodeAssembler callee;
    callee.SourcePosition(2);
    callee.PushE(1);
    callee.Popz(T_E);
    callee.SourcePosition(17);
    callee.PushE(2);
    callee.Popz(T_E);
    BytecodeAssembler main;
    main.SourcePosition(0);
    main.Call("scr_callee", 0);
    main.Popz(T_V);
    main.SourcePosition(2);
    main.PushE(3);
    main.Popz(T_E);
    p.Add("main", main);
    p.AddScript("scr_callee", callee);
    p.Install();
    static const char* mainText = "a\nb\n";
    static const char* calleeText = "#\n #line f.gml 5\nc\n";
    auto words = [](const BytecodeAssembler& a) {
        std::vector<uint32_t> out;
        for (const auto& [offset, position] : a.LineTable()) {
            out.push_back(offset);
            out.push_back(position);
        }
        return out;
    };
    std::vector<uint32_t> mainWords = words(main);
    std::vector<uint32_t> calleeWords = words(callee);
    CCode* code = p.Code(0);
    VMBuffer mainLines, calleeLines;
    mainLines.code = reinterpret_cast<const uint8_t*>(mainWords.data());
    mainLines.size = 16;
    calleeLines.code = reinterpret_cast<const uint8_t*>(calleeWords.data());
    calleeLines.size = 16;
    code->debugEntry = &mainLines;
    code->text = mainText;
    CScript* script = Script_GetByIndex(0);
    script->code->debugEntry = &calleeLines;
    script->code->text = calleeText;
    VM_SetDebuggerConnected(true);
    Runtime_Debugger().stop = [](const char*, int32_t line) {
        g_stops.push_back(line);
        VM_StepState().mode = 0;  // keep stepping into
    };
    for (int32_t mode : {0, 1}) {
        SCOPED_TRACE(mode);
        g_stops.clear();
        VM_StepState() = VMStepState{};
        VM_StepState().mode = mode;
        VM_StepState().savedDepth = 1;
        if (mode == 1) {
            Runtime_Debugger().stop = [](const char*, int32_t line) {
                g_stops.push_back(line);
                VM_StepState().mode = 1;  // step over again
                VM_StepState().savedDepth = 1;
                VM_StepState().lastLine = line;
            };
        }
        VM_ExecuteCode(code, m_self.obj, m_other.obj, nullptr, nullptr, 0, nullptr);
        if (mode == 0) EXPECT_EQ(g_stops, (std::vector<int32_t>{1, 5, 6, 1, 2}));  // back in the caller's line too
        else EXPECT_EQ(g_stops, (std::vector<int32_t>{1, 2}));
    }
    // Step out from the callee's first line (its own depth, 2): its next line is passed over and
    // the loop stops in the caller; from there it steps into again.
    g_stops.clear();
    VM_StepState() = VMStepState{};
    VM_StepState().mode = 0;
    Runtime_Debugger().stop = [](const char*, int32_t line) {
        g_stops.push_back(line);
        VM_StepState().mode = line == 5 ? 2 : 0;
        VM_StepState().savedDepth = 2;
    };
    VM_ExecuteCode(code, m_self.obj, m_other.obj, nullptr, nullptr, 0, nullptr);
    EXPECT_EQ(g_stops, (std::vector<int32_t>{1, 5, 1, 2}));
    VM_SetDebuggerConnected(false);
    Runtime_Debugger().stop = nullptr;
    VM_StepState() = VMStepState{};
    code->debugEntry = nullptr;
    script->code->debugEntry = nullptr;
    mainLines.code = calleeLines.code = nullptr;
}

TEST_F(VmTest, ArgumentsAssignedBeforeAThrowReachTheCallerAlive) {
    BytecodeAssembler a;
    a.PushS(Program().String("assigned"));
    a.Conv(T_S, T_V);
    a.Pop(Argument(0), T_V);
    a.PushD(1);
    a.Conv(T_D, T_V);
    a.Call("@@throw@@", 1);
    Program().Add("main", a);
    Program().Install();
    std::vector<RValue> args(1);
    RValue_SetString(&args[0], "original");
    EXPECT_NE(ErrorOf([&] { RunEntry(0, args); }), "<none>");
    ASSERT_EQ(args[0].Kind(), KIND_STRING);
    EXPECT_STREQ(args[0].AsCStringOrEmpty(), "assigned");
}

TEST_F(VmTest, AFailedArrayStoreDoesNotFailTheNextOne) {
    RValue* array = Global("arr");
    Array_Create(array, 2);
    BytecodeAssembler a;
    EmitTry(a, [&] {
        a.PushD(1);
        a.Conv(T_D, T_V);
        a.PushInt(-5);
        a.Pop(Var::Global("arr").Indexed(), T_V);
    });
    a.PushD(2);
    a.Conv(T_D, T_V);
    a.PushInt(1);
    a.Pop(Var::Global("arr").Indexed(), T_V);
    EXPECT_EQ(ErrorOf([&] { Run(a); }), "<none>");
    EXPECT_NE(Global("caught")->Kind(), KIND_UNSET);  // the first store failed into the catch
    ASSERT_EQ(array->Kind(), KIND_ARRAY);
    EXPECT_EQ(array->arr->elements[1].real, 2.0);
}

// ---- the same program as compiled code and as bytecode ----------------------------------------

FunctionRecord g_recordFunction{"vm_test_record", -1};

// total = 0; i = 0; while (i < 4) { total += i; i += 1; } record(total);
// record("ab" + "cd");
// arr = [5, 6]; arr[3] = 7; record(arr[1], arr[3]);
// with (s) record(v);                      (s a struct whose v is 3)
// try { throw "bad"; } catch (e) { record(e); }
void CompiledProgram(VXObjectBase* self, VXObjectBase* other, RValue& result, int argc, RValue** argv) {
    StackTraceFrame trace("compiled_program");
    zsc::ScriptFrame f(trace, self, other, result, argc, argv);
    const VariableRecord arr{"arr", Variable_FindOrAdd("arr")};
    const VariableRecord v{"v", Variable_FindOrAdd("v")};
    const VariableRecord structVar{"s", Variable_FindOrAdd("s")};
    RValue total(0.0), i(0.0);
    while (i < RValue(4.0)) {
        total = total + i;
        i = i + RValue(1.0);
    }
    f.call(g_recordFunction, total);
    f.call(g_recordFunction, zsc::str("ab") + zsc::str("cd"));
    f.self(arr) = zsc::NewArray({RValue(5.0), RValue(6.0)});
    f.self(arr, 3) = 7.0;
    f.call(g_recordFunction, f.self(arr, 1).get(), f.self(arr, 3).get());
    const RValue target = f.self(structVar).get();
    f.with_(target, [&] { f.call(g_recordFunction, f.self(v).get()); });
    zsc::Try([&] { zsc::Throw(zsc::str("bad")); }, [&](RValue& e) { f.call(g_recordFunction, e); });
}

BytecodeAssembler BytecodeProgramOfTheSame(BytecodeProgram& p) {
    BytecodeAssembler a;
    a.PushE(0);
    a.Conv(T_I, T_V);
    a.Pop(Var::Local("total"), T_V);
    a.PushE(0);
    a.Conv(T_I, T_V);
    a.Pop(Var::Local("i"), T_V);
    a.Label("top");
    a.PushVar(Var::Local("i"));
    a.PushE(4);
    a.Conv(T_I, T_V);
    a.Set(CMP_LT, T_V, T_V);
    a.Branch(OP_BF, "done");
    a.PushVar(Var::Local("total"));
    a.PushVar(Var::Local("i"));
    a.Op(OP_ADD, T_V, T_V);
    a.Pop(Var::Local("total"), T_V);
    a.PushVar(Var::Local("i"));
    a.PushE(1);
    a.Op(OP_ADD, T_I, T_V);
    a.Pop(Var::Local("i"), T_V);
    a.Branch(OP_B, "top");
    a.Label("done");
    a.PushVar(Var::Local("total"));
    a.Call("vm_test_record", 1);
    a.Popz(T_V);
    a.PushS(p.String("ab"));
    a.PushS(p.String("cd"));
    a.Op(OP_ADD, T_S, T_S);
    a.Conv(T_S, T_V);
    a.Call("vm_test_record", 1);
    a.Popz(T_V);
    a.PushE(6);
    a.Conv(T_I, T_V);
    a.PushE(5);
    a.Conv(T_I, T_V);
    a.Call("@@NewZSCArray@@", 2);
    a.Pop(Var::Self("arr"), T_V);
    a.PushE(7);
    a.Conv(T_I, T_V);
    a.PushInt(3);
    a.Pop(Var::Self("arr").Indexed(), T_V);
    a.PushInt(3);
    a.PushVar(Var::Self("arr").Indexed());
    a.PushInt(1);
    a.PushVar(Var::Self("arr").Indexed());
    a.Call("vm_test_record", 2);
    a.Popz(T_V);
    a.PushVar(Var::Self("s"));
    a.PushEnv("with_end", true);
    a.Label("with_body");
    a.PushVar(Var::Self("v"));
    a.Call("vm_test_record", 1);
    a.Popz(T_V);
    a.Label("with_end");
    a.PopEnv("with_body");
    a.PushInt(-1);
    a.Conv(T_I, T_V);
    a.PushLabel("catch");
    a.Conv(T_I, T_V);
    a.Call("@@try_hook@@", 2);
    a.Popz(T_V);
    a.PushS(p.String("bad"));
    a.Conv(T_S, T_V);
    a.Call("@@throw@@", 1);
    a.Popz(T_V);
    a.Call("@@try_unhook@@", 0);
    a.Popz(T_V);
    a.Branch(OP_B, "end");
    a.Label("catch");
    a.Call("vm_test_record", 1);
    a.Popz(T_V);
    a.Call("@@finish_catch@@", 0);
    a.Popz(T_V);
    a.Label("end");
    return a;
}

TEST_F(VmTest, TheSameProgramAsCompiledCodeAndAsBytecodeRecordsTheSameLines) {
    Function_Find("vm_test_record", &g_recordFunction.id);
    auto freshSelf = [&] {
        m_self = NewStruct();
        RValue s = NewStruct();
        *s.obj->FindOrAddMember(Variable_FindOrAdd("v")) = 3.0;
        *m_self.obj->FindOrAddMember(Variable_FindOrAdd("s")) = s;
    };
    freshSelf();
    RValue result;
    CompiledProgram(m_self.obj, m_other.obj, result, 0, nullptr);
    const std::vector<std::string> compiled = g_records;
    g_records.clear();
    freshSelf();
    Run(BytecodeProgramOfTheSame(Program()));
    EXPECT_EQ(compiled, (std::vector<std::string>{"6", "abcd", "6,7", "3", "bad"}));
    EXPECT_EQ(g_records, compiled);
}

// ---- bad input -------------------------------------------------------------------------------

TEST_F(VmTest, CorruptCodeIsFoundWhenPreparedAndStopsWithCodeAndOffset) {
    auto word = [](uint32_t w) {
        std::vector<uint8_t> b(4);
        std::memcpy(b.data(), &w, 4);
        return b;
    };
    auto join = [](std::vector<std::vector<uint8_t>> parts) {
        std::vector<uint8_t> out;
        for (auto& p : parts) out.insert(out.end(), p.begin(), p.end());
        return out;
    };
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* error;
        uint32_t start = 0;
    };
    const Case cases[] = {
        {"unknown opcode", word(0x01000000u), "at offset 0: unknown opcode"},
        {"unknown type", join({word(0x0C0A0000u)}), "at offset 0: unknown type"},
        {"operand past the end", word(0xC0000000u), "at offset 0: the operand runs past"},
        {"branch outside", join({word(0xB6000010u)}), "at offset 0: branch target"},
        {"branch into an operand", join({word(0xB6000002u), word(0xC0000000u), word(0), word(0)}),
         "at offset 0: branch target"},
        {"string outside the table", join({word(0xC0060000u), word(7)}), "at offset 0: string index"},
        {"start inside an instruction", join({word(0xC0000000u), word(0), word(0), word(0x9E000000u)}),
         "at offset 4: the start offset is inside an instruction", 4},
    };
    // The code run on its own, and called as a script from sound code (which must not crash).
    for (const Case& c : cases) {
        for (bool called : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (called ? ", called" : ""));
            m_program.reset();
            BytecodeAssembler unused;
            if (called) {
                BytecodeAssembler main;
                main.Call("bad_code", 0);
                main.Popz(T_V);
                Program().Add("main", main);
            }
            const int32_t entry = Program().Add("bad_code", unused, 0, called, c.start);
            Program().SetRawBytes(entry, c.bytes);
            Program().Install();
            const std::string error = ErrorOf([&] { RunEntry(0); });
            EXPECT_NE(error.find(std::string("bad_code ") + c.error), std::string::npos) << error;
        }
    }
}

// Argument lists of real constants and the built-in calls that take them run back to back (in
// the fast loop without a trip through the loop): every call gets its own arguments, in order,
// and the code goes on after the last, in either loop.
TEST_F(VmTest, RunsOfRealArgumentListsAndCalls) {
    for (const bool debug : {false, true}) {
        SCOPED_TRACE(debug);
        m_program.reset();
        g_records.clear();
        BytecodeAssembler a;
        auto real = [&](double v) {
            a.PushD(v);
            a.Conv(T_D, T_V);
        };
        real(1);
        real(2);
        a.Call("vm_test_record", 2);
        a.Popz(T_V);
        real(3);
        a.Call("vm_test_record", 1);
        a.Popz(T_V);
        real(4);
        real(5);
        a.Call("vm_test_sum", 2);
        a.Popz(T_V);
        a.PushE(9);  // an argument that is not a real constant ends the run
        a.Conv(T_I, T_V);
        real(6.5);
        a.Call("vm_test_record", 2);
        a.Popz(T_V);
        real(7);
        a.Call("vm_test_sum", 1);  // a result that is kept
        real(8);
        a.Call("vm_test_record", 1);
        a.Popz(T_V);
        VM_SetDebuggerConnected(debug);
        const RValue result = Run(a);
        VM_SetDebuggerConnected(false);
        EXPECT_EQ(result.real, 7.0);
        EXPECT_EQ(g_records, (std::vector<std::string>{"2,1", "3", "6.5,9", "8"}));  // the last argument is pushed first
    }
    // The debug loop sees a pause that a built-in asks for before the next instruction, even
    // inside such a run.
    static size_t s_recordsAtStop;
    static int s_stops;
    s_recordsAtStop = 99, s_stops = 0;
    Function_Add("vm_test_pause", [](RValue&, VXObjectBase*, VXObjectBase*, int, RValue*) {
        VM_StepState().breakRequested = true;
    }, -1);
    m_program.reset();
    g_records.clear();
    BytecodeAssembler a;
    a.PushD(1);
    a.Conv(T_D, T_V);
    a.Call("vm_test_pause", 1);
    a.Popz(T_V);
    a.PushD(2);
    a.Conv(T_D, T_V);
    a.Call("vm_test_record", 1);
    a.Popz(T_V);
    VM_SetDebuggerConnected(true);
    VM_StepState() = VMStepState{};
    Runtime_Debugger().stop = [](const char*, int32_t) {
        ++s_stops;
        s_recordsAtStop = g_records.size();
    };
    Run(a);
    VM_SetDebuggerConnected(false);
    Runtime_Debugger().stop = nullptr;
    VM_StepState() = VMStepState{};
    EXPECT_EQ(s_stops, 1);
    EXPECT_EQ(s_recordsAtStop, 0u);
    EXPECT_EQ(g_records, (std::vector<std::string>{"2"}));
}

// What a built-in sees of its call when the VM calls it, and what it leaves behind.
struct BuiltinCallSeen {
    std::string name;        // g_CurrentBuiltinName
    std::string frame;       // the innermost stack-trace frame's name
    int32_t line;            // and its line
    StackTraceFrame* below;  // the frame under it
    VXObjectBase* self;      // g_CurrentSelf
    double first;            // its first argument
};
std::vector<BuiltinCallSeen> g_callsSeen;
// Records what it sees, then leaves the current self changed (a built-in that ran code for
// another instance and did not put it back).
void F_VmTestSeeCall(RValue&, VXObjectBase*, VXObjectBase* other, int argc, RValue* args) {
    g_callsSeen.push_back({g_CurrentBuiltinName ? g_CurrentBuiltinName : "", g_StackTraceTop ? g_StackTraceTop->name : "",
                           g_StackTraceTop ? g_StackTraceTop->line : 0, g_StackTraceTop ? g_StackTraceTop->previous : nullptr,
                           g_CurrentSelf, argc > 0 ? args[0].real : -1});
    g_CurrentSelf = other;
}
RValue g_leftInArguments;
// Leaves a string in its first argument's slot (the VM releases what its arguments hold after the call).
void F_VmTestLeaveString(RValue&, VXObjectBase*, VXObjectBase*, int, RValue* args) { args[0] = g_leftInArguments; }

// Calls with argument lists of real constants (the VM runs a row of them without going back to
// its loop) each name the built-in and push its frame (line -1) over the caller's, see the
// execution's self, and put the name, the frame and the self back, also when a call throws.
TEST_F(VmTest, BuiltinCallsNameTheBuiltinPushItsFrameAndPutBackSelf) {
    Function_Add("vm_test_see_call", F_VmTestSeeCall, -1);
    Function_Add("vm_test_leave_string", F_VmTestLeaveString, -1);
    auto real = [](BytecodeAssembler& a, double v) {
        a.PushD(v);
        a.Conv(T_D, T_V);
    };
    for (const bool debug : {false, true}) {
        for (const int throwAt : {-1, 1}) {  // the call that throws, -1 for none
            SCOPED_TRACE(std::to_string(debug) + " " + std::to_string(throwAt));
            m_program.reset();
            g_callsSeen.clear();
            BytecodeAssembler a;
            for (int call = 0; call < 4; ++call) {
                for (int arg = call % 3; arg >= 0; --arg) real(a, 10 * call + arg);
                a.Call(call == throwAt ? "vm_test_throw" : "vm_test_see_call", static_cast<uint16_t>(call % 3 + 1));
                a.Popz(T_V);
            }
            real(a, 5);
            a.Ret(T_V);
            StackTraceFrame caller("vm_test_caller");
            g_CurrentBuiltinName = "the caller's";
            VXObjectBase* const selfBefore = g_CurrentSelf;
            VM_SetDebuggerConnected(debug);
            double thrown = -1;
            try {
                EXPECT_EQ(Run(a).real, 5.0);
            } catch (const VXZSCException& e) {
                thrown = e.value.real;
            }
            VM_SetDebuggerConnected(false);
            EXPECT_STREQ(g_CurrentBuiltinName, "the caller's");
            EXPECT_EQ(g_StackTraceTop, &caller);
            EXPECT_EQ(g_CurrentSelf, selfBefore);
            g_CurrentBuiltinName = nullptr;
            EXPECT_EQ(thrown, throwAt < 0 ? -1 : 10);
            const std::vector<double> firsts = throwAt < 0 ? std::vector<double>{0, 10, 20, 30} : std::vector<double>{0};
            ASSERT_EQ(g_callsSeen.size(), firsts.size());
            for (size_t i = 0; i < firsts.size(); ++i) {
                const BuiltinCallSeen& seen = g_callsSeen[i];
                EXPECT_EQ(seen.first, firsts[i]);
                EXPECT_EQ(seen.name, "vm_test_see_call");
                EXPECT_EQ(seen.frame, "vm_test_see_call");
                EXPECT_EQ(seen.line, -1);
                EXPECT_EQ(seen.below, &caller);
                EXPECT_EQ(seen.self, m_self.obj) << "call " << i;
            }
        }
    }
    // What a built-in leaves in an argument's slot is released with the arguments.
    m_program.reset();
    g_leftInArguments = testsupport::Str("left in an argument");
    BytecodeAssembler b;
    for (int call = 0; call < 3; ++call) {
        real(b, 2);
        real(b, 1);
        b.Call("vm_test_leave_string", 2);
        b.Popz(T_V);
    }
    Run(b);
    EXPECT_EQ(g_leftInArguments.str->refCount, 1);
    g_leftInArguments = RValue();
}

TEST_F(VmTest, StackUnderflowAndTheStartOffset) {
    for (int calls : {0, 1}) {
        m_program.reset();
        BytecodeAssembler under;
        if (calls) {
            under.Call("vm_test_sum", 40);  // more arguments than the stack holds
        } else {
            under.Popz(T_V);
            under.Popz(T_V);
            under.Popz(T_V);
        }
        const std::string error = ErrorOf([&] { Run(under); });
        EXPECT_NE(error.find("main at offset 0: stack underflow"), std::string::npos) << error;
    }
    // A call of a built-in after a run of real arguments names the call's own offset.
    m_program.reset();
    BytecodeAssembler pushed;
    pushed.PushD(1);
    pushed.Conv(T_D, T_V);
    pushed.PushD(2);
    pushed.Conv(T_D, T_V);
    pushed.Call("vm_test_sum", 40);
    pushed.Popz(T_V);
    const std::string error = ErrorOf([&] { Run(pushed); });
    EXPECT_NE(error.find("main at offset 32: stack underflow"), std::string::npos) << error;
    // The entry's start offset: execution begins there.
    m_program.reset();
    BytecodeAssembler two;
    two.PushD(1);
    two.Conv(T_D, T_V);
    two.Ret(T_V);
    const uint32_t second = two.Size();
    two.PushD(2);
    two.Conv(T_D, T_V);
    Program().Add("main", two, 0, false, second);
    Program().Install();
    EXPECT_EQ(RunEntry(0).real, 2.0);
}

// Strings on the stack whose slots are dropped without a pop are released all the same: slots
// code leaves under its result at a ret or exit (a raw string and a string value, in a called
// script and at the end of the run), and the arguments of a built-in that throws (dropped by the
// catch's stack reset). Each holds a reference to self.s: run again and again, the string keeps
// the one reference self.s holds (and the caught value's).
TEST_F(VmTest, StringsWhoseSlotsAreDroppedAreReleased) {
    enum Shape { kLeftUnderRet, kLeftUnderExit, kThrownArgument, kNativeThrowArgument };
    struct Case {
        const char* what;
        Shape shape;
        bool called;  // in a script that main calls, else in main itself
        double result;
    };
    const Case cases[] = {
        {"left under a called script's ret", kLeftUnderRet, true, 3},
        {"left under a called script's exit", kLeftUnderExit, true, 0},
        {"left under main's ret", kLeftUnderRet, false, 3},
        {"passed to a built-in that throws", kThrownArgument, false, 3},
        {"passed to a built-in that throws a native exception", kNativeThrowArgument, false, 3},
    };
    for (const Case& c : cases) {
        m_program.reset();
        BytecodeProgram& p = Program();
        BytecodeAssembler a;
        const bool throws = c.shape == kThrownArgument || c.shape == kNativeThrowArgument;
        if (throws) {
            EmitTry(a, [&] {
                a.PushVar(Var::Self("s"));
                a.Call(c.shape == kThrownArgument ? "@@throw@@" : "vm_test_throw", 1);
                a.Popz(T_V);
            });
        } else {
            a.PushVar(Var::Self("s"));
            a.Conv(T_V, T_S);
            a.PushVar(Var::Self("s"));
        }
        if (c.shape == kLeftUnderExit) {
            a.Exit();
        } else {
            a.PushD(3);
            a.Conv(T_D, T_V);
            a.Ret(T_V);
        }
        if (c.called) {
            BytecodeAssembler main;
            main.Call("scr_leaves", 0);
            main.Ret(T_V);
            p.Add("main", main);
            p.AddScript("scr_leaves", a);
        } else {
            p.Add("main", a);
        }
        p.Install();
        RValue* s = m_self.obj->FindOrAddMember(Variable_Find("s"));
        RValue_SetString(s, "held by self.s");
        for (int i = 0; i < 5; ++i) EXPECT_EQ(RunEntry(0).real, c.result) << c.what;
        s = m_self.obj->FindMember(Variable_Find("s"));
        ASSERT_TRUE(s && s->Kind() == KIND_STRING) << c.what;
        EXPECT_EQ(s->str->refCount, throws ? 2 : 1) << c.what;  // the caught value is kept in a global
    }
}

TEST_F(VmTest, RunawayRecursionStopsAtTheDocumentedLimit) {
    BytecodeProgram& p = Program();
    BytecodeAssembler self;
    self.Call("scr_forever", 0);
    self.Popz(T_V);
    BytecodeAssembler main;
    main.Call("scr_forever", 0);
    p.Add("main", main);
    p.AddScript("scr_forever", self);
    p.Install();
    const std::string error = ErrorOf([&] { RunEntry(0); });
    EXPECT_NE(error.find("Recursion limit of 10000"), std::string::npos) << error;
}

// The call refused at the limit gives back the string it was handed: a runaway recursion that
// hands a string down leaves no more behind, once stopped, than one that hands nothing down (each
// stop leaves its exception to the collector).
TEST_F(VmTest, RecursionStoppedAtTheLimitKeepsNothingOfItsArguments) {
    auto growth = [&](bool handsDown) {
        m_program.reset();
        BytecodeProgram& p = Program();
        BytecodeAssembler self, main;
        for (BytecodeAssembler* a : {&self, &main}) {
            if (handsDown) {
                a->PushS(p.String("handed down"));
                a->Conv(T_S, T_V);
            }
            a->Call("scr_forever", handsDown ? 1 : 0);
        }
        self.Popz(T_V);
        p.Add("main", main);
        p.AddScript("scr_forever", self);
        p.Install();
        ErrorOf([&] { RunEntry(0); });
        const int64_t before = MemoryManager::GetBytesInUse();
        for (int i = 0; i < 4; ++i) {
            const std::string error = ErrorOf([&] { RunEntry(0); });
            EXPECT_NE(error.find("Recursion limit of 10000"), std::string::npos) << error;
        }
        return MemoryManager::GetBytesInUse() - before;
    };
    const int64_t plain = growth(false);
    EXPECT_EQ(growth(true), plain);
}

TEST_F(VmTest, CallOfAnUnknownBuiltinOrScript) {
    BytecodeAssembler a;
    a.CallId(99999, 0);
    EXPECT_NE(ErrorOf([&] { Run(a); }).find("attempting to call invalid function with script index 99999"),
              std::string::npos);
    m_program.reset();
    BytecodeAssembler b;
    b.CallId(SCRIPT_ID_BASE + 77, 0);
    EXPECT_NE(ErrorOf([&] { Run(b); }).find("call to non-existent script"), std::string::npos);
}

// ---- branches, tables, listings --------------------------------------------------------------

int g_pumps = 0;

TEST_F(VmTest, EveryFourThousandAndNinetySixthBranchPumpsMessages) {
    g_pumps = 0;
    Runtime_Services().pumpMessages = [] { ++g_pumps; };
    VM_ResetBranchCount();
    // 10,000 branches: a loop of bf (taken at the end) and b.
    BytecodeAssembler a;
    a.PushD(0);
    a.Pop(Var::Local("i"), T_D);
    a.Label("top");
    a.PushVar(Var::Local("i"));
    a.PushD(5000);
    a.Conv(T_D, T_V);
    a.Set(CMP_LT, T_V, T_V);
    a.Branch(OP_BF, "end");
    a.PushVar(Var::Local("i"));
    a.PushD(1);
    a.Conv(T_D, T_V);
    a.Op(OP_ADD, T_V, T_V);
    a.Pop(Var::Local("i"), T_V);
    a.Branch(OP_B, "top");
    a.Label("end");
    Run(a);
    Runtime_Services().pumpMessages = nullptr;
    EXPECT_EQ(VM_BranchCount(), 10001u);
    EXPECT_EQ(g_pumps, 2);
}

// The loop as the compiler emits it: while (i < n) { s += i; i += 1; } with s and n made by
// the given conversions; the prepared table runs its groups as one handler for reals and
// instruction by instruction for other kinds.
BytecodeAssembler CompilerLoop(bool int64Operands, int32_t n = 10) {
    BytecodeAssembler a;
    if (int64Operands) {
        a.PushL(0);
        a.Conv(T_L, T_V);
    } else {
        a.PushE(0);
        a.Conv(T_I, T_V);
    }
    a.Pop(Var::Local("s"), T_V);
    a.PushE(0);
    a.Conv(T_I, T_V);
    a.Pop(Var::Local("i"), T_V);
    if (int64Operands) {
        a.PushL(n);
        a.Conv(T_L, T_V);
    } else {
        a.PushInt(n);
        a.Conv(T_I, T_V);
    }
    a.Pop(Var::Local("n"), T_V);
    a.Label("top");
    a.PushVar(Var::Local("i"));
    a.PushVar(Var::Local("n"));
    a.Set(CMP_LT, T_V, T_V);
    a.Branch(OP_BF, "end");
    a.PushVar(Var::Local("s"));
    a.PushVar(Var::Local("i"));
    a.Op(OP_ADD, T_V, T_V);
    a.Pop(Var::Local("s"), T_V);
    a.PushVar(Var::Local("i"));
    a.PushE(1);
    a.Op(OP_ADD, T_I, T_V);
    a.Pop(Var::Local("i"), T_V);
    a.Branch(OP_B, "top");
    a.Label("end");
    a.PushVar(Var::Local("s"));
    return a;
}

TEST_F(VmTest, CompilerShapedLoopGivesTheSameSumOnEveryPath) {
    for (const bool int64Operands : {false, true}) {
        SCOPED_TRACE(int64Operands);
        m_program.reset();
        const RValue result = Run(CompilerLoop(int64Operands));
        // An int64 plus a real is a real.
        ASSERT_EQ(result.Kind(), KIND_REAL);
        EXPECT_EQ(result.real, 45.0);
    }
}

// Pieces of loops over locals that the prepared table fuses into groups.
void LocalCompare(BytecodeAssembler& a, const char* x, const char* y, uint8_t kind, uint8_t branch, const char* label) {
    a.PushVar(Var::Local(x));
    a.PushVar(Var::Local(y));
    a.Set(kind, T_V, T_V);
    a.Branch(branch, label);
}
void LocalArith(BytecodeAssembler& a, const char* to, const char* x, uint8_t op, const char* y, const char* jump = nullptr) {
    a.PushVar(Var::Local(x));
    a.PushVar(Var::Local(y));
    a.Op(op, T_V, T_V);
    a.Pop(Var::Local(to), T_V);
    if (jump) a.Branch(OP_B, jump);
}
void LocalArithConst(BytecodeAssembler& a, const char* to, const char* x, uint8_t op, int16_t k, const char* jump = nullptr) {
    a.PushVar(Var::Local(x));
    a.PushE(k);
    a.Op(op, T_I, T_V);
    a.Pop(Var::Local(to), T_V);
    if (jump) a.Branch(OP_B, jump);
}
void LocalReal(BytecodeAssembler& a, const char* to, double v) {
    a.PushD(v);
    a.Conv(T_D, T_V);
    a.Pop(Var::Local(to), T_V);
}

// A chain of groups goes on from each group to the one its outcome names, every turn: both ways
// out of a compare, every comparison and branch sense, and more groups than a chain keeps
// decoded at once.
TEST_F(VmTest, LoopsOfFusedGroupsFollowEveryOutcome) {
    // Nested loops: for (i = 0; i < 7; i++) { for (j = i * 0; j < i; j++) s += j; t -= i; },
    // then r = s + t * 100.
    {
        m_program.reset();
        BytecodeAssembler a;
        LocalReal(a, "s", 0);
        LocalReal(a, "t", 0);
        LocalReal(a, "i", 0);
        LocalReal(a, "n", 7);
        a.Label("outer");
        LocalCompare(a, "i", "n", CMP_LT, OP_BF, "end");
        LocalArithConst(a, "j", "i", OP_MUL, 0);
        a.Label("inner");
        LocalCompare(a, "j", "i", CMP_LT, OP_BF, "next");
        LocalArith(a, "s", "s", OP_ADD, "j");
        LocalArithConst(a, "j", "j", OP_ADD, 1, "inner");
        a.Label("next");
        LocalArith(a, "t", "t", OP_SUB, "i");
        LocalArithConst(a, "i", "i", OP_ADD, 1, "outer");
        a.Label("end");
        LocalArithConst(a, "t", "t", OP_MUL, 100);
        LocalArith(a, "r", "s", OP_ADD, "t");
        a.PushVar(Var::Local("r"));
        EXPECT_EQ(Run(a).real, 35.0 - 2100.0);
    }
    // Every comparison with either branch: while (c < 10) { if (i <kind> 3) <leave or stay>; c++; i++; }
    for (uint8_t kind = CMP_LT; kind <= CMP_GT; ++kind) {
        for (const uint8_t branch : {OP_BT, OP_BF}) {
            SCOPED_TRACE(testing::Message() << "kind " << int(kind) << " branch " << int(branch));
            m_program.reset();
            BytecodeAssembler a;
            LocalReal(a, "c", 0);
            LocalReal(a, "i", 0);
            LocalReal(a, "n", 3);
            LocalReal(a, "cap", 10);
            a.Label("top");
            LocalCompare(a, "c", "cap", CMP_LT, OP_BF, "end");
            LocalCompare(a, "i", "n", kind, branch, "end");
            LocalArithConst(a, "c", "c", OP_ADD, 1);
            LocalArithConst(a, "i", "i", OP_ADD, 1, "top");
            a.Label("end");
            a.PushVar(Var::Local("c"));
            int expected = 0;
            for (int i = 0; expected < 10; ++i, ++expected) {
                const bool v = kind == CMP_LT ? i < 3 : kind == CMP_LE ? i <= 3 : kind == CMP_EQ ? i == 3
                             : kind == CMP_NE ? i != 3 : kind == CMP_GE ? i >= 3 : i > 3;
                if (v == (branch == OP_BT)) break;
            }
            EXPECT_EQ(Run(a).real, expected);
        }
    }
    // A loop body of 24 groups: v += 1, v += 2, ... v += 24, ten times.
    {
        m_program.reset();
        BytecodeAssembler a;
        LocalReal(a, "v", 0);
        LocalReal(a, "i", 0);
        LocalReal(a, "n", 10);
        a.Label("top");
        LocalCompare(a, "i", "n", CMP_LT, OP_BF, "end");
        for (int16_t k = 1; k <= 24; ++k) LocalArithConst(a, "v", "v", OP_ADD, k);
        LocalArithConst(a, "i", "i", OP_ADD, 1, "top");
        a.Label("end");
        a.PushVar(Var::Local("v"));
        EXPECT_EQ(Run(a).real, 10.0 * 300.0);
    }
}

// The fast loop runs a loop of fused groups on its own; its branches are counted one by one all
// the same, and the messages are pumped on the same turns as in the debug loop.
TEST_F(VmTest, FusedLoopCountsEveryBranchAndPumpsOnTheSameTurns) {
    for (const bool debug : {false, true}) {
        SCOPED_TRACE(debug);
        m_program.reset();
        g_pumps = 0;
        Runtime_Services().pumpMessages = [] { ++g_pumps; };
        VM_SetDebuggerConnected(debug);
        VM_ResetBranchCount();
        // 5,000 turns of a bf and a b, and the bf that leaves.
        const RValue result = Run(CompilerLoop(false, 5000));
        VM_SetDebuggerConnected(false);
        Runtime_Services().pumpMessages = nullptr;
        ASSERT_EQ(result.Kind(), KIND_REAL);
        EXPECT_EQ(result.real, 5000.0 * 4999.0 / 2);
        EXPECT_EQ(VM_BranchCount(), 10001u);
        EXPECT_EQ(g_pumps, 2);
    }
}

// An idle debugger runs a loop of fused groups chained, but its service still comes round while
// the loop runs: a pause it asks for stops the loop where it is, and the loop goes on to the
// same sum after the stop.
TEST_F(VmTest, IdleDebuggerIsServicedInsideAChainedLoopAndItsPauseStopsIt) {
    static uint64_t s_stoppedAt;
    static int s_services, s_stops;
    s_stoppedAt = 0, s_services = 0, s_stops = 0;
    VM_SetDebuggerConnected(true);
    VM_StepState() = VMStepState{};
    Runtime_Debugger().service = [] {
        if (++s_services == 2) VM_StepState().breakRequested = true;
    };
    Runtime_Debugger().stop = [](const char*, int32_t) {
        ++s_stops;
        s_stoppedAt = VM_BranchCount();
    };
    VM_ResetBranchCount();
    const RValue result = Run(CompilerLoop(false, 100000));  // 200,001 branches
    VM_SetDebuggerConnected(false);
    Runtime_Debugger().service = nullptr;
    Runtime_Debugger().stop = nullptr;
    VM_StepState() = VMStepState{};
    ASSERT_EQ(result.Kind(), KIND_REAL);
    EXPECT_EQ(result.real, 100000.0 * 99999.0 / 2);
    EXPECT_EQ(VM_BranchCount(), 200001u);
    EXPECT_GE(s_services, 9) << "the service comes round every 20,000 branches";
    EXPECT_EQ(s_stops, 1);
    EXPECT_GT(s_stoppedAt, 0u);
    EXPECT_LT(s_stoppedAt, 50000u) << "the pause waited for the loop to end";
}

// Stepping is not idle: a loop of fused groups is stepped line by line, not run chained.
TEST_F(VmTest, SteppingThroughAFusedLoopStopsOnEveryLine) {
    BytecodeProgram& p = Program();
    BytecodeAssembler a = CompilerLoop(false, 50);
    const std::vector<uint8_t> bytes = a.Bytes();
    p.Add("main", a);
    p.Install();
    CCode* code = p.Code(0);
    // Line 1 from the loop's test (its first push), line 2 from its body (the third push), as
    // (offset, text position) pairs.
    std::vector<uint32_t> lines;
    int32_t pushes = 0;
    for (size_t at = 0; at + 4 <= bytes.size();) {
        uint32_t word = 0;
        std::memcpy(&word, &bytes[at], 4);
        if ((word >> 24) == 0xC0) {
            ++pushes;
            if (pushes == 1) lines.insert(lines.end(), {static_cast<uint32_t>(at), 0u});  // i < n: line 1
            if (pushes == 3) lines.insert(lines.end(), {static_cast<uint32_t>(at), 2u});  // s + i: line 2
        }
        at += static_cast<size_t>(VM_InstructionLength(word));
    }
    ASSERT_EQ(lines.size(), 4u);
    VMBuffer table;
    table.code = reinterpret_cast<const uint8_t*>(lines.data());
    table.size = static_cast<int32_t>(lines.size() * 4);
    code->debugEntry = &table;
    code->text = "a\nb\n";
    static int s_stops;
    s_stops = 0;
    VM_SetDebuggerConnected(true);
    VM_StepState() = VMStepState{};
    VM_StepState().mode = 0;
    Runtime_Debugger().stop = [](const char*, int32_t) {
        ++s_stops;
        VM_StepState().mode = 0;  // keep stepping
    };
    RValue result;
    VM_ExecuteCode(code, m_self.obj, m_other.obj, &result, nullptr, 0, nullptr);
    VM_SetDebuggerConnected(false);
    Runtime_Debugger().stop = nullptr;
    VM_StepState() = VMStepState{};
    code->debugEntry = nullptr;
    table.code = nullptr;
    ASSERT_EQ(result.Kind(), KIND_REAL);
    EXPECT_EQ(result.real, 50.0 * 49.0 / 2);
    EXPECT_GE(s_stops, 100) << "two lines a turn, fifty turns";
}

TEST_F(VmTest, BuffersOverTheSameBytesShareTablesUntilTheLastGoes) {
    BytecodeAssembler a;
    a.PushD(3);
    a.Conv(T_D, T_V);
    Program().Add("main", a);
    Program().Install();
    auto first = std::make_unique<CCode>(0);
    auto second = std::make_unique<CCode>(0);
    RValue r1, r2;
    VM_ExecuteCode(first.get(), m_self.obj, m_other.obj, &r1, nullptr, 0, nullptr);
    VM_ExecuteCode(second.get(), m_self.obj, m_other.obj, &r2, nullptr, 0, nullptr);
    EXPECT_EQ(first->bytecode->prepared, second->bytecode->prepared);
    first.reset();
    RValue r3;
    VM_ExecuteCode(second.get(), m_self.obj, m_other.obj, &r3, nullptr, 0, nullptr);
    EXPECT_EQ(r3.real, 3.0);
}

TEST_F(VmTest, ListingGivesBackTheInstructionsInItsColumns) {
    BytecodeAssembler a;
    a.PushI(5);
    a.PushD(1.5);
    a.Conv(T_D, T_V);
    a.Op(OP_ADD, T_V, T_I);
    a.Set(CMP_LT, T_V, T_V);
    a.Branch(OP_BF, "end");
    a.Break(BRK_CHKINDEX);
    a.CallId(99999, 2);
    a.PushB(true);
    a.PushL(-3);
    a.PushE(-2);
    a.PushVar(Var{"", SEL_SELF, false, false, false, Variable_FindOrAdd("vx")});
    a.Label("end");
    a.Ret(T_V);
    a.Emit(0x01);
    const std::vector<uint8_t> bytes = a.Bytes();
    const std::string listing = VM_ListCode(bytes.data(), static_cast<int32_t>(bytes.size()));
    std::vector<std::string> lines;
    for (size_t at = 0, next; at < listing.size(); at = next + 1) {
        next = listing.find('\n', at);
        lines.push_back(listing.substr(at, next - at));
    }
    // The column counter starts at 11 after the 22-character "[address] offset : " prefix:
    // bytes pad to counter 36, mnemonic and suffixes to counter 46.
    struct Expected {
        const char* bytes;
        const char* mnemonic;
        const char* operand;
    };
    const Expected expected[] = {
        {"05000f84", "push.i.e", "5"},
        {"000000c0000000000000f83f", "push.d", "1.500000"},
        {"00005007", "conv.d.v", ""},
        {"", "add.v.i", ""},
        {"", "set.v.v", ""},
        {"", "bf", "0x0000004c"},
        {"ffff0fff", "chkindex", ""},
        {"", "call.i", "99999"},
        {"", "push.b", "true"},
        {"", "push.l", "-3"},
        {"", "pushv.e", "-2"},
        {"", "push.v", "$vx$"},
        {"", "ret.v", ""},
        {"", "unknown", ""},
    };
    ASSERT_EQ(lines.size(), sizeof expected / sizeof expected[0]) << listing;
    for (size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(lines[i]);
        const std::string& line = lines[i];
        const size_t prefix = 22;
        ASSERT_GT(line.size(), prefix);
        const std::string rest = line.substr(prefix);
        const size_t byteChars = rest.find(' ');
        // Counter 11 + byte characters, padded to 36.
        const size_t mnemonicAt = byteChars + (36 - 11 > byteChars ? 36 - 11 - byteChars : 0);
        EXPECT_EQ(rest.substr(mnemonicAt, std::strlen(expected[i].mnemonic)), expected[i].mnemonic);
        if (*expected[i].bytes) {
            EXPECT_EQ(rest.substr(0, byteChars), expected[i].bytes);
        }
        if (*expected[i].operand) {
            const std::string operand = line.substr(line.size() - std::strlen(expected[i].operand));
            EXPECT_EQ(operand, expected[i].operand);
        }
    }
}

TEST_F(VmTest, LineTablesMapOffsetsThroughPositionsAndLineDirectives) {
    // Positions are code points: "é" is one.
    const char* text = "a = 1;\n #line f.gml 10\nb = \xC3\xA9;\nc = 3;";
    struct Case {
        uint32_t position;
        int32_t line;
    };
    const Case cases[] = {{0, 1}, {5, 1}, {6, 10}, {7, 10}, {23, 11}, {28, 11}, {29, 12}, {33, 12}, {36, -1}, {40, -1}};
    for (const Case& c : cases) EXPECT_EQ(VM_SourceLineAt(text, c.position), c.line) << c.position;
    std::string file;
    EXPECT_EQ(VM_SourceLineAt(text, 25, &file), 11);
    EXPECT_EQ(file, "f.gml");
    // A directive at the first character of a line is not one.
    EXPECT_EQ(VM_SourceLineAt("x\n#line 50\ny", 11), 3);
    EXPECT_EQ(VM_LineTextAt(text, 24), "b = \xC3\xA9;");
    EXPECT_EQ(VM_LineTextAt(text, 31), "c = 3;");  // the last line ends with the text
    const uint32_t words[] = {8, 0, 16, 24, 32, 29};
    VMBuffer table;
    table.code = reinterpret_cast<const uint8_t*>(words);
    table.size = sizeof words;
    EXPECT_EQ(VM_FindLineEntry(&table, 4), -1);  // the first entry lies beyond
    EXPECT_EQ(VM_FindLineEntry(&table, 8), 0);
    EXPECT_EQ(VM_FindLineEntry(&table, 20), 1);
    EXPECT_EQ(VM_FindLineEntry(&table, 100), 2);
    table.code = nullptr;
    // The cache is keyed by address: emptied, a new text at the same address gets its own lines.
    char buffer[32] = "one\ntwo\nthree";
    EXPECT_EQ(VM_SourceLineAt(buffer, 9), 3);
    std::strcpy(buffer, "only one line");
    VM_ClearLineCache();
    EXPECT_EQ(VM_SourceLineAt(buffer, 9), 1);
}


// A script call publishes the callee's argument count and array for its run only: after the
// return the caller reads its own count and arguments again (a caller of one argument calls a
// script that declares three).
TEST_F(VmTest, ACallersArgumentCountAndArgumentsComeBackAfterTheCall) {
    BytecodeProgram& p = Program();
    const Var count = Var::On(SEL_BUILTIN, "argument_count");
    BytecodeAssembler three;
    three.PushVar(count);
    three.Pop(Var::Global("inside"), T_V);
    BytecodeAssembler main;
    main.PushVar(count);
    main.Pop(Var::Global("before"), T_V);
    main.PushD(7);
    main.Conv(T_D, T_V);
    main.Call("scr_three", 1);
    main.Popz(T_V);
    main.PushVar(count);
    main.Pop(Var::Global("after"), T_V);
    main.PushVar(Argument(0));
    main.Pop(Var::Global("arg0_after"), T_V);
    p.Add("main", main);
    p.AddScript("scr_three", three, 3);
    p.Install();

    std::vector<RValue> args = {RValue(10.0)};
    VM_ExecuteCode(p.Code(0), m_self.obj, m_other.obj, nullptr, nullptr, 1, args.data());
    EXPECT_EQ(Global("before")->real, 1.0);
    EXPECT_EQ(Global("inside")->real, 3.0);
    EXPECT_EQ(Global("after")->real, 1.0);
    EXPECT_EQ(Global("arg0_after")->real, 10.0);
}


// Selector -8 reads a local of that name first and self's variable when there is no such local;
// its stores go to self.
TEST_F(VmTest, TheLocalThenSelfSelectorPrefersALocal) {
    constexpr int16_t kLocalThenSelf = -8;
    BytecodeAssembler a;
    a.PushD(5);
    a.Pop(Var::Local("both"), T_D);
    a.PushVar(Var::On(kLocalThenSelf, "both"));
    a.Pop(Var::Global("r_both"), T_V);
    a.PushVar(Var::On(kLocalThenSelf, "only_self"));
    a.Pop(Var::Global("r_only_self"), T_V);
    a.PushD(3);
    a.Pop(Var::On(kLocalThenSelf, "stored"), T_D);
    Program().Add("main", a);
    Program().Install();
    *m_self.obj->FindOrAddMember(Variable_FindOrAdd("both")) = 7.0;
    *m_self.obj->FindOrAddMember(Variable_FindOrAdd("only_self")) = 9.0;
    std::vector<RValue> args;
    RunEntry(0, args);
    EXPECT_EQ(Global("r_both")->real, 5.0);
    EXPECT_EQ(Global("r_only_self")->real, 9.0);
    const RValue* stored = m_self.obj->FindMember(Variable_Find("stored"));
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->real, 3.0);
}


// A with over an object takes its own instances, then those waiting for activation, then those
// whose object changed, each once and only of that object; three targets or more run from the
// last found to the first.
TEST_F(VmTest, WithOverAnObjectTakesItsPendingInstancesOnce) {
    RValue a = NewStruct(), b = NewStruct(), c = NewStruct(), d = NewStruct();
    m_world.byObject[5] = {a.obj};
    m_world.pending[PendingList::Activation] = {{b.obj, 5}, {a.obj, 5}};
    m_world.pending[PendingList::ObjectChanged] = {{c.obj, 5}, {d.obj, 6}};
    BytecodeAssembler w;
    w.PushInt(5);
    EmitWithNotingSelf(w);
    Run(w);
    EXPECT_EQ(g_selves, (std::vector<VXObjectBase*>{c.obj, b.obj, a.obj}));
}


// The swap form of dup: the top d slots are set aside, the e slots below them move up to the
// top, and the set-aside slots go under them. Pushed 1, 2, 3 (3 on top), then popped top first.
TEST_F(VmTest, DupSwapMovesTheNextSlotsAboveTheTopOnes) {
    struct Case {
        uint8_t type;
        uint16_t top, next;
        std::vector<double> popped;
    } cases[] = {
        {T_I, 1, 2, {2, 1, 3}},
        {T_V, 2, 1, {1, 3, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.type));
        m_program.reset();
        BytecodeAssembler a;
        for (int32_t v = 1; v <= 3; ++v) {
            a.PushInt(v);
            if (c.type == T_V) a.Conv(T_I, T_V);
        }
        a.DupSwap(c.type, c.top, c.next);
        for (const char* name : {"r0", "r1", "r2"}) a.Pop(Var::Global(name), c.type);
        Run(a);
        EXPECT_EQ((std::vector<double>{Global("r0")->real, Global("r1")->real, Global("r2")->real}), c.popped);
    }
}


// A method bound to nothing, called as a value, runs on the self value pushed under it: a struct
// is self, a number is looked up as an instance id (or object index), anything else keeps the
// caller's self. So for a bytecode script and for a built-in.
TEST_F(VmTest, AnUnboundMethodRunsOnTheSelfValuePushedUnderIt) {
    BytecodeProgram& p = Program();
    BytecodeAssembler body;  // records self
    body.Call("vm_test_self", 0);
    body.Popz(T_V);
    BytecodeAssembler main;
    main.PushVar(Var::Global("self_value"));
    main.PushVar(Var::Global("callee"));
    main.CallValue(0);
    main.Popz(T_V);
    p.Add("main", main);
    p.AddScript("scr_body", body);
    p.Install();
    RValue target = NewStruct(), instance = NewStruct(), undefined;
    RValue_SetUndefined(&undefined);
    m_world.byObject[3] = {instance.obj};
    m_world.byId[100005] = instance.obj;
    int32_t builtin = -1;
    ASSERT_TRUE(Function_Find("vm_test_self", &builtin));
    struct Case {
        const char* what;
        RValue selfValue;
        VXObjectBase* expected;
    };
    const Case cases[] = {
        {"a struct", target, target.obj},
        {"an instance id", RValue(100005.0), instance.obj},
        {"undefined", undefined, m_self.obj},
    };
    for (int32_t function : {p.ScriptId("scr_body"), builtin}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (function == builtin ? " (built-in)" : " (script)"));
            RValue method;
            ASSERT_TRUE(Method_CreateForFunctionIndex(&method, function, nullptr));
            *Global("callee") = method;
            *Global("self_value") = c.selfValue;
            g_selves.clear();
            RunEntry(0);
            EXPECT_EQ(g_selves, (std::vector<VXObjectBase*>{c.expected}));
        }
    }
}


// A method's captured scope is the parent scope of its locals: argument-scope reads one level
// out find slot 0 of that scope, slot 1 of what it holds, and the argument slot of that; without
// a captured scope the chain ends and the read stops with the slot and the depth.
TEST_F(VmTest, ArgumentScopeReadsReachTheMethodsCapturedScope) {
    BytecodeProgram& p = Program();
    BytecodeAssembler inner;
    inner.PushVar(Var{"", SEL_ARGSCOPE, false, false, false, (1 << 8) | 2});
    inner.Pop(Var::Global("outer_argument"), T_V);
    BytecodeAssembler main;
    main.Call("@@This@@", 0);
    main.PushVar(Var::Global("callee"));
    main.CallValue(0);
    main.Popz(T_V);
    p.Add("main", main);
    p.AddScript("scr_inner", inner);
    p.Install();
    RValue scope = NewStruct(), holder = NewStruct(), arguments = NewStruct();
    *arguments.obj->FindOrAddMember(2) = 42.0;
    *holder.obj->FindOrAddMember(1) = arguments;
    *scope.obj->FindOrAddMember(0) = holder;
    RValue method;
    ASSERT_TRUE(Method_CreateForFunctionIndex(&method, p.ScriptId("scr_inner"), nullptr));
    *Global("callee") = method;
    const int32_t contexts = ContextStack_Count();
    EXPECT_EQ(ErrorOf([&] { RunEntry(0); }), "Unable to find any instance for argument scope '2 / 1'");
    EXPECT_EQ(ContextStack_Count(), contexts);  // the read's context entry went with the error
    static_cast<CScriptRef*>(method.obj)->capturedScope = scope;
    RunEntry(0);
    EXPECT_EQ(Global("outer_argument")->real, 42.0);
}


// A store through a stack-top reference: a number names the instances written (an instance id,
// or every instance of an object), a struct is written itself.
TEST_F(VmTest, StoresThroughAStackTopReferenceReachWhatItNames) {
    RValue first = NewStruct(), second = NewStruct(), byId = NewStruct(), plain = NewStruct();
    m_world.byObject[3] = {first.obj, second.obj};
    m_world.byId[100005] = byId.obj;
    struct Case {
        const char* what;
        RValue target;
        std::vector<VXObjectBase*> written;
    };
    const Case cases[] = {
        {"an instance id", RValue(100005.0), {byId.obj}},
        {"an object index", RValue(3.0), {first.obj, second.obj}},
        {"a struct", plain, {plain.obj}},
    };
    double value = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_program.reset();
        value += 1;
        BytecodeAssembler a;
        a.PushD(value);
        a.Conv(T_D, T_V);
        a.PushVar(Var::Global("target"));
        a.Pop(Var::On(SEL_STACKTOP, "hp"), T_V);
        Program().Add("main", a);
        Program().Install();
        *Global("target") = c.target;
        RunEntry(0);
        for (VXObjectBase* o : c.written) {
            const RValue* hp = o->FindMember(Variable_Find("hp"));
            ASSERT_NE(hp, nullptr);
            EXPECT_EQ(hp->real, value);
        }
    }
}


RValue g_propertyWritten;
void F_VmTestPropertyGet(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue*) { result = 31.0; }
void F_VmTestPropertySet(RValue&, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    if (argc > 0) g_propertyWritten = args[0];
}

// target[key] = value on a struct whose member of that name is a property goes through the
// property's setter and keeps the property; a plain member is written as it is.
TEST_F(VmTest, KeyedStoresOnAStructUseAPropertysSetter) {
    BytecodeProgram& p = Program();
    BytecodeAssembler a;
    for (const char* key : {"level", "plain"}) {
        a.PushD(11);
        a.Conv(T_D, T_V);
        a.PushS(p.String(key));
        a.Conv(T_S, T_V);
        a.PushVar(Var::Global("target"));
        a.Pop(Var::On(SEL_KEYED, "unused"), T_V);
    }
    p.Add("main", a);
    p.Install();
    RValue target = NewStruct();
    RValue* level = target.obj->LookupForWrite(Variable_FindOrAdd("level"));
    level->obj = Property_Create(nullptr, F_VmTestPropertyGet, F_VmTestPropertySet);
    level->kind = KIND_OBJECT;
    VXObjectBase* const property = level->obj;
    *Global("target") = target;
    RValue_SetUndefined(&g_propertyWritten);
    RunEntry(0);
    EXPECT_EQ(g_propertyWritten.real, 11.0);
    const RValue* kept = target.obj->FindMember(Variable_Find("level"));
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->AsObject(), property);
    const RValue* plain = target.obj->FindMember(Variable_Find("plain"));
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->real, 11.0);
    RValue_SetUndefined(&g_propertyWritten);
}

}  // namespace
