/*
 * Gives scripts access to an instance's built-in variables. Nearly all accessors are stamped out
 * by macros and share one signature: the object, an array index and the value to fill or to read.
 * Each first casts the object with AsInstance and returns false, having touched nothing, when it
 * is no instance. Setters pass the script value through conversion helpers, then either call a
 * CInstance method or write the field or flag directly. The three register functions at the end
 * bind the script names to these accessors, with a null setter where a name has none.
 */
#include "world/instance_vars.h"
#include "world/layer_instances.h"
#include "world/room_list.h"

#include "assets/sprite.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "runtime/convert.h"
#include "runtime/object.h"
#include "runtime/value.h"
#include "runtime/variables.h"
#include "world/instance.h"

namespace {

// ---- Conversions ----------------------------------------------------------------------------------

inline CInstance* AsInstance(VXObjectBase* self) {
    // static_cast checks nothing, so the kind tag must be tested first; a null pointer or another
    // kind of object gives null.
    return self && self->objectKind == OBJECT_KIND_INSTANCE ? static_cast<CInstance*>(self) : nullptr;
}

inline double ToReal(const RValue* value) { return value->Kind() == KIND_REAL ? value->real : RValue_ToReal(value); }
// Narrowing can change the number: floats hold whole numbers exactly up to 2^24, so 16777217
// becomes 16777216.
inline float ToFloat(const RValue* value) { return static_cast<float>(ToReal(value)); }

// Out-of-range and NaN values saturate instead of overflowing the conversion.
inline int32_t SaturateToInt32(double v) {
    // NaN fails both comparisons below and would reach the cast, where the result is undefined, so
    // it is caught first.
    if (std::isnan(v)) return 0;
    if (v <= -2147483648.0) return INT32_MIN;
    if (v >= 2147483647.0) return INT32_MAX;
    return static_cast<int32_t>(v);
}
// Drops the fraction toward zero: 2.9 gives 2 and -2.9 gives -2. Alarms and layer ids are
// converted this way.
inline int32_t Truncated(const RValue* value) { return SaturateToInt32(std::trunc(ToReal(value))); }
// Narrowed to float, then to the nearest whole number (ties to even).
inline int32_t RoundedFloat(const RValue* value) {
    // With the default rounding mode 0.5 gives 0, 1.5 gives 2 and 2.5 gives 2. Flags set through
    // this are therefore off for 0.5 and on for 0.6.
    return SaturateToInt32(std::nearbyint(static_cast<double>(ToFloat(value))));
}

inline void SetFlag(CInstance* instance, uint32_t bit, bool on) {
    instance->instanceFlags = on ? (instance->instanceFlags | bit) : (instance->instanceFlags & ~bit);
}
inline void PutReal(RValue* out, double v) { *out = v; }
inline void PutFlag(RValue* out, const CInstance* instance, uint32_t bit) {
    *out = (instance->instanceFlags & bit) ? 1.0 : 0.0;
}

// ---- Modules not present yet ------------------------------------------------------------------------

// The frame size and origin of a sprite; all 0 (and false) when no sprite has that index.
bool SpriteGeometry(int32_t sprite, float* width, float* height, float* xOrigin, float* yOrigin) {
    const CSprite* s = Sprite_Get(sprite);
    if (!s) {
        *width = *height = *xOrigin = *yOrigin = 0.0f;
        return false;
    }
    *width = static_cast<float>(s->width);
    *height = static_cast<float>(s->height);
    *xOrigin = static_cast<float>(s->xoffset);
    *yOrigin = static_cast<float>(s->yoffset);
    return true;
}
// False both for a managed layer and for an id the running room lacks; GV_Layer turns either into
// -1.
bool RoomHasUnmanagedLayer(int32_t layerId) {
    RoomLayer* layer = Layer_FindById(Layer_CurrentState(), layerId);
    return layer && !layer->managed;
}
bool RoomHasLayer(int32_t layerId) { return Layer_FindById(Layer_CurrentState(), layerId) != nullptr; }
// Setting `layer`: off the present layer, onto the named one of the running room.
void Layer_LeaveCurrent(CInstance* instance) { Layer_RemoveInstance(g_CurrentRoom, instance); }
// The looked-up layer is passed straight on, so the caller must know the id exists; SV_Layer asks
// RoomHasLayer first.
void Layer_Join(CInstance* instance, int32_t layerId) {
    Layer_AddInstance(g_CurrentRoom, Layer_FindById(Layer_CurrentState(), layerId), instance);
}

// ---- Accessor macros --------------------------------------------------------------------------------

#define INSTANCE_GETTER(Name, expression)                        \
    bool GV_##Name(VXObjectBase* self, int32_t, RValue* out) {   \
        CInstance* instance = AsInstance(self);                  \
        if (!instance) return false;                             \
        PutReal(out, static_cast<double>(expression));           \
        return true;                                             \
    }
