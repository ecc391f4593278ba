// The particle emitter records of the game data ("PSEM"): every field reaches the emitter template
// and its particle type, and a count of records the payload cannot hold is refused.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "fx/particle_assets.h"
#include "fx/particles.h"
#include "render/graphics.h"
#include "gamedata/gamedata_view.h"
#include "runtime/console.h"
#include "tools/gamedata/gamedata_writer.h"
#include "fx/builtins_particles.h"
#include "runtime/array.h"
#include "runtime/function_table.h"
#include "support/call_builtin.h"
#include "support/script_errors.h"
#include "tools/gamedata/particle_chunks.h"

namespace {

namespace gd = gamedata;

// Fixture for the reader of emitter records. A test builds a game data image in memory, Load reads
// it through a GameDataView, and the assertions then look at the global templates and particle
// types. Those tables outlive a test, so TearDown has to empty them or the next test would start
// with this one's records.
class ParticleAssets : public ::testing::Test {
protected:
    void SetUp() override {
        // The previous console is kept so that TearDown can put it back. The replacement is a
        // member of the fixture, so the global must not point at it after the test ends.
        saved = g_DebugConsole;
        g_DebugConsole = &quiet;
    }
    void TearDown() override {
        // The templates name their particle types by id, so they go first and the types they refer
        // to are freed after them.
        ParticleAssets_Clear();
        ParticleType_FreeAll();
        g_DebugConsole = saved;
    }
    // Reads a file holding the chunk, its count replaced when `count` is given; the view's error,
    // or "" when the read succeeded.
    std::string Load(const std::vector<gd::ParticleEmitterDef>& emitters, int64_t count = -1) {
        // Each call builds a new image from the records, so a count patched by one call cannot
        // leak into the next.
        gd::GameDataWriter writer;
        writer.AddChunk("PSEM", gd::BuildParticleEmitterChunk(emitters));
        std::string error;
        auto image = writer.Build(&error);
        // An EXPECT is used because a gtest ASSERT returns void and cannot stand in a function
        // that returns a string. The early return below does the stopping, before the null image
        // is used.
        EXPECT_TRUE(image) << error;
        if (!image) return "no image";
        const gd::ChunkInfo* info = image->Chunk("PSEM");
        // The record count is a 32-bit value 4 bytes into the payload. It is overwritten in the
        // finished bytes, so the file keeps its size and layout and only the count is false. The
        // default of -1 leaves it alone, which means this helper cannot write a negative count.
        if (count >= 0) image->PutI32(info->payloadOffset + 4, static_cast<int32_t>(count));
        GameDataChunk chunk;
        chunk.offset = info->offset;
        chunk.payloadOffset = info->payloadOffset;
        chunk.size = info->size;
        GameDataView view(image->bytes.data(), image->bytes.size());
        // Both positions are stored before the read, so they are known even when the read is
        // refused and a test has to build the expected message from them.
        fileSize = image->bytes.size();
        offsetsAt = info->payloadOffset + 8;
        // The loader itself reports only success or failure; the reason is kept by the view, so it
        // is fetched from there while the view is still in scope.
        return ParticleEmitterAssets_LoadChunk(view, chunk) ? "" : view.Error();
    }

