// The colour built-ins and the shapes as scripts call them through the runner's registration:
// the vertices each shape hands the batcher, user primitives with their texture checks, and
// shapes drawn on the real device with pixels read back.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "render/batcher.h"
#include "render/builtins_graphics.h"
#include "render/display.h"
#include "render/draw_state.h"
#include "render/gpu_utils.h"
#include "render/primitives.h"
#include "render/render_state.h"
#include "render/targets.h"
#include "render/texture_page.h"
#include "render/tpage_entry.h"
#include "render/texture_ref.h"
#include "render/sprite_frames.h"
#include "runtime/function_table.h"
#include "support/call_builtin.h"
#include "support/gpu_window.h"
#include "support/script_errors.h"

namespace {

// One shape for both vertex layouts, so the tests can compare fields without caring which layout
// the batcher used. The texture coordinates stay zero when the layout carries none.
struct Vert {
    float x, y;
    uint32_t colour;
    float u, v;
};

// The last n vertices of the pending batch, in either vertex format.
std::vector<Vert> Pending(int32_t n) {
    // Reads the staging memory of the batch without flushing it, so it must run before anything
    // flushes. The caller must ask for no more than b.count vertices: with a larger n the index
    // starts below zero and the read leaves the buffer.
    const Graphics::PendingBatch& b = Graphics::g_PendingBatch;
    std::vector<Vert> out;
    for (int32_t i = b.count - n; i < b.count; ++i) {
        const uint8_t* p = b.staging + static_cast<size_t>(i) * static_cast<size_t>(b.stride);
        Vert v{};
        // The stride tells the two layouts apart. At 16 bytes the position comes first and the
        // colour sits at byte 12; otherwise the texture coordinates lead, then the colour at 8 and
        // the position at 12. The staging memory is plain bytes, so memcpy reads the fields
        // without any alignment demand.
        if (b.stride == 16) {
            std::memcpy(&v.x, p, 4);
            std::memcpy(&v.y, p + 4, 4);
            std::memcpy(&v.colour, p + 12, 4);
        } else {
            std::memcpy(&v.u, p, 4);
            std::memcpy(&v.v, p + 4, 4);
            std::memcpy(&v.colour, p + 8, 4);
            std::memcpy(&v.x, p + 12, 4);
            std::memcpy(&v.y, p + 16, 4);
        }
        out.push_back(v);
    }
    return out;
}

// Each group once per process (other tests of the program register some of them).
void RegisterOnce() {
    // Function_Find needs somewhere to put the id; the id itself is not used. One name stands for
    // its whole group, so a group whose probe name is already known is not registered a second
    // time.
    int32_t id;
    if (!Function_Find("draw_set_colour", &id)) DrawStateBuiltins_Register();
    if (!Function_Find("draw_primitive_begin", &id)) PrimitiveBuiltins_Register();
}

// Fixture for the tests that look at queued vertices and not at pixels. Each test starts from the
// default drawing state, the default circle precision and an empty batch, because the expected
// colours and vertex counts depend on all three.
class Shapes : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterOnce();
        DrawState_Reset();
        GR_Circle_InitDefault();
        // Empties the batch so that the counts and the last vertices seen by a test come from its
        // own calls.
        Graphics::FlushBatch();
    }
    void TearDown() override {
        // Flushes before the reset, so vertices a test left queued are gone by the time the
        // drawing state returns to its defaults.
        Graphics::FlushBatch();
        DrawState_Reset();
    }
    static RValue Call(const char* name, std::vector<RValue> args = {}) {
        return testsupport::CallBuiltin(name, std::move(args));
    }
    // How many times the batcher was asked for room by f.
    template <typename F>
    static int32_t Reservations(F&& f) {
        // The counter runs on across calls, so the difference around f gives f's own share
        // whatever was drawn earlier. A shape that gives up early shows as 0, and one made of
        // several parts counts once per request.
        const int32_t before = Graphics::g_PendingBatch.reservations;
        f();
        return Graphics::g_PendingBatch.reservations - before;
    }
    // As a member it is built before SetUp runs and destroyed after TearDown, so it covers the
    // whole of each test.
    testsupport::VariableTablesScope tables;
};

// Colours hold red in the lowest byte, then green, then blue. Hue, saturation and value run over 0
// to 255, so pure green at 120 of 360 degrees has hue 85, and hue 255 comes round to red again.
TEST_F(Shapes, ColourBuiltins) {
    // Some cases pin down arithmetic that is easy to change by accident. A red of 300 is not cut
    // to a byte and stays 300. Merging rounds halves to even: 127.5 becomes 128 for mid grey,
    // while 10 * 0.25 = 2.5 becomes 2. Merging 200 and 100 by -2 gives 200 * 3 - 200 = 400, which
    // wraps to 144.
    const struct {
        const char* name;
        std::vector<RValue> args;
        double expected;
    } kCases[] = {
        {"make_colour_rgb", {RValue(300.0), RValue(0.0), RValue(0.0)}, 300},
        {"make_color_rgb", {RValue(1.0), RValue(2.0), RValue(3.0)}, 1 + 2 * 256 + 3 * 65536},
        {"colour_get_hue", {RValue(65280.0)}, 85},
        {"colour_get_hue", {RValue(255.0)}, 0},
        {"colour_get_saturation", {RValue(0.0)}, 0},
        {"colour_get_value", {RValue(16711680.0)}, 255},
        {"make_colour_hsv", {RValue(255.0), RValue(255.0), RValue(255.0)}, 255},
        {"make_colour_hsv", {RValue(100.0), RValue(0.0), RValue(128.0)}, 128 * 65793},
        {"merge_colour", {RValue(0.0), RValue(16777215.0), RValue(0.5)}, 8421504},
        {"colour_get_green", {RValue(0x123456 * 1.0)}, 0x34},
        {"colour_get_blue", {RValue(0x123456 * 1.0)}, 0x12},
        // The color_ names are the same built-ins.
        {"colour_get_red", {RValue(0x123456 * 1.0)}, 0x56},
        {"color_get_red", {RValue(0x7F123456 * 1.0)}, 0x56},  // the top byte is no channel
        {"color_get_green", {RValue(0x123456 * 1.0)}, 0x34},
        {"color_get_blue", {RValue(0x123456 * 1.0)}, 0x12},
        {"color_get_hue", {RValue(16711680.0)}, 170},
        {"color_get_hue", {RValue(0x0080FF * 1.0)}, 128.0f / 255.0f * 60.0f / 1.0f * 255.0f / 360.0f},  // about 21.33
        {"color_get_saturation", {RValue(0x0000FF * 1.0)}, 255},
        {"color_get_saturation", {RValue(0x8080FF * 1.0)}, (1.0f - 128.0f / 255.0f) * 255.0f},
        {"color_get_value", {RValue(0x000080 * 1.0)}, 128},
        {"make_color_hsv", {RValue(0.0), RValue(0.0), RValue(200.0)}, 200 * 65793},  // no saturation: grey
        {"make_color_hsv", {RValue(85.0), RValue(255.0), RValue(255.0)}, 65280},
        {"make_color_hsv", {RValue(-40.0), RValue(300.0), RValue(999.0)}, 255},  // each limited to [0, 255]
        {"merge_color", {RValue(0.0), RValue(0x0A1428 * 1.0), RValue(0.25)}, 0x02050A},
        {"merge_color", {RValue(0.0), RValue(100.0), RValue(2.0)}, 200},                 // not limited
        {"merge_color", {RValue(200.0), RValue(100.0), RValue(-2.0)}, (200 * 3 - 200) % 256},  // wraps
    };
    // The comparison allows a few units in the last place of a double. The fractional expectations
    // are therefore worked out in float, as the same sum in double could differ by far more than
    // that.
    for (const auto& c : kCases) EXPECT_DOUBLE_EQ(Call(c.name, c.args).real, c.expected) << c.name;
}

