// The "FEDS" reader on writer-made payloads: descriptions stored by name with their parameters,
// and payloads that lie (counts, offsets, texts) refused with the reason.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "fx/effects_manager.h"
#include "gamedata/gamedata_view.h"
#include "runtime/console.h"
#include "tools/gamedata/effects_chunk.h"

namespace {

// Builds a file holding the chunk and reads it; the view's error, or "" when the read succeeded.
std::string Load(const gamedata::PayloadBuilder& payload, std::vector<uint8_t>* patched = nullptr) {
    // The writer lays the chunk out, so the offsets in it are real ones, and the chunk record is
    // then filled in by hand from what the writer reports. LayerEffects_LoadChunk can be tried
    // this way without loading a whole game.
    gamedata::GameDataWriter writer;
    writer.AddChunk("FEDS", payload);
    std::string error;
    auto image = writer.Build(&error);
    EXPECT_TRUE(image) << error;
    // An ASSERT cannot be used in a function that returns a value, so a failed build comes back as
    // a text that no expected result equals.
    if (!image) return "no image";
    std::vector<uint8_t> bytes = image->bytes;
    const gamedata::ChunkInfo* info = image->Chunk("FEDS");
    GameDataChunk chunk;
    chunk.offset = info->offset;
    chunk.payloadOffset = info->payloadOffset;
    chunk.size = info->size;
    // chunk.size stays as the writer made it, so a patch lies about the contents while the chunk's
    // bounds remain true. A patch must be no longer than the payload, since memcpy checks nothing.
    if (patched) {
        // The patch replaces the payload's first bytes.
        std::memcpy(bytes.data() + chunk.payloadOffset, patched->data(), patched->size());
    }
    GameDataView view(bytes.data(), bytes.size());
    const bool ok = LayerEffects_LoadChunk(view, chunk);
    return ok ? "" : view.Error();
}

class EffectsChunk : public ::testing::Test {
protected:
    void SetUp() override {
        // g_DebugConsole and g_EffectsManager are globals that outlive a test. The descriptions
        // are dropped before and after it, so a null from FindDescription means that this test's
        // load stored nothing.
        saved = g_DebugConsole;
        g_DebugConsole = &quiet;
        g_EffectsManager.ForgetDescriptions();
    }
    void TearDown() override {
        g_EffectsManager.ForgetDescriptions();
        // quiet is a member of the fixture and dies with it, so the global has to point elsewhere
        // before that.
        g_DebugConsole = saved;
    }
    DummyConsole quiet;
    tagIConsole* saved = nullptr;
};

TEST_F(EffectsChunk, DescriptionsAndTheirParameters) {
    const char* text = R"({"name": "fx_wave", "displayname": "Wave", "type": "filter", "parameters": [
        {"name": "g_Speed", "type": "float", "default": 0.5, "min": 0, "max": 2},
        {"name": "g_Tint", "type": "float", "elements": 4, "defaults": [1, 0.5]},
        {"name": "g_Steps", "type": "int", "elements": 1, "arraysize": 3, "default": [4, 5, 6, 7]},
        {"name": "g_Noise", "type": "sampler", "default": "spr_noise", "options": "filter|repeat"},
        {"name": "g_Odd", "type": "double"},
        {"name": "g_Huge", "type": "float", "elements": 100000, "arraysize": 100000, "defaults": [1]},
        {"name": "g_Mask", "type": "sampler", "default": 5}]})";
    EXPECT_EQ(Load(gamedata::BuildEffectsChunk({{"fx_wave", text}, {"fx_plain", "[1, 2]"}})), "");
    const EffectDescription* d = g_EffectsManager.FindDescription("fx_wave");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->displayName, "Wave");
    EXPECT_EQ(d->kind, EFFECT_KIND_FILTER);
    EXPECT_EQ(d->targetName, "fx_wave_shader");
    // Entries with an unknown type, a size too large or a default of the wrong sort still count as
    // parameters. The check is fatal because the code below indexes up to 6.
    ASSERT_EQ(d->parameters.size(), 7u);
    struct Expect {
        int32_t type, count;
        std::vector<double> defaults;
    };
    // ValueCount is elements times arraysize, and numeric defaults are fitted to it. g_Tint has 4
    // values but two defaults, so zeros fill it up to 1, 0.5, 0, 0; g_Steps has 1 x 3 = 3 and
    // drops the fourth default. For g_Huge, 100000 x 100000 is past what an int32_t holds, and the
    // count is 0 with no defaults.
    const std::vector<Expect> expected = {
        {EFFECT_PARAM_FLOAT, 1, {0.5}},
        {EFFECT_PARAM_FLOAT, 4, {1, 0.5, 0, 0}},
        {EFFECT_PARAM_INT, 3, {4, 5, 6}},
        {EFFECT_PARAM_SAMPLER, 1, {}},
        {EFFECT_PARAM_OTHER, 1, {}},
        {EFFECT_PARAM_FLOAT, 0, {}},
        {EFFECT_PARAM_SAMPLER, 1, {}},
    };
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(d->parameters[i].name);
        EXPECT_EQ(d->parameters[i].type, expected[i].type);
        EXPECT_EQ(d->parameters[i].ValueCount(), expected[i].count);
        EXPECT_EQ(d->parameters[i].defaults.numbers, expected[i].defaults);
    }
    EXPECT_EQ(d->parameters[0].maximum.numbers, std::vector<double>{2});
    EXPECT_EQ(d->parameters[3].defaults.texts, std::vector<std::string>{"spr_noise"});
    EXPECT_EQ(d->parameters[6].defaults.texts, std::vector<std::string>{""});  // a sprite is named by text only
    EXPECT_TRUE(d->parameters[3].repeat && d->parameters[3].filter);
    EXPECT_FALSE(d->parameters[4].defaults.present);
    // A text that is not an object leaves the description empty.
    const EffectDescription* plain = g_EffectsManager.FindDescription("fx_plain");
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->kind, EFFECT_KIND_NONE);
    EXPECT_TRUE(plain->parameters.empty());
}

