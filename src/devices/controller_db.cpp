#include "devices/controller_db.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <vector>

#include "data/file_locations.h"
#include "runtime/console.h"
#include "runtime/memory_manager.h"
#include "runtime/text.h"

const char* const g_BuiltinMappingDatabase = "";

namespace {

GamepadMapping* s_head = nullptr;

const char* const kOutputNames[MAP_OUTPUT_COUNT] = {
    "a",        "b",      "x",      "y",      "leftshoulder", "rightshoulder", "lefttrigger", "righttrigger",
    "guide",    "start",  "leftstick", "rightstick", "dpup", "dpdown", "dpleft", "dpright",
    "leftx",    "+leftx", "-leftx", "lefty",  "+lefty", "-lefty",
    "rightx",   "+rightx", "-rightx", "righty", "+righty", "-righty",
    "back",
};

// A decimal number at text (at least one digit), clamped to the int32 range; the end in *end.
bool ReadNumber(const char* text, int32_t* value, const char** end) {
    if (!std::isdigit(static_cast<unsigned char>(*text))) return false;
    int64_t v = 0;
    while (std::isdigit(static_cast<unsigned char>(*text))) {
        if (v < INT32_MAX) v = v * 10 + (*text - '0');
        ++text;
    }
    *value = v > INT32_MAX ? INT32_MAX : int32_t(v);
    if (end) *end = text;
    return true;
}

void ParseValue(MappingEntry* entry, const std::string& value) {
    const char* p = value.c_str();
    if (*p == '+') {
        entry->flags |= MAPPING_POSITIVE;
        ++p;
    } else if (*p == '-') {
        entry->flags |= MAPPING_NEGATIVE;
        ++p;
    }
    int32_t number = 0;
    const char* after = nullptr;
    if (p[0] == 'a' && ReadNumber(p + 1, &number, &after)) {
        entry->kind = MAPPING_AXIS;
        entry->index = number;
        entry->hatMask = -1;
        if (p[1] && p[2] == '~') entry->flags |= MAPPING_INVERTED;
        return;
    }
    if (p[0] == 'b' && ReadNumber(p + 1, &number, &after)) {
        entry->kind = MAPPING_BUTTON;
        entry->index = number;
        entry->hatMask = -1;
        return;
    }
    int32_t mask = 0;
    if (p[0] == 'h' && ReadNumber(p + 1, &number, &after) && *after == '.' && ReadNumber(after + 1, &mask, nullptr)) {
        entry->kind = MAPPING_HAT;
        entry->index = number;
        entry->hatMask = mask;
        return;
    }
    g_DebugConsole->Output("Unable to parse gamepad mapping value - %s", value.c_str());
}

int32_t PlatformOf(const std::string& value) {
    if (Text_EqualsNoCase(value.c_str(), "mac os x")) return MAPPING_MACOS;
    if (Text_EqualsNoCase(value.c_str(), "linux")) return MAPPING_LINUX;
    if (Text_EqualsNoCase(value.c_str(), "android")) return MAPPING_ANDROID;
    return MAPPING_WINDOWS;
}

}  // namespace

GamepadMapping* Mapping_Construct(const char* guid, const char* name) {
    auto* mapping = new GamepadMapping();
    mapping->guid = guid ? guid : "";
    mapping->name = name ? name : "";
    mapping->platform = MAPPING_RUNNING_PLATFORM;
    return mapping;
}

