// The runner's entry: the built zanther binary run on writer-made games (start-up log order,
// load failures, the restart loop through -exit, crash reports), the restart decision, the
// scheduler resolution, and the handling of an uncaught script error in a start-up step.
#include "host/entry.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "host/command_line.h"
#include "host/frame_loop.h"
#include "host/game_run.h"
#include "host/header_chunk.h"
#include "platform/files.h"
#include "runtime/console.h"
#include "runtime/error.h"
#include "runtime/services.h"
#include "runtime/timing.h"
#include "runtime/value.h"
#include "support/runner_process.h"
#include "tools/demo/demo_game.h"
#include "tools/gamedata/audio_chunks.h"
#include "tools/gamedata/gamedata_writer.h"
#include "tools/gamedata/standin_game.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ReadText;

// A game whose objects have events without code: start-up runs through the first room.
gamedata::GameDataWriter SmallGame(const std::string& roomName) {
    gamedata::GameDataWriter w;
    w.AddObject({.name = "obj_a", .events = {{gamedata::EV_CREATE, 0, ""}}});
    w.AddRoom({.name = roomName, .instances = {{.x = 8, .y = 8, .object = 0}, {.x = 24, .y = 8, .object = 0}}});
    return w;
}

// Windowed runs load the GL driver, whose own allocations LeakSanitizer (in sanitizer builds)
// reports after the driver is unloaded; leak checking stays on for headless runs.
bool Headless(const std::vector<std::string>& arguments) {
    for (const std::string& a : arguments)
        if (a == "-headless") return true;
    return false;
}

struct RunResult {
    int exitCode = -1;
    std::string out, err, debugLog;
};

class EntryE2E : public testsupport::RunnerProcessTest {
protected:
    EntryE2E() : RunnerProcessTest("zanther_entry_") {}

    // Runs the binary with the arguments; the start-up log goes to debug.txt unless the arguments
    // name their own -debugoutput file.
    RunResult Run(const std::vector<std::string>& arguments, bool debugOutput = true) {
        const fs::path debug = folder / "debug.txt";
        std::vector<std::string> all = arguments;
        if (debugOutput) all.insert(all.end(), {"-debugoutput", debug.string()});
        const testsupport::RunResult r = RunnerProcessTest::Run(all, {.leakCheck = Headless(arguments)});
        return {r.exitCode, r.out, r.err, ReadText(debug)};
    }
};

// Each text in order in the log; reports the first one that is missing or out of place.
void ExpectInOrder(const std::string& log, const std::vector<std::string>& texts) {
    size_t at = 0;
    for (const std::string& text : texts) {
        const size_t found = log.find(text, at);
        ASSERT_NE(found, std::string::npos) << "missing or out of order: \"" << text << "\"\nlog:\n" << log;
        at = found + text.size();
    }
}

TEST_F(EntryE2E, HeadlessRunLogsTheStartUpInOrderAndExitsZero) {
    const std::string game = Write(SmallGame("rm_first"), "game.win");
    const RunResult r = Run({"-game", game, "-headless"});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    // Without a window the steps that need none are still logged; the save folder follows the
    // header's game name.
    ExpectInOrder(r.debugLog, {"Setting scheduler resolution to 1\n", "Create Error Form\n",
                               "Vantry Games Runner v2023.4(0)[r113]", "RunnerLoadGame: " + game, "Get Resolution\n",
                               "InitZSCFunctions\n", "HighScore..Game..Math..", "Time..",
                               "Vantry..Multiplayer..Fini\n", "SavePrePend = " + (folder / "data" / "Game").string() + "/\n",
                               "IO Init\n", "Process Messages\n", "Splash!\n", "Start Frame\n",
                               "Part Create Textures\n", "Debug Init Remote Interface\n", "VM Init\n",
                               "Create Load Form\n", "Do The Work\n", "LoadGameData()\n",
                               "Unsetting previous scheduler resolution of 1\n"});
    EXPECT_EQ(r.debugLog.find("Create Window"), std::string::npos) << r.debugLog;
    ExpectInOrder(r.out, {"Variable_Global_Init()\n", "PrepareGame()\n", "Audio_Init()\n", "Game_Prepare()\n",
                          "Script_Prepare() \n", "TimeLine_Prepare() \n", "Object_Prepare() \n", "Room_Prepare() \n",
                          "Finished PrepareGame() \n", "Run_Start\n", "Done ObjectLists\n", "Entering main loop.\n"});
    EXPECT_EQ(r.out.find("Failed to load the game"), std::string::npos);
}

// The stand-in of a full-size game (the start-up benchmark's file) loads whole and starts its
// first room: every chunk it carries is one the loader takes, at full counts and sizes.
TEST_F(EntryE2E, FullSizeStandInGameStartsHeadless) {
    const gamedata::GameDataWriter writer = gamedata::MakeStandInGame();
    const std::optional<gamedata::GameDataImage> image = writer.Build();
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(writer.CodeCount(), 3604);
    EXPECT_GT(image->bytes.size(), 17u << 20);
    EXPECT_LT(image->bytes.size(), 21u << 20);
    for (const char* tag : {"GEN8", "OPTN", "SCPT", "GLOB", "TMLN", "OBJT", "ROOM", "SPRT", "PATH", "AGRP", "SOND",
                            "AUDO", "TPAG", "CODE", "VARI", "FUNC", "STRG", "TXTR"})
        EXPECT_NE(image->Chunk(tag), nullptr) << tag;
    const std::string game = Write(writer, "standin.win");
    const RunResult r = Run({"-game", game, "-headless"});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(r.out.find("Failed to load the game"), std::string::npos);
    // The two logs between them: the chunks read, the objects prepared, the first room entered.
    const std::string logs = r.debugLog + r.out;
    for (const char* text : {"Process Chunk: TXTR", "Preparing 671 objects:\n", "Entering main loop.\n"})
        EXPECT_NE(logs.find(text), std::string::npos) << text;
}

