/*
 * Fills the runner's global options record and language tables from the game file's chunks, and
 * applies the runner keys of "options.ini". Option_Load picks one of two chunk layouts by the sign
 * of the first word, lets the matching reader fill a copy of the record, then reads the constants
 * that follow the fixed fields in both layouts. The copy replaces g_RunnerOptions once the
 * constants are read, and the window colour, the mirrored flags and the sleep margin are passed on
 * after that. Language_Load likewise builds its tables aside and moves them in at the end.
 */
#include "host/options.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "host/command_line.h"
#include "host/extensions.h"
#include "host/window_metrics.h"
#include "data/file_locations.h"
#include "gamedata/gamedata_view.h"
#include "runtime/console.h"
#include "runtime/element.h"
#include "runtime/error.h"
#include "runtime/timing.h"

RunnerOptions g_RunnerOptions;
LanguageTables g_Languages;
RunnerIniWindows g_RunnerIniWindows;

namespace {

// Leading blanks, a sign and the leading decimal digits, clamped to int32; anything else is 0.
int32_t DecimalValue(const char* text) {
    if (!text) return 0;
    char* end = nullptr;
    // strtoll saturates instead of wrapping, so even a number past 64 bits reaches the clamps
    // below: "3000000000" gives 2147483647, "12px" gives 12 and "abc" gives 0.
    long long value = std::strtoll(text, &end, 10);
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(value);
}

// An unsigned number in C notation (decimal, 0x hexadecimal, 0 octal); a value past 32 bits
// reads as all bits set, and a leading minus wraps as in C.
uint32_t UnsignedValue(const char* text) {
    if (!text) return 0;
    const char* p = text;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
    // The minus is taken off by hand because strtoull would wrap it in 64 bits, and the range
    // check would then turn it into all bits set. This way "-2" gives 0xFFFFFFFE, not 0xFFFFFFFF.
    const bool negative = *p == '-';
    const unsigned long long value = std::strtoull(negative ? p + 1 : p, nullptr, 0);
    if (value > UINT32_MAX) return UINT32_MAX;
    return negative ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
}

bool Bit(uint64_t flags, int bit) { return (flags >> bit) & 1; }

// Sets or clears one bit of storedFlags by its number in the newer layout, so the old layout's
// separate words end up in the same places. The bit must be 0 to 31.
void SetStored(RunnerOptions& o, int bit, bool on) {
    uint32_t mask = 1u << bit;
    o.storedFlags = on ? (o.storedFlags | mask) : (o.storedFlags & ~mask);
}

// The constants after the fixed fields: count, then {name offset, value offset} pairs. Sets the
// sleep margin through *sleepMargin (untouched when no "@@SleepMargin" constant is present).
bool ReadConstants(GameDataCursor& cursor, RunnerOptions& o, bool* hasSleepMargin, int32_t* sleepMargin) {
    GameDataView& view = cursor.View();
    uint32_t count;
    if (!cursor.U32(&count)) return false;
    // A pair takes 8 bytes. The product is made in 64 bits because a count of 0x20000000 would
    // wrap to 0 in 32 bits and pass the check.
    if (static_cast<uint64_t>(count) * 8 > cursor.Remaining())
        return view.Fail("%u option constants do not fit in the chunk", count);
    // The record started as a copy of the current one, so constants of an earlier chunk have to go
    // first. The draw colour and version numbers are not cleared: without their constants they
    // keep the copied values.
    o.constantNames.clear();
    o.constantValues.clear();
    for (uint32_t i = 0; i < count; ++i) {
        const char* name = nullptr;
        const char* value = nullptr;
        if (!cursor.String(&name) || !cursor.String(&value)) return false;
        if (!name) name = "";
        if (!value) value = "";
        if (std::strcmp(name, "@@SleepMargin") == 0) {
            *hasSleepMargin = true;
            *sleepMargin = DecimalValue(value);
        } else if (std::strcmp(name, "@@DrawColour") == 0) {
            o.drawColour = UnsignedValue(value);
        } else {
            o.constantNames.emplace_back(name);
            o.constantValues.emplace_back(value);
        }
    }
    // Runs over the finished lists, so the version constants stay in them as well. When a name
    // occurs twice, the later value wins.
    for (size_t i = 0; i < o.constantNames.size(); ++i) {
        if (o.constantNames[i] == "VersionMajor") o.versionMajor = DecimalValue(o.constantValues[i].c_str());
        if (o.constantNames[i] == "VersionMinor") o.versionMinor = DecimalValue(o.constantValues[i].c_str());
    }
    return true;
}

bool ReadNewLayout(GameDataCursor& c, RunnerOptions& o, int32_t formatVersion) {
    GameDataView& view = c.View();
    int32_t marker, version;
    uint64_t flags;
    int32_t scale;
    uint32_t colour, n36, n40, word56;
    const char* caption = nullptr;
    if (!c.I32(&marker) || !c.I32(&version)) return false;
    if (version != 2) return view.Fail("options chunk version %d is not supported (expected 2)", version);
    // The order of reads is the layout: flags at offset 8, scale at 16, colour at 20, the two
    // numbers at 36 and 40, the caption at 52 and the last word at 56. The cursor is left at 60,
    // where the constant count stands.
    if (!c.U64(&flags) || !c.I32(&scale) || !c.U32(&colour) || !c.Skip(12) || !c.U32(&n36) || !c.U32(&n40) ||
        !c.Skip(8) || !c.String(&caption) || !c.U32(&word56))
        return false;
    o.fullScreen = Bit(flags, 0) && !g_RunnerSwitches.inAWindow;
    o.audioSystem = Bit(flags, 2);
    o.showCursor = Bit(flags, 4);
    o.altEnterFullScreen = Bit(flags, 9);
    o.pauseWhenInactive = Bit(flags, 15);
    o.abortOnAllErrors = Bit(flags, 21);
    o.compatibilityCollision = Bit(flags, 27);
    o.disableSandbox = Bit(flags, 28);
    LoadSave_SetSandboxOff(o.disableSandbox);
    o.arrayCopyOnWrite = Bit(flags, 29);
    // Takes over just the bits that have no field of their own. Before format version 5, bit 23 is
    // dropped from the mask too, so it keeps its earlier value whatever the chunk holds.
    uint32_t stored = RunnerOptions::OPTIONS_STORED_MASK;
    if (formatVersion < 5) stored &= ~(1u << 23);
    o.storedFlags = (o.storedFlags & ~stored) | (static_cast<uint32_t>(flags) & stored);
    o.scale = scale;
    o.windowColour = colour;
    o.number36 = n36;
    o.number40 = n40;
    o.caption = caption ? caption : "";
    o.word56 = word56 != 0 ? 1 : 0;
    return true;
}

// Reads the layout that has one 32-bit word per option. Word 0 is both the full-screen option and
// the word that selects the layout, so it is never negative here. Options without a word in this
// layout, such as arrayCopyOnWrite, keep the values already in the record.
bool ReadOldLayout(GameDataCursor& c, RunnerOptions& o, int32_t formatVersion) {
    uint32_t w[35];  // the words at offsets 0 to 136; the constant count follows
    for (uint32_t& word : w)
        if (!c.U32(&word)) return false;
    const char* caption = nullptr;
    // Word 26 was read as a plain number along with the rest, so the caption is looked up by that
    // offset instead of through the cursor.
    if (!c.View().StringAt(w[26], &caption)) return false;
    o.fullScreen = w[0] != 0 && !g_RunnerSwitches.inAWindow;
    SetStored(o, 1, w[1] != 0);
    o.audioSystem = w[2] != 0;
    SetStored(o, 3, w[3] != 0);
    o.showCursor = w[4] != 0;
    o.scale = static_cast<int32_t>(w[5]);
    SetStored(o, 5, w[6] != 0);
    SetStored(o, 6, w[7] != 0);
    o.windowColour = w[8];
    SetStored(o, 8, w[13] != 0);
    o.number36 = w[14];
    o.altEnterFullScreen = w[15] != 0;
    // Words 16 to 20 become bits 10 to 14.
    for (int i = 0; i < 5; ++i) SetStored(o, 10 + i, w[16 + i] != 0);
    o.number40 = w[21];
    o.pauseWhenInactive = w[22] != 0;
    // This layout has no words for bits 24 and 25; they are cleared so that nothing is left over
    // from the copied record.
    SetStored(o, 24, false);
    SetStored(o, 25, false);
    SetStored(o, 16, w[23] != 0);
    o.caption = caption ? caption : "";
    SetStored(o, 17, w[27] != 0);
    o.word56 = w[28] != 0 ? 1 : 0;
    SetStored(o, 18, w[29] != 0);
    SetStored(o, 20, w[31] != 0);
    o.abortOnAllErrors = w[32] != 0;
    SetStored(o, 22, w[33] != 0);
    if (formatVersion >= 5) SetStored(o, 23, w[34] != 0);
    return true;
}

}  // namespace

