// Text state, line breaking and the draw_text family.
#include "render/text.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "render/debug_overlay.h"
#include "render/draw_state.h"
#include "render/font.h"
#include "render/graphics.h"
#include "runtime/console.h"
#include "runtime/frame.h"

namespace {

// Current text settings. Font -1 means the default font, which is owned here and built on demand;
// inUse is a borrowed pointer to the font last selected. Alignment 0 leaves the position alone, 1
// centres the text on it and 2 ends the text there.
struct TextState {
    int32_t font = -1;
    int32_t halign = 0;
    int32_t valign = 0;
    std::unique_ptr<CFontZN> defaultFont;
    CFontZN* inUse = nullptr;
};
TextState& State() {
    // Built on the first call, so it does not depend on the order in which static objects are
    // initialised.
    static TextState s;
    return s;
}

bool IsBreak(int32_t c) {
    return c == 13 || c == 10;
}

// The script call stack, innermost first, for the "unable to fit" message.
std::string CallStackText() {
    std::string out;
    for (const StackTraceFrame* f = g_StackTraceTop; f; f = f->previous) {
        if (!out.empty()) out += "\n";
        out += f->name ? f->name : "";
        out += " (line " + std::to_string(f->line) + ")";
    }
    return out;
}

void Emit(TextLineList& lines, int32_t start) {
    TextLine line;
    line.text = reinterpret_cast<int32_t*>(static_cast<intptr_t>(start));  // made a pointer once all are in
    lines.nodes.push_back(line);
}

// Offsets were stored while the buffer could not move; turn them into pointers and link the nodes.
void Finish(TextLineList& lines) {
    // The pointers and links hold only while the buffer and node vectors stay as they are: growing
    // either one, or copying the list, leaves them pointing at the old storage.
    for (size_t i = 0; i < lines.nodes.size(); ++i) {
        TextLine& l = lines.nodes[i];
        l.text = lines.buffer.data() + reinterpret_cast<intptr_t>(l.text);
        l.next = i + 1 < lines.nodes.size() ? &lines.nodes[i + 1] : nullptr;
    }
}

uint32_t ColourWord() {
    // Drops the top byte; alpha travels to the font as a separate argument.
    return GR_Draw_GetColour() & 0xFFFFFFu;
}

}  // namespace

bool Text_IsWhitespace(int32_t c) {
    // The terminator 0 counts as whitespace, which is what stops the word scan in
    // GR_Text_BreakLines. The no-break spaces 0xA0 and 0x2007 are not listed, so a line is not
    // broken at them.
    return c == 0 || (c >= 9 && c <= 13) || c == 32 || c == 0x85 || c == 0x1680 || c == 0x180E ||
           (c >= 0x2000 && c <= 0x2006) || (c >= 0x2008 && c <= 0x200D) || c == 0x2028 || c == 0x2029 ||
           c == 0x205F || c == 0x3000;
}

void TextLines_Clear(TextLineList& lines) {
    lines.nodes.clear();
    lines.buffer.clear();
}

