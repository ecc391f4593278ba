#include "data/ds_grid.h"

#include <new>

#include "runtime/memory_manager.h"

namespace {
// More cells than this is treated as a failed allocation (the byte count must fit in memory).
constexpr int64_t MAX_CELLS = int64_t{1} << 31;
}  // namespace

CDS_Grid::CDS_Grid(int32_t width, int32_t height) { Alloc(width, height); }

CDS_Grid::~CDS_Grid() { Destroy(); }

void CDS_Grid::ReleaseCells() {
    if (!m_cells) return;
    int64_t count = static_cast<int64_t>(m_width) * m_height;
    for (int64_t i = 0; i < count; ++i) m_cells[i].~RValue();
    MemoryManager::Free(m_cells);
    m_cells = nullptr;
}

void CDS_Grid::Alloc(int32_t width, int32_t height) {
    ReleaseCells();
    m_width = width;
    m_height = height;
    if (width <= 0 || height <= 0) return;
    int64_t count = static_cast<int64_t>(width) * height;
    void* block = count <= MAX_CELLS
                      ? MemoryManager::Alloc(static_cast<size_t>(count) * sizeof(RValue), __FILE__, __LINE__, false)
                      : nullptr;
    if (!block) {
        m_width = 0;
        m_height = 0;
        return;
    }
    m_cells = static_cast<RValue*>(block);
    for (int64_t i = 0; i < count; ++i) new (&m_cells[i]) RValue(0.0);
}

void CDS_Grid::Destroy() {
    ReleaseCells();
    m_width = 0;
    m_height = 0;
    m_proxy = nullptr;
}
