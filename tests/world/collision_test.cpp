// Instance collision tests, the collision tree and the collision pass, over a live room with
// sprites placed in the sprite table.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "assets/sprite.h"
#include "data/temp_folders.h"
#include "runtime/compiled.h"
#include "runtime/zsc.h"
#include "data/ds_list.h"
#include "data/ds_pool.h"
#include "runtime/array.h"
#include "runtime/error.h"
#include "render/texture_page.h"
#include "support/builtin_cases.h"
#include "support/call_builtin.h"
#include "support/live_room.h"
#include "support/script_errors.h"
#include "support/skeleton_rig.h"
#include "support/square_sprite.h"
#include "tools/gamedata/sprite_writer.h"
#include "world/collision.h"
#include "world/builtins_collision.h"
#include "world/collision_queries.h"
#include "world/collision_tree.h"
#include "world/commands.h"
#include "world/event_dispatch.h"
#include "world/object_lists.h"
#include "world/rtree.h"
#include "world/step.h"

namespace {
std::vector<std::string> g_events;
std::function<void(CInstance*, CInstance*)> g_onCollision;
void Record(VXObjectBase* self, VXObjectBase* other) {
    auto* s = static_cast<CInstance*>(self);
    auto* o = static_cast<CInstance*>(other);
    g_events.push_back(std::to_string(s->id) + ">" + std::to_string(o->id));
    if (g_onCollision) g_onCollision(s, o);
}
}  // namespace

ZSC_EVENT(cl_obj, Collision, 0) { Record(self_ptr, other_ptr); }

namespace {

const char* const kCodeNames[] = {"zsc_Object_cl_obj_Collision_0"};

using testsupport::AddSquareSprite;

class Collision : public ::testing::Test {
protected:
    void SetUp() override {
        savedCompiled = g_CompiledCodeMode;
        g_CompiledCodeMode = true;
        g_events.clear();
        g_onCollision = nullptr;
        Sprite_Init();
        CollisionTree_Reset();
        g_CollisionCompatMode = false;
    }
    void TearDown() override {
        g_onCollision = nullptr;
        g_CollisionCompatMode = false;
        CollisionTree_Reset();
        Sprite_Free();
        GR_Texture_FreeAll();  // a skeleton sprite's pages
        g_CompiledCodeMode = savedCompiled;
    }
    int32_t MakeObject(int32_t sprite) {
        int32_t index = Object_Add();
        Object_Find(index)->spriteIndex = sprite;
        return index;
    }
    CInstance* Place(int32_t object, float x, float y) {
        CInstance* i = live.room->CreateInstance(x, y, object);
        Compute_BoundingBox(i, false);
        return i;
    }

