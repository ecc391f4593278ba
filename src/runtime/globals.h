// Global variables: the global object that holds them as members keyed by variable id.
#pragma once

#include <cstdint>

struct VXObjectBase;

extern VXObjectBase* g_GlobalObject;
