// Debug drawing of the physics world and of one instance's body with the renderer's primitives,
// in room pixels.
#include <cmath>

#include "physics/physics_world.h"
#include "render/draw_state.h"
#include "render/primitives.h"
#include "runtime/convert.h"
#include "runtime/error.h"
#include "runtime/function_table.h"
#include "runtime/object.h"
#include "world/instance.h"

// Converts Box2D colours to the renderer's and draws physics in room pixels by two routes.
// F_WorldDrawDebug turns the script's flag bits into Box2D's and lends the world a DebugRender for
// one DebugDraw call; Box2D calls back with shapes in its own units, which DebugRender divides by
// the world's scale. F_DrawDebug walks the calling instance's body itself and sets no colour. Both
// report an error when there is no current world.
uint32_t PhysicsDebug_Colour(const b2Color& c) {
    auto byte = [](float component) {
        // 0.5 gives 128, but 1.0 gives 256, whose low byte is 0: without the cap on the next line
        // full brightness would turn black.
        const int32_t v = static_cast<int32_t>(component * 256.0f);
        return v > 255 ? 255u : static_cast<uint32_t>(v) & 0xFFu;  // 1.0 stays white
    };
    return Colour_MakeRGB(byte(c.r), byte(c.g), byte(c.b));
}

namespace {

constexpr const char* kNoWorld = "The current room does not have a physics world representation";

class DebugRender : public b2Draw {
public:
    // Multiplying by m_f takes Box2D units to pixels: at a scale of 0.1, m_f is 10 and x = 3.2
    // lands on pixel 32. The scale must not be 0.
    explicit DebugRender(float scale) : m_f(1.0f / scale) {}

