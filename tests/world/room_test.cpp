// Rooms built with the game-data writer: loading (holes, order, fields, code), refusal of corrupt
// room chunks, the order of events when a room starts, persistent instances and rooms across
// switches, the dead-instance sweep and activation changes as the world view sees them.
#include "world/room.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "gamedata/gamedata_view.h"
#include "runtime/code.h"
#include "runtime/services.h"
#include "runtime/world_view.h"
#include "tools/gamedata/gamedata_writer.h"
#include "world/commands.h"
#include "world/event_dispatch.h"
#include "runtime/call.h"
#include "runtime/globals.h"
#include "world/step.h"
#include "world/instance.h"
#include "world/object.h"
#include "world/room_list.h"
#include "world/room_switch.h"
#include "world/layer_instances.h"
#include "runtime/function_table.h"
#include "support/call_builtin.h"
#include "support/event_state.h"
#include "world/builtins_resource.h"

namespace {

// Takes rooms from stored data to a running game: a writer builds a game-data image in memory,
// Build and Read load its objects, room order and rooms, and the tests then start, switch and end
// those rooms. The functions in g_table play the part of compiled events and creation code, found
// by the names the data uses. They append "event:id" lines to g_log, so an expected log fixes both
// what ran and in which order. The request globals below let an event ask for a room or object
// change in mid-run. SetUp must install the code table and the world before anything is loaded,
// and TearDown ends the room while objects and code are still there.
std::vector<std::string> g_log;
int32_t g_gotoFromCreate = -1;  // a Create event asks for this room once
// Unlike the Create request, this one is not cleared when used: each Room End event repeats it
// until the test or SetUp sets it back to -1.
int32_t g_gotoFromRoomEnd = -1;
int32_t g_changeFromCreate = -1;  // a Create event changes its instance to this object

// The kind is checked before the cast because creation code of a room runs with a self that is not
// an instance; that self, or a null one, is logged as "struct".
std::string Self(VXObjectBase* self) {
    if (self && self->objectKind == OBJECT_KIND_INSTANCE) return std::to_string(static_cast<CInstance*>(self)->id);
    return "struct";
}
void Log(const char* what, VXObjectBase* self) {
    g_log.push_back(std::string(what) + ":" + Self(self));
}

void EvPreCreate(VXObjectBase* self, VXObjectBase*) {
    Log("PreCreate", self);
}
// Logs first, then acts on the requests. The room request is cleared on use, so only the first
// Create event makes it; the object change stays armed until a test resets it.
void EvCreate(VXObjectBase* self, VXObjectBase*) {
    Log("Create", self);
    if (g_gotoFromCreate >= 0) {
        g_PendingRoom = g_gotoFromCreate;
        g_gotoFromCreate = -1;
    }
    if (g_changeFromCreate >= 0) static_cast<CInstance*>(self)->ChangeObject(g_changeFromCreate);
}
void EvGameEnd(VXObjectBase* self, VXObjectBase*) {
    Log("GameEnd", self);
}
void EvGameStart(VXObjectBase* self, VXObjectBase*) {
    Log("GameStart", self);
}
void EvRoomStart(VXObjectBase* self, VXObjectBase*) {
    Log("RoomStart", self);
}
void EvRoomEnd(VXObjectBase* self, VXObjectBase*) {
    Log("RoomEnd", self);
    if (g_gotoFromRoomEnd >= 0) g_PendingRoom = g_gotoFromRoomEnd;
}
void EvCleanUp(VXObjectBase* self, VXObjectBase*) {
    Log("CleanUp", self);
}
void CcInstance(VXObjectBase* self, VXObjectBase*) {
    Log("code", self);
}
void CcPre(VXObjectBase* self, VXObjectBase*) {
    Log("precode", self);
}
// A test sets this to 0 before a room starts, so a value left from an earlier room cannot pass for
// a new result.
uint32_t g_roomCodeSelfSlots = 0;
// Stores the slot count of the self it is given and leaves g_log alone, so it adds nothing to an
// expected event order.
void CcRoomSized(VXObjectBase* self, VXObjectBase*) {
    g_roomCodeSelfSlots = self->slotCount;
}
// Adds the three event globals as they stand while the code runs, giving a line such as
// "room:struct:-2,-1,-1". This is how a test sees that room code runs outside any ordinary event.
void CcRoom(VXObjectBase* self, VXObjectBase*) {
    g_log.push_back("room:" + Self(self) + ":" + std::to_string(g_EventType) + "," + std::to_string(g_EventNumber) +
                    "," + std::to_string(g_EventObject));
}

// The names must equal the ones the test data refers to. The position counts as well: SetUp
// registers the code in this order, and the loading test expects "zsc_Room_code" at index 8, so a
// new entry belongs at the end.
CompiledScriptEntry g_table[] = {
    {"zsc_Object_o_PreCreate_0", reinterpret_cast<void*>(&EvPreCreate), nullptr},
    {"zsc_Object_o_Create_0", reinterpret_cast<void*>(&EvCreate), nullptr},
    {"zsc_Object_o_Other_2", reinterpret_cast<void*>(&EvGameStart), nullptr},
    {"zsc_Object_o_Other_4", reinterpret_cast<void*>(&EvRoomStart), nullptr},
    {"zsc_Object_o_Other_5", reinterpret_cast<void*>(&EvRoomEnd), nullptr},
    {"zsc_Object_o_CleanUp_0", reinterpret_cast<void*>(&EvCleanUp), nullptr},
    {"zsc_Instance_code", reinterpret_cast<void*>(&CcInstance), nullptr},
    {"zsc_Instance_precode", reinterpret_cast<void*>(&CcPre), nullptr},
    {"zsc_Room_code", reinterpret_cast<void*>(&CcRoom), nullptr},
    {"zsc_Object_o_Other_3", reinterpret_cast<void*>(&EvGameEnd), nullptr},
    {"zsc_Room_sized", reinterpret_cast<void*>(&CcRoomSized), nullptr},
};

// Turns the writer's description of a chunk into the one the loaders take. A tag that the image
// does not have gives a default chunk, with no offsets filled in.
GameDataChunk ChunkOf(const gamedata::GameDataImage& image, const char* tag) {
    const gamedata::ChunkInfo* info = image.Chunk(tag);
    GameDataChunk chunk;
    if (!info) return chunk;
    chunk.offset = info->offset;
    chunk.payloadOffset = info->payloadOffset;
    chunk.size = info->size;
    std::copy_n(tag, 4, chunk.tagText);
    return chunk;
}

// Follows the room's own links from the head, so the result is in list order, and a test that
// compares it also checks where new or carried instances were put.
std::vector<int32_t> ActiveIds(const CRoom* room) {
    std::vector<int32_t> ids;
    for (CInstance* i = room->active.Head(); i; i = i->roomNext) ids.push_back(i->id);
    return ids;
}

// Collects the same kind of list as ActiveIds, but through the world view, so it shows what users
// of that interface get. The callback captures nothing; the vector travels through the user
// pointer.
std::vector<int32_t> ViewActiveIds() {
    std::vector<int32_t> ids;
    World_View().ForEachActive(
        [](VXObjectBase* i, void* user) {
            static_cast<std::vector<int32_t>*>(user)->push_back(static_cast<CInstance*>(i)->id);
        },
        &ids);
    return ids;
}

class Rooms : public ::testing::Test {
protected:
    void SetUp() override {
        // The table must be in place before Room_Load runs, since loading ties creation code named
        // in the data to entries of the code table.
        Code_SetCompiledTable(g_table, static_cast<int32_t>(std::size(g_table)));
        Object_Init();
        Room_Init();
        // Instance ids start after this number: a placed record with id 0 gets 100001 when it is
        // the first one to need an id.
        Instance_SetLastId(100000);
        World_Install();
        g_log.clear();
        g_gotoFromCreate = g_gotoFromRoomEnd = g_changeFromCreate = -1;
        for (const CompiledScriptEntry& entry : g_table) writer.AddCode(entry.name);
        // Begins with an explicit empty room order; a test that cares about the order replaces it.
        writer.header.roomOrder = std::vector<int32_t>{};
    }
    void TearDown() override {
        // Ending the room can still run Room End, Game End and Clean Up code, so it comes before
        // the objects and the code table are released. The tests that have already ended their
        // room pass through here again.
        Room_End(true);
        Room_FreeAll();
        Room_FreeCarryList();
        World_Uninstall();
        Object_FreeAll();
        Code_ClearTable();
        Code_SetCompiledTable(nullptr, 0);
    }

