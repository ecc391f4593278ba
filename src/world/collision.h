// Collision tests of instance masks: the instance box, instance against instance, point,
// rectangle, line and ellipse, and the rotated-quad tests they fall back to.
#pragma once

#include <cstdint>

struct CInstance;
struct CSprite;

// The sprite an instance collides with (its mask, else its sprite), or null.
CSprite* Instance_CollisionSprite(const CInstance* instance);

// Corners top-left, top-right, bottom-right, bottom-left of the instance's rotated mask.
struct Quad {
    float x[4], y[4];
};
bool CInstance_GetRotatedQuad(const CInstance* instance, Quad* quad);
bool Quad_OverlapsQuad(const Quad& a, const Quad& b);
bool Quad_ContainsPoint(const Quad& a, float x, float y);
bool Quad_OverlapsSegment(const Quad& a, float x1, float y1, float x2, float y2);
bool Quad_OverlapsEllipse(const Quad& a, float cx, float cy, float hx, float hy);

bool Collision_Instance(CInstance* a, CInstance* b, bool recompute);
bool CInstance_CollisionPoint(CInstance* instance, float x, float y, bool precise);
bool CInstance_CollisionRectangle(CInstance* instance, float x1, float y1, float x2, float y2, bool precise);
bool CInstance_CollisionLine(CInstance* instance, float x1, float y1, float x2, float y2, bool precise);
bool CInstance_CollisionEllipse(CInstance* instance, float x1, float y1, float x2, float y2, bool precise);