    DummyConsole quiet;
    tagIConsole* saved = nullptr;
    // Size in bytes of the image built last, set anew by each load.
    size_t fileSize = 0;
    // Position in the file of the table of 4-byte record offsets, which starts 8 bytes into the
    // payload, right after the count.
    uint32_t offsetsAt = 0;
};

// An emitter record with a value of its own in every field.
gd::ParticleEmitterDef EveryField() {
    // Fields that sit next to each other get different values where their type allows it, so a
    // reader that swaps two of them, or skips one and shifts the rest, fails the comparison.
    gd::ParticleEmitterDef d;
    d.name = "sparks";
    d.mode = 1, d.number = 12, d.distribution = 2, d.regionShape = 3;
    // The record stores a centre and a size, while the template stores edges. A centre of 40 with
    // a width of 20 gives 30 to 50, and a centre of 30 with a height of 10 gives 25 to 35.
    d.centreX = 40, d.centreY = 30, d.width = 20, d.height = 10;
    d.sprite = 5, d.shape = 6, d.firstImage = 2;
    // animate is off while the other two are on, so mixing it up with either of them shows.
    d.animate = 0, d.stretch = 1, d.randomImage = 1;
    // The top byte of each colour carries its alpha: 0x40 is 64, 0x80 is 128 and 0xC0 is 192. The
    // last two colours are above the largest signed 32-bit value, which tests how the sign bit is
    // handled.
    d.colours[0] = 0x40112233u, d.colours[1] = 0x80445566u, d.colours[2] = 0xC0778899u;
    d.additive = 1;
    d.lifeMin = 30, d.lifeMax = 60, d.xscale = 1.5f, d.yscale = 2.5f;
    // Each array holds minimum, maximum, increase and wiggle, in that order. The loop gives sizes
    // 0.25 to 1, speeds 2 to 5, directions 10 to 40 and orientations 100 to 130, all exact as
    // floats, so they can be compared without a tolerance.
    for (int k = 0; k < 4; ++k) {
        d.size[k] = 0.25f * static_cast<float>(k + 1);
        d.speed[k] = static_cast<float>(k + 2);
        d.direction[k] = static_cast<float>(10 * (k + 1));
        d.orientation[k] = static_cast<float>(100 + 10 * k);
    }
    d.gravityAmount = 0.5f, d.gravityDirection = 180;
    d.orientationRelative = 1;
    d.deathType = 3, d.deathNumber = 4, d.stepType = 7, d.stepNumber = 8;
    return d;
}

TEST_F(ParticleAssets, EveryFieldOfAnEmitterRecordIsRead) {
    // An ASSERT, because the lines below index the first template and would read past the end of
    // an empty list after a failed load.
    ASSERT_EQ(Load({EveryField()}), "");
    ASSERT_EQ(ParticleEmitterTemplates().size(), 1u);
    const ParticleEmitter& e = *ParticleEmitterTemplates()[0];
    EXPECT_STREQ(e.name, "sparks");
    // Fields are gathered into vectors so that one failure prints the whole group, which makes a
    // swap easy to recognise.
    EXPECT_EQ(std::vector<int32_t>({e.mode, e.number, e.distribution, e.shape}), std::vector<int32_t>({1, 12, 2, 3}));
    // The edges worked out from centre and size: 40 - 10, 40 + 10, 30 - 5 and 30 + 5.
    EXPECT_EQ(std::vector<float>({e.xmin, e.xmax, e.ymin, e.ymax}), std::vector<float>({30, 50, 25, 35}));
    // One record feeds two objects. The emitter keeps only the id of its particle type, and the
    // remaining fields are checked on the type that id leads to.
    const ParticleType& t = *ParticleType_Get(e.type);
    EXPECT_EQ(std::vector<int32_t>({t.sprite, t.shape, t.image, t.lifeMin, t.lifeMax}),
              std::vector<int32_t>({5, 6, 2, 30, 60}));
    EXPECT_EQ(std::vector<bool>({t.animate, t.stretch, t.randomImage, t.additive, t.angRelative}),
              std::vector<bool>({false, true, true, true, true}));
    // The type keeps the colour with its alpha byte still in place, as a signed value. 0x80445566
    // and 0xC0778899 do not fit a signed 32-bit integer, so the expected values need the casts.
    EXPECT_EQ(std::vector<int32_t>(t.colour, t.colour + 3), std::vector<int32_t>({0x40112233, static_cast<int32_t>(0x80445566u),
                                                                                static_cast<int32_t>(0xC0778899u)}));
    // Alpha is the top byte of the matching colour divided by 255, so 0x40 gives 64 / 255, about
    // 0.251. The vectors are compared exactly, hence float divisions here and no rounded decimals.
    EXPECT_EQ(std::vector<float>({t.alpha1, t.alpha2, t.alpha3}),
              std::vector<float>({64 / 255.0f, 128 / 255.0f, 192 / 255.0f}));
    EXPECT_EQ(std::vector<float>({t.xscale, t.yscale, t.gravAmount, t.gravDir}), std::vector<float>({1.5f, 2.5f, 0.5f, 180}));
    // Sizes, speeds, directions and orientations each arrive as an array of four, and these checks
    // pin which element goes to which named field.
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
    // The first load leaves the count as written. It proves the file is good and provides the file
    // size and table position for the arithmetic below.
    ASSERT_EQ(Load({gd::ParticleEmitterDef{}}), "");
    // The smallest count that cannot fit. If 40 bytes followed the table's start, 10 offsets would
    // fit and the count would be 11; the division rounds down, so a few odd bytes at the end
    // change nothing.
    const int64_t count = static_cast<int64_t>((fileSize - offsetsAt) / 4 + 1);
    // The expected text reads the two members that this second load also sets. The order of the
    // two arguments does not matter, because both loads write the same records and the patch does
    // not change the size.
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
                            const std::function<void(gd::GameDataImage&, uint32_t payload)>& corrupt = {},
                            const std::vector<gd::ParticleEmitterDef>& emitters = {
                                gd::ParticleEmitterDef{.name = "e0"}, gd::ParticleEmitterDef{.name = "e1"}}) {
        gd::GameDataWriter writer;
        // Both chunks go into one image, since the system records refer to the emitter records by
        // index.
        gd::AddParticleChunks(writer, emitters, systems);
        std::string error;
        auto image = writer.Build(&error);
        EXPECT_TRUE(image) << error;
        if (!image) return "no image";
        const gd::ChunkInfo* info = image->Chunk("PSYS");
        // The callback edits the finished bytes before the view is made over them. An empty
        // function tests as false, so loads that pass none read the image as built.
        if (corrupt) corrupt(*image, info->payloadOffset);
        GameDataView view(image->bytes.data(), image->bytes.size());
        fileSize = image->bytes.size();
        offsetsAt = info->payloadOffset + 8;
        // Emitters must be read first: a system's emitter indices are checked against the number
        // of emitters, as the refusal text "names emitter -1 of 2" shows.
        for (const char* tag : {"PSEM", "PSYS"}) {
            const gd::ChunkInfo* c = image->Chunk(tag);
            GameDataChunk chunk;
            chunk.offset = c->offset;
            chunk.payloadOffset = c->payloadOffset;
            chunk.size = c->size;
            const bool read = std::strcmp(tag, "PSEM") == 0 ? ParticleEmitterAssets_LoadChunk(view, chunk)
                                                           : ParticleSystemAssets_LoadChunk(view, chunk);
            // The first chunk that fails ends the read, so the returned error belongs to that
            // chunk.
            if (!read) return view.Error();
        }
        return "";
    }
};

