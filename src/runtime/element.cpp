#include "runtime/element.h"

#include <cstddef>
#include <functional>

#include "runtime/array.h"
#include "runtime/error.h"
#include "runtime/frame.h"
#include "runtime/gc.h"
#include "runtime/globals.h"
#include "runtime/object.h"
#include "runtime/variable_access.h"

ArrayIndexError g_ArrayIndexError = {0, 0, 0, 0, -1};
bool g_ArrayCopyOnWrite = true;
RefDynamicArrayOfRValue* g_ArrayLastWritten = nullptr;

namespace {

inline bool IsPropertyObject(const RValue& v) {
    return v.Kind() == KIND_OBJECT && v.obj && v.obj->objectKind == OBJECT_KIND_PROPERTY;
}

inline void SetIndexError(int32_t index, int32_t length) {
    g_ArrayIndexError.pending = 1;
    g_ArrayIndexError.index = index;
    g_ArrayIndexError.secondIndex = 0;
    g_ArrayIndexError.length = length;
    g_ArrayIndexError.extra = -1;
}

inline void SetRealZero(RValue* v) {
    if (RValue_KindNeedsRelease(v->kind)) RValue_Free(v);
    v->real = 0.0;
    v->flags = 0;
    v->kind = KIND_REAL;
}

// Keeps an object on the context stack while a value is stored into it.
struct ContextPush {
    explicit ContextPush(VXObjectBase* o) { ContextStack_Push(o); }
    ~ContextPush() { ContextStack_Pop(1); }
    ContextPush(const ContextPush&) = delete;
    ContextPush& operator=(const ContextPush&) = delete;
};

// Arrays that an indexed read makes or copies are recorded against the object being read.
inline VXObjectBase* ReadOwner() {
    return g_AccessedObject ? g_AccessedObject : g_GlobalObject;
}

// Grows the array to n elements; the new ones read as real 0.
void GrowWithZeros(RefDynamicArrayOfRValue* array, int64_t n) {
    // No int32 index reaches past INT32_MAX elements: the array stays as it is (and the index
    // is out of range).
    if (n > INT32_MAX) return;
    const int32_t old = array->length;
    array->SetLength(n);
    for (int32_t i = old; i < array->length; ++i) {
        RValue& e = array->elements[i];
        e.bits = 0;
        e.flags = 0;
        e.kind = KIND_REAL;
    }
}

// Replaces the array in the value by a copy owned by the current self when the current self
// may not write it in place. Without `anyCount`, an array held only by this value is written
// in place whoever owns it.
void CopyBeforeWrite(RValue* value, VXObjectBase* barrierSource, bool anyCount) {
    RefDynamicArrayOfRValue* array = value->arr;
    if (!g_ArrayCopyOnWrite || !array || array->owner == g_CurrentSelf) return;
    if (!anyCount && array->refCount == 1) return;
    RefDynamicArrayOfRValue* copy = Array_CopyOnWrite(array, g_CurrentSelf, 0, INT32_MAX);
    value->arr = copy;  // the value's reference moved to the copy
    GC_WriteBarrier(barrierSource, copy);
}

inline VXObjectBase* PropertyTarget(VXObjectBase* property, VXObjectBase* self) {
    if (property->slots && property->slotCapacity >= 1 && property->slots[0].Kind() == KIND_PTR &&
        property->slots[0].ptr)
        return static_cast<VXObjectBase*>(property->slots[0].ptr);
    return self;
}

inline BuiltinFunction PropertyFunction(VXObjectBase* property, uint32_t slot) {
    if (!property->slots || property->slotCapacity <= slot) return nullptr;
    const RValue& s = property->slots[slot];
    return s.Kind() == KIND_PTR ? reinterpret_cast<BuiltinFunction>(s.ptr) : nullptr;
}

bool CallPropertyGetter(RValue* result, VXObjectBase* property, VXObjectBase* self, int32_t index) {
    VXObjectBase* target = PropertyTarget(property, self);
    if (!target) {
        Runtime_ReportError("Dynamically bound property called with NULL self");
        return false;
    }
    BuiltinFunction getter = PropertyFunction(property, 1);
    if (!getter) {
        Runtime_ReportError("Unable to get property");
        return false;
    }
    RValue argument(static_cast<int64_t>(index));
    RValue got;
    got.kind = KIND_UNDEFINED;
    getter(got, target, target, 1, &argument);
    const uint32_t k = got.Kind();
    if ((k == KIND_ARRAY || k == KIND_OBJECT || k == KIND_ACCESSOR) && got.obj)
        GC_WriteBarrier(ContextStack_Top(), got.obj);
    *result = std::move(got);
    return true;
}

bool IndexFailure(RValue* result, int32_t index, const RefDynamicArrayOfRValue* array) {
    SetIndexError(index, array ? array->length : 0);
    SetRealZero(result);
    return false;
}

// Element path of RValue_GetIndexed for a value that holds an array.
bool GetElement(RValue* result, RValue* value, VXObjectBase* self, int32_t index, bool forWriting, bool grow) {
    RefDynamicArrayOfRValue* array = value->arr;
    if (array) array->ClaimOwner();
    if (index < 0 || !array) return IndexFailure(result, index, array);
    if (forWriting) {
        if (array->IsImmutable()) {
            Runtime_ReportError("Unable to write to immutable array");
            SetRealZero(result);
            return false;
        }
        if (grow) {
            // Copied before it grows, so that another owner never sees the new length.
            CopyBeforeWrite(value, ReadOwner(), true);
            array = value->arr;
            if (index >= array->length) GrowWithZeros(array, int64_t{index} + 1);
        }
    }
    if (index >= array->length) return IndexFailure(result, index, array);
    RValue* element = &array->elements[index];
    if (!forWriting) {
        g_ArrayLastWritten = nullptr;
        if (IsPropertyObject(*element)) return CallPropertyGetter(result, element->obj, self, index);
        *result = *element;
        return true;
    }
    if (element->Kind() != KIND_ARRAY) {
        Array_CreateEmpty(element);
        GC_WriteBarrier(array, element->arr);
    }
    RValue_SetPointer(result, element);
    g_ArrayLastWritten = array;
    return true;
}

inline bool PointsInto(const RValue* p, const RValue* begin, int32_t count) {
    std::less_equal<const RValue*> le;
    std::less<const RValue*> lt;
    return begin && le(begin, p) && lt(p, begin + count);
}

}  // namespace

