// What the script API adds for the input library's code: function statics, constructors whose
// statics (methods and shared references) every struct they make sees, and calls of functions
// held in globals, an unset one raising an error the script can catch.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "runtime/code.h"
#include "runtime/compiled_table.h"
#include "runtime/function_table.h"
#include "runtime/internal_ops.h"
#include "runtime/object.h"
#include "runtime/script.h"
#include "runtime/variables.h"
#include "runtime/zsc.h"

using namespace zsc;

ZSC_DEFINE_VARIABLE(v_st_count, "st_count");
ZSC_DEFINE_VARIABLE(v_st_made, "st_made");
ZSC_DEFINE_VARIABLE(v_st_global, "__global");
ZSC_DEFINE_VARIABLE(v_st_bump, "st_bump");
ZSC_DEFINE_VARIABLE(v_st_hits, "st_hits");
ZSC_DEFINE_GLOBAL(g_st_missing, "st_missing_function");
ZSC_DEFINE_GLOBAL(g_st_counter, "st_counter");

namespace {
int g_sharedMade = 0;
}

// function st_counter() { static count = 0; count += 1; return count; }
ZSC_SCRIPT(st_counter) {
    ZSC_STATIC(v_st_count, 0);
    statics(v_st_count) += RValue(1);
    result = statics(v_st_count).get();
}

// The shared struct the constructor's static refers to, made once.
ZSC_SCRIPT(st_make_shared) {
    ++g_sharedMade;
    result = NewStruct({{v_st_made, true}});
}

// function st_bump() { st_hits += 1; return st_hits; } as a static method of st_thing.
ZSC_SCRIPT(st_bump) {
    self(v_st_hits) += RValue(1);
    result = self(v_st_hits).get();
}

// function st_thing() constructor { static __global = st_make_shared(); static st_bump = function...; st_hits = 0; }
ZSC_CONSTRUCTOR(st_thing) {
    ZSC_STATIC(v_st_global, script(zsc_Script_st_make_shared));
    ZSC_STATIC(v_st_bump, method(zsc_Script_st_bump, false));
    self(v_st_hits) = 0;
}

// try { st_missing_function(1); } catch (e) { return e.message; }
ZSC_SCRIPT(st_call_missing) {
    Try([&] { result = callGlobal(g_st_missing, 1); },
        [&](const RValue& e) { result = str(e.AsObject() ? "caught" : "caught a non-struct"); });
}

// Calls st_counter through the global its global script binds.
ZSC_SCRIPT(st_call_bound) { result = callGlobal(g_st_counter); }