TEST_F(Shapes, DrawingStateBuiltins) {
    // 0.5 * 255 is 127.5 and is cut to 127, so the alpha byte is 0x7F and the getter answers 127 /
    // 255 instead of 0.5.
    Call("draw_set_alpha", {RValue(0.5)});
    Call("draw_set_colour", {RValue(static_cast<double>(0x7F00FF00u))});
    EXPECT_DOUBLE_EQ(Call("draw_get_colour").real, 0xFF00);  // never the alpha byte
    EXPECT_FLOAT_EQ(static_cast<float>(Call("draw_get_alpha").real), 127.0f / 255.0f);
    EXPECT_EQ(GR_Draw_GetColour(), 0x7F00FF00u);
    // 30 comes back as 28, the multiple of four below it.
    Call("draw_set_circle_precision", {RValue(30.0)});
    EXPECT_DOUBLE_EQ(Call("draw_get_circle_precision").real, 28);
    // The level is held within 0 and 1: 3 reads back as 1 and -3 as 0.
    Call("draw_set_swf_aa_level", {RValue(3.0)});
    EXPECT_DOUBLE_EQ(Call("draw_get_swf_aa_level").real, 1.0);
    Call("draw_set_swf_aa_level", {RValue(-3.0)});
    EXPECT_DOUBLE_EQ(Call("draw_get_swf_aa_level").real, 0.0);
    // The setter's own result is -1 whatever it stored; the stored switch is read through the
    // separate getter.
    EXPECT_DOUBLE_EQ(Call("draw_enable_skeleton_blendmodes", {RValue(1.0)}).real, -1.0);
    EXPECT_DOUBLE_EQ(Call("draw_get_enable_skeleton_blendmodes").real, 1.0);
    Call("draw_enable_drawevent", {RValue(0.4)});  // the boolean getter: true only above 0.5
    EXPECT_FALSE(Draw_Switches().drawEvent);
    // 0.25 * 255 is 63.75, cut to 63, or 0x3F. Setting the colour afterwards replaces the three
    // channels and leaves that byte alone.
    Call("draw_set_alpha", {RValue(0.25)});
    Call("draw_set_color", {RValue(static_cast<double>(0x123456))});
    EXPECT_DOUBLE_EQ(Call("draw_get_color").real, 0x123456);
    EXPECT_EQ(GR_Draw_GetColour(), 0x3F123456u);  // the alpha kept
    // Corner ids: a white quad's four corners carry their index in red's and blue's lowest bits.
    Call("shader_enable_corner_id", {RValue(1.0)});
    EXPECT_TRUE(Draw_Switches().cornerId);
    // Red's lowest bit takes bit 0 of the corner index and blue's takes bit 1. Corner 1 keeps red
    // at 0xFF and drops blue to 0xFE; corner 2 does the reverse; corner 3 has both bits set and
    // looks like plain white.
    const uint32_t* quad = GR_Colour_GetQuad(0xFFFFFF, 1.0f);
    EXPECT_EQ(std::vector<uint32_t>(quad, quad + 4), (std::vector<uint32_t>{0xFFFEFFFEu, 0xFFFEFFFFu, 0xFFFFFFFEu, 0xFFFFFFFFu}));
    Call("shader_enable_corner_id", {RValue(0.4)});
    EXPECT_FALSE(Draw_Switches().cornerId);
    // Asked for again after the switch changed, because the corner bits are put in when the quad
    // is made. With the switch off all four entries are the plain colour.
    quad = GR_Colour_GetQuad(0xFFFFFF, 1.0f);
    EXPECT_EQ(std::vector<uint32_t>(quad, quad + 4), std::vector<uint32_t>(4, 0xFFFFFFFFu));
    EXPECT_EQ(MakeColourRgb_Direct(300, 0, 0), 300);
    EXPECT_EQ(ColourGetRed_Direct(0x123456), 0x56);
}

