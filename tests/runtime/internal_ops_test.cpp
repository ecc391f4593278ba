// Internal operators and constructors: their registration, `new` (including that it leaves
// a shared constructor method bound as it was), literals, typeof, instanceof, the
// unhandled-exception handler, throw outside bytecode, and the test-harness names.
#include "runtime/internal_ops.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "runtime/array.h"
#include "runtime/call.h"
#include "runtime/code.h"
#include "runtime/console.h"
#include "runtime/error.h"
#include "runtime/frame.h"
#include "runtime/function_table.h"
#include "runtime/gc.h"
#include "runtime/globals.h"
#include "runtime/memory_manager.h"
#include "runtime/method.h"
#include "runtime/object.h"
#include "runtime/protocol.h"
#include "runtime/script.h"
#include "runtime/shared_string.h"
#include "runtime/variables.h"
#include "support/values.h"

using testsupport::Str;
using testsupport::Obj;
using testsupport::OfKind;

namespace {

RValue NewStruct() {
    RValue v;
    JS_NewObject(&v);
    return v;
}
// The lookup uses Variable_Find, so asking for a name does not register it. An unknown name gives
// a negative id and comes back as null, as does a null object, so tests can assert on absence
// without creating what they look for.
const RValue* Member(VXObjectBase* object, const char* name) {
    const int32_t id = Variable_Find(name);
    return id >= 0 && object ? object->FindMember(id) : nullptr;
}

// Turns a thrown VXZSCException into its message so that a test can compare plain strings. When f
// returns normally the marker text comes back instead, and the comparison then fails with a
// readable value. An exception of another type is not caught here and reaches the test framework.
std::string ErrorText(const std::function<void()>& f) {
    try {
        f();
    } catch (const VXZSCException& e) {
        return e.Message();
    }
    return "<no error>";
}

// ---- Compiled constructors ------------------------------------------------------------------

struct Construction {
    VXObjectBase* self;
    VXObjectBase* other;
    std::vector<double> args;
};
// A namespace-level list, because Script_Vec has the fixed signature of a compiled script and has
// nowhere else to report to. SetUp empties it, so each test counts only its own constructions.
std::vector<Construction> g_constructed;

// Records its run and stores its first argument as member "x"; a negative argument fails.
void Script_Vec(VXObjectBase* self, VXObjectBase* other, RValue&, int argc, RValue** args) {
    Construction c{self, other, {}};
    for (int i = 0; i < argc; ++i) c.args.push_back(static_cast<double>(*args[i]));
    // The record is added before the sign check, so a construction that fails still appears in the
    // list.
    g_constructed.push_back(c);
    // The error leaves the function, so for an argument of -1 the member "x" is not written.
    if (argc > 0 && static_cast<double>(*args[0]) < 0) Runtime_ReportError("Vec :: negative");
    if (argc > 0 && self) *self->GetMemberRef(Variable_FindOrAdd("x")) = *args[0];
}
void Script_Plain(VXObjectBase*, VXObjectBase*, RValue&, int, RValue**) {}

// The names must equal the strings that SetUp writes into the file image, since a script record
// carries only its name and Prepare has to find the function from it. The entry count is passed to
// Code_SetCompiledTable as a literal 2, so a new entry needs that number changed as well.
CompiledScriptEntry g_compiled[] = {
    {"zsc_Script_Vec", reinterpret_cast<void*>(&Script_Vec), nullptr},
    {"zsc_Script_plain", reinterpret_cast<void*>(&Script_Plain), nullptr},
};

// Appends one 32-bit word in the machine's own byte order. The old size is taken before the resize
// and the data pointer after it, because growing the vector may move its bytes. The copy goes
// through memcpy since the offset need not be a multiple of four.
void PutWord(std::vector<uint8_t>& bytes, uint32_t w) {
    const size_t at = bytes.size();
    bytes.resize(at + 4);
    std::memcpy(bytes.data() + at, &w, 4);
}

// Gives each test a small runtime of its own: a function table, variable tables, two loaded
// scripts, and new global, self and other structs. The process-wide pointers it replaces are saved
// first and put back in TearDown, so tests do not see each other's handler, console or global
// object.
class InternalOps : public ::testing::Test {
protected:
    void SetUp() override {
        // The saves come before any step that can fail. A failed ASSERT below ends SetUp and skips
        // the test body, but TearDown still runs and needs valid values to restore.
        m_savedGlobal = g_GlobalObject;
        m_savedHandler = *Exception_UnhandledHandler();
        m_savedDebugConsole = g_DebugConsole;
        m_savedSelf = g_CurrentSelf;
        g_constructed.clear();

        Function_Clear();
        Function_Add("placeholder", nullptr, 0);  // the internal functions need not start at 0
        // The index of the first internal function. The order test adds its own position to this,
        // so it checks relative places and not absolute ones.
        m_first = Function_GetCount();
        JS_RegisterInternalFunctions();
        Variable_InitTables(0, 0);
        Code_SetCompiledTable(g_compiled, 2);

        // Scripts: 0 Vec (constructor), 1 plain.
        m_image.assign(16, 0);
        // With the 16 leading bytes the layout works out as follows: the first name sits at 16 and
        // takes 15 bytes with its terminator, the second sits at 31 and takes 17, the two records
        // start at 48 and 56, and the image ends at 64.
        const uint32_t vecName = AddString("zsc_Script_Vec");
        const uint32_t plainName = AddString("zsc_Script_plain");
        const uint32_t vec = static_cast<uint32_t>(m_image.size());
        PutWord(m_image, vecName);
        // A record is a name offset followed by a script number. The top bit of the second word
        // marks a constructor: Vec has it, plain does not, and that difference is why `new`
        // accepts the one and refuses the other.
        PutWord(m_image, 0u | 0x80000000u);
        const uint32_t plain = static_cast<uint32_t>(m_image.size());
        PutWord(m_image, plainName);
        PutWord(m_image, 1u);
        // The payload is a count followed by that many record offsets into the image, here 2, 48
        // and 56. The order of the offsets decides the script index.
        PutWord(m_payload, 2);
        PutWord(m_payload, vec);
        PutWord(m_payload, plain);
        // The data pointer is taken only after the last append, since a later one could move the
        // bytes. The image is set before Script_Load because the payload holds nothing but offsets
        // into it.
        Script_SetFileImage(m_image.data(), static_cast<int64_t>(m_image.size()));
        Script_Init();
        ASSERT_TRUE(Script_Load(m_payload.data(), static_cast<int64_t>(m_payload.size())));
        // Each record binds its compiled function (Script_Prepare would also touch the shared
        // method prototype, which other tests check).
        for (int32_t i = 0; i < Script_GetCount(); ++i) ASSERT_TRUE(Script_GetByIndex(i)->Prepare());

        // The fixture's own values refer to these structs for the length of a test, while
        // g_GlobalObject is only a bare pointer. As the global struct is new each time, no test
        // starts with a member "Vec" left by another.
        m_global = NewStruct();
        g_GlobalObject = m_global.obj;
        m_self = NewStruct();
        m_other = NewStruct();
    }
    void TearDown() override {
        *Exception_UnhandledHandler() = m_savedHandler;
        g_DebugConsole = m_savedDebugConsole;
        g_CurrentSelf = m_savedSelf;
        g_GlobalObject = m_savedGlobal;
        // A throw that a test provoked may leave the pending state set, and a following test would
        // then start with an exception in flight.
        g_ExceptionPending = false;
        RValue_SetUndefined(&g_PendingException);
        Script_Free();
        // The image bytes belong to the fixture and die with it, so the runtime is detached from
        // them here, after the scripts that were loaded from them are freed.
        Script_SetFileImage(nullptr, 0);
        Code_SetCompiledTable(nullptr, 0);
        Function_Clear();
        Variable_FreeTables();
    }