// Cuts the decoded text into lines in place, by writing 0 where each line ends. s is the start of
// the current line, i the scan position and p the code point last passed, or the break that ended
// the previous line. Unwrapped, "ab", LF, "cd" gives lines at offsets 0 and 3; a single break at
// the very end adds no empty line.
void GR_Text_BreakLines(const char* text, int32_t width, TextLineList& lines) {
    TextLines_Clear(lines);
    if (!text) return;
    lines.buffer = Font_DecodeUTF8(text);
    std::vector<int32_t>& b = lines.buffer;
    const int32_t n = static_cast<int32_t>(b.size()) - 1;
    if (n <= 0) return;
    CFontZN* font = GR_Text_SelectFont();
    // A negative width is replaced by the value that stands for no wrapping, so passing 10000000
    // itself has the same effect.
    if (width < 0) width = 10000000;
    const bool wrap = width != 10000000;
    int32_t s = 0, i = 0, p = b[0];
    while (s < n) {
        int32_t w = 0;
        if (!wrap) {
            while (i < n && !IsBreak(b[i])) p = b[i++];
        } else {
            while (i < n && b[i] == 32) ++i;
            while (i < n && w < width && !IsBreak(b[i])) {
                w += font ? font->GlyphShift(b[i]) : 0;
                p = b[i++];
            }
        }
        // The first half of a CR LF pair has already ended a line, so the second half is stepped
        // over. Clearing p lets a break that follows count as a new one.
        if (i < n && ((p == 10 && b[i] == 13) || (p == 13 && b[i] == 10))) {
            ++s;
            ++i;
            p = 0;  // a pair counts once
            continue;
        }
        if (!wrap) {
            Emit(lines, s);
            p = b[i];
            b[i] = 0;
            s = i + 1;
            i = i + 1;
            continue;
        }
        // The last code point went past the width and goes back to the scan: with width 20 and
        // shifts of 8 the loop stops at 24 after three, and i returns to the third. A sum exactly
        // equal to the width still fits.
        if (w > width) --i;
        if (i < n && i >= s && IsBreak(b[i])) {
            Emit(lines, s);
            p = b[i];
            b[i] = 0;
            s = i + 1;
            i = i + 1;
            continue;
        }
        // Not one code point could be taken, as with width 0, and going on would loop forever.
        // Lines found so far are kept.
        if (i <= s) {
            g_DebugConsole->Output("string \"%s\" with width %d - unable to fit\ncallstack - %s\n", text, width,
                                   CallStackText().c_str());
            break;
        }
        int32_t brk = i;
        // The scan stopped inside a word, so the break moves back to the last space: for "aaa bbb"
        // stopped at 5 it becomes 3. A word with no space before it is not split but runs past the
        // width to its end.
        if (i < n && !Text_IsWhitespace(b[i])) {
            int32_t j = i - 1;
            while (j > s && b[j] != 32) --j;
            if (j > s) {
                brk = j;
            } else {
                while (!Text_IsWhitespace(b[brk])) ++brk;  // the terminator stops it
            }
        }
        // Whitespace before the break is trimmed off the line, though it never shrinks below its
        // start.
        int32_t end = brk;
        while (end > s && Text_IsWhitespace(b[end - 1])) --end;
        b[end] = 0;
        Emit(lines, s);
        if (brk < n) {
            p = b[brk];
            b[brk] = 0;
        }
        s = brk + 1;
        i = brk + 1;
    }
    Finish(lines);
}

// ---- The font in use ----

CFontZN* GR_Text_DefaultFont() {
    TextState& st = State();
    // Created on first need and kept, so the pointer stays good until GR_Text_Free.
    if (!st.defaultFont) st.defaultFont.reset(Text_MakeDefaultFont(g_NewFormatGame));
    return st.defaultFont.get();
}

CFontZN* GR_Text_SelectFont() {
    TextState& st = State();
    // Checked at each selection because the chosen font may have been deleted since. The stored
    // index is kept, so the font is used again if that index becomes valid.
    st.inUse = Font_Exists(st.font) ? Font_Get(st.font) : GR_Text_DefaultFont();
    return st.inUse;
}

void GR_Text_SetFont(int32_t font) {
    TextState& st = State();
    if (Font_Exists(font)) {
        st.font = font;
    } else {
        GR_Text_DefaultFont();
        st.font = -1;
    }
}
int32_t GR_Text_GetFont() {
    return State().font;
}
void GR_Text_SetHAlign(int32_t align) {
    // Values other than 1 and 2 fall back to 0, so the drawing code has just three cases to
    // handle.
    State().halign = align == 1 || align == 2 ? align : 0;
}
int32_t GR_Text_GetHAlign() {
    return State().halign;
}
void GR_Text_SetVAlign(int32_t align) {
    State().valign = align == 1 || align == 2 ? align : 0;
}
int32_t GR_Text_GetVAlign() {
    return State().valign;
}

void GR_Text_Reset() {
    TextState& st = State();
    st.font = -1;
    st.halign = st.valign = 0;
    GR_Draw_SetColour(0);
    GR_Draw_SetAlpha(1.0f);
}

