// gpu_get_* / gpu_set_* and the state's ds_map form as scripts call them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/ds_map.h"
#include "data/ds_pool.h"
#include "render/batcher.h"
#include "render/builtins_3d.h"
#include "render/render_state.h"
#include "render/surface.h"
#include "render/vertex_format.h"
#include "runtime/array.h"
#include "runtime/console.h"
#include "runtime/function_table.h"
#include "runtime/shared_string.h"
#include "support/call_builtin.h"
#include "support/capture_console.h"
#include "support/script_errors.h"

namespace {

// Each test starts from a reset state manager and an empty captured console. Built-ins are reached
// by name through Call, the way a script does, while Render reads the raw render state behind
// them. Most checks set through one route and read through the other, so a setter and getter that
// share the same mistake still fail.
class GpuStateBuiltins : public ::testing::Test {
protected:
    void SetUp() override {
        int32_t id;
        // The function table outlives a single test, so registration runs only while the name is
        // not yet found. gpu_get_blendmode is the probe for the whole group, which
        // GpuState_Register adds in one call.
        if (!Function_Find("gpu_get_blendmode", &id)) GpuState_Register();
        // The manager is a global, so without the reset a test would inherit the states of the one
        // before. Literals such as "0 4 1 1" further down are the values right after this call.
        g_RenderStateManager.Reset();
        // The old pointer has to be saved before the next line replaces it. m_console dies with
        // the fixture, so TearDown must put the old one back or the global would point at a
        // destroyed object.
        m_saved = g_DebugConsole;
        g_DebugConsole = &m_console;
    }
    void TearDown() override { g_DebugConsole = m_saved; }
    static RValue Call(const char* name, std::vector<RValue> args = {}) {
        return testsupport::CallBuiltin(name, std::move(args));
    }
    // Builds a script array of real values. Array_Create fixes the length from the vector, and the
    // loop then assigns each slot, so {1, 2, 3} makes the three-element array used to provoke the
    // short-array error.
    static RValue Array(const std::vector<double>& values) {
        RValue v;
        RefDynamicArrayOfRValue* a = Array_Create(&v, static_cast<int32_t>(values.size()));
        for (size_t i = 0; i < values.size(); ++i) *a->At(static_cast<int32_t>(i)) = values[i];
        return v;
    }
    // Turns an array result back into plain doubles for comparing. A result of another kind
    // records a failure and gives an empty vector, so the caller's comparison fails as well
    // instead of reading through v.arr. The elements' own kinds are not checked.
    static std::vector<double> Reals(const RValue& v) {
        std::vector<double> out;
        EXPECT_EQ(v.Kind(), KIND_ARRAY);
        if (v.Kind() == KIND_ARRAY)
            for (int32_t i = 0; i < v.arr->Length(); ++i) out.push_back(v.arr->At(i)->real);
        return out;
    }
    // Returns the raw 32-bit value, so states that hold floats come back as their bit pattern and
    // flags as 0 or 1.
    static uint32_t Render(int32_t id) { return g_RenderStateManager.GetRenderState(id); }
    testsupport::VariableTablesScope m_tables;
    testsupport::CaptureConsole m_console;
    tagIConsole* m_saved = nullptr;
};

TEST_F(GpuStateBuiltins, BlendModesReadBackOnlyWhenTheFactorsFormOne) {
    // The mode passed to the setter, then the source and destination factors it must leave in the
    // render states. Mode 7 has no factors of its own and is expected to get mode 0's pair, 5 and
    // 6.
    struct Case {
        int mode;
        uint32_t src, dst;
    } cases[] = {{0, 5, 6}, {1, 5, 2}, {2, 5, 4}, {3, 1, 4}, {7, 5, 6}};
    for (const Case& c : cases) {
        Call("gpu_set_blendmode", {RValue(c.mode)});
        EXPECT_EQ(Render(RS_SRCBLEND), c.src) << c.mode;
        // The destination is read from the alpha state while the source above is read from the
        // colour state. Together they show that a plain mode writes its factors to the separate
        // alpha pair too.
        EXPECT_EQ(Render(RS_DESTBLENDALPHA), c.dst) << c.mode;
        // The getter works back from the factors and does not remember the number that was set.
        // After mode 7 the factors are 5 and 6, which is mode 0, so 0 comes back.
        EXPECT_EQ(Call("gpu_get_blendmode").real, c.mode == 7 ? 0 : c.mode);
    }
    // Separate alpha factors make the mode unnameable although the colour factors are mode 0's.
    Call("gpu_set_blendmode_ext_sepalpha", {RValue(5), RValue(6), RValue(2), RValue(1)});
    // The colour pair 5, 6 alone would read as mode 0, but the alpha pair is 2, 1. No single mode
    // describes both, and -1 says so.
    EXPECT_EQ(Call("gpu_get_blendmode").real, -1);
    EXPECT_EQ(Render(RS_SEPARATEALPHABLENDENABLE), 1u);
    EXPECT_EQ(Reals(Call("gpu_get_blendmode_ext_sepalpha")), (std::vector<double>{5, 6, 2, 1}));
    // The array form takes its first two elements and switches separate alpha off.
    Call("gpu_set_blendmode_ext", {Array({9, 10, 99})});
    // 9 and 10 are the first two elements. The extra 99 neither raises an error nor shows up in
    // the result.
    EXPECT_EQ(Reals(Call("gpu_get_blendmode_ext")), (std::vector<double>{9, 10}));
    // The alpha source was 2 after the call above. It now follows the colour source, so an old
    // alpha factor cannot come back when separate alpha is switched on again.
    EXPECT_EQ(Render(RS_SRCBLENDALPHA), 9u);
    EXPECT_EQ(Render(RS_SEPARATEALPHABLENDENABLE), 0u);
}

TEST_F(GpuStateBuiltins, FogKeepsColourAndRangeWhenSwitchedOff) {
    Call("gpu_set_fog", {RValue(true), RValue(255), RValue(0), RValue(100)});
    // Colour 255 is red with a zero alpha byte, and it reads back as 4278190335, which is
    // 0xFF0000FF. The setter fills in an opaque alpha, so a script does not get back exactly the
    // number it passed.
    EXPECT_EQ(Reals(Call("gpu_get_fog")), (std::vector<double>{1, 4278190335.0, 0, 100}));
    // The array form carries enable, colour, start and end in one argument. With enable 0 the
    // other three are not taken: colour 12 and range 10 to 20 are dropped, and the next read still
    // shows the first call's values with just the flag changed.
    Call("gpu_set_fog", {Array({0, 12, 10, 20})});
    EXPECT_EQ(Reals(Call("gpu_get_fog")), (std::vector<double>{0, 4278190335.0, 0, 100}));
}

TEST_F(GpuStateBuiltins, ColourWritesAndSamplerStages) {
    // The four flags are red, green, blue and alpha, packed from the lowest bit up. True, false,
    // true, false gives 1 + 4 = 5, and the getter unpacks that into 1, 0, 1, 0. Setting by one
    // spelling and reading by the other shows that both use the same state.
    Call("gpu_set_colourwriteenable", {RValue(true), RValue(false), RValue(true), RValue(false)});
    EXPECT_EQ(Render(RS_COLORWRITEENABLE), 5u);
    EXPECT_EQ(Reals(Call("gpu_get_colorwriteenable")), (std::vector<double>{1, 0, 1, 0}));

    Call("gpu_set_texrepeat", {RValue(true)});
    // Address value 0 means repeat. The setter without a stage has to reach all the stages, so the
    // loop goes through the sampler states directly instead of trusting the plain getter, which
    // gives a single answer.
    for (int32_t s = 0; s < RS_STAGE_COUNT; ++s) EXPECT_EQ(g_RenderStateManager.GetSamplerState(s, SS_ADDRESSV), 0u);
    EXPECT_EQ(Call("gpu_get_texrepeat").real, 1);

    Call("gpu_set_texfilter_ext", {RValue(3), RValue(false)});
    EXPECT_EQ(Call("gpu_get_texfilter_ext", {RValue(3)}).real, 0);
    // Stage 3 was switched off alone, and the plain getter still answers 1. Setting one stage
    // therefore leaves the value reported for the sampler as a whole untouched.
    EXPECT_EQ(Call("gpu_get_texfilter").real, 1);
    // A stage outside 0-7 changes nothing and reports nothing; its getter keeps the start value.
    Call("gpu_set_texfilter_ext", {RValue(9), RValue(false)});
    // An untouched stage in range has a bias of 0, as the last check of this test shows for the
    // plain getter. The -1 is therefore recognisable as the answer for stage 9.
    EXPECT_EQ(Call("gpu_get_tex_mip_bias_ext", {RValue(9)}).real, -1);

    Call("gpu_set_tex_mip_bias_ext", {RValue(2), RValue(-0.5)});
    // -0.5 is exact in a 32-bit float, so the value survives being kept as a float and can be
    // compared with EXPECT_EQ.
    EXPECT_EQ(Call("gpu_get_tex_mip_bias_ext", {RValue(2)}).real, -0.5);
    EXPECT_EQ(Call("gpu_get_tex_mip_bias").real, 0);
}

// The state stack: a push keeps every render and sampler state, a pop brings back what the
// matching push kept; popping an empty stack and pushing a full one say so and keep the states.
TEST_F(GpuStateBuiltins, TheStateStackRestoresWhatEachPushKept) {
    // Sums up four states in one string: blend mode, depth function, then the filter of stages 2
    // and 5. A failed comparison shows at once which of them was not restored. Two stages are read
    // so that a stack keeping one stage alone would be noticed.
    const auto state = [] {
        return std::to_string(static_cast<int>(Call("gpu_get_blendmode").real)) + " " +
               std::to_string(static_cast<int>(Call("gpu_get_zfunc").real)) + " " +
               std::to_string(static_cast<int>(Call("gpu_get_tex_filter_ext", {RValue(2)}).real)) + " " +
               std::to_string(static_cast<int>(Call("gpu_get_tex_filter_ext", {RValue(5)}).real));
    };
    EXPECT_EQ(state(), "0 4 1 1");
    Call("gpu_set_blendmode", {RValue(1)});
    Call("gpu_set_tex_filter_ext", {RValue(2), RValue(false)});
    // The first push keeps "1 4 0 1". The changes after it lead to "3 7 1 0", which the second
    // push keeps, and the last blend mode change is kept by nobody. The two pops must therefore
    // bring these back in reverse order.
    EXPECT_EQ(Call("gpu_push_state").Kind(), KIND_UNDEFINED);
    Call("gpu_set_blendmode", {RValue(3)});
    Call("gpu_set_zfunc", {RValue(7)});
    Call("gpu_set_tex_filter_ext", {RValue(2), RValue(true)});
    Call("gpu_set_tex_filter_ext", {RValue(5), RValue(false)});
    Call("gpu_push_state");
    Call("gpu_set_blendmode", {RValue(0)});
    EXPECT_EQ(state(), "0 7 1 0");
    EXPECT_EQ(Call("gpu_pop_state").Kind(), KIND_UNDEFINED);
    EXPECT_EQ(state(), "3 7 1 0");
    Call("gpu_pop_state");
    EXPECT_EQ(state(), "1 4 0 1");
    EXPECT_EQ(m_console.Text(), "");
    // Two pushes have been matched by two pops, so this third one finds the stack empty. It writes
    // one console line, raises no script error and leaves the states as the last pop set them.
    Call("gpu_pop_state");
    EXPECT_EQ(m_console.Take(), "Attempting to drop below bottom of GPU state stack\n");
    EXPECT_EQ(state(), "1 4 0 1");
    // RS_STACK_SIZE pushes yield the message exactly once, so the last is refused and one entry
    // fewer than the constant fits. The loop below pops RS_STACK_SIZE - 1 times without a word,
    // which confirms the refused push took no entry.
    for (int32_t i = 0; i < RS_STACK_SIZE; ++i) Call("gpu_push_state");
    EXPECT_EQ(m_console.Take(), "GPU state stack has run out of space\n");
    for (int32_t i = 0; i < RS_STACK_SIZE - 1; ++i) Call("gpu_pop_state");
    EXPECT_EQ(m_console.Text(), "");
    EXPECT_EQ(state(), "1 4 0 1");
}

// draw_flush hands the pending batch on; draw_texture_flush also lets go of the textures' GPU
// copies and tells the debugger.
TEST_F(GpuStateBuiltins, TheFlushesEmptyTheBatchAndTellTheDebugger) {
    // Vertices left over from earlier drawing would be counted with the three reserved next, so
    // the batch has to start out empty.
    Graphics::FlushBatch();
    Graphics::AllocVerts(PR_TRIANGLELIST, nullptr, VERTEX_TEX_COLOUR_POS, 3);
    ASSERT_EQ(Graphics::g_PendingBatch.count, 3);
    EXPECT_EQ(Call("draw_flush").real, 0);
    EXPECT_EQ(Graphics::g_PendingBatch.count, 0);
    // The hook is a plain function pointer, so its lambda cannot capture and needs a static to
    // write to. That static survives when the test is run again in the same process, hence the
    // clear.
    static std::vector<std::string> notes;
    notes.clear();
    const SurfaceViewHooks saved = GR_Surface_ViewHooks();
    // Changing a copy replaces debugNote alone and keeps the other hooks as they were. The saved
    // set has to go back at the end because the hooks are global.
    SurfaceViewHooks hooks = saved;
    hooks.debugNote = [](const char* text) { notes.emplace_back(text); };
    GR_Surface_SetViewHooks(hooks);
    // The batch is filled again because draw_flush already emptied it. Otherwise the count of 0
    // below would prove nothing about draw_texture_flush.
    Graphics::AllocVerts(PR_TRIANGLELIST, nullptr, VERTEX_TEX_COLOUR_POS, 3);
    EXPECT_EQ(Call("draw_texture_flush").real, 0);
    EXPECT_EQ(Graphics::g_PendingBatch.count, 0);
    EXPECT_EQ(notes, std::vector<std::string>{"Flushed all textures"});
    GR_Surface_SetViewHooks(saved);
}

// The argument count each built-in is registered with, as a method made of it reports it.
TEST_F(GpuStateBuiltins, MethodsReportTheirRegisteredArgumentCount) {
    // Zero is for getters and actions without input, 1 for a single value or stage index, 2 for a
    // stage with its value. The built-ins under -1 accept either one array or separate values, so
    // they have no fixed count and check it themselves.
    const struct {
        double count;
        std::vector<const char*> names;
    } kCounts[] = {
        {0,
         {"gpu_get_blendenable", "gpu_get_ztestenable", "gpu_get_zfunc", "gpu_get_cullmode", "gpu_get_zwriteenable",
          "gpu_get_fog", "gpu_get_blendmode", "gpu_get_blendmode_ext", "gpu_get_blendmode_ext_sepalpha",
          "gpu_get_blendmode_src", "gpu_get_blendmode_dest", "gpu_get_blendmode_srcalpha", "gpu_get_blendmode_destalpha",
          "gpu_get_colorwriteenable", "gpu_get_colourwriteenable", "gpu_get_alphatestenable", "gpu_get_alphatestref",
          "gpu_get_texfilter", "gpu_get_texrepeat", "gpu_get_tex_filter", "gpu_get_tex_repeat", "gpu_get_tex_mip_filter",
          "gpu_get_tex_mip_bias", "gpu_get_tex_min_mip", "gpu_get_tex_max_mip", "gpu_get_tex_max_aniso",
          "gpu_get_tex_mip_enable", "gpu_push_state", "gpu_pop_state", "gpu_get_state", "draw_flush",
          "draw_texture_flush"}},
        {1,
         {"gpu_get_texfilter_ext", "gpu_get_texrepeat_ext", "gpu_get_tex_filter_ext", "gpu_get_tex_repeat_ext",
          "gpu_get_tex_mip_filter_ext", "gpu_get_tex_mip_bias_ext", "gpu_get_tex_min_mip_ext", "gpu_get_tex_max_mip_ext",
          "gpu_get_tex_max_aniso_ext", "gpu_get_tex_mip_enable_ext", "gpu_set_blendenable", "gpu_set_ztestenable",
          "gpu_set_zfunc", "gpu_set_cullmode", "gpu_set_zwriteenable", "gpu_set_blendmode", "gpu_set_alphatestenable",
          "gpu_set_alphatestref", "gpu_set_texfilter", "gpu_set_texrepeat", "gpu_set_tex_filter", "gpu_set_tex_repeat",
          "gpu_set_tex_mip_filter", "gpu_set_tex_mip_bias", "gpu_set_tex_min_mip", "gpu_set_tex_max_mip",
          "gpu_set_tex_max_aniso", "gpu_set_tex_mip_enable", "gpu_set_state"}},
        {2,
         {"gpu_set_texfilter_ext", "gpu_set_texrepeat_ext", "gpu_set_tex_filter_ext", "gpu_set_tex_repeat_ext",
          "gpu_set_tex_mip_filter_ext", "gpu_set_tex_mip_bias_ext", "gpu_set_tex_min_mip_ext", "gpu_set_tex_max_mip_ext",
          "gpu_set_tex_max_aniso_ext", "gpu_set_tex_mip_enable_ext"}},
        {-1,
         {"gpu_set_fog", "gpu_set_blendmode_ext", "gpu_set_blendmode_ext_sepalpha", "gpu_set_colorwriteenable",
          "gpu_set_colourwriteenable"}},
    };
    for (const auto& c : kCounts)
        for (const char* name : c.names) EXPECT_EQ(testsupport::MethodLength(name), c.count) << name;
}

TEST_F(GpuStateBuiltins, AnisotropyOutsideOneToSixteenIsRefused) {
    // 0 and 17 are the nearest values outside the range. A refused value must leave the start
    // value of 16 in place, which is why the getter is asked after both setters in each round.
    for (int bad : {0, 17}) {
        Call("gpu_set_tex_max_aniso", {RValue(bad)});
        Call("gpu_set_tex_max_aniso_ext", {RValue(1), RValue(bad)});
        EXPECT_EQ(Call("gpu_get_tex_max_aniso_ext", {RValue(1)}).real, 16);
    }
    // Two bad values times two setters make four lines, so each refusal is reported once and
    // nothing else is written to the console.
    EXPECT_EQ(m_console.lines.size(), 4u);
    EXPECT_TRUE(m_console.Has("gpu_set_tex_max_aniso() - value must be between 1 and 16"));
    Call("gpu_set_tex_max_aniso", {RValue(4)});
    // 4 lies in the range, and the setter without a stage reaches the last one, stage 7.
    EXPECT_EQ(Call("gpu_get_tex_max_aniso_ext", {RValue(7)}).real, 4);
}

TEST_F(GpuStateBuiltins, StateMapRoundTripsAndAppliesSingleKeys) {
    // The result is a ds_map index of the kind a script holds. The caller owns that map, which is
    // why it is destroyed explicitly near the end of the test.
    const int32_t id = static_cast<int32_t>(Call("gpu_get_state").real);
    CDS_Map* map = DsMap_Get(id);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->Size(), 98);
    // Per-stage entries are keyed by name plus stage number, so "maxmip7" is the mip limit of
    // stage 7. Its 16 is the start value, and the same number is expected after the map has been
    // applied again.
    RValue key;
    RValue_SetString(&key, "maxmip7");
    ASSERT_NE(map->Find(key), nullptr);
    EXPECT_EQ(map->Find(key)->value.real, 16.0);

