// vertex_format_*, matrix_* and the lighting built-ins as scripts call them, through the
// runner's own registration.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "render/builtins_3d.h"
#include "render/lights.h"
#include "render/render_state.h"
#include "render/state_block.h"
#include "render/vertex_format.h"
#include "runtime/array.h"
#include "runtime/function_table.h"
#include "support/call_builtin.h"
#include "support/script_errors.h"
#include "support/values.h"

namespace {

// Drives the 3D script built-ins by name and checks both what they return and the C++ state they
// leave behind. Call runs one built-in, Error gives back the text of the script error it raises,
// and Array and Reals carry matrices to and from script values. The function table, matrix stack,
// matrix store and light stores are global, so SetUp registers the built-ins when they are absent
// and empties the stack before a test, while tests that change other stores put them back
// themselves. Vertex formats are built between a begin and an end call, and the id from end leads
// to the stored format.
class RenderBuiltins : public ::testing::Test {
protected:
    void SetUp() override {
        int32_t id;
        // The table outlives a single test, so finding this one name stands for all three
        // registrations having run already.
        if (!Function_Find("matrix_build", &id)) {
            Matrix_Register();
            Lights_Register();
            VertexFormat_Register();
        }
        // The stack is shared by the whole process. Without this, matrices left by an earlier test
        // would multiply into the results of the next.
        Call("matrix_stack_clear");
    }
    static RValue Call(const char* name, std::vector<RValue> args = {}) {
        return testsupport::CallBuiltin(name, std::move(args));
    }
    // Wraps each argument in an RValue of its own C++ type, so a bool stays a bool and an int a
    // number. An empty string means the call raised no error.
    template <typename... A>
    static std::string Error(const char* name, A... args) {
        return testsupport::ErrorOf([&] { Call(name, {RValue(args)...}); });
    }
    // Builds a one-dimensional script array by writing through the slots Array_Create made, in the
    // flat order the matrix built-ins read: 16 values make one matrix.
    static RValue Array(const std::vector<double>& values) {
        RValue v;
        RefDynamicArrayOfRValue* a = Array_Create(&v, static_cast<int32_t>(values.size()));
        for (size_t i = 0; i < values.size(); ++i) *a->At(static_cast<int32_t>(i)) = values[i];
        return v;
    }
    static std::vector<double> Reals(const RValue& v) {
        std::vector<double> out;
        EXPECT_EQ(v.Kind(), KIND_ARRAY);
        // EXPECT_EQ records a failure but carries on, so this return keeps a value of another kind
        // from being read through its array pointer.
        if (v.Kind() != KIND_ARRAY) return out;
        for (int32_t i = 0; i < v.arr->Length(); ++i) out.push_back(v.arr->At(i)->real);
        return out;
    }
    // Scales x, y and z and leaves w at 1, so Scale(1) is the identity that many checks compare
    // against.
    static std::vector<double> Scale(double s) {
        return {s, 0, 0, 0, 0, s, 0, 0, 0, 0, s, 0, 0, 0, 0, 1};
    }
    testsupport::VariableTablesScope m_tables;
};

TEST_F(RenderBuiltins, VertexFormatsLayOutTheirElements) {
    Call("vertex_format_begin");
    Call("vertex_format_add_position");
    Call("vertex_format_add_colour");
    Call("vertex_format_add_texcoord");
    const uint32_t id = static_cast<uint32_t>(Call("vertex_format_end").real);
    // The top byte of an id marks it as a vertex format, and the low 24 bits are left for
    // counting.
    EXPECT_EQ(id & 0xFF000000u, 0x1000000u);
    const VertexFormat* f = VertexFormat_Get(id);
    ASSERT_NE(f, nullptr);
    // Position takes 8 bytes here (two floats), colour 4 and texcoord 8: offsets 0, 8 and 12, and
    // a stride of 20.
    EXPECT_EQ(f->stride, 20);
    EXPECT_EQ(f->elements[1].offset, 8);
    EXPECT_EQ(f->elements[2].offset, 12);
    // 22 is 16 + 4 + 2: three different usages set three separate bits.
    EXPECT_EQ(f->usageMask, 22u);
    // One bit per element from bit 0 up, so three elements give binary 111.
    EXPECT_EQ(f->elementMask, 7u);
    // What the device is given to draw with it: one {input, type, offset} per element, in order,
    // the fixed programs' inputs for semantic index 0 and none (-1) for later ones.
    auto layout = [](uint32_t format) {
        GpuVertexLayout l;
        EXPECT_TRUE(VertexFormat_Layout(format, &l));
        // The stride and count go in as the first row, so a single comparison covers the whole
        // layout and a failure prints all of it.
        std::vector<std::vector<int32_t>> attribs = {{l.stride, l.count}};
        for (int32_t i = 0; i < l.count; ++i) attribs.push_back({l.attribs[i].input, l.attribs[i].type, l.attribs[i].offset});
        return attribs;
    };
    // Reads as stride 20 with 3 elements, then position at input 0, colour at input 1 and texcoord
    // at input 2, with their types and byte offsets.
    EXPECT_EQ(layout(id), (std::vector<std::vector<int32_t>>{{20, 3}, {0, 2, 0}, {1, 5, 8}, {2, 2, 12}}));

    // Blend weights and indices become texture coordinates with the next index.
    Call("vertex_format_begin");
    Call("vertex_format_add_texcoord");
    // The arguments are type, then usage. Type 4 fills 16 bytes, from offset 8 to 24, and type 6
    // in the next call fills 4, which gives the stride of 28 checked below.
    Call("vertex_format_add_custom", {RValue(4), RValue(5)});
    Call("vertex_format_add_custom", {RValue(6), RValue(6)});
    const uint32_t second = static_cast<uint32_t>(Call("vertex_format_end").real);
    // Ids are handed out one after another, which the check after the deletes relies on too.
    EXPECT_EQ(second, id + 1);
    const VertexFormat* g = VertexFormat_Get(second);
    ASSERT_NE(g, nullptr);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(g->elements[i].usage, VU_TEXCOORD);
        EXPECT_EQ(g->elements[i].semanticIndex, i);
    }
    EXPECT_STREQ(VertexFormat_UsageName(g->elements[2].usage), "TEXCOORD");
    EXPECT_EQ(layout(second), (std::vector<std::vector<int32_t>>{{28, 3}, {2, 2, 0}, {-1, 4, 8}, {-1, 6, 24}}));

