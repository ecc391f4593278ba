// The game-data writer's layouts, read back through the bounds-checked view the loader uses, and
// the view's detection of damaged files.
#include "tools/gamedata/gamedata_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "gamedata/gamedata_view.h"
#include "tools/gamedata/bytecode_assembler.h"
#include "tools/gamedata/font_writer.h"

using namespace gamedata;

namespace {

// The first character sits in the lowest byte: 'G' 0x47, 'E' 0x45, 'N' 0x4E, '8' 0x38. A tag can
// therefore be compared directly with the little-endian u32 read from the four tag bytes in a
// file.
static_assert(GameData_Tag("GEN8") == 0x384E4547u);

// A built file with a writable view over it and value readers that fail the test on a bad read.
struct Built {
    // Owns the bytes that view points into, so view is only valid as long as this object lives and
    // bytes is not resized. Patching the bytes in place is fine, and the view sees the new values
    // at once.
    GameDataImage image;
    GameDataView view;

    // Builds the writer's file once. A failed build is reported as a test failure with the
    // writer's message, and construction still finishes, so later reads fail as expectations of
    // their own.
    explicit Built(const GameDataWriter& writer) {
        std::string error;
        std::optional<GameDataImage> built = writer.Build(&error);
        EXPECT_TRUE(built) << error;
        if (built) image = std::move(*built);
        // Must come after the move: the view stores the address of the buffer that image ends up
        // owning.
        view = GameDataView(image.bytes.data(), image.bytes.size());
    }
    // A copy would carry a view that still points into the first object's bytes. Declaring this
    // also removes the implicit move, so a Built stays where it was made.
    Built(const Built&) = delete;

    // Absolute file offset of a chunk's payload, just past its 8-byte header. Offsets in these
    // tests are formed as this value plus a field's position in the payload. For a missing chunk
    // the failure is recorded and 0 is returned, so the test goes on with offsets that don't
    // belong to the chunk.
    uint32_t Payload(const char* tag) const {
        const ChunkInfo* chunk = image.Chunk(tag);
        EXPECT_NE(chunk, nullptr) << tag;
        return chunk ? chunk->payloadOffset : 0;
    }
    uint32_t U32(uint32_t offset) {
        // A failed read leaves its output untouched, so the caller gets this recognisable filler
        // in the messages that follow.
        uint32_t value = 0xDEADBEEF;
        EXPECT_TRUE(view.U32At(offset, &value)) << view.Error();
        return value;
    }
    int32_t I32(uint32_t offset) { return static_cast<int32_t>(U32(offset)); }
    int16_t I16(uint32_t offset) {
        int16_t value = 0;
        EXPECT_TRUE(view.I16At(offset, &value)) << view.Error();
        return value;
    }
    // Reads through the signed reader and reinterprets the same 16 bits, so a stored -2 comes back
    // as 0xFFFE.
    uint16_t U16(uint32_t offset) { return static_cast<uint16_t>(I16(offset)); }
    float F32(uint32_t offset) {
        // NaN equals nothing, not even itself, so an EXPECT_EQ on the result of a failed read
        // fails too.
        float value = NAN;
        EXPECT_TRUE(view.F32At(offset, &value)) << view.Error();
        return value;
    }
    uint64_t U64(uint32_t offset) {
        uint64_t value = 0;
        EXPECT_TRUE(view.U64At(offset, &value)) << view.Error();
        return value;
    }
    // The text a u32 string reference at offset points at; "<none>" for 0.
    std::string Text(uint32_t offset) {
        const char* text = nullptr;
        EXPECT_TRUE(view.StringAt(U32(offset), &text)) << view.Error();
        return text ? text : "<none>";
    }
    // Entry i of a u32 list (count, entries) at offset.
    uint32_t Entry(uint32_t listOffset, uint32_t index) {
        // The count is checked against the file before any entry is read, and ListEntry refuses an
        // index at or past the count. For lists of records the entry is the record's absolute
        // offset, with 0 for a hole. The result is also 0 when the read fails, but then the
        // expectation has failed as well.
        GameDataList list;
        EXPECT_TRUE(view.ListAt(listOffset, &list)) << view.Error();
        uint32_t value = 0;
        EXPECT_TRUE(view.ListEntry(list, index, &value)) << view.Error();
        return value;
    }
};

// Collects the chunk tags in file order by letting the view walk the container. The callback
// returns true to keep the walk going, and each tag text is copied into a string because the chunk
// passed in is only there for the call.
std::vector<std::string> WalkTags(GameDataView& view) {
    std::vector<std::string> tags;
    bool ok = view.ForEachChunk([&](const GameDataChunk& chunk) {
        tags.push_back(chunk.tagText);
        return true;
    });
    EXPECT_TRUE(ok) << view.Error();
    return tags;
}

// ---------------------------------------------------------------------------------------------
// Container and strings

TEST(GameDataWriter, ContainerWalksInOrderAndCoversTheFile) {
    GameDataWriter writer;
    writer.AddObject({.name = "obj_a"});
    writer.AddGameEnd("zsc_GlobalScript_end");
    PayloadBuilder odd;
    odd.U8(7);  // a payload of 1 byte: chunks are not padded
    writer.AddChunk("ZZZZ", odd);
    writer.AddChunk("EMPT", PayloadBuilder{});
    // LANG is written by default even when nothing was set for it, so it has to be left out
    // explicitly to be absent from the list below.
    writer.Omit("LANG");
    Built b(writer);

    // The word at offset 4 counts the bytes after the 8-byte FORM header, hence the 8 added to
    // reach the file size.
    EXPECT_EQ(b.U32(4) + 8, b.image.bytes.size());
    // Added chunks keep their order of adding and land as a block after ROOM and before ZNEN. STRG
    // and TXTR close the file, behind the chunks that refer to them.
    EXPECT_EQ(WalkTags(b.view),
              (std::vector<std::string>{"GEN8", "OPTN", "SCPT", "GLOB", "TMLN", "OBJT", "ROOM", "ZZZZ", "EMPT", "ZNEN",
                                        "TPAG", "CODE", "VARI", "FUNC", "STRG", "TXTR"}));
    // Chunk records agree with what the view walks; each chunk starts where the previous ends.
    uint32_t position = 8;
    GameDataChunk chunk;
    size_t index = 0;
    // NextChunk moves position on to the next header and returns false both at the end of the file
    // and on an error. That is why Ok() is checked after the loop: without it a damaged walk would
    // look like a finished one.
    while (b.view.NextChunk(&position, &chunk)) {
        // Stops the test before chunks[index] could be read out of range if the walk found more
        // chunks than the writer recorded.
        ASSERT_LT(index, b.image.chunks.size());
        EXPECT_EQ(chunk.offset, b.image.chunks[index].offset);
        EXPECT_EQ(chunk.size, b.image.chunks[index].size);
        // offset is where the chunk's header starts, so the word there is the tag itself; the
        // payload begins 8 bytes later.
        EXPECT_EQ(chunk.tag, b.U32(chunk.offset));
        ++index;
    }
    EXPECT_TRUE(b.view.Ok()) << b.view.Error();
    EXPECT_EQ(index, b.image.chunks.size());
    // The walk ends exactly on the file size, so the 1-byte and 0-byte payloads moved the
    // following headers by 9 and 8 bytes, with no filler between them.
    EXPECT_EQ(position, b.image.bytes.size());
    EXPECT_EQ(b.image.Chunk("ZZZZ")->size, 1u);
    EXPECT_EQ(b.image.bytes[b.Payload("ZZZZ")], 7);
    EXPECT_EQ(b.image.Chunk("EMPT")->size, 0u);
}

// Checks the pooling of texts: AddString hands out indices in order and gives a repeated text its
// first index, and names set on the header, objects and rooms go into the same pool when the file
// is built.
TEST(GameDataWriter, StringTableHoldsEachTextOnceWithItsLength) {
    GameDataWriter writer;
    EXPECT_EQ(writer.AddString("first"), 0u);
    EXPECT_EQ(writer.AddString("second"), 1u);
    EXPECT_EQ(writer.AddString("first"), 0u);
    writer.header.name = "shared";
    writer.AddObject({.name = "shared"});
    writer.AddRoom({.name = "shared", .caption = "héllo wörld"});
    writer.AddRoom({.name = ""});
    Built b(writer);

    const uint32_t strg = b.Payload("STRG");
    const uint32_t count = b.U32(strg);
    std::vector<std::string> texts;
    for (uint32_t i = 0; i < count; ++i) {
        // A table entry points at the length word, and the characters follow 4 bytes later.
        // References from other chunks use that second address, so both the StringAt call and the
        // StringRef comparison add 4.
        uint32_t entry = b.Entry(strg, i);
        uint32_t length = b.U32(entry);
        const char* text = nullptr;
        ASSERT_TRUE(b.view.StringAt(entry + 4, &text)) << b.view.Error();
        // The stored length counts bytes without the terminating zero. In UTF-8 "héllo wörld" has
        // 11 characters but a length of 13.
        EXPECT_EQ(std::strlen(text), length);
        EXPECT_EQ(b.image.StringRef(text), entry + 4);
        texts.push_back(text);
    }
    // Explicit strings keep their indices; every other text appears once.
    ASSERT_GE(texts.size(), 2u);
    EXPECT_EQ(texts[0], "first");
    EXPECT_EQ(texts[1], "second");
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "shared"), 1);
    EXPECT_EQ(std::count(texts.begin(), texts.end(), ""), 1);

    // References from different chunks point at the same text.
    const uint32_t shared = b.image.StringRef("shared");
    // Equal offsets, not just equal text, show that the header, the object and the room share one
    // stored copy. Comparing through Text() would also pass with three separate copies.
    EXPECT_EQ(b.U32(b.Payload("GEN8") + 40), shared);
    EXPECT_EQ(b.U32(b.image.Label("OBJT/0")), shared);
    EXPECT_EQ(b.U32(b.image.Label("ROOM/0")), shared);
    EXPECT_EQ(b.Text(b.image.Label("ROOM/0") + 4), "héllo wörld");
    EXPECT_EQ(b.Text(b.image.Label("ROOM/1")), "");
    EXPECT_EQ(b.U32(b.image.Label("ROOM/1") + 4), 0u);  // no caption
}

// ---------------------------------------------------------------------------------------------
// Header, options, languages

