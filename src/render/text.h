// The text state (current font and alignment) and the routines behind draw_text and its
// variants, string_width and string_height: UTF-8 texts broken into lines, measured with the
// current font, placed by the alignment and drawn line by line; and the paragraph layout of
// text tracks.
#pragma once

#include <cstdint>
#include <vector>

class CFontZN;

struct TextLine {
    TextLine* next = nullptr;
    int32_t* text = nullptr;  // into the list's buffer, 0-terminated in place
    float x = 0, y = 0;
    float wordGap = 0;
    float width = 0;
    bool lastOfParagraph = false;
    int32_t words = 0;
};

struct TextLineList {
    std::vector<TextLine> nodes;  // in order; next links them
    std::vector<int32_t> buffer;  // n + 1 code points
    int32_t Count() const { return static_cast<int32_t>(nodes.size()); }
};

void TextLines_Clear(TextLineList& lines);
// Breaks with the font in use; writes the "unable to fit" line and keeps the lines made before
// when not even one character fits the width.
void GR_Text_BreakLines(const char* text, int32_t width, TextLineList& lines);
void GR_Text_LayoutParagraphs(const char* text, TextLineList& lines, float boxWidth, float boxHeight,
                              int32_t alignment, bool wrap, float charSpacing, float lineSpacing,
                              float paragraphSpacing, float* widest, float* total);

void GR_Text_DrawLaidOut(float x, float y, TextLineList& lines, float charSpacing);

void GR_Text_Draw(float x, float y, const char* text, int32_t separation, int32_t width);
void GR_Text_DrawColour(float x, float y, const char* text, int32_t separation, int32_t width, uint32_t c1,
                        uint32_t c2, uint32_t c3, uint32_t c4, float alpha);
void GR_Text_DrawTransformed(float x, float y, const char* text, int32_t separation, int32_t width, float xscale,
                             float yscale, float angle);
void GR_Text_DrawTransformedColour(float x, float y, const char* text, int32_t separation, int32_t width,
                                   float xscale, float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3,
                                   uint32_t c4, float alpha);
int32_t GR_Text_Width(const char* text, int32_t separation, int32_t width);
int32_t GR_Text_Height(const char* text, int32_t separation, int32_t width);

void GR_Text_SetFont(int32_t font);
int32_t GR_Text_GetFont();
void GR_Text_SetHAlign(int32_t align);
int32_t GR_Text_GetHAlign();
void GR_Text_SetVAlign(int32_t align);
int32_t GR_Text_GetVAlign();

// The font the text routines use now (the current font, else the default font).
CFontZN* GR_Text_SelectFont();
CFontZN* GR_Text_DefaultFont();
void GR_Text_Reset();
void GR_Text_Free();

// The built-in fonts (render/default_font.cpp): the legacy 256 x 128 font and the description font.
CFontZN* Text_MakeDefaultFont(bool newFormatGame);