// The runner works in its program folder, but the files its command line names are the ones
// in the folder it was started from.
TEST_F(EntryE2E, RelativePathsOfTheCommandLineAreTakenFromTheLaunchFolder) {
    Write(SmallGame("rm_first"), "relative.win");
    const testsupport::RunResult r =
        RunnerProcessTest::Run({"-game", "relative.win", "-headless", "-debugoutput", "logs.txt", "-output", "out.txt"},
                               {.workingFolder = folder, .mergeOutput = true});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_NE(r.out.find("Run_Start"), std::string::npos);
    EXPECT_NE(ReadText(folder / "logs.txt").find("RunnerLoadGame: " + (folder / "relative.win").string()),
              std::string::npos);
    EXPECT_NE(ReadText(folder / "out.txt").find("Run_Start"), std::string::npos);
}

// Without -game the runner takes "data.win" beside the executable, wherever it is started from,
// and un-flattens the "@" files of its folder first.
TEST_F(EntryE2E, DefaultGameBesideTheExecutable) {
    const fs::path program = folder / "program";
    fs::create_directories(program);
    fs::copy_file(ZANTHER_BINARY, program / "zanther");
    Write(SmallGame("rm_default"), "program/data.win");
    std::ofstream(program / "levels@one.txt") << "level";
    const testsupport::RunResult r = RunnerProcessTest::Run(
        {"-headless"}, {.workingFolder = "/", .program = (program / "zanther").string(), .mergeOutput = true});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_NE(r.out.find("Run_Start"), std::string::npos) << r.out;
    EXPECT_EQ(ReadText(program / "levels" / "one.txt"), "level");
}

size_t Occurrences(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// A file the kernel lists at one size but gives fewer bytes of when read (sysfs attributes are
// 4096 bytes on paper), or "" when there is none here.
std::string ShrinkingFile() {
    for (const char* path :
         {"/sys/kernel/mm/transparent_hugepage/enabled", "/sys/power/state", "/sys/kernel/profiling"}) {
        std::error_code error;
        if (!fs::is_regular_file(path, error) || fs::file_size(path, error) != 4096 || error) continue;
        if (std::ifstream(path) && ReadText(path).size() < 4096) return path;
    }
    return "";
}

// A regular file this process cannot open for reading: one without read permission, or for
// root (whom permissions do not stop) a write-only kernel attribute; "" when there is none.
std::string UnreadableFile(const fs::path& folder) {
    if (geteuid() != 0) {
        const fs::path path = folder / "unreadable.win";
        std::ofstream(path) << "FORM";
        fs::permissions(path, fs::perms::none);
        return path.string();
    }
    for (const char* path : {"/sys/bus/pci/rescan", "/sys/bus/cpu/drivers_probe", "/sys/bus/platform/drivers_probe"}) {
        std::error_code error;
        if (fs::is_regular_file(path, error) && !std::ifstream(path)) return path;
    }
    return "";
}

// Every load failure ends the run with exit code 1 before the first room, with exactly one line
// on standard error naming the file and what was wrong; the log keeps its own lines and says
// "Unable to find game!!" once for a file that gave nothing.
TEST_F(EntryE2E, LoadFailuresExitOneWithOneLineNamingTheFileAndTheReason) {
    std::vector<uint8_t> corrupt;
    {
        std::string error;
        std::optional<gamedata::GameDataImage> image = SmallGame("rm_first").Build(&error);
        ASSERT_TRUE(image) << error;
        corrupt = image->bytes;
        corrupt.resize(corrupt.size() / 2);  // chunks run past the end of the file
    }
    const size_t fullSize = corrupt.size() * 2;
    const fs::path corruptPath = folder / "corrupt.win";
    {
        std::ofstream f(corruptPath, std::ios::binary);
        f.write(reinterpret_cast<const char*>(corrupt.data()), static_cast<std::streamsize>(corrupt.size()));
    }
    const fs::path notGame = folder / "text.win";
    std::ofstream(notGame) << "not a game at all";
    const fs::path empty = folder / "empty.win";
    std::ofstream(empty).flush();
    const fs::path directory = folder / "game_folder";
    fs::create_directories(directory);
    const fs::path fifo = folder / "pipe.win";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);

    struct Case {
        std::string file;
        std::string reason;  // after the file name on standard error
        std::string logged;  // on standard output
    };
    std::vector<Case> cases = {
        {(folder / "missing.win").string(), "no such file",
         "Unable to find game!!: " + (folder / "missing.win").string() + " (no such file)"},
        {empty.string(), "the file is empty", "Unable to find game!!: " + empty.string() + " (the file is empty)"},
        {directory.string(), "it is a folder", "FAILED to load File " + directory.string()},
        {fifo.string(), "it is a named pipe, not a regular file", "FAILED to load File " + fifo.string()},
        {"/proc/self/status", "it grew while being read (more than 0 bytes)",
         "Unable to find game!!: /proc/self/status (it grew while being read (more than 0 bytes))"},
        {notGame.string(), "game data does not start with FORM", "game data does not start with FORM\n"},
        {corruptPath.string(),
         "Error attempting to load wad file with unexpected size " + std::to_string(corrupt.size()) + " szFORM " +
             std::to_string(fullSize - 8),
         "Failed to load the game"},
    };
    if (const std::string path = UnreadableFile(folder); !path.empty())
        cases.push_back({path, "cannot open it: Permission denied", "FAILED to load File " + path});
    else
        std::printf("note: no unreadable file here; that case is not tried\n");
    if (const std::string path = ShrinkingFile(); !path.empty())
        cases.push_back(
            {path,
             "it shrank while being read (4096 bytes expected, " + std::to_string(ReadText(path).size()) + " read)",
             "FAILED to load File " + path});
    else
        std::printf("note: no shrinking kernel file here; that case is not tried\n");

    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const RunResult r = Run({"-game", c.file, "-headless"});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.err, "Cannot load the game file \"" + c.file + "\": " + c.reason + "\n");
        EXPECT_NE(r.out.find(c.logged), std::string::npos) << r.out;
        EXPECT_LE(Occurrences(r.out, "Unable to find game!!"), 1u) << r.out;
        // Where the player is told the game was not found, the reason is told too.
        if (Occurrences(r.out, "Unable to find game!!") == 1) {
            EXPECT_NE(r.out.find("Unable to find game!!: " + c.file + " (" + c.reason + ")\n"), std::string::npos) << r.out;
        }
        EXPECT_NE((r.out + r.debugLog).find("Failed to load the game"), std::string::npos);
        EXPECT_EQ(r.out.find("Run_Start"), std::string::npos);
    }
}

