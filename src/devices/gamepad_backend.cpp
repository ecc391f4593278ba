// The two kinds of pad slot: slots 0-3 hold the first four standard game controllers read in
// the fixed controller layout; slots 4-11 are a pool of eight records for every other joystick,
// read raw (or through its hardware mapping) and known by a GUID made from its vendor and
// product ids.
#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

#include "devices/controller_db.h"
#include "devices/gamepad.h"
#include "platform/gamepad.h"
#include "platform/window.h"
#include "runtime/console.h"

namespace {

// Slot numbers are built from these: raw pool record k sits in table entry kStandardSlots + k. The
// raw button, axis and hat limits cap what is taken from one device, however many inputs it
// reports.
constexpr int32_t kStandardSlots = 4;
constexpr int32_t kRawPoolSize = 8;
constexpr int32_t kRawButtons = 128;
constexpr int32_t kRawAxes = 40;
constexpr int32_t kRawHats = 4;

bool s_xinputLoaded = false;
bool s_platformStarted = false;
bool s_warned = false;
bool s_rawStarted = false;  // the raw back end is running (not -nodirectinput)
uint32_t s_changesSeen = 0;  // the device-change count last acted on

// An open device means the slot is taken; the matching CGamepad record lives in the table under
// the same index.
struct StandardSlot {
    std::unique_ptr<PadDevice> device;
};
std::array<StandardSlot, kStandardSlots> s_standard;

// One opened joystick outside the standard slots. The pad pointer is borrowed from the pool and
// stays null when no record was free; such a device is kept in the list but feeds no slot.
struct RawDevice {
    int32_t id = -1;
    uint16_t vendor = 0;
    uint16_t product = 0;
    std::string name;
    std::unique_ptr<PadDevice> device;
    CGamepad* pad = nullptr;
};
std::vector<std::unique_ptr<RawDevice>> s_rawDevices;
std::vector<std::unique_ptr<CGamepad>> s_pool;  // pool record k is slot 4 + k
std::vector<CGamepad*> s_freeStack;             // the top is the back

bool NoDirectInput() { return Gamepad_RunnerSettings().noDirectInput; }
bool GamepadFlag() { return Gamepad_RunnerSettings().gamepadFlag; }
// Once a window has been named, a null window counts as inactive, so pads are not read after it is
// destroyed.
bool WindowActive() {
    const GamepadRunnerSettings& settings = Gamepad_RunnerSettings();
    return !settings.windowNamed || (settings.window && settings.window->HasFocus());
}
bool StandardActive() { return s_xinputLoaded && GamepadFlag(); }

void EnsurePlatform() {
    // A failed start leaves the flag false, so the next call tries again.
    if (!s_platformStarted) s_platformStarted = PadDevices_Init();
}

// Pads that the standard slots serve by their ids, never given a raw slot.
bool LeftToStandard(uint16_t vendor, uint16_t product) {
    return (vendor == 0x28DE && product == 0x11FF) || (vendor == 0x045E && product == 0x02A1) ||
           (vendor == 0x045E && product == 0x028E);
}

bool HeldByStandardSlot(int32_t id) {
    for (const StandardSlot& slot : s_standard) {
        if (slot.device && slot.device->Id() == id) return true;
    }
    return false;
}

// The device is closed even if the table has no record for the slot, which frees the slot for the
// next scan.
void DisconnectStandard(int32_t slot) {
    CGamepad* pad = Gamepad_Get(slot);
    s_standard[size_t(slot)].device.reset();
    if (!pad) return;
    if (pad->Connected()) pad->SetDescription("");
    pad->SetConnected(false);
}

bool ReadStandard(int32_t slot, PadControllerState* state) {
    StandardSlot& s = s_standard[size_t(slot)];
    return s.device && s.device->ReadController(state);
}

// The arrays have the 16 buttons and 4 axes that Gamepad_Init gives standard records; Update
// copies by the record's counts, so the two must stay equal.
void ApplyStandard(CGamepad* pad, const PadControllerState& state) {
    float buttons[16];
    for (int j = 0; j < 16; ++j) buttons[j] = (state.buttons >> j) & 1 ? 1.0f : 0.0f;
    // Buttons 10 and 11 are overwritten with the analogue triggers. A trigger at 128 gives 0.5,
    // which just reaches the default button threshold.
    buttons[10] = float(state.leftTrigger) / 256.0f;
    buttons[11] = float(state.rightTrigger) / 256.0f;
    const float axes[4] = {float(state.thumbLX) / 32768.0f, float(state.thumbLY) / 32768.0f,
                           float(state.thumbRX) / 32768.0f, float(state.thumbRY) / 32768.0f};
    pad->Update(buttons, axes);
}

// Clamping comes before the conversion, since a float outside the target's range has no defined
// result. A strength of 0.5 gives 32767.
uint16_t Motor(float strength) { return uint16_t(std::clamp(strength, 0.0f, 1.0f) * 65535.0f); }

// The raw device's GUID in the mapping database's form: 03000000 vvvv 0000 pppp 0000 00000000,
// each id little-endian.
void RawGUID(const RawDevice& device, uint8_t guid[16]) {
    std::fill(guid, guid + 16, uint8_t(0));
    guid[0] = 0x03;
    guid[4] = uint8_t(device.vendor & 0xFF);
    guid[5] = uint8_t(device.vendor >> 8);
    guid[8] = uint8_t(device.product & 0xFF);
    guid[9] = uint8_t(device.product >> 8);
}

// Takes the record on top of the free stack. The GUID is set before the description because
// setting it looks up the mapping, whose name is preferred to the device's own.
void GivePad(RawDevice* device) {
    if (s_freeStack.empty()) return;
    device->pad = s_freeStack.back();
    s_freeStack.pop_back();
    uint8_t guid[16];
    RawGUID(*device, guid);
    device->pad->SetGUID(guid);
    const GamepadMapping* mapping = device->pad->Mapping();
    device->pad->SetDescription(mapping ? mapping->name.c_str() : device->name.c_str());
}

// The devices that belong in raw slots, in the system's order.
std::vector<PadDeviceInfo> RawCandidates() {
    std::vector<PadDeviceInfo> out;
    for (PadDeviceInfo& info : PadDevices_List()) {
        if (LeftToStandard(info.vendor, info.product)) continue;
        // A controller is left out only while a standard slot holds it, so a fifth controller can
        // still get a raw slot. This is why the standard scan has to run before the candidates are
        // listed.
        if (info.controller && StandardActive() && HeldByStandardSlot(info.id)) continue;
        out.push_back(std::move(info));
    }
    return out;
}

std::unique_ptr<RawDevice> SetUpRaw(const PadDeviceInfo& info) {
    auto device = std::make_unique<RawDevice>();
    device->id = info.id;
    device->vendor = info.vendor;
    device->product = info.product;
    device->name = info.name;
    device->device = PadDevice_Open(info.id, false);
    if (!device->device) return nullptr;
    return device;
}

// Rearranges a raw sample into the mapped layout: 17 buttons and 4 axes come first, then the raw
// inputs the mapping does not use. Hats only feed the mapping here and are not stored on the pad.
void ApplyMapping(RawDevice* device, const std::vector<float>& axes, const std::vector<float>& buttons,
                  const std::vector<int32_t>& hats) {
    const GamepadMapping* mapping = device->pad->Mapping();
    std::vector<float> outButtons(17), outAxes(4);
    const int32_t na = int32_t(axes.size()), nb = int32_t(buttons.size()), nh = int32_t(hats.size());
    for (int32_t i = 0; i < 16; ++i)
        outButtons[size_t(i)] = getMappedPadValueForMappingInput(mapping, i, axes.data(), na, buttons.data(), nb, hats.data(), nh);
    outButtons[16] = getMappedPadValueForMappingInput(mapping, MAP_BACK, axes.data(), na, buttons.data(), nb, hats.data(), nh);
    static const int32_t kAxes[4] = {MAP_LEFTX, MAP_LEFTY, MAP_RIGHTX, MAP_RIGHTY};
    for (int32_t i = 0; i < 4; ++i)
        outAxes[size_t(i)] = getMappedPadValueForMappingInput(mapping, kAxes[i], axes.data(), na, buttons.data(), nb, hats.data(), nh);
    // At least one element is allocated, so the marking calls get a real pointer even for a device
    // without buttons or axes.
    std::vector<char> usedButtons(size_t(std::max(nb, 1))), usedAxes(size_t(std::max(na, 1)));
    Mapping_MarkUsedButtons(mapping, reinterpret_cast<bool*>(usedButtons.data()), nb);
    Mapping_MarkUsedAxes(mapping, reinterpret_cast<bool*>(usedAxes.data()), na);
    // Unused buttons follow in raw order from index 17. With 14 raw buttons of which the mapping
    // uses 11, the other three become 17 to 19 and the pad reports 20.
    for (int32_t i = 0; i < nb && outButtons.size() < size_t(kRawButtons); ++i)
        if (!usedButtons[size_t(i)]) outButtons.push_back(buttons[size_t(i)]);
    for (int32_t i = 0; i < na && outAxes.size() < size_t(kRawAxes); ++i)
        if (!usedAxes[size_t(i)]) outAxes.push_back(axes[size_t(i)]);
    // The counts go first, as Update copies exactly that many values from the new arrays.
    device->pad->SetCounts(int32_t(outButtons.size()), int32_t(outAxes.size()));
    device->pad->Update(outButtons.data(), outAxes.data());
}

// The record returns to the top of the free stack, so the next device to arrive takes the slot
// released last.
void ReleaseRawDevice(RawDevice* device) {
    if (device->pad) {
        device->pad->SetConnected(false);
        device->pad->SetDescription("");
        s_freeStack.push_back(device->pad);
        device->pad = nullptr;
    }
}

}  // namespace

