#include "runtime/value.h"

#include "runtime/array.h"
#include "runtime/frame.h"
#include "runtime/gc.h"
#include "runtime/object.h"
#include "runtime/shared_string.h"

void RValue_Free(RValue* value) {
    switch (value->Kind()) {
        case KIND_STRING:
            if (value->str) value->str->Release();
            value->str = nullptr;
            break;
        case KIND_ARRAY:
            if (value->arr) {
                value->arr->DropRef();
                value->arr->ClaimOwner();
            }
            break;
        case KIND_PTR:
            if ((value->flags & RVALUE_FLAG_OWNED) && value->ptr) delete static_cast<OwnedPointer*>(value->ptr);
            break;
        default:
            break;
    }
}

void RValue_CopyPayload(RValue* destination, const RValue* source) {
    switch (source->Kind()) {
        case KIND_STRING:
            destination->str = source->str;
            if (destination->str) destination->str->AddRef();
            break;
        case KIND_ARRAY:
            destination->arr = source->arr;
            if (destination->arr) {
                destination->arr->AddRef();
                destination->arr->ClaimOwner();
                GC_WriteBarrier(ContextStack_Top(), destination->arr);
            }
            break;
        case KIND_OBJECT:
            destination->obj = source->obj;
            if (destination->obj) GC_WriteBarrier(ContextStack_Top(), destination->obj);
            break;
        default:
            destination->bits = source->bits;
            break;
    }
}

// String over string, the common counted case, is kept short: no saved registers, and the old
// record's release last. This step and AssignGeneral, which every other counted store reaches,
// each start a 64-byte line, so that their short paths take the fewest instruction fetch blocks
// wherever the linker places this file (a member store of an object ran 15-25% slower in a
// build that put AssignGeneral's entry 32 bytes into a line).
__attribute__((aligned(64))) void RValue::AssignCounted(const RValue& source) {
    if (Kind() != KIND_STRING || source.Kind() != KIND_STRING || this == &source) return AssignGeneral(source);
    // The new reference is taken before the old one goes, and a value that already holds the
    // record keeps its count as it is.
    SharedString* incoming = source.str;
    SharedString* old = str;
    flags = source.flags;
    kind = source.kind;
    if (incoming == old) return;
    if (incoming) incoming->AddRef();
    str = incoming;
    if (old) old->Release();
}

namespace {

// Every other assignment of a different value: the destination's release and the source's
// payload copy, each by kind.
__attribute__((noinline)) void AssignByKinds(RValue* destination, const RValue& source) {
    RValue copy;  // 16-byte image of the source, not owning anything
    copy.bits = source.bits;
    copy.flags = source.flags;
    copy.kind = source.kind;
    const bool isArray = copy.Kind() == KIND_ARRAY && copy.arr;
    // Keep the source's array alive in case releasing the destination drops it.
    if (isArray) copy.arr->AddRef();
    if (RValue_KindNeedsRelease(destination->kind)) RValue_Free(destination);
    if (isArray) copy.arr->DropRef();
    destination->kind = copy.kind;
    destination->flags = copy.flags;
    if (RValue_KindNeedsRelease(destination->kind)) {
        RValue_CopyPayload(destination, &copy);
    } else {
        destination->bits = copy.bits;
    }
    copy.kind = KIND_UNSET;  // the image owns nothing
}

}  // namespace

__attribute__((noinline, aligned(64))) void RValue::AssignGeneral(const RValue& source) {
    if (this == &source) return;
    const uint32_t to = Kind();
    if (source.Kind() == KIND_OBJECT && to != KIND_STRING && to != KIND_ARRAY) {
        // An object over a value that holds nothing to release (objects are the collector's,
        // not counted): the copy and the barrier for the context's object, with no call (and
        // so no saved registers) before them.
        __builtin_memcpy(static_cast<void*>(this), &source, sizeof(RValue));
        if (obj) GC_WriteBarrier(ContextStack_Top(), obj);
        return;
    }
    AssignByKinds(this, source);
}

RValue& RValue::operator=(RValue&& source) noexcept {
    if (this == &source) return *this;
    if (RValue_KindNeedsRelease(kind)) RValue_Free(this);
    bits = source.bits;
    flags = source.flags;
    kind = source.kind;
    source.bits = 0;
    source.flags = 0;
    source.kind = KIND_UNSET;
    return *this;
}

const char* RValue::AsCString() const {
    if (Kind() != KIND_STRING || !str) return nullptr;
    return str->text;
}

const char* RValue_KindName(const RValue* value) {
    switch (value->Kind()) {
        case KIND_REAL: return "number";
        case KIND_STRING: return "string";
        case KIND_ARRAY: return "array";
        case KIND_PTR: return "ptr";
        case KIND_VEC3: return "vec3";
        case KIND_UNDEFINED: return "undefined";
        case KIND_OBJECT:
            return value->obj && value->obj->objectKind == OBJECT_KIND_METHOD ? "method" : "struct";
        case KIND_INT32: return "int32";
        case KIND_VEC4: return "vec4";
        case KIND_VEC44: return "vec44";
        case KIND_INT64: return "int64";
        case KIND_ACCESSOR: return "accessor";
        case KIND_NULL: return "null";
        case KIND_BOOL: return "bool";
        case KIND_ITERATOR: return "iterator";
        case KIND_REF: return "ref";
        default: return "unknown";
    }
}

void RValue_SetObject(RValue* v, VXObjectBase* o) {
    if (RValue_KindNeedsRelease(v->kind)) RValue_Free(v);
    v->obj = o;
    v->flags = 0;
    v->kind = KIND_OBJECT;
    if (o) GC_WriteBarrier(ContextStack_Top(), o);
}

void RValue_SetObjectIn(VXObjectBase* holder, RValue* v, VXObjectBase* o) {
    if (RValue_KindNeedsRelease(v->kind)) RValue_Free(v);
    v->obj = o;
    v->flags = 0;
    v->kind = KIND_OBJECT;
    if (o) GC_WriteBarrier(holder, o);
}

void RValue_SetPointer(RValue* v, void* p) {
    if (RValue_KindNeedsRelease(v->kind)) RValue_Free(v);
    v->ptr = p;
    v->flags = 0;
    v->kind = KIND_PTR;
}

void RValue_SetOwnedPointer(RValue* v, OwnedPointer* p) {
    if (RValue_KindNeedsRelease(v->kind)) RValue_Free(v);
    v->ptr = p;
    v->flags = RVALUE_FLAG_OWNED;
    v->kind = KIND_PTR;
}
