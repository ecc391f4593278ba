// The pad table: one CGamepad record per script-visible pad slot (0-3 standard controllers,
// 4-11 raw joysticks), filled once per frame by the back ends and read by the gamepad
// built-ins.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/gamepad.h"
#include "runtime/value.h"

struct GamepadMapping;
class PlatformWindow;

// Input-code bits of the button and axis operations.
enum : int32_t {
    PAD_CODE_AXIS_AS_BUTTON = 0x1000,  // buttons: an axis half; axes: a button
    PAD_CODE_NEGATIVE_HALF = 0x2000,
    PAD_CODE_IGNORED = 0x4000,
    PAD_CODE_NEGATE = 0x8000,
};

struct GamepadOption {
    const char* name = nullptr;
    RValue value;
    uint8_t changed = 0;
};

class CGamepad {
public:
    CGamepad(int32_t buttonCount, int32_t axisCount);
    ~CGamepad();
    CGamepad(const CGamepad&) = delete;
    CGamepad& operator=(const CGamepad&) = delete;

    bool Connected() const { return m_connected; }
    int32_t ButtonCount() const { return m_connected ? m_buttonCount : 0; }
    int32_t AxisCount() const { return m_connected ? m_axisCount : 0; }
    int32_t HatCount() const { return m_connected ? m_hatCount : 0; }

    float AxisValue(int32_t code) const;
    bool ButtonDown(int32_t code) const;
    bool ButtonPressed(int32_t code) const;
    bool ButtonReleased(int32_t code) const;
    float ButtonValue(int32_t code) const;
    int32_t HatValue(int32_t hat) const;

    // Previous values take the current ones, then the current ones take the given arrays
    // (a null array leaves that kind alone). The arrays hold the counts set before.
    void Update(const float* buttons, const float* axes);
    void UpdateWithHats(const float* buttons, const float* axes, const int32_t* hats);
    void SetCounts(int32_t buttons, int32_t axes);
    void SetCountsWithHats(int32_t buttons, int32_t axes, int32_t hats);

    void SetConnected(bool connected);
    void SetDescription(const char* text);
    const char* Description() const { return m_description; }
    void SetGUID(const uint8_t guid[16]);
    const std::string& GetGUID() const { return m_guid; }  // empty: none
    const GamepadMapping* Mapping() const { return m_mapping; }
    // The mapping's text; false when the pad has none.
    bool GetMappingString(std::string* text) const;
    void SetMapping(const char* text);
    void RemoveMapping();

    void SetVibration(float left, float right);
    float LeftMotor() const { return m_leftMotor; }
    float RightMotor() const { return m_rightMotor; }

    float ButtonThreshold() const { return m_buttonThreshold; }
    void SetButtonThreshold(float value) { m_buttonThreshold = value; }
    float AxisDeadzone() const { return m_axisDeadzone; }
    void SetAxisDeadzone(float value) { m_axisDeadzone = value; }

    GamepadOption* FindOption(const char* name);
    bool SetOption(const char* name, const RValue& value);

private:
    float HalfValue(const std::vector<float>& axes, int32_t code) const;
    float ButtonOf(const std::vector<float>& buttons, const std::vector<float>& axes, int32_t code) const;
    void DropOwnMapping();

    bool m_connected = false;
    int32_t m_buttonCount = 0;
    int32_t m_axisCount = 0;
    int32_t m_hatCount = 0;
    std::vector<float> m_prevButtons, m_buttons, m_axes, m_prevAxes;
    std::vector<int32_t> m_hats, m_prevHats;
    GamepadMapping* m_mapping = nullptr;
    std::string m_guid;
    float m_buttonThreshold = 0.5f;
    float m_axisDeadzone = 0.0f;
    float m_leftMotor = 0.0f;
    float m_rightMotor = 0.0f;
    char m_description[512] = {};
    std::vector<GamepadOption> m_options;  // nothing fills it on this system
};

// The pad table; its index is the script's pad number.
extern std::vector<CGamepad*> g_GamepadTable;
void Gamepad_SetCount(int32_t count);
int32_t Gamepad_Count();
CGamepad* Gamepad_Get(int32_t pad);  // null outside the table

// What the runner above tells the pads, written by its owner when it changes: the main window
// (made or destroyed), whose focus gates reading the pads; -nodirectinput (only slots 0-3),
// given with the window; the game header's gamepad feature bit (slots 0-3 are read only for
// games whose header says they use gamepads), written when the header is read. Until a window
// is named the pads count as active (a run with no window makes no pad table).
struct GamepadRunnerSettings {
    const PlatformWindow* window = nullptr;
    bool windowNamed = false;
    bool noDirectInput = false;
    bool gamepadFlag = true;
};
GamepadRunnerSettings& Gamepad_RunnerSettings();

// Posts "gamepad discovered" for every connected pad, in table order (after a game restart).
void Gamepad_PostDiscoveredAll();

// ---- Back ends (gamepad_backend.cpp) ----------------------------------------------------------

// Script constants 0x8001-0x8014 to the device input code of the pad's kind of slot; values
// below 0x8000 pass unchanged.
int32_t Gamepad_MapButton(int32_t pad, int32_t value);
int32_t Gamepad_MapAxis(int32_t pad, int32_t value);
int32_t DInput_MapButtonConstant(int32_t value);
int32_t DInput_MapAxisConstant(int32_t value);

// Starts the game-controller support (the standard slots); run by the gamepad registrar.
void XInput_Load();
bool XInput_IsLoaded();
// Stops the device support again (the end of the process, and tests).
void XInput_Unload();
// Logs once in the run that the standard controller support is missing.
void XInput_WarnMissing();
void XInput_Scan();
// The description a standard slot shows for a device of that kind ("XInput STANDARD GAMEPAD"
// for a gamepad).
const char* XInput_DescriptionFor(PadKind kind);
// Sets the light of the device in a connected slot to the colour (0xBBGGRR); false when the
// slot has no device or the device no light.
bool Gamepad_SetLight(int32_t pad, int32_t colour);
// Makes the table when the main window is created: the raw pool, the raw devices (unless
// -nodirectinput) and the standard slots.
void DInput_CreatePadPool();
// Test seam: the pad records the raw pool holds (0 before it is made).
int32_t DInput_PoolSizeForTest();
int32_t DInput_Init();
void Gamepad_Init(int32_t rawSlots);
void DInput_Rescan();
void DInput_Poll();
void DInput_Shutdown();
// Per frame from the input update: device changes, raw pads, standard pads and vibration.
void Gamepad_Update();
// From the input shutdown: frees the table and the devices (the device support stays loaded).
void Gamepad_Shutdown();
// The window layer's device-change work: standard slots, then raw slots.
void Gamepad_DevicesChanged();
