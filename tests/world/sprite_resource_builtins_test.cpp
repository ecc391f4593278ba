// The sprite resource built-ins through the runner's own registration: queries and their
// missing-sprite answers, nine-slice objects, the kinds each editing built-in refuses, the
// residency built-ins' lines, saving strips from frame bitmaps of their own size, and the
// instances whose boxes go stale when a sprite's geometry changes.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "assets/nine_slice.h"
#include "assets/sprite.h"
#include "data/file_locations.h"
#include "data/temp_folders.h"
#include "render/image_decode.h"
#include "render/png_writer.h"
#include "runtime/array.h"
#include "runtime/console.h"
#include "runtime/convert.h"
#include "runtime/function_table.h"
#include "support/builtin_cases.h"
#include "support/call_builtin.h"
#include "support/capture_console.h"
#include "support/script_errors.h"
#include "support/values.h"
#include "world/builtins_sprite_resource.h"
#include "world/instance.h"
#include "world/room.h"
#include "world/room_list.h"

namespace {

using testsupport::CallBuiltin;
using testsupport::ErrorOf;
using testsupport::Str;

// Turns a built-in's result into a plain double so that EXPECT_EQ can compare it with a literal.
double Num(const RValue& v) { return static_cast<double>(v); }

// Each test starts from three sprites: a plain one of the default type, a vector one (type 1) and
// a skeleton one (type 2). Ids 40 and 41 stand for missing sprites throughout, so the fixture must
// never grow far enough to reach them.
class SpriteResource : public ::testing::Test {
protected:
    // The function table is emptied first, so the built-ins come from these three registration
    // calls alone. The debug console is swapped for the capturing one before any sprite is made,
    // which lets the tests compare console text exactly.
    void SetUp() override {
        Function_Clear();
        SpriteResource_Register();
        SpriteResource_RegisterSpeed();
        SpriteResource_RegisterNineSlice();
        saved = g_DebugConsole;
        g_DebugConsole = &console;
        auto* s = new CSprite();
        s->num_subimages = 2;
        s->width = 8;
        s->height = 4;
        // Both edges are fractions a float holds exactly, so they can be compared with == and also
        // show that the queries do not round to whole pixels. The top and bottom edges stay at 0,
        // which GeometrySettersReadBack counts on.
        s->bbox_left = 3.5f;
        s->bbox_right = 6.25f;
        plain = Sprite_Add(s, "spr_plain");
        auto* v = new CSprite();
        v->type = 1;
        v->num_subimages = 1;
        vector = Sprite_Add(v, "spr_vector");
        auto* k = new CSprite();
        k->type = 2;
        k->num_subimages = 1;
        skeleton = Sprite_Add(k, "spr_skeleton");
    }
    // The global console pointer is put back here because the capturing console is a member of the
    // fixture and is destroyed right after; otherwise the global would be left pointing at a dead
    // object.
    void TearDown() override {
        g_DebugConsole = saved;
        Sprite_Free();
        Function_Clear();
    }
    static RValue Call(const char* name, std::vector<RValue> args = {}) { return CallBuiltin(name, std::move(args)); }
    // Gives the text of the script error the call raises, or an empty string when it raises none.
    static std::string Error(const char* name, std::vector<RValue> args) {
        return ErrorOf([&] { Call(name, std::move(args)); });
    }
    // Builds the script array that the _multi built-ins take. The array is created in v at its
    // full size, then each index is stored as a real, the way script numbers usually arrive.
    static RValue Indices(std::vector<int32_t> values) {
        RValue v;
        RefDynamicArrayOfRValue* a = Array_Create(&v, static_cast<int32_t>(values.size()));
        for (size_t i = 0; i < values.size(); ++i) *a->At(static_cast<int32_t>(i)) = static_cast<double>(values[i]);
        return v;
    }

    testsupport::CaptureConsole console;
    testsupport::VariableTablesScope tables;
    tagIConsole* saved = nullptr;
    int32_t plain = -1, vector = -1, skeleton = -1;
};

}  // namespace