// The far corner in argument order takes the pixel offset before the swap; a whole far edge
// gets 0.01; colours stay with vertex positions.
TEST_F(Shapes, RectangleCorners) {
    // The offset is one pixel. In the first case the far edge is 10 + 1 = 11, a whole number, so
    // it becomes 11.01. In the second the far corner is 0 + 1 = 1, the swap makes it the low edge,
    // and 10 becomes the high edge at 10.01. In the third 3.5 + 1 = 4.5 is not whole and stays as
    // it is.
    const struct {
        float x1, y1, x2, y2;
        float lo, hi;
    } kCases[] = {{0, 0, 10, 10, 0, 11.01f}, {10, 10, 0, 0, 1, 10.01f}, {0.5f, 0.5f, 3.5f, 3.5f, 0.5f, 4.5f}};
    for (const auto& c : kCases) {
        Call("draw_rectangle", {RValue(c.x1), RValue(c.y1), RValue(c.x2), RValue(c.y2), RValue(false)});
        EXPECT_EQ(Graphics::g_PendingBatch.kind, PR_TRIANGLEFAN);
        const std::vector<Vert> v = Pending(5);
        // The fan goes round the four corners and ends on the first again, which gives five
        // vertices. The colour is the default black at full alpha.
        const float xs[5] = {c.lo, c.hi, c.hi, c.lo, c.lo}, ys[5] = {c.lo, c.lo, c.hi, c.hi, c.lo};
        for (int i = 0; i < 5; ++i) {
            EXPECT_FLOAT_EQ(v[i].x, xs[i]) << c.x1 << " vertex " << i;
            EXPECT_FLOAT_EQ(v[i].y, ys[i]) << c.x1 << " vertex " << i;
            EXPECT_EQ(v[i].colour, 0xFF000000u);
        }
    }
    Call("draw_set_alpha", {RValue(0.5)});
    // The corners are given in reverse, yet the colours come out as 1, 2, 3, 4 from the low corner
    // on, so the swap moves coordinates and not colours. The 0xFF in the last colour's top byte
    // gives way to the drawing alpha, 0x7F.
    Call("draw_rectangle_colour",
         {RValue(10.0), RValue(10.0), RValue(0.0), RValue(0.0), RValue(1.0), RValue(2.0), RValue(3.0),
          RValue(static_cast<double>(0xFF000004u)), RValue(false)});
    const std::vector<Vert> v = Pending(5);
    const uint32_t expected[5] = {0x7F000001u, 0x7F000002u, 0x7F000003u, 0x7F000004u, 0x7F000001u};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(v[i].colour, expected[i]) << i;
    // Outlines: a closed strip of five, then the four corners as points.
    EXPECT_EQ(Reservations([] { GR_Draw_Rectangle(0, 0, 4, 4, true); }), 2);
    EXPECT_EQ(Graphics::g_PendingBatch.kind, PR_POINTLIST);
}

TEST_F(Shapes, CirclesEllipsesAndOutlineFlags) {
    struct Case {
        const char* name;
        std::vector<RValue> args;
        int32_t kind, count;
    };
    // The default precision is 24 steps. An outline needs 24 points and the first one again, 25 in
    // all; a filled circle is 24 triangles of three vertices, 72. An outline triangle is its three
    // corners plus the closing one. The flag 0.3 outlines the triangle but fills the ellipse, as
    // the two read it differently.
    const Case kCases[] = {
        {"draw_circle", {RValue(10.0), RValue(10.0), RValue(5.0), RValue(true)}, PR_LINESTRIP, 25},
        {"draw_circle", {RValue(10.0), RValue(10.0), RValue(5.0), RValue(false)}, PR_TRIANGLELIST, 72},
        // A triangle's flag is a number tested against 0, an ellipse's the boolean getter.
        {"draw_triangle", {RValue(0.0), RValue(0.0), RValue(8.0), RValue(0.0), RValue(0.0), RValue(8.0), RValue(0.3)},
         PR_LINESTRIP, 4},
        {"draw_ellipse", {RValue(0.0), RValue(0.0), RValue(8.0), RValue(4.0), RValue(0.3)}, PR_TRIANGLELIST, 72},
        {"draw_roundrect", {RValue(0.0), RValue(0.0), RValue(20.0), RValue(20.0), RValue(false)}, PR_TRIANGLEFAN, 30},
    };
    for (const Case& c : kCases) {
        // Without this flush a shape could join a pending batch of the same kind, and the count
        // would take in both.
        Graphics::FlushBatch();
        Call(c.name, c.args);
        EXPECT_EQ(Graphics::g_PendingBatch.kind, c.kind) << c.name;
        EXPECT_EQ(Graphics::g_PendingBatch.count, c.count) << c.name;
    }
    // The outline circle's strip runs round the box grown by the pixel offset.
    Graphics::FlushBatch();
    // The centre (10, 10) is drawn at (11, 11) with the radius still 5, so the strip starts at x =
    // 16. Vertex 6 is a quarter of the 24 steps, directly below the centre at y = 16, and vertex
    // 24 is back at the start. Points that come from sine and cosine get a small tolerance.
    GR_Draw_Circle(10, 10, 5, true);
    const std::vector<Vert> v = Pending(25);
    EXPECT_FLOAT_EQ(v[0].x, 16);
    EXPECT_FLOAT_EQ(v[0].y, 11);
    EXPECT_NEAR(v[6].x, 11, 1e-4);
    EXPECT_NEAR(v[6].y, 16, 1e-4);
    EXPECT_NEAR(v[24].x, 16, 1e-4);
}

// A radius beyond the box uses the box: a 10 x 4 box with radii 10 spans exactly the box.
TEST_F(Shapes, RoundRectRadiusCappedBySize) {
    // Both corners move by one pixel here, unlike the rectangle, whose near corner stays put: 0 to
    // 10.5 becomes 1 to 11.5, and 0 to 4.5 becomes 1 to 5.5. Radii of 10 used as given would not
    // fit in a box 4.5 high.
    GR_Draw_RoundRect(0, 0, 10.5f, 4.5f, 10, 10, true);
    const std::vector<Vert> v = Pending(30);
    // The starting values lie far outside any coordinate used here, so the first vertex replaces
    // them all.
    float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
    for (const Vert& p : v) {
        minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
    }
    EXPECT_NEAR(minX, 1, 1e-4);
    EXPECT_NEAR(maxX, 11.5, 1e-4);
    EXPECT_NEAR(minY, 1, 1e-4);
    EXPECT_NEAR(maxY, 5.5, 1e-4);
    EXPECT_FLOAT_EQ(v[0].x, v[1].x);  // the outline starts on the edge, not at the centre
    EXPECT_FLOAT_EQ(v[29].x, v[1].x);
}

TEST_F(Shapes, ZeroLengthLinesAndArrowsDrawNothing) {
    // A line between equal points has no direction to widen across or to aim a head along, so
    // these calls must return before they ask for room.
    EXPECT_EQ(Reservations([] { GR_Draw_LineWidth(3, 3, 3, 3, 4); }), 0);
    EXPECT_EQ(Reservations([] { GR_Draw_LineWidthColour(3, 3, 3, 3, 4, 255, 255); }), 0);
    EXPECT_EQ(Reservations([] { GR_Draw_Arrow(3, 3, 3, 3, 4); }), 0);
    // The line moves to y = 1 by the pixel offset and spreads half the width, 2, to each side,
    // giving y = 3 and y = -1. Vertices 0 and 3 belong to the start and carry its red; 1 and 2
    // belong to the end and carry its green.
    EXPECT_EQ(Reservations([] { GR_Draw_LineWidthColour(0, 0, 10, 0, 4, 255, 65280); }), 1);
    const std::vector<Vert> v = Pending(4);
    const float ys[4] = {3, 3, -1, -1};
    const uint32_t colours[4] = {0xFF0000FFu, 0xFF00FF00u, 0xFF00FF00u, 0xFF0000FFu};
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(v[i].y, ys[i]) << i;
        EXPECT_EQ(v[i].colour, colours[i]) << i;
    }
    // An arrow head longer than the line has its base at the start.
    GR_Draw_Arrow(0, 0, 10, 0, 50);
    const std::vector<Vert> head = Pending(3);
    EXPECT_FLOAT_EQ(head[0].x, 1);
    EXPECT_FLOAT_EQ(head[1].x, 11);
}

