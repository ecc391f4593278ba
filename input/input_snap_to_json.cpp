// The library's JSON text writer: a tree of structs and arrays as compact text, or as pretty text
// (one member or element per line, four spaces per level), the members of every struct optionally
// sorted by name. The settings documents use it for their pretty text. The parser does all its
// work while it is being constructed, into one growable buffer that is read back once.
#include <cmath>
#include <string>

#include "input/input_class.h"
#include "input/input_lib.h"

using namespace zsc;
using namespace input;

ZSC_DECLARE_SCRIPT(__input_snap_to_json_parser);
ZSC_DECLARE_VARIABLE(g___input_snap_to_json_parser);
INPUT_DECLARE_METHOD(__input_snap_to_json_parser, parse_struct);
INPUT_DECLARE_METHOD(__input_snap_to_json_parser, parse_array);
INPUT_DECLARE_METHOD(__input_snap_to_json_parser, write_value);

namespace {

ZSC_DEFINE_FUNCTION(j_buffer_create, "buffer_create");
ZSC_DEFINE_FUNCTION(j_buffer_write, "buffer_write");
ZSC_DEFINE_FUNCTION(j_buffer_seek, "buffer_seek");
ZSC_DEFINE_FUNCTION(j_buffer_read, "buffer_read");
ZSC_DEFINE_FUNCTION(j_buffer_delete, "buffer_delete");
ZSC_DEFINE_FUNCTION(j_ds_list_create, "ds_list_create");
ZSC_DEFINE_FUNCTION(j_ds_list_add, "ds_list_add");
ZSC_DEFINE_FUNCTION(j_ds_list_sort, "ds_list_sort");
ZSC_DEFINE_FUNCTION(j_ds_list_find_value, "ds_list_find_value");
ZSC_DEFINE_FUNCTION(j_ds_list_destroy, "ds_list_destroy");
ZSC_DEFINE_FUNCTION(j_string_replace_all, "string_replace_all");
ZSC_DEFINE_FUNCTION(j_string_format, "string_format");
ZSC_DEFINE_FUNCTION(j_string_length, "string_length");
ZSC_DEFINE_FUNCTION(j_string_copy, "string_copy");
ZSC_DEFINE_FUNCTION(j_is_struct, "is_struct");
ZSC_DEFINE_FUNCTION(j_is_array, "is_array");
ZSC_DEFINE_FUNCTION(j_is_method, "is_method");
ZSC_DEFINE_FUNCTION(j_array_length, "array_length");
ZSC_DEFINE_FUNCTION(j_array_get, "array_get");
ZSC_DEFINE_FUNCTION(j_array_set, "array_set");
ZSC_DEFINE_FUNCTION(j_variable_struct_get_names, "variable_struct_get_names");
ZSC_DEFINE_FUNCTION(j_json_stringify, "json_stringify");

ZSC_DEFINE_VARIABLE(j_root, "root");
ZSC_DEFINE_VARIABLE(j_pretty, "pretty");
ZSC_DEFINE_VARIABLE(j_alphabetise, "alphabetise");
ZSC_DEFINE_VARIABLE(j_result, "result");
ZSC_DEFINE_VARIABLE(j_buffer, "buffer");
ZSC_DEFINE_VARIABLE(j_indent, "indent");
ZSC_DEFINE_VARIABLE(j_value, "value");
ZSC_DEFINE_VARIABLE(j_parse_struct, "parse_struct");
ZSC_DEFINE_VARIABLE(j_parse_array, "parse_array");
ZSC_DEFINE_VARIABLE(j_write_value, "write_value");

constexpr int kBufferGrow = 1;
constexpr int kBufferText = 13;
constexpr int kBufferString = 11;
constexpr int kSeekStart = 0;
constexpr int kSeekRelative = 1;

// Documents are shallow; deeper nesting (or a struct that holds itself) ends the writer with an
// error long before the native stack could run out.
constexpr int kMaxDepth = 128;
int g_depth = 0;

struct DepthGuard {
    explicit DepthGuard(const Frame& f) {
        if (++g_depth > kMaxDepth) {
            --g_depth;
            f.script(zsc_Script___input_error, ZSC_STR("JSON writer: nesting deeper than "), kMaxDepth,
                     ZSC_STR(" levels (does a struct or array contain itself?)"));
        }
        entered = true;
    }
    ~DepthGuard() {
        if (entered) --g_depth;
    }
    bool entered = false;
};

void Write(const Frame& f, const RValue& buffer, const RValue& text) {
    f.call(j_buffer_write, buffer, kBufferText, text);
}
void Back(const Frame& f, const RValue& buffer, int bytes) {
    f.call(j_buffer_seek, buffer, kSeekRelative, -bytes);
}
int Length(const Frame& f, const RValue& array) {
    return static_cast<int>(real(f.call(j_array_length, array)));
}
RValue Element(const Frame& f, const RValue& array, int i) {
    return f.call(j_array_get, array, i);
}

// Writes each member of the struct but its methods: its name through `name`, its value, then the
// separator. Whether any member was written.
template <class Name>
bool WriteMembers(const Frame& f, const RValue& s, const RValue& names, int count, const RValue& buffer, Name&& name,
                  const RValue& separator) {
    bool written = false;
    for (int i = 0; i < count; ++i) {
        const RValue key = Element(f, names, i);
        const RValue value = f.call(f_variable_struct_get, s, key);
        f.self(j_value) = value;
        if (truth(f.call(j_is_method, value))) continue;
        name(key);
        f.callMember(ObjectValue(f.self_ptr), j_write_value);
        Write(f, buffer, separator);
        written = true;
    }
    return written;
}

RValue Outdent(const Frame& f, const RValue& indent) {
    return f.call(j_string_copy, indent, 1, f.call(j_string_length, indent) - RValue(4));
}

// A real in fixed point with ten decimals, its trailing zeros (and a bare point) dropped.
RValue NumberText(const Frame& f, const RValue& v) {
    const std::string formatted = f.call(j_string_format, v, 0, 10).AsCStringOrEmpty();
    size_t end = formatted.size();
    size_t steps = 0;
    while (end > 0 && steps < formatted.size() && formatted[end - 1] == '0') {
        --end;
        ++steps;
    }
    if (end > 0 && formatted[end - 1] == '.') --end;
    return str(formatted.substr(0, end).c_str());
}

}  // namespace