// The statement is pasted in after the instance test, so it can use the macro's own instance and
// value. A comma outside parentheses would split it into another macro argument. INSTANCE_GETTER
// works the same way, with the expression's result cast to double.
#define INSTANCE_SETTER(Name, statement)                          \
    bool SV_##Name(VXObjectBase* self, int32_t, RValue* value) {  \
        CInstance* instance = AsInstance(self);                   \
        if (!instance) return false;                              \
        statement;                                                \
        return true;                                              \
    }

// ---- Position, motion and state -------------------------------------------------------------------

INSTANCE_GETTER(X, instance->x)
INSTANCE_SETTER(X, instance->SetPosition(ToFloat(value), instance->y))
INSTANCE_GETTER(Y, instance->y)
INSTANCE_SETTER(Y, instance->SetPosition(instance->x, ToFloat(value)))
INSTANCE_GETTER(Xprevious, instance->xprevious)
INSTANCE_SETTER(Xprevious, instance->xprevious = ToFloat(value))
INSTANCE_GETTER(Yprevious, instance->yprevious)
INSTANCE_SETTER(Yprevious, instance->yprevious = ToFloat(value))
INSTANCE_GETTER(Xstart, instance->xstart)
INSTANCE_SETTER(Xstart, instance->xstart = ToFloat(value))
INSTANCE_GETTER(Ystart, instance->ystart)
INSTANCE_SETTER(Ystart, instance->ystart = ToFloat(value))
INSTANCE_GETTER(Hspeed, instance->hspeed)
INSTANCE_SETTER(Hspeed, instance->SetHSpeed(ToFloat(value)))
INSTANCE_GETTER(Vspeed, instance->vspeed)
INSTANCE_SETTER(Vspeed, instance->SetVSpeed(ToFloat(value)))
INSTANCE_GETTER(Direction, instance->direction)
INSTANCE_SETTER(Direction, instance->SetDirection(ToFloat(value)))
INSTANCE_GETTER(Speed, instance->speed)
INSTANCE_SETTER(Speed, instance->SetSpeed(ToFloat(value)))
INSTANCE_GETTER(Friction, instance->friction)
INSTANCE_SETTER(Friction, instance->friction = ToFloat(value))
INSTANCE_GETTER(Gravity, instance->gravity)
INSTANCE_SETTER(Gravity, instance->gravity = ToFloat(value))
INSTANCE_GETTER(GravityDirection, instance->gravityDirection)
INSTANCE_SETTER(GravityDirection, instance->gravityDirection = ToFloat(value))
INSTANCE_GETTER(InCollisionTree, (instance->instanceFlags & IFLAG_IN_COLLISION_TREE) ? 1 : 0)
INSTANCE_GETTER(ObjectIndex, instance->objectIndex)