bool RValue_GetIndexed(RValue* result, RValue* value, VXObjectBase* self, int32_t index, bool forWriting, bool grow) {
    if (value->Kind() == KIND_ARRAY) {
        if (index != WHOLE_VALUE_INDEX) return GetElement(result, value, self, index, forWriting, grow);
        if (value->arr) value->arr->ClaimOwner();
        if (result != value) *result = *value;
        return true;
    }
    if (index != WHOLE_VALUE_INDEX && forWriting) {
        Array_CreateEmpty(value);
        GC_WriteBarrier(ReadOwner(), value->arr);
        return GetElement(result, value, self, index, forWriting, grow);
    }
    const bool property = IsPropertyObject(*value);
    if (index != WHOLE_VALUE_INDEX && !property)
        Runtime_ReportError("trying to index a variable which is not an array");
    if (property) return CallPropertyGetter(result, value->obj, self, index);
    if (result != value) *result = *value;
    return true;
}

void RValue_SetIndexed(RValue* value, const RValue* newValue, VXObjectBase* self, int32_t index) {
    const bool holdsArray = value->Kind() == KIND_ARRAY;
    if ((!holdsArray && index == WHOLE_VALUE_INDEX) || IsPropertyObject(*value)) {
        RValue_AssignWithSetter(value, newValue, self, index);
        return;
    }
    if (!holdsArray) {
        if (RValue_KindNeedsRelease(value->kind)) RValue_Free(value);
        value->arr = nullptr;
        value->kind = KIND_ARRAY;
    }
    if (index == WHOLE_VALUE_INDEX) {
        if (newValue->Kind() == KIND_ARRAY && newValue->arr) newValue->arr->ClaimOwner();
        if (value != newValue) *value = *newValue;
        return;
    }
    if (!value->arr) {
        Array_CreateEmpty(value);
        GC_WriteBarrier(ContextStack_Top(), value->arr);
    } else {
        CopyBeforeWrite(value, ContextStack_Top(), false);
    }
    value->arr->ClaimOwner();
    Array_SetElement(value, newValue, self, index);
}

