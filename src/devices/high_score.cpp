/*
 * Keeps ten score entries in s_table, best first, and moves them between memory and a small binary
 * image. HighScore_Load fills the table through HighScore_Parse, HighScore_Add keeps it sorted,
 * and HighScore_Save writes what HighScore_Serialise builds. s_changed links them: an insertion
 * sets it, and a save does nothing without it. Callers count places from 1, while the table is
 * indexed from 0.
 */
#include "devices/high_score.h"

#include <cstring>
#include <string>

#include "data/file_locations.h"
#include "platform/files.h"
#include "runtime/console.h"
#include "runtime/memory_manager.h"

namespace {

constexpr const char* kDefaultName = "<nobody>";
constexpr uint32_t kMaxNameBytes = 256;

struct Entry {
    bool named = true;
    std::string name = kDefaultName;
    int32_t score = 0;
};
Entry s_table[HIGHSCORE_PLACES];
bool s_changed = false;

void Put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

uint32_t Get32(const uint8_t* p) {
    return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

}  // namespace

void HighScore_Clear() {
    for (Entry& e : s_table) e = Entry{};
}

void HighScore_Add(const char* name, int32_t score) {
    // The walk passes equal scores too, so a newcomer ranks below those already there: with 50,
    // 30, 30, 0 in front, adding 30 lands at index 3.
    int32_t place = 0;
    while (place < HIGHSCORE_PLACES && s_table[place].score >= score) ++place;
    if (place == HIGHSCORE_PLACES) return;
    // Shifts from the bottom up, so each entry is copied down before it is overwritten; the last
    // one drops out.
    for (int32_t k = HIGHSCORE_PLACES - 1; k > place; --k) s_table[k] = s_table[k - 1];
    s_table[place] = Entry{true, name ? name : "", score};
    s_changed = true;
}

const char* HighScore_GetName(int32_t place) {
    if (place < 1 || place > HIGHSCORE_PLACES) return nullptr;
    const Entry& e = s_table[place - 1];
    return e.named ? e.name.c_str() : nullptr;
}

int32_t HighScore_GetScore(int32_t place) {
    if (place < 1 || place > HIGHSCORE_PLACES) return 0;
    return s_table[place - 1].score;
}

bool HighScore_Changed() {
    return s_changed;
}

std::vector<uint8_t> HighScore_Serialise() {
    std::vector<uint8_t> out = {'H', 'I', 'S', 'C', 0, 0, 0, 0};
    for (const Entry& e : s_table) {
        const uint32_t length = e.named ? static_cast<uint32_t>(e.name.size()) : 0;
        Put32(out, length);
        if (length > 0) {
            out.insert(out.end(), e.name.begin(), e.name.end());
            // Pads the name to a multiple of four: 5 bytes get 3 more, 8 bytes get none, which is
            // what the outer % 4 is for. The stored length leaves the padding out, so
            // HighScore_Parse works it out again.
            for (uint32_t k = 0; k < (4 - length % 4) % 4; ++k) out.push_back(0xF0);
        }
        Put32(out, static_cast<uint32_t>(e.score));
    }
    const uint32_t total = static_cast<uint32_t>(out.size());
    for (int i = 0; i < 4; ++i) out[4 + i] = static_cast<uint8_t>(total >> (8 * i));
    return out;
}

bool HighScore_Parse(const uint8_t* data, int32_t size) {
    if (!data || size < 8 || std::memcmp(data, "HISC", 4) != 0) return false;
    const uint32_t stated = Get32(data + 4);
    // The stated length counts the 8 header bytes, and data beyond it is ignored.
    if (stated < 8 || stated > static_cast<uint32_t>(size)) return false;
    // Read into a copy so that entries past the stated length refuse the file as a whole.
    Entry read[HIGHSCORE_PLACES];
    for (int32_t k = 0; k < HIGHSCORE_PLACES; ++k) read[k] = s_table[k];
    size_t at = 8;
    const size_t end = stated;
    for (Entry& e : read) {
        if (at + 4 > end) return false;
        const uint32_t length = Get32(data + at);
        if (length > kMaxNameBytes) break;  // the entries from here keep what they held
        at += 4;
        if (length == 0) {
            e.named = false;
            e.name.clear();
        } else {
            const size_t padded = length + (4 - length % 4) % 4;
            if (at + padded > end) return false;
            e.named = true;
            e.name.assign(reinterpret_cast<const char*>(data + at), length);
            at += padded;
        }
        if (at + 4 > end) return false;
        e.score = static_cast<int32_t>(Get32(data + at));
        at += 4;
    }
    for (int32_t k = 0; k < HIGHSCORE_PLACES; ++k) s_table[k] = read[k];
    return true;
}

void HighScore_Load() {
    int32_t size = 0;
    uint8_t* data = LoadSave_ReadSaveFile(HIGHSCORE_FILE, &size);
    if (data) {
        // The result is not needed: a refused image leaves the table as it stood.
        HighScore_Parse(data, size);
        MemoryManager::Free(data);
    }
    s_changed = false;
}

void HighScore_Save() {
    if (!s_changed) return;
    // Cleared before the write, so a failed save is logged once and tried again only after another
    // insertion.
    s_changed = false;
    char path[LOADSAVE_MAX_PATH];
    if (LoadSave_SavePath(path, sizeof path, HIGHSCORE_FILE) != 0 || !path[0]) {
        g_DebugConsole->Output("High scores: no place to save %s\n", HIGHSCORE_FILE);
        return;
    }
    const std::vector<uint8_t> image = HighScore_Serialise();
    std::string error;
    if (!Files_WriteWholeSafely(path, image.data(), image.size(), &error))
        g_DebugConsole->Output("High scores: could not write %s: %s\n", path, error.c_str());
}
