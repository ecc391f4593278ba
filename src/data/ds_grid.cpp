/*
 * Keeps a two-dimensional array of script values in one row-major block and runs cell operations,
 * shuffling, sorting and searches on it. Work on a rectangle or disk goes through ForRect or
 * ForDisk, which clip the shape to the grid and hand each cell to a callback; writers pass the
 * cell on to ApplyOp, while searches gather into locals. Stores that may bring in a
 * collector-managed value happen inside a DsStoreScope tied to m_proxy. Resizing, shuffling and
 * sorting move raw bytes, so references travel with the values. The sizes must describe m_cells
 * for as long as it is set.
 */
#include "data/ds_grid.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "runtime/console.h"
#include "runtime/convert.h"
#include "runtime/gc.h"
#include "runtime/memory_manager.h"
#include "runtime/random.h"
#include "runtime/shared_string.h"

namespace {
// Callers multiply the sizes in 64 bits, so 70000 x 70000 arrives as 4900000000 and is refused
// instead of wrapping to a small count.
RValue* NewCells(int64_t count) {
    if (count <= 0 || count > DS_GRID_MAX_CELLS) return nullptr;
    // Zero-filled storage reads as the real 0 in every cell.
    return static_cast<RValue*>(
        MemoryManager::Alloc(static_cast<size_t>(count) * sizeof(RValue), __FILE__, __LINE__, true));
}

inline bool IsString(const RValue& v) { return v.kind == KIND_STRING; }
// A real is read straight from its field once the flag bits are masked off; other kinds go through
// the runtime's conversion.
inline double NumberOf(const RValue& v) { return (v.kind & KIND_MASK) == KIND_REAL ? v.real : RValue_ToReal(&v); }
}  // namespace

// The result of Alloc cannot be returned from here, so a refused size shows only as a 0 x 0 grid
// whose HasCells is false.
CDS_Grid::CDS_Grid(int32_t width, int32_t height) { Alloc(width, height); }

CDS_Grid::~CDS_Grid() { Destroy(); }

// Walks the block by the current sizes, so it must run before they change. It leaves the sizes as
// they were, and the caller has to set them afterwards.
void CDS_Grid::ReleaseCells() {
    if (!m_cells) return;
    const int64_t count = static_cast<int64_t>(m_width) * m_height;
    // Freeing the block does not release what the cells refer to, so each value is dropped first.
    for (int64_t i = 0; i < count; ++i) RValue_SetUndefined(&m_cells[i]);
    MemoryManager::Free(m_cells);
    m_cells = nullptr;
}

bool CDS_Grid::Alloc(int32_t width, int32_t height) {
    // The old cells go before the new ones are requested, so a failure here loses the former
    // contents; Resize works in the opposite order to keep them.
    ReleaseCells();
    m_width = width;
    m_height = height;
    if (width <= 0 || height <= 0) return true;
    m_cells = NewCells(static_cast<int64_t>(width) * height);
    if (!m_cells) {
        m_width = 0;
        m_height = 0;
        return false;
    }
    return true;
}

// Builds the new block first, then moves or releases each old cell exactly once. Going from 3 x 2
// to 2 x 2, cell (1,1) moves from element 4 to element 3 because the row stride changes, and
// column 2 is released. Cells that did not exist before read as 0.
bool CDS_Grid::Resize(int32_t width, int32_t height) {
    RValue* fresh = nullptr;
    if (width > 0 && height > 0) {
        fresh = NewCells(static_cast<int64_t>(width) * height);
        if (!fresh) return false;
    }
    if (m_cells) {
        for (int32_t y = 0; y < m_height; ++y) {
            for (int32_t x = 0; x < m_width; ++x) {
                RValue& old = m_cells[static_cast<int64_t>(y) * m_width + x];
                if (fresh && x < width && y < height) {
                    // A raw move: the value keeps its references.
                    std::memcpy(static_cast<void*>(&fresh[static_cast<int64_t>(y) * width + x]), &old, sizeof(RValue));
                } else {
                    // Cells outside the new size are released here, as are all of them when a new
                    // size is 0 or below and there is no new block.
                    RValue_SetUndefined(&old);
                }
            }
        }
        // Only the storage is freed: each value has either moved to the new block or been
        // released.
        MemoryManager::Free(m_cells);
    }
    m_cells = fresh;
    m_width = width;
    m_height = height;
    return true;
}