void GR_Text_Free() {
    TextState& st = State();
    st.defaultFont.reset();
    // It may point at the default font destroyed just above.
    st.inUse = nullptr;
    GR_Text_Reset();
}

// ---- Drawing and measuring ----

namespace {

// The overlay's "Text" section around the plain and transformed draws.
class TextSection {
public:
    // Pushes the marker and lets the destructor pop it, which also covers the early returns in the
    // draw functions. Comparing the depth before and after tells whether the push took effect;
    // popping without that test would close someone else's section.
    TextSection() : m_depth(g_DebugOverlay.depth) {
        DebugOverlay_PushMarker(0xFFFF00u, "Text");
        m_pushed = g_DebugOverlay.depth > m_depth;  // no room left: nothing to close
    }
    ~TextSection() {
        if (m_pushed) DebugOverlay_PopMarker();
    }

private:
    int32_t m_depth;
    bool m_pushed = false;
};

// The line's shift by the horizontal alignment (its width is measured only when it counts).
int32_t HShift(const CFontZN* font, const int32_t* line) {
    const int32_t a = State().halign;
    if (a != 1 && a != 2) return 0;
    const int32_t width = font->TextWidth(line, 0);
    // Centring halves in whole pixels: a width of 7 shifts by -3.
    return a == 1 ? -(width / 2) : -width;
}

}  // namespace

void GR_Text_Draw(float x, float y, const char* text, int32_t sep, int32_t width) {
    TextSection section;
    CFontZN* font = GR_Text_SelectFont();
    if (!font) return;
    TextLineList lines;
    GR_Text_BreakLines(text, width, lines);
    const int32_t h = font->TextHeight(nullptr);
    // Zero also selects the line height here, whereas LayOutLines replaces only negative steps and
    // lets 0 stack the lines on top of each other.
    if (sep <= 0) sep = h;
    const int32_t n = lines.Count();
    // The block is one line height plus n - 1 steps. With height 20, step 20 and three lines,
    // middle moves y up by 30 and bottom by 60.
    if (State().valign == 1)
        y = y - static_cast<float>(h / 2) - static_cast<float>(sep * (n - 1) / 2);
    else if (State().valign == 2)
        y = y - static_cast<float>(h) - static_cast<float>(sep * (n - 1));
    const uint32_t colour = ColourWord();
    const float alpha = GR_Draw_GetAlpha();
    for (TextLine& l : lines.nodes) {
        // An empty line draws nothing but still moves y on by one step.
        if (l.text[0]) font->Draw(x + static_cast<float>(HShift(font, l.text)), y, l.text, colour, alpha);
        y += static_cast<float>(sep);
    }
}

namespace {

// The current font with the text broken into its lines at `width`, and the line step: `sep`, or
// the font's line height when it is below 0. Null (nothing laid out) without a font.
CFontZN* LayOutLines(const char* text, int32_t width, int32_t* sep, TextLineList* lines) {
    CFontZN* font = GR_Text_SelectFont();
    if (!font) return nullptr;
    GR_Text_BreakLines(text, width, *lines);
    if (*sep < 0) *sep = font->TextHeight(nullptr);
    return font;
}

}  // namespace

void GR_Text_DrawColour(float x, float y, const char* text, int32_t sep, int32_t width, uint32_t c1, uint32_t c2,
                        uint32_t c3, uint32_t c4, float alpha) {
    TextLineList lines;
    CFontZN* font = LayOutLines(text, width, &sep, &lines);
    if (!font) return;
    const int32_t n = lines.Count();
    // The block is taken as n full steps here, not as a line height plus n - 1 steps as in
    // GR_Text_Draw; the two agree when the step equals the line height.
    if (State().valign == 1)
        y -= static_cast<float>(sep * n / 2);
    else if (State().valign == 2)
        y -= static_cast<float>(sep * n);
    for (TextLine& l : lines.nodes) {
        if (l.text[0])
            font->DrawColour(x + static_cast<float>(HShift(font, l.text)), y, l.text, c1, c2, c3, c4, alpha);
        y += static_cast<float>(sep);
    }
}

