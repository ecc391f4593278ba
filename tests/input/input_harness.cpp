#include "input/input_harness.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <dlfcn.h>
#include <link.h>
#include <cstring>
#include <filesystem>
#include <set>
#include <sstream>
#include <unistd.h>

#include "devices/io_state.h"
#include "host/command_line.h"
#include "host/frame_loop.h"
#include "host/game_run.h"
#include "host/guarded_steps.h"
#include "host/main_thread.h"
#include "host/main_window.h"
#include "host/restart_loop.h"
#include "host/startup_shutdown.h"
#include "platform/dialogs.h"
#include "platform/files.h"
#include "platform/gamepad.h"
#include "platform/input.h"
#include "platform/window.h"
#include "runtime/call.h"
#include "runtime/code.h"
#include "runtime/compiled.h"
#include "runtime/console.h"
#include "runtime/error.h"
#include "runtime/frame.h"
#include "runtime/function_table.h"
#include "runtime/globals.h"
#include "runtime/object.h"
#include "runtime/timing.h"
#include "runtime/variables.h"
#include "runtime/zsc.h"
#include "support/capture_console.h"
#include "runtime/services.h"

namespace inputtest {

namespace {

// The saves of this test program's run, in a folder of its own removed when the run ends, so runs
// side by side never share one.
struct SaveFolder {
    std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("input_harness_saves_" + std::to_string(getpid()));
    ~SaveFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};
const std::filesystem::path& RunSaveFolder() {
    static SaveFolder folder;
    return folder.path;
}

// What the one live harness shares with the hooks it installs.
InputHarness* s_current = nullptr;
// The runner's clock; the collector's thread reads it too.
std::atomic<int64_t> s_micros{0};
testsupport::CaptureConsole s_debug;
std::vector<std::string> s_debugLines;  // complete lines taken from the console so far
tagIConsole* s_savedRelease = nullptr;

// Thrown by the process end that the harness installs: an uncaught error ends the run, not the
// test process.
struct RunEnded {
    int code;
};

int64_t HarnessClock() { return s_micros.load(std::memory_order_relaxed); }

// The harness's keyboard: the keys its KeyDown holds down, which the runner's direct key test
// reads as a physical keyboard (SDL's own key state does not follow pushed events).
std::set<int32_t> s_heldKeys;
bool (*s_savedKeyHeld)(int32_t) = nullptr;
bool HarnessKeyHeld(int32_t vk) { return s_heldKeys.count(vk) > 0; }

[[noreturn]] void EndRun(int code) { throw RunEnded{code}; }

// Moves what the console got into whole lines.
void CollectLines() {
    static std::string partial;
    partial += s_debug.Take();
    size_t start = 0;
    for (size_t end; (end = partial.find('\n', start)) != std::string::npos; start = end + 1)
        s_debugLines.push_back(partial.substr(start, end - start));
    partial.erase(0, start);
}

void Push(SDL_Event e) { EXPECT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); }

uint32_t WindowId() {
    PlatformWindow* window = MainWindow_Get();
    SDL_Window* native = window ? static_cast<SDL_Window*>(window->NativeHandle()) : nullptr;
    return native ? SDL_GetWindowID(native) : 0;
}

}  // namespace

std::string Text(const RValue& v) { return zsc::text(v).AsCStringOrEmpty(); }

namespace {

// The shared libraries the first start-up loaded (the GL driver and what it pulls in) stay loaded
// for the rest of the process: each later run finds them resident instead of loading and
// relocating them again, which was a fifth of a short test's time.
void KeepLoadedLibraries() {
    static bool kept = false;
    if (kept) return;
    kept = true;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*) {
            if (info->dlpi_name && info->dlpi_name[0]) (void)dlopen(info->dlpi_name, RTLD_LAZY | RTLD_NOLOAD);
            return 0;
        },
        nullptr);
}

}  // namespace

