// The particle emitter records of the game data ("PSEM"): every field reaches the emitter template
// and its particle type, and a count of records the payload cannot hold is refused.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "fx/particle_assets.h"
#include "fx/particles.h"
#include "gamedata/gamedata_view.h"
#include "runtime/console.h"
#include "tools/gamedata/gamedata_writer.h"
#include "tools/gamedata/particle_chunks.h"

namespace {

namespace gd = gamedata;

class ParticleAssets : public ::testing::Test {
protected:
    void SetUp() override {
        saved = g_DebugConsole;
        g_DebugConsole = &quiet;
    }
    void TearDown() override {
        ParticleAssets_Clear();
        ParticleType_FreeAll();
        g_DebugConsole = saved;
    }
    // Reads a file holding the chunk, its count replaced when `count` is given; the view's error,
    // or "" when the read succeeded.
    std::string Load(const std::vector<gd::ParticleEmitterDef>& emitters, int64_t count = -1) {
        gd::GameDataWriter writer;
        writer.AddChunk("PSEM", gd::BuildParticleEmitterChunk(emitters));
        std::string error;
        auto image = writer.Build(&error);
        EXPECT_TRUE(image) << error;
        if (!image) return "no image";
        const gd::ChunkInfo* info = image->Chunk("PSEM");
        if (count >= 0) image->PutI32(info->payloadOffset + 4, static_cast<int32_t>(count));
        GameDataChunk chunk;
        chunk.offset = info->offset;
        chunk.payloadOffset = info->payloadOffset;
        chunk.size = info->size;
        GameDataView view(image->bytes.data(), image->bytes.size());
        fileSize = image->bytes.size();
        offsetsAt = info->payloadOffset + 8;
        return ParticleEmitterAssets_LoadChunk(view, chunk) ? "" : view.Error();
    }

