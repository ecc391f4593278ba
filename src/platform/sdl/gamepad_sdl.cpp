// Pad devices on SDL's joystick and game-controller subsystems.
#include <SDL.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>

#include "platform/gamepad.h"

namespace {

// Balances PadDevices_Init and PadDevices_Quit: the first user starts SDL's subsystems and the
// last one stops them.
int s_users = 0;
// False while joysticks work but the game-controller subsystem did not start; raw devices can
// still be listed and opened then.
bool s_controllers = false;
// Read only when the first user starts the subsystems, so a change made while they run waits for
// the next full start.
bool s_controllersDisabledForTest = false;
// Meant for comparing with an earlier value, not for counting devices: a single controller can
// raise both a joystick and a controller event and so add 2.
uint32_t s_changes = 0;

// What a simulated device was last told to do. SDL keeps the record's address as callback user
// data, so it lives on the heap and must not move while the device exists.
struct VirtualRecord {
    SDL_Joystick* joystick = nullptr;  // kept open so its inputs can be set
    bool controller = false;
    uint16_t rumbleLow = 0;
    uint16_t rumbleHigh = 0;
    bool lightSet = false;
    uint8_t light[3] = {0, 0, 0};
};
// Keyed by SDL's instance id, the id that PadDevices_AttachVirtual returns.
std::map<int32_t, std::unique_ptr<VirtualRecord>> s_virtual;

// Sees events as they enter SDL's queue, without removing them for other readers. SDL ignores the
// result of an event watch.
int SDLCALL WatchDevices(void*, SDL_Event* event) {
    switch (event->type) {
        case SDL_JOYDEVICEADDED:
        case SDL_JOYDEVICEREMOVED:
        case SDL_CONTROLLERDEVICEADDED:
        case SDL_CONTROLLERDEVICEREMOVED:
            ++s_changes;
            break;
        default:
            break;
    }
    return 1;
}

// Device indices shift as devices come and go, while an instance id stays with its device. Look
// the index up right before use and do not store it; -1 means the device is gone.
int DeviceIndexOf(int32_t id) {
    const int count = SDL_NumJoysticks();
    for (int i = 0; i < count; ++i) {
        if (SDL_JoystickGetDeviceInstanceID(i) == id) return i;
    }
    return -1;
}

// Negates an axis value within int16_t: -(-32768) would be 32768, one too many, so it becomes
// 32767. Flipping twice therefore turns -32768 into -32767, while other values come back
// unchanged.
int16_t Flip(int16_t v) { return v == -32768 ? int16_t(32767) : int16_t(-v); }

// A device read through SDL's standard controller layout. It owns the handle and closes it on
// destruction; raw reads are refused.
class ControllerDevice final : public PadDevice {
public:
    explicit ControllerDevice(SDL_GameController* controller) : m_controller(controller) {}
    ~ControllerDevice() override { SDL_GameControllerClose(m_controller); }
    int32_t Id() const override { return SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(m_controller)); }
    bool ReadController(PadControllerState* state) override {
        if (!SDL_GameControllerGetAttached(m_controller)) return false;
        // The position in this table is the bit number in the result. Bits 10 and 11 have no
        // button and stay 0; up (bit 0) with A (bit 12) gives 0x1001. kByBit in
        // PadDevices_SetVirtualButton must keep the same order.
        static const SDL_GameControllerButton kBits[16] = {
            SDL_CONTROLLER_BUTTON_DPAD_UP,      SDL_CONTROLLER_BUTTON_DPAD_DOWN,
            SDL_CONTROLLER_BUTTON_DPAD_LEFT,    SDL_CONTROLLER_BUTTON_DPAD_RIGHT,
            SDL_CONTROLLER_BUTTON_START,        SDL_CONTROLLER_BUTTON_BACK,
            SDL_CONTROLLER_BUTTON_LEFTSTICK,    SDL_CONTROLLER_BUTTON_RIGHTSTICK,
            SDL_CONTROLLER_BUTTON_LEFTSHOULDER, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER,
            SDL_CONTROLLER_BUTTON_INVALID,      SDL_CONTROLLER_BUTTON_INVALID,
            SDL_CONTROLLER_BUTTON_A,            SDL_CONTROLLER_BUTTON_B,
            SDL_CONTROLLER_BUTTON_X,            SDL_CONTROLLER_BUTTON_Y,
        };
        uint16_t bits = 0;
        for (int i = 0; i < 16; ++i) {
            if (kBits[i] != SDL_CONTROLLER_BUTTON_INVALID && SDL_GameControllerGetButton(m_controller, kBits[i]))
                bits = uint16_t(bits | (1u << i));
        }
        state->buttons = bits;
        auto trigger = [&](SDL_GameControllerAxis axis) {
            // Scales 0..32767 to 0..255 by dropping seven bits: 16384 gives 128 and 32767 gives
            // 255. A negative reading is held at 0, as it would otherwise wrap in the cast.
            const int v = std::max<int>(0, SDL_GameControllerGetAxis(m_controller, axis));
            return uint8_t(v >> 7);
        };
        state->leftTrigger = trigger(SDL_CONTROLLER_AXIS_TRIGGERLEFT);
        state->rightTrigger = trigger(SDL_CONTROLLER_AXIS_TRIGGERRIGHT);
        state->thumbLX = SDL_GameControllerGetAxis(m_controller, SDL_CONTROLLER_AXIS_LEFTX);
        // SDL's y axes grow downwards; the state's grow upwards, hence the flip here and for the
        // right stick.
        state->thumbLY = Flip(SDL_GameControllerGetAxis(m_controller, SDL_CONTROLLER_AXIS_LEFTY));
        state->thumbRX = SDL_GameControllerGetAxis(m_controller, SDL_CONTROLLER_AXIS_RIGHTX);
        state->thumbRY = Flip(SDL_GameControllerGetAxis(m_controller, SDL_CONTROLLER_AXIS_RIGHTY));
        return true;
    }
    bool ReadRaw(std::vector<uint8_t>*, std::vector<int16_t>*, std::vector<uint8_t>*) override { return false; }
    // The effect runs for 100 ms, so a lasting rumble needs repeated calls; two zeros stop it
    // early.
    void Rumble(uint16_t low, uint16_t high) override { SDL_GameControllerRumble(m_controller, low, high, 100); }
    bool SetLight(uint8_t red, uint8_t green, uint8_t blue) override {
        return SDL_GameControllerSetLED(m_controller, red, green, blue) == 0;
    }

private:
    SDL_GameController* m_controller;
};

