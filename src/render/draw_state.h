// The drawing state shared by every drawing routine and the graphics built-ins: the draw colour
// word and alpha, the circle precision with its unit-circle tables, the drawing depth, the
// per-corner colour quads of texture-page drawing, and the graphics switches. Main thread only.
#pragma once

#include <cstdint>

// A colour is red in bits 0-7, green 8-15, blue 16-23; a colour word adds an alpha byte in
// bits 24-31 (bytes in memory: red, green, blue, alpha, the device's vertex colour format).
constexpr uint32_t Colour_WithAlpha(uint32_t colour, uint32_t alphaByte) {
    return (alphaByte << 24) | (colour & 0xFFFFFFu);
}
// Alpha clamped to [0, 1], times 255, truncated (0.5 gives 127).
uint32_t Colour_AlphaToByte(float alpha);
constexpr uint32_t Colour_MakeRGB(uint32_t r, uint32_t g, uint32_t b) {
    return (r & 0xFFu) | ((g & 0xFFu) << 8) | ((b & 0xFFu) << 16);
}

// Draw colour and alpha. Setting the colour keeps the alpha byte; setting the alpha keeps the colour.
void GR_Draw_SetColour(int32_t colour);
void GR_Draw_SetAlpha(float alpha);
uint32_t GR_Draw_GetColour();  // the whole colour word, alpha byte included
float GR_Draw_GetAlpha();      // alpha byte / 255
uint32_t GR_Draw_GetAlphaByte();

// Circle precision: a multiple of 4 in [4, 64]; the tables hold cos and sin of 2*pi*i/precision
// for i = 0..precision.
void GR_Circle_SetPrecision(int32_t precision);
int32_t GR_Circle_GetPrecision();
void GR_Circle_InitDefault();
const float* GR_Circle_CosTable();
const float* GR_Circle_SinTable();

// Drawing depth: the z of every vertex shapes, sprites and text emit, kept in [-16000, 16000].
float ClampDepth(float depth);
void SetDrawDepth(float depth);
float GR_Draw_GetDepth();

// Four corner colour words for a texture-page draw of this colour and alpha. With corner ids on,
// each corner's index 0-3 travels in the lowest bits of its red (bit 0) and blue (bit 1). The
// result is shared storage, valid until the next call.
const uint32_t* GR_Colour_GetQuad(int32_t colour, float alpha);
// Tags four corner colours (TL, TR, BR, BL) with their corner in red bit 0 and blue bit 0 when
// the drawing state asks for corner ids; leaves them as they are otherwise.
void GR_Colour_MarkCorners(uint32_t colours[4]);

// The graphics switches.
struct DrawSwitches {
    bool cornerId = false;          // shader_enable_corner_id
    bool drawEvent = true;          // draw_enable_drawevent: the room draw pass runs
    bool swfAntiAlias = false;      // draw_enable_swf_aa
    float swfAntiAliasLevel = 1.0f; // draw_set_swf_aa_level, in [0, 1]
    bool skeletonBlendModes = false;
};
DrawSwitches& Draw_Switches();
// The offset added to x and y of shape vertices.
constexpr float kPrimitivePixelOffsetX = 1.0f;
constexpr float kPrimitivePixelOffsetY = 1.0f;

// Back to the start-of-run state (opaque black, precision 24, depth 0, switches off but the
// draw event); the runner's state reset at start and restart calls it.
void DrawState_Reset();

// Entry points compiled game code calls directly instead of going through the function table.
inline int32_t ColourGetRed_Direct(int32_t colour) { return colour & 0xFF; }
inline int32_t ColourGetGreen_Direct(int32_t colour) { return (colour >> 8) & 0xFF; }
inline int32_t ColourGetBlue_Direct(int32_t colour) { return (colour >> 16) & 0xFF; }
// Unclamped and unmasked, as make_colour_rgb: a red of 300 spills into green.
inline int32_t MakeColourRgb_Direct(int32_t red, int32_t green, int32_t blue) {
    return static_cast<int32_t>(static_cast<uint32_t>(red) + static_cast<uint32_t>(green) * 256u +
                                (static_cast<uint32_t>(blue) << 16));
}
