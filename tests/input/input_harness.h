// A whole runner in the test process, on a game-data file (by default the build's stand-in game),
// for tests of the input library and of the game's compiled code:
//
//   inputtest::InputHarness h;            // start-up: global scripts run, the first room starts
//   h.KeyDown(65);                        // an SDL key event for the window
//   h.Step();                             // one frame; the clock moves by one frame (16,667 us)
//   EXPECT_TRUE(h.Field("__window_focus").Kind() == KIND_BOOL);
//   EXPECT_EQ(h.TakeDebugLines(), (std::vector<std::string>{"Rozoz: ..."}));
//
// The runner runs headless under SDL's offscreen driver: events are pushed through SDL, gamepads
// are SDL virtual devices, message boxes and questions are answered by the harness (and
// recorded). Time moves only when the harness moves it. An uncaught script error ends the run as
// it would end the process: the harness records the exit code and the error output instead.
// One harness exists at a time.
#pragma once

#include <cstdint>
#include <deque>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "host/gamedata_loader.h"
#include "runtime/value.h"

namespace inputtest {

// The string form of a value (what `string(v)` gives).
std::string Text(const RValue& v);

// How a harness runs its game.
struct HarnessOptions {
    std::string saveFolder{};  // the run's XDG_DATA_HOME; empty: one folder shared by all runs
    bool audio = false;        // mix sound on SDL's dummy device (else the run has -noaudio)
    std::vector<std::string> arguments{};  // more of the runner's command line (-record FILE, ...)
};

class InputHarness {
public:
    static constexpr int64_t kFrameMicros = 16667;

    // Starts the runner on the game-data file (empty: the stand-in game).
    explicit InputHarness(const std::string& gameFile = "", const HarnessOptions& options = {});
    ~InputHarness();
    InputHarness(const InputHarness&) = delete;
    InputHarness& operator=(const InputHarness&) = delete;

    // The game started and runs (no uncaught error ended it, no game_end).
    bool Running() const;

    // ---- time and frames ----
    // Runs n frames; before each the clock moves by one frame. Stops early when the run ends.
    void Step(int frames = 1);
    // Moves the clock without running a frame.
    void AddTime(int64_t micros);
    int64_t Micros() const;

    // ---- devices (SDL events, seen by the next frame) ----
    void KeyDown(int32_t vk);
    void KeyUp(int32_t vk);
    // button: 1 left, 2 right, 3 middle, 4 and 5 the side buttons.
    void MouseButton(int32_t button, bool down, int32_t x = 0, int32_t y = 0);
    void MouseMove(int32_t x, int32_t y);
    // A finger of the touch screen at a client pixel: down, moved or up. The first finger held takes
    // the runner's touch slot 0, which is the mouse's position (its press comes from the mouse);
    // fingers after it are touch points 1 to 9.
    enum class FingerAction { Down, Move, Up };
    void Finger(int64_t finger, FingerAction action, int32_t x, int32_t y);
    // A wheel turn: positive up, negative down.
    void MouseWheel(int32_t dy);
    void Focus(bool gained);
    // A virtual standard controller; its id for the calls below, or -1.
    int32_t AttachPad(const std::string& name = "Virtual pad", uint16_t vendor = 0, uint16_t product = 0);
    void DetachPad(int32_t pad);
    // button: the bit of the standard layout (platform/gamepad.h); axis 0-3 sticks, 4-5 triggers.
    void PadButton(int32_t pad, int32_t button, bool down);
    void PadAxis(int32_t pad, int32_t axis, int16_t value);

    // ---- dialogs ----
    // Texts of the message boxes shown so far (each is answered with OK at once).
    const std::vector<std::string>& MessageBoxes() const { return m_messages; }
    // Answers of the next questions (button ids in the order asked); an unqueued question is
    // answered with its fallback.
    void QueueAnswer(int button) { m_answers.push_back(button); }

    // ---- output ----
    // Debug-output lines written since the last take (without their line ends).
    std::vector<std::string> TakeDebugLines();
    std::vector<std::string> DebugLines() const;
    // The uncaught script error that ended the run: its exit code and what the process would have
    // written on standard error.
    std::optional<int> ExitCode() const { return m_exitCode; }
    const std::string& ErrorOutput() const { return m_errorOutput; }

    // ---- scripts and state ----
    // Calls a compiled script by its name (`__input_trace`) with the global object as self. A
    // script error it raises is returned in *error (the message), else it propagates as a test
    // failure.
    RValue CallScript(const std::string& name, std::initializer_list<RValue> args = {}, std::string* error = nullptr);
    // Calls a built-in by name (self: the global object).
    RValue CallBuiltin(const std::string& name, std::initializer_list<RValue> args = {});
    // A global variable (undefined when unset).
    RValue Global(const std::string& name);
    // The input library's global state, and one of its fields.
    RValue State();
    RValue Field(const std::string& name);
    // A member of a struct value (undefined when missing).
    RValue Member(const RValue& structValue, const std::string& name);
    // Live instances of an object (instance_number).
    int32_t InstanceCount(int32_t object);

private:
    void RunFrame();

    std::vector<std::string> m_messages;
    std::deque<int> m_answers;
    std::optional<int> m_exitCode;
    std::string m_errorOutput;
    std::vector<int32_t> m_pads;
    bool m_started = false;
    GameStartup m_game;  // the run's game, held until the run ends
};

}  // namespace inputtest