// The raw counterpart of ControllerDevice: buttons, axes and hats in the device's own numbering,
// with no standard layout. It owns its joystick handle.
class JoystickDevice final : public PadDevice {
public:
    explicit JoystickDevice(SDL_Joystick* joystick) : m_joystick(joystick) {}
    ~JoystickDevice() override { SDL_JoystickClose(m_joystick); }
    int32_t Id() const override { return SDL_JoystickInstanceID(m_joystick); }
    bool ReadController(PadControllerState*) override { return false; }
    bool ReadRaw(std::vector<uint8_t>* buttons, std::vector<int16_t>* axes, std::vector<uint8_t>* hats) override {
        if (!SDL_JoystickGetAttached(m_joystick)) return false;
        // SDL reports a failed count as a negative number, which would become a huge size_t; it
        // counts as 0 instead. The vectors are resized to the device's counts, and a detached
        // device leaves them untouched.
        buttons->resize(size_t(std::max(0, SDL_JoystickNumButtons(m_joystick))));
        for (size_t i = 0; i < buttons->size(); ++i) (*buttons)[i] = SDL_JoystickGetButton(m_joystick, int(i)) ? 1 : 0;
        axes->resize(size_t(std::max(0, SDL_JoystickNumAxes(m_joystick))));
        for (size_t i = 0; i < axes->size(); ++i) (*axes)[i] = SDL_JoystickGetAxis(m_joystick, int(i));
        hats->resize(size_t(std::max(0, SDL_JoystickNumHats(m_joystick))));
        // SDL's hat bits are the pads' own: 1 up, 2 right, 4 down, 8 left.
        for (size_t i = 0; i < hats->size(); ++i) (*hats)[i] = uint8_t(SDL_JoystickGetHat(m_joystick, int(i)) & 15);
        return true;
    }
    void Rumble(uint16_t low, uint16_t high) override { SDL_JoystickRumble(m_joystick, low, high, 100); }
    bool SetLight(uint8_t red, uint8_t green, uint8_t blue) override {
        return SDL_JoystickSetLED(m_joystick, red, green, blue) == 0;
    }

private:
    SDL_Joystick* m_joystick;
};