// With a window the player is told once, in a message box (which falls back to standard error
// without a display) that keeps the words "Unable to find game!!" and adds what was wrong with the
// file, besides the line with the reason; the run still ends with 1 instead of waiting on a game
// that is not there.
TEST_F(EntryE2E, AGameFileThatGivesNothingIsReportedWithItsReasonAndExitsOne) {
    const fs::path empty = folder / "empty.win", directory = folder / "game_folder";
    std::ofstream(empty).flush();
    fs::create_directories(directory);
    const std::pair<std::string, std::string> cases[] = {{(folder / "missing.win").string(), "no such file"},
                                                         {directory.string(), "it is a folder"},
                                                         {empty.string(), "the file is empty"}};
    for (const auto& [file, reason] : cases) {
        SCOPED_TRACE(file);
        const testsupport::RunResult r = RunnerProcessTest::Run({"-game", file});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.err, "Cannot load the game file \"" + file + "\": " + reason + "\nzanther: Unable to find game!!: " +
                             file + " (" + reason + ")\n");
        EXPECT_EQ(Occurrences(r.err + r.out, "Unable to find game!!"), 1u);
    }
}

// Game data that was read but cannot be used (a file cut short or longer than its header says, a
// chunk that does not fit in it)
// keeps its log line and tells the player in the message box, as a missing file does, with a
// reason in plain words on the line after the file's name; the run ends with 1.
TEST_F(EntryE2E, DamagedGameDataKeepsItsLogLineAndTellsThePlayerWhyInAMessageBox) {
    std::string error;
    std::optional<gamedata::GameDataImage> image = SmallGame("rm_first").Build(&error);
    ASSERT_TRUE(image) << error;
    const size_t full = image->bytes.size();
    const gamedata::ChunkInfo* objt = image->Chunk("OBJT");
    ASSERT_TRUE(objt);

    gamedata::GameDataImage cut = *image;
    cut.bytes.resize(full / 2);
    gamedata::GameDataImage longer = *image;
    longer.bytes.resize(full + 20);
    gamedata::GameDataImage damaged = *image;
    damaged.PutU32(objt->payloadOffset, 0x40000000u);  // the object list's count: far more than the file holds
    const std::string damage = "OBJT: list of 1073741824 entries at offset " + std::to_string(objt->payloadOffset) +
                               " runs past the end of its area (ends at " +
                               std::to_string(objt->payloadOffset + objt->size) + ")";
    struct Case {
        const gamedata::GameDataImage& image;
        std::string name, logged, caption, reason;
    };
    const Case cases[] = {
        {cut, "cut.win",
         "Error attempting to load wad file with unexpected size " + std::to_string(full / 2) + " szFORM " +
             std::to_string(full - 8),
         "zanther",
         "The game data file is cut short: it holds " + std::to_string(full / 2) + " bytes of the " +
             std::to_string(full) + " its header promises."},
        {longer, "longer.win",
         "Error attempting to load wad file with unexpected size " + std::to_string(full + 20) + " szFORM " +
             std::to_string(full - 8),
         "zanther",
         "The game data file is longer than its header says: its header promises " + std::to_string(full) +
             " bytes, it holds " + std::to_string(full + 20) + "."},
        {damaged, "damaged.win", damage, "Game",  // the caption: the game's name, read before the damage
         "The game data file is damaged: " + damage + "."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Write(c.image, c.name);
        const RunResult r = Run({"-game", path}, false);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(r.out.find(c.logged + "\n"), std::string::npos) << r.out;
        EXPECT_EQ(r.err, "Cannot load the game file \"" + path + "\": " + c.logged + "\n" + c.caption +
                             ": Unable to load game!!: " + path + "\n" + c.reason + "\n");
        EXPECT_EQ(r.out.find("Run_Start"), std::string::npos);
    }
}

// A -debugoutput file in a folder that does not exist: one warning, and the game runs on.
TEST_F(EntryE2E, DebugOutputIntoAMissingFolderWarnsOnceAndRunsOn) {
    const std::string game = Write(SmallGame("rm_first"), "game.win");
    const std::string log = (folder / "no_such_folder" / "debug.txt").string();
    const RunResult r = Run({"-game", game, "-headless", "-debugoutput", log}, false);
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_EQ(r.err, "Warning: cannot write the -debugoutput file \"" + log +
                         "\": No such file or directory; its lines go to standard output only\n");
    EXPECT_NE(r.out.find("RunnerLoadGame: " + game), std::string::npos);
    EXPECT_NE(r.out.find("Run_Start"), std::string::npos);
    EXPECT_FALSE(fs::exists(folder / "no_such_folder"));
}

// An option the runner does not know: one warning line naming it, and the game runs on.
TEST_F(EntryE2E, AnUnknownOptionWarnsOnceAndTheGameRunsOn) {
    const std::string game = Write(SmallGame("rm_first"), "game.win");
    const RunResult r = Run({"-game", game, "-headless", "-fulscreen", "-steps", "3"}, false);
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_EQ(r.err, "Warning: unknown option \"-fulscreen\" ignored (a game can still read it with parameter_string)\n");
    EXPECT_NE(r.out.find("Run_Start"), std::string::npos) << r.out;
}

TEST_F(EntryE2E, ExitOptionRunsTheNextGameInASecondTurn) {
    const std::string first = Write(SmallGame("rm_first"), "first.win");
    const std::string second = Write(SmallGame("rm_second"), "second.win");
    const RunResult r = Run({"-game", first, "-exit", second, "-headless"});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    // Each turn registers afresh and enters its own first room; the second turn has no -exit.
    ExpectInOrder(r.debugLog, {"RunnerLoadGame: " + first, "Fini\n", "LoadGameData()\n",
                               "RunnerLoadGame: " + second, "Fini\n", "LoadGameData()\n"});
    EXPECT_EQ(r.debugLog.find("RunnerLoadGame: ", r.debugLog.find("RunnerLoadGame: " + second) + 1), std::string::npos);
    ExpectInOrder(r.out, {"Run_Start\n", "Done ObjectLists\n", "Run_Start\n", "Done ObjectLists\n"});
}

// ---- the demo game: compiled events in the real binary ---------------------------------------------

// A windowed run (offscreen) of the demo with three steps per room: the controller logs its
// events in order, the rooms change four times (start, second, effects, skeleton, start), the
// persistent controller is carried without being placed again when its first room comes back, and
// game_end ends the run after fifteen steps.
TEST_F(EntryE2E, DemoLogsTheEventOrderChangesRoomsAndEndsWithGameEnd) {
    const std::string game = Write(demo::Game(), "demo.win");
    const RunResult r = Run({"-game", game, "-demo-trace", "-demo-steps", "15", "-demo-room-steps", "3"});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;

    std::vector<std::string> expected = {"demo: Create step 0\n", "demo: Game Start of Zanther demo step 0\n",
                                         "demo: room creation rm_demo_start step 0\n",
                                         "demo: Room Start rm_demo_start controllers 1\n"};
    // The room change (or game_end) asked for in a room's last Step stops that step there: no End
    // Step, no Draw, and no motion.
    auto addSteps = [&](int first, int last) {
        for (int step = first; step <= last; ++step)
            for (const char* event : {"Begin Step", "Alarm 0", "Step", "End Step", "Draw"}) {
                expected.push_back(std::string("demo: ") + event + " step " + std::to_string(step) + "\n");
                if (step == last && std::string(event) == "Step") break;
            }
    };
    addSteps(1, 3);
    expected.insert(expected.end(), {"demo: Room End rm_demo_start step 3\n",
                                     "demo: room creation rm_demo_second step 3\n",
                                     "demo: Room Start rm_demo_second controllers 1\n"});
    addSteps(4, 6);
    expected.insert(expected.end(), {"demo: Room End rm_demo_second step 6\n",
                                     "demo: room creation rm_demo_fx step 6\n",
                                     "demo: Room Start rm_demo_fx controllers 1\n"});
    addSteps(7, 9);
    expected.insert(expected.end(), {"demo: Room End rm_demo_fx step 9\n",
                                     "demo: room creation rm_demo_skeleton step 9\n",
                                     "demo: Room Start rm_demo_skeleton controllers 1\n"});
    addSteps(10, 12);
    expected.insert(expected.end(), {"demo: Room End rm_demo_skeleton step 12\n",
                                     "demo: room creation rm_demo_start step 12\n",
                                     "demo: Room Start rm_demo_start controllers 1\n"});
    addSteps(13, 15);
    expected.push_back("demo: Game End after 15 steps\n");
    ExpectInOrder(r.out, expected);
    ExpectInOrder(r.debugLog, {"Get Resolution\n", "Create Window\n", "Init Graphics\n", "IO Init\n",
                               "Process Messages\n", "Splash!\n", "Start Frame\n", "Debug Init Remote Interface\n",
                               "VM Init\n", "Create Load Form\n", "LoadGameData()\n"});

    // Nothing ran twice or out of turn: the controller was made once, no step 16 ran, and the
    // movers made on the return to the first room moved in two of its three steps.
    EXPECT_EQ(r.out.find("demo: Create", r.out.find("demo: Create") + 1), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("step 16"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("controllers 2"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(" at 36,"), std::string::npos) << r.out;  // placed at x 32, hspeed 2
}

// The demo driven by a -playback file that holds the right arrow key down from the first frame:
// the key press is logged and the player (placed at x 160) moves 3 pixels a step.
TEST_F(EntryE2E, DemoPlaybackSteersThePlayerWithTheArrowKeys) {
    const std::string game = Write(demo::Game(), "demo.win");
    constexpr size_t kFrame = 5146, kKeyDown = 4112, kKeyPressed = 4624, kRight = 39;
    std::vector<char> frames(kFrame * 2, 0);
    frames[kKeyDown + kRight] = 1;
    frames[kKeyPressed + kRight] = 1;
    frames[kFrame + kKeyDown + kRight] = 1;
    const fs::path input = folder / "right.rec";
    std::ofstream(input, std::ios::binary).write(frames.data(), static_cast<std::streamsize>(frames.size()));
    const RunResult r = Run({"-game", game, "-demo-trace", "-demo-steps", "3", "-demo-room-steps", "50", "-playback",
                             input.string()});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("demo: key press step 1\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("demo: key press step 2"), std::string::npos) << r.out;
    // The third step's game_end comes before the player's Step: 160 + 2 x 3.
    EXPECT_NE(r.out.find("demo: player at 166,240 step 3\n"), std::string::npos) << r.out;
}

// -steps ends any game after that many steps, as game_end does: the demo, told nothing of its own
// about ending, runs four steps and the runner exits with 0.
TEST_F(EntryE2E, StepLimitEndsTheGame) {
    const std::string game = Write(demo::Game(), "demo.win");
    const RunResult r = Run({"-game", game, "-demo-trace", "-steps", "4"});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("demo: Begin Step step 4\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("demo: Begin Step step 5"), std::string::npos) << r.out;
}

// With ZANTHER_STEP_AUDIO the runner mixes each step's share of a second of sound (48,000 frames a
// second over the game's 60 steps a second: 800 frames) into the file, in whole periods of 512
// frames of interleaved stereo floats: after 16 steps, 12,800 frames are owed, exactly 25 periods.
TEST_F(EntryE2E, StepAudioWritesTheStepsShareOfTheMixInWholePeriods) {
    const std::string game = Write(demo::Game(), "demo.win");
    const fs::path mix = folder / "mix.raw";
    struct EnvironmentScope {
        explicit EnvironmentScope(const std::string& file) { ::setenv("ZANTHER_STEP_AUDIO", file.c_str(), 1); }
        ~EnvironmentScope() { ::unsetenv("ZANTHER_STEP_AUDIO"); }
    } stepAudio(mix.string());
    const RunResult r = Run({"-game", game, "-steps", "16"});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    ASSERT_TRUE(fs::exists(mix));
    EXPECT_EQ(fs::file_size(mix), 25u * 512 * 2 * sizeof(float));
}

// A malformed value of one of the runner's own numeric options stops the run before anything
// starts: one line on stderr naming the option and the value, nothing on stdout, exit code 1.
// Without this, -steps abc ran an offscreen game for ever.
TEST_F(EntryE2E, MalformedValuesOfOwnOptionsAreRefused) {
    const std::string game = Write(SmallGame("room_a"), "small.win");
    struct Case {
        std::vector<std::string> arguments;
        const char* message;
    };
    const Case cases[] = {
        {{"-steps", "abc"}, "zanther: -steps wants a whole number of steps above 0, not \"abc\"\n"},
        {{"-steps", "-5"}, "zanther: -steps wants a whole number of steps above 0, not \"-5\"\n"},
        {{"-steps", "0"}, "zanther: -steps wants a whole number of steps above 0, not \"0\"\n"},
        {{"-steps", "12x"}, "zanther: -steps wants a whole number of steps above 0, not \"12x\"\n"},
        {{"-steps", "+5"}, "zanther: -steps wants a whole number of steps above 0, not \"+5\"\n"},
        {{"-steps", ""}, "zanther: -steps wants a whole number of steps above 0, not \"\"\n"},
        {{"-steps", "9223372036854775808"},
         "zanther: -steps wants a whole number of steps above 0, not \"9223372036854775808\"\n"},
        {{"-steps"}, "zanther: -steps wants a whole number of steps above 0, but got none\n"},
        {{"-debugger", "abc"}, "zanther: -debugger wants a port from 0 to 65535, not \"abc\"\n"},
        {{"-debugger", "-1"}, "zanther: -debugger wants a port from 0 to 65535, not \"-1\"\n"},
        {{"-debugger", "65536"}, "zanther: -debugger wants a port from 0 to 65535, not \"65536\"\n"},
        {{"-debugger", "70x"}, "zanther: -debugger wants a port from 0 to 65535, not \"70x\"\n"},
        // The first malformed value is the one reported.
        {{"-debugger", "x", "-steps", "y"}, "zanther: -debugger wants a port from 0 to 65535, not \"x\"\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments = {"-game", game};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        // The option's value comes last: no -debugoutput after it to be read as the value.
        const RunResult r = Run(arguments, false);
        const std::string what = c.arguments[0] + (c.arguments.size() > 1 ? " " + c.arguments[1] : "");
        EXPECT_EQ(r.exitCode, 1) << what;
        EXPECT_EQ(r.err, c.message) << what;
        EXPECT_EQ(r.out, "") << what;
    }
}

// A run with the collector on from the start and -profiledump with period 0: the report is
// written at the end of the run, its frames and the step's sections listed.
TEST_F(EntryE2E, ProfileDumpIsWrittenAtExit) {
    const std::string game = Write(demo::Game(), "demo.win");
    const fs::path report = folder / "profile.txt";
    const RunResult r = Run({"-game", game, "-demo-steps", "9", "-demo-room-steps", "3", "-profiledump",
                             report.string(), "0"});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_NE(r.debugLog.find("Dumping profile data to " + report.string() + "\n"), std::string::npos) << r.debugLog;
    const std::string text = ReadText(report);
    ExpectInOrder(text, {game + " (Win32)\n", "Frame Count:", "Frame total ms:", "Average frame time(ms):",
                         "Average step time(ms):", "\n\nCALL"});
    EXPECT_NE(text.find("[DoAStep]"), std::string::npos) << text;
    EXPECT_NE(text.find("[HandleStep]"), std::string::npos) << text;
}

TEST_F(EntryE2E, HeadlessDemoStopsAfterTheFirstRoomStarts) {
    const std::string game = Write(demo::Game(), "demo.win");
    const RunResult r = Run({"-game", game, "-headless", "-demo-trace"});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    ExpectInOrder(r.out, {"demo: Create step 0\n", "demo: Game Start of Zanther demo step 0\n",
                          "demo: room creation rm_demo_start step 0\n",
                          "demo: Room Start rm_demo_start controllers 1\n"});
    EXPECT_EQ(r.out.find("Begin Step"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("Game End"), std::string::npos) << r.out;  // no game-end work without a loop
}

// The demo controller's Room Start in a room without the demo's creation code: it joins a text
// and a global that nothing set. The error is not caught, so the run ends with 1, the message and
// the script's call stack on standard error.
TEST_F(EntryE2E, UncaughtScriptErrorExitsOneWithTheCallStackOnStandardError) {
    gamedata::GameDataWriter broken;
    broken.AddObject({.name = "obj_demo_control",
                      .events = {{gamedata::EV_OTHER, 4, "zsc_Object_obj_demo_control_Other_4"}}});
    broken.AddRoom({.name = "rm_plain", .instances = {{.x = 0, .y = 0, .object = 0}}});
    const RunResult r = Run({"-game", Write(broken, "broken.win"), "-headless"});
    EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
    ExpectInOrder(r.err, {"of Other Event: Room Start\nfor object obj_demo_control:", "unable to add",
                          "zsc_Object_obj_demo_control_Other_4 (line 2)"});
}

// A terminate signal during a windowed run ends the game as closing the window does: the
// game-end events run and the process exits normally.
TEST_F(EntryE2E, TerminateSignalEndsAWindowedRunCleanly) {
    const std::string game = Write(demo::Game(), "demo.win");
    Start({"-game", game}, {.mergeOutput = true, .leakCheck = false});
    ASSERT_TRUE(WaitForOutput("Room Start", 60)) << Output();
    kill(pid, SIGTERM);
    EXPECT_EQ(WaitForExit(60), 0) << Output();
    ExpectInOrder(Output(), {"demo: Room Start rm_demo_start controllers 1\n", "demo: Game End after "});
}

// A crash under -minidump or -fullminidump: the report goes to standard output and into a new
// file named by a UUID, in -minidumpdir (taken from the launch folder, made when missing) or else
// in the game's save folder; the full form adds the memory map and the threads. Exit code 1.
TEST_F(EntryE2E, CrashWritesAReportFileAndExitsOne) {
    const std::string game = Write(demo::Game(), "demo.win");
    struct Case {
        std::vector<std::string> options;
        fs::path reportFolder;
        bool full;
    };
    const Case cases[] = {
        {{"-minidump", "-minidumpdir", "dumps/new"}, folder / "dumps" / "new", false},
        {{"-fullminidump"}, folder / "data" / "zanther_demo", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options[0]);
        std::vector<std::string> arguments = {"-game", game};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        Start(arguments, {.workingFolder = folder, .mergeOutput = true, .leakCheck = false});
        ASSERT_TRUE(WaitForOutput("Room Start", 60)) << Output();
        kill(pid, SIGSEGV);
        const int code = WaitForExit(60);
        const std::string console = Output();
        EXPECT_EQ(code, 1) << console;
        std::vector<fs::path> reports;
        for (const fs::directory_entry& e : fs::directory_iterator(c.reportFolder)) reports.push_back(e.path());
        ASSERT_EQ(reports.size(), 1u) << console;
        ExpectInOrder(console, {"Exception detected during headless!\nZSC stack frame is!\n",
                                "CreateMiniDump called...\n", "Minidump created.\n",
                                "Minidump filepath is " + reports[0].string() + ".\n",
                                "Exception happened code=0000000b"});
        const std::string report = ReadText(reports[0]);
        EXPECT_NE(report.find("Native backtrace:\n"), std::string::npos) << report;
        EXPECT_EQ(report.find("Memory map:\n") != std::string::npos, c.full);
    }
}

// ---- the scheduler resolution ------------------------------------------------------------------------

// The sleep margin follows the period while one is in force and goes back when it is released.
TEST(SchedulerResolution, FollowsTheSleepMarginAndClampsThePeriod) {
    const int32_t savedMargin = Timing_GetSleepMargin();
    Timing_SetSleepMargin(10);
    struct Step {
        int32_t period;
        int32_t inForce;  // GetSchedulerResolution afterwards
        int32_t margin;
        const char* log;
    };
    const Step steps[] = {
        {5, 5, 5, "Setting scheduler resolution to 5\n"},
        {2000000, 1000000, 10, "Unsetting previous scheduler resolution of 5\nSetting scheduler resolution to 1000000\n"},
        {0, -1, 10, "Unsetting previous scheduler resolution of 1000000\n"},
        {0, -1, 10, ""},
        {-3, -1, 10, ""},
    };
    for (const Step& step : steps) {
        ::testing::internal::CaptureStdout();
        SetSchedulerResolution(step.period);
        const std::string log = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(GetSchedulerResolution(), step.inForce) << step.period;
        EXPECT_EQ(Timing_GetSleepMargin(), step.margin) << step.period;
        EXPECT_EQ(log, step.log) << step.period;
    }
    Timing_SetSleepMargin(savedMargin);
}

// ---- the restart decision -----------------------------------------------------------------------------

// The save folder of the game that ends: a game change keeps it (made again from this game's
// name) for the game it changes to; the -exit game makes its own.
class RestartDecision : public ::testing::Test {
protected:
    void SetUp() override {
        saved = g_RunnerSwitches;
        savedHeader = g_GameHeader;
        savedSaveFolder = Files_SaveFolder();
        const char* home = std::getenv("XDG_DATA_HOME");
        savedDataHome = home ? std::optional<std::string>(home) : std::nullopt;
        setenv("XDG_DATA_HOME", "/data home", 1);
        g_GameHeader.name = "Chapter One";
        Files_SetSaveFolder("/stale/");
    }
    void TearDown() override {
        g_RunnerSwitches = saved;
        FrameLoop_Reset();
        g_GameHeader = savedHeader;
        Files_SetSaveFolder(savedSaveFolder.c_str());
        if (savedDataHome)
            setenv("XDG_DATA_HOME", savedDataHome->c_str(), 1);
        else
            unsetenv("XDG_DATA_HOME");
    }
    RunnerSwitches saved;
    GameHeader savedHeader;
    std::string savedSaveFolder;
    std::optional<std::string> savedDataHome;
};

TEST_F(RestartDecision, ExitGameTurnsOnceWithOnlyTheGameOption) {
    std::optional<std::string> exitGame = "next dir/next.win";
    g_ErrorAbort = true;
    ASSERT_TRUE(BuildRestartCommandLine(exitGame));
    EXPECT_EQ(Runner_NextArguments(), (std::vector<std::string>{"-game", "next dir/next.win"}));
    EXPECT_FALSE(exitGame.has_value());
    EXPECT_FALSE(g_ErrorAbort);
    EXPECT_EQ(Files_SaveFolder(), "");
    EXPECT_FALSE(BuildRestartCommandLine(exitGame));  // consumed: the loop ends after the next turn
}

TEST_F(RestartDecision, GameChangeRequestWinsOverExitAndIsConsumed) {
    std::optional<std::string> exitGame = "exit.win";
    Runner_RequestGameChange("other.win", "back.win");
    EXPECT_TRUE(Run_GameChangePending());
    ASSERT_TRUE(BuildRestartCommandLine(exitGame));
    EXPECT_EQ(Runner_NextArguments(), (std::vector<std::string>{"-game", "other.win", "-exit", "back.win"}));
    EXPECT_EQ(Files_SaveFolder(), "/data home/Chapter One/");
    EXPECT_EQ(exitGame, std::optional<std::string>("exit.win"));  // kept for later
    ASSERT_TRUE(BuildRestartCommandLine(exitGame));  // the request is gone; -exit decides now
    EXPECT_EQ(Runner_NextArguments(), (std::vector<std::string>{"-game", "exit.win"}));
    EXPECT_FALSE(BuildRestartCommandLine(exitGame));
}

// ---- an uncaught script error ------------------------------------------------------------------------

struct TestExit {
    int code;
};
void ThrowingExit(int code) {
    throw TestExit{code};
}

void ThrowingStep() {
    RValue exception;
    Exception_Create(&exception, "boom in Create", "boom in Create\n at obj_a Create", "obj_a_Create", 3, nullptr, 0);
    throw VXZSCException(exception);
}

class UncaughtError : public ::testing::Test {
protected:
    void SetUp() override {
        savedHeadless = g_Headless;
        savedCode = g_ExitCode;
        savedAbort = g_ErrorAbort;
        savedOccurred = g_ErrorOccurred;
        savedPending = g_PendingRoom;
        g_Headless = true;
        g_ErrorAbort = false;
    }
    void TearDown() override {
        Runtime_Services().exitAfterUnhandled = nullptr;
        g_Headless = savedHeadless;
        g_ExitCode = savedCode;
        g_ErrorAbort = savedAbort;
        g_ErrorOccurred = savedOccurred;
        g_PendingRoom = savedPending;  // the aborting error asked for the error end
        Error_SetLastText(nullptr);
    }
    bool savedHeadless = false, savedAbort = false, savedOccurred = false;
    int32_t savedCode = 0, savedPending = 0;
};

TEST_F(UncaughtError, GuardedStepReportsTheErrorAndEndsWithCodeOne) {
    Runtime_Services().exitAfterUnhandled = ThrowingExit;
    g_ExitCode = 0;
    int code = -1;
    try {
        Runner_RunGuarded(ThrowingStep);
    } catch (const TestExit& e) {
        code = e.code;
    }
    EXPECT_EQ(code, 1);
    EXPECT_EQ(g_ExitCode, 1);
    EXPECT_NE(Runner_UnhandledReport().find("boom in Create"), std::string::npos) << Runner_UnhandledReport();

    bool ran = false;
    static bool* s_ran = nullptr;
    s_ran = &ran;
    Runner_RunGuarded([] { *s_ran = true; });  // no exception: returns normally
    EXPECT_TRUE(ran);
}

TEST_F(UncaughtError, ProcessExitWritesTheReportOnStandardError) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            Runtime_Services().exitAfterUnhandled = Runner_ExitAfterUnhandled;
            Runner_RunGuarded(ThrowingStep);
        },
        ::testing::ExitedWithCode(1), "boom in Create");
}

}  // namespace

namespace {

// 16-bit mono WAVE of `frames` frames at 22050 Hz.
std::vector<uint8_t> Wave(int32_t frames) {
    return gamedata::MakeWave(1, 16, 22050, gamedata::PcmBytes(std::vector<int16_t>(static_cast<size_t>(frames), 500)));
}

// A short Ogg Vorbis tone made by the fixture encoder program.
std::vector<uint8_t> Jingle() {
    const fs::path path = fs::temp_directory_path() / "zanther_e2e_jingle.ogg";
    const std::string command = std::string(OGG_FIXTURE_ENCODER) + " 1 22050 4410 '" + path.string() + "'";
    std::vector<uint8_t> bytes;
    if (std::system(command.c_str()) != 0) return bytes;
    std::ifstream in(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    fs::remove(path);
    return bytes;
}

// The demo with sounds in the game data (group 0), a sound in "audiogroup1.dat" beside it and a
// streamed sound: the sound chunks are read, audio starts on the device, ticks every frame and
// shuts down before the game data is released; with -noaudio nothing opens.
TEST_F(EntryE2E, DemoWithSoundsStartsTicksAndShutsAudioDown) {
    gamedata::GameDataWriter writer = demo::Game();
    writer.options.flags |= gamedata::OPTN_AUDIO;
    gamedata::AddAudioChunks(writer, {"audiogroup_default", "music"},
                             {gamedata::SoundDef{.name = "snd_click", .audoIndex = 0},
                              gamedata::SoundDef{.name = "snd_theme", .group = 1, .audoIndex = 0},
                              gamedata::SoundDef{.name = "snd_stream", .kind = gamedata::SOUND_STREAMED,
                                                 .fileName = "music.ogg"},
                              gamedata::SoundDef{.name = "snd_jingle", .kind = gamedata::SOUND_DECODE_ON_LOAD,
                                                 .fileName = "jingle.ogg", .audoIndex = 1}},
                             {Wave(2205), Jingle()});
    const std::string game = Write(writer, "demo.win");
    const std::vector<uint8_t> group = gamedata::BuildAudioGroupFile({Wave(4410)});
    std::ofstream(folder / "audiogroup1.dat", std::ios::binary)
        .write(reinterpret_cast<const char*>(group.data()), static_cast<std::streamsize>(group.size()));
    for (bool noAudio : {false, true}) {
        SCOPED_TRACE(noAudio);
        std::vector<std::string> arguments = {"-game", game, "-demo-steps", "9", "-demo-room-steps", "3"};
        if (noAudio) arguments.push_back("-noaudio");
        fs::remove(folder / "debug.txt");  // a log of its own for each run
        const RunResult r = Run(arguments);
        ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
        ExpectInOrder(r.out, {"AudioGroup_Load()\n", "Audio_Load()\n", "Audio_WAVs()\n", "Audio_Init()\n"});
        EXPECT_EQ(r.debugLog.find("OpenAL error"), std::string::npos) << r.debugLog;
        EXPECT_EQ(r.debugLog.find("Failed"), std::string::npos) << r.debugLog;
        // The sounds of group 0 get their data at start-up, unless audio is off.
        EXPECT_EQ(r.debugLog.find("Decoding ogg jingle.ogg ...\n") != std::string::npos, !noAudio) << r.debugLog;
    }
}

}  // namespace
