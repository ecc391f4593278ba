/*
 * Times named spans of a frame and draws the results over it. Markers fill one global array, with
 * a stack of the open ones; the first push after a draw starts a new frame, and DebugOverlay_Draw
 * ends it, derives the frame rate, takes a pending click and draws what the flag bits ask for.
 * That drawing runs between DebugOverlay_SetupState and DebugOverlay_RestoreState, which swap
 * window-pixel matrices in and out. Text and rectangles all end as quads handed to the batcher,
 * and the public drawing calls also report to an optional recorder.
 */
#include "render/debug_overlay.h"

#include <cstdarg>
#include <cstdlib>
#include <cstdio>
#include <cstring>

#include "platform/gl/gpu_device.h"
#include "render/audio_debug_overlay.h"
#include "render/batcher.h"
#include "render/graphics.h"
#include "render/gpu_utils.h"
#include "render/matrix.h"
#include "render/render_state.h"
#include "render/targets.h"
#include "render/texture_load.h"
#include "render/texture.h"
#include "render/texture_page.h"
#include "render/vertex_format.h"
#include "runtime/timing.h"

// Four bytes for each of the 105 characters 32 to 136: x and y in the font image, then width and
// height.
extern const uint8_t kDefaultFontCells[420];
extern const int32_t kDefaultFontPngSize;
extern const uint8_t kDefaultFontPng[];

DebugOverlayState g_DebugOverlay;
DebugOverlayPanels g_DebugOverlayPanels;

