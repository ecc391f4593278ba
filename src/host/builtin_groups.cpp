/*
 * Fills the built-in function table at start-up by walking a static table of labelled groups and
 * calling each group's registrars in turn. Position matters: a function's index follows from what
 * was registered before it, so moving, adding or skipping a registrar renumbers what comes later.
 * Several registrars are chosen or fed by the game header, the new-format switch and the runner
 * switches, so those must hold their final values before the walk starts. The Interaction group
 * also has to precede the Vantry group, because OSBuiltins_Register looks up the virtual key
 * functions by name to give them second names.
 */
#include "host/builtin_groups.h"

#include <initializer_list>

#include "anim/builtins_skeleton.h"
#include "anim/builtins_layer_sequence.h"
#include "anim/builtins_sequence.h"
#include "fx/effects_manager.h"
#include "assets/asset_lookup.h"
#include "fx/builtins_particles.h"
#include "assets/builtins_texture_group.h"
#include "assets/sprite_font.h"
#include "assets/tags.h"
#include "audio/builtins_audio.h"
#include "data/builtins_buffer.h"
#include "data/buffer_async.h"
#include "data/builtins_file.h"
#include "data/builtins_ds.h"
#include "data/json.h"
#include "devices/builtins_interaction.h"
#include "devices/high_score.h"
#include "devices/input_recorder.h"
#include "devices/virtual_keys.h"
#include "devices/builtins_gamepad.h"
#include "host/builtins_misc_host.h"
#include "host/builtins_os.h"
#include "host/builtins_parameter.h"
#include "host/builtins_platform.h"
#include "host/builtins_window.h"
#include "host/command_line.h"
#include "host/game_save.h"
#include "host/header_chunk.h"
#include "host/wallpaper.h"
#include "net/network.h"
#include "render/buffer_surface.h"
#include "render/builtins_3d.h"
#include "render/builtins_graphics.h"
#include "render/builtins_text.h"
#include "render/builtins_tileset.h"
#include "render/graphics.h"
#include "render/shader.h"
#include "render/vertex_buffer.h"
#include "render/vertex_format.h"
#include "runtime/console.h"
#include "runtime/internal_ops.h"
#include "stdlib/builtins_array.h"
#include "stdlib/builtins_debug.h"
#include "stdlib/builtins_digest.h"
#include "stdlib/builtins_event.h"
#include "stdlib/builtins_gif.h"
#include "stdlib/builtins_math.h"
#include "stdlib/builtins_method.h"
#include "stdlib/builtins_misc.h"
#include "stdlib/builtins_string.h"
#include "stdlib/builtins_type.h"
#include "stdlib/builtins_variable.h"
#include "stdlib/date.h"
#include "video/builtins_video.h"
#include "world/builtins_collision.h"
#include "world/builtins_draw_sprite.h"
#include "world/builtins_game.h"
#include "world/builtins_layer.h"
#include "world/builtins_resource.h"
#include "world/builtins_sprite_resource.h"
#include "world/motion_planning.h"
#include "host/rollback_session.h"
#include "world/path.h"
#include "world/builtins_time.h"
#include "physics/physics_world.h"

namespace {

using Registrar = void (*)();

// One console label with the registrars run under it. The table built from these is static, so the
// arrays behind the initializer lists live as long as the table does.
struct Group {
    const char* label;
    // Plain function pointers, so a lambda listed here may not capture; it reads globals when it
    // is called, not when the table is built.
    std::initializer_list<Registrar> registrars;
};

}  // namespace

// The "Misc.." group in its fixed order: events, external calls, window, debug output, debug
// events, the call stack, GIF, alarms, variables, the collector, clipboard, dates, speed, extensions.
void MiscGroup_Register() {
    // Both tests are read once, before anything registers. A header with major version 1 leaves
    // out GIF and the collector; 2 and above has both.
    const bool version2OrLater = g_GameHeader.majorVersion >= 2;
    const bool platformService = Header_PlatformService();
    EventBuiltins_Register();
    // With the platform service on, the external_* functions are absent from the table altogether,
    // so everything after them takes an earlier index than it would otherwise.
    if (!platformService) HostMiscBuiltins_RegisterExternal();
    Platform_RegisterWindow();
    DebugBuiltins_RegisterOutput();
    HostMiscBuiltins_RegisterDebugEvent();
    MiscBuiltins_RegisterCallstack();
    if (version2OrLater) GifBuiltins_Register();
    DebugBuiltins_RegisterAlarms();
    VariableBuiltins_Register();
    // Shares the version test with GIF above yet stays a separate step, since alarms and variables
    // come between the two.
    if (version2OrLater) MiscBuiltins_RegisterCollector();
    Platform_RegisterClipboard();
    DateBuiltins_Register();
    MiscBuiltins_RegisterSpeed();
    HostMiscBuiltins_RegisterExtension();
}

