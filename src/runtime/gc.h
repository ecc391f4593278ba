// Collector entry points that the value layer calls.
#pragma once

struct VXObjectBase;

// Records that source now refers to target (generational write barrier).
void GC_WriteBarrier(VXObjectBase* source, VXObjectBase* target);
bool GC_IsEnabled();
