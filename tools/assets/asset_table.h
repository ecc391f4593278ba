// The game's asset table: every object, script, global script and room that compiled code names,
// written down as plain rows. The build's generator checks the rows, then writes from them a
// header of asset constants (for input/ and game/) and the stand-in game-data file on which the
// library's and the game's tests and the runner run.
//
// Rows come from two files: rows_input.cpp (the input library's) and rows_game.cpp (the game's).
// Each appends to the table; the order of the rows of one kind is the order they reach the file.
//
//   table.objects.push_back({.index = 387, .name = "input_controller_object", .persistent = true,
//                            .events = {{gamedata::EV_CREATE, 0, "zsc_Object_input_controller_object_Create_0"}}});
//   table.scripts.push_back({.name = "__input_system", .functions = {{"__input_global"}}});
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tools/assets/media.h"
#include "tools/assets/media_rows.h"
#include "tools/gamedata/gamedata_writer.h"

namespace assets {

// One event of an object: its type and subtype (gamedata::EventType) and the compiled function
// that runs it ("zsc_Object_<object>_<Event>_<n>").
struct EventRow {
    int32_t type = 0;
    int32_t subtype = 0;
    std::string code{};
};

// An object at a fixed index. Indices no row names hold empty placeholder objects.
struct ObjectRow {
    int32_t index = -1;
    std::string name{};
    int32_t parent = -1;  // an object index, or -1
    std::string parentName{};  // the parent by name instead (resolved when the file is written)
    bool persistent = false;
    bool visible = true;
    bool solid = false;
    int32_t sprite = -1;
    int32_t mask = -1;
    int32_t depth = 0;
    std::vector<EventRow> events{};
    // A reference: the object needs its index and name here and has no events. A full row of the
    // same index and name (the owner's) takes its place.
    bool byNameOnly = false;
};

// A function defined in a script file: compiled as "zsc_Script_<name>". The file's global script
// binds every function's name as a global variable (constructors to an unbound method).
struct FunctionRow {
    std::string name{};
    bool constructor = false;
};

// A script file: its functions, and its top-level code, the global script
// "zsc_GlobalScript_<name>", which runs once at game start in the order of the rows.
struct ScriptRow {
    std::string name{};
    std::vector<FunctionRow> functions{};
    bool globalScript = true;
    // The global script's compiled name where it is not "zsc_GlobalScript_<name>" (a file whose
    // top-level code is named after its one function).
    std::string globalCode{};
};

// An instance a room places.
struct RoomInstanceRow {
    int32_t x = 0;
    int32_t y = 0;
    std::string object{};  // the object's name
    std::string creationCode{};
};

// A sprite a room shows on its art layer, below every instance: the stand-in game's floors, doors
// and exits, whose own instances the game draws see-through.
struct RoomArtRow {
    int32_t sprite = -1;
    int32_t x = 0;
    int32_t y = 0;
    float scaleX = 1.0f;
    float scaleY = 1.0f;
};

// A view of a room: the part of the room it shows and where it shows it in the window.
struct RoomViewRow {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 640;
    int32_t height = 480;
    int32_t portWidth = 640;
    int32_t portHeight = 480;
    // An object the view keeps in sight (its first instance), at least `borderX` / `borderY`
    // pixels inside the view's edges; empty: the view stands still.
    std::string follow{};
    int32_t borderX = 32;
    int32_t borderY = 32;
};

struct RoomRow {
    std::string name{};
    int32_t width = 640;
    int32_t height = 480;
    int32_t speed = 60;
    bool persistent = false;
    std::string creationCode{};
    uint32_t colour = 0;  // the colour the room clears to, 0xBBGGRR
    std::vector<RoomInstanceRow> instances{};
    std::vector<RoomArtRow> art{};
    std::vector<RoomViewRow> views{};  // any: views are enabled, and all of them visible
};

// The point at which an object (a door, a world-map node) puts the player in another room.
struct SpawnRow {
    std::string object{};
    int32_t room = -1;  // the room's index
    int32_t x = 0;
    int32_t y = 0;
};

// A path, laid point by point (in pixels; straight segments, open).
struct PathRow {
    int32_t index = -1;
    std::string name{};
    std::vector<std::pair<float, float>> points{};
    bool closed = false;
};

// Kinds the game adds when it needs them (sprites, sounds, fonts, shaders, texture groups) get
// their own row types and vectors here, next to these.
struct AssetTable {
    std::vector<ObjectRow> objects{};
    std::vector<ScriptRow> scripts{};
    std::vector<RoomRow> rooms{};
    std::vector<SpawnRow> spawns{};
    // The window the game opens with.
    int32_t windowWidth = 640;
    int32_t windowHeight = 480;
    // Media (tools/assets/media_rows.h). Sprite indices up to the largest row, and sound indices
    // below `soundSlots` (or up to the largest row), hold placeholders.
    std::vector<SpriteRow> sprites{};
    std::vector<SoundRow> sounds{};
    int32_t soundSlots = 0;
    std::vector<FontRow> fonts{};
    std::vector<ShaderRow> shaders{};
    std::vector<TextureGroupRow> textureGroups{};
    std::vector<PathRow> paths{};
    // What the rows could not resolve while they were written (a name that names no asset).
    std::vector<std::string> faults{};
};

// Compiled events by kind: (event type, number).
using EventKinds = std::vector<std::pair<int32_t, int32_t>>;

// The name a compiled event takes: zsc_Object_<object>_<Kind>_<number>.
std::string CompiledEventName(const std::string& object, int32_t type, int32_t number);
// Gives every object row of that name the compiled events of those kinds, and the sprite unless
// it is -1.
void AddNamedEvents(AssetTable& table, const std::string& object, const EventKinds& kinds, int32_t sprite = -1);
void SetSprite(AssetTable& table, const std::string& object, int32_t sprite);
// The index of the sprite row of that name; -1, with a fault of the table saying who named it
// (`user`), when there is none.
int32_t ResolveSprite(AssetTable& table, std::string_view name, const std::string& user);

// The rows of each owner.
void AddInputRows(AssetTable& table);
// The files the stand-in game includes beside its game data, by name: the input library's
// controller data, which it looks for among the included files at start-up.
std::vector<std::pair<std::string, std::string>> InputIncludedFiles();
void AddGameRows(AssetTable& table);
// The ground enemy kinds beyond the first two families, their missiles and spawners (part of the
// game's rows).
void AddGroundEnemyKindRows(AssetTable& table);
// The ground enemies with behaviour of their own and the fireball (part of the game's rows).
void AddSpecialEnemyRows(AssetTable& table);
// The looks of the sprites whose rows leave their shape to the table (a shape, and for some
// families a colour, by the sprite's name) and a tone for every sound slot by its family.
void AssignLooks(AssetTable& table);

// The rooms that play music, in the table's order: the world map ("main_menu") and the area rooms.
std::vector<std::string> MusicRooms(const AssetTable& table);

// The whole table: the library's rows, then the game's, then their looks.
AssetTable BuildAssetTable();

// What is wrong with a table, one message per fault, each naming the row; empty when it is sound.
// Refused: two objects at one index, a negative index, a name used twice (among objects, script
// files, functions, rooms and media), an event without a compiled name, a parent or room instance
// naming no object, a parent cycle, a function without a name, a spawn point of an unknown object
// or outside its room, and the media faults of
// ValidateMedia (tools/assets/media.h).
std::vector<std::string> ValidateAssetTable(const AssetTable& table);

// The compiled names the table gives to code: events, script functions, global scripts and room
// creation code, in the order they reach the file.
std::vector<std::string> CompiledNames(const AssetTable& table);

// The header of asset constants: one `constexpr int32_t <name> = <index>;` per named object,
// room, sprite, sound, font and shader, in namespace `asset`.
std::string GenerateAssetHeader(const AssetTable& table);

// The stand-in game-data file of a valid table: every object at its index (placeholders in the
// gaps), the scripts and global scripts, the rooms (one empty room when the table has none) and
// the media. When the media cannot be made (the font file is missing) *error says why.
// The pages of the texture groups loaded on demand go to *pageFiles, to be written beside it.
gamedata::GameDataWriter BuildStandInGame(const AssetTable& table, std::string* error = nullptr,
                                          PageFiles* pageFiles = nullptr);

}  // namespace assets