// A method made of each built-in reports the argument count the built-in is registered with.
TEST_F(SpriteResource, MethodsOfTheBuiltinsReportTheirRegisteredArgumentCount) {
    // The expected counts are doubles because a method's length is read back as a script number.
    // Changing a registered argument count means changing its row here too.
    const std::pair<const char*, double> cases[] = {
        {"sprite_exists", 1}, {"sprite_get_name", 1}, {"sprite_get_number", 1},
        {"sprite_get_width", 1}, {"sprite_get_height", 1}, {"sprite_get_xoffset", 1},
        {"sprite_get_yoffset", 1}, {"sprite_get_bbox_mode", 1}, {"sprite_get_bbox_left", 1},
        {"sprite_get_bbox_right", 1}, {"sprite_get_bbox_top", 1}, {"sprite_get_bbox_bottom", 1},
        {"sprite_collision_mask", 9}, {"sprite_set_cache_size", 2}, {"sprite_set_cache_size_ext", 3},
        {"font_set_cache_size", 2}, {"sprite_get_tpe", 2}, {"sprite_set_offset", 3},
        {"sprite_set_bbox_mode", 2}, {"sprite_set_bbox", 5}, {"sprite_set_alpha_from_sprite", 2},
        {"sprite_add", 6}, {"sprite_add_ext", 5}, {"sprite_create_from_surface", 9},
        {"sprite_add_from_surface", 8}, {"sprite_replace", 7}, {"sprite_save_strip", 2},
        {"sprite_delete", 1}, {"sprite_duplicate", 1}, {"sprite_assign", 2},
        {"sprite_merge", 2}, {"sprite_save", 3}, {"sprite_prefetch", 1},
        {"sprite_prefetch_multi", 1}, {"sprite_flush", 1}, {"sprite_flush_multi", 1},
        {"sprite_set_speed", 3}, {"sprite_get_speed_type", 1}, {"sprite_get_speed", 1},
        {"sprite_get_nineslice", 1}, {"sprite_set_nineslice", 2}, {"sprite_nineslice_create", 0},
    };
    for (const auto& [name, count] : cases) EXPECT_EQ(testsupport::MethodLength(name), count) << name;
}

// Asks the same questions of an existing and a missing sprite, then does a round trip through the
// speed setters.
TEST_F(SpriteResource, QueriesAndMissingSprites) {
    const struct {
        const char* name;
        double value;
    } cases[] = {
        {"sprite_get_number", 2},      {"sprite_get_width", 8},        {"sprite_get_height", 4},
        {"sprite_get_bbox_left", 3.5}, {"sprite_get_bbox_right", 6.25}, {"sprite_get_xoffset", 0},
        {"sprite_exists", 1},
    };
    // Every query runs twice. With sprite 40 the answer is -1, except for sprite_exists, where a
    // missing sprite is an ordinary 0.
    for (const auto& c : cases) {
        EXPECT_EQ(Num(Call(c.name, {RValue(plain)})), c.value) << c.name;
        EXPECT_EQ(Num(Call(c.name, {RValue(40)})), std::string(c.name) == "sprite_exists" ? 0.0 : -1.0) << c.name;
    }
    // The result stays in a named variable because Arg_GetString takes its address, and the text
    // it returns may belong to that value.
    RValue name = Call("sprite_get_name", {RValue(40)});
    EXPECT_STREQ(Arg_GetString(&name, 0), "<undefined>");
    // These answer 0 even for a sprite that exists. All are called with three arguments, although
    // only sprite_set_cache_size_ext is registered with that many.
    for (const char* name : {"sprite_set_cache_size", "sprite_set_cache_size_ext", "font_set_cache_size",
                             "sprite_get_tpe"})
        EXPECT_EQ(Num(Call(name, {RValue(plain), RValue(1), RValue(1)})), 0.0) << name;

    Call("sprite_set_speed", {RValue(plain), RValue(12.5), RValue(1)});
    EXPECT_EQ(Num(Call("sprite_get_speed", {RValue(plain)})), 12.5);
    EXPECT_EQ(Num(Call("sprite_get_speed_type", {RValue(plain)})), 1.0);
    EXPECT_EQ(Num(Call("sprite_get_speed", {RValue(40)})), -1.0);
    // Covers the whole test so far: of all the calls made with sprite 40, only sprite_get_speed
    // writes a line.
    EXPECT_EQ(console.Take(), "Sprite id 40 not found\n");
}