    testsupport::VariableTablesScope tables;
    testsupport::LiveRoom live{kCodeNames};
    bool savedCompiled = true;
};

TEST_F(Collision, RectangleMasksNeedAPixelCentre) {
    const int32_t rect = MakeObject(AddSquareSprite(16, false));
    struct Case {
        float bx;
        bool compat, expect;
    };
    const Case cases[] = {
        {16, false, false},    // sharing only an edge
        {15.7f, false, false}, // 0.3 px overlap covering no pixel centre
        {15.4f, false, true},  // 0.6 px: covers the centre 15.5
        {15, true, true},      // compatibility: right edge 15 is inclusive, b starts on it
        {16, true, false},
    };
    for (const Case& c : cases) {
        g_CollisionCompatMode = c.compat;
        CInstance* a = Place(rect, 0, 0);
        CInstance* b = Place(rect, c.bx, 0);
        EXPECT_EQ(Collision_Instance(a, b, true), c.expect) << c.bx << " compat " << c.compat;
    }
}

TEST_F(Collision, PointEdgesAndMissingMasks) {
    const int32_t rect = MakeObject(AddSquareSprite(16, false));
    CInstance* a = Place(rect, 10, 10);
    EXPECT_TRUE(CInstance_CollisionPoint(a, 10, 12, true));   // left edge inside
    EXPECT_FALSE(CInstance_CollisionPoint(a, 26, 12, true));  // right edge outside
    EXPECT_TRUE(CInstance_CollisionPoint(a, 25.9f, 25.9f, true));  // through the installed point test
    EXPECT_TRUE(CInstance_CollisionRectangle(a, 0, 0, 12, 12, false));
    EXPECT_TRUE(CInstance_CollisionLine(a, 0, 0, 40, 40, true));
    EXPECT_FALSE(CInstance_CollisionLine(a, 0, 30, 40, 30, true));
    EXPECT_TRUE(CInstance_CollisionEllipse(a, 20, 20, 40, 40, true));
    EXPECT_FALSE(CInstance_CollisionEllipse(a, 25, 25, 45, 45, true));  // only the box corners' region

    const int32_t bare = MakeObject(-1);
    CInstance* p = Place(bare, 12, 12);
    EXPECT_EQ(p->bboxLeft, 12);
    EXPECT_EQ(p->bboxRight, 12);
    EXPECT_FALSE(Collision_Instance(a, p, true));
    EXPECT_FALSE(CInstance_CollisionPoint(p, 12, 12, true));
}

// A mirrored or flipped instance's box still runs from its least to its greatest edge: a 16 x 16
// square with its origin at (4, 4), at (100, 50), covers 96..112 by 46..62 unflipped; a negative
// x scale of 2 takes it to 76..108, a y scale of -1 to 38..54. Compatibility mode rounds and
// takes one off the far edges.
TEST_F(Collision, FlippedInstancesHaveOrderedBoxes) {
    const int32_t obj = MakeObject(AddSquareSprite(16, false, 1, 4));
    const struct {
        float xscale, yscale;
        bool compat;
        float box[4];  // left, top, right, bottom
    } kCases[] = {
        {1, 1, false, {96, 46, 112, 62}},
        {-2, 1, false, {76, 46, 108, 62}},
        {1, -1, false, {96, 38, 112, 54}},
        {-1, -1, true, {88, 38, 103, 53}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.xscale << " " << c.yscale << " " << c.compat);
        g_CollisionCompatMode = c.compat;
        CInstance* i = Place(obj, 100, 50);
        i->SetImageXScale(c.xscale);
        i->SetImageYScale(c.yscale);
        Compute_BoundingBox(i, false);
        EXPECT_EQ(std::vector<float>({i->bboxLeft, i->bboxTop, i->bboxRight, i->bboxBottom}),
                  std::vector<float>(std::begin(c.box), std::end(c.box)));
    }
    g_CollisionCompatMode = false;
}

TEST_F(Collision, RotatedPreciseMasksMeetTheQuadsFirst) {
    const int32_t obj = MakeObject(AddSquareSprite(16, true, 1, 8));
    CInstance* a = Place(obj, 0, 0);
    a->SetImageAngle(45);
    Compute_BoundingBox(a, false);
    EXPECT_NEAR(a->bboxRight - a->bboxLeft, 16 * std::sqrt(2.0f), 0.01f);
    // In the corner of the diamond's box but outside the diamond.
    CInstance* far = Place(obj, 19, 19);
    Quad qa, qb;
    CInstance_GetRotatedQuad(a, &qa);
    CInstance_GetRotatedQuad(far, &qb);
    EXPECT_FALSE(Quad_OverlapsQuad(qa, qb));
    EXPECT_FALSE(Collision_Instance(a, far, true));
    CInstance* near = Place(obj, 14, 0);
    EXPECT_TRUE(Collision_Instance(a, near, true));
    EXPECT_TRUE(CInstance_CollisionPoint(a, 0, 10, true));
    EXPECT_FALSE(CInstance_CollisionPoint(a, 9, 9, true));
}

// The search's test of a branch against the query held in a register answers as the scalar
// overlap test: apart on either axis, either side, touching, inside, and with NaN edges.
TEST(RTreeTest, QueryOverlapAnswersAsTheScalarTest) {
    const float nan = std::nanf("");
    const RTreeRect query{{0, 0}, {10, 10}};
    const RTreeRect cases[] = {
        {{11, 0}, {20, 10}},   {{-20, 0}, {-1, 10}}, {{0, 11}, {10, 20}},  {{0, -20}, {10, -1}},
        {{10, 10}, {20, 20}},  {{-5, -5}, {0, 0}},   {{2, 3}, {4, 5}},     {{-5, -5}, {15, 15}},
        {{10, -5}, {12, 0}},   {{nan, 0}, {5, 5}},   {{0, 0}, {nan, nan}}, {{11, nan}, {12, 5}},
        {{-1, 5}, {-0.5f, 6}}, {{5, 10.5f}, {6, 11}},
    };
    const __m128 q = RTreeRect_Load(query);
    for (const RTreeRect& r : cases) {
        SCOPED_TRACE(testing::Message() << r.min[0] << " " << r.min[1] << " " << r.max[0] << " " << r.max[1]);
        EXPECT_EQ(RTreeRect_OverlapQuery(q, r), RTreeRect_Overlap(query, r));
        // With the roles swapped, against a NaN query as well.
        EXPECT_EQ(RTreeRect_OverlapQuery(RTreeRect_Load(r), query), RTreeRect_Overlap(r, query));
    }
    int overlapping = 0;
    for (const RTreeRect& r : cases) overlapping += RTreeRect_OverlapQuery(q, r);
    EXPECT_EQ(overlapping, 7);  // touching counts; a comparison with a NaN edge is false
}

TEST(RTreeTest, SplitsKeepBetweenTwoAndSixBranches) {
    RTree<int, 6, 2> tree(4);
    for (int k = 0; k < 6; ++k) tree.InsertRect({{k * 1.0f, 0}, {k + 0.5f, 1}}, k);
    EXPECT_EQ(tree.Root()->level, 0);
    EXPECT_EQ(tree.Root()->count, 6);
    // A seventh far away splits the leaf; the far pair's seeds go to different groups.
    tree.InsertRect({{1000, 1000}, {1001, 1001}}, 6);
    ASSERT_EQ(tree.Root()->level, 1);
    ASSERT_EQ(tree.Root()->count, 2);
    int32_t a = tree.Root()->branch[0].child->count, b = tree.Root()->branch[1].child->count;
    EXPECT_EQ(a + b, 7);
    EXPECT_GE(std::min(a, b), 2);
    // The seeds, the pair wasting the most area together (entry 0 and the far one), part ways.
    auto groupOf = [&](int data) {
        for (int g = 0; g < 2; ++g) {
            const auto* leaf = tree.Root()->branch[g].child;
            for (int k = 0; k < leaf->count; ++k)
                if (leaf->branch[k].data == data) return g;
        }
        return -1;
    };
    EXPECT_NE(groupOf(0), groupOf(6));
    std::vector<int> found;
    tree.Search({{1001, 1001}, {2000, 2000}}, [&](int d) {  // touching counts
        found.push_back(d);
        return true;
    });
    EXPECT_EQ(found, std::vector<int>{6});
    // Removing with a rectangle that no longer covers the entry is not found there ...
    EXPECT_TRUE(tree.RemoveRect({{-50, -50}, {-40, -40}}, 3));
    // ... but the whole-tree cover finds it; removals collapse the root again.
    EXPECT_FALSE(tree.RemoveRect(tree.NodeCover(tree.Root()), 3));
    for (int k : {0, 1, 2, 4, 5}) EXPECT_FALSE(tree.RemoveRect({{k * 1.0f, 0}, {k + 0.5f, 1}}, k));
    EXPECT_EQ(tree.Root()->level, 0);
    EXPECT_EQ(tree.Root()->count, 1);
    int32_t count = tree.Search({{-1e9f, -1e9f}, {1e9f, 1e9f}}, [](int) { return true; });
    EXPECT_EQ(count, 1);

    // Cleared after growing over several blocks of nodes, it holds nothing and fills again.
    for (int k = 0; k < 200; ++k) tree.InsertRect({{k * 2.0f, 0}, {k * 2.0f + 1, 1}}, k);
    ASSERT_GE(tree.Root()->level, 2);
    tree.Clear();
    EXPECT_EQ(tree.Root()->level, 0);
    EXPECT_EQ(tree.Root()->count, 0);
    EXPECT_EQ(tree.Search({{-1e9f, -1e9f}, {1e9f, 1e9f}}, [](int) { return true; }), 0);
    for (int k = 0; k < 200; ++k) tree.InsertRect({{k * 2.0f, 5}, {k * 2.0f + 1, 6}}, k + 1000);
    std::vector<int> again;
    EXPECT_EQ(tree.Search({{-1e9f, -1e9f}, {1e9f, 1e9f}}, [&](int d) {
        again.push_back(d);
        return true;
    }), 200);
    std::sort(again.begin(), again.end());
    EXPECT_EQ(again.front(), 1000);
    EXPECT_EQ(again.back(), 1199);
}

TEST_F(Collision, TreeKeepsMovedInstancesAndNamedObjects) {
    const int32_t rect = MakeObject(AddSquareSprite(16, false));
    CInstance* a = Place(rect, 0, 0);
    CInstance* b = Place(rect, 100, 0);
    EXPECT_FALSE(a->instanceFlags & IFLAG_IN_COLLISION_TREE);
    CObject* object = nullptr;
    EXPECT_EQ(CollisionTree_PrepareSelector(rect, &object), 1);
    EXPECT_EQ(object, Object_Find(rect));
    EXPECT_TRUE(a->instanceFlags & IFLAG_IN_COLLISION_TREE);
    EXPECT_EQ(CollisionTree_PrepareSelector(100001, &object), 2);  // instance ids are tested directly
    EXPECT_EQ(CollisionTree_PrepareSelector(999, &object), -1);

    // A move goes through the moved list; the flush re-inserts the new box.
    b->SetPosition(8, 0);
    CollisionTree_FlushMoved();
    std::vector<CInstance*> hits;
    CollisionTree_Search(10, 5, 12, 6, [](CInstance* i, void* out) {
        static_cast<std::vector<CInstance*>*>(out)->push_back(i);
        return true;
    }, &hits);
    EXPECT_EQ(hits.size(), 2u);
    // A box changed behind the tree's back is still removed.
    a->bboxLeft = a->bboxRight = 5000;
    CollisionTree_RemoveInstance(a);
    EXPECT_FALSE(a->instanceFlags & IFLAG_IN_COLLISION_TREE);
    hits.clear();
    CollisionTree_Search(-1e6f, -1e6f, 1e6f, 1e6f, [](CInstance* i, void* out) {
        static_cast<std::vector<CInstance*>*>(out)->push_back(i);
        return true;
    }, &hits);
    EXPECT_EQ(hits, std::vector<CInstance*>{b});
}

TEST_F(Collision, TheTreeIsSearchedAlongALineAndTheQueryFindsTheSameEitherWayRound) {
    // A 10 x 10 grid of 16-pixel squares, 20 pixels apart: enough entries for inner nodes.
    const int32_t rect = MakeObject(AddSquareSprite(16, false));
    std::vector<CInstance*> grid;
    for (int32_t row = 0; row < 10; ++row)
        for (int32_t column = 0; column < 10; ++column) grid.push_back(Place(rect, 20.0f * column, 20.0f * row));
    ASSERT_EQ(CollisionTree_PrepareSelector(-3, nullptr), 1);
    ASSERT_GT(CollisionTree_RootLevel(), 0);
    struct Line {
        float x1, y1, x2, y2;
    };
    for (const Line& l : {Line{0, 0, 199, 199}, Line{190, 5, 3, 150}, Line{45, 0, 45, 199}, Line{0, 70, 199, 70}}) {
        // The entries visited are those the segment may meet, never the rest of its box.
        std::vector<CInstance*> visited;
        CollisionTree_SearchSegment(l.x1, l.y1, l.x2, l.y2, [](CInstance* i, void* out) {
            static_cast<std::vector<CInstance*>*>(out)->push_back(i);
            return true;
        }, &visited);
        std::vector<CInstance*> expected;
        for (CInstance* i : grid)
            if (CollisionTree_SegmentMayMeet(i->bboxLeft, i->bboxTop, i->bboxRight, i->bboxBottom, l.x1, l.y1, l.x2, l.y2))
                expected.push_back(i);
        std::sort(visited.begin(), visited.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(visited, expected) << l.x1 << "," << l.y1 << " " << l.x2 << "," << l.y2;
        EXPECT_LT(visited.size(), grid.size() / 2);
        // collision_line's list through the tree: the same instances whichever end comes first,
        // each one that the line test passes.
        InstanceHits forward, backward;
        Command_CollisionLine(nullptr, l.x1, l.y1, l.x2, l.y2, -3, false, false, &forward);
        Command_CollisionLine(nullptr, l.x2, l.y2, l.x1, l.y1, -3, false, false, &backward);
        std::sort(forward.begin(), forward.end());
        std::sort(backward.begin(), backward.end());
        EXPECT_EQ(forward, backward);
        std::vector<CInstance*> direct;
        for (CInstance* i : grid)
            if (CInstance_CollisionLine(i, l.x1, l.y1, l.x2, l.y2, false)) direct.push_back(i);
        std::sort(direct.begin(), direct.end());
        EXPECT_EQ(forward, direct);
        EXPECT_FALSE(direct.empty());
    }
}

TEST_F(Collision, AllInstancesIndexedOnceUntilReset) {
    const int32_t rect = MakeObject(AddSquareSprite(16, false));
    const int32_t bare = MakeObject(-1);
    CInstance* a = Place(rect, 0, 0);
    CInstance* p = Place(bare, 0, 0);
    EXPECT_EQ(CollisionTree_PrepareSelector(-3, nullptr), 1);
    EXPECT_TRUE(g_CollisionTreeHoldsAll);
    EXPECT_TRUE(a->instanceFlags & IFLAG_IN_COLLISION_TREE);
    EXPECT_FALSE(p->instanceFlags & IFLAG_IN_COLLISION_TREE);  // no sprite, no mask
    CInstance* late = Place(rect, 50, 0);
    late->SetPosition(51, 0);
    CollisionTree_FlushMoved();
    EXPECT_TRUE(late->instanceFlags & IFLAG_IN_COLLISION_TREE);  // members while the switch is set
    Room_RebuildCollisionTree();
    EXPECT_FALSE(g_CollisionTreeHoldsAll);
    EXPECT_FALSE(a->instanceFlags & IFLAG_IN_COLLISION_TREE);
}

class CollisionPass : public Collision {
protected:
    int32_t MakeColliding(int32_t sprite) {
        int32_t index = MakeObject(sprite);
        // A Collision event with the object itself.
        Object_AddEvent(Object_Find(index), EVENT_COLLISION, index, new CCode(0));
        CreateObjectLists();
        return index;
    }
    // Instances as the room start makes them: boxes and tree entries current, candidates queued.
    CInstance* Enter(int32_t object, float x, float y) {
        CInstance* i = live.room->CreateInstance(x, y, object);
        CollisionTree_AddInstance(i);
        return i;
    }
};

TEST_F(CollisionPass, MutualCollidersGetOneEventEachEarlierCandidateFirst) {
    const int32_t obj = MakeColliding(AddSquareSprite(16, false));
    CInstance* a = Enter(obj, 0, 0);
    CInstance* b = Enter(obj, 8, 0);
    HandleCollision();
    std::string ida = std::to_string(a->id), idb = std::to_string(b->id);
    // b joined the candidate list last, so it is at the head.
    EXPECT_EQ(g_events, (std::vector<std::string>{idb + ">" + ida, ida + ">" + idb}));
    // Still overlapping: a was found in a colliding pair, so it queries next and comes first.
    g_events.clear();
    HandleCollision();
    EXPECT_EQ(g_events, (std::vector<std::string>{ida + ">" + idb, idb + ">" + ida}));
    // Apart: no events, and without movement nobody queries again.
    b->SetPosition(100, 0);
    g_events.clear();
    HandleCollision();
    EXPECT_TRUE(g_events.empty());
    EXPECT_TRUE(Collision_Candidates().empty());
}

// An instance of the room bound to an object with Collision events (as a restored state binds
// it) takes part in the next pass where it stands, without moving: it enters the tree and the
// candidate list.
TEST_F(CollisionPass, AnInstanceBoundToACollidingObjectTakesPartWhereItStands) {
    const int32_t sprite = AddSquareSprite(16, false);
    const int32_t obj = MakeColliding(sprite);
    const int32_t plain = MakeObject(sprite);  // the same sprite: the binding alone must say so
    CreateObjectLists();
    CInstance* a = Enter(obj, 0, 0);
    CInstance* b = Enter(plain, 8, 0);
    HandleCollision();
    EXPECT_TRUE(g_events.empty());
    EXPECT_FALSE(b->instanceFlags & IFLAG_IN_COLLISION_TREE);
    b->SetObjectIndex(obj, true);
    HandleCollision();
    const std::string ida = std::to_string(a->id), idb = std::to_string(b->id);
    EXPECT_EQ(g_events, (std::vector<std::string>{idb + ">" + ida, ida + ">" + idb}));
}

TEST_F(CollisionPass, NewInstancesEnterTheTreeAndTheCandidateList) {
    const int32_t obj = MakeColliding(AddSquareSprite(16, false));
    CInstance* a = live.room->CreateInstance(0, 0, obj);
    CInstance* b = live.room->CreateInstance(8, 0, obj);
    EXPECT_TRUE(a->instanceFlags & IFLAG_IN_COLLISION_TREE);
    HandleCollision();
    EXPECT_EQ(g_events, (std::vector<std::string>{std::to_string(b->id) + ">" + std::to_string(a->id),
                                                  std::to_string(a->id) + ">" + std::to_string(b->id)}));
}

// A copy of an instance that shows a plain sprite in place of its object's skeleton sprite is an
// instance of that plain sprite: `x = x` on it is no move, so it does not go back to the head of
// the candidates ahead of the instance that did move, and the pass still takes the mover first.
TEST_F(CollisionPass, ACopyShowingAPlainSpriteInPlaceOfItsObjectsSkeletonStandsStillOnXEqualsX) {
    TempFolders folders;
    const int32_t rig = testrig::AddSprite(folders);
    ASSERT_GE(rig, 0);
    const int32_t square = AddSquareSprite(16, false);
    const int32_t obj = MakeColliding(rig);
    CInstance* source = Enter(obj, 0, 0);
    source->SetSpriteIndex(square);
    CInstance* copy = Command_InstanceCopy(source, false);
    ASSERT_NE(copy, nullptr);
    source->SetPosition(100, 0);  // out of the way
    CInstance* mover = Enter(obj, 8, 0);
    mover->SetSpriteIndex(square);
    copy->SetPosition(copy->x, copy->y);
    HandleCollision();
    const std::string idc = std::to_string(copy->id), idm = std::to_string(mover->id);
    EXPECT_EQ(g_events, (std::vector<std::string>{idm + ">" + idc, idc + ">" + idm}));
}

// A copy is a new instance of its object, marked moved as one: the next pass files it in the tree
// again after what entered after it, so an instance meeting both meets the later one first.
TEST_F(CollisionPass, ACopyIsFiledAgainByTheNextPassAsANewInstanceIs) {
    const int32_t obj = MakeColliding(AddSquareSprite(16, false));
    CInstance* a = Enter(obj, 0, 0);
    CInstance* copy = Command_InstanceCopy(a, false);
    ASSERT_NE(copy, nullptr);
    CInstance* d = Enter(obj, 4, 0);
    a->SetPosition(1, 0);
    HandleCollision();
    const std::string ida = std::to_string(a->id), idc = std::to_string(copy->id), idd = std::to_string(d->id);
    EXPECT_EQ(g_events, (std::vector<std::string>{ida + ">" + idd, idd + ">" + ida, ida + ">" + idc, idc + ">" + ida,
                                                  idd + ">" + idc, idc + ">" + idd}));
}

// Only the instance standing still has an event for the other: the one that moved into it still
// makes the pair, and the event runs for the one that has it.
TEST_F(CollisionPass, AMoverMeetsAnInstanceWhoseObjectHasTheEvent) {
    const int32_t sprite = AddSquareSprite(16, false);
    const int32_t prey = MakeObject(sprite);
    const int32_t hunter = MakeObject(sprite);
    Object_AddEvent(Object_Find(hunter), EVENT_COLLISION, prey, new CCode(0));
    CreateObjectLists();
    CInstance* h = Enter(hunter, 0, 0);
    CInstance* p = Enter(prey, 100, 0);
    HandleCollision();
    EXPECT_TRUE(g_events.empty());
    p->SetPosition(8, 0);
    HandleCollision();
    EXPECT_EQ(g_events, (std::vector<std::string>{std::to_string(h->id) + ">" + std::to_string(p->id)}));
}

TEST_F(CollisionPass, DestroyedAndDeactivatedInstancesTakeNoPart) {
    const int32_t obj = MakeColliding(AddSquareSprite(16, false));
    CInstance* a = Enter(obj, 0, 0);
    CInstance* b = Enter(obj, 8, 0);
    CInstance* c = Enter(obj, 4, 0);
    g_onCollision = [&](CInstance* self, CInstance*) {
        if (self == c) self->instanceFlags |= IFLAG_DEAD;
    };
    HandleCollision();
    int eventsOfC = 0;
    for (const auto& e : g_events) eventsOfC += e.rfind(std::to_string(c->id) + ">", 0) == 0;
    EXPECT_EQ(eventsOfC, 1);
    g_events.clear();
    g_onCollision = nullptr;
    b->SetDeactivated(true);
    a->SetPosition(1, 0);
    HandleCollision();
    EXPECT_TRUE(g_events.empty());
}

TEST_F(CollisionPass, SolidPairEndsAtPreviousPositions) {
    const int32_t obj = MakeColliding(AddSquareSprite(16, false));
    CInstance* a = Enter(obj, 0, 0);
    CInstance* b = Enter(obj, 40, 0);
    a->SetSolid(true);
    a->xprevious = 0;
    b->xprevious = 40;
    a->SetHSpeed(14);
    b->SetHSpeed(-14);
    a->SetPosition(14, 0);
    b->SetPosition(26, 0);  // overlapping now; the speeds would make them overlap again
    HandleCollision();
    EXPECT_EQ(g_events.size(), 2u);
    EXPECT_EQ(a->x, 0);
    EXPECT_EQ(b->x, 40);
    // Slower, the second move clears them: they end at previous position plus speed.
    a->SetHSpeed(6);
    b->SetHSpeed(-6);
    a->SetPosition(14, 0);
    b->SetPosition(26, 0);
    HandleCollision();
    EXPECT_EQ(a->x, 6);
    EXPECT_EQ(b->x, 34);
}

// The candidate list keeps the most recently marked instance first through many marks, removals
// and marks again, however large the list grows.
TEST_F(CollisionPass, CandidateOrderHoldsThroughManyMarksAndRemovals) {
    const int32_t obj = MakeColliding(AddSquareSprite(4, false));
    std::vector<CInstance*> all, expected;
    auto drop = [&](CInstance* i) { expected.erase(std::remove(expected.begin(), expected.end(), i), expected.end()); };
    auto mark = [&](CInstance* i) {
        drop(i);
        expected.insert(expected.begin(), i);
    };
    for (int k = 0; k < 300; ++k) {
        all.push_back(Enter(obj, 10.0f * static_cast<float>(k), 0));
        mark(all.back());
    }
    for (int round = 0; round < 4; ++round)
        for (int k = round; k < 300; k += 3) {
            CInstance* i = all[static_cast<size_t>((k * 37) % 300)];
            if (k % 5 == 0) {
                CollisionTree_RemoveInstance(i);
                drop(i);
            } else {
                Collision_MarkMoved(i);
                mark(i);
            }
        }
    EXPECT_EQ(Collision_Candidates(), expected);
}

TEST_F(CollisionPass, AnimatedPreciseMasksAreRetestedEveryStep) {
    // Frame 0 has an empty mask, frame 1 a full one.
    const int32_t sprite = AddSquareSprite(16, true, 2);
    std::fill(Sprite_Get(sprite)->generatedMasks[0].begin(), Sprite_Get(sprite)->generatedMasks[0].end(), 0);
    const int32_t target = MakeObject(AddSquareSprite(16, false));
    const int32_t animated = MakeObject(sprite);
    Object_AddEvent(Object_Find(animated), EVENT_COLLISION, target, new CCode(0));
    CreateObjectLists();
    CInstance* a = Enter(animated, 0, 0);
    Enter(target, 8, 0);
    HandleCollision();
    EXPECT_TRUE(g_events.empty());
    EXPECT_EQ(Collision_Candidates(), std::vector<CInstance*>{a});  // kept although it did not move
    a->imageIndex = 1;  // the frame changes without any setter marking it moved
    HandleCollision();
    EXPECT_EQ(g_events.size(), 1u);
}

// ---- Queries, place tests and moves through the registered built-ins --------------------------------------

class Queries : public Collision {
protected:
    void SetUp() override {
        Collision::SetUp();
        GameCollision_Register();
        rect = MakeObject(AddSquareSprite(16, false));
        wall = MakeObject(AddSquareSprite(16, false));
    }
    RValue Call(const char* name, std::vector<RValue> args, CInstance* self = nullptr) {
        return testsupport::CallBuiltin(name, std::move(args), self);
    }
    static int32_t RefId(const RValue& v) {
        EXPECT_EQ(v.Kind(), static_cast<uint32_t>(KIND_REF));
        return static_cast<int32_t>(static_cast<uint32_t>(v.i64));
    }
    CInstance* Wall(float x, float y) {
        CInstance* w = Place(wall, x, y);
        w->SetSolid(true);
        return w;
    }
    int32_t rect = -1, wall = -1;
};

// A method made of each built-in reports the argument count the built-in is registered with.
TEST_F(Queries, MethodsOfTheBuiltinsReportTheirRegisteredArgumentCount) {
    const std::pair<const char*, double> cases[] = {
        {"motion_set", 2}, {"motion_add", 2}, {"move_towards_point", 3},
        {"move_snap", 2}, {"move_wrap", 3}, {"move_random", 2},
        {"move_contact_solid", 2}, {"move_contact_all", 2}, {"move_outside_solid", 2},
        {"move_outside_all", 2}, {"move_bounce_solid", 1}, {"move_bounce_all", 1},
        {"move_and_collide", 5}, {"collision_point", 5}, {"collision_rectangle", 7},
        {"collision_circle", 6}, {"collision_ellipse", 7}, {"collision_line", 7},
        {"collision_point_list", 7}, {"collision_rectangle_list", 9}, {"collision_circle_list", 8},
        {"collision_ellipse_list", 9}, {"collision_line_list", 9}, {"instance_place", 3},
        {"instance_place_list", 5}, {"instance_position", 3}, {"instance_position_list", 5},
        {"distance_to_object", 1}, {"distance_to_point", 2}, {"place_free", 2},
        {"place_empty", 2}, {"place_meeting", 3}, {"place_snapped", 2},
        {"position_empty", 2}, {"position_meeting", 3}, {"point_in_rectangle", 6},
        {"point_in_circle", 5}, {"point_in_triangle", 8}, {"rectangle_in_rectangle", 8},
        {"rectangle_in_circle", 7}, {"rectangle_in_triangle", 10}, {"instance_nearest", 3},
        {"instance_furthest", 3}, {"instance_exists", 1}, {"instance_number", 1},
        {"instance_find", 2}, {"position_destroy", 2}, {"position_change", 4},
    };
    for (const auto& [name, count] : cases) EXPECT_EQ(testsupport::MethodLength(name), count) << name;
}

TEST_F(Queries, MissesSelfAndCallerRules) {
    CInstance* me = Place(rect, 0, 0);
    CInstance* other = Place(rect, 8, 0);
    RValue miss = Call("collision_point", {RValue(500.0), RValue(500.0), RValue(-3), RValue(0.0), RValue(0.0)}, me);
    EXPECT_EQ(miss.Kind(), static_cast<uint32_t>(KIND_REAL));
    EXPECT_EQ(miss.real, -4);
    RValue found = Call("collision_point", {RValue(10.0), RValue(4.0), RValue(-3), RValue(0.0), RValue(1.0)}, me);
    EXPECT_EQ(RefId(found), other->id);
    // notme with the caller's own id finds nothing, even through the tree.
    RValue own = Call("collision_rectangle", {RValue(0.0), RValue(0.0), RValue(4.0), RValue(4.0), RValue(me->id),
                                              RValue(0.0), RValue(1.0)}, me);
    EXPECT_EQ(own.real, -4);
    RValue byObject = Call("collision_rectangle", {RValue(0.0), RValue(0.0), RValue(4.0), RValue(4.0), RValue(rect),
                                                   RValue(0.0), RValue(1.0)}, me);
    EXPECT_EQ(byObject.real, -4);  // only the caller covers that corner
    // place_meeting at the caller's own position with -3 never finds the caller.
    other->SetPosition(100, 0);
    EXPECT_EQ(Call("place_meeting", {RValue(0.0), RValue(0.0), RValue(-3)}, me).real, 0);
    EXPECT_EQ(Call("place_meeting", {RValue(95.0), RValue(0.0), RValue(-3)}, me).real, 1);
    EXPECT_EQ(Call("place_meeting", {RValue(95.0), RValue(0.0), RValue(-4)}, me).real, 0);
    RValue meeting = Call("position_meeting", {RValue(101.0), RValue(1.0), RValue(-3)}, me);
    EXPECT_EQ(meeting.Kind(), static_cast<uint32_t>(KIND_BOOL));
    EXPECT_EQ(meeting.real, 1);
    EXPECT_EQ(Call("collision_line", {RValue(200.0), RValue(8.0), RValue(90.0), RValue(8.0), RValue(-3), RValue(0.0),
                                      RValue(0.0)}, me).real == -4, false);
    EXPECT_EQ(Call("distance_to_object", {RValue(wall)}, me).real, 1000000);
    EXPECT_NEAR(Call("distance_to_object", {RValue(rect)}, me).real, 84, 1e-4);
    CInstance* gone = Place(rect, 40, 0);  // destroyed: no longer the nearest
    Command_InstanceDestroy(gone);
    EXPECT_NEAR(Call("distance_to_object", {RValue(rect)}, me).real, 84, 1e-4);
    EXPECT_EQ(testsupport::ErrorOf([&] { Call("place_meeting", {RValue(0.0), RValue(0.0), RValue(-3)}); }),
              "current self is not an instance");
}

// An object selector names its descendants' instances too: a parent without instances of its own
// is met through its child's, and a selector whose objects have no instances meets nothing.
TEST_F(Queries, ParentSelectorsMeetTheirDescendantsInstances) {
    const int32_t parent = MakeObject(-1);
    const int32_t child = MakeObject(AddSquareSprite(16, false));
    CObject* c = Object_Find(child);
    c->parentIndex = parent;
    c->parent = Object_Find(parent);
    c->parent->children.Insert(child, c);
    CInstance* me = Place(rect, 0, 0);
    for (const char* name : {"place_meeting", "instance_place"})
        EXPECT_EQ(Call(name, {RValue(40.0), RValue(0.0), RValue(parent)}, me).real, name[0] == 'p' ? 0 : -4) << name;
    EXPECT_EQ(Call("instance_exists", {RValue(parent)}).real, 0);
    CInstance* kid = Place(child, 40, 0);
    EXPECT_EQ(Call("place_meeting", {RValue(40.0), RValue(0.0), RValue(parent)}, me).real, 1);
    EXPECT_EQ(RefId(Call("instance_place", {RValue(40.0), RValue(0.0), RValue(parent)}, me)), kid->id);
    EXPECT_EQ(Call("place_meeting", {RValue(0.0), RValue(0.0), RValue(parent)}, me).real, 0);
    EXPECT_EQ(Call("instance_exists", {RValue(parent)}).real, 1);
    EXPECT_EQ(Call("instance_number", {RValue(parent)}).real, 1);
    EXPECT_EQ(Call("collision_rectangle", {RValue(30.0), RValue(0.0), RValue(50.0), RValue(4.0), RValue(parent),
                                           RValue(0.0), RValue(0.0)}, me).real == -4, false);
}

TEST_F(Queries, PlaceTestsWithoutAnInstanceReportAndAnswerFree) {
    Wall(0, 0);
    EXPECT_EQ(testsupport::ErrorOf([&] { Call("place_free", {RValue(0.0), RValue(0.0)}); }),
              "current self is not an instance");
    // When the report returns (errors captured, as while a debugger watch runs) the answer stands.
    g_ErrorsCaptured = true;
    g_ErrorPending = false;
    const double isFree = Call("place_free", {RValue(4.0), RValue(4.0)}).real;
    const double isEmpty = Call("place_empty", {RValue(4.0), RValue(4.0)}).real;
    const bool reported = g_ErrorPending;
    g_ErrorsCaptured = false;
    g_ErrorPending = false;
    EXPECT_EQ(isFree, 1);
    EXPECT_EQ(isEmpty, 1);
    EXPECT_TRUE(reported);
}

// The tree's segment test: {rectangle minx, miny, maxx, maxy}, {segment}, may meet. The answer
// is the same for the segment reversed.
TEST(CollisionTreeSegment, SegmentMeetsTheRectanglesItCrosses) {
    struct Case {
        float rect[4];
        float segment[4];
        bool meets;
    };
    const Case cases[] = {
        {{40, 40, 50, 50}, {0, 0, 100, 100}, true},      // a diagonal through the box
        {{90, 0, 100, 10}, {0, 0, 100, 100}, false},     // inside the segment's box, below the diagonal
        {{0, 90, 10, 100}, {0, 0, 100, 100}, false},     // above it
        {{0, 50, 10, 60}, {5, 0, 5, 100}, true},         // vertical
        {{0, 50, 10, 60}, {10.5f, 0, 10.5f, 100}, true}, // vertical in the unit past the right edge
        {{0, 50, 10, 60}, {11, 0, 11, 100}, false},
        {{0, 0, 10, 5}, {10.5f, 0, 20, 0}, true},        // starts in the unit past the right edge
        {{0, 0, 10, 5}, {11, 0, 20, 0}, false},
        {{0, 10, 10, 20}, {0, 0, 100, 0}, false},        // horizontal above
        {{0, 10, 10, 20}, {0, 20.5f, 100, 20.5f}, true}, // in the unit below the bottom
        {{0, 10, 10, 20}, {0, 21, 100, 21}, false},
        {{20, 0, 30, 10}, {0, 0, 10, 5}, false},         // ends left of it
        {{20, 0, 30, 10}, {0, 40, 60, -20}, true},       // falling through it
        {{20, 0, 30, 10}, {0, 30, 60, 0}, false},        // passes below its bottom-right corner
    };
    for (const Case& c : cases) {
        const float* r = c.rect;
        const float* s = c.segment;
        EXPECT_EQ(CollisionTree_SegmentMayMeet(r[0], r[1], r[2], r[3], s[0], s[1], s[2], s[3]), c.meets)
            << r[0] << "," << r[1] << "," << r[2] << "," << r[3] << " / " << s[0] << "," << s[1] << "-" << s[2] << "," << s[3];
        EXPECT_EQ(CollisionTree_SegmentMayMeet(r[0], r[1], r[2], r[3], s[2], s[3], s[0], s[1]), c.meets) << "reversed";
    }
}

TEST_F(Queries, InstancePlaceListRestoresTheCaller) {
    CInstance* me = Place(rect, 0, 0);
    CInstance* a = Place(rect, 40, 0);
    CInstance* b = Place(rect, 52, 0);
    float box[4] = {me->bboxLeft, me->bboxTop, me->bboxRight, me->bboxBottom};
    int32_t listIndex = DsList_CreateIndex();
    CDS_List* list = DsList_Get(listIndex);
    list->Add(RValue(7.0));
    RValue count = Call("instance_place_list", {RValue(46.0), RValue(0.0), RValue(-3), RValue(listIndex), RValue(1.0)}, me);
    EXPECT_EQ(count.real, 2);
    ASSERT_EQ(list->Size(), 3);
    EXPECT_EQ(list->Get(0)->real, 7);
    EXPECT_EQ(RefId(*list->Get(1)), b->id);  // 52 is nearer to 46 than 40
    EXPECT_EQ(RefId(*list->Get(2)), a->id);
    EXPECT_EQ(me->x, 0);
    EXPECT_EQ(me->bboxLeft, box[0]);
    EXPECT_EQ(me->bboxRight, box[2]);
    EXPECT_FALSE(me->instanceFlags & IFLAG_BBOX_DIRTY);

    // collision_circle_list: references by distance, the count returned.
    RValue circles = Call("collision_circle_list", {RValue(30.0), RValue(8.0), RValue(30.0), RValue(-3), RValue(0.0),
                                                    RValue(0.0), RValue(listIndex), RValue(1.0)}, me);
    EXPECT_EQ(circles.real, 3);
    ASSERT_EQ(list->Size(), 6);
    EXPECT_EQ(RefId(*list->Get(3)), a->id);  // 10 from the centre
    EXPECT_EQ(RefId(*list->Get(4)), b->id);  // 22
    EXPECT_EQ(RefId(*list->Get(5)), me->id);  // 30
}

TEST_F(Queries, MoveCommands) {
    CInstance* me = Place(rect, 0, 0);
    me->xprevious = 0;
    Call("move_contact_solid", {RValue(0.0), RValue(0.0)}, me);
    EXPECT_EQ(me->x, 1000);  // distance 0: up to 1000 steps
    me->SetPosition(0, 0);
    Wall(40, 0);
    Call("move_contact_solid", {RValue(0.0), RValue(0.0)}, me);
    EXPECT_EQ(me->x, 24);  // just before the wall
    Call("move_outside_all", {RValue(180.0), RValue(50.0)}, me);
    EXPECT_EQ(me->x, 24);  // already free

    // Long moves: a wall far ahead still stops the mover; moving away from everything goes the
    // whole distance, landing where the step-by-step walk lands.
    me->SetPosition(-5000, 0);
    Call("move_contact_solid", {RValue(0.0), RValue(100000.0)}, me);
    EXPECT_EQ(me->x, 24);
    me->SetPosition(0, 0);
    Call("move_contact_solid", {RValue(180.0), RValue(50000.0)}, me);
    float walked = 0;
    const float stepX = std::cos(180.0f * 3.1415927f / 180.0f);
    for (int i = 0; i < 50000; ++i) walked += stepX;
    EXPECT_EQ(me->x, walked);

    // Bounce: a wall to the right negates hspeed only; a corner both.
    me->SetPosition(20, 100);
    me->SetHSpeed(8);
    me->SetVSpeed(2);
    Wall(40, 90);
    Call("move_bounce_solid", {RValue(0.0)}, me);
    EXPECT_EQ(me->hspeed, -8);
    EXPECT_EQ(me->vspeed, 2);
    me->SetPosition(20, 200);
    me->SetHSpeed(8);
    me->SetVSpeed(8);
    Wall(40, 200);
    Wall(20, 220);
    Call("move_bounce_solid", {RValue(0.0)}, me);
    EXPECT_EQ(me->hspeed, -8);
    EXPECT_EQ(me->vspeed, -8);

    struct Snap {
        float from, grid, to;
    };
    for (const Snap& s : {Snap{24, 16, 32}, Snap{8, 16, 0}, Snap{13, 0, 13}, Snap{13, NAN, 13}}) {
        me->SetPosition(s.from, 5);
        Call("move_snap", {RValue(static_cast<double>(s.grid)), RValue(0.0)}, me);
        EXPECT_EQ(me->x, s.to) << s.from << " by " << s.grid;
    }
    EXPECT_EQ(testsupport::ErrorOf([&] { Call("move_snap", {RValue(16.0), RValue(16.0)}); }),
              "current self is not an instance");
}

TEST_F(Queries, GeometryAndMotion) {
    // The right triangle (0, 0), (s, 0), (0, t); at any size, a flat one holds no point.
    struct Tri {
        double s, t, px, py, inside;
    };
    for (const Tri& k : {Tri{10, 10, 5, 0, 1},  // on P1-P2
                         Tri{10, 10, 5, 5, 0},  // on P2-P3
                         Tri{10, 10, 2, 2, 1}, Tri{1, 1, 0.25, 0.25, 1}, Tri{1, 1, 0.75, 0.75, 0},
                         Tri{0.5, 2, 0.1, 0.5, 1}, Tri{10, 0, 2, 0, 0}}) {
        EXPECT_EQ(Call("point_in_triangle", {RValue(k.px), RValue(k.py), RValue(0.0), RValue(0.0), RValue(k.s),
                                             RValue(0.0), RValue(0.0), RValue(k.t)}).real,
                  k.inside)
            << k.s << " x " << k.t << " at " << k.px << ", " << k.py;
    }
    EXPECT_EQ(Call("point_in_rectangle", {RValue(5.0), RValue(5.0), RValue(0.0), RValue(0.0), RValue(5.0), RValue(5.0)}).real, 1);
    EXPECT_EQ(Call("point_in_circle", {RValue(3.0), RValue(4.0), RValue(0.0), RValue(0.0), RValue(5.0)}).real, 1);
    CInstance* me = Place(rect, 0, 0);
    me->SetHSpeed(3);
    me->SetVSpeed(-4);
    EXPECT_FLOAT_EQ(me->speed, 5);
    EXPECT_NEAR(me->direction, 53.1301, 1e-3);
    Call("motion_set", {RValue(180.0), RValue(2.0)}, me);
    EXPECT_FLOAT_EQ(me->hspeed, -2);
    live.room->width = 320;
    me->SetPosition(-17, 0);
    Call("move_wrap", {RValue(1.0), RValue(0.0), RValue(16.0)}, me);
    EXPECT_EQ(me->x, 335);
    me->SetPosition(337, 0);  // past the right margin: back by the width and both margins
    Call("move_wrap", {RValue(1.0), RValue(0.0), RValue(16.0)}, me);
    EXPECT_EQ(me->x, -15);
    live.room->height = 240;
    me->SetPosition(0, 257);
    Call("move_wrap", {RValue(0.0), RValue(1.0), RValue(16.0)}, me);
    EXPECT_EQ(me->y, -15);
    me->SetPosition(0, -17);
    Call("move_wrap", {RValue(0.0), RValue(1.0), RValue(16.0)}, me);
    EXPECT_EQ(me->y, 255);
    // Random places on a 32-pixel grid, the whole box inside the room.
    for (int k = 0; k < 20; ++k) {
        Call("move_random", {RValue(32.0), RValue(32.0)}, me);
        EXPECT_EQ(std::fmod(me->x, 32.0f), 0) << me->x;
        EXPECT_EQ(std::fmod(me->y, 32.0f), 0) << me->y;
        EXPECT_TRUE(me->x >= 0 && me->x + 16 <= 320 && me->y >= 0 && me->y + 16 <= 240) << me->x << ", " << me->y;
    }
    // An empty range keeps its single value and never asks for a random number below 0.
    live.room->width = 16;
    live.room->height = 16;
    Call("move_random", {RValue(0.0), RValue(0.0)}, me);
    EXPECT_EQ(me->x, 0);
    EXPECT_EQ(me->y, 0);
}

TEST_F(Queries, InstanceQueriesAndRectangleTests) {
    CInstance* a = Place(rect, 0, 0);
    CInstance* b = Place(rect, 100, 0);
    RValue undefined;
    undefined.kind = KIND_UNDEFINED;
    EXPECT_EQ(Call("instance_exists", {undefined}).real, 0);
    EXPECT_EQ(Call("instance_exists", {RValue(rect)}).real, 1);
    EXPECT_EQ(Call("instance_exists", {RValue(wall)}).real, 0);
    EXPECT_EQ(Call("instance_number", {RValue(rect)}).real, 2);
    EXPECT_EQ(Call("instance_find", {RValue(rect), RValue(-1.0)}).real, -4);
    EXPECT_EQ(RefId(Call("instance_find", {RValue(rect), RValue(1.0)})), b->id);
    EXPECT_EQ(RefId(Call("instance_nearest", {RValue(90.0), RValue(0.0), RValue(rect)})), b->id);
    EXPECT_EQ(RefId(Call("instance_furthest", {RValue(90.0), RValue(0.0), RValue(-3)})), a->id);
    auto rr = [&](std::vector<double> v) {
        std::vector<RValue> args;
        for (double d : v) args.emplace_back(d);
        return Call("rectangle_in_rectangle", args).real;
    };
    const struct {
        std::vector<double> args;
        double result;
    } rectangles[] = {
        {{0, 0, 10, 10, 10, 0, 20, 10}, 2},     // sharing an edge
        {{0, 0, 30, 30, 10, 10, 20, 20}, 2},    // destination inside the source
        {{0, 4, 30, 6, 10, 0, 20, 10}, 2},      // a bar across: no corner inside either
        {{12, 12, 18, 18, 10, 10, 20, 20}, 1},  // wholly inside
        {{0, 0, 5, 5, 10, 10, 20, 20}, 0},
        {{100, 0, 110, 10, 0, 0, 10, 10}, 0},   // level with it, to the right
        {{0, 100, 10, 110, 0, 0, 10, 10}, 0},   // in line with it, below
        {{0, -20, 10, -12, 0, 0, 10, 10}, 0},   // above
    };
    for (const auto& k : rectangles) {
        std::string text;
        for (double d : k.args) text += std::to_string(static_cast<int>(d)) + " ";
        EXPECT_EQ(rr(k.args), k.result) << text;
    }
    std::vector<RValue> touch;
    for (double d : {0.0, 0.0, 10.0, 10.0, 10.0, 5.0, 20.0, 0.0, 20.0, 10.0}) touch.emplace_back(d);
    EXPECT_EQ(Call("rectangle_in_triangle", touch).real, 0);  // a vertex touching the right edge
    EXPECT_EQ(Call("rectangle_in_circle", {RValue(0.0), RValue(0.0), RValue(2.0), RValue(2.0), RValue(1.0),
                                           RValue(1.0), RValue(5.0)}).real, 1);
    // A corner exactly on the circle counts as inside: (3, 4) is 5 from the centre.
    EXPECT_EQ(Call("rectangle_in_circle", {RValue(0.0), RValue(0.0), RValue(3.0), RValue(4.0), RValue(0.0),
                                           RValue(0.0), RValue(5.0)}).real, 1);
    // position_destroy uses the installed point test.
    Call("position_destroy", {RValue(105.0), RValue(5.0)});
    EXPECT_TRUE(b->instanceFlags & IFLAG_DEAD);
    EXPECT_FALSE(a->instanceFlags & IFLAG_DEAD);
}

TEST_F(Queries, MoveAndCollideSlidesAndReportsWhatItMet) {
    CInstance* me = Place(rect, 0, 0);
    CInstance* w = Wall(21, 14);  // 5 px to the right, overlapping only the bottom rows: free space above
    auto move = [&](std::vector<RValue> args) { return Call("move_and_collide", std::move(args), me); };
    RValue result = move({RValue(10.0), RValue(0.0), RValue(wall)});
    ASSERT_EQ(result.Kind(), static_cast<uint32_t>(KIND_ARRAY));
    ASSERT_EQ(result.arr->Length(), 1);
    EXPECT_EQ(RefId(*result.arr->At(0)), w->id);
    EXPECT_GT(me->x, 0);
    EXPECT_LE(me->x, 10);
    EXPECT_LT(me->y, 0);  // slid up-right
    // Below the comparison epsilon nothing moves.
    float x = me->x, y = me->y;
    move({RValue(0.000001), RValue(0.0), RValue(wall)});
    EXPECT_EQ(me->x, x);
    EXPECT_EQ(me->y, y);
    // maxx = 0 never changes x.
    RValue undefined;
    undefined.kind = KIND_UNDEFINED;
    move({RValue(0.0), RValue(-6.0), RValue(wall), undefined, undefined, undefined, RValue(0.0), RValue(-1.0)});
    EXPECT_EQ(me->x, x);
    EXPECT_LT(me->y, y);
    // Starting inside an instance of the selector: an empty array and no move.
    me->SetPosition(20, 14);
    RValue inside = move({RValue(10.0), RValue(0.0), RValue(wall)});
    EXPECT_EQ(inside.arr->Length(), 0);
    EXPECT_EQ(me->x, 20);
    EXPECT_EQ(testsupport::ErrorOf([&] { Call("move_and_collide", {RValue(1.0), RValue(0.0), RValue(wall)}); }),
              "Error:: move_and_collide::current self is not an instance");
}

// move_and_collide (10, 0) in four sub-steps of 2.5 against a wall that covers only the top two
// rows of the mover, 5 pixels ahead: two free sub-steps to x 5, the third blocked straight on and
// up-right, so it slides down-right by 2.5 x 0.70710677 on each axis, and the fourth goes straight
// on from there. With no vertical room (maxy 0) the slide is refused and the move ends at x 5.
TEST_F(Queries, MoveAndCollideSlidesAroundAWallCorner) {
    CInstance* me = Place(rect, 0, 0);
    CInstance* w = Wall(21, -14);
    RValue result = Call("move_and_collide", {RValue(10.0), RValue(0.0), RValue(wall)}, me);
    ASSERT_EQ(result.Kind(), static_cast<uint32_t>(KIND_ARRAY));
    ASSERT_EQ(result.arr->Length(), 1);
    EXPECT_EQ(RefId(*result.arr->At(0)), w->id);
    const float slide = 2.5f * 0.70710677f;
    EXPECT_NEAR(me->x, 5 + slide + 2.5f, 1e-4);
    EXPECT_NEAR(me->y, slide, 1e-4);
    me->SetPosition(0, 0);
    RValue undefined;
    undefined.kind = KIND_UNDEFINED;
    Call("move_and_collide", {RValue(10.0), RValue(0.0), RValue(wall), undefined, undefined, undefined, RValue(-1.0),
                              RValue(0.0)}, me);
    EXPECT_NEAR(me->x, 5, 1e-4);
    EXPECT_EQ(me->y, 0);
}

TEST_F(Queries, NonFinitePositionsAndScalesMeetNothing) {
    CInstance* me = Place(rect, 0, 0);
    CInstance* lost = Place(rect, 0, 0);
    lost->SetPosition(NAN, 0);
    CInstance* huge = Place(rect, 0, 0);
    huge->SetPosition(INFINITY, 0);
    EXPECT_FALSE(Collision_Instance(me, lost, true));
    EXPECT_FALSE(Collision_Instance(huge, me, true));
    EXPECT_EQ(Call("place_meeting", {RValue(0.0), RValue(0.0), RValue(rect)}, me).real, 0);
    EXPECT_EQ(Call("collision_point", {RValue(NAN), RValue(0.0), RValue(-3), RValue(1.0), RValue(0.0)}, me).real, -4);
    EXPECT_EQ(Call("distance_to_object", {RValue(rect)}, me).real, 1000000);
    // The tree still answers for everyone else.
    CInstance* near = Place(rect, 8, 0);
    EXPECT_EQ(RefId(Call("instance_place", {RValue(0.0), RValue(0.0), RValue(rect)}, me)), near->id);
    // Enormous scales cost a bounded walk.
    const int32_t precise = MakeObject(AddSquareSprite(16, true));
    CInstance* giant = Place(precise, 0, 0);
    giant->SetImageXScale(1e20f);
    giant->SetImageYScale(1e20f);
    CInstance* other = Place(precise, 0, 0);
    other->SetImageXScale(1e20f);
    other->SetImageYScale(1e20f);
    EXPECT_TRUE(Collision_Instance(giant, other, true));
}

}  // namespace

namespace {

// While a rollback game keeps managed instances out of the tree, queries still find them: by
// their object, by instance and among all instances.
TEST_F(Queries, ManagedInstancesOutOfTheTreeAreStillFound) {
    Object_Find(rect)->flags |= OBJECT_FLAG_MANAGED;
    CInstance* me = Place(wall, 0, 0);
    CInstance* managed = Place(rect, 8, 0);
    Collision_ExcludeManaged();
    EXPECT_FALSE(managed->instanceFlags & IFLAG_IN_COLLISION_TREE);
    EXPECT_EQ(CollisionTree_PrepareSelector(rect, nullptr), 2);
    for (double selector : {static_cast<double>(rect), -3.0, static_cast<double>(managed->id)})
        EXPECT_EQ(Call("place_meeting", {RValue(0.0), RValue(0.0), RValue(selector)}, me).real, 1) << selector;
    EXPECT_FALSE(managed->instanceFlags & IFLAG_IN_COLLISION_TREE);
    Collision_IncludeManaged();
    EXPECT_EQ(CollisionTree_PrepareSelector(-3, nullptr), 1);
    EXPECT_EQ(Call("place_meeting", {RValue(0.0), RValue(0.0), RValue(-3.0)}, me).real, 1);
}

// Freeing a room that is not the current one (a template at the game's end, a stored
// persistent room) leaves the current room's tree and its objects' collision flags alone.
TEST_F(Queries, FreeingAnotherRoomLeavesTheCurrentRoomsTree) {
    CInstance* me = Place(wall, 0, 0);
    Place(rect, 8, 0);
    for (double selector : {static_cast<double>(rect), -3.0})
        ASSERT_EQ(Call("place_meeting", {RValue(0.0), RValue(0.0), RValue(selector)}, me).real, 1) << selector;
    const uint32_t flags = Object_Find(rect)->flags;
    CRoom* other = new CRoom();
    other->CreateInstance(0, 0, rect);
    delete other;
    EXPECT_EQ(g_CurrentRoom, live.room);
    EXPECT_EQ(Object_Find(rect)->flags, flags);
    for (double selector : {static_cast<double>(rect), -3.0})
        EXPECT_EQ(Call("place_meeting", {RValue(0.0), RValue(0.0), RValue(selector)}, me).real, 1) << selector;
}

}  // namespace

// The shape and position queries and their list forms, as one table: three squares a (0, 0),
// b (40, 0) and c (80, 40) of 16 pixels and a solid wall w (200, 0); results name what they find.
TEST_F(Queries, ShapeAndPositionQueriesAndTheirLists) {
    CInstance* a = Place(rect, 0, 0);
    CInstance* b = Place(rect, 40, 0);
    CInstance* c = Place(rect, 80, 40);
    CInstance* w = Wall(200, 0);
    const int32_t list = DsList_CreateIndex();
    auto name = [&](int32_t id) -> std::string {
        for (auto [n, i] : {std::pair{"a", a}, {"b", b}, {"c", c}, {"w", w}})
            if (i->id == id) return n;
        return std::to_string(id);
    };
    // A result as the table writes it: what a reference names, else the value.
    auto shown = [&](const RValue& v) {
        return v.Kind() == KIND_REF ? name(static_cast<int32_t>(static_cast<uint32_t>(v.i64))) : testsupport::Shown(v);
    };
    auto listed = [&] {
        std::string out;
        CDS_List* l = DsList_Get(list);
        for (int32_t i = 0; i < l->Size(); ++i) out += (i ? " " : "") + shown(*l->Get(i));
        l->Clear();
        return out;
    };
    const double all = -3, L = list;
    const struct {
        const char* builtin;
        std::vector<double> args;
        const char* result;
        const char* list;  // what the list holds after the call
    } cases[] = {
        {"collision_circle", {48, 8, 4, all, 0, 0}, "b", ""},
        {"collision_circle", {28, 8, 10, all, 0, 0}, "-4", ""},  // between a and b
        {"collision_circle", {48, 8, 4, double(wall), 0, 0}, "-4", ""},
        {"collision_ellipse", {36, -4, 60, 20, all, 0, 0}, "b", ""},
        {"collision_ellipse", {52, 12, 80, 40, all, 0, 0}, "-4", ""},  // its box over b's corner, not the ellipse
        {"instance_position", {44, 4, all}, "b", ""},
        {"instance_position", {30, 4, all}, "-4", ""},
        {"instance_position", {44, 4, double(wall)}, "-4", ""},
        {"position_empty", {44, 4}, "0", ""},
        {"position_empty", {30, 4}, "1", ""},
        {"position_empty", {204, 4}, "0", ""},
        // The lists: ordered by distance of each position from the query's point, the centre of a
        // rectangle or ellipse, a line's start; the count found is the result.
        {"collision_point_list", {44, 4, all, 0, 0, L, 1}, "1", "b"},
        {"collision_point_list", {30, 4, all, 0, 0, L, 1}, "0", ""},
        {"collision_rectangle_list", {0, 0, 100, 50, all, 0, 0, L, 1}, "3", "b c a"},
        {"collision_rectangle_list", {0, 0, 100, 50, double(rect), 0, 0, L, 1}, "3", "b c a"},
        {"collision_ellipse_list", {-10, -10, 100, 60, all, 0, 0, L, 1}, "3", "b c a"},
        {"collision_ellipse_list", {36, -4, 60, 20, all, 0, 0, L, 0}, "1", "b"},
        {"collision_line_list", {100, 8, -10, 8, all, 0, 0, L, 1}, "2", "b a"},
        {"collision_line_list", {0, 30, 300, 30, all, 0, 0, L, 1}, "0", ""},
        {"instance_position_list", {84, 44, all, L, 1}, "1", "c"},
        {"instance_position_list", {84, 44, double(wall), L, 1}, "0", ""},
    };
    for (const auto& k : cases) {
        std::vector<RValue> args;
        for (double v : k.args) args.emplace_back(v);
        std::string error;
        RValue result;
        error = testsupport::ErrorOf([&] { result = Call(k.builtin, args, a); });
        EXPECT_EQ(shown(result) + " [" + listed() + "] " + error, std::string(k.result) + " [" + k.list + "] ")
            << k.builtin << " " << k.args[0] << ", " << k.args[1];
    }

    // The list forms add to what the list holds; a missing list is reported and nothing found.
    DsList_Get(list)->Add(RValue(7.0));
    EXPECT_EQ(shown(Call("collision_point_list", {RValue(44), RValue(4), RValue(all), RValue(0), RValue(0), RValue(L), RValue(0)}, a)),
              "1");
    EXPECT_EQ(listed(), "7 b");
    const struct {
        const char* form;
        size_t objArg, listArg;
    } forms[] = {
        {"collision_point_list", 2, 5},  {"collision_rectangle_list", 4, 7}, {"collision_circle_list", 3, 6},
        {"collision_ellipse_list", 4, 7}, {"collision_line_list", 4, 7},     {"instance_place_list", 2, 3},
        {"instance_position_list", 2, 3},
    };
    for (const auto& [form, objArg, listArg] : forms) {
        std::vector<RValue> args(listArg + 2, RValue(0.0));
        args[objArg] = RValue(all);
        args[listArg] = RValue(L + 5);
        EXPECT_EQ(testsupport::CallCase(form, args, a), (testsupport::Outcome{"undefined", "Data structure with index does not exist."}))
            << form;
    }
    DsPools_DestroyAll();

    // position_change turns the instances at the point, and only those, into the object given.
    EXPECT_EQ(testsupport::CallCase("position_change", {RValue(44), RValue(4), RValue(wall), RValue(0)}),
              (testsupport::Outcome{"undefined", ""}));
    EXPECT_EQ(b->objectIndex, wall);
    EXPECT_EQ(a->objectIndex, rect);
    EXPECT_EQ(c->objectIndex, rect);
}

// The caller's own queries and moves: distances from its box, snapping tests, added motion, and
// moves against every instance or out of solids, with a post (an instance that is not solid) and
// a solid wall where each case puts them.
TEST_F(Queries, TheCallersDistancesSnapsAndMoves) {
    CInstance* me = Place(rect, 32, 16);  // its box 32..47 x 16..31
    const struct {
        const char* builtin;
        std::vector<double> args;
        const char* result;
    } queries[] = {
        {"distance_to_point", {40, 20}, "0"},
        {"distance_to_point", {60, 20}, "12"},  // from the right edge
        {"distance_to_point", {20, 20}, "12"},
        {"distance_to_point", {51, 36}, "5"},  // 3 and 4 past the far corner
        {"place_snapped", {16, 16}, "1"},
        {"place_snapped", {10, 0}, "0"},   // 32 is no multiple of 10
        {"place_snapped", {0, 5}, "0"},    // 16 is none of 5
        {"place_snapped", {0, 0}, "1"},
        {"place_snapped", {-8, 32}, "0"},
    };
    for (const auto& q : queries) {
        std::vector<RValue> args;
        for (double v : q.args) args.emplace_back(v);
        EXPECT_EQ(testsupport::CallCase(q.builtin, args, me), (testsupport::Outcome{q.result, ""}))
            << q.builtin << " " << q.args[0] << ", " << q.args[1];
    }

    CInstance* post = Place(rect, -1000, -1000);
    CInstance* wall = Wall(-1000, 1000);
    struct Motion {
        float x, y, hspeed, vspeed;
    };
    const struct {
        const char* builtin;
        std::vector<double> args;
        Motion start;
        float postX, wallX;  // each at y 16
        Motion end;
    } moves[] = {
        {"motion_add", {90, 5}, {32, 16, 0, 0}, -1000, -1000, {32, 16, 0, -5}},
        {"motion_add", {0, 3}, {32, 16, 0, -4}, -1000, -1000, {32, 16, 3, -4}},
        {"motion_add", {180, 3}, {32, 16, 3, 0}, -1000, -1000, {32, 16, 0, 0}},
        {"move_contact_all", {0, 100}, {32, 16, 0, 0}, 80, -1000, {64, 16, 0, 0}},   // just before the post
        {"move_contact_solid", {0, 100}, {32, 16, 0, 0}, 80, -1000, {132, 16, 0, 0}},  // the post is no wall
        {"move_contact_all", {0, 100}, {32, 16, 0, 0}, -1000, -1000, {132, 16, 0, 0}},
        {"move_bounce_all", {0}, {32, 16, 8, 2}, 50, -1000, {32, 16, -8, 2}},
        {"move_bounce_solid", {0}, {32, 16, 8, 2}, 50, -1000, {32, 16, 8, 2}},
        {"move_bounce_all", {0}, {32, 16, 8, 2}, -1000, -1000, {32, 16, 8, 2}},
        // Advanced: the post dead ahead blocks as many turns up as down, so the new direction
        // is the reverse of the old one; with nothing in the way nothing changes.
        {"move_bounce_all", {1}, {32, 16, 8, 0}, 50, -1000, {32, 16, -8, 0}},
        {"move_bounce_all", {1}, {32, 16, 8, 0}, -1000, -1000, {32, 16, 8, 0}},
        {"move_outside_solid", {180, 50}, {32, 16, 0, 0}, -1000, 40, {24, 16, 0, 0}},  // left, out of the wall
        {"move_outside_solid", {180, 50}, {32, 16, 0, 0}, 40, -1000, {32, 16, 0, 0}},  // a post: nothing to leave
        {"move_outside_solid", {180, 4}, {32, 16, 0, 0}, -1000, 40, {28, 16, 0, 0}},   // no further than asked
    };
    for (const auto& m : moves) {
        SCOPED_TRACE(std::string(m.builtin) + " " + std::to_string(m.args[0]));
        post->SetPosition(m.postX, 16);
        wall->SetPosition(m.wallX, 16);
        me->SetPosition(m.start.x, m.start.y);
        me->SetHSpeed(m.start.hspeed);
        me->SetVSpeed(m.start.vspeed);
        std::vector<RValue> args;
        for (double v : m.args) args.emplace_back(v);
        EXPECT_EQ(testsupport::CallCase(m.builtin, args, me), (testsupport::Outcome{"undefined", ""}));
        EXPECT_NEAR(me->x, m.end.x, 1e-4);
        EXPECT_NEAR(me->y, m.end.y, 1e-4);
        EXPECT_NEAR(me->hspeed, m.end.hspeed, 1e-4);
        EXPECT_NEAR(me->vspeed, m.end.vspeed, 1e-4);
    }
    // Starting inside the post: back to the previous place, and the bounce is needed there even
    // though the turns either side are free at once, so the motion reverses.
    post->SetPosition(50, 16);
    wall->SetPosition(-1000, 16);
    me->SetPosition(60, 16);
    me->xprevious = 20;
    me->yprevious = 16;
    me->SetHSpeed(8);
    me->SetVSpeed(0);
    Call("move_bounce_all", {RValue(1.0)}, me);
    EXPECT_EQ(me->x, 20);
    EXPECT_NEAR(me->hspeed, -8, 1e-4);
    EXPECT_NEAR(me->vspeed, 0, 1e-4);
    // Without an instance to move: reported.
    for (const char* builtin : {"move_contact_all", "move_bounce_all", "move_outside_solid"})
        EXPECT_EQ(testsupport::CallCase(builtin, {RValue(0), RValue(10)}).error, "current self is not an instance") << builtin;
}
