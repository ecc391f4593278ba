// The bytecode machine against its peers, in the same run:
// - a loop over locals as the compiler emits it (while (i < n) { s += i; i += 1; }, 10^6 turns)
//   against the same loop in Lua 5.4 (target: at most 2.5x Lua's time);
//   The same loop in the debug loop with a connected, idle debugger (target: at most 2x the
//   fast loop);
// - `call.i` of a built-in with two reals (each call with its two pushes and the popz of its
//   result, 1000 per execution) against Builtin_CallByIndex from compiled code with the same
//   two arguments (target: at most 1.5x).
#include <benchmark/benchmark.h>

#include <lua5.4/lauxlib.h>
#include <lua5.4/lua.h>
#include <lua5.4/lualib.h>

#include <memory>
#include <string>

#include <sys/socket.h>
#include <unistd.h>

#include "host/debugger.h"
#include "host/debugger_protocol.h"
#include "platform/tcp_listener.h"
#include "runtime/call.h"
#include "runtime/code.h"
#include "runtime/function_table.h"
#include "runtime/globals.h"
#include "runtime/variables.h"
#include "runtime/vm.h"
#include "tools/gamedata/bytecode_assembler.h"

namespace {

using namespace gamedata;

__attribute__((noinline)) void F_BenchAdd(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue* args) {
    result = args[0].real + args[1].real;
}

// A code object over assembled bytes (the bytes outlive it).
struct BenchCode {
    std::vector<uint8_t> bytes;
    std::unique_ptr<CCode> code;
    explicit BenchCode(const BytecodeAssembler& a) {
        Variable_InitTables(0, 0);
        bytes = a.Resolve([](const std::string& name) { return Variable_FindOrAdd(name.c_str()); },
                          [](const std::string& name) {
                              int32_t id = -1;
                              return Function_Find(name.c_str(), &id) ? id : -1;
                          });
        code = std::make_unique<CCode>(0);
        code->bytecode = new VMBuffer();
        code->bytecode->code = bytes.data();
        code->bytecode->size = static_cast<int32_t>(bytes.size());
        code->name = "bench";
    }
};

void Setup() {
    Function_Clear();
    Function_Add("bench_add", F_BenchAdd, 2);
}

constexpr double kTurns = 1000000;

// while (i < n) { s += i; i += 1; } over locals, leaving s on the stack.
BytecodeAssembler LocalsLoop() {
    BytecodeAssembler a;
    // s = 0; i = 0; n = 1000000
    a.PushE(0);
    a.Conv(T_I, T_V);
    a.Pop(Var::Local("s"), T_V);
    a.PushE(0);
    a.Conv(T_I, T_V);
    a.Pop(Var::Local("i"), T_V);
    a.PushInt(static_cast<int32_t>(kTurns));
    a.Conv(T_I, T_V);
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

void RunLocalsLoop(benchmark::State& state) {
    BenchCode code(LocalsLoop());
    for (auto _ : state) {
        RValue result;
        VM_ExecuteCode(code.code.get(), nullptr, nullptr, &result, nullptr, 0, nullptr);
        if (result.real != kTurns * (kTurns - 1) / 2) state.SkipWithError("wrong sum");
        benchmark::DoNotOptimize(result.real);
    }
    Variable_FreeTables();
    Function_Clear();
}

void BM_VmLocalsLoop(benchmark::State& state) {
    Setup();
    RunLocalsLoop(state);
}
BENCHMARK(BM_VmLocalsLoop)->Unit(benchmark::kMillisecond);

// The same loop in the debug loop: a debugger is connected over loopback and idle (not
// stepping, no breakpoints). Target: at most 2x the fast loop.
void BM_VmLocalsLoopDebuggerIdle(benchmark::State& state) {
    Setup();
    Debug_InstallHooks();
    if (!Debug_OpenServer(0, false)) {
        state.SkipWithError("no debug server");
        return;
    }
    const int fd = Tcp_ConnectLoopback(Debug_ServerPort());
    const uint32_t login[3] = {DEBUG_LOGIN_REQUEST_1, DEBUG_LOGIN_REQUEST_2, 16};
    if (fd < 0 || send(fd, login, sizeof login, MSG_NOSIGNAL) != sizeof login) {
        state.SkipWithError("no client");
        return;
    }
    for (int i = 0; i < 500 && !Debug_IsConnected(); ++i) {
        Debug_Tick();
        usleep(1000);
    }
    if (!Debug_IsConnected()) state.SkipWithError("the client did not log in");
    else RunLocalsLoop(state);
    close(fd);
    Debug_CloseServer();
}
BENCHMARK(BM_VmLocalsLoopDebuggerIdle)->Unit(benchmark::kMillisecond);

void BM_LuaLocalsLoop(benchmark::State& state) {
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    const char* source =
        "return function() local s, i, n = 0, 0, 1000000 while i < n do s = s + i i = i + 1 end return s end";
    luaL_dostring(L, source);
    const int function = luaL_ref(L, LUA_REGISTRYINDEX);
    for (auto _ : state) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, function);
        lua_call(L, 0, 1);
        const double s = lua_tonumber(L, -1);
        lua_pop(L, 1);
        if (s != kTurns * (kTurns - 1) / 2) state.SkipWithError("wrong sum");
        benchmark::DoNotOptimize(s);
    }
    lua_close(L);
}
BENCHMARK(BM_LuaLocalsLoop)->Unit(benchmark::kMillisecond);

constexpr int kCalls = 1000;

void BM_VmCallBuiltin(benchmark::State& state) {
    Setup();
    BytecodeAssembler a;
    for (int i = 0; i < kCalls; ++i) {
        a.PushD(2.0);
        a.Conv(T_D, T_V);
        a.PushD(1.5);
        a.Conv(T_D, T_V);
        a.Call("bench_add", 2);
        a.Popz(T_V);
    }
    BenchCode code(a);
    for (auto _ : state) VM_ExecuteCode(code.code.get(), nullptr, nullptr, nullptr, nullptr, 0, nullptr);
    state.SetItemsProcessed(state.iterations() * kCalls);
    Variable_FreeTables();
    Function_Clear();
}
BENCHMARK(BM_VmCallBuiltin);

void BM_CompiledCallBuiltin(benchmark::State& state) {
    Setup();
    int32_t index = -1;
    Function_Find("bench_add", &index);
    RValue result;
    for (auto _ : state) {
        for (int i = 0; i < kCalls; ++i) {
            RValue a(1.5), b(2.0);
            RValue* args[2] = {&a, &b};
            Builtin_CallByIndex(nullptr, nullptr, result, 2, index, args);
            benchmark::DoNotOptimize(result.real);
        }
    }
    state.SetItemsProcessed(state.iterations() * kCalls);
    Function_Clear();
}
BENCHMARK(BM_CompiledCallBuiltin);

}  // namespace

BENCHMARK_MAIN();
