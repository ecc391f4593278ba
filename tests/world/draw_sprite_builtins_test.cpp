// The sprite and path drawing built-ins through the runner's own table: frame conventions,
// refusals and their texts, the tiled forms outside a room, path strips, and the direct entry
// points of compiled code. (The instance a draw is made for: tests/anim/skeleton_builtins_test.cpp.)
#include "world/builtins_draw_sprite.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "assets/sprite.h"
#include "render/batcher.h"
#include "render/draw_state.h"
#include "render/matrix.h"
#include "render/texture_page.h"
#include "runtime/function_table.h"
#include "runtime/zsc.h"
#include "support/call_builtin.h"
#include "support/live_room.h"
#include "support/script_errors.h"
#include "world/path.h"

// The body is empty, so running this event cannot disturb the batch or the instance the tests
// inspect. The entry in kDrawCode carries the same object and event in its name, and the fixture's
// live room is built from that list.
ZSC_EVENT(draw_obj, Step, 0) {}

namespace {

const char* const kDrawCode[] = {"zsc_Object_draw_obj_Step_0"};

using testsupport::CallBuiltin;
using testsupport::ErrorOf;

// Each test gets a fresh fixture: one texture page, a bitmap, a vector and a skeleton sprite cut
// from it in the same way, and an instance to draw as. Nothing is read back from a screen. The
// tests look at the vertices still waiting in the pending batch, so each check has to come before
// the next flush.
class DrawSpriteBuiltins : public ::testing::Test {
protected:
    void SetUp() override {
        Function_Clear();
        SpriteDraw_RegisterBuiltins();
        Graphics::FlushBatch();
        // Four bytes a pixel, all 0xFF, so the page is opaque white and any tint seen in a vertex
        // comes from the draw call.
        std::vector<uint8_t> pixels(64 * 16 * 4, 0xFF);
        page = GR_Texture_AddFromData(64, 16, pixels.data(), static_cast<int32_t>(pixels.size()));
        GR_D3D_SetViewArea(0, 0, 640, 480, 0);
        float identity[16];
        Matrix_Identity(identity);
        // With an identity world matrix the batched positions equal the coordinates passed in,
        // which the rectangle checks rely on.
        Graphics::SetMatrix(MATRIX_WORLD, identity);
        // The page must exist by now, because AddSprite writes its id into each frame.
        bitmap = AddSprite("spr_bitmap", 0);
        vector = AddSprite("spr_vector", 1);
        skeleton = AddSprite("spr_skeleton", 2);
        self = live.room->CreateInstance(100, 100, Object_Add());
        self->spriteIndex = bitmap;
        // 1.7 tells truncation from rounding: frame 1 against frame 2.
        self->imageIndex = 1.7f;
        DrawState_Reset();
    }
    void TearDown() override {
        // Waiting vertices are flushed while the page they were batched with still exists; the
        // textures are freed after that.
        Graphics::FlushBatch();
        Sprite_Free();
        Path_FreeAll();
        GR_Texture_FreeAll();
        Function_Clear();
    }
    // Four 16 x 16 frames of the page, frame i at x = 16 i.
    int32_t AddSprite(const char* name, int32_t type) {
        auto* s = new CSprite();
        s->width = s->height = 16;
        s->type = type;
        s->ownedEntries.resize(4);
        for (int16_t i = 0; i < 4; ++i) {
            TPageEntry& e = s->ownedEntries[static_cast<size_t>(i)];
            e.x = static_cast<int16_t>(16 * i);
            e.width = e.height = e.croppedWidth = e.croppedHeight = e.frameWidth = e.frameHeight = 16;
            e.texturePage = static_cast<int16_t>(page);
        }
        // These pointers lead into ownedEntries, so that vector must have its final size before
        // this loop and must not be resized afterwards.
        for (TPageEntry& e : s->ownedEntries) s->frames.push_back(&e);
        s->framesOwned = true;
        s->num_subimages = 4;
        s->ComputeRadius();
        return Sprite_Add(s, name);
    }
    // Calls the built-in as self; the frame drawn (from the smallest texture coordinate), -1 for none.
    int Frame(const char* name, std::vector<RValue> args) {
        // Emptying the batch first means that whatever it holds after the call came from this
        // built-in. The vertices are left there on return, so a caller can go on to read positions
        // and colours.
        Graphics::FlushBatch();
        CallBuiltin(name, std::move(args), self);
        const Graphics::PendingBatch& b = Graphics::g_PendingBatch;
        if (b.count == 0) return -1;
        // Starts above the 0 to 1 range of texture coordinates, so the first vertex always
        // replaces it.
        float u = 2;
        for (int32_t i = 0; i < b.count; ++i) {
            float v;
            // The horizontal texture coordinate is the first float of a sprite vertex. memcpy
            // reads it from the byte buffer without depending on alignment.
            std::memcpy(&v, b.staging + static_cast<size_t>(i) * b.stride, 4);
            u = std::fmin(u, v);
        }
        // A frame is a quarter of the page wide, so its left edge times four is its number: frame
        // 2 starts at 32 / 64 = 0.5, which gives 2. Rounding absorbs small float errors.
        return static_cast<int>(std::lround(u * 4));
    }