void RunnerOptions_Reset() {
    g_RunnerOptions = RunnerOptions();
    g_Languages = LanguageTables();
    g_AbortOnAllErrors = false;
    g_ArrayCopyOnWrite = true;
}

std::unique_ptr<RunnerIni> Options_LoadIni(const std::string& folder) { return RunnerIni::Load(folder, "options.ini"); }

void Options_ReadRunner(const RunnerIni* ini) {
    if (!ini) return;
    // Every section may name a library, so one start-up call is made per section that has the file
    // key. Within a section the first key of a name counts and later duplicates are ignored.
    for (const RunnerIni::Section& section : ini->Sections()) {
        const std::string* files = nullptr;
        const std::string* argument = nullptr;
        for (const RunnerIni::Key& key : section.keys) {
            if (!files && key.name == "PreGraphicsInitFile") files = &key.value;
            if (!argument && key.name == "PreGraphicsInitArg") argument = &key.value;
        }
        if (!files) continue;
        // The first of the candidate libraries that exists runs; the walk logs its own failure.
        Extension_PreGraphicsInit(files->c_str(), "PreGraphicsInitialisation", argument ? argument->c_str() : "");
    }

    const RunnerSwitches& s = g_RunnerSwitches;
    if (!s.vbMethodFromCommandLine) {
        if (const std::string* value = ini->FindKey("Windows", "VertexBufferMethod")) {
            const int32_t method = DecimalValue(value->c_str());
            // A number outside 0 to 2 leaves the earlier value, while text that is no number reads
            // as 0 and is taken as method 0.
            if (method >= 0 && method <= 2) g_RunnerIniWindows.vertexBufferMethod = method;
        }
    }
    if (!s.alternateSyncFromCommandLine) {
        if (const std::string* value = ini->FindKey("Windows", "AlternateSyncMethod"))
            g_RunnerIniWindows.alternateSync = DecimalValue(value->c_str()) != 0;
    }
    if (!s.sleepMarginFromCommandLine) {
        if (const std::string* value = ini->FindKey("Windows", "SleepMargin")) {
            int32_t margin = DecimalValue(value->c_str());
            Timing_SetSleepMargin(margin > 0 ? margin : 0);
        }
    }
}