// SDL calls this with the user data set in PadDevices_AttachVirtual; the levels are kept for
// PadDevices_VirtualRumble, and 0 reports success.
int SDLCALL VirtualRumble(void* user, Uint16 low, Uint16 high) {
    auto* record = static_cast<VirtualRecord*>(user);
    record->rumbleLow = low;
    record->rumbleHigh = high;
    return 0;
}

int SDLCALL VirtualLight(void* user, Uint8 red, Uint8 green, Uint8 blue) {
    auto* record = static_cast<VirtualRecord*>(user);
    // Tells a light set to black (0, 0, 0) from one never set, which PadDevices_VirtualLight
    // reports as false.
    record->lightSet = true;
    record->light[0] = red;
    record->light[1] = green;
    record->light[2] = blue;
    return 0;
}

// The joystick's own kind where the system knows it; a game controller of an unknown joystick
// kind counts as a gamepad when the controller support recognises its model.
PadKind KindOf(int index, bool controller) {
    switch (SDL_JoystickGetDeviceType(index)) {
        case SDL_JOYSTICK_TYPE_GAMECONTROLLER: return PadKind::Gamepad;
        case SDL_JOYSTICK_TYPE_WHEEL: return PadKind::Wheel;
        case SDL_JOYSTICK_TYPE_ARCADE_STICK: return PadKind::ArcadeStick;
        case SDL_JOYSTICK_TYPE_FLIGHT_STICK: return PadKind::FlightStick;
        case SDL_JOYSTICK_TYPE_DANCE_PAD: return PadKind::DancePad;
        case SDL_JOYSTICK_TYPE_GUITAR: return PadKind::Guitar;
        case SDL_JOYSTICK_TYPE_DRUM_KIT: return PadKind::DrumKit;
        case SDL_JOYSTICK_TYPE_ARCADE_PAD: return PadKind::ArcadePad;
        case SDL_JOYSTICK_TYPE_THROTTLE: return PadKind::Throttle;
        default: break;
    }
    if (controller && SDL_GameControllerTypeForIndex(index) != SDL_CONTROLLER_TYPE_UNKNOWN) return PadKind::Gamepad;
    return PadKind::Unknown;
}

// The reverse of the switch in KindOf; a new kind needs a case in both, or a virtual device of
// that kind is attached as unknown.
SDL_JoystickType JoystickTypeOf(PadKind kind) {
    switch (kind) {
        case PadKind::Gamepad: return SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        case PadKind::Wheel: return SDL_JOYSTICK_TYPE_WHEEL;
        case PadKind::ArcadeStick: return SDL_JOYSTICK_TYPE_ARCADE_STICK;
        case PadKind::FlightStick: return SDL_JOYSTICK_TYPE_FLIGHT_STICK;
        case PadKind::DancePad: return SDL_JOYSTICK_TYPE_DANCE_PAD;
        case PadKind::Guitar: return SDL_JOYSTICK_TYPE_GUITAR;
        case PadKind::DrumKit: return SDL_JOYSTICK_TYPE_DRUM_KIT;
        case PadKind::ArcadePad: return SDL_JOYSTICK_TYPE_ARCADE_PAD;
        case PadKind::Throttle: return SDL_JOYSTICK_TYPE_THROTTLE;
        case PadKind::Unknown: break;
    }
    return SDL_JOYSTICK_TYPE_UNKNOWN;
}

