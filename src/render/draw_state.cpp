/*
 * Holds the colour, alpha, depth, circle tables and switches that drawing reads, all in one
 * function-local static. The setters normalise values on the way in (alpha to a byte, depth and
 * precision into range), so the getters hand back what is stored. A static initialiser fills the
 * tables and white quads, so they can be read before the first reset. The table and quad pointers
 * handed out point into this shared state, and a later call may rewrite what they show.
 */
#include "render/draw_state.h"

#include <cmath>

namespace {

constexpr int kMaxPrecision = 64;

struct DrawState {
    uint32_t colourWord = 0xFF000000u;
    uint32_t alphaByte = 255;
    int32_t precision = 24;
    // One entry more than the highest precision, because the tables include the closing point i =
    // precision.
    float cosTable[kMaxPrecision + 1] = {};
    float sinTable[kMaxPrecision + 1] = {};
    float depth = 0.0f;
    DrawSwitches switches;
    // White-quad cache: the last alpha and its plain and corner-id arrays.
    float whiteAlpha = 1.0f;
    uint32_t whitePlain[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    uint32_t whiteCorner[4] = {};
    uint32_t general[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
};

// Built on first use, so g_initialiser can call it during static initialisation.
DrawState& State() {
    static DrawState state;
    return state;
}

void BuildCircleTables(int32_t precision) {
    DrawState& s = State();
    s.precision = precision;
    const float pi = 3.1415927f;
    for (int32_t i = 0; i <= precision; ++i) {
        const float angle = static_cast<float>(2 * i) * pi / static_cast<float>(precision);
        s.cosTable[i] = std::cos(angle);
        s.sinTable[i] = std::sin(angle);
    }
}

// Truncates rather than rounds: 0.5 gives 127.5 and so 127. Both ends are tested before the cast,
// which is undefined for values out of range.
uint32_t QuadAlphaByte(float alpha) {
    const float scaled = alpha * 255.0f;
    if (!(scaled > 0.0f)) return 0;  // negative and NaN
    if (scaled >= 255.0f) return 255;
    return static_cast<uint32_t>(scaled);
}

void BuildWhiteArrays(float alpha) {
    DrawState& s = State();
    const uint32_t word = (QuadAlphaByte(alpha) << 24) | 0xFFFFFFu;
    // Bit 0 of red and bit 0 of blue are cleared to make room for the corner index. At alpha 1 the
    // four words become 0xFFFEFFFE, 0xFFFEFFFF, 0xFFFFFFFE and 0xFFFFFFFF.
    const uint32_t c = word & ~0x10001u;
    for (uint32_t& entry : s.whitePlain) entry = word;
    s.whiteCorner[0] = c;
    s.whiteCorner[1] = c | 1u;
    s.whiteCorner[2] = c | 0x10000u;
    s.whiteCorner[3] = c | 0x10001u;
}

struct Initialiser {
    Initialiser() {
        BuildCircleTables(24);
        BuildWhiteArrays(1.0f);
    }
} g_initialiser;

}  // namespace

uint32_t Colour_AlphaToByte(float alpha) {
    if (!(alpha > 0.0f)) return 0;  // negative and NaN
    if (alpha > 1.0f) alpha = 1.0f;
    return static_cast<uint32_t>(alpha * 255.0f);
}

void GR_Draw_SetColour(int32_t colour) {
    DrawState& s = State();
    // The top byte of the argument is dropped: with alpha byte 127, colour 0x0000FF is stored as
    // 0x7F0000FF.
    s.colourWord = Colour_WithAlpha(static_cast<uint32_t>(colour), s.alphaByte);
}

void GR_Draw_SetAlpha(float alpha) {
    DrawState& s = State();
    s.alphaByte = Colour_AlphaToByte(alpha);
    s.colourWord = Colour_WithAlpha(s.colourWord, s.alphaByte);
}

uint32_t GR_Draw_GetColour() { return State().colourWord; }
float GR_Draw_GetAlpha() { return static_cast<float>(State().alphaByte) / 255.0f; }
uint32_t GR_Draw_GetAlphaByte() { return State().alphaByte; }

void GR_Circle_SetPrecision(int32_t precision) {
    if (precision < 4) precision = 4;
    if (precision > kMaxPrecision) {
        precision = kMaxPrecision;
    } else {
        // Rounds down to a multiple of 4, so 27 becomes 24; 70 took the branch above and became
        // 64.
        precision &= ~3;
    }
    BuildCircleTables(precision);
}

int32_t GR_Circle_GetPrecision() { return State().precision; }
void GR_Circle_InitDefault() { BuildCircleTables(24); }
const float* GR_Circle_CosTable() { return State().cosTable; }
const float* GR_Circle_SinTable() { return State().sinTable; }

float ClampDepth(float depth) {
    if (!(depth >= -16000.0f)) depth = -16000.0f;  // NaN too
    if (depth > 16000.0f) depth = 16000.0f;
    return depth;
}

void SetDrawDepth(float depth) { State().depth = ClampDepth(depth); }
float GR_Draw_GetDepth() { return State().depth; }

const uint32_t* GR_Colour_GetQuad(int32_t colour, float alpha) {
    DrawState& s = State();
    const uint32_t rgb = static_cast<uint32_t>(colour) & 0xFFFFFFu;
    if (rgb == 0xFFFFFFu) {
        // Both white arrays are rebuilt together, so switching corner ids needs no rebuild. An
        // alpha within 0.0001 of the cached one reuses them.
        if (std::fabs(static_cast<double>(alpha) - static_cast<double>(s.whiteAlpha)) > 0.0001) {
            s.whiteAlpha = alpha;
            BuildWhiteArrays(alpha);
        }
        return s.switches.cornerId ? s.whiteCorner : s.whitePlain;
    }
    const uint32_t word = (QuadAlphaByte(alpha) << 24) | rgb;
    if (s.switches.cornerId) {
        const uint32_t c = word & ~0x10001u;
        s.general[0] = c;
        s.general[1] = c + 1u;
        s.general[2] = c + 0x10000u;
        s.general[3] = word | 0x10001u;
    } else {
        for (uint32_t& entry : s.general) entry = word;
    }
    return s.general;
}

void GR_Colour_MarkCorners(uint32_t colours[4]) {
    if (!State().switches.cornerId) return;
    const uint32_t bits[4] = {0u, 1u, 0x10000u, 0x10001u};
    for (int i = 0; i < 4; ++i) colours[i] = (colours[i] & ~0x10001u) | bits[i];
}

DrawSwitches& Draw_Switches() { return State().switches; }

void DrawState_Reset() {
    // The white quads are left alone: they depend on their own cached alpha, not on the state
    // reset here.
    DrawState& s = State();
    s.colourWord = 0xFF000000u;
    s.alphaByte = 255;
    s.depth = 0.0f;
    s.switches = DrawSwitches{};
    BuildCircleTables(24);
}
