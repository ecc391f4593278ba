// The records of the members, built-ins and built-in variables that input_player_vars.h declares.
#include "input/input_player_vars.h"

namespace input {
#define INPUT_DEFINE_BUILTIN(name) ZSC_DEFINE_FUNCTION(f_##name, #name);
INPUT_PLAYER_BUILTINS(INPUT_DEFINE_BUILTIN)
#undef INPUT_DEFINE_BUILTIN
#define INPUT_DEFINE_MEMBER(name) ZSC_DEFINE_VARIABLE(v##name, #name);
INPUT_PLAYER_MEMBERS(INPUT_DEFINE_MEMBER)
#undef INPUT_DEFINE_MEMBER
#define INPUT_DEFINE_BUILTIN_VARIABLE(name) ZSC_DEFINE_VARIABLE(v_##name, #name);
INPUT_PLAYER_BUILTIN_VARIABLES(INPUT_DEFINE_BUILTIN_VARIABLE)
#undef INPUT_DEFINE_BUILTIN_VARIABLE
}  // namespace input
