// Instance commands: creating, changing, destroying, activating and deactivating instances, and
// the room-change and game-end requests. Room changes only set the pending room code
// (g_PendingRoom, runtime/services.h); the frame loop carries them out after the frame.
#pragma once

#include <cstdint>
#include <vector>

struct CInstance;
struct VXObjectBase;

// Instance flag: the Create event has run.
constexpr uint32_t IFLAG_CREATED = 0x4;

// transition_kind: reset by every room change request. (game_end's exit code is g_ExitCode.)
extern int32_t g_TransitionKind;

// ---- Creation ----------------------------------------------------------------------------------

// Makes an instance of the object in the current room at (x, y) with that depth, runs PreCreate,
// copies the struct's variables, runs Create, and returns it; null without a current room or
// (with a runtime error) for a missing object. `sequenceInstance` marks an instance a sequence made.
CInstance* Command_InstanceCreateDepth(int32_t objectIndex, float x, float y, int32_t depth,
                                       VXObjectBase* sequenceInstance, VXObjectBase* initialVariables);
// The same on a layer of the current room, taking its depth; a missing layer id writes
// "Specified layer does not exist\n" to the debug console and returns null.
CInstance* Command_InstanceCreateLayer(int32_t objectIndex, float x, float y, int32_t layerId,
                                       VXObjectBase* sequenceInstance, VXObjectBase* initialVariables);
// By layer name (ignoring case); a missing name is a runtime error, null.
CInstance* Command_InstanceCreateLayerByName(int32_t objectIndex, float x, float y, const char* layerName,
                                             VXObjectBase* sequenceInstance, VXObjectBase* initialVariables);
// Copies the struct's members onto the instance; methods bound to the struct are rebound to it.
void Instance_CopyStructVariables(CInstance* instance, VXObjectBase* variables);

// instance_copy: a new instance with the next id and all of the source's state (members, alarms,
// path record), added to the current room; with performEvent its PreCreate and Create events
// run. Null without a current room or source.
CInstance* Command_InstanceCopy(CInstance* source, bool performEvent);

// ---- Change and destruction ----------------------------------------------------------------------

// instance_change: rebinds self to another object, with or without Destroy/CleanUp and
// PreCreate/Create events.
void Command_InstanceChange(VXObjectBase* self, int32_t objectIndex, bool performEvents);
// Destroy then CleanUp, then flagged dead (once per instance); it stays in its room, skipped by
// every pass and query, until the next sweep. The event that destroyed it runs to its end.
void Command_InstanceDestroy(VXObjectBase* instance);
// Every instance of the current room's active list whose mask covers (x, y) (precise test) is
// changed into the object as Command_InstanceChange does; a missing object is reported once.
void Command_PositionChange(float x, float y, int32_t objectIndex, bool performEvents);
// Command_InstanceDestroy on every instance of the current room's active list whose mask covers
// (x, y) (precise test).
void Command_PositionDestroy(float x, float y);
// instance_destroy over a selector: live instances only; with runDestroyEvent false only CleanUp.
void Instance_Destroy(VXObjectBase* self, VXObjectBase* other, int32_t selector, bool runDestroyEvent,
                      bool noDefer);

// ---- Counting and searching ----------------------------------------------------------------------

// The live instances a selector names in the current room (0 without one): -3 the active list; an
// instance id 1 or 0; an object index its instances and its descendants', counting those that an
// object change or an activation of this step brings in before the lists are updated.
uint32_t Command_InstanceNumber(int32_t selector);
// Command_InstanceNumber(selector) > 0, stopping at the first instance counted.
bool Command_InstanceExists(int32_t selector);
// The live instance of the active list (-3) or of the object's instances and its descendants'
// nearest to (x, y), or furthest from it; ties go to the first in list order. Null without a
// current room, for instance ids and for a missing object.
CInstance* Command_InstanceNearest(float x, float y, int32_t selector);
CInstance* Command_InstanceFurthest(float x, float y, int32_t selector);

// ---- Activation requests -------------------------------------------------------------------------
// They only flip the flags and queue the instance; the room's lists follow after the step phase.

void InstanceActivateObject_Direct(VXObjectBase* self, VXObjectBase* other, int32_t selector);
void Instance_DeactivateObject(VXObjectBase* self, VXObjectBase* other, int32_t selector);
void Instance_ActivateAll();
void Instance_DeactivateAll(VXObjectBase* self, bool notMe);
// The region is [left, left + width] x [top, top + height], edges included. Deactivates every
// live instance whose bounding box lies outside it (inside false) or meets it (inside true);
// with notMe a deactivated caller is activated again.
void Instance_DeactivateRegion(VXObjectBase* self, float left, float top, float width, float height, bool inside,
                               bool notMe);
// Activates the deactivated instances outside the region (inside false) or meeting it (inside
// true): by bounding box when the instance has a sprite or mask, else by its position.
void Instance_ActivateRegion(float left, float top, float width, float height, bool inside);
// The current room's live active instances, then (while activation changes wait) the live ones
// still held in the deactivated list.
void ActiveInstances_Get(std::vector<CInstance*>& out);
// The deactivated, not dead and not destroy-pending instances: those still on the active list
// (while activation changes wait), then those on the deactivated list.
void DeactivatedInstances_Get(std::vector<CInstance*>& out);

// ---- Room requests -------------------------------------------------------------------------------

void Command_RoomGoto(int32_t room, int32_t transitionKind = 0);
void Command_RoomGotoNext(int32_t transitionKind = 0);
void Command_RoomGotoPrevious(int32_t transitionKind = 0);
void Command_GameRestart();
// Runs the game-end scripts once (global object as self and other) and asks for the end (-100).
void Command_GameEnd();

// ---- The game-end script list ---------------------------------------------------------------------

// The code indices the game data lists to run when the game ends (a copy is kept).
void GameEnd_SetScripts(const int32_t* codeIndices, int32_t count);
// -1 once the scripts have run.
int32_t GameEnd_ScriptCount();
bool GameEnd_ScriptsRunning();

// ---- Debugger hooks (the debugger module installs them; none: never suspended, no messages) -------

struct CommandHooks {
    bool (*breakpointsSuspended)() = nullptr;
    void (*queueDebugMessage)(const char* text, int32_t type) = nullptr;
};
CommandHooks& Command_Hooks();

// What the game data's header decides for the world: whether the game is of the new format
// (major version 2 or later: its views are cameras, it runs under the game-speed setting rather
// than its rooms' speeds, its rooms' layers hold its instances, CleanUp runs at teardown, the
// debugger hears of its world), and whether the debugger is told nothing (the header's
// debug-disabled flag).
struct WorldGameFlags {
    bool newFormat = false;
    bool debuggingDisabled = false;
};
WorldGameFlags& World_GameFlags();
// New-format games whose header allows debugging send the world's messages to the debugger
// (through its hook): whether they do, and one message.
bool Command_DebuggerTakesMessages();
void Command_QueueDebugMessage(const char* text, int32_t type);