    // Deleting twice or an id never issued does nothing; ids are not reissued.
    Call("vertex_format_delete", {RValue(static_cast<double>(second))});
    Call("vertex_format_delete", {RValue(static_cast<double>(second))});
    Call("vertex_format_delete", {RValue(12345.0)});
    EXPECT_EQ(VertexFormat_Get(second), nullptr);
    Call("vertex_format_begin");
    // A format with no elements still gets an id, and that id is one past the deleted one rather
    // than the same number again.
    EXPECT_EQ(static_cast<uint32_t>(Call("vertex_format_end").real), second + 1);
}

TEST_F(RenderBuiltins, VertexFormatMisuse) {
    EXPECT_EQ(Error("vertex_format_add_position"), "vertex_format_add_position(): haven't started a new format.");
    EXPECT_EQ(Error("vertex_format_end"), "vertex_format_end(): Can't end format, you haven't started one yet.");
    // add_custom without a format under way touches nothing.
    EXPECT_EQ(Error("vertex_format_add_custom", 1, 1), "");
    // Type and usage are checked before the call looks for an open format: bad values raise an
    // error here although none has been started.
    EXPECT_EQ(Error("vertex_format_add_custom", 7, 1), "vertex_format_add_custom(): illegal types");
    EXPECT_EQ(Error("vertex_format_add_custom", 1, 15), "vertex_format_add_custom(): illegal usage");
    // The refused call must not open a format, or the plain begin that follows would fail.
    EXPECT_EQ(Error("vertex_format_begin", 1), "vertex_format_begin(): Illegal argument count");
    Call("vertex_format_begin");
    // A refused begin leaves the open format as it was; the elements added next go into it.
    EXPECT_EQ(Error("vertex_format_begin"),
              "vertex_format_begin(): Can't start a new format, still creating another one.");
    // Fills the format to its limit of 32 elements, so the next add is the first one too many.
    for (int i = 0; i < 32; ++i) Call("vertex_format_add_normal");
    EXPECT_EQ(Error("vertex_format_add_colour"), "vertex_format_add_colour(): Too many elements");
    EXPECT_EQ(Error("vertex_format_add_custom", 1, 1), "");  // past 32: nothing added
    const uint32_t id = static_cast<uint32_t>(Call("vertex_format_end").real);
    const VertexFormat* f = VertexFormat_Get(id);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->count, 32);
    // A normal is three floats, 12 bytes, so the stride is 384. The refused colour and custom
    // elements added nothing to it.
    EXPECT_EQ(f->stride, 32 * 12);
    // With 32 elements every bit of the 32-bit mask is in use, so a higher element limit would
    // need a wider mask.
    EXPECT_EQ(f->elementMask, 0xFFFFFFFFu);
    VertexFormat_Delete(id);
}

