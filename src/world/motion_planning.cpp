/*
 * Plans movement in two ways: a breadth-first search over a grid of cells, and stepping an
 * instance towards a goal with collision tests. Grids live in s_grids and are addressed by slot
 * number; scripts mark cells forbidden, and CGrid::FindPath turns a route into path points. The
 * step functions move the instance once, while LinearPath and PotentialPath repeat such steps,
 * record each position and put the instance back through SavedPlace. The search queue and the
 * potential settings are shared by all callers, so a search must finish before another starts.
 */
#include "world/motion_planning.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <memory>

#include "assets/sprite.h"
#include "data/ds_grid.h"
#include "data/ds_pool.h"
#include "render/primitives.h"
#include "runtime/convert.h"
#include "runtime/error.h"
#include "runtime/function_table.h"
#include "world/collision.h"
#include "world/collision_queries.h"
#include "world/instance.h"
#include "world/object.h"
#include "world/path.h"
#include "world/room.h"
#include "world/room_list.h"
#include "world/selectors.h"

namespace {

// The index is the grid id. A destroyed grid leaves a null slot so that other ids stay valid, and
// MpGrid_Create fills such slots again.
std::vector<std::unique_ptr<CGrid>> s_grids;

// The shared search queue: a ring buffer that only grows (4096 entries at first use).
struct SearchQueue {
    // The size has to stay a power of two, since positions wrap by masking with size - 1: in a
    // ring of 4096, the entry after 4095 is 4095 + 1 & 4095 = 0. Starting at 4096 and doubling
    // keeps that true.
    std::vector<int32_t> ring;
    size_t head = 0, length = 0;
    void Reset() {
        // The buffer is kept between searches; just the positions are reset.
        if (ring.empty()) ring.resize(4096);
        head = length = 0;
    }
    void Push(int32_t v) {
        if (length == ring.size()) {
            std::vector<int32_t> bigger(ring.size() * 2);
            // The entries are copied in queue order starting at 0, because the old wrap point
            // means nothing in the larger ring. That is why head becomes 0 afterwards.
            for (size_t k = 0; k < length; ++k) bigger[k] = ring[(head + k) & (ring.size() - 1)];
            ring.swap(bigger);
            head = 0;
        }
        ring[(head + length) & (ring.size() - 1)] = v;
        ++length;
    }
    // Does not test for an empty queue; the caller checks length first.
    int32_t Pop() {
        int32_t v = ring[head];
        head = (head + 1) & (ring.size() - 1);
        --length;
        return v;
    }
} s_queue;

// Used by PotentialTry and PotentialTurn for all instances. Angles are in degrees, and ahead is a
// multiple of the step speed. mp_potential_settings replaces the four values together.
struct PotentialSettings {
    float maxRotation = 30, rotationStep = 10, ahead = 3;
    bool onSpot = true;
} s_potential;

}  // namespace

// A cell is 0 when free and -1 when forbidden; values above 0 exist just during FindPath. Storage
// is column by column, with cell (cx, cy) at cx * vcells + cy. The sizes are checked by
// MpGrid_Create, not here.
CGrid::CGrid(int32_t l, int32_t t, int32_t h, int32_t v, int32_t cw, int32_t ch)
    : left(l), top(t), cellWidth(cw), cellHeight(ch), hcells(h), vcells(v),
      cells(static_cast<size_t>(h) * static_cast<size_t>(v), 0) {}

void CGrid::SetRectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t value) {
    // The corners may come in either order. The subtraction is done in 64 bits, because the
    // difference of two int32_t coordinates can overflow 32.
    int64_t c0 = (static_cast<int64_t>(std::min(x1, x2)) - left) / cellWidth;
    int64_t c1 = (static_cast<int64_t>(std::max(x1, x2)) - left) / cellWidth;
    int64_t r0 = (static_cast<int64_t>(std::min(y1, y2)) - top) / cellHeight;
    int64_t r1 = (static_cast<int64_t>(std::max(y1, y2)) - top) / cellHeight;
    // Clamping just the near side up and the far side down means that a rectangle lying wholly
    // beyond the right or bottom edge leaves c0 > c1 or r0 > r1, and the loops do nothing.
    c0 = std::max<int64_t>(c0, 0);
    r0 = std::max<int64_t>(r0, 0);
    c1 = std::min<int64_t>(c1, hcells - 1);
    r1 = std::min<int64_t>(r1, vcells - 1);
    for (int64_t cx = c0; cx <= c1; ++cx)
        for (int64_t cy = r0; cy <= r1; ++cy) *Cell(static_cast<int32_t>(cx), static_cast<int32_t>(cy)) = value;
}

