// draw_text and its family, string measuring, font and alignment selection, font_add and its
// anti-aliasing switch, and the font queries: UVs, texture references, info structs, glyph caching
// and the SDF switches.
#include "render/builtins_text.h"

#include <iterator>
#include <string>

#include "render/font.h"
#include "render/text.h"
#include "render/texture_page.h"
#include "render/texture_ref.h"
#include "runtime/array.h"
#include "runtime/array_routines.h"
#include "runtime/call.h"
#include "runtime/console.h"
#include "runtime/convert.h"
#include "runtime/error.h"
#include "runtime/function_table.h"
#include "runtime/object.h"
#include "runtime/value.h"

namespace {

// Reads slot n only when the script passed it. Otherwise Arg_OrUndefined supplies a stand-alone
// value, which is why that branch reads index 0 and not n: with argc 3 and n 4, args[4] is never
// touched. F, B and S follow the same pattern.
int32_t I(RValue* args, int argc, int n) {
    return n < argc ? Arg_GetInt32(args, n) : Arg_GetInt32(Arg_OrUndefined(args, argc, n), 0);
}
float F(RValue* args, int argc, int n) {
    return n < argc ? Arg_GetFloat(args, n) : Arg_GetFloat(Arg_OrUndefined(args, argc, n), 0);
}
bool B(RValue* args, int argc, int n) {
    return n < argc ? Arg_GetBool(args, n) : Arg_GetBool(Arg_OrUndefined(args, argc, n), 0);
}
// Returns an owned copy, and a null pointer becomes an empty string, so callers can take c_str()
// without a check. In the drawing calls the temporary lives until the end of the full expression,
// so the pointer stays valid for the whole call.
std::string S(RValue* args, int argc, int n) {
    const char* s = n < argc ? Arg_GetString(args, n) : Arg_GetString(Arg_OrUndefined(args, argc, n), 0);
    return s ? s : "";
}
// Goes through the signed reader and then reinterprets the bits, so -1 arrives as 0xFFFFFFFF.
uint32_t C(RValue* args, int argc, int n) {
    return static_cast<uint32_t>(I(args, argc, n));
}

// Gives each handler the one signature the function tables expect. The two object parameters are
// left unnamed, so a body can use only result, argc and args.
#define BUILTIN(name) void name(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args)

// ---- Drawing ----

BUILTIN(F_DrawText) {
    (void)result;
    // The plain forms pass -1 for the two layout values that the ext forms read from arguments 3
    // and 4; both forms end in the same text routine.
    GR_Text_Draw(F(args, argc, 0), F(args, argc, 1), S(args, argc, 2).c_str(), -1, -1);
}
BUILTIN(F_DrawTextExt) {
    (void)result;
    GR_Text_Draw(F(args, argc, 0), F(args, argc, 1), S(args, argc, 2).c_str(), I(args, argc, 3), I(args, argc, 4));
}
BUILTIN(F_DrawTextColour) {
    (void)result;
    GR_Text_DrawColour(F(args, argc, 0), F(args, argc, 1), S(args, argc, 2).c_str(), -1, -1, C(args, argc, 3),
                       C(args, argc, 4), C(args, argc, 5), C(args, argc, 6), F(args, argc, 7));
}
// The two layout arguments push everything after the string up by two: the four colours sit at 5
// to 8 here but at 3 to 6 in the plain form, and the closing float moves from 7 to 9.
BUILTIN(F_DrawTextExtColour) {
    (void)result;
    GR_Text_DrawColour(F(args, argc, 0), F(args, argc, 1), S(args, argc, 2).c_str(), I(args, argc, 3),
                       I(args, argc, 4), C(args, argc, 5), C(args, argc, 6), C(args, argc, 7), C(args, argc, 8),
                       F(args, argc, 9));
}
BUILTIN(F_DrawTextTransformed) {
    (void)result;
    GR_Text_DrawTransformed(F(args, argc, 0), F(args, argc, 1), S(args, argc, 2).c_str(), -1, -1, F(args, argc, 3),
                            F(args, argc, 4), F(args, argc, 5));
}
BUILTIN(F_DrawTextExtTransformed) {
    (void)result;
    GR_Text_DrawTransformed(F(args, argc, 0), F(args, argc, 1), S(args, argc, 2).c_str(), I(args, argc, 3),
                            I(args, argc, 4), F(args, argc, 5), F(args, argc, 6), F(args, argc, 7));
}
BUILTIN(F_DrawTextTransformedColour) {
    (void)result;
    GR_Text_DrawTransformedColour(F(args, argc, 0), F(args, argc, 1), S(args, argc, 2).c_str(), -1, -1,
                                  F(args, argc, 3), F(args, argc, 4), F(args, argc, 5), C(args, argc, 6),
                                  C(args, argc, 7), C(args, argc, 8), C(args, argc, 9), F(args, argc, 10));
}
// The widest argument list of the family: position and string at 0 to 2, layout at 3 and 4, three
// transform floats at 5 to 7, colours at 8 to 11 and a last float at 12. These indices must stay
// in step with the count of 13 in kTextBuiltins.
BUILTIN(F_DrawTextExtTransformedColour) {
    (void)result;
    GR_Text_DrawTransformedColour(F(args, argc, 0), F(args, argc, 1), S(args, argc, 2).c_str(), I(args, argc, 3),
                                  I(args, argc, 4), F(args, argc, 5), F(args, argc, 6), F(args, argc, 7),
                                  C(args, argc, 8), C(args, argc, 9), C(args, argc, 10), C(args, argc, 11),
                                  F(args, argc, 12));
}

// ---- Measuring and state ----

BUILTIN(F_StringWidth) {
    // Measurements are widened to double before being stored in the result. The -1 pair matches
    // what draw_text passes, so measuring and drawing use the same layout values.
    result = static_cast<double>(GR_Text_Width(S(args, argc, 0).c_str(), -1, -1));
}
BUILTIN(F_StringHeight) {
    result = static_cast<double>(GR_Text_Height(S(args, argc, 0).c_str(), -1, -1));
}
BUILTIN(F_StringWidthExt) {
    result = static_cast<double>(GR_Text_Width(S(args, argc, 0).c_str(), I(args, argc, 1), I(args, argc, 2)));
}
BUILTIN(F_StringHeightExt) {
    result = static_cast<double>(GR_Text_Height(S(args, argc, 0).c_str(), I(args, argc, 1), I(args, argc, 2)));
}
BUILTIN(F_DrawSetFont) {
    (void)result;
    GR_Text_SetFont(I(args, argc, 0));
}
BUILTIN(F_DrawGetFont) {
    (void)argc, (void)args;
    result = static_cast<double>(GR_Text_GetFont());
}
BUILTIN(F_DrawSetHalign) {
    (void)result;
    GR_Text_SetHAlign(I(args, argc, 0));
}
BUILTIN(F_DrawGetHalign) {
    (void)argc, (void)args;
    result = static_cast<double>(GR_Text_GetHAlign());
}
BUILTIN(F_DrawSetValign) {
    (void)result;
    GR_Text_SetVAlign(I(args, argc, 0));
}
BUILTIN(F_DrawGetValign) {
    (void)argc, (void)args;
    result = static_cast<double>(GR_Text_GetVAlign());
}

// ---- font_add ----

BUILTIN(F_FontAdd) {
    const std::string name = S(args, argc, 0);
    // The readers are called inside one argument list, so C++ does not fix the order in which they
    // run; none of them may depend on another having run first.
    const int32_t index = Font_AddFromFile(name.c_str(), F(args, argc, 1), B(args, argc, 2), B(args, argc, 3),
                                           I(args, argc, 4), I(args, argc, 5));
    result = static_cast<double>(index);
    // Checked after the add, and after the index has been stored, so the script's result is
    // already set when the error is raised.
    if (Font_TakeCacheTextureMissing()) Runtime_ReportError("Couldn't initialise glyph cache due to missing texture");
}
BUILTIN(F_FontAddEnableAA) {
    (void)result;
    Font_SetAddAntiAlias(B(args, argc, 0));
}
BUILTIN(F_FontAddGetEnableAA) {
    (void)argc, (void)args;
    result = Font_GetAddAntiAlias() ? 1.0 : 0.0;
}

// ---- Font queries ----

CFontZN* FontOrReport(RValue* args, int argc) {
    CFontZN* f = Font_Get(I(args, argc, 0));
    if (!f) Runtime_ReportError("trying to get texture from non-existing font");
    return f;
}

BUILTIN(F_FontGetUvs) {
    CFontZN* f = FontOrReport(args, argc);
    // These defaults survive when the font is missing or has no texture entry, so the script still
    // receives an array, starting 0, 0, 1, 1.
    double uv[8] = {0, 0, 1, 1, 0, 0, 1, 1};
    if (f && f->entry) TextureRef_UVs(f->entry, uv);
    Array_CreateFromReals(&result, 4, uv);
}
BUILTIN(F_FontGetTexture) {
    CFontZN* f = FontOrReport(args, argc);
    if (!f) {
        result = -1.0;
        return;
    }
    // A font with a texture entry yields a reference built from the font index. One without an
    // entry has its own texture number, which is widened to pointer size and stored as a pointer
    // value; it is a number in disguise and must not be dereferenced.
    if (f->entry)
        TextureRef_Make(&result, TEXREF_FONT, I(args, argc, 0), 0);
    else
        RValue_SetPointer(&result, reinterpret_cast<void*>(static_cast<intptr_t>(f->ownTexture)));
}

// Builds a struct of font fields with a nested "glyphs" struct keyed by character. Unlike the
// texture queries, an unknown font gives undefined without an error, so scripts can use this call
// to probe for one.
BUILTIN(F_FontGetInfo) {
    CFontZN* f = Font_Get(I(args, argc, 0));
    if (!f) {
        RValue_SetUndefined(&result);
        return;
    }
    Struct_New(&result);
    VXObjectBase* s = result.obj;
    s->PutInt("ascenderOffset", f->ascenderOffset);
    s->PutInt("ascender", f->ascender);
    s->PutReal("size", f->size);
    s->PutInt("spriteIndex", f->sprite);
    // Same choice as in font_get_texture, but given as a plain integer: the page of the entry if
    // there is one, else the font's own texture.
    s->PutInt("texture", f->entry ? f->entry->texturePage : f->ownTexture);
    s->PutString("name", f->name.c_str());
    s->PutBool("bold", f->bold);
    s->PutBool("italic", f->italic);
    RValue glyphs;
    Struct_New(&glyphs);
    // Glyph positions are relative to the font's entry, so its origin is added to get page
    // coordinates. With an entry at (256, 128), a glyph at (10, 20) is reported at (266, 148);
    // without an entry the offset is zero.
    const int32_t ex = f->entry ? f->entry->x : 0, ey = f->entry ? f->entry->y : 0;
    for (const FontGlyph* g : f->glyphs) {
        // Holds the character as UTF-8 for use as the member name. Zero-filling supplies the
        // terminator, since the branches below write only the one to three encoded bytes.
        char key[8] = {};
        const uint32_t c = g->character;
        if (c < 0x80) {
            key[0] = static_cast<char>(c);
        } else if (c < 0x800) {
            // Two bytes, five bits then six: 0xE9 becomes 0xC3 0xA9.
            key[0] = static_cast<char>(0xC0 | (c >> 6)), key[1] = static_cast<char>(0x80 | (c & 0x3F));
        } else {
            // Three bytes, four bits then six and six: 0x20AC becomes 0xE2 0x82 0xAC.
            key[0] = static_cast<char>(0xE0 | (c >> 12)), key[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            key[2] = static_cast<char>(0x80 | (c & 0x3F));
        }
        RValue gv;
        Struct_New(&gv);
        VXObjectBase* o = gv.obj;
        if (f->IsSprite()) {
            o->PutInt("char", g->w);
        } else {
            o->PutInt("char", static_cast<int>(c));
            o->PutInt("x", g->x + ex);
            o->PutInt("y", g->y + ey);
            o->PutInt("w", g->w);
            o->PutInt("h", g->h);
            o->PutInt("shift", g->shift);
            o->PutInt("offset", g->offset);
            // The member exists only for glyphs that have kerning, so scripts must test for it.
            // Pairs are flattened into one array, other character first and amount second: two
            // pairs give four elements, with the second pair at indices 2 and 3.
            if (g->kerningCount > 0) {
                RValue k;
                RefDynamicArrayOfRValue* a = Array_Create(&k, 2 * g->kerningCount);
                for (int32_t i = 0; i < g->kerningCount; ++i) {
                    *a->At(2 * i) = static_cast<double>(g->Pairs()[i].other);
                    *a->At(2 * i + 1) = static_cast<double>(g->Pairs()[i].amount);
                }
                o->PutValue("kerning", k);
            }
        }
        glyphs.obj->PutValue(key, gv);
    }
    s->PutValue("glyphs", glyphs);
}

// Asks the font for the glyph and returns its position on the page, with the entry origin added as
// in font_get_info. A missing font and a missing glyph both give undefined, but only the font is
// reported.
BUILTIN(F_FontCacheGlyph) {
    CFontZN* f = FontOrReport(args, argc);
    const FontGlyph* g = f ? f->GetGlyph(I(args, argc, 1)) : nullptr;
    if (!g) {
        RValue_SetUndefined(&result);
        return;
    }
    Struct_New(&result);
    result.obj->PutInt("x", g->x + (f->entry ? f->entry->x : 0));
    result.obj->PutInt("y", g->y + (f->entry ? f->entry->y : 0));
}

BUILTIN(F_FontEnableSdf) {
    (void)result;
    CFontZN* f = Font_Get(I(args, argc, 0));
    if (!f) {
        Runtime_ReportError("font_enable_sdf() - font not found");
        return;
    }
    // The font type is tested only after the null check, since the test dereferences the font.
    if (!f->IsFreeType()) {
        Runtime_ReportError("font_enable_sdf() - SDF rendering can only be enabled for freetype fonts");
        return;
    }
    f->EnableSDF(B(args, argc, 1));
}
// Answers for any existing font, with no FreeType check as in the setters. For a missing font the
// result is left as the caller set it.
BUILTIN(F_FontGetSdfEnabled) {
    CFontZN* f = Font_Get(I(args, argc, 0));
    if (!f) {
        Runtime_ReportError("font_get_sdf_enabled() - font not found");
        return;
    }
    result = f->IsSDFEnabled() ? 1.0 : 0.0;
}
BUILTIN(F_FontSdfSpread) {
    (void)result;
    CFontZN* f = Font_Get(I(args, argc, 0));
    if (!f) {
        Runtime_ReportError("font_sdf_spread() - font not found");
        return;
    }
    if (!f->IsFreeType()) {
        Runtime_ReportError("font_sdf_spread() - SDF spread value can only be changed for freetype fonts");
        return;
    }
    const int32_t spread = I(args, argc, 1);
    // Both limits are accepted: 2 and 32 pass, 1 and 33 do not. A rejected value only prints to
    // the console and leaves the current spread unchanged, whereas a wrong font raises an error.
    // The limits are repeated in the message arguments and must be changed together.
    if (spread < 2 || spread > 32) {
        g_DebugConsole->Output("font_sdf_spread() - specified spread value %d out of range (must be between %d and %d)\n",
                               spread, 2, 32);
        return;
    }
    f->SetSDFSpread(spread);
}
BUILTIN(F_FontGetSdfSpread) {
    CFontZN* f = Font_Get(I(args, argc, 0));
    if (!f) {
        Runtime_ReportError("font_get_sdf_spread() - font not found");
        return;
    }
    result = static_cast<double>(f->sdfSpread);
}

// Each row holds the script name, the handler and the argument count, which here is one more than
// the highest index the handler reads. The colour and color spellings share a handler.
const BuiltinDef kTextBuiltins[] = {
    {"draw_text", F_DrawText, 3},
    {"draw_text_ext", F_DrawTextExt, 5},
    {"draw_text_colour", F_DrawTextColour, 8},
    {"draw_text_color", F_DrawTextColour, 8},
    {"draw_text_ext_colour", F_DrawTextExtColour, 10},
    {"draw_text_ext_color", F_DrawTextExtColour, 10},
    {"draw_text_transformed", F_DrawTextTransformed, 6},
    {"draw_text_ext_transformed", F_DrawTextExtTransformed, 8},
    {"draw_text_transformed_colour", F_DrawTextTransformedColour, 11},
    {"draw_text_transformed_color", F_DrawTextTransformedColour, 11},
    {"draw_text_ext_transformed_colour", F_DrawTextExtTransformedColour, 13},
    {"draw_text_ext_transformed_color", F_DrawTextExtTransformedColour, 13},
    {"string_width", F_StringWidth, 1},
    {"string_height", F_StringHeight, 1},
    {"string_width_ext", F_StringWidthExt, 3},
    {"string_height_ext", F_StringHeightExt, 3},
    {"draw_set_font", F_DrawSetFont, 1},
    {"draw_get_font", F_DrawGetFont, 0},
    {"draw_set_halign", F_DrawSetHalign, 1},
    {"draw_get_halign", F_DrawGetHalign, 0},
    {"draw_set_valign", F_DrawSetValign, 1},
    {"draw_get_valign", F_DrawGetValign, 0},
};

const BuiltinDef kFontQueryBuiltins[] = {
    {"font_get_uvs", F_FontGetUvs, 2},
    {"font_get_texture", F_FontGetTexture, 1},
    {"font_get_info", F_FontGetInfo, 1},
    {"font_cache_glyph", F_FontCacheGlyph, 2},
    {"font_enable_sdf", F_FontEnableSdf, 2},
    {"font_get_sdf_enabled", F_FontGetSdfEnabled, 1},
    {"font_sdf_spread", F_FontSdfSpread, 2},
    {"font_get_sdf_spread", F_FontGetSdfSpread, 1},
};

const BuiltinDef kFontAddBuiltins[] = {
    {"font_add_enable_aa", F_FontAddEnableAA, 1},
    {"font_add_get_enable_aa", F_FontAddGetEnableAA, 0},
    {"font_add", F_FontAdd, 6},
};

}  // namespace

// Passes the table by pointer with its length taken from the array, so a new row needs no other
// change. The tables have static storage, so the pointer stays valid for the whole run.
void TextBuiltins_Register() {
    Function_AddGroup(kTextBuiltins, static_cast<int32_t>(std::size(kTextBuiltins)));
}

void FontQueryBuiltins_Register() {
    Function_AddGroup(kFontQueryBuiltins, static_cast<int32_t>(std::size(kFontQueryBuiltins)));
}

// Kept as its own group, so font_add and its switches can be registered apart from the drawing
// functions and queries.
void FontAddBuiltins_Register() {
    Function_AddGroup(kFontAddBuiltins, static_cast<int32_t>(std::size(kFontAddBuiltins)));
}