// A reference to the instance; an instance set up as a plain struct reads -1.
bool GV_Id(VXObjectBase* self, int32_t, RValue* out) {
    CInstance* instance = AsInstance(self);
    if (!instance) return false;
    if (instance->className && std::strcmp(instance->className, "Object") == 0) {
        PutReal(out, -1.0);
        return true;
    }
    RValue_SetUndefined(out);
    // The id fills the low 32 bits beneath fixed high bits: 100001 (0x186A1) becomes
    // 0x7FF80000000186A1. A negative id is sign-extended, so its high bits are all set already.
    out->bits = static_cast<uint64_t>(static_cast<int64_t>(instance->id)) | 0x7FF8000000000000ull;
    out->flags = 0;
    out->kind = KIND_REF;
    return true;
}

// Indices outside 0..11, and no index, address alarm 0.
inline int32_t AlarmSlot(int32_t arrayIndex) {
    return arrayIndex >= 0 && arrayIndex < INSTANCE_ALARM_COUNT ? arrayIndex : 0;
}
bool GV_Alarm(VXObjectBase* self, int32_t arrayIndex, RValue* out) {
    CInstance* instance = AsInstance(self);
    if (!instance) return false;
    PutReal(out, instance->GetAlarm(AlarmSlot(arrayIndex)));
    return true;
}
bool SV_Alarm(VXObjectBase* self, int32_t arrayIndex, RValue* value) {
    CInstance* instance = AsInstance(self);
    if (!instance) return false;
    // Assigning 2.7 sets the alarm to 2, and -0.5 sets it to 0.
    instance->SetAlarm(AlarmSlot(arrayIndex), Truncated(value));
    return true;
}

// The flags read as 1 or 0. The flag setters here test the rounded value against 0, so -1 counts
// as true and 0.4 as false. solid goes through CInstance::SetSolid, while visible and persistent
// change their bit and nothing else.
INSTANCE_GETTER(Solid, (instance->instanceFlags & IFLAG_SOLID) ? 1 : 0)
INSTANCE_SETTER(Solid, instance->SetSolid(RoundedFloat(value) != 0))
INSTANCE_GETTER(Visible, (instance->instanceFlags & IFLAG_VISIBLE) ? 1 : 0)
INSTANCE_SETTER(Visible, SetFlag(instance, IFLAG_VISIBLE, RoundedFloat(value) != 0))
INSTANCE_GETTER(Managed, (instance->instanceFlags & IFLAG_MANAGED) ? 1 : 0)
INSTANCE_GETTER(Persistent, (instance->instanceFlags & IFLAG_PERSISTENT) ? 1 : 0)
INSTANCE_SETTER(Persistent, SetFlag(instance, IFLAG_PERSISTENT, RoundedFloat(value) != 0))
INSTANCE_GETTER(Depth, instance->depth)
INSTANCE_SETTER(Depth, instance->SetDepth(ToFloat(value)))

// The box is brought up to date before any edge is read.
inline CInstance* WithFreshBox(VXObjectBase* self) {
    CInstance* instance = AsInstance(self);
    // Getters of the box may therefore change the instance, by recomputing a dirty box; a null
    // from AsInstance is passed on.
    if (instance && (instance->instanceFlags & IFLAG_BBOX_DIRTY)) Compute_BoundingBox(instance, true);
    return instance;
}
// Differs from INSTANCE_GETTER in going through WithFreshBox, so a new box edge must use this
// macro or it could read a stale value.
#define BBOX_GETTER(Name, field)                                \
    bool GV_##Name(VXObjectBase* self, int32_t, RValue* out) {  \
        CInstance* instance = WithFreshBox(self);               \
        if (!instance) return false;                            \
        PutReal(out, instance->field);                          \
        return true;                                            \
    }
BBOX_GETTER(BboxLeft, bboxLeft)
BBOX_GETTER(BboxRight, bboxRight)
BBOX_GETTER(BboxTop, bboxTop)
BBOX_GETTER(BboxBottom, bboxBottom)

// ---- Layer and sequence -----------------------------------------------------------------------------

INSTANCE_GETTER(Layer, (instance->instanceFlags & IFLAG_ON_LAYER) && RoomHasUnmanagedLayer(instance->layerId)
                           ? instance->layerId
                           : -1)