TEST_F(RenderBuiltins, ByteSwapReversesEachComponent) {
    Call("vertex_format_begin");
    Call("vertex_format_add_position");
    Call("vertex_format_add_colour");
    const uint32_t id = static_cast<uint32_t>(Call("vertex_format_end").real);
    const VertexFormat* f = VertexFormat_Get(id);
    // Position and colour make a 12-byte vertex, so 24 bytes hold exactly two.
    std::vector<uint8_t> data(24);
    // Every byte holds its own index, so a reversed component shows up as a descending run such as
    // 3, 2, 1, 0.
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i);
    std::vector<uint8_t> swapped = data;
    VertexFormat_ByteSwap(f, swapped.data(), 5, 0, 24, false);  // cut to the two vertices that fit
    EXPECT_EQ(std::vector<int>(swapped.begin(), swapped.begin() + 4), (std::vector<int>{3, 2, 1, 0}));
    // Bytes 20 to 23 are the second vertex's colour (12 + 8), which shows that the swap reached
    // the last component that fits.
    EXPECT_EQ(std::vector<int>(swapped.begin() + 20, swapped.end()), (std::vector<int>{23, 22, 21, 20}));
    // Wrapping: the second vertex from offset 12 runs over the end into the start.
    swapped = data;
    VertexFormat_ByteSwap(f, swapped.data(), 2, 12, 24, true);
    EXPECT_EQ(std::vector<int>(swapped.begin(), swapped.begin() + 4), (std::vector<int>{3, 2, 1, 0}));
    // The first vertex starts at offset 12 and fills the buffer to its end at 24, so the second
    // begins again at byte 0, as the check above shows.
    EXPECT_EQ(std::vector<int>(swapped.begin() + 12, swapped.begin() + 16), (std::vector<int>{15, 14, 13, 12}));
    VertexFormat_Delete(id);
}

