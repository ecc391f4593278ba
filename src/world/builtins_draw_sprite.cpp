/*
 * Gives scripts the built-ins that draw sprites and paths, plus typed entry points that do the
 * same work without script values. A built-in first settles the frame, where -1 can stand for the
 * caller's own image index, then looks up the sprite and reports a missing one, and last hands
 * over to a drawing method of the sprite. Forms without colour and alpha arguments use white and,
 * where they need one, the alpha of the current draw state. Sprite kinds a form does not support
 * are either refused or reported and still drawn.
 */
#include "world/builtins_draw_sprite.h"

#include <cmath>
#include <iterator>

#include "assets/sprite.h"
#include "render/draw_state.h"
#include "runtime/convert.h"
#include "runtime/error.h"
#include "runtime/event_run_state.h"
#include "runtime/function_table.h"
#include "runtime/value.h"
#include "world/instance.h"
#include "world/object.h"
#include "world/path.h"
#include "world/room.h"
#include "world/room_list.h"

namespace {

// All 24 colour bits set, for the forms that take no colour argument.
constexpr uint32_t kWhite = 16777215u;

// The cast is unchecked, so the kind test must come first; null stands for both no self and a self
// that is not an instance.
CInstance* AsInstance(VXObjectBase* self) {
    return self && self->objectKind == OBJECT_KIND_INSTANCE ? static_cast<CInstance*>(self) : nullptr;
}

// The instance on whose behalf a sprite is drawn (the skeletal draw poses that instance's own
// skeleton for a sprite of its own): draw_self and draw_sprite_ext draw for the caller;
// draw_sprite only while the caller runs its Draw event, in which the room draw draws it.
VXObjectBase* DrawEventDrawer(CInstance* inst) {
    // Both the event type and its number must match, so in any other draw event number the sprite
    // is drawn with no instance behind it.
    return inst && g_EventType == EVENT_DRAW && g_EventNumber == 0 ? inst : nullptr;
}

// These three take no argument count and read the index directly, so the counts in the table at
// the end must cover the highest index each handler uses.
float F(RValue* args, int n) { return Arg_GetFloat(args, n); }
int32_t I(RValue* args, int n) { return Arg_GetInt32(args, n); }
uint32_t C(RValue* args, int n) { return static_cast<uint32_t>(Arg_GetInt32(args, n)); }

// A real frame: -1 (within the comparison epsilon) is the caller's image index, unrounded.
double RealFrame(RValue* args, VXObjectBase* self) {
    // The frame is a float here, so -1 is matched with a tolerance. With an image index of 2.7, -1
    // gives 2.7; if the caller is not an instance, -1 is passed on unchanged.
    const float frame = Arg_GetFloat(args, 1);
    CInstance* inst = AsInstance(self);
    if (inst && std::fabs(static_cast<double>(frame) + 1.0) < g_MathEpsilon) return inst->GetImageIndex();
    return frame;
}

// An integer frame: exactly -1 is the floor of the caller's image index.
int32_t IntegerFrame(RValue* args, VXObjectBase* self) {
    // The argument is already a whole number, so an exact comparison is enough. An image index of
    // 2.7 gives frame 2.
    const int32_t frame = Arg_GetInt32(args, 1);
    CInstance* inst = AsInstance(self);
    if (frame == -1 && inst) return static_cast<int32_t>(std::floor(inst->GetImageIndex()));
    return frame;
}

// The sprite of argument 0, or null after reporting why not.
CSprite* SpriteArgument(RValue* args, bool reportUnrendered) {
    const int32_t id = Arg_GetInt32(args, 0);
    // There are two ways to fail: an id that does not exist is reported in each case, while an
    // existing id with no sprite behind it is reported only on request. Either way the caller gets
    // null and must not draw.
    if (!Sprite_Exists(id)) {
        Runtime_ReportError("Trying to draw non-existing sprite.");
        return nullptr;
    }
    CSprite* sprite = Sprite_Get(id);
    if (!sprite && reportUnrendered) Runtime_ReportError("Unable to render sprite %d\n", id);
    return sprite;
}

// The part, general and pos forms draw bitmap sprites only.
bool RefuseKind(const CSprite* s, const char* name) {
    // Type 1 is a vector sprite and type 2 a skeleton one; true tells the caller to stop.
    if (s->type == 1) {
        Runtime_ReportError("%s: not supported for vector sprites", name);
        return true;
    }
    if (s->type == 2) {
        Runtime_ReportError("%s: not supported for skeleton based sprites", name);
        return true;
    }
    return false;
}
// The stretched and tiled forms report skeleton sprites and draw them all the same.
void WarnSkeleton(const CSprite* s, const char* name) {
    if (s->type == 2) Runtime_ReportError("%s: not supported for skeleton based sprites", name);
}

// Shared by the draw_self built-in and DrawSelf_Direct. Position, scale, angle, blend and alpha
// all come from the instance, and so does the frame, which keeps its fraction.
void DrawSelf(VXObjectBase* self) {
    CInstance* inst = AsInstance(self);
    if (!inst) return;
    CSprite* sprite = Sprite_Get(inst->spriteIndex);
    if (!sprite) {
        Runtime_ReportError("Trying to draw non-existing sprite.");
        return;
    }
    sprite->Draw(inst->GetImageIndex(), inst->x, inst->y, inst->imageXScale, inst->imageYScale, inst->imageAngle,
                 inst->imageBlend, inst->imageAlpha, inst);
}

void F_DrawSelf(RValue&, VXObjectBase* self, VXObjectBase*, int, RValue*) { DrawSelf(self); }

void F_DrawSprite(RValue&, VXObjectBase* self, VXObjectBase*, int, RValue* args) {
    const double frame = RealFrame(args, self);
    CSprite* s = SpriteArgument(args, true);
    if (!s) return;
    // The caller is passed on only in its Draw event, unlike in draw_sprite_ext, which passes it
    // in any event.
    s->DrawSimple(frame, F(args, 2), F(args, 3), DrawEventDrawer(AsInstance(self)));
}

void F_DrawSpriteExt(RValue&, VXObjectBase* self, VXObjectBase*, int, RValue* args) {
    const double frame = RealFrame(args, self);
    CSprite* s = SpriteArgument(args, true);
    if (!s) return;
    s->Draw(frame, F(args, 2), F(args, 3), F(args, 4), F(args, 5), F(args, 6), C(args, 7), F(args, 8),
            AsInstance(self));
}

void F_DrawSpriteStretched(RValue&, VXObjectBase* self, VXObjectBase*, int, RValue* args) {
    const int32_t frame = IntegerFrame(args, self);
    CSprite* s = SpriteArgument(args, true);
    if (!s) return;
    WarnSkeleton(s, "draw_sprite_stretched");
    // The alpha is read from the draw state at the time of the call, so a change made by the
    // script just before applies.
    s->DrawStretched(frame, F(args, 2), F(args, 3), F(args, 4), F(args, 5), kWhite, GR_Draw_GetAlpha());
}

void F_DrawSpriteStretchedExt(RValue&, VXObjectBase* self, VXObjectBase*, int, RValue* args) {
    const int32_t frame = IntegerFrame(args, self);
    CSprite* s = SpriteArgument(args, true);
    if (!s) return;
    WarnSkeleton(s, "draw_sprite_stretched_ext");
    s->DrawStretched(frame, F(args, 2), F(args, 3), F(args, 4), F(args, 5), C(args, 6), F(args, 7));
}

void F_DrawSpritePart(RValue&, VXObjectBase* self, VXObjectBase*, int, RValue* args) {
    const int32_t frame = IntegerFrame(args, self);
    CSprite* s = SpriteArgument(args, false);
    // The order matters: RefuseKind reads the sprite, so the null test must come first.
    if (!s || RefuseKind(s, "draw_sprite_part")) return;
    // The plain part form is the ext form with scale 1, white and the current alpha filled in.
    s->DrawPart(frame, F(args, 2), F(args, 3), F(args, 4), F(args, 5), F(args, 6), F(args, 7), 1, 1, kWhite,
                GR_Draw_GetAlpha());
}

void F_DrawSpritePartExt(RValue&, VXObjectBase* self, VXObjectBase*, int, RValue* args) {
    const int32_t frame = IntegerFrame(args, self);
    CSprite* s = SpriteArgument(args, false);
    if (!s || RefuseKind(s, "draw_sprite_part_ext")) return;
    s->DrawPart(frame, F(args, 2), F(args, 3), F(args, 4), F(args, 5), F(args, 6), F(args, 7), F(args, 8),
                F(args, 9), C(args, 10), F(args, 11));
}

void F_DrawSpriteGeneral(RValue&, VXObjectBase* self, VXObjectBase*, int, RValue* args) {
    const int32_t frame = IntegerFrame(args, self);
    CSprite* s = SpriteArgument(args, false);
    if (!s || RefuseKind(s, "draw_sprite_general")) return;
    // Takes four separate colours, arguments 11 to 14, with a single alpha after them.
    s->DrawGeneral(frame, F(args, 2), F(args, 3), F(args, 4), F(args, 5), F(args, 6), F(args, 7), F(args, 8),
                   F(args, 9), F(args, 10), C(args, 11), C(args, 12), C(args, 13), C(args, 14), F(args, 15));
}

void F_DrawSpritePos(RValue&, VXObjectBase*, VXObjectBase*, int, RValue* args) {
    // The frame is used as given: -1 is not replaced by the caller's image index here.
    const int32_t frame = I(args, 1);
    CSprite* s = Sprite_Get(I(args, 0));
    if (!s) {
        Runtime_ReportError("Trying to draw non-existing sprite.");
        return;
    }
    if (RefuseKind(s, "draw_sprite_pos")) return;
    s->DrawPos(frame, F(args, 2), F(args, 3), F(args, 4), F(args, 5), F(args, 6), F(args, 7), F(args, 8), F(args, 9),
               0xFFFFFFFFu, F(args, 10));
}

void F_DrawSpriteTiled(RValue&, VXObjectBase* self, VXObjectBase*, int, RValue* args) {
    // The tiled area is the room's size, so without a room there is nothing to fill and the call
    // does nothing.
    if (!g_CurrentRoom) return;
    const int32_t frame = IntegerFrame(args, self);
    CSprite* s = SpriteArgument(args, true);
    if (!s) return;
    WarnSkeleton(s, "draw_sprite_tiled");
    s->DrawTiled(frame, F(args, 2), F(args, 3), 1, 1, true, true, 0, 0, static_cast<float>(g_CurrentRoom->width),
                 static_cast<float>(g_CurrentRoom->height), kWhite, GR_Draw_GetAlpha());
}

void F_DrawSpriteTiledExt(RValue&, VXObjectBase* self, VXObjectBase*, int, RValue* args) {
    if (!g_CurrentRoom) return;
    const int32_t frame = IntegerFrame(args, self);
    CSprite* s = SpriteArgument(args, true);
    if (!s) return;
    WarnSkeleton(s, "draw_sprite_tiled_ext");
    s->DrawTiled(frame, F(args, 2), F(args, 3), F(args, 4), F(args, 5), true, true, 0, 0,
                 static_cast<float>(g_CurrentRoom->width), static_cast<float>(g_CurrentRoom->height), C(args, 6),
                 F(args, 7));
}

void F_DrawPath(RValue&, VXObjectBase*, VXObjectBase*, int, RValue* args) {
    CPath* path = Path_Get(I(args, 0));
    if (!path) {
        Runtime_ReportError("Trying to drawn non-existing path.");
        return;
    }
    // With the flag set, the path is drawn at offset (0, 0) and arguments 1 and 2 are ignored;
    // otherwise they are the position handed to the path.
    if (Arg_GetBool(args, 3)) path->Draw(0, 0, true);
    else path->Draw(F(args, 1), F(args, 2), false);
}

// The last number in a row is the argument count, one more than the highest index the handler
// reads: draw_sprite_general reads up to 15 and has 16. Raise it together with any new argument.
const BuiltinDef kSpriteDrawBuiltins[] = {
    {"draw_self", F_DrawSelf, 0},
    {"draw_sprite", F_DrawSprite, 4},
    {"draw_sprite_ext", F_DrawSpriteExt, 9},
    {"draw_sprite_stretched", F_DrawSpriteStretched, 6},
    {"draw_sprite_stretched_ext", F_DrawSpriteStretchedExt, 8},
    {"draw_sprite_part", F_DrawSpritePart, 8},
    {"draw_sprite_part_ext", F_DrawSpritePartExt, 12},
    {"draw_sprite_general", F_DrawSpriteGeneral, 16},
    {"draw_sprite_pos", F_DrawSpritePos, 11},
    {"draw_sprite_tiled", F_DrawSpriteTiled, 4},
    {"draw_sprite_tiled_ext", F_DrawSpriteTiledExt, 8},
    {"draw_path", F_DrawPath, 4},
};

}  // namespace