void CDS_Grid::Destroy() {
    // ReleaseCells counts cells from the sizes, so it has to come before they are zeroed.
    ReleaseCells();
    m_width = 0;
    m_height = 0;
    DsProxy_LetGo(m_proxy);
}

// On failure the grid is left 0 x 0, because Alloc has already released the old cells.
bool CDS_Grid::Copy(const CDS_Grid& source) {
    if (&source == this) return true;
    if (!Alloc(source.m_width, source.m_height)) return false;
    // The source's proxy answers for all its cells at once: a grid that has one may hold
    // collector-managed values, so no scan is needed.
    DsStoreScope scope(m_proxy, DS_KIND_GRID, this, source.m_proxy != nullptr);
    const int64_t n = CellCount();
    // Both grids have the same sizes by now, so one flat index names the same cell in each.
    for (int64_t i = 0; i < n; ++i) m_cells[i] = source.m_cells[i];
    return true;
}

void CDS_Grid::Clear(const RValue& value) {
    RValue copy(value);  // the value may be one of the cells
    DsStoreScope scope(m_proxy, DS_KIND_GRID, this, Ds_IsGCManaged(copy));
    const int64_t n = CellCount();
    for (int64_t i = 0; i < n; ++i) m_cells[i] = copy;
}

// Applies one operation to a cell of this grid. Adding depends on both kinds: "ab" and "cd" give
// "abcd", 5 and 2 give 7, but 5 and "cd" give "cd", since a mix with a string, or any object,
// replaces the cell instead.
void CDS_Grid::ApplyOp(int32_t op, RValue& cell, const RValue& value) {
    switch (op) {
        case 1: {
            DsStoreScope scope(m_proxy, DS_KIND_GRID, this, Ds_IsGCManaged(value));
            Ds_Store(cell, value);
            break;
        }
        case 2:
            if (IsString(cell) && IsString(value)) {
                // The text is joined in a separate buffer, so both strings are fully read before
                // the cell is overwritten, even when cell and value are the same.
                std::string joined = cell.AsCStringOrEmpty();
                joined += value.AsCStringOrEmpty();
                RValue_SetString(&cell, joined.c_str(), static_cast<int32_t>(joined.size()));
            } else if (IsString(cell) || IsString(value) || (cell.kind & KIND_MASK) == KIND_OBJECT ||
                       (value.kind & KIND_MASK) == KIND_OBJECT) {
                DsStoreScope scope(m_proxy, DS_KIND_GRID, this, Ds_IsGCManaged(value));
                Ds_Store(cell, value);
            } else {
                const double sum = NumberOf(cell) + NumberOf(value);
                cell = sum;
            }
            break;
        case 3:
            // Multiplying with a string on either side leaves the cell as it was.
            if (IsString(cell) || IsString(value)) break;
            {
                const double product = NumberOf(cell) * NumberOf(value);
                cell = product;
            }
            break;
        default:
            break;
    }
}

void CDS_Grid::OpCell(int32_t gridIndex, int32_t op, int32_t x, int32_t y, const RValue& value) {
    RValue* cell = Cell(x, y);
    if (!cell) {
        g_DebugConsole->Output("Grid %d, index out of bounds writing [%d,%d] - size is [%d,%d]\n", gridIndex, x, y,
                               m_width, m_height);
        return;
    }
    ApplyOp(op, *cell, value);
}

// Accepts corners in any order and cuts them to the grid, both ends included. In a grid 10 wide,
// 12 and -3 become columns 0 to 9, while 12 and 15 become 12 to 9, an empty range that ForRect
// never enters.
CDS_Grid::Rect CDS_Grid::ClipRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2) const {
    Rect r;
    r.x0 = std::max(std::min(x1, x2), 0);
    r.x1 = std::min(std::max(x1, x2), m_width - 1);
    r.y0 = std::max(std::min(y1, y2), 0);
    r.y1 = std::min(std::max(y1, y2), m_height - 1);
    // Low bounds are never negative, so a high bound of -1 makes the range empty and keeps the
    // loops from indexing a null block.
    if (!m_cells) r.x1 = -1;
    return r;
}

