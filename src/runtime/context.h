// The running code's context: current self and the stack of objects being stored into.
#pragma once

#include <cstdint>

struct VXObjectBase;

extern VXObjectBase* g_CurrentSelf;

void ContextStack_Push(VXObjectBase* object);
int32_t ContextStack_Pop(int32_t n);
VXObjectBase* ContextStack_Top();