// Forbids the cells an instance covers. The bounding box gives the range of candidate cells; then
// either the whole range is marked or each cell is tested against the instance's collision shape.
// Cells are never freed here, so several instances can be added one after another.
void CGrid::AddInstance(CInstance* i, bool prec) {
    // Shrinks the box slightly so that an edge lying exactly on a cell border does not claim the
    // next cell. With 32-pixel cells from 0, a right edge at 64 gives column 1; in compatibility
    // mode the margin is 0 and it gives column 2.
    float e = g_CollisionCompatMode ? 0.0f : 0.0001f;
    // The box may be out of date after a move, so it is recomputed before it is read.
    if (i->instanceFlags & IFLAG_BBOX_DIRTY) Compute_BoundingBox(i, true);
    // Converting a huge or non-finite float to an integer is undefined, so the value is bounded
    // first; non-finite values count as 0.
    auto cell = [](float v) { return std::isfinite(v) ? std::clamp(std::trunc(v), -1e9f, 1e9f) : 0.0f; };
    int64_t c0 = std::max<int64_t>(0, static_cast<int64_t>(cell((i->bboxLeft + e - left) / cellWidth)));
    int64_t c1 = std::min<int64_t>(hcells - 1, static_cast<int64_t>(cell((i->bboxRight - e - left) / cellWidth)));
    int64_t r0 = std::max<int64_t>(0, static_cast<int64_t>(cell((i->bboxTop + e - top) / cellHeight)));
    int64_t r1 = std::min<int64_t>(vcells - 1, static_cast<int64_t>(cell((i->bboxBottom - e - top) / cellHeight)));
    const CSprite* sprite = Instance_CollisionSprite(i);
    // The box alone decides when no precise test was asked for and the box is not that of a
    // rotated sprite without a separate mask. A rotated shape leaves corners of its box empty, so
    // its cells are tested one by one.
    bool boxOnly = !prec && (i->maskIndex >= 0 || !sprite || !sprite->rotated_bounds);
    for (int64_t cx = c0; cx <= c1; ++cx)
        for (int64_t cy = r0; cy <= r1; ++cy) {
            int32_t* c = Cell(static_cast<int32_t>(cx), static_cast<int32_t>(cy));
            if (boxOnly) {
                *c = -1;
                continue;
            }
            // Already forbidden, so the costly collision test can be skipped.
            if (*c == -1) continue;
            float x1 = static_cast<float>(left + cx * cellWidth), y1 = static_cast<float>(top + cy * cellHeight);
            // The last pixel inside the cell, one before its neighbour begins: cell 0 of width 32
            // from 0 spans 0 to 31.
            float x2 = static_cast<float>(left + (cx + 1) * cellWidth - 1);
            float y2 = static_cast<float>(top + (cy + 1) * cellHeight - 1);
            if (CInstance_CollisionRectangle(i, x1, y1, x2, y2, true)) *c = -1;
        }
}