// Gives the rectangle of whole cells around a disk, cut to the grid. With xm 2.5 and r 1 the
// columns are 1 to 4; ForDisk then drops 1 and 4, which lie 1.5 away from the centre.
CDS_Grid::Rect CDS_Grid::DiskBox(double xm, double ym, double r) const {
    // Limits are checked before the cast because converting an out-of-range or NaN double to an
    // integer is undefined. A NaN gives low 0 and high -1, so nothing is visited.
    auto clampLow = [](double v) { return v <= 0 || std::isnan(v) ? 0 : (v >= 2147483647.0 ? INT32_MAX : static_cast<int32_t>(v)); };
    auto clampHigh = [](double v, int32_t limit) {
        if (std::isnan(v) || v < 0) return -1;
        return v >= limit ? limit : static_cast<int32_t>(v);
    };
    Rect b;
    b.x0 = clampLow(std::floor(xm - r));
    b.x1 = clampHigh(std::ceil(xm + r), m_width - 1);
    b.y0 = clampLow(std::floor(ym - r));
    b.y1 = clampHigh(std::ceil(ym + r), m_height - 1);
    if (!m_cells) b.x1 = -1;
    return b;
}

// Scans column by column, with y running fastest. The callback gets a writable cell even though
// the method is const, since constness covers the pointer and not the cells; OpRegion relies on
// this.
template <typename F>
void CDS_Grid::ForRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, F&& f) const {
    const Rect r = ClipRect(x1, y1, x2, y2);
    for (int32_t x = r.x0; x <= r.x1; ++x)
        for (int32_t y = r.y0; y <= r.y1; ++y)
            if (!f(x, y, m_cells[static_cast<int64_t>(y) * m_width + x])) return;
}

// Tests each cell's integer coordinates against the radius, edge included. A disk of radius 1
// around (2,2) covers five cells: the centre and its four direct neighbours. Squares are compared,
// so no root is needed.
template <typename F>
void CDS_Grid::ForDisk(double xm, double ym, double r, F&& f) const {
    const Rect b = DiskBox(xm, ym, r);
    const double r2 = r * r;
    for (int32_t x = b.x0; x <= b.x1; ++x) {
        for (int32_t y = b.y0; y <= b.y1; ++y) {
            const double dx = x - xm, dy = y - ym;
            if (dx * dx + dy * dy <= r2)
                if (!f(x, y, m_cells[static_cast<int64_t>(y) * m_width + x])) return;
        }
    }
}

void CDS_Grid::OpRegion(int32_t op, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const RValue& value) {
    // The value may be a cell of the region. With cells 2 and 3 and the first one as the value to
    // add, the copy gives 4 and 5; reading it live would give 4 and 7.
    RValue copy(value);
    ForRect(x1, y1, x2, y2, [&](int32_t, int32_t, RValue& cell) {
        ApplyOp(op, cell, copy);
        return true;
    });
}

void CDS_Grid::OpDisk(int32_t op, double xm, double ym, double r, const RValue& value) {
    RValue copy(value);
    ForDisk(xm, ym, r, [&](int32_t, int32_t, RValue& cell) {
        ApplyOp(op, cell, copy);
        return true;
    });
}