TEST(GameDataWriter, HeaderRoomOrderAndOptionalFieldsFollowTheVersion) {
    // One header layout to check. roomOrderAt is the position of the room order's count, measured
    // from the start of the GEN8 payload, and hasFps tells whether the block that holds the frame
    // rate follows the order.
    struct Case {
        uint8_t version;
        uint32_t major;
        uint32_t roomOrderAt;
        bool hasFps;
    };
    // Each step adds fields in front of the room order, which pushes it back. Version 10 inserts
    // the display name at 100 (100 to 104), 11 adds 8 bytes (to 112), 12 the u64 at 112 (to 120),
    // 13 another 4 bytes (to 124) and 14 the debugger port at 124 (to 128). The two version 14
    // rows differ only in major: the frame rate needs major 2 as well as version 14.
    const Case cases[] = {{7, 2, 44, false},   {8, 2, 100, false},  {9, 2, 100, false},  {10, 2, 104, false},
                          {11, 2, 112, false}, {12, 2, 120, false}, {13, 2, 124, false}, {14, 2, 128, true},
                          {14, 1, 128, false}, {17, 2, 128, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE("version " + std::to_string(c.version) + " major " + std::to_string(c.major));
        GameDataWriter writer;
        writer.header.version = c.version;
        writer.header.major = c.major;
        writer.header.windowWidth = 1280;
        writer.header.windowHeight = 720;
        writer.header.optionFlags = GEN8_SHOW_CURSOR | GEN8_RESIZABLE;
        writer.header.functionClassification = 0x0200000000000001ull;
        writer.header.debuggerPort = 6509;
        writer.header.fps = 30.0f;
        writer.AddRoom({.name = "rm_a"});
        // The hole keeps index 1 occupied, so rm_c has index 2. The order written below must
        // therefore be 0, 2: it lists room indices and doesn't renumber the rooms that exist.
        writer.AddRoomHole();
        writer.AddRoom({.name = "rm_c"});
        Built b(writer);
        const uint32_t h = b.Payload("GEN8");

        EXPECT_EQ(b.image.bytes[h + 1], c.version);  // bits 8-15 of the first word
        EXPECT_EQ(b.U32(h + 8), 0u);                 // no configuration name
        EXPECT_EQ(b.Text(h + 40), "Game");
        // Room order: every room that exists, in index order.
        EXPECT_EQ(b.U32(h + c.roomOrderAt), 2u);
        EXPECT_EQ(b.I32(h + c.roomOrderAt + 4), 0);
        EXPECT_EQ(b.I32(h + c.roomOrderAt + 8), 2);
        // Past the order's count and its two entries, 3 words of 4 bytes. For version 14 with
        // major 2 this is 128 + 12 = 140, the frame rate is at 180 and the chunk ends at 184.
        const uint32_t afterOrder = c.roomOrderAt + 12;
        if (c.hasFps) {
            EXPECT_EQ(b.F32(h + afterOrder + 40), 30.0f);
            EXPECT_EQ(b.image.Chunk("GEN8")->size, afterOrder + 44);
        } else {
            // The room order is the last thing in the chunk here, so an exact size proves that
            // nothing of the newer block was written.
            EXPECT_EQ(b.image.Chunk("GEN8")->size, afterOrder);
        }
        // The conditions from here on are cumulative: a field keeps its position in later
        // versions, since new ones were added behind it. A version 17 header is checked by every
        // one of these blocks.
        if (c.version >= 8) {
            EXPECT_EQ(b.U32(h + 44), c.major);
            EXPECT_EQ(b.U32(h + 60), 1280u);
            EXPECT_EQ(b.U32(h + 64), 720u);
            EXPECT_EQ(b.U32(h + 68), GEN8_SHOW_CURSOR | GEN8_RESIZABLE);
        }
        if (c.version >= 10) {
            EXPECT_EQ(b.Text(h + 100), "Game");
        }
        if (c.version >= 12) {
            EXPECT_EQ(b.U64(h + 112), 0x0200000000000001ull);
        }
        if (c.version >= 14) {
            EXPECT_EQ(b.U32(h + 124), 6509u);
        }
    }
}

// Uses the writer's default version, whose room order starts at 128. Covers the fields that the
// version table leaves at their defaults and the way ids are handed out to instances and tiles
// that have none.
TEST(GameDataWriter, HeaderIdsAndExplicitFields) {
    GameDataWriter writer;
    writer.header.config = "Release";
    writer.header.gameId = 77;
    // The first and last byte of the guid are set to different values to pin down both ends of its
    // 16 bytes, from 24 to 39, directly in front of the name at 40.
    writer.header.guid[0] = 0xAB;
    writer.header.guid[15] = 0xCD;
    writer.header.displayName = "Shown Name";
    // An order given by the caller is written as it stands, here with room 1 twice; it isn't
    // derived from the rooms or reduced to distinct entries.
    writer.header.roomOrder = std::vector<int32_t>{1, 0, 1};
    // The explicit id sits between two instances without one. The first of them must still get an
    // id above 100050, so the largest explicit id has to be known before numbering starts.
    writer.AddRoom(
        {.name = "rm_a", .instances = {{.object = 0}, {.object = 0, .id = 100050}, {.object = 0}}, .tiles = {{}, {}}});
    writer.AddRoom({.name = "rm_b", .instances = {{.object = 0}}});
    Built b(writer);
    const uint32_t h = b.Payload("GEN8");

    EXPECT_EQ(b.Text(h + 8), "Release");
    // Ids of 0 are assigned past every explicit id; the header carries the largest.
    const uint32_t room0 = b.image.Label("ROOM/0");
    std::vector<int32_t> ids;
    // An instance's id is at +12 of its record. The labels give each record's offset without
    // walking the room's instance list.
    for (uint32_t k = 0; k < 3; ++k) ids.push_back(b.I32(b.image.Label("ROOM/0/instance/" + std::to_string(k)) + 12));
    EXPECT_EQ(ids, (std::vector<int32_t>{100051, 100050, 100052}));
    // Numbering runs on across rooms: room 0 used up 100051 and 100052, so the next free id goes
    // to room 1.
    EXPECT_EQ(b.I32(b.image.Label("ROOM/1/instance/0") + 12), 100053);
    EXPECT_EQ(b.U32(h + 12), 100053u);
    EXPECT_EQ(b.I32(b.Entry(b.U32(room0 + 52), 1) + 32), 10000002);  // second tile's id
    // Tiles are numbered apart from instances, in a range of their own, and the header keeps the
    // largest id of each kind side by side at 12 and 16.
    EXPECT_EQ(b.U32(h + 16), 10000002u);
    EXPECT_EQ(b.U32(h + 20), 77u);
    EXPECT_EQ(b.image.bytes[h + 24], 0xAB);
    EXPECT_EQ(b.image.bytes[h + 39], 0xCD);
    EXPECT_EQ(b.Text(h + 100), "Shown Name");
    EXPECT_EQ(b.U32(h + 128), 3u);
    EXPECT_EQ(b.I32(h + 132), 1);
    EXPECT_EQ(b.I32(h + 136), 0);
    EXPECT_EQ(b.I32(h + 140), 1);
    // The assigned ids can also be read from the writer and match those in the file, so a caller
    // can refer to an instance by the id it really got.
    EXPECT_EQ(writer.Room(0)->instances[0].id, 100051);
    EXPECT_EQ(writer.Room(1)->instances[0].id, 100053);
}

// OPTN and LANG both hold variable-length tables behind a fixed head, so the exact chunk sizes at
// the end of each half prove that no entry is padded or doubled.
TEST(GameDataWriter, OptionsAndLanguageLayouts) {
    GameDataWriter writer;
    writer.options.flags = OPTN_FULLSCREEN | OPTN_AUDIO | OPTN_ARRAY_COPY_ON_WRITE;
    writer.options.scale = -1;
    writer.options.windowColour = 0x123456;
    writer.options.caption = "Loading";
    writer.options.constants = {{"@@SleepMargin", "4"}, {"VersionMajor", "3"}};
    writer.languages.entries = {"greeting", "farewell"};
    writer.languages.languages = {{"English", "en", {"hello", "bye"}}, {"Deutsch", "de", {"hallo"}}};
    Built b(writer);

    const uint32_t o = b.Payload("OPTN");
    // The first word has its top bit set, which makes it negative as a signed number; the layout
    // number follows in the second word.
    EXPECT_LT(b.I32(o), 0);
    EXPECT_EQ(b.I32(o + 4), 2);
    // The flags are one 64-bit field at +8, so they have to be read with U64: two separate words
    // would need joining, low half first.
    EXPECT_EQ(b.U64(o + 8), OPTN_FULLSCREEN | OPTN_AUDIO | OPTN_ARRAY_COPY_ON_WRITE);
    EXPECT_EQ(b.I32(o + 16), -1);
    EXPECT_EQ(b.U32(o + 20), 0x123456u);
    EXPECT_EQ(b.Text(o + 52), "Loading");
    EXPECT_EQ(b.U32(o + 60), 2u);
    EXPECT_EQ(b.Text(o + 64), "@@SleepMargin");
    EXPECT_EQ(b.Text(o + 68), "4");
    EXPECT_EQ(b.Text(o + 72), "VersionMajor");
    EXPECT_EQ(b.Text(o + 76), "3");
    // 64 bytes up to the first constant, then 2 constants of two string references each, 2 * 2 * 4
    // = 16 bytes.
    EXPECT_EQ(b.image.Chunk("OPTN")->size, 64u + 16u);

    const uint32_t l = b.Payload("LANG");
    EXPECT_EQ(b.U32(l + 4), 2u);  // languages
    EXPECT_EQ(b.U32(l + 8), 2u);  // entries
    EXPECT_EQ(b.Text(l + 12), "greeting");
    EXPECT_EQ(b.Text(l + 16), "farewell");
    // Language records of entries + 2 words: name, region, texts.
    EXPECT_EQ(b.Text(l + 20), "English");
    EXPECT_EQ(b.Text(l + 24), "en");
    EXPECT_EQ(b.Text(l + 28), "hello");
    EXPECT_EQ(b.Text(l + 32), "bye");
    // The entry names end at 12 + 2 * 4 = 20, and a language record takes (2 + 2) * 4 = 16 bytes,
    // so the second record starts at 36.
    EXPECT_EQ(b.Text(l + 36), "Deutsch");
    EXPECT_EQ(b.Text(l + 44), "hallo");
    // Deutsch gives one text for two entries. The second slot is still written, as 0, because a
    // record's length follows from the entry count alone and a shorter one would shift whatever
    // comes next.
    EXPECT_EQ(b.U32(l + 48), 0u);  // missing text
    EXPECT_EQ(b.image.Chunk("LANG")->size, 52u);
}

// ---------------------------------------------------------------------------------------------
// Code, scripts, variables, functions

TEST(GameDataWriter, CodeScriptsAndGlobalInitialisersShareCodeIndices) {
    // 14 and 17 lie on either side of version 15, where the layout of code entries changes. The
    // index rules in the first half are the same for both.
    for (uint8_t version : {uint8_t{14}, uint8_t{17}}) {
        SCOPED_TRACE("version " + std::to_string(version));
        GameDataWriter writer;
        writer.header.version = version;
        EXPECT_EQ(writer.AddCode("zsc_Object_obj_a_Create_0"), 0);
        // The return value is the script's own index, not its code's. Without an explicit code
        // name the script gets "zsc_Script_approach", which takes code index 1 after the object's
        // entry 0.
        EXPECT_EQ(writer.AddScript({.name = "approach"}), 0);
        // Uses up script index 1 but adds no code entry. Vec2 is therefore script 2 and, by
        // coincidence of the object code in front, also code 2.
        writer.AddScriptHole();
        writer.AddScript({.name = "Vec2", .code = "zsc_Script_Vec2", .constructor = true});
        writer.AddGlobalInit("zsc_GlobalScript_init");
        // This name already exists as the script's code, so no new entry is made and index 1 is
        // reused. That is why vm_code, added next, gets 4 and not 5.
        writer.AddGlobalInit("zsc_Script_approach");
        EXPECT_EQ(writer.AddCode({.name = "vm_code",
                                  .bytecode = {1, 2, 3, 4, 5, 6, 7, 8},
                                  .locals = 3,
                                  .arguments = 0x2002,
                                  .startOffset = 12}),
                  4);
        EXPECT_EQ(writer.CodeIndex("zsc_Script_approach"), 1);
        EXPECT_EQ(writer.CodeIndex("missing"), -1);
        Built b(writer);

        const uint32_t scpt = b.Payload("SCPT");
        EXPECT_EQ(b.U32(scpt), 3u);
        EXPECT_EQ(b.U32(scpt + 8), 0u);  // the hole
        EXPECT_EQ(b.Text(b.Entry(scpt, 0)), "approach");
        EXPECT_EQ(b.U32(b.Entry(scpt, 0) + 4), 1u);
        EXPECT_EQ(b.Text(b.Entry(scpt, 2)), "Vec2");
        // The top bit of the code word marks a constructor; the remaining bits still hold the code
        // index, here 2.
        EXPECT_EQ(b.U32(b.Entry(scpt, 2) + 4), 0x80000000u | 2u);

        const uint32_t glob = b.Payload("GLOB");
        EXPECT_EQ(b.U32(glob), 2u);
        // GLOB stores code indices directly, not offsets of records, in the order in which the
        // initialisers were added: 3 for the new entry, then 1 for the reused one.
        EXPECT_EQ(b.U32(glob + 4), 3u);
        EXPECT_EQ(b.U32(glob + 8), 1u);

        const uint32_t code = b.Payload("CODE");
        // Fatal on purpose: the loops and entry offsets below are meaningless with another number
        // of entries.
        ASSERT_EQ(b.U32(code), 5u);
        const char* names[] = {"zsc_Object_obj_a_Create_0", "zsc_Script_approach", "zsc_Script_Vec2",
                               "zsc_GlobalScript_init", "vm_code"};
        for (uint32_t i = 0; i < 5; ++i) {
            EXPECT_EQ(b.Text(b.Entry(code, i)), names[i]);
            EXPECT_EQ(b.Entry(code, i), b.image.Label("CODE/" + std::to_string(i)));
        }
        const uint32_t compiled = b.Entry(code, 1);
        const uint32_t vm = b.Entry(code, 4);
        EXPECT_EQ(b.U32(compiled + 4), 0u);  // compiled entries carry no bytecode
        EXPECT_EQ(b.U32(vm + 4), 8u);
        uint32_t bytecodeAt;
        // The newer entry puts locals, arguments, a relative bytecode offset and a start offset
        // after the length. The older one has none of these and lets the bytecode follow the
        // length directly.
        if (version >= 15) {
            EXPECT_EQ(b.U16(vm + 8), 3u);
            EXPECT_EQ(b.U16(vm + 10), 0x2002u);
            bytecodeAt = vm + 12 + b.U32(vm + 12);  // relative to the field itself
            EXPECT_EQ(b.U32(vm + 16), 12u);
            EXPECT_EQ(b.U32(compiled + 16), 0u);  // an entry given no start offset starts at 0
        } else {
            bytecodeAt = vm + 8;  // right after the length
        }
        const uint8_t* bytes = nullptr;
        // One bounds check covers the whole 8-byte block, so the vector below can be built from
        // the raw pointer.
        ASSERT_TRUE(b.view.BytesAt(bytecodeAt, 8, &bytes)) << b.view.Error();
        EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 8), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}));
    }
}

