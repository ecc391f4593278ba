// The input library tick's virtual-button passes (order, then touch capture and update) against the
// frame budget: they must stay well under 2% of a 16.7 ms frame (334 us) on one core. The full
// run has 32 shaped buttons (buttons, d-pads and thumbsticks, circles and rectangles), 10 touches
// held on them (the mouse as touch point 0 and nine fingers) and one priority change per frame, so
// the list is cleaned and sorted every frame; the same run times the passes with the library's
// background button alone.
#include <benchmark/benchmark.h>

#include <string>

#include "input/input_harness.h"
#include "input/input_virtual.h"
#include "runtime/globals.h"
#include "runtime/zsc.h"

namespace {

constexpr double kFrameBudgetShare = 0.02 * 16667;  // microseconds
constexpr int kButtons = 32;
constexpr int kFingers = 9;

using Finger = inputtest::InputHarness::FingerAction;

RValue Method(inputtest::InputHarness& h, const RValue& target, const char* name, std::initializer_list<RValue> args) {
    const RValue callee = h.Member(target, name);
    std::vector<RValue> values(args);
    std::vector<RValue*> pointers;
    for (RValue& v : values) pointers.push_back(&v);
    RValue result;
    result.kind = KIND_UNDEFINED;
    Method_CallValue(target.AsObject(), target.AsObject(), result, static_cast<int>(values.size()), callee,
                     pointers.data());
    return result;
}

// Button i sits in cell i of an 8 x 4 grid of 90 x 110 pixel cells; its centre is where a touch
// holds it.
int CentreX(int i) {
    return 45 + 90 * (i % 8);
}
int CentreY(int i) {
    return 55 + 110 * (i / 8);
}

void RunPasses(benchmark::State& state, bool shaped) {
    inputtest::InputHarness h;
    h.Step(2);
    h.CallScript("input_source_mode_set", {RValue(0)});
    h.CallScript("input_source_set", {h.Field("__source_mouse"), RValue(0)});
    // One GUI unit per window pixel: the touches land on the buttons' GUI positions.
    h.CallBuiltin("display_set_gui_maximize", {RValue(1), RValue(1), RValue(0), RValue(0)});
    RValue changing;
    if (shaped) {
        const char* kinds[] = {"button", "dpad", "thumbstick"};
        for (int i = 0; i < kButtons; ++i) {
            const RValue b = h.CallScript("input_virtual_create");
            if (i % 2)
                Method(h, b, "circle", {RValue(CentreX(i)), RValue(CentreY(i)), RValue(40)});
            else
                Method(h, b, "rectangle",
                       {RValue(CentreX(i) - 40), RValue(CentreY(i) - 50), RValue(CentreX(i) + 40),
                        RValue(CentreY(i) + 50)});
            Method(h, b, kinds[i % 3],
                   {zsc::str("accept"), zsc::str("left"), zsc::str("right"), zsc::str("up"), zsc::str("down")});
            Method(h, b, "priority", {RValue(i % 5)});
            if (i == 0) changing = b;
        }
        // The first finger takes the slot of touch point 0, whose press is the mouse's.
        h.Finger(1, Finger::Down, CentreX(0), CentreY(0));
        h.MouseMove(CentreX(0), CentreY(0));
        h.MouseButton(1, true, CentreX(0), CentreY(0));
        for (int f = 1; f <= kFingers; ++f) h.Finger(1 + f, Finger::Down, CentreX(3 * f), CentreY(3 * f));
        h.Step(2);
        // Held a little off centre, so d-pads and thumbsticks offer directions.
        for (int f = 1; f <= kFingers; ++f) h.Finger(1 + f, Finger::Move, CentreX(3 * f) + 30, CentreY(3 * f) - 20);
        h.Step(2);
    }
    const RValue global = h.State();
    int held = 0;
    const RValue array = h.Field("__virtual_array");
    const int count = static_cast<int>(h.CallBuiltin("array_length", {array}));
    for (int i = 0; i < count; ++i)
        if (static_cast<bool>(Method(h, h.CallBuiltin("array_get", {array, RValue(i)}), "check", {}))) ++held;
    if (!h.Running() || (shaped && held != kFingers + 1)) {
        state.SkipWithError(("the buttons did not take their touches: " + std::to_string(held) + " held").c_str());
        return;
    }
    StackTraceFrame trace("bench_input_virtual");
    zsc::Frame f(trace, g_GlobalObject, g_GlobalObject);
    double priority = 0;
    for (auto _ : state) {
        if (shaped) {
            priority = priority == 0 ? 4.5 : 0;
            f.callMember(changing, input::virtual_buttons::vpriority, priority);
        } else {
            f.on(global, input::v__virtual_order_dirty) = true;
        }
        input::virtual_buttons::SortVirtualButtons(f, global);
        input::virtual_buttons::CaptureAndTickVirtualButtons(f, global);
    }
    state.counters["budget_us"] = kFrameBudgetShare;
    state.counters["held"] = held;
}

void BM_VirtualButtons_32Shaped10Held(benchmark::State& state) {
    RunPasses(state, true);
}
void BM_VirtualButtons_BackgroundAlone(benchmark::State& state) {
    RunPasses(state, false);
}

BENCHMARK(BM_VirtualButtons_32Shaped10Held)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_VirtualButtons_BackgroundAlone)->Unit(benchmark::kMicrosecond);

}  // namespace
BENCHMARK_MAIN();