TEST_F(SpriteResource, NineSliceObjectsAttachOnceAndDetach) {
    // The first query makes the nine-slice object and attaches it to the sprite. The second must
    // return that same object, hence the comparison of pointers rather than contents.
    RValue first = Call("sprite_get_nineslice", {RValue(plain)});
    ASSERT_EQ(first.Kind(), KIND_OBJECT);
    RValue second = Call("sprite_get_nineslice", {RValue(plain)});
    EXPECT_EQ(first.obj, second.obj);
    EXPECT_EQ(Sprite_Get(plain)->nineSliceData, first.obj);

    // A number that is not an object is turned down with a console line and no script error, and
    // the object already attached stays. Only -1 detaches, as the next call shows.
    Call("sprite_set_nineslice", {RValue(plain), RValue(0)});
    EXPECT_EQ(console.Take(),
              "Invalid second argument passed to sprite_set_nineslice() - should be a nineslice object\n");
    EXPECT_EQ(Sprite_Get(plain)->nineSliceData, first.obj);
    EXPECT_EQ(Num(Call("sprite_set_nineslice", {RValue(plain), RValue(-1)})), -1.0);
    EXPECT_EQ(Sprite_Get(plain)->nineSliceData, nullptr);

    // Creating an object attaches it to nothing; the set call does that, and the sprite then
    // refers to this very object and not to a copy.
    RValue made = Call("sprite_nineslice_create");
    ASSERT_EQ(made.Kind(), KIND_OBJECT);
    Call("sprite_set_nineslice", {RValue(plain), made});
    EXPECT_EQ(Sprite_Get(plain)->nineSliceData, made.obj);
    // Too few arguments is a script error, unlike the wrong kind of second argument above, which
    // only writes to the console.
    EXPECT_EQ(Error("sprite_set_nineslice", {RValue(plain)}),
              "Invalid number of arguments passed to sprite_set_nineslice() - should be 2 arguments");
}

TEST_F(SpriteResource, EditingRefusesOtherKindsWithTheirMessages) {
    // For built-ins with two sprites the message says which side was refused, so the vector or
    // skeleton sprite appears in either position. The plain sprite is refused by
    // sprite_add_from_surface for a different reason: it was never duplicated.
    const struct {
        const char* name;
        std::vector<int32_t> sprites;
        const char* error;
    } cases[] = {
        {"sprite_duplicate", {vector}, "sprite_duplicate: not supported for vector sprites"},
        {"sprite_duplicate", {skeleton}, "sprite_duplicate: not supported for skeleton based sprites"},
        {"sprite_assign", {plain, 40}, "Cannot assign to or from non-existing sprite"},
        {"sprite_assign", {vector, plain},
         "sprite_assign: not supported for vector sprites - destination sprite is a vector sprite"},
        {"sprite_merge", {plain, vector},
         "sprite_merge: not supported for vector sprites - source sprite is a vector sprite"},
        {"sprite_merge", {skeleton, plain},
         "sprite_merge: not supported for skeleton based sprites - destination sprite is a skeleton sprite"},
        {"sprite_merge", {plain, skeleton},
         "sprite_merge: not supported for skeleton based sprites - source sprite is a skeleton sprite"},
        {"sprite_save_strip", {vector}, "sprite_save_strip: not supported for vector sprites"},
        {"sprite_add_from_surface", {plain}, "sprite_add_from_surface() requires the destination sprite to have been duplicated"},
        {"sprite_set_alpha_from_sprite", {plain, vector},
         "sprite_set_alpha_from_sprite: not supported with vector sprites - sprite to derive transparency from is a "
         "vector sprite"},
    };
    for (const auto& c : cases) {
        // Arguments are the row's sprites followed by zeros up to eight, the largest count any
        // built-in in the table is registered with. For sprite_merge with two sprites that means
        // six zeros.
        std::vector<RValue> args;
        for (int32_t s : c.sprites) args.emplace_back(s);
        // The file name has to go in before the zeros, since sprite_save_strip reads it as its
        // second argument.
        if (std::string(c.name) == "sprite_save_strip") args.push_back(Str("out.png"));
        while (args.size() < 8) args.emplace_back(0);
        EXPECT_EQ(Error(c.name, args), c.error) << c.name;
    }
    // Missing sprites are not errors.
    EXPECT_EQ(Num(Call("sprite_duplicate", {RValue(40)})), -1.0);
    EXPECT_EQ(Num(Call("sprite_delete", {RValue(40)})), -1.0);
    // An empty string from Error means the call raised nothing, even with all nine arguments given
    // and no such sprite.
    EXPECT_EQ(Error("sprite_collision_mask", {RValue(40), RValue(0), RValue(0), RValue(0), RValue(0), RValue(0),
                                              RValue(0), RValue(0), RValue(0)}),
              "");
}

