// Fuzz harness of input recordings. The first byte picks the reader: even, the command-line
// recording of -playback (fixed frame records read by IO_Update until the file ends); odd, the
// zlib-compressed recording of pvk_input_playback (header, then frames while it plays, at most
// 64 here). After each frame the state the frame set is read back as scripts read it.
#include "devices/input_recorder.h"
#include "devices/io_state.h"
#include "host/runner_hooks.h"
#include "data/async_requests.h"
#include "tests/fuzz/builtin_call.h"
#include "tests/fuzz/harnesses.h"

namespace {

void ReadFrameState() {
    const IOState& s = g_IOState;
    IO_GetKeyboardString();
    fuzz::Call("keyboard_check", {RValue(s.lastKey)});
    fuzz::Call("keyboard_check_pressed", {RValue(s.currentKey)});
    fuzz::Call("keyboard_check_released", {RValue(s.lastChar)});
    fuzz::Call("mouse_check_button", {RValue(s.mouseButton[0])});
    fuzz::Call("device_mouse_check_button_pressed", {RValue(1), RValue(s.mouseLastButton[1])});
    fuzz::Call("device_mouse_raw_x", {RValue(0)});
}

}  // namespace

int fuzz::Recording(const uint8_t* data, size_t size) {
    Builtins();
    static const bool hooked = [] {
        Runner_InstallHooks();  // among them the asynchronous events' map services
        return true;
    }();
    (void)hooked;
    if (size < 1) return 0;
    const std::string& folder = SaveArea("recording");
    WriteSaveFile(folder, "input.rec", data + 1, size - 1);
    if (data[0] % 2 == 0) {
        IO_SetCommandLineFile((folder + "input.rec").c_str(), false, true);
        IO_OpenCommandLineFile();
        for (size_t frame = 0; frame < (size - 1) / IO_FRAME_RECORD_BYTES + 2; ++frame) {
            IO_Update();
            ReadFrameState();
        }
        IO_CloseCommandLineFile();
        IO_SetCommandLineFile(nullptr, false, false);
    } else {
        Call("pvk_input_playback", {Text("input.rec")});
        for (int frame = 0; frame < 64 && InputRecorder::Playing(); ++frame) {
            InputRecorder::PlayFrame();
            ReadFrameState();
        }
        InputRecorder::Reset();
    }
    IO_Clear();
    // A playback that ends posts an asynchronous event with a map, which the frame's asynchronous
    // phase would deliver and then destroy; no frame runs here, so the events are dropped and
    // their maps destroyed.
    Async_FreeRequests();
    CollectNowAndThen();
    return 0;
}

ZANTHER_FUZZ_ENTRY(fuzz::Recording)
