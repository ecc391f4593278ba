// The controller-mapping database: text mappings in the SDL game-controller format that say
// which raw axis, button or hat of a controller model gives each standard input. One list of
// them (newest at the head, so the mapping added last wins) serves every raw pad.
#pragma once

#include <cstdint>
#include <string>

enum : int32_t { MAPPING_UNMAPPED = 0, MAPPING_AXIS = 1, MAPPING_BUTTON = 2, MAPPING_HAT = 3 };
enum : int32_t { MAPPING_POSITIVE = 1, MAPPING_NEGATIVE = 2, MAPPING_INVERTED = 4 };
enum : int32_t { MAPPING_WINDOWS = 0, MAPPING_MACOS = 1, MAPPING_ANDROID = 4, MAPPING_LINUX = 6 };

// The standard outputs, in the order of their entries.
enum : int32_t {
    MAP_A, MAP_B, MAP_X, MAP_Y, MAP_LEFTSHOULDER, MAP_RIGHTSHOULDER, MAP_LEFTTRIGGER, MAP_RIGHTTRIGGER,
    MAP_GUIDE, MAP_START, MAP_LEFTSTICK, MAP_RIGHTSTICK, MAP_DPUP, MAP_DPDOWN, MAP_DPLEFT, MAP_DPRIGHT,
    MAP_LEFTX, MAP_LEFTX_POS, MAP_LEFTX_NEG, MAP_LEFTY, MAP_LEFTY_POS, MAP_LEFTY_NEG,
    MAP_RIGHTX, MAP_RIGHTX_POS, MAP_RIGHTX_NEG, MAP_RIGHTY, MAP_RIGHTY_POS, MAP_RIGHTY_NEG,
    MAP_BACK, MAP_OUTPUT_COUNT
};

struct MappingEntry {
    int32_t kind = MAPPING_UNMAPPED;
    int32_t index = -1;
    int32_t hatMask = -1;
    int32_t flags = 0;
};

struct GamepadMapping {
    GamepadMapping* next = nullptr;
    std::string guid;
    std::string name;
    int32_t platform = MAPPING_WINDOWS;
    bool listed = false;  // owned by the hardware mapping list; else by the pad holding it
    MappingEntry entries[MAP_OUTPUT_COUNT];
};

// The platform whose mappings apply to this runner's pads (their GUIDs are in that form).
constexpr int32_t MAPPING_RUNNING_PLATFORM = MAPPING_WINDOWS;

GamepadMapping* Mapping_Construct(const char* guid, const char* name);
// A new unlisted record, or null when the string lacks two commas.
GamepadMapping* Mapping_Parse(const char* text);
// Every line that parses goes to the head of the list; returns how many were added.
int32_t Mapping_ParseText(const char* text, int32_t length);
// The file from the save area when it exists there, else from the program folder.
int32_t Mapping_LoadFile(const char* name);
// Puts a record at the head of the hardware mapping list (marked listed).
void Mapping_AddListed(GamepadMapping* mapping);
GamepadMapping* Mapping_FindByGUID(const uint8_t guid[16]);
GamepadMapping* Mapping_FindByGUIDText(const char* guid);
std::string Mapping_ToString(const GamepadMapping* mapping);
void Mapping_MarkUsedAxes(const GamepadMapping* mapping, bool* marks, int32_t length);
void Mapping_MarkUsedButtons(const GamepadMapping* mapping, bool* marks, int32_t length);
float getMappedPadValueForMappingInput(const GamepadMapping* mapping, int32_t output, const float* axes,
                                       int32_t axisCount, const float* buttons, int32_t buttonCount,
                                       const int32_t* hats, int32_t hatCount);
// The head of the hardware mapping list (newest first).
GamepadMapping* Mapping_ListHead();
// Frees an unlisted record (listed ones stay with the list).
void Mapping_FreeOwned(GamepadMapping* mapping);
// Empties the list (the runner keeps it for the whole run; tests start afresh).
void Mapping_ClearList();

// The mappings the runner carries in itself. Their GUIDs name devices by the raw indices of
// another system's driver, which do not describe Linux devices, so the runner carries none;
// "gamecontrollerdb.txt" and SDL_GAMECONTROLLERCONFIG supply mappings.
extern const char* const g_BuiltinMappingDatabase;