TEST_F(SpriteResource, ResidencyLines) {
    // A missing sprite gives 0 and a line, while a sprite of an unsupported kind gives -1. A
    // script can therefore tell the two apart by the result.
    EXPECT_EQ(Num(Call("sprite_flush", {RValue(40)})), 0.0);
    EXPECT_EQ(console.Take(), "sprite_flush: Sprite id 40 not found\n");
    EXPECT_EQ(Num(Call("sprite_prefetch", {RValue(vector)})), -1.0);
    EXPECT_EQ(console.Take(), "sprite_prefetch: not supported for vector sprites (sprite id " +
                                  std::to_string(vector) + ")\n");
    EXPECT_EQ(Num(Call("sprite_prefetch", {RValue(plain)})), 0.0);
    EXPECT_EQ(Num(Call("sprite_flush", {RValue(skeleton)})), -1.0);
    // Drops what the skeleton flush wrote, so the next comparison sees only the lines of the array
    // call.
    console.Take();

    // The first skeleton sprite ends the walk; later entries are never looked at.
    EXPECT_EQ(Num(Call("sprite_prefetch_multi", {Indices({plain, 40, skeleton, 41})})), -1.0);
    // Traced through {plain, 40, skeleton, 41}: plain writes nothing, 40 writes a line but the
    // walk goes on, and the skeleton writes a line and ends it with -1. Had the walk continued, 41
    // would have added another "not found" line.
    EXPECT_EQ(console.Take(), "sprite_prefetch_multi: Sprite id 40 not found\n"
                              "sprite_prefetch_multi: spine sprite does not have skeleton (sprite id " +
                                  std::to_string(skeleton) + ")\n");
    // A missing sprite alone does not make the whole call fail: the result is still 0.
    EXPECT_EQ(Num(Call("sprite_flush_multi", {Indices({plain, 40})})), 0.0);
    console.Take();
    EXPECT_EQ(Num(Call("sprite_flush_multi", {RValue(plain)})), -1.0);
    EXPECT_EQ(console.Take(), "sprite_flush_multi: parameter should be array of sprite indices\n");
}