InputHarness::InputHarness(const std::string& gameFile, const HarnessOptions& options) {
    EXPECT_EQ(s_current, nullptr) << "one harness at a time";
    s_current = this;
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    // An offscreen window never has the system's keyboard focus, without which SDL drops pad input.
    setenv("SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS", "1", 0);
    const std::string file = gameFile.empty() ? std::string(ZANTHER_STANDIN_GAME) : gameFile;
    // Saves go to a folder of the test's own.
    const std::filesystem::path saves = options.saveFolder.empty()
                                            ? RunSaveFolder()
                                            : std::filesystem::path(options.saveFolder);
    std::filesystem::create_directories(saves);
    setenv("XDG_DATA_HOME", saves.c_str(), 1);

    s_micros = 0;
    // Touch contacts left down by an earlier run in this process are forgotten: each run starts
    // with every finger up, so its first touches are presses.
    std::memset(g_IOPending.touchFlags, 0, sizeof g_IOPending.touchFlags);
    std::memset(g_IOPending.touchFlagsPrevious, 0, sizeof g_IOPending.touchFlagsPrevious);
    Timer_SetSource(HarnessClock);
    s_debug.Take();
    s_debugLines.clear();
    s_savedRelease = g_ReleaseConsole;
    g_ReleaseConsole = &s_debug;
    Dialog_SetMessageBoxHook([](const char*, const char* text) {
        s_current->m_messages.emplace_back(text ? text : "");
        return 1;
    });
    Dialog_SetButtonBoxHook([](const char*, const char* text, const DialogButton* buttons, int count) {
        s_current->m_messages.emplace_back(text ? text : "");
        if (s_current->m_answers.empty()) return count > 0 ? buttons[0].id : -1;
        const int answer = s_current->m_answers.front();
        s_current->m_answers.pop_front();
        return answer;
    });
    Runner_SetMainThread();
    Runtime_Services().exitAfterUnhandled = EndRun;
    g_ExitCode = 0;

    const std::string folder = std::filesystem::path(file).parent_path().string() + "/";
    Files_SetProgramFolder(folder.c_str());
    std::vector<std::string> arguments{"zanther", "-game", file};
    if (!options.audio) arguments.push_back("-noaudio");
    arguments.insert(arguments.end(), options.arguments.begin(), options.arguments.end());
    const CommandLine line = ParseCommandLine(arguments, g_RunnerSwitches);
    g_RunnerSwitches = line.switches;
    m_game = GameStartup_Resolve("", folder, line.gameFile);
    try {
        Runner_EarlyInit();
        Runtime_Services().exitAfterUnhandled = EndRun;  // the early initialisation installs the process end
        Runner_StartUp(m_game);
        s_heldKeys.clear();
        s_savedKeyHeld = IO_Hooks().keyHeld;
        IO_Hooks().keyHeld = HarnessKeyHeld;
        m_started = true;
        g_FrameLoop.framePacing = false;
        KeepLoadedLibraries();
    } catch (const RunEnded& end) {
        m_started = true;
        m_exitCode = end.code;
        m_errorOutput = Runner_UnhandledReport();
    }
    CollectLines();
}

InputHarness::~InputHarness() {
    for (int32_t pad : m_pads) PadDevices_DetachVirtual(pad);
    try {
        // As the runner's own loop does once the frames stop: a game that ended itself (game_end)
        // is ended too, so what it pinned (the effect and camera helpers) goes before its objects.
        // A run that an uncaught error ended is left as the error left it.
        if (Runtime_GameRunning() || !m_exitCode) Run_EndGame();
        Runner_EndRun();
        Runner_Shutdown();
    } catch (const RunEnded&) {
    }
    if (IO_Hooks().keyHeld == HarnessKeyHeld) IO_Hooks().keyHeld = s_savedKeyHeld;
    Runner_ResetState(m_game);
    g_RunnerSwitches = RunnerSwitches{};
    Runtime_Services().exitAfterUnhandled = nullptr;
    Dialog_SetMessageBoxHook(nullptr);
    Dialog_SetButtonBoxHook(nullptr);
    g_ReleaseConsole = s_savedRelease;
    Timer_SetSource(nullptr);
    s_current = nullptr;
}

bool InputHarness::Running() const { return m_started && !m_exitCode && Runtime_GameRunning(); }

void InputHarness::RunFrame() {
    try {
        Runner_PumpMessages();
        MainWindow_CopyPointersToInput();
        Runner_RunGuarded([] { Run_Frame(); });
    } catch (const RunEnded& end) {
        m_exitCode = end.code;
        m_errorOutput = Runner_UnhandledReport();
    }
    CollectLines();
}

void InputHarness::Step(int frames) {
    for (int i = 0; i < frames && Running(); ++i) {
        s_micros += kFrameMicros;
        RunFrame();
    }
}

void InputHarness::AddTime(int64_t micros) { s_micros += micros; }
int64_t InputHarness::Micros() const { return s_micros; }

void InputHarness::KeyDown(int32_t vk) {
    s_heldKeys.insert(vk);
    EXPECT_TRUE(Platform_PushKeyEvent(vk, true)) << "key " << vk;
}
void InputHarness::KeyUp(int32_t vk) {
    s_heldKeys.erase(vk);
    EXPECT_TRUE(Platform_PushKeyEvent(vk, false)) << "key " << vk;
}

void InputHarness::MouseButton(int32_t button, bool down, int32_t x, int32_t y) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.windowID = WindowId();
    // The runner numbers the right button 2 and the middle one 3; SDL the other way round.
    e.button.button = static_cast<Uint8>(button == 2 ? SDL_BUTTON_RIGHT : button == 3 ? SDL_BUTTON_MIDDLE : button);
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.button.x = x;
    e.button.y = y;
    Push(e);
}

void InputHarness::MouseMove(int32_t x, int32_t y) {
    // Through SDL's own mouse, as a real move: the motion event reaches the window and the
    // system cursor position (display_mouse_get_x) follows.
    PlatformWindow* window = MainWindow_Get();
    SDL_Window* native = window ? static_cast<SDL_Window*>(window->NativeHandle()) : nullptr;
    if (native) {
        SDL_WarpMouseInWindow(native, x, y);
        return;
    }
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = WindowId();
    e.motion.x = x;
    e.motion.y = y;
    Push(e);
}