GamepadMapping* Mapping_Parse(const char* text) {
    if (!text) return nullptr;
    const char* first = std::strchr(text, ',');
    if (!first) return nullptr;
    const char* second = std::strchr(first + 1, ',');
    if (!second) return nullptr;
    GamepadMapping* mapping = Mapping_Construct(std::string(text, first).c_str(), std::string(first + 1, second).c_str());
    mapping->platform = MAPPING_WINDOWS;
    const char* p = second + 1;
    while (*p) {
        const char* comma = std::strchr(p, ',');
        const std::string field = comma ? std::string(p, comma) : std::string(p);
        const size_t colon = field.find(':');
        if (field.empty() && comma) {
            p = comma + 1;
            continue;
        }
        if (colon == std::string::npos) break;  // ends the string; earlier fields stay
        const std::string key = field.substr(0, colon);
        const std::string value = field.substr(colon + 1);
        if (Text_EqualsNoCase(key.c_str(), "platform")) {
            mapping->platform = PlatformOf(value);
        } else if (!value.empty()) {
            for (int32_t o = 0; o < MAP_OUTPUT_COUNT; ++o) {
                if (Text_EqualsNoCase(key.c_str(), kOutputNames[o])) {
                    ParseValue(&mapping->entries[o], value);
                    break;
                }
            }
        }
        if (!comma) break;
        p = comma + 1;
    }
    return mapping;
}

int32_t Mapping_ParseText(const char* text, int32_t length) {
    if (!text || length <= 0) return 0;
    const std::string copy(text, strnlen(text, size_t(length)));
    int32_t added = 0;
    size_t pos = 0;
    for (;;) {
        const size_t end = std::min(copy.find_first_of("\r\n", pos), copy.size());
        const std::string line = copy.substr(pos, end - pos);
        if (!line.empty() && line[0] == '#') {
            // a comment
        } else if (GamepadMapping* mapping = Mapping_Parse(line.c_str())) {
            Mapping_AddListed(mapping);
            ++added;
        } else {
            g_DebugConsole->Output("Unable to parse mapping string - %s\n", line.c_str());
        }
        // A run of line breaks counts as one break; nothing follows a final one.
        pos = end;
        while (pos < copy.size() && (copy[pos] == '\r' || copy[pos] == '\n')) ++pos;
        if (pos >= copy.size()) break;
    }
    return added;
}

int32_t Mapping_LoadFile(const char* name) {
    if (!name || !*name) return 0;
    int32_t size = 0;
    uint8_t* data = LoadSave_SaveFileExists(name) ? LoadSave_ReadSaveFile(name, &size)
                                                   : LoadSave_ReadBundleFile(name, &size);
    if (!data) return 0;
    const int32_t added = Mapping_ParseText(reinterpret_cast<const char*>(data), size);
    MemoryManager::Free(data);
    return added;
}

void Mapping_AddListed(GamepadMapping* mapping) {
    if (!mapping) return;
    mapping->listed = true;
    mapping->next = s_head;
    s_head = mapping;
}

GamepadMapping* Mapping_FindByGUIDText(const char* guid) {
    if (!guid) return nullptr;
    for (GamepadMapping* m = s_head; m; m = m->next) {
        if (m->platform == MAPPING_RUNNING_PLATFORM && Text_EqualsNoCase(m->guid.c_str(), guid)) return m;
    }
    return nullptr;
}

GamepadMapping* Mapping_FindByGUID(const uint8_t guid[16]) {
    char text[33];
    for (int i = 0; i < 16; ++i) std::snprintf(text + 2 * i, 3, "%02x", guid[i]);
    return Mapping_FindByGUIDText(text);
}

std::string Mapping_ToString(const GamepadMapping* mapping) {
    if (!mapping) return "";
    std::string out = mapping->guid + "," + mapping->name + ",platform:";
    switch (mapping->platform) {
        case MAPPING_MACOS: out += "Mac OS X"; break;
        case MAPPING_ANDROID: out += "android"; break;
        case MAPPING_LINUX: out += "linux"; break;
        default: out += "Windows"; break;
    }
    out += ",";
    for (int32_t o = 0; o < MAP_OUTPUT_COUNT; ++o) {
        const MappingEntry& e = mapping->entries[o];
        char value[48];
        switch (e.kind) {
            case MAPPING_AXIS: std::snprintf(value, sizeof value, "a%d", e.index); break;
            case MAPPING_BUTTON: std::snprintf(value, sizeof value, "b%d", e.index); break;
            case MAPPING_HAT: std::snprintf(value, sizeof value, "h%d.%d", e.index, e.hatMask); break;
            default: continue;
        }
        out += kOutputNames[o];
        out += ":";
        out += value;
        out += ",";
    }
    return out;
}