// The loads in this test follow each other with no clearing in between, so the counts below also
// show what a further load keeps and what it replaces.
TEST_F(ParticleSystemRecords, EachRecordIsAnAssetFoundByItsName) {
    // The third argument matters: without it the default pair of emitters would be loaded and the
    // templates would not be empty.
    ASSERT_EQ(LoadSystems({}, {}, {}), "");  // empty chunks are fine
    EXPECT_TRUE(ParticleSystemAssets().empty());
    EXPECT_TRUE(ParticleEmitterTemplates().empty());
    // The first list runs 1, 0, so a reader that sorted the indices would fail. The second record
    // has neither name nor emitters, the least a record can hold.
    const std::vector<gd::ParticleSystemDef> systems = {
        {.name = "ps_smoke", .originX = 3, .originY = -4, .drawOrder = 1, .emitters = {1, 0}},
        {.name = {}, .emitters = {}},
    };
    ASSERT_EQ(LoadSystems(systems), "");
    ASSERT_EQ(ParticleSystemAssets().size(), 2u);
    const ParticleSystemAsset& a = ParticleSystemAssets()[0];
    EXPECT_EQ(a.name, "ps_smoke");
    // The stored index is the asset's own position in the table, and the negative origin shows
    // that the value is read as signed.
    EXPECT_EQ(std::vector<int32_t>({a.originX, a.originY, a.drawOrder, a.index}), std::vector<int32_t>({3, -4, 1, 0}));
    EXPECT_EQ(a.emitters, std::vector<int32_t>({1, 0}));
    EXPECT_EQ(ParticleSystemAssets()[1].name, "");
    EXPECT_TRUE(ParticleSystemAssets()[1].emitters.empty());
    // A lookup by name gives the position, or -1 when nothing matches. Case counts, so the same
    // letters in capitals are not found.
    EXPECT_EQ(ParticleSystemAsset_Find("ps_smoke"), 0);
    EXPECT_EQ(ParticleSystemAsset_Find("PS_SMOKE"), -1);
    EXPECT_STREQ(ParticleSystemAsset_Name(0), "ps_smoke");
    // An asset without a name gives an empty string, whereas an index outside the table gives
    // null. Callers can tell the two apart only by testing for null.
    EXPECT_STREQ(ParticleSystemAsset_Name(1), "");
    EXPECT_EQ(ParticleSystemAsset_Name(2), nullptr);
    EXPECT_EQ(ParticleSystemAsset_Name(-1), nullptr);
    // With two assets the valid indices are 0 and 1. The checks take the last valid one, the one
    // just past it, and -1.
    EXPECT_TRUE(ParticleSystemAsset_Exists(1));
    EXPECT_FALSE(ParticleSystemAsset_Exists(2));
    EXPECT_FALSE(ParticleSystemAsset_Exists(-1));
    EXPECT_EQ(ParticleSystemAsset_Get(2), nullptr);
    // A second chunk appends (its emitter records replace the templates).
    ASSERT_EQ(LoadSystems({{.name = "ps_rain", .emitters = {0}}}), "");
    ASSERT_EQ(ParticleSystemAssets().size(), 3u);
    // Numbering goes on from the two assets already present, so the new one gets 2 rather than
    // starting at 0 again.
    EXPECT_EQ(ParticleSystemAssets()[2].index, 2);
    EXPECT_EQ(ParticleSystemAsset_Find("ps_rain"), 2);
    // Two and not four: each load brought two emitter records, and the second pair took the place
    // of the first.
    EXPECT_EQ(ParticleEmitterTemplates().size(), 2u);
}