void Array_SetElement(RValue* arrayValue, const RValue* newValue, VXObjectBase* self, int32_t index) {
    RefDynamicArrayOfRValue* array = arrayValue->Kind() == KIND_ARRAY ? arrayValue->arr : nullptr;
    if (!array) return;
    if (array->IsImmutable()) {
        Runtime_ReportError("Unable to write to immutable array");
        return;
    }
    if (index >= array->length) {
        // The new value may be one of this array's elements: it moves with the storage.
        const bool inside = PointsInto(newValue, array->elements, array->length);
        const ptrdiff_t offset = inside ? newValue - array->elements : 0;
        GrowWithZeros(array, int64_t{index} + 1);
        if (inside) newValue = array->elements + offset;
    }
    if (index < 0 || index >= array->length) {
        SetIndexError(index, array->length);
        return;
    }
    ContextPush push(array);
    RValue_AssignWithSetter(&array->elements[index], newValue, self);
}

RValue* Array_MakeWritable(RValue* value, int32_t index) {
    if (value->Kind() != KIND_ARRAY || !value->arr) {
        RefDynamicArrayOfRValue* array = Array_CreateEmpty(value);
        array->owner = g_CurrentSelf;
        GC_WriteBarrier(ContextStack_Top(), array);
    } else {
        CopyBeforeWrite(value, ContextStack_Top(), false);
    }
    RefDynamicArrayOfRValue* array = value->arr;
    if (array->IsImmutable()) {
        Runtime_ReportError("Unable to write to immutable array");
        return nullptr;
    }
    if (index < 0) return nullptr;
    if (index >= array->length) GrowWithZeros(array, int64_t{index} + 1);
    return index < array->length ? &array->elements[index] : nullptr;
}

RefDynamicArrayOfRValue* Array_CopyOnWrite(RefDynamicArrayOfRValue* source, VXObjectBase* owner, int32_t start,
                                           int32_t count) {
    const int32_t length = source ? source->length : 0;
    if (start < 0) start = 0;
    if (start > length) start = length;
    if (count == INT32_MAX || count > length - start) count = length - start;
    if (count < 0) count = 0;
    RefDynamicArrayOfRValue* copy = new RefDynamicArrayOfRValue();
    copy->refCount = 1;
    copy->owner = owner;
    if (count > 0) {
        copy->SetLength(count);
        ContextPush push(copy);
        for (int32_t i = 0; i < count; ++i) copy->elements[i] = source->elements[start + i];
    }
    if (source) source->DropRef();
    return copy;
}

RValue* Array_GetElementPointer(RValue* value, int32_t index) {
    const uint32_t k = value->Kind();
    if (k == KIND_UNSET) {
        Runtime_ReportError("ARRAY argument is unset");
        return nullptr;
    }
    if (k != KIND_ARRAY || !value->arr || index < 0 || index >= value->arr->length) return nullptr;
    return &value->arr->elements[index];
}

void RValue_AssignWithSetter(RValue* destination, const RValue* source, VXObjectBase* self, int32_t index) {
    if (IsPropertyObject(*destination)) {
        VXObjectBase* property = destination->obj;
        BuiltinFunction setter = PropertyFunction(property, 2);
        if (!setter) {
            Runtime_ReportError("Unable to set property");
            return;
        }
        VXObjectBase* target = PropertyTarget(property, self);
        if (!target) {
            Runtime_ReportError("Dynamically bound property called with NULL self");
            return;
        }
        RValue scratch;
        scratch.kind = KIND_UNDEFINED;
        RValue arguments[2] = {RValue(*source), RValue(static_cast<int64_t>(index))};
        setter(scratch, target, target, 2, arguments);
        return;
    }
    if (destination == source) return;
    *destination = *source;
}
