// gpu_get_* and gpu_set_*: scripts' view of the render-state store (blending, depth, culling, fog,
// alpha test, colour writes and the eight sampler stages), its stack and its ds_map form, with
// draw_flush and draw_texture_flush.
#include <cstdio>
#include <cstring>
#include <iterator>

#include "data/ds_common.h"
#include "data/ds_map.h"
#include "data/ds_pool.h"
#include "render/batcher.h"
#include "render/builtins_3d.h"
#include "render/render_state.h"
#include "render/surface.h"
#include "render/texture_page.h"
#include "runtime/array.h"
#include "runtime/console.h"
#include "runtime/convert.h"
#include "runtime/error.h"
#include "runtime/function_table.h"
#include "runtime/shared_string.h"

namespace {

// Every read and write below goes through the one shared manager, so a state set by one built-in
// is what the getters, the state stack and the ds_map form see next.
RenderStateManager& Store() {
    return g_RenderStateManager;
}

// Integers go back as unsigned 32-bit numbers.
void SetUnsigned(RValue& result, uint32_t v) {
    // Going through uint32_t keeps the top bit as value and not as sign: a state holding
    // 0xFFFFFFFF reads as 4294967295, not -1. A double holds each 32-bit integer exactly, so
    // nothing is rounded.
    result = static_cast<double>(v);
}

// The message is passed as an argument to a fixed "%s" format, so a percent sign in a message
// could never be taken as a format directive.
void CheckNone(int argc, const char* message) {
    if (argc != 0) Runtime_ReportError("%s", message);
}

// ---- Render-state getters ----

void GetFlag(RValue& result, int argc, int32_t state, const char* message) {
    // The result gets a number before the count check, so it already holds a defined value when an
    // error is reported.
    result = 0.0;
    CheckNone(argc, message);
    // Any nonzero word counts as on. Some setters store the script's integer as it came, so a
    // state set to 5 still reads as 1 here, while gpu_get_state shows the stored 5.
    result = Store().GetRenderState(state) != 0 ? 1.0 : 0.0;
}

// Returns the stored word itself, for states that hold a number or a mode and not a switch.
// GetFlag is the counterpart that folds the word to 0 or 1.
void GetValue(RValue& result, int argc, int32_t state, const char* message) {
    result = 0.0;
    CheckNone(argc, message);
    SetUnsigned(result, Store().GetRenderState(state));
}

void F_GpuGetBlendenable(RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue*) {
    GetFlag(r, argc, RS_ALPHABLENDENABLE, "gpu_get_blendenable() - shouldn't take any arguments");
}
void F_GpuGetZtestenable(RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue*) {
    GetFlag(r, argc, RS_ZTESTENABLE, "gpu_get_ztestenable() - shouldn't take any arguments");
}
void F_GpuGetZwriteenable(RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue*) {
    GetFlag(r, argc, RS_ZWRITEENABLE, "gpu_get_zwriteenable() - shouldn't take any arguments");
}
void F_GpuGetAlphatestenable(RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue*) {
    GetFlag(r, argc, RS_ALPHATESTENABLE, "gpu_get_alphatestenable() - shouldn't take any arguments");
}
void F_GpuGetZfunc(RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue*) {
    GetValue(r, argc, RS_ZFUNC, "gpu_get_zfunc() - shouldn't take any arguments");
}
void F_GpuGetCullmode(RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue*) {
    GetValue(r, argc, RS_CULLMODE, "gpu_get_cullmode() - shouldn't take any arguments");
}
// The reference is kept as an integer word, so no float conversion is needed, unlike the fog
// distances.
void F_GpuGetAlphatestref(RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue*) {
    GetValue(r, argc, RS_ALPHAREF, "gpu_get_alphatestref() - shouldn't take any arguments");
}
void F_GpuGetBlendmodeSrc(RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue*) {
    GetValue(r, argc, RS_SRCBLEND, "gpu_get_blendmode_src() - shouldn't take any arguments");
}
void F_GpuGetBlendmodeDest(RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue*) {
    GetValue(r, argc, RS_DESTBLEND, "gpu_get_blendmode_dest() - shouldn't take any arguments");
}
// The alpha factors equal the colour factors after gpu_set_blendmode or gpu_set_blendmode_ext,
// since both write the same pair twice. They can differ after gpu_set_blendmode_ext_sepalpha or
// gpu_set_state.
void F_GpuGetBlendmodeSrcalpha(RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue*) {
    GetValue(r, argc, RS_SRCBLENDALPHA, "gpu_get_blendmode_srcalpha() - shouldn't take any arguments");
}
void F_GpuGetBlendmodeDestalpha(RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue*) {
    GetValue(r, argc, RS_DESTBLENDALPHA, "gpu_get_blendmode_destalpha() - shouldn't take any arguments");
}

// Works backwards from the stored factors to the mode number, because the mode itself is not
// stored anywhere. The table must stay the inverse of the switch in F_GpuSetBlendmode: mode 2
// stores the pair 5 and 4, and that pair reads back as 2.
void F_GpuGetBlendmode(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue*) {
    // -1 is the answer for every combination that is not one of the four simple modes, so it has
    // to be set before the early return below.
    result = -1.0;
    CheckNone(argc, "gpu_get_blendmode() - shouldn't take any arguments");
    const uint32_t s = Store().GetRenderState(RS_SRCBLEND), d = Store().GetRenderState(RS_DESTBLEND);
    // A simple mode uses the same pair for colour and alpha. Only the factors are compared, not
    // the separate-alpha switch, so gpu_set_blendmode_ext_sepalpha(5, 6, 5, 6) still reads as mode
    // 0.
    if (Store().GetRenderState(RS_SRCBLENDALPHA) != s || Store().GetRenderState(RS_DESTBLENDALPHA) != d) return;
    // The four pairs are distinct, so at most one branch matches. Mode 0 also comes back when a
    // script reached 5 and 6 through gpu_set_blendmode_ext.
    if (s == 5 && d == 6) result = 0.0;
    else if (s == 5 && d == 2) result = 1.0;
    else if (s == 5 && d == 4) result = 2.0;
    else if (s == 1 && d == 4) result = 3.0;
}

// Replaces the result with a new array of n elements, in the order of the states list. That order
// is what scripts index by, so reordering a caller's list changes what they read.
void ResultStates(RValue& result, const int32_t* states, int32_t n) {
    RefDynamicArrayOfRValue* a = Array_Create(&result, n);
    for (int32_t i = 0; i < n; ++i) *a->At(i) = static_cast<double>(Store().GetRenderState(states[i]));
}

void F_GpuGetBlendmodeExt(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue*) {
    result = -1.0;
    CheckNone(argc, "gpu_get_blendmode_ext() - shouldn't take any arguments");
    // Source first, then destination: the same order gpu_set_blendmode_ext expects, so the
    // returned array can be handed straight back to that setter.
    static const int32_t kStates[] = {RS_SRCBLEND, RS_DESTBLEND};
    ResultStates(result, kStates, 2);
}

void F_GpuGetBlendmodeExtSepalpha(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue*) {
    result = -1.0;
    CheckNone(argc, "gpu_get_blendmode_ext_sepalpha() - shouldn't take any arguments");
    // Colour pair first, then alpha pair, matching the argument order of
    // gpu_set_blendmode_ext_sepalpha. That setter wants exactly four elements, which is what this
    // array has.
    static const int32_t kStates[] = {RS_SRCBLEND, RS_DESTBLEND, RS_SRCBLENDALPHA, RS_DESTBLENDALPHA};
    ResultStates(result, kStates, 4);
}

// Unpacks the write mask into four 0 or 1 elements, with element i taken from bit i. A mask of 13
// (binary 1101) gives 1, 0, 1, 1. F_GpuSetColourwriteenable packs with the same bit order, so the
// two must change together.
void F_GpuGetColourwriteenable(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue*) {
    result = 0.0;
    CheckNone(argc, "gpu_get_colorwriteenable_r() - shouldn't take any arguments");
    const uint32_t mask = Store().GetRenderState(RS_COLORWRITEENABLE);
    RefDynamicArrayOfRValue* a = Array_Create(&result, 4);
    for (int32_t i = 0; i < 4; ++i) *a->At(i) = ((mask >> i) & 1) ? 1.0 : 0.0;
}

void F_GpuGetFog(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue*) {
    RefDynamicArrayOfRValue* a = Array_Create(&result, 4);
    *a->At(0) = Store().GetRenderState(RS_FOGENABLE) != 0 ? 1.0 : 0.0;
    *a->At(1) = static_cast<double>(Store().GetRenderState(RS_FOGCOLOR));
    *a->At(2) = static_cast<double>(RS_BitsFloat(Store().GetRenderState(RS_FOGSTART)));
    *a->At(3) = static_cast<double>(RS_BitsFloat(Store().GetRenderState(RS_FOGEND)));
}

// ---- Sampler getters ----

bool StageOk(int32_t stage) {
    // The lower bound matters as much as the upper one, because stage numbers are signed and come
    // from scripts.
    return stage >= 0 && stage < RS_STAGE_COUNT;
}

// How a raw sampler word becomes a script number: as an unsigned integer, as the float whose bits
// it holds, or as a yes/no answer. IsZero exists because repeat is the zero value of the address
// mode, so a plain nonzero test would give the opposite answer.
enum class SamplerRead { Value, Float, IsOne, IsZero };

// Shared end of both sampler getter forms. It writes the result only for a valid stage, so the
// caller must have filled in its default beforehand.
void ReadSampler(RValue& result, int32_t stage, int32_t state, SamplerRead how) {
    // An out-of-range stage is no error: the caller's start value stays. With eight stages, asking
    // for stage 8 or -1 gives 0 for filter and repeat and -1 for the rest.
    if (!StageOk(stage)) return;
    const uint32_t v = Store().GetSamplerState(stage, state);
    switch (how) {
        case SamplerRead::Value: SetUnsigned(result, v); break;
        case SamplerRead::Float: result = static_cast<double>(RS_BitsFloat(v)); break;
        case SamplerRead::IsOne: result = v == 1 ? 1.0 : 0.0; break;
        case SamplerRead::IsZero: result = v == 0 ? 1.0 : 0.0; break;
    }
}

// The form without a stage argument reports stage 0 alone, though the matching setter writes every
// stage. After an _ext setter has changed only stage 3, this still gives the value of stage 0.
void GetSampler(RValue& result, int argc, double start, int32_t state, SamplerRead how, const char* message) {
    result = start;
    CheckNone(argc, message);
    ReadSampler(result, 0, state, how);
}

// As GetSampler, but the first script argument picks the stage. Here the start value is what the
// script receives for a stage out of range. Unlike the setters, a negative stage does not stand
// for all of them.
void GetSamplerExt(RValue& result, int argc, RValue* args, double start, int32_t state, SamplerRead how,
                   const char* message) {
    result = start;
    if (argc != 1) Runtime_ReportError("%s", message);
    ReadSampler(result, Arg_GetInt32(args, 0), state, how);
}

// Only the magnification filter is asked, standing for both, since SetFilter writes the same value
// to the magnification and minification states. They can differ only if written apart, for
// instance through gpu_set_state. Any value other than 1 reads as 0.
void F_GpuGetTexfilter(RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue*) {
    GetSampler(r, argc, 0.0, SS_MAGFILTER, SamplerRead::IsOne, "gpu_get_texfilter() - shouldn't take any arguments");
}
void F_GpuGetTexfilterExt(RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    GetSamplerExt(r, argc, args, 0.0, SS_MAGFILTER, SamplerRead::IsOne,
                  "gpu_get_texfilter_ext() - wrong number of arguments - should take stage index");
}
// Reads the U direction for both, because SetRepeat writes U and V alike. Address mode 0 is
// repeat, so a stored 0 gives 1 and anything else gives 0.
void F_GpuGetTexrepeat(RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue*) {
    GetSampler(r, argc, 0.0, SS_ADDRESSU, SamplerRead::IsZero, "gpu_get_texrepeat() - shouldn't take any arguments");
}
void F_GpuGetTexrepeatExt(RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    GetSamplerExt(r, argc, args, 0.0, SS_ADDRESSU, SamplerRead::IsZero,
                  "gpu_get_texrepeat_ext() - wrong number of arguments - should take stage index");
}
void F_GpuGetTexMipFilter(RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue*) {
    GetSampler(r, argc, -1.0, SS_MIPFILTER, SamplerRead::Value, "gpu_get_texmipfilter() - shouldn't take any arguments");
}
void F_GpuGetTexMipFilterExt(RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    GetSamplerExt(r, argc, args, -1.0, SS_MIPFILTER, SamplerRead::Value,
                  "gpu_get_texmipfilter_ext() - incorrect number of parameters, should take stage index");
}
// Read as Float because SetSamplerFloat stores the bits of a float. The reading mode of each
// sampler getter has to agree with the setter helper used for the same state and with isFloat in
// kSamplerKeys.
void F_GpuGetTexMipBias(RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue*) {
    GetSampler(r, argc, -1.0, SS_MIPBIAS, SamplerRead::Float, "gpu_get_texmipbias() - shouldn't take any parameters");
}
void F_GpuGetTexMipBiasExt(RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    GetSamplerExt(r, argc, args, -1.0, SS_MIPBIAS, SamplerRead::Float,
                  "gpu_get_texmipbias_ext() - incorrect number of parameters, should take stage index");
}
void F_GpuGetTexMinMip(RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue*) {
    GetSampler(r, argc, -1.0, SS_MINMIP, SamplerRead::Float, "gpu_get_texminmip() - shouldn't take any parameters");
}
void F_GpuGetTexMinMipExt(RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    GetSamplerExt(r, argc, args, -1.0, SS_MINMIP, SamplerRead::Float,
                  "gpu_get_texminmip_ext() - incorrect number of parameters, should take stage index");
}
void F_GpuGetTexMaxMip(RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue*) {
    GetSampler(r, argc, -1.0, SS_MAXMIP, SamplerRead::Float, "gpu_get_texmaxmip() - shouldn't take any parameters");
}
void F_GpuGetTexMaxMipExt(RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    GetSamplerExt(r, argc, args, -1.0, SS_MAXMIP, SamplerRead::Float, "gpu_get_texmaxmip_ext() - should take stage index");
}
void F_GpuGetTexMaxAniso(RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue*) {
    GetSampler(r, argc, -1.0, SS_MAXANISO, SamplerRead::Value, "gpu_get_texmaxaniso() - shouldn't take any parameters");
}
void F_GpuGetTexMaxAnisoExt(RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    GetSamplerExt(r, argc, args, -1.0, SS_MAXANISO, SamplerRead::Value,
                  "gpu_get_texmaxaniso_ext() - should take stage index");
}
void F_GpuGetTexMipEnable(RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue*) {
    GetSampler(r, argc, -1.0, SS_MIPENABLE, SamplerRead::Value, "gpu_get_texmipenable() - shouldn't take any parameters");
}
void F_GpuGetTexMipEnableExt(RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    GetSamplerExt(r, argc, args, -1.0, SS_MIPENABLE, SamplerRead::Value,
                  "gpu_get_texmipenable_ext() - should take stage index");
}

// ---- Render-state setters ----

void SetOne(RValue& result, int argc, const char* message) {
    // The setters that use this helper write no other result, so -1 is also what a script gets
    // from a successful call.
    result = -1.0;
    if (argc != 1) Runtime_ReportError("%s", message);
}

void F_GpuSetBlendenable(RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    SetOne(r, argc, "gpu_set_blendenable() - wrong number of parameters (takes a single true\\false parameter)");
    // The integer is stored as given, not folded to 0 or 1: passing 2 stores 2. GetFlag hides the
    // difference from gpu_get_blendenable, but the ds_map form passes the 2 on.
    Store().SetRenderState(RS_ALPHABLENDENABLE, static_cast<uint32_t>(Arg_GetInt32(args, 0)));
}
void F_GpuSetZtestenable(RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    SetOne(r, argc, "gpu_set_ztestenable() - wrong number of parameters (takes a single true\\false parameter)");
    Store().SetRenderState(RS_ZTESTENABLE, static_cast<uint32_t>(Arg_GetInt32(args, 0)));
}
void F_GpuSetZwriteenable(RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    SetOne(r, argc, "gpu_set_zwriteenable() - wrong number of parameters (takes a single true\\false parameter)");
    // Here the argument is reduced to exactly 0 or 1 before it is stored, so the getter and the
    // ds_map form show the same number.
    Store().SetRenderState(RS_ZWRITEENABLE, Arg_GetBool(args, 0) ? 1u : 0u);
}
void F_GpuSetAlphatestenable(RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    SetOne(r, argc, "gpu_set_alphatestenable() - wrong number of parameters (takes a single true\\false parameter)");
    Store().SetRenderState(RS_ALPHATESTENABLE, Arg_GetBool(args, 0) ? 1u : 0u);
}
void F_GpuSetZfunc(RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    SetOne(r, argc, "gpu_set_zfunc() - should be passed a single parameter");
    Store().SetRenderState(RS_ZFUNC, static_cast<uint32_t>(Arg_GetInt32(args, 0)));
}
void F_GpuSetCullmode(RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    SetOne(r, argc, "gpu_set_cullmode() - should be passed a single parameter");
    Store().SetRenderState(RS_CULLMODE, static_cast<uint32_t>(Arg_GetInt32(args, 0)));
}
void F_GpuSetAlphatestref(RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    SetOne(r, argc, "gpu_set_alphatestref() - wrong number of parameters (takes a single alpha value (0-255) parameter)");
    Store().SetRenderState(RS_ALPHAREF, static_cast<uint32_t>(Arg_GetInt32(args, 0)));
}

// Writes all five blend states on each call, even when alpha follows colour. Leaving some out
// would let the alpha factors or the separate switch of an earlier gpu_set_blendmode_ext_sepalpha
// live on under a later simple mode.
void SetBlendFactors(uint32_t s, uint32_t d, uint32_t sa, uint32_t da, bool separate) {
    Store().SetRenderState(RS_SRCBLEND, s);
    Store().SetRenderState(RS_DESTBLEND, d);
    Store().SetRenderState(RS_SRCBLENDALPHA, sa);
    Store().SetRenderState(RS_DESTBLENDALPHA, da);
    Store().SetRenderState(RS_SEPARATEALPHABLENDENABLE, separate ? 1u : 0u);
}

void F_GpuSetBlendmode(RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    SetOne(r, argc, "gpu_set_blendmode() - should be passed a single parameter");
    // These defaults are mode 0, and each case changes only what differs from them: mode 1 gives 5
    // and 2, mode 2 gives 5 and 4, mode 3 gives 1 and 4. A number outside 1 to 3 keeps 5 and 6, so
    // it reads back as mode 0. Keep this in step with F_GpuGetBlendmode.
    uint32_t s = 5, d = 6;
    switch (Arg_GetInt32(args, 0)) {
        case 1: d = 2; break;
        case 2: d = 4; break;
        case 3: s = 1, d = 4; break;
        default: break;
    }
    SetBlendFactors(s, d, s, d, false);
}

// The values of a setter taking n numbers, or one array: exactly n elements, or at least n when
// atLeast. Null after reporting the error.
RValue* ValuesOf(int argc, RValue* args, int32_t n, bool atLeast, const char* countMessage, const char* arrayMessage) {
    // Separate numbers are used where they lie. Both this path and the array path return a pointer
    // to consecutive RValues, so the callers can read element i with the Arg_ functions in either
    // case.
    if (argc == n) return args;
    // No caller uses n of 1, so a single argument can only mean an array.
    if (argc != 1) Runtime_ReportError("%s", countMessage);
    if (args[0].Kind() != KIND_ARRAY || !args[0].arr) Runtime_ReportError("%s", arrayMessage);
    const int32_t length = args[0].arr->Length();
    // With n of 2 and atLeast, an array of 3 passes and its last element is ignored. With n of 4
    // and an exact match, arrays of 3 and of 5 are both refused.
    if (atLeast ? length < n : length != n) Runtime_ReportError("%s", arrayMessage);
    // Points into the script's own array and copies nothing, so it is only good while that array
    // lives and keeps its size. The callers read it at once and do not keep it.
    return args[0].arr->At(0);
}

void F_GpuSetBlendmodeExt(RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    r = -1.0;
    RValue* v = ValuesOf(argc, args, 2, true, "gpu_set_blendmode_ext() - should be passed two parameters",
                         "gpu_set_blendmode_ext() - invalid array (must be 2 values)");
    const uint32_t s = static_cast<uint32_t>(Arg_GetInt32(v, 0)), d = static_cast<uint32_t>(Arg_GetInt32(v, 1));
    // The pair is used for alpha too and the separate switch goes off, which lets
    // gpu_get_blendmode recognise the pair when it matches a simple mode.
    SetBlendFactors(s, d, s, d, false);
}

void F_GpuSetBlendmodeExtSepalpha(RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    r = -1.0;
    RValue* v = ValuesOf(argc, args, 4, false, "gpu_set_blendmode_ext_sepalpha() - should be passed four parameters",
                         "gpu_set_blendmode_ext_sepalpha() - invalid array (must be 4 values)");
    // The switch goes on even when the alpha pair equals the colour pair, so the store records
    // which setter was used last, and gpu_get_state shows it as sepalphaenable.
    SetBlendFactors(static_cast<uint32_t>(Arg_GetInt32(v, 0)), static_cast<uint32_t>(Arg_GetInt32(v, 1)),
                    static_cast<uint32_t>(Arg_GetInt32(v, 2)), static_cast<uint32_t>(Arg_GetInt32(v, 3)), true);
}

void F_GpuSetColourwriteenable(RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    r = -1.0;
    RValue* v = ValuesOf(argc, args, 4, false, "gpu_set_colourwriteenable() - should be passed four parameters",
                         "gpu_set_colourwriteenable() - invalid array (must be 4 values)");
    uint32_t mask = 0;
    // Argument i controls bit i, and any nonzero number sets it. The arguments 1, 0, 1, 1 give 1 +
    // 4 + 8 = 13, which the getter splits into the same four values. All four bits are written
    // each time, so one channel cannot be changed without giving the other three.
    for (int32_t i = 0; i < 4; ++i)
        if (Arg_GetInt32(v, i) != 0) mask |= 1u << i;
    Store().SetRenderState(RS_COLORWRITEENABLE, mask);
}

void F_GpuSetFog(RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    r = -1.0;
    RValue* v = ValuesOf(argc, args, 4, false,
                         "gpu_set_fog() - wrong number of parameters (parameters are (enable, color, start, end))",
                         "gpu_set_fog() - invalid array (must be 4 values)");
    const int32_t enable = Arg_GetInt32(v, 0);
    Store().SetRenderState(RS_FOGENABLE, static_cast<uint32_t>(enable));
    // Switching fog off leaves the stored colour, start and end as they were, and gpu_get_fog goes
    // on returning them. The call still needs four values, because ValuesOf has already counted
    // them.
    if (enable == 0) return;
    // The top byte is forced to 0xFF whatever the script passed. A colour of 255 is stored as
    // 0xFF0000FF, and gpu_get_fog then returns 4278190335.
    Store().SetRenderState(RS_FOGCOLOR, static_cast<uint32_t>(Arg_GetInt32(v, 1)) | 0xFF000000u);
    // The store holds 32-bit words only, so a distance is kept as the bit pattern of its float. A
    // plain cast to an integer would lose the fraction, and the getter would then read the wrong
    // number from those bits.
    Store().SetRenderState(RS_FOGSTART, RS_FloatBits(Arg_GetFloat(v, 2)));
    Store().SetRenderState(RS_FOGEND, RS_FloatBits(Arg_GetFloat(v, 3)));
}

// ---- Sampler setters ----

void SetStage(int32_t stage, int32_t state, uint32_t value) {
    // Any negative stage means every stage, not just the -1 that StageArgs supplies. A script can
    // therefore use it as well: gpu_set_tex_filter_ext(-1, true) acts like
    // gpu_set_tex_filter(true). A stage past the last one is ignored without an error.
    if (stage < 0) {
        for (int32_t s = 0; s < RS_STAGE_COUNT; ++s) Store().SetSamplerState(s, state, value);
    } else if (StageOk(stage)) {
        Store().SetSamplerState(stage, state, value);
    }
}

// The stage (-1 for all) and the value argument of a sampler setter, after the count check.
int32_t StageArgs(int argc, RValue* args, bool ext, const char* message, RValue** value) {
    // The _ext form has the stage in front, which moves the value from argument 0 to argument 1.
    // The count is checked first because the lines below index the arguments.
    if (argc != (ext ? 2 : 1)) Runtime_ReportError("%s", message);
    *value = &args[ext ? 1 : 0];
    // -1 is not a real stage: it is the mark by which SetStage writes all of them, so this result
    // must go to SetStage and not straight to the store.
    return ext ? Arg_GetInt32(args, 0) : -1;
}

// Sets magnification and minification together, 1 for linear and 0 otherwise. F_GpuGetTexfilter
// looks at only one of them and relies on this pairing. The mip filter is a separate state and is
// not touched.
void SetFilter(RValue& r, int argc, RValue* args, bool ext, const char* message) {
    r = -1.0;
    RValue* v;
    const int32_t stage = StageArgs(argc, args, ext, message, &v);
    const uint32_t linear = Arg_GetBool(v, 0) ? 1u : 0u;
    SetStage(stage, SS_MAGFILTER, linear);
    SetStage(stage, SS_MINFILTER, linear);
}

void SetRepeat(RValue& r, int argc, RValue* args, bool ext, const char* message) {
    r = -1.0;
    RValue* v;
    const int32_t stage = StageArgs(argc, args, ext, message, &v);
    // The sense is reversed: repeat on is address mode 0 and repeat off is 1. The IsZero reading
    // in F_GpuGetTexrepeat turns it round again, so a script reads back what it set.
    const uint32_t mode = Arg_GetBool(v, 0) ? 0u : 1u;
    SetStage(stage, SS_ADDRESSU, mode);
    // U and V always get the same mode from here. Only the ds_map form, with its addressu and
    // addressv keys, can set them apart.
    SetStage(stage, SS_ADDRESSV, mode);
}

// For sampler states kept as plain integers. A state whose getter reads Float must go through
// SetSamplerFloat instead, or its bits would be misread.
void SetSamplerInt(RValue& r, int argc, RValue* args, bool ext, int32_t state, const char* message) {
    r = -1.0;
    RValue* v;
    const int32_t stage = StageArgs(argc, args, ext, message, &v);
    SetStage(stage, state, static_cast<uint32_t>(Arg_GetInt32(v, 0)));
}

void SetSamplerFloat(RValue& r, int argc, RValue* args, bool ext, int32_t state, const char* message) {
    r = -1.0;
    RValue* v;
    const int32_t stage = StageArgs(argc, args, ext, message, &v);
    // The value is converted to a float and its bits are stored, so 0.5 becomes 0x3F000000.
    // ReadSampler with SamplerRead::Float is the inverse.
    SetStage(stage, state, RS_FloatBits(Arg_GetFloat(v, 0)));
}

void SetAniso(RValue& r, int argc, RValue* args, bool ext, const char* message) {
    r = -1.0;
    RValue* v;
    const int32_t stage = StageArgs(argc, args, ext, message, &v);
    const int32_t value = Arg_GetInt32(v, 0);
    // Both ends are allowed, so 1 and 16 pass while 0 and 17 do not. A refused value only writes a
    // console line and leaves the old setting on every stage. It does not go through
    // Runtime_ReportError as a wrong argument count does.
    if (value < 1 || value > 16) {
        g_DebugConsole->Output("gpu_set_tex_max_aniso() - value must be between 1 and 16");
        return;
    }
    SetStage(stage, SS_MAXANISO, static_cast<uint32_t>(value));
}

void F_GpuSetTexfilter(RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    SetFilter(r, argc, args, false, "gpu_set_texfilter() - should be passed a single parameter");
}
void F_GpuSetTexfilterExt(RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    SetFilter(r, argc, args, true, "gpu_set_texfilter_ext() - incorrect number of parameters, should be (stage,linear)");
}
void F_GpuSetTexrepeat(RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    SetRepeat(r, argc, args, false, "gpu_set_texrepeat() - should be passed a single parameter");
}
void F_GpuSetTexrepeatExt(RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    SetRepeat(r, argc, args, true, "gpu_set_texrepeat_ext() - incorrect number of parameters, should be (stage,repeat)");
}
void F_GpuSetTexMipFilter(RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    SetSamplerInt(r, argc, args, false, SS_MIPFILTER, "gpu_set_texmipfilter() - should be passed a single parameter");
}
void F_GpuSetTexMipFilterExt(RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    SetSamplerInt(r, argc, args, true, SS_MIPFILTER,
                  "gpu_set_texmipfilter_ext() - incorrect number of parameters, should be (stage,filter)");
}
void F_GpuSetTexMipBias(RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    SetSamplerFloat(r, argc, args, false, SS_MIPBIAS, "gpu_set_texmipbias() - should be passed a single parameter");
}
void F_GpuSetTexMipBiasExt(RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    SetSamplerFloat(r, argc, args, true, SS_MIPBIAS,
                    "gpu_set_texmipbias_ext() - incorrect number of parameters, should be (stage,bias)");
}
void F_GpuSetTexMinMip(RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    SetSamplerFloat(r, argc, args, false, SS_MINMIP, "gpu_set_texminmip() - should be passed a single parameter");
}
void F_GpuSetTexMinMipExt(RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    SetSamplerFloat(r, argc, args, true, SS_MINMIP,
                    "gpu_set_texminmip_ext() - incorrect number of parameters, should be (stage,minmip)");
}
void F_GpuSetTexMaxMip(RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    SetSamplerFloat(r, argc, args, false, SS_MAXMIP, "gpu_set_texmaxmip() - should be passed a single parameter");
}
void F_GpuSetTexMaxMipExt(RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    SetSamplerFloat(r, argc, args, true, SS_MAXMIP,
                    "gpu_set_texmaxmip_ext() - incorrect number of parameters, should be (stage,maxmip)");
}
void F_GpuSetTexMaxAniso(RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    SetAniso(r, argc, args, false, "gpu_set_texmaxaniso() - should be passed a single parameter");
}
void F_GpuSetTexMaxAnisoExt(RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    SetAniso(r, argc, args, true, "gpu_set_texmaxaniso_ext() - incorrect number of parameters, should be (stage,maxaniso)");
}
void F_GpuSetTexMipEnable(RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    SetSamplerInt(r, argc, args, false, SS_MIPENABLE, "gpu_set_texmipenable() - should be passed a single parameter");
}
void F_GpuSetTexMipEnableExt(RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    SetSamplerInt(r, argc, args, true, SS_MIPENABLE,
                  "gpu_set_texmipenable_ext() - incorrect number of parameters, should be (stage,mipenable)");
}

// ---- Stack, ds_map form, flushes ----

void F_GpuPushState(RValue&, VXObjectBase*, VXObjectBase*, int, RValue*) {
    // Writes no result and ignores its arguments, as does gpu_pop_state. The stack itself is kept
    // by the store.
    Store().PushState();
}
void F_GpuPopState(RValue&, VXObjectBase*, VXObjectBase*, int, RValue*) {
    Store().PopState(true);
}

// Ties a text key of the ds_map form to a state. The same tables drive both directions, so an
// entry added here is written by gpu_get_state and understood by gpu_set_state without further
// code.
struct StateKey {
    const char* key;
    // An RS_ index in kRenderKeys and an SS_ index in kSamplerKeys. The two go to different store
    // functions, so an entry cannot simply move from one table to the other.
    int32_t state;
    // True when the word holds the bits of a float. It must match how the setter of that state
    // stores its value: fog start and end and the three fractional mip settings are floats, the
    // rest integers.
    bool isFloat;
};
// These keys are matched whole, one map entry for each state. The alpha test function has no
// getter or setter of its own in the built-in table, so scripts reach it only through its key
// here.
const StateKey kRenderKeys[] = {
    {"blendenable", RS_ALPHABLENDENABLE, false}, {"ztestenable", RS_ZTESTENABLE, false},
    {"zfunc", RS_ZFUNC, false},                  {"zwriteenable", RS_ZWRITEENABLE, false},
    {"fogenable", RS_FOGENABLE, false},          {"fogcolor", RS_FOGCOLOR, false},
    {"fogstart", RS_FOGSTART, true},             {"fogend", RS_FOGEND, true},
    {"cullmode", RS_CULLMODE, false},            {"srcblend", RS_SRCBLEND, false},
    {"destblend", RS_DESTBLEND, false},          {"srcblendalpha", RS_SRCBLENDALPHA, false},
    {"destblendalpha", RS_DESTBLENDALPHA, false}, {"sepalphaenable", RS_SEPARATEALPHABLENDENABLE, false},
    {"colorwriteenable", RS_COLORWRITEENABLE, false}, {"alphatestenable", RS_ALPHATESTENABLE, false},
    {"alphatestref", RS_ALPHAREF, false},        {"alphatestfunc", RS_ALPHAFUNC, false},
};
// These are only the first part of a key: the stage number follows, as in magfilter0 or mipbias3.
// ApplyStateEntry takes the first prefix that fits, so no entry may be the beginning of another.
const StateKey kSamplerKeys[] = {
    {"magfilter", SS_MAGFILTER, false}, {"minfilter", SS_MINFILTER, false}, {"mipfilter", SS_MIPFILTER, false},
    {"addressu", SS_ADDRESSU, false},   {"addressv", SS_ADDRESSV, false},   {"mipmip", SS_MINMIP, true},
    {"maxmip", SS_MAXMIP, true},        {"mipbias", SS_MIPBIAS, true},      {"maxaniso", SS_MAXANISO, false},
    {"mipenable", SS_MIPENABLE, false},
};

// Turns a stored word into the number put in the map. ValueBits is its inverse, and both need the
// same isFloat. A double holds each uint32_t and each finite float exactly, so a saved state goes
// back unchanged.
double StoredValue(uint32_t bits, bool isFloat) {
    return isFloat ? static_cast<double>(RS_BitsFloat(bits)) : static_cast<double>(bits);
}

uint32_t ValueBits(const RValue& value, bool isFloat) {
    if (isFloat) return RS_FloatBits(static_cast<float>(RValue_ToReal(&value)));
    // Unsigned words (the fog colour) come back above the int32 range.
    return static_cast<uint32_t>(RValue_ToInt64(&value));
}

void AddEntry(CDS_Map* map, const char* key, double value) {
    RValue k;
    RValue_SetString(&k, key);
    map->Add(k, RValue(value));
}

void F_GpuGetState(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue*) {
    // Held while the map is built and until it has its index, since DsMap_Place works on the map
    // pool that other ds_map code shares.
    DsMutexLock lock;
    // The map passes to the pool through DsMap_Place and the script gets only its index. Nothing
    // here releases it later, so each call leaves one more map for the script to destroy.
    auto* map = new CDS_Map();
    // The 18 render entries come first, then ten sampler settings for each of the eight stages,
    // which makes 98 entries in all.
    for (const StateKey& k : kRenderKeys) AddEntry(map, k.key, StoredValue(Store().GetRenderState(k.state), k.isFloat));
    char key[32];
    for (const StateKey& k : kSamplerKeys)
        for (int32_t stage = 0; stage < RS_STAGE_COUNT; ++stage) {
            // The longest prefix has 9 characters, so with a one-digit stage and the terminator 11
            // of the 32 bytes are used. snprintf would cut a longer name short instead of writing
            // past the buffer.
            std::snprintf(key, sizeof key, "%s%d", k.key, stage);
            AddEntry(map, key, StoredValue(Store().GetSamplerState(stage, k.state), k.isFloat));
        }
    result = static_cast<double>(DsMap_Place(map));
}

// Writes the one state a map key names. Keys that match neither table are dropped without a
// message, so a map may carry other entries. Values are stored as given: the range check of
// SetAniso and the top byte that gpu_set_fog adds to the colour are not applied on this path.
void ApplyStateEntry(const char* key, const RValue& value) {
    for (const StateKey& k : kRenderKeys)
        if (std::strcmp(key, k.key) == 0) {
            Store().SetRenderState(k.state, ValueBits(value, k.isFloat));
            return;
        }
    for (const StateKey& k : kSamplerKeys) {
        const size_t n = std::strlen(k.key);
        // Compares the prefix only and leaves the rest for the stage number. For mipbias3 the
        // prefix is 7 characters long, and the parse starts at the 3.
        if (std::strncmp(key, k.key, n) != 0) continue;
        int32_t stage = 0;
        // If the rest is not a number, the key is ignored. Returning is enough, because no other
        // prefix could match the same text.
        if (!String_ParseInt32(key + n, &stage)) return;
        Store().SetSamplerState(stage, k.state, ValueBits(value, k.isFloat));
        return;
    }
}

void F_GpuSetState(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    result = -1.0;
    if (argc != 1) Runtime_ReportError("gpu_set_state() - wrong number of arguments - should take ds_map");
    // Covers both the lookup and the walk, so other code that takes this lock cannot remove or
    // change the map in between.
    DsMutexLock lock;
    CDS_Map* map = DsMap_Get(Arg_GetInt32(args, 0));
    if (!map) Runtime_ReportError("gpu_set_state() - ds_map index is invalid");
    // Only the states named in the map change and the others keep their values, so a script may
    // pass a small map with just a few keys. The result stays at -1 even when all went well.
    map->ForEach([](DsMapEntry& e) {
        const RValue& key = e.Key();
        if (key.Kind() != KIND_STRING || !key.str) return;  // only text keys name states
        ApplyStateEntry(key.str->TextOrEmpty(), e.value);
    });
}

void F_DrawFlush(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue*) {
    Graphics::FlushBatch();
    result = 0.0;
}

void F_DrawTextureFlush(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue*) {
    // The batch goes out before the textures are flushed, because geometry still waiting in it may
    // need them. The other order could draw it after its textures were dropped.
    Graphics::FlushBatch();
    GR_Texture_FlushAll(false);
    // The debugger's graphics events (version-2 games with debugging allowed).
    if (void (*note)(const char*) = GR_Surface_ViewHooks().debugNote) note("Flushed all textures");
    result = 0.0;
}

// The names scripts call, each with its function and argument count. Several names share one
// function, such as the color and colour spellings and texfilter with tex_filter, so changing a
// function changes all its names. The count -1 belongs to the setters that accept either separate
// numbers or one array and check the count themselves in ValuesOf.
const BuiltinDef kGpuBuiltins[] = {
    {"gpu_get_blendenable", F_GpuGetBlendenable, 0},
    {"gpu_get_ztestenable", F_GpuGetZtestenable, 0},
    {"gpu_get_zfunc", F_GpuGetZfunc, 0},
    {"gpu_get_cullmode", F_GpuGetCullmode, 0},
    {"gpu_get_zwriteenable", F_GpuGetZwriteenable, 0},
    {"gpu_get_fog", F_GpuGetFog, 0},
    {"gpu_get_blendmode", F_GpuGetBlendmode, 0},
    {"gpu_get_blendmode_ext", F_GpuGetBlendmodeExt, 0},
    {"gpu_get_blendmode_ext_sepalpha", F_GpuGetBlendmodeExtSepalpha, 0},
    {"gpu_get_blendmode_src", F_GpuGetBlendmodeSrc, 0},
    {"gpu_get_blendmode_dest", F_GpuGetBlendmodeDest, 0},
    {"gpu_get_blendmode_srcalpha", F_GpuGetBlendmodeSrcalpha, 0},
    {"gpu_get_blendmode_destalpha", F_GpuGetBlendmodeDestalpha, 0},
    {"gpu_get_colorwriteenable", F_GpuGetColourwriteenable, 0},
    {"gpu_get_colourwriteenable", F_GpuGetColourwriteenable, 0},
    {"gpu_get_alphatestenable", F_GpuGetAlphatestenable, 0},
    {"gpu_get_alphatestref", F_GpuGetAlphatestref, 0},
    {"gpu_get_texfilter", F_GpuGetTexfilter, 0},
    {"gpu_get_texfilter_ext", F_GpuGetTexfilterExt, 1},
    {"gpu_get_texrepeat", F_GpuGetTexrepeat, 0},
    {"gpu_get_texrepeat_ext", F_GpuGetTexrepeatExt, 1},
    {"gpu_get_tex_filter", F_GpuGetTexfilter, 0},
    {"gpu_get_tex_filter_ext", F_GpuGetTexfilterExt, 1},
    {"gpu_get_tex_repeat", F_GpuGetTexrepeat, 0},
    {"gpu_get_tex_repeat_ext", F_GpuGetTexrepeatExt, 1},
    {"gpu_get_tex_mip_filter", F_GpuGetTexMipFilter, 0},
    {"gpu_get_tex_mip_filter_ext", F_GpuGetTexMipFilterExt, 1},
    {"gpu_get_tex_mip_bias", F_GpuGetTexMipBias, 0},
    {"gpu_get_tex_mip_bias_ext", F_GpuGetTexMipBiasExt, 1},
    {"gpu_get_tex_min_mip", F_GpuGetTexMinMip, 0},
    {"gpu_get_tex_min_mip_ext", F_GpuGetTexMinMipExt, 1},
    {"gpu_get_tex_max_mip", F_GpuGetTexMaxMip, 0},
    {"gpu_get_tex_max_mip_ext", F_GpuGetTexMaxMipExt, 1},
    {"gpu_get_tex_max_aniso", F_GpuGetTexMaxAniso, 0},
    {"gpu_get_tex_max_aniso_ext", F_GpuGetTexMaxAnisoExt, 1},
    {"gpu_get_tex_mip_enable", F_GpuGetTexMipEnable, 0},
    {"gpu_get_tex_mip_enable_ext", F_GpuGetTexMipEnableExt, 1},
    {"gpu_set_blendenable", F_GpuSetBlendenable, 1},
    {"gpu_set_ztestenable", F_GpuSetZtestenable, 1},
    {"gpu_set_zfunc", F_GpuSetZfunc, 1},
    {"gpu_set_cullmode", F_GpuSetCullmode, 1},
    {"gpu_set_zwriteenable", F_GpuSetZwriteenable, 1},
    {"gpu_set_fog", F_GpuSetFog, -1},
    {"gpu_set_blendmode", F_GpuSetBlendmode, 1},
    {"gpu_set_blendmode_ext", F_GpuSetBlendmodeExt, -1},
    {"gpu_set_blendmode_ext_sepalpha", F_GpuSetBlendmodeExtSepalpha, -1},
    {"gpu_set_colorwriteenable", F_GpuSetColourwriteenable, -1},
    {"gpu_set_colourwriteenable", F_GpuSetColourwriteenable, -1},
    {"gpu_set_alphatestenable", F_GpuSetAlphatestenable, 1},
    {"gpu_set_alphatestref", F_GpuSetAlphatestref, 1},
    {"gpu_set_texfilter", F_GpuSetTexfilter, 1},
    {"gpu_set_texfilter_ext", F_GpuSetTexfilterExt, 2},
    {"gpu_set_texrepeat", F_GpuSetTexrepeat, 1},
    {"gpu_set_texrepeat_ext", F_GpuSetTexrepeatExt, 2},
    {"gpu_set_tex_filter", F_GpuSetTexfilter, 1},
    {"gpu_set_tex_filter_ext", F_GpuSetTexfilterExt, 2},
    {"gpu_set_tex_repeat", F_GpuSetTexrepeat, 1},
    {"gpu_set_tex_repeat_ext", F_GpuSetTexrepeatExt, 2},
    {"gpu_set_tex_mip_filter", F_GpuSetTexMipFilter, 1},
    {"gpu_set_tex_mip_filter_ext", F_GpuSetTexMipFilterExt, 2},
    {"gpu_set_tex_mip_bias", F_GpuSetTexMipBias, 1},
    {"gpu_set_tex_mip_bias_ext", F_GpuSetTexMipBiasExt, 2},
    {"gpu_set_tex_min_mip", F_GpuSetTexMinMip, 1},
    {"gpu_set_tex_min_mip_ext", F_GpuSetTexMinMipExt, 2},
    {"gpu_set_tex_max_mip", F_GpuSetTexMaxMip, 1},
    {"gpu_set_tex_max_mip_ext", F_GpuSetTexMaxMipExt, 2},
    {"gpu_set_tex_max_aniso", F_GpuSetTexMaxAniso, 1},
    {"gpu_set_tex_max_aniso_ext", F_GpuSetTexMaxAnisoExt, 2},
    {"gpu_set_tex_mip_enable", F_GpuSetTexMipEnable, 1},
    {"gpu_set_tex_mip_enable_ext", F_GpuSetTexMipEnableExt, 2},
    {"gpu_push_state", F_GpuPushState, 0},
    {"gpu_pop_state", F_GpuPopState, 0},
    {"gpu_get_state", F_GpuGetState, 0},
    {"gpu_set_state", F_GpuSetState, 1},
    {"draw_flush", F_DrawFlush, 0},
    {"draw_texture_flush", F_DrawTextureFlush, 0},
};

}  // namespace

// Makes the whole table known to the function table in one call. Until it has run, these names are
// not registered from here. The count comes from std::size, so adding a row needs no other change.
void GpuState_Register() {
    Function_AddGroup(kGpuBuiltins, static_cast<int32_t>(std::size(kGpuBuiltins)));
}
