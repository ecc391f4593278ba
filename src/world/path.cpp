/*
 * Keeps paths as control points and derives from them a polyline with running lengths, which
 * position lookups read. Methods that edit the points rebuild the polyline at once, so a lookup
 * never meets a stale shape. Paths live in a table of owning slots whose index is the handle
 * scripts use, and a deleted slot stays empty so the other indices hold. Starting a path stores
 * its index, speed and origin in the instance's timeline; each advance then moves a position in
 * 0..1 and turns it into world coordinates. The script built-ins at the end are thin wrappers over
 * these calls.
 */
#include "world/path.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <memory>

#include "assets/asset_lookup.h"
#include "gamedata/gamedata_view.h"
#include "runtime/convert.h"
#include "runtime/error.h"
#include "runtime/function_table.h"
#include "runtime/shared_string.h"
#include "world/instance.h"

// ---- CPath ---------------------------------------------------------------------------------------------

int32_t CPath::AddPoint(float x, float y, float speed) {
    m_points.push_back({x, y, speed});
    Recompute();
    return static_cast<int32_t>(m_points.size()) - 1;
}

// An index equal to the point count is allowed and appends; anything outside 0..count is ignored.
void CPath::InsertPoint(int32_t index, float x, float y, float speed) {
    if (index < 0 || index > PointCount()) return;
    m_points.insert(m_points.begin() + index, PathPoint{x, y, speed});
    Recompute();
}

void CPath::ChangePoint(int32_t index, float x, float y, float speed) {
    if (index < 0 || index >= PointCount()) return;
    m_points[index] = {x, y, speed};
    Recompute();
}

void CPath::DeletePoint(int32_t index) {
    if (index < 0 || index >= PointCount()) return;
    m_points.erase(m_points.begin() + index);
    Recompute();
}

void CPath::Clear() {
    m_points.clear();
    m_computed.clear();
    m_length = 0;
}

void CPath::CopyFrom(const CPath& other) {
    if (&other == this) return;
    m_kind = other.m_kind;
    m_closed = other.m_closed;
    m_precision = other.m_precision;
    m_points = other.m_points;
    Recompute();
}

void CPath::Append(const CPath& other) {
    if (other.m_points.empty()) return;
    std::vector<PathPoint> copy = other.m_points;  // the path may be appended to itself
    m_points.insert(m_points.end(), copy.begin(), copy.end());
    Recompute();
}

// The cast to unsigned turns negative kinds into large numbers, so one comparison sends everything
// but 0 and 1 to kind 0, the straight polyline.
void CPath::SetKind(int32_t kind) {
    m_kind = static_cast<uint32_t>(kind) <= 1 ? kind : 0;
    Recompute();
}
void CPath::SetClosed(bool closed) {
    m_closed = closed;
    Recompute();
}
// Precision is the recursion depth of Subdivide, so the clamp bounds the work: one corner yields
// at most 2^precision - 1 points, 15 at the default 4 and 255 at 8.
void CPath::SetPrecision(int32_t precision) {
    m_precision = std::clamp(precision, 0, 8);
    Recompute();
}

void CPath::Shift(float dx, float dy) {
    for (PathPoint& p : m_points) {
        p.x += dx;
        p.y += dy;
    }
    Recompute();
}

// Turns the points about the centre of their bounding box, with the angle in degrees. At 90 the
// cosine is about 0 and the sine 1, so a point 10 to the right of the centre lands at y = cy - 10:
// positive angles turn towards smaller y.
void CPath::Rotate(float angle) {
    float cx, cy;
    GetCenter(&cx, &cy);
    float a = angle * 3.1415927f / 180.0f, c = std::cos(a), s = std::sin(a);
    for (PathPoint& p : m_points) {
        float x = p.x - cx, y = p.y - cy;
        p.x = cx + c * x + s * y;
        p.y = cy + c * y - s * x;
    }
    Recompute();
}

void CPath::Scale(float xs, float ys) {
    float cx, cy;
    GetCenter(&cx, &cy);
    for (PathPoint& p : m_points) {
        p.x = cx + xs * (p.x - cx);
        p.y = cy + ys * (p.y - cy);
    }
    Recompute();
}

void CPath::Mirror() { Scale(-1, 1); }
void CPath::Flip() { Scale(1, -1); }

void CPath::Reverse() {
    if (m_points.size() < 2) return;
    std::reverse(m_points.begin(), m_points.end());
    Recompute();
}