void SpriteDraw_RegisterBuiltins() {
    Function_AddGroup(kSpriteDrawBuiltins, static_cast<int32_t>(std::size(kSpriteDrawBuiltins)));
}

void DrawSelf_Direct(VXObjectBase* self) { DrawSelf(self); }

void DrawSprite_Direct(VXObjectBase* self, int32_t sprite, int32_t frame, float x, float y) {
    CInstance* inst = AsInstance(self);
    // Any negative frame means the caller's image index here, not just -1, and the cast drops the
    // fraction: 2.7 gives 2. Without a calling instance the negative frame goes on as it is.
    if (frame < 0 && inst) frame = static_cast<int32_t>(inst->GetImageIndex());
    CSprite* s = Sprite_Get(sprite);
    if (!s) {
        Runtime_ReportError("Unable to render sprite %d\n", sprite);
        return;
    }
    s->DrawSimple(frame, x, y, DrawEventDrawer(inst));
}

void DrawSpriteExt_Direct(VXObjectBase* self, int32_t sprite, int32_t frame, float x, float y, float xscale,
                          float yscale, float angle, int32_t colour, float alpha) {
    CInstance* inst = AsInstance(self);
    if (frame < 0 && inst) frame = static_cast<int32_t>(inst->GetImageIndex());
    CSprite* s = Sprite_Get(sprite);
    if (!s) {
        Runtime_ReportError("Unable to render sprite %d\n", sprite);
        return;
    }
    // The mask keeps the low 24 bits, so anything in the top byte is dropped: 0xFF0000FF becomes
    // 0x0000FF. Opacity comes from the alpha argument alone.
    s->Draw(frame, x, y, xscale, yscale, angle, static_cast<uint32_t>(colour) & 0xFFFFFFu, alpha, inst);
}