// function __input_snap_to_json(_value, _pretty = false, _alphabetise = false)
INPUT_FUNCTION(__input_snap_to_json) {
    ZSC_LINE(3);
    const auto flag = [&](int i) {
        const RValue& a = arg(i);
        return a.Kind() == KIND_UNDEFINED || a.Kind() == KIND_UNSET ? RValue(false) : a;
    };
    const RValue parser = construct(global(g___input_snap_to_json_parser).get(), arg(0), flag(1), flag(2));
    result = on(parser, j_result).get();
}

// function __input_snap_to_json_parser(_value, _pretty, _alphabetise) constructor
INPUT_CONSTRUCTOR(__input_snap_to_json_parser) {
    ZSC_STATIC(j_parse_struct, method(zsc_Method___input_snap_to_json_parser_parse_struct, false));
    ZSC_STATIC(j_parse_array, method(zsc_Method___input_snap_to_json_parser_parse_array, false));
    ZSC_STATIC(j_write_value, method(zsc_Method___input_snap_to_json_parser_write_value, false));

    // 1. The arguments as given, an empty result, the buffer, no indent.
    ZSC_LINE(12);
    self(j_root) = arg(0);
    self(j_pretty) = arg(1);
    self(j_alphabetise) = arg(2);
    self(j_result) = ZSC_STR("");
    const RValue buffer = call(j_buffer_create, 1024, kBufferGrow, 1);
    self(j_buffer) = buffer;
    self(j_indent) = ZSC_STR("");

    // 2. The root; an error anywhere below frees the buffer before it goes on up.
    ZSC_LINE(20);
    const RValue root = arg(0);
    Try(
        [&] {
            if (truth(call(j_is_struct, root)) && !truth(call(j_is_method, root))) {
                callMember(ObjectValue(self_ptr), j_parse_struct, root);
            } else if (truth(call(j_is_array, root))) {
                callMember(ObjectValue(self_ptr), j_parse_array, root);
            } else {
                ZSC_LINE(27);
                call(f_show_error, ZSC_STR("Value not struct or array. Returning empty string\n "), false);
            }
        },
        [&](const RValue& caught) {
            call(j_buffer_delete, buffer);
            Throw(caught);
        });

    // 3. The text, read back once.
    ZSC_LINE(33);
    call(j_buffer_seek, buffer, kSeekStart, 0);
    self(j_result) = call(j_buffer_read, buffer, kBufferString);
    call(j_buffer_delete, buffer);
    RValue_SetUndefined(&result);
}