bool SV_Layer(VXObjectBase* self, int32_t, RValue* value) {
    CInstance* instance = AsInstance(self);
    if (!instance) return false;
    // The instance leaves while layerId still holds the old number, which the next assignment
    // overwrites.
    Layer_LeaveCurrent(instance);
    instance->layerId = Truncated(value);
    // An id without a layer in the running room leaves the instance off its old layer and joined
    // to none; layerId keeps the number, yet layer then reads -1 because the lookup in GV_Layer
    // fails.
    if (RoomHasLayer(instance->layerId)) Layer_Join(instance, instance->layerId);
    return true;
}
INSTANCE_GETTER(InSequence, (instance->instanceFlags & IFLAG_IN_SEQUENCE) ? 1 : 0)
bool GV_SequenceInstance(VXObjectBase* self, int32_t, RValue* out) {
    CInstance* instance = AsInstance(self);
    if (!instance) return false;
    if (instance->sequenceInstance)
        RValue_SetObject(out, instance->sequenceInstance);
    else
        RValue_SetUndefined(out);
    return true;
}
// Arg_GetBool takes a list of arguments and an index, so the single value is passed as a list of
// one, with index 0. This flag does not go through RoundedFloat as visible and solid do.
INSTANCE_GETTER(DrawnBySequence, (instance->instanceFlags & IFLAG_DRAWN_BY_SEQUENCE) ? 1 : 0)
INSTANCE_SETTER(DrawnBySequence, SetFlag(instance, IFLAG_DRAWN_BY_SEQUENCE, Arg_GetBool(value, 0)))

// ---- Sprite and image -------------------------------------------------------------------------------

INSTANCE_GETTER(SpriteIndex, instance->spriteIndex)
INSTANCE_SETTER(SpriteIndex, instance->SetSpriteIndex(RValue_ToInt32(value)))
INSTANCE_GETTER(ImageIndex, instance->GetImageIndex())
INSTANCE_SETTER(ImageIndex, instance->imageIndex = ToFloat(value))

bool GV_ImageSingle(VXObjectBase* self, int32_t, RValue* out) {
    CInstance* instance = AsInstance(self);
    if (!instance) return false;
    // Not 0 (NaN included): the instance animates, so it shows no single image.
    PutReal(out, instance->imageSpeed == 0.0f ? static_cast<double>(instance->GetImageIndex()) : -1.0);
    return true;
}
bool SV_ImageSingle(VXObjectBase* self, int32_t, RValue* value) {
    CInstance* instance = AsInstance(self);
    if (!instance) return false;
    const float v = ToFloat(value);
    // Assigning 3 sets imageIndex to 3 and stops the animation; assigning -1 sets the speed to 1
    // and keeps the present imageIndex. The getter then gives the image in the first case and -1
    // in the second.
    if (v < 0.0f) {
        instance->imageSpeed = 1.0f;
    } else {
        instance->imageIndex = v;
        instance->imageSpeed = 0.0f;
    }
    return true;
}

INSTANCE_GETTER(ImageNumber, instance->GetImageNumber())

// Sprite size and origin scaled by the instance; 0 without a loaded sprite.
enum SpriteMeasure { MEASURE_WIDTH, MEASURE_HEIGHT, MEASURE_XOFFSET, MEASURE_YOFFSET };
// The sign of the scale is kept, so a sprite 32 wide at scale -2 measures -64. The product is
// taken in double, which avoids rounding it to float.
double SpriteMeasureOf(const CInstance* instance, SpriteMeasure measure) {
    float w, h, ox, oy;
    if (!SpriteGeometry(instance->spriteIndex, &w, &h, &ox, &oy)) return 0.0;
    switch (measure) {
        case MEASURE_WIDTH: return static_cast<double>(w) * instance->imageXScale;
        case MEASURE_HEIGHT: return static_cast<double>(h) * instance->imageYScale;
        case MEASURE_XOFFSET: return static_cast<double>(ox) * instance->imageXScale;
        case MEASURE_YOFFSET: return static_cast<double>(oy) * instance->imageYScale;
    }
    return 0.0;
}
// These four have no setters: a script changes them through sprite_index, image_xscale or
// image_yscale.
INSTANCE_GETTER(SpriteWidth, SpriteMeasureOf(instance, MEASURE_WIDTH))
INSTANCE_GETTER(SpriteHeight, SpriteMeasureOf(instance, MEASURE_HEIGHT))
INSTANCE_GETTER(SpriteXoffset, SpriteMeasureOf(instance, MEASURE_XOFFSET))
INSTANCE_GETTER(SpriteYoffset, SpriteMeasureOf(instance, MEASURE_YOFFSET))

