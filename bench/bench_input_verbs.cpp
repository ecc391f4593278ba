// The input library's verb checks as game code calls them: through the method value held by the
// script's global name, in the runner started on the stand-in game (4 players, the game's 14
// verbs). The peer is a compiled script of the same call shape that only reads one struct member
// (the held flag of a verb state). Then the library's whole tick, without chords and with 4 chords
// on each of the 4 players, in the same run.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "input/input_harness.h"
#include "runtime/call.h"
#include "runtime/compiled.h"
#include "runtime/globals.h"
#include "runtime/zsc.h"

namespace {

ZSC_DEFINE_VARIABLE(b_held, "held");

RValue s_peerState;

// The peer: a script that answers one member of a verb state.
void ReadHeld(VXObjectBase* self, VXObjectBase* other, RValue& result, int argc, RValue** argv) {
    StackTraceFrame trace("bench_read_held");
    zsc::ScriptFrame f(trace, self, other, result, argc, argv);
    f.result = f.on(s_peerState, b_held).get();
}

// The chords a benchmark needs made: any, none, or four on each player. Chords once made stay for
// the life of the runner, and the shuffled repetitions run the benchmarks in any order: a tick
// without chords after one with them gets a runner started again.
enum class Chords { Any, None, Four };

void MakeFourChords(inputtest::InputHarness& h) {
    const char* pairs[4][3] = {{"jump_attack", "jump", "attack"},
                               {"up_jump", "up", "jump"},
                               {"menu_use", "menu", "use"},
                               {"left_right", "left", "right"}};
    for (const auto& p : pairs)
        h.CallScript("input_chord_create", {zsc::str(p[0]), RValue(4), zsc::str(p[1]), zsc::str(p[2])});
}

inputtest::InputHarness* StartHarness() {
    auto* made = new inputtest::InputHarness();
    made->Step(2);
    // Every player ticks: player 0 on the keyboard, the others as ghosts.
    const RValue players = made->Field("__players");
    for (int p = 0; p < 4; ++p) {
        const RValue player = made->CallBuiltin("array_get", {players, RValue(p)});
        made->CallBuiltin("variable_struct_set", {player, zsc::str("__profile_name"), zsc::str("keyboard_and_mouse")});
        if (p > 0) made->CallBuiltin("variable_struct_set", {player, zsc::str("__ghost"), RValue(true)});
    }
    made->KeyDown(90);  // "jump" held
    made->Step(40);
    const RValue first = made->CallBuiltin("array_get", {players, RValue(0)});
    s_peerState = made->Member(made->Member(first, "__verb_state_dict"), "jump");
    made->CallBuiltin("variable_global_set", {zsc::str("bench_peer_state"), s_peerState});
    return made;
}

bool HasChords(inputtest::InputHarness& h) {
    return static_cast<double>(h.CallBuiltin("array_length", {h.Field("__chord_verb_array")})) > 0;
}

inputtest::InputHarness& Harness(Chords chords = Chords::Any) {
    static inputtest::InputHarness* h = nullptr;
    if (h && chords == Chords::None && HasChords(*h)) {
        s_peerState = RValue();
        delete h;
        h = nullptr;
    }
    if (!h) h = StartHarness();
    if (chords == Chords::Four && !HasChords(*h)) MakeFourChords(*h);
    return *h;
}

// Calls `callee` with the arguments as game code calls a function value.
void CallLoop(benchmark::State& state, const RValue& callee, std::vector<RValue> args) {
    std::vector<RValue*> pointers;
    for (RValue& a : args) pointers.push_back(&a);
    RValue result;
    for (auto _ : state) {
        Method_CallValue(g_GlobalObject, g_GlobalObject, result, static_cast<int>(pointers.size()), callee,
                         pointers.data());
        benchmark::DoNotOptimize(result.real);
    }
    state.SetItemsProcessed(state.iterations());
}

RValue GlobalValue(const char* name) {
    return Harness().Global(name);
}

void BM_Peer_ReadOneMember(benchmark::State& state) {
    Harness();
    RValue peer;
    Method_CreateFromFunction(&peer, ReadHeld, nullptr);
    CallLoop(state, peer, {zsc::str("jump")});
}
BENCHMARK(BM_Peer_ReadOneMember);

void BM_InputCheck(benchmark::State& state) {
    CallLoop(state, GlobalValue("input_check"), {zsc::str("jump")});
}
BENCHMARK(BM_InputCheck);

void BM_InputCheckPressed_AllVerbs(benchmark::State& state) {
    CallLoop(state, GlobalValue("input_check_pressed"), {RValue(-3)});
}
BENCHMARK(BM_InputCheckPressed_AllVerbs);

void BM_InputCheckLongPressed_Buffer(benchmark::State& state) {
    CallLoop(state, GlobalValue("input_check_long_pressed"), {zsc::str("jump"), RValue(0), RValue(5)});
}
BENCHMARK(BM_InputCheckLongPressed_Buffer);

void BM_InputValue_FourVerbs(benchmark::State& state) {
    const RValue verbs = zsc::NewArray({zsc::str("up"), zsc::str("down"), zsc::str("left"), zsc::str("right")});
    Harness().CallBuiltin("variable_global_set", {zsc::str("bench_four_verbs"), verbs});
    CallLoop(state, GlobalValue("input_value"), {verbs});
}
BENCHMARK(BM_InputValue_FourVerbs);

void BM_InputXy(benchmark::State& state) {
    CallLoop(state, GlobalValue("input_xy"), {zsc::str("left"), zsc::str("right"), zsc::str("up"), zsc::str("down")});
}
BENCHMARK(BM_InputXy);

void BM_InputCheckOpposingRepeat(benchmark::State& state) {
    CallLoop(state, GlobalValue("input_check_opposing_repeat"), {zsc::str("left"), zsc::str("right")});
}
BENCHMARK(BM_InputCheckOpposingRepeat);

// The library's tick with the players' ticks inside it.
void SystemTickLoop(benchmark::State& state) {
    const CompiledFunctionInfo* info = Compiled_Find("zsc_Script___input_system_tick");
    if (!info) {
        state.SkipWithError("no library tick");
        return;
    }
    const auto tick = reinterpret_cast<ScriptFunction>(info->function);
    RValue result;
    for (auto _ : state) {
        tick(g_GlobalObject, g_GlobalObject, result, 0, nullptr);
        benchmark::DoNotOptimize(result.real);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_SystemTick_NoChords(benchmark::State& state) {
    Harness(Chords::None);
    SystemTickLoop(state);
}
BENCHMARK(BM_SystemTick_NoChords);

void BM_SystemTick_FourChordsPerPlayer(benchmark::State& state) {
    Harness(Chords::Four);
    SystemTickLoop(state);
}
BENCHMARK(BM_SystemTick_FourChordsPerPlayer);

}  // namespace

BENCHMARK_MAIN();
