// The room-layer built-ins: layers, elements of any kind, instances on layers, background,
// sprite, tile and tilemap elements, the tile-data bits and the immediate tile drawing. They act
// on the room Layer_GetTargetRoom names.
#pragma once

#include "world/room_layers.h"

struct RValue;

// Enters every layer built-in into the function table (the operating-system group's tail).
void Layer_RegisterBuiltins();

// Shared by the built-in files: the target room's layer state (null without a room), a layer
// argument (a string names a layer ignoring case, anything else is an id), the argument-count
// check that raises "<name>() - wrong number of arguments".
RoomLayerState* LayerArgs_Target();
RoomLayer* LayerArgs_Layer(RoomLayerState* state, RValue* args, int n);
bool LayerArgs_Count(int argc, int expected, const char* name);

void LayerBuiltins_RegisterElements();  // background, sprite and tile elements
void LayerBuiltins_RegisterTilemaps();  // tilemaps, tile data, draw_tile and draw_tilemap
void LayerBuiltins_RegisterTileDrawing();  // draw_tile and draw_tilemap (the graphics group)