void InputHarness::Finger(int64_t finger, FingerAction action, int32_t x, int32_t y) {
    PlatformWindow* window = MainWindow_Get();
    SDL_Window* native = window ? static_cast<SDL_Window*>(window->NativeHandle()) : nullptr;
    int w = 0, h = 0;
    if (native) SDL_GetWindowSize(native, &w, &h);
    SDL_Event e{};
    e.type = action == FingerAction::Down ? SDL_FINGERDOWN : action == FingerAction::Move ? SDL_FINGERMOTION : SDL_FINGERUP;
    e.tfinger.touchId = 1;
    e.tfinger.fingerId = finger;
    // SDL gives positions normalised to the window: 0 at the first pixel, 1 at the last.
    e.tfinger.x = w > 1 ? static_cast<float>(x) / static_cast<float>(w - 1) : 0.0f;
    e.tfinger.y = h > 1 ? static_cast<float>(y) / static_cast<float>(h - 1) : 0.0f;
    e.tfinger.pressure = action == FingerAction::Up ? 0.0f : 1.0f;
    e.tfinger.windowID = WindowId();
    Push(e);
}

void InputHarness::MouseWheel(int32_t dy) {
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.windowID = WindowId();
    e.wheel.y = dy;
    Push(e);
}

void InputHarness::Focus(bool gained) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = gained ? SDL_WINDOWEVENT_FOCUS_GAINED : SDL_WINDOWEVENT_FOCUS_LOST;
    e.window.windowID = WindowId();
    Push(e);
}

int32_t InputHarness::AttachPad(const std::string& name, uint16_t vendor, uint16_t product) {
    VirtualPadDesc desc;
    desc.name = name;
    desc.vendor = vendor;
    desc.product = product;
    const int32_t id = PadDevices_AttachVirtual(desc);
    if (id >= 0) m_pads.push_back(id);
    return id;
}

void InputHarness::DetachPad(int32_t pad) {
    PadDevices_DetachVirtual(pad);
    std::erase(m_pads, pad);
}

void InputHarness::PadButton(int32_t pad, int32_t button, bool down) {
    EXPECT_TRUE(PadDevices_SetVirtualButton(pad, button, down));
}
void InputHarness::PadAxis(int32_t pad, int32_t axis, int16_t value) {
    EXPECT_TRUE(PadDevices_SetVirtualAxis(pad, axis, value));
}

std::vector<std::string> InputHarness::TakeDebugLines() {
    CollectLines();
    std::vector<std::string> lines;
    lines.swap(s_debugLines);
    return lines;
}

std::vector<std::string> InputHarness::DebugLines() const {
    CollectLines();
    return s_debugLines;
}

RValue InputHarness::CallScript(const std::string& name, std::initializer_list<RValue> args, std::string* error) {
    RValue result;
    result.kind = KIND_UNDEFINED;
    const CompiledFunctionInfo* info = Compiled_Find(("zsc_Script_" + name).c_str());
    EXPECT_NE(info, nullptr) << "no compiled script " << name;
    if (!info) return result;
    std::vector<RValue> values(args);
    std::vector<RValue*> pointers;
    for (RValue& v : values) pointers.push_back(&v);
    ContextStackSnapshot snapshot;
    try {
        reinterpret_cast<ScriptFunction>(info->function)(g_GlobalObject, g_GlobalObject, result,
                                                         static_cast<int>(values.size()), pointers.data());
    } catch (const VXZSCException& e) {
        snapshot.Restore();
        if (error)
            *error = e.Message();
        else
            ADD_FAILURE() << name << " raised: " << e.Message();
    } catch (const RunEnded& end) {
        m_exitCode = end.code;
        m_errorOutput = Runner_UnhandledReport();
    }
    CollectLines();
    return result;
}

RValue InputHarness::CallBuiltin(const std::string& name, std::initializer_list<RValue> args) {
    RValue result;
    int32_t id = -1;
    EXPECT_TRUE(Function_Find(name.c_str(), &id)) << "no built-in " << name;
    if (id < 0) return result;
    std::vector<RValue> values(args);
    std::vector<RValue*> pointers;
    for (RValue& v : values) pointers.push_back(&v);
    Builtin_CallByIndex(g_GlobalObject, g_GlobalObject, result, static_cast<int>(values.size()), id, pointers.data());
    return result;
}

RValue InputHarness::Global(const std::string& name) {
    return CallBuiltin("variable_global_get", {zsc::str(name.c_str())});
}

RValue InputHarness::State() { return CallScript("__input_global"); }

RValue InputHarness::Field(const std::string& name) { return Member(State(), name); }

RValue InputHarness::Member(const RValue& structValue, const std::string& name) {
    return CallBuiltin("variable_struct_get", {structValue, zsc::str(name.c_str())});
}

int32_t InputHarness::InstanceCount(int32_t object) {
    return static_cast<int32_t>(CallBuiltin("instance_number", {RValue(object)}));
}

}  // namespace inputtest