// The debug-information file: the container with "DBGI" (code index -> entry, the entries'
// offsets, each entry's count and {bytecode offset, source position} words), "SCPT" (the source
// texts) and "INST" (the instance names), each text's table pointing at it, every text and
// chunk starting on the 4-byte grid.
TEST(GameDataWriter, DebugInformationFileLayout) {
    // Two code entries: the first has source "ab" and two positions, the second has source "cde"
    // and none, which covers an empty position list. The pairs are {bytecode offset, source
    // position}.
    std::vector<uint8_t> file = BuildDebugInfo({{"ab", {{0, 0}, {4, 1}}}, {"cde", {}}}, {"inst_a", "b"});
    GameDataView view(file.data(), file.size());
    // 8 bytes of FORM header plus three chunks with 8-byte headers: 8 + (8 + 48) + (8 + 20) + (8 +
    // 24) = 124. Fatal, because the fixed word indexes below rely on this size.
    ASSERT_EQ(file.size(), 124u);
    EXPECT_TRUE(view.CheckForm()) << view.Error();
    std::vector<std::vector<uint32_t>> chunks;
    EXPECT_TRUE(view.ForEachChunk([&](const GameDataChunk& c) {
        chunks.push_back({c.tag, c.payloadOffset, c.size});
        return true;
    })) << view.Error();
    EXPECT_EQ(chunks, (std::vector<std::vector<uint32_t>>{{GameData_Tag("DBGI"), 16, 48},
                                                          {GameData_Tag("SCPT"), 72, 20},
                                                          {GameData_Tag("INST"), 100, 24}}));
    // The file is a whole number of words, so it can be read as one array where the word at file
    // offset n is words[n / 4].
    std::vector<uint32_t> words(file.size() / 4);
    for (size_t i = 0; i < words.size(); ++i) EXPECT_TRUE(view.U32At(static_cast<uint32_t>(4 * i), &words[i]));
    const std::vector<uint32_t> dbgi(words.begin() + 4, words.begin() + 16);
    // In order: 2 indices mapping to entries 0 and 1; 2 entries at file offsets 40 and 60; at 40 a
    // count of 4 and the words 0, 0, 4, 1; at 60 a count of 0. The count is in words, not pairs,
    // so two positions give 4. The payload starts at 16, so file offset 40 is element 6 here.
    EXPECT_EQ(dbgi, (std::vector<uint32_t>{2, 0, 1, 2, 40, 60, 4, 0, 0, 4, 1, 0}));
    // table is the file offset of the word that refers to the text, at the offset of the text
    // itself. "ab" with its terminator takes 3 bytes from 84 and is padded to 88, and "inst_a"
    // takes 7 bytes from 112 and is padded to 120.
    struct Text {
        uint32_t table, at;
        const char* text;
    } texts[] = {{76, 84, "ab"}, {80, 88, "cde"}, {104, 112, "inst_a"}, {108, 120, "b"}};
    EXPECT_EQ(words[72 / 4], 2u);
    EXPECT_EQ(words[100 / 4], 2u);
    for (const Text& t : texts) {
        EXPECT_EQ(words[t.table / 4], t.at) << t.text;
        const char* read = nullptr;
        EXPECT_TRUE(view.StringAt(t.at, &read)) << view.Error();
        EXPECT_STREQ(read, t.text);
    }
}

// The same definitions are written in both layouts. Before version 15 records have no kind or id,
// and the variable counts and per-code local names have no place in the file, so the exact chunk
// sizes show that they were dropped.
TEST(GameDataWriter, VariablesAndFunctionsInBothLayouts) {
    for (uint8_t version : {uint8_t{14}, uint8_t{17}}) {
        SCOPED_TRACE("version " + std::to_string(version));
        GameDataWriter writer;
        writer.header.version = version;
        writer.variableCounts = {.globals = 3, .instances = 7, .maxLocals = 2};
        writer.AddVariable({.name = "hp", .kind = -1, .id = 0});
        writer.AddVariable({.name = "score", .kind = -5, .id = 1});
        writer.AddFunction("instance_create_depth");
        writer.AddFunction("draw_text");
        writer.AddCodeLocals({.code = "zsc_Script_approach", .locals = {"arguments", "speed"}});
        Built b(writer);

        const uint32_t vari = b.Payload("VARI");
        const uint32_t func = b.Payload("FUNC");
        if (version >= 15) {
            EXPECT_EQ(b.U32(vari), 3u);
            EXPECT_EQ(b.U32(vari + 4), 7u);
            EXPECT_EQ(b.U32(vari + 8), 2u);
            // Three header counts of 4 bytes, then records of five words: name, kind, id,
            // occurrence count and first occurrence.
            EXPECT_EQ(b.image.Chunk("VARI")->size, 12u + 2 * 20u);
            const uint32_t second = vari + 12 + 20;
            EXPECT_EQ(b.Text(second), "score");
            EXPECT_EQ(b.I32(second + 4), -5);
            EXPECT_EQ(b.I32(second + 8), 1);
            EXPECT_EQ(b.U32(second + 12), 0u);  // no occurrences

            EXPECT_EQ(b.U32(func), 2u);
            EXPECT_EQ(b.Text(func + 4), "instance_create_depth");
            EXPECT_EQ(b.Text(func + 16), "draw_text");
            // The table of local names follows the function records inside FUNC: 4 bytes of count
            // and 2 records of 12 bytes come before it.
            const uint32_t locals = func + 4 + 2 * 12;
            EXPECT_EQ(b.I32(locals), 1);
            // Number of locals of this code entry, followed by the code's name at +8. Each local
            // then takes 8 bytes with its name in the second word, hence names at +16 and +24.
            EXPECT_EQ(b.I32(locals + 4), 2);
            EXPECT_EQ(b.Text(locals + 8), "zsc_Script_approach");
            EXPECT_EQ(b.Text(locals + 16), "arguments");
            EXPECT_EQ(b.Text(locals + 24), "speed");
        } else {
            // Nothing but two 12-byte records: this layout has no count in front, so a reader has
            // to derive the number of records from the chunk's size.
            EXPECT_EQ(b.image.Chunk("VARI")->size, 2 * 12u);
            EXPECT_EQ(b.Text(vari + 12), "score");
            EXPECT_EQ(b.image.Chunk("FUNC")->size, 2 * 12u);
            EXPECT_EQ(b.Text(func + 12), "draw_text");
        }
    }
}

