#include "runtime/globals.h"

VXObjectBase* g_GlobalObject = nullptr;
