#include "assets/asset_lookup.h"

#include "assets/sprite.h"
#include "render/background.h"
#include "render/font.h"
#include "render/graphics.h"
#include "render/shader.h"
#include "runtime/array.h"
#include "runtime/console.h"
#include "runtime/convert.h"
#include "runtime/function_table.h"
#include "runtime/value.h"

namespace {

constexpr int32_t kTypeCount = 14;

AssetFinders s_finders[kTypeCount] = {
    {},                                                   // objects (world)
    {Sprite_Find, Sprite_Exists, Sprite_GetName},         // sprites
    {},                                                   // sounds (audio)
    {},                                                   // rooms (world)
    {Background_Find, Background_Exists, Background_GetName},  // backgrounds and tile sets
    {},                                                   // paths (world)
    {},                                                   // scripts (world)
    {Font_FindByName, Font_Exists, Font_GetName},         // fonts
    {},                                                   // timelines (world)
    {},                                                   // tile sets: the background table
    {Shader_FindByName, Shader_Exists, Shader_GetName},   // shaders
    {},                                                   // sequences
    {},                                                   // curves
    {},                                                   // particle systems
};

int32_t Find(int32_t type, const char* name) {
    const AssetFinders& f = s_finders[type];
    return f.find ? f.find(name) : -1;
}

}  // namespace

void Asset_SetFinders(AssetType type, const AssetFinders& finders) {
    if (type == ASSET_TILESET) type = ASSET_BACKGROUND;
    if (type >= 0 && type < kTypeCount) s_finders[type] = finders;
}
const AssetFinders& Asset_GetFinders(AssetType type) {
    static const AssetFinders kNone;
    if (type == ASSET_TILESET) type = ASSET_BACKGROUND;
    return type >= 0 && type < kTypeCount ? s_finders[type] : kNone;
}

int32_t Asset_FindByName(const char* name, int32_t* type) {
    if (!name) return -1;
    static const int32_t kOrder[] = {ASSET_OBJECT,   ASSET_SPRITE, ASSET_SOUND,  ASSET_BACKGROUND, ASSET_PATH,
                                     ASSET_FONT,     ASSET_TIMELINE, ASSET_SCRIPT, ASSET_ROOM,     ASSET_SHADER,
                                     ASSET_SEQUENCE, ASSET_ANIMCURVE, ASSET_PARTICLESYSTEM};
    for (int32_t t : kOrder) {
        int32_t index = Find(t, name);
        if (index < 0) continue;
        if (t == ASSET_BACKGROUND && g_NewFormatGame) t = ASSET_TILESET;
        if (type) *type = t;
        return index;
    }
    return -1;
}

const char* Asset_GetName(int32_t index, int32_t type) {
    if (static_cast<uint32_t>(type) > ASSET_ANIMCURVE) return nullptr;
    if (type == ASSET_TILESET) type = ASSET_BACKGROUND;
    const AssetFinders& f = s_finders[type];
    if (!f.exists || !f.name || !f.exists(index)) return nullptr;
    return f.name(index);
}

bool Arg_GetStringList(RValue* args, int n, const char* builtin, std::vector<const char*>* out) {
    out->clear();
    RValue& value = args[n];
    switch (value.Kind()) {
        case KIND_ARRAY: {
            RefDynamicArrayOfRValue* array = value.arr;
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
    int32_t type = -1;
    Asset_FindByName(Arg_GetString(a, 0), &type);
    r = static_cast<double>(type);
}

void AssetQueryBuiltins_Register() {
    Function_Add("asset_get_index", F_AssetGetIndex, 1);
    Function_Add("asset_get_type", F_AssetGetType, 1);
}
