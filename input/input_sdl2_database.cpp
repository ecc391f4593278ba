// The library's SDL2 controller database: mapping lines (GUID, name, mapping fields, platform
// field) from the database file and from the environment, filed by GUID and by vendor-and-product
// key or description key for the gamepads' lookup.
#include "input/global_fields.h"
#include "input/input_controller_db.h"
#include "input/input_gamepad.h"
#include "input/input_lib.h"

using namespace zsc;
using namespace input;
using namespace input::pad;
using namespace input::db;

namespace {

// The platform code a field names (compared after folding to lower case), or -1.
int PlatformOf(const Frame& f, const RValue& field) {
    static const struct {
        const char* text;
        int code;
    } kPlatforms[] = {
        {"platform:windows", 0}, {"platform:mac", 1},   {"platform:macos", 1},   {"platform:macosx", 1},
        {"platform:mac os", 1},  {"platform:mac os x", 1}, {"platform:linux", 6}, {"platform:android", 4},
        {"platform:ios", 3},
    };
    const RValue lowered = f.call(b_string_lower, text(field));
    for (const auto& p : kPlatforms)
        if (lowered == str(p.text)) return p.code;
    return -1;
}

// Appends an entry to the array a key holds in an index, making the array on first use.
void AppendUnder(const Frame& f, const RValue& index, const RValue& key, const RValue& entry) {
    const RValue list = MemberOf(f, index, key);
    if (truth(f.call(b_is_array, list)))
        f.call(b_array_push, list, entry);
    else
        f.call(b_variable_struct_set, index, key, NewArray({entry}));
}

// Parses database text into the global state's database, after the opening trace line.
void ParseDatabase(const Frame& f, const RValue& global, const RValue& databaseText) {
    const RValue start = f.call(c_get_timer);
    const RValue database = f.on(global, m___sdl2_database).get();
    const RValue byGuid = f.on(database, m_by_guid).get();
    const RValue byVendorProduct = f.on(database, m_by_vendor_product).get();
    const RValue byDescription = f.on(database, m_by_description).get();
    const RValue os = f.global(v_os_type).get();
    const RValue lines = f.call(c_string_split, text(databaseText), ZSC_STR("\n"), true);
    int definitions = 0, active = 0;
    const int lineCount = LengthOf(f, lines);
    for (int i = 0; i < lineCount; ++i) {
        const RValue line = f.call(c_string_trim, ElementOf(f, lines, i));
        if (line == ZSC_STR("") || f.call(c_string_byte_at, line, 1) == RValue(35)) continue;
        ++definitions;
        const RValue entry = f.call(c_string_split, line, ZSC_STR(","), true);
        const int fields = LengthOf(f, entry);
        if (fields == 0) {
            // Only commas: no GUID to file it under.
            f.script(zsc_Script___input_trace, ZSC_STR("Warning! Platform not found for "), entry);
            continue;
        }
        const RValue guid = ElementOf(f, entry, 0);
        const RValue parsed = f.script(zsc_Script___input_gamepad_guid_parse, guid, false, true);
        const RValue key = text(f.on(parsed, m_vendor).get()) + text(f.on(parsed, m_product).get());
        const RValue description = text(f.on(parsed, m_description).get());
        // The rightmost platform field decides.
        int platform = -1;
        for (int p = fields - 1; p >= 0 && platform < 0; --p) platform = PlatformOf(f, ElementOf(f, entry, p));
        if (platform < 0) {
            f.script(zsc_Script___input_trace, ZSC_STR("Warning! Platform not found for "), entry);
        } else if (os != RValue(platform)) {
            continue;
        }
        ++active;
        if (description != ZSC_STR("")) {
            AppendUnder(f, byDescription, description, entry);
        } else if (key != ZSC_STR("")) {
            AppendUnder(f, byVendorProduct, key, entry);
        }
        const RValue old = MemberOf(f, byGuid, guid);
        if (truth(f.call(b_variable_struct_exists, byGuid, guid)))
            f.script(zsc_Script___input_trace, ZSC_STR("Warning! Overwriting GUID \""), guid, ZSC_STR("\" with "), entry,
                     ZSC_STR(" (old="), old, ZSC_STR(")"));
        f.call(b_variable_struct_set, byGuid, guid, entry);
    }
    f.script(zsc_Script___input_trace, definitions, ZSC_STR(" controller definitions found, of which "), active,
             ZSC_STR(" are active for this platform"));
    f.script(zsc_Script___input_trace, ZSC_STR("Loaded in "), RValue(real(f.call(c_get_timer) - start) / 1000),
             ZSC_STR("ms"));
}

}  // namespace