namespace {

constexpr double kSpan = 66666.664;  // a fifteenth of a second over the drawing width
constexpr int32_t kFirstGlyph = 32, kLastGlyph = 136;
constexpr int32_t kFormatLimit = 2048;

DebugOverlayRecorder s_recorder = nullptr;

// There is room for one level only: a second DebugOverlay_SetupState before the matching restore
// would overwrite the caller's values with the overlay's own.
struct SavedState {
    float view[16], projection[16];
    uint32_t ztest = 0, cull = 0, lighting = 0, fog = 0;
    int32_t viewport[4] = {};
};
SavedState s_saved;

// The caller must have checked that c lies in 32 to 136, as nothing is checked here. 'A' (65) is
// entry 33, at byte 132.
const uint8_t* Glyph(uint8_t c) { return kDefaultFontCells + 4 * (c - kFirstGlyph); }

void Record(DebugOverlayCall::Kind kind, float x, float y, float w, float h, uint32_t colour, uint32_t outline,
            const char* text) {
    // Drawing calls record before they look for a device, so a recorder sees them even when
    // nothing can be drawn.
    if (!s_recorder) return;
    DebugOverlayCall call;
    call.kind = kind;
    call.x = x, call.y = y, call.width = w, call.height = h;
    call.colour = colour, call.outline = outline;
    if (text) call.text = text;
    s_recorder(call);
}

// One quad of the overlay in window pixels; nothing without a device.
void Quad(Graphics::Texture* texture, float x1, float y1, float x2, float y2, float u0, float v0, float u1, float v1,
          uint32_t colour, float depth) {
    if (!Graphics_Device() || !texture) return;
    // Each vertex takes 24 bytes: texture coordinates at 0, colour at 8, position at 12. The
    // copies below must match the layout that VERTEX_TEX_COLOUR_POS names.
    auto* v = static_cast<uint8_t*>(Graphics::AllocVerts(PR_TRIANGLELIST, texture, VERTEX_TEX_COLOUR_POS, 6));
    const float xs[4] = {x1, x2, x2, x1}, ys[4] = {y1, y1, y2, y2};
    const float us[4] = {u0, u1, u1, u0}, vs[4] = {v0, v0, v1, v1};
    // The corners run from the top left through top right and bottom right to bottom left; two
    // triangles share the diagonal 0-2.
    const int corner[6] = {0, 1, 2, 2, 3, 0};
    for (int i = 0; i < 6; ++i) {
        const int k = corner[i];
        const float uv[2] = {us[k], vs[k]};
        const float xyz[3] = {xs[k], ys[k], depth};
        std::memcpy(v + i * 24, uv, 8);
        std::memcpy(v + i * 24 + 8, &colour, 4);
        std::memcpy(v + i * 24 + 12, xyz, 12);
    }
}

Graphics::Texture* FontTexture() {
    return g_DebugOverlay.fontTexture >= 0 ? GR_Texture_GetTexture(g_DebugOverlay.fontTexture) : nullptr;
}

void WindowSize(int32_t* w, int32_t* h) {
    *w = *h = 0;
    if (GpuDevice* device = Graphics_Device()) device->DrawableSize(w, h);
}

// The glyph quads and the advance of one text, unrecorded.
int32_t DrawGlyphs(float x, float y, float xScale, float yScale, uint32_t colour, const char* text, int32_t maxBytes) {
    // The start is truncated to a whole pixel, while the returned advance is measured from the x
    // that was passed in.
    const float x0 = static_cast<float>(static_cast<int32_t>(x));
    float px = x0;
    const float py = static_cast<float>(static_cast<int32_t>(y));
    Graphics::Texture* font = FontTexture();
    for (int32_t i = 0; text && text[i] && i < maxBytes; ++i) {
        const auto c = static_cast<uint8_t>(text[i]);
        if (c == '\t') {
            const int32_t ix = static_cast<int32_t>(px);
            // Tab stops are counted from the window's left edge, not from the start of the text.
            // From 70 the pen goes to 128; at exactly 64 it stays, so a second tab in a row adds
            // nothing.
            if (ix % 64 != 0 || px != static_cast<float>(ix)) px = static_cast<float>((ix / 64 + 1) * 64);
            continue;
        }
        // Bytes without a glyph neither draw nor advance. That includes the newline, so text stays
        // on one line.
        if (c < kFirstGlyph || c > kLastGlyph) continue;
        const uint8_t* g = Glyph(c);
        const float w = g[2] * xScale, h = g[3] * yScale;
        // A blank only advances. The divisors are the font image's size, 256 x 128, and turn cell
        // pixels into texture coordinates.
        if (c != ' ')
            Quad(font, px, py, px + w, py + h, g[0] / 256.0f, g[1] / 128.0f, (g[0] + g[2]) / 256.0f,
                 (g[1] + g[3]) / 128.0f, colour, 0.7f);
        px += w;
    }
    return static_cast<int32_t>(px - x);
}

std::string Format(const char* format, va_list args) {
    char buffer[kFormatLimit];
    // Longer output is cut to 2047 bytes plus the terminator, and a null format gives an empty
    // text.
    std::vsnprintf(buffer, sizeof buffer, format ? format : "", args);
    return buffer;
}

// The clear-time line sits just below the timing bars and their ticks (y 8 to 20).
constexpr float kClearLineY = 22.0f;

// The width stands for four sixtieths of a second and the ticks stand a quarter apart, so at 1280
// pixels a marker ending 16,667 microseconds into the frame reaches the tick at 320. Bars are
// drawn in the order their markers were opened, so nested ones paint over those that contain them;
// longer spans run off the right edge.
void DrawTimingBars(int32_t width) {
    const DebugOverlayState& o = g_DebugOverlay;
    Graphics::Texture* white = Graphics::WhiteTexture();
    for (int32_t i = 0; i < o.used; ++i) {
        const DebugMarker& m = o.markers[i];
        const float x1 = static_cast<float>((m.start - o.frameStart) / kSpan * width);
        const float x2 = static_cast<float>((m.end - o.frameStart) / kSpan * width);
        Quad(white, x1, 10.0f, x2, 20.0f, 0, 0, 1, 1, m.colour, 0.5f);
    }
    const int32_t quarter = width / 4;
    for (int32_t k = 0; k <= 4; ++k) {
        const float x = static_cast<float>(k * quarter);
        Quad(white, x, 8.0f, x + 1.0f, 20.0f, 0, 0, 1, 1, 0xFFFFFFFFu, 0.4f);
    }
}

// The banner opens after the four corners clockwise from the top left and back through the
// centre; its buttons after a zig-zag down the left and right edges.
constexpr DebugTap kBannerTaps[7] = {{0, 0, 1}, {9, 0, 1}, {9, 9, 1}, {0, 9, 1}, {0, 0, 1}, {5, 5, 2}, {0, 0, 1}};
constexpr DebugTap kButtonTaps[8] = {{0, 0, 1}, {9, 0, 1}, {0, 3, 1}, {9, 3, 1},
                                     {0, 6, 1}, {9, 6, 1}, {0, 9, 1}, {9, 9, 1}};
// Progress through each sequence, kept from one click to the next. The two are separate because
// the button sequence is fed only while the banner is open.
int32_t s_bannerTap = 0, s_buttonTap = 0;

}  // namespace