int32_t DInput_MapButtonConstant(int32_t value) {
    return value >= 0x8001 && value <= 0x8010 ? value - 0x8001 : value;
}

int32_t DInput_MapAxisConstant(int32_t value) {
    return value >= 0x8011 && value <= 0x8014 ? value - 0x8011 : value;
}

int32_t Gamepad_MapButton(int32_t pad, int32_t value) {
    if (value < 0x8000) return value;
    if (pad >= 0 && pad < kStandardSlots) {
        // Indexed by constant minus 0x8001, giving the button index that ApplyStandard fills:
        // 0x8001 gives 12, and 0x8007 gives 10, the left trigger. Other values from 0x8000 up fall
        // back to button 0, whereas raw slots pass them on unchanged.
        static const int32_t kBits[16] = {12, 13, 14, 15, 8, 9, 10, 11, 5, 4, 6, 7, 0, 1, 2, 3};
        return value >= 0x8001 && value <= 0x8010 ? kBits[value - 0x8001] : 0;
    }
    return DInput_MapButtonConstant(value);
}

int32_t Gamepad_MapAxis(int32_t pad, int32_t value) {
    if (value < 0x8000) return value;
    if (pad >= 0 && pad < kStandardSlots) {
        // 0x8001 and 0x8003 are axes 1 and 3 with the negate bit, which AxisValue strips and
        // applies as a sign. So 0x8012 reads axis 1 flipped: a stored 0.5 is returned as -0.5.
        static const int32_t kAxes[4] = {0, 0x8001, 2, 0x8003};
        return value >= 0x8011 && value <= 0x8014 ? kAxes[value - 0x8011] : 0;
    }
    return DInput_MapAxisConstant(value);
}

