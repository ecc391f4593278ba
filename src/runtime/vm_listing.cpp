// Line tables of the debug information and listings of bytecode.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "runtime/code.h"
#include "runtime/function_table.h"
#include "runtime/variables.h"
#include "runtime/vm_internal.h"

namespace {

// The line map of one text: entries {code-point position, line, file} in ascending positions;
// the last entry is the sentinel (every code point walked).
struct LineMap {
    // The three vectors run in parallel, one element per entry, so every push to one needs a push
    // to the other two.
    std::vector<uint32_t> positions;
    std::vector<int32_t> lines;
    // Empty for lines above the first #line directive, since no name has been read yet.
    std::vector<std::string> files;
};

// Line maps by text address. Emptied whenever the debug information goes, so a later text at
// an old address never gets old lines.
std::unordered_map<const char*, LineMap>& LineCache() {
    // Allocated once and never deleted, so the map is still usable while static objects are being
    // destroyed at exit.
    static auto* cache = new std::unordered_map<const char*, LineMap>();
    return *cache;
}

inline bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Byte length of the code point at p (1 for a stray byte).
size_t CodePointBytes(const char* p) {
    // The first byte counts whatever it is, so a walk always advances. p must not stand on the
    // terminating zero, or the byte after it would be read.
    size_t n = 1;
    while (p[n] && IsContinuation(static_cast<unsigned char>(p[n]))) ++n;
    return n;
}

// Builds the map on first use and keeps it under the text's address, not its content. The returned
// reference survives later insertions but not VM_ClearLineCache.
const LineMap& MapOf(const char* text) {
    auto& cache = LineCache();
    auto it = cache.find(text);
    if (it != cache.end()) return it->second;
    LineMap map;
    map.positions.push_back(0);
    map.lines.push_back(1);
    map.files.emplace_back();
    int32_t line = 1;
    std::string file;
    uint32_t index = 0;
    const char* p = text;
    while (*p) {
        if (*p == '\n') {
            // A directive sits at the second character of the next line.
            const char* next = p + 1;
            // One code point of any kind is skipped before the comparison. The name comes first
            // and the number second, as in "#line name 10".
            if (*next && std::strncmp(next + CodePointBytes(next), "#line ", 6) == 0) {
                const char* q = next + CodePointBytes(next) + 6;
                const char* start = q;
                while (*q && *q != ' ' && *q != '\t' && *q != '\n' && *q != '\r') ++q;
                file.assign(start, static_cast<size_t>(q - start));
                while (*q == ' ' || *q == '\t') ++q;
                // One less than the number read, because the push below adds one: after "#line
                // name 10" the directive's own line is 10 and the following one 11.
                line = static_cast<int32_t>(std::strtol(q, nullptr, 10)) - 1;
            }
            map.positions.push_back(index);
            map.lines.push_back(line + 1);
            map.files.push_back(file);
            ++line;
        }
        p += CodePointBytes(p);
        ++index;
    }
    map.positions.push_back(index);
    map.lines.push_back(line);
    map.files.emplace_back();
    return cache.emplace(text, std::move(map)).first->second;
}

}  // namespace

// Table entries are 8 bytes, a code offset and then a text position, in ascending offsets. The
// last entry at or before the offset wins: with offsets 0, 12 and 40, offset 20 gives entry 1. The
// result is -1 without a full entry or when the offset lies before the first one.
int32_t VM_FindLineEntry(const VMBuffer* table, int32_t offset) {
    if (!table || !table->code || table->size < 8) return -1;
    const int32_t count = table->size / 8;
    if (Load<int32_t>(table->code) > offset) return -1;
    int32_t found = 0;
    for (int32_t i = 1; i < count && Load<int32_t>(table->code + 8 * i) <= offset; ++i) found = i;
    return found;
}

// Does no range check: entry must be a non-negative result of VM_FindLineEntry for the same table.
uint32_t VM_LineEntryPosition(const VMBuffer* table, int32_t entry) {
    return Load<uint32_t>(table->code + 8 * entry + 4);
}

int32_t VM_SourceLineAt(const char* text, uint32_t position, std::string* file) {
    if (!text) return -1;
    const LineMap& map = MapOf(text);
    const size_t sentinel = map.positions.size() - 1;
    // The sentinel's position is the number of code points, so an empty text gives -1 for every
    // position.
    if (position >= map.positions[sentinel]) return -1;
    // The last entry at or before the position (bisection over the entries before the sentinel).
    size_t lo = 0, hi = sentinel;
    // Entry lo never lies past the position, and hi is the sentinel or an entry past it. When two
    // entries share a position, as when the text begins with a newline, the later one is found.
    while (hi - lo > 1) {
        const size_t mid = (lo + hi) / 2;
        if (map.positions[mid] <= position) lo = mid;
        else hi = mid;
    }
    if (file) *file = map.files[lo];
    return map.lines[lo];
}

