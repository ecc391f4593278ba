// The drawing-state, colour, shape and user-primitive built-ins of the graphics group.
#include "render/builtins_graphics.h"

#include <iterator>

#include "render/builtins_graphics_args.h"
#include "render/colour.h"
#include "render/draw_state.h"
#include "render/primitives.h"
#include "runtime/function_table.h"

using gfxargs::B;
using gfxargs::F;
using gfxargs::I;
using gfxargs::NonZero;
using gfxargs::T;

namespace {

// Gives the built-ins in this file the one signature their table rows need, so a definition states
// only its name and body. The two object parameters stay unnamed because no body uses them. Bodies
// read arguments through the gfxargs helpers, which take argc so that a missing argument becomes
// an undefined value instead of a read past the end of args. Parameters a body does not use are
// cast to void, which keeps the compiler from warning about them.
#define GFX_BUILTIN(name) void name(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args)

// ---- Drawing state and colours ----

GFX_BUILTIN(F_DrawSetColour) {
    (void)result;
    GR_Draw_SetColour(I(args, argc, 0));
}
GFX_BUILTIN(F_DrawGetColour) {
    (void)args, (void)argc;
    // The mask drops anything above the low 24 bits: a stored 0xFF0000FF reads back as 255, and
    // the number a script gets stays between 0 and 16777215.
    result = static_cast<double>(GR_Draw_GetColour() & 0xFFFFFFu);
}
GFX_BUILTIN(F_DrawSetAlpha) {
    (void)result;
    // No clamping happens here, so 1.5 reaches GR_Draw_SetAlpha as 1.5.
    GR_Draw_SetAlpha(F(args, argc, 0));
}
GFX_BUILTIN(F_DrawGetAlpha) {
    (void)args, (void)argc;
    result = static_cast<double>(GR_Draw_GetAlpha());
}
GFX_BUILTIN(F_DrawSetCirclePrecision) {
    (void)result;
    // The number is passed on as read, with no range check on this side.
    GR_Circle_SetPrecision(I(args, argc, 0));
}
GFX_BUILTIN(F_DrawGetCirclePrecision) {
    (void)args, (void)argc;
    result = static_cast<double>(GR_Circle_GetPrecision());
}
GFX_BUILTIN(F_MakeColourRgb) {
    // The three parts go on as plain integers with no clamp here, so 300 arrives as 300. C++ does
    // not fix the order in which they are read, so no argument may depend on another having been
    // converted first.
    result = static_cast<double>(MakeColourRgb_Direct(I(args, argc, 0), I(args, argc, 1), I(args, argc, 2)));
}
GFX_BUILTIN(F_MakeColourHsv) {
    // Read as floats so that a fraction such as 127.5 survives into Colour_MakeHSV, where
    // F_MakeColourRgb works on whole numbers.
    result = static_cast<double>(Colour_FromHSV(Colour_MakeHSV(F(args, argc, 0), F(args, argc, 1), F(args, argc, 2))));
}
GFX_BUILTIN(F_ColourGetRed) {
    result = static_cast<double>(ColourGetRed_Direct(I(args, argc, 0)));
}
GFX_BUILTIN(F_ColourGetGreen) {
    result = static_cast<double>(ColourGetGreen_Direct(I(args, argc, 0)));
}
GFX_BUILTIN(F_ColourGetBlue) {
    result = static_cast<double>(ColourGetBlue_Direct(I(args, argc, 0)));
}
GFX_BUILTIN(F_ColourGetHue) {
    // The argument is read as a signed int32 and then turned into an unsigned one, which C++
    // defines modulo 2^32: -1 becomes 0xFFFFFFFF. The two getters below convert the same way.
    result = static_cast<double>(Colour_ToHSV(static_cast<uint32_t>(I(args, argc, 0))).h);
}
GFX_BUILTIN(F_ColourGetSaturation) {
    result = static_cast<double>(Colour_ToHSV(static_cast<uint32_t>(I(args, argc, 0))).s);
}
GFX_BUILTIN(F_ColourGetValue) {
    result = static_cast<double>(Colour_ToHSV(static_cast<uint32_t>(I(args, argc, 0))).v);
}
GFX_BUILTIN(F_MergeColour) {
    // Both colours are converted into named variables first, so argument 0 is read before 1, and
    // both before the amount. The amount is not clamped here.
    const uint32_t c1 = static_cast<uint32_t>(I(args, argc, 0)), c2 = static_cast<uint32_t>(I(args, argc, 1));
    result = static_cast<double>(Colour_Lerp(c1, c2, F(args, argc, 2)));
}
GFX_BUILTIN(F_DrawEnableDrawevent) {
    (void)result;
    // Only the shared switch record changes here; nothing is drawn or flushed by the call itself.
    Draw_Switches().drawEvent = B(args, argc, 0);
}
GFX_BUILTIN(F_ShaderEnableCornerId) {
    (void)result;
    Draw_Switches().cornerId = B(args, argc, 0);
}
GFX_BUILTIN(F_DrawEnableSwfAa) {
    (void)result;
    // Kept apart from the level that F_DrawSetSwfAaLevel stores: switching this off leaves the
    // level in place for when it is switched on again.
    Draw_Switches().swfAntiAlias = B(args, argc, 0);
}
GFX_BUILTIN(F_DrawSetSwfAaLevel) {
    (void)result;
    float level = F(args, argc, 0);
    // Written as a negated test so that NaN, for which level > 0.0f is false, also ends up as 0; a
    // plain level <= 0.0f would let it through. With the next line the stored level stays within 0
    // to 1: -2 gives 0, 3 gives 1 and 0.25 is kept.
    if (!(level > 0.0f)) level = 0.0f;
    if (level > 1.0f) level = 1.0f;
    Draw_Switches().swfAntiAliasLevel = level;
}
GFX_BUILTIN(F_DrawGetSwfAaLevel) {
    (void)args, (void)argc;
    // Gives back the clamped level, so after setting 3 through F_DrawSetSwfAaLevel a script reads
    // 1.
    result = static_cast<double>(Draw_Switches().swfAntiAliasLevel);
}
GFX_BUILTIN(F_DrawEnableSkeletonBlendmodes) {
    Draw_Switches().skeletonBlendModes = B(args, argc, 0);
    // Unlike the other switch setters here, this one fills in a return value, and it is -1
    // whatever flag was passed.
    result = -1.0;
}
GFX_BUILTIN(F_DrawGetEnableSkeletonBlendmodes) {
    (void)args, (void)argc;
    // Spelled out as 1.0 or 0.0 so that the script gets a real number, as from the other getters.
    result = Draw_Switches().skeletonBlendModes ? 1.0 : 0.0;
}

// ---- Shapes ----

GFX_BUILTIN(F_DrawClear) {
    (void)result;
    GR_Draw_Clear(I(args, argc, 0));
}
GFX_BUILTIN(F_DrawClearAlpha) {
    (void)result;
    // The colour is read as an integer but the alpha as a float, so that 0.5 keeps its fraction.
    GR_Draw_ClearAlpha(I(args, argc, 0), F(args, argc, 1));
}
GFX_BUILTIN(F_DrawPoint) {
    (void)result;
    GR_Draw_Point(F(args, argc, 0), F(args, argc, 1));
}
GFX_BUILTIN(F_DrawPointColour) {
    (void)result;
    GR_Draw_PointColour(F(args, argc, 0), F(args, argc, 1), I(args, argc, 2));
}
GFX_BUILTIN(F_DrawLine) {
    (void)result;
    GR_Draw_Line(F(args, argc, 0), F(args, argc, 1), F(args, argc, 2), F(args, argc, 3));
}
GFX_BUILTIN(F_DrawLineColour) {
    (void)result;
    GR_Draw_LineColour(F(args, argc, 0), F(args, argc, 1), F(args, argc, 2), F(args, argc, 3), I(args, argc, 4),
                       I(args, argc, 5));
}
GFX_BUILTIN(F_DrawLineWidth) {
    (void)result;
    GR_Draw_LineWidth(F(args, argc, 0), F(args, argc, 1), F(args, argc, 2), F(args, argc, 3), F(args, argc, 4));
}
GFX_BUILTIN(F_DrawLineWidthColour) {
    (void)result;
    // The width sits at index 4, so the two colours start at 5, one later than in
    // F_DrawLineColour. Mixing up the two layouts would turn a width into a colour without any
    // error here.
    GR_Draw_LineWidthColour(F(args, argc, 0), F(args, argc, 1), F(args, argc, 2), F(args, argc, 3), F(args, argc, 4),
                            I(args, argc, 5), I(args, argc, 6));
}
GFX_BUILTIN(F_DrawRectangle) {
    (void)result;
    // The flag goes through Arg_GetBool, which treats a small fraction such as 0.3 as false.
    GR_Draw_Rectangle(F(args, argc, 0), F(args, argc, 1), F(args, argc, 2), F(args, argc, 3), B(args, argc, 4));
}
GFX_BUILTIN(F_DrawRectangleColour) {
    (void)result;
    // Four colours at 4 to 7 push the flag out to index 8, against index 4 in the plain form.
    GR_Draw_RectangleColour(F(args, argc, 0), F(args, argc, 1), F(args, argc, 2), F(args, argc, 3), I(args, argc, 4),
                            I(args, argc, 5), I(args, argc, 6), I(args, argc, 7), B(args, argc, 8));
}
GFX_BUILTIN(F_DrawRoundrect) {
    (void)result;
    // The two 10.0f values stand where F_DrawRoundrectExt passes script arguments; a script using
    // this form cannot change them, and its flag follows straight after the coordinates, at index
    // 4.
    GR_Draw_RoundRect(F(args, argc, 0), F(args, argc, 1), F(args, argc, 2), F(args, argc, 3), 10.0f, 10.0f,
                      B(args, argc, 4));
}
GFX_BUILTIN(F_DrawRoundrectExt) {
    (void)result;
    GR_Draw_RoundRect(F(args, argc, 0), F(args, argc, 1), F(args, argc, 2), F(args, argc, 3), F(args, argc, 4),
                      F(args, argc, 5), NonZero(args, argc, 6));
}
GFX_BUILTIN(F_DrawRoundrectColour) {
    (void)result;
    // Uses the same fixed 10 by 10 as F_DrawRoundrect; change both together if the plain and
    // coloured forms are to keep the same outline.
    GR_Draw_RoundRectColour(F(args, argc, 0), F(args, argc, 1), F(args, argc, 2), F(args, argc, 3), 10.0f, 10.0f,
                            I(args, argc, 4), I(args, argc, 5), B(args, argc, 6));
}
GFX_BUILTIN(F_DrawRoundrectColourExt) {
    (void)result;
    GR_Draw_RoundRectColour(F(args, argc, 0), F(args, argc, 1), F(args, argc, 2), F(args, argc, 3), F(args, argc, 4),
                            F(args, argc, 5), I(args, argc, 6), I(args, argc, 7), B(args, argc, 8));
}
GFX_BUILTIN(F_DrawCircle) {
    (void)result;
    GR_Draw_Circle(F(args, argc, 0), F(args, argc, 1), F(args, argc, 2), B(args, argc, 3));
}
GFX_BUILTIN(F_DrawCircleColour) {
    (void)result;
    // The colours at 3 and 4 move the flag to index 5, where the plain form has it at 3.
    GR_Draw_CircleColour(F(args, argc, 0), F(args, argc, 1), F(args, argc, 2), I(args, argc, 3), I(args, argc, 4),
                         B(args, argc, 5));
}
GFX_BUILTIN(F_DrawEllipse) {
    (void)result;
    GR_Draw_Ellipse(F(args, argc, 0), F(args, argc, 1), F(args, argc, 2), F(args, argc, 3), B(args, argc, 4));
}
GFX_BUILTIN(F_DrawEllipseColour) {
    (void)result;
    GR_Draw_EllipseColour(F(args, argc, 0), F(args, argc, 1), F(args, argc, 2), F(args, argc, 3), I(args, argc, 4),
                          I(args, argc, 5), B(args, argc, 6));
}
GFX_BUILTIN(F_DrawTriangle) {
    (void)result;
    // The flag is compared with 0 as a float, so a fraction above 0 turns it on; reading it with B
    // instead would change the result for a script that passes 0.3.
    GR_Draw_Triangle(F(args, argc, 0), F(args, argc, 1), F(args, argc, 2), F(args, argc, 3), F(args, argc, 4),
                     F(args, argc, 5), NonZero(args, argc, 6));
}
GFX_BUILTIN(F_DrawTriangleColour) {
    (void)result;
    // Three colours at 6 to 8 put the flag at 9. It is read with B, so 0.3 leaves it off here.
    GR_Draw_TriangleColour(F(args, argc, 0), F(args, argc, 1), F(args, argc, 2), F(args, argc, 3), F(args, argc, 4),
                           F(args, argc, 5), I(args, argc, 6), I(args, argc, 7), I(args, argc, 8), B(args, argc, 9));
}
GFX_BUILTIN(F_DrawArrow) {
    (void)result;
    GR_Draw_Arrow(F(args, argc, 0), F(args, argc, 1), F(args, argc, 2), F(args, argc, 3), F(args, argc, 4));
}
GFX_BUILTIN(F_DrawButton) {
    (void)result;
    GR_Draw_Button(F(args, argc, 0), F(args, argc, 1), F(args, argc, 2), F(args, argc, 3), B(args, argc, 4));
}
GFX_BUILTIN(F_DrawHealthbar) {
    (void)result;
    // Held in variables because each is used twice: to work out the middle colour and as an end
    // colour in the call.
    const int32_t minColour = I(args, argc, 6), maxColour = I(args, argc, 7);
    // Scripts give no middle colour, so it is made here, halfway between the two ends (amount
    // 0.5). The casts go to unsigned for Colour_Lerp and back to the int32 form the other colours
    // have.
    const int32_t mid = static_cast<int32_t>(
        Colour_Lerp(static_cast<uint32_t>(minColour), static_cast<uint32_t>(maxColour), 0.5f));
    // The call passes twelve values for eleven script arguments because mid is slipped in between
    // minColour and maxColour; after them the script indices carry on at 8.
    GR_Draw_Healthbar(F(args, argc, 0), F(args, argc, 1), F(args, argc, 2), F(args, argc, 3), F(args, argc, 4),
                      I(args, argc, 5), minColour, mid, maxColour, I(args, argc, 8), B(args, argc, 9),
                      B(args, argc, 10));
}
GFX_BUILTIN(F_DrawPrimitiveBegin) {
    (void)result;
    // Passes -1 where F_DrawPrimitiveBeginTexture passes its texture reference, as this form has
    // no texture to name. The vertex built-ins take no handle, so they rely on what GR_Prim_Begin
    // set up: a script has to call begin, then the vertices, then end.
    GR_Prim_Begin(I(args, argc, 0), -1);
}
GFX_BUILTIN(F_DrawPrimitiveBeginTexture) {
    (void)result;
    // Read on its own line so that argument 0 is converted before argument 1; inside one call the
    // order would be up to the compiler.
    const int32_t kind = I(args, argc, 0);
    // T yields 64 bits because a texture may arrive as a pointer value, which an int32 could not
    // hold on a 64-bit platform.
    GR_Prim_Begin(kind, T(args, argc, 1));
}
GFX_BUILTIN(F_DrawVertex) {
    (void)result;
    GR_Prim_Vertex(F(args, argc, 0), F(args, argc, 1));
}
GFX_BUILTIN(F_DrawVertexColour) {
    (void)result;
    // Index 2 is read as an integer and 3 as a float, while F_DrawVertexTexture reads both as
    // floats, so the two four-argument forms are not interchangeable.
    GR_Prim_VertexColour(F(args, argc, 0), F(args, argc, 1), I(args, argc, 2), F(args, argc, 3));
}
GFX_BUILTIN(F_DrawVertexTexture) {
    (void)result;
    GR_Prim_VertexTexture(F(args, argc, 0), F(args, argc, 1), F(args, argc, 2), F(args, argc, 3));
}
GFX_BUILTIN(F_DrawVertexTextureColour) {
    (void)result;
    // Joins the two layouts above: floats at 0 to 3 as in F_DrawVertexTexture, then the integer
    // colour at 4 and a float at 5.
    GR_Prim_VertexTextureColour(F(args, argc, 0), F(args, argc, 1), F(args, argc, 2), F(args, argc, 3),
                                I(args, argc, 4), F(args, argc, 5));
}
GFX_BUILTIN(F_DrawPrimitiveEnd) {
    (void)result, (void)args, (void)argc;
    GR_Prim_End();
}

// Each row ties a script name to its function and an argument count. The colour and color
// spellings are separate rows on one function, so a changed count has to be changed in both.
// Getters with a count of 0 are the ones that ignore args.
const BuiltinDef kDrawStateBuiltins[] = {
    {"draw_set_colour", F_DrawSetColour, 1},
    {"draw_set_color", F_DrawSetColour, 1},
    {"draw_get_colour", F_DrawGetColour, 0},
    {"draw_get_color", F_DrawGetColour, 0},
    {"draw_set_alpha", F_DrawSetAlpha, 1},
    {"draw_get_alpha", F_DrawGetAlpha, 0},
    {"draw_set_circle_precision", F_DrawSetCirclePrecision, 1},
    {"draw_get_circle_precision", F_DrawGetCirclePrecision, 0},
    {"make_colour_rgb", F_MakeColourRgb, 3},
    {"make_color_rgb", F_MakeColourRgb, 3},
    {"make_colour_hsv", F_MakeColourHsv, 3},
    {"make_color_hsv", F_MakeColourHsv, 3},
    {"colour_get_red", F_ColourGetRed, 1},
    {"color_get_red", F_ColourGetRed, 1},
    {"colour_get_green", F_ColourGetGreen, 1},
    {"color_get_green", F_ColourGetGreen, 1},
    {"colour_get_blue", F_ColourGetBlue, 1},
    {"color_get_blue", F_ColourGetBlue, 1},
    {"colour_get_hue", F_ColourGetHue, 1},
    {"color_get_hue", F_ColourGetHue, 1},
    {"colour_get_saturation", F_ColourGetSaturation, 1},
    {"color_get_saturation", F_ColourGetSaturation, 1},
    {"colour_get_value", F_ColourGetValue, 1},
    {"color_get_value", F_ColourGetValue, 1},
    {"merge_colour", F_MergeColour, 3},
    {"merge_color", F_MergeColour, 3},
    {"draw_enable_drawevent", F_DrawEnableDrawevent, 1},
    {"shader_enable_corner_id", F_ShaderEnableCornerId, 1},
    {"draw_enable_swf_aa", F_DrawEnableSwfAa, 1},
    {"draw_set_swf_aa_level", F_DrawSetSwfAaLevel, 1},
    {"draw_get_swf_aa_level", F_DrawGetSwfAaLevel, 0},
    {"draw_enable_skeleton_blendmodes", F_DrawEnableSkeletonBlendmodes, 1},
    {"draw_get_enable_skeleton_blendmodes", F_DrawGetEnableSkeletonBlendmodes, 0},
};

// Same row layout as kDrawStateBuiltins. Where a function reads fixed indices, the count includes
// index 0: F_DrawHealthbar reads 0 to 10 and is listed with 11.
const BuiltinDef kPrimitiveBuiltins[] = {
    {"draw_clear", F_DrawClear, 1},
    {"draw_clear_alpha", F_DrawClearAlpha, 2},
    {"draw_point", F_DrawPoint, 2},
    {"draw_point_colour", F_DrawPointColour, 3},
    {"draw_point_color", F_DrawPointColour, 3},
    {"draw_line", F_DrawLine, 4},
    {"draw_line_colour", F_DrawLineColour, 6},
    {"draw_line_color", F_DrawLineColour, 6},
    {"draw_line_width", F_DrawLineWidth, 5},
    {"draw_line_width_colour", F_DrawLineWidthColour, 7},
    {"draw_line_width_color", F_DrawLineWidthColour, 7},
    {"draw_rectangle", F_DrawRectangle, 5},
    {"draw_rectangle_colour", F_DrawRectangleColour, 9},
    {"draw_rectangle_color", F_DrawRectangleColour, 9},
    {"draw_roundrect", F_DrawRoundrect, 5},
    {"draw_roundrect_ext", F_DrawRoundrectExt, 5},
    {"draw_roundrect_colour", F_DrawRoundrectColour, 7},
    {"draw_roundrect_color", F_DrawRoundrectColour, 7},
    {"draw_roundrect_colour_ext", F_DrawRoundrectColourExt, 7},
    {"draw_roundrect_color_ext", F_DrawRoundrectColourExt, 7},
    {"draw_circle", F_DrawCircle, 4},
    {"draw_circle_colour", F_DrawCircleColour, 6},
    {"draw_circle_color", F_DrawCircleColour, 6},
    {"draw_ellipse", F_DrawEllipse, 5},
    {"draw_ellipse_colour", F_DrawEllipseColour, 7},
    {"draw_ellipse_color", F_DrawEllipseColour, 7},
    {"draw_triangle", F_DrawTriangle, 7},
    {"draw_triangle_colour", F_DrawTriangleColour, 10},
    {"draw_triangle_color", F_DrawTriangleColour, 10},
    {"draw_arrow", F_DrawArrow, 5},
    {"draw_button", F_DrawButton, 5},
    {"draw_healthbar", F_DrawHealthbar, 11},
    {"draw_primitive_begin", F_DrawPrimitiveBegin, 1},
    {"draw_primitive_begin_texture", F_DrawPrimitiveBeginTexture, 2},
    {"draw_vertex", F_DrawVertex, 2},
    {"draw_vertex_colour", F_DrawVertexColour, 4},
    {"draw_vertex_color", F_DrawVertexColour, 4},
    {"draw_vertex_texture", F_DrawVertexTexture, 4},
    {"draw_vertex_texture_colour", F_DrawVertexTextureColour, 6},
    {"draw_vertex_texture_color", F_DrawVertexTextureColour, 6},
    {"draw_primitive_end", F_DrawPrimitiveEnd, 0},
};

}  // namespace

// std::size keeps the count in step with the table, so a new row needs no edit here. The table has
// static storage, so its address stays good after this returns.
void DrawStateBuiltins_Register() {
    Function_AddGroup(kDrawStateBuiltins, static_cast<int32_t>(std::size(kDrawStateBuiltins)));
}

// A group of its own, because builtins_graphics.h fixes an order of registration in which this one
// comes second.
void PrimitiveBuiltins_Register() {
    Function_AddGroup(kPrimitiveBuiltins, static_cast<int32_t>(std::size(kPrimitiveBuiltins)));
}