void XInput_Load() {
    EnsurePlatform();
    s_xinputLoaded = s_platformStarted && PadDevices_ControllersAvailable();
}

bool XInput_IsLoaded() { return s_xinputLoaded; }

void XInput_WarnMissing() {
    if (s_xinputLoaded || s_warned) return;
    s_warned = true;
    g_DebugConsole->Output("!!!!! %s not found. Gamepad support disabled", "SDL game controller support");
}

// Works in two passes: slots whose controller has gone are emptied first, so that a new controller
// can take them in the same scan. Devices already held by a standard or raw slot are passed over,
// which keeps a pad's number steady while it stays plugged in.
void XInput_Scan() {
    if (!StandardActive()) return;
    const std::vector<PadDeviceInfo> devices = PadDevices_List();
    // Slots whose controller is gone or no longer answers.
    PadControllerState state;
    for (int32_t slot = 0; slot < kStandardSlots; ++slot) {
        StandardSlot& s = s_standard[size_t(slot)];
        if (!s.device) continue;
        const bool present = std::any_of(devices.begin(), devices.end(),
                                         [&](const PadDeviceInfo& d) { return d.id == s.device->Id(); });
        if (!present || !ReadStandard(slot, &state)) DisconnectStandard(slot);
    }
    // New controllers take the free slots in the system's order (a raw slot keeps one it has).
    for (const PadDeviceInfo& info : devices) {
        if (!info.controller || HeldByStandardSlot(info.id)) continue;
        if (std::any_of(s_rawDevices.begin(), s_rawDevices.end(),
                        [&](const std::unique_ptr<RawDevice>& r) { return r->id == info.id; }))
            continue;
        int32_t slot = 0;
        while (slot < kStandardSlots && s_standard[size_t(slot)].device) ++slot;
        // With the four slots full the scan stops; the remaining controllers are left to the raw
        // slots.
        if (slot == kStandardSlots) break;
        CGamepad* pad = Gamepad_Get(slot);
        if (!pad) break;
        s_standard[size_t(slot)].device = PadDevice_Open(info.id, true);
        if (!s_standard[size_t(slot)].device) continue;
        // A device that opens but does not answer is closed again, so the slot is free for the
        // next controller in the list.
        if (!ReadStandard(slot, &state)) {
            s_standard[size_t(slot)].device.reset();
            continue;
        }
        if (!pad->Connected()) {
            pad->SetConnected(true);
            pad->SetDescription(XInput_DescriptionFor(info.kind));
        }
    }
}