// The pointer is borrowed from s_virtual and ends with the device's detachment.
VirtualRecord* FindVirtual(int32_t id) {
    auto it = s_virtual.find(id);
    return it == s_virtual.end() ? nullptr : it->second.get();
}

}  // namespace

bool PadDevices_Init() {
    if (s_users > 0) {
        ++s_users;
        return true;
    }
    // A failure here leaves s_users at 0, so it needs no matching PadDevices_Quit. The controller
    // subsystem is optional: its failure only clears s_controllers.
    if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) return false;
    s_controllers = !s_controllersDisabledForTest && SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
    SDL_AddEventWatch(WatchDevices, nullptr);
    ++s_users;
    return true;
}

void PadDevices_Quit() {
    // Surplus calls do nothing. For the last user, the virtual devices are detached while the
    // joystick subsystem still runs, since detaching looks up and closes joysticks through SDL.
    if (s_users <= 0 || --s_users > 0) return;
    SDL_DelEventWatch(WatchDevices, nullptr);
    while (!s_virtual.empty()) PadDevices_DetachVirtual(s_virtual.begin()->first);
    if (s_controllers) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    s_controllers = false;
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
}

bool PadDevices_ControllersAvailable() { return s_users > 0 && s_controllers; }

void PadDevices_DisableControllersForTest(bool disabled) { s_controllersDisabledForTest = disabled; }

void PadDevices_Update() {
    if (s_users <= 0) return;
    // The controller update also updates the joysticks, so raw devices are refreshed on this path
    // too.
    if (s_controllers) SDL_GameControllerUpdate();
    else SDL_JoystickUpdate();
}

uint32_t PadDevices_ChangeCount() { return s_changes; }

std::vector<PadDeviceInfo> PadDevices_List() {
    std::vector<PadDeviceInfo> list;
    if (s_users <= 0) return list;
    const int count = SDL_NumJoysticks();
    for (int i = 0; i < count; ++i) {
        PadDeviceInfo info;
        info.id = SDL_JoystickGetDeviceInstanceID(i);
        // A device can vanish between the count and this query; SDL then gives -1 and the entry is
        // left out.
        if (info.id < 0) continue;
        // Without the controller subsystem a device is listed as a plain joystick, in line with
        // PadDevice_Open, which refuses to open controllers then.
        info.controller = s_controllers && SDL_IsGameController(i);
        info.vendor = SDL_JoystickGetDeviceVendor(i);
        info.product = SDL_JoystickGetDeviceProduct(i);
        info.kind = KindOf(i, info.controller);
        const char* name = info.controller ? SDL_GameControllerNameForIndex(i) : SDL_JoystickNameForIndex(i);
        // SDL may have no name for a device, and a std::string must not be built from null.
        info.name = name ? name : "";
        list.push_back(std::move(info));
    }
    return list;
}

// Takes the instance id from PadDevices_List and returns null when that device is gone or SDL
// cannot open it. With asController false, even a standard controller opens as a raw joystick.
std::unique_ptr<PadDevice> PadDevice_Open(int32_t id, bool asController) {
    const int index = DeviceIndexOf(id);
    if (index < 0) return nullptr;
    if (asController) {
        if (!s_controllers) return nullptr;
        SDL_GameController* controller = SDL_GameControllerOpen(index);
        if (!controller) return nullptr;
        return std::make_unique<ControllerDevice>(controller);
    }
    SDL_Joystick* joystick = SDL_JoystickOpen(index);
    if (!joystick) return nullptr;
    return std::make_unique<JoystickDevice>(joystick);
}

