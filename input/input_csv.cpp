// The CSV reader and the two tables the library reads with it: the controller-type table, which
// names the raw type of a vendor-and-product key, and the controller blacklist, per platform and
// filter.
#include "input/input_controller_db.h"
#include "input/input_gamepad.h"
#include "input/input_lib.h"

using namespace zsc;
using namespace input;
using namespace input::pad;
using namespace input::db;

namespace input::db {
#define INPUT_DB_DEFINE_BUILTIN(name) ZSC_DEFINE_FUNCTION(c_##name, #name);
INPUT_CONTROLLER_DB_BUILTINS(INPUT_DB_DEFINE_BUILTIN)
#undef INPUT_DB_DEFINE_BUILTIN

RValue LoadFileText(const Frame& f, const RValue& path) {
    const RValue buffer = f.call(c_buffer_load, path);
    if (!(buffer >= RValue(0))) return RValue(false);
    // Reading text from an empty buffer would be a read outside it.
    RValue text = ZSC_STR("");
    if (f.call(c_buffer_get_size, buffer) > RValue(0)) text = f.call(c_buffer_read, buffer, kBufferText);
    f.call(c_buffer_delete, buffer);
    return text;
}

}  // namespace input::db

// function __input_csv_to_array(_text, _cell_delimiter = ",", _string_delimiter = "\"")
// One pass over the bytes of a working copy of the text (the text and one zero byte). Quoted
// cells keep delimiters and line breaks; a doubled string delimiter is one; blank lines and a
// delimiter before a line break add nothing.
INPUT_FUNCTION(__input_csv_to_array) {
    const RValue source = truth(call(c_is_string, arg(0))) ? arg(0) : text(arg(0));
    // A delimiter that is missing or empty is the default one.
    const auto delimiter = [&](int i, const RValue& fallback) {
        return IsMissing(arg(i)) || text(arg(i)) == ZSC_STR("") ? fallback : text(arg(i));
    };
    const RValue cellDelimiter = delimiter(1, ZSC_STR(","));
    const RValue stringDelimiter = delimiter(2, ZSC_STR("\""));
    ZSC_LINE(5);
    const RValue cellCode = call(f_ord, cellDelimiter);
    const RValue quoteCode = call(f_ord, stringDelimiter);
    const RValue doubledQuote = stringDelimiter + stringDelimiter;
    ZSC_LINE(10);
    const int size = static_cast<int>(real(call(c_string_byte_length, source)));
    const RValue buffer = call(c_buffer_create, size + 1, kBufferFixed, 1);
    call(c_buffer_write, buffer, kBufferText, source);

    int wordStart = 0;
    bool inString = false, stringCell = false, newCell = false, newline = false;
    RValue row = undefined();
    const RValue rows = NewArray();
    RValue previous = undefined();  // the byte before the current one: none before the first
    ZSC_LINE(20);
    for (int p = 0; p <= size; ++p) {
        const RValue value = call(c_buffer_peek, buffer, p, kBufferU8);
        const bool previousIsCell = previous == cellCode;
        const bool previousIsLine = previous == RValue(10) || previous == RValue(13);
        if (value == quoteCode) {
            inString = !inString;
            if (inString) stringCell = true;
            previous = value;
            continue;
        }
        if (value == RValue(0)) {
            if (inString) stringCell = true;
            inString = false;
            if (!previousIsCell && !previousIsLine) newCell = true;
        }
        if (!inString) {
            ZSC_LINE(36);
            if (value == RValue(10) || value == RValue(13)) {
                if (previousIsLine) {
                    ++wordStart;
                    previous = value;
                    continue;
                }
                newline = true;
                if (previousIsCell)
                    ++wordStart;
                else
                    newCell = true;
            }
            if (newCell || value == cellCode) {
                ZSC_LINE(48);
                newCell = false;
                RValue cell = ZSC_STR("");
                if (wordStart < p) {
                    call(c_buffer_poke, buffer, p, kBufferU8, 0);
                    call(c_buffer_seek, buffer, kSeekStart, wordStart);
                    cell = call(c_buffer_read, buffer, kBufferString);
                    call(c_buffer_poke, buffer, p, kBufferU8, value);
                }
                if (stringCell) {
                    const RValue length = call(c_string_byte_length, cell);
                    if (length >= RValue(2) && call(c_string_byte_at, cell, 1) == quoteCode &&
                        call(c_string_byte_at, cell, length) == quoteCode)
                        cell = call(b_string_copy, cell, 2, call(c_string_length, cell) - RValue(2));
                }
                cell = call(b_string_replace_all, cell, doubledQuote, stringDelimiter);
                if (IsMissing(row)) {
                    row = NewArray();
                    call(b_array_push, rows, row);
                }
                call(b_array_push, row, cell);
                stringCell = false;
                wordStart = p + 1;
            }
            if (newline) {
                newline = false;
                row = undefined();
            }
        }
        previous = value;
    }
    ZSC_LINE(80);
    call(c_buffer_delete, buffer);
    result = rows;
}