const char* XInput_DescriptionFor(PadKind kind) {
    switch (kind) {
        case PadKind::Gamepad: return "XInput STANDARD GAMEPAD";
        case PadKind::Wheel: return "XInput WHEEL";
        case PadKind::ArcadeStick: return "XInput ARCADE STICK";
        case PadKind::FlightStick: return "XInput FLIGHT STICK";
        case PadKind::DancePad: return "XInput DANCE PAD";
        case PadKind::Guitar: return "XInput GUITAR";
        case PadKind::DrumKit: return "XInput DRUM KIT";
        case PadKind::ArcadePad: return "XInput ARCADE PAD";
        case PadKind::Throttle:
        case PadKind::Unknown: break;
    }
    return "XInput device";
}

bool Gamepad_SetLight(int32_t pad, int32_t colour) {
    CGamepad* record = Gamepad_Get(pad);
    if (!record || !record->Connected()) return false;
    PadDevice* device = nullptr;
    if (pad < kStandardSlots) {
        device = s_standard[size_t(pad)].device.get();
    } else {
        // Raw devices are matched by their record, not by position: the order of this list says
        // nothing about slot numbers.
        for (const std::unique_ptr<RawDevice>& raw : s_rawDevices) {
            if (raw->pad == record) device = raw->device.get();
        }
    }
    if (!device) return false;
    // The lowest byte is passed first: 0xFF8000 is sent as 0x00, 0x80, 0xFF.
    return device->SetLight(uint8_t(colour & 0xFF), uint8_t((colour >> 8) & 0xFF), uint8_t((colour >> 16) & 0xFF));
}

void DInput_CreatePadPool() {
    if (!s_pool.empty()) return;
    for (int32_t k = 0; k < kRawPoolSize; ++k) s_pool.push_back(std::make_unique<CGamepad>(kRawButtons, kRawAxes));
    s_freeStack.clear();
    // Pushed in reverse so that record 0 ends on top and the first raw device gets slot 4, the
    // next slot 5.
    for (int32_t k = kRawPoolSize - 1; k >= 0; --k) s_freeStack.push_back(s_pool[size_t(k)].get());
}

int32_t DInput_PoolSizeForTest() {
    return static_cast<int32_t>(s_pool.size());
}