INSTANCE_GETTER(ImageXscale, instance->imageXScale)
INSTANCE_SETTER(ImageXscale, instance->SetImageXScale(ToFloat(value)))
INSTANCE_GETTER(ImageYscale, instance->imageYScale)
INSTANCE_SETTER(ImageYscale, instance->SetImageYScale(ToFloat(value)))
INSTANCE_GETTER(ImageAngle, instance->imageAngle)
INSTANCE_SETTER(ImageAngle, instance->SetImageAngle(ToFloat(value)))
INSTANCE_GETTER(ImageAlpha, instance->imageAlpha)
INSTANCE_SETTER(ImageAlpha, instance->SetImageAlpha(ToFloat(value)))
INSTANCE_GETTER(ImageBlend, instance->imageBlend)
INSTANCE_SETTER(ImageBlend, instance->SetImageBlend(Arg_GetUInt32(value, 0)))
INSTANCE_GETTER(ImageSpeed, instance->imageSpeed)
INSTANCE_SETTER(ImageSpeed, instance->imageSpeed = ToFloat(value))
INSTANCE_GETTER(MaskIndex, instance->maskIndex)
INSTANCE_SETTER(MaskIndex, instance->SetMaskIndex(RoundedFloat(value)))

// ---- Path and timeline ----------------------------------------------------------------------------------

// Reads of an instance without the record give defaults and make nothing.
#define RECORD_GETTER(Name, field, fallback)                                                       \
    bool GV_##Name(VXObjectBase* self, int32_t, RValue* out) {                                      \
        CInstance* instance = AsInstance(self);                                                     \
        if (!instance) return false;                                                                \
        PutReal(out, instance->pathTimeline ? static_cast<double>(instance->pathTimeline->field)    \
                                            : static_cast<double>(fallback));                       \
        return true;                                                                                \
    }

RECORD_GETTER(PathIndex, pathIndex, -1)
RECORD_GETTER(PathPosition, pathPosition, 0)
INSTANCE_SETTER(PathPosition, instance->SetPathPosition(ToFloat(value)))
RECORD_GETTER(PathPositionprevious, pathPositionPrevious, 0)
INSTANCE_SETTER(PathPositionprevious, instance->SetPathPositionPrevious(ToFloat(value)))
RECORD_GETTER(PathSpeed, pathSpeed, 0)
INSTANCE_SETTER(PathSpeed, instance->PathTimeline()->pathSpeed = ToFloat(value))
RECORD_GETTER(PathScale, pathScale, 0)
INSTANCE_SETTER(PathScale, instance->PathTimeline()->pathScale = ToFloat(value))
RECORD_GETTER(PathOrientation, pathOrientation, 0)
INSTANCE_SETTER(PathOrientation, instance->PathTimeline()->pathOrientation = ToFloat(value))
RECORD_GETTER(PathEndaction, pathEndAction, 0)
INSTANCE_SETTER(PathEndaction, instance->PathTimeline()->pathEndAction = RoundedFloat(value))
RECORD_GETTER(TimelineIndex, timelineIndex, -1)
INSTANCE_SETTER(TimelineIndex, instance->PathTimeline()->timelineIndex = RoundedFloat(value))
RECORD_GETTER(TimelinePosition, timelinePosition, -1)
INSTANCE_SETTER(TimelinePosition, instance->PathTimeline()->timelinePosition = ToFloat(value))
RECORD_GETTER(TimelineSpeed, timelineSpeed, -1)
INSTANCE_SETTER(TimelineSpeed, instance->PathTimeline()->timelineSpeed = ToFloat(value))
INSTANCE_GETTER(TimelineRunning, (instance->instanceFlags & IFLAG_TIMELINE_RUNNING) ? 1 : 0)
INSTANCE_SETTER(TimelineRunning, SetFlag(instance, IFLAG_TIMELINE_RUNNING, RoundedFloat(value) > 0))
INSTANCE_GETTER(TimelineLoop, (instance->instanceFlags & IFLAG_TIMELINE_LOOP) ? 1 : 0)
INSTANCE_SETTER(TimelineLoop, SetFlag(instance, IFLAG_TIMELINE_LOOP, RoundedFloat(value) > 0))

}  // namespace