    // Appends the text with its terminating zero and returns its offset from the start of the
    // image, which is the form in which records refer to names.
    uint32_t AddString(const char* text) {
        const uint32_t at = static_cast<uint32_t>(m_image.size());
        m_image.insert(m_image.end(), text, text + std::strlen(text) + 1);
        return at;
    }

    // Calls an internal function by name through the function table, as compiled code does.
    RValue Call(const char* name, std::vector<RValue> args = {}, VXObjectBase* self = nullptr,
                VXObjectBase* other = nullptr) {
        // The arguments arrive by value and the built-in gets pointers into that copy, so whatever
        // it writes to them does not reach the caller's values. A null self or other is replaced
        // by the fixture's struct, which means a test cannot pass null for either through this
        // helper.
        int32_t index = -1;
        EXPECT_TRUE(Function_Find(name, &index)) << name;
        std::vector<RValue*> pointers;
        for (RValue& a : args) pointers.push_back(&a);
        RValue result;
        Builtin_CallByIndex(self ? self : m_self.obj, other ? other : m_other.obj, result,
                            static_cast<int>(args.size()), index, pointers.data());
        return result;
    }

    // Creates a method for Script_Vec bound to the global object and stores it there under the
    // script's short name, the place where `new` by script id looks first. The returned pointer is
    // the same method that the member refers to.
    CScriptRef* VecMethodInGlobal() {
        RValue method;
        Method_CreateFromFunction(&method, Script_Vec, g_GlobalObject);
        *g_GlobalObject->GetMemberRef(Variable_FindOrAdd("Vec")) = method;
        return static_cast<CScriptRef*>(method.obj);
    }