TEST_F(SpriteResource, SaveStripUsesEachBitmapsOwnSize) {
    TempFolders folders;
    // Without frame bitmaps (a game-data sprite) nothing is written.
    Call("sprite_save_strip", {RValue(plain), Str("none.png")});
    // The sprite claims two frames, but its list of bitmaps is empty, and the bitmaps are what the
    // strip is written from.
    EXPECT_EQ(console.Take(), "sprite_save_strip() failed - Missing bitmap data\n");
    EXPECT_FALSE(std::filesystem::exists(folders.Save() + "none.png"));

    // A reduced-scale copy: the sprite is 8 x 4, its bitmaps 4 x 2.
    CSprite* s = Sprite_Get(plain);
    // The lowest byte is red and the highest is alpha: 0xFF0000FF is read back below as 255, 0, 0,
    // 255, and 0xFF00FF00 as opaque green.
    for (uint32_t colour : {0xFF0000FFu, 0xFF00FF00u}) {
        SpriteFrameBitmap b;
        b.width = 4;
        b.height = 2;
        // Eight pixels, one 32-bit value each, fill the 4 x 2 bitmap.
        b.pixels.assign(8, colour);
        s->bitmaps.push_back(b);
    }
    Call("sprite_save_strip", {RValue(plain), Str("strip.png")});
    std::ifstream in(folders.Save() + "strip.png", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(bytes.empty());
    int32_t w = 0, h = 0;
    std::string error;
    uint8_t* back = ReadPNG_DecodeImage(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &w, &h, &error);
    ASSERT_NE(back, nullptr) << error;
    // The strip is laid out by the sprite's size, not the bitmaps': two frames of 8 make 16
    // columns, and the height is the sprite's 4 rather than the bitmap's 2.
    EXPECT_EQ(w, 16);
    EXPECT_EQ(h, 4);
    // The decoded image has four bytes per pixel in rows of 16 pixels, so pixel (8, 1) starts at
    // byte (1 * 16 + 8) * 4 = 96.
    auto pixel = [&](int x, int y) {
        const uint8_t* p = back + (static_cast<size_t>(y) * 16 + x) * 4;
        return std::vector<int>{p[0], p[1], p[2], p[3]};
    };
    EXPECT_EQ(pixel(0, 0), (std::vector<int>{255, 0, 0, 255}));  // frame 0's bitmap
    EXPECT_EQ(pixel(8, 1), (std::vector<int>{0, 255, 0, 255}));  // frame 1 at column 8
    EXPECT_EQ(pixel(5, 3), (std::vector<int>{0, 0, 0, 255}));    // outside the small bitmap: black
    ReadPNG_Free(back);

    Call("sprite_save", {RValue(plain), RValue(1), Str("one.png")});
    EXPECT_TRUE(std::filesystem::exists(folders.Save() + "one.png"));
    // The sprite has bitmaps 0 and 1 only, so frame 5 is refused with a line. As the console is
    // compared whole, this also shows that the two successful saves before it wrote nothing.
    Call("sprite_save", {RValue(plain), RValue(5), Str("five.png")});
    EXPECT_EQ(console.Take(), "sprite_save() failed - no bitmap data available\n");
}

TEST_F(SpriteResource, GeometryChangesMarkTheInstancesDrawingTheSprite) {
    // A room on the stack stands in as the current room, because the sprite setters look for
    // affected instances there. The real pointer is kept and put back at the end.
    CRoom room;
    CRoom* savedRoom = g_CurrentRoom;
    g_CurrentRoom = &room;
    CInstance drawing(0, 0, 100001, 0, false), other(0, 0, 100002, 0, false);
    drawing.spriteIndex = plain;
    other.spriteIndex = vector;
    // One instance goes into the active list and the other into the deactivated list, to show that
    // both are searched.
    room.active.Append(&drawing);
    room.deactivated.Append(&other);
    // The flags are cleared by hand so that a set flag later can only come from the setter under
    // test, not from constructing the instance.
    drawing.instanceFlags &= ~IFLAG_BBOX_DIRTY;
    other.instanceFlags &= ~IFLAG_BBOX_DIRTY;

    Call("sprite_set_bbox_mode", {RValue(plain), RValue(3)});  // an unknown mode still marks
    EXPECT_NE(drawing.instanceFlags & IFLAG_BBOX_DIRTY, 0u);
    EXPECT_EQ(other.instanceFlags & IFLAG_BBOX_DIRTY, 0u);
    // The first instance is still marked from the call above, so only the deactivated one tells
    // anything here.
    Call("sprite_set_offset", {RValue(vector), RValue(2), RValue(1)});
    EXPECT_NE(other.instanceFlags & IFLAG_BBOX_DIRTY, 0u);
    EXPECT_EQ(Sprite_Get(vector)->xoffset, 2);

    // The instances are declared after the room and so are destroyed before it. Emptying the lists
    // first keeps the room from holding pointers to dead instances.
    room.active.Clear();
    room.deactivated.Clear();
    g_CurrentRoom = savedRoom;
}

// The geometry setters as the queries read them back: origin, bounding-box mode and a manual
// box (which only the manual mode takes); a missing sprite changes nothing and reports nothing.
TEST_F(SpriteResource, GeometrySettersReadBack) {
    using testsupport::CallCase;
    using testsupport::Outcome;
    // Joins seven query results into one string, each followed by a space, so every expected
    // string ends in a space as well.
    auto box = [&](double sprite) {
        std::string out;
        for (const char* q : {"sprite_get_bbox_mode", "sprite_get_bbox_left", "sprite_get_bbox_top",
                              "sprite_get_bbox_right", "sprite_get_bbox_bottom", "sprite_get_xoffset",
                              "sprite_get_yoffset"})
            out += CallCase(q, {RValue(sprite)}).result + " ";
        return out;
    };
    const double p = plain;
    EXPECT_EQ(box(p), "0 3.5 0 6.25 0 0 0 ");
    // The rows build on each other: each expected string is the state left by all rows before it.
    // Switching to mode 2 keeps the old box, and only the sprite_set_bbox after it brings in 1, 2,
    // 5.5, 3.
    const struct {
        const char* setter;
        std::vector<double> rest;
        const char* box;  // mode, left, top, right, bottom, x and y origin after it
    } cases[] = {
        {"sprite_set_offset", {3, -2}, "0 3.5 0 6.25 0 3 -2 "},
        {"sprite_set_bbox", {1, 2, 5, 3}, "0 3.5 0 6.25 0 3 -2 "},  // automatic mode: no change
        {"sprite_set_bbox_mode", {2}, "2 3.5 0 6.25 0 3 -2 "},
        {"sprite_set_bbox", {1, 2, 5.5, 3}, "2 1 2 5.5 3 3 -2 "},
        {"sprite_set_bbox_mode", {3}, "2 1 2 5.5 3 3 -2 "},  // no such mode
        {"sprite_set_bbox_mode", {-1}, "2 1 2 5.5 3 3 -2 "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.setter) + " " + std::to_string(c.rest[0]));
        std::vector<RValue> args{RValue(p)};
        for (double v : c.rest) args.emplace_back(v);
        EXPECT_EQ(CallCase(c.setter, args), (Outcome{"undefined", ""}));
        EXPECT_EQ(box(p), c.box);
        // The same call again with only the sprite swapped for a missing one: it must return
        // undefined and raise no error, just like the real one.
        args[0] = RValue(40);
        EXPECT_EQ(CallCase(c.setter, args), (Outcome{"undefined", ""}));
    }
    EXPECT_EQ(box(40), "-1 -1 -1 -1 -1 -1 -1 ");
    EXPECT_EQ(console.Take(), "");
}

