// Collision queries of scripts (which instances meet a point, shape or the caller at another
// place) and the move commands built on the place tests.
#pragma once

#include <cstdint>
#include <vector>

struct CInstance;
struct VXObjectBase;

using InstanceHits = std::vector<CInstance*>;

// With `list`, every hit is appended and the result is null; without it, the first hit.
CInstance* Command_CollisionPoint(VXObjectBase* self, float x, float y, int32_t selector, bool prec, bool notme,
                                  InstanceHits* list);
CInstance* Command_CollisionRectangle(VXObjectBase* self, float x1, float y1, float x2, float y2, int32_t selector,
                                      bool prec, bool notme, InstanceHits* list);
CInstance* Command_CollisionEllipse(VXObjectBase* self, float x1, float y1, float x2, float y2, int32_t selector,
                                    bool prec, bool notme, InstanceHits* list);
CInstance* Command_CollisionLine(VXObjectBase* self, float x1, float y1, float x2, float y2, int32_t selector,
                                 bool prec, bool notme, InstanceHits* list);
CInstance* Command_InstancePosition(float x, float y, int32_t selector, InstanceHits* list);
bool Command_PositionMeeting(float x, float y, int32_t selector);
CInstance* Command_InstancePlace(VXObjectBase* self, float x, float y, int32_t selector, InstanceHits* list);
bool Command_PlaceMeeting(VXObjectBase* self, float x, float y, int32_t selector);
bool Command_PlaceEmpty(VXObjectBase* self, float x, float y, int32_t selector);
bool Command_PlaceFree(VXObjectBase* self, float x, float y);

void Command_MoveContact(VXObjectBase* self, float direction, float maxDistance, bool all);
void Command_MoveOutside(VXObjectBase* self, float direction, float maxDistance, bool all);
void Command_MoveBounce(VXObjectBase* self, bool advanced, bool all);
void Command_MoveTowardsPoint(VXObjectBase* self, float x, float y, float speed);
void Command_MoveSnap(VXObjectBase* self, float hsnap, float vsnap);

// The bounding-box gap between two instances; 1000000 when a is missing, is b or is not live.
float Instance_BoxDistance(CInstance* a, CInstance* b);
bool PointInTriangle(float px, float py, float x1, float y1, float x2, float y2, float x3, float y3);
