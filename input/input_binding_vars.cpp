// The records of the members and built-ins that input_binding_vars.h declares.
#include "input/input_binding_vars.h"

namespace input {
#define INPUT_DEFINE_BUILTIN(name) ZSC_DEFINE_FUNCTION(f_##name, #name);
INPUT_BINDING_BUILTINS(INPUT_DEFINE_BUILTIN)
#undef INPUT_DEFINE_BUILTIN
#define INPUT_DEFINE_MEMBER(name) ZSC_DEFINE_VARIABLE(v##name, #name);
INPUT_BINDING_MEMBERS(INPUT_DEFINE_MEMBER)
#undef INPUT_DEFINE_MEMBER
}  // namespace input