TEST_F(Shapes, HealthBarColoursAndParts) {
    const int32_t kMin = 0x0000FF, kMax = 0x00FF00;
    // Taken from merge_colour itself, so the bar's colour at half has to agree with what a script
    // gets by merging the two colours.
    const uint32_t mid = static_cast<uint32_t>(Call("merge_colour", {RValue(kMin * 1.0), RValue(kMax * 1.0), RValue(0.5)}).real);
    // Amounts are held to 0 and 100: 150 draws like a full bar and -20 like an empty one. With a
    // border, a part costs one request for its fill and two for its outline. An empty bar has just
    // the back, 3 requests; any other adds the bar itself and reaches 6.
    const struct {
        double amount;
        int32_t reservations;
        uint32_t colour;
    } kCases[] = {{0, 3, 0}, {150, 6, kMax}, {50, 6, mid}, {-20, 3, 0}};
    for (const auto& c : kCases) {
        // The drawing colours, back, border and direction are the same in all cases, so the amount
        // alone decides how many parts appear.
        const int32_t n = Reservations([&] {
            Call("draw_healthbar", {RValue(0.0), RValue(0.0), RValue(100.0), RValue(10.0), RValue(c.amount),
                                    RValue(0x808080 * 1.0), RValue(kMin * 1.0), RValue(kMax * 1.0), RValue(0.0),
                                    RValue(true), RValue(true)});
        });
        EXPECT_EQ(n, c.reservations) << c.amount;
        {
            // The border, every corner black, is the last batch: around the back for an empty
            // bar, around the bar otherwise.
            Graphics::FlushBatch();
            Call("draw_healthbar", {RValue(0.0), RValue(0.0), RValue(100.0), RValue(10.0), RValue(c.amount),
                                    RValue(0x808080 * 1.0), RValue(kMin * 1.0), RValue(kMax * 1.0), RValue(0.0),
                                    RValue(true), RValue(true)});
            const std::vector<Vert> border = Pending(Graphics::g_PendingBatch.count);
            // An empty list would let the loop below pass without checking anything.
            ASSERT_FALSE(border.empty());
            for (const Vert& v : border) EXPECT_EQ(v.colour, 0xFF000000u) << c.amount;
        }
        // An empty bar has no fill to look at, so this part is for the amounts that drew one. The
        // expected colours hold no alpha, hence the full alpha added before the comparison.
        if (c.reservations == 6) {
            // Without a border the bar's fill is the last batch.
            Call("draw_healthbar", {RValue(0.0), RValue(0.0), RValue(100.0), RValue(10.0), RValue(c.amount),
                                    RValue(0.0), RValue(kMin * 1.0), RValue(kMax * 1.0), RValue(0.0), RValue(false),
                                    RValue(false)});
            EXPECT_EQ(Pending(1)[0].colour, 0xFF000000u | c.colour) << c.amount;
        }
    }
    // A quarter-full bar of (0, 0)-(100, 40) fills from the side its direction names: left,
    // right, top, bottom.
    const struct {
        // A quarter of the width is 25 and a quarter of the height is 10. Filling from the right
        // therefore starts at 100 - 25 = 75, and filling from the bottom at 40 - 10 = 30.
        int32_t direction;
        float left, top, right, bottom;
    } kDirections[] = {{0, 0, 0, 25, 40}, {1, 75, 0, 100, 40}, {2, 0, 0, 100, 10}, {3, 0, 30, 100, 40}};
    for (const auto& d : kDirections) {
        // Clears the previous direction's fill, which would otherwise widen the box measured
        // below.
        Graphics::FlushBatch();
        Call("draw_healthbar", {RValue(0.0), RValue(0.0), RValue(100.0), RValue(40.0), RValue(25.0), RValue(0.0),
                                RValue(kMin * 1.0), RValue(kMax * 1.0), RValue(d.direction * 1.0), RValue(false),
                                RValue(false)});
        const std::vector<Vert> fill = Pending(Graphics::g_PendingBatch.count);
        ASSERT_FALSE(fill.empty()) << d.direction;
        // The box round all fill vertices is compared, not single vertices, so their order does
        // not matter. The tolerance of 0.5 takes in the extra 0.01 that a whole far edge gets.
        float box[4] = {1e9f, 1e9f, -1e9f, -1e9f};
        for (const Vert& v : fill) {
            box[0] = std::min(box[0], v.x), box[1] = std::min(box[1], v.y);
            box[2] = std::max(box[2], v.x), box[3] = std::max(box[3], v.y);
        }
        EXPECT_NEAR(box[0], d.left, 0.5f) << d.direction;
        EXPECT_NEAR(box[1], d.top, 0.5f) << d.direction;
        EXPECT_NEAR(box[2], d.right + 1, 0.5f) << d.direction;  // a filled rectangle covers its last column
        EXPECT_NEAR(box[3], d.bottom + 1, 0.5f) << d.direction;  // and its last row
    }
}

