#include "host/builtin_groups.h"

#include <initializer_list>

#include "host/builtins_parameter.h"
#include "host/builtins_platform.h"
#include "runtime/console.h"
#include "runtime/internal_ops.h"
#include "stdlib/builtins_debug.h"
#include "stdlib/builtins_misc.h"
#include "host/command_line.h"
#include "host/header_chunk.h"
#include "world/builtins_game.h"
#include "world/builtins_time.h"

namespace {

using Registrar = void (*)();

struct Group {
    const char* label;
    std::initializer_list<Registrar> registrars;
};

}  // namespace

// The "Misc.." group in its fixed order. The places marked below belong to built-ins that other
// modules add: their registrars go there, in that order.
void MiscGroup_Register() {
    const bool version2OrLater = g_GameHeader.majorVersion >= 2;
    const bool platformService = g_RunnerSwitches.steam;
    // event_inherited, event_perform, event_perform_async, event_user, event_perform_object.
    if (!platformService) MiscBuiltins_RegisterExternal();
    Platform_RegisterWindow();
    DebugBuiltins_RegisterOutput();
    MiscBuiltins_RegisterDebugEvent();
    MiscBuiltins_RegisterCallstack();
    if (version2OrLater) {
        // gif_add_surface, gif_save, gif_save_buffer, gif_open.
    }
    DebugBuiltins_RegisterAlarms();
    // The variable, struct and static built-ins.
    if (version2OrLater) MiscBuiltins_RegisterCollector();
    Platform_RegisterClipboard();
    // The 43 date built-ins (date_current_datetime ...).
    MiscBuiltins_RegisterSpeed();
    MiscBuiltins_RegisterExtension();
}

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
        {"3D..", {}},
        {"Particle..", {}},
        {"Misc..", {MiscGroup_Register}},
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
        {"Shaders..", {}},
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