// Binds the names for position, motion, alarms, state and the bounding box. Name and accessors are
// matched by hand in each line, so a wrong pair would still compile.
void InstanceVars_RegisterPosition() {
    // Writing x goes through SetPosition with the present y, and writing y with the present x, so
    // one assignment moves the instance along one axis.
    Variable_BuiltIn_Add("x", GV_X, SV_X);
    Variable_BuiltIn_Add("y", GV_Y, SV_Y);
    Variable_BuiltIn_Add("xprevious", GV_Xprevious, SV_Xprevious);
    Variable_BuiltIn_Add("yprevious", GV_Yprevious, SV_Yprevious);
    Variable_BuiltIn_Add("xstart", GV_Xstart, SV_Xstart);
    Variable_BuiltIn_Add("ystart", GV_Ystart, SV_Ystart);
    Variable_BuiltIn_Add("hspeed", GV_Hspeed, SV_Hspeed);
    Variable_BuiltIn_Add("vspeed", GV_Vspeed, SV_Vspeed);
    Variable_BuiltIn_Add("direction", GV_Direction, SV_Direction);
    Variable_BuiltIn_Add("speed", GV_Speed, SV_Speed);
    Variable_BuiltIn_Add("friction", GV_Friction, SV_Friction);
    Variable_BuiltIn_Add("gravity", GV_Gravity, SV_Gravity);
    Variable_BuiltIn_Add("gravity_direction", GV_GravityDirection, SV_GravityDirection);
    Variable_BuiltIn_Add("in_collision_tree", GV_InCollisionTree, nullptr);
    Variable_BuiltIn_Add("object_index", GV_ObjectIndex, nullptr);
    Variable_BuiltIn_Add("id", GV_Id, nullptr);
    // alarm is the one variable here whose accessors look at the array index; the others ignore
    // it.
    Variable_BuiltIn_Add("alarm", GV_Alarm, SV_Alarm);
    Variable_BuiltIn_Add("solid", GV_Solid, SV_Solid);
    Variable_BuiltIn_Add("visible", GV_Visible, SV_Visible);
    Variable_BuiltIn_Add("managed", GV_Managed, nullptr);
    Variable_BuiltIn_Add("persistent", GV_Persistent, SV_Persistent);
    Variable_BuiltIn_Add("depth", GV_Depth, SV_Depth);
    Variable_BuiltIn_Add("bbox_left", GV_BboxLeft, nullptr);
    Variable_BuiltIn_Add("bbox_right", GV_BboxRight, nullptr);
    Variable_BuiltIn_Add("bbox_top", GV_BboxTop, nullptr);
    Variable_BuiltIn_Add("bbox_bottom", GV_BboxBottom, nullptr);
}

