// Character and position built-ins: lengths, character access, searching, copying, deleting,
// inserting, counting, replacing, repeating, case mapping, filters and prefix tests. Positions
// count code points from 1; only the string_byte_* built-ins count bytes.
#include "stdlib/builtins_string.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>

#include "platform/calendar.h"
#include "runtime/convert.h"
#include "runtime/error.h"
#include "runtime/function_table.h"
#include "runtime/shared_string.h"
#include "stdlib/builtin_args.h"
#include "stdlib/utf8.h"

namespace {

// Serves the script built-ins that look at or edit text by character position. Each built-in wraps
// its arguments in TextArgs, turns a 1-based position into a pointer with WalkTo, and hands the
// chosen bytes to SetResult. Searching, counting and replacing share MatchesAt, which is tried
// only at character boundaries. Pointers and views refer to the argument text, so they are good
// only while that text lives. Insert, replace and repeat work out their size in 64 bits and pass
// it to String_CheckResultSize before they build anything. StringBuiltins_Register puts the table
// in place and then adds the formatting group.
bool IsContinuation(char b) {
    return (static_cast<unsigned char>(b) & 0xC0) == 0x80;
}

// The next code point boundary; the NUL is never passed.
const char* Next(const char* p) {
    return p + UTF8_CharBytes(p);
}

// The previous code point boundary: back one byte, then over continuation bytes (never before
// the start).
const char* Prev(const char* start, const char* p) {
    if (p <= start) return start;
    // Steps off the boundary first, otherwise the loop would stop where it began. In "aé" (3
    // bytes) from the end: offset 2 is a continuation byte, so it moves on to offset 1.
    --p;
    while (p > start && IsContinuation(*p)) --p;
    return p;
}

// Takes `steps` code points from p, checking for the NUL before each: false when the NUL came
// first (p is then at the NUL).
bool WalkTo(const char*& p, int64_t steps) {
    // Zero or negative steps leave p alone and give true. On "abc", 3 steps reach the NUL and
    // still give true, while 4 give false; callers use that difference to tell "just after the
    // last character" from "beyond it".
    for (int64_t i = 0; i < steps; ++i) {
        if (!*p) return false;
        p = Next(p);
    }
    return true;
}

// The length is measured up to the first NUL, and the view borrows the text without copying it.
std::string_view View(const char* text) {
    return std::string_view(text, std::strlen(text));
}

bool MatchesAt(const char* p, const char* end, std::string_view sub) {
    // The length test comes first so that memcmp never reads past end. An empty sub matches
    // everywhere, even at end itself.
    return static_cast<size_t>(end - p) >= sub.size() && std::memcmp(p, sub.data(), sub.size()) == 0;
}

// The position of the first match at a boundary from p (which has position `counter`), or 0.
int64_t FindForward(const char* p, const char* end, std::string_view sub, int64_t counter) {
    for (;;) {
        // Tested before the end check, so an empty sub is still found when p already stands at the
        // end.
        if (MatchesAt(p, end, sub)) return counter;
        if (p >= end) return 0;
        p = Next(p);
        // Moves in step with p, so the returned number is a character position and not a byte
        // offset.
        ++counter;
    }
}

// The position of the last match at a boundary at or before p (position `counter`), or 0.
int64_t FindBackward(const char* start, const char* p, const char* end, std::string_view sub, int64_t counter) {
    for (;;) {
        // Tested before the start check, so the first character is tried too before the search
        // gives up.
        if (MatchesAt(p, end, sub)) return counter;
        if (p <= start) return 0;
        p = Prev(start, p);
        --counter;
    }
}

// The arguments of one call. Text never gives null, so the built-ins may measure and dereference
// it without a test; the block is a member, so it lives as long as the built-in's local.
struct TextArgs {
    ArgBlock block;
    TextArgs(RValue* args, int argc, int wanted) : block(args, argc, wanted) {}
    const char* Text(int n) const {
        const char* t = Arg_GetString(block, n);
        return t ? t : "";
    }
    int32_t Int(int n) const { return Arg_GetInt32(block, n); }
};

void SetResult(RValue& result, std::string_view text) {
    // The length travels with the pointer, so a view cut from the middle of a text needs no NUL
    // after it.
    String_SetResult(result, text.data(), text.size());
}

void F_Chr(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* argv) {
    TextArgs a(argv, argc, 1);
    const uint32_t code = static_cast<uint32_t>(a.Int(0));
    char bytes[4];
    char* cursor = bytes;
    // Code 0 writes nothing: the cursor stays at the start, the length is 0 and the result is an
    // empty string.
    if (code != 0) UTF8_PutChar(&cursor, code);
    SetResult(result, std::string_view(bytes, static_cast<size_t>(cursor - bytes)));
}

void F_AnsiChar(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* argv) {
    TextArgs a(argv, argc, 1);
    // Only the low eight bits count: 321 gives 65, "A", and 256 gives 0, which becomes an empty
    // string. A byte of 0x80 or more is stored raw, not encoded, so alone it is not valid UTF-8.
    const char byte = static_cast<char>(a.Int(0) & 0xFF);
    SetResult(result, std::string_view(&byte, byte ? 1 : 0));
}

void F_Ord(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* argv) {
    TextArgs a(argv, argc, 1);
    // Only the first character is read; whatever follows it has no effect.
    result = static_cast<double>(UTF8_PeekChar(a.Text(0)));
}

void F_StringLength(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* argv) {
    TextArgs a(argv, argc, 1);
    result = static_cast<double>(UTF8_Length(a.Text(0)));
}

void F_StringByteLength(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* argv) {
    TextArgs a(argv, argc, 1);
    // Bytes, not characters: "é" counts 2 here and 1 in string_length.
    result = static_cast<double>(std::strlen(a.Text(0)));
}

void F_StringByteAt(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* argv) {
    TextArgs a(argv, argc, 2);
    const char* text = a.Text(0);
    // Shares the function compiled code calls, so both clamp positions the same way.
    result = String_ByteAt(text, a.Int(1));
}

void F_StringSetByteAt(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* argv) {
    TextArgs a(argv, argc, 3);
    const std::string_view text = View(a.Text(0));
    const int32_t pos = a.Int(1);
    const int32_t byte = a.Int(2);
    // Unlike string_byte_at, a position outside the text is an error here and is not clamped. The
    // test for pos < 1 must come first, since a negative number cast to size_t would be huge.
    if (pos < 1 || static_cast<size_t>(pos) > text.size()) {
        Runtime_ReportError("string_set_byte_at : index beyond end of string");
        return;
    }
    // The edit is made on a copy, so the argument's own text keeps its bytes.
    std::string copy(text);
    copy[static_cast<size_t>(pos - 1)] = static_cast<char>(byte & 0xFF);
    SetResult(result, copy);
}

void F_StringCharAt(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* argv) {
    TextArgs a(argv, argc, 2);
    const char* p = a.Text(0);
    const int64_t pos = a.Int(1) < 1 ? 1 : a.Int(1);
    // Both tests are needed. For "abc", position 5 fails in WalkTo, but position 4 succeeds and
    // stands on the NUL, where there is no character to return.
    if (!WalkTo(p, pos - 1) || !*p) {
        SetResult(result, "");
        return;
    }
    SetResult(result, std::string_view(p, static_cast<size_t>(UTF8_CharBytes(p))));
}

void F_StringOrdAt(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* argv) {
    TextArgs a(argv, argc, 2);
    const char* p = a.Text(0);
    const int64_t pos = a.Int(1) < 1 ? 1 : a.Int(1);
    // The two misses give different numbers: for "abc", position 4 stands on the NUL and gives 0,
    // while position 5 cannot be reached and gives -1.
    if (!WalkTo(p, pos - 1)) {
        result = -1.0;
        return;
    }
    result = *p ? static_cast<double>(UTF8_PeekChar(p)) : 0.0;
}

void F_StringCopy(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* argv) {
    TextArgs a(argv, argc, 3);
    const char* p = a.Text(0);
    const int64_t pos = a.Int(1) < 1 ? 1 : a.Int(1);
    // A negative count copies nothing; it does not copy backwards or to the end.
    const int64_t count = a.Int(2) < 0 ? 0 : a.Int(2);
    if (!WalkTo(p, pos - 1)) {
        SetResult(result, "");
        return;
    }
    const char* q = p;
    // The answer is ignored on purpose: a count past the end stops at the NUL and copies what is
    // there. Position 2, count 3 of "héllo" gives "éll", which is 4 bytes.
    WalkTo(q, count);
    SetResult(result, std::string_view(p, static_cast<size_t>(q - p)));
}

void F_StringDelete(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* argv) {
    TextArgs a(argv, argc, 3);
    const char* text = a.Text(0);
    const int64_t pos = a.Int(1);
    const int64_t count = a.Int(2);
    const char* p = text;
    // A position below 1 is not raised to 1 as in string_copy; the text comes back whole. The same
    // goes for a count of zero or less and for a position that cannot be reached.
    if (pos < 1 || count <= 0 || !WalkTo(p, pos - 1)) {
        SetResult(result, text);
        return;
    }
    const char* q = p;
    WalkTo(q, count);
    // Joins what lies before p to what lies from q on. Position 3, count 2 of "abcdef" leaves "ab"
    // and "ef". A count past the end leaves q at the NUL, so only the front remains.
    std::string out(text, static_cast<size_t>(p - text));
    out.append(q);
    SetResult(result, out);
}

void F_StringInsert(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* argv) {
    TextArgs a(argv, argc, 3);
    // The piece to insert is the first argument and the text receiving it the second.
    const std::string_view sub = View(a.Text(0));
    const char* text = a.Text(1);
    const int64_t pos = a.Int(2) < 1 ? 1 : a.Int(2);
    const char* p = text;
    // A position past the end stops at the NUL, so the piece is appended. Inserting "X" into "abc"
    // at 2 gives "aXbc", at 99 "abcX".
    WalkTo(p, pos - 1);
    const size_t length = std::strlen(text);
    if (!String_CheckResultSize(static_cast<int64_t>(length) + static_cast<int64_t>(sub.size()), "string_insert")) {
        return;
    }
    std::string out;
    out.reserve(length + sub.size());
    out.append(text, static_cast<size_t>(p - text));
    out.append(sub);
    out.append(p);
    SetResult(result, out);
}

void F_StringPos(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* argv) {
    TextArgs a(argv, argc, 2);
    const std::string_view sub = View(a.Text(0));
    const std::string_view text = View(a.Text(1));
    // A longer sub cannot match, so the walk is spared. An empty sub passes this test and is found
    // at position 1, even in an empty text.
    if (sub.size() > text.size()) {
        result = 0.0;
        return;
    }
    result = static_cast<double>(FindForward(text.data(), text.data() + text.size(), sub, 1));
}

void F_StringPosExt(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* argv) {
    TextArgs a(argv, argc, 3);
    const std::string_view sub = View(a.Text(0));
    const std::string_view text = View(a.Text(1));
    const int64_t start = a.Int(2);
    if (start < 0) {
        result = 0.0;
        return;
    }
    const char* p = text.data();
    // Start 0 and start 1 both take no steps and begin at the first character. A start past the
    // end stops at the NUL, where a non-empty sub cannot match.
    WalkTo(p, start - 1);
    // The counter has to name the character p stands on, hence 1 for start 0. For "a" in "banana"
    // from 3, the search begins at "n" with counter 3 and gives 4.
    result = static_cast<double>(FindForward(p, text.data() + text.size(), sub, start <= 0 ? 1 : start));
}

void F_StringLastPos(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* argv) {
    TextArgs a(argv, argc, 2);
    const std::string_view sub = View(a.Text(0));
    const std::string_view text = View(a.Text(1));
    // An empty text has no last character to begin at, so it is answered before Prev is called.
    if (sub.size() > text.size() || text.empty()) {
        result = 0.0;
        return;
    }
    const char* end = text.data() + text.size();
    const char* last = Prev(text.data(), end);
    // The position of the last character equals the character count, so pointer and counter agree.
    // For "ab" in "abcab" the search tries position 5, then matches at 4.
    result = static_cast<double>(FindBackward(text.data(), last, end, sub, UTF8_Length(text.data())));
}

void F_StringLastPosExt(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* argv) {
    TextArgs a(argv, argc, 3);
    const std::string_view sub = View(a.Text(0));
    const std::string_view text = View(a.Text(1));
    const int64_t start = a.Int(2);
    if (start < 0 || sub.size() > text.size()) {
        result = 0.0;
        return;
    }
    const char* p = text.data();
    int64_t counter = 1;
    // Counts the steps really taken instead of trusting start, because the walk may end early at
    // the NUL. For "a" in "banana" from 5 it begins at the second "n" and gives 4.
    for (int64_t i = 0; i < start - 1 && *p; ++i) {
        p = Next(p);
        ++counter;
    }
    result = static_cast<double>(FindBackward(text.data(), p, text.data() + text.size(), sub, counter));
}

void F_StringCount(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* argv) {
    TextArgs a(argv, argc, 2);
    const std::string_view sub = View(a.Text(0));
    const std::string_view text = View(a.Text(1));
    const char* end = text.data() + text.size();
    int64_t count = 0;
    // Moves on by one character even after a match, so overlapping matches count: "aa" occurs
    // twice in "aaa". An empty sub matches at every character, which gives the text's length.
    for (const char* p = text.data(); *p; p = Next(p)) {
        if (MatchesAt(p, end, sub)) ++count;
    }
    result = static_cast<double>(count);
}

// string_replace and string_replace_all: matches are found at code point boundaries, left to
// right, without overlaps. The size is counted first, so an oversized result is refused
// before anything is built.
void Replace(RValue& result, int argc, RValue* argv, bool all, const char* name) {
    TextArgs a(argv, argc, 3);
    const std::string_view text = View(a.Text(0));
    const std::string_view sub = View(a.Text(1));
    const std::string_view replacement = View(a.Text(2));
    // Must come before the scan: sub[0] needs at least one byte, and a match of length 0 would
    // never move p forward.
    if (sub.empty()) {
        SetResult(result, text);
        return;
    }
    const char* end = text.data() + text.size();
    // The one scan serves both the counting and the building pass, so the two see the same matches
    // and the size computed from the first fits the second.
    auto scan = [&](auto&& onMatch) {
        const char* p = text.data();
        while (*p) {
            if (*p == sub[0] && MatchesAt(p, end, sub)) {
                onMatch(p);
                // Goes on behind the whole match, which keeps matches from overlapping. The scan
                // reads the source text only, so replacements are never searched again.
                p += sub.size();
                if (!all) return;
            } else {
                p = Next(p);
            }
        }
    };
    int64_t matches = 0;
    scan([&](const char*) { ++matches; });
    // For "a-b-c" with "-" replaced by "--": 5 + 2 * (2 - 1) = 7. The difference is signed, so a
    // shorter replacement lowers the total.
    const int64_t total = static_cast<int64_t>(text.size()) +
                          matches * (static_cast<int64_t>(replacement.size()) - static_cast<int64_t>(sub.size()));
    if (!String_CheckResultSize(total, name)) return;
    std::string out;
    out.reserve(static_cast<size_t>(total));
    // The end of the source already dealt with. Each match appends the stretch from here up to
    // itself, then moves this mark behind the matched bytes.
    const char* copied = text.data();
    scan([&](const char* p) {
        out.append(copied, static_cast<size_t>(p - copied));
        out.append(replacement);
        copied = p + sub.size();
    });
    // The rest after the last match, or the whole text when nothing matched.
    out.append(copied, static_cast<size_t>(end - copied));
    SetResult(result, out);
}

void F_StringReplace(RValue& r, VXObjectBase*, VXObjectBase*, int c, RValue* a) {
    Replace(r, c, a, false, "string_replace");
}
void F_StringReplaceAll(RValue& r, VXObjectBase*, VXObjectBase*, int c, RValue* a) {
    Replace(r, c, a, true, "string_replace_all");
}

void F_StringRepeat(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* argv) {
    TextArgs a(argv, argc, 2);
    const std::string_view text = View(a.Text(0));
    const int32_t count = a.Int(1);
    if (count <= 0) {
        SetResult(result, "");
        return;
    }
    // Widened before multiplying, so a large count cannot overflow 32 bits and slip past the size
    // check.
    const int64_t total = static_cast<int64_t>(text.size()) * count;
    if (!String_CheckResultSize(total, "string_repeat")) return;
    // An empty text must leave here: the copy loop below would begin with nothing filled and never
    // advance.
    if (total == 0) {
        SetResult(result, "");
        return;
    }
    // Written in place: a result near the size limit is never held twice. The text goes in once,
    // then what is written so far is copied after itself, so a short text repeated many times
    // costs a few large copies rather than one small copy per repeat.
    const size_t bytes = static_cast<size_t>(total);
    char* out = RValue_SetStringToFill(&result, static_cast<int32_t>(total));
    std::memcpy(out, text.data(), text.size());
    for (size_t filled = text.size(); filled < bytes;) {
        // A chunk is never longer than what is already filled, so source and target do not
        // overlap, as memcpy requires. "ab" five times grows 2, 4, 8 and then takes a last chunk
        // of 2 to reach 10.
        const size_t chunk = std::min(filled, bytes - filled);
        std::memcpy(out + filled, out, chunk);
        filled += chunk;
    }
}

// Case mapping takes each code point whole in the user's UTF-8 locale (C.UTF-8 otherwise).
void MapCase(RValue& result, int argc, RValue* argv, bool toLower) {
    TextArgs a(argv, argc, 1);
    const char* p = a.Text(0);
    std::string out;
    // Only a first estimate, since a mapped character may take a different number of bytes; the
    // string grows if needed.
    out.reserve(std::strlen(p));
    while (*p) {
        uint32_t c = UTF8_GetChar(&p);
        // Only characters of the opposite case are mapped; the others are encoded again as they
        // are.
        if (toLower ? Platform_IsUpperWide(c) : Platform_IsLowerWide(c)) {
            c = toLower ? Platform_ToLowerWide(c) : Platform_ToUpperWide(c);
        }
        char bytes[4];
        char* cursor = bytes;
        UTF8_PutChar(&cursor, c);
        out.append(bytes, static_cast<size_t>(cursor - bytes));
    }
    SetResult(result, out);
}

void F_StringLower(RValue& r, VXObjectBase*, VXObjectBase*, int c, RValue* a) {
    MapCase(r, c, a, true);
}
void F_StringUpper(RValue& r, VXObjectBase*, VXObjectBase*, int c, RValue* a) {
    MapCase(r, c, a, false);
}

// Keeps the code points whose lead byte passes an ASCII test.
template <int (*Keep)(int)>
void Filter(RValue& result, int argc, RValue* argv) {
    TextArgs a(argv, argc, 1);
    std::string out;
    for (const char* p = a.Text(0); *p;) {
        const char* next = Next(p);
        const unsigned char lead = static_cast<unsigned char>(*p);
        // The range test runs before Keep, so characters outside ASCII are dropped whole. Letters
        // of "aé1b" gives "ab".
        if (lead < 0x80 && Keep(lead)) out.append(p, static_cast<size_t>(next - p));
        p = next;
    }
    SetResult(result, out);
}

int IsAlpha(int c) {
    // Plain ASCII ranges, so the answer does not depend on the C locale as std::isalpha does.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
int IsDigit(int c) {
    return c >= '0' && c <= '9';
}
int IsAlnum(int c) {
    return IsAlpha(c) || IsDigit(c);
}

void F_StringLetters(RValue& r, VXObjectBase*, VXObjectBase*, int c, RValue* a) {
    Filter<IsAlpha>(r, c, a);
}
void F_StringDigits(RValue& r, VXObjectBase*, VXObjectBase*, int c, RValue* a) {
    Filter<IsDigit>(r, c, a);
}
void F_StringLettersdigits(RValue& r, VXObjectBase*, VXObjectBase*, int c, RValue* a) {
    Filter<IsAlnum>(r, c, a);
}

void F_StringStartsWith(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* argv) {
    TextArgs a(argv, argc, 2);
    const std::string_view text = View(a.Text(0));
    const std::string_view prefix = View(a.Text(1));
    // The size test comes first; an empty prefix is true for every text.
    result = text.size() >= prefix.size() && text.substr(0, prefix.size()) == prefix;
}

void F_StringEndsWith(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* argv) {
    TextArgs a(argv, argc, 2);
    const std::string_view text = View(a.Text(0));
    const std::string_view suffix = View(a.Text(1));
    // The size test guards the subtraction: with a longer suffix the unsigned offset would wrap
    // and substr would throw.
    result = text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// "#" becomes CR LF; a backslash right before it turns the pair into a plain "#".
void F_StringHashToNewline(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* argv) {
    TextArgs a(argv, argc, 1);
    std::string out;
    bool afterBackslash = false;
    for (const char* p = a.Text(0); *p;) {
        const char* next = Next(p);
        if (*p == '#') {
            if (afterBackslash) {
                // The backslash was appended one round earlier, so it is the last byte of out and
                // is overwritten: "a\#b" becomes "a#b".
                out.back() = '#';
            } else {
                out.append("\r\n");
            }
        } else {
            out.append(p, static_cast<size_t>(next - p));
        }
        // Must be set before p moves on, as it describes the character just handled. A "#" clears
        // it, so "##" gives two line breaks.
        afterBackslash = *p == '\\';
        p = next;
    }
    SetResult(result, out);
}

// Each row pairs a script name with its handler and argument count. The count equals the one the
// handler gives TextArgs, so the two must change together.
const BuiltinDef kCharacterBuiltins[] = {
    {"chr", F_Chr, 1},
    {"ansi_char", F_AnsiChar, 1},
    {"ord", F_Ord, 1},
    {"string_length", F_StringLength, 1},
    {"string_byte_length", F_StringByteLength, 1},
    {"string_byte_at", F_StringByteAt, 2},
    {"string_set_byte_at", F_StringSetByteAt, 3},
    {"string_char_at", F_StringCharAt, 2},
    {"string_ord_at", F_StringOrdAt, 2},
    {"string_copy", F_StringCopy, 3},
    {"string_delete", F_StringDelete, 3},
    {"string_insert", F_StringInsert, 3},
    {"string_pos", F_StringPos, 2},
    {"string_pos_ext", F_StringPosExt, 3},
    {"string_last_pos", F_StringLastPos, 2},
    {"string_last_pos_ext", F_StringLastPosExt, 3},
    {"string_count", F_StringCount, 2},
    {"string_replace", F_StringReplace, 3},
    {"string_replace_all", F_StringReplaceAll, 3},
    {"string_repeat", F_StringRepeat, 2},
    {"string_lower", F_StringLower, 1},
    {"string_upper", F_StringUpper, 1},
    {"string_letters", F_StringLetters, 1},
    {"string_digits", F_StringDigits, 1},
    {"string_lettersdigits", F_StringLettersdigits, 1},
    {"string_starts_with", F_StringStartsWith, 2},
    {"string_ends_with", F_StringEndsWith, 2},
    {"string_hash_to_newline", F_StringHashToNewline, 1},
};

}  // namespace

// The formatting, joining, splitting and trimming group (builtins_string_build.cpp).
void StringBuildBuiltins_Register();

void StringBuiltins_Register() {
    Function_AddGroup(kCharacterBuiltins, static_cast<int32_t>(std::size(kCharacterBuiltins)));
    // Lets one call register both string groups.
    StringBuildBuiltins_Register();
}

double String_ByteAt(const char* text, int32_t pos) {
    if (!text) return 0.0;
    const size_t length = std::strlen(text);
    if (length == 0) return 0.0;
    // Subtracts only when pos is at least 1, so the unsigned index cannot wrap. In "abc", position
    // 9 becomes index 8 and is then pulled back to 2, the "c".
    size_t index = pos < 1 ? 0 : static_cast<size_t>(pos) - 1;
    if (index >= length) index = length - 1;
    // Through unsigned char, so bytes from 0x80 up read as 128 to 255 and not as negative numbers.
    return static_cast<double>(static_cast<unsigned char>(text[index]));
}

bool String_CheckResultSize(int64_t bytes, const char* builtin) {
    // A negative size is refused too. A size that passes is at most 2^30, so the callers' later
    // casts to int32_t lose nothing.
    if (bytes >= 0 && bytes <= STRING_MAX_BYTES) return true;
    Runtime_ReportError("%s :: the result would be longer than a string can hold (%lld bytes)", builtin,
                        static_cast<long long>(bytes));
    return false;
}

void String_SetResult(RValue& result, const char* data, size_t length) {
    // The length is narrowed to 32 bits here; any result within STRING_MAX_BYTES fits.
    RValue_SetString(&result, data, static_cast<int32_t>(length));
}