// The centre of the bounding box, not the average of the points: x values 0, 1 and 10 give 5.
void CPath::GetCenter(float* cx, float* cy) const {
    if (m_points.empty()) {
        *cx = *cy = 0;
        return;
    }
    float minX = m_points[0].x, maxX = minX, minY = m_points[0].y, maxY = minY;
    for (const PathPoint& p : m_points) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    *cx = (minX + maxX) / 2;
    *cy = (minY + maxY) / 2;
}

PathPoint CPath::Point(int32_t index) const {
    if (index < 0 || index >= PointCount()) return {0, 0, 1};
    return m_points[index];
}

// Maps t to a place by distance travelled, not by point number, and interpolates x, y and speed
// within the segment. With running lengths 0, 100 and 300, t = 0.5 gives L = 150, which falls in
// the second segment at f = (150 - 100) / 200 = 0.25. An empty polyline answers the origin with
// speed factor 100.
PathPoint CPath::GetPosition(float t) const {
    const int32_t n = static_cast<int32_t>(m_computed.size());
    if (n == 0) return {0, 0, 100};
    if (!(t >= 0)) t = 0;  // NaN too
    if (t > 1) t = 1;
    auto at = [&](int32_t k) { return PathPoint{m_computed[k].x, m_computed[k].y, m_computed[k].speed}; };
    if (n == 1 || m_length == 0 || t == 0) return at(0);
    if (t == 1) return at(n - 1);
    float L = m_length * t;
    // The last segment is the default and the search stops short of it, so an L that rounding
    // pushes up to the full length still finds a segment.
    int32_t k = n - 2;
    for (int32_t i = 0; i <= n - 3; ++i)
        if (L < m_computed[i + 1].length) {
            k = i;
            break;
        }
    float d = m_computed[k + 1].length - m_computed[k].length;
    // Two coinciding points make a segment of no length, which the division below could not
    // handle.
    if (d == 0) return at(k);
    float f = (L - m_computed[k].length) / d;
    const PathComputedPoint& a = m_computed[k];
    const PathComputedPoint& b = m_computed[k + 1];
    return {a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f, a.speed + (b.speed - a.speed) * f};
}

// Rebuilds m_computed and m_length from the points, kind, closed flag and precision; a method that
// changes one of those must end here. A closed straight path repeats its first point so that the
// closing side counts: the corners of a 10 by 10 square measure 40 closed and 30 open.
void CPath::Recompute() {
    m_computed.clear();
    if (m_kind == 1) {
        ComputeSmooth();
    } else {
        for (const PathPoint& p : m_points) AddComputed(p);
        if (m_closed && !m_points.empty()) AddComputed(m_points[0]);
    }
    m_length = 0;
    for (size_t k = 0; k < m_computed.size(); ++k) {
        if (k > 0) {
            float dx = m_computed[k].x - m_computed[k - 1].x, dy = m_computed[k].y - m_computed[k - 1].y;
            m_length += std::sqrt(dx * dx + dy * dy);
        }
        // Each point stores the distance from the start up to itself, so the lengths never
        // decrease, which the search in GetPosition relies on.
        m_computed[k].length = m_length;
    }
}

// Rounds each corner with a quadratic curve from the middle of one side to the middle of the next,
// using the corner point as control. The curve is drawn towards the control points but need not
// pass through them; an open path keeps its first and last points.
void CPath::ComputeSmooth() {
    const int32_t n = PointCount();
    if (n == 0) return;
    // At depth 0 Subdivide adds nothing, and a closed path has no fixed ends to fall back on, so
    // the polyline stays empty and the length 0.
    if (m_closed && m_precision == 0) return;
    auto mid = [](const PathPoint& a, const PathPoint& b) {
        return PathPoint{(a.x + b.x) / 2, (a.y + b.y) / 2, (a.speed + b.speed) / 2};
    };
    if (!m_closed) AddComputed(m_points[0]);
    // A closed path has a corner at each of its n points, with the indices wrapping round; an open
    // one has n - 2 inner corners. With 4 open points i takes 0 and 1, rounding points 1 and 2;
    // with fewer than 3 the loop does not run and only the ends remain.
    const int32_t last = m_closed ? n - 1 : n - 3;
    for (int32_t i = 0; i <= last; ++i) {
        const PathPoint& p0 = m_points[i % n];
        const PathPoint& p1 = m_points[(i + 1) % n];
        const PathPoint& p2 = m_points[(i + 2) % n];
        Subdivide(m_precision, mid(p0, p1), p1, mid(p1, p2));
    }
    if (m_closed) {
        if (!m_computed.empty()) m_computed.push_back(m_computed[0]);
    } else {
        AddComputed(m_points[n - 1]);
    }
}