    // An object whose events log (all of them, or none).
    int32_t AddObject(const std::string& name, bool persistent = false, bool events = true) {
        gamedata::ObjectDef o;
        o.name = name;
        o.persistent = persistent;
        // The event names are the same whatever the object is called, so all logging objects share
        // one set of functions and the log tells their instances apart by id alone.
        if (events)
            o.events = {{EVENT_PRECREATE, 0, "zsc_Object_o_PreCreate_0"}, {EVENT_CREATE, 0, "zsc_Object_o_Create_0"},
                        {EVENT_OTHER, 2, "zsc_Object_o_Other_2"},         {EVENT_OTHER, 4, "zsc_Object_o_Other_4"},
                        {EVENT_OTHER, 5, "zsc_Object_o_Other_5"},         {EVENT_CLEANUP, 0, "zsc_Object_o_CleanUp_0"},
                        {EVENT_OTHER, 3, "zsc_Object_o_Other_3"}};
        return writer.AddObject(o);
    }
    // Places an instance at (10, 20). An id of 0 leaves the choice of id to the loader, and an
    // object of -1 makes a record from which no instance is created.
    static gamedata::RoomInstance Placed(int32_t object, int32_t id, const char* code = "", const char* pre = "") {
        gamedata::RoomInstance n;
        n.object = object;
        n.id = id;
        n.x = 10;
        n.y = 20;
        n.creationCode = code;
        n.preCreationCode = pre;
        return n;
    }

    // Builds the file; reads objects, the room order and rooms. Returns Room_Load's result.
    bool Build() {
        std::string error;
        auto built = writer.Build(&error);
        EXPECT_TRUE(built) << error;
        // The failed expectation alone does not stop the function, so it returns here before the
        // missing result is used.
        if (!built) return false;
        // The image is kept in the fixture because the view made in Read points into its bytes; a
        // local copy would leave the view with dangling memory.
        image = std::move(*built);
        return Read();
    }
    // Apart from Build so that a test can patch bytes in the image and load the result. Objects
    // and room order are expected to load even then; only the room chunk's outcome is handed back
    // for the test to judge.
    bool Read() {
        view = GameDataView(image.bytes.data(), image.bytes.size());
        EXPECT_TRUE(Object_Load(view, ChunkOf(image, "OBJT"), writer.header.version)) << view.Error();
        EXPECT_TRUE(RoomOrder_Load(view, ChunkOf(image, "GEN8"))) << view.Error();
        return Room_Load(view, ChunkOf(image, "ROOM"), writer.header.version);
    }

    testsupport::EventStateScope eventState;
    gamedata::GameDataWriter writer;
    gamedata::GameDataImage image;
    GameDataView view;
};

// ---- Loading ---------------------------------------------------------------------------------------

TEST_F(Rooms, LoadsTemplatesWithHolesOrderAndFields) {
    gamedata::RoomDef a;
    a.name = "rm_a";
    a.caption = "Caption";
    a.width = 800;
    a.height = 600;
    a.speed = 45;
    a.persistent = true;
    a.colour = 0x123456;
    a.showColour = false;
    a.creationCode = "zsc_Room_code";
    a.viewsEnabled = true;
    a.clearDisplayBuffer = false;
    a.physicsWorld = true;
    // Both gravity values have a fraction so that the conversion shows: they load as -2 and 9, cut
    // toward zero and not rounded.
    a.gravityX = -2.5f;
    a.gravityY = 9.8f;
    gamedata::RoomBackground bg;
    bg.index = 3;
    bg.x = 7;
    bg.speedX = 2;
    bg.tileY = false;
    a.backgrounds = {bg};
    gamedata::RoomView v;
    v.x = 5;
    v.width = 320;
    v.follow = 4;
    v.borderX = 7;
    v.borderY = 9;
    v.speedX = 3;
    v.speedY = 5;
    // Two views are given, so slot 1 shows the stored values and slot 2 the defaults that an
    // unlisted view keeps.
    a.views = {v, v};
    a.instances = {Placed(0, 0), Placed(-1, 0)};
    gamedata::RoomTile tile;
    tile.x = 3;
    tile.depth = 100;
    tile.colour = 0x80FF0000;
    a.tiles = {tile};
    gamedata::RoomDef b;
    b.name = "rm_b";
    // A version 1 record. It is expected to load without creation code and without a layer list,
    // next to a newer record in the same chunk.
    b.version = 1;
    AddObject("o");
    writer.AddRoom(a);
    // The hole takes index 1 without defining a room: the count is 3, two rooms are defined, and
    // "rm_b" stays at index 2.
    writer.AddRoomHole();
    writer.AddRoom(b);
    // Room 2 stands at both ends. Next finds it at place 0 and gives 0; Previous has to go on to
    // place 2, as place 0 has nothing before it, and gives 0 too.
    writer.header.roomOrder = std::vector<int32_t>{2, 0, 2};
    ASSERT_TRUE(Build()) << view.Error();

    EXPECT_EQ(Room_Count(), 3);
    EXPECT_EQ(Room_CountDefined(), 2);
    EXPECT_FALSE(Room_Exists(1));
    EXPECT_STREQ(Room_GetName(0), "rm_a");
    EXPECT_STREQ(Room_GetName(1), "<undefined>");
    EXPECT_STREQ(Room_GetName(3), "<undefined>");
    EXPECT_EQ(Room_Find("rm_b"), 2);
    // Room names are matched with their case, unlike layer names.
    EXPECT_EQ(Room_Find("RM_B"), -1);
    EXPECT_EQ(RoomOrder_First(), 2);
    EXPECT_EQ(RoomOrder_Last(), 2);
    // The last entry has no next and the first no previous, so a room at both ends still has both.
    EXPECT_EQ(RoomOrder_Next(2), 0);
    EXPECT_EQ(RoomOrder_Next(0), 2);
    EXPECT_EQ(RoomOrder_Previous(2), 0);
    EXPECT_EQ(RoomOrder_Previous(0), 2);
    // The hole is not in the order, so it has no next room; -1 stands for "none" here as well.
    EXPECT_EQ(RoomOrder_Next(1), -1);

    const CRoom* r = Room_Get(0);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->caption.value_or("?"), "Caption");
    EXPECT_EQ(r->width, 800);
    EXPECT_EQ(r->height, 600);
    EXPECT_EQ(r->speed, 45);
    EXPECT_TRUE(r->persistent);
    EXPECT_EQ(r->backgroundColour, 0x123456u);
    EXPECT_FALSE(r->showBackgroundColour);
    EXPECT_TRUE(r->viewsEnabled);
    EXPECT_FALSE(r->clearDisplayBuffer);
    EXPECT_TRUE(r->physicsWorldEnabled);
    EXPECT_EQ(r->gravityX, -2);
    EXPECT_EQ(r->gravityY, 9);
    ASSERT_NE(r->creationCode, nullptr);
    // The position of "zsc_Room_code" in g_table, counted from 0.
    EXPECT_EQ(r->creationCode->index, 8);
    EXPECT_EQ(r->backgrounds[0]->index, 3);
    EXPECT_EQ(r->backgrounds[0]->x, 7.0f);
    EXPECT_EQ(r->backgrounds[0]->speedX, 2.0f);
    EXPECT_FALSE(r->backgrounds[0]->tileY);
    EXPECT_EQ(r->backgrounds[1]->index, -1);  // slots past the list keep their reset values
    EXPECT_FALSE(r->backgrounds[1]->visible);
    EXPECT_EQ(r->views[1]->viewWidth, 320.0f);
    EXPECT_EQ(r->views[1]->follow, 4);
    EXPECT_EQ(r->views[1]->borderX, 7);
    EXPECT_EQ(r->views[1]->borderY, 9);
    EXPECT_EQ(r->views[1]->speedX, 3);
    EXPECT_EQ(r->views[1]->speedY, 5);
    EXPECT_EQ(r->views[2]->viewWidth, 640.0f);
    EXPECT_EQ(r->views[2]->borderX, 32);
    EXPECT_EQ(r->views[2]->speedX, -1);
    ASSERT_EQ(r->instanceRecords.size(), 2u);
    // The record was written with id 0 and the last id was 100000, so the loader gave it the next
    // one. The record with object -1 is kept in the list too, hence the size of 2.
    EXPECT_EQ(r->instanceRecords[0].id, 100001);
    EXPECT_EQ(r->tileCount, 1);
    EXPECT_TRUE(r->active.Empty());  // templates have no live instances

