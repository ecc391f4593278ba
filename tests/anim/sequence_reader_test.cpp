// The sequence chunk reader on writer-made files: record fields, track order, tags, owned and
// keyframe curves, every kind of keyframe channel, message and moment keyframes, and malformed
// records failing the load with one line. The image is read through a read-only view, so any
// write into it would fail the load.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "anim/sequence_model.h"
#include "anim/sequence_reader.h"
#include "anim/sequence_tables.h"
#include "anim/sequence_view.h"
#include "assets/sprite.h"
#include "gamedata/gamedata_view.h"
#include "runtime/call.h"
#include "runtime/function_table.h"
#include "runtime/gc.h"
#include "runtime/protocol.h"
#include "runtime/registry.h"
#include "support/image_chunk.h"
#include "support/script_errors.h"
#include "tools/gamedata/sequence_chunk.h"
#include "tools/gamedata/gamedata_writer.h"
#include "tools/gamedata/sprite_writer.h"
#include "anim/anim_curve.h"
#include <cstring>

namespace {

namespace gd = gamedata;

class SequenceReader : public ::testing::Test {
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

std::vector<std::string> Names(CSequenceBaseTrack* first) {
    std::vector<std::string> names;
    for (CSequenceBaseTrack* t = first; t; t = t->next) names.push_back(t->name.OrEmpty());
    return names;
}

CTrackKeyBase* KeyAt(CSequenceBaseTrack* track, int32_t keyframe, int32_t channel) {
    CKeyFrameStore* store = track->GetKeyframeStore();
    if (!store || keyframe >= store->count) return nullptr;
    CTrackKeyBase** key = store->keyframes[keyframe]->channels->Find(channel);
    return key ? *key : nullptr;
}

gd::SeqCurve Curve(int32_t channels) {
    gd::SeqCurve c;
    for (int32_t i = 0; i < channels; ++i) c.channels.push_back({"ch" + std::to_string(i), 1, 8, {{0, 1}, {1, 2}}});
    c.channels.push_back({std::nullopt, 0, 16, {}});  // no points: the next record follows 16 bytes on
    return c;
}

TEST_F(SequenceReader, RecordTracksTagsCurvesAndEventKeyframesReadAsStored) {
    gd::SequenceDef s{.name = "seq", .playbackMode = 2, .playbackSpeed = 15, .speedType = 1, .length = 60,
                      .xorigin = 3, .yorigin = -4, .volume = 0.5f};
    s.padBefore = 3;  // keyframe blocks then start with padding to the file's 4-byte grid
    s.messages = {{59.9999f, 5, false, true, {{1, {"a", std::nullopt}}, {1, {"b"}}}}};
    gd::SeqTrack group{.kind = gd::SEQ_GROUP, .name = "A", .tags = {{0, 5}, {1, 0}, {7, 0}}};
    group.tracks = {{.kind = gd::SEQ_GROUP, .name = "a1"}, {.kind = gd::SEQ_GROUP, .name = "a2"}};
    gd::SeqTrack real{.kind = gd::SEQ_REAL, .name = "rotation", .parameter = 3, .traits = 9, .creation = true};
    real.resources = {{"ZNAnimCurve", Curve(1)}, {"Other", std::nullopt}, {std::nullopt, std::nullopt}};
    real.interpolation = 0;
    real.keyframes = {{0, 10, true, false, {{.channel = 0, .value = 3, .curve = Curve(2)}, {.channel = 1, .value = 4, .curveIndex = 0}}}};
    gd::SeqTrack text{.kind = gd::SEQ_TEXT, .name = "C"};
    text.keyframes = {{2, 1, false, false,
                       {{.channel = 0, .text = "x", .wrap = 2}, {.channel = 1, .wrap = 1, .alignment = 0x102, .font = 3}}}};
    gd::SeqTrack flags{.kind = gd::SEQ_BOOL, .name = "D"};
    flags.keyframes = {{0, 1, false, false, {{.channel = 0, .word = 0x100}, {.channel = 1, .word = 1}, {.channel = 2}}}};
    s.tracks = {group, real, text, flags};
    s.moments = {{5, 3, false, false, {{0, {"first", "second"}}, {2, {}}}}};

    ASSERT_TRUE(Load({s})) << error;
    CSequence* seq = SequenceTables::GetSequence(0);
    ASSERT_NE(seq, nullptr);
    EXPECT_STREQ(seq->name.Get(), "seq");
    EXPECT_EQ(seq->loopMode, 2);
    EXPECT_EQ(seq->playbackSpeed, 15.0f);
    EXPECT_EQ(seq->playbackSpeedType, 1);
    EXPECT_EQ(seq->xOrigin, 3.0f);
    EXPECT_EQ(seq->yOrigin, -4.0f);
    EXPECT_EQ(seq->volume, 0.5f);
    EXPECT_EQ(seq->fromGameData, 1);

    // A message just before the end snaps to it, its length is 0, and a repeated channel keeps the
    // last entry.
    ASSERT_EQ(seq->messageEvents->count, 1);
    Keyframe* message = seq->messageEvents->keyframes[0];
    EXPECT_EQ(message->position, 60.0f);
    EXPECT_EQ(message->length, 0.0f);
    EXPECT_EQ(message->disabled, 1);
    EXPECT_EQ(message->channels->Count(), 1);
    EXPECT_EQ(static_cast<CMessageEventKey*>(*message->channels->Find(1))->events, std::vector<std::string>{"b"});

    // Tracks and sub-tracks run in the reverse of the file's order.
    EXPECT_EQ(Names(seq->firstTrack), (std::vector<std::string>{"D", "C", "rotation", "A"}));
    CSequenceBaseTrack* a = seq->lastTrack;
    EXPECT_EQ(Names(a->firstChild), (std::vector<std::string>{"a2", "a1"}));
    EXPECT_EQ(a->firstChild->parent, a);
    ASSERT_NE(a->GetTag(TRACK_TAG_LINK), nullptr);
    EXPECT_EQ(static_cast<TagLink*>(a->GetTag(TRACK_TAG_LINK))->linkedTrackId, 5);
    EXPECT_NE(a->GetTag(TRACK_TAG_INVISIBLE), nullptr);
    EXPECT_EQ(a->GetTag(TRACK_TAG_DISABLE), nullptr);

    // The parameter id is stored as read, not derived from the name.
    CSequenceBaseTrack* r = a->previous;
    EXPECT_EQ(r->type, SEQ_TRACK_REAL);
    EXPECT_EQ(r->parameterId, 3);
    EXPECT_EQ(r->traits, 9);
    EXPECT_EQ(r->creationFlag, 1);
    EXPECT_EQ(static_cast<CSequenceParameterTrack*>(r)->interpolation, 0);
    // The owned curve joins the curve table; the keyframe's curve stays private, and the channel
    // after it is read from behind it.
    ASSERT_EQ(r->ownedCurves.size(), 1u);
    EXPECT_TRUE(AnimCurveTable::ContainsCurve(r->ownedCurves[0]));
    EXPECT_EQ(r->ownedCurves[0]->channels.size(), 2u);
    auto* curved = static_cast<CRealTrackKey*>(KeyAt(r, 0, 0));
    ASSERT_NE(curved, nullptr);
    EXPECT_EQ(curved->value, 3.0f);
    EXPECT_EQ(curved->hasEmbeddedCurve, 1);
    ASSERT_NE(curved->embeddedCurve, nullptr);
    EXPECT_FALSE(AnimCurveTable::ContainsCurve(curved->embeddedCurve));
    ASSERT_EQ(curved->embeddedCurve->channels.size(), 3u);
    EXPECT_STREQ(curved->embeddedCurve->channels[1]->name.Get(), "ch1");
    EXPECT_EQ(curved->embeddedCurve->channels[1]->points[1]->value, 2.0f);
    auto* plain = static_cast<CRealTrackKey*>(KeyAt(r, 0, 1));
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->value, 4.0f);
    EXPECT_EQ(plain->curveIndex, 0);
    EXPECT_EQ(plain->embeddedCurve, nullptr);

