/*
 * Holds the script-visible pads and answers button, axis and hat queries from stored samples, not
 * from the devices. A back end sets a record's counts, then hands it a sample with each update;
 * the sample before is kept, and a press or release is the difference between the two. Input codes
 * carry flag bits, so one query can read a button, half an axis or a negated axis. A change of
 * connection posts a system event with the record's index in the shared table, so a record belongs
 * in the table before it is connected.
 */
#include "devices/gamepad.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "data/ds_map.h"
#include "devices/controller_db.h"
#include "data/async_requests.h"
#include "runtime/console.h"
#include "runtime/text.h"
#include "world/step_handlers.h"

std::vector<CGamepad*> g_GamepadTable;

namespace {

constexpr int32_t kSystemEvent = 75;

void Resize(std::vector<float>& v, int32_t count) { v.resize(size_t(std::max(0, count)), 0.0f); }
void Resize(std::vector<int32_t>& v, int32_t count) { v.resize(size_t(std::max(0, count)), 0); }

// The two entries are each given as key, number and text: event_type carries a text, pad_index a
// number with a null text. A negative map id posts nothing.
void PostPadEvent(const char* type, int32_t index) {
    const int32_t map = DsMap_CreateWithPairs(2, "event_type", 0.0, type, "pad_index", double(index),
                                              static_cast<const char*>(nullptr));
    if (map >= 0) Async_PostMapEvent(map, kSystemEvent);
}

}  // namespace

GamepadRunnerSettings& Gamepad_RunnerSettings() {
    static GamepadRunnerSettings settings;
    return settings;
}

CGamepad::CGamepad(int32_t buttonCount, int32_t axisCount) {
    m_buttonCount = std::max(0, buttonCount);
    m_axisCount = std::max(0, axisCount);
    Resize(m_buttons, m_buttonCount);
    Resize(m_prevButtons, m_buttonCount);
    Resize(m_axes, m_axisCount);
    Resize(m_prevAxes, m_axisCount);
}

CGamepad::~CGamepad() { DropOwnMapping(); }

void CGamepad::DropOwnMapping() {
    Mapping_FreeOwned(m_mapping);
    m_mapping = nullptr;
}

// With the axis-as-button bit the code names a button, whose value is returned without deadzone or
// sign. Negative and out-of-range codes read 0.
float CGamepad::AxisValue(int32_t code) const {
    if (code < 0) return 0.0f;
    if (code & PAD_CODE_AXIS_AS_BUTTON) {
        const int32_t index = code & ~PAD_CODE_AXIS_AS_BUTTON;
        return index < m_buttonCount ? m_buttons[size_t(index)] : 0.0f;
    }
    float sign = 1.0f;
    if (code & PAD_CODE_NEGATE) {
        sign = -1.0f;
        code &= ~PAD_CODE_NEGATE;
    }
    if (code >= m_axisCount) return 0.0f;
    const float v = m_axes[size_t(code)];
    const float dz = m_axisDeadzone;
    float result = v;
    if (dz > 0.0f) {
        // What remains outside the deadzone is stretched back to the full range: with a deadzone
        // of 0.2, -0.6 becomes -(0.6 - 0.2) / 0.8 = -0.5, and a negated code then returns 0.5. A
        // deadzone of 1 or more is handled apart, since 1 - dz would be zero or negative.
        const float magnitude = std::fabs(v);
        if (magnitude < dz) result = 0.0f;
        else if (dz >= 1.0f) result = v < 0 ? -1.0f : 1.0f;
        else result = std::copysign((magnitude - dz) / (1.0f - dz), v);
    }
    return result * sign;
}

// Reads one direction of an axis as a button value. Code 0x3002 is the negative half of axis 2:
// with a deadzone of 0.2, -0.5 gives 0.5 and -0.1 gives 0. Unlike AxisValue, nothing is rescaled.
float CGamepad::HalfValue(const std::vector<float>& axes, int32_t code) const {
    const int32_t index = code & ~(PAD_CODE_AXIS_AS_BUTTON | PAD_CODE_NEGATIVE_HALF | PAD_CODE_IGNORED);
    if (index < 0 || index >= m_axisCount) return 0.0f;
    const float v = axes[size_t(index)];
    const float dz = m_axisDeadzone;
    if (code & PAD_CODE_NEGATIVE_HALF) return v < -dz ? std::fabs(v) : 0.0f;
    // The positive half compares with -dz as well: small negative values pass through.
    return v > -dz ? v : 0.0f;
}

