#include "runtime/array.h"

#include "runtime/context.h"
#include "runtime/memory_manager.h"

RefDynamicArrayOfRValue::RefDynamicArrayOfRValue() { objectKind = OBJECT_KIND_ARRAY; }

RefDynamicArrayOfRValue::~RefDynamicArrayOfRValue() {
    for (int32_t i = 0; i < length; ++i) RValue_SetUndefined(&elements[i]);
    MM_Free(elements);
    elements = nullptr;
    length = 0;
}

void RefDynamicArrayOfRValue::ClaimOwner() {
    if (!owner) owner = g_CurrentSelf;
}
