// Object definitions read from object chunks built in memory: holes and the internal object,
// record fields across format versions, parents, event inheritance and the collision spread,
// refusal of corrupt chunks and of parent cycles, instance lists, run-time changes, the 64-bit
// event map, and the per-event object lists with the collision pairs.
#include "world/object.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "gamedata/gamedata_view.h"
#include "runtime/code.h"
#include "runtime/console.h"
#include "world/instance.h"
#include "world/object_lists.h"
#include "support/capture_console.h"

namespace {

// ---- A small OBJT builder ---------------------------------------------------------------------

struct EventSpec {
    // The type picks the slot in the record's type table, so it must be zero or more. The table is
    // sized from the largest type used.
    int32_t type;
    int32_t subtype;
    int32_t codeIndex;  // -1: no action record (first-action offset 0)
};

// Every member has a default, so a test names just the fields it cares about. Designated
// initializers must follow the declaration order, so moving a member here breaks the initializers
// below that name it on the other side of its neighbours.
struct ObjectSpec {
    std::string name = {};
    int32_t parent = -1;
    std::vector<EventSpec> events = {};
    // All bits set stands for no sprite and loads as spriteIndex -1.
    uint32_t sprite = 0xFFFFFFFFu;
    bool visible = true, solid = false, persistent = false, managed = false;
    int32_t depth = 0;
    int32_t mask = -1;
    bool usesPhysics = false;
    std::vector<PhysicsPoint> vertices = {};
};

// A file image holding one OBJT chunk (after an 8-byte FORM header), with every offset absolute.
struct ObjtImage {
    // The image grows at the end while offsets written earlier are patched in place, so a position
    // taken from Size() stays valid as an offset from the start of the image.
    std::vector<uint8_t> bytes;
    GameDataChunk chunk;

    uint32_t Size() const { return static_cast<uint32_t>(bytes.size()); }
    // Appends the value low byte first whatever the host's byte order: 0x01020304 is stored as 04
    // 03 02 01.
    void U32(uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    // Copies the bit pattern through memcpy, which avoids the aliasing trouble of a pointer cast,
    // then stores it like any other word.
    void F32(float f) {
        uint32_t v;
        std::memcpy(&v, &f, 4);
        U32(v);
    }
    uint32_t Get(uint32_t at) const {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(bytes[at + i]) << (8 * i);
        return v;
    }
    // Overwrites four bytes that are already there, so the word must have been written before,
    // usually as a zero placeholder. It does not grow the image.
    void Set(uint32_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(v >> (8 * i));
    }

    std::vector<uint32_t> recordAt;      // per index; 0 for a hole
    // The type table follows this count directly, so the entry for type t sits at typeListsAt + 4
    // + 4 * t. The corruption tests rely on that.
    std::vector<uint32_t> typeListsAt;   // per index: where the event type count sits
    // The name offset is the record's opening word, so this equals recordAt for each object that
    // exists.
    std::vector<uint32_t> nameFieldAt;   // per index
};

// Works in one pass with placeholders: every count or table is written with zeros where an offset
// is not yet known, and Set fills it in once the target's position is reached. The version decides
// just how many physics words a record has; the same version must be given to the loader or it
// will read the events from the wrong place.
ObjtImage BuildObjt(const std::vector<std::optional<ObjectSpec>>& objects, int32_t version = 9) {
    ObjtImage img;
    img.bytes = {'F', 'O', 'R', 'M', 0, 0, 0, 0, 'O', 'B', 'J', 'T', 0, 0, 0, 0};
    // Two 8-byte headers come before it, so the payload starts at offset 16, and the table of
    // record offsets at 20 after the count.
    const uint32_t payload = img.Size();
    img.U32(static_cast<uint32_t>(objects.size()));
    const uint32_t table = img.Size();
    for (size_t i = 0; i < objects.size(); ++i) img.U32(0);

    // Pairs the position of a name field with its text. The text is written after the chunk is
    // closed, so these wait until all the records are done.
    std::vector<std::pair<uint32_t, std::string>> names;
    img.recordAt.assign(objects.size(), 0);
    img.typeListsAt.assign(objects.size(), 0);
    img.nameFieldAt.assign(objects.size(), 0);
    for (size_t i = 0; i < objects.size(); ++i) {
        // A hole gets no record and its table entry stays 0, which is how the loader can tell it
        // from an object while later indices keep their place.
        if (!objects[i]) continue;
        const ObjectSpec& o = *objects[i];
        const uint32_t at = img.Size();
        img.recordAt[i] = at;
        img.Set(table + 4 * static_cast<uint32_t>(i), at);
        img.nameFieldAt[i] = at;
        names.emplace_back(at, o.name);
        // Placeholder for the name offset. It stays 0 when the name is empty, and such an object
        // loads with a null name.
        img.U32(0);
        img.U32(o.sprite);
        img.U32(o.visible);
        img.U32(o.managed);
        img.U32(o.solid);
        img.U32(static_cast<uint32_t>(o.depth));
        img.U32(o.persistent);
        img.U32(static_cast<uint32_t>(o.parent));
        img.U32(static_cast<uint32_t>(o.mask));
        // Below version 6 the event lists follow the mask directly. Versions from 6 on put nine
        // words here, the last one the vertex count at record offset 68, and from 9 on three more
        // words stand between that count and the vertices.
        if (version >= 6) {
            img.U32(o.usesPhysics);
            img.U32(1);         // sensor
            img.U32(2);         // shape
            // The float values here are all different and exact in binary, so a field read from
            // its neighbour's place shows up in the tests as a wrong number.
            img.F32(0.5f);      // density
            img.F32(0.25f);     // restitution
            img.U32(3);         // group
            img.F32(0.125f);    // linear damping
            img.F32(0.0625f);   // angular damping
            img.U32(static_cast<uint32_t>(o.vertices.size()));
            if (version >= 9) {
                img.F32(0.75f);  // friction
                img.U32(0);      // awake
                img.U32(1);      // kinematic
            }
            for (const PhysicsPoint& p : o.vertices) {
                img.F32(p.x);
                img.F32(p.y);
            }
        }
        int32_t typeCount = 0;
        // The type table is indexed by type, so it needs one entry more than the highest type
        // used. An object without events gets a count of 0 and no table.
        for (const EventSpec& e : o.events) typeCount = std::max(typeCount, e.type + 1);
        img.typeListsAt[i] = img.Size();
        img.U32(static_cast<uint32_t>(typeCount));
        const uint32_t typeTable = img.Size();
        for (int32_t t = 0; t < typeCount; ++t) img.U32(0);
        // Types below the highest that have no event still get a list of their own, with a count
        // of 0, so no entry of the type table is left at offset 0.
        for (int32_t t = 0; t < typeCount; ++t) {
            // The pointers refer into the caller's spec, which is const and does not change while
            // the image is built. Events of one type keep the order in which the spec gives them.
            std::vector<const EventSpec*> ofType;
            for (const EventSpec& e : o.events)
                if (e.type == t) ofType.push_back(&e);
            img.Set(typeTable + 4 * static_cast<uint32_t>(t), img.Size());
            img.U32(static_cast<uint32_t>(ofType.size()));
            const uint32_t entryTable = img.Size();
            for (size_t k = 0; k < ofType.size(); ++k) img.U32(0);
            // Each entry is subtype, action count and action offset, followed by the action record
            // itself when the event has code.
            for (size_t k = 0; k < ofType.size(); ++k) {
                img.Set(entryTable + 4 * static_cast<uint32_t>(k), img.Size());
                img.U32(static_cast<uint32_t>(ofType[k]->subtype));
                // The count is 1 even when there is no action record, so it is the zero offset
                // below that tells the loader there is no code.
                img.U32(1);  // action count
                const uint32_t actionField = img.Size();
                img.U32(0);
                // The code index is the ninth word of the action record, 32 bytes in. The eight
                // words before it hold a filler that would stand out if it were read as an index.
                if (ofType[k]->codeIndex >= 0) {
                    img.Set(actionField, img.Size());
                    for (int w = 0; w < 8; ++w) img.U32(0xEEEEEEEEu);  // action fields not used
                    img.U32(static_cast<uint32_t>(ofType[k]->codeIndex));
                }
            }
        }
    }
    // Closed before the names are appended: the chunk size leaves them out, and the name offsets
    // therefore point outside the chunk but inside the image.
    img.chunk.payloadOffset = payload;
    img.chunk.offset = payload - 8;
    img.chunk.size = img.Size() - payload;
    // The size field is the word just before the payload and does not count the chunk's own 8-byte
    // header.
    img.Set(payload - 4, img.chunk.size);
    // Names after the chunk, as a string table would be.
    for (auto& [field, text] : names) {
        if (text.empty()) continue;
        // The length comes first, but the name field is set to the position after it, so it points
        // at the characters and the loader depends on the closing zero byte.
        img.U32(static_cast<uint32_t>(text.size()));
        img.Set(field, img.Size());
        for (char c : text) img.bytes.push_back(static_cast<uint8_t>(c));
        img.bytes.push_back(0);
    }
    // The outer size covers everything after the 8-byte FORM header, including the names appended
    // past the chunk.
    img.Set(4, img.Size() - 8);
    return img;
}

// Keeps what the release console prints.
using CapturingConsole = testsupport::CaptureConsole;

// The object table, the object lists, the console pointer and the compiled mode are global, so
// each test starts from a known state here and gives back the two saved globals at the end. The
// test framework builds a new fixture for each test, so the members start fresh too.
class ObjectTest : public ::testing::Test {
protected:
    // The console is swapped before the object table is set up, so lines printed from then on land
    // in the member and can be checked.
    void SetUp() override {
        savedConsole = g_ReleaseConsole;
        g_ReleaseConsole = &console;
        savedCompiled = g_CompiledCodeMode;
        // In compiled mode an event gets a code object from its index alone, so these images need
        // no code chunk. NoCodeObjectsWhenTheGameCarriesNoCode turns this off again to see the
        // other case.
        g_CompiledCodeMode = true;
        Code_SetCompiledTable(nullptr, 0);
        ObjectLists_SetHeaderFeatures(0);
        Object_Init();
    }
    // The lists and objects are freed while the capturing console is still installed, and the
    // global pointer goes back last, before the member it pointed to is destroyed with the
    // fixture.
    void TearDown() override {
        ObjectLists_Free();
        Object_FreeAll();
        ObjectLists_SetHeaderFeatures(0);
        g_CompiledCodeMode = savedCompiled;
        g_ReleaseConsole = savedConsole;
    }