// The kind comes from "type" spelled exactly, and with it the target: an effect's own name, else
// the name with "_shader". A sampler's options are names between bars, each anywhere in the list.
TEST_F(EffectsChunk, KindTargetAndSamplerOptionsAreReadExactly) {
    struct KindCase {
        const char* type;
        int32_t kind;
        const char* target;
    };
    for (const KindCase& c : {KindCase{R"("filter")", EFFECT_KIND_FILTER, "fx_k_shader"},
                              KindCase{R"("effect")", EFFECT_KIND_EFFECT, "fx_k"},
                              KindCase{R"("Filter")", EFFECT_KIND_NONE, "fx_k_shader"},
                              KindCase{R"("effects")", EFFECT_KIND_NONE, "fx_k_shader"},
                              KindCase{"3", EFFECT_KIND_NONE, "fx_k_shader"}}) {
        EffectDescription d;
        // c.type is pasted in as raw JSON, quotes included, which is what lets the last case give
        // a number instead of a text.
        ASSERT_TRUE(EffectDescription_Parse((std::string(R"({"name": "fx_k", "type": )") + c.type + "}").c_str(), &d));
        EXPECT_EQ(d.kind, c.kind) << c.type;
        EXPECT_EQ(d.targetName, c.target) << c.type;
    }
    struct OptionCase {
        const char* type;
        const char* options;
        bool repeat, filter;
    };
    for (const OptionCase& c : {OptionCase{"sampler", "repeat", true, false},
                                OptionCase{"sampler", "filter", false, true},
                                OptionCase{"sampler", "repeat|filter", true, true},
                                OptionCase{"sampler", "mip|repeat|x", true, false},
                                OptionCase{"sampler", "mip|filter|x", false, true},
                                OptionCase{"sampler", "x|y|repeat", true, false},
                                OptionCase{"sampler", "repeatfilter", false, false},
                                OptionCase{"sampler", "|", false, false},
                                OptionCase{"float", "repeat|filter", false, false}}) {
        EffectDescription d;
        // "repeatfilter" is one name that matches neither option, and "|" has only empty names
        // around its bar. The float case shows that options count for nothing outside samplers.
        const std::string text = std::string(R"({"name": "fx_o", "parameters": [{"name": "g_T", "type": ")") + c.type +
                                 R"(", "options": ")" + c.options + R"("}]})";
        ASSERT_TRUE(EffectDescription_Parse(text.c_str(), &d));
        ASSERT_EQ(d.parameters.size(), 1u);
        EXPECT_EQ(d.parameters[0].repeat, c.repeat) << c.type << " " << c.options;
        EXPECT_EQ(d.parameters[0].filter, c.filter) << c.type << " " << c.options;
    }
    EffectDescription broken;
    EXPECT_FALSE(EffectDescription_Parse(R"({"name": )", &broken));
}

TEST_F(EffectsChunk, LyingPayloadsAreRefused) {
    struct Case {
        const char* what;
        std::vector<uint32_t> words;  // the payload's first words
        const char* error;            // the start of the view's error
    };
    // The second word is the count and the third the first entry's offset. 0x80000000 is negative
    // as a signed number, 1000000 records of 4 bytes cannot fit a payload of two short texts, and
    // 0x7FFFFFF0 is the 2147483632 of the message.
    const std::vector<Case> cases = {
        {"negative count", {1, 0x80000000u}, "negative effect description count"},
        {"count past the end", {1, 1000000}, "1000000 records of 4 bytes"},
        {"entry past the end", {1, 1, 0x7FFFFFF0u}, "offset 2147483632 past the end"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> patch(c.words.size() * 4);
        std::memcpy(patch.data(), c.words.data(), patch.size());
        const std::string error = Load(gamedata::BuildEffectsChunk({{"fx_a", "{}"}, {"fx_b", "{}"}}), &patch);
        // rfind from position 0 can match at the start and nowhere else, so this is a starts-with
        // test; the rest of the message is left open.
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
        EXPECT_EQ(g_EffectsManager.FindDescription("fx_a"), nullptr);
    }
    // The broken description comes second, behind one that parses. fx_a must still be absent
    // afterwards: a refused chunk leaves none of its descriptions behind.
    const std::string error = Load(gamedata::BuildEffectsChunk({{"fx_a", "{}"}, {"fx_bad", "{\"name\": "}}));
    EXPECT_EQ(error, "effect description fx_bad: JSON parse error");
    EXPECT_EQ(g_EffectsManager.FindDescription("fx_a"), nullptr);
}

}  // namespace
