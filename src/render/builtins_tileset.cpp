/*
 * Answers script queries about a tile set's texture, either as UV values or as a texture
 * reference. Both handlers resolve argument 0 through one lookup that reports a missing tile set,
 * then fall back to a default result.
 */
#include "render/builtins_tileset.h"

#include <iterator>

#include "render/background.h"
#include "render/texture_ref.h"
#include "runtime/array_routines.h"
#include "runtime/convert.h"
#include "runtime/error.h"
#include "runtime/function_table.h"
#include "runtime/value.h"

namespace {

// The tile set of argument 0, or null after reporting it missing.
const CBackground* TilesetArgument(int argc, RValue* args) {
    // With no argument the id becomes -1 and goes through the same existence test as any other.
    const int32_t id = argc > 0 ? Arg_GetInt32(args, 0) : -1;
    const CBackground* b = Background_Exists(id) ? Background_Get(id) : nullptr;
    if (!b) Runtime_ReportError("Trying to get texture from non-existing background.");
    return b;
}

// After a failed lookup the script still gets eight elements, the preset 0, 0, 1, 1 twice.
void F_TilesetGetUvs(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    double uv[8] = {0, 0, 1, 1, 0, 0, 1, 1};
    if (const CBackground* b = TilesetArgument(argc, args)) TextureRef_UVs(b->entry, uv);
    Array_CreateFromReals(&result, 8, uv);
}

void F_TilesetGetTexture(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    result = -1.0;
    if (!TilesetArgument(argc, args)) return;
    TextureRef_Make(&result, TEXREF_TILESET, Arg_GetInt32(args, 0), 0);
}

const BuiltinDef kTilesetQueryBuiltins[] = {
    {"tileset_get_uvs", F_TilesetGetUvs, 1},
    {"tileset_get_texture", F_TilesetGetTexture, 1},
};

}  // namespace

void TilesetQueryBuiltins_Register() {
    Function_AddGroup(kTilesetQueryBuiltins, static_cast<int32_t>(std::size(kTilesetQueryBuiltins)));
}