    // Only a wrap word of exactly 1 wraps; only the low byte of a bool word counts, and a bool key
    // written without a value is false.
    CSequenceBaseTrack* c = r->previous;
    auto* noWrap = static_cast<CTextTrackKey*>(KeyAt(c, 0, 0));
    auto* wrap = static_cast<CTextTrackKey*>(KeyAt(c, 0, 1));
    ASSERT_TRUE(noWrap && wrap);
    EXPECT_STREQ(noWrap->text.Get(), "x");
    EXPECT_EQ(noWrap->wrap, 0);
    EXPECT_EQ(wrap->wrap, 1);
    EXPECT_EQ(wrap->text.Get(), nullptr);
    EXPECT_EQ(wrap->alignment, 0x102);
    EXPECT_EQ(wrap->fontIndex, 3);
    CSequenceBaseTrack* d = c->previous;
    EXPECT_EQ(static_cast<CBoolTrackKey*>(KeyAt(d, 0, 0))->value, 0);
    EXPECT_EQ(static_cast<CBoolTrackKey*>(KeyAt(d, 0, 1))->value, 1);
    EXPECT_EQ(static_cast<CBoolTrackKey*>(KeyAt(d, 0, 2))->value, 0);

    // Of a moment's several names the first is kept; none leaves no name.
    ASSERT_EQ(seq->moments->count, 1);
    Keyframe* moment = seq->moments->keyframes[0];
    EXPECT_EQ(moment->length, 0.0f);
    EXPECT_STREQ(static_cast<CMomentEventKey*>(*moment->channels->Find(0))->functionName.Get(), "first");
    EXPECT_EQ(static_cast<CMomentEventKey*>(*moment->channels->Find(2))->functionName.Get(), nullptr);
}

// Each kind of keyframe channel, two keyframes of two channels each, then a track after it: a
// wrong record size would misread the keys that follow or the next track.
TEST_F(SequenceReader, EveryKindOfChannelReadsItsFieldsAndItsSize) {
    struct Row {
        int32_t kind;
        std::function<int32_t(CTrackKeyBase*)> field;  // the key's index-like field
    };
    const std::vector<Row> rows = {
        {gd::SEQ_GRAPHIC, [](CTrackKeyBase* k) { return static_cast<CGraphicTrackKey*>(k)->spriteIndex; }},
        {gd::SEQ_AUDIO, [](CTrackKeyBase* k) {
             auto* a = static_cast<CAudioTrackKey*>(k);
             return a->soundIndex + 100 * a->emitterIndex + 1000 * a->playbackMode;
         }},
        {gd::SEQ_SEQUENCE, [](CTrackKeyBase* k) { return static_cast<CSequenceTrackKey*>(k)->sequenceIndex; }},
        {gd::SEQ_SPRITE_FRAMES, [](CTrackKeyBase* k) { return static_cast<CSpriteFramesTrackKey*>(k)->imageIndex; }},
        {gd::SEQ_INSTANCE, [](CTrackKeyBase* k) { return static_cast<CInstanceTrackKey*>(k)->objectIndex; }},
        {gd::SEQ_PARTICLE, [](CTrackKeyBase* k) { return static_cast<CParticleTrackKey*>(k)->particleSystemIndex; }},
        {gd::SEQ_COLOUR, [](CTrackKeyBase* k) { return static_cast<int32_t>(static_cast<CColorTrackKey*>(k)->colour); }},
        {gd::SEQ_STRING, [](CTrackKeyBase* k) {
             return static_cast<int32_t>(std::string(static_cast<CStringTrackKey*>(k)->value.OrEmpty()).size());
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(gd::SeqTrackTypeName(row.kind));
        gd::SeqTrack t{.kind = row.kind, .name = "t"};
        for (float frame : {0.0f, 4.0f})
            t.keyframes.push_back({frame, 1, false, false,
                                   {{.channel = 1, .index = 7, .emitter = 2, .mode = 1, .colour = 7, .text = "1234567"},
                                    {.channel = 2, .index = 8, .emitter = 2, .mode = 1, .colour = 8, .text = "12345678"}}});
        gd::SequenceDef s{.name = "s"};
        s.tracks = {t, {.kind = gd::SEQ_GROUP, .name = "after"}};
        ASSERT_TRUE(Load({s})) << error;
        CSequence* seq = SequenceTables::GetSequence(0);
        CSequenceBaseTrack* track = seq->lastTrack;
        EXPECT_EQ(track->type, row.kind);
        ASSERT_EQ(track->GetKeyframeStore()->count, 2);
        const int32_t extra = row.kind == gd::SEQ_AUDIO ? 1200 : 0;
        EXPECT_EQ(row.field(KeyAt(track, 1, 1)), 7 + extra);
        EXPECT_EQ(row.field(KeyAt(track, 1, 2)), 8 + extra);
        EXPECT_STREQ(seq->firstTrack->name.Get(), "after");
        SequenceTables_ClearSequences();
    }
}

TEST_F(SequenceReader, MalformedRecordsFailTheLoadWithOneLine) {
    // The record of the first sequence starts at label "SEQN/0"; its first track 40 bytes on.
    auto record = [this] { return image.Label("SEQN/0"); };
    struct Row {
        const char* what;
        std::function<void(gd::SequenceDef&)> def;
        std::function<void(gd::GameDataImage&)> patch;
        std::function<std::string()> message;
    };
    gd::SeqTrack deep{.kind = gd::SEQ_GROUP, .name = "deep"};
    for (int i = 0; i < 70; ++i) deep = gd::SeqTrack{.kind = gd::SEQ_GROUP, .tracks = {deep}};
    const std::vector<Row> rows = {
        {"unknown type name", [](gd::SequenceDef& s) { s.tracks = {{.kind = gd::SEQ_GROUP, .typeName = "ZNNoSuchTrack"}}; },
         {}, [&] { return "SEQN: track record at offset " + std::to_string(record() + 40) +
                          " has an unknown type \"ZNNoSuchTrack\""; }},
        {"type offset 0", [](gd::SequenceDef& s) { s.tracks = {{.kind = gd::SEQ_GROUP, .typeName = ""}}; }, {},
         [&] { return "SEQN: track record at offset " + std::to_string(record() + 40) + " has no type name"; }},
        {"negative tag count", [](gd::SequenceDef& s) { s.tracks = {{.kind = gd::SEQ_GROUP}}; },
         [&](gd::GameDataImage& im) { im.PutI32(record() + 40 + 20, -1); },
         [&] { return "SEQN: negative track tag count -1 at offset " + std::to_string(record() + 60); }},
        {"record offset outside the file", [](gd::SequenceDef&) {},
         [&](gd::GameDataImage& im) { im.PutU32(im.Chunk("SEQN")->payloadOffset + 8, 0x7FFFFFF0u); },
         [&] { return "SEQN: read of 4 bytes at offset 2147483632 past the end of its area (ends at " +
                      std::to_string(image.bytes.size()) + ")"; }},
        {"string outside the file", [](gd::SequenceDef&) {},
         [&](gd::GameDataImage& im) { im.PutU32(record(), 0x7FFFFFF0u); },
         [&] { return "SEQN: string offset 2147483632 past the end of the game data (" +
                      std::to_string(image.bytes.size()) + " bytes)"; }},
        {"keyframe count past the end",
         [](gd::SequenceDef& s) { s.tracks = {{.kind = gd::SEQ_GRAPHIC, .keyframes = {{}}}}; },
         [&](gd::GameDataImage& im) { im.PutI32(record() + 40 + 32, 100000000); },
         [&] { return "SEQN: keyframe count 100000000 runs past the end of the game data"; }},
        {"tracks nested too deep", [&](gd::SequenceDef& s) { s.tracks = {deep}; }, {},
         [&] { return "SEQN: tracks nested more than 64 deep at offset " + std::to_string(record() + 40 + 65 * 32); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        gd::SequenceDef s{.name = "bad"};
        row.def(s);
        EXPECT_FALSE(Load({s}, row.patch));
        EXPECT_EQ(error, row.message());
        SequenceTables_ClearSequences();
        AnimCurveTable::Clear();
    }
}

// A sprite whose frames are a sequence keeps its own, with the record's origin.
TEST_F(SequenceReader, SpriteSequenceIsKeptWithItsOrigin) {
    gd::GameDataWriter w;
    gd::PayloadBuilder b;
    b.U32(0);
    const uint32_t at = b.Size();
    gd::WriteSequenceRecord(b, {.name = "frames", .playbackSpeed = 12, .speedType = 1, .xorigin = 16, .yorigin = 24});
    w.AddChunk("DAFL", std::move(b));
    std::optional<gd::GameDataImage> built = w.Build();
    ASSERT_TRUE(built);
    GameDataView view(static_cast<const uint8_t*>(built->bytes.data()), built->bytes.size());
    float x = 0, y = 0;
    VXObjectBase* kept = Sequence_ReadSpriteSequence(view, built->Chunk("DAFL")->payloadOffset + at, &x, &y);
    ASSERT_NE(kept, nullptr) << view.Error();
    EXPECT_EQ(x, 16.0f);
    EXPECT_EQ(y, 24.0f);
    EXPECT_EQ(static_cast<CSequence*>(kept)->volume, 1.0f);  // written without a volume: at full volume
    float speed = 0;
    int32_t type = 0;
    Sequence_GetSpriteSpeed(kept, &speed, &type);
    EXPECT_EQ(speed, 12.0f);
    EXPECT_EQ(type, 1);
    Sequence_SetSpriteSpeed(kept, 40.0f, 0);
    EXPECT_EQ(static_cast<CSequence*>(kept)->playbackSpeed, 40.0f);
    EXPECT_FALSE(SequenceTables_ContainsSequence(kept));  // the sprite's, not an asset
    Sequence_ReleaseSpriteSequence(kept);

    // A record that runs past the end of the file is refused and leaves no sequence object behind
    // (the classes' shared prototypes, made on first use, stay).
    auto sequenceObjects = [] {
        int32_t n = 0;
        for (int32_t k = 0; k < ObjectRegistry().capacity; ++k)
            if (const VXObjectBase* o = ObjectRegistry().slots[k])
                n += o->objectKind >= OBJECT_KIND_SEQUENCE && o->objectKind <= OBJECT_KIND_TRACK_KEY;
        return n;
    };
    const int32_t live = sequenceObjects();
    EXPECT_EQ(Sequence_ReadSpriteSequence(view, static_cast<uint32_t>(built->bytes.size() - 4), &x, &y), nullptr);
    EXPECT_EQ(sequenceObjects(), live);
}

// A sprite record that carries its own sequence takes the sequence's origin and speed as the
// sprite's, whatever the record's own origin words say.
TEST_F(SequenceReader, ASpritePlayedByItsSequenceTakesTheSequencesOrigin) {
    const SpriteSequenceHooks saved = Sprite_GetSequenceHooks();
    Sprite_SetSequenceHooks(
        {Sequence_ReadSpriteSequence, Sequence_ReleaseSpriteSequence, Sequence_GetSpriteSpeed, Sequence_SetSpriteSpeed});
    gd::SpriteDef def{.name = "spr_played", .width = 32, .height = 48, .originX = 2, .originY = 3};
    def.sequence = gd::SequenceDef{.name = "frames", .playbackSpeed = 12, .speedType = 1, .xorigin = 16, .yorigin = 24};
    gd::GameDataWriter w;
    w.AddChunk("SPRT", gd::BuildSpriteChunk({def}));
    std::optional<gd::GameDataImage> built = w.Build();
    ASSERT_TRUE(built);
    const GameDataChunk chunk = testsupport::ImageChunk(*built, "SPRT");
    GameDataView view(built->bytes.data(), built->bytes.size());
    const bool loaded = Sprite_Load(view, chunk, true);
    const CSprite* sprite = loaded ? Sprite_Get(0) : nullptr;
    if (sprite) {
        EXPECT_TRUE(sprite->hasSequence);
        EXPECT_EQ(sprite->xoffset, 16);
        EXPECT_EQ(sprite->yoffset, 24);
    }
    Sprite_Free();
    Sprite_SetSequenceHooks(saved);
    ASSERT_TRUE(loaded) << view.Error();
    ASSERT_NE(sprite, nullptr);
}

// The sequence chunk reader on writer-made files: a colour key's embedded curve and a track's
// tags, and records that go wrong part way failing the load without leaving objects behind.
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
TEST_F(SequenceReader, ColourKeysKeepTheirEmbeddedCurveAndTracksTheirTags) {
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
TEST_F(SequenceReader, ARecordThatFailsPartWayLeavesNothingItMadeBehind) {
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
TEST_F(SequenceReader, EventKeysKeepTheirChannelNumbers) {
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

std::vector<std::pair<int32_t, VXObjectBase*>> g_boundCalls;  // (which function, self) of each call
void F_BoundA(RValue&, VXObjectBase* self, VXObjectBase*, int, RValue*) { g_boundCalls.push_back({1, self}); }
void F_BoundB(RValue&, VXObjectBase* self, VXObjectBase*, int, RValue*) { g_boundCalls.push_back({2, self}); }

// The record's function entries map event numbers 0-6 to the functions they name (empty names,
// unknown functions and other numbers add nothing; every named entry counts); at start each
// mapped function becomes the event method of its number, and each moment's function name its
// "event" method, the names then let go. Members nothing binds keep what the sequence began with.
TEST_F(SequenceReader, FunctionEntriesAndMomentNamesBecomeMethodsAtStart) {
    Function_Add("seq_bound_a", F_BoundA, 0);
    Function_Add("seq_bound_b", F_BoundB, 0);
    int32_t a = -1, b = -1;
    ASSERT_TRUE(Function_Find("seq_bound_a", &a));
    ASSERT_TRUE(Function_Find("seq_bound_b", &b));
    gd::SequenceDef s{.name = "bound", .length = 30};
    s.functions = {{3, "seq_bound_a"}, {5, "seq_bound_b"}, {7, "seq_bound_a"},   {-1, "seq_bound_b"},
                   {0, ""},           {0, std::nullopt},  {1, "seq_no_such_fn"}, {6, "seq_bound_b"}};
    s.moments = {{4, 1, false, false, {{0, {"seq_bound_b"}}}}, {8, 1, false, false, {{0, {"seq_no_such_fn"}}}}};
    ASSERT_TRUE(Load({s})) << error;
    CSequence* seq = SequenceTables::GetSequence(0);
    ASSERT_NE(seq, nullptr);
    EXPECT_EQ(seq->functionCount, 6);
    struct Mapped {
        int32_t event, function;  // -1: not mapped
    };
    for (const Mapped& m : {Mapped{3, a}, Mapped{5, b}, Mapped{6, b}, Mapped{7, -1}, Mapped{-1, -1}, Mapped{0, -1},
                            Mapped{1, -1}, Mapped{2, -1}, Mapped{4, -1}}) {
        const int32_t* got = seq->functions.Find(m.event);
        EXPECT_EQ(got ? *got : -1, m.function) << m.event;
    }

    auto* fresh = new CSequence();
    ASSERT_TRUE(Sequence_Prepare());
    struct Member {
        const char* name;
        int32_t calls;  // the function its method calls; 0: left as the sequence began
    };
    for (const Member& m : {Member{"event_step", 1}, Member{"event_step_end", 2}, Member{"event_async_system", 2},
                            Member{"event_create", 0}, Member{"event_destroy", 0}, Member{"event_clean_up", 0},
                            Member{"event_step_begin", 0}, Member{"event_broadcast_message", 0}}) {
        SCOPED_TRACE(m.name);
        RValue* value = seq->FindMemberByName(m.name);
        ASSERT_NE(value, nullptr);
        if (m.calls == 0) {
            const RValue* before = fresh->FindMemberByName(m.name);
            ASSERT_NE(before, nullptr);
            EXPECT_EQ(value->Kind(), before->Kind());
            EXPECT_FALSE(value->Kind() == KIND_OBJECT && value->obj && Object_IsMethod(value->obj));
            continue;
        }
        ASSERT_EQ(value->Kind(), KIND_OBJECT);
        ASSERT_TRUE(Object_IsMethod(value->obj));
        g_boundCalls.clear();
        RValue result;
        Method_CallIfMethodOnSelf(seq, result, *value, 0, nullptr);
        EXPECT_EQ(g_boundCalls, (std::vector<std::pair<int32_t, VXObjectBase*>>{{m.calls, seq}}));
    }
    SequenceObject_Destroy(fresh);

    ASSERT_EQ(seq->moments->count, 2);
    auto* bound = static_cast<CMomentEventKey*>(*seq->moments->keyframes[0]->channels->Find(0));
    auto* unbound = static_cast<CMomentEventKey*>(*seq->moments->keyframes[1]->channels->Find(0));
    EXPECT_EQ(bound->functionName.Get(), nullptr);
    EXPECT_EQ(unbound->functionName.Get(), nullptr);
    RValue* event = bound->FindMemberByName("event");
    ASSERT_NE(event, nullptr);
    ASSERT_EQ(event->Kind(), KIND_OBJECT);
    ASSERT_TRUE(Object_IsMethod(event->obj));
    g_boundCalls.clear();
    RValue result;
    Method_CallIfMethodOnSelf(seq, result, *event, 0, nullptr);
    EXPECT_EQ(g_boundCalls, (std::vector<std::pair<int32_t, VXObjectBase*>>{{2, seq}}));
    const RValue* none = unbound->FindMemberByName("event");
    EXPECT_TRUE(!none || none->Kind() != KIND_OBJECT);
}

// A track's keyframes go into its store sorted by frame with their length, stretch and disabled
// words; a keyframe on a frame already held is dropped with its channels (the records after it
// still read from the right place), a block without keyframes leaves the store empty, and a later
// tag of a type replaces the earlier one.
TEST_F(SequenceReader, KeyframesJoinTheStoreSortedAndADuplicateFrameIsDropped) {
    gd::SeqTrack g{.kind = gd::SEQ_GRAPHIC, .name = "g", .tags = {{0, 99999}, {0, 99998}, {2, 0}}};
    g.keyframes = {{8, 2, false, true, {{.channel = 0, .index = 80}}},
                   {2, 3, true, false, {{.channel = 0, .index = 20}}},
                   {8, 5, true, false, {{.channel = 0, .index = 81}, {.channel = 1, .index = 82}}},
                   {5, 1, false, false, {{.channel = 0, .index = 50}}}};
    gd::SequenceDef s{.name = "keys", .length = 20};
    s.tracks = {g, {.kind = gd::SEQ_INSTANCE, .name = "empty"}, {.kind = gd::SEQ_GROUP, .name = "after"}};
    ASSERT_TRUE(Load({s})) << error;
    CSequence* seq = SequenceTables::GetSequence(0);
    ASSERT_NE(seq, nullptr);
    EXPECT_EQ(Names(seq->firstTrack), (std::vector<std::string>{"after", "empty", "g"}));
    CSequenceBaseTrack* track = seq->lastTrack;
    CKeyFrameStore* store = track->GetKeyframeStore();
    ASSERT_EQ(store->count, 3);
    struct Want {
        float position, length;
        int32_t stretch, disabled, channels, sprite;
    };
    const Want want[] = {{2, 3, 1, 0, 1, 20}, {5, 1, 0, 0, 1, 50}, {8, 2, 0, 1, 1, 80}};
    for (int32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const Keyframe* k = store->keyframes[i];
        EXPECT_EQ(k->position, want[i].position);
        EXPECT_EQ(k->length, want[i].length);
        EXPECT_EQ(k->stretch, want[i].stretch);
        EXPECT_EQ(k->disabled, want[i].disabled);
        EXPECT_EQ(k->channels->Count(), want[i].channels);
        auto* key = static_cast<CGraphicTrackKey*>(KeyAt(track, i, 0));
        ASSERT_NE(key, nullptr);
        EXPECT_EQ(key->keyKind, SEQ_KEY_GRAPHIC);
        EXPECT_EQ(key->channel, 0);
        EXPECT_EQ(key->spriteIndex, want[i].sprite);
    }
    ASSERT_NE(track->GetTag(TRACK_TAG_LINK), nullptr);
    EXPECT_EQ(static_cast<TagLink*>(track->GetTag(TRACK_TAG_LINK))->linkedTrackId, 99998);
    EXPECT_NE(track->GetTag(TRACK_TAG_DISABLE), nullptr);
    EXPECT_EQ(track->GetTag(TRACK_TAG_INVISIBLE), nullptr);
    CSequenceBaseTrack* empty = track->previous;
    ASSERT_NE(empty->GetKeyframeStore(), nullptr);
    EXPECT_EQ(empty->GetKeyframeStore()->keyKind, SEQ_KEY_INSTANCE);
    EXPECT_EQ(empty->GetKeyframeStore()->count, 0);
}

// A chunk entry of offset 0 still takes its slot: a sequence with the defaults of a new one,
// marked as from the game data, and the records after it keep their own slots and names.
TEST_F(SequenceReader, AnEntryWithoutARecordLeavesADefaultSequenceInItsSlot) {
    ASSERT_TRUE(Load({gd::SequenceDef{.name = "first", .length = 10}, std::nullopt,
                      gd::SequenceDef{.name = "third", .length = 30}}))
        << error;
    ASSERT_EQ(g_SequenceTables.sequenceCount, 3);
    CSequence* empty = SequenceTables::GetSequence(1);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->index, 1);
    EXPECT_EQ(empty->name.Get(), nullptr);
    EXPECT_EQ(empty->fromGameData, 1);
    EXPECT_EQ(empty->playbackSpeed, 30.0f);
    EXPECT_EQ(empty->volume, 1.0f);
    EXPECT_EQ(empty->firstTrack, nullptr);
    EXPECT_EQ(empty->messageEvents->count, 0);
    EXPECT_EQ(empty->moments->count, 0);
    CSequence* third = SequenceTables::GetSequence(2);
    ASSERT_NE(third, nullptr);
    EXPECT_STREQ(third->name.Get(), "third");
    EXPECT_EQ(third->length, 30.0f);
    EXPECT_EQ(SequenceTables_FindSequenceIndex("third"), 2);
    EXPECT_EQ(SequenceTables_FindSequenceIndex("first"), 0);
    EXPECT_EQ(SequenceTables_FindSequenceIndex("First"), -1);  // names match case and all
    EXPECT_EQ(SequenceTables_GetSequenceName(-1), nullptr);
    EXPECT_EQ(SequenceTables_GetSequenceName(1), nullptr);
    EXPECT_STREQ(SequenceTables_GetSequenceName(2), "third");

    // A removed sequence's name goes with it; its slot is the next one filled, unnamed.
    SequenceTables_RemoveSequence(third);
    EXPECT_FALSE(SequenceTables_SequenceExists(2));
    EXPECT_EQ(SequenceTables_FindSequenceIndex("third"), -1);
    EXPECT_EQ(SequenceTables_GetSequenceName(2), nullptr);
    CSequence* made = SequenceTables_CreateSequence();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->index, 2);
    EXPECT_EQ(SequenceTables_FindSequenceIndex("third"), -1);
    EXPECT_EQ(g_SequenceTables.sequenceCount, 3);
}

}  // namespace