TEST_F(Shapes, UserPrimitiveCountsAndKinds) {
    // Seven vertices of a triangle list are handed on as seven, not trimmed to six, while two are
    // too few for a triangle and draw nothing. Kinds 0 and 7 are refused at any count. 1200 points
    // are cut to 1001, the most one primitive keeps.
    const struct {
        int32_t kind, vertices, drawn;
    } kCases[] = {{PR_TRIANGLELIST, 7, 7}, {PR_TRIANGLELIST, 2, 0}, {PR_TRIANGLEFAN, 3, 3}, {7, 6, 0}, {0, 6, 0},
                  {PR_POINTLIST, 1200, 1001}};
    for (const auto& c : kCases) {
        Graphics::FlushBatch();
        Call("draw_primitive_begin", {RValue(c.kind * 1.0)});
        for (int32_t i = 0; i < c.vertices; ++i) Call("draw_vertex", {RValue(i * 1.0), RValue(2.0)});
        // Vertices are gathered between begin and end, and the batcher is asked for room in end,
        // once for the whole primitive or not at all.
        const int32_t n = Reservations([] { Call("draw_primitive_end"); });
        EXPECT_EQ(n, c.drawn ? 1 : 0) << c.kind << "/" << c.vertices;
        if (c.drawn) {
            EXPECT_EQ(Graphics::g_PendingBatch.count, c.drawn);
        }
    }
    // Vertices keep their coordinates (no pixel offset); colours take their own alpha.
    Call("draw_primitive_begin", {RValue(4.0)});
    // The first vertex brings its own colour and alpha, 0.5 giving 0x7F. The two after it use the
    // drawing colour, black at full alpha, so a vertex's own colour does not carry over to the
    // next.
    Call("draw_vertex_colour", {RValue(1.0), RValue(2.0), RValue(255.0), RValue(0.5)});
    Call("draw_vertex", {RValue(5.0), RValue(2.0)});
    Call("draw_vertex", {RValue(5.0), RValue(6.0)});
    Graphics::FlushBatch();
    Call("draw_primitive_end");
    const std::vector<Vert> v = Pending(3);
    EXPECT_FLOAT_EQ(v[0].x, 1);
    EXPECT_EQ(v[0].colour, 0x7F0000FFu);
    EXPECT_EQ(v[1].colour, 0xFF000000u);
}

// Page ids in use and references handed out are textures; any other value is refused without
// being followed.
// The test's owner of texture references: one sprite-like owner 7 whose frame 0 is `s_entry`
// while it lives.
const TPageEntry* s_entry = nullptr;
// Returns whether the owner exists, which is a separate matter from whether it has the frame.
// Owner 7 asked for frame 1 gives true with a null entry; another owner gives false. The entry is
// written in both cases, so the caller is not left with an old pointer.
bool ResolveOwner(int32_t owner, int32_t frame, SpriteFrameView* out) {
    out->entry = owner == 7 && frame == 0 ? s_entry : nullptr;
    return owner == 7;
}

TEST_F(Shapes, PrimitiveTexturesAreChecked) {
    std::vector<uint8_t> pixels(64 * 32 * 4, 0xFF);
    const int32_t page = GR_Texture_AddFromData(64, 32, pixels.data(), static_cast<int32_t>(pixels.size()));
    ASSERT_GE(page, 0);
    // The entry is an 8 x 8 rectangle at (16, 8) on the 64 x 32 page, with the page id as its last
    // field. The texture coordinates expected further down follow from these numbers.
    TPageEntry entry{16, 8, 8, 8, 0, 0, 8, 8, 8, 8, static_cast<int16_t>(page)};
    Render_SetSpriteFrameResolver(ResolveOwner);
    // Points at a local of this test, so it is set back to null before the entry goes out of
    // scope.
    s_entry = &entry;
    RValue ref, otherFrame;
    TextureRef_Make(&ref, TEXREF_SPRITE, 7, 0);
    TextureRef_Make(&otherFrame, TEXREF_SPRITE, 7, 1);
    // An exact copy of a valid entry that was not handed out as a reference. Its contents would
    // pass any check made by reading them, so refusing it shows that the pointer itself is judged.
    TPageEntry stranger = entry;
    // Gives the text of the script error that the call raised, or an empty string when it was
    // accepted.
    const auto begin = [](const RValue& texture) {
        return testsupport::ErrorOf([&] { Call("draw_primitive_begin_texture", {RValue(4.0), texture}); });
    };
    const auto number = [](double v) { return RValue(v); };
    RValue forged;
    RValue_SetPointer(&forged, &stranger);
    // -1 is the accepted way to ask for no texture, which sets it apart from -2 in the refused
    // values below.
    EXPECT_EQ(begin(number(-1)), "");
    EXPECT_EQ(GR_Prim_Texture(), -1);
    EXPECT_EQ(begin(number(page)), "");
    EXPECT_EQ(GR_Prim_Texture(), page);
    // The first refusal comes while the page accepted above is still set, so reading -1 shows that
    // a refused texture clears the old one. The values cover a negative number, ids not in use, a
    // pointer not handed out, and a frame its owner does not have.
    for (const RValue& bad : {number(-2), number(page + 50), number(16384), forged, otherFrame}) {
        EXPECT_EQ(begin(bad), "Illegal texture supplied.");
        EXPECT_EQ(GR_Prim_Texture(), -1);
    }
    // A reference maps UVs into its rectangle of the page.
    EXPECT_EQ(begin(ref), "");
    EXPECT_EQ(GR_Prim_Texture(), page);
    // Half way across the rectangle is 16 + 0.5 * 8 = 20 of 64, and its lower edge is 8 + 8 = 16
    // of 32. The second vertex, at 0, lands on the left edge, 16 of 64.
    Call("draw_vertex_texture", {RValue(0.0), RValue(0.0), RValue(0.5), RValue(1.0)});
    Call("draw_vertex_texture", {RValue(1.0), RValue(0.0), RValue(0.0), RValue(0.0)});
    Call("draw_vertex_texture", {RValue(1.0), RValue(1.0), RValue(1.0), RValue(1.0)});
    Graphics::FlushBatch();
    Call("draw_primitive_end");
    const std::vector<Vert> v = Pending(3);
    EXPECT_FLOAT_EQ(v[0].u, 20.0f / 64.0f);
    EXPECT_FLOAT_EQ(v[0].v, 16.0f / 32.0f);
    EXPECT_FLOAT_EQ(v[1].u, 16.0f / 64.0f);
    // The owner let go of its frame: the reference names nothing now.
    s_entry = nullptr;
    EXPECT_EQ(begin(ref), "Illegal texture supplied.");
    // The resolver goes first so that nothing asks this test's owner any more. The flush then
    // sends off the vertices queued with the page before the page is freed.
    Render_SetSpriteFrameResolver(nullptr);
    Graphics::FlushBatch();
    GR_Texture_FreeAll();
}