    void DrawPolygon(const b2Vec2* v, int32 count, const b2Color& colour) override {
        SetColour(colour);
        for (int32 i = 0; i < count; ++i) Line(v[i], v[(i + 1) % count]);
    }
    void DrawSolidPolygon(const b2Vec2* v, int32 count, const b2Color& colour) override {
        SetColour(colour);
        // A fan around corner 0, which fills the shape because Box2D's polygons are convex. Five
        // corners give the triangles 0-1-2, 0-2-3 and 0-3-4; fewer than three draw nothing.
        for (int32 i = 1; i + 1 < count; ++i)
            GR_Draw_Triangle(v[0].x * m_f, v[0].y * m_f, v[i].x * m_f, v[i].y * m_f, v[i + 1].x * m_f, v[i + 1].y * m_f,
                             false);
    }
    void DrawCircle(const b2Vec2& c, float r, const b2Color& colour) override {
        SetColour(colour);
        GR_Draw_Ellipse((c.x - r) * m_f, (c.y - r) * m_f, (c.x + r) * m_f, (c.y + r) * m_f, true);
    }
    void DrawSolidCircle(const b2Vec2& c, float r, const b2Vec2&, const b2Color& colour) override {
        SetColour(colour);
        GR_Draw_Ellipse((c.x - r) * m_f, (c.y - r) * m_f, (c.x + r) * m_f, (c.y + r) * m_f, false);
    }
    void DrawSegment(const b2Vec2& a, const b2Vec2& b, const b2Color& colour) override {
        SetColour(colour);
        Line(a, b);
    }
    void DrawTransform(const b2Transform& xf) override {
        const b2Vec2 p = xf.p;
        GR_Draw_SetColour(255);
        // The rotation is kept as cosine and sine, so (c, s) is the body's x axis and (-s, c) its
        // y axis, each drawn 0.4 Box2D units long.
        Line(p, p + 0.4f * b2Vec2(xf.q.c, xf.q.s));
        GR_Draw_SetColour(0xFF0000);
        Line(p, p + 0.4f * b2Vec2(-xf.q.s, xf.q.c));
    }
    void DrawPoint(const b2Vec2& p, float, const b2Color& colour) override {
        SetColour(colour);
        GR_Draw_Point(p.x * m_f, p.y * m_f);
    }

private:
    static void SetColour(const b2Color& c) { GR_Draw_SetColour(static_cast<int32_t>(PhysicsDebug_Colour(c))); }
    void Line(b2Vec2 a, b2Vec2 b) const { GR_Draw_Line(a.x * m_f, a.y * m_f, b.x * m_f, b.y * m_f); }
    float m_f;
};

void F_WorldDrawDebug(RValue&, VXObjectBase*, VXObjectBase*, int, RValue* args) {
    const int32_t flags = Arg_GetInt32(args, 0);
    CPhysicsWorld* w = Physics_CurrentWorld();
    if (!w) {
        Runtime_ReportError("%s", kNoWorld);
        return;
    }
    uint32 kit = 0;
    // The bits are mapped one by one because the numbering differs: 4 asks for centres of mass
    // here but is the bounding-box bit in Box2D. Flags of 5 draw shapes and centres of mass; bits
    // not listed are ignored.
    if (flags & 1) kit |= b2Draw::e_shapeBit;
    if (flags & 2) kit |= b2Draw::e_jointBit;
    if (flags & 4) kit |= b2Draw::e_centerOfMassBit;
    if (flags & 8) kit |= b2Draw::e_aabbBit;
    if (flags & 64) kit |= b2Draw::e_pairBit;
    DebugRender drawer(w->scale);
    drawer.SetFlags(kit);
    w->kit()->SetDebugDraw(&drawer);
    w->kit()->DebugDraw();
    // The drawer lives on this function's stack, so the world must let go of its pointer before
    // the return.
    w->kit()->SetDebugDraw(nullptr);
}

// The calling instance's fixtures and joints in the current colour.
void F_DrawDebug(RValue&, VXObjectBase* self, VXObjectBase*, int, RValue*) {
    CPhysicsWorld* w = Physics_CurrentWorld();
    if (!w) {
        Runtime_ReportError("%s", kNoWorld);
        return;
    }
    CInstance* instance = self && self->objectKind == OBJECT_KIND_INSTANCE ? static_cast<CInstance*>(self) : nullptr;
    if (!instance || !instance->physics) return;
    b2Body* body = instance->physics->body;
    const float f = 1.0f / w->scale;
    auto line = [f](b2Vec2 a, b2Vec2 b) { GR_Draw_Line(a.x * f, a.y * f, b.x * f, b.y * f); };
    const b2Vec2 p = body->GetPosition();
    for (b2Fixture* fixture = body->GetFixtureList(); fixture; fixture = fixture->GetNext()) {
        const b2Shape* shape = fixture->GetShape();
        if (shape->GetType() == b2Shape::e_circle) {
            const float r = shape->m_radius;
            GR_Draw_Ellipse((p.x - r) * f, (p.y - r) * f, (p.x + r) * f, (p.y + r) * f, true);
        } else if (shape->GetType() == b2Shape::e_polygon) {
            const auto* polygon = static_cast<const b2PolygonShape*>(shape);
            const int32 n = polygon->m_count;
            // Corners are stored relative to the body, so GetWorldPoint applies its place and
            // rotation; the modulo joins the last corner to the first.
            for (int32 i = 0; i < n; ++i)
                line(body->GetWorldPoint(polygon->m_vertices[i]), body->GetWorldPoint(polygon->m_vertices[(i + 1) % n]));
        }
    }
    for (b2JointEdge* edge = body->GetJointList(); edge; edge = edge->next) {
        b2Joint* joint = edge->joint;
        const b2Vec2 a = joint->GetAnchorA();
        switch (joint->GetType()) {
            case e_revoluteJoint:
                // The 2 is added after the conversion, so the cross spans 4 pixels at whatever
                // scale the world has.
                GR_Draw_Line(a.x * f - 2, a.y * f - 2, a.x * f + 2, a.y * f + 2);
                GR_Draw_Line(a.x * f - 2, a.y * f + 2, a.x * f + 2, a.y * f - 2);
                break;
            case e_prismaticJoint: line(a, p); break;
            case e_distanceJoint: line(a, joint->GetAnchorB()); break;
            case e_pulleyJoint: {
                auto* pulley = static_cast<b2PulleyJoint*>(joint);
                // Only this body's side of the pulley is drawn, from its own anchor up to its
                // ground anchor, followed by the line between the two ground anchors.
                if (joint->GetBodyA() == body) line(a, pulley->GetGroundAnchorA());
                else line(joint->GetAnchorB(), pulley->GetGroundAnchorB());
                line(pulley->GetGroundAnchorA(), pulley->GetGroundAnchorB());
                break;
            }
            default: break;
        }
    }
}

}  // namespace

BuiltinFunction PhysicsDebug_WorldDrawBuiltin() { return F_WorldDrawDebug; }
BuiltinFunction PhysicsDebug_DrawBuiltin() { return F_DrawDebug; }
