#include "data/ds_pool.h"

#include "data/ds_grid.h"

namespace {
DsPool<CDS_Grid> g_GridPool;
}  // namespace

int32_t DsGrid_Create(int32_t width, int32_t height) {
    int32_t index = g_GridPool.AllocIndex();
    if (index < 0) return -1;
    g_GridPool.slots[index] = new CDS_Grid(width, height);
    return index;
}

CDS_Grid** DsGrid_GetPool(int32_t* slotCount) {
    if (slotCount) *slotCount = g_GridPool.count;
    return g_GridPool.slots;
}

CDS_Grid* DsGrid_Get(int32_t index) { return g_GridPool.Get(index); }
