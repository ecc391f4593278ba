/*
 * Implements the script-callable sprite functions: queries, setters, creation and deletion,
 * nine-slice objects, saving to PNG and texture prefetch or flush. A handler takes a result slot,
 * the argument count and the argument array, turns an argument into a sprite id, looks up the
 * CSprite and works on it. The tables near the end bind script names to handlers, and the three
 * register functions hand those tables to the function table. Sprites are shared with the
 * instances that show them, so edits to origin, box, mask or frames made by setters, replace,
 * assign and merge finish by marking the bounding boxes of those instances as stale.
 */
#include "world/builtins_sprite_resource.h"

#include <algorithm>
#include <climits>
#include <iterator>
#include <vector>

#include "assets/nine_slice.h"
#include "assets/sprite.h"
#include "render/batcher.h"
#include "render/bitmap.h"
#include "render/surface.h"
#include "render/texture.h"
#include "render/texture_page.h"
#include "render/write_png.h"
#include "runtime/array.h"
#include "runtime/console.h"
#include "runtime/convert.h"
#include "runtime/error.h"
#include "runtime/function_table.h"
#include "runtime/shared_string.h"
#include "world/instance.h"
#include "world/room.h"
#include "world/room_list.h"

namespace {

// Values compared with CSprite::type. Handlers that need pixel frames test for SPRITE_BITMAP,
// while duplicate, assign, merge and the residency calls test the other two kinds separately to
// give each its own message.
constexpr int32_t SPRITE_BITMAP = 0, SPRITE_VECTOR = 1, SPRITE_SKELETON = 2;

// Reads argument n as an integer, or gives 0 when the call passed fewer arguments, so a[n] is not
// touched past argc. Handlers that call Arg_GetReal, Arg_GetFloat or Arg_GetInt32 directly do not
// get this guard and depend on the argument being there.
int32_t I(RValue* a, int argc, int n) { return n < argc ? Arg_GetInt32(a, n) : 0; }
// A missing argument reads as 0 through I, so it looks up sprite 0 rather than giving null by
// itself.
CSprite* SpriteArg(RValue* a, int argc, int n = 0) { return Sprite_Get(I(a, argc, n)); }

// ---- Queries ------------------------------------------------------------------------------------

template <typename Field>
void Query(RValue& r, RValue* a, int argc, Field field) {
    // The caller's lambda picks the field, and the result is widened to double because script
    // numbers are stored that way here. An unknown id gives -1 without a console message, unlike
    // the speed and nine-slice calls, which go through SpriteOrNotFound.
    CSprite* s = SpriteArg(a, argc);
    r = s ? static_cast<double>(field(*s)) : -1.0;
}

void F_SpriteExists(RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue* a) {
    r = Sprite_Exists(I(a, argc, 0)) ? 1.0 : 0.0;
}
void F_SpriteGetName(RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue* a) {
    RValue_SetString(&r, Sprite_GetName(I(a, argc, 0)));
}
void F_SpriteGetNumber(RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue* a) {
    Query(r, a, argc, [](const CSprite& s) { return s.num_subimages; });
}
void F_SpriteGetWidth(RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue* a) {
    Query(r, a, argc, [](const CSprite& s) { return s.width; });
}
void F_SpriteGetHeight(RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue* a) {
    Query(r, a, argc, [](const CSprite& s) { return s.height; });
}
void F_SpriteGetXoffset(RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue* a) {
    Query(r, a, argc, [](const CSprite& s) { return s.xoffset; });
}
void F_SpriteGetYoffset(RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue* a) {
    Query(r, a, argc, [](const CSprite& s) { return s.yoffset; });
}
void F_SpriteGetBboxMode(RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue* a) {
    Query(r, a, argc, [](const CSprite& s) { return s.bboxMode; });
}
void F_SpriteGetBboxLeft(RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue* a) {
    Query(r, a, argc, [](const CSprite& s) { return s.bbox_left; });
}
void F_SpriteGetBboxRight(RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue* a) {
    Query(r, a, argc, [](const CSprite& s) { return s.bbox_right; });
}
void F_SpriteGetBboxTop(RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue* a) {
    Query(r, a, argc, [](const CSprite& s) { return s.bbox_top; });
}
void F_SpriteGetBboxBottom(RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue* a) {
    Query(r, a, argc, [](const CSprite& s) { return s.bbox_bottom; });
}

// A sprite, or null after "Sprite id %d not found".
CSprite* SpriteOrNotFound(RValue* a, int argc) {
    int32_t index = I(a, argc, 0);
    CSprite* s = Sprite_Get(index);
    if (!s) g_DebugConsole->Output("Sprite id %d not found\n", index);
    return s;
}
// A sprite whose frames are played by a sequence of its own reports and sets that sequence's speed.
void F_SpriteGetSpeed(RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue* a) {
    CSprite* s = SpriteOrNotFound(a, argc);
    r = s ? static_cast<double>(Sprite_GetPlaybackSpeed(s)) : -1.0;
}
void F_SpriteGetSpeedType(RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue* a) {
    CSprite* s = SpriteOrNotFound(a, argc);
    r = s ? static_cast<double>(Sprite_GetPlaybackSpeedType(s)) : -1.0;
}
void F_SpriteSetSpeed(RValue&, VXObjectBase*, VXObjectBase*, int argc, RValue* a) {
    CSprite* s = SpriteOrNotFound(a, argc);
    if (!s) return;
    // Argument 1 is the speed and argument 2 its type. The type is handed on unchecked, so any
    // range rule is up to Sprite_SetPlaybackSpeed.
    Sprite_SetPlaybackSpeed(s, Arg_GetFloat(a, 1), Arg_GetInt32(a, 2));
}

// ---- Setters ------------------------------------------------------------------------------------

void F_SpriteSetOffset(RValue&, VXObjectBase*, VXObjectBase*, int argc, RValue* a) {
    CSprite* s = SpriteArg(a, argc);
    if (!s) return;
    // Both offsets are stored before ComputeRadius runs, so the radius is worked out from the new
    // origin and not from a mix of old and new values.
    s->xoffset = Arg_GetInt32(a, 1);
    s->yoffset = Arg_GetInt32(a, 2);
    s->ComputeRadius();
    // Instances keep bounding boxes derived from the sprite. Without this call they would go on
    // colliding with the box of the old origin until something else refreshed it.
    Sprite_MarkInstanceBBoxesDirty(I(a, argc, 0));
}
void F_SpriteSetBbox(RValue&, VXObjectBase*, VXObjectBase*, int argc, RValue* a) {
    CSprite* s = SpriteArg(a, argc);
    if (!s) return;
    s->SetBBox(Arg_GetFloat(a, 1), Arg_GetFloat(a, 2), Arg_GetFloat(a, 3), Arg_GetFloat(a, 4));
    Sprite_MarkInstanceBBoxesDirty(I(a, argc, 0));
}
void F_SpriteSetBboxMode(RValue&, VXObjectBase*, VXObjectBase*, int argc, RValue* a) {
    CSprite* s = SpriteArg(a, argc);
    if (!s) return;
    s->SetBBoxMode(Arg_GetInt32(a, 1));
    Sprite_MarkInstanceBBoxesDirty(I(a, argc, 0));
}
void F_SpriteCollisionMask(RValue&, VXObjectBase*, VXObjectBase*, int argc, RValue* a) {
    CSprite* s = SpriteArg(a, argc);
    // A sprite without frames is left alone silently. This test comes before the type test, so an
    // empty vector sprite reports no error either.
    if (!s || s->num_subimages < 1) return;
    if (s->type != SPRITE_BITMAP) {
        Runtime_ReportError("sprite_collision_mask: not supported for vector sprites");
        return;
    }
    const int32_t kind = Arg_GetInt32(a, 7);
    // Kind 1 is the one value that turns the per-pixel mask off; 0, 2 and the rest leave it on.
    // The flag is set before SetCollisionMask, which receives the same kind.
    s->use_mask = kind != 1;
    const float box[4] = {Arg_GetFloat(a, 3), Arg_GetFloat(a, 4), Arg_GetFloat(a, 5), Arg_GetFloat(a, 6)};
    // The last argument is moved into the top byte of a 32-bit value, so only its low eight bits
    // count: 1 becomes 0x01000000, 255 becomes 0xFF000000 and 256 becomes 0. The cast to unsigned
    // comes first so that the shift is well defined for large and negative values.
    s->SetCollisionMask(Arg_GetReal(a, 1) > 0, Arg_GetInt32(a, 2), box, kind,
                        static_cast<uint32_t>(Arg_GetInt32(a, 8)) << 24);
    Sprite_MarkInstanceBBoxesDirty(I(a, argc, 0));
}

// ---- Nine-slice objects -------------------------------------------------------------------------

void F_SpriteGetNineslice(RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue* a) {
    // The result slot is not written on this path, whereas an unknown sprite id sets it to -1.
    if (argc != 1) {
        Runtime_ReportError("Invalid number of arguments to sprite_get_nineslice() - should be 1 argument");
        return;
    }
    CSprite* s = SpriteOrNotFound(a, argc);
    if (!s) {
        r = -1.0;
        return;
    }
    // The nine-slice data is created on first request and attached to the sprite, then that same
    // object is returned. Reading the nine-slice of a sprite that had none therefore changes the
    // sprite, and later edits a script makes to the object act on the sprite's own data.
    if (!s->nineSliceData) s->SetNineSlice(new CNineSliceData());
    RValue_SetObject(&r, s->nineSliceData);
}
void F_SpriteSetNineslice(RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue* a) {
    r = -1.0;
    if (argc != 2) {
        Runtime_ReportError("Invalid number of arguments passed to sprite_set_nineslice() - should be 2 arguments");
        return;
    }
    CSprite* s = SpriteOrNotFound(a, argc);
    if (!s) return;
    // The kind is tested first so that an object is not put through the integer conversion. A
    // plain value of -1 takes the nine-slice off the sprite.
    if (a[1].Kind() != KIND_OBJECT && Arg_GetInt32(a, 1) == -1) {
        s->SetNineSlice(nullptr);
    } else if (a[1].Kind() == KIND_OBJECT && a[1].obj && a[1].obj->objectKind == OBJECT_KIND_NINE_SLICE) {
        s->SetNineSlice(static_cast<CNineSliceData*>(a[1].obj));
    } else {
        g_DebugConsole->Output(
            "Invalid second argument passed to sprite_set_nineslice() - should be a nineslice object\n");
    }
}
void F_SpriteNinesliceCreate(RValue& r, VXObjectBase*, VXObjectBase*, int, RValue*) {
    // The new object belongs to no sprite until a script passes it to sprite_set_nineslice.
    RValue_SetObject(&r, new CNineSliceData());
}

// ---- Creating, editing and deleting -------------------------------------------------------------

void F_SpriteAdd(RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue* a) {
    r = -1.0;
    // The two flags are read as reals and compared with zero, so 0.3 counts as on and -1 as off.
    // sprite_add_ext reads its flag with Arg_GetBool instead.
    r = static_cast<double>(Sprite_Add(Arg_GetString(a, 0), I(a, argc, 1), false, Arg_GetReal(a, 2) > 0,
                                       Arg_GetReal(a, 3) > 0, I(a, argc, 4), I(a, argc, 5)));
}
void F_SpriteAddExt(RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue* a) {
    r = -1.0;
    r = static_cast<double>(
        Sprite_AddExt(Arg_GetString(a, 0), I(a, argc, 1), I(a, argc, 2), I(a, argc, 3), Arg_GetBool(a, 4)));
}
void F_SpriteReplace(RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue* a) {
    const int32_t index = I(a, argc, 0);
    // Checking the id first lets scripts tell the outcomes apart: -1 for no such sprite, 0 for a
    // replacement that failed and 1 for success.
    if (!Sprite_Exists(index)) {
        r = -1.0;
        return;
    }
    r = Sprite_Replace(index, Arg_GetString(a, 1), I(a, argc, 2), true, Arg_GetReal(a, 3) > 0, Arg_GetReal(a, 4) > 0,
                       I(a, argc, 5), I(a, argc, 6))
            ? 1.0
            : 0.0;
    // Runs whether or not the replacement succeeded; marking a box that did not change costs only
    // a recalculation.
    Sprite_MarkInstanceBBoxesDirty(index);
}
void F_SpriteDuplicate(RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue* a) {
    CSprite* s = SpriteArg(a, argc);
    r = -1.0;
    if (!s) return;
    // Both unsupported kinds report an error and leave the -1 set above, so a script sees the same
    // value as for an unknown id.
    if (s->type == SPRITE_VECTOR) Runtime_ReportError("sprite_duplicate: not supported for vector sprites");
    else if (s->type == SPRITE_SKELETON) Runtime_ReportError("sprite_duplicate: not supported for skeleton based sprites");
    else r = static_cast<double>(Sprite_Duplicate(I(a, argc, 0)));
}

// The checks sprite_assign and sprite_merge share, in their order; false after reporting.
bool CheckPair(const char* name, const char* missing, CSprite* destination, CSprite* source) {
    // Must come before the table is walked, because the loop dereferences both pointers. The text
    // is passed through "%s" so that it is printed as it stands and not read as a format.
    if (!destination || !source) {
        Runtime_ReportError("%s", missing);
        return false;
    }
    const struct {
        CSprite* sprite;
        int32_t type;
        const char* text;
    } checks[] = {
        {destination, SPRITE_VECTOR, "not supported for vector sprites - destination sprite is a vector sprite"},
        {source, SPRITE_VECTOR, "not supported for vector sprites - source sprite is a vector sprite"},
        {destination, SPRITE_SKELETON,
         "not supported for skeleton based sprites - destination sprite is a skeleton sprite"},
        {source, SPRITE_SKELETON, "not supported for skeleton based sprites - source sprite is a skeleton sprite"},
    };
    // The first matching row wins and the rest are not reported. Both vector rows come before the
    // skeleton rows, so a skeleton destination with a vector source gives the message about the
    // vector source.
    for (const auto& c : checks)
        if (c.sprite->type == c.type) {
            Runtime_ReportError("%s: %s", name, c.text);
            return false;
        }
    return true;
}
void F_SpriteAssign(RValue&, VXObjectBase*, VXObjectBase*, int argc, RValue* a) {
    const int32_t destination = I(a, argc, 0), source = I(a, argc, 1);
    if (!CheckPair("sprite_assign", "Cannot assign to or from non-existing sprite", Sprite_Get(destination),
                   Sprite_Get(source)))
        return;
    // A failed assignment is reported but does not return early, so the destination's instances
    // are marked in either case.
    if (!Sprite_Assign(destination, source)) Runtime_ReportError("Error assigning a sprite.");
    Sprite_MarkInstanceBBoxesDirty(destination);
}
void F_SpriteMerge(RValue&, VXObjectBase*, VXObjectBase*, int argc, RValue* a) {
    CSprite* destination = SpriteArg(a, argc, 0);
    CSprite* source = SpriteArg(a, argc, 1);
    if (!CheckPair("sprite_merge", "Cannot merge to or from non-existing sprite", destination, source)) return;
    destination->Merge(*source);
    // Only the destination is marked, since the source is read and its own instances keep their
    // boxes.
    Sprite_MarkInstanceBBoxesDirty(I(a, argc, 0));
}
void F_SpriteDelete(RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue* a) {
    const int32_t index = I(a, argc, 0);
    // Gives -1 for an unknown id, which keeps it apart from the 0 of a deletion that failed.
    if (!Sprite_Exists(index)) {
        r = -1.0;
        return;
    }
    r = Sprite_Delete(index) ? 1.0 : 0.0;
}
void F_SpriteCreateFromSurface(RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue* a) {
    // The sprite is added and its index returned before the surface is read. If the capture yields
    // no bitmap, the script still receives a valid index, of a sprite left as Sprite_AddEmpty made
    // it.
    const int32_t index = Sprite_AddEmpty();
    r = static_cast<double>(index);
    TBitmap* bitmap = GR_Surface_Screenshot_Part(I(a, argc, 0), I(a, argc, 1), I(a, argc, 2), I(a, argc, 3),
                                                 I(a, argc, 4));
    if (!bitmap) return;
    // Used twice below, once as it is and once negated as the last argument, so exactly one of
    // those two flags is set.
    const bool removeBackground = Arg_GetReal(a, 5) > 0;
    if (CSprite* s = Sprite_Get(index))
        s->LoadFromBitmap(bitmap, true, removeBackground, Arg_GetReal(a, 6) > 0, false, I(a, argc, 7), I(a, argc, 8),
                          !removeBackground);
    // The captured bitmap is owned here and freed once the load is done, also when the sprite
    // lookup gave null.
    delete bitmap;
}
void F_SpriteAddFromSurface(RValue&, VXObjectBase*, VXObjectBase*, int argc, RValue* a) {
    CSprite* s = SpriteArg(a, argc);
    if (!s) return;
    if (s->type != SPRITE_BITMAP) {
        Runtime_ReportError("sprite_add_from_surface: not supported with vector sprites");
        return;
    }
    // New frames can be added only to a sprite that holds frame bitmaps in memory. The check sits
    // ahead of the capture, so a refusal leaves no bitmap to free.
    if (s->bitmaps.empty()) {
        Runtime_ReportError("sprite_add_from_surface() requires the destination sprite to have been duplicated");
        return;
    }
    // The surface arguments sit one place later than in sprite_create_from_surface, because
    // argument 0 is the destination sprite. The bitmap is again freed here after use.
    TBitmap* bitmap = GR_Surface_Screenshot_Part(I(a, argc, 1), I(a, argc, 2), I(a, argc, 3), I(a, argc, 4),
                                                 I(a, argc, 5));
    if (!bitmap) return;
    const bool removeBackground = Arg_GetReal(a, 6) > 0;
    s->AddFromBitmap(bitmap, removeBackground, Arg_GetReal(a, 7) > 0, !removeBackground);
    delete bitmap;
}
void F_SpriteSetAlphaFromSprite(RValue&, VXObjectBase*, VXObjectBase*, int argc, RValue* a) {
    CSprite* s = SpriteArg(a, argc, 0);
    CSprite* source = SpriteArg(a, argc, 1);
    if (!s || !source) return;
    // The sprite to change is tested first, so when both are of an unsupported kind only the first
    // message appears. Any type other than bitmap is refused, skeleton sprites included.
    if (s->type != SPRITE_BITMAP)
        Runtime_ReportError(
            "sprite_set_alpha_from_sprite: not supported with vector sprites - sprite to change is a vector sprite");
    else if (source->type != SPRITE_BITMAP)
        Runtime_ReportError("sprite_set_alpha_from_sprite: not supported with vector sprites - sprite to derive "
                            "transparency from is a vector sprite");
    else
        s->SetAlphaFromSprite(*source);
}

// ---- Saving -------------------------------------------------------------------------------------

// Each frame bitmap is written with its own size: a reduced-scale copy's bitmaps may be smaller
// than the sprite.
void F_SpriteSave(RValue&, VXObjectBase*, VXObjectBase*, int argc, RValue* a) {
    CSprite* s = SpriteArg(a, argc);
    if (!s) return;
    if (s->type != SPRITE_BITMAP) {
        Runtime_ReportError("sprite_save: not supported for vector sprites");
        return;
    }
    SpriteFrameBitmap frame;
    // A lookup that fails and a frame whose pixel list is empty are treated alike: a console
    // message and no file.
    if (!s->GetFrameBitmap(I(a, argc, 1), &frame) || frame.pixels.empty()) {
        g_DebugConsole->Output("sprite_save() failed - no bitmap data available\n");
        return;
    }
    write_png_file(Arg_GetString(a, 2), reinterpret_cast<const uint8_t*>(frame.pixels.data()), frame.width,
                   frame.height);
}
void F_SpriteSaveStrip(RValue&, VXObjectBase*, VXObjectBase*, int argc, RValue* a) {
    CSprite* s = SpriteArg(a, argc);
    const char* file = Arg_GetString(a, 1);
    if (!s || !file) return;
    if (s->type != SPRITE_BITMAP) {
        Runtime_ReportError("sprite_save_strip: not supported for vector sprites");
        return;
    }
    const int32_t frames = s->num_subimages;
    if (frames <= 0) return;
    // Multiplied in 64 bits so that a large strip is refused and not wrapped: 65536 pixels by
    // 32768 frames is 2147483648, one more than INT32_MAX. The width has to fit in 32 bits because
    // the PNG writer is given an int32_t.
    const int64_t stripWidth = static_cast<int64_t>(s->width) * frames;
    if (stripWidth <= 0 || stripWidth > INT32_MAX || s->height <= 0) return;
    // Pixels that no frame covers, as when a frame bitmap is smaller than the sprite, keep this
    // fill value.
    std::vector<uint32_t> strip(static_cast<size_t>(stripWidth) * static_cast<size_t>(s->height), 0xFF000000u);
    for (int32_t i = 0; i < frames; ++i) {
        // One missing frame abandons the whole strip. The file is written after the loop, so no
        // partial image is left behind.
        if (i >= static_cast<int32_t>(s->bitmaps.size()) || s->bitmaps[i].pixels.empty()) {
            g_DebugConsole->Output("sprite_save_strip() failed - Missing bitmap data\n");
            return;
        }
        const SpriteFrameBitmap& frame = s->bitmaps[i];
        // Clipping to the sprite's cell keeps a larger frame from running into its neighbour or
        // past the end of the strip. Rows are copied one at a time because source and strip have
        // different strides. With width 16 and 3 frames the strip is 48 wide, so row 2 of frame 1
        // starts at 2 * 48 + 16 = 112.
        const int32_t rows = std::min(frame.height, s->height), columns = std::min(frame.width, s->width);
        for (int32_t y = 0; y < rows; ++y)
            std::copy_n(&frame.pixels[static_cast<size_t>(y) * frame.width], columns,
                        &strip[static_cast<size_t>(y) * stripWidth + static_cast<size_t>(i) * s->width]);
    }
    write_png_file(file, reinterpret_cast<const uint8_t*>(strip.data()), static_cast<int32_t>(stripWidth), s->height);
}

// ---- Texture residency --------------------------------------------------------------------------

// The texture ids a bitmap sprite draws from: its entries' pages, or its whole-page ids. Sprites
// with entries are told apart by having them, never by the value's size.
std::vector<int32_t> SpritePages(const CSprite& s) {
    // Ids are not made unique: frames on pages 5, 5 and 7 give 5, 5, 7, so callers may visit a
    // page more than once. Null entries are skipped.
    std::vector<int32_t> ids;
    if (s.HasEntryTable()) {
        for (const TPageEntry* entry : s.frames)
            if (entry) ids.push_back(entry->texturePage);
    } else {
        ids = s.textureIds;
    }
    return ids;
}

void PrefetchPages(const CSprite& s) {
    int32_t lastGroup = -1;
    for (int32_t id : SpritePages(s)) {
        TexturePage* page = GR_Texture_Get(id);
        // Pages without a texture and borrowed pages are passed over here and in FlushPages, so
        // neither call changes the residency of a borrowed texture.
        if (!page || !page->texture || page->borrowed) continue;
        lastGroup = page->group;
        Graphics::PrefetchTexture(page->texture);
    }
    // Called once after the loop with the group of the last page prefetched, or with -1 when every
    // page was passed over.
    GR_TextureGroup_UpdateStatus(lastGroup);
}
void FlushPages(const CSprite& s) {
    for (int32_t id : SpritePages(s)) {
        TexturePage* page = GR_Texture_Lookup(id);
        if (page && page->texture && !page->borrowed) Graphics::FlushTexture(page->texture);
    }
}

// One sprite for prefetch or flush: 0 for a missing or bitmap sprite, -1 otherwise.
double Residency(const char* name, int32_t index, bool prefetch) {
    CSprite* s = Sprite_Get(index);
    if (!s) {
        g_DebugConsole->Output("%s: Sprite id %d not found\n", name, index);
        return 0.0;
    }
    // Draws already queued may use the textures about to be flushed, so they are submitted first.
    // This happens before the type tests, hence also for sprites that are then refused, but not
    // for an unknown id.
    if (!prefetch) Graphics::FlushBatch();
    if (s->type == SPRITE_VECTOR) {
        g_DebugConsole->Output("%s: not supported for vector sprites (sprite id %d)\n", name, index);
        return -1.0;
    }
    if (s->type == SPRITE_SKELETON) {
        g_DebugConsole->Output("%s: spine sprite does not have skeleton (sprite id %d)\n", name, index);
        return -1.0;
    }
    if (prefetch)
        PrefetchPages(*s);
    else
        FlushPages(*s);
    return 0.0;
}
void ResidencyMulti(RValue& r, RValue* a, const char* name, bool prefetch) {
    r = -1.0;
    if (a[0].Kind() != KIND_ARRAY) {
        g_DebugConsole->Output("%s: parameter should be array of sprite indices\n", name);
        return;
    }
    RefDynamicArrayOfRValue* array = a[0].arr;
    // A null element pointer is accepted only with length 0. An empty array then skips the loop
    // and returns 0.
    if (!array || (!array->elements && array->length != 0)) {
        g_DebugConsole->Output("%s: array parameter invalid\n", name);
        return;
    }
    // Once for the whole array is enough, since nothing in the loop queues new draws.
    if (!prefetch) Graphics::FlushBatch();
    for (int32_t i = 0; i < array->length; ++i) {
        const int32_t index = Arg_GetInt32(array->elements, i);
        CSprite* s = Sprite_Get(index);
        if (!s) {
            g_DebugConsole->Output("%s: Sprite id %d not found\n", name, index);
            // An unknown id is logged and skipped, and does not spoil the result. For a bitmap
            // sprite, an unknown id and another bitmap sprite, both sprites are handled and the
            // result is 0.
            continue;
        }
        if (s->type == SPRITE_VECTOR) {
            g_DebugConsole->Output("%s: not supported for vector sprites (sprite id %d)\n", name, index);
            // An unsupported sprite ends the call with the -1 set at the top. Sprites earlier in
            // the array have already been handled, and later ones are not looked at.
            return;
        }
        if (s->type == SPRITE_SKELETON) {
            g_DebugConsole->Output("%s: spine sprite does not have skeleton (sprite id %d)\n", name, index);
            return;
        }
        if (prefetch)
            PrefetchPages(*s);
        else
            FlushPages(*s);
    }
    r = 0.0;
}
void F_SpritePrefetch(RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue* a) {
    r = Residency("sprite_prefetch", I(a, argc, 0), true);
}
void F_SpriteFlush(RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue* a) {
    r = Residency("sprite_flush", I(a, argc, 0), false);
}
void F_SpritePrefetchMulti(RValue& r, VXObjectBase*, VXObjectBase*, int, RValue* a) {
    ResidencyMulti(r, a, "sprite_prefetch_multi", true);
}
void F_SpriteFlushMulti(RValue& r, VXObjectBase*, VXObjectBase*, int, RValue* a) {
    ResidencyMulti(r, a, "sprite_flush_multi", false);
}

// Keeps script calls to the names bound to it working: the arguments are ignored and the answer is
// 0.
void F_SpriteReturnZero(RValue& r, VXObjectBase*, VXObjectBase*, int, RValue*) { r = 0.0; }

// Each row holds the script name, the handler and the argument count. The count has to cover the
// highest index the handler reads: sprite_collision_mask reads up to a[8], so its row says 9.
// Raise it together with any new argument.
const BuiltinDef kSprites[] = {
    {"sprite_exists", F_SpriteExists, 1},
    {"sprite_get_name", F_SpriteGetName, 1},
    {"sprite_get_number", F_SpriteGetNumber, 1},
    {"sprite_get_width", F_SpriteGetWidth, 1},
    {"sprite_get_height", F_SpriteGetHeight, 1},
    {"sprite_get_xoffset", F_SpriteGetXoffset, 1},
    {"sprite_get_yoffset", F_SpriteGetYoffset, 1},
    {"sprite_get_bbox_mode", F_SpriteGetBboxMode, 1},
    {"sprite_get_bbox_left", F_SpriteGetBboxLeft, 1},
    {"sprite_get_bbox_right", F_SpriteGetBboxRight, 1},
    {"sprite_get_bbox_top", F_SpriteGetBboxTop, 1},
    {"sprite_get_bbox_bottom", F_SpriteGetBboxBottom, 1},
    {"sprite_collision_mask", F_SpriteCollisionMask, 9},
    {"sprite_set_cache_size", F_SpriteReturnZero, 2},
    {"sprite_set_cache_size_ext", F_SpriteReturnZero, 3},
    {"font_set_cache_size", F_SpriteReturnZero, 2},
    {"sprite_get_tpe", F_SpriteReturnZero, 2},
    {"sprite_set_offset", F_SpriteSetOffset, 3},
    {"sprite_set_bbox_mode", F_SpriteSetBboxMode, 2},
    {"sprite_set_bbox", F_SpriteSetBbox, 5},
    {"sprite_set_alpha_from_sprite", F_SpriteSetAlphaFromSprite, 2},
    {"sprite_add", F_SpriteAdd, 6},
    {"sprite_add_ext", F_SpriteAddExt, 5},
    {"sprite_create_from_surface", F_SpriteCreateFromSurface, 9},
    {"sprite_add_from_surface", F_SpriteAddFromSurface, 8},
    {"sprite_replace", F_SpriteReplace, 7},
    {"sprite_save_strip", F_SpriteSaveStrip, 2},
    {"sprite_delete", F_SpriteDelete, 1},
    {"sprite_duplicate", F_SpriteDuplicate, 1},
    {"sprite_assign", F_SpriteAssign, 2},
    {"sprite_merge", F_SpriteMerge, 2},
    {"sprite_save", F_SpriteSave, 3},
    {"sprite_prefetch", F_SpritePrefetch, 1},
    {"sprite_prefetch_multi", F_SpritePrefetchMulti, 1},
    {"sprite_flush", F_SpriteFlush, 1},
    {"sprite_flush_multi", F_SpriteFlushMulti, 1},
};
// Kept apart from kSprites so that the speed functions can be registered at a different point; the
// nine-slice table is separate in the same way.
const BuiltinDef kSpeed[] = {
    {"sprite_set_speed", F_SpriteSetSpeed, 3},
    {"sprite_get_speed_type", F_SpriteGetSpeedType, 1},
    {"sprite_get_speed", F_SpriteGetSpeed, 1},
};
const BuiltinDef kNineSlice[] = {
    {"sprite_get_nineslice", F_SpriteGetNineslice, 1},
    {"sprite_set_nineslice", F_SpriteSetNineslice, 2},
    {"sprite_nineslice_create", F_SpriteNinesliceCreate, 0},
};

void MarkList(const RoomInstanceList& list, int32_t sprite) {
    for (CInstance* instance = list.Head(); instance;) {
        // The next link is read before Collision_MarkMoved, so the walk does not depend on the
        // instance's links after that call.
        CInstance* next = instance->roomNext;
        if (instance->spriteIndex == sprite) {
            // The flag has the box worked out again, and the call below tells the collision system
            // that the instance may now cover another area. Both are needed, as the instance
            // itself has not moved.
            instance->instanceFlags |= IFLAG_BBOX_DIRTY;
            Collision_MarkMoved(instance);
        }
        instance = next;
    }
}

}  // namespace

// Deactivated instances are marked as well, or they would return with an outdated box when
// activated again. Only the current room is walked, and without one the call does nothing, so it
// can be used before any room is running.
void Sprite_MarkInstanceBBoxesDirty(int32_t sprite) {
    if (!g_CurrentRoom) return;
    MarkList(g_CurrentRoom->active, sprite);
    MarkList(g_CurrentRoom->deactivated, sprite);
}

// The count comes from std::size, so rows can be added to a table without changing its register
// function.
void SpriteResource_Register() { Function_AddGroup(kSprites, static_cast<int32_t>(std::size(kSprites))); }
void SpriteResource_RegisterSpeed() { Function_AddGroup(kSpeed, static_cast<int32_t>(std::size(kSpeed))); }
void SpriteResource_RegisterNineSlice() {
    Function_AddGroup(kNineSlice, static_cast<int32_t>(std::size(kNineSlice)));
}
