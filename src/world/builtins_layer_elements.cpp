// Background, sprite and legacy tile elements: creating, finding, changing, reading and
// destroying them. A missing room, layer or element (or one of another kind) leaves the result
// at its starting value.
#include <cmath>

#include "assets/sprite.h"
#include "runtime/array.h"
#include "runtime/console.h"
#include "runtime/convert.h"
#include "runtime/error.h"
#include "runtime/function_table.h"
#include "runtime/text.h"
#include "world/builtins_layer.h"
#include "world/layer_instances.h"

namespace {

// The null test matters when there is no room: a null target would equal a null current state, and
// this must still answer false. The create functions pass the answer to Layer_AddElement.
bool IsCurrent(RoomLayerState* state) {
    return state && state == Layer_CurrentState();
}

// The first element of the layer named like the layer itself, when it is of the kind.
double ElementNamedLikeLayer(RoomLayer* layer, uint32_t kind) {
    // A layer without a name cannot match anything, so it gives -1 just as a missing layer does.
    if (!layer || !layer->name) return -1.0;
    // The first name match settles the answer. If that element is of another kind the result is
    // -1, even when a later element has the same name and the right kind.
    for (LayerElement* e = layer->head; e; e = e->next)
        if (e->name && Text_EqualsNoCase(e->name, layer->name)) return e->kind == kind ? e->id : -1.0;
    return -1.0;
}

// 1 when the layer's first element with that id is of the kind.
double ElementOnLayerIs(RoomLayer* layer, int32_t id, uint32_t kind) {
    // A missing layer answers 0, so the exists built-ins need no null check of their own.
    if (!layer) return 0.0;
    // The walk stops at the first element with the id. A different kind there means 0, and the
    // rest of the list is not searched.
    for (LayerElement* e = layer->head; e; e = e->next)
        if (e->id == id) return e->kind == kind ? 1.0 : 0.0;
    return 0.0;
}

// v wrapped into [0, n) in 32-bit floats, unchanged when n <= 0 or already inside.
float WrapIndex(float v, float n) {
    // The n <= 0 test also covers a sprite that does not exist, for which FrameCount gives 0.
    // Without it fmod would divide by zero and return NaN.
    if (n <= 0.0f || (v >= 0.0f && v < n)) return v;
    // fmod keeps the sign of its first operand, so one call is not enough for negative input. With
    // n = 4, v = -1 gives -1, then 3, then 3; v = 9 gives 1, then 5, then 1; v = -4 reaches 4
    // after the addition, and the outer fmod brings it back to 0.
    return std::fmod(std::fmod(v, n) + n, n);
}

// The frame count of a sprite as a float, 0 when it does not exist.
float FrameCount(int32_t sprite) {
    // The 0 for a missing sprite is what makes WrapIndex leave an index as it was given.
    const CSprite* s = Sprite_Get(sprite);
    return s ? static_cast<float>(s->num_subimages) : 0.0f;
}

// ---- Background elements ----------------------------------------------------------------------------

BackgroundElementData* Background(RValue* args) {
    // Looks in the target room for an element with the id in argument 0 that is also a background.
    // Callers get its settings block, not the element, and must handle null: it stands both for no
    // such element and for one without settings.
    auto* e = Layer_FindElementOfKind<BackgroundElement>(LayerArgs_Target(), Arg_GetInt32(args, 0), ELEM_BACKGROUND);
    return e ? e->settings : nullptr;
}

void F_LayerBackgroundCreate(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    // The result is set before the argument check, so each early return below hands -1 to the
    // script.
    result = -1.0;
    if (!LayerArgs_Count(argc, 2, "layer_background_create")) return;
    RoomLayerState* state = LayerArgs_Target();
    RoomLayer* layer = LayerArgs_Layer(state, args, 0);
    // An unknown layer raises an error before anything is taken from the pool, so this exit has no
    // element to give back.
    if (!layer) {
        Runtime_ReportError("layer_background_create() - could not find specified layer in current room");
        return;
    }
    // The cast relies on the kind passed to the pool: the constant and the class must be changed
    // together.
    auto* e = static_cast<BackgroundElement*>(LayerPool_TakeElement(ELEM_BACKGROUND));
    // Background values live in a block of their own, allocated here and hung on the element.
    // Background() reads this pointer, so an element without it would be ignored by the setters,
    // and the getters would give their default. Fields not assigned below keep what the value
    // initialisation gives them.
    auto* s = e->settings = new BackgroundElementData();
    s->visible = true;
    s->sprite = Arg_GetInt32(args, 1);
    s->colour = 0xFFFFFFFF;
    s->alpha = 1.0f;
    s->imageSpeed = 1.0f;
    // The element is filled in completely before it joins the layer. The id that comes back is
    // what scripts pass to the other background built-ins, and the last argument says whether the
    // changed layer state is the one in use now.
    result = static_cast<double>(Layer_AddElement(state, layer, e, IsCurrent(state)));
}

void F_LayerBackgroundDestroy(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    // The result stays -1 whether or not an element was removed, so a script cannot learn the
    // outcome from it.
    result = -1.0;
    if (!LayerArgs_Count(argc, 1, "layer_background_destroy")) return;
    Layer_DestroyElement(LayerArgs_Target(), Arg_GetInt32(args, 0), true, false);
}

void F_LayerBackgroundExists(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    // Starts at 0, not -1, so that a call with the wrong number of arguments reads as false.
    result = 0.0;
    if (!LayerArgs_Count(argc, 2, "layer_background_exists")) return;
    RoomLayerState* state = LayerArgs_Target();
    // The id has to be on the layer named in argument 0. A background with that id on another
    // layer of the same room gives 0.
    result = ElementOnLayerIs(LayerArgs_Layer(state, args, 0), Arg_GetInt32(args, 1), ELEM_BACKGROUND);
}

void F_LayerBackgroundGetId(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    result = -1.0;
    if (!LayerArgs_Count(argc, 1, "layer_background_get_id")) return;
    // There is no name argument here: the only candidate is the element that shares the layer's
    // name. layer_sprite_get_id differs, since it takes the element's name as a second argument.
    result = ElementNamedLikeLayer(LayerArgs_Layer(LayerArgs_Target(), args, 0), ELEM_BACKGROUND);
}

// Expands to a complete two-argument built-in. The statement is written in terms of s and args,
// which the expansion declares, and it runs only when the background was found. It must not
// contain a comma outside parentheses, or the preprocessor would split it into extra macro
// arguments. The result is -1 on success too.
#define BG_SETTER(Fn, name, statement)                                          \
    void Fn(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) { \
        result = -1.0;                                                          \
        if (!LayerArgs_Count(argc, 2, name)) return;                            \
        if (BackgroundElementData* s = Background(args)) statement;             \
    }
// Values are stored as converted, without range checks, except for the index. That one is wrapped
// by the frame count of the sprite the element has at that moment: with 4 frames, 5 is stored as 1
// and -1 as 3. Changing the sprite later does not wrap the stored index again, so a script should
// set the sprite first and the index second.
BG_SETTER(F_LayerBackgroundVisible, "layer_background_visible", s->visible = Arg_GetBool(args, 1))
BG_SETTER(F_LayerBackgroundHtiled, "layer_background_htiled", s->htiled = Arg_GetBool(args, 1))
BG_SETTER(F_LayerBackgroundVtiled, "layer_background_vtiled", s->vtiled = Arg_GetBool(args, 1))
BG_SETTER(F_LayerBackgroundStretch, "layer_background_stretch", s->stretch = Arg_GetBool(args, 1))
BG_SETTER(F_LayerBackgroundXscale, "layer_background_xscale", s->xscale = Arg_GetFloat(args, 1))
BG_SETTER(F_LayerBackgroundYscale, "layer_background_yscale", s->yscale = Arg_GetFloat(args, 1))
BG_SETTER(F_LayerBackgroundBlend, "layer_background_blend", s->colour = static_cast<uint32_t>(Arg_GetInt32(args, 1)))
BG_SETTER(F_LayerBackgroundAlpha, "layer_background_alpha", s->alpha = Arg_GetFloat(args, 1))
BG_SETTER(F_LayerBackgroundSpeed, "layer_background_speed", s->imageSpeed = Arg_GetFloat(args, 1))
BG_SETTER(F_LayerBackgroundSprite, "layer_background_sprite", s->sprite = Arg_GetInt32(args, 1))
BG_SETTER(F_LayerBackgroundIndex, "layer_background_index",
          s->imageIndex = WrapIndex(Arg_GetFloat(args, 1), FrameCount(s->sprite)))
#undef BG_SETTER

#define BG_GETTER(Fn, name, missing, value)                                     \
    void Fn(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) { \
        result = -1.0;                                                          \
        if (!LayerArgs_Count(argc, 1, name)) return;                            \
        result = static_cast<double>(missing);                                  \
        if (BackgroundElementData* s = Background(args)) result = static_cast<double>(value); \
    }
BG_GETTER(F_LayerBackgroundGetVisible, "layer_background_get_visible", 1, s->visible ? 1 : 0)
BG_GETTER(F_LayerBackgroundGetSprite, "layer_background_get_sprite", -1, s->sprite)
BG_GETTER(F_LayerBackgroundGetHtiled, "layer_background_get_htiled", 0, s->htiled ? 1 : 0)
BG_GETTER(F_LayerBackgroundGetVtiled, "layer_background_get_vtiled", 0, s->vtiled ? 1 : 0)
BG_GETTER(F_LayerBackgroundGetXscale, "layer_background_get_xscale", 1, s->xscale)
BG_GETTER(F_LayerBackgroundGetYscale, "layer_background_get_yscale", 1, s->yscale)
BG_GETTER(F_LayerBackgroundGetStretch, "layer_background_get_stretch", 0, s->stretch ? 1 : 0)
BG_GETTER(F_LayerBackgroundGetBlend, "layer_background_get_blend", 0, s->colour)
BG_GETTER(F_LayerBackgroundGetAlpha, "layer_background_get_alpha", 0, s->alpha)
BG_GETTER(F_LayerBackgroundGetIndex, "layer_background_get_index", -1, s->imageIndex)
BG_GETTER(F_LayerBackgroundGetSpeed, "layer_background_get_speed", 0, s->imageSpeed)
#undef BG_GETTER

// ---- Sprite elements --------------------------------------------------------------------------------

SpriteElement* SpriteEl(RValue* args) {
    // Null means that the target room has no element with this id or that the element is not a
    // sprite. The macros below test for it before they touch a field.
    return Layer_FindElementOfKind<SpriteElement>(LayerArgs_Target(), Arg_GetInt32(args, 0), ELEM_SPRITE);
}

void F_LayerSpriteCreate(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    // As with backgrounds, -1 is in place before the first check that can end the call.
    result = -1.0;
    if (!LayerArgs_Count(argc, 4, "layer_sprite_create")) return;
    RoomLayerState* state = LayerArgs_Target();
    RoomLayer* layer = LayerArgs_Layer(state, args, 0);
    if (!layer) {
        Runtime_ReportError("layer_sprite_create() - could not find specified layer in current room\n");
        return;
    }
    // The fields not written here, such as scale, colour, alpha and speed, keep the values the
    // pool hands out. Anything that must differ for a new sprite has to be set between this line
    // and Layer_AddElement.
    auto* e = static_cast<SpriteElement*>(LayerPool_TakeElement(ELEM_SPRITE));
    // The script passes layer, x, y, sprite, so the sprite is argument 3 although it is stored
    // first.
    e->sprite = Arg_GetInt32(args, 3);
    e->x = Arg_GetFloat(args, 1);
    e->y = Arg_GetFloat(args, 2);
    result = static_cast<double>(Layer_AddElement(state, layer, e, IsCurrent(state)));
}

void F_LayerSpriteDestroy(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    // Stays -1 in each case, as in layer_background_destroy.
    result = -1.0;
    if (!LayerArgs_Count(argc, 1, "layer_sprite_destroy")) return;
    Layer_DestroyElement(LayerArgs_Target(), Arg_GetInt32(args, 0), true, false);
}

void F_LayerSpriteExists(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    // 0 makes a call with a bad argument count answer false.
    result = 0.0;
    if (!LayerArgs_Count(argc, 2, "layer_sprite_exists")) return;
    result = ElementOnLayerIs(LayerArgs_Layer(LayerArgs_Target(), args, 0), Arg_GetInt32(args, 1), ELEM_SPRITE);
}

void F_LayerSpriteGetId(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    result = -1.0;
    if (!LayerArgs_Count(argc, 2, "layer_sprite_get_id")) return;
    RoomLayer* layer = LayerArgs_Layer(LayerArgs_Target(), args, 0);
    if (!layer) return;
    // A null name is tolerated: the loop tests it before comparing, so it matches no element and
    // the result stays -1.
    const char* name = Arg_GetString(args, 1);
    for (LayerElement* e = layer->head; e; e = e->next)
        if (e->name && name && Text_EqualsNoCase(e->name, name)) {
            // Only a sprite changes the result, but the return below runs for a match of either
            // sort. An element of another kind with this name therefore hides a sprite of the same
            // name further down the list.
            if (e->kind == ELEM_SPRITE) result = static_cast<double>(e->id);
            return;
        }
}

void F_LayerSpriteIndex(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    // The result is 0 here whether or not the sprite was found, while the setters made by the
    // macro below leave -1.
    result = 0.0;
    if (!LayerArgs_Count(argc, 2, "layer_sprite_index")) return;
    // A sprite whose frames are a sequence wraps the index into its frame track's keyframes and
    // moves the track's position with it; any other keeps the index as given.
    if (SpriteElement* e = SpriteEl(args)) {
        // Kept in a local because the hook receives its address and may change it.
        float index = Arg_GetFloat(args, 1);
        // The hook is optional. When none is installed, the index is stored exactly as the script
        // gave it.
        if (Layer_SequenceHooks().setSpriteIndex) Layer_SequenceHooks().setSpriteIndex(e, &index);
        // Stored after the hook has run, so the element ends up with the adjusted index and not
        // the one passed in.
        e->imageIndex = index;
    }
}

// The same pattern as the background setters, except that the statement works on the element e
// itself: sprite fields are not kept in a separate settings block.
#define SPR_SETTER(Fn, name, statement)                                         \
    void Fn(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) { \
        result = -1.0;                                                          \
        if (!LayerArgs_Count(argc, 2, name)) return;                            \
        if (SpriteElement* e = SpriteEl(args)) statement;                       \
    }
// Changing the sprite writes that one field. The image index stays as it was, even if the new
// sprite has fewer frames.
SPR_SETTER(F_LayerSpriteChange, "layer_sprite_change", e->sprite = Arg_GetInt32(args, 1))
SPR_SETTER(F_LayerSpriteSpeed, "layer_sprite_speed", e->imageSpeed = Arg_GetFloat(args, 1))
SPR_SETTER(F_LayerSpriteXscale, "layer_sprite_xscale", e->xscale = Arg_GetFloat(args, 1))
SPR_SETTER(F_LayerSpriteYscale, "layer_sprite_yscale", e->yscale = Arg_GetFloat(args, 1))
SPR_SETTER(F_LayerSpriteAngle, "layer_sprite_angle", e->angle = Arg_GetFloat(args, 1))
SPR_SETTER(F_LayerSpriteBlend, "layer_sprite_blend", e->colour = static_cast<uint32_t>(Arg_GetInt32(args, 1)))
SPR_SETTER(F_LayerSpriteAlpha, "layer_sprite_alpha", e->alpha = Arg_GetFloat(args, 1))
SPR_SETTER(F_LayerSpriteX, "layer_sprite_x", e->x = Arg_GetFloat(args, 1))
SPR_SETTER(F_LayerSpriteY, "layer_sprite_y", e->y = Arg_GetFloat(args, 1))
#undef SPR_SETTER

#define SPR_GETTER(Fn, name, missing, value)                                    \
    void Fn(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) { \
        result = -1.0;                                                          \
        if (!LayerArgs_Count(argc, 1, name)) return;                            \
        result = static_cast<double>(missing);                                  \
        if (SpriteElement* e = SpriteEl(args)) result = static_cast<double>(value); \
    }
SPR_GETTER(F_LayerSpriteGetSprite, "layer_sprite_get_sprite", -1, e->sprite)
SPR_GETTER(F_LayerSpriteGetIndex, "layer_sprite_get_index", -1, e->imageIndex)
SPR_GETTER(F_LayerSpriteGetSpeed, "layer_sprite_get_speed", 0, e->imageSpeed)
SPR_GETTER(F_LayerSpriteGetXscale, "layer_sprite_get_xscale", 1, e->xscale)
SPR_GETTER(F_LayerSpriteGetYscale, "layer_sprite_get_yscale", 1, e->yscale)
SPR_GETTER(F_LayerSpriteGetAngle, "layer_sprite_get_angle", 0, e->angle)
SPR_GETTER(F_LayerSpriteGetBlend, "layer_sprite_get_blend", 0, e->colour)
SPR_GETTER(F_LayerSpriteGetAlpha, "layer_sprite_get_alpha", 0, e->alpha)
SPR_GETTER(F_LayerSpriteGetX, "layer_sprite_get_x", 0, e->x)
SPR_GETTER(F_LayerSpriteGetY, "layer_sprite_get_y", 0, e->y)
#undef SPR_GETTER

// ---- Legacy tile elements ---------------------------------------------------------------------------

TileElement* TileEl(RValue* args) {
    // Gives null for a missing id and for an element that is not a tile, just as SpriteEl does for
    // sprites.
    return Layer_FindElementOfKind<TileElement>(LayerArgs_Target(), Arg_GetInt32(args, 0), ELEM_TILE);
}

// Most tile built-ins quote their name in the count message.
bool TileCount(int argc, int expected, const char* name) {
    // Used by the functions the two tile macros generate. The handwritten tile functions use
    // LayerArgs_Count or do their own check, so their messages look different.
    if (argc == expected) return true;
    // For layer_tile_x the text reads "layer_tile_x"() - wrong number of arguments, with the
    // quotes included.
    Runtime_ReportError("\"%s\"() - wrong number of arguments", name);
    return false;
}

void F_LayerTileCreate(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    // Also the result when the layer is not found, a case that is not raised as an error here.
    result = -1.0;
    if (!LayerArgs_Count(argc, 8, "layer_tile_create")) return;
    RoomLayerState* state = LayerArgs_Target();
    RoomLayer* layer = LayerArgs_Layer(state, args, 0);
    if (!layer) {
        // A missing layer is only written to the debug console, and only if there is one. The
        // background and sprite versions raise an error for the same case.
        if (g_DebugConsole) g_DebugConsole->Output("layer_tile_create() - could not find specified layer in current room\n");
        return;
    }
    // As with the other kinds, the constant passed to the pool has to agree with the class in the
    // cast.
    auto* e = static_cast<TileElement*>(LayerPool_TakeElement(ELEM_TILE));
    e->sprite = Arg_GetInt32(args, 3);
    e->x = Arg_GetFloat(args, 1);
    e->y = Arg_GetFloat(args, 2);
    // These four numbers form the region that layer_tile_region replaces and layer_tile_get_region
    // returns. They are stored as given, with no check against the size of the sprite.
    e->left = Arg_GetInt32(args, 4);
    e->top = Arg_GetInt32(args, 5);
    e->width = Arg_GetInt32(args, 6);
    e->height = Arg_GetInt32(args, 7);
    // Set explicitly so that a new tile starts visible whatever the pooled element held.
    e->visible = true;
    result = static_cast<double>(Layer_AddElement(state, layer, e, IsCurrent(state)));
}

void F_LayerTileDestroy(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    // Not changed by the outcome, so the script gets -1 either way.
    result = -1.0;
    if (!LayerArgs_Count(argc, 1, "layer_tile_destroy")) return;
    Layer_DestroyElement(LayerArgs_Target(), Arg_GetInt32(args, 0), true, false);
}

void F_LayerTileExists(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    result = -1.0;
    // Two argument counts are valid, so the shared check for a single expected count cannot be
    // used. The function table lists this built-in with 2.
    if (argc != 1 && argc != 2) {
        Runtime_ReportError("layer_tile_exists() - takes one or two parameters");
        return;
    }
    RoomLayerState* state = LayerArgs_Target();
    if (argc == 1) {
        // With one argument the id is looked up in the whole target room, whatever the kind of the
        // element. With two, the element must be on the given layer and be a tile.
        result = Layer_FindElementById(state, Arg_GetInt32(args, 0)) ? 1.0 : 0.0;
        return;
    }
    result = ElementOnLayerIs(LayerArgs_Layer(state, args, 0), Arg_GetInt32(args, 1), ELEM_TILE);
}

void F_LayerTileRegion(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    result = -1.0;
    if (!LayerArgs_Count(argc, 5, "layer_tile_region")) return;
    // All four values are replaced together. To change one of them, a script has to read the
    // region first and pass the other three back.
    if (TileElement* e = TileEl(args)) {
        e->left = Arg_GetInt32(args, 1);
        e->top = Arg_GetInt32(args, 2);
        e->width = Arg_GetInt32(args, 3);
        e->height = Arg_GetInt32(args, 4);
    }
}

void F_LayerTileGetRegion(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    // A script can tell a missing tile from a found one by type: it gets the number -1 in the
    // first case and an array in the second.
    result = -1.0;
    if (!LayerArgs_Count(argc, 1, "layer_tile_get_region")) return;
    if (TileElement* e = TileEl(args)) {
        // Creating the array in the result replaces the -1 set above, so this must happen only
        // once the tile is known to exist.
        RefDynamicArrayOfRValue* array = Array_Create(&result, 4);
        // The order matches arguments 1 to 4 of layer_tile_region. After setting 16, 0, 32, 48,
        // this returns an array of 16, 0, 32, 48.
        const int32_t values[4] = {e->left, e->top, e->width, e->height};
        for (int32_t i = 0; i < 4; ++i) *array->At(i) = static_cast<double>(values[i]);
    }
}

// Differs from the sprite setter in using TileCount for the argument check, and so in the wording
// of its error.
#define TILE_SETTER(Fn, name, statement)                                        \
    void Fn(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) { \
        result = -1.0;                                                          \
        if (!TileCount(argc, 2, name)) return;                                  \
        if (TileElement* e = TileEl(args)) statement;                           \
    }
// Visibility is the one setter with a test in it: the argument is read as a float and compared
// with zero, so 0.25 or -1 makes the tile visible and only 0 hides it.
TILE_SETTER(F_LayerTileChange, "layer_tile_change", e->sprite = Arg_GetInt32(args, 1))
TILE_SETTER(F_LayerTileX, "layer_tile_x", e->x = Arg_GetFloat(args, 1))
TILE_SETTER(F_LayerTileY, "layer_tile_y", e->y = Arg_GetFloat(args, 1))
TILE_SETTER(F_LayerTileXscale, "layer_tile_xscale", e->xscale = Arg_GetFloat(args, 1))
TILE_SETTER(F_LayerTileYscale, "layer_tile_yscale", e->yscale = Arg_GetFloat(args, 1))
TILE_SETTER(F_LayerTileBlend, "layer_tile_blend", e->colour = static_cast<uint32_t>(Arg_GetInt32(args, 1)))
TILE_SETTER(F_LayerTileAlpha, "layer_tile_alpha", e->alpha = Arg_GetFloat(args, 1))
TILE_SETTER(F_LayerTileVisible, "layer_tile_visible", e->visible = Arg_GetFloat(args, 1) != 0.0f)
#undef TILE_SETTER

#define TILE_GETTER(Fn, name, missing, value)                                   \
    void Fn(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) { \
        result = -1.0;                                                          \
        if (!TileCount(argc, 1, name)) return;                                  \
        result = static_cast<double>(missing);                                  \
        if (TileElement* e = TileEl(args)) result = static_cast<double>(value); \
    }
TILE_GETTER(F_LayerTileGetSprite, "layer_tile_get_sprite", -1, e->sprite)
TILE_GETTER(F_LayerTileGetX, "layer_tile_get_x", 0, e->x)
TILE_GETTER(F_LayerTileGetY, "layer_tile_get_y", 0, e->y)
TILE_GETTER(F_LayerTileGetXscale, "layer_tile_get_xscale", 1, e->xscale)
TILE_GETTER(F_LayerTileGetYscale, "layer_tile_get_yscale", 1, e->yscale)
TILE_GETTER(F_LayerTileGetBlend, "layer_tile_get_blend", 0, e->colour)
TILE_GETTER(F_LayerTileGetAlpha, "layer_tile_get_alpha", 0, e->alpha)
TILE_GETTER(F_LayerTileGetVisible, "layer_tile_get_visible", 0, e->visible ? 1 : 0)
#undef TILE_GETTER

const BuiltinDef kElementBuiltins[] = {
    {"layer_background_get_id", F_LayerBackgroundGetId, 1},
    {"layer_background_exists", F_LayerBackgroundExists, 2},
    {"layer_background_create", F_LayerBackgroundCreate, 2},
    {"layer_background_destroy", F_LayerBackgroundDestroy, 1},
    {"layer_background_visible", F_LayerBackgroundVisible, 2},
    {"layer_background_change", F_LayerBackgroundSprite, 2},
    {"layer_background_sprite", F_LayerBackgroundSprite, 2},
    {"layer_background_htiled", F_LayerBackgroundHtiled, 2},
    {"layer_background_vtiled", F_LayerBackgroundVtiled, 2},
    {"layer_background_stretch", F_LayerBackgroundStretch, 2},
    {"layer_background_xscale", F_LayerBackgroundXscale, 2},
    {"layer_background_yscale", F_LayerBackgroundYscale, 2},
    {"layer_background_blend", F_LayerBackgroundBlend, 2},
    {"layer_background_alpha", F_LayerBackgroundAlpha, 2},
    {"layer_background_index", F_LayerBackgroundIndex, 2},
    {"layer_background_speed", F_LayerBackgroundSpeed, 2},
    {"layer_background_get_visible", F_LayerBackgroundGetVisible, 1},
    {"layer_background_get_sprite", F_LayerBackgroundGetSprite, 1},
    {"layer_background_get_htiled", F_LayerBackgroundGetHtiled, 1},
    {"layer_background_get_vtiled", F_LayerBackgroundGetVtiled, 1},
    {"layer_background_get_stretch", F_LayerBackgroundGetStretch, 1},
    {"layer_background_get_xscale", F_LayerBackgroundGetXscale, 1},
    {"layer_background_get_yscale", F_LayerBackgroundGetYscale, 1},
    {"layer_background_get_blend", F_LayerBackgroundGetBlend, 1},
    {"layer_background_get_alpha", F_LayerBackgroundGetAlpha, 1},
    {"layer_background_get_index", F_LayerBackgroundGetIndex, 1},
    {"layer_background_get_speed", F_LayerBackgroundGetSpeed, 1},
    {"layer_sprite_get_id", F_LayerSpriteGetId, 2},
    {"layer_sprite_exists", F_LayerSpriteExists, 2},
    {"layer_sprite_create", F_LayerSpriteCreate, 4},
    {"layer_sprite_destroy", F_LayerSpriteDestroy, 1},
    {"layer_sprite_change", F_LayerSpriteChange, 2},
    {"layer_sprite_index", F_LayerSpriteIndex, 2},
    {"layer_sprite_speed", F_LayerSpriteSpeed, 2},
    {"layer_sprite_xscale", F_LayerSpriteXscale, 2},
    {"layer_sprite_yscale", F_LayerSpriteYscale, 2},
    {"layer_sprite_angle", F_LayerSpriteAngle, 2},
    {"layer_sprite_blend", F_LayerSpriteBlend, 2},
    {"layer_sprite_alpha", F_LayerSpriteAlpha, 2},
    {"layer_sprite_x", F_LayerSpriteX, 2},
    {"layer_sprite_y", F_LayerSpriteY, 2},
    {"layer_sprite_get_sprite", F_LayerSpriteGetSprite, 1},
    {"layer_sprite_get_index", F_LayerSpriteGetIndex, 1},
    {"layer_sprite_get_speed", F_LayerSpriteGetSpeed, 1},
    {"layer_sprite_get_xscale", F_LayerSpriteGetXscale, 1},
    {"layer_sprite_get_yscale", F_LayerSpriteGetYscale, 1},
    {"layer_sprite_get_angle", F_LayerSpriteGetAngle, 1},
    {"layer_sprite_get_blend", F_LayerSpriteGetBlend, 1},
    {"layer_sprite_get_alpha", F_LayerSpriteGetAlpha, 1},
    {"layer_sprite_get_x", F_LayerSpriteGetX, 1},
    {"layer_sprite_get_y", F_LayerSpriteGetY, 1},
    {"layer_tile_exists", F_LayerTileExists, 2},
    {"layer_tile_create", F_LayerTileCreate, 8},
    {"layer_tile_destroy", F_LayerTileDestroy, 1},
    {"layer_tile_change", F_LayerTileChange, 2},
    {"layer_tile_xscale", F_LayerTileXscale, 2},
    {"layer_tile_yscale", F_LayerTileYscale, 2},
    {"layer_tile_blend", F_LayerTileBlend, 2},
    {"layer_tile_alpha", F_LayerTileAlpha, 2},
    {"layer_tile_x", F_LayerTileX, 2},
    {"layer_tile_y", F_LayerTileY, 2},
    {"layer_tile_region", F_LayerTileRegion, 5},
    {"layer_tile_visible", F_LayerTileVisible, 2},
    {"layer_tile_get_sprite", F_LayerTileGetSprite, 1},
    {"layer_tile_get_xscale", F_LayerTileGetXscale, 1},
    {"layer_tile_get_yscale", F_LayerTileGetYscale, 1},
    {"layer_tile_get_blend", F_LayerTileGetBlend, 1},
    {"layer_tile_get_alpha", F_LayerTileGetAlpha, 1},
    {"layer_tile_get_x", F_LayerTileGetX, 1},
    {"layer_tile_get_y", F_LayerTileGetY, 1},
    {"layer_tile_get_region", F_LayerTileGetRegion, 1},
    {"layer_tile_get_visible", F_LayerTileGetVisible, 1},
};

}  // namespace

void LayerBuiltins_RegisterElements() {
    // The row count is computed from the table, so a new built-in needs only its function and a
    // row. The number in a row should agree with the count its function checks. Two names may
    // share one function, as layer_background_change and layer_background_sprite do.
    Function_AddGroup(kElementBuiltins, static_cast<int32_t>(sizeof(kElementBuiltins) / sizeof(kElementBuiltins[0])));
}