// function __input_load_sdl2_from_file(_path): false when the file cannot be loaded.
INPUT_FUNCTION(__input_load_sdl2_from_file) {
    ZSC_STATIC(m___global, script(zsc_Script___input_global));
    const RValue& path = arg(0);
    ZSC_LINE(20);
    script(zsc_Script___input_trace, ZSC_STR("Loading SDL2 database from \""), path, ZSC_STR("\""));
    const RValue buffer = call(c_buffer_load, path);
    if (!(buffer >= RValue(0))) {
        ZSC_LINE(24);
        call(f_show_message, ZSC_STR("Could not load external SDL2 database \"") + call(c_string, path) + ZSC_STR("\""));
        result = false;
        return;
    }
    const RValue size = call(c_buffer_get_size, buffer);
    if (truth(on(statics(m___global).get(), v__use_legacy_strings))) {
        ZSC_LINE(31);
        call(c_buffer_resize, buffer, size + RValue(1));
        result = script(zsc_Script___input_load_sdl2_from_buffer_legacy, buffer);
        call(c_buffer_delete, buffer);
        return;
    }
    ZSC_LINE(36);
    // A UTF-8 byte-order mark is skipped.
    if (size >= RValue(4) && call(c_buffer_peek, buffer, 0, kBufferU8) == RValue(0xEF) &&
        call(c_buffer_peek, buffer, 1, kBufferU8) == RValue(0xBB) &&
        call(c_buffer_peek, buffer, 2, kBufferU8) == RValue(0xBF))
        call(c_buffer_seek, buffer, kSeekStart, 3);
    // Reading text from an empty buffer would be a read outside it: an empty file is empty text.
    RValue content = ZSC_STR("");
    if (size > RValue(0)) content = call(c_buffer_read, buffer, kBufferText);
    call(c_buffer_delete, buffer);
    result = script(zsc_Script___input_load_sdl2_from_string_internal, content);
}

// function __input_load_sdl2_from_buffer_legacy(_buffer): the text of a buffer that ends in a
// zero byte, from its read position, parsed as above.
INPUT_FUNCTION(__input_load_sdl2_from_buffer_legacy) {
    ZSC_STATIC(m___global, script(zsc_Script___input_global));
    const RValue& buffer = arg(0);
    ZSC_LINE(10);
    script(zsc_Script___input_trace, ZSC_STR("Unpacking SDL2 buffer..."));
    RValue content = ZSC_STR("");
    if (call(c_buffer_get_size, buffer) > RValue(1)) content = call(c_buffer_read, buffer, kBufferString);
    ParseDatabase(*this, statics(m___global).get(), content);
    result = true;
}

// function __input_load_sdl2_from_string_internal(_string)
INPUT_FUNCTION(__input_load_sdl2_from_string_internal) {
    ZSC_STATIC(m___global, script(zsc_Script___input_global));
    ZSC_LINE(3);
    script(zsc_Script___input_trace, ZSC_STR("Unpacking SDL2 string..."));
    ParseDatabase(*this, statics(m___global).get(), arg(0));
    result = true;
}

// function __input_load_sdl2_from_string(_string)
INPUT_FUNCTION(__input_load_sdl2_from_string) {
    ZSC_LINE(50);
    script(zsc_Script___input_trace, ZSC_STR("Loading SDL2 database from string \""), arg(0), ZSC_STR("\""));
    result = script(zsc_Script___input_load_sdl2_from_string_internal, arg(0));
}

// The mapping text of the environment, added after the database file's. A failure to parse it is
// shown once; start-up goes on with what was read.
INPUT_FUNCTION(__input_load_sdl2_environment) {
    ZSC_LINE(60);
    const RValue value = call(c_environment_get_variable, ZSC_STR("SDL_GAMECONTROLLERCONFIG"));
    if (value == ZSC_STR("")) return;
    script(zsc_Script___input_trace, ZSC_STR("External SDL2 string found"));
    ZSC_LINE(64);
    Try([&] { callGlobal(g___input_load_sdl2_from_string, value); },
        [&](const RValue&) {
            ZSC_LINE(67);
            script(zsc_Script___input_trace_loud,
                   ZSC_STR("Error!\n\n%SDL_GAMECONTROLLERCONFIG% could not be parsed.\nYou may see unexpected "
                           "behaviour when using gamepads.\n\nTo remove this error, clear "
                           "%SDL_GAMECONTROLLERCONFIG%\n\nRozoz " INPUT_VERSION "   " INPUT_CREDIT " " INPUT_DATE));
        });
}

INPUT_SCRIPT_FILE(__input_sdl2_database)
