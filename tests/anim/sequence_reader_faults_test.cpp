// The sequence chunk reader on writer-made files: a colour key's embedded curve and a track's
// tags, and records that go wrong part way failing the load without leaving objects behind.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "anim/sequence_model.h"
#include "anim/sequence_reader.h"
#include "anim/sequence_tables.h"
#include "anim/sequence_view.h"
#include "gamedata/gamedata_view.h"
#include "runtime/gc.h"
#include "runtime/registry.h"
#include "anim/anim_curve.h"
#include "tools/gamedata/gamedata_writer.h"
#include "support/script_errors.h"
#include "tools/gamedata/sequence_chunk.h"

namespace {

namespace gd = gamedata;

class SequenceReaderFaults : public ::testing::Test {
protected:
    void SetUp() override {
        m_wasEnabled = GC_IsEnabled();
        GC_SetEnabled(false);
        SequenceScriptViews_Install();
    }
    void TearDown() override {
        // A sequence freed with the collector off leaves its tracks alone, and the curves they
        // own go with the curve table: the tracks read go first, so that none is left
        // registered naming a freed curve.
        const SequenceTables& tables = g_SequenceTables;
        for (int32_t i = 0; i < tables.sequenceCapacity; ++i) {
            CSequence* s = tables.sequences[i];
            if (!s) continue;
            std::vector<CSequenceBaseTrack*> tracks;
            for (CSequenceBaseTrack* t = s->firstTrack; t; t = t->next) tracks.push_back(t);
            s->ClearTrackList();
            for (CSequenceBaseTrack* t : tracks) SequenceObject_Destroy(t);
        }
        SequenceTables_ClearSequences();
        AnimCurveTable::Clear();
        GC_SetEnabled(m_wasEnabled);
    }

    // Builds a file holding the sequences (patched by `patch`), reads its SEQN chunk; the
    // failure line, if any, in `error`.
    bool Load(const std::vector<std::optional<gd::SequenceDef>>& sequences,
              const std::function<void(gd::GameDataImage&)>& patch = {}) {
        gd::GameDataWriter w;
        gd::AddSequenceChunk(w, sequences);
        std::string buildError;
        std::optional<gd::GameDataImage> built = w.Build(&buildError);
        EXPECT_TRUE(built) << buildError;
        if (!built) return false;
        image = *built;
        if (patch) patch(image);
        const gd::ChunkInfo* info = image.Chunk("SEQN");
        GameDataChunk chunk;
        chunk.offset = info->offset;
        chunk.payloadOffset = info->payloadOffset;
        chunk.size = info->size;
        GameDataView view(static_cast<const uint8_t*>(image.bytes.data()), image.bytes.size());
        const bool ok = Sequence_Load(view, chunk);
        error = view.Error();
        return ok;
    }