// Applies a source rectangle cell by cell, with its clipped top-left corner landing on (xpos,
// ypos). The offsets dx and dy turn a source position into a target position. The source may be
// this same grid.
void CDS_Grid::OpGridRegion(int32_t op, const CDS_Grid& source, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                            int32_t xpos, int32_t ypos) {
    if (!m_cells || !source.m_cells) return;
    int64_t sx0 = std::max(std::min(x1, x2), 0);
    // A negative target skips the source columns that would fall off the left edge. With x1 0 and
    // xpos -2, sx0 becomes 2 and dx -2, so source column 2 lands in column 0.
    if (xpos < 0) sx0 -= xpos;
    int64_t sx1 = std::min(std::max(x1, x2), source.m_width - 1);
    const int64_t dx = static_cast<int64_t>(std::max(xpos, 0)) - sx0;
    int64_t sy0 = std::max(std::min(y1, y2), 0);
    if (ypos < 0) sy0 -= ypos;
    int64_t sy1 = std::min(std::max(y1, y2), source.m_height - 1);
    const int64_t dy = static_cast<int64_t>(std::max(ypos, 0)) - sy0;
    // Trims the far side to what fits. With dx 2 and a target 5 wide, a last source column of 4
    // would land in 6, so it is cut to 2, which lands in 4.
    if (sx1 + dx > m_width - 1) sx1 = m_width - 1 - dx;
    if (sy1 + dy > m_height - 1) sy1 = m_height - 1 - dy;
    if (sx0 > sx1 || sy0 > sy1) return;
    DsStoreScope scope(m_proxy, DS_KIND_GRID, this, source.m_proxy != nullptr);
    // Read every source cell before it is overwritten when source and destination overlap.
    const bool rightToLeft = dx > 0, bottomUp = dy > 0;
    for (int64_t i = 0; i <= sx1 - sx0; ++i) {
        const int64_t sx = rightToLeft ? sx1 - i : sx0 + i;
        for (int64_t j = 0; j <= sy1 - sy0; ++j) {
            const int64_t sy = bottomUp ? sy1 - j : sy0 + j;
            const int64_t tx = sx + dx, ty = sy + dy;
            if (sx < 0 || sy < 0 || sx >= source.m_width || sy >= source.m_height) continue;
            if (tx < 0 || ty < 0 || tx >= m_width || ty >= m_height) continue;
            ApplyOp(op, m_cells[ty * m_width + tx], source.m_cells[sy * source.m_width + sx]);
        }
    }
}

// Swaps randomly chosen pairs of cells, 8 tries per cell, so a 10 x 10 grid gets 800. Swapping
// keeps every value in the grid exactly once.
void CDS_Grid::Shuffle() {
    const int32_t w = m_width, h = m_height;
    if (!m_cells) return;
    const int64_t attempts = int64_t{8} * w * h;
    for (int64_t i = 0; i < attempts; ++i) {
        const auto xa = static_cast<int32_t>(Random_IntBelow(w));
        const auto xb = static_cast<int32_t>(Random_IntBelow(w));
        const auto ya = static_cast<int32_t>(Random_IntBelow(h));
        const auto yb = static_cast<int32_t>(Random_IntBelow(h));
        // A cell paired with itself is skipped, as memcpy must not be given overlapping blocks.
        if (xa == xb && ya == yb) continue;
        RValue* a = Cell(xa, ya);
        RValue* b = Cell(xb, yb);
        if (!a || !b) continue;
        // Raw bytes are swapped through an untyped buffer, so no value is constructed, copied or
        // released on the way.
        alignas(RValue) unsigned char t[sizeof(RValue)];
        std::memcpy(t, a, sizeof(RValue));
        std::memcpy(static_cast<void*>(a), b, sizeof(RValue));
        std::memcpy(static_cast<void*>(b), t, sizeof(RValue));
    }
}

namespace {
// qsort passes no context to its comparison function, so the sort's settings travel in these
// shared variables. Only one sort may therefore run at a time.
const CDS_Grid* s_sortGrid = nullptr;
int32_t s_sortColumn = 0;
int32_t s_sortDirection = 1;
int CompareRows(const void* a, const void* b) {
    const RValue* ca = s_sortGrid->Cell(s_sortColumn, *static_cast<const int32_t*>(a));
    const RValue* cb = s_sortGrid->Cell(s_sortColumn, *static_cast<const int32_t*>(b));
    return Ds_Compare(ca, cb) * s_sortDirection;
}
}  // namespace