// Breadth-first search from the start cell. Each reached cell is marked with its distance plus
// one, and the route is then read backwards from the goal by falling marks. The path is rewritten
// just when a route is found; on failure it keeps its old points.
bool CGrid::FindPath(CPath* path, int32_t xs, int32_t ys, int32_t xg, int32_t yg, bool diag) {
    if (!path) return false;
    s_queue.Reset();
    auto inside = [&](int32_t x, int32_t y) {
        // The far edges are computed in 64 bits, since the cell size times the cell count can
        // exceed int32_t. They are exclusive, so the divisions below give valid cells.
        return x >= left && y >= top && static_cast<int64_t>(x) < left + static_cast<int64_t>(cellWidth) * hcells &&
               static_cast<int64_t>(y) < top + static_cast<int64_t>(cellHeight) * vcells;
    };
    if (!inside(xs, ys) || !inside(xg, yg)) return false;
    int32_t sx = (xs - left) / cellWidth, sy = (ys - top) / cellHeight;
    int32_t gx = (xg - left) / cellWidth, gy = (yg - top) / cellHeight;
    if (*Cell(sx, sy) == -1 || *Cell(gx, gy) == -1) return false;
    // Marks share storage with the grid contents, so they have to be wiped after the search, found
    // or not. A leftover mark would count as occupied in the next search. Forbidden cells are
    // negative and survive.
    auto clearMarks = [&] {
        for (int32_t& c : cells)
            if (c > 0) c = 0;
    };
    auto index = [&](int32_t cx, int32_t cy) { return cx * vcells + cy; };
    // Free means inside the grid, not forbidden and not yet reached, as a reached cell has a mark
    // above 0. Cell gives null outside the grid, so edge cells need no special case.
    auto freeAt = [&](int32_t cx, int32_t cy) {
        int32_t* c = Cell(cx, cy);
        return c && *c == 0;
    };
    *Cell(sx, sy) = 1;
    // The start is marked 1, not 0, because 0 would make it look unvisited.
    s_queue.Push(index(sx, sy));
    bool found = false;
    while (s_queue.length > 0) {
        int32_t k = s_queue.Pop();
        int32_t cx = k / vcells, cy = k % vcells;
        int32_t v = cells[k];
        if (cx == gx && cy == gy) {
            found = true;
            break;
        }
        // The four neighbours are read before one is visited, because visiting marks them and the
        // diagonal tests below need their state from before.
        bool l = freeAt(cx - 1, cy), r = freeAt(cx + 1, cy), u = freeAt(cx, cy - 1), d = freeAt(cx, cy + 1);
        // Marking at push time, not at pop time, keeps a cell from entering the queue twice.
        auto visit = [&](int32_t nx, int32_t ny) {
            *Cell(nx, ny) = v + 1;
            s_queue.Push(index(nx, ny));
        };
        if (l) visit(cx - 1, cy);
        if (r) visit(cx + 1, cy);
        if (u) visit(cx, cy - 1);
        if (d) visit(cx, cy + 1);
        if (diag) {
            // A diagonal step needs both cells beside it to be free, so the search does not
            // squeeze past the corner of a forbidden cell. It costs one step like a straight one.
            if (l && d && freeAt(cx - 1, cy + 1)) visit(cx - 1, cy + 1);
            if (l && u && freeAt(cx - 1, cy - 1)) visit(cx - 1, cy - 1);
            if (r && d && freeAt(cx + 1, cy + 1)) visit(cx + 1, cy + 1);
            if (r && u && freeAt(cx + 1, cy - 1)) visit(cx + 1, cy - 1);
        }
    }
    if (found) {
        path->Clear();
        path->SetKind(0);
        path->SetClosed(false);
        // The route is built from goal to start and reversed at the end. Its two ends are the
        // exact coordinates passed in, while the points between are cell centres: column 2 of
        // width 32 from 0 gives x = 80.
        path->AddPoint(static_cast<float>(xg), static_cast<float>(yg), 100);
        int32_t cx = gx, cy = gy;
        // Straight steps come first, so they are preferred over diagonals when both lead to the
        // wanted mark; without diag just the first four are tried.
        const int32_t steps[8][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}, {-1, 1}, {1, 1}, {-1, -1}, {1, -1}};
        while (!(cx == sx && cy == sy)) {
            int32_t v = *Cell(cx, cy);
            bool moved = false;
            for (int s = 0; s < (diag ? 8 : 4) && !moved; ++s) {
                int32_t* n = Cell(cx + steps[s][0], cy + steps[s][1]);
                // A goal marked 5 leads through cells marked 4, 3 and 2 to the start at 1, which
                // gives three cell centres between the two end points. When start and goal share a
                // cell the loop does not run and the path has just its two ends.
                if (n && *n == v - 1) {
                    cx += steps[s][0];
                    cy += steps[s][1];
                    moved = true;
                }
            }
            if (!moved) break;  // cannot happen with a consistent search; never loop
            if (cx == sx && cy == sy) break;
            path->AddPoint(static_cast<float>(left + cx * cellWidth + cellWidth / 2),
                           static_cast<float>(top + cy * cellHeight + cellHeight / 2), 100);
        }
        path->AddPoint(static_cast<float>(xs), static_cast<float>(ys), 100);
        path->Reverse();
    }
    clearMarks();
    return found;
}

// Gives null for an id out of range and for a destroyed grid alike, so callers need one test.
CGrid* MpGrid_Get(int32_t id) {
    return id >= 0 && id < static_cast<int32_t>(s_grids.size()) ? s_grids[id].get() : nullptr;
}

// Returns the number of live grids. Highest is -1 when there are none, and allocated counts the
// empty slots too; either pointer may be null.
int32_t MpGrid_Count(int32_t* highest, int32_t* allocated) {
    int32_t live = 0, top = -1;
    for (size_t k = 0; k < s_grids.size(); ++k) {
        if (s_grids[k]) {
            ++live;
            top = static_cast<int32_t>(k);
        }
    }
    if (highest) *highest = top;
    if (allocated) *allocated = static_cast<int32_t>(s_grids.size());
    return live;
}