float CGamepad::ButtonOf(const std::vector<float>& buttons, const std::vector<float>& axes, int32_t code) const {
    if (code < 0) return 0.0f;
    if (code & PAD_CODE_AXIS_AS_BUTTON) return HalfValue(axes, code);
    code &= ~PAD_CODE_IGNORED;
    return code < m_buttonCount ? buttons[size_t(code)] : 0.0f;
}

bool CGamepad::ButtonDown(int32_t code) const {
    if (code < 0) return false;
    // A button the pad lacks would read 0, which still counts as down under a threshold of 0 or
    // less, so it is refused before the comparison.
    if (!(code & PAD_CODE_AXIS_AS_BUTTON) && (code & ~PAD_CODE_IGNORED) >= m_buttonCount) return false;
    return ButtonOf(m_buttons, m_axes, code) >= m_buttonThreshold;
}

bool CGamepad::ButtonPressed(int32_t code) const {
    if (code < 0) return false;
    if (!(code & PAD_CODE_AXIS_AS_BUTTON) && (code & ~PAD_CODE_IGNORED) >= m_buttonCount) return false;
    // The same code is evaluated on both samples with today's threshold and deadzone, so axis
    // halves get press edges just as buttons do.
    return ButtonOf(m_buttons, m_axes, code) >= m_buttonThreshold &&
           ButtonOf(m_prevButtons, m_prevAxes, code) < m_buttonThreshold;
}

bool CGamepad::ButtonReleased(int32_t code) const {
    if (code < 0) return false;
    if (!(code & PAD_CODE_AXIS_AS_BUTTON) && (code & ~PAD_CODE_IGNORED) >= m_buttonCount) return false;
    return ButtonOf(m_buttons, m_axes, code) < m_buttonThreshold &&
           ButtonOf(m_prevButtons, m_prevAxes, code) >= m_buttonThreshold;
}

float CGamepad::ButtonValue(int32_t code) const { return ButtonOf(m_buttons, m_axes, code); }

int32_t CGamepad::HatValue(int32_t hat) const {
    return hat >= 0 && hat < m_hatCount ? m_hats[size_t(hat)] : 0;
}

// The current sample must be saved before it is overwritten, or no edge would ever show. The copy
// length is the record's own count, so the caller's arrays must be at least that long.
void CGamepad::Update(const float* buttons, const float* axes) {
    if (buttons) {
        m_prevButtons = m_buttons;
        std::copy(buttons, buttons + m_buttonCount, m_buttons.begin());
    }
    if (axes) {
        m_prevAxes = m_axes;
        std::copy(axes, axes + m_axisCount, m_axes.begin());
    }
}

void CGamepad::UpdateWithHats(const float* buttons, const float* axes, const int32_t* hats) {
    Update(buttons, axes);
    if (hats) {
        m_prevHats = m_hats;
        std::copy(hats, hats + m_hatCount, m_hats.begin());
    }
}

// Values below the new count survive. Added entries start at 0 in both samples, so a new button
// that is held in the next sample reads as pressed.
void CGamepad::SetCounts(int32_t buttons, int32_t axes) {
    m_buttonCount = std::max(0, buttons);
    m_axisCount = std::max(0, axes);
    Resize(m_buttons, m_buttonCount);
    Resize(m_prevButtons, m_buttonCount);
    Resize(m_axes, m_axisCount);
    Resize(m_prevAxes, m_axisCount);
}

void CGamepad::SetCountsWithHats(int32_t buttons, int32_t axes, int32_t hats) {
    SetCounts(buttons, axes);
    m_hatCount = std::max(0, hats);
    Resize(m_hats, m_hatCount);
    Resize(m_prevHats, m_hatCount);
}