// Sorts row numbers by the values in one column, then rebuilds the block in that order, so whole
// rows stay together. Rows that compare equal may end up in either order.
void CDS_Grid::Sort(int32_t column, int32_t direction) {
    if (!m_cells || column < 0 || column >= m_width) return;
    int32_t* rows = new int32_t[static_cast<size_t>(m_height)];
    for (int32_t i = 0; i < m_height; ++i) rows[i] = i;
    s_sortGrid = this;
    s_sortColumn = column;
    s_sortDirection = direction;
    std::qsort(rows, static_cast<size_t>(m_height), sizeof(int32_t), CompareRows);
    s_sortGrid = nullptr;
    // If this block cannot be had, the grid simply keeps its old row order.
    RValue* fresh = NewCells(CellCount());
    if (fresh) {
        // Entry j of rows names the old row that belongs at j: with rows 2, 0, 1 the old row 2
        // becomes the first.
        for (int32_t j = 0; j < m_height; ++j)
            std::memcpy(static_cast<void*>(fresh + static_cast<int64_t>(j) * m_width),
                        m_cells + static_cast<int64_t>(rows[j]) * m_width, sizeof(RValue) * static_cast<size_t>(m_width));
        // The values now belong to the new block, so the old one is freed without releasing them.
        MemoryManager::Free(m_cells);
        m_cells = fresh;
    }
    delete[] rows;
}

// ---- Searches -------------------------------------------------------------------------------

namespace {
// Best-cell scans: maximum (keep when compare(best, cell) < 0) or minimum (> 0).
struct BestScan {
    // Points into the grid's own cells, so it holds only while the block stays in place.
    const RValue* best = nullptr;
    bool maximum;
    bool noteMix;
    bool mixed = false;
    bool operator()(int32_t, int32_t, const RValue& cell) {
        if (!best) {
            best = &cell;
            return true;
        }
        // Comparing with the best so far is enough: up to the first cell of the other sort, the
        // best is of the first sort, so any mix is caught.
        if (noteMix && (IsString(*best) != IsString(cell))) mixed = true;
        const int32_t c = Ds_Compare(best, &cell);
        // The comparison is strict, so among equal cells the first one scanned wins.
        if (maximum ? c < 0 : c > 0) best = &cell;
        return true;
    }
};
void FinishBest(RValue& result, const BestScan& scan, const char* name) {
    if (scan.mixed)
        g_DebugConsole->Output("Warning:: %s called on grid with mix of strings and numerical values\n", name);
    // When the clipped shape held no cells, the result stays as the caller passed it.
    if (scan.best) result = *scan.best;
}
}  // namespace