namespace {

// A loader's end: how many definitions it found, then the time it took.
void TraceLoaded(const Frame& f, int count, const RValue& found, const RValue& start) {
    f.script(zsc_Script___input_trace, count, found);
    f.script(zsc_Script___input_trace, ZSC_STR("Loaded in "), RValue(real(f.call(c_get_timer) - start) / 1000), ZSC_STR("ms"));
}

// The rows of a CSV file, or undefined (with a warning) when it cannot be loaded.
RValue ReadRows(const Frame& f, const RValue& path) {
    const RValue content = LoadFileText(f, path);
    if (content.Kind() != KIND_STRING) {
        f.script(zsc_Script___input_trace, ZSC_STR("Warning! Could not load \""), path, ZSC_STR("\""));
        return undefined();
    }
    if (content == ZSC_STR("")) return NewArray();
    return f.script(zsc_Script___input_csv_to_array, content, ZSC_STR(","), ZSC_STR("\""));
}

// A loader's start: the clock read, the trace of what it loads from the path, and the path's rows
// (undefined when it cannot be read).
struct LoadStart {
    RValue start, rows;
};
LoadStart StartLoad(const Frame& f, const RValue& message, const RValue& path) {
    LoadStart load;
    load.start = f.call(c_get_timer);
    f.script(zsc_Script___input_trace, message, path, ZSC_STR("\""));
    load.rows = ReadRows(f, path);
    return load;
}

// The member of the struct under the name, first made and stored when it is not of the kind the
// test takes.
template <class Make>
RValue MemberMade(const Frame& f, const RValue& holder, const RValue& name, const FunctionRecord& is, Make make) {
    RValue member = MemberOf(f, holder, name);
    if (!truth(f.call(is, member))) {
        member = make();
        f.call(b_variable_struct_set, holder, name, member);
    }
    return member;
}

}  // namespace

// function __input_load_type_csv(_path): every key of a row names the row's raw type.
INPUT_FUNCTION(__input_load_type_csv) {
    ZSC_STATIC(m___global, script(zsc_Script___input_global));
    ZSC_LINE(100);
    const auto [start, rows] = StartLoad(*this, ZSC_STR("Loading controller type CSV from \""), arg(0));
    result = true;
    if (IsMissing(rows)) return;
    ZSC_LINE(106);
    const RValue dictionary = on(statics(m___global).get(), m___raw_type_dictionary).get();
    int count = 0;
    const int rowCount = LengthOf(*this, rows);
    for (int r = 0; r < rowCount; ++r) {
        const RValue row = ElementOf(*this, rows, r);
        const RValue type = ElementOf(*this, row, 0);
        const int cells = LengthOf(*this, row);
        for (int c = 1; c < cells; ++c) {
            call(b_variable_struct_set, dictionary, ElementOf(*this, row, c), type);
            ++count;
        }
    }
    ZSC_LINE(118);
    TraceLoaded(*this, count, ZSC_STR(" controller type definitions found"), start);
}

// function __input_load_blacklist_csv(_path): rows of platform, filter and entries. The filter
// "description contains" keeps its entries in an array in file order; any other filter is a set.
INPUT_FUNCTION(__input_load_blacklist_csv) {
    ZSC_STATIC(m___global, script(zsc_Script___input_global));
    ZSC_LINE(130);
    const auto [start, rows] = StartLoad(*this, ZSC_STR("Loading controller blacklist CSV from \""), arg(0));
    result = true;
    if (IsMissing(rows)) return;
    ZSC_LINE(136);
    const RValue dictionary = on(statics(m___global).get(), m___blacklist_dictionary).get();
    int count = 0;
    const int rowCount = LengthOf(*this, rows);
    for (int r = 0; r < rowCount; ++r) {
        const RValue row = ElementOf(*this, rows, r);
        const int cells = LengthOf(*this, row);
        if (cells < 2) {
            // A row without a filter name says nothing; the rows after it still load.
            script(zsc_Script___input_trace, ZSC_STR("Warning! Controller blacklist row "), r + 1,
                   ZSC_STR(" has no filter, skipping it (\""), ElementOf(*this, row, 0), ZSC_STR("\")"));
            continue;
        }
        ZSC_LINE(148);
        const RValue platformName = call(b_string_lower, ElementOf(*this, row, 0));
        const RValue filterName = call(b_string_lower, ElementOf(*this, row, 1));
        const RValue platform = MemberMade(*this, dictionary, platformName, b_is_struct, [] { return NewStruct(); });
        if (filterName == ZSC_STR("description contains")) {
            ZSC_LINE(157);
            const RValue entries = MemberMade(*this, platform, filterName, b_is_array, [] { return NewArray(); });
            for (int c = 2; c < cells; ++c) {
                call(b_array_push, entries, ElementOf(*this, row, c));
                ++count;
            }
        } else {
            ZSC_LINE(167);
            const RValue set = MemberMade(*this, platform, filterName, b_is_struct, [] { return NewStruct(); });
            for (int c = 2; c < cells; ++c) {
                call(b_variable_struct_set, set, ElementOf(*this, row, c), true);
                ++count;
            }
        }
    }
    ZSC_LINE(178);
    TraceLoaded(*this, count, ZSC_STR(" controller blacklist definitions found"), start);
}

INPUT_SCRIPT_FILE(__input_csv)
