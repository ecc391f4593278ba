// The controller data of the gamepad layer: the CSV reader, the controller-type and blacklist
// tables, the SDL2 mapping database, and the records of the built-ins their files call.
#pragma once

#include "runtime/zsc.h"

#define INPUT_CONTROLLER_DB_BUILTINS(X)                                                                      \
    X(buffer_create) X(buffer_write) X(buffer_peek) X(buffer_poke) X(buffer_read) X(buffer_seek)             \
    X(buffer_delete) X(buffer_load) X(buffer_get_size) X(buffer_resize) X(string_byte_length) X(string_byte_at) \
    X(string_length) X(string_split) X(string_trim) X(string) X(file_exists) X(environment_get_variable)        \
    X(get_timer) X(is_string)

namespace input::db {
#define INPUT_DB_DECLARE_BUILTIN(name) ZSC_DECLARE_FUNCTION(c_##name);
INPUT_CONTROLLER_DB_BUILTINS(INPUT_DB_DECLARE_BUILTIN)
#undef INPUT_DB_DECLARE_BUILTIN

// Buffer kinds and value types of the buffer built-ins.
constexpr int kBufferFixed = 0;
constexpr int kBufferU8 = 1;
constexpr int kBufferString = 11;
constexpr int kBufferText = 13;
constexpr int kSeekStart = 0;

// The whole text of a file of the program folder, or false when the file cannot be loaded. An
// empty file is the empty text.
RValue LoadFileText(const zsc::Frame& f, const RValue& path);

// The mapping builder's stages after its default cases, each run on the gamepad struct: the fixed
// mappings of particular devices (true when one applied), the SDL2 definition's mapping, and the
// touchpad and guide supplements.
bool MappingOverrides(const zsc::Frame& f, const RValue& gamepad);
void MappingFromDefinition(const zsc::Frame& f, const RValue& gamepad, const RValue& global);
void MappingSupplements(const zsc::Frame& f, const RValue& gamepad);

}  // namespace input::db

ZSC_DECLARE_SCRIPT(__input_csv_to_array);
ZSC_DECLARE_SCRIPT(__input_load_type_csv);
ZSC_DECLARE_SCRIPT(__input_load_blacklist_csv);
ZSC_DECLARE_SCRIPT(__input_load_sdl2_from_file);
ZSC_DECLARE_SCRIPT(__input_load_sdl2_from_buffer_legacy);
ZSC_DECLARE_SCRIPT(__input_load_sdl2_from_string_internal);
ZSC_DECLARE_SCRIPT(__input_load_sdl2_from_string);
ZSC_DECLARE_SCRIPT(__input_load_sdl2_environment);
