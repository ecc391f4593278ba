/*
 * Maps asset names to indices and back across all asset types. Find and NameOf send each type
 * either to the module that owns its table or, through Table, to a plain name table.
 * Asset_FindByName tries the types in a fixed order and is what both script built-ins rest on.
 * Modules that own the remaining types fill their tables through Asset_Names, so a name can be
 * found only after its module has entered it.
 */
#include "assets/asset_lookup.h"

#include "assets/sprite.h"
#include "audio/audio_core.h"
#include "render/background.h"
#include "render/font.h"
#include "render/graphics.h"
#include "render/shader.h"
#include "runtime/array.h"
#include "runtime/console.h"
#include "runtime/convert.h"
#include "runtime/function_table.h"
#include "runtime/script.h"
#include "runtime/services.h"
#include "runtime/value.h"

namespace {

// One more than the highest AssetType value, 13, since the types index s_names directly.
constexpr int32_t kTypeCount = 14;

// The names of the kinds whose tables live above this module, kept by their modules.
AssetNameTable s_names[kTypeCount];

// Objects, rooms and timelines keep their names in the runtime's tables, which its error texts read.
AssetNameTable& Table(int32_t type) {
    // The default case indexes without a range check, so callers must pass a type from 0 to 13.
    switch (type) {
        case ASSET_OBJECT: return g_ObjectNames;
        case ASSET_ROOM: return g_RoomNames;
        case ASSET_TIMELINE: return g_TimelineNames;
        default: return s_names[type];
    }
}

// Tile sets share the background table.
int32_t Find(int32_t type, const char* name) {
    switch (type) {
        case ASSET_SPRITE: return Sprite_Find(name);
        case ASSET_SOUND: return Audio_FindAsset(name);
        case ASSET_BACKGROUND:
        case ASSET_TILESET: return Background_Find(name);
        case ASSET_SCRIPT: return Script_FindIdByName(name);
        case ASSET_FONT: return Font_FindByName(name);
        case ASSET_SHADER: return Shader_FindByName(name);
        default: break;
    }
    return Table(type).Find(name);
}

// The name of an existing asset, else null.
const char* NameOf(int32_t type, int32_t index) {
    switch (type) {
        // Existence is tested before the name is asked for, so a missing index gives null. Sounds
        // have no such test here and rely on what the audio lookup returns.
        case ASSET_SPRITE: return Sprite_Exists(index) ? Sprite_GetName(index) : nullptr;
        case ASSET_SOUND: return Audio_GetAssetName(index);
        case ASSET_BACKGROUND:
        case ASSET_TILESET: return Background_Exists(index) ? Background_GetName(index) : nullptr;
        case ASSET_SCRIPT: return Script_IsValidIndex(index) ? Script_GetName(index) : nullptr;
        case ASSET_FONT: return Font_Exists(index) ? Font_GetName(index) : nullptr;
        case ASSET_SHADER: return Shader_Exists(index) ? Shader_GetName(index) : nullptr;
        default: break;
    }
    const AssetNameTable& names = Table(type);
    if (!names.Has(index)) return nullptr;
    // An object without a name goes by the object table's word for none.
    const char* name = names.Name(index);
    // Only an existing object gets the substitute text; other types return their null name as it
    // is.
    return name || type != ASSET_OBJECT ? name : "<undefined>";
}

}  // namespace

AssetNameTable& Asset_Names(AssetType type) {
    static AssetNameTable unused;
    // The unsigned cast covers negative types too: -1 becomes a huge number and lands on the
    // unused table.
    return static_cast<uint32_t>(type) < static_cast<uint32_t>(kTypeCount) ? Table(type) : unused;
}

int32_t Asset_FindByName(const char* name, int32_t* type) {
    if (!name) return -1;
    // The order decides when two assets share a name: a sprite is found before a script. Tile sets
    // are absent because the background entry searches their table.
    static const int32_t kOrder[] = {ASSET_OBJECT,   ASSET_SPRITE, ASSET_SOUND,  ASSET_BACKGROUND, ASSET_PATH,
                                     ASSET_FONT,     ASSET_TIMELINE, ASSET_SCRIPT, ASSET_ROOM,     ASSET_SHADER,
                                     ASSET_SEQUENCE, ASSET_ANIMCURVE, ASSET_PARTICLESYSTEM};
    for (int32_t t : kOrder) {
        int32_t index = Find(t, name);
        if (index < 0) continue;
        // The shared table does not say which of the two it holds, so the game's format decides:
        // newer games report 9, older ones 4.
        if (t == ASSET_BACKGROUND && g_NewFormatGame) t = ASSET_TILESET;
        if (type) *type = t;
        return index;
    }
    return -1;
}

const char* Asset_GetName(int32_t index, int32_t type) {
    // The unsigned comparison rejects negative types as well as 13, so a particle system can be
    // found by name but gets no name back here.
    if (static_cast<uint32_t>(type) > ASSET_ANIMCURVE) return nullptr;
    return NameOf(type, index);
}

bool Arg_GetStringList(RValue* args, int n, const char* builtin, std::vector<const char*>* out) {
    out->clear();
    RValue& value = args[n];
    switch (value.Kind()) {
        case KIND_ARRAY: {
            RefDynamicArrayOfRValue* array = value.arr;
            // An empty array may lack element storage and still succeeds with an empty list; a
            // length without storage is refused.
            if (!array || (!array->elements && array->length != 0)) {
                g_DebugConsole->Output("%s: array parameter %d invalid\n", builtin, n + 1);
                return false;
            }
            for (int32_t i = 0; i < array->length; ++i)
                if (array->elements[i].Kind() == KIND_STRING) out->push_back(Arg_GetString(array->elements, i));
            return true;
        }
        case KIND_STRING:
            out->push_back(Arg_GetString(args, n));
            return true;
        default:
            g_DebugConsole->Output("%s: parameter %d should be string or array of strings\n", builtin, n + 1);
            return false;
    }
}

void F_AssetGetIndex(RValue& r, VXObjectBase*, VXObjectBase*, int, RValue* a) {
    r = static_cast<double>(Asset_FindByName(Arg_GetString(a, 0), nullptr));
}
void F_AssetGetType(RValue& r, VXObjectBase*, VXObjectBase*, int, RValue* a) {
    // Stays -1 for an unknown name, because Asset_FindByName leaves the type untouched when
    // nothing matches.
    int32_t type = -1;
    Asset_FindByName(Arg_GetString(a, 0), &type);
    r = static_cast<double>(type);
}

void AssetQueryBuiltins_Register() {
    Function_Add("asset_get_index", F_AssetGetIndex, 1);
    Function_Add("asset_get_type", F_AssetGetType, 1);
}