TEST_F(RenderBuiltins, MatrixBuildAndTransform) {
    // Arguments are position, rotation in degrees and scale, so this is a turn of 90 about z and
    // nothing else.
    const RValue m = Call("matrix_build", {RValue(0), RValue(0), RValue(0), RValue(0), RValue(0), RValue(90), RValue(1),
                                           RValue(1), RValue(1)});
    const std::vector<double> out = Reals(Call("matrix_transform_vertex", {m, RValue(1), RValue(0), RValue(0)}));
    ASSERT_EQ(out.size(), 3u);
    EXPECT_NEAR(out[0], 0.0, 1e-6);
    // A positive turn about z takes +x to -y. A sign slip in the rotation would give +1 here.
    EXPECT_NEAR(out[1], -1.0, 1e-6);
    EXPECT_NEAR(out[2], 0.0, 1e-6);
    // With a w argument after x, y and z the result has four values instead of three.
    EXPECT_EQ(Reals(Call("matrix_transform_vertex", {m, RValue(1), RValue(0), RValue(0), RValue(1)})).size(), 4u);
    EXPECT_EQ(Error("matrix_build", 1, 2), "Illegal argument count or type");

    EXPECT_EQ(Reals(Call("matrix_build_identity")), Scale(1));
    EXPECT_EQ(Reals(Call("matrix_transform_vertex", {Call("matrix_build_identity"), RValue(3), RValue(-4), RValue(5)})),
              (std::vector<double>{3, -4, 5}));
    // Near equals far here and in the next call, which would divide by zero in the depth terms;
    // the result is the identity instead of an error.
    EXPECT_EQ(Reals(Call("matrix_build_projection_ortho", {RValue(640), RValue(480), RValue(0), RValue(0)})), Scale(1));
    EXPECT_EQ(Reals(Call("matrix_build_projection_perspective", {RValue(640), RValue(480), RValue(1), RValue(1)})),
              Scale(1));
    EXPECT_EQ(Error("matrix_build_projection_perspective", 0, 480, 1, 100),
              "matrix_build_projection_perspective() - can't have width or height of zero");
    EXPECT_EQ(Error("matrix_build_projection_perspective_fov", 60, 0, 1, 100),
              "matrix_build_projection_perspective_fov() - can't have fov or aspect of zero");
    // Width 2, height 2, near 1, far 3: element 0 is 2 * 1 / 2 = 1, element 10 is 3 / (3 - 1) =
    // 1.5 and element 14 is -1 * 1.5.
    const std::vector<double> p =
        Reals(Call("matrix_build_projection_perspective", {RValue(2), RValue(2), RValue(1), RValue(3)}));
    EXPECT_DOUBLE_EQ(p[0], 1.0);
    EXPECT_DOUBLE_EQ(p[10], 1.5);
    // Element 11 copies view z into w for the perspective divide, which is why element 15 is 0.
    EXPECT_DOUBLE_EQ(p[11], 1.0);
    EXPECT_DOUBLE_EQ(p[14], -1.5);
    EXPECT_DOUBLE_EQ(p[15], 0.0);

    // The eye at z = -10 looks along +z with y up, so the axes stay as they are and element 14
    // moves the eye to the origin: -10 + 10 = 0.
    const std::vector<double> look = Reals(Call("matrix_build_lookat", {RValue(0), RValue(0), RValue(-10), RValue(0),
                                                                          RValue(0), RValue(0), RValue(0), RValue(1),
                                                                          RValue(0)}));
    EXPECT_EQ(look[0], 1.0);
    EXPECT_EQ(look[5], 1.0);
    EXPECT_EQ(look[10], 1.0);
    EXPECT_EQ(look[14], 10.0);
}

TEST_F(RenderBuiltins, MatrixArgumentsAreChecked) {
    // 3 is the first index past the valid matrix types, 0 to 2.
    EXPECT_EQ(Error("matrix_get", 3), "Illegal matrix type");
    EXPECT_EQ(Error("matrix_set", 0), "Illegal argument type, expecting matrix");
    EXPECT_EQ(Error("matrix_set", 0, 5), "Illegal argument type, expecting matrix");
    // An array of the wrong length gets a message of its own, apart from the one for a value that
    // is no array.
    EXPECT_EQ(testsupport::ErrorOf([&] { Call("matrix_set", {RValue(0), Array({1, 2, 3})}); }), "Illegal matrix");
    EXPECT_EQ(testsupport::ErrorOf([&] { Call("matrix_transform_vertex", {Array({1, 2, 3}), RValue(1), RValue(2), RValue(3)}); }),
              "Illegal argument type");
    EXPECT_EQ(Error("matrix_transform_vertex", 1, 2, 3, 4), "Illegal argument type");
    EXPECT_EQ(testsupport::ErrorOf([&] { Call("matrix_multiply", {Array(Scale(1))}); }),
              "Illegal argument count expected 2 got 1");
    EXPECT_EQ(Error("matrix_multiply", 1, 2), "Illegal argument type expected array");
    // The first matrix is valid, so the error shows that the second one's length is checked too.
    EXPECT_EQ(testsupport::ErrorOf([&] { Call("matrix_multiply", {Array(Scale(1)), Array({1})}); }),
              "Illegal matrix expected array with 16 elements");
    EXPECT_EQ(Reals(Call("matrix_multiply", {Array(Scale(2)), Array(Scale(3))}))[0], 6.0);
    // The store keeps what is set, with or without a device.
    Call("matrix_set", {RValue(2), Array(Scale(5))});
    EXPECT_EQ(Reals(Call("matrix_get", {RValue(2)})), Scale(5));
    // The store is global, so the identity goes back in before another test can read it.
    Call("matrix_set", {RValue(2), Array(Scale(1))});
}