    // Members are built in this order and destroyed in reverse, so the variable tables are in
    // place before the live room is made and outlast it.
    testsupport::VariableTablesScope tables;
    testsupport::LiveRoom live{kDrawCode};
    int32_t page = -1, bitmap = -1, vector = -1, skeleton = -1;
    CInstance* self = nullptr;
};

// A method made of each built-in reports the argument count the built-in is registered with.
TEST_F(DrawSpriteBuiltins, MethodsOfTheBuiltinsReportTheirRegisteredArgumentCount) {
    const std::pair<const char*, double> cases[] = {
        {"draw_self", 0}, {"draw_sprite", 4}, {"draw_sprite_ext", 9},
        {"draw_sprite_stretched", 6}, {"draw_sprite_stretched_ext", 8}, {"draw_sprite_part", 8},
        {"draw_sprite_part_ext", 12}, {"draw_sprite_general", 16}, {"draw_sprite_pos", 11},
        {"draw_sprite_tiled", 4}, {"draw_sprite_tiled_ext", 8}, {"draw_path", 4},
    };
    for (const auto& [name, count] : cases) EXPECT_EQ(testsupport::MethodLength(name), count) << name;
}

// The image index gives frame 1, while -1 counted back from the end of four frames gives 3, so the
// result shows which reading a built-in used. Other negative frames wrap: -2 becomes 2, and -0.5,
// too far from -1 to mean the image index, lands on 3.
TEST_F(DrawSpriteBuiltins, FrameConventions) {
    const double b = bitmap;
    struct Case {
        const char* name;
        std::vector<RValue> args;
        int frame;
    } cases[] = {
        // Real frames: -1 within the epsilon is the image index (1.7 truncated by the simple draw).
        {"draw_sprite", {b, -1.0, 10.0, 10.0}, 1},
        {"draw_sprite", {b, -1.000005, 10.0, 10.0}, 1},
        {"draw_sprite", {b, -2.0, 10.0, 10.0}, 2},
        {"draw_sprite_ext", {b, -1.0, 10.0, 10.0, 1.0, 1.0, 0.0, 16777215.0, 1.0}, 1},
        {"draw_sprite_ext", {b, -0.5, 10.0, 10.0, 1.0, 1.0, 0.0, 16777215.0, 1.0}, 3},
        // Integer frames: exactly -1 (and -1.5, read as -1) is the floored image index.
        {"draw_sprite_part", {b, -1.0, 0.0, 0.0, 16.0, 16.0, 10.0, 10.0}, 1},
        {"draw_sprite_part", {b, -1.5, 0.0, 0.0, 16.0, 16.0, 10.0, 10.0}, 1},
        {"draw_sprite_part", {b, -2.0, 0.0, 0.0, 16.0, 16.0, 10.0, 10.0}, 2},
        {"draw_sprite_stretched", {b, -1.0, 10.0, 10.0, 8.0, 8.0}, 1},
        {"draw_sprite_general",
         {b, -1.0, 0.0, 0.0, 16.0, 16.0, 10.0, 10.0, 1.0, 1.0, 0.0, 255.0, 255.0, 255.0, 255.0, 1.0}, 1},
        // The four-corner form passes its frame through: -1 is the last frame.
        {"draw_sprite_pos", {b, -1.0, 0.0, 0.0, 16.0, 0.0, 16.0, 16.0, 0.0, 16.0, 1.0}, 3},
    };
    for (Case& c : cases) {
        // Several rows share a name, so the trace adds the frame argument. to_string prints six
        // decimals, which keeps -1.000005 distinct from -1.
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(RValue_ToReal(&c.args[1])));
        EXPECT_EQ(Frame(c.name, c.args), c.frame);
    }
    // draw_self takes no arguments: both the sprite and the frame come from the instance.
    self->imageIndex = 2.2f;
    EXPECT_EQ(Frame("draw_self", {}), 2);
}