// Counts the code points first so that a position past the end can be clamped to the last one. In
// "ab\ncd\n", position 4 passes the newline at 2 and gives "cd".
std::string VM_LineTextAt(const char* text, uint32_t position) {
    if (!text) return "<unknown source line>";
    uint32_t count = 0;
    for (const char* p = text; *p; p += CodePointBytes(p)) ++count;
    const uint32_t walk = count == 0 ? 0 : (position < count - 1 ? position : count - 1);
    const char* lineStart = text;
    const char* p = text;
    for (uint32_t i = 0; i < walk && *p; ++i) {
        // Only newlines before the position move the start, so a position on a newline gets the
        // line which that newline ends.
        if (*p == '\n') lineStart = p + 1;
        p += CodePointBytes(p);
    }
    // A position past the end of a text that closes with a newline gets the empty line after it:
    // position 99 in "ab\ncd\n" gives "".
    if (*p == '\n' && position > walk) lineStart = p + 1;
    std::string line;
    // The limit of 254 counts bytes, not code points.
    for (const char* q = lineStart; *q && *q != '\n' && line.size() < 254; ++q) line += *q;
    return line;
}

// Goes from code offset to table entry, to text position, to line; -1 from any step is the result.
int32_t VM_LineForOffset(const CCode* code, int32_t offset) {
    if (!code || !code->debugEntry) return -1;
    const int32_t entry = VM_FindLineEntry(code->debugEntry, offset);
    if (entry < 0) return -1;
    return VM_SourceLineAt(code->text, VM_LineEntryPosition(code->debugEntry, entry), nullptr);
}

// Must run before a text's memory is freed or reused, because MapOf finds maps by address alone.
void VM_ClearLineCache() { LineCache().clear(); }

const char* VM_Mnemonic(uint8_t opcode) {
    switch (opcode) {
        case 0xC0: return "push";
        case 0x80: return "pushv";
        case 0xC1: return "push.l";
        case 0xC2: return "push.g";
        case 0xC3: return "push.b";
        case 0x84: return "push.i";
        case 0x45: return "pop";
        case 0x05: return "popv";
        case 0x86: return "dup";
        case 0x07: return "conv";
        case 0x08: return "mul";
        case 0x09: return "div";
        case 0x0A: return "rem";
        case 0x0B: return "mod";
        case 0x0C: return "add";
        case 0x0D: return "sub";
        case 0x0E: return "and";
        case 0x0F: return "or";
        case 0x10: return "xor";
        case 0x11: return "neg";
        case 0x12: return "not";
        case 0x13: return "shl";
        case 0x14: return "shr";
        case 0x15: return "set";
        case 0xB6: return "b";
        case 0xB7: return "bt";
        case 0xB8: return "bf";
        // 0xD9 carries a function index as its operand, while 0x99 takes the function value from
        // the stack.
        case 0xD9: case 0x99: return "call";
        case 0xBA: return "pushenv";
        case 0xBB: return "popenv";
        case 0x9C: return "ret";
        case 0x9D: return "exit";
        case 0x9E: return "popz";
        case 0xFF: return "break";
        default: return "unknown";
    }
}

namespace {

// Indexed by the 4-bit type field, so all 16 values need an entry.
const char* kSuffix[16] = {".d", ".f", ".i", ".l", ".b", ".v", ".s", ".ds", ".~", ".u", "", "", "", "", "", ".e"};

void Append(std::string& out, int32_t* column, const char* format, ...) __attribute__((format(printf, 3, 4)));
void Append(std::string& out, int32_t* column, const char* format, ...) {
    char text[4096];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    out += text;
    // vsnprintf returns the untruncated length, so the column advances by at most the 4095
    // characters that were really added.
    if (column && n > 0) *column += n < static_cast<int>(sizeof text) ? n : static_cast<int>(sizeof text) - 1;
}

void PadTo(std::string& line, int32_t* column, int32_t target) {
    while (*column < target) {
        line += ' ';
        ++*column;
    }
}

}  // namespace

const char* VM_ListMnemonic(uint32_t word) {
    const uint8_t op = static_cast<uint8_t>(word >> 24);
    if (op == 0xFF) {
        // The sub-code is the signed low half of the word: 0xFF0FFFFB has -5 and lists as
        // setowner. A breakpoint, sub-code 0, lists as plain break.
        switch (static_cast<int16_t>(word & 0xFFFF)) {
            case -9: return "restorearef";
            case -8: return "savearef";
            case -7: return "setstatic";
            case -6: return "isstaticok";
            case -5: return "setowner";
            case -4: return "pushac";
            case -3: return "popaf";
            case -2: return "pushaf";
            case -1: return "chkindex";
            default: return "break";
        }
    }
    return VM_Mnemonic(op);
}