// The argument count each built-in is registered with is what a method made of it reports as
// its "length" (-1: any number of arguments).
TEST_F(RenderBuiltins, MethodsOfTheBuiltinsReportTheirRegisteredArgumentCount) {
    // The two -1 entries take an optional argument: matrix_transform_vertex a w, matrix_stack_push
    // its matrix.
    const std::pair<const char*, double> cases[] = {
        {"matrix_get", 1},
        {"matrix_set", 2},
        {"matrix_build_identity", 0},
        {"matrix_build", 9},
        {"matrix_build_lookat", 9},
        {"matrix_build_projection_ortho", 4},
        {"matrix_build_projection_perspective", 4},
        {"matrix_build_projection_perspective_fov", 4},
        {"matrix_multiply", 2},
        {"matrix_transform_vertex", -1},
        {"matrix_stack_push", -1},
        {"matrix_stack_pop", 0},
        {"matrix_stack_set", 1},
        {"matrix_stack_clear", 0},
        {"matrix_stack_top", 0},
        {"matrix_stack_is_empty", 0},
        {"draw_set_lighting", 1},
        {"draw_get_lighting", 0},
        {"draw_light_define_ambient", 1},
        {"draw_light_define_direction", 5},
        {"draw_light_define_point", 6},
        {"draw_light_enable", 2},
        {"draw_light_get_ambient", 0},
        {"draw_light_get", 1},
    };
    for (const auto& [name, count] : cases) EXPECT_EQ(testsupport::MethodLength(name), count) << name;
}

TEST_F(RenderBuiltins, TheMatrixStack) {
    EXPECT_EQ(Call("matrix_stack_is_empty").real, 1.0);
    // Push M then N gives N x M x base.
    const std::vector<double> translate = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 0, 0, 1};
    // The translation sits in elements 12 to 14, here 5 along x.
    Call("matrix_stack_push", {Array(translate)});
    Call("matrix_stack_push", {Array(Scale(2))});
    const std::vector<double> top = Reals(Call("matrix_stack_top"));
    EXPECT_EQ(top[0], 2.0);
    EXPECT_EQ(top[12], 5.0);  // N x M: the scale applies first, then the translation
    EXPECT_EQ(Call("matrix_stack_is_empty").real, 0.0);
    Call("matrix_stack_clear");
    // Pushing without an argument still uses up an entry, so 50 of them fill the stack.
    for (int i = 0; i < 50; ++i) Call("matrix_stack_push");
    EXPECT_EQ(Error("matrix_stack_push"), "matrix_stack_push() - stack is full");
    // Ten more pops than entries: popping an empty stack raises no error, and its top reads as the
    // identity.
    for (int i = 0; i < 60; ++i) Call("matrix_stack_pop");
    EXPECT_EQ(Reals(Call("matrix_stack_top")), Scale(1));
    EXPECT_EQ(Error("matrix_stack_push", 3), "matrix_stack_push() - argument must be matrix");
    EXPECT_EQ(testsupport::ErrorOf([&] { Call("matrix_stack_push", {Array({1})}); }), "matrix_stack_push() - matrix not valid");
    EXPECT_EQ(Error("matrix_stack_set"), "matrix_stack_set() - expects matrix");
    // Setting works on an empty stack as well, and the top then reads back the given matrix.
    Call("matrix_stack_set", {Array(Scale(4))});
    EXPECT_EQ(Reals(Call("matrix_stack_top"))[5], 4.0);
}