TEST_F(DrawSpriteBuiltins, RefusalsAndTheirTexts) {
    // SetUp adds just three sprites and 42 is not the id of one of them. The ids are held as
    // doubles like the other arguments in the rows.
    const double missing = 42, vec = vector, skel = skeleton;
    struct Case {
        const char* name;
        std::vector<RValue> args;
        const char* error;
    } cases[] = {
        {"draw_sprite", {missing, 0.0, 0.0, 0.0}, "Trying to draw non-existing sprite."},
        {"draw_sprite_pos", {missing, 0.0, 0.0, 0.0, 1.0, 0.0, 1.0, 1.0, 0.0, 1.0, 1.0},
         "Trying to draw non-existing sprite."},
        {"draw_sprite_part", {vec, 0.0, 0.0, 0.0, 4.0, 4.0, 0.0, 0.0}, "draw_sprite_part: not supported for vector sprites"},
        {"draw_sprite_part_ext",
         {skel, 0.0, 0.0, 0.0, 4.0, 4.0, 0.0, 0.0, 1.0, 1.0, 0.0, 1.0},
         "draw_sprite_part_ext: not supported for skeleton based sprites"},
        {"draw_sprite_general",
         {vec, 0.0, 0.0, 0.0, 4.0, 4.0, 0.0, 0.0, 1.0, 1.0, 0.0, 0.0, 0.0, 0.0, 0.0, 1.0},
         "draw_sprite_general: not supported for vector sprites"},
        {"draw_sprite_pos", {skel, 0.0, 0.0, 0.0, 1.0, 0.0, 1.0, 1.0, 0.0, 1.0, 1.0},
         "draw_sprite_pos: not supported for skeleton based sprites"},
        {"draw_sprite_stretched", {skel, 0.0, 0.0, 0.0, 4.0, 4.0},
         "draw_sprite_stretched: not supported for skeleton based sprites"},
        {"draw_sprite_tiled_ext", {skel, 0.0, 0.0, 0.0, 1.0, 1.0, 0.0, 1.0},
         "draw_sprite_tiled_ext: not supported for skeleton based sprites"},
        {"draw_path", {7.0, 0.0, 0.0, 0.0}, "Trying to drawn non-existing path."},
        // Vector sprites pass the stretched and whole-frame forms.
        {"draw_sprite_stretched", {vec, 0.0, 0.0, 0.0, 4.0, 4.0}, ""},
        {"draw_sprite_ext", {vec, 0.0, 0.0, 0.0, 1.0, 1.0, 0.0, 0.0, 1.0}, ""},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ErrorOf([&] { CallBuiltin(c.name, c.args, self); }), c.error);
    }
    // draw_self looks up the instance's own sprite and refuses with the same text as draw_sprite.
    // The bad index need not be put back, since the next test has its own instance.
    self->spriteIndex = 42;
    EXPECT_EQ(ErrorOf([&] { CallBuiltin("draw_self", {}, self); }), "Trying to draw non-existing sprite.");
}