// Appends the listing of one instruction and returns the offset of the next. The caller must
// ensure that four bytes are readable at offset.
int32_t VM_ListInstruction(const uint8_t* code, int32_t size, int32_t offset, std::string* out) {
    const uint32_t word = Load<uint32_t>(code + offset);
    int32_t next = offset + InstructionBytes(word);
    // An operand cut off by the end of the code is listed only as the raw bytes that exist.
    if (next > size) next = size;
    const uint8_t op = static_cast<uint8_t>(word >> 24);
    const uint32_t t1 = (word >> 16) & 0xF, t2 = (word >> 20) & 0xF;
    std::string line;
    // The prefix is 22 characters long but c starts at 11, so the stops at 36 and 46 are not
    // printed columns. The longest instruction, 12 bytes, prints 24 digits and brings c to 35,
    // which still leaves one space.
    int32_t c = 11;
    Append(line, nullptr, "[%08x] %08x : ", static_cast<unsigned>(reinterpret_cast<uintptr_t>(code + offset)),
           static_cast<unsigned>(offset));
    for (int32_t i = offset; i < next; ++i) Append(line, &c, "%02x", code[i]);
    PadTo(line, &c, 36);
    Append(line, &c, "%s", VM_ListMnemonic(word));
    // Opcode bits 0x80 and 0x20 choose the suffixes: 0x80 alone means one type, neither means two.
    // With 0x20 set there is none, since in a branch the type bits belong to the distance.
    if ((op & 0xA0) == 0x80) {
        line += kSuffix[t1];
        c += 2;
    } else if ((op & 0xA0) == 0) {
        line += kSuffix[t1];
        line += kSuffix[t2];
        c += 4;
    }
    PadTo(line, &c, 46);
    const int16_t field = static_cast<int16_t>(word & 0xFFFF);
    const uint8_t* operand = code + offset + 4;
    if (op == 0x84) {
        // push.i has no operand bytes; its value is the signed low half of the word.
        Append(line, &c, "%d", field);
    } else if ((word & 0x40000000u) && offset + 4 + kOperandWidth[t1] <= size) {
        switch (t1) {
            case VT_D: Append(line, &c, "%f", Load<double>(operand)); break;
            case VT_F: Append(line, &c, "%f", static_cast<double>(Load<float>(operand))); break;
            case VT_I: {
                const int32_t v = Load<int32_t>(operand);
                // Only a call by index gets a function name. Other integers, and indices without
                // an entry, print as numbers.
                const BuiltinFunctionEntry* entry = op == 0xD9 && v >= 0 && v < 100000 ? Function_EntryAt(v) : nullptr;
                if (entry) Append(line, &c, "%s", entry->Name());
                else Append(line, &c, "%d", v);
                break;
            }
            case VT_L: Append(line, &c, "%lld", static_cast<long long>(Load<int64_t>(operand))); break;
            case VT_B: Append(line, &c, "%s", Load<int32_t>(operand) == 1 ? "true" : "false"); break;
            case VT_V: {
                const uint32_t ref = Load<uint32_t>(operand);
                // The name is looked up by the low 27 bits, and only when bit 29 is set.
                const char* name = (ref & 0x20000000u) ? Variable_GetName(static_cast<int32_t>(ref & 0x07FFFFFFu)) : nullptr;
                Append(line, &c, "$%s$", name ? name : "unknown");
                break;
            }
            case VT_S: {
                bool ok;
                const char* text = VM_StringConstant(Load<int32_t>(operand), &ok);
                Append(line, &c, "\"%s\"", text ? text : "");
                break;
            }
            case VT_DS: Append(line, &c, "\"\""); break;
            default: break;
        }
    } else if (t1 == VT_E && !(op & 0x20)) {
        // Branches are kept out because their distance bits can look like type .e, as in
        // 0xB60F0000.
        Append(line, &c, "%d", field);
    } else if (op & 0x20) {
        // The low 23 bits are a signed distance in words from this instruction's own offset. At
        // offset 0x10, 0xB6000003 gives 0x1c and 0xB67FFFFE gives 0x08.
        Append(line, &c, "0x%08x", static_cast<unsigned>(offset + 4 * (static_cast<int32_t>(word << 9) >> 9)));
    }
    line += '\n';
    *out += line;
    return next;
}

std::string VM_ListCode(const uint8_t* code, int32_t size) {
    std::string out;
    if (!code || size <= 0) return out;
    // Trailing bytes that do not fill a word are dropped: a size of 10 lists 8 bytes.
    const int32_t size4 = size & ~3;
    // Ends because each call moves on by at least the four bytes of the word.
    for (int32_t at = 0; at + 4 <= size4;) at = VM_ListInstruction(code, size4, at, &out);
    return out;
}
