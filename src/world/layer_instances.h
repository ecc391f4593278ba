// Instances on room layers: every live instance of a room with layers stands on one layer through
// an instance element; these keep both sides consistent (placing, binding, leaving, depth and
// activation changes), and resolve the room the layer built-ins address.
#pragma once

#include <cstdint>

#include "world/room_layers.h"

struct CInstance;
struct CRoom;

// The room index the layer built-ins address (-1: the current room).
extern int32_t g_LayerTargetRoom;
// layer_force_draw_depth's switch and depth.
extern bool g_LayerForceDepth;
extern float g_LayerForcedDepth;

// The bare instance that serves as self of layer begin and end scripts: made when a layer with
// a script is loaded, copied or given one, dropped at room end.
extern CInstance* g_LayerScriptInstance;
void Layer_EnsureScriptInstance();
void Layer_EnsureScriptInstanceFor(const RoomLayerState* state);  // when any of its layers has a script
void Layer_DropScriptInstance();

// The current room when g_LayerTargetRoom is -1 or names no room, else that stored room.
CRoom* Layer_GetTargetRoom();
// Its layer state (null without a room).
RoomLayerState* Layer_GetTargetState();
// The layer state of the running room (null without one).
RoomLayerState* Layer_CurrentState();

void Layer_PlaceInstance(CRoom* room, CInstance* instance);
void Layer_AddInstance(CRoom* room, RoomLayer* layer, CInstance* instance);
void Layer_RemoveInstance(CRoom* room, CInstance* instance);
void Layer_RemoveInstanceElement(CRoom* room, RoomLayer* layer, CInstance* instance);
int32_t Layer_GetInstanceLayerId(CRoom* room, int32_t instanceId);
void Layer_ApplyInstanceDepth(CRoom* room, CInstance* instance);
void Layer_ReorderInstanceElement(CRoom* room, CInstance* instance);

// Room start: builds every element, places the instances not yet on a layer, moves the elements
// of deactivated instances to their layers' tails.
void Layer_InstantiateRoom(CRoom* room);

// The per-step layer update of a room (only while cameras are on): layers scroll by their
// speeds; background, sprite and tilemap elements animate; a deactivated instance element ends
// its layer's walk.
void Room_UpdateLayers(CRoom* room);
// The frames of a sprite as layers animate it: 0 for no sprite, 1 for a skeleton sprite.
int32_t Sprite_GetFrameCount(int32_t sprite);
