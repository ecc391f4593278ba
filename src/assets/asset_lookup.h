// Finding any asset by name, and an asset's name from its index and type. The tables of sprites,
// sounds, backgrounds and tile sets, scripts, fonts and shaders are asked directly; the modules
// above this one (objects, rooms, paths and timelines; sequences and curves; particle systems)
// keep their kinds' names in this module's name tables.
#pragma once

#include <cstdint>
#include <vector>

#include "runtime/asset_names.h"

struct RValue;

enum AssetType : int32_t {
    ASSET_OBJECT = 0,
    ASSET_SPRITE = 1,
    ASSET_SOUND = 2,
    ASSET_ROOM = 3,
    ASSET_BACKGROUND = 4,
    ASSET_PATH = 5,
    ASSET_SCRIPT = 6,
    ASSET_FONT = 7,
    ASSET_TIMELINE = 8,
    ASSET_TILESET = 9,
    ASSET_SHADER = 10,
    ASSET_SEQUENCE = 11,
    ASSET_ANIMCURVE = 12,
    ASSET_PARTICLESYSTEM = 13,
};

// The name table of one of those upper kinds, written only by the module that owns the kind (for
// the other types, a table nothing reads).
AssetNameTable& Asset_Names(AssetType type);

// The index of the first table (objects, sprites, sounds, tile sets, paths, fonts, timelines,
// scripts, rooms, shaders, sequences, curves, particle systems) that knows the exact name; its
// type through `type`. -1 (type untouched) when none does.
int32_t Asset_FindByName(const char* name, int32_t* type);
// The asset's name, or null for a type outside 0..12 or a missing asset.
const char* Asset_GetName(int32_t index, int32_t type);

// The texts of a string argument, or of the string items of an array argument (other items
// skipped). False, with a console line naming the built-in, for anything else.
bool Arg_GetStringList(RValue* args, int n, const char* builtin, std::vector<const char*>* out);

// asset_get_index and asset_get_type.
void AssetQueryBuiltins_Register();
