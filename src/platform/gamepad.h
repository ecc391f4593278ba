// Game controllers and joysticks for the pad slots: the attached devices (each known by an id
// that stays the same while it is attached), opened devices read as a standard controller or
// raw, rumble, and virtual devices that tests and the headless runner attach themselves.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Starts the joystick support and, when available, the game-controller support (counted with
// PadDevices_Quit). false when not even joysticks can be used.
bool PadDevices_Init();
void PadDevices_Quit();
// The game-controller support (standard layouts through mappings) is running.
bool PadDevices_ControllersAvailable();
// Test switch: pretend the game-controller support could not start (until switched back).
void PadDevices_DisableControllersForTest(bool disabled);

// Reads the devices' new states; run once per frame before reading.
void PadDevices_Update();
// Counts the devices that came or went (the system's add and remove events, seen as they are
// posted); each user keeps the count it last acted on, so several users can follow it.
uint32_t PadDevices_ChangeCount();

// What kind of device the system takes it for (Unknown when it cannot tell).
enum class PadKind : int32_t {
    Unknown,
    Gamepad,
    Wheel,
    ArcadeStick,
    FlightStick,
    DancePad,
    Guitar,
    DrumKit,
    ArcadePad,
    Throttle,
};

struct PadDeviceInfo {
    int32_t id = -1;          // stays the same while the device is attached
    bool controller = false;  // the game-controller support knows its layout
    PadKind kind = PadKind::Unknown;
    uint16_t vendor = 0;
    uint16_t product = 0;
    std::string name;
};
// The attached devices in the system's order.
std::vector<PadDeviceInfo> PadDevices_List();

// A standard controller's reading: button bits 0-3 pad up, down, left, right, 4 start,
// 5 back, 6 and 7 stick presses, 8 and 9 shoulders, 12-15 A, B, X, Y; triggers 0-255; sticks
// -32768..32767 with y up positive.
struct PadControllerState {
    uint16_t buttons = 0;
    uint8_t leftTrigger = 0;
    uint8_t rightTrigger = 0;
    int16_t thumbLX = 0;
    int16_t thumbLY = 0;
    int16_t thumbRX = 0;
    int16_t thumbRY = 0;
};

// Hat bits as the pads use them.
enum : int32_t { PAD_HAT_UP = 1, PAD_HAT_RIGHT = 2, PAD_HAT_DOWN = 4, PAD_HAT_LEFT = 8 };

class PadDevice {
public:
    virtual ~PadDevice() = default;
    virtual int32_t Id() const = 0;
    // false when the device no longer answers.
    virtual bool ReadController(PadControllerState* state) = 0;
    // Raw readings: buttons 0/1, axes -32768..32767, hats as PAD_HAT_* bits.
    virtual bool ReadRaw(std::vector<uint8_t>* buttons, std::vector<int16_t>* axes,
                         std::vector<uint8_t>* hats) = 0;
    // Motor strengths 0..65535 for a short time (refreshed every frame).
    virtual void Rumble(uint16_t low, uint16_t high) = 0;
    // Sets the device's light; false when it has none.
    virtual bool SetLight(uint8_t red, uint8_t green, uint8_t blue) = 0;
};
// Opens an attached device as a standard controller (asController) or raw; null on failure.
std::unique_ptr<PadDevice> PadDevice_Open(int32_t id, bool asController);

// ---- Virtual devices -------------------------------------------------------------------------

struct VirtualPadDesc {
    bool controller = true;  // a standard controller; else a plain joystick
    PadKind kind = PadKind::Gamepad;  // the kind a standard controller reports
    uint16_t vendor = 0;
    uint16_t product = 0;
    int32_t buttons = 0;  // plain joysticks only
    int32_t axes = 0;
    int32_t hats = 0;
    std::string name;
};
// Attaches a device and returns its id, or -1.
int32_t PadDevices_AttachVirtual(const VirtualPadDesc& desc);
bool PadDevices_DetachVirtual(int32_t id);
// Standard controllers take the buttons and axes of PadControllerState's layout through these:
// button = the bit number above, axis 0-3 the sticks (y up positive), 4-5 the triggers 0..32767.
bool PadDevices_SetVirtualButton(int32_t id, int32_t button, bool down);
bool PadDevices_SetVirtualAxis(int32_t id, int32_t axis, int16_t value);
bool PadDevices_SetVirtualHat(int32_t id, int32_t hat, int32_t bits);
// The last rumble sent to a virtual device.
bool PadDevices_VirtualRumble(int32_t id, uint16_t* low, uint16_t* high);
// The last light colour set on a virtual device; false when none was set.
bool PadDevices_VirtualLight(int32_t id, uint8_t* red, uint8_t* green, uint8_t* blue);