// On the device (tolerance: exact bytes, pixels sampled inside shapes, away from edges).
TEST(ShapePixels, FilledShapesCoverTheirInsides) {
    // Must come before the window opens. The last argument, 0, keeps a driver that the environment
    // already names. On a machine where no window can be opened the test is skipped, not failed.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    testsupport::GpuWindow window;
    std::string error;
    if (!window.Open(&error, 64, 64)) GTEST_SKIP() << error;
    g_RenderStateManager.Reset();
    ASSERT_TRUE(GR_D3D_InitGraphics());
    DrawState_Reset();
    GR_Circle_InitDefault();
    ASSERT_TRUE(Start_Frame());
    GR_Draw_Clear(0x000000);
    GR_Draw_SetColour(0x0000FF);
    // With the offset the rectangle reaches 21 by 13, so pixel (20, 12) is its last one and (22,
    // 7) is outside.
    GR_Draw_Rectangle(2, 2, 20, 12, false);
    GR_Draw_SetColour(0x00FF00);
    GR_Draw_Circle(40, 40, 10, false);
    // The triangle's blue comes from its own arguments and leaves the drawing colour alone: the
    // wide line after it is still green, as the probe at (45, 6) expects.
    GR_Draw_TriangleColour(2, 30, 22, 30, 2, 50, 0xFF0000, 0xFF0000, 0xFF0000, false);
    GR_Draw_LineWidth(30, 5, 60, 5, 4);
    // Ending the frame submits what was drawn, so the pixels are read after it and not before.
    ASSERT_TRUE(End_Frame(false));
    uint8_t* px = Graphics::ReadTextureRect(Graphics::ScreenTarget(), 0, 0, 64, 64);
    ASSERT_NE(px, nullptr);
    // The buffer holds 64 pixels a row, four bytes each, with red first. Copied into a word on a
    // little-endian machine, red is the lowest byte, so 0xFF0000FF is opaque red.
    const auto at = [&](int x, int y) {
        uint32_t w;
        std::memcpy(&w, px + (y * 64 + x) * 4, 4);
        return w;
    };
    // The probes come in pairs, inside and just outside. The circle's centre is drawn at (41, 41):
    // (48, 41) is 7 away and green, while (33, 33) is about 11.3 away, past the radius of 10, and
    // black. The wide line covers y from 4 to 8, so y = 6 is green and y = 10 is black.
    const struct {
        int x, y;
        uint32_t rgba;
    } kPixels[] = {{3, 3, 0xFF0000FFu},  {20, 12, 0xFF0000FFu}, {11, 7, 0xFF0000FFu}, {22, 7, 0xFF000000u},
                   {41, 41, 0xFF00FF00u}, {48, 41, 0xFF00FF00u}, {33, 33, 0xFF000000u}, {5, 33, 0xFFFF0000u},
                   {20, 48, 0xFF000000u}, {45, 6, 0xFF00FF00u}, {45, 10, 0xFF000000u}};
    for (const auto& p : kPixels) EXPECT_EQ(at(p.x, p.y), p.rgba) << p.x << "," << p.y;
    // ReadTextureRect hands over a buffer that the caller releases with free.
    std::free(px);
    DrawState_Reset();
}