bool Option_Load(GameDataView& view, uint32_t payloadOffset, uint32_t size, int32_t formatVersion) {
    if (!view.CheckRange(payloadOffset, size)) return false;
    if (size < 4) return view.Fail("options chunk too short (%u bytes)", size);
    GameDataCursor cursor(view, payloadOffset, size);
    // Peeks at the first word without moving the cursor, since both layout readers read it again
    // as their own first field.
    int32_t first;
    if (!view.I32At(payloadOffset, &first)) return false;
    // Work goes on in a copy, so fields that a layout lacks carry over from the current record.
    RunnerOptions o = g_RunnerOptions;
    bool newLayout = first < 0;
    bool ok = newLayout ? ReadNewLayout(cursor, o, formatVersion) : ReadOldLayout(cursor, o, formatVersion);
    bool hasSleepMargin = false;
    int32_t sleepMargin = 0;
    if (!ok || !ReadConstants(cursor, o, &hasSleepMargin, &sleepMargin)) return false;

    g_RunnerOptions = std::move(o);
    // The window colour is the colour the room draw clears the window with; drawColour becomes
    // the current draw colour when the game starts.
    GR_Window_SetColour(g_RunnerOptions.windowColour);
    g_AbortOnAllErrors = g_RunnerOptions.abortOnAllErrors;
    if (newLayout) g_ArrayCopyOnWrite = g_RunnerOptions.arrayCopyOnWrite;  // the old layout has no such field
    if (hasSleepMargin) Timing_SetSleepMargin(sleepMargin);
    return true;
}

bool Option_Load(GameDataView& view, const GameDataChunk& chunk, int32_t formatVersion) {
    return Option_Load(view, chunk.payloadOffset, chunk.size, formatVersion);
}

bool Language_Load(GameDataView& view, uint32_t payloadOffset, uint32_t size) {
    if (!view.CheckRange(payloadOffset, size)) return false;
    GameDataCursor c(view, payloadOffset, size);
    int32_t languageCount, entryCount;
    if (!c.Skip(4) || !c.I32(&languageCount) || !c.I32(&entryCount)) return false;
    // No languages or no entries is a valid chunk: the tables are emptied, which also sets current
    // back to -1.
    if (languageCount <= 0 || entryCount <= 0) {
        g_Languages = LanguageTables();
        return true;
    }
    // One offset word per entry name, then a name, a region and the texts per language: 2
    // languages of 3 entries need 3 + 2 * (3 + 2) = 13 words, or 52 bytes. Checking this before
    // the resizes keeps a bad count from asking for huge tables.
    uint64_t words = static_cast<uint64_t>(entryCount) +
                     static_cast<uint64_t>(languageCount) * (static_cast<uint64_t>(entryCount) + 2);
    if (words * 4 > c.Remaining())
        return view.Fail("%d languages of %d entries do not fit in the chunk", languageCount, entryCount);

    auto text = [&c](std::string* out) {
        const char* value = nullptr;
        if (!c.String(&value)) return false;
        *out = value ? value : "";
        return true;
    };
    LanguageTables tables;
    tables.entryNames.resize(static_cast<size_t>(entryCount));
    for (std::string& name : tables.entryNames)
        if (!text(&name)) return false;
    tables.languages.resize(static_cast<size_t>(languageCount));
    for (LanguageTables::Language& language : tables.languages) {
        if (!text(&language.name) || !text(&language.region)) return false;
        language.texts.resize(static_cast<size_t>(entryCount));
        for (std::string& entry : language.texts)
            if (!text(&entry)) return false;
    }
    // The first language is current after a load; there is at least one here.
    tables.current = 0;
    g_Languages = std::move(tables);
    return true;
}

bool Language_Load(GameDataView& view, const GameDataChunk& chunk) {
    return Language_Load(view, chunk.payloadOffset, chunk.size);
}