    const CRoom* old = Room_Get(2);
    EXPECT_EQ(old->recordVersion, 1);
    EXPECT_EQ(old->creationCode, nullptr);
    EXPECT_EQ(old->layerData.layerList, 0u);

    // Run-time rooms: appended, named by index, with the defaults, never in the order.
    EXPECT_EQ(Room_Add(), 3);
    // New indexes are appended after the last slot; the hole at index 1 is not filled.
    EXPECT_EQ(Room_Add(), 4);
    EXPECT_STREQ(Room_GetName(4), "__newroom4");
    const CRoom* added = Room_Get(3);
    EXPECT_FALSE(added->caption.has_value());
    EXPECT_EQ(added->speed, 30);
    EXPECT_EQ(added->width, 640);
    EXPECT_EQ(added->backgroundColour, 0xC0C0C0u);
    EXPECT_TRUE(added->showBackgroundColour);
    EXPECT_EQ(RoomOrder_Next(3), -1);
    // A hole has nothing to copy from and cannot be assigned to: duplicating it gives -1 and
    // assigning to it gives false, with no room made.
    EXPECT_EQ(Room_Duplicate(1), -1);
    EXPECT_FALSE(Room_Assign(1, 0));
}

// Game data older than format 6 has no physics fields: a room record that enables physics with
// gravity gets no world from them.
TEST_F(Rooms, PhysicsFieldsAreReadFromFormatSixOn) {
    gamedata::RoomDef a;
    a.name = "rm_phys";
    a.physicsWorld = true;
    a.gravityX = 3.5f;
    a.gravityY = -4.5f;
    writer.AddRoom(a);
    ASSERT_TRUE(Build()) << view.Error();
    // The same bytes are loaded twice and only the format number handed to Room_Load differs, so
    // any change in the result comes from that number. With 6 the gravity is 3 and -4; with 5 both
    // are 0 and physics is off.
    for (int32_t format : {6, 5}) {
        ASSERT_TRUE(Room_Load(view, ChunkOf(image, "ROOM"), format)) << view.Error();
        const CRoom* r = Room_Get(0);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->physicsWorldEnabled, format >= 6) << format;
        EXPECT_EQ(r->gravityX, format >= 6 ? 3 : 0) << format;
        EXPECT_EQ(r->gravityY, format >= 6 ? -4 : 0) << format;
    }
}

// The header's format version (bits 8-15 of its first word) says where the room order sits: a
// count and then the room indexes.
TEST(RoomOrder, SitsWhereTheHeaderVersionPutsIt) {
    const struct {
        uint32_t version, at;
    } cases[] = {{7, 44}, {8, 100}, {9, 100}, {10, 104}, {11, 112}, {12, 120}, {13, 124}, {14, 128}, {17, 128}};
    for (const auto& c : cases) {
        // Room for the count and two indexes and nothing more: for version 10 that is 104 + 12 =
        // 116 bytes, so a read from a later position would leave the payload.
        std::vector<uint8_t> payload(c.at + 12, 0);
        // Writes the value with its lowest byte first, whatever the byte order of the machine.
        auto put = [&](uint32_t at, uint32_t v) {
            for (int k = 0; k < 4; ++k) payload[at + k] = static_cast<uint8_t>(v >> (8 * k));
        };
        // For version 7 this gives 0x0701: the version in bits 8-15 above a low byte of 1, which
        // the loader has to leave out.
        put(0, c.version << 8 | 0x01);
        put(c.at, 2);
        put(c.at + 4, 5);
        put(c.at + 8, 3);
        GameDataView file(payload.data(), payload.size());
        GameDataChunk header;
        header.payloadOffset = 0;
        header.size = static_cast<uint32_t>(payload.size());
        // Empties the order before each case, so that the order of the case before cannot satisfy
        // the checks.
        RoomOrder_Set(nullptr, 0);
        ASSERT_TRUE(RoomOrder_Load(file, header)) << c.version << ": " << file.Error();
        EXPECT_EQ(RoomOrder_Count(), 2) << c.version;
        EXPECT_EQ(RoomOrder_First(), 5) << c.version;
        EXPECT_EQ(RoomOrder_Last(), 3) << c.version;
    }
    // This test runs without the fixture, so it clears the global order itself for the tests that
    // follow.
    RoomOrder_Set(nullptr, 0);
}

TEST_F(Rooms, CorruptRoomChunksAreRefusedWithoutReadingOutside) {
    AddObject("o");
    gamedata::RoomDef a;
    a.name = "rm_a";
    a.instances = {Placed(0, 0, "zsc_Instance_code")};
    a.backgrounds.resize(2);
    a.views.resize(2);
    writer.AddRoom(a);
    std::string error;
    // Builds here and not through the fixture's Build, because the unharmed image is needed as the
    // starting point of each case.
    auto built = writer.Build(&error);
    ASSERT_TRUE(built) << error;
    const gamedata::GameDataImage good = *built;
    const auto size = static_cast<uint32_t>(good.bytes.size());
    const uint32_t payload = good.Chunk("ROOM")->payloadOffset;
    // Label gives the file offset of room 0's record. The words at 40, 44 and 48 in it are
    // themselves file offsets, of the background, view and instance lists, and each of those lists
    // opens with its count.
    const uint32_t record = good.Label("ROOM/0");
    const uint32_t instances = good.U32(record + 48);
    const uint32_t backgrounds = good.U32(record + 40);
    const uint32_t views = good.U32(record + 44);

    // Each case overwrites one 32-bit word. Some values aim at the arithmetic: 0x40000000 slots of
    // 4 bytes are 2^32 bytes, which is 0 in 32 bits, so a bounds check done in that width would
    // let them through. Others, such as size - 8, start inside the file but leave too little space
    // for what should stand there.
    const struct {
        const char* what;
        uint32_t offset, value;
        const char* message;  // part of the error text
    } cases[] = {
        {"slot count", payload, 0x40000000u, "runs past"},
        {"record offset", payload + 4, size + 16, "past the end"},
        {"record at the very end", payload + 4, size - 8, "past the end"},
        {"name offset", record, size + 4, "past the end"},
        {"background count above 8", backgrounds, 9, "at most 8"},
        {"view count above 8", views, 200, "at most 8"},
        {"background list offset", record + 40, size - 2, "past the end"},
        {"instance count", instances, 0x30000000u, "do not fit"},
        {"instance record offset", instances + 4, size - 20, "past the end"},
        {"layer list offset", record + 88, size + 100, "past the end"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Both resource lists start empty in each case, because Read loads the objects again
        // before it gets to the damaged room chunk.
        Room_Init();
        Object_Init();
        // Begins from the good bytes, so exactly one word is wrong and the message can be tied to
        // it.
        image = good;
        image.PutU32(c.offset, c.value);
        // Taken before the load: the room refers to instance creation code, and a refused load
        // must not leave entries behind in the code table.
        const int32_t codes = Code_TableCount();
        EXPECT_FALSE(Read());
        EXPECT_NE(view.Error().find("ROOM"), std::string::npos) << view.Error();
        EXPECT_NE(view.Error().find(c.message), std::string::npos) << view.Error();
        EXPECT_EQ(Room_Count(), 0);
        EXPECT_EQ(Code_TableCount(), codes);  // nothing half-made
        // Only the rooms were refused; the objects did load, so they are released before the next
        // round.
        Object_FreeAll();
    }

    // A room with 9 genuine background records is refused the same way, never written past slot 8.
    Room_Init();
    Object_Init();
    // Needs its own writer, as the fixture's already holds the room used above. Here the count and
    // the records agree, so only the limit of 8 slots can refuse it.
    gamedata::GameDataWriter many;
    gamedata::RoomDef b;
    b.name = "rm_many";
    b.backgrounds.resize(9);
    many.AddRoom(b);
    auto manyImage = many.Build(&error);
    ASSERT_TRUE(manyImage) << error;
    GameDataView manyView(manyImage->bytes.data(), manyImage->bytes.size());
    EXPECT_FALSE(Room_Load(manyView, ChunkOf(*manyImage, "ROOM"), many.header.version));
    EXPECT_NE(manyView.Error().find("9 background records"), std::string::npos) << manyView.Error();
    EXPECT_EQ(Room_Count(), 0);
}

// A list offset of 0 is "none": a room whose background, view, instance and tile lists are all
// none loads with empty slots and no records.
TEST_F(Rooms, ListsStoredAsNoneLoadEmpty) {
    AddObject("o");
    gamedata::RoomDef a;
    a.name = "rm_a";
    a.instances = {Placed(0, 0, "zsc_Instance_code")};
    a.backgrounds.resize(2);
    a.views.resize(2);
    a.tiles.resize(1);
    writer.AddRoom(a);
    std::string error;
    auto built = writer.Build(&error);
    ASSERT_TRUE(built) << error;
    image = *built;
    const uint32_t record = image.Label("ROOM/0");
    // The words at 40, 44, 48 and 52 hold the offsets of the background, view, instance and tile
    // lists. The lists stay in the file with their contents; clearing the offsets only takes away
    // the way to them, so a loader that still found records would show it here.
    for (uint32_t field : {40u, 44u, 48u, 52u}) image.PutU32(record + field, 0);
    ASSERT_TRUE(Read()) << view.Error();
    const CRoom* r = Room_Get(0);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->backgrounds[0]->index, -1);
    EXPECT_TRUE(r->instanceRecords.empty());
    EXPECT_TRUE(r->tileRecords.empty());
}

