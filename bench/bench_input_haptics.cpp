// The input library's tick with four players, each holding one of four XInput pads, each player
// playing 16 vibration events (four of every kind: constant, pulse, animation curve, envelope),
// against the same tick with no event playing. The frame budget: 2% of a 16.7 ms frame is 334 us
// on one core.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "input/input_harness.h"
#include "input_bench.h"
#include "runtime/compiled.h"
#include "runtime/globals.h"
#include "runtime/zsc.h"

namespace {

using inputtest::InputHarness;

// Long enough that no event ends while the benchmark runs.
constexpr double kForever = 1e9;

using inputbench::Script;

struct FourPlayers {
    InputHarness h;
    bool ok = false;

    explicit FourPlayers(bool vibrating) {
        for (int i = 0; i < 4; ++i) h.AttachPad("Bench pad " + std::to_string(i));
        while (static_cast<double>(h.Field("__frame")) < 11 && h.Running()) h.Step();
        h.AddTime(300000);
        h.Step(2);
        h.CallScript("input_source_mode_set", {RValue(0)});
        const RValue sources = h.Field("__source_gamepad");
        for (int p = 0; p < 4; ++p)
            h.CallScript("input_source_set", {h.CallBuiltin("array_get", {sources, RValue(p)}), RValue(p)});
        if (vibrating) {
            const RValue curve = Curve();
            for (int p = 0; p < 4; ++p) {
                for (int k = 0; k < 4; ++k) {
                    const RValue player = RValue(p);
                    h.CallScript("input_vibrate_constant", {RValue(0.2), RValue(0.1 * k), RValue(kForever), player});
                    h.CallScript("input_vibrate_pulse", {RValue(0.3), RValue(-0.2), RValue(3), RValue(kForever), player});
                    h.CallScript("input_vibrate_curve", {RValue(0.4), curve, RValue(0), RValue(kForever), player});
                    h.CallScript("input_vibrate_adsr", {RValue(0.5), RValue(0.5), RValue(0.3), RValue(kForever),
                                                        RValue(kForever), RValue(kForever), RValue(kForever), player});
                }
            }
        }
        h.Step(2);
        ok = h.Running();
        for (int p = 0; p < 4; ++p) {
            const RValue player = h.CallBuiltin("array_get", {h.Field("__players"), RValue(p)});
            const double events =
                static_cast<double>(h.CallBuiltin("array_length", {h.Member(player, "__vibration_event_array")}));
            ok = ok && events == (vibrating ? 16 : 0) &&
                 static_cast<double>(h.CallScript("input_player_get_gamepad", {RValue(p)})) == p;
        }
    }

    // Two linear channels, kept alive by a global.
    RValue Curve() {
        const RValue curve = h.CallBuiltin("animcurve_create");
        std::vector<RValue> channels;
        for (double end : {1.0, 0.5}) {
            const RValue channel = h.CallBuiltin("animcurve_channel_new");
            const RValue p0 = h.CallBuiltin("animcurve_point_new"), p1 = h.CallBuiltin("animcurve_point_new");
            h.CallBuiltin("variable_struct_set", {p1, zsc::str("posx"), RValue(1)});
            h.CallBuiltin("variable_struct_set", {p1, zsc::str("value"), RValue(end)});
            h.CallBuiltin("variable_struct_set", {channel, zsc::str("points"), zsc::NewArray({p0, p1})});
            channels.push_back(channel);
        }
        h.CallBuiltin("variable_struct_set", {curve, zsc::str("channels"), zsc::NewArray({channels[0], channels[1]})});
        h.CallBuiltin("variable_global_set", {zsc::str("__bench_curve"), curve});
        return curve;
    }
};

void RunTick(benchmark::State& state, bool vibrating) {
    FourPlayers setup(vibrating);
    inputbench::TimeLibraryTick(state, setup.ok, "the players do not hold their pads, or the events were not queued");
}

// Four players on four pads, 16 events each.
void BM_LibraryTickFourPlayersVibrating(benchmark::State& state) { RunTick(state, true); }
BENCHMARK(BM_LibraryTickFourPlayersVibrating)->Unit(benchmark::kMicrosecond);

// The same players and pads with nothing playing.
void BM_LibraryTickFourPlayersStill(benchmark::State& state) { RunTick(state, false); }
BENCHMARK(BM_LibraryTickFourPlayersStill)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