// Every shape and user-primitive built-in as a game calls it, drawn on the device in red (alpha 1
// unless the case sets another) over black and read back. Probes name pixels (x, y) and their
// colour (0xBBGGRR) within a tolerance: 1 for solid colours, more where a shape blends its two
// colours across its area (a gradient is probed near the end of each colour). Coordinates ending
// in .5 put lines and points on pixel centres; shapes take the one-pixel offset, user primitives
// do not.
TEST(ShapePixels, EveryShapeBuiltInAsAGameCallsIt) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    testsupport::GpuWindow window;
    std::string error;
    if (!window.Open(&error, 64, 64)) GTEST_SKIP() << error;
    // This test does not use the fixture, so it has to register the built-ins and set up the
    // variable tables itself.
    RegisterOnce();
    testsupport::VariableTablesScope tables;
    constexpr double R = 0x0000FF, G = 0x00FF00, B = 0xFF0000, W = 0xFFFFFF, K = 0;
    struct Call {
        const char* name;
        std::vector<RValue> args;
    };
    struct Probe {
        int x, y;
        uint32_t colour;
        int tolerance = 1;
    };
    const auto v = [](std::initializer_list<double> values) {
        std::vector<RValue> out;
        for (double d : values) out.emplace_back(d);
        return out;
    };
    // The calls run in the order listed within one frame, so a case can change the state first, as
    // the one that sets the alpha before its point does.
    struct Case {
        const char* what;
        std::vector<Call> calls;
        std::vector<Probe> probes;
    };
    // A point at 20.5 moves to 21.5, the centre of pixel 21, so its neighbours stay black. The
    // line of two colours runs from x = 11 to 51, and x = 31 is its middle, about 0x7F of each. A
    // line of width 4 at y = 20 covers 19 to 23, which lights rows 19 to 22 and leaves 18 and 23
    // black. White at alpha 0.5 over black gives 127, or 0x7F.
    const Case kCases[] = {
        {"point", {{"draw_point", v({20.5, 20.5})}}, {{21, 21, 0x0000FF}, {20, 20, 0}, {22, 22, 0}}},
        {"point colour", {{"draw_point_colour", v({30.5, 20.5, G})}, {"draw_point_color", v({40.5, 20.5, B})}},
         {{31, 21, 0x00FF00}, {41, 21, 0xFF0000}}},
        {"coloured point under the alpha", {{"draw_set_alpha", v({0.5})}, {"draw_point_colour", v({30.5, 20.5, W})}},
         {{31, 21, 0x7F7F7F}}},
        {"line", {{"draw_line", v({10, 4.5, 50, 4.5})}},
         {{30, 5, 0x0000FF}, {30, 4, 0}, {30, 6, 0}, {5, 5, 0}, {55, 5, 0}}},
        {"line colours", {{"draw_line_colour", v({10, 4.5, 50, 4.5, R, B})}, {"draw_line_color", v({10, 9.5, 50, 9.5, G, G})}},
         {{31, 5, 0x7F007F, 6}, {12, 5, 0x0000FF, 24}, {49, 5, 0xFF0000, 24}, {30, 10, 0x00FF00}}},
        {"wide line", {{"draw_line_width", v({10, 20, 50, 20, 4})}},
         {{30, 19, 0x0000FF}, {30, 22, 0x0000FF}, {30, 18, 0}, {30, 23, 0}, {10, 20, 0}, {51, 20, 0}}},
        {"wide line colours",
         {{"draw_line_width_colour", v({10, 20, 50, 20, 4, R, B})}, {"draw_line_width_color", v({10, 40, 50, 40, 4, G, G})}},
         {{31, 20, 0x7F007F, 6}, {12, 20, 0x0000FF, 24}, {49, 20, 0xFF0000, 24}, {30, 40, 0x00FF00}}},
        {"outline rectangle", {{"draw_rectangle", v({2.5, 2.5, 20.5, 12.5, 1})}},
         {{10, 2, 0x0000FF}, {21, 7, 0x0000FF}, {10, 13, 0x0000FF}, {2, 7, 0x0000FF}, {10, 7, 0}, {10, 1, 0}, {10, 14, 0}}},
        {"rectangle colours",
         {{"draw_rectangle_colour", v({2, 2, 20, 12, G, G, G, G, 0.4})}, {"draw_rectangle_color", v({2, 30, 20, 40, B, B, B, B, 0})}},
         {{11, 7, 0x00FF00}, {20, 12, 0x00FF00}, {22, 7, 0}, {11, 35, 0xFF0000}}},
        {"round rectangle", {{"draw_roundrect", v({0, 0, 40, 30, 0})}},
         {{20, 15, 0x0000FF}, {3, 3, 0x0000FF}, {40, 16, 0x0000FF}, {41, 16, 0}, {0, 0, 0}, {0, 16, 0}}},
        {"outline round rectangle", {{"draw_roundrect", v({0, 0, 40, 30, 1})}}, {{20, 15, 0}}},
        // Radii beyond the box are the box: an ellipse, whose corner region stays black.
        {"round rectangle radii", {{"draw_roundrect_ext", v({0.5, 0.5, 40.5, 30.5, 40, 30, 0})}},
         {{21, 16, 0x0000FF}, {5, 16, 0x0000FF}, {3, 3, 0}}},
        // Unequal radii: wide, shallow corners leave the corner region at (5, 5) inside.
        {"round rectangle of unequal radii", {{"draw_roundrect_ext", v({0.5, 0.5, 40.5, 30.5, 40, 4, 0})}},
         {{5, 5, 0x0000FF}, {21, 16, 0x0000FF}, {1, 1, 0}}},
        {"round rectangle outline above 0", {{"draw_roundrect_ext", v({0.5, 0.5, 40.5, 30.5, 40, 30, 0.3})}}, {{21, 16, 0}}},
        {"round rectangle colours",
         {{"draw_roundrect_colour", v({0, 0, 40, 30, G, B, 0})}, {"draw_roundrect_color", v({0, 34, 40, 60, B, B, 0})}},
         {{20, 15, 0x00FF00, 24}, {40, 16, 0xFF0000, 40}, {20, 47, 0xFF0000}}},
        {"round rectangle colours and radii",
         {{"draw_roundrect_colour_ext", v({0.5, 0.5, 40.5, 30.5, 40, 30, G, G, 0})},
          {"draw_roundrect_color_ext", v({0.5, 34.5, 40.5, 60.5, 40, 30, B, B, 1})}},
         {{21, 16, 0x00FF00}, {3, 3, 0}, {21, 47, 0}}},
        {"circle", {{"draw_circle", v({32, 32, 10, 0})}},
         {{33, 33, 0x0000FF}, {33, 42, 0x0000FF}, {33, 44, 0}, {24, 24, 0}}},
        {"outline circle", {{"draw_circle", v({32, 32, 10, 1})}}, {{33, 33, 0}}},
        {"circle colours", {{"draw_circle_colour", v({32, 32, 10, G, B, 0})}, {"draw_circle_color", v({8, 8, 5, B, B, 0})}},
         {{33, 33, 0x00FF00, 24}, {33, 42, 0xFF0000, 40}, {9, 9, 0xFF0000}, {33, 44, 0}}},
        {"ellipse", {{"draw_ellipse", v({10, 20, 50, 40, 0})}},
         {{31, 31, 0x0000FF}, {48, 31, 0x0000FF}, {31, 39, 0x0000FF}, {31, 43, 0}, {12, 22, 0}}},
        {"ellipse colours",
         {{"draw_ellipse_colour", v({10, 20, 50, 40, G, G, 0})}, {"draw_ellipse_color", v({10, 0, 50, 10, B, B, 0.4})}},
         {{31, 31, 0x00FF00}, {31, 6, 0xFF0000}}},
        // The plain triangle's outline flag is a number tested against 0, the coloured one's a
        // boolean (0.3 is filled).
        {"outline triangle", {{"draw_triangle", v({10, 10, 50, 10, 10, 50, 0.3})}}, {{20, 20, 0}, {30, 11, 0x0000FF}}},
        {"triangle", {{"draw_triangle", v({10, 10, 50, 10, 10, 50, 0})}}, {{20, 20, 0x0000FF}, {45, 45, 0}}},
        {"triangle colours",
         {{"draw_triangle_colour", v({10, 10, 50, 10, 10, 50, G, G, G, 0.3})},
          {"draw_triangle_color", v({60, 60, 20, 60, 60, 20, B, B, B, 0})}},
         {{20, 20, 0x00FF00}, {55, 55, 0xFF0000}, {25, 45, 0}}},
        {"arrow", {{"draw_arrow", v({10, 32.5, 50, 32.5, 10})}},
         {{20, 33, 0x0000FF}, {43, 31, 0x0000FF}, {43, 35, 0x0000FF}, {43, 29, 0}, {20, 31, 0}, {55, 33, 0}}},
        {"arrow of no length", {{"draw_arrow", v({30, 30, 30, 30, 5})}}, {{31, 31, 0}, {30, 30, 0}}},
        {"button up", {{"draw_button", v({10, 10, 40, 30, 1})}},
         {{11, 20, 0xFFFFFF}, {39, 20, 0x808080}, {25, 20, 0x0000FF}, {12, 20, 0x0000FF}, {9, 20, 0}}},
        {"button down", {{"draw_button", v({10, 10, 40, 30, 0})}}, {{11, 20, 0x808080}, {39, 20, 0xFFFFFF}}},
        {"coloured vertices",
         {{"draw_primitive_begin", v({4})},
          {"draw_vertex_colour", v({10, 10, G, 1})},
          {"draw_vertex_color", v({50, 10, G, 1})},
          {"draw_vertex_colour", v({10, 50, G, 1})},
          {"draw_primitive_end", {}}},
         {{20, 20, 0x00FF00}, {10, 20, 0x00FF00}, {45, 45, 0}, {9, 20, 0}}},
        {"textured coloured vertices",
         {{"draw_primitive_begin", v({4})},
          {"draw_vertex_texture_colour", v({10, 10, 0, 0, B, 1})},
          {"draw_vertex_texture_color", v({50, 10, 1, 0, B, 0.5})},
          {"draw_vertex_texture_colour", v({10, 50, 0, 1, B, 1})},
          {"draw_primitive_end", {}}},
         {{11, 11, 0xFF0000, 8}, {45, 11, 0x900000, 12}, {45, 45, 0}}},
    };
    // Each case gets a frame and a fresh state of its own, so neither its pixels nor a changed
    // alpha can reach the next one.
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        g_RenderStateManager.Reset();
        ASSERT_TRUE(GR_D3D_InitGraphics());
        DrawState_Reset();
        GR_Circle_InitDefault();
        ASSERT_TRUE(Start_Frame());
        // The clear, the red and the full alpha come before the case's own calls, which may then
        // override them.
        testsupport::CallBuiltin("draw_clear", v({K}));
        testsupport::CallBuiltin("draw_set_colour", v({R}));
        testsupport::CallBuiltin("draw_set_alpha", v({1}));
        for (const Call& call : c.calls) testsupport::CallBuiltin(call.name, call.args);
        ASSERT_TRUE(End_Frame(false));
        uint8_t* px = Graphics::ReadTextureRect(Graphics::ScreenTarget(), 0, 0, 64, 64);
        ASSERT_NE(px, nullptr);
        for (const Probe& p : c.probes) {
            const uint8_t* at = px + (p.y * 64 + p.x) * 4;
            // Splits the expected colour into bytes in the order the pixels are stored: red,
            // green, blue. The pixel's alpha is not compared.
            const int expected[3] = {static_cast<int>(p.colour & 0xFF), static_cast<int>(p.colour >> 8 & 0xFF),
                                     static_cast<int>(p.colour >> 16 & 0xFF)};
            char seen[64], wanted[64];
            // The whole pixel goes into the message, as one wrong channel says little about which
            // colour was really there.
            std::snprintf(seen, sizeof seen, "%d,%d,%d", at[0], at[1], at[2]);
            std::snprintf(wanted, sizeof wanted, "%d,%d,%d", expected[0], expected[1], expected[2]);
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(at[k], expected[k], p.tolerance) << "pixel " << p.x << "," << p.y << ": " << seen << " for " << wanted;
        }
        std::free(px);
    }
    g_RenderStateManager.Reset();
    DrawState_Reset();
}