// ---- Starting and switching -----------------------------------------------------------------------

TEST_F(Rooms, StartRunsCreationThenGameStartThenRoomCodeThenRoomStart) {
    const int32_t o = AddObject("o");
    gamedata::RoomDef a;
    a.name = "rm_a";
    a.creationCode = "zsc_Room_code";
    // Three cases side by side: an instance with both kinds of creation code, a record without an
    // object, and an instance with events only.
    a.instances = {Placed(o, 100010, "zsc_Instance_code", "zsc_Instance_precode"), Placed(-1, 100011),
                   Placed(o, 100012)};
    writer.AddRoom(a);
    ASSERT_TRUE(Build()) << view.Error();

    ASSERT_TRUE(Room_Start(0, true));
    ASSERT_NE(g_CurrentRoom, nullptr);
    EXPECT_EQ(g_CurrentRoomIndex, 0);
    EXPECT_EQ(ActiveIds(g_CurrentRoom), (std::vector<int32_t>{100010, 100012}));  // negative object: none
    // One instance goes through all its creation steps before the next one begins, while Game
    // Start and Room Start are passes over all instances. The room's own code stands between those
    // two passes, with a self that is not an instance.
    EXPECT_EQ(g_log, (std::vector<std::string>{"PreCreate:100010", "precode:100010", "Create:100010", "code:100010",  //
                                               "PreCreate:100012", "Create:100012",                                   //
                                               "GameStart:100010", "GameStart:100012",                                //
                                               "room:struct:-2,-1,-1",                                                //
                                               "RoomStart:100010", "RoomStart:100012"}));
    EXPECT_EQ(g_EventType, -1);  // restored after the room code
    CInstance* first = CInstance_FindById(100010);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->x, 10.0f);
    EXPECT_TRUE(first->instanceFlags & IFLAG_CREATED);
    EXPECT_TRUE(Room_Started());
    // Only room 0 exists, so the start is refused before the running room is touched.
    EXPECT_FALSE(Room_Start(7, false));  // no such room: nothing changes
    EXPECT_EQ(g_CurrentRoomIndex, 0);
}

// A room change that a Room End event asks for while the room ends does not replace the one
// being carried out: the code the end found is the code it leaves.
TEST_F(Rooms, TheRoomEndLeavesThePendingCodeItFound) {
    const int32_t o = AddObject("o");
    gamedata::RoomDef a;
    a.name = "rm_a";
    a.instances = {Placed(o, 100010)};
    writer.AddRoom(a);
    writer.AddRoom(gamedata::RoomDef{.name = "rm_b"});
    ASSERT_TRUE(Build()) << view.Error();
    ASSERT_TRUE(Room_Start(0, true));
    // Two different requests are set up: the change being carried out goes to room 1, and the Room
    // End event asks for room 0. If the end kept the event's request, the last check would see 0.
    g_gotoFromRoomEnd = 0;
    g_PendingRoom = 1;
    Room_End(false);
    // Shows that the event did run and so did make its request; without this the check on the
    // pending code would prove little.
    EXPECT_EQ(g_log.back(), "RoomEnd:100010");
    EXPECT_EQ(g_PendingRoom, 1);
    g_PendingRoom = ROOM_CODE_NONE;
}

// A placed instance starts with the scales, image, colour, alpha and angle its room gives it.
TEST_F(Rooms, PlacedInstancesStartWithTheirRecordsLook) {
    const int32_t o = AddObject("o");
    gamedata::RoomDef a;
    a.name = "rm_a";
    gamedata::RoomInstance n = Placed(o, 100010);
    n.scaleX = 2.0f;
    n.scaleY = 3.0f;
    n.imageSpeed = 0.5f;
    n.imageIndex = 4;
    // One word for two values: the top byte 0x80 is 128 and becomes an alpha of 128/255, and the
    // remaining 0xFF8040 becomes the blend colour.
    n.colour = 0x80FF8040u;
    n.angle = 45.0f;
    a.instances = {n};
    writer.AddRoom(a);
    ASSERT_TRUE(Build()) << view.Error();
    ASSERT_TRUE(Room_Start(0, true));
    const CInstance* i = CInstance_FindById(100010);
    ASSERT_NE(i, nullptr);
    EXPECT_EQ(i->x, 10.0f);
    EXPECT_EQ(i->y, 20.0f);
    EXPECT_EQ(i->imageXScale, 2.0f);
    EXPECT_EQ(i->imageYScale, 3.0f);
    EXPECT_EQ(i->imageSpeed, 0.5f);
    EXPECT_EQ(i->imageIndex, 4.0f);
    EXPECT_EQ(i->imageBlend, 0xFF8040u);
    EXPECT_FLOAT_EQ(i->imageAlpha, 128.0f / 255.0f);
    EXPECT_EQ(i->imageAngle, 45.0f);
}

// Each frame the running room's backgrounds move by their own speeds, x by the horizontal one
// and y by the vertical one.
TEST_F(Rooms, BackgroundsScrollByTheirSpeeds) {
    gamedata::RoomDef a;
    a.name = "rm_a";
    gamedata::RoomBackground bg;
    bg.index = 0;
    bg.x = 7;
    bg.y = 5;
    bg.speedX = 2;
    bg.speedY = -3;
    a.backgrounds = {bg};
    writer.AddRoom(a);
    ASSERT_TRUE(Build()) << view.Error();
    ASSERT_TRUE(Room_Start(0, true));
    // Two calls move x from 7 to 7 + 2 * 2 = 11 and y from 5 to 5 - 2 * 3 = -1. The different
    // speeds and signs would reveal an exchange of the two axes.
    g_CurrentRoom->ScrollBackgrounds();
    g_CurrentRoom->ScrollBackgrounds();
    EXPECT_EQ(g_CurrentRoom->backgrounds[0]->x, 11.0f);
    EXPECT_EQ(g_CurrentRoom->backgrounds[0]->y, -1.0f);
    EXPECT_EQ(Room_Get(0)->backgrounds[0]->x, 7.0f);  // the room's own record stays as loaded
}