// Builds the table and fills it from the devices present. With rawSlots above 0 the pool must
// already exist, because its records are placed in the table here.
void Gamepad_Init(int32_t rawSlots) {
    // The count is taken before the devices are listed, so a change counted during set-up still
    // causes a rescan at the next update.
    s_changesSeen = PadDevices_ChangeCount();
    rawSlots = std::clamp(rawSlots, 0, kRawPoolSize);
    Gamepad_SetCount(kStandardSlots + rawSlots);
    for (int32_t slot = 0; slot < kStandardSlots; ++slot) {
        s_standard[size_t(slot)].device.reset();
        // An entry is null or an earlier record owned by the table; deleting null does nothing.
        delete g_GamepadTable[size_t(slot)];
        g_GamepadTable[size_t(slot)] = new CGamepad(16, 4);
    }
    // Standard controllers first, so that raw slots know which controllers are taken.
    XInput_Scan();
    if (!NoDirectInput() && rawSlots > 0) {
        for (const PadDeviceInfo& info : RawCandidates()) {
            if (std::unique_ptr<RawDevice> device = SetUpRaw(info)) {
                GivePad(device.get());
                s_rawDevices.push_back(std::move(device));
            }
        }
        // Every raw slot gets its pool record, with or without a device, so a slot's record stays
        // the same while devices come and go.
        for (int32_t k = 0; k < rawSlots; ++k) g_GamepadTable[size_t(kStandardSlots + k)] = s_pool[size_t(k)].get();
    }
}

// Returns the number of raw devices opened, including those left without a record, or -1 when raw
// devices are switched off and only the standard slots are made.
int32_t DInput_Init() {
    EnsurePlatform();
    // A table left from an earlier window goes first.
    if (Gamepad_Count() > 0 || !s_rawDevices.empty()) Gamepad_Shutdown();
    if (NoDirectInput()) {
        s_rawStarted = false;
        Gamepad_Init(0);
        return -1;
    }
    DInput_CreatePadPool();
    s_rawStarted = true;
    Gamepad_Init(kRawPoolSize);
    return int32_t(s_rawDevices.size());
}

// Devices still present move over with their open handle and record, so they keep their slot. Only
// new ones are opened.
void DInput_Rescan() {
    if (!s_rawStarted) return;
    std::vector<std::unique_ptr<RawDevice>> next;
    std::vector<PadDeviceInfo> fresh;
    for (PadDeviceInfo& info : RawCandidates()) {
        // Entries matched earlier in this loop have been moved out and are null, so the test for
        // null must come before the id is read.
        auto known = std::find_if(s_rawDevices.begin(), s_rawDevices.end(),
                                  [&](const std::unique_ptr<RawDevice>& r) { return r && r->id == info.id; });
        if (known != s_rawDevices.end()) next.push_back(std::move(*known));
        else fresh.push_back(std::move(info));
    }
    // Devices that did not reappear give their records back first, so a new device takes the
    // slot just freed.
    for (std::unique_ptr<RawDevice>& gone : s_rawDevices) {
        if (gone) ReleaseRawDevice(gone.get());
    }
    s_rawDevices = std::move(next);
    for (const PadDeviceInfo& info : fresh) {
        if (std::unique_ptr<RawDevice> device = SetUpRaw(info)) {
            GivePad(device.get());
            s_rawDevices.push_back(std::move(device));
        }
    }
}