// The stretched forms: the frame over the whole rectangle given, in the colour and alpha given (the
// plain form white at the current alpha), and what they refuse.
TEST_F(DrawSpriteBuiltins, StretchedFormsCoverTheirRectangleInTheirColour) {
    const double b = bitmap;
    struct Drawn {
        int frame;
        float left, top, right, bottom;
        uint32_t colour;
    };
    auto drawn = [&](const char* name, std::vector<RValue> args) {
        // Frame makes the call and leaves the batch filled for the loop below. The box starts
        // inside out, so the first vertex sets all four sides.
        Drawn d{Frame(name, std::move(args)), 1e9f, 1e9f, -1e9f, -1e9f, 0};
        const Graphics::PendingBatch& batch = Graphics::g_PendingBatch;
        for (int32_t i = 0; i < batch.count; ++i) {
            const uint8_t* v = batch.staging + static_cast<size_t>(i) * batch.stride;
            float x, y;
            // In this layout the colour lies at byte 8, x at 12 and y at 16. Each pass overwrites
            // the colour, so the last vertex's value is the one compared.
            std::memcpy(&d.colour, v + 8, 4);
            std::memcpy(&x, v + 12, 4);
            std::memcpy(&y, v + 16, 4);
            d.left = std::fmin(d.left, x), d.right = std::fmax(d.right, x);
            d.top = std::fmin(d.top, y), d.bottom = std::fmax(d.bottom, y);
        }
        return d;
    };
    // An alpha other than 1 separates the two forms. The plain one picks it up: 0.25 * 255 =
    // 63.75, cut to 0x3F. The extended one uses its own argument instead: 0.5 gives 127, or 0x7F.
    // The rows also show size being added to position (10 + 32 = 42) and frame 5 wrapping to 1.
    GR_Draw_SetAlpha(0.25f);
    const struct {
        const char* name;
        std::vector<RValue> args;
        Drawn want;
    } cases[] = {
        {"draw_sprite_stretched_ext", {b, 2.0, 10.0, 20.0, 32.0, 8.0, 255.0, 0.5}, {2, 10, 20, 42, 28, 0x7F0000FFu}},
        {"draw_sprite_stretched_ext", {b, 5.0, 0.0, 0.0, 16.0, 16.0, 65280.0, 1.0}, {1, 0, 0, 16, 16, 0xFF00FF00u}},
        {"draw_sprite_stretched", {b, 3.0, 10.0, 20.0, 4.0, 64.0}, {3, 10, 20, 14, 84, 0x3FFFFFFFu}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Drawn d = drawn(c.name, c.args);
        EXPECT_EQ(d.frame, c.want.frame);
        EXPECT_FLOAT_EQ(d.left, c.want.left);
        EXPECT_FLOAT_EQ(d.top, c.want.top);
        EXPECT_FLOAT_EQ(d.right, c.want.right);
        EXPECT_FLOAT_EQ(d.bottom, c.want.bottom);
        EXPECT_EQ(d.colour, c.want.colour);
    }
    GR_Draw_SetAlpha(1.0f);
    // The extended form has no row in the refusals test, so its two refusals are checked here.
    EXPECT_EQ(ErrorOf([&] { CallBuiltin("draw_sprite_stretched_ext", {42.0, 0.0, 0.0, 0.0, 4.0, 4.0, 0.0, 1.0}, self); }),
              "Trying to draw non-existing sprite.");
    EXPECT_EQ(ErrorOf([&] {
                  CallBuiltin("draw_sprite_stretched_ext", {double(skeleton), 0.0, 0.0, 0.0, 4.0, 4.0, 0.0, 1.0}, self);
              }),
              "draw_sprite_stretched_ext: not supported for skeleton based sprites");
}

TEST_F(DrawSpriteBuiltins, TiledFormsNeedARoom) {
    const double b = bitmap;
    // The same arguments must draw something while there is a room, otherwise the -1 expected
    // below would prove nothing.
    EXPECT_NE(Frame("draw_sprite_tiled", {b, 0.0, 0.0, 0.0}), -1);
    CRoom* room = g_CurrentRoom;
    g_CurrentRoom = nullptr;
    EXPECT_EQ(Frame("draw_sprite_tiled", {b, 0.0, 0.0, 0.0}), -1);
    // Sprite 42 does not exist, yet no error is raised: without a room the call ends before the
    // sprite is checked.
    EXPECT_EQ(ErrorOf([&] { CallBuiltin("draw_sprite_tiled_ext", {42.0, 0.0, 0.0, 0.0, 1.0, 1.0, 0.0, 1.0}, self); }),
              "");
    // The global is put back before the fixture tears down its live room. The checks above are
    // EXPECTs, which do not return early, so a failed one still reaches this line.
    g_CurrentRoom = room;
}

TEST_F(DrawSpriteBuiltins, PathsDrawAStripEveryFourPixels) {
    struct Vertex {
        float x, y, z;
        uint32_t colour;
    };
    // Path vertices are 16 bytes, position then colour with no texture coordinates, so one memcpy
    // fills a Vertex. The kind check confirms that the batch really holds a line strip.
    auto strip = [] {
        std::vector<Vertex> out;
        const Graphics::PendingBatch& b = Graphics::g_PendingBatch;
        EXPECT_EQ(b.kind, PR_LINESTRIP);
        for (int32_t i = 0; i < b.count; ++i) {
            Vertex v;
            std::memcpy(&v, b.staging + static_cast<size_t>(i) * 16, 16);
            out.push_back(v);
        }
        return out;
    };
    const int32_t open = Path_Create();
    Path_Get(open)->SetClosed(false);
    Path_Get(open)->AddPoint(20, 30, 100);
    // The path is 40 long, and one vertex every 4 makes 10, at distances 0 to 36. The relative
    // draw moves its start to (100, 50), so the last vertex lies at 100 + 36 = 136.
    Path_Get(open)->AddPoint(60, 30, 100);
    // draw_path takes no colour argument, so the strip gets the current one, with the current
    // alpha in the top byte.
    GR_Draw_SetColour(0x0000FF);
    Graphics::FlushBatch();
    CallBuiltin("draw_path", {static_cast<double>(open), 100.0, 50.0, 0.0}, self);
    std::vector<Vertex> v = strip();
    // ASSERT rather than EXPECT, because the lines below index into the vector.
    ASSERT_EQ(v.size(), 10u);  // length 40
    EXPECT_FLOAT_EQ(v[0].x, 100);
    EXPECT_FLOAT_EQ(v[0].y, 50);
    EXPECT_NEAR(v[9].x, 136, 1e-4);  // one step short of the end
    EXPECT_EQ(v[0].colour, 0xFF0000FFu);
    // Absolute: where the path lies; a closed path adds a vertex (and its way back).
    Path_Get(open)->SetClosed(true);
    Graphics::FlushBatch();
    // With 1 as the last argument the 100 and 50 are ignored. Closing the path doubles its length
    // to 80, giving 80 / 4 = 20 vertices plus the closing one, which is back at the start.
    CallBuiltin("draw_path", {static_cast<double>(open), 100.0, 50.0, 1.0}, self);
    v = strip();
    ASSERT_EQ(v.size(), 21u);
    EXPECT_FLOAT_EQ(v[0].x, 20);
    EXPECT_NEAR(v[20].x, 20, 1e-3);
    // Length 2 rounds to no vertices at all.
    const int32_t tiny = Path_Create();
    Path_Get(tiny)->SetClosed(false);
    Path_Get(tiny)->AddPoint(0, 0, 100);
    Path_Get(tiny)->AddPoint(2, 0, 100);
    // Without this flush the previous strip would still be pending and the count of zero could not
    // hold.
    Graphics::FlushBatch();
    CallBuiltin("draw_path", {static_cast<double>(tiny), 0.0, 0.0, 0.0}, self);
    EXPECT_EQ(Graphics::g_PendingBatch.count, 0);
}

TEST_F(DrawSpriteBuiltins, DirectEntryPoints) {
    Graphics::FlushBatch();
    DrawSprite_Direct(self, bitmap, -3, 10, 10);  // any negative frame: the truncated image index
    // One sprite is two triangles, six vertices. Stopping here on a failure also keeps the read
    // below from touching an empty batch.
    ASSERT_EQ(Graphics::g_PendingBatch.count, 6);
    float u;
    std::memcpy(&u, Graphics::g_PendingBatch.staging, 4);
    // Image index 1.7 is cut to frame 1, whose left edge is 16 / 64 = 0.25.
    EXPECT_FLOAT_EQ(u, 0.25f);
    Graphics::FlushBatch();
    // The colour does not fit a signed 32-bit value as written, hence the cast. Its top byte is
    // 0xFF, so the 0x7F expected below can only come from the alpha argument of 0.5.
    DrawSpriteExt_Direct(self, bitmap, 0, 10, 10, 1, 1, 0, static_cast<int32_t>(0xFF0000FFu), 0.5f);
    uint32_t colour;
    std::memcpy(&colour, Graphics::g_PendingBatch.staging + 8, 4);
    EXPECT_EQ(colour, 0x7F0000FFu);  // the colour's top byte is dropped
    // The direct calls refuse with a text of their own, which names the sprite id and ends in a
    // newline, unlike the built-ins' text.
    EXPECT_EQ(ErrorOf([&] { DrawSprite_Direct(self, 42, 0, 0, 0); }), "Unable to render sprite 42\n");
    EXPECT_EQ(ErrorOf([&] { DrawSpriteExt_Direct(self, -1, 0, 0, 0, 1, 1, 0, 0, 1); }), "Unable to render sprite -1\n");
    Graphics::FlushBatch();
    // 3.9 is cut to frame 3, the last one, with its left edge at 48 / 64 = 0.75. Rounding up to 4
    // would run past the four frames.
    self->imageIndex = 3.9f;
    DrawSelf_Direct(self);
    std::memcpy(&u, Graphics::g_PendingBatch.staging, 4);
    EXPECT_FLOAT_EQ(u, 0.75f);
}

}  // namespace
