/*
 * Checks the global draw state through its setters and getters: the packed colour and alpha,
 * circle precision with its sine and cosine tables, depth, and the four corner colours of a quad.
 * That state is shared by the whole process, so the fixture resets it before and after each test.
 */
#include "render/draw_state.h"

#include <gtest/gtest.h>

namespace {

class DrawStateTest : public ::testing::Test {
protected:
    void SetUp() override { DrawState_Reset(); }
    void TearDown() override { DrawState_Reset(); }
};

TEST_F(DrawStateTest, ColourAndAlphaStayConsistent) {
    EXPECT_EQ(GR_Draw_GetColour(), 0xFF000000u);
    GR_Draw_SetAlpha(0.5f);
    // 0.5 * 255 = 127.5 is cut to the byte 127, so the getter returns 127/255 rather than the 0.5
    // that was set.
    EXPECT_FLOAT_EQ(GR_Draw_GetAlpha(), 127.0f / 255.0f);
    GR_Draw_SetColour(0x12345678);  // bits above the colour are dropped, the alpha kept
    EXPECT_EQ(GR_Draw_GetColour(), 0x7F345678u);
    // Alphas outside 0 to 1 clamp to the nearer end, and NaN must come out as 0.
    const struct {
        float alpha;
        uint32_t byte;
    } kAlphas[] = {{2.0f, 255}, {-1.0f, 0}, {1.0f, 255}, {0.0f, 0}, {__builtin_nanf(""), 0}};
    for (const auto& c : kAlphas) {
        GR_Draw_SetAlpha(c.alpha);
        EXPECT_EQ(GR_Draw_GetAlphaByte(), c.byte) << c.alpha;
        EXPECT_EQ(GR_Draw_GetColour(), (c.byte << 24) | 0x345678u) << c.alpha;
    }
}

TEST_F(DrawStateTest, CirclePrecisionIsAMultipleOfFourInRange) {
    // Values are limited to 4..64 and rounded down to a multiple of four, so 63 gives 60 and -9
    // gives 4.
    const int32_t kCases[][2] = {{2, 4}, {5, 4}, {7, 4}, {30, 28}, {63, 60}, {64, 64}, {1000, 64}, {-9, 4}};
    for (const auto& c : kCases) {
        GR_Circle_SetPrecision(c[0]);
        EXPECT_EQ(GR_Circle_GetPrecision(), c[1]) << c[0];
        const int32_t p = GR_Circle_GetPrecision();
        // Entry p closes the circle, so the tables need p + 1 entries; p / 4 is exactly a quarter
        // turn.
        EXPECT_NEAR(GR_Circle_CosTable()[p], 1.0f, 1e-5f);
        EXPECT_NEAR(GR_Circle_SinTable()[p / 4], 1.0f, 1e-5f);
    }
}

TEST_F(DrawStateTest, DepthIsClamped) {
    SetDrawDepth(20000.0f);
    EXPECT_EQ(GR_Draw_GetDepth(), 16000.0f);
    SetDrawDepth(-1e9f);
    EXPECT_EQ(GR_Draw_GetDepth(), -16000.0f);
    SetDrawDepth(12.5f);
    EXPECT_EQ(GR_Draw_GetDepth(), 12.5f);
}

TEST_F(DrawStateTest, ColourQuadsCarryCornerIdsOnlyWhenSwitchedOn) {
    const uint32_t* plain = GR_Colour_GetQuad(0xFFFFFF, 0.5f);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(plain[i], 0x7FFFFFFFu);
    plain = GR_Colour_GetQuad(0x0000FF, 2.0f);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(plain[i], 0xFF0000FFu);

    Draw_Switches().cornerId = true;
    const uint32_t* white = GR_Colour_GetQuad(0xFFFFFF, 1.0f);
    // The id replaces the low bits of red and blue: corner 0 clears both, turning 0xFFFFFFFF into
    // 0xFFFEFFFE.
    const uint32_t kWhite[4] = {0xFFFEFFFEu, 0xFFFEFFFFu, 0xFFFFFFFEu, 0xFFFFFFFFu};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(white[i], kWhite[i]) << i;
    const uint32_t* red = GR_Colour_GetQuad(0x0000FF, 1.0f);
    const uint32_t kRed[4] = {0xFF0000FEu, 0xFF0000FFu, 0xFF0100FEu, 0xFF0100FFu};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(red[i], kRed[i]) << i;
    // Corner index bit 0 in red's lowest bit, bit 1 in blue's.
    for (int i = 0; i < 4; ++i) EXPECT_EQ((red[i] & 1u) | ((red[i] >> 15) & 2u), static_cast<uint32_t>(i));
}

}  // namespace