INPUT_METHOD(__input_snap_to_json_parser, parse_struct) {
    const RValue s = arg(0);
    const DepthGuard depth(*this);
    const RValue buffer = self(j_buffer).get();

    // 1-2. The member names, sorted byte-wise when asked.
    ZSC_LINE(40);
    const RValue names = call(j_variable_struct_get_names, s);
    const int count = Length(*this, names);
    if (truth(self(j_alphabetise))) {
        const RValue list = call(j_ds_list_create);
        for (int i = 0; i < count; ++i) call(j_ds_list_add, list, Element(*this, names, i));
        call(j_ds_list_sort, list, true);
        for (int i = 0; i < count; ++i) call(j_array_set, names, i, call(j_ds_list_find_value, list, i));
        call(j_ds_list_destroy, list);
    }

    if (truth(self(j_pretty))) {
        // 3. One member a line, methods left out.
        ZSC_LINE(52);
        if (count <= 0) {
            Write(*this, buffer, ZSC_STR("{}"));
            return;
        }
        Write(*this, buffer, ZSC_STR("{\n"));
        self(j_indent) = self(j_indent).get() + ZSC_STR("    ");
        const auto name = [&](const RValue& key) {
            ZSC_LINE(64);
            Write(*this, buffer, self(j_indent).get() + ZSC_STR("\"") + text(key) + ZSC_STR("\" : "));
        };
        const bool written = WriteMembers(*this, s, names, count, buffer, name, ZSC_STR(",\n"));
        ZSC_LINE(70);
        self(j_indent) = Outdent(*this, self(j_indent).get());
        if (written) Back(*this, buffer, 2);
        Write(*this, buffer, ZSC_STR("\n") + self(j_indent).get() + ZSC_STR("}"));
        return;
    }

    // 4. Compact.
    ZSC_LINE(77);
    Write(*this, buffer, ZSC_STR("{"));
    const auto name = [&](const RValue& key) { Write(*this, buffer, ZSC_STR("\"") + text(key) + ZSC_STR("\":")); };
    const bool written = WriteMembers(*this, s, names, count, buffer, name, ZSC_STR(","));
    if (written) Back(*this, buffer, 1);
    Write(*this, buffer, ZSC_STR("}"));
}

INPUT_METHOD(__input_snap_to_json_parser, parse_array) {
    const RValue array = arg(0);
    const DepthGuard depth(*this);
    const RValue buffer = self(j_buffer).get();
    const int count = Length(*this, array);
    ZSC_LINE(96);
    if (truth(self(j_pretty))) {
        if (count <= 0) {
            Write(*this, buffer, ZSC_STR("[]"));
            return;
        }
        Write(*this, buffer, ZSC_STR("[\n"));
        self(j_indent) = self(j_indent).get() + ZSC_STR("    ");
        for (int i = 0; i < count; ++i) {
            self(j_value) = Element(*this, array, i);
            Write(*this, buffer, self(j_indent).get());
            callMember(Self(), j_write_value);
            Write(*this, buffer, ZSC_STR(",\n"));
        }
        ZSC_LINE(110);
        self(j_indent) = Outdent(*this, self(j_indent).get());
        Back(*this, buffer, 2);
        Write(*this, buffer, ZSC_STR("\n") + self(j_indent).get() + ZSC_STR("]"));
        return;
    }
    ZSC_LINE(116);
    Write(*this, buffer, ZSC_STR("["));
    for (int i = 0; i < count; ++i) {
        self(j_value) = Element(*this, array, i);
        callMember(Self(), j_write_value);
        Write(*this, buffer, ZSC_STR(","));
    }
    if (count > 0) Back(*this, buffer, 1);
    Write(*this, buffer, ZSC_STR("]"));
}

INPUT_METHOD(__input_snap_to_json_parser, write_value) {
    const RValue value = self(j_value).get();
    const RValue buffer = self(j_buffer).get();
    ZSC_LINE(130);
    const bool isMethod = truth(call(j_is_method, value));
    if (truth(call(j_is_struct, value)) && !isMethod) {
        callMember(Self(), j_parse_struct, value);
    } else if (truth(call(j_is_array, value))) {
        callMember(Self(), j_parse_array, value);
    } else if (truth(call(f_is_string, value))) {
        // Backslash first, so the escapes added after it stay single.
        ZSC_LINE(137);
        RValue escaped = call(j_string_replace_all, value, ZSC_STR("\\"), ZSC_STR("\\\\"));
        escaped = call(j_string_replace_all, escaped, ZSC_STR("\n"), ZSC_STR("\\n"));
        escaped = call(j_string_replace_all, escaped, ZSC_STR("\r"), ZSC_STR("\\r"));
        escaped = call(j_string_replace_all, escaped, ZSC_STR("\t"), ZSC_STR("\\t"));
        escaped = call(j_string_replace_all, escaped, ZSC_STR("\""), ZSC_STR("\\\""));
        self(j_value) = escaped;
        Write(*this, buffer, ZSC_STR("\"") + escaped + ZSC_STR("\""));
    } else if (truth(call(f_is_undefined, value))) {
        Write(*this, buffer, ZSC_STR("null"));
    } else if (truth(call(f_is_bool, value))) {
        Write(*this, buffer, truth(value) ? ZSC_STR("true") : ZSC_STR("false"));
    } else if (value.Kind() == KIND_REAL) {
        // A real that is not finite goes as json_stringify writes it (its marker string), so the
        // text still parses back to the same value.
        ZSC_LINE(152);
        if (!std::isfinite(value.real)) {
            Write(*this, buffer, call(j_json_stringify, value));
        } else {
            Write(*this, buffer, NumberText(*this, value));
        }
    } else if (isMethod) {
        Write(*this, buffer, ZSC_STR("null"));
    } else {
        Write(*this, buffer, text(value));
    }
}

INPUT_SCRIPT_FILE(__input_snap_json)
