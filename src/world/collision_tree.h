// The collision tree: the boxes of the instances that can take part in collisions, kept in an
// R-tree; the moved list that keeps them current, the candidate list the collision pass walks,
// selector preparation for queries and the collision pass itself.
#pragma once

#include <cstdint>
#include <vector>

struct CInstance;
struct CObject;

void CollisionTree_Reset();
void CollisionTree_AddInstance(CInstance* instance);
void CollisionTree_FlushMoved();
void CollisionTree_Rebuild(bool clearObjectFlags);
void Collision_AddCandidate(CInstance* instance);
// 1: query the tree, 2: test instances directly, -1: nothing can match. *object: an object selector's object.
int32_t CollisionTree_PrepareSelector(int32_t selector, CObject** object);
// Calls visit for every tree entry whose box overlaps the rectangle, until it returns false.
void CollisionTree_Search(float left, float top, float right, float bottom, bool (*visit)(CInstance*, void*),
                          void* user);
// Whether the segment (x1, y1)-(x2, y2) may meet the rectangle, taken as reaching one unit past
// its right and bottom edges (the same answer for the segment given either way round).
bool CollisionTree_SegmentMayMeet(float minx, float miny, float maxx, float maxy, float x1, float y1, float x2, float y2);
// Calls visit for every tree entry the segment may meet, entering only the nodes it may meet,
// until visit returns false.
void CollisionTree_SearchSegment(float x1, float y1, float x2, float y2, bool (*visit)(CInstance*, void*), void* user);
int32_t CollisionTree_RootLevel();  // -1 without a tree
bool CollisionTree_Exists();
// The candidate list in order (tests and diagnostics).
std::vector<CInstance*> Collision_Candidates();

// While a rollback game exists managed instances stay out of the tree: the collision pass tests
// their pairs directly and queries test them one by one. Both rebuild the tree.
void Collision_ExcludeManaged();
void Collision_IncludeManaged();
bool Collision_ManagedExcluded();

// The per-step pass: Collision events for overlapping pairs and the solid push-back.
void HandleCollision();