    DummyConsole quiet;
    tagIConsole* saved = nullptr;
    size_t fileSize = 0;
    uint32_t offsetsAt = 0;
};

TEST_F(ParticleAssets, EveryFieldOfAnEmitterRecordIsRead) {
    gd::ParticleEmitterDef d;
    d.name = "sparks";
    d.mode = 1, d.number = 12, d.distribution = 2, d.regionShape = 3;
    d.centreX = 40, d.centreY = 30, d.width = 20, d.height = 10;
    d.sprite = 5, d.shape = 6, d.firstImage = 2;
    d.animate = 0, d.stretch = 1, d.randomImage = 1;
    d.colours[0] = 0x40112233u, d.colours[1] = 0x80445566u, d.colours[2] = 0xC0778899u;
    d.additive = 1;
    d.lifeMin = 30, d.lifeMax = 60, d.xscale = 1.5f, d.yscale = 2.5f;
    for (int k = 0; k < 4; ++k) {
        d.size[k] = 0.25f * static_cast<float>(k + 1);
        d.speed[k] = static_cast<float>(k + 2);
        d.direction[k] = static_cast<float>(10 * (k + 1));
        d.orientation[k] = static_cast<float>(100 + 10 * k);
    }
    d.gravityAmount = 0.5f, d.gravityDirection = 180;
    d.orientationRelative = 1;
    d.deathType = 3, d.deathNumber = 4, d.stepType = 7, d.stepNumber = 8;
    ASSERT_EQ(Load({d}), "");
    ASSERT_EQ(ParticleEmitterTemplates().size(), 1u);
    const ParticleEmitter& e = *ParticleEmitterTemplates()[0];
    EXPECT_STREQ(e.name, "sparks");
    EXPECT_EQ(std::vector<int32_t>({e.mode, e.number, e.distribution, e.shape}), std::vector<int32_t>({1, 12, 2, 3}));
    EXPECT_EQ(std::vector<float>({e.xmin, e.xmax, e.ymin, e.ymax}), std::vector<float>({30, 50, 25, 35}));
    const ParticleType& t = *ParticleType_Get(e.type);
    EXPECT_EQ(std::vector<int32_t>({t.sprite, t.shape, t.image, t.lifeMin, t.lifeMax}),
              std::vector<int32_t>({5, 6, 2, 30, 60}));
    EXPECT_EQ(std::vector<bool>({t.animate, t.stretch, t.randomImage, t.additive, t.angRelative}),
              std::vector<bool>({false, true, true, true, true}));
    EXPECT_EQ(std::vector<int32_t>(t.colour, t.colour + 3), std::vector<int32_t>({0x40112233, static_cast<int32_t>(0x80445566u),
                                                                                static_cast<int32_t>(0xC0778899u)}));
    EXPECT_EQ(std::vector<float>({t.alpha1, t.alpha2, t.alpha3}),
              std::vector<float>({64 / 255.0f, 128 / 255.0f, 192 / 255.0f}));
    EXPECT_EQ(std::vector<float>({t.xscale, t.yscale, t.gravAmount, t.gravDir}), std::vector<float>({1.5f, 2.5f, 0.5f, 180}));
    EXPECT_EQ(std::vector<float>({t.sizeMin, t.sizeMax, t.sizeIncr, t.sizeWiggle}),
              std::vector<float>({0.25f, 0.5f, 0.75f, 1}));
    EXPECT_EQ(std::vector<float>({t.speedMin, t.speedMax, t.speedIncr, t.speedWiggle}), std::vector<float>({2, 3, 4, 5}));
    EXPECT_EQ(std::vector<float>({t.dirMin, t.dirMax, t.dirIncr, t.dirWiggle}), std::vector<float>({10, 20, 30, 40}));
    EXPECT_EQ(std::vector<float>({t.angMin, t.angMax, t.angIncr, t.angWiggle}), std::vector<float>({100, 110, 120, 130}));
    EXPECT_EQ(std::vector<int32_t>({t.deathType, t.deathNumber, t.stepType, t.stepNumber}),
              std::vector<int32_t>({3, 4, 7, 8}));
}

// One record more than the offsets table can hold before the end of the file is refused by the
// count check, naming the count, before any offset is read.
TEST_F(ParticleAssets, ACountPastTheEndOfTheFileIsRefused) {
    ASSERT_EQ(Load({gd::ParticleEmitterDef{}}), "");
    const int64_t count = static_cast<int64_t>((fileSize - offsetsAt) / 4 + 1);
    EXPECT_EQ(Load({gd::ParticleEmitterDef{}}, count),
              std::to_string(count) + " records of 4 bytes at offset " + std::to_string(offsetsAt) +
                  " do not fit in the game data (" + std::to_string(fileSize) + " bytes)");
}

// The system records ("PSYS"), read after two emitter records: each becomes an asset appended to
// the table, found by its exact name; a count, an emitter count or an emitter index the file
// cannot back is refused with its own line, and a refused chunk adds no asset.
class ParticleSystemRecords : public ParticleAssets {
protected:
    // Reads the two chunks, `corrupt` given the image and the PSYS payload's offset first; the
    // view's error, or "" when the read succeeded.
    std::string LoadSystems(const std::vector<gd::ParticleSystemDef>& systems,
                            const std::function<void(gd::GameDataImage&, uint32_t payload)>& corrupt = {}) {
        gd::GameDataWriter writer;
        gd::AddParticleChunks(writer, {gd::ParticleEmitterDef{.name = "e0"}, gd::ParticleEmitterDef{.name = "e1"}},
                              systems);
        std::string error;
        auto image = writer.Build(&error);
        EXPECT_TRUE(image) << error;
        if (!image) return "no image";
        const gd::ChunkInfo* info = image->Chunk("PSYS");
        if (corrupt) corrupt(*image, info->payloadOffset);
        GameDataView view(image->bytes.data(), image->bytes.size());
        fileSize = image->bytes.size();
        offsetsAt = info->payloadOffset + 8;
        for (const char* tag : {"PSEM", "PSYS"}) {
            const gd::ChunkInfo* c = image->Chunk(tag);
            GameDataChunk chunk;
            chunk.offset = c->offset;
            chunk.payloadOffset = c->payloadOffset;
            chunk.size = c->size;
            const bool read = std::strcmp(tag, "PSEM") == 0 ? ParticleEmitterAssets_LoadChunk(view, chunk)
                                                           : ParticleSystemAssets_LoadChunk(view, chunk);
            if (!read) return view.Error();
        }
        return "";
    }
};

TEST_F(ParticleSystemRecords, EachRecordIsAnAssetFoundByItsName) {
    const std::vector<gd::ParticleSystemDef> systems = {
        {.name = "ps_smoke", .originX = 3, .originY = -4, .drawOrder = 1, .emitters = {1, 0}},
        {.emitters = {}},
    };
    ASSERT_EQ(LoadSystems(systems), "");
    ASSERT_EQ(ParticleSystemAssets().size(), 2u);
    const ParticleSystemAsset& a = ParticleSystemAssets()[0];
    EXPECT_EQ(a.name, "ps_smoke");
    EXPECT_EQ(std::vector<int32_t>({a.originX, a.originY, a.drawOrder, a.index}), std::vector<int32_t>({3, -4, 1, 0}));
    EXPECT_EQ(a.emitters, std::vector<int32_t>({1, 0}));
    EXPECT_EQ(ParticleSystemAssets()[1].name, "");
    EXPECT_TRUE(ParticleSystemAssets()[1].emitters.empty());
    EXPECT_EQ(ParticleSystemAsset_Find("ps_smoke"), 0);
    EXPECT_EQ(ParticleSystemAsset_Find("PS_SMOKE"), -1);
    EXPECT_STREQ(ParticleSystemAsset_Name(0), "ps_smoke");
    EXPECT_STREQ(ParticleSystemAsset_Name(1), "");
    EXPECT_EQ(ParticleSystemAsset_Name(2), nullptr);
    EXPECT_EQ(ParticleSystemAsset_Name(-1), nullptr);
    EXPECT_TRUE(ParticleSystemAsset_Exists(1));
    EXPECT_FALSE(ParticleSystemAsset_Exists(2));
    EXPECT_FALSE(ParticleSystemAsset_Exists(-1));
    EXPECT_EQ(ParticleSystemAsset_Get(2), nullptr);
    // A second chunk appends (its emitter records replace the templates).
    ASSERT_EQ(LoadSystems({{.name = "ps_rain", .emitters = {0}}}), "");
    ASSERT_EQ(ParticleSystemAssets().size(), 3u);
    EXPECT_EQ(ParticleSystemAssets()[2].index, 2);
    EXPECT_EQ(ParticleSystemAsset_Find("ps_rain"), 2);
    EXPECT_EQ(ParticleEmitterTemplates().size(), 2u);
}

TEST_F(ParticleSystemRecords, RecordsTheFileCannotBackAreRefused) {
    struct Case {
        const char* what;
        std::function<void(gd::GameDataImage&, uint32_t)> corrupt;
        std::function<std::string(gd::GameDataImage&, uint32_t)> error;
    };
    // The one record: 20 bytes of header, then its emitter indices.
    const auto record = [](gd::GameDataImage& image, uint32_t payload) { return image.U32(payload + 8); };
    const std::vector<Case> cases = {
        {"negative count", [](gd::GameDataImage& image, uint32_t payload) { image.PutI32(payload + 4, -2); },
         [](gd::GameDataImage&, uint32_t) { return std::string("negative particle system count -2"); }},
        {"count past the end",
         [](gd::GameDataImage& image, uint32_t payload) {
             image.PutI32(payload + 4, static_cast<int32_t>((image.bytes.size() - payload - 8) / 4 + 1));
         },
         [](gd::GameDataImage& image, uint32_t payload) {
             const size_t count = (image.bytes.size() - payload - 8) / 4 + 1;
             return std::to_string(count) + " records of 4 bytes at offset " + std::to_string(payload + 8) +
                    " do not fit in the game data (" + std::to_string(image.bytes.size()) + " bytes)";
         }},
        {"negative emitter count",
         [record](gd::GameDataImage& image, uint32_t payload) { image.PutI32(record(image, payload) + 16, -1); },
         [](gd::GameDataImage&, uint32_t) { return std::string("particle system 0 has a negative emitter count -1"); }},
        {"emitter count past the end",
         [record](gd::GameDataImage& image, uint32_t payload) {
             const uint32_t at = record(image, payload);
             image.PutI32(at + 16, static_cast<int32_t>((image.bytes.size() - at - 20) / 4 + 1));
         },
         [record](gd::GameDataImage& image, uint32_t payload) {
             const uint32_t at = record(image, payload);
             const size_t count = (image.bytes.size() - at - 20) / 4 + 1;
             return std::to_string(count) + " records of 4 bytes at offset " + std::to_string(at + 20) +
                    " do not fit in the game data (" + std::to_string(image.bytes.size()) + " bytes)";
         }},
        {"negative emitter index",
         [record](gd::GameDataImage& image, uint32_t payload) { image.PutI32(record(image, payload) + 24, -1); },
         [](gd::GameDataImage&, uint32_t) { return std::string("particle system 0 names emitter -1 of 2"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string expected;
        const std::string error = LoadSystems({{.name = "ps_a", .emitters = {0, 1}}},
                                              [&](gd::GameDataImage& image, uint32_t payload) {
                                                  c.corrupt(image, payload);
                                                  expected = c.error(image, payload);
                                              });
        EXPECT_EQ(error, expected);
        EXPECT_TRUE(ParticleSystemAssets().empty());
        EXPECT_EQ(ParticleSystemAsset_Find("ps_a"), -1);
    }
}

}  // namespace