namespace {

// Shared by the plain and coloured transformed draws; a null colours pointer selects the current
// draw colour and alpha, and the alpha argument is then unused.
void DrawTransformedLines(float x, float y, const char* text, int32_t sep, int32_t width, float xs, float ys,
                          float angle, const uint32_t* colours, float alpha) {
    TextLineList lines;
    CFontZN* font = LayOutLines(text, width, &sep, &lines);
    if (!font) return;
    const int32_t n = lines.Count();
    const float a = angle * 3.1415927f / 180.0f;
    const float sa = std::sin(a), ca = std::cos(a);
    // The step from one line to the next, turned with the text. At angle 0 it points straight
    // down; at 90 degrees sa is 1 and ca about 0, so the lines advance to the right.
    const float ax = sa * ys * static_cast<float>(sep), ay = ca * ys * static_cast<float>(sep);
    // The block moves back along the turned line step, not straight up, so the alignment holds at
    // every angle.
    if (State().valign == 1) {
        x -= static_cast<float>(n) * ax / 2.0f;
        y -= static_cast<float>(n) * ay / 2.0f;
    } else if (State().valign == 2) {
        x -= static_cast<float>(n) * ax;
        y -= static_cast<float>(n) * ay;
    }
    const uint32_t colour = ColourWord();
    const float plainAlpha = GR_Draw_GetAlpha();
    for (TextLine& l : lines.nodes) {
        if (l.text[0]) {
            const float W = static_cast<float>(font->TextWidth(l.text, 0));
            const int32_t align = State().halign;
            const float d = align == 1 ? -W * xs / 2.0f : align == 2 ? -W * xs : 0.0f;
            // The horizontal shift follows the rotated baseline; y is subtracted because it grows
            // downwards while positive angles turn the text upwards.
            const float lx = x + d * ca, ly = y - d * sa;
            if (colours)
                font->DrawTransformedColour(lx, ly, l.text, xs * font->scaleX, ys * font->scaleY, angle, colours[0],
                                            colours[1], colours[2], colours[3], alpha);
            else
                font->DrawTransformed(lx, ly, l.text, xs * font->scaleX, ys * font->scaleY, angle, colour, plainAlpha);
        }
        x += ax;
        y += ay;
    }
}

}  // namespace

void GR_Text_DrawTransformed(float x, float y, const char* text, int32_t sep, int32_t width, float xs, float ys,
                             float angle) {
    TextSection section;
    DrawTransformedLines(x, y, text, sep, width, xs, ys, angle, nullptr, 1.0f);
}

void GR_Text_DrawTransformedColour(float x, float y, const char* text, int32_t sep, int32_t width, float xs,
                                   float ys, float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                                   float alpha) {
    const uint32_t colours[4] = {c1, c2, c3, c4};
    DrawTransformedLines(x, y, text, sep, width, xs, ys, angle, colours, alpha);
}

// The unnamed separation argument has no effect on the width; the text is broken at the given
// width and the widest line counts.
int32_t GR_Text_Width(const char* text, int32_t, int32_t width) {
    CFontZN* font = GR_Text_SelectFont();
    if (!font) return 0;
    TextLineList lines;
    GR_Text_BreakLines(text, width, lines);
    int32_t widest = 0;
    for (TextLine& l : lines.nodes) widest = std::max(widest, font->TextWidth(l.text, 0));
    return widest;
}

int32_t GR_Text_Height(const char* text, int32_t sep, int32_t width) {
    TextLineList lines;
    CFontZN* font = LayOutLines(text, width, &sep, &lines);
    if (!font) return 0;
    const int32_t n = lines.Count();
    // Null or empty text has no lines and so no height, not the height of one blank line.
    if (n == 0) return 0;
    // A script's separation can be any number: the height saturates instead of overflowing.
    const int64_t total = int64_t{font->TextHeight(nullptr)} + int64_t{sep} * (n - 1);
    return static_cast<int32_t>(std::min<int64_t>(total, INT32_MAX));
}

// ---- Paragraph layout (text tracks) ----