    // These three changes come after the snapshot, and applying the map must undo all of them: one
    // plain state, one sampler state of a single stage, and the fog group.
    Call("gpu_set_blendmode", {RValue(1)});
    Call("gpu_set_tex_max_mip_ext", {RValue(7), RValue(3)});
    Call("gpu_set_fog", {RValue(true), RValue(0x123456), RValue(2), RValue(8)});
    Call("gpu_set_state", {RValue(id)});
    EXPECT_EQ(Call("gpu_get_blendmode").real, 0);
    EXPECT_EQ(Call("gpu_get_tex_max_mip_ext", {RValue(7)}).real, 16);
    // Applying a map writes fog colour and range even though the stored flag is off, unlike
    // gpu_set_fog with enable 0. The colour also returns as plain 0, without the opaque alpha that
    // gpu_set_fog adds.
    EXPECT_EQ(Reals(Call("gpu_get_fog")), (std::vector<double>{0, 0, 0, 1}));

    // Only the keys a map holds change; keys that are not text are skipped.
    Call("gpu_set_fog", {RValue(true), RValue(0x123456), RValue(2), RValue(8)});
    // A map built by hand with one usable key. DsMap_Place gives it an index that gpu_set_state
    // can look up, and it is later released through that index and not with delete.
    auto* single = new CDS_Map();
    RValue zfunc;
    RValue_SetString(&zfunc, "zfunc");
    single->Add(zfunc, RValue(7));
    // The key is the number 3, not text. Were it not skipped, the call below could fail or change
    // some state.
    single->Add(RValue(3), RValue(1));
    const int32_t singleId = DsMap_Place(single);
    Call("gpu_set_state", {RValue(singleId)});
    EXPECT_EQ(Call("gpu_get_zfunc").real, 7);
    // Fog was switched on just before and the map has no fog keys, so flag, colour and range stay.
    // Setting the depth function does not switch the depth test on either, as the next check
    // shows.
    EXPECT_EQ(Reals(Call("gpu_get_fog")), (std::vector<double>{1, 0xFF123456u, 2, 8}));
    EXPECT_EQ(Render(RS_ZTESTENABLE), 0u);
    DsMap_Destroy(id);
    DsMap_Destroy(singleId);
    // The map is gone by now, so its old index must raise a script error and not be ignored.
    EXPECT_EQ(testsupport::ErrorOf([&] { Call("gpu_set_state", {RValue(id)}); }),
              "gpu_set_state() - ds_map index is invalid");
}

