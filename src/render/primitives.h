// Shapes and user primitives: lines, points, rectangles, rounded rectangles, ellipses and
// circles, triangles, arrows, buttons, health bars, clears, and the vertex lists scripts build
// with draw_primitive_begin / draw_vertex* / draw_primitive_end. Every shape reads the current
// colour, alpha and depth and draws with the white texture through the batcher. Main thread only.
#pragma once

#include <cstdint>

struct TPageEntry;

void GR_Draw_Line(float x1, float y1, float x2, float y2);
void GR_Draw_LineColour(float x1, float y1, float x2, float y2, int32_t c1, int32_t c2);
void GR_Draw_LineWidth(float x1, float y1, float x2, float y2, float w);
void GR_Draw_LineWidthColour(float x1, float y1, float x2, float y2, float w, int32_t c1, int32_t c2);
void GR_Draw_Point(float x, float y);
void GR_Draw_PointColour(float x, float y, int32_t colour);
void GR_Draw_RectangleColour(float x1, float y1, float x2, float y2, int32_t c1, int32_t c2, int32_t c3, int32_t c4,
                             bool outline);
void GR_Draw_Rectangle(float x1, float y1, float x2, float y2, bool outline);
// Colour words are used as given (alpha byte included).
void GR_Draw_RoundRectTwoColour(float x1, float y1, float x2, float y2, float rx, float ry, uint32_t centre,
                                uint32_t edge, bool outline);
void GR_Draw_RoundRect(float x1, float y1, float x2, float y2, float rx, float ry, bool outline);
void GR_Draw_RoundRectColour(float x1, float y1, float x2, float y2, float rx, float ry, int32_t c1, int32_t c2,
                             bool outline);
void GR_Draw_EllipseTwoColour(float x1, float y1, float x2, float y2, uint32_t centre, uint32_t edge, bool outline);
void GR_Draw_Ellipse(float x1, float y1, float x2, float y2, bool outline);
void GR_Draw_EllipseColour(float x1, float y1, float x2, float y2, int32_t c1, int32_t c2, bool outline);
void GR_Draw_Circle(float x, float y, float r, bool outline);
void GR_Draw_CircleColour(float x, float y, float r, int32_t c1, int32_t c2, bool outline);
void GR_Draw_Triangle(float x1, float y1, float x2, float y2, float x3, float y3, bool outline);
void GR_Draw_TriangleColour(float x1, float y1, float x2, float y2, float x3, float y3, int32_t c1, int32_t c2,
                            int32_t c3, bool outline);
void GR_Draw_Arrow(float x1, float y1, float x2, float y2, float size);
void GR_Draw_Button(float x1, float y1, float x2, float y2, bool up);
void GR_Draw_Healthbar(float x1, float y1, float x2, float y2, float amount, int32_t back, int32_t minColour,
                       int32_t midColour, int32_t maxColour, int32_t direction, bool showBack, bool showBorder);
// Flushes, then clears colour (alpha byte 255, or the given alpha), depth and stencil of the
// bound targets.
void GR_Draw_Clear(int32_t colour);
void GR_Draw_ClearAlpha(int32_t colour, float alpha);

// User primitives. The texture is -1 (none), a texture-page id in use, or a texture-page entry
// reference (see texture_ref.h); anything else reports "Illegal texture supplied." and the
// primitive draws untextured.
void GR_Prim_Begin(int32_t kind, int64_t texture);
void GR_Prim_Vertex(float x, float y);
void GR_Prim_VertexColour(float x, float y, int32_t colour, float alpha);
void GR_Prim_VertexTexture(float x, float y, float u, float v);
void GR_Prim_VertexTextureColour(float x, float y, float u, float v, int32_t colour, float alpha);
void GR_Prim_End();
// The user primitive's stored vertex count and texture id (tests and the debugger read them).
int32_t GR_Prim_VertexCount();
int32_t GR_Prim_Texture();