// Built-in groups in their fixed order, each label on the start-up console before its group.
// Within a group the registrars run in the order listed: that order decides the functions'
// indices. A group with nothing to register (Action) has no registrar; its label is still
// written so the log keeps its shape.
void InitZSCFunctions() {
    static const Group kGroups[] = {
        {"HighScore..",
         {
             [] {
                 // The table is emptied before the load; in the other order the loaded scores
                 // would be cleared again.
                 HighScore_Clear();
                 HighScore_Load();
             },
         }},
        {"Game..",
         {
             Game_Register,
             GameSave_Register,
             GameCollision_Register,
             Path_RegisterMotion,
             MotionPlanning_Register,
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
        {"Graphic..",
         {
             DrawStateBuiltins_Register,
             PrimitiveBuiltins_Register,
             SpriteDraw_RegisterBuiltins,
             SkeletonBuiltins_Register,
             SurfaceDrawBuiltins_Register,
             TextBuiltins_Register,
             WindowBuiltins_Register,
             SurfaceBuiltins_Register,
             FontQueryBuiltins_Register,
             SpriteQueryBuiltins_Register,
             TilesetQueryBuiltins_Register,
             LayerBuiltins_RegisterTileDrawing,
         }},
        {"Action..", {}},
        {"File..",
         {
             FileBuiltins_Register,
             JsonBuiltins_Register,
             ParameterBuiltins_Register,
         }},
        {"Resource..",
         {
             SpriteResource_Register,
             [] {
                 // Tested when the registrar runs; in an older-format game the speed functions are
                 // skipped and nine-slice follows directly.
                 if (g_NewFormatGame) SpriteResource_RegisterSpeed();
             },
             SpriteResource_RegisterNineSlice,
             [] {
                 if (g_NewFormatGame) TextureGroupBuiltins_Register();
             },
             ResourceFontQuery_Register,
             FontAddBuiltins_Register,
             ResourceWorld_Register,
             AssetQueryBuiltins_Register,
             [] {
                 // One test covers both calls, so sequences and layer effects are present or
                 // absent together.
                 if (!g_NewFormatGame) return;
                 SequenceResource_Register();
                 LayerFxBuiltins_Register();
             },
             TagBuiltins_Register,
         }},
        {"Interaction..",
         {
             [] { Interaction_Register(g_GameHeader.version2, g_GameHeader.displayName); },
             VirtualKey_Register,
             InputRecorder_Register,
         }},
        {"3D..",
         {
             GpuState_Register,
             Matrix_Register,
             Lights_Register,
         }},
        {"Particle..", {ParticleBuiltins_Register}},
        {"Misc..", {MiscGroup_Register}},
        {"Time..",
         {
             TimeSource_Register,
         }},
        {"DS..",
         {
             DsBuiltins_Register,
         }},
        {"Sound..", {Function_Sound_Init}},
        {"Physics..", {Physics_RegisterBuiltins}},
        {"Gamepad..",
         {
             Gamepad_RegisterBuiltins,
         }},
        {"Buffers..",
         {
             Buffer_RegisterBuiltins,
             BufferSurface_RegisterBuiltins,
             BufferAsync_RegisterBuiltins,
             VertexBuffer_Register,
         }},
        {"Networking..",
         {
             [] {
                 // The debug switch is set before Network_Init, so it is already in force while
                 // the network starts.
                 Network_SetDebug(g_RunnerSwitches.networkDebug);
                 Network_Init();
             },
         }},
        {"Shaders..",
         {
             Shader_Register,
             VertexFormat_Register,
         }},
        // The operating-system group ends with the internal functions, registered once.
        {"Vantry..",
         {
             OSBuiltins_Register,
             DigestBuiltins_Register,
             VideoBuiltins_Register,
             PlaceholderBuiltins_Register,
             JS_RegisterInternalFunctions,
             Layer_RegisterBuiltins,
             LayerSequence_RegisterBuiltins,
             ResourceTileset_Register,
         }},
        {"Multiplayer..", {RollbackBuiltins_Register, WallpaperBuiltins_Register}},
    };
    // A group with an empty list, such as Action, passes through the inner loop without a call.
    // Each label is written before its registrars run, so if start-up stops part-way the last
    // label names the group it was in.
    for (const Group& group : kGroups) {
        // The label goes through a %s format, so a percent sign in one would print as it is.
        // Labels hold no newline, and Fini supplies one.
        g_StartupConsole->Output("%s", group.label);
        for (Registrar registrar : group.registrars) registrar();
    }
    g_StartupConsole->Output("Fini\n");
}