// A system made from an asset takes its emitters from the last listed to the first: with E1
// (a burst of 20) and E2 (a stream of 2) listed, emitter 0 is E2 and emitter 1 is E1; 20
// particles exist at once and two more come at every update.
TEST_F(ParticleSystemRecords, ASystemFromAnAssetTakesItsEmittersLastFirst) {
    // This fixture does not look after the format flag, so the test saves it here and puts it back
    // on its last line.
    const bool savedFormat = g_NewFormatGame;
    g_NewFormatGame = true;
    ASSERT_EQ(LoadSystems({{.name = "ps_fire", .emitters = {0, 1}}}, {},
                          {gd::ParticleEmitterDef{.name = "E1", .mode = 1, .number = 20},
                           gd::ParticleEmitterDef{.name = "E2", .mode = 0, .number = 2}}),
              "");
    const int32_t id = ParticleSystem_CreateFromAsset(0, -1, true, nullptr);
    ASSERT_GE(id, 0);
    const ParticleSystem* system = ParticleSystem_Get(id);
    ASSERT_EQ(system->emitters.size(), 2u);
    // Asset order is E1, E2 and system order is E2, E1. Code that addresses an emitter by index
    // after creation has to count from the end of the asset's list.
    EXPECT_STREQ(system->emitters[0]->name, "E2");
    EXPECT_STREQ(system->emitters[1]->name, "E1");
    // The burst of E1 happens during creation, while the stream of E2 has produced nothing yet.
    EXPECT_EQ(ParticleSystem_CountParticles(id), 20);
    ParticleSystem_Update(id);
    // One update adds the stream's 2 to the 20 already there. The burst does not repeat, which
    // would have given 42.
    EXPECT_EQ(ParticleSystem_CountParticles(id), 22);
    // TearDown clears assets and types but no systems, so the test removes the one it made.
    ParticleSystem_Destroy(id);
    g_NewFormatGame = savedFormat;
}