// Splits the curve at its middle and recurses into both halves. For a = (0, 0), b = (8, 0), c =
// (8, 8) the middle is ((0 + 16 + 8) / 4, (0 + 0 + 8) / 4) = (6, 2). Adding left half, middle,
// right half keeps the points in travel order, which the running lengths need. The ends a and c
// are not added here.
void CPath::Subdivide(int32_t depth, PathPoint a, PathPoint b, PathPoint c) {
    if (depth <= 0) return;
    PathPoint m{(a.x + 2 * b.x + c.x) / 4, (a.y + 2 * b.y + c.y) / 4, (a.speed + 2 * b.speed + c.speed) / 4};
    auto far = [](const PathPoint& p, const PathPoint& q) {
        float dx = p.x - q.x, dy = p.y - q.y;
        // Squared distance against 16: a half is split further only while its control leg is
        // longer than 4 units.
        return dx * dx + dy * dy > 16;
    };
    auto half = [](const PathPoint& p, const PathPoint& q) {
        return PathPoint{(p.x + q.x) / 2, (p.y + q.y) / 2, (p.speed + q.speed) / 2};
    };
    if (far(a, b)) Subdivide(depth - 1, a, half(a, b), m);
    AddComputed(m);
    if (far(b, c)) Subdivide(depth - 1, m, half(b, c), c);
}

// ---- Path table --------------------------------------------------------------------------------------------

namespace {
// A null entry is an empty slot. The slots own heap objects, so a CPath pointer stays valid while
// the table grows, until its path is deleted or the table is replaced or freed.
std::vector<std::unique_ptr<CPath>> s_paths;
// The paths' names, filled exactly where a path exists.
AssetNameTable& Names() { return Asset_Names(ASSET_PATH); }

// New paths go at the end, never into an empty slot, so creating one cannot reuse the index of a
// deleted path.
int32_t AddSlot(std::unique_ptr<CPath> path) {
    int32_t index = static_cast<int32_t>(s_paths.size());
    s_paths.push_back(std::move(path));
    Names().Set(index, ("__newpath" + std::to_string(index)).c_str());
    return index;
}
}  // namespace

int32_t Path_Create() { return AddSlot(std::make_unique<CPath>()); }

CPath* Path_Get(int32_t index) {
    return index >= 0 && index < static_cast<int32_t>(s_paths.size()) ? s_paths[index].get() : nullptr;
}
bool Path_Exists(int32_t index) { return Path_Get(index) != nullptr; }
const char* Path_GetName(int32_t index) { return Path_Exists(index) ? Names().Name(index) : "<undefined>"; }
int32_t Path_Count() { return static_cast<int32_t>(s_paths.size()); }
int32_t Path_CountLive() {
    int32_t live = 0;
    for (const auto& path : s_paths) live += path ? 1 : 0;
    return live;
}

int32_t Path_FindByName(const char* name) {
    return Names().Find(name);
}

// The destination must lie inside the table but may be empty; a live one keeps its name and index
// and only takes over the shape.
bool Path_Assign(int32_t destination, int32_t source) {
    CPath* from = Path_Get(source);
    if (!from || destination < 0 || destination >= Path_Count()) return false;
    if (destination == source) {
        Runtime_ReportError("ERROR: Can not assign a path to itself!");
        return false;
    }
    if (!s_paths[destination]) {
        // A deleted slot comes back without its name.
        s_paths[destination] = std::make_unique<CPath>();
        Names().Set(destination, "");
    }
    s_paths[destination]->CopyFrom(*from);
    return true;
}

int32_t Path_Duplicate(int32_t index) {
    CPath* from = Path_Get(index);
    if (!from) return -1;
    auto copy = std::make_unique<CPath>();
    copy->CopyFrom(*from);
    return AddSlot(std::move(copy));
}