// Goes from a persistent room to an ordinary one and back. Three things with different lifetimes
// are followed: the persistent instance that travels, the plain instance that waits in its kept
// room, and the plain instance that ends with the ordinary room.
TEST_F(Rooms, PersistentInstancesAndRoomsAcrossSwitches) {
    const int32_t keeper = AddObject("o_keeper", true);
    const int32_t plain = AddObject("o_plain");
    gamedata::RoomDef home;  // persistent room with a persistent instance and a plain one
    home.name = "rm_home";
    home.persistent = true;
    home.instances = {Placed(keeper, 100001), Placed(plain, 100002)};
    home.creationCode = "zsc_Room_code";  // runs on the first visit only
    gamedata::RoomDef away;  // places the persistent instance's id too
    away.name = "rm_away";
    away.instances = {Placed(plain, 100003), Placed(keeper, 100001)};
    writer.AddRoom(home);
    writer.AddRoom(away);
    ASSERT_TRUE(Build()) << view.Error();

    ASSERT_TRUE(Room_Start(0, true));
    CRoom* homeRoom = g_CurrentRoom;
    CInstance* kept = CInstance_FindById(100001);
    CInstance* plainHome = CInstance_FindById(100002);
    ASSERT_TRUE(kept && plainHome);
    ASSERT_TRUE(kept->instanceFlags & IFLAG_PERSISTENT);
    // A mark that no record holds, since placed instances start at x = 10. If the instance were
    // made again from a record, the position would fall back to 10.
    kept->x = 55.0f;

    // A Create event of the next room asks for the home room: carried out after the start.
    g_log.clear();
    g_gotoFromRoomEnd = 0;  // overridden: the code is restored after the end events
    g_PendingRoom = 1;
    // Carries out the request for room 1 although Room End events ask for room 0 on the way; the
    // code is back to "none" afterwards, so the next frame does not switch again.
    ASSERT_TRUE(Room_SwitchToPendingRoom());
    g_gotoFromRoomEnd = -1;
    EXPECT_EQ(g_CurrentRoomIndex, 1);
    EXPECT_EQ(g_PendingRoom, ROOM_CODE_NONE);
    EXPECT_EQ(Room_GetLive(0), homeRoom);            // persistent room kept
    EXPECT_EQ(CInstance_FindById(100002), nullptr);  // its instances are out of the id map meanwhile
    // The carried instance is the same object, once, with no creation events; the record with its
    // id made nothing.
    EXPECT_EQ(ActiveIds(g_CurrentRoom), (std::vector<int32_t>{100003, 100001}));
    EXPECT_EQ(CInstance_FindById(100001), kept);
    EXPECT_EQ(kept->x, 55.0f);
    EXPECT_EQ(g_log, (std::vector<std::string>{"RoomEnd:100001", "RoomEnd:100002", "PreCreate:100003", "Create:100003",
                                               "RoomStart:100003", "RoomStart:100001"}));

    // Back home: the kept room is re-entered unchanged, no creation events, no duplicate keeper;
    // the non-persistent room is torn down.
    g_log.clear();
    ASSERT_TRUE(Room_Switch(0));
    // The same CRoom as before, not a new copy from the template. That is why the log below has
    // neither creation events nor a second run of the room code.
    EXPECT_EQ(g_CurrentRoom, homeRoom);
    EXPECT_EQ(Room_GetLive(1), nullptr);
    EXPECT_EQ(CInstance_FindById(100003), nullptr);
    EXPECT_EQ(CInstance_FindById(100002), plainHome);
    EXPECT_EQ(ActiveIds(homeRoom), (std::vector<int32_t>{100002, 100001}));
    EXPECT_EQ(g_log,
              (std::vector<std::string>{"RoomEnd:100003", "RoomEnd:100001", "RoomStart:100002", "RoomStart:100001"}));
    const CObject* keeperObject = Object_Find(keeper);
    // One instance per object: the keeper was not doubled by the record with its id, and the plain
    // instance of the room that was left has gone from its object's list.
    EXPECT_EQ(keeperObject->allInstances.Count(), 1);
    EXPECT_EQ(Object_Find(plain)->allInstances.Count(), 1);
}

TEST_F(Rooms, InstancesBindToTheirDataLayersAndCarryTheirLayerName) {
    const int32_t keeper = AddObject("o_keeper", true, false);
    const int32_t plain = AddObject("o_plain", false, false);
    gamedata::RoomDef home;
    home.name = "rm_home";
    home.instances = {Placed(keeper, 100001), Placed(plain, 100002), Placed(plain, 100003)};
    gamedata::RoomLayer actors;
    actors.name = "Actors";
    actors.id = 12;
    actors.depth = 300;
    // The layer lists two of the three instances. 100003 is left out on purpose, to show what
    // happens to an instance that no layer in the data claims.
    actors.instances = {100001, 100002};
    home.layers = {actors};
    gamedata::RoomDef away;
    away.name = "rm_away";
    writer.AddRoom(home);
    writer.AddRoom(away);
    ASSERT_TRUE(Build()) << view.Error();
    // Room_Get gives the template as loaded, while g_CurrentRoom is the live copy made when the
    // room starts. Layers and elements exist in both, so it matters which of them is searched.
    CRoom* templ = Room_Get(0);
    ASSERT_EQ(templ->layers.count, 1);
    const InstanceElement* templateElement = Layer_FindInstanceElement(&templ->layers, 100002);
    ASSERT_NE(templateElement, nullptr);
    // Remembered before the start, to show that the live element takes over this id and does not
    // get a new one.
    const int32_t dataElement = templateElement->id;

    ASSERT_TRUE(Room_Start(0, true));
    CInstance* kept = CInstance_FindById(100001);
    CInstance* placed = CInstance_FindById(100002);
    CInstance* loose = CInstance_FindById(100003);
    EXPECT_EQ(placed->layerId, 12);
    const InstanceElement* liveElement = Layer_FindInstanceElement(&g_CurrentRoom->layers, 100002);
    ASSERT_NE(liveElement, nullptr);
    EXPECT_EQ(liveElement->id, dataElement);  // the data's element id
    EXPECT_TRUE(loose->instanceFlags & IFLAG_ON_LAYER);                      // by depth, on a managed layer
    // An instance without a layer in the data is put on one by its depth; such a layer is marked
    // as managed, unlike those that come from the data.
    EXPECT_TRUE(Layer_FindById(&g_CurrentRoom->layers, loose->layerId)->managed);
    EXPECT_EQ(Layer_FindInstanceElement(&templ->layers, 100002)->instance, nullptr);  // the template is untouched

    // The persistent instance finds a layer of its layer's name in the next room (made there).
    ASSERT_TRUE(Room_Switch(1));
    ASSERT_EQ(CInstance_FindById(100001), kept);
    RoomLayer* carried = Layer_FindById(&g_CurrentRoom->layers, kept->layerId);
    ASSERT_NE(carried, nullptr);
    EXPECT_STREQ(carried->name, "Actors");
    EXPECT_FALSE(carried->managed);
}