void CGamepad::SetConnected(bool connected) {
    if (connected != m_connected) {
        m_connected = connected;
        // The slot number is searched for at the moment of the change; a record outside the table
        // posts index -1.
        const auto it = std::find(g_GamepadTable.begin(), g_GamepadTable.end(), this);
        const int32_t index = it == g_GamepadTable.end() ? -1 : int32_t(it - g_GamepadTable.begin());
        PostPadEvent(connected ? "gamepad discovered" : "gamepad lost", index);
    }
    // Both samples are cleared, so a lost pad shows no release edge for buttons that were held.
    // Counts, GUID and mapping stay.
    if (!connected) {
        std::fill(m_buttons.begin(), m_buttons.end(), 0.0f);
        std::fill(m_prevButtons.begin(), m_prevButtons.end(), 0.0f);
        std::fill(m_axes.begin(), m_axes.end(), 0.0f);
        std::fill(m_prevAxes.begin(), m_prevAxes.end(), 0.0f);
        std::fill(m_hats.begin(), m_hats.end(), 0);
        std::fill(m_prevHats.begin(), m_prevHats.end(), 0);
        for (GamepadOption& option : m_options) {
            option.name = nullptr;
            option.value = RValue();
            option.changed = 0;
        }
    }
}

void CGamepad::SetDescription(const char* text) {
    if (!text) return;
    if (std::strncmp(m_description, text, sizeof m_description) == 0) return;
    std::snprintf(m_description, sizeof m_description, "%s", text);
}

void CGamepad::SetGUID(const uint8_t guid[16]) {
    DropOwnMapping();
    char text[33];
    // Each byte writes two digits and a terminator, which the next byte overwrites; the last one
    // lands in text[32], hence 33 characters.
    for (int i = 0; i < 16; ++i) std::snprintf(text + 2 * i, 3, "%02x", guid[i]);
    m_guid = text;
    m_mapping = Mapping_FindByGUID(guid);
    if (!m_mapping) g_DebugConsole->Output("No gamepad mapping found for GUID %s\n", text);
}

bool CGamepad::GetMappingString(std::string* text) const {
    if (!m_mapping) return false;
    *text = Mapping_ToString(m_mapping);
    return true;
}

void CGamepad::SetMapping(const char* text) {
    DropOwnMapping();
    m_mapping = Mapping_Parse(text);
}

void CGamepad::RemoveMapping() {
    DropOwnMapping();
    m_mapping = nullptr;
}

void CGamepad::SetVibration(float left, float right) {
    // NaN is tested first because clamp would hand it through unchanged.
    auto clamp01 = [](float v) { return std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f); };
    m_leftMotor = clamp01(left);
    m_rightMotor = clamp01(right);
}

GamepadOption* CGamepad::FindOption(const char* name) {
    if (!name) return nullptr;
    for (GamepadOption& option : m_options) {
        if (option.name && Text_EqualsNoCase(option.name, name)) return &option;
    }
    return nullptr;
}

bool CGamepad::SetOption(const char* name, const RValue& value) {
    GamepadOption* option = FindOption(name);
    if (!option) return false;
    option->value = value;
    option->changed = 1;
    return true;
}

void Gamepad_SetCount(int32_t count) {
    g_DebugConsole->Output("Attempting to set gamepadcount to %d\n", count);
    // New entries are null, and shrinking frees no record: the owner deletes its records before
    // the table is cut.
    g_GamepadTable.resize(size_t(std::max(0, count)), nullptr);
}

int32_t Gamepad_Count() { return int32_t(g_GamepadTable.size()); }

CGamepad* Gamepad_Get(int32_t pad) {
    if (pad < 0 || pad >= Gamepad_Count()) return nullptr;
    return g_GamepadTable[size_t(pad)];
}

void Gamepad_PostDiscoveredAll() {
    for (size_t i = 0; i < g_GamepadTable.size(); ++i) {
        if (g_GamepadTable[i] && g_GamepadTable[i]->Connected()) PostPadEvent("gamepad discovered", int32_t(i));
    }
}
