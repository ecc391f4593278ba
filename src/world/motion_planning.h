// Motion planning: cell grids searched breadth-first into paths, straight-line stepping and
// potential-field stepping, and their built-ins.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct CInstance;
class CPath;

class CGrid {
public:
    CGrid(int32_t left, int32_t top, int32_t hcells, int32_t vcells, int32_t cellw, int32_t cellh);
    virtual ~CGrid() = default;

    int32_t left, top, cellWidth, cellHeight, hcells, vcells;
    std::vector<int32_t> cells;  // column-major: cell (cx, cy) is cx * vcells + cy; 0 free, -1 forbidden

    int32_t* Cell(int32_t cx, int32_t cy) {
        return cx >= 0 && cy >= 0 && cx < hcells && cy < vcells ? &cells[static_cast<size_t>(cx) * vcells + cy] : nullptr;
    }
    void SetRectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t value);
    void AddInstance(CInstance* instance, bool prec);
    bool FindPath(CPath* path, int32_t xs, int32_t ys, int32_t xg, int32_t yg, bool allowDiagonal);
};

// A grid by id, or null. Creation fails (-1, with a script error) for a cell size below 1, a
// negative cell count or more than 2^31 - 1 cells.
CGrid* MpGrid_Get(int32_t id);
int32_t MpGrid_Create(int32_t left, int32_t top, int32_t hcells, int32_t vcells, int32_t cellw, int32_t cellh);
void MpGrid_FreeAll();
// Live grids; the highest live index (-1 when none) and the table's size.
int32_t MpGrid_Count(int32_t* highest, int32_t* allocated);
float MP_PointDirection(float x1, float y1, float x2, float y2);

void MotionPlanning_Register();