// A record of version 3 may hold a plain list of sequences in place of layers. Loading makes a
// single layer with one element per entry; the elements only name their sequence, and instanceId
// stays -1 until something builds them.
TEST_F(Rooms, ASequenceListBecomesOneSequenceLayerOfUnbuiltElements) {
    gamedata::RoomDef listed;
    listed.name = "rm_listed";
    listed.version = 3;
    listed.sequences = {2, 5};
    gamedata::RoomDef empty;
    empty.name = "rm_empty";
    empty.version = 3;
    writer.AddRoom(listed);
    writer.AddRoom(empty);
    ASSERT_TRUE(Build()) << view.Error();
    RoomLayerState& layers = Room_Get(0)->layers;
    ASSERT_EQ(layers.count, 1);
    EXPECT_STREQ(layers.head->name, "Sequence");
    EXPECT_EQ(layers.head->depth, 0);
    std::vector<int32_t> sequences;
    for (LayerElement* e = layers.head->head; e; e = e->next) {
        ASSERT_EQ(e->kind, ELEM_SEQUENCE);
        const auto* s = static_cast<SequenceElement*>(e);
        EXPECT_FALSE(e->built);
        EXPECT_EQ(s->x, 0.0f);
        EXPECT_EQ(s->instanceId, -1);
        sequences.push_back(s->sequence);
    }
    // Sorted because the order of elements within the layer is not what is being tested.
    std::sort(sequences.begin(), sequences.end());
    EXPECT_EQ(sequences, (std::vector<int32_t>{2, 5}));
    // An empty list makes no layer at all, not an empty one.
    EXPECT_EQ(Room_Get(1)->layers.count, 0);
}

TEST_F(Rooms, KeptRoomKeepsItsLayersAndRebindsItsInstances) {
    const int32_t plain = AddObject("o_plain", false, false);
    gamedata::RoomDef home;
    home.name = "rm_home";
    home.persistent = true;
    home.instances = {Placed(plain, 100002)};
    gamedata::RoomLayer actors;
    actors.name = "Actors";
    actors.id = 40;
    actors.instances = {100002};
    home.layers = {actors};
    writer.AddRoom(home);
    writer.AddRoom({.name = "rm_away"});
    ASSERT_TRUE(Build()) << view.Error();

    ASSERT_TRUE(Room_Start(0, true));
    RoomLayer* layer = Layer_FindById(&g_CurrentRoom->layers, 40);
    // Added while the room runs, so the data knows nothing of it. It can be there after the return
    // only if the room's layers were kept and not built again from the template.
    auto* sprite = static_cast<SpriteElement*>(LayerPool_TakeElement(ELEM_SPRITE));
    sprite->x = 12;
    const int32_t spriteId = Layer_AddElement(&g_CurrentRoom->layers, layer, sprite, true);
    ASSERT_TRUE(Room_Switch(1));
    ASSERT_TRUE(Room_Switch(0));
    auto* kept = Layer_FindElementOfKind<SpriteElement>(&g_CurrentRoom->layers, spriteId, ELEM_SPRITE);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->x, 12.0f);
    CInstance* placed = CInstance_FindById(100002);
    ASSERT_NE(placed, nullptr);
    EXPECT_EQ(placed->layerId, 40);
    EXPECT_TRUE(placed->instanceFlags & IFLAG_ON_LAYER);
    const InstanceElement* element = Layer_FindInstanceElement(&g_CurrentRoom->layers, 100002);
    ASSERT_NE(element, nullptr);
    // The instance left the id map during the other room, so the element must point at the live
    // instance again, not just carry its id.
    EXPECT_EQ(element->instance, placed);
}

TEST_F(Rooms, DeactivatedInstancesOfAKeptRoomStayFoundByIdWhileAnotherRoomRuns) {
    const int32_t plain = AddObject("o_plain", false, false);
    gamedata::RoomDef home;
    home.name = "rm_home";
    home.persistent = true;
    home.instances = {Placed(plain, 100001), Placed(plain, 100002)};
    gamedata::RoomDef away;
    away.name = "rm_away";
    writer.AddRoom(home);
    writer.AddRoom(away);
    ASSERT_TRUE(Build()) << view.Error();

    ASSERT_TRUE(Room_Start(0, true));
    CRoom* homeRoom = g_CurrentRoom;
    CInstance* asleep = CInstance_FindById(100002);
    ASSERT_NE(asleep, nullptr);
    asleep->Deactivate();
    // The instance changes lists in this pass, so the count is checked after it and not directly
    // after Deactivate.
    UpdateActiveLists();
    ASSERT_EQ(homeRoom->deactivated.Count(), 1);

    ASSERT_TRUE(Room_Switch(1));
    EXPECT_EQ(CInstance_FindById(100001), nullptr) << "the kept room's live instances leave the id map";
    EXPECT_EQ(CInstance_FindById(100002), asleep) << "its deactivated ones stay";
    EXPECT_TRUE(asleep->instanceFlags & IFLAG_DEACTIVATED);

    ASSERT_TRUE(Room_Switch(0));
    EXPECT_EQ(g_CurrentRoom, homeRoom);
    // Only the instance that was active comes back into the active list; the deactivated one stays
    // on its own list through both switches.
    EXPECT_EQ(CInstance_FindById(100001), homeRoom->active.Head());
    EXPECT_EQ(CInstance_FindById(100002), asleep);
    EXPECT_EQ(homeRoom->deactivated.Head(), asleep);
    EXPECT_EQ(homeRoom->deactivated.Count(), 1);
}

TEST_F(Rooms, RoomCreationCodeSelfHasSlotsForGlobalAndInstanceVariables) {
    gamedata::RoomDef a;
    a.name = "rm_a";
    a.creationCode = "zsc_Room_sized";
    // The same definition is added twice so that each case can enter a room that has not yet run
    // its code.
    writer.AddRoom(a);
    writer.AddRoom(a);
    ASSERT_TRUE(Build()) << view.Error();
    const int32_t savedInstanceSlots = g_InstanceVariableSlots;
    const struct {
        int32_t globals, instances;
        // The self gets the larger of the two numbers: 300 globals and 40 instance slots give 300,
        // and 5 and 40 give 40.
        uint32_t slots;
    } cases[] = {{300, 40, 300}, {5, 40, 40}};
    int32_t room = 0;
    for (const auto& test : cases) {
        // Must happen before the room is entered, because the slot count is settled when the self
        // for the room code is made.
        Variable_Global_CreateObject(test.globals);
        g_InstanceVariableSlots = test.instances;
        g_roomCodeSelfSlots = 0;
        if (room == 0)
            ASSERT_TRUE(Room_Start(room, true));
        else
            ASSERT_TRUE(Room_Switch(room));
        EXPECT_EQ(g_roomCodeSelfSlots, test.slots) << test.globals << " globals, " << test.instances << " instance";
        ++room;
    }
    // This count is a global that outlives the fixture, so the value found at the start is put
    // back.
    g_InstanceVariableSlots = savedInstanceSlots;
}

TEST_F(Rooms, RequestFromCreateIsLeftForTheFrameLoop) {
    const int32_t o = AddObject("o");
    gamedata::RoomDef a;
    a.name = "rm_a";
    a.instances = {Placed(o, 100001)};
    gamedata::RoomDef b;
    b.name = "rm_b";
    writer.AddRoom(a);
    writer.AddRoom(b);
    ASSERT_TRUE(Build()) << view.Error();
    // The first Create event will ask for room 1. Room_Start only leaves the request in
    // g_PendingRoom and finishes in room 0; the separate call further down carries it out.
    g_gotoFromCreate = 1;
    ASSERT_TRUE(Room_Start(0, false));
    EXPECT_EQ(g_CurrentRoomIndex, 0);
    EXPECT_EQ(g_PendingRoom, 1);
    // While a change is pending, the all-instances passes do not run.
    EXPECT_EQ(std::count(g_log.begin(), g_log.end(), "RoomStart:100001"), 0);
    EXPECT_TRUE(Room_SwitchToPendingRoom());
    EXPECT_EQ(g_CurrentRoomIndex, 1);
    // A code naming no room is dropped.
    g_PendingRoom = 9;
    // There is no room 9. The code is cleared even though the switch fails, otherwise the frame
    // loop would try it again each time.
    EXPECT_FALSE(Room_SwitchToPendingRoom());
    EXPECT_EQ(g_PendingRoom, ROOM_CODE_NONE);
    EXPECT_EQ(g_CurrentRoomIndex, 1);
}

