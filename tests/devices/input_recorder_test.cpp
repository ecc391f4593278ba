// Input recording and playback: the command-line frame file and the recorder's compressed
// files, replayed so that every check gives what it gave while recording.
#include "devices/input_recorder.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "devices/builtins_interaction.h"
#include "devices/io_state.h"
#include "platform/files.h"
#include "runtime/console.h"
#include "runtime/function_table.h"
#include "runtime/random.h"
#include "support/call_builtin.h"
#include "support/capture_console.h"
#include "support/script_errors.h"
#include "support/values.h"
#include "world/step_handlers.h"

namespace {

namespace fs = std::filesystem;

// Runs the frame state against two separate recordings: a command-line frame file, handled through
// IO_Start and IO_End, and InputRecorder's buffer, saved and loaded as a zlib-compressed file. The
// tests feed scripted events, call IO_Update once per frame and keep each frame's checks as a
// string, then replay from cleared state and compare string by string. Hooks, pending input, frame
// state, recorder and save folder are global, so the fixture resets them around each test.
class RecorderTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved = g_DebugConsole;
        g_DebugConsole = &console;
        // The process id keeps test runs going on at the same time apart. Tests within one process
        // share the name, so whatever an earlier one left is deleted before the folder is created.
        folder = fs::temp_directory_path() / ("zanther_recorder_" + std::to_string(::getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder);
        savedFolder = Files_SaveFolder();
        Files_SetSaveFolder(folder.c_str());
        InputRecorder::Reset();
        Start(nullptr, false, false);
    }
    // IO_End comes first so that a command-line file is finished with before the folder holding it
    // is deleted. The save folder and console go back to what SetUp found.
    void TearDown() override {
        IO_End();
        IO_SetCommandLineFile(nullptr, false, false);
        InputRecorder::Reset();
        Async_FreeRequests();
        IO_Hooks() = IOHooks{};
        Files_SetSaveFolder(savedFolder.c_str());
        fs::remove_all(folder);
        g_DebugConsole = saved;
    }
    // Begins a session as a fresh process would: both the frame state and the pending state are
    // zeroed, so a replay can't pass on leftovers. The file and its modes must be set before
    // IO_Start. A session with a file needs IO_End before the next Start. The fixed hooks keep the
    // real keyboard and cursor out of the results.
    static void Start(const char* file, bool record, bool playback) {
        IO_Hooks() = IOHooks{};
        IO_Hooks().keyHeld = [](int32_t) { return false; };
        IO_Hooks().cursorScreen = [](int32_t* x, int32_t* y) { *x = 7, *y = 9; };
        g_IOState = IOState{};
        g_IOPending = IOPendingState{};
        IO_SetCommandLineFile(file, record, playback);
        IO_Start();
    }
    // What the game would see this frame.
    static std::string Seen() {
        // Ten digits, then mouse x and current key, then the typed text. Frame 1 of the script
        // ends in "|40,66|h". The text stays last so that a caller can cut it off at the final
        // bar; the scripted text must therefore contain no bar.
        std::string s;
        for (int32_t k : {65, 66, 1, 0}) s += std::to_string(Keyboard_Check(k));
        for (int32_t k : {65, 66}) s += std::to_string(IO_KeyPressed(k)) + std::to_string(IO_KeyReleased(k));
        s += std::to_string(IO_MouseButtonPressed(1, 0)) + std::to_string(IO_MouseButtonDown(1, 0));
        s += "|" + std::to_string(IO_DeviceMouseRawX(0)) + "," + std::to_string(IO_GetCurrentKey()) + "|" +
             IO_GetKeyboardString();
        return s;
    }
    // The mouse in the window, which the command-line file carries as well.
    static std::string Window() {
        return "|" + std::to_string(g_IOState.mouseWindowX) + "," + std::to_string(g_IOState.mouseWindowY);
    }
    // A scripted session: input before each of six frames.
    static void Input(int frame) {
        switch (frame) {
            case 0: IO_OnKeyDown(65, 0, false); IO_OnChar('h'); break;
            case 1: IO_OnKeyDown(66, 0, false); IO_OnMouseMove(40, 50); IO_OnMouseButtonDown(1, 40, 50); break;
            case 2: IO_OnKeyUp(66, 0); IO_OnChar(0xE9); break;
            case 3: IO_OnMouseButtonUp(1, 40, 50); break;
            case 4: IO_OnKeyUp(65, 0); break;
            default: break;
        }
    }

    testsupport::CaptureConsole console;
    tagIConsole* saved = nullptr;
    fs::path folder;
    std::string savedFolder;
};