    // Loads the image; the view lives as long as the test.
    bool Load(ObjtImage& image, int32_t version = 9) {
        // A fresh view for every load, so view.Error() afterwards speaks of this load and not of
        // an earlier refused one.
        view = GameDataView(image.bytes.data(), image.bytes.size());
        return Object_Load(view, image.chunk, version);
    }
    // Keeps the built image in the fixture, so the bytes outlive this call and stay around for as
    // long as the view. The version goes to both the builder and the loader to keep them in step.
    bool Load(const std::vector<std::optional<ObjectSpec>>& objects, int32_t version = 9) {
        image = BuildObjt(objects, version);
        return Load(image, version);
    }

    // Gives the index of the object whose event record is found, which for an inherited event is
    // the ancestor. The -99 for no event cannot be mistaken for an object index or for the usual
    // -1.
    static int32_t Owner(int32_t object, int32_t type, int32_t subtype) {
        const CEvent* e = Object_GetEvent(Object_Find(object), type, subtype);
        return e ? e->owner : -99;
    }

    CapturingConsole console;
    tagIConsole* savedConsole = nullptr;
    bool savedCompiled = true;
    ObjtImage image;
    GameDataView view;
};

// ---- Loading ----------------------------------------------------------------------------------------

TEST_F(ObjectTest, HolesKeepTheirIndexAndTheInternalObjectFollows) {
    ASSERT_TRUE(Load({ObjectSpec{.name = "obj_a"}, std::nullopt, ObjectSpec{.name = "obj_c"}})) << view.Error();
    EXPECT_TRUE(Object_Exists(0));
    EXPECT_FALSE(Object_Exists(1));
    EXPECT_TRUE(Object_Exists(2));
    // Three table entries take indices 0 to 2, hole included, so the internal object gets 3 and
    // the count becomes 4.
    EXPECT_EQ(Object_InternalIndex(), 3);
    EXPECT_EQ(Object_Count(), 4);
    EXPECT_STREQ(Object_GetName(1), "<undefined>");
    EXPECT_STREQ(Object_GetName(2), "obj_c");
    EXPECT_STREQ(Object_GetName(3), "__VXInternalObject__3");
    EXPECT_EQ(Object_FindByName("obj_c"), 2);
    EXPECT_EQ(Object_FindByName("obj_missing"), -1);
    // A new object goes at the end and does not fill the hole at index 1.
    EXPECT_EQ(Object_Add(), 4);
    EXPECT_STREQ(Object_GetName(4), "__VXInternalObject__4");
    EXPECT_EQ(Object_Count(), 5);
}

TEST_F(ObjectTest, RecordFieldsAcrossFormatVersions) {
    const std::vector<PhysicsPoint> outline = {{1.0f, 2.0f}, {3.0f, 4.0f}, {5.0f, 6.0f}};
    // One version from each layout: 5 has no physics fields, 6 has them without the last three,
    // and 9 has them all.
    for (int32_t version : {5, 6, 9}) {
        SCOPED_TRACE(version);
        ASSERT_TRUE(Load({ObjectSpec{.name = "obj_wall",
                                     .events = {{EVENT_STEP, 0, 7}, {EVENT_DRAW, 64, 8}},
                                     .sprite = 12,
                                     .visible = false,
                                     .solid = true,
                                     .persistent = true,
                                     .managed = true,
                                     .depth = -150,
                                     .mask = 4,
                                     .usesPhysics = true,
                                     .vertices = outline}},
                         version))
            << view.Error();
        const CObject* o = Object_Find(0);
        ASSERT_NE(o, nullptr);
        // Compared as a whole, so a stray flag fails as well. Visible was given as false and adds
        // nothing, while the last two flags do not come from the record: loading sets them.
        EXPECT_EQ(o->flags, OBJECT_FLAG_SOLID | OBJECT_FLAG_PERSISTENT | OBJECT_FLAG_MANAGED |
                                OBJECT_FLAG_IN_COLLISION_TREE | OBJECT_FLAG_COLLISIONS_SPREAD);
        EXPECT_EQ(o->spriteIndex, 12);
        EXPECT_EQ(o->depth, -150);
        EXPECT_EQ(o->maskIndex, 4);
        EXPECT_TRUE(Object_AnyManaged());
        // The events sit after the physics fields, whose length depends on the version.
        EXPECT_TRUE(Object_HasEvent(o, EVENT_STEP, 0));
        EXPECT_TRUE(Object_HasEvent(o, EVENT_DRAW, 64));
        // The 8 comes from the end of the action record, so this also proves that the vertices,
        // list offsets and action words before it were stepped over correctly.
        EXPECT_EQ(Object_GetEvent(o, EVENT_DRAW, 64)->code->index, 8);
        // The spec still asks for physics, but the builder wrote none of it for version 5, so the
        // object must keep its defaults.
        if (version < 6) {
            EXPECT_FALSE(o->usesPhysics);
            EXPECT_TRUE(o->physicsVertices.empty());
            continue;
        }
        EXPECT_TRUE(o->usesPhysics);
        EXPECT_TRUE(o->physicsSensor);
        EXPECT_EQ(o->physicsShape, 2);
        EXPECT_EQ(o->physicsGroup, 3);
        EXPECT_FLOAT_EQ(o->physicsDensity, 0.5f);
        EXPECT_FLOAT_EQ(o->physicsRestitution, 0.25f);
        EXPECT_FLOAT_EQ(o->physicsLinearDamping, 0.125f);
        EXPECT_FLOAT_EQ(o->physicsAngularDamping, 0.0625f);
        EXPECT_EQ(o->physicsVertexCount, 3);
        ASSERT_EQ(o->physicsVertices.size(), 3u);
        // The last point is the one to check: it comes out right just when the vertices start at
        // the correct word and are read eight bytes apart.
        EXPECT_FLOAT_EQ(o->physicsVertices[2].x, 5.0f);
        EXPECT_FLOAT_EQ(o->physicsVertices[2].y, 6.0f);
        // Versions 6 to 8 do not store friction, awake and kinematic, so the loader's defaults of
        // 0.2, true and false must remain. The builder writes 0 for awake and 1 for kinematic, the
        // opposite of those defaults, so a version 9 load that skipped them would be noticed.
        EXPECT_FLOAT_EQ(o->physicsFriction, version >= 9 ? 0.75f : 0.2f);
        EXPECT_EQ(o->physicsAwake, version < 9);
        EXPECT_EQ(o->physicsKinematic, version >= 9);
    }
}

TEST_F(ObjectTest, SpriteMarkerBitAndEventsWithoutCode) {
    ASSERT_TRUE(Load({ObjectSpec{.name = "a", .events = {{EVENT_CREATE, 0, -1}}, .sprite = 0x80000005u},
                      ObjectSpec{.name = "b", .sprite = 0xFFFFFFFFu}, ObjectSpec{.name = ""}}))
        << view.Error();
    // 0x80000005 has bit 31 set and bits 28 to 30 clear, so the top bit is taken as a marker and
    // stripped, leaving 5.
    EXPECT_EQ(Object_Find(0)->spriteIndex, 5);
    EXPECT_EQ(Object_Find(1)->spriteIndex, -1);  // bits 28-30 set: no marker
    // The marker seen on object 0 is kept for the whole table. Objects 1 and 2 have all bits set
    // in their sprite word and do not disturb it.
    EXPECT_EQ(Object_MarkerWord(), 0x80000000u);
    // Its name offset is 0, which gives a null pointer and not an empty string, so callers reading
    // the field directly must expect null.
    EXPECT_EQ(Object_Find(2)->name, nullptr);
    // An entry without an action record has an event but no code.
    const CEvent* create = Object_GetEvent(Object_Find(0), EVENT_CREATE, 0);
    ASSERT_NE(create, nullptr);
    EXPECT_EQ(create->code, nullptr);
}

TEST_F(ObjectTest, NoCodeObjectsWhenTheGameCarriesNoCode) {
    // Both settings are needed: outside compiled mode, and with no code chunk, there is nothing an
    // index could refer to. The mode goes back in TearDown.
    g_CompiledCodeMode = false;
    Code_SetHasCodeChunk(false);
    ASSERT_TRUE(Load({ObjectSpec{.name = "a", .events = {{EVENT_STEP, 0, 3}}}})) << view.Error();
    const CEvent* step = Object_GetEvent(Object_Find(0), EVENT_STEP, 0);
    ASSERT_NE(step, nullptr);
    // The record names code index 3, yet the event exists without code. A caller must check code
    // separately from the event.
    EXPECT_EQ(step->code, nullptr);
}

// ---- Parents and inheritance ---------------------------------------------------------------------

TEST_F(ObjectTest, OwnEventsWinAndTheNearestAncestorIsInherited) {
    // 0 grandparent: Create, Draw; 1 parent: Step, Draw; 2 child: Step.
    ASSERT_TRUE(Load({ObjectSpec{.name = "g", .events = {{EVENT_CREATE, 0, 1}, {EVENT_DRAW, 0, 2}}},
                      ObjectSpec{.name = "p", .parent = 0, .events = {{EVENT_STEP, 0, 3}, {EVENT_DRAW, 0, 4}}},
                      ObjectSpec{.name = "c", .parent = 1, .events = {{EVENT_STEP, 0, 5}}}}))
        << view.Error();
    EXPECT_EQ(Owner(2, EVENT_STEP, 0), 2);
    // Draw is defined by both 0 and 1. The child must get the one from 1, the nearer of the two.
    EXPECT_EQ(Owner(2, EVENT_DRAW, 0), 1);
    EXPECT_EQ(Owner(2, EVENT_CREATE, 0), 0);
    EXPECT_EQ(Owner(1, EVENT_CREATE, 0), 0);
    const CObject* child = Object_Find(2);
    EXPECT_NE(Object_GetOwnEvent(child, EVENT_STEP, 0), nullptr);
    // The own lookup leaves out inherited entries: the same key found by Object_GetEvent above
    // gives null here.
    EXPECT_EQ(Object_GetOwnEvent(child, EVENT_DRAW, 0), nullptr);
    // An inherited entry is the ancestor's record itself.
    EXPECT_EQ(Object_GetEvent(child, EVENT_DRAW, 0), Object_GetEvent(Object_Find(1), EVENT_DRAW, 0));
    EXPECT_TRUE(Object_IsAncestor(child, 0));
    EXPECT_TRUE(Object_IsAncestor(child, 1));
    // An object does not count as its own ancestor.
    EXPECT_FALSE(Object_IsAncestor(child, 2));
    // The children map holds direct children, not all descendants: object 0 has two descendants
    // but one child.
    EXPECT_EQ(Object_Find(0)->children.Count(), 1);
    EXPECT_EQ(Object_Find(2)->parent, Object_Find(1));
}

// The same family with the child first in the table: what it inherits does not depend on its
// ancestors having been given their own inherited events before it.
TEST_F(ObjectTest, DescendantsBeforeTheirAncestorsInheritTheWholeChain) {
    // 0 child: Step; 1 parent: Step, Draw; 2 grandparent: Create, Draw.
    ASSERT_TRUE(Load({ObjectSpec{.name = "c", .parent = 1, .events = {{EVENT_STEP, 0, 5}}},
                      ObjectSpec{.name = "p", .parent = 2, .events = {{EVENT_STEP, 0, 3}, {EVENT_DRAW, 0, 4}}},
                      ObjectSpec{.name = "g", .events = {{EVENT_CREATE, 0, 1}, {EVENT_DRAW, 0, 2}}}}))
        << view.Error();
    // The telling row is {0, Create, 2}. Object 0 comes before its parent in the table, and the
    // parent has no Create of its own, so copying just what the parent held at that moment would
    // miss it.
    const struct {
        int32_t object, type, owner;
    } kCases[] = {{0, EVENT_STEP, 0}, {0, EVENT_DRAW, 1}, {0, EVENT_CREATE, 2}, {1, EVENT_CREATE, 2}, {1, EVENT_DRAW, 1}};
    for (const auto& c : kCases) EXPECT_EQ(Owner(c.object, c.type, 0), c.owner) << c.object << " " << c.type;
}

TEST_F(ObjectTest, ParentIndicesThatNameNoObject) {
    ASSERT_TRUE(Load({ObjectSpec{.name = "base", .events = {{EVENT_STEP, 0, 1}}},
                      ObjectSpec{.name = "none", .parent = -1}, ObjectSpec{.name = "far", .parent = 100000},
                      ObjectSpec{.name = "hole", .parent = 4}, std::nullopt,
                      ObjectSpec{.name = "negative", .parent = -5}}))
        << view.Error();
    // Index 4 is the hole and is left out. The others name, in turn, no parent, an index past the
    // table, the hole, and a negative index; each loads as an object without a parent, and the
    // load itself succeeds.
    for (int32_t i : {1, 2, 3, 5}) {
        const CObject* o = Object_Find(i);
        EXPECT_EQ(o->parent, nullptr) << i;
        EXPECT_FALSE(Object_HasEvent(o, EVENT_STEP, 0)) << i;
    }
    EXPECT_EQ(Object_Find(2)->parentIndex, 100000);  // kept as read
    // None of the bad indices may fall back to object 0, which has a Step event that would then
    // have been inherited.
    EXPECT_EQ(Object_Find(0)->children.Count(), 0);
}

// A collision event against T also fires against T's descendants; an event of the object's own
// for a descendant covers that descendant's subtree.
TEST_F(ObjectTest, CollisionEventsSpreadToTheTargetsDescendants) {
    // 0 A, 1 T, 2 U (child of T), 3 W (child of U), 4 B (child of A, no events of its own).
    const struct {
        // Without an event of its own for U, A runs 10 against T, U and W. With one, U gets 11,
        // and so does W, because U is nearer to W than T is.
        bool ownEventForU;
        int32_t expectU, expectW;  // code index of the event A runs against U and W
    } cases[] = {{false, 10, 10}, {true, 11, 11}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ownEventForU);
        std::vector<EventSpec> events = {{EVENT_COLLISION, 1, 10}};
        if (c.ownEventForU) events.push_back({EVENT_COLLISION, 2, 11});
        ASSERT_TRUE(Load({ObjectSpec{.name = "A", .events = events}, ObjectSpec{.name = "T"},
                          ObjectSpec{.name = "U", .parent = 1}, ObjectSpec{.name = "W", .parent = 2},
                          ObjectSpec{.name = "B", .parent = 0}}))
            << view.Error();
        for (int32_t object : {0, 4}) {  // the child B gets the spread keys of its parent
            const CObject* o = Object_Find(object);
            // Checked for null before the entries are used below, so a missing spread key fails
            // the test and does not crash it.
            ASSERT_NE(Object_GetEvent(o, EVENT_COLLISION, 2), nullptr) << object;
            ASSERT_NE(Object_GetEvent(o, EVENT_COLLISION, 3), nullptr) << object;
            EXPECT_EQ(Object_GetEvent(o, EVENT_COLLISION, 1)->code->index, 10);
            EXPECT_EQ(Object_GetEvent(o, EVENT_COLLISION, 2)->code->index, c.expectU);
            EXPECT_EQ(Object_GetEvent(o, EVENT_COLLISION, 3)->code->index, c.expectW);
            // A spread entry still belongs to the object that defined the event, so even B's entry
            // for W, which is both inherited and spread, reports owner 0.
            EXPECT_EQ(Owner(object, EVENT_COLLISION, 3), 0);
        }
        // Spreading runs down from the target but adds keys to the object that has the event. The
        // target itself gains nothing.
        EXPECT_FALSE(Object_HasEvent(Object_Find(1), EVENT_COLLISION, 2));
    }
}

// ---- Refused chunks ------------------------------------------------------------------------------------

TEST_F(ObjectTest, CyclesOfParentsAreRefused) {
    // An object that is its own parent, a pair, and a ring of three: 1 goes to 3, 3 to 2 and 2
    // back to 1. The last has a sound object in front and a collision event inside the ring, so
    // the spread must not be reached with the ring in place.
    const std::vector<std::vector<std::optional<ObjectSpec>>> cyclic = {
        {ObjectSpec{.name = "self", .parent = 0}},
        {ObjectSpec{.name = "a", .parent = 1}, ObjectSpec{.name = "b", .parent = 0}},
        {ObjectSpec{.name = "ok"}, ObjectSpec{.name = "x", .parent = 3}, ObjectSpec{.name = "y", .parent = 1},
         ObjectSpec{.name = "z", .parent = 2, .events = {{EVENT_COLLISION, 0, 1}}}},
    };
    for (size_t i = 0; i < cyclic.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_FALSE(Load(cyclic[i]));
        // The message is checked on both sides of the object number, which is left open since any
        // member of the ring could be named.
        EXPECT_NE(view.Error().find("OBJT: the parents of object"), std::string::npos) << view.Error();
        EXPECT_NE(view.Error().find("lead back to it"), std::string::npos) << view.Error();
        // Refusal leaves the table completely empty: neither the sound object of the third case
        // nor an internal object stays behind.
        EXPECT_EQ(Object_Count(), 0);
        EXPECT_FALSE(Object_Exists(0));
    }
    // A table that was refused leaves room for a good one.
    EXPECT_TRUE(Load({ObjectSpec{.name = "fine"}})) << view.Error();
    // The one object and the internal object after it.
    EXPECT_EQ(Object_Count(), 2);
}

TEST_F(ObjectTest, CorruptChunksFailWithoutReadingOutsideTheImage) {
    // Object 0 has an event and object 1 has a vertex, so each kind of list has something to
    // damage. The payload is 280 bytes and starts at 16; the two names after it bring the image to
    // 308 bytes.
    const ObjtImage good = BuildObjt({ObjectSpec{.name = "p", .events = {{EVENT_STEP, 0, 1}}},
                                      ObjectSpec{.name = "c", .parent = 0, .vertices = {{1, 1}}}});
    // Past the end by 100 bytes, yet small enough that adding a field size to it does not wrap in
    // 32 bits.
    const uint32_t beyond = good.Size() + 100;
    const uint32_t payload = good.chunk.payloadOffset;
    const uint32_t types1 = good.typeListsAt[1];
    const uint32_t types0 = good.typeListsAt[0];
    const uint32_t record1 = good.recordAt[1];
    // The case that spoils the terminator writes to the last byte of the image, so this must hold
    // for it to test what it says.
    ASSERT_EQ(good.bytes.back(), 0);  // object 1's name ends the image
    // Each case damages one thing. 0x40000000 entries of 4 bytes and 0x20000000 vertices of 8
    // bytes both come to 2^32, which is 0 in 32-bit arithmetic, so a size check done in 32 bits
    // would let them through. In the last case 280 + 64 gives the 344 in the message.
    const struct {
        const char* what;
        // A plain function pointer takes lambdas without captures, which is why the offsets travel
        // in a and b.
        void (*corrupt)(ObjtImage& img, uint32_t a, uint32_t b);
        uint32_t a, b;
        const char* expect;  // the start of the message
    } cases[] = {
        {"object count larger than the chunk", [](ObjtImage& img, uint32_t at, uint32_t) { img.Set(at, 0x40000000u); },
         payload, 0, "OBJT: list of 1073741824 entries"},
        {"record offset past the end", [](ObjtImage& img, uint32_t at, uint32_t v) { img.Set(at, v); }, payload + 4,
         beyond, "OBJT object 0: offset"},
        {"record cut off at the end",
         [](ObjtImage& img, uint32_t at, uint32_t) { img.Set(at, img.Size() - 8); }, payload + 8, 0,
         "OBJT object 1: offset"},
        {"name offset past the end", [](ObjtImage& img, uint32_t at, uint32_t v) { img.Set(at, v); }, record1, beyond,
         "OBJT object 1: string offset"},
        {"name not terminated", [](ObjtImage& img, uint32_t, uint32_t) { img.bytes.back() = 'x'; }, 0, 0,
         "OBJT object 1: string at offset"},
        {"event type count too large", [](ObjtImage& img, uint32_t at, uint32_t) { img.Set(at, 0x7FFFFFFFu); },
         types1, 0, "OBJT object 1: 2147483647 records of 4 bytes"},
        {"event list past the end", [](ObjtImage& img, uint32_t at, uint32_t v) { img.Set(at + 4 + 4 * 3, v); },
         types0, beyond, "OBJT object 0: offset"},
        {"physics vertex count too large", [](ObjtImage& img, uint32_t at, uint32_t) { img.Set(at + 68, 0x20000000u); },
         record1, 0, "OBJT object 1: 536870912 records of 8 bytes"},
        {"negative physics vertex count", [](ObjtImage& img, uint32_t at, uint32_t) { img.Set(at + 68, 0xFFFFFFFFu); },
         record1, 0, "OBJT object 1: negative physics vertex count -1"},
        {"chunk larger than the image", [](ObjtImage& img, uint32_t, uint32_t) { img.chunk.size += 64; }, 0, 0,
         "OBJT: 344 bytes at offset 16"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new copy each time, so damage from one case does not carry over to the next.
        ObjtImage img = good;
        c.corrupt(img, c.a, c.b);
        EXPECT_FALSE(Load(img));
        // With start position 0, rfind can match only at the very beginning, so this is a prefix
        // test: 0 means the message starts with the expected text.
        EXPECT_EQ(view.Error().rfind(c.expect, 0), 0u) << view.Error();
        EXPECT_EQ(Object_Count(), 0);
        EXPECT_FALSE(Object_Exists(0));
    }
}

// Run-time changes can still build a cycle by hand; every walk over parents must end.
TEST_F(ObjectTest, WalksEndOnCyclicParents) {
    const int32_t a = Object_Add(), b = Object_Add(), t = Object_Add(), u = Object_Add();
    CObject* oa = Object_Find(a);
    CObject* ob = Object_Find(b);
    // A link has three parts: the index, the pointer and the entry in the parent's children map.
    // All three are set by hand for both directions, so upward and downward walks each meet the
    // ring.
    oa->parentIndex = b;
    oa->parent = ob;
    ob->parentIndex = a;
    ob->parent = oa;
    oa->children.Insert(b, ob);
    ob->children.Insert(a, oa);
    Object_Find(u)->parentIndex = t;
    Object_Find(u)->parent = Object_Find(t);
    Object_Find(t)->children.Insert(u, Object_Find(u));
    Object_AddEvent(oa, EVENT_STEP, 0, nullptr);
    Object_AddEvent(ob, EVENT_COLLISION, t, nullptr);
    // The target lies inside the ring, so spreading to its descendants goes from a to b and back
    // to a.
    Object_AddEvent(oa, EVENT_COLLISION, a, nullptr);

    EXPECT_TRUE(Object_IsAncestor(oa, b));
    // The index is nowhere in the chain, so the walk finds no match to stop on and has to notice
    // that it has come round.
    EXPECT_FALSE(Object_IsAncestor(oa, 12345));
    Object_InheritEvents(ob);
    EXPECT_TRUE(Object_HasEvent(ob, EVENT_STEP, 0));
    Object_SpreadCollisionEvents(oa);
    Object_SpreadCollisionEvents(ob);
    // The ring must not keep the ordinary work from being done: b's event against t still reaches
    // t's child u.
    EXPECT_TRUE(Object_HasEvent(ob, EVENT_COLLISION, u));
    Object_MarkCollisionTarget(oa);
    // The mark goes down through children, so b receives it as a child of a although b is also its
    // parent.
    EXPECT_TRUE(ob->flags & OBJECT_FLAG_COLLISION_TARGET);

    CInstance* instance = new CInstance(0, 0, 100001, a, false);
    Object_AddInstance(oa, instance);
    EXPECT_EQ(oa->directInstances.Count(), 1);
    // Adding goes up from a to b, and would come back to a. Each list may gain the instance once.
    EXPECT_EQ(ob->allInstances.Count(), 1);
    // The lists hold plain pointers, so they are emptied before the instance is deleted.
    Object_ClearAllInstanceLists();
    delete instance;
}

// ---- Instance lists and run-time changes ----------------------------------------------------------

TEST_F(ObjectTest, InstanceListsCoverTheObjectAndItsAncestors) {
    ASSERT_TRUE(Load({ObjectSpec{.name = "g"}, ObjectSpec{.name = "p", .parent = 0},
                      ObjectSpec{.name = "c", .parent = 1}, ObjectSpec{.name = "other"}}))
        << view.Error();
    CObject* g = Object_Find(0);
    CObject* p = Object_Find(1);
    CObject* c = Object_Find(2);
    // Creating an instance does not list it here. The explicit Object_AddInstance calls below fill
    // the lists, so the counts depend on them alone.
    CInstance* first = new CInstance(0, 0, 100001, 2, false);
    CInstance* second = new CInstance(0, 0, 100002, 1, false);
    Object_AddInstance(c, first);
    Object_AddInstance(p, second);
    Object_AddInstance(c, first);  // twice: removal takes one node at a time
    EXPECT_EQ(c->directInstances.Count(), 2);
    EXPECT_EQ(p->directInstances.Count(), 1);
    // Two entries for first, added through the child, and one for second, added directly to p. The
    // same three climb on to g.
    EXPECT_EQ(p->allInstances.Count(), 3);
    EXPECT_EQ(g->allInstances.Count(), 3);
    EXPECT_EQ(g->directInstances.Count(), 0);
    EXPECT_EQ(Object_Find(3)->allInstances.Count(), 0);
    EXPECT_EQ(g->allInstances.First()->item, first);  // oldest first

    Object_RemoveInstance(c, first);
    EXPECT_EQ(c->directInstances.Count(), 1)
        << "Object_RemoveInstance did nothing: world/instance.cpp still defines its placeholder";
    // Removal climbs the same chain as adding and takes one entry from each list, so g goes from 3
    // to 2.
    EXPECT_EQ(g->allInstances.Count(), 2);
    Object_RemoveInstance(c, first);
    Object_RemoveInstance(c, first);  // no longer listed: ignored
    EXPECT_FALSE(c->directInstances.Contains(first));
    EXPECT_FALSE(g->allInstances.Contains(first));
    EXPECT_TRUE(g->allInstances.Contains(second));

    Object_ClearAllInstanceLists();
    EXPECT_EQ(p->directInstances.Count(), 0);
    EXPECT_EQ(g->allInstances.Count(), 0);
    delete first;
    delete second;
}

// The two bodies differ in their parameters: a script also takes a result and arguments. Calling a
// script through the event's signature would pass too little, so the kind of code must be settled
// before a direct pointer is kept.
void EventBody(VXObjectBase*, VXObjectBase*) {}
void ScriptBody(VXObjectBase*, VXObjectBase*, RValue&, int, RValue**) {}

// An event keeps the plain compiled function of its code, which the dispatch calls directly, only
// for code that is a compiled event: a script body, a constant, bytecode, an entry without a
// function and no code at all keep the general path.
TEST_F(ObjectTest, AnEventCallsItsCodeDirectlyOnlyForACompiledEventFunction) {
    // The position in this table is the code index used in the cases: 0 is an object event, 1 a
    // script, 2 a global script, and 3 has an event's name but no function.
    CompiledScriptEntry table[] = {
        {"zsc_Object_obj_a_Step_0", reinterpret_cast<void*>(&EventBody), nullptr},
        {"zsc_Script_helper", reinterpret_cast<void*>(&ScriptBody), nullptr},
        {"zsc_GlobalScript_init", reinterpret_cast<void*>(&ScriptBody), nullptr},
        {"zsc_Object_obj_a_Draw_0", nullptr, nullptr},
    };
    Code_SetCompiledTable(table, 4);
    // Index 0 appears with three subkinds, and 2 rules out the direct call even though the entry
    // is an event. Index 9 lies past the four entries and must give null, not read beyond the
    // table.
    const struct {
        int32_t codeIndex;  // -1: no code
        int32_t subkind;
        bool direct;
    } cases[] = {{0, 0, true}, {0, 1, true}, {0, 2, false}, {1, 0, false}, {2, 0, false}, {3, 0, false},
                 {9, 0, false}, {-1, 0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.codeIndex << " " << c.subkind);
        CEvent event(c.codeIndex >= 0 ? new CCode(c.codeIndex, c.subkind) : nullptr, 0);
        EXPECT_EQ(event.direct, c.direct ? &EventBody : nullptr);
    }
    // Out of compiled mode the code is bytecode.
    g_CompiledCodeMode = false;
    CEvent bytecode(new CCode(0), 0);
    EXPECT_EQ(bytecode.direct, nullptr);
    g_CompiledCodeMode = true;
    // The table is a local array, so it is withdrawn before the test returns and the array goes
    // away.
    Code_SetCompiledTable(nullptr, 0);
}

// The dense marks the event passes read instead of each listed object: whether the table's object
// of an index has direct instances, through every change of the lists and of the table.
TEST_F(ObjectTest, DirectInstanceMarksFollowTheListsAndTheTable) {
    ASSERT_TRUE(Load({ObjectSpec{.name = "a"}, ObjectSpec{.name = "b", .parent = 0}})) << view.Error();
    CObject* a = Object_Find(0);
    CObject* b = Object_Find(1);
    // Per index: 'd' direct instances (and so instances), 'a' only a descendant's, '0' none.
    auto marks = [] {
        std::string m;
        for (int32_t index = 0; index < Object_Count(); ++index) {
            const bool direct = Object_MayHaveDirectInstances(index), any = Object_MayHaveInstances(index);
            m += direct ? (any ? 'd' : '?') : (any ? 'a' : '0');
        }
        return m;
    };
    EXPECT_EQ(marks(), "000");
    // Bound to `a`, which outlives the test's changes; the lists are filled by hand.
    CInstance* first = new CInstance(0, 0, 100001, 0, false);
    CInstance* second = new CInstance(0, 0, 100002, 0, false);
    Object_AddInstance(b, first);
    EXPECT_EQ(marks(), "ad0");  // a child's instance is its parent's instance, not a direct one
    Object_AddInstance(b, second);
    Object_RemoveInstance(b, first);
    // One of the two instances is left, so the mark must stay. It follows the list becoming empty,
    // not the act of removing.
    EXPECT_EQ(marks(), "ad0");
    Object_RemoveInstance(b, second);
    // Emptying the child's list also clears the parent's mark, since the parent had no other
    // instance.
    EXPECT_EQ(marks(), "000");
    Object_AddInstance(a, first);
    Object_AddInstance(b, second);
    Object_ClearAllInstanceLists();
    EXPECT_EQ(marks(), "000");
    Object_AddInstance(a, first);
    Object_Reset(a);
    EXPECT_EQ(marks(), "000");

    // An object outside the table under a table object's index leaves that index's mark alone.
    CObject loose(1);
    Object_AddInstance(&loose, first);
    EXPECT_EQ(marks(), "000");
    // This object is not in the table, so its lists are emptied by hand before the instance is
    // used again.
    loose.directInstances.Clear();
    loose.allInstances.Clear();

    // A deleted object's index has no instances; a new object starts without any.
    Object_AddInstance(b, second);
    Object_Delete(1);
    EXPECT_EQ(marks(), "a00");  // the parent keeps the deleted child's instance on its list
    Object_ClearAllInstanceLists();
    EXPECT_EQ(marks(), "000");
    // Deleting left the count at 3, so the new object gets index 3 and not the freed index 1, and
    // the string grows to four characters.
    const int32_t added = Object_Add();
    EXPECT_EQ(marks(), "0000");
    Object_AddInstance(Object_Find(added), first);
    EXPECT_EQ(marks(), "000d");
    // Outside the dense range the marks say to ask the object.
    EXPECT_TRUE(Object_MayHaveDirectInstances(-1));
    EXPECT_TRUE(Object_MayHaveInstances(1 << 20));
    Object_ClearAllInstanceLists();
    delete first;
    delete second;
}

TEST_F(ObjectTest, ReparentingRebuildsInheritedEvents) {
    ASSERT_TRUE(Load({ObjectSpec{.name = "old", .events = {{EVENT_STEP, 0, 1}, {EVENT_DRAW, 0, 2}}},
                      ObjectSpec{.name = "new", .events = {{EVENT_ALARM, 3, 3}}},
                      ObjectSpec{.name = "c", .parent = 0, .events = {{EVENT_DRAW, 0, 4}}}}))
        << view.Error();
    CObject* c = Object_Find(2);
    // The order matters: inherited entries go while the old parent is still linked, then the link
    // changes, then the new parent's events come in. Without the removal the old Step entry would
    // stay beside the new ones.
    Object_RemoveInheritedEvents(c);
    EXPECT_FALSE(Object_HasEvent(c, EVENT_STEP, 0));
    EXPECT_EQ(Owner(2, EVENT_DRAW, 0), 2);
    c->parentIndex = 1;
    c->parent = Object_Find(1);
    Object_InheritEvents(c);
    EXPECT_EQ(Owner(2, EVENT_ALARM, 3), 1);
    EXPECT_FALSE(Object_HasEvent(c, EVENT_STEP, 0));
    // Its own Draw and the inherited Alarm.
    EXPECT_EQ(c->events.Count(), 2);
}

TEST_F(ObjectTest, DeletingAnObjectLeavesNoPointersToIt) {
    ASSERT_TRUE(Load({ObjectSpec{.name = "g"}, ObjectSpec{.name = "p", .parent = 0, .events = {{EVENT_STEP, 0, 1}}},
                      ObjectSpec{.name = "c", .parent = 1}}))
        << view.Error();
    // Deletes the middle of a chain of three, so both directions are tested: the child's pointer
    // up and the grandparent's entry down.
    Object_Delete(1);
    EXPECT_FALSE(Object_Exists(1));
    EXPECT_EQ(Object_Count(), 4);  // the count stays
    EXPECT_EQ(Object_Find(2)->parent, nullptr);
    EXPECT_EQ(Object_Find(0)->children.Count(), 0);
    // The child's inherited entry still points at a live record.
    EXPECT_EQ(Owner(2, EVENT_STEP, 0), 1);
    CInstance* instance = new CInstance(0, 0, 100001, 2, false);
    Object_AddInstance(Object_Find(2), instance);
    // The child is not handed on to the grandparent. Its chain ends at itself, and its instances
    // no longer reach object 0.
    EXPECT_EQ(Object_Find(0)->allInstances.Count(), 0);
    Object_ClearAllInstanceLists();
    delete instance;
}

TEST_F(ObjectTest, CollisionTargetMarkStopsAtMarkedChildren) {
    ASSERT_TRUE(Load({ObjectSpec{.name = "t"}, ObjectSpec{.name = "u", .parent = 0},
                      ObjectSpec{.name = "w", .parent = 1}, ObjectSpec{.name = "v", .parent = 0}}))
        << view.Error();
    // The marking walk does not enter a child that already has this flag. So u is skipped, and w
    // below it is not reached even though w has no flag of its own, while the sibling v is marked.
    Object_Find(1)->flags |= OBJECT_FLAG_COLLISION_EVENTS;
    Object_MarkCollisionTarget(Object_Find(0));
    EXPECT_TRUE(Object_Find(0)->flags & OBJECT_FLAG_COLLISION_TARGET);
    EXPECT_TRUE(Object_Find(3)->flags & OBJECT_FLAG_COLLISION_TARGET);
    EXPECT_FALSE(Object_Find(1)->flags & OBJECT_FLAG_COLLISION_TARGET);
    EXPECT_FALSE(Object_Find(2)->flags & OBJECT_FLAG_COLLISION_TARGET);
}

// ---- The 64-bit event map -------------------------------------------------------------------------

TEST(EventMap, KeysHashesAndGrowth) {
    // The type fills the upper 32 bits and the subtype the lower 32, so type 4 with subtype 7 is
    // 0x0000000400000007.
    EXPECT_EQ(Event_MakeKey(4, 7), (int64_t{4} << 32) | 7);
    EXPECT_EQ(Event_KeyType(Event_MakeKey(8, 64)), 8);
    EXPECT_EQ(Event_KeySubtype(Event_MakeKey(8, 64)), 64);
    EXPECT_EQ(CInt64HashMap_Hash(0), 1);

    // A key whose computed hash is 0 must still be stored: find one by inverting the multiplier.
    uint64_t inverse = 0x9E3779B97F4A7C55ull;  // Newton steps for the inverse modulo 2^64
    // Each step doubles the number of correct low bits. An odd number is its own inverse modulo 8,
    // so the start is right in 3 bits, and the steps give 6, 12, 24, 48 and then more than 64. Six
    // rounds are therefore enough.
    for (int i = 0; i < 6; ++i) inverse *= 2 - 0x9E3779B97F4A7C55ull * inverse;
    // Multiplying this key by the constant cancels the inverse and leaves 0xFFFFFFFF in the upper
    // half. Adding one to that half, as the hash of 0 being 1 suggests, wraps to 0 in 32 bits.
    const int64_t zeroHashKey = static_cast<int64_t>((uint64_t{0xFFFFFFFFu} << 32) * inverse);
    // Checks the arithmetic above, so that a mistake in the inverse is not taken for a pass of the
    // hash.
    ASSERT_EQ(static_cast<uint32_t>((static_cast<uint64_t>(zeroHashKey) * 0x9E3779B97F4A7C55ull) >> 32), 0xFFFFFFFFu);
    EXPECT_NE(CInt64HashMap_Hash(zeroHashKey), 0);

    // Starts at 8 and takes 601 entries, so the map has to grow several times with the odd key
    // already in it.
    CInt64HashMap<int32_t> map(8);
    map.Insert(zeroHashKey, -5);
    // Subtypes stay below 100, so type * 100 + subtype is different for every key and a mixed-up
    // entry gives a wrong value.
    for (int32_t type = 0; type < 15; ++type)
        for (int32_t subtype = 0; subtype < 40; ++subtype) map.Insert(Event_MakeKey(type, subtype), type * 100 + subtype);
    EXPECT_EQ(map.Count(), 15 * 40 + 1);
    // The same key again: the value changes and the count does not.
    map.Insert(Event_MakeKey(3, 0), 999);  // replaces
    EXPECT_EQ(map.Count(), 15 * 40 + 1);
    ASSERT_NE(map.Find(zeroHashKey), nullptr);
    EXPECT_EQ(*map.Find(zeroHashKey), -5);
    for (int32_t type = 0; type < 15; ++type)
        for (int32_t subtype = 0; subtype < 40; ++subtype) {
            const int32_t* v = map.Find(Event_MakeKey(type, subtype));
            ASSERT_NE(v, nullptr);
            EXPECT_EQ(*v, type == 3 && subtype == 0 ? 999 : type * 100 + subtype);
        }
    // Takes out every second key of one type. The 20 that stay must still be found, so a removal
    // may not break the search for keys stored near it.
    for (int32_t subtype = 0; subtype < 40; subtype += 2) EXPECT_TRUE(map.Remove(Event_MakeKey(7, subtype)));
    for (int32_t subtype = 0; subtype < 40; ++subtype)
        EXPECT_EQ(map.Contains(Event_MakeKey(7, subtype)), subtype % 2 == 1) << subtype;
    EXPECT_FALSE(map.Contains(Event_MakeKey(15, 0)));
}

// ---- Object lists and collision pairs ---------------------------------------------------------------

TEST_F(ObjectTest, ObjectListsHoldOwnAndInheritedEventsInTheirRanges) {
    ASSERT_TRUE(Load({ObjectSpec{.name = "p",
                                 .events = {{EVENT_STEP, 0, 1}, {EVENT_ALARM, 12, 2}, {EVENT_KEYBOARD, 160, 3},
                                            {EVENT_DRAW, 77, 4}, {EVENT_DRAW, 78, 5}, {EVENT_CLEANUP, 0, 6},
                                            {EVENT_OTHER, 129, 7}}},
                      ObjectSpec{.name = "other", .events = {{EVENT_STEP, 0, 8}, {EVENT_COLLISION, 0, 9}}},
                      ObjectSpec{.name = "c", .parent = 0}}))
        << view.Error();
    CreateObjectLists();
    // Copies the list's pointer and count into a vector for comparing. A list without entries
    // becomes an empty vector.
    auto listed = [](int32_t type, int32_t subtype) {
        const ObjectList list = ObjectLists_Get(type, subtype);
        return std::vector<int32_t>(list.items, list.items + list.count);
    };
    // In rising index order. Object 2 has no events of its own and is listed through inheritance,
    // beside its parent.
    EXPECT_EQ(listed(EVENT_STEP, 0), (std::vector<int32_t>{0, 1, 2}));
    EXPECT_EQ(listed(EVENT_ALARM, 12), (std::vector<int32_t>{0, 2}));
    EXPECT_EQ(listed(EVENT_KEYBOARD, 160), (std::vector<int32_t>{0, 2}));
    EXPECT_EQ(listed(EVENT_DRAW, 77), (std::vector<int32_t>{0, 2}));
    // The parent does have this event, but the Draw range ends at 77. The next checks are alike:
    // events the objects own, in types or subtypes that get no list, then a subtype and a type out
    // of range, all of which give an empty list.
    EXPECT_TRUE(listed(EVENT_DRAW, 78).empty());
    EXPECT_TRUE(listed(EVENT_OTHER, 129).empty());
    EXPECT_TRUE(listed(EVENT_CLEANUP, 0).empty());
    EXPECT_TRUE(listed(EVENT_COLLISION, 0).empty());
    EXPECT_TRUE(listed(EVENT_STEP, 300).empty());
    EXPECT_TRUE(listed(-1, 0).empty());

    // A Step pass over the lists visits an instance of the child once, through its own object.
    CInstance* child = new CInstance(0, 0, 100001, 2, false);
    CInstance* parent = new CInstance(0, 0, 100002, 0, false);
    Object_AddInstance(Object_Find(2), child);
    Object_AddInstance(Object_Find(0), parent);
    int childVisits = 0, parentVisits = 0;
    const ObjectList step = ObjectLists_Get(EVENT_STEP, 0);
    // Goes over direct instances. With allInstances the child would be counted twice, once through
    // its own object and once through the parent, which is also on the list.
    for (int32_t i = 0; i < step.count; ++i)
        for (auto* node = Object_Find(step.items[i])->directInstances.First(); node; node = node->next) {
            childVisits += node->item == child;
            parentVisits += node->item == parent;
        }
    EXPECT_EQ(childVisits, 1);
    EXPECT_EQ(parentVisits, 1);
    Object_ClearAllInstanceLists();
    delete child;
    delete parent;

    // A rebuild restarts the counts.
    CreateObjectLists();
    // Three again, not six: the second build replaces the entries of the one before.
    EXPECT_EQ(listed(EVENT_STEP, 0).size(), 3u);
}

TEST_F(ObjectTest, CollisionFlagsAndPairs) {
    const std::vector<std::optional<ObjectSpec>> objects = {
        ObjectSpec{.name = "a", .events = {{EVENT_COLLISION, 1, 1}, {EVENT_COLLISION, 9, 2}}},
        ObjectSpec{.name = "b"}, ObjectSpec{.name = "idle"}};
    const struct {
        const char* what;
        uint64_t features;
        bool managed;
        bool physics;
        // The expected result: any one of the three conditions turns the pairs on for the whole
        // game, and without them none are made.
        bool pairs;
    } cases[] = {
        {"plain", 0, false, false, false},
        {"feature bit 57", uint64_t{1} << 57, false, false, true},
        {"managed object", 0, true, false, true},
        {"physics object", 0, false, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Pairs stay until the lists are freed, so without this a pair from the case before would
        // still be found.
        ObjectLists_Free();
        auto specs = objects;
        // The change goes to the object that takes no part in any collision, which shows that the
        // condition concerns the game and not the colliding objects.
        specs[2]->managed = c.managed;
        specs[2]->usesPhysics = c.physics;
        ASSERT_TRUE(Load(specs)) << view.Error();
        ObjectLists_SetHeaderFeatures(c.features);
        // Drops the lines printed while loading, so the last line must come from building the
        // lists.
        console.lines.clear();
        CreateObjectLists();
        EXPECT_TRUE(Object_Find(0)->flags & OBJECT_FLAG_COLLISION_EVENTS);
        EXPECT_TRUE(Object_Find(1)->flags & OBJECT_FLAG_COLLISION_EVENTS);
        EXPECT_FALSE(Object_Find(2)->flags & OBJECT_FLAG_COLLISION_EVENTS);
        // One pair answers in both orders, although it is counted once below.
        EXPECT_EQ(ObjectLists_HasColPair(1, 0), c.pairs);
        EXPECT_EQ(ObjectLists_HasColPair(0, 1), c.pairs);
        EXPECT_EQ(ObjectLists_ColPairCount(), c.pairs ? 1 : 0);  // the missing target 9 makes no pair
        EXPECT_EQ(ObjectLists_CollisionObjectCount(), c.pairs ? 1 : 0);
        ASSERT_FALSE(console.lines.empty());
        const std::string& log = console.lines.back();
        // The time taken differs from run to run, so the start and the end of the line are checked
        // separately.
        EXPECT_EQ(log.rfind("CreateColPairs took ", 0), 0u) << log;
        // The 4 is the three loaded objects plus the internal one. The count and the final size
        // follow whether a pair was made.
        const std::string tail = std::string("for 4 object types obj_col_numb=0 physobjcount=") + (c.pairs ? "1" : "0") +
                                 " resizes 0 final size " + (c.pairs ? "1" : "0") + "\n";
        EXPECT_NE(log.find(tail), std::string::npos) << log;
    }
    // Clearing the event and rebuilding keeps the pair until shutdown.
    Object_Find(0)->events.Remove(Event_MakeKey(EVENT_COLLISION, 1));
    CreateObjectLists();
    EXPECT_TRUE(ObjectLists_HasColPair(0, 1));
    ObjectLists_Free();
    EXPECT_FALSE(ObjectLists_HasColPair(0, 1));
}

TEST_F(ObjectTest, PrepareAndSpreadLogTheirLines) {
    ASSERT_TRUE(Load({ObjectSpec{.name = "a"}, ObjectSpec{.name = "b"}})) << view.Error();
    ASSERT_FALSE(console.lines.empty());
    // Loading prints this line itself, even with no collision events. The time in it varies, so
    // just the start is compared.
    EXPECT_EQ(console.lines.back().rfind("Collision Event time(microsecs)=", 0), 0u);
    EXPECT_TRUE(Object_Prepare());
    // Two loaded objects and the internal one.
    EXPECT_EQ(console.lines.back(), "Preparing 3 objects:\n");
}

}  // namespace