namespace {

// A game-data image with the SCPT payload of this test's scripts.
struct ScriptImage {
    std::vector<uint8_t> bytes = std::vector<uint8_t>(16, 0);
    std::vector<uint8_t> payload;
    uint32_t Put(const void* data, size_t n) {
        const uint32_t at = static_cast<uint32_t>(bytes.size());
        bytes.insert(bytes.end(), static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + n);
        return at;
    }
    void Build(const std::vector<std::pair<const char*, uint32_t>>& scripts) {
        std::vector<uint32_t> entries;
        for (const auto& [name, code] : scripts) {
            const uint32_t nameAt = Put(name, std::strlen(name) + 1);
            const uint32_t words[2] = {nameAt, code};
            entries.push_back(Put(words, sizeof words));
        }
        const uint32_t count = static_cast<uint32_t>(entries.size());
        payload.resize(4 * (count + 1));
        std::memcpy(payload.data(), &count, 4);
        std::memcpy(payload.data() + 4, entries.data(), 4 * count);
    }
};

const char* const kCode[] = {"zsc_Script_st_counter", "zsc_Script_st_make_shared", "zsc_Script_st_bump",
                             "zsc_Script_st_thing", "zsc_Script_st_call_missing", "zsc_Script_st_call_bound"};

class ScriptStatics : public ::testing::Test {
protected:
    void SetUp() override { Load(); }
    void TearDown() override {
        Unload();
        g_GlobalObject = m_savedGlobal;
        Function_Clear();
        Variable_FreeTables();
    }
    // One loaded game: the code table, the scripts (st_thing a constructor), bound records.
    void Load() {
        Function_Clear();
        JS_RegisterInternalFunctions();
        Variable_InitTables(0, 0);
        VariableRecord** records = Compiled_VariableRecords();
        Variable_BindCompiledGlobals(records, Compiled_GlobalVariableCount(), 0);
        Variable_BindCompiledRest(records, Compiled_GlobalVariableCount(), 0);
        std::vector<std::string> missing;
        CompiledScriptEntry* table = Compiled_BuildCodeTable(kCode, 6, &missing);
        ASSERT_TRUE(missing.empty());
        Code_SetCompiledTable(table, 6);
        Compiled_BindFunctionRecords(table, 6);
        m_image = ScriptImage{};
        m_image.Build({{"st_counter", 0}, {"st_make_shared", 1}, {"st_bump", 2}, {"st_thing", 3u | 0x80000000u},
                       {"st_call_missing", 4}, {"st_call_bound", 5}});
        Script_SetFileImage(m_image.bytes.data(), static_cast<int64_t>(m_image.bytes.size()));
        Script_Init();
        ASSERT_TRUE(Script_Load(m_image.payload.data(), static_cast<int64_t>(m_image.payload.size())));
        ASSERT_TRUE(Script_Prepare(nullptr, 0));
        if (!m_savedGlobal) m_savedGlobal = g_GlobalObject;
        Variable_Global_CreateObject(1);
    }
    void Unload() {
        Script_Free();
        Script_SetFileImage(nullptr, 0);
        Code_ClearTable();
        Code_SetCompiledTable(nullptr, 0);
    }
    RValue Call(ScriptFunction f, VXObjectBase* self = nullptr, std::vector<RValue> args = {}) {
        std::vector<RValue*> pointers;
        for (RValue& a : args) pointers.push_back(&a);
        RValue result;
        result.kind = KIND_UNDEFINED;
        if (!self) self = g_GlobalObject;
        f(self, self, result, static_cast<int>(args.size()), pointers.data());
        return result;
    }
    RValue New() {
        RValue ctor;
        Method_CreateFromFunction(&ctor, zsc_Script_st_thing, nullptr);
        StackTraceFrame trace("test");
        const Frame frame(trace, g_GlobalObject, g_GlobalObject);
        return frame.construct(ctor);
    }
    ScriptImage m_image;
    VXObjectBase* m_savedGlobal = nullptr;
};

TEST_F(ScriptStatics, StaticKeepsItsValueBetweenCallsAndStartsAgainInTheNextGame) {
    EXPECT_EQ(static_cast<double>(Call(zsc_Script_st_counter)), 1);
    EXPECT_EQ(static_cast<double>(Call(zsc_Script_st_counter)), 2);
    // The static lives in the function's static struct, as static_get shows it.
    VXObjectBase* statics = Script_GetStaticObject(Script_FindByFunction(reinterpret_cast<void*>(&zsc_Script_st_counter)));
    ASSERT_NE(statics, nullptr);
    RValue seen;
    Variable_GetValue(statics, v_st_count.id, ARRAY_INDEX_NONE, &seen);
    EXPECT_EQ(static_cast<double>(seen), 2);
    Unload();
    Load();
    EXPECT_EQ(static_cast<double>(Call(zsc_Script_st_counter)), 1);
}

TEST_F(ScriptStatics, ConstructorStaticsAreSharedByEveryStructItMakes) {
    g_sharedMade = 0;
    const RValue a = New(), b = New();
    ASSERT_NE(a.AsObject(), nullptr);
    ASSERT_NE(b.AsObject(), nullptr);
    EXPECT_EQ(g_sharedMade, 1);
    StackTraceFrame trace("test");
    const Frame frame(trace, g_GlobalObject, g_GlobalObject);
    // One shared struct, seen through either.
    EXPECT_EQ(frame.on(a, v_st_global).get().AsObject(), frame.on(b, v_st_global).get().AsObject());
    EXPECT_TRUE(truth(frame.on(frame.on(a, v_st_global).get(), v_st_made)));
    // The static method runs with the struct it is called on as self.
    EXPECT_EQ(static_cast<double>(frame.callMember(a, v_st_bump)), 1);
    EXPECT_EQ(static_cast<double>(frame.callMember(a, v_st_bump)), 2);
    EXPECT_EQ(static_cast<double>(frame.callMember(b, v_st_bump)), 1);
    // The static is not a member of the struct itself.
    EXPECT_EQ(a.AsObject()->FindMember(v_st_bump.id), nullptr);
}

TEST_F(ScriptStatics, CallingAnUnsetGlobalRaisesACatchableError) {
    EXPECT_EQ(std::string(Call(zsc_Script_st_call_missing).AsCStringOrEmpty()), "caught");
    try {
        StackTraceFrame trace("test");
        const Frame frame(trace, g_GlobalObject, g_GlobalObject);
        frame.callGlobal(g_st_missing, 1);
        ADD_FAILURE() << "no error";
    } catch (const VXZSCException& e) {
        EXPECT_EQ(std::string(e.Message()), "global variable name 'st_missing_function' index (" +
                                                std::to_string(g_st_missing.id) + ") not set before reading it.");
    }
    // A global holding a method is called.
    RValue counter;
    Method_CreateFromFunction(&counter, zsc_Script_st_counter, nullptr);
    *g_GlobalObject->GetMemberRef(g_st_counter.id) = counter;
    EXPECT_EQ(static_cast<double>(Call(zsc_Script_st_call_bound)), 1);
}

}  // namespace