bool DebugOverlay_TapSequence(int32_t* position, const DebugTap* table, int32_t length, int32_t x, int32_t y,
                              int32_t width, int32_t height) {
    if (width <= 0 || height <= 0 || length <= 0) return false;
    // The products are 64-bit so that a large coordinate times 10 cannot overflow. In a width of
    // 640, x = 600 falls in column 9.
    const int64_t column = 10 * static_cast<int64_t>(x) / width, row = 10 * static_cast<int64_t>(y) / height;
    // A tap off the grid leaves the progress as it was, whereas a tap in a wrong cell below sets
    // it back to the start.
    if (column < 0 || column > 9 || row < 0 || row > 9) return false;
    if (*position < 0 || *position >= length) *position = 0;
    const DebugTap& entry = table[*position];
    // The tolerance applies to each axis on its own: column 9 with tolerance 1 also accepts 8. A
    // tap that fails here is not tried again as the sequence's first.
    if (std::llabs(column - entry.column) <= entry.tolerance && std::llabs(row - entry.row) <= entry.tolerance) {
        if (++*position < length) return false;
        *position = 0;
        return true;
    }
    *position = 0;
    return false;
}

// With the banner closed a click can only advance the banner's sequence. Once it is open, the
// click is tested against CLOSE, and then either feeds the button sequence or toggles a button.
// The pixel boxes must follow the text positions in DebugOverlay_Draw.
void DebugOverlay_Click(int32_t x, int32_t y, int32_t width, int32_t height) {
    uint32_t& flags = g_DebugOverlay.flags;
    if (!(flags & DEBUG_OVERLAY_BANNER)) {
        if (DebugOverlay_TapSequence(&s_bannerTap, kBannerTaps, 7, x, y, width, height)) flags |= DEBUG_OVERLAY_BANNER;
        return;
    }
    // At a width of 1280 this is x 1201 to 1263. The timing and audio bits are left alone, so
    // those panels stay up after the banner closes.
    if (width - 80 < x && x < width - 16 && 81 <= y && y <= 95) flags &= ~(DEBUG_OVERLAY_BANNER | DEBUG_OVERLAY_BUTTONS);
    if (!(flags & DEBUG_OVERLAY_BUTTONS)) {
        if (DebugOverlay_TapSequence(&s_buttonTap, kButtonTaps, 8, x, y, width, height)) flags |= DEBUG_OVERLAY_BUTTONS;
    } else if (11 <= x && x <= 73) {
        if (11 <= y && y <= 25) flags ^= DEBUG_OVERLAY_TIMING;
        if (31 <= y && y <= 45) flags ^= DEBUG_OVERLAY_AUDIO;
    }
}

void DebugOverlay_SetRecorder(DebugOverlayRecorder recorder) { s_recorder = recorder; }

void DebugOverlay_Init() {
    DebugOverlayState& o = g_DebugOverlay;
    // An existing font page is kept if its texture can still be found. The recorded markers and
    // their count are not touched, so DebugOverlay_Draw can call this late and still have bars to
    // draw.
    if (Graphics_Device() && (o.fontTexture < 0 || !GR_Texture_GetTexture(o.fontTexture)))
        o.fontTexture = GR_Texture_AddFromBlob(kDefaultFontPng, kDefaultFontPngSize);
    o.depth = 0;
    o.begun = false;
}

int32_t DebugOverlay_LineHeight() { return Glyph(' ')[3] + 2; }

// Measures at scale 1. Tabs count as nothing here, although DrawGlyphs moves the pen for them.
int32_t DebugOverlay_TextWidth(const char* text, int32_t maxBytes) {
    int32_t width = 0;
    for (int32_t i = 0; text && text[i] && i < maxBytes; ++i) {
        const auto c = static_cast<uint8_t>(text[i]);
        if (c >= kFirstGlyph && c <= kLastGlyph) width += Glyph(c)[2];
    }
    return width;
}

