#include "host/builtin_groups.h"

#include <initializer_list>

#include "host/builtins_parameter.h"
#include "host/builtins_platform.h"
#include "render/builtins_3d.h"
#include "render/vertex_format.h"
#include "runtime/console.h"
#include "runtime/internal_ops.h"
#include "stdlib/builtins_debug.h"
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
        {"Math..", {}},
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
             DebugBuiltins_Register,
             Platform_Register,
         }},
        {"Time..",
         {
             TimeSource_Register,
         }},
        {"DS..", {}},
        {"Sound..", {}},
        {"Physics..", {}},
        {"Gamepad..", {}},
        {"Buffers..", {}},
        {"Networking..", {}},
        {"Shaders..",
         {
             VertexFormat_Register,
         }},
        // The operating-system group ends with the internal functions, registered once.
        {"Vantry..",
         {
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