void CDS_Grid::GetMax(RValue& result, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const {
    BestScan scan{nullptr, true, g_DsChecksEnabled};
    ForRect(x1, y1, x2, y2, [&](int32_t x, int32_t y, const RValue& c) { return scan(x, y, c); });
    FinishBest(result, scan, "ds_grid_get_max");
}

void CDS_Grid::GetMin(RValue& result, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const {
    BestScan scan{nullptr, false, g_DsChecksEnabled};
    ForRect(x1, y1, x2, y2, [&](int32_t x, int32_t y, const RValue& c) { return scan(x, y, c); });
    FinishBest(result, scan, "ds_grid_get_min");
}

void CDS_Grid::GetDiskMax(RValue& result, double xm, double ym, double r) const {
    BestScan scan{nullptr, true, false};
    ForDisk(xm, ym, r, [&](int32_t x, int32_t y, const RValue& c) { return scan(x, y, c); });
    FinishBest(result, scan, "ds_grid_get_disk_max");
}

void CDS_Grid::GetDiskMin(RValue& result, double xm, double ym, double r) const {
    BestScan scan{nullptr, false, g_DsChecksEnabled};
    ForDisk(xm, ym, r, [&](int32_t x, int32_t y, const RValue& c) { return scan(x, y, c); });
    FinishBest(result, scan, "ds_grid_get_disk_min");
}

// Averages only the cells whose kind is exactly real: 2, "a" and 4 give 3, not 2. With no such
// cell the result is 0, which also avoids a division by zero.
void CDS_Grid::GetMean(RValue& result, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const {
    double sum = 0;
    int64_t n = 0;
    ForRect(x1, y1, x2, y2, [&](int32_t, int32_t, const RValue& c) {
        if (c.kind == KIND_REAL) {
            sum += c.real;
            ++n;
        }
        return true;
    });
    result = n > 0 ? sum / static_cast<double>(n) : 0.0;
}

void CDS_Grid::GetDiskMean(RValue& result, double xm, double ym, double r) const {
    double sum = 0;
    int64_t n = 0;
    ForDisk(xm, ym, r, [&](int32_t, int32_t, const RValue& c) {
        if (c.kind == KIND_REAL) {
            sum += c.real;
            ++n;
        }
        return true;
    });
    result = n > 0 ? sum / static_cast<double>(n) : 0.0;
}

void CDS_Grid::GetSum(RValue& result, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const {
    // Set up front so the result is already a number if a failing conversion ends the query early.
    result = 0.0;
    double sum = 0;
    ForRect(x1, y1, x2, y2, [&](int32_t, int32_t, const RValue& c) {
        // Converted as a number argument of the running built-in (its errors end the query).
        RValue arg(c);
        arg.kind &= KIND_MASK;
        sum += Arg_GetReal(&arg, 0);
        return true;
    });
    result = sum;
}

// Skips cells that are not real, where GetSum converts them.
void CDS_Grid::GetDiskSum(RValue& result, double xm, double ym, double r) const {
    double sum = 0;
    ForDisk(xm, ym, r, [&](int32_t, int32_t, const RValue& c) {
        if (c.kind == KIND_REAL) sum += c.real;
        return true;
    });
    result = sum;
}

// Stops at the first match in scan order, the lowest x and then the lowest y: with matches at
// (2,0) and (1,5) it reports (1,5). The outputs are written only on a match, so callers must test
// the return value first.
bool CDS_Grid::SearchRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, const RValue& value, int32_t* fx,
                          int32_t* fy) const {
    bool found = false;
    ForRect(x1, y1, x2, y2, [&](int32_t x, int32_t y, const RValue& c) {
        if (Ds_Compare(&c, &value) != 0) return true;
        found = true;
        *fx = x;
        *fy = y;
        return false;
    });
    return found;
}

bool CDS_Grid::SearchDisk(double xm, double ym, double r, const RValue& value, int32_t* fx, int32_t* fy) const {
    bool found = false;
    ForDisk(xm, ym, r, [&](int32_t x, int32_t y, const RValue& c) {
        if (Ds_Compare(&c, &value) != 0) return true;
        found = true;
        *fx = x;
        *fy = y;
        return false;
    });
    return found;
}

void CDS_Grid::ValueExists(RValue& result, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const RValue& value) const {
    int32_t x, y;
    result = SearchRect(x1, y1, x2, y2, value, &x, &y) ? 1.0 : 0.0;
}
// Column 0 is a valid answer, so -1 stands for no match.
void CDS_Grid::ValueX(RValue& result, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const RValue& value) const {
    int32_t x, y;
    result = SearchRect(x1, y1, x2, y2, value, &x, &y) ? static_cast<double>(x) : -1.0;
}
void CDS_Grid::ValueY(RValue& result, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const RValue& value) const {
    int32_t x, y;
    result = SearchRect(x1, y1, x2, y2, value, &x, &y) ? static_cast<double>(y) : -1.0;
}
void CDS_Grid::ValueDiskExists(RValue& result, double xm, double ym, double r, const RValue& value) const {
    int32_t x, y;
    result = SearchDisk(xm, ym, r, value, &x, &y) ? 1.0 : 0.0;
}
void CDS_Grid::ValueDiskX(RValue& result, double xm, double ym, double r, const RValue& value) const {
    int32_t x, y;
    result = SearchDisk(xm, ym, r, value, &x, &y) ? static_cast<double>(x) : -1.0;
}
void CDS_Grid::ValueDiskY(RValue& result, double xm, double ym, double r, const RValue& value) const {
    int32_t x, y;
    result = SearchDisk(xm, ym, r, value, &x, &y) ? static_cast<double>(y) : -1.0;
}

// Hands every cell to the collector; a grid without a block has a count of 0 and queues nothing.
void CDS_Grid::QueueHeld() const {
    const int64_t n = CellCount();
    for (int64_t i = 0; i < n; ++i) GC_QueueValue(&m_cells[i]);
}