// A shape over what is drawn already, under each kind of blend: an opaque shape under the usual
// alpha blend replaces the pixels (the device may leave blending off for it), a translucent one
// mixes with them, an opaque one under an additive blend adds to them, and with blending off the
// shape's own alpha is written. A filled rectangle reaches the device as one quad's two triangles.
TEST(ShapePixels, ShapesOverPixelsUnderEachBlend) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    testsupport::GpuWindow window;
    std::string error;
    if (!window.Open(&error, 32, 32)) GTEST_SKIP() << error;
    enum : uint32_t { kOne = 2, kSrcAlpha = 5, kInvSrcAlpha = 6 };
    // A green shape goes over opaque red. With alpha 0.5, stored as 127, red keeps 255 * 128 / 255
    // = 128 and green gets 127, within 1 of the expected 128. Alpha is blended by the same
    // factors: 127 * 127 / 255 + 128 is about 191. The additive case keeps the red and adds the
    // green. With blending off the green is written whole and the alpha byte is the shape's own.
    const struct {
        const char* what;
        bool blend;
        uint32_t src, dst;
        float alpha;
        uint8_t red, green, alphaByte;  // expected, each within 1
    } kCases[] = {
        {"opaque, alpha blend", true, kSrcAlpha, kInvSrcAlpha, 1.0f, 0, 255, 255},
        {"translucent, alpha blend", true, kSrcAlpha, kInvSrcAlpha, 0.5f, 128, 128, 191},
        {"opaque, additive", true, kSrcAlpha, kOne, 1.0f, 255, 255, 255},
        {"opaque, one and zero", true, kOne, 0, 1.0f, 0, 255, 255},
        {"translucent, blending off", false, kSrcAlpha, kInvSrcAlpha, 0.5f, 0, 255, 128},
    };
    for (const auto& c : kCases) {
        g_RenderStateManager.Reset();
        ASSERT_TRUE(GR_D3D_InitGraphics());
        DrawState_Reset();
        ASSERT_TRUE(Start_Frame());
        GR_Draw_Clear(0x0000FF);  // red
        // Set after the reset and the clear, and before the shape, so the states are in force when
        // the rectangle is drawn.
        g_RenderStateManager.SetRenderState(RS_ALPHABLENDENABLE, c.blend ? 1u : 0u);
        // Colour and alpha get the same factors, so the alpha expected in the table follows the
        // same sum as the colours.
        for (const RenderStateId s : {RS_SRCBLEND, RS_SRCBLENDALPHA}) g_RenderStateManager.SetRenderState(s, c.src);
        for (const RenderStateId d : {RS_DESTBLEND, RS_DESTBLENDALPHA}) g_RenderStateManager.SetRenderState(d, c.dst);
        GR_Draw_SetColour(0x00FF00);
        GR_Draw_SetAlpha(c.alpha);
        // The count is per frame, so the difference leaves out anything counted before the
        // rectangle. The flush comes before the second reading because the shape is merely pending
        // until then. Its five fan vertices arrive as six, two separate triangles.
        const int32_t before = VertexBuilder_Stats().verticesThisFrame;
        GR_Draw_Rectangle(4, 4, 20, 20, false);
        Graphics::FlushBatch();
        EXPECT_EQ(VertexBuilder_Stats().verticesThisFrame - before, 6) << c.what;
        ASSERT_TRUE(End_Frame(false));
        uint8_t* px = Graphics::ReadTextureRect(Graphics::ScreenTarget(), 0, 0, 32, 32);
        ASSERT_NE(px, nullptr);
        // (10, 10) is well within the rectangle, which runs from 4 to 21. Blue is in neither
        // colour, so it must be exactly 0 under any of the blends.
        const uint8_t* inside = px + (10 * 32 + 10) * 4;
        EXPECT_NEAR(inside[0], c.red, 1) << c.what;
        EXPECT_NEAR(inside[1], c.green, 1) << c.what;
        EXPECT_EQ(inside[2], 0) << c.what;
        EXPECT_NEAR(inside[3], c.alphaByte, 1) << c.what;
        // (26, 26) lies beyond the shape and must still show the cleared red, so the blend changed
        // nothing outside it.
        const uint8_t* outside = px + (26 * 32 + 26) * 4;
        EXPECT_EQ(outside[0], 255) << c.what;
        EXPECT_EQ(outside[1], 0) << c.what;
        std::free(px);
    }
    // Puts the blend states and the drawing state back, so the last case's settings do not reach
    // tests that run later in the same process.
    g_RenderStateManager.Reset();
    DrawState_Reset();
}

}  // namespace
