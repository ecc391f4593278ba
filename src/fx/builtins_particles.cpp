/*
 * Exposes particle types, systems, emitters and simple effect bursts to scripts as built-in
 * functions. Most functions convert their arguments and forward them to the particle code, while
 * the part_type setters look up a type and write its fields directly. particle_get_info goes the
 * other way and builds nested structs that describe a particle asset. Three tables at the end bind
 * script names to functions and argument counts, and registration adds the layer table only for
 * new-format games. Many bodies ignore the argument count and so depend on the counts in those
 * tables.
 */
#include "fx/builtins_particles.h"

#include <iterator>

#include "world/room_layers.h"
#include "fx/effect_bursts.h"
#include "fx/particle_assets.h"
#include "fx/particles.h"
#include "render/graphics.h"
#include "runtime/array.h"
#include "runtime/call.h"
#include "runtime/convert.h"
#include "runtime/function_table.h"
#include "runtime/object.h"
#include "runtime/shared_string.h"
#include "world/layer_instances.h"

namespace {

// Gives each built-in the same signature. The two object parameters are left unnamed because no
// body uses them, and the (void) casts in the bodies mark other parameters as deliberately unused.
#define BUILTIN(name) void name(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args)

// These three shorten the argument conversions. They do no bounds check, so n must be below the
// count registered for the calling function.
int32_t I(RValue* args, int n) { return Arg_GetInt32(args, n); }
float Fl(RValue* args, int n) { return Arg_GetFloat(args, n); }
bool B(RValue* args, int n) { return Arg_GetBool(args, n); }

// The type an argument names, or null (the call then does nothing).
ParticleType* T(RValue* args) { return ParticleType_Get(I(args, 0)); }

// The new type's index goes back to the script as a double, and the other part_type calls take it
// as their first argument.
BUILTIN(F_PartTypeCreate) {
    (void)argc, (void)args;
    result = static_cast<double>(ParticleType_Create());
}
BUILTIN(F_PartTypeDestroy) {
    (void)argc, (void)result;
    ParticleType_Destroy(I(args, 0));
}
BUILTIN(F_PartTypeExists) {
    (void)argc;
    result = ParticleType_Exists(I(args, 0)) ? 1.0 : 0.0;
}
BUILTIN(F_PartTypeClear) {
    (void)argc, (void)result;
    ParticleType_Clear(I(args, 0));
}
// Choosing a shape also resets the sprite to -1, so a sprite set earlier does not stay on the
// type.
BUILTIN(F_PartTypeShape) {
    (void)argc, (void)result;
    if (ParticleType* t = T(args)) {
        t->shape = I(args, 1);
        t->sprite = -1;
    }
}
// The shape field is left as it was. A later part_type_shape call resets the sprite but keeps the
// three flags set here.
BUILTIN(F_PartTypeSprite) {
    (void)argc, (void)result;
    if (ParticleType* t = T(args)) {
        t->sprite = I(args, 1);
        t->animate = B(args, 2);
        t->stretch = B(args, 3);
        t->randomImage = B(args, 4);
    }
}
BUILTIN(F_PartTypeSize) {
    (void)argc, (void)result;
    if (ParticleType* t = T(args)) {
        // Comma operators make the four assignments one statement. The values are stored as given,
        // with no check that the minimum is below the maximum.
        t->sizeMin = Fl(args, 1), t->sizeMax = Fl(args, 2), t->sizeIncr = Fl(args, 3), t->sizeWiggle = Fl(args, 4);
    }
}
BUILTIN(F_PartTypeScale) {
    (void)argc, (void)result;
    // The comma keeps both assignments under the if without braces. Splitting them at a semicolon
    // would leave the second outside the null check. The same pattern is used in the functions
    // below.
    if (ParticleType* t = T(args)) t->xscale = Fl(args, 1), t->yscale = Fl(args, 2);
}
BUILTIN(F_PartTypeLife) {
    (void)argc, (void)result;
    if (ParticleType* t = T(args)) t->lifeMin = I(args, 1), t->lifeMax = I(args, 2);
}
// The number comes before the type in the script's arguments, both here and in part_type_death.
BUILTIN(F_PartTypeStep) {
    (void)argc, (void)result;
    if (ParticleType* t = T(args)) t->stepNumber = I(args, 1), t->stepType = I(args, 2);
}
BUILTIN(F_PartTypeDeath) {
    (void)argc, (void)result;
    if (ParticleType* t = T(args)) t->deathNumber = I(args, 1), t->deathType = I(args, 2);
}
BUILTIN(F_PartTypeSpeed) {
    (void)argc, (void)result;
    if (ParticleType* t = T(args)) {
        t->speedMin = Fl(args, 1), t->speedMax = Fl(args, 2), t->speedIncr = Fl(args, 3), t->speedWiggle = Fl(args, 4);
    }
}
BUILTIN(F_PartTypeDirection) {
    (void)argc, (void)result;
    if (ParticleType* t = T(args)) {
        t->dirMin = Fl(args, 1), t->dirMax = Fl(args, 2), t->dirIncr = Fl(args, 3), t->dirWiggle = Fl(args, 4);
    }
}
// Takes one argument more than speed and direction: the flag that makes the angle relative, read
// last.
BUILTIN(F_PartTypeOrientation) {
    (void)argc, (void)result;
    if (ParticleType* t = T(args)) {
        t->angMin = Fl(args, 1), t->angMax = Fl(args, 2), t->angIncr = Fl(args, 3), t->angWiggle = Fl(args, 4);
        t->angRelative = B(args, 5);
    }
}
BUILTIN(F_PartTypeGravity) {
    (void)argc, (void)result;
    if (ParticleType* t = T(args)) t->gravAmount = Fl(args, 1), t->gravDir = Fl(args, 2);
}
// Shared by the colour built-ins. Arguments 1 to count go to colour[0] onwards, so a count of 2
// fills entries 0 and 1 and leaves the rest with their old values. The mode is what tells how many
// entries matter, so it is set together with them. The colour array needs room for the largest
// count used, which is 6.
void SetColours(RValue* args, int32_t mode, int32_t count) {
    ParticleType* t = T(args);
    if (!t) return;
    t->colourMode = mode;
    for (int32_t k = 0; k < count; ++k) t->colour[k] = I(args, 1 + k);
}
BUILTIN(F_PartTypeColorMix) {
    (void)argc, (void)result;
    // Mix has two colours like part_type_color2; the mode, 5 against 1, is what keeps them apart.
    SetColours(args, 5, 2);
}
BUILTIN(F_PartTypeColorRGB) {
    (void)argc, (void)result;
    // All six entries are used here, copied in argument order, and with the type index that makes
    // the seven arguments in the table.
    SetColours(args, 3, 6);
}
BUILTIN(F_PartTypeColorHSV) {
    (void)argc, (void)result;
    SetColours(args, 4, 6);
}
BUILTIN(F_PartTypeColor1) {
    (void)argc, (void)result;
    // For one, two and three colours the mode is the count minus one: 0, 1 and 2.
    SetColours(args, 0, 1);
}
BUILTIN(F_PartTypeColor2) {
    (void)argc, (void)result;
    SetColours(args, 1, 2);
}
BUILTIN(F_PartTypeColor3) {
    (void)argc, (void)result;
    SetColours(args, 2, 3);
}
// One alpha is written to all three stages, so the later stages do not keep values from an earlier
// call.
BUILTIN(F_PartTypeAlpha1) {
    (void)argc, (void)result;
    if (ParticleType* t = T(args)) t->alpha1 = t->alpha2 = t->alpha3 = Fl(args, 1);
}
BUILTIN(F_PartTypeAlpha2) {
    (void)argc, (void)result;
    if (ParticleType* t = T(args)) {
        const float a = Fl(args, 1), b = Fl(args, 2);
        // The middle stage gets the average, so 1 and 0 give 1, 0.5, 0, the same as calling
        // part_type_alpha3 with those three values.
        t->alpha1 = a, t->alpha2 = (a + b) / 2, t->alpha3 = b;
    }
}
BUILTIN(F_PartTypeAlpha3) {
    (void)argc, (void)result;
    if (ParticleType* t = T(args)) t->alpha1 = Fl(args, 1), t->alpha2 = Fl(args, 2), t->alpha3 = Fl(args, 3);
}
BUILTIN(F_PartTypeBlend) {
    (void)argc, (void)result;
    if (ParticleType* t = T(args)) t->additive = B(args, 1);
}

// Puts a new struct in *out and returns its object for filling. The value in *out has to stay in
// place while the pointer is used.
VXObjectBase* NewStruct(RValue* out) {
    Struct_New(out);
    return out->AsObject();
}

// Builds an info struct holding an array of emitter structs, each with its own parttype struct.
// For an index without an asset the result is left as the caller passed it in.
BUILTIN(F_ParticleGetInfo) {
    (void)argc;
    const ParticleSystemAsset* a = ParticleSystemAsset_Get(I(args, 0));
    if (!a) return;
    VXObjectBase* info = NewStruct(&result);
    info->PutString("name", a->name.c_str());
    info->PutReal("xorigin", a->originX);
    info->PutReal("yorigin", a->originY);
    // The numeric draw order becomes a boolean for scripts: 0 gives true and any other value
    // false.
    info->PutBool("oldtonew", a->drawOrder == 0);
    RValue list;
    // The array gets its full length up front, so the loop can fill each slot in place.
    RefDynamicArrayOfRValue* array = Array_Create(&list, static_cast<int32_t>(a->emitters.size()));
    const auto& templates = ParticleEmitterTemplates();
    for (size_t k = 0; k < a->emitters.size(); ++k) {
        // The asset holds indices into the common template list and not the emitters themselves,
        // so each index must be valid in that list.
        const ParticleEmitter* e = templates[static_cast<size_t>(a->emitters[k])];
        RValue* slot = array->At(static_cast<int32_t>(k));
        // The struct is created straight in the array slot, so no later copy into the array is
        // needed.
        VXObjectBase* em = NewStruct(slot);
        // An emitter may have no name; the script then gets an empty string instead of a null
        // pointer reaching PutString.
        em->PutString("name", e->name ? e->name : "");
        em->PutReal("mode", e->mode);
        em->PutReal("number", e->number);
        em->PutReal("xmin", e->xmin);
        em->PutReal("xmax", e->xmax);
        em->PutReal("ymin", e->ymin);
        em->PutReal("ymax", e->ymax);
        em->PutReal("distribution", e->distribution);
        em->PutReal("shape", e->shape);
        RValue typeValue;
        VXObjectBase* pt = NewStruct(&typeValue);
        const ParticleType* t = ParticleType_Get(e->type);
        // A default-constructed type stands in when the emitter's type does not exist, so scripts
        // find the same members in every parttype struct. It is static, so it is built once and
        // then shared.
        static const ParticleType kNone;
        if (!t) t = &kNone;
        // This is the emitter's own index, written even when no such type exists and the values
        // below are defaults.
        pt->PutReal("ind", e->type);
        pt->PutReal("sprite", t->sprite);
        pt->PutReal("frame", t->image);
        pt->PutBool("animate", t->animate);
        pt->PutBool("stretch", t->stretch);
        pt->PutBool("random", t->randomImage);
        pt->PutReal("shape", t->shape);
        // Name and value pairs let one loop write the plain numeric members. The integer fields
        // need their casts because a brace initialiser does not accept a narrowing conversion from
        // int to double, while float to double needs none.
        const struct {
            const char* name;
            double value;
        } reals[] = {{"size_min", t->sizeMin},     {"size_max", t->sizeMax},       {"size_incr", t->sizeIncr},
                     {"size_wiggle", t->sizeWiggle}, {"xscale", t->xscale},          {"yscale", t->yscale},
                     {"life_min", static_cast<double>(t->lifeMin)},     {"life_max", static_cast<double>(t->lifeMax)},       {"death_type", static_cast<double>(t->deathType)},
                     {"death_number", static_cast<double>(t->deathNumber)}, {"step_type", static_cast<double>(t->stepType)},   {"step_number", static_cast<double>(t->stepNumber)},
                     {"speed_min", t->speedMin},   {"speed_max", t->speedMax},     {"speed_incr", t->speedIncr},
                     {"speed_wiggle", t->speedWiggle}, {"dir_min", t->dirMin},       {"dir_max", t->dirMax},
                     {"dir_incr", t->dirIncr},     {"dir_wiggle", t->dirWiggle},   {"grav_amount", t->gravAmount},
                     {"grav_dir", t->gravDir},     {"ang_min", t->angMin},         {"ang_max", t->angMax},
                     {"ang_inc", t->angIncr},      {"ang_wiggle", t->angWiggle}};
        for (const auto& r : reals) pt->PutReal(r.name, r.value);
        pt->PutBool("ang_relative", t->angRelative);
        // The cast through unsigned keeps a colour with its top bit set positive: -1 is reported
        // as 4294967295. Only the first three entries are reported, so the last three values of an
        // RGB or HSV type do not appear.
        pt->PutReal("color1", static_cast<double>(static_cast<uint32_t>(t->colour[0])));
        pt->PutReal("color2", static_cast<double>(static_cast<uint32_t>(t->colour[1])));
        pt->PutReal("color3", static_cast<double>(static_cast<uint32_t>(t->colour[2])));
        pt->PutReal("alpha1", t->alpha1);
        pt->PutReal("alpha2", t->alpha2);
        pt->PutReal("alpha3", t->alpha3);
        pt->PutBool("additive", t->additive);
        em->PutValue("parttype", typeValue);
    }
    // The list is attached after the loop, once its elements are complete.
    info->PutValue("emitters", list);
}

// Without arguments it makes an empty system, with one it makes a system from an asset. Both pass
// -1 in place of a layer id, and both are persistent, unlike part_system_create_layer, where
// persistence is optional and off by default.
BUILTIN(F_PartSystemCreate) {
    const bool persistent = true;
    if (argc < 1) {
        result = static_cast<double>(ParticleSystem_Create(-1, persistent));
        return;
    }
    const int32_t asset = I(args, 0);
    // The asset is checked first, so an unknown one gives -1 and no system is created.
    result = ParticleSystemAsset_Exists(asset)
                 ? static_cast<double>(ParticleSystem_CreateFromAsset(asset, -1, persistent, nullptr))
                 : -1.0;
}
BUILTIN(F_PartSystemDestroy) {
    (void)argc, (void)result;
    ParticleSystem_Destroy(I(args, 0));
}
BUILTIN(F_PartSystemExists) {
    (void)argc;
    result = ParticleSystem_Exists(I(args, 0)) ? 1.0 : 0.0;
}
BUILTIN(F_PartSystemClear) {
    (void)argc, (void)result;
    ParticleSystem_Reset(I(args, 0), true);
}
BUILTIN(F_PartSystemDrawOrder) {
    (void)argc, (void)result;
    ParticleSystem_SetDrawOrder(I(args, 0), B(args, 1));
}
BUILTIN(F_PartSystemDepth) {
    (void)argc, (void)result;
    // The depth is passed as a float, so a fraction given by the script is not cut off here.
    ParticleSystem_SetDepth(I(args, 0), Fl(args, 1));
}
BUILTIN(F_PartSystemPosition) {
    (void)argc, (void)result;
    ParticleSystem_SetPosition(I(args, 0), Fl(args, 1), Fl(args, 2));
}
BUILTIN(F_PartSystemAutomaticUpdate) {
    (void)argc, (void)result;
    ParticleSystem_SetAutoUpdate(I(args, 0), B(args, 1));
}
BUILTIN(F_PartSystemAutomaticDraw) {
    (void)argc, (void)result;
    ParticleSystem_SetAutoDraw(I(args, 0), B(args, 1));
}
BUILTIN(F_PartSystemUpdate) {
    (void)argc, (void)result;
    ParticleSystem_Update(I(args, 0));
}
BUILTIN(F_PartSystemDrawit) {
    (void)argc, (void)result;
    // The last two arguments are fixed, so a script cannot vary them through this call.
    ParticleSystem_Draw(I(args, 0), 0xFFFFFF, 1.0f);
}

// The layer a name (any case) or id names in the layer built-ins' target room, or null.
RoomLayer* LayerArgument(RValue* args, int n) {
    // Without a target state there is nothing to search, and callers treat null as an unknown
    // layer.
    RoomLayerState* state = Layer_GetTargetState();
    if (!state) return nullptr;
    // The value's kind decides, not its content: the string "3" is looked up as a name and the
    // number 3 as an id.
    if (args[n].Kind() == KIND_STRING) return Layer_FindByName(state, Arg_GetString(args, n));
    return Layer_FindById(state, I(args, n));
}

// Takes the layer, then optionally persistence, then optionally an asset. Storing -1 first covers
// a missing argument, an unknown layer and an unknown asset, and in each of these cases no system
// is created.
BUILTIN(F_PartSystemCreateLayer) {
    result = -1.0;
    if (argc < 1) return;
    RoomLayer* layer = LayerArgument(args, 0);
    if (!layer) return;
    // The count is tested before the argument is read, since the table registers this function
    // with a variable count.
    const bool persistent = argc >= 2 && B(args, 1);
    if (argc < 3) {
        result = static_cast<double>(ParticleSystem_Create(layer->id, persistent));
        return;
    }
    const int32_t asset = I(args, 2);
    // An unknown asset does not fall back to an empty system; the result stays -1.
    if (!ParticleSystemAsset_Exists(asset)) return;
    result = static_cast<double>(ParticleSystem_CreateFromAsset(asset, layer->id, persistent, nullptr));
}
BUILTIN(F_PartSystemGetLayer) {
    (void)argc;
    result = static_cast<double>(ParticleSystem_GetLayer(I(args, 0)));
}
BUILTIN(F_PartSystemLayer) {
    (void)argc, (void)result;
    // The system is argument 0 and the layer argument 1, the reverse of part_system_create_layer,
    // which starts with the layer. An unknown layer leaves the system where it is.
    if (RoomLayer* layer = LayerArgument(args, 1)) ParticleSystem_MoveToLayer(I(args, 0), layer->id);
}
BUILTIN(F_PartParticlesCreate) {
    (void)argc, (void)result;
    Particles_Create(I(args, 0), Fl(args, 1), Fl(args, 2), I(args, 3), I(args, 4));
}
BUILTIN(F_PartParticlesCreateColour) {
    (void)argc, (void)result;
    Particles_CreateColour(I(args, 0), Fl(args, 1), Fl(args, 2), I(args, 3), I(args, 4), I(args, 5));
}
BUILTIN(F_PartParticlesClear) {
    (void)argc, (void)result;
    ParticleSystem_ClearParticles(I(args, 0));
}
BUILTIN(F_PartParticlesCount) {
    (void)argc;
    result = static_cast<double>(ParticleSystem_CountParticles(I(args, 0)));
}
// The returned number is what the other emitter calls take as their second argument, after the
// same first argument as here.
BUILTIN(F_PartEmitterCreate) {
    (void)argc;
    result = static_cast<double>(ParticleEmitter_Create(I(args, 0)));
}
BUILTIN(F_PartEmitterDestroy) {
    (void)argc, (void)result;
    ParticleEmitter_Destroy(I(args, 0), I(args, 1));
}
BUILTIN(F_PartEmitterDestroyAll) {
    (void)argc, (void)result;
    // Needs just the first argument, as it is not about a single emitter.
    ParticleEmitter_DestroyAll(I(args, 0));
}
BUILTIN(F_PartEmitterExists) {
    (void)argc;
    result = ParticleEmitter_Exists(I(args, 0), I(args, 1)) ? 1.0 : 0.0;
}
BUILTIN(F_PartEmitterClear) {
    (void)argc, (void)result;
    ParticleEmitter_Clear(I(args, 0), I(args, 1));
}
BUILTIN(F_PartEmitterRegion) {
    (void)argc, (void)result;
    // The four values in the middle are floats and the last two are converted to integers, so
    // their fractions are lost.
    ParticleEmitter_SetRegion(I(args, 0), I(args, 1), Fl(args, 2), Fl(args, 3), Fl(args, 4), Fl(args, 5), I(args, 6),
                              I(args, 7));
}
BUILTIN(F_PartEmitterBurst) {
    (void)argc, (void)result;
    ParticleEmitter_Burst(I(args, 0), I(args, 1), I(args, 2), I(args, 3));
}
BUILTIN(F_PartEmitterStream) {
    (void)argc, (void)result;
    ParticleEmitter_SetStream(I(args, 0), I(args, 1), I(args, 2), I(args, 3));
}
BUILTIN(F_EffectCreateBelow) {
    (void)argc, (void)result;
    // The first argument, false here and true in effect_create_above, is all that separates the
    // two functions.
    EffectBurst_Create(false, I(args, 0), Fl(args, 1), Fl(args, 2), I(args, 3), I(args, 4));
}
BUILTIN(F_EffectCreateAbove) {
    (void)argc, (void)result;
    EffectBurst_Create(true, I(args, 0), Fl(args, 1), Fl(args, 2), I(args, 3), I(args, 4));
}
BUILTIN(F_EffectClear) {
    (void)argc, (void)args, (void)result;
    EffectBursts_Clear();
}

// The number is the argument count, or -1 where the function tests argc itself. For the others it
// must cover the highest index the body reads: part_type_color_rgb reads up to args[6], so it has
// 7. The color and colour spellings share one function, so a change reaches both.
const BuiltinDef kTypeBlock[] = {
    {"part_type_create", F_PartTypeCreate, 0},
    {"part_type_destroy", F_PartTypeDestroy, 1},
    {"part_type_exists", F_PartTypeExists, 1},
    {"part_type_clear", F_PartTypeClear, 1},
    {"part_type_shape", F_PartTypeShape, 2},
    {"part_type_sprite", F_PartTypeSprite, 5},
    {"part_type_size", F_PartTypeSize, 5},
    {"part_type_scale", F_PartTypeScale, 3},
    {"part_type_life", F_PartTypeLife, 3},
    {"part_type_step", F_PartTypeStep, 3},
    {"part_type_death", F_PartTypeDeath, 3},
    {"part_type_speed", F_PartTypeSpeed, 5},
    {"part_type_direction", F_PartTypeDirection, 5},
    {"part_type_orientation", F_PartTypeOrientation, 6},
    {"part_type_gravity", F_PartTypeGravity, 3},
    {"part_type_color_mix", F_PartTypeColorMix, 3},
    {"part_type_color_rgb", F_PartTypeColorRGB, 7},
    {"part_type_color_hsv", F_PartTypeColorHSV, 7},
    {"part_type_color1", F_PartTypeColor1, 2},
    {"part_type_color2", F_PartTypeColor2, 3},
    {"part_type_color3", F_PartTypeColor3, 4},
    {"part_type_colour_mix", F_PartTypeColorMix, 3},
    {"part_type_colour_rgb", F_PartTypeColorRGB, 7},
    {"part_type_colour_hsv", F_PartTypeColorHSV, 7},
    {"part_type_colour1", F_PartTypeColor1, 2},
    {"part_type_colour2", F_PartTypeColor2, 3},
    {"part_type_colour3", F_PartTypeColor3, 4},
    {"part_type_alpha1", F_PartTypeAlpha1, 2},
    {"part_type_alpha2", F_PartTypeAlpha2, 3},
    {"part_type_alpha3", F_PartTypeAlpha3, 4},
    {"part_type_blend", F_PartTypeBlend, 2},
    {"particle_get_info", F_ParticleGetInfo, 1},
    {"part_system_create", F_PartSystemCreate, -1},
    {"part_system_destroy", F_PartSystemDestroy, 1},
    {"part_system_exists", F_PartSystemExists, 1},
    {"part_system_clear", F_PartSystemClear, 1},
    {"part_system_draw_order", F_PartSystemDrawOrder, 2},
    {"part_system_depth", F_PartSystemDepth, 2},
    {"part_system_position", F_PartSystemPosition, 3},
    {"part_system_automatic_update", F_PartSystemAutomaticUpdate, 2},
    {"part_system_automatic_draw", F_PartSystemAutomaticDraw, 2},
    {"part_system_update", F_PartSystemUpdate, 1},
    {"part_system_drawit", F_PartSystemDrawit, 1},
};
// Kept as a table of its own because its registration depends on the game format. The first entry
// has -1 since it accepts one to three arguments.
const BuiltinDef kLayerBlock[] = {
    {"part_system_create_layer", F_PartSystemCreateLayer, -1},
    {"part_system_get_layer", F_PartSystemGetLayer, 1},
    {"part_system_layer", F_PartSystemLayer, 2},
};
// part_particles_create_color and its other spelling are bound to the same function here as well.
const BuiltinDef kParticleBlock[] = {
    {"part_particles_create", F_PartParticlesCreate, 5},
    {"part_particles_create_color", F_PartParticlesCreateColour, 6},
    {"part_particles_create_colour", F_PartParticlesCreateColour, 6},
    {"part_particles_clear", F_PartParticlesClear, 1},
    {"part_particles_count", F_PartParticlesCount, 1},
    {"part_emitter_create", F_PartEmitterCreate, 1},
    {"part_emitter_destroy", F_PartEmitterDestroy, 2},
    {"part_emitter_destroy_all", F_PartEmitterDestroyAll, 1},
    {"part_emitter_exists", F_PartEmitterExists, 2},
    {"part_emitter_clear", F_PartEmitterClear, 2},
    {"part_emitter_region", F_PartEmitterRegion, 8},
    {"part_emitter_burst", F_PartEmitterBurst, 4},
    {"part_emitter_stream", F_PartEmitterStream, 4},
    {"effect_create_below", F_EffectCreateBelow, 5},
    {"effect_create_above", F_EffectCreateAbove, 5},
    {"effect_clear", F_EffectClear, 0},
};

}  // namespace

// g_NewFormatGame must hold its final value before this runs, because it is read once here. In
// other games the three layer names are not added by this function. The table lengths come from
// std::size, so new entries need no change here.
void ParticleBuiltins_Register() {
    Function_AddGroup(kTypeBlock, static_cast<int32_t>(std::size(kTypeBlock)));
    if (g_NewFormatGame) Function_AddGroup(kLayerBlock, static_cast<int32_t>(std::size(kLayerBlock)));
    Function_AddGroup(kParticleBlock, static_cast<int32_t>(std::size(kParticleBlock)));
}