TEST_F(GpuStateBuiltins, ArgumentCountsAreReportedWithEachBuiltinsText) {
    // A plain number, so a built-in that takes a single array also sees the wrong kind of argument
    // in it. That is how the rows passing single to gpu_set_fog and its like reach the "invalid
    // array" text, while pair and triple reach the count text.
    const RValue one(1);
    const std::vector<RValue> none, single{one}, pair{one, one}, triple{one, one, one};
    // The name called, the arguments and the exact error text. The text often names a different
    // spelling from the one called: gpu_get_tex_repeat reports gpu_get_texrepeat(), and both
    // colour-write getters report gpu_get_colorwriteenable_r(). Compare with the table before
    // making these uniform. args points at the vectors above, which must outlive the table.
    struct Case {
        const char* name;
        const std::vector<RValue>* args;
        const char* message;
    } cases[] = {
        {"gpu_get_blendenable", &single, "gpu_get_blendenable() - shouldn't take any arguments"},
        {"gpu_get_ztestenable", &single, "gpu_get_ztestenable() - shouldn't take any arguments"},
        {"gpu_get_zwriteenable", &single, "gpu_get_zwriteenable() - shouldn't take any arguments"},
        {"gpu_get_alphatestenable", &single, "gpu_get_alphatestenable() - shouldn't take any arguments"},
        {"gpu_get_alphatestref", &single, "gpu_get_alphatestref() - shouldn't take any arguments"},
        {"gpu_get_zfunc", &single, "gpu_get_zfunc() - shouldn't take any arguments"},
        {"gpu_get_cullmode", &single, "gpu_get_cullmode() - shouldn't take any arguments"},
        {"gpu_get_blendmode", &single, "gpu_get_blendmode() - shouldn't take any arguments"},
        {"gpu_get_blendmode_ext", &single, "gpu_get_blendmode_ext() - shouldn't take any arguments"},
        {"gpu_get_blendmode_ext_sepalpha", &single, "gpu_get_blendmode_ext_sepalpha() - shouldn't take any arguments"},
        {"gpu_get_blendmode_src", &single, "gpu_get_blendmode_src() - shouldn't take any arguments"},
        {"gpu_get_blendmode_dest", &single, "gpu_get_blendmode_dest() - shouldn't take any arguments"},
        {"gpu_get_blendmode_srcalpha", &single, "gpu_get_blendmode_srcalpha() - shouldn't take any arguments"},
        {"gpu_get_blendmode_destalpha", &single, "gpu_get_blendmode_destalpha() - shouldn't take any arguments"},
        {"gpu_get_colorwriteenable", &single, "gpu_get_colorwriteenable_r() - shouldn't take any arguments"},
        {"gpu_get_colourwriteenable", &single, "gpu_get_colorwriteenable_r() - shouldn't take any arguments"},
        {"gpu_get_texfilter", &single, "gpu_get_texfilter() - shouldn't take any arguments"},
        {"gpu_get_tex_repeat", &single, "gpu_get_texrepeat() - shouldn't take any arguments"},
        {"gpu_get_tex_mip_filter", &single, "gpu_get_texmipfilter() - shouldn't take any arguments"},
        {"gpu_get_tex_max_aniso", &single, "gpu_get_texmaxaniso() - shouldn't take any parameters"},
        {"gpu_get_tex_max_mip", &single, "gpu_get_texmaxmip() - shouldn't take any parameters"},
        {"gpu_get_tex_min_mip", &single, "gpu_get_texminmip() - shouldn't take any parameters"},
        {"gpu_get_tex_mip_bias", &single, "gpu_get_texmipbias() - shouldn't take any parameters"},
        {"gpu_get_tex_mip_enable", &single, "gpu_get_texmipenable() - shouldn't take any parameters"},
        {"gpu_get_texfilter_ext", &none, "gpu_get_texfilter_ext() - wrong number of arguments - should take stage index"},
        {"gpu_get_tex_repeat_ext", &pair, "gpu_get_texrepeat_ext() - wrong number of arguments - should take stage index"},
        {"gpu_get_tex_max_aniso_ext", &none, "gpu_get_texmaxaniso_ext() - should take stage index"},
        {"gpu_get_tex_max_mip_ext", &none, "gpu_get_texmaxmip_ext() - should take stage index"},
        {"gpu_get_tex_mip_enable_ext", &none, "gpu_get_texmipenable_ext() - should take stage index"},
        {"gpu_get_tex_min_mip_ext", &none, "gpu_get_texminmip_ext() - incorrect number of parameters, should take stage index"},
        {"gpu_get_tex_mip_bias_ext", &none, "gpu_get_texmipbias_ext() - incorrect number of parameters, should take stage index"},
        {"gpu_get_tex_mip_filter_ext", &none, "gpu_get_texmipfilter_ext() - incorrect number of parameters, should take stage index"},
        {"gpu_set_blendenable", &none, "gpu_set_blendenable() - wrong number of parameters (takes a single true\\false parameter)"},
        {"gpu_set_ztestenable", &pair, "gpu_set_ztestenable() - wrong number of parameters (takes a single true\\false parameter)"},
        {"gpu_set_zwriteenable", &none, "gpu_set_zwriteenable() - wrong number of parameters (takes a single true\\false parameter)"},
        {"gpu_set_alphatestenable", &none, "gpu_set_alphatestenable() - wrong number of parameters (takes a single true\\false parameter)"},
        {"gpu_set_alphatestref", &none, "gpu_set_alphatestref() - wrong number of parameters (takes a single alpha value (0-255) parameter)"},
        {"gpu_set_zfunc", &none, "gpu_set_zfunc() - should be passed a single parameter"},
        {"gpu_set_cullmode", &none, "gpu_set_cullmode() - should be passed a single parameter"},
        {"gpu_set_blendmode", &none, "gpu_set_blendmode() - should be passed a single parameter"},
        {"gpu_set_texfilter", &none, "gpu_set_texfilter() - should be passed a single parameter"},
        {"gpu_set_tex_repeat", &none, "gpu_set_texrepeat() - should be passed a single parameter"},
        {"gpu_set_tex_mip_filter", &none, "gpu_set_texmipfilter() - should be passed a single parameter"},
        {"gpu_set_tex_mip_bias", &none, "gpu_set_texmipbias() - should be passed a single parameter"},
        {"gpu_set_tex_min_mip", &none, "gpu_set_texminmip() - should be passed a single parameter"},
        {"gpu_set_tex_max_mip", &none, "gpu_set_texmaxmip() - should be passed a single parameter"},
        {"gpu_set_tex_max_aniso", &none, "gpu_set_texmaxaniso() - should be passed a single parameter"},
        {"gpu_set_tex_mip_enable", &none, "gpu_set_texmipenable() - should be passed a single parameter"},
        {"gpu_set_texfilter_ext", &single, "gpu_set_texfilter_ext() - incorrect number of parameters, should be (stage,linear)"},
        {"gpu_set_tex_repeat_ext", &single, "gpu_set_texrepeat_ext() - incorrect number of parameters, should be (stage,repeat)"},
        {"gpu_set_tex_mip_filter_ext", &single, "gpu_set_texmipfilter_ext() - incorrect number of parameters, should be (stage,filter)"},
        {"gpu_set_tex_mip_bias_ext", &single, "gpu_set_texmipbias_ext() - incorrect number of parameters, should be (stage,bias)"},
        {"gpu_set_tex_min_mip_ext", &single, "gpu_set_texminmip_ext() - incorrect number of parameters, should be (stage,minmip)"},
        {"gpu_set_tex_max_mip_ext", &single, "gpu_set_texmaxmip_ext() - incorrect number of parameters, should be (stage,maxmip)"},
        {"gpu_set_tex_max_aniso_ext", &single, "gpu_set_texmaxaniso_ext() - incorrect number of parameters, should be (stage,maxaniso)"},
        {"gpu_set_tex_mip_enable_ext", &single, "gpu_set_texmipenable_ext() - incorrect number of parameters, should be (stage,mipenable)"},
        {"gpu_set_blendmode_ext", &triple, "gpu_set_blendmode_ext() - should be passed two parameters"},
        {"gpu_set_blendmode_ext", &single, "gpu_set_blendmode_ext() - invalid array (must be 2 values)"},
        {"gpu_set_blendmode_ext_sepalpha", &pair, "gpu_set_blendmode_ext_sepalpha() - should be passed four parameters"},
        {"gpu_set_blendmode_ext_sepalpha", &single, "gpu_set_blendmode_ext_sepalpha() - invalid array (must be 4 values)"},
        {"gpu_set_colorwriteenable", &pair, "gpu_set_colourwriteenable() - should be passed four parameters"},
        {"gpu_set_colourwriteenable", &single, "gpu_set_colourwriteenable() - invalid array (must be 4 values)"},
        {"gpu_set_fog", &triple, "gpu_set_fog() - wrong number of parameters (parameters are (enable, color, start, end))"},
        {"gpu_set_fog", &single, "gpu_set_fog() - invalid array (must be 4 values)"},
        {"gpu_set_state", &none, "gpu_set_state() - wrong number of arguments - should take ds_map"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(testsupport::ErrorOf([&] { Call(c.name, *c.args); }), c.message) << c.name;
    // A short array is refused with the same text and changes nothing.
    EXPECT_EQ(testsupport::ErrorOf([&] { Call("gpu_set_fog", {Array({1, 2, 3})}); }),
              "gpu_set_fog() - invalid array (must be 4 values)");
    // The first element of the refused array was 1, which would have switched fog on. It is still
    // off, so the length is checked before any element is applied.
    EXPECT_EQ(Render(RS_FOGENABLE), 0u);
}

}  // namespace