namespace {

// The float width of n code points: scaled shifts with the character spacing between them.
float RunWidth(const CFontZN* font, const int32_t* text, int32_t n, float cs) {
    float w = 0.0f;
    for (int32_t i = 0; i < n && text[i]; ++i) {
        w += static_cast<float>(font->GlyphShift(text[i])) * font->scaleX;
        if (i + 1 < n && text[i + 1]) w += cs;
    }
    return w;
}

int32_t CountWords(const int32_t* text) {
    int32_t words = 0;
    for (const int32_t* p = text; *p; ++p)
        if (*p != 32 && (p == text || p[-1] == 32)) ++words;
    return words;
}

}  // namespace

// Works in two stages: first the text is cut into lines, each given its y and width as it is
// added, then the finished lines are shifted to match the alignment, once the total height and
// greatest width are known.
void GR_Text_LayoutParagraphs(const char* text, TextLineList& lines, float bw, float bh, int32_t alignment,
                              bool wrap, float cs, float ls, float ps, float* widestOut, float* totalOut) {
    TextLines_Clear(lines);
    CFontZN* font = GR_Text_SelectFont();
    // On this return the list is empty and widestOut and totalOut are not written, so the caller
    // must have set them.
    if (!text || !font) return;
    lines.buffer = Font_DecodeUTF8(text);
    std::vector<int32_t>& b = lines.buffer;
    const int32_t n = static_cast<int32_t>(b.size()) - 1;

    // Paragraphs: every run of CR and LF is one break.
    std::vector<int32_t> starts{0};
    // Each break character becomes 0, so every paragraph ends in a terminator that the scans below
    // can rely on. "a", three LFs and "b" give the starts 0 and 4; breaks at the very end add no
    // paragraph.
    for (int32_t i = 0; i < n;) {
        if (IsBreak(b[i])) {
            while (i < n && IsBreak(b[i])) b[i++] = 0;
            if (i < n) starts.push_back(i);
        } else {
            ++i;
        }
    }
    const float lh = static_cast<float>(font->lineHeight);
    const float space = static_cast<float>(font->GlyphShift(32)) + cs;
    float y = 0.0f, widest = 0.0f;
    // Adds a line at the current y and moves y on by one line step. The text field holds an offset
    // until Finish runs.
    auto emit = [&](int32_t start, float width, int32_t words) {
        TextLine l;
        l.text = reinterpret_cast<int32_t*>(static_cast<intptr_t>(start));
        l.y = y;
        l.width = width;
        l.words = words;
        lines.nodes.push_back(l);
        widest = std::max(widest, width);
        y += lh + ls;
    };
    auto markLast = [&] {
        lines.nodes.back().lastOfParagraph = true;
        y += ps;
    };
    for (size_t pi = 0; pi < starts.size(); ++pi) {
        int32_t i = starts[pi];
        if (!wrap) {
            // Without wrapping a paragraph is one line as it stands, with its spaces kept. The
            // paragraph spacing is not added here but once, after the loop.
            const int32_t len = UTF32_Length(&b[static_cast<size_t>(i)]);
            emit(i, RunWidth(font, &b[static_cast<size_t>(i)], len, cs), CountWords(&b[static_cast<size_t>(i)]));
            continue;
        }
        while (b[static_cast<size_t>(i)] == 32) ++i;
        if (b[static_cast<size_t>(i)] == 0) {
            // A paragraph with nothing but spaces takes up height but gets no node.
            y += lh + ls + ps;
            continue;
        }
        // The line being filled starts at lineStart and holds k words of width t; lastEnd is the
        // offset just past its last word.
        int32_t lineStart = i, lastEnd = i, k = 0;
        float t = 0.0f;
        while (b[static_cast<size_t>(i)] != 0) {
            const int32_t wordStart = i;
            while (b[static_cast<size_t>(i)] != 0 && b[static_cast<size_t>(i)] != 32) ++i;
            const float ww = RunWidth(font, &b[static_cast<size_t>(wordStart)], i - wordStart, cs);
            if (t + ww > bw) {
                // The word is wider than the box even on a line of its own, so it is emitted whole
                // and sticks out.
                if (k == 0) {
                    // Must be read before the 0 is written, since that overwrites the space
                    // showing that more text follows.
                    const bool more = b[static_cast<size_t>(i)] != 0;
                    b[static_cast<size_t>(i)] = 0;
                    emit(wordStart, ww, 1);
                    t = 0.0f;
                    if (more) ++i;
                    lineStart = i;
                    lastEnd = i;
                    while (b[static_cast<size_t>(i)] == 32) ++i;
                    lineStart = i;
                    continue;
                }
                // Ends the line right after its last fitting word; the word that did not fit opens
                // the next line with its own width.
                b[static_cast<size_t>(lastEnd)] = 0;
                emit(lineStart, t, k);
                lineStart = wordStart;
                t = ww;
                k = 1;
            } else {
                if (k > 0) t += space;
                t += ww;
                ++k;
            }
            lastEnd = i;
            // Several spaces after a word count as one: the rest of the paragraph moves left.
            if (b[static_cast<size_t>(i)] == 32) {
                int32_t j = i + 1;
                while (b[static_cast<size_t>(j)] == 32) ++j;
                if (j > i + 1) {
                    int32_t end = j;
                    while (b[static_cast<size_t>(end)] != 0) ++end;
                    // The terminator moves along with the text. The shift stays within this
                    // paragraph, so the offsets in starts remain valid for the later ones.
                    std::copy(b.begin() + j, b.begin() + end + 1, b.begin() + i + 1);
                }
                ++i;
            }
        }
        if (k > 0) {
            int32_t end = lastEnd;
            b[static_cast<size_t>(end)] = 0;
            const int32_t len = UTF32_Length(&b[static_cast<size_t>(lineStart)]);
            emit(lineStart, RunWidth(font, &b[static_cast<size_t>(lineStart)], len, cs), k);
            // k is 0 when the paragraph ended with an over-wide word, whose line is already in the
            // list and is the one to mark.
            markLast();
        } else if (!lines.nodes.empty()) {
            markLast();
        }
    }
    // Only the very last line is marked when not wrapping, which adds the one paragraph spacing
    // that the total below takes off again.
    if (!wrap && !lines.nodes.empty()) markLast();
    // Removes the spacing after the last line. With line height 20, ls 4 and ps 10, two one-line
    // paragraphs bring y to 68 and the total to 54, which is 20 + 4 + 10 + 20.
    const float total = y - ls - ps;
    Finish(lines);

    if (wrap) {
        // The low byte of alignment is horizontal and the bits above it vertical: 0x0102 means
        // middle and right.
        const int32_t v = alignment >> 8;
        float m = bh - total;
        if (v == 1) m /= 2.0f;
        // The difference is negative when the text is taller than the box, and middle or bottom
        // alignment then moves the first lines above its top.
        if ((v == 1 || v == 2) && m != 0.0f)
            for (TextLine& l : lines.nodes) l.y += m;
    }
    const int32_t h = alignment & 0xFF;
    // Without wrapping there is no box width to go by, so lines are aligned against the widest
    // one.
    const float r = wrap ? bw : widest;
    for (TextLine& l : lines.nodes) {
        // Justified text spreads this free space over the gaps between words: 30 left with 4 words
        // adds 10 to each. The last line of a paragraph stays as it is, and the test for more than
        // one word also avoids a division by zero.
        const float g = r - l.width;
        if (h == 1)
            l.x = g / 2.0f;
        else if (h == 2)
            l.x = g;
        else if (h == 3 && !l.lastOfParagraph && l.words > 1)
            l.wordGap = g / static_cast<float>(l.words - 1);
    }
    if (widestOut) *widestOut = widest;
    if (totalOut) *totalOut = total;
}

void GR_Text_DrawLaidOut(float x, float y, TextLineList& lines, float cs) {
    // Uses the font selected now, so it must be the one the lines were laid out with, or their
    // widths and positions no longer match the glyphs. The same goes for cs.
    CFontZN* font = GR_Text_SelectFont();
    if (!font) return;
    const uint32_t colour = ColourWord();
    const float alpha = GR_Draw_GetAlpha();
    for (TextLine& l : lines.nodes)
        if (l.text && l.text[0]) font->DrawSpaced(x + l.x, y + l.y, l.text, colour, alpha, cs, l.wordGap);
}