void DInput_Poll() {
    std::vector<uint8_t> rawButtons, rawHats;
    std::vector<int16_t> rawAxes;
    const bool active = WindowActive();
    for (const std::unique_ptr<RawDevice>& device : s_rawDevices) {
        // In the background the pads keep their last values and stay connected.
        if (!active) continue;
        if (!device->device->ReadRaw(&rawButtons, &rawAxes, &rawHats)) {
            // The device keeps its record after a failed read; a later successful read connects
            // the pad again, and a rescan releases it if the device is no longer listed.
            if (device->pad) device->pad->SetConnected(false);
            g_DebugConsole->Output("Lost device -> %s - %08x\n", device->name.c_str(), 0x8007001Eu);
            continue;
        }
        if (!device->pad) continue;
        std::vector<float> buttons(std::min<size_t>(rawButtons.size(), kRawButtons));
        for (size_t i = 0; i < buttons.size(); ++i) buttons[i] = rawButtons[i] ? 1.0f : 0.0f;
        std::vector<float> axes(std::min<size_t>(rawAxes.size(), kRawAxes));
        for (size_t i = 0; i < axes.size(); ++i) {
            // Axes are rounded to thousandths: 16384 scales to 500.02, rounds to 500 and is stored
            // as 0.5.
            const long scaled = std::lround(double(rawAxes[i]) * 1000.0 / 32767.0);
            axes[i] = float(std::clamp(scaled, -1000L, 1000L)) / 1000.0f;
        }
        std::vector<int32_t> hats(std::min<size_t>(rawHats.size(), kRawHats));
        for (size_t i = 0; i < hats.size(); ++i) hats[i] = rawHats[i];
        if (device->pad->Mapping()) {
            ApplyMapping(device.get(), axes, buttons, hats);
        } else {
            // Counts are set from each sample, as the records start with the pool's maximum sizes
            // and may have served another device before.
            device->pad->SetCountsWithHats(int32_t(buttons.size()), int32_t(axes.size()), int32_t(hats.size()));
            device->pad->UpdateWithHats(buttons.data(), axes.data(), hats.data());
        }
        // Connecting comes after the update, so the discovered event is posted when the record
        // already holds its counts and values.
        device->pad->SetConnected(true);
    }
}

void DInput_Shutdown() {
    // Devices and the free stack point into the pool, so they are emptied before the records are
    // destroyed.
    s_rawDevices.clear();
    s_freeStack.clear();
    s_pool.clear();
    s_rawStarted = false;
}

void Gamepad_DevicesChanged() {
    XInput_Scan();
    DInput_Rescan();
}

// The order matters: device changes are handled first, so the reads below work on the current
// slots. Raw pads are polled even when the standard slots are inactive.
void Gamepad_Update() {
    if (!s_platformStarted || g_GamepadTable.empty()) return;
    PadDevices_Update();
    const uint32_t changes = PadDevices_ChangeCount();
    if (changes != s_changesSeen) {
        s_changesSeen = changes;
        Gamepad_DevicesChanged();
    }
    if (s_rawStarted) DInput_Poll();
    if (!StandardActive()) return;
    if (!WindowActive()) {
        // A window in the background reads nothing and leaves the pads' motors at rest.
        for (int32_t slot = 0; slot < kStandardSlots; ++slot) {
            CGamepad* pad = Gamepad_Get(slot);
            // Only the device is stopped. The strengths stay in the record, so vibration resumes
            // once the window has focus again.
            if (pad && pad->Connected() && s_standard[size_t(slot)].device) s_standard[size_t(slot)].device->Rumble(0, 0);
        }
        return;
    }
    PadControllerState state;
    for (int32_t slot = 0; slot < kStandardSlots; ++slot) {
        CGamepad* pad = Gamepad_Get(slot);
        if (!pad || !pad->Connected()) continue;
        if (!ReadStandard(slot, &state)) {
            DisconnectStandard(slot);
            continue;
        }
        ApplyStandard(pad, state);
        // Strengths are sent on each update rather than when they are set, and only for standard
        // slots.
        s_standard[size_t(slot)].device->Rumble(Motor(pad->LeftMotor()), Motor(pad->RightMotor()));
    }
}

void Gamepad_Shutdown() {
    for (StandardSlot& slot : s_standard) slot.device.reset();
    // The table may hold fewer than four entries, or none, when no window was made, so the loop is
    // bounded by its size.
    for (int32_t slot = 0; slot < std::min<int32_t>(kStandardSlots, Gamepad_Count()); ++slot)
        delete g_GamepadTable[size_t(slot)];
    // The raw pool's records belong to the pool.
    Gamepad_SetCount(0);
    if (s_rawStarted || !s_pool.empty()) DInput_Shutdown();
}

void XInput_Unload() {
    // Clearing this lets the missing-support message be logged again after an unload.
    s_warned = false;
    s_xinputLoaded = false;
    if (s_platformStarted) {
        PadDevices_Quit();
        s_platformStarted = false;
    }
}