// Empties the slot without shrinking the table. An instance still following the path gets null
// from Path_Get at its next advance and is no longer moved.
bool Path_Delete(int32_t index) {
    if (!Path_Exists(index)) return false;
    s_paths[index].reset();
    Names().Erase(index);
    return true;
}

void Path_FreeAll() {
    s_paths.clear();
    Names().Clear();
}

// Reads the chunk into local lists and swaps them in only when every entry passed, so a bad file
// leaves the present table and names alone. An entry is a name reference, kind, closed flag,
// precision and point count, 4 bytes each, then 12 bytes per point from offset 20.
bool Path_Load(GameDataView& file, const GameDataChunk& chunk) {
    const char* saved = file.Context();
    file.SetContext("PATH");
    GameDataList list;
    bool ok = file.ListAt(chunk.payloadOffset, &list);
    std::vector<std::unique_ptr<CPath>> paths;
    std::vector<std::string> names;
    for (uint32_t i = 0; ok && i < list.count; ++i) {
        uint32_t at;
        ok = file.ListEntry(list, i, &at);
        if (!ok) break;
        // An offset of 0 is an empty slot; it still takes an index, because paths are known by
        // their place in the list.
        if (at == 0) {
            paths.emplace_back();
            names.emplace_back();
            continue;
        }
        uint32_t nameRef;
        int32_t kind, closed, precision, count;
        const char* name = nullptr;
        ok = file.U32At(at, &nameRef) && file.RequiredStringAt(nameRef, &name) && file.I32At(at + 4, &kind) &&
             file.I32At(at + 8, &closed) && file.I32At(at + 12, &precision) && file.I32At(at + 16, &count);
        if (!ok) break;
        if (count < 0) {
            ok = file.Fail("path %s: point count %d", name, count);
            break;
        }
        // Checks the complete run of points once, which is why the reads in the loop below ignore
        // their results. Negative counts had to go first, since the cast would turn -1 into over
        // four billion.
        ok = file.CheckCount(at + 20, static_cast<uint32_t>(count), 12);
        if (!ok) break;
        auto path = std::make_unique<CPath>();
        path->SetKind(kind == 1 ? 1 : 0);
        path->SetClosed(closed != 0);
        // Stored precisions outside 0..8 are clamped as the setter clamps, keeping smoothing bounded.
        path->SetPrecision(precision);
        for (int32_t k = 0; k < count; ++k) {
            float x = 0, y = 0, speed = 0;
            file.F32At(at + 20 + 12 * k, &x);
            file.F32At(at + 24 + 12 * k, &y);
            file.F32At(at + 28 + 12 * k, &speed);
            path->AddPoint(x, y, speed);
        }
        paths.push_back(std::move(path));
        names.emplace_back(name);
    }
    file.SetContext(saved);
    if (!ok) return false;
    s_paths = std::move(paths);
    Names().Clear();
    for (size_t i = 0; i < s_paths.size(); ++i)
        if (s_paths[i]) Names().Set(static_cast<int32_t>(i), names[i].c_str());
    return true;
}

// ---- Following paths ----------------------------------------------------------------------------------------

void Instance_StartPath(CInstance* i, int32_t path, float speed, float scale, float orientation, bool relative,
                        int32_t endAction) {
    if (!i) return;
    InstancePathTimeline* r = i->PathTimeline();
    // Written first, so a negative path simply ends the following and leaves the other timeline
    // fields as they were. A missing path, one without length and a negative scale end with index
    // -1 too.
    r->pathIndex = path;
    if (path < 0) return;
    CPath* p = Path_Get(path);
    if (!p || !(p->GetLength() > 0)) {
        r->pathIndex = -1;
        return;
    }
    r->pathSpeed = speed;
    i->SetPathPosition(speed >= 0 ? 0.0f : 1.0f);
    i->SetPathPositionPrevious(r->pathPosition);
    r->pathScale = scale;
    if (scale < 0) {
        r->pathIndex = -1;
        return;
    }
    r->pathOrientation = orientation;
    r->pathEndAction = endAction;
    if (relative) {
        r->pathStartX = i->x;
        r->pathStartY = i->y;
    } else {
        // An absolute start moves the instance onto the path, at the far end when the speed is
        // negative. The stored origin is the point at position 0 in both cases, because
        // Instance_AdvancePath measures offsets from there.
        PathPoint at = p->GetPosition(speed < 0 ? 1.0f : 0.0f);
        i->SetPosition(at.x, at.y);
        PathPoint start = p->GetPosition(0);
        r->pathStartX = start.x;
        r->pathStartY = start.y;
    }
}

