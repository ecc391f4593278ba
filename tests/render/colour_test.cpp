// Colour conversions: lerp rounding ties to even, HSV both ways, RGB triples.
#include <gtest/gtest.h>

#include "render/colour.h"

namespace {

TEST(Colour, LerpRoundsTiesToEvenPerChannel) {
    struct Case {
        uint32_t a, b;
        float t;
        uint32_t expected;
    } const cases[] = {
        {0xFF, 0xFF0000, 0.5f, 0x800080},        // 127.5 goes to 128
        {0x010101, 0x020202, 0.5f, 0x020202},    // 1.5 goes to 2
        {0x030303, 0x020202, 0.5f, 0x020202},    // 2.5 goes to 2
        {0x102030, 0x102030, 0.3f, 0x102030},
        {0x000000, 0x0000FF, 2.0f, 0x0000FE},    // t unbounded: 510 keeps its low byte
        {0xFFFFFFFF, 0xFFFFFFFF, 0.0f, 0xFFFFFF},  // the top byte is never set
    };
    for (const Case& c : cases) EXPECT_EQ(Colour_Lerp(c.a, c.b, c.t), c.expected) << std::hex << c.a << " " << c.b;
}

TEST(Colour, HsvBothWays) {
    struct Case {
        uint32_t colour;
        float h, s, v;
    } const cases[] = {
        {0x000000, 0, 0, 0}, {0xFF0000, 170, 255, 255}, {0x0000FF, 0, 255, 255},
        {0x00FF00, 85, 255, 255}, {0x808080, 0, 0, 128}, {0xFF00FF, 212.5f, 255, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.colour);
        const ColourHSV hsv = Colour_ToHSV(c.colour);
        EXPECT_NEAR(hsv.h, c.h, 1e-3);
        EXPECT_NEAR(hsv.s, c.s, 1e-3);
        EXPECT_NEAR(hsv.v, c.v, 1e-3);
        EXPECT_EQ(Colour_FromHSV(hsv), c.colour);
    }
    EXPECT_EQ(Colour_FromHSV(Colour_MakeHSV(255, 255, 255)), 0x0000FFu);  // hue 360 degrees is red
    // One hue in each sixth of the circle, fully saturated and bright: the rising or falling
    // channel is 6 h mod 255 (126 or 129) into its sixth.
    const struct {
        float h;
        uint32_t colour;
    } kSectors[] = {{21, 0x007EFF}, {64, 0x00FF7E}, {106, 0x7EFF00}, {149, 0xFF7E00}, {191, 0xFF007E}, {234, 0x7E00FF}};
    for (const auto& c : kSectors) EXPECT_EQ(Colour_FromHSV(Colour_MakeHSV(c.h, 255, 255)), c.colour) << c.h;
    const ColourHSV clamped = Colour_MakeHSV(-4, 300, 12.5f);
    EXPECT_EQ(clamped.h, 0.0f);
    EXPECT_EQ(clamped.s, 255.0f);
    EXPECT_EQ(clamped.v, 12.5f);
}

TEST(Colour, RgbTriplesStoreBlueGreenRed) {
    const ColourRGBTriple t = Colour_MakeRGBTriple(0x112, 0x34, 0x56);
    EXPECT_EQ(t.blue, 0x56);
    EXPECT_EQ(t.green, 0x34);
    EXPECT_EQ(t.red, 0x12);
    EXPECT_EQ(Colour_FromRGBTriple(t), 0x563412u);
}

}  // namespace