namespace {
void MarkUsed(const GamepadMapping* mapping, int32_t kind, bool* marks, int32_t length) {
    if (!marks || length <= 0) return;
    std::memset(marks, 0, size_t(length));
    if (!mapping) return;
    for (const MappingEntry& e : mapping->entries) {
        if (e.kind == kind && e.index >= 0 && e.index < length) marks[e.index] = true;
    }
}
}  // namespace

void Mapping_MarkUsedAxes(const GamepadMapping* mapping, bool* marks, int32_t length) {
    MarkUsed(mapping, MAPPING_AXIS, marks, length);
}
void Mapping_MarkUsedButtons(const GamepadMapping* mapping, bool* marks, int32_t length) {
    MarkUsed(mapping, MAPPING_BUTTON, marks, length);
}

float getMappedPadValueForMappingInput(const GamepadMapping* mapping, int32_t output, const float* axes,
                                       int32_t axisCount, const float* buttons, int32_t buttonCount,
                                       const int32_t* hats, int32_t hatCount) {
    if (!mapping || output < 0 || output >= MAP_OUTPUT_COUNT) return 0.0f;
    int32_t candidates[3] = {output, -1, -1};
    if (output == MAP_LEFTX || output == MAP_LEFTY || output == MAP_RIGHTX || output == MAP_RIGHTY) {
        candidates[0] = output + 1;
        candidates[1] = output + 2;
        candidates[2] = output;
    }
    for (int32_t c : candidates) {
        if (c < 0) continue;
        const MappingEntry& e = mapping->entries[c];
        float d = 0.0f;
        switch (e.kind) {
            case MAPPING_UNMAPPED:
                continue;
            case MAPPING_AXIS: {
                const float v = (e.index >= 0 && e.index < axisCount && axes) ? axes[e.index] : 0.0f;
                if (e.flags & MAPPING_POSITIVE) {
                    if (v < 0) continue;
                    d = v;
                } else if (e.flags & MAPPING_NEGATIVE) {
                    if (v > 0) continue;
                    d = v + 1.0f;
                } else {
                    d = (v + 1.0f) / 2.0f;
                }
                break;
            }
            case MAPPING_BUTTON:
                d = (e.index >= 0 && e.index < buttonCount && buttons) ? buttons[e.index] : 0.0f;
                break;
            case MAPPING_HAT: {
                const int32_t hat = (e.index >= 0 && e.index < hatCount && hats) ? hats[e.index] : 0;
                d = (hat & e.hatMask) ? 1.0f : 0.0f;
                break;
            }
            default:
                g_DebugConsole->Output("Unhandled pEntry->type (%d) in getMappedPadValueForMappingInput()\n", e.kind);
                continue;
        }
        if (c == MAP_LEFTX || c == MAP_LEFTY || c == MAP_RIGHTX || c == MAP_RIGHTY) return 2.0f * d - 1.0f;
        if (c == MAP_LEFTX_NEG || c == MAP_LEFTY_NEG || c == MAP_RIGHTX_NEG || c == MAP_RIGHTY_NEG) return d - 1.0f;
        return d;
    }
    return 0.0f;
}

GamepadMapping* Mapping_ListHead() { return s_head; }

void Mapping_FreeOwned(GamepadMapping* mapping) {
    if (mapping && !mapping->listed) delete mapping;
}

void Mapping_ClearList() {
    while (s_head) {
        GamepadMapping* next = s_head->next;
        delete s_head;
        s_head = next;
    }
}