// Needs a running PadDevices_Init. Returns the new device's instance id, or -1, in which case no
// device stays attached and the record is freed.
int32_t PadDevices_AttachVirtual(const VirtualPadDesc& desc) {
    if (s_users <= 0) return -1;
    auto record = std::make_unique<VirtualRecord>();
    SDL_VirtualJoystickDesc d;
    // Clears the callbacks and fields not set below, so that SDL takes them as absent.
    SDL_zero(d);
    d.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    d.vendor_id = desc.vendor;
    d.product_id = desc.product;
    d.name = desc.name.c_str();
    // SDL passes this address to VirtualRumble and VirtualLight, so the record has to outlive the
    // device.
    d.userdata = record.get();
    d.Rumble = VirtualRumble;
    d.SetLED = VirtualLight;
    if (desc.controller) {
        d.type = JoystickTypeOf(desc.kind);
        d.naxes = SDL_CONTROLLER_AXIS_MAX;
        d.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        // One bit for each button and axis of the standard layout, marking all of them as present:
        // 6 axes give (1 << 6) - 1 = 0x3F.
        d.button_mask = (1u << SDL_CONTROLLER_BUTTON_MAX) - 1;
        d.axis_mask = (1u << SDL_CONTROLLER_AXIS_MAX) - 1;
    } else {
        d.type = SDL_JOYSTICK_TYPE_UNKNOWN;
        // Counts are held to 0..255 before narrowing: -3 becomes 0 and 300 becomes 255.
        d.naxes = Uint16(std::clamp(desc.axes, 0, 255));
        d.nbuttons = Uint16(std::clamp(desc.buttons, 0, 255));
        d.nhats = Uint16(std::clamp(desc.hats, 0, 255));
    }
    const int index = SDL_JoystickAttachVirtualEx(&d);
    if (index < 0) return -1;
    // SDL lays out only gamepad-kind virtual devices on its own; the other kinds of standard
    // controller get the same layout through a mapping for their identity (which needs a vendor
    // and product id: without them SDL does not match the mapping).
    if (desc.controller && d.type != SDL_JOYSTICK_TYPE_GAMECONTROLLER && s_controllers) {
        char guid[64];
        SDL_JoystickGetGUIDString(SDL_JoystickGetDeviceGUID(index), guid, sizeof guid);
        // The line joins the device's GUID, its name and the pairs of control and input. Buttons
        // and axes are numbered in the order of SDL's controller enums (a:b0, leftx:a0), which is
        // why PadDevices_SetVirtualButton can pass an SDL button constant as a raw button index.
        const std::string mapping = std::string(guid) + "," + desc.name +
                                    ",a:b0,b:b1,x:b2,y:b3,back:b4,guide:b5,start:b6,leftstick:b7,rightstick:b8,"
                                    "leftshoulder:b9,rightshoulder:b10,dpup:b11,dpdown:b12,dpleft:b13,dpright:b14,"
                                    "leftx:a0,lefty:a1,rightx:a2,righty:a3,lefttrigger:a4,righttrigger:a5,";
        SDL_GameControllerAddMapping(mapping.c_str());
    }
    const int32_t id = SDL_JoystickGetDeviceInstanceID(index);
    record->joystick = SDL_JoystickOpen(index);
    record->controller = desc.controller;
    if (!record->joystick) {
        // Detaches before the return frees the record, so SDL is not left with a dangling
        // user-data pointer.
        SDL_JoystickDetachVirtual(index);
        return -1;
    }
    ++s_changes;
    // Moving the unique_ptr hands over ownership but leaves the record at the address SDL holds.
    s_virtual[id] = std::move(record);
    return id;
}

