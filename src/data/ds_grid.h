// CDS_Grid: the ds_grid of the scripts, a width x height array of script values, with the
// cell operations (set 1, add 2, multiply 3) on one cell, a rectangle, a disk or a region of
// another grid, and the read-only searches over rectangles and disks.
#pragma once

#include <cstdint>
#include <string>

#include "data/ds_common.h"
#include "runtime/value.h"

class CDS_Grid {
public:
    // Every cell starts as the real 0.
    CDS_Grid(int32_t width, int32_t height);
    virtual ~CDS_Grid();
    CDS_Grid(const CDS_Grid&) = delete;
    CDS_Grid& operator=(const CDS_Grid&) = delete;

    // Releases every cell, then makes width x height cells of the real 0 (none when either
    // size is 0 or below). False, with a 0 x 0 grid, when the cells cannot be allocated.
    bool Alloc(int32_t width, int32_t height);
    // Keeps the cells inside both sizes. False, with the grid unchanged, when out of memory.
    bool Resize(int32_t width, int32_t height);
    // Releases every cell and the storage; the grid is then 0 x 0.
    void Destroy();
    // Becomes a copy of the source (a copy of itself changes nothing). False when out of memory.
    bool Copy(const CDS_Grid& source);
    // Every cell becomes a copy of the value.
    void Clear(const RValue& value);

    // The cell at (x, y), or null outside the grid.
    RValue* Cell(int32_t x, int32_t y) const {
        if (!m_cells || x < 0 || y < 0 || x >= m_width || y >= m_height) return nullptr;
        return &m_cells[static_cast<int64_t>(y) * m_width + x];
    }
    bool HasCells() const { return m_cells != nullptr; }
    int64_t CellCount() const { return m_cells ? static_cast<int64_t>(m_width) * m_height : 0; }

    // One cell operation: 1 set, 2 add, 3 multiply (others change nothing).
    void ApplyOp(int32_t op, RValue& cell, const RValue& value);
    // One cell with the out-of-bounds message naming the grid index.
    void OpCell(int32_t gridIndex, int32_t op, int32_t x, int32_t y, const RValue& value);
    void OpRegion(int32_t op, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const RValue& value);
    void OpDisk(int32_t op, double xm, double ym, double r, const RValue& value);
    void OpGridRegion(int32_t op, const CDS_Grid& source, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                      int32_t xpos, int32_t ypos);
    void Shuffle();
    void Sort(int32_t column, int32_t direction);

    // Searches (result as the built-in received it).
    void GetMax(RValue& result, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;
    void GetMin(RValue& result, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;
    void GetMean(RValue& result, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;
    void GetSum(RValue& result, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;
    void GetDiskMax(RValue& result, double xm, double ym, double r) const;
    void GetDiskMin(RValue& result, double xm, double ym, double r) const;
    void GetDiskMean(RValue& result, double xm, double ym, double r) const;
    void GetDiskSum(RValue& result, double xm, double ym, double r) const;
    void ValueExists(RValue& result, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const RValue& value) const;
    void ValueX(RValue& result, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const RValue& value) const;
    void ValueY(RValue& result, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const RValue& value) const;
    void ValueDiskExists(RValue& result, double xm, double ym, double r, const RValue& value) const;
    void ValueDiskX(RValue& result, double xm, double ym, double r, const RValue& value) const;
    void ValueDiskY(RValue& result, double xm, double ym, double r, const RValue& value) const;

    std::string WriteToString() const;
    bool ReadFromString(const char* text, bool legacy);

    void QueueHeld() const;

    // Row-major: cell (x, y) is element x + y x width.
    RValue* m_cells = nullptr;
    int32_t m_width = 0;
    int32_t m_height = 0;
    // Collector proxy, made when a collector-managed value is first stored.
    DS_GCProxy* m_proxy = nullptr;

private:
    void ReleaseCells();
    struct Rect {
        int32_t x0, y0, x1, y1;
    };
    Rect ClipRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;
    Rect DiskBox(double xm, double ym, double r) const;
    // Visits the cells of a rectangle or disk in scan order until f returns false.
    template <typename F>
    void ForRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, F&& f) const;
    template <typename F>
    void ForDisk(double xm, double ym, double r, F&& f) const;
    bool SearchRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, const RValue& value, int32_t* fx,
                    int32_t* fy) const;
    bool SearchDisk(double xm, double ym, double r, const RValue& value, int32_t* fx, int32_t* fy) const;
};

// Grids larger than this many cells are refused as out of memory.
constexpr int64_t DS_GRID_MAX_CELLS = int64_t{1} << 27;
