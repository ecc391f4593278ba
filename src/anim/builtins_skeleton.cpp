// The skeleton built-ins of the graphics group. The per-instance forms work on the caller's
// skeleton animation (CInstance::GetSkeletonAnim) and keep their starting result when the caller
// has none; the sprite forms list or draw a skeleton sprite's data. Arguments are read (and their
// types checked) before anything else happens.
#include "anim/builtins_skeleton.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "assets/skeleton_anim_data.h"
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
#include "skeleton/skeleton_data.h"
#include "world/instance.h"
#include "world/skeleton_draw.h"
#include "world/skeleton_instance.h"

namespace {

// Gives scripts control of skeletons: animations on tracks, skins, attachments, bones, slots and
// bounds, plus drawing and listing of skeleton sprites. The per-instance functions put a fallback
// in the result, run the arguments through ReadArguments, get the animation state of the calling
// instance from State, and let that state do the work. They then fetch each value again with Text,
// Int, Real, Float or Bool, which fill in a default for arguments that were not passed. The sprite
// forms start from a sprite index and need a sprite whose type equals this constant. A single
// table ties the script names to the functions.
constexpr int32_t kSkeletonSprite = 2;

// ---- Arguments ----

// Reads the arguments by their letters (s text, i int, f float, b bool, l list id, m map id, any
// other letter: read as given) as far as they were passed. False when a list or map id names
// nothing (reported).
bool ReadArguments(const char* types, int argc, RValue* args) {
    // Stops at the end of the letters or of the arguments, whichever comes first: "sib" with two
    // arguments checks just the text and the integer. The values read are thrown away; the
    // conversions run for their type checks. Only the letters l and m can make the result false,
    // so callers without them ignore it.
    for (int n = 0; types[n] && n < argc; ++n) {
        switch (types[n]) {
        case 's': Arg_GetString(args, n); break;
        case 'i': Arg_GetInt32(args, n); break;
        case 'f': Arg_GetReal(args, n); break;
        case 'b': Arg_GetBool(args, n); break;
        case 'l':
            // The id is tested here so that later code is not handed a list that does not exist.
            // On failure the remaining arguments are not read.
            if (!DsList_Get(Arg_GetInt32(args, n))) {
                Ds_ReportBadIndex();
                return false;
            }
            break;
        case 'm':
            // Same rule as for lists, but looked up among the maps. A map argument that was left
            // out is not checked, because the loop never gets to it.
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

// Returns a copy, so the text does not depend on how long the pointer from Arg_GetString stays
// valid. A missing argument gives an empty string.
std::string Text(RValue* args, int argc, int n) { return n < argc ? std::string(Arg_GetString(args, n)) : std::string(); }
// The default applies only when fewer than n + 1 arguments were passed; a value that was passed is
// converted, whatever it is. The same holds for the other readers here.
int32_t Int(RValue* args, int argc, int n, int32_t otherwise = 0) { return n < argc ? Arg_GetInt32(args, n) : otherwise; }
double Real(RValue* args, int argc, int n, double otherwise = 0) { return n < argc ? Arg_GetReal(args, n) : otherwise; }
// Reads a double first and narrows it, so it takes the same inputs as Real.
float Float(RValue* args, int argc, int n, float otherwise = 0) { return static_cast<float>(Real(args, argc, n, otherwise)); }
// Has no built-in default, so each caller must say what a missing flag means: looping flags use
// true, the collision drawing flag uses false.
bool Bool(RValue* args, int argc, int n, bool otherwise) { return n < argc ? Arg_GetBool(args, n) : otherwise; }
// An empty name stands for none (the first animation, the default skin).
const char* NameOrNull(const std::string& name) { return name.empty() ? nullptr : name.c_str(); }

// Built-ins can be called with a self that is null or not an instance; the kind is checked before
// the cast, and both cases give null.
CInstance* Caller(VXObjectBase* self) {
    return self && self->objectKind == OBJECT_KIND_INSTANCE ? static_cast<CInstance*>(self) : nullptr;
}
// Null when the caller is no instance or when the instance has no skeleton animation. Callers
// treat the two alike and keep their fallback result. A non-null state also proves that Caller
// returns an instance.
SkeletonAnimInstance* State(VXObjectBase* self) {
    CInstance* instance = Caller(self);
    return instance ? instance->GetSkeletonAnim() : nullptr;
}

// Builds a new array in the result, so a function may call it first for a fallback and again with
// the real answer.
void SetArray(RValue& result, const std::vector<double>& values) {
    RefDynamicArrayOfRValue* a = Array_Create(&result, static_cast<int32_t>(values.size()));
    for (size_t i = 0; i < values.size(); ++i) *a->At(static_cast<int32_t>(i)) = values[i];
}

// A built-in whose failed track-0 animation set leaves the caller at frame 0.
void RestartCaller(VXObjectBase* self, SkeletonAnimInstance* state) {
    // Resets the frame in both places it is kept, the instance's image index and track 0 of the
    // state, so that the two agree. The caller may be null, the state may not.
    if (CInstance* instance = Caller(self)) instance->imageIndex = 0;
    state->SetTrackFrame(0, 0);
}

// Keeps self named, as most functions here need the calling instance; the second object goes
// unnamed and unused.
#define SKELETON_BUILTIN(name) void name(RValue& result, VXObjectBase* self, VXObjectBase*, int argc, RValue* args)

// ---- Animation ----

SKELETON_BUILTIN(F_SkeletonAnimationSet) {
    // 0 remains only when the caller has no skeleton animation; after that point the result
    // becomes 1, whether or not the name was found.
    result = 0.0;
    ReadArguments("sb", argc, args);
    SkeletonAnimInstance* state = State(self);
    if (!state) return;
    const std::string name = Text(args, argc, 0);
    // The animation loops unless a second argument says otherwise. When it cannot be set, the
    // caller is put back to frame 0.
    if (!state->SetAnimation(name.c_str(), Bool(args, argc, 1, true), Caller(self))) RestartCaller(self, state);
    result = 1.0;
}

SKELETON_BUILTIN(F_SkeletonAnimationSetExt) {
    result = -1.0;
    ReadArguments("sib", argc, args);
    SkeletonAnimInstance* state = State(self);
    if (!state) return;
    const std::string name = Text(args, argc, 0);
    const int32_t track = Int(args, argc, 1);
    // Only a failure on track 0 restarts the caller, since RestartCaller resets the image index
    // and track 0; a failure on another track leaves both as they are.
    if (!state->SetTrackAnimation(name.c_str(), track, Bool(args, argc, 2, true), Caller(self)) && track == 0)
        RestartCaller(self, state);
    result = 1.0;
}

// skeleton_animation_get and skeleton_animation_get_ext share one implementation.
SKELETON_BUILTIN(F_SkeletonAnimationGet) {
    RValue_SetString(&result, "");
    // A single argument is the track number; with none, as in the plain form, track 0 is used.
    // This is what lets both script names share the function.
    const int32_t track = argc == 1 ? Arg_GetInt32(args, 0) : 0;
    if (SkeletonAnimInstance* state = State(self)) RValue_SetString(&result, state->GetTrackAnimationName(track).c_str());
}

SKELETON_BUILTIN(F_SkeletonAnimationMix) {
    result = -1.0;
    ReadArguments("ssf", argc, args);
    SkeletonAnimInstance* state = State(self);
    if (!state) return;
    // Passes two animation names and the mix value to the state. A value that was not passed
    // counts as 0.
    state->SetMix(Text(args, argc, 0).c_str(), Text(args, argc, 1).c_str(), Float(args, argc, 2));
    result = 1.0;
}

SKELETON_BUILTIN(F_SkeletonAnimationClear) {
    result = 0.0;
    ReadArguments("i", argc, args);
    // The result is 0 with or without a skeleton, so it tells a script nothing about whether a
    // track was cleared.
    if (SkeletonAnimInstance* state = State(self)) state->ClearTrack(Int(args, argc, 0));
}

SKELETON_BUILTIN(F_SkeletonAnimationGetDuration) {
    result = 0.0;
    ReadArguments("s", argc, args);
    if (SkeletonAnimInstance* state = State(self)) result = state->GetAnimationDuration(Text(args, argc, 0).c_str());
}

SKELETON_BUILTIN(F_SkeletonAnimationGetFrames) {
    result = 0.0;
    ReadArguments("s", argc, args);
    if (SkeletonAnimInstance* state = State(self))
        result = static_cast<double>(state->GetAnimationFrames(Text(args, argc, 0).c_str()));
}

SKELETON_BUILTIN(F_SkeletonAnimationGetFrame) {
    result = -1.0;
    ReadArguments("i", argc, args);
    // -1 marks a caller without a skeleton, which leaves 0 free to mean the first frame.
    if (SkeletonAnimInstance* state = State(self)) result = state->GetTrackFrame(Int(args, argc, 0));
}

SKELETON_BUILTIN(F_SkeletonAnimationSetFrame) {
    result = 0.0;
    ReadArguments("if", argc, args);
    // The frame is passed on as a double without truncation or wrapping;
    // skeleton_animation_set_position does both before it sets a frame.
    if (SkeletonAnimInstance* state = State(self)) state->SetTrackFrame(Int(args, argc, 0), Real(args, argc, 1));
}

// The position is the fraction of the track's animation played: its track frame over its length,
// both in track frames (whole ones), whatever the sprite's own rate.
SKELETON_BUILTIN(F_SkeletonAnimationGetPosition) {
    result = -1.0;
    ReadArguments("i", argc, args);
    SkeletonAnimInstance* state = State(self);
    if (!state) return;
    const int32_t track = Int(args, argc, 0);
    // Both values are cut to whole frames before the division: frame 7.9 of 30 gives 7 / 30, about
    // 0.233.
    const double length = std::trunc(state->GetTrackFrameCount(track));
    const double frame = std::trunc(state->GetTrackFrame(track));
    // A track with no whole frame keeps -1, which also avoids dividing by zero. The clamp holds
    // the answer within 0 to 1 when the frame lies outside the length.
    if (length != 0) result = std::clamp(frame / length, 0.0, 1.0);
}

SKELETON_BUILTIN(F_SkeletonAnimationSetPosition) {
    result = 0.0;
    ReadArguments("if", argc, args);
    SkeletonAnimInstance* state = State(self);
    if (!state) return;
    const int32_t track = Int(args, argc, 0);
    const double position = Real(args, argc, 1);
    // Keeps only the fraction, so positions wrap around: 1.25 becomes 0.25 and -0.25 becomes 0.75.
    // A position of exactly 1 becomes 0, the start and not the end.
    double p = position - std::trunc(position);
    if (p < 0) p += 1;
    const double frames = std::trunc(state->GetTrackFrameCount(track));
    // Written as a negated comparison so that NaN is turned away together with zero and negative
    // counts.
    if (!(frames > 0)) return;
    // With 30 frames, position 0.5 gives frame 15 and 0.99 gives 29. The upper clamp matters for a
    // tiny negative position: adding 1 can round to exactly 1.0, which would give frame 30, one
    // past the last.
    const double frame = std::clamp(std::trunc(frames * p), 0.0, frames - 1);
    state->SetTrackFrame(track, frame);
}

SKELETON_BUILTIN(F_SkeletonAnimationIsLooping) {
    // The fallback is the boolean false and not a number, so the answer has the same type with or
    // without a skeleton.
    result = false;
    ReadArguments("i", argc, args);
    if (SkeletonAnimInstance* state = State(self)) result = state->IsTrackLooping(Int(args, argc, 0));
}

SKELETON_BUILTIN(F_SkeletonAnimationIsFinished) {
    result = false;
    ReadArguments("i", argc, args);
    // A caller without a skeleton reads as not finished, so a script that waits for the end of an
    // animation on such an instance keeps waiting.
    if (SkeletonAnimInstance* state = State(self)) result = state->IsTrackFinished(Int(args, argc, 0));
}

SKELETON_BUILTIN(F_SkeletonAnimationGetEventFrames) {
    // The fallback is an array holding just -1, so a script can index the answer in every case. It
    // is replaced only when the state finds frames for the given animation and event names.
    SetArray(result, {-1.0});
    ReadArguments("ss", argc, args);
    SkeletonAnimInstance* state = State(self);
    if (!state) return;
    std::vector<float> frames;
    if (!state->GetEventFrames(Text(args, argc, 0).c_str(), Text(args, argc, 1).c_str(), &frames)) return;
    // The frames are widened from float to double, as SetArray takes script reals.
    SetArray(result, std::vector<double>(frames.begin(), frames.end()));
}

// ---- Skins ----

SKELETON_BUILTIN(F_SkeletonSkinSet) {
    result = -1.0;
    if (argc < 1) return;
    // The argument is either a skin object, such as one from skeleton_skin_create, or a name. The
    // object form is tried first, so text is read only when the value is not a skin.
    CSkeletonSkin* skin = SkeletonSkin_From(args[0]);
    const std::string name = skin ? std::string() : std::string(Arg_GetString(args, 0));
    SkeletonAnimInstance* state = State(self);
    if (!state) return;
    // The name variable is empty when a skin was given, so the two calls must stay alternatives.
    if (skin) state->SetSkin(skin);
    else state->SetSkinByName(name.c_str());
    result = 1.0;
}

SKELETON_BUILTIN(F_SkeletonSkinGet) {
    (void)argc;
    (void)args;
    RValue_SetString(&result, "");
    // The name is copied into the result as a script string; without a skeleton it stays empty.
    if (SkeletonAnimInstance* state = State(self)) RValue_SetString(&result, state->GetSkinName().c_str());
}

SKELETON_BUILTIN(F_SkeletonSkinCreate) {
    // Undefined stands for every failure here, as the successful answer is an object and no number
    // would fit.
    RValue_SetUndefined(&result);
    if (argc < 2) return;
    const std::string name = Arg_GetString(args, 0);
    const RValue& names = args[1];
    // The array pointer is checked as well as the kind, because the loop below reads the length
    // through it.
    if (names.Kind() != KIND_ARRAY || !names.arr) {
        Runtime_ReportError("skeleton_skin_create argument 2 incorrect type (%s) expecting an Array", RValue_KindName(&names));
        return;
    }
    std::vector<std::string> skins;
    for (int32_t i = 0; i < names.arr->length; ++i) {
        const RValue& e = names.arr->elements[i];
        if (e.Kind() != KIND_STRING) {
            Runtime_ReportError("skeleton_skin_create argument 2 [array element %d] incorrect type (%s) expecting a String",
                                i, RValue_KindName(&e));
            // An element that is not a string is reported and skipped, and the others are still
            // used: for "a", 3, "b" the error names element 1 and the new skin is made from "a"
            // and "b".
            continue;
        }
        // The element block has the same layout as an argument list, so the argument reader works
        // on it with the element's index.
        skins.emplace_back(Arg_GetString(names.arr->elements, i));
    }
    SkeletonAnimInstance* state = State(self);
    // The state is looked up only after the arguments are checked, so type errors are reported
    // even for a caller without a skeleton.
    if (!state) return;
    RValue_SetObject(&result, state->CreateSkin(name.c_str(), skins));
}

// ---- Attachments ----

SKELETON_BUILTIN(F_SkeletonAttachmentSet) {
    result = -1.0;
    // With the second argument missing, only the slot name's type is checked and nothing is
    // changed.
    if (argc < 2) {
        ReadArguments("s", argc, args);
        return;
    }
    const std::string slot = Arg_GetString(args, 0);
    // The second argument chooses between three forms: a string names an attachment of the
    // skeleton, undefined stands for none, and anything else is read as a sprite index.
    const bool byName = args[1].Kind() == KIND_STRING;
    const std::string name = byName ? std::string(Arg_GetString(args, 1)) : std::string();
    // Undefined is mapped to -1 here so that it is not passed to the integer conversion.
    const int32_t spriteIndex = byName || args[1].Kind() == KIND_UNDEFINED ? -1 : Arg_GetInt32(args, 1);
    SkeletonAnimInstance* state = State(self);
    if (!state) return;
    if (byName) {
        state->SetAttachment(slot.c_str(), name.c_str(), false);
    } else if (const CSprite* sprite = Sprite_Get(spriteIndex)) {
        // A sprite's frame 0 at its origin, made once under the sprite's name.
        const char* spriteName = sprite->name ? sprite->name : "";
        // A later call with the same sprite finds the attachment and skips the creation. When it
        // is made, it gets scale 1, rotation 0, plain white and full alpha.
        if (!state->HasCustomAttachment(spriteName))
            state->AddSpriteAttachment(spriteName, sprite, 0, static_cast<float>(sprite->xoffset),
                                       static_cast<float>(sprite->yoffset), 1, 1, 0, 0xFFFFFFFFu, 1, false);
        state->SetAttachment(slot.c_str(), spriteName, true);
    } else {
        // Reached when the index names no sprite; the null name is passed on to the state in place
        // of an attachment name.
        state->SetAttachment(slot.c_str(), nullptr, false);
    }
    result = 1.0;
}

SKELETON_BUILTIN(F_SkeletonAttachmentGet) {
    RValue_SetString(&result, "");
    ReadArguments("s", std::min(argc, 1), args);
    // The slot name is the only argument used; an empty answer is also what a caller without a
    // skeleton gets.
    if (SkeletonAnimInstance* state = State(self))
        RValue_SetString(&result, state->GetSlotAttachmentName(Text(args, argc, 0).c_str()).c_str());
}

// The create and replace forms: name, sprite, subimg, x and y origin, scales, rotation[, colour, alpha].
void AttachmentFromSprite(RValue& result, VXObjectBase* self, int argc, RValue* args, bool withColour, bool replace) {
    // Shared by the four script functions below. The two flags decide whether colour and alpha are
    // read and whether an attachment of that name is to be replaced.
    result = -1.0;
    ReadArguments(withColour ? "siifffffif" : "siifffff", argc, args);
    SkeletonAnimInstance* state = State(self);
    // Eight arguments are the least needed; a shorter call keeps -1 even though the arguments it
    // did pass have been checked.
    if (!state || argc < 8) return;
    const std::string name = Text(args, argc, 0);
    const CSprite* sprite = Sprite_Get(Int(args, argc, 1));
    const int32_t subimg = Int(args, argc, 2);
    // An unknown sprite or a negative subimage ends the call with -1 and no message.
    if (!sprite || subimg < 0) return;
    // Only sprites of type 0 can become attachments. Others are named on the debug console and not
    // raised as a script error, so the game goes on.
    if (sprite->type != 0) {
        g_DebugConsole->Output("ERROR: Sprite '%s' is not valid for use as an attachment (must be a bitmap)\n",
                               sprite->name ? sprite->name : "");
        return;
    }
    // The forms without colour use full white and alpha 1 and ignore anything passed beyond the
    // eighth argument.
    const uint32_t colour = withColour ? static_cast<uint32_t>(Int(args, argc, 8)) : 0xFFFFFFFFu;
    const float alpha = withColour ? Float(args, argc, 9, 1) : 1.0f;
    state->AddSpriteAttachment(name.c_str(), sprite, subimg, Float(args, argc, 3), Float(args, argc, 4),
                               Float(args, argc, 5), Float(args, argc, 6), Float(args, argc, 7), colour, alpha, replace);
    result = 1.0;
}

// These four differ only in the flags, first colour and then replace, so a change to the argument
// order belongs in AttachmentFromSprite.
SKELETON_BUILTIN(F_SkeletonAttachmentCreate) { AttachmentFromSprite(result, self, argc, args, false, false); }
SKELETON_BUILTIN(F_SkeletonAttachmentCreateColour) { AttachmentFromSprite(result, self, argc, args, true, false); }
SKELETON_BUILTIN(F_SkeletonAttachmentReplace) { AttachmentFromSprite(result, self, argc, args, false, true); }
SKELETON_BUILTIN(F_SkeletonAttachmentReplaceColour) { AttachmentFromSprite(result, self, argc, args, true, true); }

SKELETON_BUILTIN(F_SkeletonAttachmentDestroy) {
    // The result is undefined whatever happens; a name that does not exist is only noted on the
    // console.
    RValue_SetUndefined(&result);
    ReadArguments("s", argc, args);
    SkeletonAnimInstance* state = State(self);
    if (!state) return;
    const std::string name = Text(args, argc, 0);
    if (!state->DestroyCustomAttachment(name.c_str()))
        g_DebugConsole->Output("skeleton_attachment_destroy: Attempted to destroy non-existant attachment '%s'\n",
                               name.c_str());
}

SKELETON_BUILTIN(F_SkeletonAttachmentExists) {
    // A caller without a skeleton gets undefined, which a script can tell apart from an attachment
    // that was looked for.
    RValue_SetUndefined(&result);
    ReadArguments("s", argc, args);
    if (SkeletonAnimInstance* state = State(self)) result = state->FindAttachment("", Text(args, argc, 0).c_str(), false);
}

SKELETON_BUILTIN(F_SkeletonCollisionDrawSet) {
    result = -1.0;
    ReadArguments("b", argc, args);
    SkeletonAnimInstance* state = State(self);
    if (!state) return;
    // Stored on the state, so it holds for this instance only; a call without an argument turns it
    // off.
    state->drawCollision = Bool(args, argc, 0, false);
    result = 1.0;
}

// ---- Bones and slots ----

// The bone forms: a bone name and a map; 1 when carried out, 0 when the bone or map is missing.
void BoneMap(RValue& result, VXObjectBase* self, int argc, RValue* args,
             bool (*operation)(SkeletonAnimInstance&, const char*, int32_t)) {
    result = -1.0;
    // An id that names no map ends the call with -1, the same as a missing skeleton; 0 is kept for
    // an operation that ran and failed. If the map argument is left out, the check passes and the
    // operation is given -1 as the id.
    if (!ReadArguments("sm", argc, args)) return;
    SkeletonAnimInstance* state = State(self);
    if (!state) return;
    result = operation(*state, Text(args, argc, 0).c_str(), Int(args, argc, 1, -1)) ? 1.0 : 0.0;
}

SKELETON_BUILTIN(F_SkeletonBoneDataGet) {
    // A lambda that captures nothing converts to the plain function pointer BoneMap takes, so
    // these four must not capture anything.
    BoneMap(result, self, argc, args, [](SkeletonAnimInstance& s, const char* b, int32_t m) { return s.GetBoneData(b, m); });
}
SKELETON_BUILTIN(F_SkeletonBoneDataSet) {
    BoneMap(result, self, argc, args, [](SkeletonAnimInstance& s, const char* b, int32_t m) { return s.SetBoneData(b, m); });
}
SKELETON_BUILTIN(F_SkeletonBoneStateGet) {
    BoneMap(result, self, argc, args, [](SkeletonAnimInstance& s, const char* b, int32_t m) { return s.GetBoneState(b, m); });
}
SKELETON_BUILTIN(F_SkeletonBoneStateSet) {
    BoneMap(result, self, argc, args, [](SkeletonAnimInstance& s, const char* b, int32_t m) { return s.SetBoneState(b, m); });
}

// -1 cannot be a packed colour, so it marks a caller without a skeleton.
SKELETON_BUILTIN(F_SkeletonSlotColourGet) {
    result = -1.0;
    ReadArguments("s", argc, args);
    if (SkeletonAnimInstance* state = State(self))
        result = static_cast<double>(state->GetSlotColour(Text(args, argc, 0).c_str()));
}

SKELETON_BUILTIN(F_SkeletonSlotColourSet) {
    result = -1.0;
    ReadArguments("sif", argc, args);
    SkeletonAnimInstance* state = State(self);
    if (!state) return;
    const std::string slot = Text(args, argc, 0);
    // Colour and alpha are set by separate calls. When the third argument is left out, alpha is
    // set to 1 and not left at its old value.
    state->SetSlotColour(slot.c_str(), static_cast<uint32_t>(Int(args, argc, 1)));
    state->SetSlotAlpha(slot.c_str(), Float(args, argc, 2, 1));
    result = 1.0;
}

SKELETON_BUILTIN(F_SkeletonSlotAlphaGet) {
    result = -1.0;
    ReadArguments("s", argc, args);
    // The fallback of -1 lies outside the usual alpha range of 0 to 1.
    if (SkeletonAnimInstance* state = State(self)) result = state->GetSlotAlpha(Text(args, argc, 0).c_str());
}

SKELETON_BUILTIN(F_SkeletonSlotDataInstance) {
    result = -1.0;
    // An id that names no list stops the call before the state is asked to fill it.
    if (!ReadArguments("l", argc, args)) return;
    SkeletonAnimInstance* state = State(self);
    // The count still has to be tested, because ReadArguments returns true when no argument was
    // passed.
    if (!state || argc < 1) return;
    state->ListSlotData(Int(args, argc, 0));
    result = 1.0;
}

// ---- Bounds ----

SKELETON_BUILTIN(F_SkeletonGetMinmax) {
    (void)argc;
    (void)args;
    // Without a skeleton the answer is four zeros, so a script always gets four elements to index.
    float box[4] = {0, 0, 0, 0};
    // The box is cleared again when the state reports failure, so values it may have written by
    // then do not reach the script.
    if (SkeletonAnimInstance* state = State(self))
        if (!state->GetBoundsMinMax(box)) std::fill(box, box + 4, 0.0f);
    SetArray(result, {box[0], box[1], box[2], box[3]});
}

SKELETON_BUILTIN(F_SkeletonGetNumBounds) {
    (void)argc;
    (void)args;
    result = 0.0;
    // This count goes with skeleton_get_bounds, which takes the index of one polygon.
    if (SkeletonAnimInstance* state = State(self)) result = static_cast<double>(state->GetBoundingPolygonCount());
}

SKELETON_BUILTIN(F_SkeletonGetBounds) {
    ReadArguments("i", argc, args);
    std::string name;
    std::vector<float> points;
    SkeletonAnimInstance* state = State(self);
    // A missing skeleton and a polygon that cannot be fetched give the same answer: count 0 and an
    // empty name. A script can thus read the first two elements without checking.
    if (!state || !state->GetBoundingPolygon(Int(args, argc, 0), &name, &points)) {
        RefDynamicArrayOfRValue* a = Array_Create(&result, 2);
        *a->At(0) = 0.0;
        RValue_SetString(a->At(1), "");
        return;
    }
    // The layout is point count, name, then the coordinates. Four points are eight floats, so the
    // array has ten elements: 4, the name and the eight values from index 2 on.
    RefDynamicArrayOfRValue* a = Array_Create(&result, static_cast<int32_t>(points.size()) + 2);
    *a->At(0) = static_cast<double>(points.size() / 2);
    RValue_SetString(a->At(1), name.c_str());
    for (size_t i = 0; i < points.size(); ++i) *a->At(static_cast<int32_t>(i) + 2) = static_cast<double>(points[i]);
}

SKELETON_BUILTIN(F_SkeletonFindSlot) {
    result = -1.0;
    if (!ReadArguments("ffl", argc, args)) return;
    CInstance* instance = Caller(self);
    SkeletonAnimInstance* state = State(self);
    CSprite* sprite = instance ? Sprite_Get(instance->spriteIndex) : nullptr;
    // A state without a valid skeleton sprite on the instance is not enough, as the search needs
    // the sprite's own data. The state test also covers the instance, which is used without a
    // check from here on.
    if (!state || argc < 3 || !sprite || sprite->type != kSkeletonSprite || !sprite->skeleton) return;
    double frame = instance->GetImageIndex();
    const double frames = state->GetAnimationFrameCount(sprite, 0);
    // Wraps the frame into the animation: with 10 frames, 23 becomes 3 and -3 becomes 7. The frame
    // count is added between the two fmod calls because fmod keeps the sign of its first value.
    // With no frames the wrap is skipped, which avoids fmod by zero.
    if (frames > 0 && !(frame >= 0 && frame < frames)) frame = std::fmod(std::fmod(frame, frames) + frames, frames);
    // The search uses the instance's present position, scale and angle, so the two coordinates
    // given by the script are in the same space as the instance's x and y. The list id is passed
    // last.
    Skeleton_FindSlotsAt(
        *sprite->skeleton, instance, nullptr, nullptr,
        {frame, instance->x, instance->y, instance->imageXScale, instance->imageYScale, instance->imageAngle},
        Float(args, argc, 0), Float(args, argc, 1), Int(args, argc, 2));
    // A completed search is marked by an empty array in place of -1; the array itself carries no
    // slots.
    Array_Create(&result, 0);
}

// ---- Sprite forms ----

// The skeleton data of a skeleton sprite argument, or null (after the message, when given).
SkeletonAnimData* SkeletonOf(int32_t index, const char* notSkeleton) {
    // Can return null for a skeleton sprite as well, when its data is absent, so callers test the
    // pointer whatever message they passed. With a null message a wrong sprite is passed over in
    // silence, as the drawing functions do.
    CSprite* sprite = Sprite_Get(index);
    if (!sprite || sprite->type != kSkeletonSprite) {
        if (notSkeleton) Runtime_ReportError("%s", notSkeleton);
        return nullptr;
    }
    return sprite->skeleton;
}

// One body serves all the list functions: the template arguments pick the member function to run,
// the error text and the number returned. That number is set before any check, so it is the same
// on success and failure and says nothing about the outcome.
template <void (SkeletonAnimData::*List)(int32_t) const, const char* Message, int Result>
void SpriteList(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    result = static_cast<double>(Result);
    if (argc < 2) return;
    CSprite* sprite = Sprite_Get(Arg_GetInt32(args, 0));
    // The sprite is checked before the list id, so when both are wrong the script is told about
    // the sprite.
    if (!sprite || sprite->type != kSkeletonSprite) {
        Runtime_ReportError("%s", Message);
        return;
    }
    if (!ReadArguments("il", argc, args)) return;
    // Calls the chosen member function through its pointer. A skeleton sprite without data leaves
    // the list as it was.
    if (sprite->skeleton) (sprite->skeleton->*List)(Arg_GetInt32(args, 1));
}

// The messages are named arrays because a string literal cannot be a template argument; they need
// static storage for SpriteList to take their address.
constexpr char kAnimList[] = "skeleton_animation_list: Sprite is not a Skeleton";
constexpr char kSkinList[] = "skeleton_skin_list: Sprite is not a Skeleton";
constexpr char kBoneList[] = "skeleton_bone_list: Sprite is not a Skeleton";
constexpr char kSlotList[] = "skeleton_slot_list: Sprite is not a Skeleton";
constexpr char kSlotData[] = "skeleton_slot_map: Sprite is not a Skeleton";

SKELETON_BUILTIN(F_DrawSkeleton) {
    result = -1.0;
    ReadArguments("issffffffif", argc, args);
    // The index defaults to -1 and is kept in a variable, as it is compared with the caller's
    // sprite further down.
    const int32_t index = Int(args, argc, 0, -1);
    SkeletonAnimData* data = SkeletonOf(index, nullptr);
    if (!data) return;
    // The caller is handed to the drawing code only when it shows this same sprite; for any other
    // sprite, or a self that is no instance, null is passed.
    CInstance* caller = Caller(self);
    // NameOrNull returns a pointer into the temporary string made by Text. That string lives until
    // the end of this whole statement, so the calls must stay inside the argument list; a pointer
    // stored beforehand would dangle. Scales, colour and alpha default to 1, white and 1.
    Skeleton_DrawAnimation(*data, NameOrNull(Text(args, argc, 1)), NameOrNull(Text(args, argc, 2)),
                           {Real(args, argc, 3), Float(args, argc, 4), Float(args, argc, 5), Float(args, argc, 6, 1),
                            Float(args, argc, 7, 1), Float(args, argc, 8)},
                           static_cast<uint32_t>(Int(args, argc, 9, 0xFFFFFF)), Float(args, argc, 10, 1),
                           caller && caller->spriteIndex == index ? caller : nullptr);
}

SKELETON_BUILTIN(F_DrawSkeletonTime) {
    (void)self;
    result = -1.0;
    ReadArguments("issffffffif", argc, args);
    SkeletonAnimData* data = SkeletonOf(Int(args, argc, 0, -1), nullptr);
    if (!data) return;
    // The fourth argument is a time, where draw_skeleton takes a frame. The placement is passed as
    // single values, and the calling instance plays no part.
    Skeleton_DrawTime(*data, NameOrNull(Text(args, argc, 1)), NameOrNull(Text(args, argc, 2)), Real(args, argc, 3),
                      Float(args, argc, 4), Float(args, argc, 5), Float(args, argc, 6, 1), Float(args, argc, 7, 1),
                      Float(args, argc, 8), static_cast<uint32_t>(Int(args, argc, 9, 0xFFFFFF)), Float(args, argc, 10, 1));
}

SKELETON_BUILTIN(F_DrawSkeletonCollision) {
    (void)self;
    result = -1.0;
    ReadArguments("isffffffi", argc, args);
    const int32_t index = Int(args, argc, 0, -1);
    SkeletonAnimData* data = SkeletonOf(index, nullptr);
    if (!data) return;
    // There is no skin argument, so everything after the animation name sits one place earlier
    // than in draw_skeleton: the frame is argument 2 and the colour argument 8. The sprite itself
    // is passed along with its data.
    Skeleton_DrawCollision(*data, NameOrNull(Text(args, argc, 1)),
                           {Real(args, argc, 2), Float(args, argc, 3), Float(args, argc, 4), Float(args, argc, 5, 1),
                            Float(args, argc, 6, 1), Float(args, argc, 7)},
                           static_cast<uint32_t>(Int(args, argc, 8, 0xFFFFFF)), Sprite_Get(index));
}

SKELETON_BUILTIN(F_DrawSkeletonInstance) {
    (void)self;
    result = -1.0;
    // The id is read without a default below, so a call without arguments has to end here.
    if (argc < 1) return;
    ReadArguments("issffffffif", argc, args);
    const int32_t id = Arg_GetInt32(args, 0);
    CInstance* instance = CInstance_FindById(id);
    // Both failures in this function go to the debug console with the id, and the script carries
    // on with -1.
    if (!instance) {
        g_DebugConsole->Output("skeleton_draw_instance: could not find specified instance %d\n", id);
        return;
    }
    SkeletonAnimInstance* source = instance->GetSkeletonAnim();
    // The instance must have a state and that state must point to skeleton data, since both are
    // dereferenced in the call below.
    if (!source || !source->data) {
        g_DebugConsole->Output("skeleton_draw_instance: specified instance %d does not have skeleton data\n", id);
        return;
    }
    // The pose source is the named instance, while frame, position, scale, angle, colour and alpha
    // come from the arguments and not from where that instance stands.
    Skeleton_DrawInstanceAs(*source->data, *source, NameOrNull(Text(args, argc, 1)), NameOrNull(Text(args, argc, 2)),
                            {Real(args, argc, 3), Float(args, argc, 4), Float(args, argc, 5), Float(args, argc, 6, 1),
                             Float(args, argc, 7, 1), Float(args, argc, 8)},
                            static_cast<uint32_t>(Int(args, argc, 9, 0xFFFFFF)), Float(args, argc, 10, 1));
}

// The number in a row is not always how many arguments the function reads: skeleton_animation_set
// is listed with 1 yet takes an optional loop flag as its second. Both spellings of colour lead to
// the same function, so a change to one name's behaviour changes the other's.
const BuiltinDef kSkeletonBuiltins[] = {
    {"skeleton_animation_set", F_SkeletonAnimationSet, 1},
    {"skeleton_animation_set_ext", F_SkeletonAnimationSetExt, 2},
    {"skeleton_animation_get", F_SkeletonAnimationGet, 0},
    {"skeleton_animation_get_ext", F_SkeletonAnimationGet, 1},
    {"skeleton_animation_mix", F_SkeletonAnimationMix, 3},
    {"skeleton_animation_clear", F_SkeletonAnimationClear, 1},
    {"skeleton_animation_get_duration", F_SkeletonAnimationGetDuration, 1},
    {"skeleton_animation_get_frames", F_SkeletonAnimationGetFrames, 1},
    {"skeleton_animation_get_frame", F_SkeletonAnimationGetFrame, 1},
    {"skeleton_animation_set_frame", F_SkeletonAnimationSetFrame, 2},
    {"skeleton_animation_get_position", F_SkeletonAnimationGetPosition, 1},
    {"skeleton_animation_set_position", F_SkeletonAnimationSetPosition, 2},
    {"skeleton_animation_is_looping", F_SkeletonAnimationIsLooping, 1},
    {"skeleton_animation_is_finished", F_SkeletonAnimationIsFinished, 1},
    {"skeleton_animation_get_event_frames", F_SkeletonAnimationGetEventFrames, 2},
    {"skeleton_skin_set", F_SkeletonSkinSet, 2},
    {"skeleton_skin_get", F_SkeletonSkinGet, 2},
    {"skeleton_skin_create", F_SkeletonSkinCreate, 2},
    {"skeleton_attachment_set", F_SkeletonAttachmentSet, 2},
    {"skeleton_attachment_get", F_SkeletonAttachmentGet, 2},
    {"skeleton_attachment_create", F_SkeletonAttachmentCreate, 8},
    {"skeleton_attachment_create_colour", F_SkeletonAttachmentCreateColour, 10},
    {"skeleton_attachment_create_color", F_SkeletonAttachmentCreateColour, 10},
    {"skeleton_attachment_replace", F_SkeletonAttachmentReplace, 8},
    {"skeleton_attachment_replace_colour", F_SkeletonAttachmentReplaceColour, 10},
    {"skeleton_attachment_replace_color", F_SkeletonAttachmentReplaceColour, 10},
    {"skeleton_attachment_destroy", F_SkeletonAttachmentDestroy, 1},
    {"skeleton_attachment_exists", F_SkeletonAttachmentExists, 1},
    {"skeleton_collision_draw_set", F_SkeletonCollisionDrawSet, 1},
    {"skeleton_bone_data_get", F_SkeletonBoneDataGet, 2},
    {"skeleton_bone_data_set", F_SkeletonBoneDataSet, 2},
    {"skeleton_bone_state_get", F_SkeletonBoneStateGet, 2},
    {"skeleton_bone_state_set", F_SkeletonBoneStateSet, 2},
    {"skeleton_slot_colour_get", F_SkeletonSlotColourGet, 1},
    {"skeleton_slot_color_get", F_SkeletonSlotColourGet, 1},
    {"skeleton_slot_colour_set", F_SkeletonSlotColourSet, 3},
    {"skeleton_slot_color_set", F_SkeletonSlotColourSet, 3},
    {"skeleton_slot_alpha_get", F_SkeletonSlotAlphaGet, 1},
    {"skeleton_slot_data_instance", F_SkeletonSlotDataInstance, 1},
    {"skeleton_get_minmax", F_SkeletonGetMinmax, 0},
    {"skeleton_get_num_bounds", F_SkeletonGetNumBounds, 0},
    {"skeleton_get_bounds", F_SkeletonGetBounds, 1},
    {"skeleton_find_slot", F_SkeletonFindSlot, 3},
    {"skeleton_animation_list", SpriteList<&SkeletonAnimData::ListAnimations, kAnimList, -1>, 2},
    {"skeleton_skin_list", SpriteList<&SkeletonAnimData::ListSkins, kSkinList, -1>, 2},
    {"skeleton_bone_list", SpriteList<&SkeletonAnimData::ListBones, kBoneList, -1>, 2},
    {"skeleton_slot_list", SpriteList<&SkeletonAnimData::ListSlots, kSlotList, -1>, 2},
    {"skeleton_slot_data", SpriteList<&SkeletonAnimData::ListSlotData, kSlotData, 1>, 2},
    {"draw_skeleton", F_DrawSkeleton, 11},
    {"draw_skeleton_time", F_DrawSkeletonTime, 11},
    {"draw_skeleton_collision", F_DrawSkeletonCollision, 9},
    {"draw_skeleton_instance", F_DrawSkeletonInstance, 4},
};
// Ties the row count to the expected number of names, so a row added or lost by mistake fails at
// compile time.
static_assert(sizeof(kSkeletonBuiltins) / sizeof(kSkeletonBuiltins[0]) == 52, "the skeleton block has 52 names");

}  // namespace

void SkeletonBuiltins_Register() {
    // Hands over the whole table in one call, with the count worked out from the array.
    Function_AddGroup(kSkeletonBuiltins, static_cast<int32_t>(sizeof(kSkeletonBuiltins) / sizeof(kSkeletonBuiltins[0])));
}
