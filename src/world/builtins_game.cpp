// The instance-lifecycle, room and game built-ins of the game group. Room and game requests
// only set the pending room code; the frame loop acts on it after the frame.
#include "world/builtins_game.h"

#include <cstring>
#include <iterator>

#include "runtime/console.h"
#include "runtime/convert.h"
#include "runtime/error.h"
#include "runtime/function_table.h"
#include "runtime/scheduler_resolution.h"
#include "runtime/services.h"
#include "runtime/timing.h"
#include "world/commands.h"
#include "world/instance.h"
#include "world/room.h"
#include "world/room_list.h"
#include "world/selectors.h"

namespace {

// Turns script calls into engine commands for instances, rooms and the game's end. Handlers
// convert their arguments through Int32Arg, FloatArg or the Arg_ functions, pass them to a
// Command_, Instance_ or similar function, and where there is an answer store it in result.
// Game_Register hands the table that pairs script names with handlers to the function table. The
// two _Direct functions at the end skip that table and take an array of argument pointers, but
// finish in the same calls as their table counterparts. The handlers share the current room, its
// index and the exit code as global state.
int32_t Int32Arg(RValue* args, int argc, int n) { return Arg_GetInt32(Arg_OrUndefined(args, argc, n), 0); }
// Arg_OrUndefined already returns a pointer to argument n, so the trailing 0 is an index relative
// to that pointer, not a default value.
float FloatArg(RValue* args, int argc, int n) { return Arg_GetFloat(Arg_OrUndefined(args, argc, n), 0); }

// The optional fifth argument of the create built-ins: a struct, or null with an error.
bool InitialVariables(int argc, RValue* args, VXObjectBase** out) {
    *out = nullptr;
    // Index 4 exists only from argc 5 upwards. With four arguments this returns true and leaves
    // *out null, so "no variables" is a success and not an error.
    if (argc <= 4) return true;
    VXObjectBase* object = args[4].AsObject();
    // AsObject may give null for a value that holds no object, so that is tested before objectKind
    // is read. Objects of another kind, such as instances or arrays, are refused as well.
    if (!object || object->objectKind != OBJECT_KIND_STRUCT) {
        Runtime_ReportError("argument 5 needs to be a struct");
        return false;
    }
    *out = object;
    return true;
}

// ---- Instances -----------------------------------------------------------------------------------

void F_InstanceCreateDepth(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    const float x = FloatArg(args, argc, 0);
    const float y = FloatArg(args, argc, 1);
    const int32_t depth = Int32Arg(args, argc, 2);
    const int32_t object = Int32Arg(args, argc, 3);
    VXObjectBase* variables = nullptr;
    // A bad fifth argument ends the call before anything is created, and result is left as the
    // caller set it.
    if (!InitialVariables(argc, args, &variables)) return;
    CInstance* instance = Command_InstanceCreateDepth(object, x, y, depth, nullptr, variables);
    // A failed creation still yields an instance reference, here with id -1, while the layer
    // variant uses SELECTOR_NOONE. Scripts that test the result see a different value for each
    // built-in.
    Value_SetInstanceRef(result, instance ? instance->id : -1);
}

void F_InstanceCreateLayer(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    const float x = FloatArg(args, argc, 0);
    const float y = FloatArg(args, argc, 1);
    // The layer stays an unconverted value because its kind decides the lookup: a string is taken
    // as a layer name, anything else is converted to a layer id.
    RValue* layer = Arg_OrUndefined(args, argc, 2);
    const int32_t object = Int32Arg(args, argc, 3);
    VXObjectBase* variables = nullptr;
    if (!InitialVariables(argc, args, &variables)) return;
    CInstance* instance =
        layer->Kind() == KIND_STRING
            ? Command_InstanceCreateLayerByName(object, x, y, Arg_GetString(layer, 0), nullptr, variables)
            : Command_InstanceCreateLayer(object, x, y, Arg_GetInt32(layer, 0), nullptr, variables);
    Value_SetInstanceRef(result, instance ? instance->id : SELECTOR_NOONE);
}

void F_InstanceChange(RValue&, VXObjectBase* self, VXObjectBase*, int argc, RValue* args) {
    const int32_t object = Int32Arg(args, argc, 0);
    const bool performEvents = Arg_GetBool(Arg_OrUndefined(args, argc, 1), 0);
    // No rollback session exists yet, so managed objects are never locked here.
    Command_InstanceChange(self, object, performEvents);
}

void F_InstanceDestroy(RValue&, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args) {
    // Without arguments the target is the calling instance itself, and the destroy step is
    // requested unless a second argument turns it off. So instance_destroy() and
    // instance_destroy(id) both pass runDestroy as true.
    const int32_t target = argc >= 1 ? Arg_GetInt32(args, 0) : SELECTOR_SELF;
    const bool runDestroy = argc >= 2 ? Arg_GetBool(args, 1) : true;
    Instance_Destroy(self, other, target, runDestroy, false);
}

void F_InstanceDeactivateAll(RValue&, VXObjectBase* self, VXObjectBase*, int argc, RValue* args) {
    Instance_DeactivateAll(self, Arg_GetBool(Arg_OrUndefined(args, argc, 0), 0));
}

void F_InstanceDeactivateObject(RValue&, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args) {
    Instance_DeactivateObject(self, other, Int32Arg(args, argc, 0));
}

void F_InstanceActivateAll(RValue&, VXObjectBase*, VXObjectBase*, int, RValue*) { Instance_ActivateAll(); }

void F_InstanceActivateObject(RValue&, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args) {
    // Shares its path with the direct entry point, so a change to activation by object applies to
    // table calls and direct calls alike.
    InstanceActivateObject_Direct(self, other, Int32Arg(args, argc, 0));
}

void F_InstanceCopy(RValue& result, VXObjectBase* self, VXObjectBase*, int argc, RValue* args) {
    const bool performEvent = Arg_GetBool(Arg_OrUndefined(args, argc, 0), 0);
    // Set before the checks, so having no current room, a self that is not an instance, or a
    // failed copy all leave -1. Only a finished copy replaces it with an instance reference.
    result = -1.0;
    if (!g_CurrentRoom) return;
    CInstance* source = InstanceIterator::AsInstance(self);
    if (!source) {
        Runtime_ReportError("current self is not an instance");
        return;
    }
    if (CInstance* copy = Command_InstanceCopy(source, performEvent)) Value_SetInstanceRef(result, copy->id);
}

// The id of the n-th entry of the current room's active list, dead ones counted, as a real.
void F_InstanceIdGet(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    const int32_t n = Int32Arg(args, argc, 0);
    // A plain number is stored, not an instance reference, and it stays SELECTOR_NOONE when no
    // room is current or n is out of range.
    result = static_cast<double>(SELECTOR_NOONE);
    if (!g_CurrentRoom || n < 0 || n >= g_CurrentRoom->active.Count()) return;
    CInstance* instance = g_CurrentRoom->active.Head();
    // Follows n links from the head, so the cost grows with n. In a list of three, n = 2 takes two
    // steps and reaches the third entry, while n = 3 was already turned away by the count. The
    // test on instance ends the walk if the chain is shorter than the count.
    for (int32_t i = 0; i < n && instance; ++i) instance = instance->roomNext;
    if (instance) result = static_cast<double>(instance->id);
}

void F_InstanceDeactivateRegion(RValue&, VXObjectBase* self, VXObjectBase*, int argc, RValue* args) {
    // Four floats come first, then two flags. The calling self goes along too, which the
    // activating counterpart below does not need; that one also takes a single flag.
    Instance_DeactivateRegion(self, FloatArg(args, argc, 0), FloatArg(args, argc, 1), FloatArg(args, argc, 2),
                              FloatArg(args, argc, 3), Arg_GetBool(Arg_OrUndefined(args, argc, 4), 0),
                              Arg_GetBool(Arg_OrUndefined(args, argc, 5), 0));
}

void F_InstanceActivateRegion(RValue&, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    Instance_ActivateRegion(FloatArg(args, argc, 0), FloatArg(args, argc, 1), FloatArg(args, argc, 2),
                            FloatArg(args, argc, 3), Arg_GetBool(Arg_OrUndefined(args, argc, 4), 0));
}

// ---- Rooms ---------------------------------------------------------------------------------------

void F_RoomGoto(RValue&, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    Command_RoomGoto(Int32Arg(args, argc, 0));
}
void F_RoomGotoNext(RValue&, VXObjectBase*, VXObjectBase*, int, RValue*) { Command_RoomGotoNext(); }
void F_RoomGotoPrevious(RValue&, VXObjectBase*, VXObjectBase*, int, RValue*) { Command_RoomGotoPrevious(); }
// A restart is an ordinary room change whose target is the current room's own index.
void F_RoomRestart(RValue&, VXObjectBase*, VXObjectBase*, int, RValue*) { Command_RoomGoto(g_CurrentRoomIndex); }

void F_RoomNext(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    const int32_t room = Int32Arg(args, argc, 0);
    // The last room has no successor, so it is excluded before RoomOrder_Next is asked. With the
    // room order 4, 2, 7, room_next(2) gives 7 and room_next(7) gives -1; a room that does not
    // exist gives -1 too.
    const bool hasNext = Room_Exists(room) && room != RoomOrder_Last();
    result = static_cast<double>(hasNext ? RoomOrder_Next(room) : -1);
}

void F_RoomPrevious(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    const int32_t room = Int32Arg(args, argc, 0);
    const bool hasPrevious = Room_Exists(room) && room != RoomOrder_First();
    result = static_cast<double>(hasPrevious ? RoomOrder_Previous(room) : -1);
}

// ---- Game ----------------------------------------------------------------------------------------

void GameEnd(int argc, RValue* first) {
    // Without an argument the exit code keeps its earlier value. The code is stored before the
    // check below, so a call made while game-end scripts run can still replace the one given by
    // the outer call.
    if (argc >= 1) g_ExitCode = Arg_GetInt32(first, 0);
    // A game_end from a game-end script only sets the exit code: the outer call ends the game.
    if (GameEnd_ScriptsRunning()) return;
    Command_GameEnd();
    if (g_ReleaseConsole) g_ReleaseConsole->Output("###game_end###%d\n", g_ExitCode);
}

void F_GameEnd(RValue&, VXObjectBase*, VXObjectBase*, int argc, RValue* args) { GameEnd(argc, args); }
void F_GameRestart(RValue&, VXObjectBase*, VXObjectBase*, int, RValue*) { Command_GameRestart(); }

void F_Sleep(RValue&, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    // The value is widened to 64 bits before it is multiplied: 50 becomes 50000, and 3000000
    // becomes 3000000000, which would overflow 32-bit arithmetic.
    Timing_Sleep(static_cast<int64_t>(Int32Arg(args, argc, 0)) * 1000, false);
}

// The runner's own scheduler setting, the one the entry sets at start: values of 0 or less only
// release the period in force.
void F_SchedulerResolutionSet(RValue&, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    SetSchedulerResolution(Int32Arg(args, argc, 0));
}
void F_SchedulerResolutionGet(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue*) {
    result = static_cast<double>(GetSchedulerResolution());
}

// Registered but inert.
void F_ReturnMinusOne_Stub(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue*) { result = -1.0; }

// Each row holds the script name, the handler and an argument count. instance_destroy and game_end
// carry -1, and their handlers pick defaults from argc. The two transition names share one handler
// that answers -1 whatever it is given.
const BuiltinDef kGameBuiltins[] = {
    {"instance_create_depth", F_InstanceCreateDepth, 4},
    {"instance_create_layer", F_InstanceCreateLayer, 4},
    {"instance_change", F_InstanceChange, 2},
    {"instance_destroy", F_InstanceDestroy, -1},
    {"instance_deactivate_all", F_InstanceDeactivateAll, 1},
    {"instance_deactivate_object", F_InstanceDeactivateObject, 1},
    {"instance_activate_all", F_InstanceActivateAll, 0},
    {"instance_activate_object", F_InstanceActivateObject, 1},
    {"instance_copy", F_InstanceCopy, 1},
    {"instance_id_get", F_InstanceIdGet, 1},
    {"instance_deactivate_region", F_InstanceDeactivateRegion, 6},
    {"instance_activate_region", F_InstanceActivateRegion, 5},
    {"room_goto", F_RoomGoto, 1},
    {"room_goto_next", F_RoomGotoNext, 0},
    {"room_goto_previous", F_RoomGotoPrevious, 0},
    {"room_restart", F_RoomRestart, 0},
    {"room_next", F_RoomNext, 1},
    {"room_previous", F_RoomPrevious, 1},
    {"game_end", F_GameEnd, -1},
    {"game_restart", F_GameRestart, 0},
    {"sleep", F_Sleep, 1},
    {"scheduler_resolution_set", F_SchedulerResolutionSet, 1},
    {"scheduler_resolution_get", F_SchedulerResolutionGet, 0},
    {"transition_define", F_ReturnMinusOne_Stub, 2},
    {"transition_exists", F_ReturnMinusOne_Stub, 1},
};

}  // namespace

// The row count is taken from the array itself, so a new built-in needs only a new row.
void Game_Register() { Function_AddGroup(kGameBuiltins, static_cast<int32_t>(std::size(kGameBuiltins))); }

void InstanceDestroy_Direct(VXObjectBase* self, VXObjectBase* other, int argc, RValue** args) {
    // Here args is an array of pointers, so each argument is read at index 0 of its own pointer,
    // where the table version indexes one contiguous array. The defaults match F_InstanceDestroy:
    // target self, runDestroy true.
    const int32_t target = argc >= 1 && args ? Arg_GetInt32(args[0], 0) : SELECTOR_SELF;
    const bool runDestroy = argc >= 2 && args ? Arg_GetBool(args[1], 0) : true;
    Instance_Destroy(self, other, target, runDestroy, false);
}

// Unwraps the first pointer, because GameEnd expects the address of the value itself and reads it
// at index 0.
void GameEnd_Direct(int argc, RValue** args) { GameEnd(argc, argc >= 1 && args ? args[0] : nullptr); }