// ---- Sweep and activation ----------------------------------------------------------------------------

TEST_F(Rooms, DeadInstancesAreSweptAndDeactivatedOnesSkipped) {
    const int32_t o = AddObject("o", false, false);
    gamedata::RoomDef a;
    a.name = "rm_a";
    for (int32_t k = 0; k < 4; ++k) a.instances.push_back(Placed(o, 100001 + k));
    writer.AddRoom(a);
    ASSERT_TRUE(Build()) << view.Error();
    ASSERT_TRUE(Room_Start(0, false));
    CRoom* room = g_CurrentRoom;

    // Marking only counts the instance as dead; it leaves the lists and the id map in the sweep,
    // which also brings the count back to 0.
    Room_MarkInstanceDead(CInstance_FindById(100002));
    room->RemoveDeadInstances(false);
    EXPECT_EQ(CInstance_FindById(100002), nullptr);
    EXPECT_EQ(ViewActiveIds(), (std::vector<int32_t>{100001, 100003, 100004}));
    EXPECT_EQ(room->active.Count(), 3);
    EXPECT_EQ(g_DeadInstanceCount, 0);

    CInstance* third = CInstance_FindById(100003);
    third->Deactivate();
    // Deactivate asks for the change and this pass moves the instance between the lists. Running
    // it twice shows that an instance already moved is not added a second time.
    room->ApplyActivationChanges();
    room->ApplyActivationChanges();  // the second time changes nothing
    EXPECT_EQ(ViewActiveIds(), (std::vector<int32_t>{100001, 100004}));
    EXPECT_EQ(room->deactivated.Count(), 1);
    EXPECT_TRUE(third->instanceFlags & IFLAG_ON_DEACTIVATED_LIST);
    std::vector<int32_t> ofObject;
    // The walk over one object's instances leaves out deactivated ones in the same way as the walk
    // over the whole room.
    World_View().ForEachObjectInstance(
        o,
        [](VXObjectBase* i, void* u) {
            static_cast<std::vector<int32_t>*>(u)->push_back(static_cast<CInstance*>(i)->id);
        },
        &ofObject);
    EXPECT_EQ(ofObject, (std::vector<int32_t>{100001, 100004}));
    EXPECT_EQ(World_View().FindInstance(100003), third);  // still addressable by id

    // A dead deactivated instance is swept from its own list.
    CInstance* fourth = CInstance_FindById(100004);
    fourth->Deactivate();
    room->ApplyActivationChanges();
    third->Activate();
    // By now the fourth instance is on the deactivated list and the third has left it, so the
    // sweep below has just the fourth to find there.
    room->ApplyActivationChanges();
    EXPECT_EQ(ViewActiveIds(), (std::vector<int32_t>{100001, 100003}));  // back at the tail
    Room_MarkInstanceDead(fourth);
    room->RemoveDeadInstances(false);
    EXPECT_EQ(room->deactivated.Count(), 0);
    EXPECT_EQ(CInstance_FindById(100004), nullptr);
}

TEST_F(Rooms, DeferredDestroyWaitsForTheForcedSweep) {
    const int32_t o = AddObject("o", false, false);
    gamedata::RoomDef a;
    a.name = "rm_a";
    a.instances = {Placed(o, 100001), Placed(o, 100002)};
    writer.AddRoom(a);
    ASSERT_TRUE(Build()) << view.Error();
    ASSERT_TRUE(Room_Start(0, false));
    CInstance* pending = CInstance_FindById(100002);
    // Puts the instance by hand into the state of a delayed destroy: the flags, the frame it was
    // asked for, and one more in the global count. These belong together, and the forced sweep is
    // expected to bring the count down to 0.
    pending->instanceFlags |= IFLAG_DESTROY_PENDING | IFLAG_DESTROY_WITH_EVENT;
    pending->destroyStamp = Room_RollbackCurrentFrame();
    ++g_PendingDestroyCount;
    g_CurrentRoom->RemoveDeadInstances(false);  // the confirmed frame is not past its stamp
    EXPECT_EQ(CInstance_FindById(100002), pending);
    // With true the sweep does not wait for the frame stamp, so the same instance that was just
    // passed over is now removed.
    g_CurrentRoom->RemoveDeadInstances(true);
    EXPECT_EQ(CInstance_FindById(100002), nullptr);
    EXPECT_EQ(g_PendingDestroyCount, 0);
    EXPECT_EQ(ActiveIds(g_CurrentRoom), (std::vector<int32_t>{100001}));
}

TEST_F(Rooms, TeardownCleansUpLiveNonPersistentInstancesOnce) {
    const int32_t o = AddObject("o");
    const int32_t keeper = AddObject("o_keeper", true);
    gamedata::RoomDef a;
    a.name = "rm_a";
    // One instance for each case at teardown: 100001 stays active, 100002 gets deactivated, 100003
    // is marked dead, 100004 is persistent and 100005 already has its clean-up flag set.
    a.instances = {Placed(o, 100001), Placed(o, 100002), Placed(o, 100003), Placed(keeper, 100004), Placed(o, 100005)};
    gamedata::RoomDef b;
    b.name = "rm_b";
    writer.AddRoom(a);
    writer.AddRoom(b);
    ASSERT_TRUE(Build()) << view.Error();
    const bool savedCameras = World_GameFlags().newFormat;
    // The Clean Up events expected below are checked with this flag on. It is a global setting, so
    // the old value is put back right after the switch.
    World_GameFlags().newFormat = true;
    ASSERT_TRUE(Room_Start(0, false));
    CInstance* deactivated = CInstance_FindById(100002);
    deactivated->Deactivate();
    g_CurrentRoom->ApplyActivationChanges();
    Room_MarkInstanceDead(CInstance_FindById(100003));  // dead: no CleanUp at teardown
    CInstance* cleaned = CInstance_FindById(100005);
    cleaned->instanceFlags |= IFLAG_CLEANED_UP;  // already cleaned up elsewhere
    g_log.clear();
    ASSERT_TRUE(Room_Switch(1));
    World_GameFlags().newFormat = savedCameras;
    std::vector<std::string> cleanUps;
    // Keeps only the lines that start with "CleanUp": rfind with position 0 can match nowhere
    // else. Room End lines are in the log as well but do not matter here.
    for (const std::string& line : g_log)
        if (line.rfind("CleanUp", 0) == 0) cleanUps.push_back(line);
    // Two events in all: deactivated instances are cleaned up too, after the active ones, while
    // the dead, the persistent and the already cleaned one get none.
    EXPECT_EQ(cleanUps, (std::vector<std::string>{"CleanUp:100001", "CleanUp:100002"}));
    EXPECT_EQ(Room_GetLive(0), nullptr);
    EXPECT_EQ(CInstance_FindById(100001), nullptr);
    EXPECT_EQ(CInstance_FindById(100002), nullptr);
    EXPECT_NE(CInstance_FindById(100004), nullptr);  // the persistent one travelled on
}