// Each name's occurrences are chained through the operand words, as the loader walks them: its
// record holds the count and the first occurrence, each operand the distance to the next one and
// the last 0; variables keep the flags above the distance, functions' operands are the distance.
TEST(GameDataWriter, OccurrencesOfANameAreChainedThroughTheOperands) {
    for (uint8_t version : {uint8_t{14}, uint8_t{17}}) {
        SCOPED_TRACE("version " + std::to_string(version));
        const bool newLayout = version >= 15;
        GameDataWriter writer;
        writer.header.version = version;
        // 24 bytes make three instructions of 8 bytes, each with its operand in the second word.
        // Filling them with ones shows which bits the writer keeps and which it overwrites with
        // the distance.
        const std::vector<uint8_t> ones(24, 0xFF);  // every operand's flag bits set
        // "f" and "v" occur in both code entries and in opposite order, so the chains have to
        // cross from one entry into the next and must not mix the two names.
        writer.AddCode({.name = "a",
                        .bytecode = ones,
                        .references = {{.offset = 0, .name = "f", .function = true}, {.offset = 8, .name = "v"}}});
        writer.AddCode({.name = "b",
                        .bytecode = ones,
                        .references = {{.offset = 0, .name = "v"},
                                       {.offset = 8, .name = "f", .function = true},
                                       {.offset = 16, .name = "f", .function = true}}});
        Built b(writer);

        const uint32_t code = b.Payload("CODE");
        // Finds where an entry's bytecode starts in the file. In the new layout the field at +12
        // holds a distance from itself; in the old one the bytes follow the 8-byte name and
        // length.
        auto bytecodeOf = [&](uint32_t i) {
            const uint32_t entry = b.Entry(code, i);
            return newLayout ? entry + 12 + b.U32(entry + 12) : entry + 8;
        };
        const uint32_t a = bytecodeOf(0), bb = bytecodeOf(1);
        // Every record here has a name, a count and a first occurrence; VARI's new layout has a
        // header of three counts and two more fields before the count, FUNC's a count first.
        const uint32_t vari = b.Payload("VARI") + (newLayout ? 12 + 12 : 4);
        // record points at the occurrence count, not at the start of the name's record, so that
        // both layouts can be checked with the same +0 and +4 below.
        const uint32_t func = b.Payload("FUNC") + (newLayout ? 4 + 4 : 4);
        // One name's expected chain. sites lists the instructions of both code entries in file
        // order, since the distances are differences of file offsets and run only forwards.
        const struct {
            const char* what;
            uint32_t record;
            std::vector<uint32_t> sites;  // instructions, in file order
            uint32_t kept;                // bits of the operand word that are not the distance
        } cases[] = {
            {"variable", vari, {a + 8, bb + 0}, newLayout ? 0xF0000000u : 0xE0000000u},
            {"function", func, {a + 0, bb + 8, bb + 16}, 0},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            EXPECT_EQ(b.U32(c.record), c.sites.size());
            // A kept value of 0 identifies the function row. Its record in the new layout holds
            // the address of the operand word, 4 bytes into the instruction, while the other three
            // combinations hold the address of the instruction.
            const bool operandFirst = c.kept == 0 && newLayout;  // new functions name the operand
            EXPECT_EQ(b.U32(c.record + 4), c.sites[0] + (operandFirst ? 4 : 0));
            for (size_t k = 0; k < c.sites.size(); ++k) {
                // Two uses in neighbouring instructions, such as bb + 8 and bb + 16, give 8. Every
                // operand is 4 bytes into its instruction, so the distance is the same whether
                // measured between instructions or operands.
                const uint32_t distance = k + 1 < c.sites.size() ? c.sites[k + 1] - c.sites[k] : 0;
                // The old layout leaves 29 bits for a variable's distance and the new one 28. The
                // last variable use therefore reads as just its kept flag bits, the last function
                // use as 0.
                EXPECT_EQ(b.U32(c.sites[k] + 4), c.kept | distance) << k;
            }
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Objects

TEST(GameDataWriter, ObjectRecordsWithHolesFieldsAndEvents) {
    // Uses the default version. The parent and the child both name "zsc_Object_obj_parent_Step_0",
    // an object index is left as a hole, and one event type lies above the usual range.
    GameDataWriter writer;
    writer.AddObject({.name = "obj_parent",
                      .solid = true,
                      .depth = -10,
                      .events = {{EV_STEP, 0, "zsc_Object_obj_parent_Step_0"}, {EV_DRAW, 0, ""}}});
    writer.AddObjectHole();
    writer.AddObject({.name = "obj_child",
                      .sprite = 5,
                      .visible = false,
                      .managed = true,
                      .persistent = true,
                      .parent = 0,
                      .mask = 3,
                      .events = {{EV_COLLISION, 0, "zsc_Object_obj_child_Collision_obj_parent"},
                                 {EV_STEP, 2, "zsc_Object_obj_child_Step_2"},
                                 {EV_STEP, 0, "zsc_Object_obj_parent_Step_0"},
                                 {20, 1, "zsc_Object_obj_child_Other_20"}}});
    Built b(writer);

    const uint32_t objt = b.Payload("OBJT");
    EXPECT_EQ(b.U32(objt), 3u);
    // The hole's slot in the offset list is 0, and the child behind it still has index 2, which is
    // the number other records use to refer to it.
    EXPECT_EQ(b.U32(objt + 8), 0u);
    const uint32_t child = b.Entry(objt, 2);
    EXPECT_EQ(child, b.image.Label("OBJT/2"));
    EXPECT_EQ(b.Text(child), "obj_child");
    // Only what the child sets differs from the defaults: solid and depth stay 0 here, while the
    // parent record below shows both of them set.
    const int32_t fields[] = {5, 0, 1, 0,
                              0, 1, 0, 3};  // sprite, visible, managed, solid, depth, persistent, parent, mask
    for (uint32_t k = 0; k < 8; ++k) EXPECT_EQ(b.I32(child + 4 + 4 * k), fields[k]) << "field at " << 4 + 4 * k;
    const uint32_t parent = b.Entry(objt, 0);
    EXPECT_EQ(b.I32(parent + 16), 1);    // solid
    EXPECT_EQ(b.I32(parent + 20), -10);  // depth
    EXPECT_EQ(b.I32(parent + 28), -1);   // no parent

    // Version 17: physics fields through +80, no vertices, event types from +84.
    EXPECT_EQ(b.F32(child + 48), 0.5f);  // density
    EXPECT_EQ(b.U32(child + 68), 0u);    // vertex count
    EXPECT_EQ(b.F32(child + 72), 0.2f);  // friction
    EXPECT_EQ(b.U32(child + 76), 1u);    // awake
    const uint32_t types = child + 84;
    // Type 20 is the highest used, so the list has entries for types 0 to 20, which makes 21. A
    // list of types is indexed by type, so unused ones in between need an entry too.
    EXPECT_EQ(b.U32(types), 21u);  // up to the highest type used, at least 15

    // Event entries {subtype, action count, action offset}; the action carries the code index at +32.
    auto eventsOf = [&](uint32_t object, uint32_t type) { return b.Entry(object + 84, type); };
    auto codeOf = [&](uint32_t entry) { return b.I32(b.U32(entry + 8) + 32); };
    const uint32_t step = eventsOf(child, EV_STEP);
    // Fatal, since both entries are read by index. The events come out as they were added, subtype
    // 2 before 0; they aren't sorted by subtype.
    ASSERT_EQ(b.U32(step), 2u);
    EXPECT_EQ(b.I32(b.Entry(step, 0)), 2);
    EXPECT_EQ(codeOf(b.Entry(step, 0)), writer.CodeIndex("zsc_Object_obj_child_Step_2"));
    EXPECT_EQ(b.I32(b.Entry(step, 1)), 0);
    // The child's event and the parent's event lead to the same code index: code entries are
    // shared by name, though each event has its own action.
    EXPECT_EQ(codeOf(b.Entry(step, 1)), writer.CodeIndex("zsc_Object_obj_parent_Step_0"));
    EXPECT_EQ(codeOf(b.Entry(eventsOf(parent, EV_STEP), 0)), writer.CodeIndex("zsc_Object_obj_parent_Step_0"));
    EXPECT_EQ(codeOf(b.Entry(eventsOf(child, 20), 0)), writer.CodeIndex("zsc_Object_obj_child_Other_20"));
    // An unused type points at a list with count 0, not at offset 0, so it can be read like any
    // other.
    EXPECT_EQ(b.U32(eventsOf(child, EV_CREATE)), 0u);
    // An event without code: no action record.
    const uint32_t draw = b.Entry(eventsOf(parent, EV_DRAW), 0);
    EXPECT_EQ(b.U32(draw + 4), 0u);
    EXPECT_EQ(b.U32(draw + 8), 0u);
    // Five events name code in total, but the shared step code counts once: parent step,
    // collision, step 2 and type 20.
    EXPECT_EQ(writer.CodeCount(), 4);
}

TEST(GameDataWriter, ObjectPhysicsFieldsFollowTheVersion) {
    struct Case {
        uint8_t version;
        uint32_t eventsAt;  // offset of the event-type count
        uint32_t verticesAt;
    };
    // Version 5 has no physics fields, so the event types follow the mask directly at 36. Version
    // 8 has them up to 72, and version 9 puts three more words in front of the vertices, which
    // moves them to 84. The 16 is the two vertices of two floats each.
    const Case cases[] = {{5, 36, 0}, {8, 72 + 16, 72}, {9, 84 + 16, 84}};
    for (const Case& c : cases) {
        SCOPED_TRACE("version " + std::to_string(c.version));
        GameDataWriter writer;
        writer.header.version = c.version;
        writer.AddObject(
            {.name = "obj_body",
             .physics = {.enabled = true, .density = 2.5f, .friction = 0.75f, .vertices = {{1, 2}, {3, 4}}},
             .events = {{EV_CREATE, 0, "zsc_Object_obj_body_Create_0"}}});
        Built b(writer);
        const uint32_t o = b.image.Label("OBJT/0");
        // The highest type used here is below 15, so this is the minimum length of the type list.
        // Reading it at the expected position also proves the size of everything in front of it,
        // including that version 5 wrote none of the given physics.
        EXPECT_EQ(b.U32(o + c.eventsAt), 15u);
        EXPECT_EQ(b.U32(b.Entry(o + c.eventsAt, EV_CREATE)), 1u);
        if (c.version >= 6) {
            EXPECT_EQ(b.U32(o + 36), 1u);
            EXPECT_EQ(b.F32(o + 48), 2.5f);
            EXPECT_EQ(b.U32(o + 68), 2u);
            EXPECT_EQ(b.F32(c.verticesAt + o), 1.0f);
            // The second vertex's y: vertices are stored as x, y pairs of floats, so vertex 1
            // starts at +8 and its y is at +12.
            EXPECT_EQ(b.F32(c.verticesAt + o + 12), 4.0f);
        }
        if (c.version >= 9) {
            // Friction exists only from version 9. In version 8 the same position already holds
            // the first vertex.
            EXPECT_EQ(b.F32(o + 72), 0.75f);
        }
    }
}

// A FONT record in the current layout: its fields, the three words of the newer layout
// (ascender offset, ascender, spread), and each glyph with its kerning pairs after their count.
TEST(GameDataWriter, FontRecordsAndTheirGlyphs) {
    GameDataWriter writer;
    writer.AddTexturePageEntry({});
    writer.AddChunk("FONT", BuildFontChunk({FontDef{.name = "fnt_a",
                                                    .faceName = "Sans",
                                                    .size = 14.5f,
                                                    .ascenderOffset = 2,
                                                    .ascender = 11,
                                                    .spread = 3,
                                                    .glyphs = {{.character = 'A',
                                                                .x = 1,
                                                                .width = 7,
                                                                .height = 9,
                                                                .shift = 8,
                                                                .kerning = {{'V', -2}, {'W', -1}}},
                                                               {.character = 'B', .width = 6}}}}));
    Built b(writer);
    const uint32_t font = b.Entry(b.Payload("FONT"), 0);
    EXPECT_EQ(b.Text(font), "fnt_a");
    EXPECT_EQ(b.Text(font + 4), "Sans");
    EXPECT_EQ(b.F32(font + 8), 14.5f);
    EXPECT_EQ(b.I32(font + 40), 2);
    EXPECT_EQ(b.I32(font + 44), 11);
    EXPECT_EQ(b.I32(font + 48), 3);
    // The glyph list starts right after the three newer words at 40, 44 and 48.
    const uint32_t glyphs = font + 52;
    ASSERT_EQ(b.U32(glyphs), 2u);
    const uint32_t a = b.Entry(glyphs, 0);
    // Glyphs are made of 16-bit words: character, x, y, width, height, shift, an offset that stays
    // 0 here, the number of kerning pairs, then the pairs as {character, amount}. The casts give
    // the unsigned form of the negative amounts, for example 0xFFFE for -2.
    const uint16_t aWords[] = {'A', 1, 0, 7, 9, 8, 0, 2, 'V', static_cast<uint16_t>(-2), 'W', static_cast<uint16_t>(-1)};
    for (uint32_t k = 0; k < 12; ++k) EXPECT_EQ(b.U16(a + 2 * k), aWords[k]) << "word " << k;
    const uint32_t bGlyph = b.Entry(glyphs, 1);
    EXPECT_EQ(b.U16(bGlyph), 'B');
    // Word 7 is the pair count. It is written even when it is 0, so a glyph is never shorter than
    // 16 bytes.
    EXPECT_EQ(b.U16(bGlyph + 14), 0u);  // no kerning pairs
}

// ---------------------------------------------------------------------------------------------
// Rooms and timelines

TEST(GameDataWriter, RoomRecordAndItsLists) {
    // One room with something in each of its lists, read back field by field. The room record
    // stores absolute offsets of its lists: backgrounds at +40, views at +44, instances at +48,
    // tiles at +52 and layers at +88.
    GameDataWriter writer;
    writer.AddObject({.name = "obj_a"});
    RoomDef room{.name = "rm_main",
                 .width = 1024,
                 .height = 768,
                 .speed = 30,
                 .persistent = true,
                 .colour = 0x112233,
                 .creationCode = "zsc_Room_rm_main_Create",
                 .viewsEnabled = true,
                 .clearDisplayBuffer = false,
                 .version = 2,
                 .physicsWorld = true,
                 .gravityY = 9.8f};
    room.backgrounds = {{.index = 4, .x = 10, .y = 20, .tileY = false, .speedX = -2, .stretch = true}};
    room.views = {{.x = 5, .y = 6, .width = 320, .height = 240, .portWidth = 960, .portHeight = 720, .follow = 0}};
    // Only the first instance has an id and creation code. The second shows the assigned id and
    // the values that mean "none".
    room.instances = {{.x = 64,
                       .y = 96,
                       .object = 0,
                       .id = 100007,
                       .creationCode = "zsc_Inst_100007_Create",
                       .scaleX = 2.0f,
                       .colour = 0x80FF0000,
                       .angle = 90.0f},
                      {.x = 1, .y = 2, .object = 0}};
    room.tiles = {{.x = 3, .y = 4, .background = 1, .width = 16, .height = 16, .depth = 1000000}};
    // One layer of each of four types. They share a common head, and what follows it depends on
    // the type, so each one is checked with its own offsets below.
    room.layers = {{.name = "Instances", .id = 7, .type = LAYER_INSTANCES, .depth = 100, .instances = {100007}},
                   {.name = "Backdrop",
                    .id = 8,
                    .type = LAYER_BACKGROUND,
                    .depth = 200,
                    .effectType = "fx_blur",
                    .effectProperties = {{0, "radius", "4"}},
                    .background = {.sprite = 2, .stretch = true, .colour = 0xFF00FF00}},
                   {.name = "Ground",
                    .id = 9,
                    .type = LAYER_TILEMAP,
                    .tilemap = {.tileSet = 1, .width = 2, .height = 2, .cells = {1, 2, 3}}},
                   {.name = "Assets",
                    .id = 10,
                    .type = LAYER_ASSETS,
                    .assetSequences = {{.name = "seq_a",
                                        .sequence = 3,
                                        .x = 5,
                                        .y = 6,
                                        .scaleX = 2.5f,
                                        .scaleY = 0.5f,
                                        .colour = 0x80FFFFFF,
                                        .speedScale = 1.5f,
                                        .speedType = 1,
                                        .headPosition = 12.0f,
                                        .angle = 45.0f}}}};
    writer.AddRoom(room);
    Built b(writer);

    const uint32_t r = b.image.Label("ROOM/0");
    EXPECT_EQ(b.Entry(b.Payload("ROOM"), 0), r);
    EXPECT_EQ(b.Text(r), "rm_main");
    EXPECT_EQ(b.U32(r + 4), 0u);
    EXPECT_EQ(b.I32(r + 8), 1024);
    EXPECT_EQ(b.I32(r + 16), 30);
    EXPECT_EQ(b.I32(r + 20), 1);
    EXPECT_EQ(b.U32(r + 24), 0x112233u);
    // The room's creation code and its instances' become CODE entries, in that order.
    EXPECT_EQ(writer.CodeIndex("zsc_Room_rm_main_Create"), 0);
    EXPECT_EQ(writer.CodeIndex("zsc_Inst_100007_Create"), 1);
    // The field holds the code index itself, 0 here, so "no code" can't be 0 and is stored as -1,
    // as the second instance shows further down.
    EXPECT_EQ(b.I32(r + 32), 0);
    // The upper 16 bits hold the room's version, the lower ones single flags. The flag with value
    // 4 is set when the display buffer is not cleared, the reverse of the definition's field.
    EXPECT_EQ(b.U32(r + 36), 0x00020000u | 1u | 4u);  // version 2, views on, display buffer not cleared
    EXPECT_EQ(b.I32(r + 56), 1);
    EXPECT_EQ(b.F32(r + 80), 9.8f);
    EXPECT_EQ(b.F32(r + 84), 0.1f);
    EXPECT_EQ(b.U32(r + 92), 0u);  // no sequence list before version 3

    const uint32_t background = b.Entry(b.U32(r + 40), 0);
    // Words 2 to 4 are the index and position, word 6 is tileY switched off, word 7 speedX and
    // word 9 stretch. The others keep their defaults, so a wrong default fails here too.
    const int32_t backgroundWords[] = {1, 0, 4, 10, 20, 1, 0, -2, 0, 1};
    for (uint32_t k = 0; k < 10; ++k) EXPECT_EQ(b.I32(background + 4 * k), backgroundWords[k]) << "word " << k;
    const uint32_t view = b.Entry(b.U32(r + 44), 0);
    // The port size 960 by 720 is at words 7 and 8, and the followed object is the last word.
    // Object 0 is a real object, so the 0 there does not mean that nothing is followed.
    const int32_t viewWords[] = {1, 5, 6, 320, 240, 0, 0, 960, 720, 32, 32, -1, -1, 0};
    for (uint32_t k = 0; k < 14; ++k) EXPECT_EQ(b.I32(view + 4 * k), viewWords[k]) << "word " << k;

    const uint32_t instances = b.U32(r + 48);
    // Fatal, because entries 0 and 1 are read without further checks on the count.
    ASSERT_EQ(b.U32(instances), 2u);
    const uint32_t first = b.Entry(instances, 0);
    EXPECT_EQ(first, b.image.Label("ROOM/0/instance/0"));
    EXPECT_EQ(b.I32(first), 64);
    EXPECT_EQ(b.I32(first + 4), 96);
    EXPECT_EQ(b.I32(first + 8), 0);
    EXPECT_EQ(b.I32(first + 12), 100007);
    EXPECT_EQ(b.I32(first + 16), 1);
    EXPECT_EQ(b.F32(first + 20), 2.0f);
    EXPECT_EQ(b.F32(first + 24), 1.0f);
    EXPECT_EQ(b.U32(first + 36), 0x80FF0000u);
    EXPECT_EQ(b.F32(first + 40), 90.0f);
    EXPECT_EQ(b.I32(first + 44), -1);
    EXPECT_EQ(b.I32(b.Entry(instances, 1) + 12), 100008);  // assigned after the explicit id
    EXPECT_EQ(b.I32(b.Entry(instances, 1) + 16), -1);

    const uint32_t tile = b.Entry(b.U32(r + 52), 0);
    EXPECT_EQ(b.I32(tile + 8), 1);
    EXPECT_EQ(b.I32(tile + 28), 1000000);
    EXPECT_EQ(b.F32(tile + 36), 1.0f);
    EXPECT_EQ(b.U32(tile + 44), 0xFFFFFFFFu);

    const uint32_t layers = b.U32(r + 88);
    ASSERT_EQ(b.U32(layers), 4u);
    const uint32_t instanceLayer = b.Entry(layers, 0);
    EXPECT_EQ(b.Text(instanceLayer), "Instances");
    EXPECT_EQ(b.I32(instanceLayer + 8), LAYER_INSTANCES);
    EXPECT_EQ(b.I32(instanceLayer + 12), 100);
    EXPECT_EQ(b.U32(instanceLayer + 40), 0u);  // no effect
    EXPECT_EQ(b.U32(instanceLayer + 48), 1u);
    // A layer refers to its instances by id, not by their position in the room's list.
    EXPECT_EQ(b.I32(instanceLayer + 52), 100007);
    const uint32_t backdrop = b.Entry(layers, 1);
    EXPECT_EQ(b.Text(backdrop + 40), "fx_blur");
    // The property count at +44 is followed by the properties, 12 bytes each with the name at +4
    // and the value at +8. One property fills 48 to 59, so the type's own block starts at +60 in
    // this layer but at +48 in layers without properties.
    EXPECT_EQ(b.U32(backdrop + 44), 1u);
    EXPECT_EQ(b.Text(backdrop + 52), "radius");
    EXPECT_EQ(b.Text(backdrop + 56), "4");
    EXPECT_EQ(b.I32(backdrop + 60 + 8), 2);    // sprite of the background block
    EXPECT_EQ(b.U32(backdrop + 60 + 20), 1u);  // stretch
    EXPECT_EQ(b.U32(backdrop + 60 + 24), 0xFF00FF00u);
    // What the layer leaves unsaid: the first image, at one image a game frame.
    EXPECT_EQ(b.F32(backdrop + 60 + 28), 0.0f);
    EXPECT_EQ(b.F32(backdrop + 60 + 32), 1.0f);
    EXPECT_EQ(b.I32(backdrop + 60 + 36), 0);
    const uint32_t ground = b.Entry(layers, 2);
    // Tile set, width and height at 48, 52 and 56, then the cells from 60, one word each.
    EXPECT_EQ(b.I32(ground + 48), 1);
    EXPECT_EQ(b.I32(ground + 52), 2);
    EXPECT_EQ(b.U32(ground + 60 + 8), 3u);
    // Three cells are given for a 2 by 2 map. The writer fills the grid up to width * height, so
    // the cell count always agrees with the stored size.
    EXPECT_EQ(b.U32(ground + 60 + 12), 0u);  // the missing fourth cell
    // An asset layer's four lists (tiles, sprites, sequences, particle systems), the empty ones 0.
    const uint32_t assets = b.Entry(layers, 3);
    // Unlike the room's own lists, which are written with count 0 when empty, these have no list
    // at all, so a reader must test the offset before following it.
    EXPECT_EQ(b.U32(assets + 48), 0u);
    EXPECT_EQ(b.U32(assets + 52), 0u);
    EXPECT_EQ(b.U32(assets + 60), 0u);
    const uint32_t sequence = b.Entry(b.U32(assets + 56), 0);
    EXPECT_EQ(b.Text(sequence), "seq_a");
    // The sequence index and its position are integers; the scale from +16 on is stored as floats,
    // so those are read with F32.
    const int32_t sequenceWords[] = {3, 5, 6};
    for (uint32_t k = 0; k < 3; ++k) EXPECT_EQ(b.I32(sequence + 4 + 4 * k), sequenceWords[k]) << "word " << k;
    EXPECT_EQ(b.F32(sequence + 16), 2.5f);
    EXPECT_EQ(b.F32(sequence + 20), 0.5f);
    EXPECT_EQ(b.U32(sequence + 24), 0x80FFFFFFu);
    EXPECT_EQ(b.F32(sequence + 28), 1.5f);
    EXPECT_EQ(b.I32(sequence + 32), 1);
    EXPECT_EQ(b.F32(sequence + 36), 12.0f);
    EXPECT_EQ(b.F32(sequence + 40), 45.0f);
}

TEST(GameDataWriter, RoomVersionDecidesLayerAndSequenceLists) {
    // Versions 1, 2 and 3 cover a room with neither list, with layers only, and with layers and
    // sequences. The offsets are read from the same record positions each time, where a list that
    // the version lacks shows as 0.
    for (int16_t version : {int16_t{1}, int16_t{2}, int16_t{3}}) {
        SCOPED_TRACE("room version " + std::to_string(version));
        GameDataWriter writer;
        writer.AddRoom({.name = "rm", .version = version});
        Built b(writer);
        const uint32_t r = b.image.Label("ROOM/0");
        // The shift brings down the upper half of the flags word, and the cast makes it comparable
        // with the signed version of the definition.
        EXPECT_EQ(static_cast<int16_t>(b.U32(r + 36) >> 16), version);
        EXPECT_EQ(b.U32(r + 88) != 0, version >= 2);
        EXPECT_EQ(b.U32(r + 92) != 0, version >= 3);
        if (version >= 3) {
            EXPECT_EQ(b.U32(b.U32(r + 92)), 0u);
        }
        // Empty lists are stored as lists of 0 entries; a room without creation code adds no code.
        EXPECT_EQ(b.U32(b.U32(r + 48)), 0u);
        EXPECT_EQ(b.U32(b.Payload("CODE")), 0u);
    }
}

TEST(GameDataWriter, TimelineMoments) {
    GameDataWriter writer;
    // Takes index 0, so tl_intro must be found at index 1 in both the offset list and its label.
    writer.AddTimelineHole();
    writer.AddTimeline(
        {.name = "tl_intro", .moments = {{0, "zsc_Timeline_tl_intro_0"}, {5, ""}, {10, "zsc_Timeline_tl_intro_10"}}});
    Built b(writer);

    const uint32_t tmln = b.Payload("TMLN");
    EXPECT_EQ(b.U32(tmln), 2u);
    EXPECT_EQ(b.U32(tmln + 4), 0u);
    const uint32_t t = b.Entry(tmln, 1);
    EXPECT_EQ(t, b.image.Label("TMLN/1"));
    EXPECT_EQ(b.Text(t), "tl_intro");
    ASSERT_EQ(b.U32(t + 4), 3u);
    const int32_t times[] = {0, 5, 10};
    // The expected indices are looked up in the writer, with -1 standing for the moment that has
    // no code. The loop uses the sign to choose which of the two forms to check.
    const int32_t codes[] = {writer.CodeIndex("zsc_Timeline_tl_intro_0"), -1,
                             writer.CodeIndex("zsc_Timeline_tl_intro_10")};
    for (uint32_t k = 0; k < 3; ++k) {
        EXPECT_EQ(b.I32(t + 8 + 8 * k), times[k]);
        // Moments are pairs of time and offset from t + 8 on. The offset leads to a small record
        // with an action count and the offset of the action.
        const uint32_t actions = b.U32(t + 12 + 8 * k);
        if (codes[k] < 0) {
            // A moment without code still has its record, with count 0 and action offset 0; the
            // moment itself isn't left out, so its time is kept.
            EXPECT_EQ(b.U32(actions), 0u);
            EXPECT_EQ(b.U32(actions + 4), 0u);
        } else {
            EXPECT_EQ(b.U32(actions), 1u);
            // Two offsets are followed here: from the record to the action, then to the code index
            // at +32, the same place as in an object's event action.
            EXPECT_EQ(b.I32(b.U32(actions + 4) + 32), codes[k]);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Textures

TEST(GameDataWriter, TexturePagesAndTextures) {
    GameDataWriter writer;
    writer.AddTexture(
        {.flags = 1, .mipLevels = 2, .width = 256, .height = 128, .groupIndex = 3, .data = {0x89, 'P', 'N', 'G', 9}});
    writer.AddTexture({.width = 64, .height = 64});
    writer.AddTexturePageEntry({.x = 1,
                                .y = 2,
                                .width = 16,
                                .height = 16,
                                .cropWidth = 16,
                                .cropHeight = 16,
                                .originalWidth = 32,
                                .originalHeight = -32,
                                .texture = 1});
    // Another chunk refers to the page entry by its label.
    PayloadBuilder sprites;
    sprites.U32(1);
    // Ref stores a name that is resolved when the file is built. It has to be, since TPAG is
    // written behind the added chunks and the entry's offset isn't known at this point.
    sprites.Ref("TPAG/0");
    writer.AddChunk("SPRT", sprites);
    Built b(writer);

    const uint32_t entry = b.Entry(b.Payload("TPAG"), 0);
    EXPECT_EQ(b.U32(b.Payload("SPRT") + 4), entry);
    // Eleven 16-bit fields without gaps. The negative original height shows that they are signed,
    // and the last field is the index of the texture.
    const int16_t fields[] = {1, 2, 16, 16, 0, 0, 16, 16, 32, -32, 1};
    for (uint32_t k = 0; k < 11; ++k) EXPECT_EQ(b.I16(entry + 2 * k), fields[k]) << "field " << k;

    const uint32_t txtr = b.Payload("TXTR");
    ASSERT_EQ(b.U32(txtr), 2u);
    const uint32_t first = b.Entry(txtr, 0);
    // Flags, mip levels, the data's size of 5 bytes, width, height and group index. The offset of
    // the data follows as the seventh word, at +24.
    const uint32_t words[] = {1, 2, 5, 256, 128, 3};
    for (uint32_t k = 0; k < 6; ++k) EXPECT_EQ(b.U32(first + 4 * k), words[k]) << "word " << k;
    const uint8_t* blob = nullptr;
    ASSERT_TRUE(b.view.BytesAt(b.U32(first + 24), 5, &blob)) << b.view.Error();
    EXPECT_EQ(std::vector<uint8_t>(blob, blob + 5), (std::vector<uint8_t>{0x89, 'P', 'N', 'G', 9}));
    // A texture without data keeps its record and has offset 0, so the index of the textures
    // around it doesn't change.
    EXPECT_EQ(b.U32(b.Entry(txtr, 1) + 24), 0u);  // no data in the file
}

// ---------------------------------------------------------------------------------------------
// Writer failures and files

TEST(GameDataWriter, BuildRefusesBadInput) {
    // setup brings a fresh writer into a state that cannot be built, and message is a part of the
    // text that Build must report for it.
    struct Case {
        const char* name;
        std::function<void(GameDataWriter&)> setup;
        const char* message;
    };
    PayloadBuilder misused;
    // Sets a word at offset 8 of a payload that is still empty. The call itself doesn't report
    // anything; the mistake is kept in the payload and comes out when a writer that holds it is
    // built.
    misused.SetU32(8, 1);
    const Case cases[] = {
        {"short tag", [](GameDataWriter& w) { w.AddChunk("AB", {}); }, "not four characters"},
        {"unknown label",
         [](GameDataWriter& w) {
             PayloadBuilder p;
             // No page entry 9 is ever added, and this can only be found out at Build, when the
             // labels of all chunks are known.
             p.Ref("TPAG/9");
             w.AddChunk("SPRT", p);
         },
         "unknown label \"TPAG/9\""},
        {"duplicate label",
         [](GameDataWriter& w) {
             PayloadBuilder p;
             // The writer gives its first object this same label, so the clash arises between an
             // added chunk and one that the writer makes itself.
             p.Label("OBJT/0");
             p.U32(0);
             w.AddChunk("XXXX", p);
             w.AddObject({.name = "o"});
         },
         "defined twice"},
        {"negative event type",
         [](GameDataWriter& w) {
             w.AddObject({.name = "o", .events = {{-1, 0, "c"}}});
         },
         "negative type"},
        {"misused payload", [&](GameDataWriter& w) { w.AddChunk("XXXX", misused); }, "outside the payload"},
        {"strings without STRG", [](GameDataWriter& w) { w.Omit("STRG"); }, "STRG"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameDataWriter writer;
        c.setup(writer);
        std::string error;
        EXPECT_FALSE(writer.Build(&error));
        // Looks for a part of the message only, so its wording may change around that part.
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
}

TEST(GameDataWriter, WriteFileStoresTheImageAndKeepsTheOldFileOnFailure) {
    std::random_device rd;
    // Two random numbers in the name keep test runs at the same time from writing into each
    // other's folder.
    const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                         ("zanther_gamedata_test_" + std::to_string(rd()) + std::to_string(rd()));
    std::filesystem::create_directories(folder);
    const std::string path = (folder / "data.win").string();

    GameDataWriter writer;
    writer.AddObject({.name = "obj_a"});
    std::string error;
    // Fatal: the rest compares against and then tries to replace the file written here.
    ASSERT_TRUE(writer.WriteFile(path, &error)) << error;
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Building again gives the same bytes as the file on disk, so a build depends only on the
    // writer's content and can be repeated.
    EXPECT_EQ(bytes, writer.Build()->bytes);
    // The name belongs to the temporary file that the writer uses beside its target; after a
    // successful write it must be gone.
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));

    // A file that cannot be built leaves the old one in place.
    writer.AddChunk("BAD", {});
    EXPECT_FALSE(writer.WriteFile(path, &error));
    EXPECT_EQ(std::filesystem::file_size(path), bytes.size());
    // A folder that does not exist: a clear error.
    GameDataWriter plain;
    EXPECT_FALSE(plain.WriteFile((folder / "missing" / "data.win").string(), &error));
    EXPECT_NE(error.find("cannot create"), std::string::npos) << error;

    std::error_code ignored;
    // This overload reports through the error code instead of throwing, so a failed clean-up
    // doesn't fail the test.
    std::filesystem::remove_all(folder, ignored);
}

// ---------------------------------------------------------------------------------------------
// The view on damaged files

std::vector<uint8_t> SmallFile() {
    // A valid file for the tests to damage or patch, built anew on each call. Its last word is 0,
    // which the tests rely on when they put changed bytes back.
    GameDataWriter writer;
    writer.AddObject({.name = "obj_a", .events = {{EV_STEP, 0, "zsc_Object_obj_a_Step_0"}}});
    return writer.Build()->bytes;
}

TEST(GameDataView, DamagedContainersAreReported) {
    struct Case {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> damage;
        const char* message;
    };
    // Writes the value lowest byte first, one byte at a time, so the result is the file's byte
    // order on any machine and the position needs no alignment.
    auto put32 = [](std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
        for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
    };
    const Case cases[] = {
        {"truncated", [](std::vector<uint8_t>& f) { f.resize(f.size() - 10); }, "does not match the file size"},
        {"FORM size one short", [&](std::vector<uint8_t>& f) { put32(f, 4, static_cast<uint32_t>(f.size() - 9)); },
         "FORM size"},
        {"FORM size too large", [&](std::vector<uint8_t>& f) { put32(f, 4, 0xFFFFFFF0u); }, "FORM size"},
        {"not FORM", [](std::vector<uint8_t>& f) { f[0] = 'X'; }, "does not start with FORM"},
        {"header only", [](std::vector<uint8_t>& f) { f.resize(5); }, "too short"},
        {"chunk larger than the file", [&](std::vector<uint8_t>& f) { put32(f, 12, 0x7FFFFFFFu); },
         "runs past the end"},
        {"chunk header cut",
         [&](std::vector<uint8_t>& f) {
             // Adds half a chunk header. The FORM size is corrected right after, otherwise the
             // file would already be refused for its size and the walk would never reach the
             // leftover bytes.
             f.resize(f.size() + 4);
             put32(f, 4, static_cast<uint32_t>(f.size() - 8));
         },
         "chunk header at offset"},
        {"one stray byte after the last chunk",
         [&](std::vector<uint8_t>& f) {
             // A single byte is the smallest rest that can't hold a chunk header. It must be
             // reported and not skipped as padding.
             f.resize(f.size() + 1);
             put32(f, 4, static_cast<uint32_t>(f.size() - 8));
         },
         "chunk header at offset"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> file = SmallFile();
        c.damage(file);
        GameDataView view(file.data(), file.size());
        int visited = 0;
        // The limit of 1000 visits ends the test even if a damaged size kept the walk from moving
        // on.
        EXPECT_FALSE(view.ForEachChunk([&](const GameDataChunk&) { return ++visited < 1000; }));
        // Tells a reported error from a walk that merely stopped because the callback returned
        // false.
        EXPECT_FALSE(view.Ok());
        EXPECT_NE(view.Error().find(c.message), std::string::npos) << view.Error();
    }
}

TEST(GameDataView, ChecksEveryReadAndKeepsTheFirstFailure) {
    std::vector<uint8_t> file = SmallFile();
    const uint32_t size = static_cast<uint32_t>(file.size());
    GameDataView view(file.data(), file.size());
    uint32_t u32 = 0;
    float f32 = 0;
    const char* text = nullptr;
    const uint8_t* bytes = nullptr;

    // The last whole word reads; one byte further does not, and nothing is written to the output.
    EXPECT_TRUE(view.U32At(size - 4, &u32));
    // A known value in place of the one just read, so that a write by the failing read would show.
    u32 = 12345;
    EXPECT_FALSE(view.U32At(size - 3, &u32));
    EXPECT_EQ(u32, 12345u);
    EXPECT_NE(view.Error().find("4 bytes at offset " + std::to_string(size - 3)), std::string::npos) << view.Error();
    const std::string first = view.Error();
    // With 32-bit arithmetic 0xFFFFFFFF + 4 wraps to 3 and would look like a valid end, so the
    // check has to hold without that sum.
    EXPECT_FALSE(view.F32At(0xFFFFFFFFu, &f32));
    EXPECT_FALSE(view.StringAt(size, &text));
    EXPECT_EQ(view.Error(), first);  // the first failure stays

    // Each read fails in its own way, and message is the part of the error that tells it from the
    // others. The cases share one view and one file, so each must leave the bytes as it found
    // them.
    struct Case {
        const char* name;
        std::function<bool(GameDataView&)> read;
        const char* message;
    };
    const Case cases[] = {
        {"offset past the end", [&](GameDataView& v) { return v.U32At(size + 100, &u32); }, "past the end"},
        {"u64 across the end",
         [&](GameDataView& v) {
             uint64_t x;
             return v.U64At(size - 4, &x);
         },
         "run past"},
        {"unterminated string",
         [&](GameDataView& v) {
             // Replaces the file's last zero, so a string that starts on the last byte finds no
             // terminator inside the file. The view points at these bytes and sees the change at
             // once; the zero is put back for the cases that follow.
             file.back() = 'x';
             bool ok = v.StringAt(size - 1, &text);
             file.back() = 0;
             return ok;
         },
         "not terminated"},
        {"string past the end", [&](GameDataView& v) { return v.StringAt(size, &text); }, "string offset"},
        {"required string", [&](GameDataView& v) { return v.RequiredStringAt(0, &text); }, "missing string"},
        {"huge count", [&](GameDataView& v) { return v.CheckCount(8, 0xFFFFFFFFu, 0xFFFFFFFFu); }, "do not fit"},
        {"list count past the end",
         [&](GameDataView& v) {
             GameDataList list;
             // Makes the count 255 with no bytes left for entries. ListAt has to refuse it at
             // once, before anything loops over the count.
             file[size - 4] = 0xFF;  // the last word as a list count
             bool ok = v.ListAt(size - 4, &list);
             file[size - 4] = 0;
             return ok;
         },
         "do not fit"},
        {"byte range", [&](GameDataView& v) { return v.BytesAt(size - 8, 9, &bytes); }, "9 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this the view would still report the failure of the previous case, because later
        // failures don't replace the first.
        view.ClearError();
        EXPECT_FALSE(c.read(view));
        EXPECT_NE(view.Error().find(c.message), std::string::npos) << view.Error();
    }

    // Offset 0 is "none"; in-range reads after a cleared failure work; the context names the chunk.
    view.ClearError();
    // A non-null start value, so the null below can only come from StringAt. Offset 0 is a success
    // that delivers "no string", not an error.
    text = "x";
    EXPECT_TRUE(view.StringAt(0, &text));
    EXPECT_EQ(text, nullptr);
    // A range of 0 bytes may start at the very end of the file, where reading even a single byte
    // is refused.
    EXPECT_TRUE(view.BytesAt(size, 0, &bytes));
    view.SetContext("OBJT");
    EXPECT_FALSE(view.U32At(size, &u32));
    // rfind with position 0 matches only at the start, so the chunk name has to be the prefix of
    // the message.
    EXPECT_EQ(view.Error().rfind("OBJT: ", 0), 0u) << view.Error();
}

// A view made over no data holds nothing, whatever size it is given, writable or not: every read
// fails as past the end of an empty image.
TEST(GameDataView, AViewOverNoDataHoldsNothing) {
    // A bare nullptr would not say which constructor is meant; the casts pick the writable and the
    // read-only one in turn. Both must ignore the size of 16.
    GameDataView writable(static_cast<uint8_t*>(nullptr), 16);
    GameDataView readOnly(static_cast<const uint8_t*>(nullptr), 16);
    for (GameDataView* view : {&writable, &readOnly}) {
        ASSERT_EQ(view->Size(), 0u);
        uint8_t byte = 7;
        EXPECT_FALSE(view->U8At(0, &byte));
        EXPECT_EQ(byte, 7);
        EXPECT_EQ(view->Error(), "offset 0 past the end of the game data (0 bytes)");
    }
}

// Each fixed-width read takes the image's last bytes and refuses to start one byte later, saying
// how many bytes at which offset ran past the end (or that the offset itself is past it).
TEST(GameDataView, EveryWidthReadsTheLastBytesAndNotOnePast) {
    std::vector<uint8_t> file = SmallFile();
    const uint32_t size = static_cast<uint32_t>(file.size());
    // Gives the last eight bytes distinct values, of which the next four lines replace the second
    // half. The file then ends in 11 22 33 44 00 00 40 40 (hex), which is 0x4040000044332211 as a
    // little-endian u64.
    for (uint32_t i = 0; i < 8; ++i) file[size - 8 + i] = static_cast<uint8_t>(0x11 * (i + 1));
    file[size - 1] = 0x40;  // the last float is 3.0f, the last byte 0x40
    file[size - 2] = 0x40;
    file[size - 3] = 0x00;
    file[size - 4] = 0x00;
    // One reader with its width, the result being carried as a double so that all types fit the
    // same table.
    struct Case {
        uint32_t width;
        std::function<bool(GameDataView&, uint32_t, double*)> read;
        double last;  // the value of the last `width` bytes
    };
    // Turns a read method into a function of one common type. The value type T is deduced from the
    // method's pointer, so a row in the table only has to name the method. The result is converted
    // to double even when the read failed, but the caller then looks at the return value only.
    auto reader = []<typename T>(bool (GameDataView::*method)(uint32_t, T*)) {
        return [method](GameDataView& v, uint32_t at, double* out) {
            T value{};
            const bool ok = (v.*method)(at, &value);
            *out = static_cast<double>(value);
            return ok;
        };
    };
    // The same bytes seen in different widths. A double can't hold the u64 exactly, but the
    // expected and the read value go through the same conversion and round alike.
    const Case cases[] = {
        {1, reader(&GameDataView::U8At), 0x40},
        {2, reader(&GameDataView::U16At), 0x4040},
        {2, reader(&GameDataView::I16At), 0x4040},
        {4, reader(&GameDataView::U32At), 0x40400000},
        {4, reader(&GameDataView::I32At), 0x40400000},
        {4, reader(&GameDataView::F32At), 3.0},
        {8, reader(&GameDataView::U64At), static_cast<double>(0x4040000044332211ull)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        GameDataView view(file.data(), file.size());
        double value = -1;
        EXPECT_TRUE(c.read(view, size - c.width, &value)) << view.Error();
        EXPECT_EQ(value, c.last);
        // For a single byte, one position further is already the file's size, which is the case
        // checked below with its other message.
        if (c.width > 1) {
            EXPECT_FALSE(c.read(view, size - c.width + 1, &value));
            EXPECT_EQ(view.Error(), std::to_string(c.width) + " bytes at offset " +
                                        std::to_string(size - c.width + 1) + " run past the end of the game data (" +
                                        std::to_string(size) + " bytes)");
            // Lets the next failure be recorded; otherwise the comparison below would see the
            // message about running past the end again.
            view.ClearError();
        }
        EXPECT_FALSE(c.read(view, size, &value));
        EXPECT_EQ(view.Error(), "offset " + std::to_string(size) + " past the end of the game data (" +
                                    std::to_string(size) + " bytes)");
    }
}

// A chunk's tag text, which the loader prints, keeps the printable characters (space to '~') and
// shows each other byte as '?'.
TEST(GameDataView, ChunkTagTextShowsOnlyPrintableCharacters) {
    std::vector<uint8_t> file = SmallFile();
    // The bytes lie on both sides of each limit: space (0x20) and '~' (0x7E) are kept, 0x1F and
    // 0x7F are not. 0x80 is negative where char is signed, so it also catches a comparison that
    // forgets the sign.
    const uint8_t tags[][4] = {{' ', '~', 'A', 0x7F}, {0x1F, 0x80, '}', '!'}};
    const char* texts[] = {" ~A?", "??}!"};
    for (int k = 0; k < 2; ++k) {
        // Overwrites the tag of the first chunk, directly after the 8-byte FORM header. The size
        // behind it stays intact, so the chunk can still be read.
        std::memcpy(&file[8], tags[k], 4);
        GameDataView view(file.data(), file.size());
        uint32_t position = 8;
        GameDataChunk chunk;
        ASSERT_TRUE(view.NextChunk(&position, &chunk)) << view.Error();
        EXPECT_STREQ(chunk.tagText, texts[k]);
    }
}

TEST(GameDataView, CursorStaysInsideItsArea) {
    GameDataWriter writer;
    writer.AddObject({.name = "obj_a"});
    writer.AddObject({.name = "obj_b"});
    Built b(writer);
    uint32_t position = 8;
    GameDataChunk chunk;
    // The work is done in the condition. The loop ends at OBJT or when no chunk is left, so the
    // tag is checked once more below before chunk is used.
    while (b.view.NextChunk(&position, &chunk) && chunk.tag != GameData_Tag("OBJT")) {
    }
    ASSERT_EQ(chunk.tag, GameData_Tag("OBJT"));

    // This cursor is limited to the chunk's payload, while the one made from a bare record offset
    // further down is given no such area.
    GameDataCursor cursor(b.view, chunk);
    GameDataList objects;
    ASSERT_TRUE(cursor.List(&objects));
    EXPECT_EQ(objects.count, 2u);
    uint32_t record = 0;
    ASSERT_TRUE(b.view.ListEntry(objects, 1, &record));
    GameDataCursor fields(b.view, record);
    const char* name = nullptr;
    int32_t sprite = 0;
    ASSERT_TRUE(fields.String(&name) && fields.I32(&sprite)) << b.view.Error();
    EXPECT_STREQ(name, "obj_b");
    EXPECT_EQ(sprite, -1);
    // Each field read moves the cursor by its size: a string reference and an i32 take 8 bytes.
    EXPECT_EQ(fields.Position(), record + 8);
    // With 2 entries the last valid index is 1. The error is cleared afterwards so that it doesn't
    // hide the ones checked below.
    EXPECT_FALSE(b.view.ListEntry(objects, 2, &record));
    b.view.ClearError();

    // Reads stop at the end of the payload although the file goes on.
    GameDataCursor payload(b.view, chunk);
    // Leaves exactly one word, so the next read ends on the payload's last byte and the one after
    // it has to fail.
    ASSERT_TRUE(payload.Skip(chunk.size - 4));
    uint32_t last = 0;
    EXPECT_TRUE(payload.U32(&last));
    EXPECT_TRUE(payload.AtEnd());
    EXPECT_FALSE(payload.U32(&last));
    EXPECT_NE(b.view.Error().find("past the end of its area"), std::string::npos) << b.view.Error();
    // More chunks follow OBJT, so the failed read was stopped by the cursor's area and not by the
    // end of the file.
    EXPECT_LT(chunk.End(), b.image.bytes.size());
    // A list that fills its area to the last byte, and one whose count overruns it.
    b.view.ClearError();
    GameDataCursor tail(b.view, chunk.End() - 8, 8);
    // Written through the image, but visible to the cursor because the view shares the same bytes.
    // A count of 1 needs 4 + 4 = 8 bytes, exactly the area's size.
    b.image.PutU32(chunk.End() - 8, 1);
    GameDataList whole;
    EXPECT_TRUE(tail.List(&whole)) << b.view.Error();
    EXPECT_EQ(whole.count, 1u);
    EXPECT_TRUE(tail.AtEnd());
    // Reading the list has moved the cursor to its end, so a new one is needed to read the same 8
    // bytes again.
    tail = GameDataCursor(b.view, chunk.End() - 8, 8);
    // Three entries would need 4 + 3 * 4 = 16 bytes. The file does have that many from here on,
    // but the area has only 8.
    b.image.PutU32(chunk.End() - 8, 3);
    GameDataList list;
    EXPECT_FALSE(tail.List(&list));
    EXPECT_NE(b.view.Error().find("list of 3 entries"), std::string::npos) << b.view.Error();
}

TEST(GameDataView, PatchesInPlaceOnlyWhenWritable) {
    std::vector<uint8_t> file = SmallFile();
    GameDataView writable(file.data(), file.size());
    // These writes land on the first chunk's header, which does no harm here because the file
    // isn't walked afterwards.
    EXPECT_TRUE(writable.PutI16At(8, -2));
    EXPECT_TRUE(writable.PutU32At(12, 0xA1B2C3D4u));
    int16_t i16 = 0;
    uint32_t u32 = 0;
    EXPECT_TRUE(writable.I16At(8, &i16) && writable.U32At(12, &u32));
    EXPECT_EQ(i16, -2);
    EXPECT_EQ(u32, 0xA1B2C3D4u);
    // Only 2 of the 4 bytes would fit; writes are checked against the file's end in the same way
    // as reads.
    EXPECT_FALSE(writable.PutU32At(static_cast<uint32_t>(file.size() - 2), 0));

    const std::vector<uint8_t> before = file;
    // The cast to a pointer to const selects the read-only constructor, although the buffer itself
    // could be changed.
    GameDataView readOnly(static_cast<const uint8_t*>(file.data()), file.size());
    EXPECT_FALSE(readOnly.PutU32At(12, 0));
    EXPECT_NE(readOnly.Error().find("read-only"), std::string::npos) << readOnly.Error();
    // The refused write left every byte alone; the copy was taken after the successful patches, so
    // those don't count as differences.
    EXPECT_EQ(file, before);
}

}  // namespace