// Moves the path position by one step, lets the end action settle what happens at the ends, then
// places the instance. Without a timeline or a path that has length it returns false and changes
// nothing.
bool Instance_AdvancePath(CInstance* i) {
    if (!i || !i->pathTimeline) return false;
    InstancePathTimeline* r = i->pathTimeline;
    CPath* path = Path_Get(r->pathIndex);
    if (!path || !(path->GetLength() > 0)) return false;
    float theta = r->pathOrientation * 3.1415927f / 180.0f;
    float c = std::cos(theta), sn = std::sin(theta);
    PathPoint here = path->GetPosition(r->pathPosition);
    float p = r->pathPosition;
    // Speed factors act as percentages and the position is a fraction of the length: factor 100,
    // scale 1, path speed 4 and length 200 advance by 4 / 200 = 0.02, factor 50 by half of that.
    // Dividing by the scale keeps the world speed the same on an enlarged path. At scale 0 the
    // position stands still instead of dividing by zero.
    if (r->pathScale != 0) p += (here.speed / (r->pathScale * 100.0f)) * r->pathSpeed / path->GetLength();
    if (!std::isfinite(p)) p = r->pathPosition;
    float s = r->pathSpeed;
    bool ended = (p >= 1 || p <= 0) && s != 0;
    // Resting exactly on an end counts only when the speed points outwards, so a follower at 0
    // with a positive speed is not taken to have run off the start.
    bool atStart = p < 0 || (p == 0 && s < 0);
    bool atEnd = p > 1 || (p == 1 && s > 0);
    float position = p;
    // Actions 1 to 3 carry the overshoot on instead of cutting it: at p = 1.03 action 1 continues
    // at 0.03 and action 3 turns back at 0.97. Action 0 and unlisted numbers release the path by
    // setting its index to -1, yet the instance is still placed below.
    switch (r->pathEndAction) {
        case 0:
            if (atStart) {
                position = 0;
                r->pathIndex = -1;
            } else if (atEnd) {
                position = 1;
                r->pathIndex = -1;
            }
            break;
        case 1:
            if (atStart) position = p + 1;
            else if (atEnd) position = p - 1;
            break;
        case 2: {
            if (!atStart && !atEnd) break;
            // Continues from where the round ended by moving the stored origin by the scaled and
            // turned offset from path start to path end. A path from (0, 0) to (100, 0) with
            // origin (50, 50), scale 1 and orientation 0 gives the new origin (150, 50). On a
            // closed path the offset is 0.
            PathPoint a = path->GetPosition(0), b = path->GetPosition(1);
            float dx = b.x - a.x, dy = b.y - a.y;
            float X = r->pathScale * (dx * c + dy * sn), Y = r->pathScale * (dy * c - dx * sn);
            if (atEnd) {
                r->pathStartX += X;
                r->pathStartY += Y;
                position = p - 1;
            } else {
                r->pathStartX -= X;
                r->pathStartY -= Y;
                position = p + 1;
            }
            break;
        }
        case 3:
            if (atStart) {
                position = -p;
                r->pathSpeed = std::fabs(r->pathSpeed);
            } else if (atEnd) {
                r->pathSpeed = -std::fabs(r->pathSpeed);
                position = 2 - p;
            }
            break;
        default:
            if (p >= 1 || p <= 0) {
                position = 1;
                r->pathIndex = -1;
            }
            break;
    }
    i->SetPathPosition(position);
    // The offset from the path's first position is scaled, turned and added to the stored origin,
    // so relative and absolute starts share this code.
    PathPoint at = path->GetPosition(r->pathPosition), origin = path->GetPosition(0);
    float x = at.x - origin.x, y = at.y - origin.y;
    float wx = r->pathStartX + r->pathScale * (x * c + y * sn);
    float wy = r->pathStartY + r->pathScale * (y * c - x * sn);
    // These differences need the old x and y; after SetPosition both would be 0.
    i->SetHSpeed(wx - i->x);
    i->SetVSpeed(wy - i->y);
    if (i->speed != 0) i->SetSpeed(0);
    i->SetPosition(wx, wy);
    return ended;
}

// ---- Built-ins -------------------------------------------------------------------------------------------------

