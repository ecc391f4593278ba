#include "runtime/gc.h"

// Until the generational collector runs, objects live for the whole run and the barrier
// has nothing to record.
void GC_WriteBarrier(VXObjectBase*, VXObjectBase*) {}
bool GC_IsEnabled() { return false; }