TEST_F(RecorderTest, CommandLineFileReplaysEveryFrame) {
    const std::string file = (folder / "session.rec").string();
    Start(file.c_str(), true, false);
    std::vector<std::string> seen;
    for (int frame = 0; frame < 6; ++frame) {
        Input(frame);
        IO_Update();
        seen.push_back(Seen() + Window());
    }
    IO_End();
    // Measured after IO_End. The exact multiple means that the file is bare frame records, with no
    // header or trailer.
    EXPECT_EQ(fs::file_size(file), 6u * IO_FRAME_RECORD_BYTES);
    // Window() is appended last, so the final bar starts the window position even though Seen()
    // has bars of its own.
    EXPECT_EQ(seen[1].substr(seen[1].rfind('|')), "|40,50");

    Start(file.c_str(), true, true);  // playback wins
    for (int frame = 0; frame < 6; ++frame) {
        // Key 90 would show up as the current key in Seen() if live events got through.
        IO_OnKeyDown(90, 0, false);  // the devices have no say
        IO_Update();
        EXPECT_EQ(Seen() + Window(), seen[static_cast<size_t>(frame)]) << frame;
    }
    IO_Update();  // past the end: the last frame's state stays
    EXPECT_EQ(Seen() + Window(), seen.back());
    IO_End();
    // Starting with both flags set must neither empty the file nor append to it.
    EXPECT_EQ(fs::file_size(file), 6u * IO_FRAME_RECORD_BYTES);

    // A short last frame leaves the fields it does not reach unchanged; garbage text stays
    // inside its words and encodes as valid UTF-8.
    std::vector<uint8_t> bytes(IO_FRAME_RECORD_BYTES + 10, 0xFF);
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // Start opens the file.
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    Start(file.c_str(), false, true);
    IO_Update();
    const std::string text = IO_GetKeyboardString();
    // Each replacement character, U+FFFD, takes three bytes in UTF-8, giving 3072.
    EXPECT_EQ(text.size(), 1024u * 3);  // 1024 replacement characters
    // A marker value: the second record has only 10 bytes and ends before this field, so the
    // update must leave 1234 in place.
    g_IOState.mouseWindowY = 1234;
    IO_Update();
    EXPECT_EQ(g_IOState.mouseWindowY, 1234);
    EXPECT_EQ(IO_GetLastChar(), -1);  // the only whole field of the short frame
}

TEST_F(RecorderTest, RecorderFrameSizesFollowTheFlags) {
    struct Case {
        int32_t flags;
        size_t perFrame;
    };
    // Flag 1 records one device in 84 bytes, adding flag 2 makes that ten times as much, and flag
    // 4 adds 3092 bytes for the keyboard. The parts add up: 7 gives 840 + 3092 = 3932 per frame,
    // and 0 gives frames of no bytes.
    for (const Case c : {Case{1, 84}, Case{3, 840}, Case{4, 3092}, Case{0, 0}, Case{7, 840 + 3092}}) {
        InputRecorder::Reset();
        InputRecorder::StartRecording(c.flags);
        const size_t header = InputRecorder::RecordedBytes().size();
        // 90 bytes whatever the flags, so even a recording with flags 0 has a full header.
        EXPECT_EQ(header, 4u + 4u * 18u + 4u * 3u + 2u);
        IO_Update();
        IO_Update();
        EXPECT_EQ(InputRecorder::RecordedBytes().size() - header, 2 * c.perFrame) << c.flags;
    }
}

// Through the three built-ins as a game calls them: record, save, play back.
TEST_F(RecorderTest, RecorderReplaysInputAndRandomNumbersThenStops) {
    testsupport::VariableTablesScope tables;
    Function_Clear();
    InputRecorder_Register();
    const auto call = [](const char* name, RValue arg) { return testsupport::CallBuiltin(name, {arg}); };
    Random_SetSeed(1234);
    EXPECT_EQ(call("pvk_record_input_playback", RValue(5)).Kind(), KIND_UNDEFINED);  // device 0 and the keyboard
    std::vector<double> draws;
    // Drawn after recording starts but before the first frame, so they depend on the generator's
    // state at the start of the recording.
    for (int i = 0; i < 3; ++i) draws.push_back(Random_Real(1.0));
    std::vector<std::string> seen;
    for (int frame = 0; frame < 6; ++frame) {
        Input(frame);
        IO_Update();
        seen.push_back(Seen().substr(0, Seen().find_last_of('|')));  // the text is not recorded
    }
    // The refused call must not disturb the running recording: the file saved next still holds six
    // frames with the keyboard included.
    call("pvk_record_input_playback", RValue(1));  // refused while recording
    EXPECT_NE(console.Text().find("Input already recording, can't record\n"), std::string::npos);
    call("pvk_save_input_playback", testsupport::Str("replay.dat"));
    EXPECT_TRUE(fs::exists(folder / "replay.dat"));

    Start(nullptr, false, false);
    // A different seed, so the draws below can match only if starting playback restores the
    // recorded generator state. They are checked before any IO_Update, so the restoring can't wait
    // for the first frame.
    Random_SetSeed(99);
    call("pvk_input_playback", testsupport::Str("replay.dat"));
    EXPECT_NE(console.Text().find("Found input playback of 6 frames \n"), std::string::npos);
    EXPECT_TRUE(InputRecorder::Playing());
    for (double d : draws) EXPECT_EQ(Random_Real(1.0), d);
    for (int frame = 0; frame < 6; ++frame) {
        IO_Update();
        EXPECT_EQ(Seen().substr(0, Seen().find_last_of('|')), seen[static_cast<size_t>(frame)]) << frame;
    }
    // Counted after the six replayed frames, so the difference below is due to the ending alone.
    // The further update at the end shows that the event isn't repeated.
    const int32_t requests = Async_RequestCount();
    IO_Update();  // the frame after the last one ends the playback with one event
    EXPECT_FALSE(InputRecorder::Playing());
    EXPECT_EQ(Async_RequestCount(), requests + 1);
    EXPECT_NE(console.Text().find("Ending playback as we have reached the end of the buffer"), std::string::npos);
    IO_Update();
    EXPECT_EQ(Async_RequestCount(), requests + 1);
    Function_Clear();
}

