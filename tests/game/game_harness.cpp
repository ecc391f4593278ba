/*
 * Builds a throwaway game for each test, runs it in-process and lets the test look inside.
 * GameFolders turns a GameSetup into a folder tree, an edited asset table and a game file;
 * GameHarness then starts the runner on that file and swaps recording wrappers in for the text
 * built-ins. Step runs the frames, and the query methods mostly ask the runtime's own built-ins.
 * Presets, drawn texts and the wrapper table are file-wide state, so harnesses must live one after
 * another, not side by side.
 */
#include "game/game_harness.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string_view>

#include "audio/audio_core.h"
#include "host/main_window.h"
#include "platform/files.h"
#include "platform/gl/gpu_device.h"
#include "render/display.h"
#include "render/surface.h"
#include "runtime/call.h"
#include "runtime/function_table.h"
#include "runtime/globals.h"
#include "runtime/object.h"
#include "runtime/services.h"
#include "runtime/variables.h"
#include "runtime/zsc.h"
#include "world/commands.h"
#include "world/instance.h"

namespace gametest {

// False comes back before `to` is created when `from` can't be opened; a later failure can leave
// `to` partly written.
bool Gunzip(const std::string& from, const std::string& to) {
    gzFile in = gzopen(from.c_str(), "rb");
    if (!in) return false;
    std::ofstream out(to, std::ios::binary);
    char buffer[1 << 16];
    int n;
    while ((n = gzread(in, buffer, sizeof buffer)) > 0) out.write(buffer, n);
    gzclose(in);
    // The loop ends with n at 0 at the end of the data and below 0 on a read error, so n tells the
    // two apart; out.good() covers the writing side.
    return n == 0 && out.good();
}

namespace {

// The globals the running harness presets, read by its global script.
std::vector<std::pair<std::string, RValue>> s_presets;
// Texts drawn in the frame being run, and those of the last complete frame.
std::vector<DrawnText> s_drawing, s_lastFrame;

// Calls a built-in by name with the global object as both self and other. An unknown name fails
// the test and gives back a default RValue.
RValue Builtin(const char* name, std::initializer_list<RValue> args) {
    RValue result;
    int32_t id = -1;
    if (!Function_Find(name, &id)) {
        ADD_FAILURE() << "no built-in " << name;
        return result;
    }
    // The initializer list's elements are const and the call takes pointers to mutable values,
    // hence the copy. Pointers are taken once the vector is complete, as growing it would leave
    // them dangling.
    std::vector<RValue> values(args);
    std::vector<RValue*> pointers;
    for (RValue& v : values) pointers.push_back(&v);
    Builtin_CallByIndex(g_GlobalObject, g_GlobalObject, result, static_cast<int>(values.size()), id, pointers.data());
    return result;
}

// The text built-ins, each recording what it draws before drawing it: the argument of its text
// and of its first colour (-1: the draw colour).
struct TextBuiltin {
    const char* name;
    int32_t colourArgument;
    // Null until InstallTextRecorders finds the built-in; RemoveTextRecorders skips entries that
    // are still null.
    BuiltinFunction original;
};
TextBuiltin s_textBuiltins[] = {
    {"draw_text", -1, nullptr},
    {"draw_text_ext", -1, nullptr},
    {"draw_text_colour", 3, nullptr},
    {"draw_text_color", 3, nullptr},
    {"draw_text_ext_colour", 5, nullptr},
    {"draw_text_ext_color", 5, nullptr},
    {"draw_text_transformed", -1, nullptr},
    {"draw_text_ext_transformed", -1, nullptr},
    {"draw_text_transformed_colour", 6, nullptr},
    {"draw_text_ext_transformed_colour", 8, nullptr},
};

// A built-in receives no context of its own, so the table index is a template parameter: each
// entry gets a distinct function that knows its row. For draw_text_ext_colour (x, y, text,
// separation, width, colour...) the row says 5, so args[5] is recorded as the colour.
template <size_t K>
void RecordText(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args) {
    const TextBuiltin& b = s_textBuiltins[K];
    // With fewer than three arguments there is no text to record, but the call still reaches the
    // original below.
    if (argc >= 3) {
        DrawnText d{.text = inputtest::Text(args[2]), .x = static_cast<double>(args[0]), .y = static_cast<double>(args[1])};
        const RValue colour = b.colourArgument >= 0 && b.colourArgument < argc ? args[b.colourArgument]
                                                                                : Builtin("draw_get_colour", {});
        d.colour = static_cast<uint32_t>(static_cast<double>(colour)) & 0xFFFFFFu;
        // Arguments 3 and 4 are separation and width just in the "_ext" forms; elsewhere they hold
        // scales or colours, so the fields keep their -1.
        if (std::string_view(b.name).find("_ext") != std::string_view::npos && argc >= 5) {
            d.separation = static_cast<double>(args[3]);
            d.width = static_cast<double>(args[4]);
        }
        s_drawing.push_back(std::move(d));
    }
    b.original(result, self, other, argc, args);
}

// The fold runs one lambda per table row, in order. A return inside it skips that row alone, so a
// name the runtime lacks doesn't stop the rest.
template <size_t... K>
void InstallTextRecorders(std::index_sequence<K...>) {
    (
        [] {
            TextBuiltin& b = s_textBuiltins[K];
            int32_t id = -1;
            if (!Function_Find(b.name, &id)) return;
            BuiltinFunctionEntry* entry = nullptr;
            BuiltinFunction function = nullptr;
            int32_t count = 0;
            Function_GetEntry(id, &entry, &function, &count);
            // If the recorder is already in place, saving it as the original would make RecordText
            // call itself without end.
            if (function != &RecordText<K>) b.original = function;
            Function_Replace(b.name, &RecordText<K>);
        }(),
        ...);
}

// The saved originals are kept after this, and the next install reads them afresh from the
// function table.
void RemoveTextRecorders() {
    for (TextBuiltin& b : s_textBuiltins)
        if (b.original) Function_Replace(b.name, b.original);
}

// Each test program's run has its own folder of game folders, removed when the run ends, so
// runs side by side never share one.
struct RunFolder {
    std::filesystem::path path = std::filesystem::temp_directory_path() /
                                 ("zanther_game_tests_" + std::to_string(std::random_device{}()));
    ~RunFolder() {
        // The error_code overload reports failure without throwing, which matters in a destructor
        // that runs at program exit.
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

const std::filesystem::path& RunRoot() {
    // Made on first use and destroyed at exit, so every test of the process shares this one parent
    // folder.
    static RunFolder folder;
    return folder.path;
}

std::string FolderName() {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = info ? std::string(info->test_suite_name()) + "." + info->name() : "game";
    // A parameterised test's name contains slashes, which would nest folders: "Inst/Suite.Test/0"
    // becomes "Inst_Suite.Test_0". The cast is needed because isalnum is undefined for negative
    // char values.
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.') c = '_';
    return name;
}

// Encodes all paths in a single run of the encoder. ASSERT_EQ leaves this function alone, so after
// a failed encoding the caller's constructor carries on with the test already marked failed.
void WriteOgg(const std::vector<std::string>& paths) {
    if (paths.empty()) return;
    std::string command = std::string(OGG_FIXTURE_ENCODER) + " 1 22050 2205";
    for (const std::string& p : paths) command += " '" + p + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

}  // namespace

ZSC_DEFINE_FUNCTION(f_variable_global_set, "variable_global_set");

// Sets the presets of the running harness; the last global script, so it runs after the game's.
ZSC_GLOBAL_SCRIPT(__gametest_presets) {
    // Runs in list order, so when a name appears twice the later value stays.
    for (const auto& [name, value] : s_presets) call(f_variable_global_set, zsc::str(name.c_str()), value);
}

// Points outside the picture give 0, which differs from opaque black (0xFF000000). With width 4,
// (1, 2) starts at byte (2 * 4 + 1) * 4 = 36; bytes 11 22 33 FF there give 0xFF112233.
uint32_t Frame::At(int32_t x, int32_t y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return 0;
    const uint8_t* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
    return (static_cast<uint32_t>(p[3]) << 24) | (static_cast<uint32_t>(p[0]) << 16) |
           (static_cast<uint32_t>(p[1]) << 8) | p[2];
}


GameFolders::GameFolders(const GameSetup& setup) : m_table(assets::BuildAssetTable()) {
    namespace fs = std::filesystem;
    const fs::path root = RunRoot() / FolderName();
    std::error_code ignored;
    // A second harness within the same test gets the same folder name, so it starts by emptying
    // what the first one left.
    fs::remove_all(root, ignored);
    fs::create_directories(root / "program");
    fs::create_directories(root / "saves");
    m_program = (root / "program").string();
    m_saves = (root / "saves").string();
    m_gameFile = (root / "program" / "data.win").string();

    assets::AssetTable& t = m_table;
    std::map<std::string, int32_t> rooms;
    for (size_t i = 0; i < t.rooms.size(); ++i) rooms[t.rooms[i].name] = static_cast<int32_t>(i);
    for (const auto& [room, instances] : setup.rooms) {
        const auto it = rooms.find(room);
        if (it == rooms.end()) {
            ADD_FAILURE() << "no room " << room;
            continue;
        }
        auto& placed = t.rooms[static_cast<size_t>(it->second)].instances;
        // An empty list in the setup therefore leaves the room with no instances at all.
        placed.clear();
        for (const ScenarioInstance& i : instances)
            placed.push_back({.x = i.x, .y = i.y, .object = i.object, .creationCode = i.creationCode});
    }
    // Stays empty for an unnamed or unknown start room; the room order, the default options and
    // the two extra objects below are then left alone.
    std::optional<int32_t> start;
    if (!setup.startRoom.empty()) {
        const auto it = rooms.find(setup.startRoom);
        if (it == rooms.end())
            ADD_FAILURE() << "no room " << setup.startRoom;
        else
            start = it->second;
    }
    if (start) {
        // The start-up path makes these two before any room of the game proper (unless the room
        // is one that places them itself).
        auto& placed = t.rooms[static_cast<size_t>(*start)].instances;
        // This comes after the scenario rooms are applied, so instances placed by the test count.
        // Each insert goes to the front: a room holding just obj_solid ends up as obj_controls,
        // obj_controller, obj_solid.
        for (const char* object : {"obj_controller", "obj_controls"})
            if (std::none_of(placed.begin(), placed.end(), [&](const auto& i) { return i.object == object; }))
                placed.insert(placed.begin(), assets::RoomInstanceRow{.object = object});
    }
    // Must be filled before the runner starts, since the presets script reads this list when the
    // global scripts run.
    s_presets.clear();
    // The options the boot object reads before any play, at their defaults (the test's own
    // globals come after and win).
    if (start)
        s_presets = {{"character", RValue(0.0)}, {"camera_changed", RValue(false)}, {"widescreen", RValue(false)},
                     {"quorvane", RValue(false)}};
    s_presets.insert(s_presets.end(), setup.globals.begin(), setup.globals.end());
    t.scripts.push_back({.name = "__gametest_presets"});
    // The edit sees the table with scenario rooms and the presets script already in it; a script
    // row it appends comes after the presets.
    if (setup.edit) setup.edit(t);

    // Faults are reported without stopping, and the game is still built and written, so look at
    // the first failure of a test before the later ones.
    const std::vector<std::string> faults = assets::ValidateAssetTable(t);
    for (const std::string& f : faults) ADD_FAILURE() << "asset table: " << f;
    std::string error;
    assets::PageFiles pages;
    gamedata::GameDataWriter w = assets::BuildStandInGame(t, &error, &pages);
    EXPECT_EQ(error, "");
    if (start) {
        // Puts the start room first and keeps the others in table order: with five rooms and start
        // 3, the order is 3, 0, 1, 2, 4. The table's rows don't move, so Room() still returns the
        // same indices.
        std::vector<int32_t> order{*start};
        for (int32_t r = 0; r < static_cast<int32_t>(t.rooms.size()); ++r)
            if (r != *start) order.push_back(r);
        w.header.roomOrder = order;
    }
    EXPECT_TRUE(w.WriteFile(m_gameFile, &error)) << error;
    // The area is named after the game, which is known once the writer has been built.
    m_saveArea = (root / "saves" / w.header.name).string();
    // Parent folders are created as needed, so a file name in the setup may contain subfolders.
    const auto write = [](const fs::path& path, const std::string& bytes) {
        std::error_code ignored;
        fs::create_directories(path.parent_path(), ignored);
        std::ofstream(path, std::ios::binary) << bytes;
    };
    for (const auto& [name, bytes] : setup.saveFiles) write(fs::path(m_saveArea) / name, bytes);
    for (const auto& [name, bytes] : pages) write(root / "program" / name, std::string(bytes.begin(), bytes.end()));
    // Written last, so a test's file replaces a page file of the same name.
    for (const auto& [name, bytes] : setup.programFiles) write(root / "program" / name, bytes);

    std::vector<std::string> ogg;
    if (setup.music) {
        fs::create_directories(root / "program" / "music");
        for (const std::string& room : assets::MusicRooms(t))
            if (std::find(setup.musicMissing.begin(), setup.musicMissing.end(), room) == setup.musicMissing.end())
                ogg.push_back((root / "program" / "music" / ("m_" + room + ".ogg")).string());
    }
    if (!setup.voices.empty()) fs::create_directories(root / "program" / "voice");
    for (const std::string& voice : setup.voices) ogg.push_back((root / "program" / "voice" / ("csa_" + voice + ".ogg")).string());
    WriteOgg(ogg);
    // The runner keeps the save folder it found first: each test's run finds its own.
    Files_SetSaveFolder("");
}

// GameFolders is the first base in the class and so is built first: the game file and presets
// exist before InputHarness is given the path. The recorders go in afterwards, so texts drawn
// while that base is being built aren't recorded by this harness.
GameHarness::GameHarness(const GameSetup& setup)
    : GameFolders(setup), InputHarness(GameFolders::GameFile(), {.saveFolder = GameFolders::SaveFolder(), .audio = setup.audio, .arguments = setup.arguments}) {
    s_drawing.clear();
    s_lastFrame.clear();
    InstallTextRecorders(std::make_index_sequence<std::size(s_textBuiltins)>());
}

// The body runs before the base destructors, so the text built-ins are themselves again by the
// time InputHarness shuts down.
GameHarness::~GameHarness() {
    RemoveTextRecorders();
    s_presets.clear();
}

// Takes two frames in all, one with the key down and one with it up.
void GameHarness::Press(int32_t vk) {
    KeyDown(vk);
    Step();
    KeyUp(vk);
    Step();
}

// Stops early once the game is no longer running. If no frame runs, the texts of the previous one
// stay in place.
void GameHarness::Step(int frames) {
    for (int i = 0; i < frames && Running(); ++i) {
        s_drawing.clear();
        InputHarness::Step();
        s_lastFrame = s_drawing;
    }
}

// Returns the row's own index field, while Room returns the position in the table.
int32_t GameHarness::Object(const std::string& name) const {
    for (const assets::ObjectRow& o : Table().objects)
        if (o.name == name) return o.index;
    ADD_FAILURE() << "no object " << name;
    return -1;
}

int32_t GameHarness::Room(const std::string& name) const {
    for (size_t i = 0; i < Table().rooms.size(); ++i)
        if (Table().rooms[i].name == name) return static_cast<int32_t>(i);
    ADD_FAILURE() << "no room " << name;
    return -1;
}

RValue GameHarness::GlobalValue(const std::string& name) {
    // Asks first, so that an unset global is reported by name and isn't mistaken for one holding
    // undefined.
    if (!zsc::truth(CallBuiltin("variable_global_exists", {zsc::str(name.c_str())}))) {
        ADD_FAILURE() << "no global " << name;
        return zsc::undefined();
    }
    return Global(name);
}

std::vector<int32_t> GameHarness::Instances(const std::string& object, bool deactivated) {
    std::vector<int32_t> ids;
    const int32_t index = Object(object);
    if (index < 0) return ids;
    const int32_t count = static_cast<int32_t>(CallBuiltin("instance_number", {RValue(index)}));
    for (int32_t n = 0; n < count; ++n)
        ids.push_back(static_cast<int32_t>(CallBuiltin("instance_find", {RValue(index), RValue(n)})));
    if (deactivated) {
        std::vector<CInstance*> off;
        // Deactivated instances come as one list for all objects, so each is matched by climbing
        // its parent chain. Looking for object 4, an instance of object 7 whose parent is 4
        // matches on the second step; the break adds it once. A negative parent ends the climb.
        DeactivatedInstances_Get(off);
        for (CInstance* i : off)
            for (int32_t o = i->objectIndex; o >= 0; o = static_cast<int32_t>(CallBuiltin("object_get_parent", {RValue(o)})))
                if (o == index) {
                    ids.push_back(i->id);
                    break;
                }
    }
    return ids;
}

RValue GameHarness::Var(int32_t instance, const std::string& name) {
    return CallBuiltin("variable_instance_get", {RValue(instance), zsc::str(name.c_str())});
}

// The instance serves as both self and other. A bad instance and a bad name are each reported, and
// either one gives back a default RValue without calling.
RValue GameHarness::CallAs(int32_t instance, const std::string& builtin, std::initializer_list<RValue> args) {
    RValue result;
    CInstance* self = CInstance_FindById(instance);
    int32_t id = -1;
    if (!self) ADD_FAILURE() << "no instance " << instance;
    if (!Function_Find(builtin.c_str(), &id)) ADD_FAILURE() << "no built-in " << builtin;
    if (!self || id < 0) return result;
    std::vector<RValue> values(args);
    std::vector<RValue*> pointers;
    for (RValue& v : values) pointers.push_back(&v);
    Builtin_CallByIndex(self, self, result, static_cast<int>(values.size()), id, pointers.data());
    return result;
}

int32_t GameHarness::CurrentRoom() { return g_CurrentRoomIndex; }

int32_t GameHarness::WindowWidth() { return static_cast<int32_t>(CallBuiltin("window_get_width", {})); }
int32_t GameHarness::WindowHeight() { return static_cast<int32_t>(CallBuiltin("window_get_height", {})); }
bool GameHarness::FullScreen() { return zsc::truth(CallBuiltin("window_get_fullscreen", {})); }

Camera GameHarness::ViewCamera() {
    const RValue camera = CallBuiltin("view_get_camera", {RValue(0)});
    return {static_cast<double>(CallBuiltin("camera_get_view_x", {camera})),
            static_cast<double>(CallBuiltin("camera_get_view_y", {camera})),
            static_cast<double>(CallBuiltin("camera_get_view_width", {camera})),
            static_cast<double>(CallBuiltin("camera_get_view_height", {camera}))};
}

int32_t GameHarness::SurfaceWidth() { return AppSurface().width; }
int32_t GameHarness::SurfaceHeight() { return AppSurface().height; }

std::vector<Voice> GameHarness::PlayingVoices() const {
    std::vector<Voice> voices;
    for (int32_t i = 0; i < Audio_VoiceCount(); ++i) {
        const CNoise* v = Audio_VoiceAt(i);
        // A stopped voice fades out over the device's next mix and is freed after it; it no
        // longer plays for the game (as for audio_is_playing), however loaded the machine is.
        if (!v || !v->active || v->stopRequested || v->stopCountdown != 0) continue;
        // The gain is looked up by voice, not by sound, because one sound can be playing on
        // several voices at once.
        voices.push_back({static_cast<int32_t>(v->soundId), Audio_GetGain(static_cast<int32_t>(v->voiceId)), v->loop != 0});
    }
    return voices;
}

// Gives one entry per voice, so a sound playing twice over appears twice.
std::vector<Voice> GameHarness::PlayingVoicesOf(int32_t sound) const {
    std::vector<Voice> voices = PlayingVoices();
    std::erase_if(voices, [&](const Voice& v) { return v.sound != sound; });
    return voices;
}

// Refers to the shared list that Step overwrites; copy it to compare the texts of two frames.
const std::vector<DrawnText>& GameHarness::Texts() const { return s_lastFrame; }

// Without a window the frame comes back 0 by 0, and At then returns 0 for every point.
Frame GameHarness::CaptureFrame() {
    Frame f;
    GpuDevice* device = MainWindow_Device();
    if (!device) {
        ADD_FAILURE() << "no window to capture";
        return f;
    }
    // The picture has to be put in the back buffer before the read, which takes its pixels and
    // size from there.
    Display_BlitScreenTexture();
    f.rgba = device->ReadBackBuffer(&f.width, &f.height);
    return f;
}

}  // namespace gametest