TEST_F(Rooms, DuplicatedRoomKeepsItsOwnRecords) {
    const int32_t o = AddObject("o", false, false);
    gamedata::RoomDef a;
    a.name = "rm_a";
    a.instances = {Placed(o, 100001)};
    gamedata::RoomTile tile;
    tile.depth = 250;
    a.tiles = {tile};
    writer.AddRoom(a);
    ASSERT_TRUE(Build()) << view.Error();
    const int32_t copy = Room_Duplicate(0);
    ASSERT_EQ(copy, 1);
    EXPECT_STREQ(Room_GetName(1), "__newroom1");
    // Changes the template of room 0, not a live room, so the new record shows at the next visit.
    // The position is cut to whole numbers: 5.7 becomes 5, as checked after the switch.
    const int32_t added = Room_Get(0)->AddInstanceRecord(5.7f, 6.2f, o);
    EXPECT_EQ(added, 100002);                            // past the highest placed id
    EXPECT_EQ(Room_Get(1)->instanceRecords.size(), 1u);  // later changes to the source do not reach it
    ASSERT_TRUE(Room_Start(1, false));
    EXPECT_EQ(ActiveIds(g_CurrentRoom), (std::vector<int32_t>{100001}));
    ASSERT_TRUE(Room_Switch(0));
    EXPECT_EQ(ActiveIds(g_CurrentRoom), (std::vector<int32_t>{100001, 100002}));
    EXPECT_EQ(CInstance_FindById(100002)->x, 5.0f);

    // Assigning fills a template with live instances, which a visit copies (state included);
    // the template's own instances are neither addressable nor on their object's lists.
    CInstance* live = CInstance_FindById(100002);
    live->hspeed = 3.0f;
    // Room 0 is running at this point, so its live instances are copied into room 1's template
    // along with the records. The template keeps its own index and name.
    ASSERT_TRUE(Room_Assign(1, 0));
    EXPECT_STREQ(Room_GetName(1), "__newroom1");
    EXPECT_EQ(Room_Get(1)->active.Count(), 2);
    EXPECT_EQ(CInstance_FindById(100002), live);
    // Still only the two instances of the running room; the template's two copies are left out of
    // the object's count.
    EXPECT_EQ(Object_Find(o)->allInstances.Count(), 2);
    ASSERT_TRUE(Room_Switch(1));
    // Each id appears twice: the two copied records make one pair and the template's two live
    // instances give the other. Room 0 was not persistent and is gone, so all four counted below
    // belong to this visit.
    EXPECT_EQ(ActiveIds(g_CurrentRoom), (std::vector<int32_t>{100001, 100002, 100001, 100002}));
    EXPECT_EQ(Object_Find(o)->allInstances.Count(), 4);
    ASSERT_EQ(g_CurrentRoom->tiles.size(), 1u);  // the room's tile as well
    EXPECT_EQ(g_CurrentRoom->tiles[0].depth, 250.0f);
    EXPECT_EQ(Room_Get(1)->active.Count(), 2);  // the template keeps its own
}

// room_instance_add as a game calls it: the next visit of the room makes the instance where the
// call placed it (the whole part of each coordinate), with the id the call gave.
TEST_F(Rooms, AnInstanceAddedByScriptStandsWhereItWasPlaced) {
    const int32_t o = AddObject("o", false, false);
    writer.AddRoom({.name = "rm_a"});
    writer.AddRoom({.name = "rm_b"});
    ASSERT_TRUE(Build()) << view.Error();
    Function_Clear();
    // The built-in functions are registered just for this one call and cleared again, so the
    // function table is left empty for other tests.
    ResourceWorld_Register();
    const RValue placed = testsupport::CallBuiltin("room_instance_add", {RValue(1), RValue(40.75), RValue(8.5), RValue(o)});
    Function_Clear();
    ASSERT_EQ(placed.Kind(), KIND_REF);
    // The result is a reference value; the instance id is in its low 32 bits, and the rest is
    // masked off.
    const int32_t id = static_cast<int32_t>(placed.i64 & 0xFFFFFFFF);
    ASSERT_TRUE(Room_Start(0, false));
    EXPECT_EQ(CInstance_FindById(id), nullptr);  // only the room it was added to has it
    ASSERT_TRUE(Room_Switch(1));
    ASSERT_EQ(ActiveIds(g_CurrentRoom), (std::vector<int32_t>{id}));
    const CInstance* instance = CInstance_FindById(id);
    // 40.75 becomes 40 and 8.5 becomes 8: the fraction is dropped, not rounded.
    EXPECT_EQ(instance->x, 40.0f);
    EXPECT_EQ(instance->y, 8.0f);
    EXPECT_EQ(instance->objectIndex, o);
}

TEST_F(Rooms, GameEndCleansUpPersistentInstancesOnceAfterGameEnd) {
    const int32_t o = AddObject("o");
    const int32_t keeper = AddObject("o_keeper", true);
    gamedata::RoomDef a;
    a.name = "rm_a";
    a.instances = {Placed(keeper, 100001), Placed(o, 100002)};
    writer.AddRoom(a);
    ASSERT_TRUE(Build()) << view.Error();
    ASSERT_TRUE(Room_Start(0, false));
    g_log.clear();
    // The end of the game runs in passes: Room End for all, then Game End for all, then Clean Up
    // for the persistent instance. Logging continues through the whole call, so the order can be
    // read from g_log.
    Room_End(true);
    EXPECT_EQ(g_log, (std::vector<std::string>{"RoomEnd:100001", "RoomEnd:100002", "GameEnd:100001", "GameEnd:100002",
                                               "CleanUp:100001"}));
    EXPECT_EQ(g_CurrentRoom, nullptr);
    EXPECT_EQ(Room_GetLive(0), nullptr);
    g_log.clear();
    // The persistent instance has already had its Clean Up event, so freeing the carry list must
    // not run it again; the empty log shows that.
    Room_FreeCarryList();
    EXPECT_TRUE(g_log.empty());
}

TEST_F(Rooms, ObjectChangeFromCreateIsAppliedBeforeRoomStart) {
    const int32_t o = AddObject("o");
    const int32_t other = AddObject("o_other", false, false);
    gamedata::RoomDef a;
    a.name = "rm_a";
    a.instances = {Placed(o, 100001)};
    writer.AddRoom(a);
    ASSERT_TRUE(Build()) << view.Error();
    // The change is asked for in the middle of the instance's own Create event. By the end of
    // Room_Start the queue must be empty, the pending flag gone, and the instance moved from one
    // object's direct list to the other's.
    g_changeFromCreate = other;
    ASSERT_TRUE(Room_Start(0, false));
    g_changeFromCreate = -1;
    CInstance* changed = CInstance_FindById(100001);
    ASSERT_NE(changed, nullptr);
    EXPECT_EQ(g_PendingObjectChange.count, 0);
    EXPECT_FALSE(changed->instanceFlags & IFLAG_PENDING);
    EXPECT_TRUE(Object_Find(other)->directInstances.Contains(changed));
    EXPECT_FALSE(Object_Find(o)->directInstances.Contains(changed));
}

// Lives outside the test because the hook that fills it is a lambda without captures and can reach
// only globals.
std::vector<std::string> g_debugMessages;

TEST_F(Rooms, SwitchIsAnnouncedToTheDebuggerInVersion2Games) {
    gamedata::RoomDef a;
    a.name = "rm_a";
    gamedata::RoomDef b;
    b.name = "rm_b";
    writer.AddRoom(a);
    writer.AddRoom(b);
    ASSERT_TRUE(Build()) << view.Error();
    // Hooks and flags are shared by the whole program, so both are copied whole here and restored
    // at the end.
    const CommandHooks saved = Command_Hooks();
    const WorldGameFlags savedFlags = World_GameFlags();
    Command_Hooks().queueDebugMessage = [](const char* text, int32_t type) {
        // The type goes in front of the text, so the expected line begins with "2" and one
        // comparison covers both.
        g_debugMessages.push_back(std::to_string(type) + " " + text);
    };
    ASSERT_TRUE(Room_Start(0, false));
    // (version 2, debugging disabled) -> whether the switch is announced
    const struct {
        bool version2, disabled, announced;
    } cases[] = {{false, false, false}, {true, true, false}, {true, false, true}};
    for (const auto& c : cases) {
        g_debugMessages.clear();
        World_GameFlags().newFormat = c.version2;
        World_GameFlags().debuggingDisabled = c.disabled;
        const int32_t from = g_CurrentRoomIndex;
        // With two rooms, 1 - from is the other one: the three cases go from 0 to 1, back to 0,
        // and to 1 again, so the expected text must take its names from the current direction.
        ASSERT_TRUE(Room_Switch(1 - from));
        const std::string text = std::string("2 Room switch from ") + Room_GetName(from) + " to " + Room_GetName(1 - from);
        EXPECT_EQ(g_debugMessages, c.announced ? std::vector<std::string>{text} : std::vector<std::string>{});
    }
    Command_Hooks() = saved;
    World_GameFlags() = savedFlags;
}

}  // namespace
