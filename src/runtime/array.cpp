/*
 * Implements the script array: its storage, its part in garbage collection and its creation inside
 * a value. SetLength is the one place that sizes the storage, and it keeps `length` equal to the
 * number of initialised elements, which marking, release and indexing rely on. An array leaves
 * either through Release, at once, or through ReleaseDeferred, which can hand counted contents and
 * the array itself to a list.
 */
#include "runtime/array.h"

#include "runtime/error.h"
#include "runtime/frame.h"
#include "runtime/gc.h"
#include "runtime/memory_manager.h"


RefDynamicArrayOfRValue::RefDynamicArrayOfRValue() : VXObjectBase(0, KIND_UNSET) {
    Register();
    objectKind = OBJECT_KIND_ARRAY;
}

RefDynamicArrayOfRValue::~RefDynamicArrayOfRValue() {
    for (int32_t i = 0; i < length; ++i) RValue_SetUndefined(&elements[i]);
    MM_Free(elements);
    elements = nullptr;
    length = 0;
}

void RefDynamicArrayOfRValue::ClaimOwner() {
    // The first claim stays; while no self is current the array remains unowned and a later call
    // can claim it.
    if (!owner) owner = g_CurrentSelf;
}

void RefDynamicArrayOfRValue::SetLength(int32_t n) {
    if (n < 0) n = 0;
    if (n == length) return;
    // Dropped elements are released while the storage still holds them; the reallocation below
    // would cut them off with their references.
    for (int32_t i = n; i < length; ++i) RValue_SetUndefined(&elements[i]);
    if (n == 0) {
        MM_Free(elements);
        elements = nullptr;
        length = 0;
        return;
    }
    auto* resized = static_cast<RValue*>(MM_ReAlloc(elements, sizeof(RValue) * static_cast<size_t>(n)));
    // A size the heap refuses has been reported; the array keeps its elements and length.
    if (!resized) return;
    // The block may have moved, so element pointers taken before a resize must not be used after
    // it.
    elements = resized;
    for (int32_t i = length; i < n; ++i) {
        elements[i].bits = 0;
        elements[i].flags = 0;
        elements[i].kind = KIND_UNDEFINED;
    }
    length = n;
}

bool RefDynamicArrayOfRValue::MarkAndQueue(uint32_t* markBits, int32_t bitCount) {
    // When the base class returns false the elements are not walked again.
    if (!VXObjectBase::MarkAndQueue(markBits, bitCount)) return false;
    for (int32_t i = 0; i < length; ++i) {
        RValue* e = &elements[i];
        switch (e->Kind()) {
            case KIND_ARRAY:
                if (e->arr) GC_QueueForMark(e->arr, false);
                break;
            case KIND_OBJECT:
            case KIND_ACCESSOR:
                if (e->obj) GC_QueueForMark(e->obj, false);
                break;
            default:
                break;
        }
    }
    return true;
}

void RefDynamicArrayOfRValue::Release(bool keepMemberTable) {
    ClearMembers(keepMemberTable, nullptr);
    delete this;
}

void RefDynamicArrayOfRValue::ReleaseDeferred(bool keepMemberTable, DeferredFreeList* list) {
    ClearMembers(keepMemberTable, list);
    for (int32_t i = 0; i < length; ++i) {
        RValue* e = &elements[i];
        const uint32_t kind = e->Kind();
        if (list && (kind == KIND_STRING || kind == KIND_ARRAY)) {
            list->PushValue(e, false);  // released by the main thread before the storage goes
        } else {
            RValue_SetUndefined(e);
        }
    }
    // The elements are already dealt with, so the destructor must find none to release; it still
    // frees the storage, which the listed values occupy until then.
    length = 0;
    if (list) {
        list->PushArray(this);  // deleted by the collector's thread on its next pass
    } else {
        delete this;
    }
}

namespace {
RefDynamicArrayOfRValue* StoreNewArray(RValue* value, RefDynamicArrayOfRValue* array) {
    // The count of 1 stands for the value about to hold the array, and is set even when `value` is
    // null.
    array->refCount = 1;
    if (value) {
        // The old kind is read here, so `value` must already be initialised.
        if (RValue_KindNeedsRelease(value->kind)) RValue_Free(value);
        value->arr = array;
        value->flags = 0;
        value->kind = KIND_ARRAY;
    }
    return array;
}
}  // namespace

RefDynamicArrayOfRValue* Array_CreateEmpty(RValue* value) { return StoreNewArray(value, new RefDynamicArrayOfRValue()); }

RefDynamicArrayOfRValue* Array_Create(RValue* value, int32_t n) {
    auto* array = new RefDynamicArrayOfRValue();
    array->SetLength(n);
    return StoreNewArray(value, array);
}

RValue* RValue_Index(RValue* value, int32_t index) {
    if (value->Kind() == KIND_ARRAY && value->arr) {
        RefDynamicArrayOfRValue* array = value->arr;
        array->ClaimOwner();
        // The pointer leads into the array's storage. With length 3 the valid indices are 0 to 2;
        // others give null, whereas a value that is no array comes back itself.
        if (index >= 0 && index < array->length) return &array->elements[index];
        Runtime_ReportError("index out of bounds request %d maximum size is %d", index, array->length);
        return nullptr;
    }
    Runtime_ReportError("trying to index variable that is not an array");
    return value;
}
