#include "host/builtin_groups.h"

#include <initializer_list>

#include "data/builtins_ds.h"
#include "devices/builtins_gamepad.h"
#include "host/builtins_parameter.h"
#include "host/builtins_platform.h"
#include "host/header_chunk.h"
#include "render/builtins_3d.h"
#include "render/vertex_format.h"
#include "runtime/console.h"
#include "runtime/internal_ops.h"
#include "stdlib/builtins_array.h"
#include "stdlib/builtins_debug.h"
#include "stdlib/builtins_digest.h"
#include "stdlib/builtins_math.h"
#include "stdlib/builtins_event.h"
#include "stdlib/builtins_gif.h"
#include "stdlib/builtins_method.h"
#include "stdlib/builtins_string.h"
#include "stdlib/builtins_type.h"
#include "stdlib/date.h"
#include "stdlib/builtins_variable.h"
#include "world/builtins_game.h"
#include "world/builtins_time.h"

namespace {

using Registrar = void (*)();

struct Group {
    const char* label;
    std::initializer_list<Registrar> registrars;
};

}  // namespace

// Built-in groups in their fixed order, each label on the start-up console before its group.
// Within a group the registrars run in the order listed: that order decides the functions'
// indices. Groups whose module does not exist yet have no registrar; their labels are still
// written so the log keeps its shape.
void InitZSCFunctions() {
    static const Group kGroups[] = {
        // The high-score table is loaded by the data module.
        {"HighScore..", {}},
        {"Game..",
         {
             Game_Register,
         }},
        // Type tests, math, strings, arrays, methods.
        {"Math..",
         {
             TypeBuiltins_Register,
             MathBuiltins_Register,
             RandomBuiltins_Register,
             StringBuiltins_Register,
             ArrayBuiltins_Register,
             ArrayRangeBuiltins_Register,
             MethodBuiltins_Register,
         }},
        {"Graphic..", {}},
        {"Action..", {}},
        {"File..",
         {
             ParameterBuiltins_Register,
         }},
        {"Resource..", {}},
        {"Interaction..", {}},
        {"3D..",
         {
             Matrix_Register,
             Lights_Register,
         }},
        {"Particle..", {}},
        {"Misc..",
         {
             EventBuiltins_Register,
             DebugBuiltins_Register,
             DateBuiltins_Register,
             Platform_Register,
             [] { if (g_GameHeader.majorVersion >= 2) GifBuiltins_Register(); },
             VariableBuiltins_Register,
         }},
        {"Time..",
         {
             TimeSource_Register,
         }},
        {"DS..",
         {
             DsBuiltins_Register,
         }},
        {"Sound..", {}},
        {"Physics..", {}},
        {"Gamepad..",
         {
             Gamepad_RegisterBuiltins,
         }},
        {"Buffers..", {}},
        {"Networking..", {}},
        {"Shaders..",
         {
             VertexFormat_Register,
         }},
        // The operating-system group ends with the internal functions, registered once.
        {"Vantry..",
         {
             DigestBuiltins_Register,
             JS_RegisterInternalFunctions,
         }},
        {"Multiplayer..", {}},
    };
    for (const Group& group : kGroups) {
        g_StartupConsole->Output("%s", group.label);
        for (Registrar registrar : group.registrars) registrar();
    }
    g_StartupConsole->Output("Fini\n");
}