TEST_F(ParticleSystemRecords, RecordsTheFileCannotBackAreRefused) {
    // A case is a patch to the image and the error it must cause. The error is a function because
    // some messages contain sizes and offsets known only once the image is built.
    struct Case {
        const char* what;
        std::function<void(gd::GameDataImage&, uint32_t)> corrupt;
        std::function<std::string(gd::GameDataImage&, uint32_t)> error;
    };
    // The one record: 20 bytes of header, then its emitter indices.
    const auto record = [](gd::GameDataImage& image, uint32_t payload) { return image.U32(payload + 8); };
    // The table at payload + 8 holds positions counted from the start of the file, so its first
    // entry leads straight to the record. Within the record the emitter count is at 16, the first
    // index at 20 and the second at 24.
    const std::vector<Case> cases = {
        {"negative count", [](gd::GameDataImage& image, uint32_t payload) { image.PutI32(payload + 4, -2); },
         [](gd::GameDataImage&, uint32_t) { return std::string("negative particle system count -2"); }},
        {"count past the end",
         [](gd::GameDataImage& image, uint32_t payload) {
             // The bytes after the 8 that precede the table, divided by 4, are the offsets that
             // could fit; one more is the first count to be refused.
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
             // The same limit applied inside the record: the indices begin 20 bytes in, and the
             // count is one more than the 4-byte values left before the end of the file.
             image.PutI32(at + 16, static_cast<int32_t>((image.bytes.size() - at - 20) / 4 + 1));
         },
         [record](gd::GameDataImage& image, uint32_t payload) {
             // The patch changed the emitter count and not the offset table, so the record is
             // still found at the same place.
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
        // The image exists only inside LoadSystems, so the callback both damages it and composes
        // the expected text, which is ready by the time the call returns.
        const std::string error = LoadSystems({{.name = "ps_a", .emitters = {0, 1}}},
                                              [&](gd::GameDataImage& image, uint32_t payload) {
                                                  c.corrupt(image, payload);
                                                  expected = c.error(image, payload);
                                              });
        EXPECT_EQ(error, expected);
        // In the last case the first index, 0, is valid and only the second is bad. The table must
        // be empty even then, so an asset may not be added before its whole list has been checked.
        EXPECT_TRUE(ParticleSystemAssets().empty());
        EXPECT_EQ(ParticleSystemAsset_Find("ps_a"), -1);
    }
}

// particle_get_info reports an asset with every field of each emitter it lists, in its order, and
// of that emitter's particle type; an id with no asset leaves the result undefined.
TEST_F(ParticleSystemRecords, ParticleGetInfoReportsEveryField) {
    testsupport::VariableTablesScope tables;
    // Built-ins are called by name through the function table, so it is emptied and then filled
    // with the particle functions alone.
    Function_Clear();
    ParticleBuiltins_Register();
    // The asset lists emitter 1 before emitter 0, so the record with every field set must come
    // first in the reported array.
    ASSERT_EQ(LoadSystems({{.name = "ps_info", .originX = 3, .originY = -4, .drawOrder = 1, .emitters = {1, 0}},
                           {.name = "ps_plain", .emitters = {}}},
                          {}, {gd::ParticleEmitterDef{.name = "e0"}, EveryField()}),
              "");
    // Makes the kind of a value visible along with the value: strings are quoted and booleans are
    // words, so a real 1 and a true do not compare equal. Ten digits are enough for a full 32-bit
    // colour such as 3229059225.
    const auto text = [](const RValue* v) -> std::string {
        if (!v) return "missing";
        char out[40];
        switch (v->Kind()) {
            case KIND_REAL: std::snprintf(out, sizeof out, "%.10g", v->real); return out;
            case KIND_BOOL: return v->real != 0 ? "true" : "false";
            case KIND_STRING: return std::string("'") + (v->str ? v->str->text : "") + "'";
            default: return "kind " + std::to_string(v->Kind());
        }
    };
    // Joins the members as name=value in the order asked for. A name the object lacks prints as
    // "missing", so a misspelt or absent member fails the comparison and is not dereferenced.
    const auto members = [&](VXObjectBase* o, const std::vector<const char*>& names) {
        std::string line;
        for (const char* n : names) line += std::string(line.empty() ? "" : " ") + n + "=" + text(o->FindMemberByName(n));
        return line;
    };
    RValue info = testsupport::CallBuiltin("particle_get_info", {RValue(0.0)});
    ASSERT_EQ(info.Kind(), KIND_OBJECT);
    // The draw order is reported inverted: 1 in the record becomes oldtonew=false, and ps_plain,
    // which sets no draw order, reports true further down.
    EXPECT_EQ(members(info.obj, {"name", "xorigin", "yorigin", "oldtonew"}),
              "name='ps_info' xorigin=3 yorigin=-4 oldtonew=false");
    const RValue* list = info.obj->FindMemberByName("emitters");
    ASSERT_EQ(list->Kind(), KIND_ARRAY);
    ASSERT_EQ(list->arr->Length(), 2);
    VXObjectBase* e = list->arr->At(0)->obj;
    EXPECT_EQ(members(e, {"name", "mode", "number", "xmin", "xmax", "ymin", "ymax", "distribution", "shape"}),
              "name='sparks' mode=1 number=12 xmin=30 xmax=50 ymin=25 ymax=35 distribution=2 shape=3");
    VXObjectBase* t = e->FindMemberByName("parttype")->obj;
    // The type's id is handed out while loading, so the expected text takes it from template 1,
    // the one this entry describes.
    EXPECT_EQ(members(t, {"ind", "sprite", "frame", "animate", "stretch", "random", "shape"}),
              "ind=" + std::to_string(ParticleEmitterTemplates()[1]->type) +
                  " sprite=5 frame=2 animate=false stretch=true random=true shape=6");
    EXPECT_EQ(members(t, {"size_min", "size_max", "size_incr", "size_wiggle", "xscale", "yscale"}),
              "size_min=0.25 size_max=0.5 size_incr=0.75 size_wiggle=1 xscale=1.5 yscale=2.5");
    EXPECT_EQ(members(t, {"life_min", "life_max", "death_type", "death_number", "step_type", "step_number"}),
              "life_min=30 life_max=60 death_type=3 death_number=4 step_type=7 step_number=8");
    EXPECT_EQ(members(t, {"speed_min", "speed_max", "speed_incr", "speed_wiggle", "dir_min", "dir_max", "dir_incr",
                          "dir_wiggle"}),
              "speed_min=2 speed_max=3 speed_incr=4 speed_wiggle=5 dir_min=10 dir_max=20 dir_incr=30 dir_wiggle=40");
    // The member is ang_inc here, without the final r that the size, speed and direction members
    // have. Scripts read it by this exact name.
    EXPECT_EQ(members(t, {"grav_amount", "grav_dir", "ang_min", "ang_max", "ang_inc", "ang_wiggle", "ang_relative"}),
              "grav_amount=0.5 grav_dir=180 ang_min=100 ang_max=110 ang_inc=120 ang_wiggle=130 ang_relative=true");
    char alphas[96];
    // The alphas are floats widened to double, and ten digits show the difference: 64 / 255 prints
    // as 0.250980407 from a float but 0.2509803922 from a double. The expected text therefore goes
    // through float as well.
    std::snprintf(alphas, sizeof alphas, "alpha1=%.10g alpha2=%.10g alpha3=%.10g additive=true",
                  static_cast<double>(64 / 255.0f), static_cast<double>(128 / 255.0f), static_cast<double>(192 / 255.0f));
    // The type holds 0x80445566 as a negative number, but the script must see it unsigned, as
    // 2151961958.
    EXPECT_EQ(members(t, {"color1", "color2", "color3"}),
              "color1=" + std::to_string(0x40112233u) + " color2=" + std::to_string(0x80445566u) +
                  " color3=" + std::to_string(0xC0778899u));
    EXPECT_EQ(members(t, {"alpha1", "alpha2", "alpha3", "additive"}), alphas);
    // The second listed is the plain record: its defaults, and a type of its own.
    VXObjectBase* plain = list->arr->At(1)->obj;
    EXPECT_EQ(members(plain, {"name", "mode", "number"}), "name='e0' mode=0 number=1");
    // The id comes from template 0, so sharing the first emitter's type would fail here.
    EXPECT_EQ(members(plain->FindMemberByName("parttype")->obj, {"ind", "animate", "additive", "life_min"}),
              "ind=" + std::to_string(ParticleEmitterTemplates()[0]->type) + " animate=false additive=false life_min=100");

    RValue other = testsupport::CallBuiltin("particle_get_info", {RValue(1.0)});
    ASSERT_EQ(other.Kind(), KIND_OBJECT);
    EXPECT_EQ(members(other.obj, {"name", "oldtonew"}), "name='ps_plain' oldtonew=true");
    // A system without emitters still has the member, as an array of length 0, so a script can
    // loop over it without a test.
    EXPECT_EQ(other.obj->FindMemberByName("emitters")->arr->Length(), 0);
    // The two ids just outside the table of two assets, one on each side.
    for (double missing : {2.0, -1.0})
        EXPECT_EQ(testsupport::CallBuiltin("particle_get_info", {RValue(missing)}).Kind(), KIND_UNDEFINED) << missing;
    // Both results hold objects, so they are let go here, while the variable tables declared at
    // the top still exist.
    RValue_SetUndefined(&info);
    RValue_SetUndefined(&other);
    Function_Clear();
}

}  // namespace
