// Tilemap elements, the tile-data bits and the immediate tile drawing. Cells are stored exactly
// as scripts give them; the masks filter only the index checks and the drawing.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "render/background.h"
#include "render/draw_state.h"
#include "render/tile_draw.h"
#include "runtime/console.h"
#include "runtime/convert.h"
#include "runtime/error.h"
#include "runtime/function_table.h"
#include "runtime/text.h"
#include "world/builtins_layer.h"
#include "world/instance.h"
#include "world/layer_instances.h"
#include "world/room.h"
#include "world/room_list.h"

namespace {

void Console(const char* text) {
    if (g_DebugConsole) g_DebugConsole->Output("%s", text);
}

// Arg_GetInt32 with the common case (a real within 32 bits, truncated) inline: the cell
// built-ins run once per cell in scripts' loops.
inline int32_t IntArg(RValue* args, int n) {
    const RValue& v = args[n];
    if (v.Kind() == KIND_REAL && v.real > -2147483648.0 && v.real < 2147483648.0) return static_cast<int32_t>(v.real);
    return Arg_GetInt32(args, n);
}

TilemapElement* Tilemap(RValue* args) {
    const int32_t id = IntArg(args, 0);
    RoomLayerState* state =
        g_LayerTargetRoom == -1 ? (g_CurrentRoom ? &g_CurrentRoom->layers : nullptr) : LayerArgs_Target();
    // The one-entry cache first: scripts address one tilemap many times in a row.
    LayerElement* e = state && state->elementCache && state->elementCache->id == id ? state->elementCache
                                                                                     : Layer_FindElementById(state, id);
    return e && e->kind == ELEM_TILEMAP ? static_cast<TilemapElement*>(e) : nullptr;
}

uint32_t MaskedIndex(const TilemapElement* t, uint32_t value) {
    return value & t->mask & g_GlobalTileMask & TILE_INDEX_MASK;
}

// ---- Creating, finding, destroying --------------------------------------------------------------------

void F_LayerTilemapCreate(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    result = -1.0;
    if (!LayerArgs_Count(argc, 6, "layer_tilemap_create")) return;
    RoomLayerState* state = LayerArgs_Target();
    RoomLayer* layer = LayerArgs_Layer(state, args, 0);
    if (!layer) {
        Runtime_ReportError("layer_tilemap_create() - could not find specified layer in current room\n");
        return;
    }
    const int32_t width = Arg_GetInt32(args, 4), height = Arg_GetInt32(args, 5);
    // The size is checked in 64 bits before anything is made.
    const uint64_t cells = width < 0 || height < 0 ? 0 : static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
    uint32_t* block = nullptr;
    if (width < 0 || height < 0 || (cells > 0 && !(block = Tilemap_AllocateCells(cells)))) {
        Runtime_ReportError("layer_tilemap_create() - invalid tilemap size %d x %d", width, height);
        return;
    }
    auto* t = static_cast<TilemapElement*>(LayerPool_TakeElement(ELEM_TILEMAP));
    t->tileset = Arg_GetInt32(args, 3);
    t->x = Arg_GetFloat(args, 1);
    t->y = Arg_GetFloat(args, 2);
    t->width = width;
    t->height = height;
    t->cells = block;
    t->cellsOwned = block != nullptr;
    result = static_cast<double>(Layer_AddElement(state, layer, t, state == Layer_CurrentState()));
}

void F_LayerTilemapDestroy(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    result = -1.0;
    if (!LayerArgs_Count(argc, 1, "layer_tilemap_destroy")) return;
    Layer_DestroyElement(LayerArgs_Target(), Arg_GetInt32(args, 0), true, false);
}

void F_LayerTilemapExists(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    result = 0.0;
    if (!LayerArgs_Count(argc, 2, "layer_tilemap_exists")) return;
    RoomLayer* layer = LayerArgs_Layer(LayerArgs_Target(), args, 0);
    if (!layer) {
        Console("layer_tilemap_exists() - specified tilemap not found\n");
        return;
    }
    const int32_t id = Arg_GetInt32(args, 1);
    for (LayerElement* e = layer->head; e; e = e->next)
        if (e->id == id) {
            result = e->kind == ELEM_TILEMAP ? 1.0 : 0.0;
            return;
        }
}

void F_LayerTilemapGetId(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    result = -1.0;
    if (!LayerArgs_Count(argc, 1, "layer_tilemap_get_id")) return;
    RoomLayer* layer = LayerArgs_Layer(LayerArgs_Target(), args, 0);
    if (!layer) {
        Console("layer_tilemap_get_id() - specified tilemap not found\n");
        return;
    }
    if (!layer->name) return;
    for (LayerElement* e = layer->head; e; e = e->next)
        if (e->name && Text_EqualsNoCase(e->name, layer->name)) {
            if (e->kind == ELEM_TILEMAP) result = static_cast<double>(e->id);
            return;
        }
}

// ---- Settings ---------------------------------------------------------------------------------------

#define TM_SETTER(Fn, name, statement)                                          \
    void Fn(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) { \
        result = -1.0;                                                          \
        if (!LayerArgs_Count(argc, 2, name)) return;                            \
        if (TilemapElement* t = Tilemap(args)) statement;                       \
    }
TM_SETTER(F_TilemapTileset, "tilemap_tileset", t->tileset = Arg_GetInt32(args, 1))
TM_SETTER(F_TilemapX, "tilemap_x", t->x = Arg_GetFloat(args, 1))
TM_SETTER(F_TilemapY, "tilemap_y", t->y = Arg_GetFloat(args, 1))
TM_SETTER(F_TilemapSetWidth, "tilemap_set_width", TilemapElement::Resize(t, Arg_GetInt32(args, 1), t->height))
TM_SETTER(F_TilemapSetHeight, "tilemap_set_height", TilemapElement::Resize(t, t->width, Arg_GetInt32(args, 1)))
#undef TM_SETTER

#define TM_GETTER(Fn, name, value)                                              \
    void Fn(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) { \
        result = -1.0;                                                          \
        if (!LayerArgs_Count(argc, 1, name)) return;                            \
        if (TilemapElement* t = Tilemap(args)) result = static_cast<double>(value); \
    }
TM_GETTER(F_TilemapGetTileset, "tilemap_get_tileset", t->tileset)
TM_GETTER(F_TilemapGetX, "tilemap_get_x", t->x)
TM_GETTER(F_TilemapGetY, "tilemap_get_y", t->y)
TM_GETTER(F_TilemapGetWidth, "tilemap_get_width", t->width)
TM_GETTER(F_TilemapGetHeight, "tilemap_get_height", t->height)
#undef TM_GETTER

void TileSize(RValue& result, int argc, RValue* args, const char* name, bool width) {
    result = -1.0;
    if (!LayerArgs_Count(argc, 1, name)) return;
    TilemapElement* t = Tilemap(args);
    if (!t) return;
    const CBackground* b = Background_Get(t->tileset);
    if (!b) {
        Runtime_ReportError("%s() - could not find tileset for this map", name);
        return;
    }
    result = static_cast<double>(width ? b->tileWidth : b->tileHeight);
}
void F_TilemapGetTileWidth(RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    TileSize(r, argc, args, "tilemap_get_tile_width", true);
}
void F_TilemapGetTileHeight(RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    TileSize(r, argc, args, "tilemap_get_tile_height", false);
}

void F_TilemapGetFrame(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    result = -1.0;
    if (!LayerArgs_Count(argc, 1, "tilemap_get_frame")) return;
    TilemapElement* t = Tilemap(args);
    if (!t) {
        Console("tilemap_get_frame() - couldn't find specified tilemap\n");
        return;
    }
    result = static_cast<double>(t->frame);
}

void F_TilemapSetMask(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    result = -1.0;
    if (!LayerArgs_Count(argc, 2, "tilemap_set_mask")) return;
    TilemapElement* t = Tilemap(args);
    if (!t) {
        Console("tilemap_set_mask() - couldn't find specified tilemap\n");
        return;
    }
    t->mask = Arg_GetUInt32(args, 1);
}

void F_TilemapGetMask(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    result = -1.0;
    if (!LayerArgs_Count(argc, 1, "tilemap_get_mask")) return;
    TilemapElement* t = Tilemap(args);
    if (!t) {
        Console("tilemap_get_mask() - couldn't find specified tilemap\n");
        return;
    }
    result = static_cast<double>(t->mask);
}

void F_TilemapSetGlobalMask(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    result = -1.0;
    if (!LayerArgs_Count(argc, 1, "tilemap_set_global_mask")) return;
    g_GlobalTileMask = Arg_GetUInt32(args, 0);
}

void F_TilemapGetGlobalMask(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue*) {
    result = static_cast<double>(g_GlobalTileMask);
}

// ---- Cells ------------------------------------------------------------------------------------------

void F_TilemapGet(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    result = -1.0;
    if (!LayerArgs_Count(argc, 3, "tilemap_get")) return;
    TilemapElement* t = Tilemap(args);
    if (!t) {
        Console("tilemap_get() - couldn't find specified tilemap\n");
        return;
    }
    if (!t->cells) {
        Runtime_ReportError("tilemap_get() - tilemap element corrupted");
        return;
    }
    const int32_t x = IntArg(args, 1), y = IntArg(args, 2);
    if (x < 0 || x >= t->width || y < 0 || y >= t->height) return;
    result = static_cast<double>(t->cells[static_cast<int64_t>(y) * t->width + x]);
}

void F_TilemapSet(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    result = false;
    if (argc != 4) {
        Runtime_ReportError("tilemap_set() - wrong number of arguments\n");
        return;
    }
    TilemapElement* t = Tilemap(args);
    if (!t) {
        Console("tilemap_set() - couldn't find specified tilemap\n");
        return;
    }
    if (!t->cells) {
        Console("tilemap_set() - tilemap is 0 by 0, not setting anything\n");
        return;
    }
    const uint32_t value = static_cast<uint32_t>(IntArg(args, 1));
    const int32_t x = IntArg(args, 2), y = IntArg(args, 3);
    if (x < 0 || x >= t->width || y < 0 || y >= t->height) return;
    if (const CBackground* b = Background_Get(t->tileset))
        if (MaskedIndex(t, value) >= static_cast<uint32_t>(std::max(b->tileCount, 0))) {
            Console("tilemap_set() - tile index outside tile set size\n");
            return;
        }
    t->cells[static_cast<int64_t>(y) * t->width + x] = value;
    result = true;
}

// The cell under a room point: false (with the error raised) when a check fails; *inside false
// when the point lies outside the tilemap.
bool CellAtPixel(const char* name, RValue* args, TilemapElement** out, const CBackground** tileSet, int32_t* column,
                 int32_t* row, bool* inside) {
    *inside = false;
    RoomLayer* layer = nullptr;
    LayerElement* e = Layer_FindElementById(LayerArgs_Target(), Arg_GetInt32(args, 0), &layer);
    if (!e || e->kind != ELEM_TILEMAP || !layer) {
        if (g_DebugConsole) g_DebugConsole->Output("%s() - couldn't find specified tilemap\n", name);
        return false;
    }
    auto* t = static_cast<TilemapElement*>(e);
    const bool setter = std::strcmp(name, "tilemap_set_at_pixel") == 0;
    if (!t->cells) {
        Runtime_ReportError(setter ? "%s() - tilemap element corrupted\n" : "%s() - tilemap element corrupted", name);
        return false;
    }
    const CBackground* b = Background_Get(t->tileset);
    if (!b) {
        Runtime_ReportError(setter ? "%s() - could not find tileset for this map\n"
                                   : "%s() - could not find tileset for this map",
                            name);
        return false;
    }
    const float ox = t->x + layer->x, oy = t->y + layer->y;
    const float dx = Arg_GetFloat(args, setter ? 2 : 1) - ox;
    const float dy = Arg_GetFloat(args, setter ? 3 : 2) - oy;
    const int32_t tw = b->tileWidth, th = b->tileHeight;
    *out = t;
    *tileSet = b;
    if (tw <= 0 || th <= 0) return true;
    if (dx < 0.0f || dx >= static_cast<float>(tw * t->width) || dy < 0.0f || dy >= static_cast<float>(th * t->height))
        return true;
    *column = static_cast<int32_t>(std::floor(dx * (1.0f / static_cast<float>(tw))));
    *row = static_cast<int32_t>(std::floor(dy * (1.0f / static_cast<float>(th))));
    *inside = true;
    return true;
}

void F_TilemapGetAtPixel(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    result = -1.0;
    if (!LayerArgs_Count(argc, 3, "tilemap_get_at_pixel")) return;
    TilemapElement* t = nullptr;
    const CBackground* b = nullptr;
    int32_t column = 0, row = 0;
    bool inside = false;
    if (!CellAtPixel("tilemap_get_at_pixel", args, &t, &b, &column, &row, &inside) || !inside) return;
    column = std::clamp(column, 0, t->width - 1);
    row = std::clamp(row, 0, t->height - 1);
    result = static_cast<double>(t->cells[static_cast<int64_t>(row) * t->width + column]);
}

void F_TilemapSetAtPixel(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    result = false;
    if (!LayerArgs_Count(argc, 4, "tilemap_set_at_pixel")) return;
    TilemapElement* t = nullptr;
    const CBackground* b = nullptr;
    int32_t column = 0, row = 0;
    bool inside = false;
    if (!CellAtPixel("tilemap_set_at_pixel", args, &t, &b, &column, &row, &inside) || !inside) return;
    const uint32_t value = static_cast<uint32_t>(Arg_GetInt32(args, 1));
    if (MaskedIndex(t, value) >= static_cast<uint32_t>(std::max(b->tileCount, 0))) {
        Console("tilemap_set_at_pixel() - tile index outside tile set count\n");
        return;
    }
    column = std::clamp(column, 0, t->width - 1);
    row = std::clamp(row, 0, t->height - 1);
    t->cells[static_cast<int64_t>(row) * t->width + column] = value;
    result = true;
}

void CellQuery(RValue& result, int argc, RValue* args, const char* name, bool wantColumn) {
    result = -1.0;
    if (!LayerArgs_Count(argc, 3, name)) return;
    TilemapElement* t = nullptr;
    const CBackground* b = nullptr;
    int32_t column = 0, row = 0;
    bool inside = false;
    if (!CellAtPixel(name, args, &t, &b, &column, &row, &inside) || !inside) return;
    result = static_cast<double>(wantColumn ? column : row);
}
void F_TilemapGetCellXAtPixel(RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    CellQuery(r, argc, args, "tilemap_get_cell_x_at_pixel", true);
}
void F_TilemapGetCellYAtPixel(RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    CellQuery(r, argc, args, "tilemap_get_cell_y_at_pixel", false);
}

void F_TilemapClear(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    result = -1.0;
    if (!LayerArgs_Count(argc, 2, "tilemap_clear")) return;
    TilemapElement* t = Tilemap(args);
    if (!t || !t->layer) return;
    if (!t->cells) {
        Runtime_ReportError("tilemap_clear() - tilemap element corrupted");
        return;
    }
    const uint32_t value = static_cast<uint32_t>(Arg_GetInt32(args, 1));
    const int64_t count = static_cast<int64_t>(t->width) * t->height;
    for (int64_t i = 0; i < count; ++i) t->cells[i] = value;
}

// ---- Tile data bits ---------------------------------------------------------------------------------

bool TileArgs(int argc, int expected, const char* message) {
    if (argc == expected) return true;
    Runtime_ReportError("%s", message);
    return false;
}
uint32_t Data(RValue* args) {
    return static_cast<uint32_t>(Arg_GetInt32(args, 0));
}
void SetBits(RValue& result, uint32_t value) {
    result = static_cast<double>(static_cast<int32_t>(value));
}

void F_TileSetEmpty(RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    r = -1.0;
    if (TileArgs(argc, 1, "tile_set_empty() - wrong number of arguments")) SetBits(r, Data(args) & ~TILE_INDEX_MASK);
}
void F_TileSetIndex(RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    r = -1.0;
    if (TileArgs(argc, 2, "tile_set_index() - wrong number of arguments"))
        SetBits(r, (Data(args) & ~TILE_INDEX_MASK) | static_cast<uint32_t>(Arg_GetInt32(args, 1)));
}
void SetFlag(RValue& r, int argc, RValue* args, const char* message, uint32_t bit) {
    r = -1.0;
    if (!TileArgs(argc, 2, message)) return;
    const uint32_t value = Data(args);
    SetBits(r, Arg_GetFloat(args, 1) > 0.5f ? value | bit : value & ~bit);
}
void F_TileSetMirror(RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    SetFlag(r, argc, args, "tile_set_mirror() - wrong number of arguments", TILE_MIRROR);
}
void F_TileSetFlip(RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    SetFlag(r, argc, args, "tile_set_flip() - wrong number of arguments", TILE_FLIP);
}
void F_TileSetRotate(RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    SetFlag(r, argc, args, "tile_set_rotate() - wrong number of arguments", TILE_ROTATE);
}
void GetBits(RValue& r, int argc, RValue* args, const char* message, uint32_t mask, bool flag) {
    r = -1.0;
    if (!TileArgs(argc, 1, message)) return;
    const uint32_t bits = Data(args) & mask;
    r = flag ? (bits ? 1.0 : 0.0) : static_cast<double>(bits);
}
void F_TileGetEmpty(RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    r = -1.0;
    if (TileArgs(argc, 1, "tilemap_tile_get_empty() - wrong number of arguments"))
        r = (Data(args) & TILE_INDEX_MASK) == 0 ? 1.0 : 0.0;
}
void F_TileGetIndex(RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    GetBits(r, argc, args, "tilemap_tile_get_index() - wrong number of arguments", TILE_INDEX_MASK, false);
}
void F_TileGetMirror(RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    GetBits(r, argc, args, "tilemap_tile_get_mirror() - wrong number of arguments", TILE_MIRROR, true);
}
void F_TileGetFlip(RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    GetBits(r, argc, args, "tilemap_tile_get_flip() - wrong number of arguments", TILE_FLIP, true);
}
void F_TileGetRotate(RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    GetBits(r, argc, args, "tilemap_tile_get_rotate() - wrong number of arguments", TILE_ROTATE, true);
}

// ---- Immediate drawing -------------------------------------------------------------------------------

float DrawDepth(VXObjectBase* self) {
    if (g_LayerForceDepth) return g_LayerForcedDepth;
    const float depth = self && self->objectKind == OBJECT_KIND_INSTANCE ? static_cast<CInstance*>(self)->depth
                                                                         : GR_Draw_GetDepth();
    return ClampDepth(depth);
}

void F_DrawTilemap(RValue& result, VXObjectBase* self, VXObjectBase*, int argc, RValue* args) {
    result = -1.0;
    if (!LayerArgs_Count(argc, 3, "draw_tilemap")) return;
    TilemapElement* t = Tilemap(args);
    if (!t) {
        Console("draw_tilemap() - couldn't find specified tilemap\n");
        return;
    }
    if (!t->cells) {
        Runtime_ReportError("draw_tilemap() - tilemap element corrupted");
        return;
    }
    GR_Tilemap_Draw(Background_Get(t->tileset), t->cells, t->width, t->height, t->mask & g_GlobalTileMask, t->frame,
                    Arg_GetFloat(args, 1), Arg_GetFloat(args, 2), DrawDepth(self));
}

void F_DrawTile(RValue& result, VXObjectBase* self, VXObjectBase*, int argc, RValue* args) {
    result = -1.0;
    if (!LayerArgs_Count(argc, 5, "draw_tile")) return;
    const CBackground* b = Background_Get(Arg_GetInt32(args, 0));
    if (!b) {
        Console("draw_tile() - couldn't find specified tilemap\n");
        return;
    }
    const uint32_t data = static_cast<uint32_t>(Arg_GetInt32(args, 1));
    if ((data & TILE_INDEX_MASK) >= static_cast<uint32_t>(std::max(b->tileCount, 0))) {
        Console("draw_tile() - tile index outside tile set count\n");
        return;
    }
    GR_Tile_Draw(b, data, Arg_GetInt32(args, 2), Arg_GetFloat(args, 3), Arg_GetFloat(args, 4), DrawDepth(self));
}

const BuiltinDef kTilemapBuiltins[] = {
    {"layer_tilemap_get_id", F_LayerTilemapGetId, 1},
    {"layer_tilemap_exists", F_LayerTilemapExists, 2},
    {"layer_tilemap_create", F_LayerTilemapCreate, 6},
    {"layer_tilemap_destroy", F_LayerTilemapDestroy, 1},
    {"tilemap_tileset", F_TilemapTileset, 2},
    {"tilemap_x", F_TilemapX, 2},
    {"tilemap_y", F_TilemapY, 2},
    {"tilemap_set", F_TilemapSet, 4},
    {"tilemap_set_at_pixel", F_TilemapSetAtPixel, 4},
    {"tilemap_get_tileset", F_TilemapGetTileset, 1},
    {"tilemap_get_tile_width", F_TilemapGetTileWidth, 1},
    {"tilemap_get_tile_height", F_TilemapGetTileHeight, 1},
    {"tilemap_get_width", F_TilemapGetWidth, 1},
    {"tilemap_get_height", F_TilemapGetHeight, 1},
    {"tilemap_set_width", F_TilemapSetWidth, 1},
    {"tilemap_set_height", F_TilemapSetHeight, 1},
    {"tilemap_get_x", F_TilemapGetX, 1},
    {"tilemap_get_y", F_TilemapGetY, 1},
    {"tilemap_get", F_TilemapGet, 3},
    {"tilemap_get_at_pixel", F_TilemapGetAtPixel, 3},
    {"tilemap_get_cell_x_at_pixel", F_TilemapGetCellXAtPixel, 3},
    {"tilemap_get_cell_y_at_pixel", F_TilemapGetCellYAtPixel, 3},
    {"tilemap_clear", F_TilemapClear, 2},
    {"tilemap_set_global_mask", F_TilemapSetGlobalMask, 1},
    {"tilemap_get_global_mask", F_TilemapGetGlobalMask, 0},
    {"tilemap_set_mask", F_TilemapSetMask, 2},
    {"tilemap_get_mask", F_TilemapGetMask, 1},
    {"tilemap_get_frame", F_TilemapGetFrame, 1},
    {"tile_set_empty", F_TileSetEmpty, 1},
    {"tile_set_index", F_TileSetIndex, 2},
    {"tile_set_flip", F_TileSetFlip, 2},
    {"tile_set_mirror", F_TileSetMirror, 2},
    {"tile_set_rotate", F_TileSetRotate, 2},
    {"tile_get_empty", F_TileGetEmpty, 1},
    {"tile_get_index", F_TileGetIndex, 1},
    {"tile_get_flip", F_TileGetFlip, 1},
    {"tile_get_mirror", F_TileGetMirror, 1},
    {"tile_get_rotate", F_TileGetRotate, 1},
};

const BuiltinDef kTileDrawBuiltins[] = {
    {"draw_tilemap", F_DrawTilemap, 3},
    {"draw_tile", F_DrawTile, 5},
};

}  // namespace

void LayerBuiltins_RegisterTilemaps() {
    Function_AddGroup(kTilemapBuiltins, static_cast<int32_t>(sizeof(kTilemapBuiltins) / sizeof(kTilemapBuiltins[0])));
}

void LayerBuiltins_RegisterTileDrawing() {
    Function_AddGroup(kTileDrawBuiltins, static_cast<int32_t>(sizeof(kTileDrawBuiltins) / sizeof(kTileDrawBuiltins[0])));
}
