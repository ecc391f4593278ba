// CDS_Grid: the ds_grid of the scripts, a width x height array of script values.
#pragma once

#include <cstdint>

#include "runtime/value.h"

struct DS_GCProxy;

class CDS_Grid {
public:
    // Every cell starts as the real 0.
    CDS_Grid(int32_t width, int32_t height);
    ~CDS_Grid();
    CDS_Grid(const CDS_Grid&) = delete;
    CDS_Grid& operator=(const CDS_Grid&) = delete;

    // Releases every cell, then makes width x height cells of the real 0 (none when either
    // size is 0 or below, or when the cells cannot be allocated: the grid is then 0 x 0).
    void Alloc(int32_t width, int32_t height);
    // Releases every cell and the storage; the grid is then 0 x 0.
    void Destroy();

    // The cell at (x, y), or null outside the grid.
    RValue* Cell(int32_t x, int32_t y) {
        if (!m_cells || x < 0 || y < 0 || x >= m_width || y >= m_height) return nullptr;
        return &m_cells[static_cast<int64_t>(y) * m_width + x];
    }
    bool HasCells() const { return m_cells != nullptr; }

    // Row-major: cell (x, y) is element x + y x width.
    RValue* m_cells = nullptr;
    int32_t m_width = 0;
    int32_t m_height = 0;
    // Collector proxy, made when a collector-managed value is first stored.
    DS_GCProxy* m_proxy = nullptr;

private:
    void ReleaseCells();
};