int32_t MpGrid_Create(int32_t left, int32_t top, int32_t hcells, int32_t vcells, int32_t cellw, int32_t cellh) {
    // Cells of at least one pixel keep the divisions by the cell size valid, and the limit on the
    // product keeps the flat index used by FindPath within int32_t. The product is taken in 64
    // bits so that the test itself cannot overflow. Zero columns or rows are accepted and give a
    // grid without cells.
    if (cellw < 1 || cellh < 1 || hcells < 0 || vcells < 0 ||
        static_cast<int64_t>(hcells) * static_cast<int64_t>(vcells) > 2147483647LL) {
        Runtime_ReportError("mp_grid_create :: invalid grid size (cells %d x %d of %d x %d)", hcells, vcells, cellw,
                            cellh);
        return -1;
    }
    auto grid = std::make_unique<CGrid>(left, top, hcells, vcells, cellw, cellh);
    // The lowest empty slot is taken first, so an id can come back for a new grid after
    // mp_grid_destroy.
    for (size_t k = 0; k < s_grids.size(); ++k)
        if (!s_grids[k]) {
            s_grids[k] = std::move(grid);
            return static_cast<int32_t>(k);
        }
    s_grids.push_back(std::move(grid));
    return static_cast<int32_t>(s_grids.size()) - 1;
}

void MpGrid_FreeAll() { s_grids.clear(); }

// Direction in degrees, counterclockwise on screen with y growing downwards. From the origin, (1,
// -1) gives 45 and (1, 1) gives 315. Vertical lines are answered exactly without atan2, and two
// equal points give 0.
float MP_PointDirection(float x1, float y1, float x2, float y2) {
    float dx = x2 - x1, dy = y2 - y1;
    if (dx == 0) return dy > 0 ? 270.0f : (dy < 0 ? 90.0f : 0.0f);
    float a = std::atan2(dy, dx) * 180.0f / 3.1415927f;
    return a <= 0 ? -a : 360.0f - a;
}

// ---- Linear and potential stepping ------------------------------------------------------------------------