namespace {

// A missing argument is replaced by an undefined value before the conversion, so a short call
// never reads past argc.
int32_t I(RValue* a, int argc, int n) { return Arg_GetInt32(Arg_OrUndefined(a, argc, n), 0); }
float F(RValue* a, int argc, int n) { return Arg_GetFloat(Arg_OrUndefined(a, argc, n), 0); }
bool B(RValue* a, int argc, int n) { return Arg_GetBool(Arg_OrUndefined(a, argc, n), 0); }
// Gives null for a self that is not an instance, which Instance_StartPath ignores.
CInstance* Self(VXObjectBase* self) {
    return self && self->objectKind == OBJECT_KIND_INSTANCE ? static_cast<CInstance*>(self) : nullptr;
}

// A setter or edit of a path: a missing path changes nothing and the result stays undefined.
#define PATH_OP(name, body)                                                         \
    void name(RValue&, VXObjectBase*, VXObjectBase*, int argc, RValue* a) {         \
        CPath* p = Path_Get(I(a, argc, 0));                                         \
        if (!p) return;                                                             \
        body;                                                                       \
    }
// A query of a path: `missing` when there is no such path.
#define PATH_GET(name, missing, value)                                              \
    void name(RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue* a) {       \
        const CPath* p = Path_Get(I(a, argc, 0));                                   \
        r = p ? static_cast<double>(value) : (missing);                             \
    }

void F_PathAdd(RValue& r, VXObjectBase*, VXObjectBase*, int, RValue*) { r = static_cast<double>(Path_Create()); }
void F_PathDuplicate(RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue* a) {
    const int32_t index = I(a, argc, 0);
    if (!Path_Exists(index)) {
        r = 0.0;
        Runtime_ReportError("Trying to duplicate non-existing path.");
        return;
    }
    r = static_cast<double>(Path_Duplicate(index));
}
void F_PathAssign(RValue&, VXObjectBase*, VXObjectBase*, int argc, RValue* a) {
    if (!Path_Assign(I(a, argc, 0), I(a, argc, 1))) Runtime_ReportError("Error assigning a path.");
}
void F_PathDelete(RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue* a) {
    const int32_t index = I(a, argc, 0);
    if (!Path_Exists(index)) {
        r = 0.0;
        Runtime_ReportError("Trying to delete non-existing path.");
        return;
    }
    r = Path_Delete(index) ? 1.0 : 0.0;
}
void F_PathExists(RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue* a) {
    r = Path_Exists(I(a, argc, 0)) ? 1.0 : 0.0;
}
void F_PathGetName(RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue* a) {
    RValue_SetString(&r, Path_GetName(I(a, argc, 0)));
}
// Argument 0 picks the path and the rest go to the method. Edits hand nothing back to the script,
// not even the new index from AddPoint.
PATH_OP(F_PathAddPoint, p->AddPoint(F(a, argc, 1), F(a, argc, 2), F(a, argc, 3)))
PATH_OP(F_PathInsertPoint, p->InsertPoint(I(a, argc, 1), F(a, argc, 2), F(a, argc, 3), F(a, argc, 4)))
PATH_OP(F_PathChangePoint, p->ChangePoint(I(a, argc, 1), F(a, argc, 2), F(a, argc, 3), F(a, argc, 4)))
PATH_OP(F_PathDeletePoint, p->DeletePoint(I(a, argc, 1)))
PATH_OP(F_PathClearPoints, p->Clear())
PATH_OP(F_PathSetKind, p->SetKind(I(a, argc, 1)))
PATH_OP(F_PathSetClosed, p->SetClosed(B(a, argc, 1)))
PATH_OP(F_PathSetPrecision, p->SetPrecision(I(a, argc, 1)))
PATH_OP(F_PathShift, p->Shift(F(a, argc, 1), F(a, argc, 2)))
PATH_OP(F_PathRotate, p->Rotate(F(a, argc, 1)))
PATH_OP(F_PathRescale, p->Scale(F(a, argc, 1), F(a, argc, 2)))
PATH_OP(F_PathMirror, p->Mirror())
PATH_OP(F_PathFlip, p->Flip())
PATH_OP(F_PathReverse, p->Reverse())
PATH_GET(F_PathGetX, -1.0, p->GetPosition(F(a, argc, 1)).x)
PATH_GET(F_PathGetY, -1.0, p->GetPosition(F(a, argc, 1)).y)
PATH_GET(F_PathGetSpeed, -1.0, p->GetPosition(F(a, argc, 1)).speed)
PATH_GET(F_PathGetLength, -1.0, p->GetLength())
PATH_GET(F_PathGetKind, -1.0, p->Kind())
PATH_GET(F_PathGetClosed, 0.0, p->Closed() ? 1 : 0)
PATH_GET(F_PathGetPrecision, -1.0, p->Precision())
PATH_GET(F_PathGetNumber, -1.0, p->PointCount())
PATH_GET(F_PathGetPointX, -1.0, p->Point(I(a, argc, 1)).x)
PATH_GET(F_PathGetPointY, -1.0, p->Point(I(a, argc, 1)).y)
PATH_GET(F_PathGetPointSpeed, -1.0, p->Point(I(a, argc, 1)).speed)
#undef PATH_GET
#undef PATH_OP

void F_PathAppend(RValue&, VXObjectBase*, VXObjectBase*, int argc, RValue* a) {
    CPath* p = Path_Get(I(a, argc, 0));
    if (!p) {
        Runtime_ReportError("Appending to non-existing path.");
        Runtime_ReportError("Appending a non-existing path.");
        return;
    }
    if (const CPath* q = Path_Get(I(a, argc, 1))) p->Append(*q);
}
void F_PathStart(RValue&, VXObjectBase* self, VXObjectBase*, int argc, RValue* a) {
    // Scripts pass the end action third and an absolute flag last, so the flag is inverted for the
    // relative parameter. Scale 1 and orientation 0 are fixed here.
    Instance_StartPath(Self(self), I(a, argc, 0), F(a, argc, 1), 1.0f, 0.0f, !B(a, argc, 3), I(a, argc, 2));
}
void F_PathEnd(RValue&, VXObjectBase* self, VXObjectBase*, int, RValue*) {
    Instance_StartPath(Self(self), -1, 0, 1.0f, 0.0f, false, 0);
}

// Following a path: rows of the game group.
const BuiltinDef kPathMotionBuiltins[] = {
    {"path_start", F_PathStart, 4},
    {"path_end", F_PathEnd, 0},
};

// The path table and records: rows of the resource group, in its order.
const BuiltinDef kPathBuiltins[] = {
    {"path_exists", F_PathExists, 1},
    {"path_get_name", F_PathGetName, 1},
    {"path_get_length", F_PathGetLength, 1},
    {"path_get_kind", F_PathGetKind, 1},
    {"path_get_closed", F_PathGetClosed, 1},
    {"path_get_precision", F_PathGetPrecision, 1},
    {"path_get_number", F_PathGetNumber, 1},
    {"path_get_point_x", F_PathGetPointX, 2},
    {"path_get_point_y", F_PathGetPointY, 2},
    {"path_get_point_speed", F_PathGetPointSpeed, 2},
    {"path_get_x", F_PathGetX, 2},
    {"path_get_y", F_PathGetY, 2},
    {"path_get_speed", F_PathGetSpeed, 2},
    {"path_set_kind", F_PathSetKind, 2},
    {"path_set_closed", F_PathSetClosed, 2},
    {"path_set_precision", F_PathSetPrecision, 2},
    {"path_add", F_PathAdd, 0},
    {"path_duplicate", F_PathDuplicate, 1},
    {"path_assign", F_PathAssign, 2},
    {"path_append", F_PathAppend, 2},
    {"path_delete", F_PathDelete, 1},
    {"path_add_point", F_PathAddPoint, 4},
    {"path_insert_point", F_PathInsertPoint, 5},
    {"path_change_point", F_PathChangePoint, 5},
    {"path_delete_point", F_PathDeletePoint, 2},
    {"path_clear_points", F_PathClearPoints, 1},
    {"path_reverse", F_PathReverse, 1},
    {"path_mirror", F_PathMirror, 1},
    {"path_flip", F_PathFlip, 1},
    {"path_rotate", F_PathRotate, 2},
    {"path_rescale", F_PathRescale, 3},
    {"path_shift", F_PathShift, 3},
};

}  // namespace

void Path_RegisterMotion() {
    Function_AddGroup(kPathMotionBuiltins, static_cast<int32_t>(std::size(kPathMotionBuiltins)));
}
void Path_Register() { Function_AddGroup(kPathBuiltins, static_cast<int32_t>(std::size(kPathBuiltins))); }