    testsupport::VariableTablesScope m_tables;
    bool m_wasEnabled = true;
    gd::GameDataImage image;
    std::string error;
};

// The sequence objects alive in the registry (the classes' shared prototypes, made on first use,
// included).
int32_t SequenceObjects() {
    int32_t n = 0;
    for (int32_t k = 0; k < ObjectRegistry().capacity; ++k)
        if (const VXObjectBase* o = ObjectRegistry().slots[k])
            n += o->objectKind >= OBJECT_KIND_SEQUENCE && o->objectKind <= OBJECT_KIND_TRACK_KEY;
    return n;
}

// An embedded curve marked by its first (unread) word, so that a test can find it in the file.
constexpr uint32_t kMarker = 0xC0DE5EEDu;
gd::SeqCurve MarkedCurve() {
    gd::SeqCurve c;
    c.word0 = kMarker;
    c.channels.push_back({"x", 0, 16, {{0, 1}, {5, 2}}});
    return c;
}
uint32_t MarkerOffset(const gd::GameDataImage& image) {
    for (uint32_t at = 0; at + 4 <= image.bytes.size(); at += 4) {
        uint32_t word = 0;
        std::memcpy(&word, image.bytes.data() + at, 4);
        if (word == kMarker) return at;
    }
    return 0;
}

// A colour key's embedded curve is read with it; a track's disable and invisible tags are kept.
TEST_F(SequenceReaderFaults, ColourKeysKeepTheirEmbeddedCurveAndTracksTheirTags) {
    gd::SeqTrack colour{.kind = gd::SEQ_COLOUR, .name = "blend_multiply", .tags = {{2, 0}}};
    colour.keyframes = {{0, 4, false, false, {{.channel = 0, .colour = 0x11223344u, .curve = MarkedCurve()}}}};
    gd::SeqTrack hidden{.kind = gd::SEQ_GROUP, .name = "hidden", .tags = {{1, 0}}};
    gd::SequenceDef s{.name = "s"};
    s.tracks = {colour, hidden};
    ASSERT_TRUE(Load({s})) << error;
    CSequence* seq = SequenceTables::GetSequence(0);
    ASSERT_NE(seq, nullptr);
    CSequenceBaseTrack* track = seq->lastTrack;  // tracks go to the front: the first is last
    ASSERT_EQ(track->type, gd::SEQ_COLOUR);
    EXPECT_NE(track->GetTag(TRACK_TAG_DISABLE), nullptr);
    EXPECT_EQ(track->GetTag(TRACK_TAG_INVISIBLE), nullptr);
    CKeyFrameStore* store = track->GetKeyframeStore();
    ASSERT_EQ(store->count, 1);
    auto* key = static_cast<CColorTrackKey*>(*store->keyframes[0]->channels->Find(0));
    EXPECT_EQ(key->colour, 0x11223344u);
    EXPECT_EQ(key->hasEmbeddedCurve, 1);
    ASSERT_NE(key->embeddedCurve, nullptr);
    ASSERT_EQ(key->embeddedCurve->channels.size(), 1u);
    EXPECT_STREQ(key->embeddedCurve->channels[0]->name.Get(), "x");
    EXPECT_EQ(key->embeddedCurve->channels[0]->points.size(), 2u);
    EXPECT_EQ(g_AnimCurveTable.count, 0);  // a key's curve is its own, not the table's
    CSequenceBaseTrack* other = seq->firstTrack;
    EXPECT_NE(other->GetTag(TRACK_TAG_INVISIBLE), nullptr);
    EXPECT_EQ(other->GetTag(TRACK_TAG_DISABLE), nullptr);
}

// A record that goes wrong part way fails the load with one line and leaves nothing it had made
// behind: the keys already read into the keyframe, the key and its curve, a registered curve.
TEST_F(SequenceReaderFaults, ARecordThatFailsPartWayLeavesNothingItMadeBehind) {
    auto record = [this] { return image.Label("SEQN/0"); };
    struct Row {
        const char* what;
        std::function<void(gd::SequenceDef&)> def;
        std::function<void(gd::GameDataImage&)> patch;
        std::function<std::string()> message;
        bool channelsMade = false;  // a curve's channel made before the fault (the collector's to free)
    };
    auto realKeys = [](gd::SequenceDef& s) {
        gd::SeqTrack real{.kind = gd::SEQ_REAL, .name = "gain"};
        real.keyframes = {{0, 4, false, false, {{.channel = 0, .value = 1}, {.channel = 1, .curve = MarkedCurve()}}}};
        s.tracks = {real};
    };
    auto colourKeys = [](gd::SequenceDef& s) {
        gd::SeqTrack colour{.kind = gd::SEQ_COLOUR, .name = "blend_add"};
        colour.keyframes = {{0, 4, false, false, {{.channel = 0}, {.channel = 1, .curve = MarkedCurve()}}}};
        s.tracks = {colour};
    };
    auto ownedCurve = [](gd::SequenceDef& s) {
        gd::SeqTrack real{.kind = gd::SEQ_REAL, .name = "gain"};
        real.resources = {{"ZNAnimCurve", MarkedCurve()}};
        s.tracks = {real};
    };
    auto badCount = [this](gd::GameDataImage& im) { im.PutI32(MarkerOffset(im) + 4, -1); };
    auto badCountMessage = [this] {
        return "SEQN: negative curve channel count -1 at offset " + std::to_string(MarkerOffset(image) + 4);
    };
    auto message = [](gd::SequenceDef& s) { s.messages = {{3, 1, false, false, {{1, {"a", "b"}}, {2, {"c"}}}}}; };
    const std::vector<Row> rows = {
        {"a real key's curve", realKeys, badCount, badCountMessage},
        {"a colour key's curve", colourKeys, badCount, badCountMessage},
        {"a track's owned curve", ownedCurve, badCount, badCountMessage},
        {"a curve channel's name",
         realKeys, [this](gd::GameDataImage& im) { im.PutU32(MarkerOffset(im) + 8, 0x7FFFFFF0u); },
         [this] { return "SEQN: string offset 2147483632 past the end of the game data (" +
                         std::to_string(image.bytes.size()) + " bytes)"; },
         true},
        {"sub-track count", [](gd::SequenceDef& s) { s.tracks = {{.kind = gd::SEQ_GROUP}}; },
         [&](gd::GameDataImage& im) { im.PutI32(record() + 40 + 28, 100000000); },
         [&] { return "SEQN: sub-track count 100000000 at offset " + std::to_string(record() + 68) +
                      " runs past the end of the game data"; }},
        // Message keyframes follow the 32 bytes of the record's fields and their count; each
        // channel is its number, its count of texts, then the texts.
        {"a message count", message, [&](gd::GameDataImage& im) { im.PutI32(record() + 60, -1); },
         [&] { return "SEQN: negative message count -1 at offset " + std::to_string(record() + 60); }},
        {"a message's text", message, [&](gd::GameDataImage& im) { im.PutU32(record() + 68, 0x7FFFFFF0u); },
         [this] { return "SEQN: string offset 2147483632 past the end of the game data (" +
                         std::to_string(image.bytes.size()) + " bytes)"; }},
        {"a second channel's text", message, [&](gd::GameDataImage& im) { im.PutU32(record() + 80, 0x7FFFFFF0u); },
         [this] { return "SEQN: string offset 2147483632 past the end of the game data (" +
                         std::to_string(image.bytes.size()) + " bytes)"; }},
    };
    // The prototypes are made on the first load.
    {
        gd::SequenceDef s{.name = "warm"};
        realKeys(s);
        colourKeys(s);
        ownedCurve(s);
        message(s);
        ASSERT_TRUE(Load({s})) << error;
        SequenceTables_ClearSequences();
        AnimCurveTable::Clear();
    }
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const int32_t before = SequenceObjects();
        gd::SequenceDef s{.name = "bad"};
        row.def(s);
        EXPECT_FALSE(Load({s}, row.patch));
        EXPECT_EQ(error, row.message());
        EXPECT_EQ(g_AnimCurveTable.count, 0);
        SequenceTables_ClearSequences();
        EXPECT_EQ(SequenceObjects(), before + (row.channelsMade ? 1 : 0));
        AnimCurveTable::Clear();
    }
}

// Message and moment keys keep the channel number they were stored under.
TEST_F(SequenceReaderFaults, EventKeysKeepTheirChannelNumbers) {
    gd::SequenceDef s{.name = "s", .length = 20};
    s.messages = {{3, 1, false, false, {{4, {"a"}}, {7, {"b"}}}}};
    s.moments = {{5, 1, false, false, {{2, {"m"}}}}};
    ASSERT_TRUE(Load({s})) << error;
    CSequence* seq = SequenceTables::GetSequence(0);
    ASSERT_NE(seq, nullptr);
    ASSERT_EQ(seq->messageEvents->count, 1);
    for (int32_t channel : {4, 7}) {
        CTrackKeyBase** key = seq->messageEvents->keyframes[0]->channels->Find(channel);
        ASSERT_NE(key, nullptr) << channel;
        EXPECT_EQ((*key)->channel, channel);
    }
    ASSERT_EQ(seq->moments->count, 1);
    CTrackKeyBase** moment = seq->moments->keyframes[0]->channels->Find(2);
    ASSERT_NE(moment, nullptr);
    EXPECT_EQ((*moment)->channel, 2);
}

}  // namespace