// sprite_replace loads an image file into the sprite's own slot: 1 when it loaded, 0 when not
// (the sprite then keeps what it had), -1 for a sprite that does not exist.
TEST_F(SpriteResource, ReplaceLoadsIntoTheSlot) {
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/zanther_replace_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string folder = pattern;
    // The image is named by its full path under /tmp, so the sandbox is switched off for the
    // length of the test. The setting is global and must be turned back on afterwards.
    LoadSave_SetSandboxOff(true);
    const std::string file = folder + "/two.png";
    // Opaque white, 12 x 5 pixels. Split into two frames it gives the width 6 and height 5
    // expected below.
    std::vector<uint8_t> pixels(static_cast<size_t>(12) * 5 * 4, 255);
    const std::vector<uint8_t> png = testpng::WriteRgba(12, 5, pixels);
    std::FILE* f = std::fopen(file.c_str(), "wb");
    std::fwrite(png.data(), 1, png.size(), f);
    // Closing flushes the buffered bytes, so it has to happen before the built-in opens the file.
    std::fclose(f);
    const double p = plain;
    // The first row changes the sprite and the other two must leave it so. They pass 1 frame and
    // origin 0, so a failed call that still stored its arguments would no longer read back as "2 6
    // 5 1".
    const struct {
        double sprite;
        std::string file;
        double frames, xorigin;
        const char* result;
        const char* after;  // frame count, width, height and x origin of the plain sprite
    } cases[] = {
        {p, file, 2, 1, "1", "2 6 5 1"},
        {p, folder + "/none.png", 1, 0, "0", "2 6 5 1"},
        {40, file, 1, 0, "-1", "2 6 5 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(testsupport::CallCase("sprite_replace", {RValue(c.sprite), Str(c.file.c_str()), RValue(c.frames), RValue(0),
                                                           RValue(0), RValue(c.xorigin), RValue(0)}),
                  (testsupport::Outcome{c.result, ""}));
        std::string after;
        for (const char* q : {"sprite_get_number", "sprite_get_width", "sprite_get_height", "sprite_get_xoffset"})
            after += (after.empty() ? "" : " ") + testsupport::CallCase(q, {RValue(p)}).result;
        EXPECT_EQ(after, c.after);
        // Replacing the image does not rename the sprite. CallCase shows strings in quotes, hence
        // the escaped ones.
        EXPECT_EQ(testsupport::CallCase("sprite_get_name", {RValue(p)}).result, "\"spr_plain\"");
    }
    // The checks in the loop are all EXPECT, which carry on after a failure, so this restoring and
    // the removal of the folder are still reached.
    LoadSave_SetSandboxOff(false);
    std::filesystem::remove_all(folder);
    console.Take();
}