TEST_F(RecorderTest, BadRecorderFilesAreReportedAndNeverPlayed) {
    InputRecorder::Load("missing.dat");
    EXPECT_NE(console.Text().find("Unable to load file unable to playback input missing.dat\n"), std::string::npos);

    // Another version.
    std::vector<uint8_t> plain = {0x10, 0x20, 0, 0};
    // The first two bytes, low byte first, read as 0x2010 = 8208, the number in the expected
    // message. The zero padding makes the data longer than a 90-byte header.
    plain.resize(200, 0);
    uLongf size = compressBound(static_cast<uLong>(plain.size()));
    std::vector<uint8_t> packed(size);
    // compress takes the buffer's capacity in size and replaces it with the length actually
    // written, hence the resize that follows.
    compress(packed.data(), &size, plain.data(), static_cast<uLong>(plain.size()));
    packed.resize(size);
    std::ofstream(folder / "old.dat", std::ios::binary).write(reinterpret_cast<const char*>(packed.data()), static_cast<std::streamsize>(packed.size()));
    InputRecorder::Load("old.dat");
    EXPECT_NE(console.Text().find("Version mismatch in input playback 8208 to 20817 \n"), std::string::npos);

    // Not a zlib stream, and a stream cut short.
    std::ofstream(folder / "junk.dat", std::ios::binary) << "not compressed at all";
    InputRecorder::Load("junk.dat");
    // Six bytes keep the start of a valid zlib stream but not its end, unlike the junk file, which
    // is wrong from its first byte.
    std::ofstream(folder / "cut.dat", std::ios::binary).write(reinterpret_cast<const char*>(packed.data()), 6);
    InputRecorder::Load("cut.dat");
    InputRecorder::StartPlayback();
    IO_Update();
    // None of the four failed loads may leave a buffer behind, so starting playback finds nothing
    // to play.
    EXPECT_NE(console.Text().find("Unable to find PlayBuffer, can't playback frame\n"), std::string::npos);

    // A correct header with a truncated frame: plays what is there and stops without a read past it.
    InputRecorder::Reset();
    InputRecorder::StartRecording(4);
    IO_Update();
    std::vector<uint8_t> bytes = InputRecorder::RecordedBytes();
    // One keyboard frame makes 90 + 3092 = 3182 bytes. Cutting 1000 leaves 2182: the whole header
    // and 2092 bytes of the frame. The cut is made before compressing, so the stream itself
    // unpacks without error and only the frame is short.
    bytes.resize(bytes.size() - 1000);
    size = compressBound(static_cast<uLong>(bytes.size()));
    // packed was shrunk to the earlier stream's length, so it is sized again to the new bound.
    // Only the first size bytes are written to the file, as the rest is unused.
    packed.assign(size, 0);
    compress(packed.data(), &size, bytes.data(), static_cast<uLong>(bytes.size()));
    std::ofstream(folder / "short.dat", std::ios::binary).write(reinterpret_cast<const char*>(packed.data()), static_cast<std::streamsize>(size));
    InputRecorder::Reset();
    InputRecorder::Load("short.dat");
    InputRecorder::StartPlayback();
    // More updates than the single partial frame can supply, so playback has to have ended by the
    // check.
    for (int i = 0; i < 3; ++i) IO_Update();
    EXPECT_FALSE(InputRecorder::Playing());
}

}  // namespace