    VXObjectBase* m_savedGlobal = nullptr;
    RValue m_savedHandler;
    tagIConsole* m_savedDebugConsole = nullptr;
    VXObjectBase* m_savedSelf = nullptr;
    int32_t m_first = 0;
    std::vector<uint8_t> m_image;
    std::vector<uint8_t> m_payload;
    RValue m_global, m_self, m_other;
};

// A script id is the base plus the script's position in the payload. The bare index 3.0 is refused
// by `new` further down, so the two forms are not interchangeable there.
constexpr int32_t kVecId = SCRIPT_ID_BASE + 0;
constexpr int32_t kPlainId = SCRIPT_ID_BASE + 1;

TEST_F(InternalOps, RegisteredInTheirFixedOrder) {
    struct Entry {
        const char* name;
        int32_t arguments;
    };
    const Entry expected[] = {
        {"@@NewZSCObject@@", 0}, {"@@NewZSCArray@@", 0}, {"@@This@@", 0},        {"@@Global@@", 0},
        {"@@try_hook@@", 2},     {"@@try_unhook@@", 0},  {"@@throw@@", 1},       {"@@finish_catch@@", 0},
        {"@@finish_finally@@", 0}, {"$PRINT", 1},        {"$FAIL", 1},           {"$ERROR", 1},
        {"ERROR", 1},            {"testFailed", 1},      {"@@typeof@@", 1},      {"@@new@@", 1},
        {"@@delete@@", 1},       {"exception_unhandled_handler", 1},             {"@@instanceof@@", 2},
        {"@@Null@@", 0},         {"@@NullObject@@", 0},  {"@@Other@@", 0},       {"@@GetInstance@@", 1},
        {"@@GlobalScope@@", 0},  {"@@NewObject@@", 0},   {"@@NewProperty@@", 0}, {"@@CopyStatic@@", 1},
    };
    const int32_t n = static_cast<int32_t>(sizeof expected / sizeof expected[0]);
    // Checking the total first keeps the loop inside the table and also catches a function
    // appended without being listed above. The expected argument counts are the registered ones
    // and do not limit a call: the first entry is registered with 0 and is called with two
    // arguments in the next test.
    ASSERT_EQ(Function_GetCount(), m_first + n);
    for (int32_t i = 0; i < n; ++i) {
        const BuiltinFunctionEntry* entry = Function_EntryAt(m_first + i);
        ASSERT_NE(entry, nullptr);
        EXPECT_STREQ(entry->Name(), expected[i].name) << i;
        EXPECT_EQ(entry->argumentCount, expected[i].arguments) << expected[i].name;
        EXPECT_NE(entry->function, nullptr) << expected[i].name;
    }
}

TEST_F(InternalOps, NewByScriptIdUsesTheGlobalNamedLikeTheScriptAndLeavesItBoundAsItWas) {
    CScriptRef* method = VecMethodInGlobal();

    // The first argument selects the script and the rest go on to the constructor, so Script_Vec
    // sees one argument, 5.0, and not two.
    RValue first = Call("@@NewZSCObject@@", {RValue(kVecId), RValue(5.0)});
    RValue second = Call("@@NewZSCObject@@", {RValue(kVecId), RValue(6.0)});
    ASSERT_EQ(first.Kind(), KIND_OBJECT);
    ASSERT_EQ(second.Kind(), KIND_OBJECT);
    ASSERT_NE(first.obj, second.obj);
    ASSERT_EQ(g_constructed.size(), 2u);
    EXPECT_EQ(g_constructed[0].self, first.obj);
    EXPECT_EQ(g_constructed[1].self, second.obj);
    EXPECT_EQ(g_constructed[0].other, m_self.obj);  // other is the caller's self
    EXPECT_EQ(g_constructed[0].args, std::vector<double>{5.0});
    EXPECT_EQ(static_cast<double>(*Member(first.obj, "x")), 5.0);
    EXPECT_EQ(static_cast<double>(*Member(second.obj, "x")), 6.0);
    EXPECT_EQ(first.obj->prototype, method->staticObject);
    // The script's whole name, as is_instanceof compares it.
    EXPECT_STREQ(first.obj->className, "zsc_Script_Vec");
    EXPECT_STREQ(method->staticObject->className, "zsc_Script_Vec");

    // The method is still bound to the global object: a later plain call runs there.
    EXPECT_EQ(method->boundSelf.AsObject(), g_GlobalObject);
    RValue callee = Obj(method);
    RValue argument(1.0);
    RValue* args[1] = {&argument};
    RValue ignored;
    // The call passes m_self as self, yet the constructor runs on the global object, because the
    // method's own binding takes precedence. Had `new` left its object bound, this record would
    // show that object.
    Method_CallValue(m_self.obj, m_self.obj, ignored, 1, callee, args);
    EXPECT_EQ(g_constructed.back().self, g_GlobalObject);

    // Also when the constructor fails.
    EXPECT_EQ(ErrorText([&] { Call("@@NewZSCObject@@", {RValue(kVecId), RValue(-1.0)}); }), "Vec :: negative");
    EXPECT_EQ(method->boundSelf.AsObject(), g_GlobalObject);
}

TEST_F(InternalOps, NewByScriptIdWithoutAGlobalMakesTheMethodAndKeepsIt) {
    // Makes sure the case really starts without the global. Member does not add the name, so the
    // check leaves the state as it was.
    ASSERT_EQ(Member(g_GlobalObject, "Vec"), nullptr);
    RValue made = Call("@@NewZSCObject@@", {RValue(kVecId), RValue(2.0)});
    ASSERT_EQ(g_constructed.size(), 1u);
    EXPECT_EQ(g_constructed[0].self, made.obj);
    const RValue* stored = Member(g_GlobalObject, "Vec");
    ASSERT_NE(stored, nullptr);
    ASSERT_NE(stored->AsObject(), nullptr);
    VXObjectBase* method = stored->obj;
    EXPECT_EQ(method->objectKind, OBJECT_KIND_METHOD);
    EXPECT_EQ(static_cast<CScriptRef*>(method)->boundSelf.AsObject(), nullptr);  // unbound again

    Call("@@NewZSCObject@@", {RValue(kVecId), RValue(3.0)});
    // The same pointer shows that the second construction used the stored method and did not
    // replace it with another. The new object differs from the first, which is still held by
    // `made`, so its address cannot have been reused.
    EXPECT_EQ(Member(g_GlobalObject, "Vec")->obj, method);
    EXPECT_NE(g_constructed.back().self, made.obj);
}

TEST_F(InternalOps, ConstructionErrors) {
    // The last parameter decides whether the function may be used with `new`; the end of this test
    // passes true for an otherwise equal function and gets an object. The unary plus turns the
    // lambda into a plain function pointer.
    RValue notConstructible = Obj(JS_NewNativeFunction(+[](RValue&, VXObjectBase*, VXObjectBase*, int, RValue*) {}, 0,
                                                       false));
    struct Case {
        const char* function;
        std::vector<RValue> args;
        const char* message;  // the error text, or a part of it for errors carried by an error object
        bool exact;
    };
    const Case cases[] = {
        {"@@NewZSCObject@@", {RValue(kPlainId)}, "target function for 'new' must be a constructor", true},
        {"@@NewZSCObject@@", {RValue(3.0)}, "Trying to construct something that isn't a function", true},
        {"@@NewZSCObject@@", {NewStruct()}, "Trying to construct something that isn't a function", true},
        {"@@NewZSCObject@@", {}, "Trying to find a constructor which does not exist", false},
        {"@@new@@", {RValue(1.0)}, "Trying to construct something which isn't an object", true},
        {"@@new@@", {NewStruct()}, "Trying to construct something that isn't a function", true},
        {"@@new@@", {notConstructible}, "Trying to construct something that does not have a constructor", true},
        {"@@new@@", {OfKind(KIND_UNSET)}, "Trying to find a constructor which does not exist", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        const std::string text = ErrorText([&] { Call(c.function, c.args); });
        if (c.exact) {
            EXPECT_EQ(text, c.message);
        } else {
            // Searching backwards from position 0 can only match at the start, so this is a prefix
            // test. Errors carried by an error object arrive wrapped in that text, which is why
            // the message is looked for inside it.
            EXPECT_EQ(text.rfind("Unable to find a handler for exception ", 0), 0u) << text;
            EXPECT_NE(text.find(c.message), std::string::npos) << text;
        }
    }
    EXPECT_TRUE(g_constructed.empty());

    // A constructible native function makes a plain object.
    RValue made = Call("@@new@@", {Obj(JS_NewNativeFunction(+[](RValue&, VXObjectBase*, VXObjectBase*, int, RValue*) {},
                                                           0, true))});
    ASSERT_NE(made.AsObject(), nullptr);
    EXPECT_EQ(made.obj->prototype, JS_GetObjectPrototype());
}

TEST_F(InternalOps, ArrayLiteralKeepsOrderAndHasNoOwner) {
    RValue owner = NewStruct();
    // With a current self in place, an array that took its owner from it would show up in the
    // owner check below. The value must also be unchanged after the call.
    g_CurrentSelf = owner.obj;
    RValue array = Call("@@NewZSCArray@@", {RValue(1.0), Str("b"), RValue(true)});
    EXPECT_EQ(g_CurrentSelf, owner.obj);
    ASSERT_EQ(array.Kind(), KIND_ARRAY);
    ASSERT_EQ(array.arr->Length(), 3);
    EXPECT_EQ(array.arr->At(0)->real, 1.0);
    EXPECT_STREQ(array.arr->At(1)->AsCString(), "b");
    EXPECT_EQ(array.arr->At(2)->Kind(), KIND_BOOL);
    EXPECT_EQ(array.arr->owner, nullptr);

    RValue empty = Call("@@NewZSCArray@@");
    ASSERT_EQ(empty.Kind(), KIND_ARRAY);
    EXPECT_EQ(empty.arr->Length(), 0);
}

TEST_F(InternalOps, StructLiteralMembersHaveAllAttributes) {
    // Arguments are read as name and value pairs. Five of them give a = 1, b = "two", and a name c
    // that has no partner.
    RValue s = Call("@@NewObject@@", {Str("a"), RValue(1.0), Str("b"), Str("two"), Str("c")});
    ASSERT_NE(s.AsObject(), nullptr);
    const RValue* a = Member(s.obj, "a");
    const RValue* b = Member(s.obj, "b");
    const RValue* c = Member(s.obj, "c");
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(a->real, 1.0);
    EXPECT_STREQ(b->AsCString(), "two");
    EXPECT_EQ(c->Kind(), KIND_UNDEFINED);  // a last name without a value
    for (const RValue* cell : {a, b, c}) EXPECT_EQ(cell->flags, ATTR_ENUMERABLE | ATTR_CONFIGURABLE | ATTR_WRITABLE);
}

TEST_F(InternalOps, TypeofNamesEveryKind) {
    RValue method;
    Method_CreateFromFunction(&method, Script_Plain, nullptr);
    RValue array;
    Array_Create(&array, 1);
    RValue ptr;
    // Any non-null address serves here, as only the kind of the value matters for the answer.
    RValue_SetPointer(&ptr, this);
    RValue i32;
    i32.i32 = 1;
    i32.kind = KIND_INT32;
    struct Case {
        RValue value;
        const char* name;
    };
    const Case cases[] = {
        {RValue(1.5), "number"},           {i32, "number"},
        {RValue(int64_t{7}), "number"},    {OfKind(KIND_REF), "number"},
        {Str("s"), "string"},              {OfKind(KIND_UNDEFINED), "undefined"},
        {OfKind(KIND_UNSET), "undefined"}, {method, "function"},
        {NewStruct(), "object"},           {Obj(nullptr), "object"},
        {OfKind(KIND_NULL), "object"},     {RValue(true), "boolean"},
        {array, "[[unknown]]"},            {ptr, "[[unknown]]"},
        {OfKind(KIND_VEC3), "[[unknown]]"}, {OfKind(KIND_ITERATOR), "[[unknown]]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RValue type = Call("@@typeof@@", {c.value});
        EXPECT_STREQ(type.AsCString(), c.name);
    }
}

TEST_F(InternalOps, InstanceofAnswersAndErrors) {
    // A function whose prototype object is in the child's chain.
    auto* function = new CScriptRef(0, KIND_UNSET);
    function->slots = static_cast<RValue*>(MM_Alloc(sizeof(RValue)));
    function->slots[0].kind = KIND_UNSET;
    function->slotCapacity = function->slotCount = 1;
    RValue proto = NewStruct();
    RValue middle = NewStruct();
    RValue child = NewStruct();
    // The chain is child, middle, proto. A hit for child takes two steps and a hit for middle
    // takes one, so both the direct and the inherited case are covered.
    middle.obj->prototype = proto.obj;
    child.obj->prototype = middle.obj;
    auto* withoutPrototype = new CScriptRef(0, KIND_UNSET);

    // No prototype object yet: the hook cannot answer.
    EXPECT_EQ(ErrorText([&] { Call("@@instanceof@@", {Obj(function), child}); }),
              "Left-hand side of instanceof is not an object");
    function->slots[0] = proto;

    struct Answer {
        RValue left;
        bool expected;
    };
    for (const Answer& a : {Answer{child, true}, Answer{middle, true}, Answer{NewStruct(), false},
                            Answer{RValue(3.0), false}}) {
        // The function, written on the right in source, is the first argument and the tested value
        // is the second. A number on the left answers false and is no error.
        RValue r = Call("@@instanceof@@", {Obj(function), a.left});
        EXPECT_EQ(r.Kind(), KIND_BOOL);
        EXPECT_EQ(r.real != 0.0, a.expected);
    }
    // A null object on the right is answered with false, unlike the number 1.0 below, which is an
    // error.
    RValue nullRight = Call("@@instanceof@@", {Obj(nullptr), child});
    EXPECT_EQ(nullRight.Kind(), KIND_BOOL);
    EXPECT_EQ(nullRight.real, 0.0);

    struct Failure {
        RValue right;
        RValue left;
        const char* message;
    };
    const Failure failures[] = {
        {RValue(1.0), child, "Trying to look for instances of something which isn't an object"},
        {NewStruct(), child, "Trying to find instances of something which isn't a function (2)"},
        {Obj(withoutPrototype), child, "Left-hand side of instanceof is not an object"},
    };
    for (const Failure& f : failures) {
        EXPECT_EQ(ErrorText([&] { Call("@@instanceof@@", {f.right, f.left}); }), f.message);
    }
    // Missing sides are reference errors, thrown as error objects.
    for (const auto& [args, message] :
         {std::pair{std::vector<RValue>{Obj(function), OfKind(KIND_UNSET)}, "lhs of instanceof does not exist"},
          std::pair{std::vector<RValue>{OfKind(KIND_UNSET), child}, "rhs of instanceof does not exist"}}) {
        const std::string text = ErrorText([&] { Call("@@instanceof@@", args); });
        EXPECT_NE(text.find(message), std::string::npos) << text;
    }
}

TEST_F(InternalOps, UnhandledHandlerReturnsThePreviousOneAndRefusesNonCallables) {
    RValue_SetUndefined(Exception_UnhandledHandler());
    RValue first;
    Method_CreateFromFunction(&first, Script_Plain, nullptr);
    RValue previous = Call("exception_unhandled_handler", {first});
    EXPECT_EQ(previous.Kind(), KIND_UNDEFINED);
    EXPECT_EQ(Exception_UnhandledHandler()->AsObject(), first.obj);

    // A script id becomes a method for that script.
    previous = Call("exception_unhandled_handler", {RValue(kPlainId)});
    EXPECT_EQ(previous.AsObject(), first.obj);
    VXObjectBase* made = Exception_UnhandledHandler()->AsObject();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->objectKind, OBJECT_KIND_METHOD);

    EXPECT_EQ(ErrorText([&] { Call("exception_unhandled_handler", {Str("handler")}); }),
              "argument needs to be callable");
    EXPECT_EQ(ErrorText([&] { Call("exception_unhandled_handler", {NewStruct()}); }), "argument needs to be callable");
    // A number that names no script gets its own message, different from the one for values that
    // are not callable at all.
    EXPECT_EQ(ErrorText([&] { Call("exception_unhandled_handler", {RValue(99999.0)}); }),
              "attempting to call invalid function with script index 99999");
    EXPECT_EQ(Exception_UnhandledHandler()->AsObject(), made);  // refused values change nothing

    previous = Call("exception_unhandled_handler", {OfKind(KIND_UNDEFINED)});
    EXPECT_EQ(previous.AsObject(), made);
    EXPECT_EQ(Exception_UnhandledHandler()->Kind(), KIND_UNDEFINED);
}

TEST_F(InternalOps, UnhandledHandlerPinsOnlyWhatNobodyElseHolds) {
    // A separate root container makes it possible to ask directly whether an object is pinned,
    // without entries from the rest of the program.
    GCObjectContainer* savedRoots = GCRoots_Get();
    auto* roots = new GCObjectContainer();
    GCRoots_SetContainer(roots);
    RValue_SetUndefined(Exception_UnhandledHandler());
    auto pinned = [roots](const RValue& v) { return roots->objects->Find(v.obj) != nullptr; };

    RValue fresh;
    Method_CreateFromFunction(&fresh, Script_Plain, nullptr);
    Call("exception_unhandled_handler", {fresh});
    EXPECT_TRUE(pinned(fresh));

    // The method made for a script number is cached and pinned by its cache: replacing it as
    // the handler must not unpin it.
    Call("exception_unhandled_handler", {RValue(kPlainId)});
    RValue cached = *Exception_UnhandledHandler();
    // The handler had pinned this method itself, so replacing it takes the pin away again. The
    // cached method was pinned already, and that pin is not the handler's to remove.
    EXPECT_FALSE(pinned(fresh));
    EXPECT_TRUE(pinned(cached));
    Call("exception_unhandled_handler", {OfKind(KIND_UNDEFINED)});
    EXPECT_TRUE(pinned(cached));

    Function_Clear();  // drops the method cache and its pins while the container is still ours
    // The saved container goes back before the temporary one is deleted, so the runtime never
    // points at freed roots.
    GCRoots_SetContainer(savedRoots);
    delete roots;
}

TEST_F(InternalOps, ThrowWithoutAVMLeavesNativelyOrReportsNoHandler) {
    // A runtime-error struct is thrown on as itself.
    RValue exception;
    Exception_Create(&exception, "boom", "long boom", "script", 3, nullptr, 0);
    try {
        Call("@@throw@@", {exception});
        ADD_FAILURE() << "no exception";
    } catch (const VXZSCException& e) {
        // Comparing the object pointer shows that the struct itself travels in the exception, not
        // a copy or a text made from it.
        EXPECT_EQ(e.value.AsObject(), exception.obj);
    }
    EXPECT_FALSE(g_ExceptionPending);

    EXPECT_EQ(ErrorText([&] { Call("@@throw@@", {RValue(42.0)}); }), "Unable to find a handler for exception 42\n");
    // The percent signs must come out unchanged, which shows that the value's text is not used as
    // a format string.
    EXPECT_EQ(ErrorText([&] { Call("@@throw@@", {Str("%s%d")}); }), "Unable to find a handler for exception %s%d\n");
    EXPECT_FALSE(g_ExceptionPending);
    EXPECT_EQ(g_PendingException.Kind(), KIND_UNDEFINED);

    // A struct with a call stack names it on a second line.
    RValue withStack = NewStruct();
    withStack.obj->PutString("callstack", "at frame", 0);
    const std::string text = ErrorText([&] { Call("@@throw@@", {withStack}); });
    EXPECT_EQ(text.rfind("Unable to find a handler for exception ", 0), 0u);
    // The tail is ten characters long: a newline, the eight of "at frame" and a closing newline.
    EXPECT_EQ(text.substr(text.size() - 10), "\nat frame\n");
}

// Try records live on bytecode frames (the VM tests run them); outside any, a try block has
// nowhere to go and a throw leaves at once, from a finally as well.
TEST_F(InternalOps, OutsideBytecodeNoTryRecordCatchesAThrow) {
    Call("@@try_hook@@", {RValue(40.0), RValue(-1.0)});
    EXPECT_EQ(ErrorText([&] { Call("@@throw@@", {RValue(9.0)}); }), "Unable to find a handler for exception 9\n");
    EXPECT_FALSE(g_ExceptionPending);
    Call("@@try_unhook@@");

    // Sets by hand the state a finally block finds when an exception is on its way through it.
    // Ending the block must then throw the value 8 on and clear the flag.
    g_PendingException = RValue(8.0);
    g_ExceptionPending = true;
    EXPECT_EQ(ErrorText([&] { Call("@@finish_finally@@"); }), "Unable to find a handler for exception 8\n");
    EXPECT_FALSE(g_ExceptionPending);
}

TEST_F(InternalOps, PrintWritesTextAndFailReportsItWithoutFormatting) {
    TErrStreamConsole console;
    g_DebugConsole = &console;
    Call("$PRINT", {Str("50%s done")});
    Call("$PRINT", {RValue(3.0)});
    // Both prints land in one string with nothing between them, so the built-in adds neither a
    // newline nor a separator.
    EXPECT_STREQ(console.Text(), "50%s done3");
    for (const char* name : {"$FAIL", "$ERROR", "ERROR", "testFailed"}) {
        EXPECT_EQ(ErrorText([&] { Call(name, {Str("check %d failed")}); }), "check %d failed") << name;
    }
}

TEST_F(InternalOps, ContextValuesAndDelete) {
    RValue self = Call("@@This@@");
    RValue other = Call("@@Other@@");
    RValue global = Call("@@Global@@");
    RValue scope = Call("@@GlobalScope@@");
    RValue null = Call("@@Null@@");
    RValue nullObject = Call("@@NullObject@@");
    EXPECT_EQ(self.AsObject(), m_self.obj);
    EXPECT_EQ(other.AsObject(), m_other.obj);
    EXPECT_EQ(global.AsObject(), g_GlobalObject);
    EXPECT_EQ(scope.AsObject(), g_GlobalObject);
    EXPECT_EQ(null.Kind(), KIND_NULL);
    // The two nulls differ in kind: one is KIND_NULL, the other an object value whose pointer is
    // null.
    EXPECT_EQ(nullObject.Kind(), KIND_OBJECT);
    EXPECT_EQ(nullObject.obj, nullptr);

    // delete leaves the caller's value alone (the built-in sees a copy) and answers undefined.
    RValue text = Str("kept");
    RValue deleted = Call("@@delete@@", {text});
    EXPECT_EQ(deleted.Kind(), KIND_UNDEFINED);
    EXPECT_STREQ(text.AsCString(), "kept");
}

TEST_F(InternalOps, PropertyHoldsGetterAndSetter) {
    RValue getter, setter;
    Method_CreateFromFunction(&getter, Script_Plain, nullptr);
    Method_CreateFromFunction(&setter, Script_Vec, nullptr);
    // The setter is passed first and the getter second, but the slots hold them the other way
    // round, getter in 0 and setter in 1. Swapping either order would exchange reads and writes.
    RValue property = Call("@@NewProperty@@", {setter, getter});
    VXObjectBase* accessor = property.AsObject();
    ASSERT_NE(accessor, nullptr);
    EXPECT_EQ(accessor->objectKind, OBJECT_KIND_ACCESSOR);
    ASSERT_GE(accessor->slotCapacity, 2u);
    EXPECT_EQ(accessor->slots[0].Kind(), KIND_ACCESSOR);
    EXPECT_EQ(accessor->slots[0].obj, getter.obj);
    EXPECT_EQ(accessor->slots[1].Kind(), KIND_ACCESSOR);
    EXPECT_EQ(accessor->slots[1].obj, setter.obj);

    // A getter-only property: the setter slot stays empty.
    RValue getterOnly = Call("@@NewProperty@@", {OfKind(KIND_UNDEFINED), getter});
    EXPECT_EQ(getterOnly.obj->slots[1].Kind(), KIND_UNDEFINED);
}

TEST_F(InternalOps, CopyStaticChainsTheScriptStaticsAndNeverMakesALoop) {
    RValue holder = NewStruct();
    RValue object = NewStruct();
    // The statics are attached behind the prototype, not to the object itself: the chain becomes
    // object, holder, statics.
    object.obj->prototype = holder.obj;
    Call("@@CopyStatic@@", {RValue(kVecId)}, object.obj);
    VXObjectBase* statics = Script_GetStaticObject(Script_GetByIndex(0));
    EXPECT_EQ(holder.obj->prototype, statics);

    // A script index works too; an object whose prototype is the static object itself is left.
    RValue own = NewStruct();
    // Here the link would have to run from the static object to itself, and a member lookup along
    // such a chain would not end. The prototype it had before must therefore stay.
    own.obj->prototype = statics;
    VXObjectBase* before = statics->prototype;
    Call("@@CopyStatic@@", {RValue(0.0)}, own.obj);
    EXPECT_EQ(statics->prototype, before);
    Call("@@CopyStatic@@", {RValue(SCRIPT_ID_BASE + 50)}, object.obj);  // no such script
    EXPECT_EQ(holder.obj->prototype, statics);
}

}  // namespace