TEST_F(RenderBuiltins, LightsInBothStores) {
    // Both light stores are global, so the defaults are put back before they are checked.
    Lights_Reset();
    // The two stores start out different: white with a full top byte for scripts, black for the
    // fixed lights.
    EXPECT_EQ(Call("draw_light_get_ambient").real, 4294967295.0);
    EXPECT_EQ(g_FixedLights.ambient[0], 0.0f);
    const double colour = 0x123456;
    Call("draw_light_define_direction", {RValue(0), RValue(0), RValue(0), RValue(-2), RValue(colour)});
    EXPECT_EQ(g_FixedLights.vector[0][0], 0.0f);
    // The direction is stored at unit length: -2 divided by its length 2.
    EXPECT_EQ(g_FixedLights.vector[0][2], -1.0f);
    const std::vector<double> light = Reals(Call("draw_light_get", {RValue(0)}));
    // The order is enabled, type, x, y, z, range, colour. The direction reads back as z = +1,
    // opposite in sign to the fixed store, and the colour comes back with its top byte set, as
    // 0xFF123456.
    const std::vector<double> expected = {0, 0, 0, 0, 1, 1, static_cast<double>(0x123456u | 0xFF000000u)};
    EXPECT_EQ(light, expected);

    Call("draw_light_define_point", {RValue(1), RValue(10), RValue(20), RValue(30), RValue(100), RValue(255)});
    Call("draw_light_enable", {RValue(1), RValue(true)});
    const std::vector<double> point = Reals(Call("draw_light_get", {RValue(1)}));
    EXPECT_EQ(point[0], 1.0);
    EXPECT_EQ(point[1], 1.0);
    EXPECT_EQ(point[2], 10.0);
    EXPECT_EQ(point[5], 100.0);
    EXPECT_EQ(g_FixedLights.enabled[1], 1);
    // The device's light 1 is the same point light.
    EXPECT_EQ(g_FixedLights.type[1], 1);
    EXPECT_EQ(std::vector<float>(g_FixedLights.vector[1], g_FixedLights.vector[1] + 3), (std::vector<float>{10, 20, 30}));
    EXPECT_EQ(g_FixedLights.range[1], 100.0f);
    // Red is the low byte of a script colour, so 255 is full red and no green.
    EXPECT_EQ(g_FixedLights.colour[1][0], 1.0f);
    EXPECT_EQ(g_FixedLights.colour[1][1], 0.0f);

    // A zero-length direction is no direction at all.
    Call("draw_light_define_direction", {RValue(2), RValue(0), RValue(0), RValue(0), RValue(colour)});
    // Dividing by a length of zero would give NaN, so both stores are checked to hold plain
    // numbers.
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(g_FixedLights.vector[2][c], 0.0f);
        EXPECT_FALSE(std::isnan(g_ScriptLights.direction[2][c]));
    }

    EXPECT_EQ(Error("draw_light_enable", 8, true), "Light index out of range - must be between 0 and 7 (inclusive)");
    EXPECT_EQ(Error("draw_light_get"), "draw_light_get() - wrong number of arguments - should take light index");
    EXPECT_EQ(Error("draw_light_get", -1), "draw_light_get() - light index out of range");

    Call("draw_light_define_ambient", {RValue(static_cast<double>(0xFF0000))});
    // Unlike a light's colour, the ambient colour comes back without a filled top byte.
    EXPECT_EQ(Call("draw_light_get_ambient").real, static_cast<double>(0xFF0000));
    EXPECT_EQ(g_FixedLights.ambient[2], 1.0f);
    Call("draw_set_lighting", {RValue(true)});
    EXPECT_EQ(Call("draw_get_lighting").real, 1.0);
    // Lighting is a render state, not a field of the light stores, so Lights_Reset is no
    // substitute for switching it off by hand.
    EXPECT_EQ(g_RenderStateManager.GetRenderState(RS_LIGHTING), 1u);
    Call("draw_set_lighting", {RValue(false)});
    Lights_Reset();
}

}  // namespace