bool PadDevices_DetachVirtual(int32_t id) {
    auto it = s_virtual.find(id);
    if (it == s_virtual.end()) return false;
    // The index is -1 when SDL has already dropped the device; the handle and record still need
    // releasing. The record is erased last, because SDL's callbacks may use it until the joystick
    // is closed.
    const int index = DeviceIndexOf(id);
    if (index >= 0) SDL_JoystickDetachVirtual(index);
    SDL_JoystickClose(it->second->joystick);
    s_virtual.erase(it);
    ++s_changes;
    return true;
}

// For a standard controller, button is a bit number as in ReadController's result, so 12 presses
// A; for a raw device it is the joystick's own button index. The new state shows up at the next
// PadDevices_Update.
bool PadDevices_SetVirtualButton(int32_t id, int32_t button, bool down) {
    VirtualRecord* record = FindVirtual(id);
    if (!record) return false;
    int target = button;
    if (record->controller) {
        static const int kByBit[16] = {
            SDL_CONTROLLER_BUTTON_DPAD_UP,      SDL_CONTROLLER_BUTTON_DPAD_DOWN,
            SDL_CONTROLLER_BUTTON_DPAD_LEFT,    SDL_CONTROLLER_BUTTON_DPAD_RIGHT,
            SDL_CONTROLLER_BUTTON_START,        SDL_CONTROLLER_BUTTON_BACK,
            SDL_CONTROLLER_BUTTON_LEFTSTICK,    SDL_CONTROLLER_BUTTON_RIGHTSTICK,
            SDL_CONTROLLER_BUTTON_LEFTSHOULDER, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER,
            -1,                                 -1,
            SDL_CONTROLLER_BUTTON_A,            SDL_CONTROLLER_BUTTON_B,
            SDL_CONTROLLER_BUTTON_X,            SDL_CONTROLLER_BUTTON_Y,
        };
        // Bits 10 and 11 have no button, so they are refused like numbers outside 0..15.
        if (button < 0 || button >= 16 || kByBit[button] < 0) return false;
        target = kByBit[button];
    }
    return SDL_JoystickSetVirtualButton(record->joystick, target, down ? SDL_PRESSED : SDL_RELEASED) == 0;
}

// Standard axes are 0 and 1 for the left stick, 2 and 3 for the right, 4 and 5 for the triggers.
// Only the two y axes are flipped: 1000 on axis 1 reaches SDL as -1000, and ReadController flips
// it back to 1000.
bool PadDevices_SetVirtualAxis(int32_t id, int32_t axis, int16_t value) {
    VirtualRecord* record = FindVirtual(id);
    if (!record) return false;
    // The standard layout's y axes point down in SDL.
    if (record->controller && (axis == 1 || axis == 3)) value = Flip(value);
    return SDL_JoystickSetVirtualAxis(record->joystick, axis, value) == 0;
}

bool PadDevices_SetVirtualHat(int32_t id, int32_t hat, int32_t bits) {
    VirtualRecord* record = FindVirtual(id);
    if (!record) return false;
    // Keeps the four direction bits: 3 is up and right together, and 17 is cut to 1.
    return SDL_JoystickSetVirtualHat(record->joystick, hat, Uint8(bits & 15)) == 0;
}

// Both levels are 0 until the first rumble arrives; false means only that the id is not a virtual
// device.
bool PadDevices_VirtualRumble(int32_t id, uint16_t* low, uint16_t* high) {
    VirtualRecord* record = FindVirtual(id);
    if (!record) return false;
    *low = record->rumbleLow;
    *high = record->rumbleHigh;
    return true;
}

bool PadDevices_VirtualLight(int32_t id, uint8_t* red, uint8_t* green, uint8_t* blue) {
    VirtualRecord* record = FindVirtual(id);
    // An unknown id and a light never set both give false and leave the outputs untouched.
    if (!record || !record->lightSet) return false;
    *red = record->light[0];
    *green = record->light[1];
    *blue = record->light[2];
    return true;
}
