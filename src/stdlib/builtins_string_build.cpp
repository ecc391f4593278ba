// Formatting, joining, splitting, trimming and walking built-ins: text made from several values
// or cut into pieces.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/array.h"
#include "runtime/call.h"
#include "runtime/convert.h"
#include "runtime/error.h"
#include "runtime/function_table.h"
#include "runtime/shared_string.h"
#include "stdlib/array_range.h"
#include "stdlib/builtin_args.h"
#include "stdlib/builtins_string.h"
#include "stdlib/string_format.h"
#include "stdlib/utf8.h"

namespace {

// The next character: one byte for an ASCII character (the common case, answered here, as
// splitting and trimming step through every character), else what the UTF-8 reader counts.
const char* Next(const char* p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    // One comparison covers 1 to 0x7F. For the NUL, 0 - 1u wraps to a huge value, so it takes the
    // slower path along with the bytes from 0x80 up.
    if (c - 1u < 0x7Fu) return p + 1;
    return p + UTF8_CharBytes(p);
}

std::string_view View(const char* text) {
    // A null text becomes an empty view whose data pointer is null; begin and end are then equal,
    // so loops over it do not run.
    return text ? std::string_view(text, std::strlen(text)) : std::string_view();
}

void SetResult(RValue& result, std::string_view text) {
    String_SetResult(result, text.data(), text.size());
}

// The text form of any value, gathered in a string of its own. The conversion may run a script's
// toString, so callers must expect the values around them to change during the call.
std::string ValueText(const RValue* value) {
    std::string text;
    String_AppendValueText(text, value);
    return text;
}

// Appends a piece unless the result would outgrow a string (then reports it and gives false).
bool AppendChecked(std::string& out, std::string_view piece, const char* builtin) {
    // Checked before appending, so out never grows beyond the limit. Each caller gives up at the
    // first false without setting a result, the error having been reported already.
    if (!String_CheckResultSize(static_cast<int64_t>(out.size()) + static_cast<int64_t>(piece.size()), builtin)) {
        return false;
    }
    out.append(piece);
    return true;
}

void F_String(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    if (argc < 1 || !args) {
        SetResult(result, "");
        return;
    }
    // Only a string with further arguments acts as a template. A lone string is converted like any
    // other value, and when the first value is not a string the later arguments are ignored.
    if (args[0].Kind() == KIND_STRING && argc > 1) {
        // Held while the values are converted: a toString on the way may drop the caller's copy.
        const RValue templateValue = args[0];
        SetResult(result, String_FormatPlaceholders(templateValue.AsCStringOrEmpty(), args + 1, argc - 1));
        return;
    }
    SetResult(result, ValueText(&args[0]));
}

void F_StringExt(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* argv) {
    ArgBlock args(argv, argc, 2);
    if (args.Get()[0].Kind() != KIND_STRING) {
        Runtime_ReportError("string_ext :: argument 0 is not a string");
        return;
    }
    if (args.Get()[1].Kind() != KIND_ARRAY) {
        Runtime_ReportError("string_ext :: argument 1 is not an array");
        return;
    }
    // Both the template and the array are held while placeholders are filled, since converting an
    // element may run script code that drops the caller's copies.
    const RValue templateValue = args.Get()[0];
    const RValue arrayValue = args.Get()[1];
    SetResult(result, String_FormatPlaceholders(templateValue.AsCStringOrEmpty(), arrayValue.arr));
}

// Fixed-point text of a number: at least the width, padded with spaces on the left, with the
// given decimals; printed into a buffer of the size it needs.
void F_StringFormat(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* argv) {
    ArgBlock args(argv, argc, 3);
    // Text is returned as it is; width and decimals have no effect on it.
    if (args.Get()[0].Kind() == KIND_STRING) {
        SetResult(result, View(args.Get()[0].AsCStringOrEmpty()));
        return;
    }
    const double value = Arg_GetReal(args, 0);
    const int32_t total = Arg_GetInt32(args, 1);
    const int32_t decimals = Arg_GetInt32(args, 2);
    const int64_t d = decimals > 0 ? decimals : 0;
    const int64_t t = total > 0 ? total : 0;
    // The total covers the part before the point, so the point and the decimals are added to it.
    // For 3.14159 with total 4 and decimals 2 the width is 2 + 4 + 1 = 7; "3.14" takes 4, leaving
    // 3 spaces.
    const int64_t width = decimals > 0 ? d + t + 1 : d + t;
    // The text holds at least the width, and a digit, the point and the decimals.
    const int64_t least = width > (d > 0 ? d + 2 : 1) ? width : (d > 0 ? d + 2 : 1);
    if (!String_CheckResultSize(least, "string_format")) return;
    // A double has at most 1074 digits after the point (its smallest subnormal); later decimals
    // are zeros and are appended here rather than asked of printf, which would hold a buffer of
    // the whole precision (gigabytes for a huge decimals argument).
    constexpr int64_t kMostDigits = 1100;
    const int64_t printed = d < kMostDigits ? d : kMostDigits;
    // With a null buffer and size 0, snprintf only reports the length it would need, without the
    // closing NUL.
    const int length = std::snprintf(nullptr, 0, "%.*f", static_cast<int>(printed), value);
    if (length < 0) {
        Runtime_ReportError("string_format :: the number cannot be printed");
        return;
    }
    // Infinity and NaN print as words, and zeros must not be added to those.
    const int64_t zeros = std::isfinite(value) ? d - printed : 0;
    const int64_t body = length + zeros;
    const int64_t padding = width > body ? width - body : 0;
    // Checked again with the real length, because a large number may have more digits than the
    // lower bound allowed for.
    if (!String_CheckResultSize(padding + body, "string_format")) return;
    // Printed first, then written in place: a result near the size limit is never held twice.
    std::string digits(static_cast<size_t>(length) + 1, '\0');
    const int written = std::snprintf(digits.data(), digits.size(), "%.*f", static_cast<int>(printed), value);
    // The buffer had one byte more for the NUL that snprintf writes; this cuts it off so that it
    // does not land in the result.
    digits.resize(static_cast<size_t>(written < 0 ? 0 : (written < length ? written : length)));
    // The result is laid out as spaces, printed digits, then zeros. The three sizes add up to the
    // requested length, so the three writes below fill it exactly.
    char* out = RValue_SetStringToFill(&result, static_cast<int32_t>(padding + static_cast<int64_t>(digits.size()) + zeros));
    std::memset(out, ' ', static_cast<size_t>(padding));
    std::memcpy(out + padding, digits.data(), digits.size());
    std::memset(out + padding + digits.size(), '0', static_cast<size_t>(zeros));
}

void F_StringConcat(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    if (argc < 1 || !args) {
        Runtime_ReportError("string_concat :: needs at least 1 argument to operate on");
        return;
    }
    std::string out;
    for (int i = 0; i < argc; ++i) {
        // Values are converted and appended one by one from left to right; if one would pass the
        // limit, the later ones are not converted.
        if (!AppendChecked(out, ValueText(&args[i]), "string_concat")) return;
    }
    SetResult(result, out);
}

// The texts of an array range with the delimiter between each two (null: no delimiter).
// Elements are read one at a time: a toString on the way may change the array.
bool AppendRange(std::string& out, RefDynamicArrayOfRValue* array, const ArrayRange& range, const char* delimiter,
                 const char* builtin) {
    for (int64_t i = 0; i < range.count; ++i) {
        const int64_t index = range.At(i);
        // The length is read afresh each round, because a conversion may have shrunk the array
        // since the range was worked out. Indices now outside it are skipped.
        if (index < 0 || index >= array->length) continue;
        // A copy, so the element stays alive even if its own conversion removes it from the array.
        const RValue element = array->elements[index];
        if (delimiter && i > 0 && !AppendChecked(out, delimiter, builtin)) return false;
        if (!AppendChecked(out, ValueText(&element), builtin)) return false;
    }
    return true;
}

void F_StringConcatExt(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* argv) {
    ArgBlock args(argv, argc, 1);
    // Holding the array value keeps the array alive through all the conversions, in which script
    // code may drop the caller's reference.
    const RValue arrayValue = args.Get()[0];
    if (arrayValue.Kind() != KIND_ARRAY || !arrayValue.arr) {
        Runtime_ReportError("string_build_ext :: argument 0 is not an array");
        return;
    }
    // The optional range arguments begin at index 1, right after the array.
    const ArrayRange range = ArrayRange_FromArgs(arrayValue.arr->length, argc, args, 1);
    std::string out;
    if (!AppendRange(out, arrayValue.arr, range, nullptr, "string_concat_ext")) return;
    SetResult(result, out);
}

void F_StringJoin(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    // A delimiter with no values to join gives an empty string and no error.
    if (argc < 2 || !args) {
        SetResult(result, "");
        return;
    }
    const std::string delimiter = ValueText(&args[0]);
    std::string out;
    for (int i = 1; i < argc; ++i) {
        // The delimiter goes before every value but the first, so none trails at the end. Empty
        // values still count: joining "a", "" and "b" with "," gives "a,,b".
        if (i > 1 && !AppendChecked(out, delimiter, "string_join")) return;
        if (!AppendChecked(out, ValueText(&args[i]), "string_join")) return;
    }
    SetResult(result, out);
}

void F_StringJoinExt(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    if (argc < 2 || !args) {
        SetResult(result, "");
        return;
    }
    const RValue arrayValue = args[1];
    if (arrayValue.Kind() != KIND_ARRAY || !arrayValue.arr) {
        Runtime_ReportError("string_build_ext :: argument 1 is not an array");
        return;
    }
    const std::string delimiter = ValueText(&args[0]);
    // The range arguments begin at index 2 here, since the delimiter comes before the array.
    const ArrayRange range = ArrayRange_FromArgs(arrayValue.arr->length, argc, args, 2);
    std::string out;
    if (!AppendRange(out, arrayValue.arr, range, delimiter.c_str(), "string_join_ext")) return;
    SetResult(result, out);
}

// A new array of the pieces, each a new string.
void SetPieces(RValue& result, std::string_view text, const std::vector<std::pair<size_t, size_t>>& pieces) {
    RefDynamicArrayOfRValue* array = Array_Create(&result, static_cast<int32_t>(pieces.size()));
    // Ownership is claimed before the elements are written.
    array->ClaimOwner();
    // Runs from the last piece to the first. The test compares before it decrements, so the
    // unsigned index ends cleanly at 0 and no pieces means no rounds.
    for (size_t i = pieces.size(); i-- > 0;) {
        // Pieces are offset and length pairs relative to the start of text, so the text must still
        // be in place here.
        RValue_SetString(&array->elements[i], text.data() + pieces[i].first, static_cast<int32_t>(pieces[i].second));
    }
}

// A one-element array holding the value itself.
void SetWhole(RValue& result, const RValue& value) {
    RefDynamicArrayOfRValue* array = Array_Create(&result, 1);
    array->ClaimOwner();
    array->elements[0] = value;
}

// The optional arguments of both split built-ins. maxGiven tells a limit the script passed from
// the default, as only a passed limit can turn splitting off.
struct SplitOptions {
    bool removeEmpty = false;
    double maxSplits = 2147483647.0;
    bool maxGiven = false;
};

SplitOptions ReadSplitOptions(RValue* args, int argc) {
    SplitOptions o;
    // Index 2 decides whether empty pieces are dropped, index 3 limits the number of cuts; what is
    // not passed keeps its default.
    if (argc > 2) o.removeEmpty = Arg_GetBool(args, 2);
    if (argc > 3) {
        o.maxSplits = Arg_GetReal(args, 3);
        o.maxGiven = true;
    }
    return o;
}

// Cuts the text wherever match(p, end) gives a delimiter length at boundary p; match gives -1
// when no delimiter fits any more (the scan ends) and 0 when none matches here.
template <typename Match>
void Split(RValue& result, std::string_view text, const SplitOptions& o, Match match) {
    std::vector<std::pair<size_t, size_t>> pieces;
    const char* start = text.data();
    const char* end = start + text.size();
    // The start of the piece being gathered; p runs ahead of it looking for the next delimiter.
    const char* cut = start;
    const char* p = start;
    double splits = 0;
    auto add = [&](const char* from, const char* to) {
        // With removeEmpty a piece of no length is left out; otherwise "a,,b" gives "a", "" and
        // "b".
        if (to > from || !o.removeEmpty) {
            pieces.emplace_back(static_cast<size_t>(from - start), static_cast<size_t>(to - from));
        }
    };
    while (p < end) {
        const int64_t length = match(p, end);
        if (length < 0) break;
        if (length == 0) {
            p = Next(p);
            continue;
        }
        add(cut, p);
        p += length;
        cut = p;
        // Counts delimiters cut at, including those whose piece was dropped as empty. With a limit
        // of 1, "a,b,c" gives "a" and "b,c".
        if (++splits >= o.maxSplits) break;
    }
    // The rest after the last cut is always offered as a piece: "a," gives "a" and an empty piece,
    // and an empty text gives one empty piece unless these are removed.
    add(cut, end);
    if (pieces.size() > static_cast<size_t>(INT32_MAX)) {
        Runtime_ReportError("string_split :: too many pieces");
        return;
    }
    SetPieces(result, text, pieces);
}

void F_StringSplit(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* argv) {
    ArgBlock args(argv, argc, 2);
    const std::string_view text = View(Arg_GetString(args, 0));
    const std::string_view delimiter = View(Arg_GetString(args, 1));
    const SplitOptions o = ReadSplitOptions(args, argc);
    // Written as a negated comparison so that a NaN limit counts as no splitting, like zero or
    // less. An empty delimiter must leave here too, as the matcher reads its first byte.
    if ((o.maxGiven && !(o.maxSplits > 0)) || delimiter.empty()) {
        SetWhole(result, args.Get()[0]);
        return;
    }
    const char first = delimiter[0];
    const size_t size = delimiter.size();
    Split(result, text, o, [&](const char* p, const char* end) -> int64_t {
        // p only moves forward, so once the delimiter no longer fits it never will again, and the
        // scan can end.
        if (static_cast<size_t>(end - p) < size) return -1;
        // The first byte is compared before memcmp is called, which settles most places cheaply.
        if (*p != first || (size > 1 && std::memcmp(p + 1, delimiter.data() + 1, size - 1) != 0)) return 0;
        return static_cast<int64_t>(size);
    });
}

void F_StringSplitExt(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* argv) {
    ArgBlock args(argv, argc, 2);
    const std::string_view text = View(Arg_GetString(args, 0));
    const RValue delimitersValue = args.Get()[1];
    if (delimitersValue.Kind() != KIND_ARRAY || !delimitersValue.arr) {
        Runtime_ReportError("string_split_ext :: argument 1 is not an array");
        return;
    }
    const SplitOptions o = ReadSplitOptions(args, argc);
    if (o.maxGiven && !(o.maxSplits > 0)) {
        SetWhole(result, args.Get()[0]);
        return;
    }
    std::vector<std::string> delimiters;
    // The texts are made once, before the scan. The length is read again each round because
    // converting an element may change the array.
    for (int32_t i = 0; i < delimitersValue.arr->length; ++i) {
        const RValue element = delimitersValue.arr->elements[i];
        delimiters.push_back(ValueText(&element));
    }
    Split(result, text, o, [&](const char* p, const char* end) -> int64_t {
        bool fitted = false;
        for (const std::string& d : delimiters) {
            // An empty delimiter is passed over: it would match everywhere with length 0.
            if (d.empty() || static_cast<size_t>(end - p) < d.size()) continue;
            fitted = true;
            // The first match in array order wins, not the longest: with "-" listed before "--",
            // the text "a--b" is cut at each single "-".
            if (std::memcmp(p, d.data(), d.size()) == 0) return static_cast<int64_t>(d.size());
        }
        // If not one delimiter fits in what is left, the scan ends. That also covers an array with
        // no usable delimiter, which gives the whole text as one piece.
        return fitted ? 0 : -1;
    });
}

// Takes a decoded code point, never a raw byte: 0x85 and 0xA0 also occur as continuation bytes
// inside other UTF-8 characters. Some zero-width characters, such as 0x200B and 0xFEFF, count as
// white space too.
bool IsWhiteSpace(uint32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 || c == 0x180E ||
           (c >= 0x2000 && c <= 0x200D) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x2060 ||
           c == 0x3000 || c == 0xFEFF;
}

// The messages that differ between the three trim built-ins, which otherwise share Trim.
struct TrimNames {
    const char* name;
    const char* countMessage;
    const char* listMessage;
};

void Trim(RValue& result, int argc, RValue* args, bool atStart, bool atEnd, const TrimNames& names) {
    if (argc < 1 || argc > 2 || !args) {
        Runtime_ReportError("%s", names.countMessage);
        return;
    }
    std::string_view text = View(Arg_GetString(args, 0));
    // One argument trims white space; with two, the second lists the strings to remove.
    if (argc == 1) {
        const char* p = text.data();
        const char* end = text.data() + text.size();
        if (atStart) {
            while (p < end && IsWhiteSpace(UTF8_PeekChar(p))) p = Next(p);
        }
        // Starts where the front trim stopped, so a text of white space only gives an empty result
        // and last can never lie before p.
        const char* last = atStart ? p : text.data();
        if (atEnd) {
            for (const char* q = last; q < end;) {
                const uint32_t c = UTF8_GetChar(&q);
                // UTF-8 is read forwards, so the end is found by noting the position after each
                // character that is not white space. The final note stands behind the last one,
                // and inner spaces stay.
                if (!IsWhiteSpace(c)) last = q;
            }
        } else {
            last = end;
        }
        SetResult(result, std::string_view(p, static_cast<size_t>(last - p)));
        return;
    }
    RefDynamicArrayOfRValue* list = Arg_GetArray(args, 1, false);
    if (!list) return;
    std::vector<std::string_view> strings;
    for (int32_t i = 0; i < list->length; ++i) {
        const RValue& element = list->elements[i];
        if (element.Kind() != KIND_STRING) {
            Runtime_ReportError("%s", names.listMessage);
            return;
        }
        // An empty string would match forever: it removes nothing, so it is left out.
        const std::string_view s = View(element.AsCStringOrEmpty());
        if (!s.empty()) strings.push_back(s);
    }
    // Removes one listed string from the chosen end and reports whether it did. The first that
    // fits in list order is taken, and the next call starts again from the top of the list.
    auto removeOne = [&](bool front) {
        for (const std::string_view s : strings) {
            if (front && text.starts_with(s)) {
                text.remove_prefix(s.size());
                return true;
            }
            if (!front && text.ends_with(s)) {
                text.remove_suffix(s.size());
                return true;
            }
        }
        return false;
    };
    if (atStart) {
        // Repeats until nothing fits: with "ab" and "-" listed, "ab-abc" becomes "-abc", "abc" and
        // then "c". Each removal shortens the text, so the loop must end.
        while (removeOne(true)) {
        }
    }
    if (atEnd) {
        while (removeOne(false)) {
        }
    }
    SetResult(result, text);
}

void F_StringTrim(RValue& r, VXObjectBase*, VXObjectBase*, int c, RValue* a) {
    Trim(r, c, a, true, true,
         {"string_trim", "string_trim :: function expects either 1 or 2 arguments",
          "string_trim :: argument1 should be an array of strings"});
}
void F_StringTrimStart(RValue& r, VXObjectBase*, VXObjectBase*, int c, RValue* a) {
    Trim(r, c, a, true, false,
         {"string_trim_start", "string_trim_start:: function expects either 1 or 2 arguments",
          "string_trim_start :: argument1 should be an array of strings"});
}
void F_StringTrimEnd(RValue& r, VXObjectBase*, VXObjectBase*, int c, RValue* a) {
    Trim(r, c, a, false, true,
         {"string_trim_end", "string_trim_end :: function expects either 1 or 2 arguments",
          "string_trim_end :: argument1 should be an array of strings"});
}

// A real cut toward zero into [lo, hi]; NaN gives lo.
int64_t ClampToRange(double v, int64_t lo, int64_t hi) {
    // The comparison is negated so that NaN, which fails every comparison, gives lo.
    if (!(v >= static_cast<double>(lo))) return lo;
    // Tested before the cast, because converting a double that int64_t cannot hold is undefined
    // behaviour.
    if (v >= static_cast<double>(hi)) return hi;
    return static_cast<int64_t>(v);
}

void F_StringForeach(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* argv) {
    ArgBlock args(argv, argc, 2);
    // A copy: the callbacks may drop the caller's string.
    const std::string text(View(Arg_GetString(args, 0)));
    const RValue* method = Arg_GetMethod(args, 1, self, other);
    if (!method) return;
    // A copy of the method value, so that the callbacks cannot take it away while the loop still
    // calls it.
    const RValue callee = *method;
    std::vector<const char*> starts;
    // One pointer per character into the local copy, so any character can be reached by index,
    // backwards as well. The copy must not change while these are in use.
    for (const char* p = text.c_str(); *p; p = Next(p)) starts.push_back(p);
    const int64_t c = static_cast<int64_t>(starts.size());

    double position = argc > 2 ? Arg_GetReal(args, 2) : 1.0;
    // Positions count from 1 and indices from 0; a position of 0 also means the first character.
    if (position > 0) position -= 1;
    // A negative position counts from the end: with 5 characters, -1 becomes index 4.
    const int64_t start = position >= 0 ? ClampToRange(position, 0, c) : ClampToRange(position + c, 0, c);
    const double length = argc > 3 ? Arg_GetReal(args, 3) : static_cast<double>(c);
    const bool forwards = !(length < 0);
    // A negative length walks towards the start, and start + 1 characters lie that way. On "abc"
    // with position -1 and length -2, start is 2 and the calls get "c" at 3, then "b" at 2.
    const int64_t n = forwards ? ClampToRange(length, 0, c - start) : ClampToRange(-length, 0, start + 1);

    for (int64_t i = 0; i < n; ++i) {
        const int64_t index = forwards ? start + i : start - i;
        // A start past the end is clamped to c, one beyond the last character, so a backward walk
        // skips its first step.
        if (index < 0 || index >= c) continue;
        const char* at = starts[static_cast<size_t>(index)];
        RValue character;
        RValue_SetString(&character, at, UTF8_CharBytes(at));
        RValue pos(static_cast<double>(index + 1));
        // The callback gets the character and its 1-based position. Both are made new for each
        // round, so changes to them do not carry over.
        RValue* callArgs[2] = {&character, &pos};
        RValue returned;
        Method_CallValue(self, other, returned, 2, callee, callArgs);
    }
    RValue_SetUndefined(&result);
}

// Handlers listed with -1 work from the real argc, directly or through ReadSplitOptions and
// ArrayRange_FromArgs, before they read optional arguments.
const BuiltinDef kBuildBuiltins[] = {
    {"string", F_String, -1},
    {"string_ext", F_StringExt, 2},
    {"string_format", F_StringFormat, 3},
    {"string_concat", F_StringConcat, -1},
    {"string_concat_ext", F_StringConcatExt, -1},
    {"string_join", F_StringJoin, -1},
    {"string_join_ext", F_StringJoinExt, -1},
    {"string_split", F_StringSplit, -1},
    {"string_split_ext", F_StringSplitExt, -1},
    {"string_trim", F_StringTrim, 1},
    {"string_trim_start", F_StringTrimStart, 1},
    {"string_trim_end", F_StringTrimEnd, 1},
    {"string_foreach", F_StringForeach, -1},
};

}  // namespace

// Stands outside the unnamed namespace because StringBuiltins_Register calls it from another
// source file.
void StringBuildBuiltins_Register() {
    Function_AddGroup(kBuildBuiltins, static_cast<int32_t>(std::size(kBuildBuiltins)));
}
