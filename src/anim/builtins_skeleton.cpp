// The skeleton built-ins of the graphics group. Skeleton sprites (kind 2) are kept without
// skeleton data and no instance has skeleton state, so every built-in reads and checks its
// arguments and gives the result it gives without skeleton state; the list forms check their
// sprite and list, and the draw forms draw nothing.
#include "anim/builtins_skeleton.h"

#include <cstdint>

#include "assets/sprite.h"
#include "data/ds_list.h"
#include "data/ds_map.h"
#include "data/ds_pool.h"
#include "runtime/array.h"
#include "runtime/console.h"
#include "runtime/convert.h"
#include "runtime/error.h"
#include "runtime/function_table.h"
#include "runtime/shared_string.h"
#include "world/instance.h"

namespace {

constexpr int32_t kSkeletonSprite = 2;

enum class Result { MinusOne, Zero, One, Empty, False, Undefined, EventFrames, MinMax, Bounds };

void SetResult(RValue& result, Result kind) {
    switch (kind) {
    case Result::MinusOne: result = -1.0; break;
    case Result::Zero: result = 0.0; break;
    case Result::One: result = 1.0; break;
    case Result::Empty: RValue_SetString(&result, ""); break;
    case Result::False: result = false; break;
    case Result::Undefined: RValue_SetUndefined(&result); break;
    case Result::EventFrames: {
        RefDynamicArrayOfRValue* a = Array_Create(&result, 1);
        a->elements[0] = -1.0;
        break;
    }
    case Result::MinMax: {
        RefDynamicArrayOfRValue* a = Array_Create(&result, 4);
        for (int i = 0; i < 4; ++i) a->elements[i] = 0.0;
        break;
    }
    case Result::Bounds: {
        RefDynamicArrayOfRValue* a = Array_Create(&result, 2);
        a->elements[0] = 0.0;
        RValue_SetString(&a->elements[1], "");
        break;
    }
    }
}

// Reads the arguments by their letters (s text, i int, f float, b bool, l list id, m map id, any
// other letter: read as given) as far as they were passed. False when a list or map id names
// nothing (reported).
bool ReadArguments(const char* types, int argc, RValue* args) {
    for (int n = 0; types[n] && n < argc; ++n) {
        switch (types[n]) {
        case 's': Arg_GetString(args, n); break;
        case 'i': Arg_GetInt32(args, n); break;
        case 'f': Arg_GetReal(args, n); break;
        case 'b': Arg_GetBool(args, n); break;
        case 'l':
            if (!DsList_Get(Arg_GetInt32(args, n))) {
                Ds_ReportBadIndex();
                return false;
            }
            break;
        case 'm':
            if (!DsMap_Get(Arg_GetInt32(args, n))) {
                Ds_ReportBadIndex();
                return false;
            }
            break;
        default: break;
        }
    }
    return true;
}

// A per-instance built-in: the arguments read, then the result it has without skeleton state.
template <Result R, const char* Types>
void PerInstance(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    SetResult(result, R);
    ReadArguments(Types, argc, args);
}

// The sprite-level list forms: a sprite that is missing or not a skeleton sprite is an error; a
// skeleton sprite has no skeleton data to list.
template <const char* Message, Result R>
void SpriteList(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    SetResult(result, R);
    if (argc < 2) return;
    const CSprite* sprite = Sprite_Get(Arg_GetInt32(args, 0));
    if (!sprite || sprite->type != kSkeletonSprite) {
        Runtime_ReportError("%s", Message);
        return;
    }
    ReadArguments("il", argc, args);
}

// The draw forms: a skeleton sprite without skeleton data draws nothing.
template <const char* Types>
void DrawForm(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    result = -1.0;
    ReadArguments(Types, argc, args);
}

void F_DrawSkeletonInstance(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    result = -1.0;
    if (argc < 1) return;
    ReadArguments("issffffffif", argc, args);
    const int32_t id = Arg_GetInt32(args, 0);
    if (!g_DebugConsole) return;
    if (!CInstance_FindById(id))
        g_DebugConsole->Output("skeleton_draw_instance: could not find specified instance %d\n", id);
    else
        g_DebugConsole->Output("skeleton_draw_instance: specified instance %d does not have skeleton data\n", id);
}

void F_SkeletonSkinCreate(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    RValue_SetUndefined(&result);
    if (argc < 2) return;
    Arg_GetString(args, 0);
    const RValue& names = args[1];
    if (names.Kind() != KIND_ARRAY || !names.arr) {
        Runtime_ReportError("skeleton_skin_create argument 2 incorrect type (%s) expecting an Array", RValue_KindName(&names));
        return;
    }
    for (int32_t i = 0; i < names.arr->length; ++i) {
        const RValue& e = names.arr->elements[i];
        if (e.Kind() != KIND_STRING)
            Runtime_ReportError("skeleton_skin_create argument 2 [array element %d] incorrect type (%s) expecting a String",
                                i, RValue_KindName(&e));
    }
}

constexpr char kNone[] = "";
constexpr char kS[] = "s";
constexpr char kSB[] = "sb";
constexpr char kSIB[] = "sib";
constexpr char kI[] = "i";
constexpr char kSSF[] = "ssf";
constexpr char kIF[] = "if";
constexpr char kSS[] = "ss";
constexpr char kAny[] = "?";
constexpr char kSAttach[] = "s?";
constexpr char kCreate[] = "siifffff";
constexpr char kCreateColour[] = "siifffffif";
constexpr char kB[] = "b";
constexpr char kSM[] = "sm";
constexpr char kSIF[] = "sif";
constexpr char kL[] = "l";
constexpr char kFFL[] = "ffl";
constexpr char kDraw[] = "issffffffif";
constexpr char kDrawCollision[] = "isffffffi";

constexpr char kAnimList[] = "skeleton_animation_list: Sprite is not a Skeleton";
constexpr char kSkinList[] = "skeleton_skin_list: Sprite is not a Skeleton";
constexpr char kBoneList[] = "skeleton_bone_list: Sprite is not a Skeleton";
constexpr char kSlotList[] = "skeleton_slot_list: Sprite is not a Skeleton";
constexpr char kSlotData[] = "skeleton_slot_map: Sprite is not a Skeleton";

// skeleton_animation_get and skeleton_animation_get_ext share one implementation.
void F_SkeletonAnimationGet(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args) {
    PerInstance<Result::Empty, kI>(result, self, other, argc == 1 ? 1 : 0, args);
}

const BuiltinDef kSkeletonBuiltins[] = {
    {"skeleton_animation_set", PerInstance<Result::Zero, kSB>, 1},
    {"skeleton_animation_set_ext", PerInstance<Result::MinusOne, kSIB>, 2},
    {"skeleton_animation_get", F_SkeletonAnimationGet, 0},
    {"skeleton_animation_get_ext", F_SkeletonAnimationGet, 1},
    {"skeleton_animation_mix", PerInstance<Result::MinusOne, kSSF>, 3},
    {"skeleton_animation_clear", PerInstance<Result::Zero, kI>, 1},
    {"skeleton_animation_get_duration", PerInstance<Result::Zero, kS>, 1},
    {"skeleton_animation_get_frames", PerInstance<Result::Zero, kS>, 1},
    {"skeleton_animation_get_frame", PerInstance<Result::MinusOne, kI>, 1},
    {"skeleton_animation_set_frame", PerInstance<Result::Zero, kIF>, 2},
    {"skeleton_animation_get_position", PerInstance<Result::MinusOne, kI>, 1},
    {"skeleton_animation_set_position", PerInstance<Result::Zero, kIF>, 2},
    {"skeleton_animation_is_looping", PerInstance<Result::False, kI>, 1},
    {"skeleton_animation_is_finished", PerInstance<Result::False, kI>, 1},
    {"skeleton_animation_get_event_frames", PerInstance<Result::EventFrames, kSS>, 2},
    {"skeleton_skin_set", PerInstance<Result::MinusOne, kAny>, 2},
    {"skeleton_skin_get", PerInstance<Result::Empty, kNone>, 2},
    {"skeleton_skin_create", F_SkeletonSkinCreate, 2},
    {"skeleton_attachment_set", PerInstance<Result::MinusOne, kSAttach>, 2},
    {"skeleton_attachment_get", PerInstance<Result::Empty, kS>, 2},
    {"skeleton_attachment_create", PerInstance<Result::MinusOne, kCreate>, 8},
    {"skeleton_attachment_create_colour", PerInstance<Result::MinusOne, kCreateColour>, 10},
    {"skeleton_attachment_create_color", PerInstance<Result::MinusOne, kCreateColour>, 10},
    {"skeleton_attachment_replace", PerInstance<Result::MinusOne, kCreate>, 8},
    {"skeleton_attachment_replace_colour", PerInstance<Result::MinusOne, kCreateColour>, 10},
    {"skeleton_attachment_replace_color", PerInstance<Result::MinusOne, kCreateColour>, 10},
    {"skeleton_attachment_destroy", PerInstance<Result::Undefined, kS>, 1},
    {"skeleton_attachment_exists", PerInstance<Result::Undefined, kS>, 1},
    {"skeleton_collision_draw_set", PerInstance<Result::MinusOne, kB>, 1},
    {"skeleton_bone_data_get", PerInstance<Result::MinusOne, kSM>, 2},
    {"skeleton_bone_data_set", PerInstance<Result::MinusOne, kSM>, 2},
    {"skeleton_bone_state_get", PerInstance<Result::MinusOne, kSM>, 2},
    {"skeleton_bone_state_set", PerInstance<Result::MinusOne, kSM>, 2},
    {"skeleton_slot_colour_get", PerInstance<Result::MinusOne, kS>, 1},
    {"skeleton_slot_color_get", PerInstance<Result::MinusOne, kS>, 1},
    {"skeleton_slot_colour_set", PerInstance<Result::MinusOne, kSIF>, 3},
    {"skeleton_slot_color_set", PerInstance<Result::MinusOne, kSIF>, 3},
    {"skeleton_slot_alpha_get", PerInstance<Result::MinusOne, kS>, 1},
    {"skeleton_slot_data_instance", PerInstance<Result::MinusOne, kL>, 1},
    {"skeleton_get_minmax", PerInstance<Result::MinMax, kNone>, 0},
    {"skeleton_get_num_bounds", PerInstance<Result::Zero, kNone>, 0},
    {"skeleton_get_bounds", PerInstance<Result::Bounds, kI>, 1},
    {"skeleton_find_slot", PerInstance<Result::MinusOne, kFFL>, 3},
    {"skeleton_animation_list", SpriteList<kAnimList, Result::MinusOne>, 2},
    {"skeleton_skin_list", SpriteList<kSkinList, Result::MinusOne>, 2},
    {"skeleton_bone_list", SpriteList<kBoneList, Result::MinusOne>, 2},
    {"skeleton_slot_list", SpriteList<kSlotList, Result::MinusOne>, 2},
    {"skeleton_slot_data", SpriteList<kSlotData, Result::One>, 2},
    {"draw_skeleton", DrawForm<kDraw>, 11},
    {"draw_skeleton_time", DrawForm<kDraw>, 11},
    {"draw_skeleton_collision", DrawForm<kDrawCollision>, 9},
    {"draw_skeleton_instance", F_DrawSkeletonInstance, 4},
};
static_assert(sizeof(kSkeletonBuiltins) / sizeof(kSkeletonBuiltins[0]) == 52, "the skeleton block has 52 names");

}  // namespace

void SkeletonBuiltins_Register() {
    Function_AddGroup(kSkeletonBuiltins, static_cast<int32_t>(sizeof(kSkeletonBuiltins) / sizeof(kSkeletonBuiltins[0])));
}