void InstanceVars_RegisterSprite() {
    // sprite_index is converted by RValue_ToInt32, whereas mask_index below goes through
    // RoundedFloat, so a mask of 3.5 becomes 4.
    Variable_BuiltIn_Add("sprite_index", GV_SpriteIndex, SV_SpriteIndex);
    // The setter stores the raw number in imageIndex, while reads, drawing included, ask
    // GetImageIndex().
    Variable_BuiltIn_Add("image_index", GV_ImageIndex, SV_ImageIndex);
    Variable_BuiltIn_Add("image_single", GV_ImageSingle, SV_ImageSingle);
    Variable_BuiltIn_Add("image_number", GV_ImageNumber, nullptr);
    Variable_BuiltIn_Add("sprite_width", GV_SpriteWidth, nullptr);
    Variable_BuiltIn_Add("sprite_height", GV_SpriteHeight, nullptr);
    Variable_BuiltIn_Add("sprite_xoffset", GV_SpriteXoffset, nullptr);
    Variable_BuiltIn_Add("sprite_yoffset", GV_SpriteYoffset, nullptr);
    Variable_BuiltIn_Add("image_xscale", GV_ImageXscale, SV_ImageXscale);
    Variable_BuiltIn_Add("image_yscale", GV_ImageYscale, SV_ImageYscale);
    Variable_BuiltIn_Add("image_angle", GV_ImageAngle, SV_ImageAngle);
    Variable_BuiltIn_Add("image_alpha", GV_ImageAlpha, SV_ImageAlpha);
    Variable_BuiltIn_Add("image_blend", GV_ImageBlend, SV_ImageBlend);
    // Shares its field with image_single, so after image_single is set to 3 this reads 0.
    Variable_BuiltIn_Add("image_speed", GV_ImageSpeed, SV_ImageSpeed);
    Variable_BuiltIn_Add("mask_index", GV_MaskIndex, SV_MaskIndex);
    // No setter is bound for the path index. Without a path and timeline record it reads -1.
    Variable_BuiltIn_Add("path_index", GV_PathIndex, nullptr);
    // While pathTimeline is null, the path values from here to path_endaction read 0.
    Variable_BuiltIn_Add("path_position", GV_PathPosition, SV_PathPosition);
    Variable_BuiltIn_Add("path_positionprevious", GV_PathPositionprevious, SV_PathPositionprevious);
    // An assignment here goes through PathTimeline(), which gives the record to write into; after
    // it, the other path and timeline values read from that record and no longer give their
    // fallbacks.
    Variable_BuiltIn_Add("path_speed", GV_PathSpeed, SV_PathSpeed);
    Variable_BuiltIn_Add("path_scale", GV_PathScale, SV_PathScale);
    Variable_BuiltIn_Add("path_orientation", GV_PathOrientation, SV_PathOrientation);
    Variable_BuiltIn_Add("path_endaction", GV_PathEndaction, SV_PathEndaction);
    // The three timeline values fall back to -1 where the path values gave 0. timeline_index is
    // rounded, but position and speed keep their fractions.
    Variable_BuiltIn_Add("timeline_index", GV_TimelineIndex, SV_TimelineIndex);
    Variable_BuiltIn_Add("timeline_position", GV_TimelinePosition, SV_TimelinePosition);
    Variable_BuiltIn_Add("timeline_speed", GV_TimelineSpeed, SV_TimelineSpeed);
    // Running and loop are kept in instanceFlags and not in the record, so they need none. Both
    // setters test for more than 0, so -1 switches them off, though it would switch visible on.
    Variable_BuiltIn_Add("timeline_running", GV_TimelineRunning, SV_TimelineRunning);
    Variable_BuiltIn_Add("timeline_loop", GV_TimelineLoop, SV_TimelineLoop);
}

void InstanceVars_RegisterLayer() {
    // Writing moves the instance between layers at once; reading gives the id only while
    // IFLAG_ON_LAYER is set and the layer is found and unmanaged. So an instance put on a managed
    // layer still reads -1.
    Variable_BuiltIn_Add("layer", GV_Layer, SV_Layer);
    Variable_BuiltIn_Add("in_sequence", GV_InSequence, nullptr);
    // Reads as undefined, and not -1, when no sequence instance is set.
    Variable_BuiltIn_Add("sequence_instance", GV_SequenceInstance, nullptr);
    Variable_BuiltIn_Add("drawn_by_sequence", GV_DrawnBySequence, SV_DrawnBySequence);
}