namespace {

// Script selves can be other kinds of object, so the kind is checked before the cast; callers have
// to handle null.
CInstance* Self(VXObjectBase* self) {
    return self && self->objectKind == OBJECT_KIND_INSTANCE ? static_cast<CInstance*>(self) : nullptr;
}

// For SELECTOR_ALL, checkAll chooses between the test against all instances and the plain
// place-free test. For a particular object or instance the flag has no effect.
bool FreeAt(CInstance* i, float x, float y, int32_t obj, bool checkAll) {
    if (obj == SELECTOR_ALL) return checkAll ? Command_PlaceEmpty(i, x, y, SELECTOR_ALL) : Command_PlaceFree(i, x, y);
    return !Command_PlaceMeeting(i, x, y, obj);
}

// Moves once in a straight line towards the goal. The result says whether the goal lies within
// this step, not whether the instance moved: a blocked target leaves the instance where it was.
bool LinearStep(CInstance* i, float gx, float gy, float speed, int32_t obj, bool checkAll) {
    if (i->x == gx && i->y == gy) return true;
    float dx = gx - i->x, dy = gy - i->y, d = std::sqrt(dx * dx + dy * dy);
    bool reached = d <= speed;
    // The unit vector times speed: from (0, 0) towards (30, 40) at speed 5, d is 50 and the step
    // ends at (3, 4). The last step lands on the goal itself, so it cannot overshoot.
    float tx = reached ? gx : i->x + dx / d * speed, ty = reached ? gy : i->y + dy / d * speed;
    if (FreeAt(i, tx, ty, obj, checkAll)) {
        // The direction is taken before the move, since afterwards i->x and i->y would equal the
        // target.
        i->SetDirection(MP_PointDirection(i->x, i->y, tx, ty));
        i->SetPosition(tx, ty);
    }
    return reached;
}

// Tries one heading and moves only if it passes three tests: the turn from the current direction
// is within maxRotation, the spot some steps ahead is free, and the next spot is free. A failed
// try leaves the instance unchanged.
bool PotentialTry(CInstance* i, float dir, float speed, int32_t obj, bool checkAll) {
    auto wrap = [](float a) {
        a = std::fmod(a, 360.0f);
        return a < 0 ? a + 360.0f : a;
    };
    float diff = std::fabs(wrap(i->direction) - wrap(dir));
    // Takes the shorter way round the circle: 350 and 10 differ by 340, which becomes 20.
    if (diff > 180) diff = 360 - diff;
    if (diff > s_potential.maxRotation) return false;
    float r = dir * 3.1415927f / 180.0f;
    float c = std::cos(r), s = std::sin(r);
    // With ahead at 3 and speed 4, the point 12 pixels away is tested. Looking further than the
    // next step lets the instance start turning before it touches an obstacle. The sine is
    // subtracted because y grows downwards.
    if (!FreeAt(i, i->x + c * speed * s_potential.ahead, i->y - s * speed * s_potential.ahead, obj, checkAll)) return false;
    float sx = i->x + c * speed, sy = i->y - s * speed;
    if (!FreeAt(i, sx, sy, obj, checkAll)) return false;
    i->SetDirection(dir);
    i->SetPosition(sx, sy);
    return true;
}

// Fans out from the direct heading, by default base, then 10 degrees to either side, then 20, up
// to 170, and stops at the first that PotentialTry accepts. The heading closest to the goal
// therefore wins. rotationStep has to be above 0 for the loop to end.
void PotentialTurn(CInstance* i, float gx, float gy, float speed, int32_t obj, bool checkAll) {
    float base = MP_PointDirection(i->x, i->y, gx, gy);
    for (float a = 0; a < 180; a += s_potential.rotationStep) {
        if (PotentialTry(i, base - a, speed, obj, checkAll)) return;
        if (PotentialTry(i, base + a, speed, obj, checkAll)) return;
    }
    // With no heading accepted, turning in place brings other headings within maxRotation of the
    // direction for the next call.
    if (s_potential.onSpot) i->SetDirection(i->direction + s_potential.maxRotation);
}

// One step around obstacles. Within one step of the goal it returns true, moving there if the spot
// is free; otherwise PotentialTurn picks the heading and the result is false.
bool PotentialStep(CInstance* i, float gx, float gy, float speed, int32_t obj, bool checkAll) {
    if (i->x == gx && i->y == gy) return true;
    float dx = gx - i->x, dy = gy - i->y;
    if (std::sqrt(dx * dx + dy * dy) <= speed) {
        if (FreeAt(i, gx, gy, obj, checkAll)) {
            i->SetDirection(MP_PointDirection(i->x, i->y, gx, gy));
            i->SetPosition(gx, gy);
        }
        return true;
    }
    PotentialTurn(i, gx, gy, speed, obj, checkAll);
    return false;
}

// Saves and restores the instance around a simulated walk.
struct SavedPlace {
    // The walk moves the real instance, because the collision tests work on it. Restoring in the
    // destructor covers each return of the path functions.
    CInstance* i;
    float x, y, direction;
    explicit SavedPlace(CInstance* instance) : i(instance), x(i->x), y(i->y), direction(i->direction) {}
    ~SavedPlace() {
        i->SetPosition(x, y);
        i->SetDirection(direction);
    }
};

// Walks the line with LinearStep and records each stop. On failure the path keeps the points
// collected so far.
bool LinearPath(CInstance* i, CPath* path, float gx, float gy, float stepSize, int32_t obj, bool checkAll) {
    // Written as a negated comparison so that a step size that is not a number is refused too. A
    // non-finite goal could never be reached.
    if (!(stepSize > 0) || !std::isfinite(gx) || !std::isfinite(gy)) return false;
    SavedPlace saved(i);
    path->Clear();
    path->SetKind(0);
    path->SetClosed(false);
    path->AddPoint(i->x, i->y, 100);
    for (int guard = 0; guard < 1000000; ++guard) {
        if (i->x == gx && i->y == gy) {
            path->AddPoint(gx, gy, 100);
            return true;
        }
        float px = i->x, py = i->y;
        if (LinearStep(i, gx, gy, stepSize, obj, checkAll)) {
            path->AddPoint(gx, gy, 100);
            return true;
        }
        // No movement means the way is blocked, and a straight line has no alternative, so further
        // steps would repeat the same result. The loop count bounds walks with tiny steps.
        if (i->x == px && i->y == py) return false;
        path->AddPoint(i->x, i->y, 100);
    }
    return false;
}

// Walks with PotentialTurn until the goal is within one step or the path grows too long. It gives
// up in two ways, by length and by lack of progress, since avoiding obstacles can lead in circles
// or end in turning on the spot.
bool PotentialPath(CInstance* i, CPath* path, float gx, float gy, float stepSize, float factor, int32_t obj,
                   bool checkAll) {
    if (factor < 1 || !(stepSize > 0) || !std::isfinite(gx) || !std::isfinite(gy)) return false;
    float dx = gx - i->x, dy = gy - i->y;
    // The factor is relative to the straight distance: for a goal 100 away, a factor of 4 allows a
    // path of 400.
    float limit = std::sqrt(dx * dx + dy * dy) * factor;
    SavedPlace saved(i);
    path->Clear();
    path->SetKind(0);
    path->SetClosed(false);
    path->AddPoint(i->x, i->y, 100);
    float lastLength = path->GetLength();
    int stalls = 0;
    for (;;) {
        if (i->x == gx && i->y == gy) {
            path->AddPoint(gx, gy, 100);
            return true;
        }
        float ex = gx - i->x, ey = gy - i->y;
        if (std::sqrt(ex * ex + ey * ey) <= stepSize) {
            if (FreeAt(i, gx, gy, obj, checkAll)) i->SetPosition(gx, gy);
            path->AddPoint(gx, gy, 100);
            return true;
        }
        PotentialTurn(i, gx, gy, stepSize, obj, checkAll);
        path->AddPoint(i->x, i->y, 100);
        float length = path->GetLength();
        if (length > limit) return false;
        // A turn on the spot adds a point but no length. Up to 100 such steps in a row are
        // allowed, so the instance has time to turn round; the next one ends the walk. Progress
        // resets the count.
        if (length != lastLength) {
            stalls = 0;
            lastLength = length;
        } else if (++stalls > 100) {
            return false;
        }
    }
}

// ---- Built-ins ---------------------------------------------------------------------------------------------------

float F(RValue* a, int argc, int n) { return Arg_GetFloat(Arg_OrUndefined(a, argc, n), 0); }
int32_t I(RValue* a, int argc, int n) { return Arg_GetInt32(Arg_OrUndefined(a, argc, n), 0); }
bool B(RValue* a, int argc, int n) { return Arg_GetBool(Arg_OrUndefined(a, argc, n), 0); }

// Reports the error itself, so callers just stop when they get null.
CPath* PathArg(RValue* a, int argc, int n) {
    CPath* p = Path_Get(I(a, argc, n));
    if (!p) Runtime_ReportError("Trying to assign to a non-existing path.");
    return p;
}

void F_MpGridCreate(RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue* a) {
    r = static_cast<double>(
        MpGrid_Create(I(a, argc, 0), I(a, argc, 1), I(a, argc, 2), I(a, argc, 3), I(a, argc, 4), I(a, argc, 5)));
}
void F_MpGridDestroy(RValue&, VXObjectBase*, VXObjectBase*, int argc, RValue* a) {
    int32_t id = I(a, argc, 0);
    // Frees the grid but keeps the slot, so the ids of other grids do not shift.
    if (MpGrid_Get(id)) s_grids[id].reset();
}
// A filled rectangle per cell at the current alpha: red when forbidden, dark green when free.
void F_MpGridDraw(RValue&, VXObjectBase*, VXObjectBase*, int argc, RValue* a) {
    CGrid* g = MpGrid_Get(I(a, argc, 0));
    if (!g) return;
    for (int32_t cx = 0; cx < g->hcells; ++cx) {
        for (int32_t cy = 0; cy < g->vcells; ++cy) {
            const int32_t colour = *g->Cell(cx, cy) != 0 ? 255 : 32768;
            const float x1 = static_cast<float>(g->left + cx * g->cellWidth);
            const float y1 = static_cast<float>(g->top + cy * g->cellHeight);
            GR_Draw_RectangleColour(x1, y1, x1 + static_cast<float>(g->cellWidth), y1 + static_cast<float>(g->cellHeight),
                                    colour, colour, colour, colour, false);
        }
    }
}
void F_MpGridClearAll(RValue&, VXObjectBase*, VXObjectBase*, int argc, RValue* a) {
    if (CGrid* g = MpGrid_Get(I(a, argc, 0))) std::fill(g->cells.begin(), g->cells.end(), 0);
}
void F_MpGridClearCell(RValue&, VXObjectBase*, VXObjectBase*, int argc, RValue* a) {
    if (CGrid* g = MpGrid_Get(I(a, argc, 0)))
        if (int32_t* c = g->Cell(I(a, argc, 1), I(a, argc, 2))) *c = 0;
}
void F_MpGridAddCell(RValue&, VXObjectBase*, VXObjectBase*, int argc, RValue* a) {
    if (CGrid* g = MpGrid_Get(I(a, argc, 0)))
        if (int32_t* c = g->Cell(I(a, argc, 1), I(a, argc, 2))) *c = -1;
}
void F_MpGridGetCell(RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue* a) {
    // The result is -1 for a missing grid or a cell outside it, the same as for a forbidden cell.
    r = -1.0;
    if (CGrid* g = MpGrid_Get(I(a, argc, 0)))
        if (int32_t* c = g->Cell(I(a, argc, 1), I(a, argc, 2))) r = static_cast<double>(*c);
}
void F_MpGridClearRectangle(RValue&, VXObjectBase*, VXObjectBase*, int argc, RValue* a) {
    if (CGrid* g = MpGrid_Get(I(a, argc, 0))) g->SetRectangle(I(a, argc, 1), I(a, argc, 2), I(a, argc, 3), I(a, argc, 4), 0);
}
void F_MpGridAddRectangle(RValue&, VXObjectBase*, VXObjectBase*, int argc, RValue* a) {
    if (CGrid* g = MpGrid_Get(I(a, argc, 0))) g->SetRectangle(I(a, argc, 1), I(a, argc, 2), I(a, argc, 3), I(a, argc, 4), -1);
}
void F_MpGridAddInstances(RValue&, VXObjectBase* self, VXObjectBase* other, int argc, RValue* a) {
    CGrid* g = MpGrid_Get(I(a, argc, 0));
    if (!g || !g_CurrentRoom) return;
    int32_t selector = I(a, argc, 1);
    bool prec = B(a, argc, 2);
    // self and other are turned into instance ids first, so that the id branch below handles them;
    // a self that is not an instance selects none.
    if (selector == SELECTOR_SELF) selector = Self(self) ? Self(self)->id : SELECTOR_NOONE;
    if (selector == SELECTOR_OTHER) selector = Self(other) ? Self(other)->id : SELECTOR_NOONE;
    auto add = [&](CInstance* i) {
        if (i && i->IsAlive()) g->AddInstance(i, prec);
    };
    // The selector is resolved in this order: all active instances of the room, one instance by
    // id, or the instances of an object. Those no longer alive are skipped by add.
    if (selector == SELECTOR_ALL) {
        for (CInstance* i = g_CurrentRoom->active.Head(); i; i = i->roomNext) add(i);
    } else if (selector >= INSTANCE_ID_BASE) {
        add(CInstance_FindById(selector));
    } else if (CObject* o = Object_Find(selector)) {
        for (auto* n = o->allInstances.First(); n; n = n->next) add(n->item);
    }
}
void F_MpGridPath(RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue* a) {
    CGrid* g = MpGrid_Get(I(a, argc, 0));
    // Set before the checks, so that a missing grid or path still answers 0.
    r = 0.0;
    if (!g) return;
    CPath* p = PathArg(a, argc, 1);
    if (!p) return;
    r = g->FindPath(p, I(a, argc, 2), I(a, argc, 3), I(a, argc, 4), I(a, argc, 5), B(a, argc, 6)) ? 1.0 : 0.0;
}
void F_MpGridToDsGrid(RValue&, VXObjectBase*, VXObjectBase*, int argc, RValue* a) {
    CGrid* g = MpGrid_Get(I(a, argc, 0));
    CDS_Grid* d = DsGrid_Get(I(a, argc, 1));
    if (!g || !d) {
        Runtime_ReportError("Invalid source or destination grid");
        return;
    }
    // Cells are copied one to one, so the sizes must match exactly; nothing is scaled or cropped.
    // The values are 0 and -1, as FindPath removes its marks before it returns.
    if (d->m_width != g->hcells || d->m_height != g->vcells) {
        Runtime_ReportError("Error, grid sizes do not match (mp_grid_to_ds_grid) ");
        return;
    }
    for (int32_t cx = 0; cx < g->hcells; ++cx)
        for (int32_t cy = 0; cy < g->vcells; ++cy)
            if (RValue* cell = d->Cell(cx, cy)) *cell = static_cast<double>(*g->Cell(cx, cy));
}
void F_MpLinearStep(RValue& r, VXObjectBase* self, VXObjectBase*, int argc, RValue* a) {
    CInstance* i = Self(self);
    r = i && LinearStep(i, F(a, argc, 0), F(a, argc, 1), F(a, argc, 2), SELECTOR_ALL, B(a, argc, 3)) ? 1.0 : 0.0;
}
void F_MpLinearStepObject(RValue& r, VXObjectBase* self, VXObjectBase*, int argc, RValue* a) {
    CInstance* i = Self(self);
    r = i && LinearStep(i, F(a, argc, 0), F(a, argc, 1), F(a, argc, 2), I(a, argc, 3), true) ? 1.0 : 0.0;
}
void F_MpLinearPath(RValue& r, VXObjectBase* self, VXObjectBase*, int argc, RValue* a) {
    CPath* p = PathArg(a, argc, 0);
    CInstance* i = Self(self);
    if (!p || !i) return;
    r = LinearPath(i, p, F(a, argc, 1), F(a, argc, 2), F(a, argc, 3), SELECTOR_ALL, B(a, argc, 4)) ? 1.0 : 0.0;
}
void F_MpLinearPathObject(RValue& r, VXObjectBase* self, VXObjectBase*, int argc, RValue* a) {
    CPath* p = PathArg(a, argc, 0);
    CInstance* i = Self(self);
    if (!p || !i) return;
    r = LinearPath(i, p, F(a, argc, 1), F(a, argc, 2), F(a, argc, 3), I(a, argc, 4), true) ? 1.0 : 0.0;
}
void F_MpPotentialSettings(RValue&, VXObjectBase*, VXObjectBase*, int argc, RValue* a) {
    // Each number is held at 1 or more. For rotationStep this is what makes the loop in
    // PotentialTurn end, and for ahead it keeps the look-ahead point at least as far away as the
    // step itself.
    s_potential.maxRotation = std::max(1.0f, F(a, argc, 0));
    s_potential.rotationStep = std::max(1.0f, F(a, argc, 1));
    s_potential.ahead = std::max(1.0f, F(a, argc, 2));
    s_potential.onSpot = B(a, argc, 3);
}
void F_MpPotentialStep(RValue& r, VXObjectBase* self, VXObjectBase*, int argc, RValue* a) {
    CInstance* i = Self(self);
    r = i && PotentialStep(i, F(a, argc, 0), F(a, argc, 1), F(a, argc, 2), SELECTOR_ALL, B(a, argc, 3)) ? 1.0 : 0.0;
}
void F_MpPotentialStepObject(RValue& r, VXObjectBase* self, VXObjectBase*, int argc, RValue* a) {
    CInstance* i = Self(self);
    r = i && PotentialStep(i, F(a, argc, 0), F(a, argc, 1), F(a, argc, 2), I(a, argc, 3), true) ? 1.0 : 0.0;
}
void F_MpPotentialPath(RValue& r, VXObjectBase* self, VXObjectBase*, int argc, RValue* a) {
    CPath* p = PathArg(a, argc, 0);
    CInstance* i = Self(self);
    if (!p || !i) return;
    r = PotentialPath(i, p, F(a, argc, 1), F(a, argc, 2), F(a, argc, 3), F(a, argc, 4), SELECTOR_ALL, B(a, argc, 5))
            ? 1.0
            : 0.0;
}
void F_MpPotentialPathObject(RValue& r, VXObjectBase* self, VXObjectBase*, int argc, RValue* a) {
    CPath* p = PathArg(a, argc, 0);
    CInstance* i = Self(self);
    if (!p || !i) return;
    r = PotentialPath(i, p, F(a, argc, 1), F(a, argc, 2), F(a, argc, 3), F(a, argc, 4), I(a, argc, 5), true) ? 1.0 : 0.0;
}

// Each row gives the script name, the function and its argument count. The object variants take an
// object or instance in the place where the plain ones take the check-all flag.
const BuiltinDef kPlanningBuiltins[] = {
    {"mp_linear_step", F_MpLinearStep, 4},
    {"mp_linear_step_object", F_MpLinearStepObject, 4},
    {"mp_linear_path", F_MpLinearPath, 5},
    {"mp_linear_path_object", F_MpLinearPathObject, 5},
    {"mp_potential_settings", F_MpPotentialSettings, 4},
    {"mp_potential_step", F_MpPotentialStep, 4},
    {"mp_potential_step_object", F_MpPotentialStepObject, 4},
    {"mp_potential_path", F_MpPotentialPath, 6},
    {"mp_potential_path_object", F_MpPotentialPathObject, 6},
    {"mp_grid_create", F_MpGridCreate, 6},
    {"mp_grid_destroy", F_MpGridDestroy, 1},
    {"mp_grid_clear_all", F_MpGridClearAll, 1},
    {"mp_grid_clear_cell", F_MpGridClearCell, 3},
    {"mp_grid_add_cell", F_MpGridAddCell, 3},
    {"mp_grid_get_cell", F_MpGridGetCell, 3},
    {"mp_grid_clear_rectangle", F_MpGridClearRectangle, 5},
    {"mp_grid_add_rectangle", F_MpGridAddRectangle, 5},
    {"mp_grid_add_instances", F_MpGridAddInstances, 3},
    {"mp_grid_path", F_MpGridPath, 7},
    {"mp_grid_to_ds_grid", F_MpGridToDsGrid, 2},
    {"mp_grid_draw", F_MpGridDraw, 1},
};

}  // namespace

void MotionPlanning_Register() {
    Function_AddGroup(kPlanningBuiltins, static_cast<int32_t>(std::size(kPlanningBuiltins)));
}