int32_t DebugOverlay_DrawText(float x, float y, float xScale, float yScale, uint32_t colour, const char* text,
                              int32_t maxBytes) {
    // The recorder gets the whole text; maxBytes limits only what is drawn.
    Record(DebugOverlayCall::TEXT, x, y, 0, 0, colour, 0, text);
    return DrawGlyphs(x, y, xScale, yScale, colour, text, maxBytes);
}

int32_t DebugOverlay_DrawTextPlain(float x, float y, uint32_t colour, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const std::string text = Format(format, args);
    va_end(args);
    return DebugOverlay_DrawText(x, y, 1.0f, 1.0f, colour, text.c_str(), kFormatLimit);
}

int32_t DebugOverlay_DrawTextCentred(float y, int32_t width, uint32_t colour, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const std::string text = Format(format, args);
    va_end(args);
    // The added 1 rounds an odd remainder up: a text 95 wide in 100 starts at 3. A text wider than
    // the area gets a negative x and overhangs both sides.
    const int32_t x = (width + 1 - DebugOverlay_TextWidth(text.c_str(), kFormatLimit)) / 2;
    return DebugOverlay_DrawText(static_cast<float>(x), y, 1.0f, 1.0f, colour, text.c_str(), kFormatLimit);
}

int32_t DebugOverlay_DrawTextOutlined(float x, float y, uint32_t outline, uint32_t colour, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const std::string text = Format(format, args);
    va_end(args);
    Record(DebugOverlayCall::OUTLINED_TEXT, x, y, 0, 0, colour, outline, text.c_str());
    const float offsets[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    // These passes go straight to DrawGlyphs so that the text is recorded once, not five times.
    // The coloured pass must come last to lie on top of the outline.
    for (const auto& d : offsets) DrawGlyphs(x + d[0], y + d[1], 1.0f, 1.0f, outline, text.c_str(), kFormatLimit);
    return DrawGlyphs(x, y, 1.0f, 1.0f, colour, text.c_str(), kFormatLimit) + 2;
}

void DebugOverlay_DrawRect(float x, float y, float width, float height, uint32_t colour) {
    Record(DebugOverlayCall::RECT, x, y, width, height, colour, 0, nullptr);
    Quad(Graphics::WhiteTexture(), x, y, x + width, y + height, 0, 0, 1, 1, colour, 0.0f);
}

void DebugOverlay_SetupState() {
    if (!Graphics_Device()) return;
    // Quads still waiting in the batch belong to the caller's matrices and states, so they go out
    // before anything changes.
    Graphics::FlushBatch();
    RenderStateManager& rs = g_RenderStateManager;
    rs.PushState();
    s_saved.ztest = rs.GetRenderState(RS_ZTESTENABLE);
    s_saved.cull = rs.GetRenderState(RS_CULLMODE);
    s_saved.lighting = rs.GetRenderState(RS_LIGHTING);
    s_saved.fog = rs.GetRenderState(RS_FOGENABLE);
    Graphics::GetMatrix(MATRIX_VIEW, s_saved.view);
    Graphics::GetMatrix(MATRIX_PROJECTION, s_saved.projection);
    GR_D3D_GetViewPort(&s_saved.viewport[0], &s_saved.viewport[1], &s_saved.viewport[2], &s_saved.viewport[3]);
    int32_t w = 0, h = 0;
    WindowSize(&w, &h);
    // y grows downwards and window pixel (0, 0) is the top-left corner.
    float projection[16], view[16];
    Matrix_BuildOrtho(projection, static_cast<float>(w), -static_cast<float>(h), 1.0f, 32000.0f);
    Matrix_Identity(view);
    // Shifts the origin from the centre of the projection to the top left corner, about -640 and
    // -360 for a 1280 x 720 window. The tests keep an empty window from causing a division by
    // zero.
    view[12] = -(w / 2.0f) - 1.0f / static_cast<float>(w > 0 ? w : 1);
    view[13] = -(h / 2.0f) + 1.0f / static_cast<float>(h > 0 ? h : 1);
    // Puts the overlay's depths, 0 to 0.7, about halfway into the projection's range of 1 to
    // 32000.
    view[14] = 16000.0f;
    Graphics::SetMatrix(MATRIX_PROJECTION, projection);
    Graphics::SetMatrix(MATRIX_VIEW, view);
    GR_D3D_SetViewPort(0, 0, w, h);
    rs.SetRenderState(RS_CULLMODE, 0);
    // With the depth test off, what is drawn later covers what came before, whatever depth the
    // quads carry.
    rs.SetRenderState(RS_ZTESTENABLE, 0);
    rs.SetRenderState(RS_LIGHTING, 0);
    rs.SetRenderState(RS_FOGENABLE, 0);
    rs.SetRenderState(RS_ALPHABLENDENABLE, 1);
}

void DebugOverlay_RestoreState() {
    if (!Graphics_Device()) return;
    // The overlay's own quads must go out while its matrices and states are still set.
    Graphics::FlushBatch();
    RenderStateManager& rs = g_RenderStateManager;
    rs.SetRenderState(RS_ZTESTENABLE, s_saved.ztest);
    rs.SetRenderState(RS_CULLMODE, s_saved.cull);
    rs.SetRenderState(RS_LIGHTING, s_saved.lighting);
    rs.SetRenderState(RS_FOGENABLE, s_saved.fog);
    rs.SetRenderState(RS_ALPHABLENDENABLE, 1);
    Graphics::SetMatrix(MATRIX_VIEW, s_saved.view);
    Graphics::SetMatrix(MATRIX_PROJECTION, s_saved.projection);
    GR_D3D_SetViewPort(s_saved.viewport[0], s_saved.viewport[1], s_saved.viewport[2], s_saved.viewport[3]);
    // Balances the PushState in DebugOverlay_SetupState, so the two functions must be called in
    // pairs.
    rs.PopState(true);
}

void DebugOverlay_BeginFrame() {
    DebugOverlayState& o = g_DebugOverlay;
    // Must be set before the push at the end, because DebugOverlay_PushMarker calls this function
    // whenever begun is false and the two would recurse.
    o.begun = true;
    o.depth = 0;
    o.frameStart = Timer_GetMicros();
    // Emptying the array here puts the "Total" marker in slot 0, where DebugOverlay_Draw reads it.
    o.used = 0;
    o.bindsAtStart = Graphics::TextureBindCount();
    o.batchesAtStart = VertexBuilder_Stats().draws;
    o.clearAtStart = g_DebugOverlayPanels.clearTimeTotal;
    DebugOverlay_PushMarker(0xFF000080u, "Total");
}

void DebugOverlay_PushMarker(uint32_t colour, const char* name) {
    DebugOverlayState& o = g_DebugOverlay;
    if (!o.begun) DebugOverlay_BeginFrame();
    // A full array drops the marker. The check also bounds the stack, since depth never exceeds
    // used.
    if (o.used >= DEBUG_OVERLAY_MARKERS) return;
    DebugMarker& m = o.markers[o.used];
    m.start = Timer_GetMicros();
    // A marker that is never popped keeps zero length.
    m.end = m.start;
    m.colour = colour;
    // Only the pointer is kept, so the name must outlive the frame; a string literal does.
    m.name = name ? name : "";
    o.stack[o.depth++] = o.used++;
}

void DebugOverlay_PopMarker() {
    DebugOverlayState& o = g_DebugOverlay;
    // Pops without an open marker are ignored, such as that of a scope that ends after
    // DebugOverlay_Draw has emptied the stack.
    if (o.depth <= 0) return;
    o.markers[o.stack[--o.depth]].end = Timer_GetMicros();
}

void DebugOverlay_Draw() {
    DebugOverlayState& o = g_DebugOverlay;
    if (!o.begun) DebugOverlay_BeginFrame();
    if (o.depth > 0) {
        // Closes the innermost open marker only, which is "Total" once the others have been
        // popped.
        o.markers[o.stack[o.depth - 1]].end = Timer_GetMicros();
        o.depth = 0;
    }
    // The fps line shows the rate of the frame before this one.
    o.previousFpsReal = o.fpsReal;
    const DebugMarker& total = o.markers[0];
    const int64_t span = total.end - total.start;
    // A span of 16,667 microseconds gives 59.99, which the fps line would cut to 59. A span of
    // zero counts as 1 to avoid dividing by zero.
    o.fpsReal = 1000000.0 / static_cast<double>(span > 0 ? span : 1);
    ++o.drawnFrames;
    // The click is handled before the flags are read below, so a toggled panel changes in this
    // same frame.
    if (g_DebugOverlayPanels.clickPending) {
        g_DebugOverlayPanels.clickPending = false;
        int32_t w = 0, h = 0;
        WindowSize(&w, &h);
        DebugOverlay_Click(g_DebugOverlayPanels.clickX, g_DebugOverlayPanels.clickY, w, h);
    }
    const uint32_t flags = o.flags;
    const bool panels =
        (flags & (DEBUG_OVERLAY_BANNER | DEBUG_OVERLAY_AUDIO | DEBUG_OVERLAY_SYNC_GROUP | DEBUG_OVERLAY_TEXTURE_GROUPS)) != 0;
    if ((flags & DEBUG_OVERLAY_TIMING) || panels) {
        // Both counts are taken before the overlay draws, which keeps its own binds and batches
        // out of the figures.
        const int32_t binds = Graphics::TextureBindCount() - o.bindsAtStart;
        const int32_t batches = VertexBuilder_Stats().draws - o.batchesAtStart;
        // The font is made on first need, and again after GR_D3D_InitGraphics has set its page to
        // -1.
        if (Graphics_Device() && !FontTexture()) DebugOverlay_Init();
        DebugOverlay_SetupState();
        int32_t w = 0, h = 0;
        WindowSize(&w, &h);
        if (flags & DEBUG_OVERLAY_TIMING) {
            DrawTimingBars(w);
            DebugOverlay_DrawTextOutlined(0, 0, 0xFF000000u, 0xFFFFFFFFu, "%dfps\t\t(%d)(%d)",
                                          static_cast<int32_t>(o.previousFpsReal), binds, batches);
            if (g_DebugOverlayPanels.showClearTime)
                DebugOverlay_DrawTextOutlined(0, kClearLineY, 0xFF000000u, 0xFFFFFFFFu, "clear %dus",
                                              static_cast<int32_t>(g_DebugOverlayPanels.clearTimeTotal - o.clearAtStart));
        }
        if (flags & DEBUG_OVERLAY_BANNER) {
            DebugOverlay_DrawTextCentred(40, w, 0xFFFFFFFFu, "Vantry Games Runner v%d.%d(%d)[%s]%c", 2023, 4, 0, "r113",
                                         g_DebugOverlayPanels.markedObjects ? '*' : ' ');
            // Passing the line through "%s" keeps a percent sign in it from being read as a
            // format.
            if (!g_DebugOverlayPanels.gameLine.empty())
                DebugOverlay_DrawTextCentred(54, w, 0xFFFFFFFFu, "%s", g_DebugOverlayPanels.gameLine.c_str());
            DebugOverlay_DrawTextPlain(static_cast<float>(w - 80), 80, 0xFFFFFFFFu, "CLOSE");
            if (flags & DEBUG_OVERLAY_BUTTONS) {
                DebugOverlay_DrawTextPlain(10, 10, 0xFFFFFFFFu, "FPS : %s", (flags & DEBUG_OVERLAY_TIMING) ? "ON" : "OFF");
                DebugOverlay_DrawTextPlain(10, 30, 0xFFFFFFFFu, "AUDIO : %s", (flags & DEBUG_OVERLAY_AUDIO) ? "ON" : "OFF");
            }
        }
        if (flags & DEBUG_OVERLAY_AUDIO) AudioDebug_Draw();
        if (flags & DEBUG_OVERLAY_SYNC_GROUP) SyncGroupDebug_Draw();
        if (flags & DEBUG_OVERLAY_TEXTURE_GROUPS) TextureGroup_DrawDebugInfo();  // bit 0x80
        DebugOverlay_RestoreState();
    }
    // The next marker or Start_Frame then begins a new frame.
    o.begun = false;
}
