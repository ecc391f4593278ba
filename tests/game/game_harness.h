// The game's test harness: the input library's in-process runner (tests/input) on a stand-in game
// written for each test from the asset table, in folders of the test's own.
//
//   gametest::GameSetup setup;
//   setup.startRoom = "quenvelt_map1";                 // else the run starts at the language room
//   setup.globals = {{"lang", RValue(2.0)}};
//   setup.rooms["quenvelt_map1"] = {{0, 224, "obj_solid"}, {100, 200, "obj_door_quenvelt_map1_to_map2"}};
//   gametest::GameHarness h(setup);
//   h.Hold(vk_right);
//   h.Step(10);
//   EXPECT_EQ(real(h.GlobalValue("player_spawn_x")), 80);
//
// A test's own compiled functions (events, creation code) are named "zsc_..._gametest_..." and
// attached through GameSetup::edit or a scenario instance's creation code. Calls that name an
// unknown object, room or global fail the test with that name and return a neutral value.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "input/input_harness.h"
#include "tools/assets/asset_table.h"

namespace gametest {

// An instance a scenario room places.
struct ScenarioInstance {
    int32_t x = 0;
    int32_t y = 0;
    std::string object{};
    std::string creationCode{};  // a compiled function of the test, or empty
};

struct GameSetup {
    // The room the run starts in, by name; empty: the language room (room 0), the start-up path.
    // Another room starts with the persistent controls object and the game controller made first,
    // as rooms 0 and 2 make them (a room placing one of them keeps its own).
    std::string startRoom{};
    // Globals set once the global scripts have run, before the first room starts. A start room
    // also gets the boot object's options at their defaults first (character 0, camera_changed,
    // widescreen and quorvane false).
    std::vector<std::pair<std::string, RValue>> globals{};
    // Scenario rooms, by name: the instances replace those the table places there.
    std::map<std::string, std::vector<ScenarioInstance>> rooms{};
    // Changes to the table before the file is written (fixture events, rows of the test).
    std::function<void(assets::AssetTable&)> edit{};
    // Ogg files beside the game: "music/m_<room>.ogg" for every room with music, and
    // "voice/csa_<name>.ogg" for each name.
    bool music = false;
    std::vector<std::string> voices{};
    // Rooms whose music file is left out.
    std::vector<std::string> musicMissing{};
    // Files written before the run, by name: in the game's save area ($XDG_DATA_HOME/<game name>/)
    // and in the program folder.
    std::map<std::string, std::string> saveFiles{};
    std::map<std::string, std::string> programFiles{};
    // false: the run has no audio (-noaudio).
    bool audio = true;
    // More of the runner's command line (-record FILE, -playback FILE).
    std::vector<std::string> arguments{};
};

// What a frame drew with the text built-ins.
struct DrawnText {
    std::string text;
    double x = 0;
    double y = 0;
    uint32_t colour = 0;  // 0xBBGGRR, the first colour of a gradient
    // The wrapping built-ins (draw_text_ext...): the line separation and the line width; -1 else.
    double separation = -1;
    double width = -1;
};

struct Camera {
    double x = 0, y = 0, width = 0, height = 0;
};

struct Voice {
    int32_t sound = -1;
    double gain = 0;
    bool loops = false;  // plays again from its start at its end
};

// A captured frame: RGBA bytes, top row first.
// Writes the gzip file `from` out whole to `to` (the recorded play-throughs are kept compressed).
bool Gunzip(const std::string& from, const std::string& to);

struct Frame {
    int32_t width = 0, height = 0;
    std::vector<uint8_t> rgba{};
    uint32_t At(int32_t x, int32_t y) const;  // 0xAARRGGBB
};

// The folders and game file of one test; made before the runner starts on them.
class GameFolders {
public:
    explicit GameFolders(const GameSetup& setup);
    const std::string& GameFile() const { return m_gameFile; }
    const std::string& ProgramFolder() const { return m_program; }
    const std::string& SaveFolder() const { return m_saves; }
    // The game's own folder inside the save folder, where its files are written.
    const std::string& SaveArea() const { return m_saveArea; }
    const assets::AssetTable& Table() const { return m_table; }

private:
    std::string m_program, m_saves, m_saveArea, m_gameFile;
    assets::AssetTable m_table;
};

class GameHarness : private GameFolders, public inputtest::InputHarness {
public:
    explicit GameHarness(const GameSetup& setup = {});
    ~GameHarness();

    using GameFolders::GameFile;
    using GameFolders::ProgramFolder;
    using GameFolders::SaveFolder;
    using GameFolders::SaveArea;
    using GameFolders::Table;

    // ---- input ----
    void Hold(int32_t vk) { KeyDown(vk); }
    void Release(int32_t vk) { KeyUp(vk); }
    // Down for one frame, up for the next.
    void Press(int32_t vk);

    // ---- assets by name (-1, and a test failure, for an unknown name) ----
    int32_t Object(const std::string& name) const;
    int32_t Room(const std::string& name) const;

    // ---- state ----
    // A global that the game has set; an unset one fails the test.
    RValue GlobalValue(const std::string& name);
    // The instances of an object (or of its descendants): the active ones, and with `deactivated`
    // those switched off too. Ids.
    std::vector<int32_t> Instances(const std::string& object, bool deactivated = false);
    // A variable (built-in or the instance's own) of an instance.
    RValue Var(int32_t instance, const std::string& name);
    // A built-in called with an instance as self (place_meeting and the like).
    RValue CallAs(int32_t instance, const std::string& builtin, std::initializer_list<RValue> args = {});
    int32_t CurrentRoom();
    int32_t WindowWidth();
    int32_t WindowHeight();
    bool FullScreen();
    Camera ViewCamera();  // the camera of view 0
    int32_t SurfaceWidth();   // the application surface
    int32_t SurfaceHeight();
    std::vector<Voice> PlayingVoices() const;  // the voices neither stopped nor stopping
    std::vector<Voice> PlayingVoicesOf(int32_t sound) const;  // those of one sound

    // ---- drawing ----
    // The texts drawn by the last frame run.
    const std::vector<DrawnText>& Texts() const;
    // The window's picture after the last frame.
    Frame CaptureFrame();

    // Runs frames as InputHarness::Step does, keeping the texts of the last one.
    void Step(int frames = 1);
};


}  // namespace gametest
