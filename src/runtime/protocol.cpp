#include "runtime/protocol.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "runtime/call.h"
#include "runtime/error.h"
#include "runtime/frame.h"
#include "runtime/services.h"
#include "runtime/gc.h"
#include "runtime/memory_manager.h"
#include "runtime/method.h"
#include "runtime/shared_string.h"
#include "runtime/text.h"
#include "runtime/variables.h"

namespace {

VXObjectBase* s_objectPrototype = nullptr;
VXObjectBase* s_methodPrototype = nullptr;
InstanceIdReader s_instanceIdReader = nullptr;

constexpr uint32_t ATTR_MASK = ATTR_ENUMERABLE | ATTR_CONFIGURABLE | ATTR_WRITABLE;
constexpr uint32_t ATTR_ALL = ATTR_MASK;
constexpr uint32_t ATTR_ELEMENT = ATTR_CONFIGURABLE | ATTR_WRITABLE;

inline void Release(RValue* v) {
    if (RValue_KindNeedsRelease(v->kind)) RValue_Free(v);
}
inline void SetReal(RValue* v, double d) {
    Release(v);
    v->real = d;
    v->flags = 0;
    v->kind = KIND_REAL;
}
inline void SetInt64(RValue* v, int64_t i) {
    Release(v);
    v->i64 = i;
    v->flags = 0;
    v->kind = KIND_INT64;
}
inline void SetBoolValue(RValue* v, bool b) {
    Release(v);
    v->real = b ? 1.0 : 0.0;
    v->flags = 0;
    v->kind = KIND_BOOL;
}
inline void SetObjectValue(RValue* v, VXObjectBase* o) {
    Release(v);
    v->obj = o;
    v->flags = 0;
    v->kind = KIND_OBJECT;
    if (o) GC_WriteBarrier(ContextStack_Top(), o);
}

inline bool IsAbsent(const RValue& v) {
    const uint32_t k = v.Kind();
    return k == KIND_UNSET || k == KIND_UNDEFINED;
}

// The accessor object (object kind 2) a member value holds, or null.
inline VXObjectBase* AccessorOf(const RValue& v) {
    const uint32_t k = v.Kind();
    if ((k == KIND_OBJECT || k == KIND_ACCESSOR) && v.obj && v.obj->objectKind == OBJECT_KIND_ACCESSOR) return v.obj;
    return nullptr;
}

inline bool IsPrimitiveKind(uint32_t k) {
    switch (k) {
        case KIND_REAL:
        case KIND_STRING:
        case KIND_UNDEFINED:
        case KIND_INT32:
        case KIND_INT64:
        case KIND_NULL:
        case KIND_BOOL:
        case KIND_REF:
            return true;
        default:
            return false;
    }
}

inline bool IsNumberKind(uint32_t k) {
    return k == KIND_REAL || k == KIND_INT32 || k == KIND_INT64 || k == KIND_BOOL || k == KIND_REF;
}

// The payload of a number-like value as a real.
inline double NumberOf(const RValue& v) {
    switch (v.Kind()) {
        case KIND_REAL:
        case KIND_BOOL:
            return v.real;
        case KIND_INT32:
        case KIND_REF:
            return static_cast<double>(v.i32);
        case KIND_INT64:
            return static_cast<double>(v.i64);
        default:
            return std::numeric_limits<double>::quiet_NaN();
    }
}

inline const char* TextOf(const RValue& v) {
    return v.str && v.str->text ? v.str->text : "";
}

inline bool ClassIs(const VXObjectBase* o, const char* name) {
    return o->className && std::strcmp(o->className, name) == 0;
}

ObjGetOwnHook NearestGetOwnHook(VXObjectBase* o) {
    for (; o; o = o->prototype)
        if (o->getOwnHook) return o->getOwnHook;
    return nullptr;
}
ObjDefineHook NearestDefineHook(VXObjectBase* o) {
    for (; o; o = o->prototype)
        if (o->defineHook) return o->defineHook;
    return nullptr;
}

int DefineThroughHook(VXObjectBase* object, const char* name, RValue* value, bool throwOnRefuse) {
    ObjDefineHook hook = NearestDefineHook(object);
    return hook ? hook(object, name, value, throwOnRefuse) : JS_DefineOwnProperty(object, name, value, throwOnRefuse);
}

// A name made only of decimal digits; its value saturates at INT64_MAX.
bool ParseIndexName(const char* name, int64_t* index) {
    if (!name || !*name) return false;
    int64_t v = 0;
    for (const char* p = name; *p; ++p) {
        if (*p < '0' || *p > '9') return false;
        if (v < (INT64_MAX - 9) / 10)
            v = v * 10 + (*p - '0');
        else
            v = INT64_MAX;
    }
    *index = v;
    return true;
}

// The element holder of an "Array" or "Arguments" object: the object in its slot 1.
VXObjectBase* HolderOf(VXObjectBase* o) {
    if (!o || !o->slots || o->slotCapacity < 2) return nullptr;
    const RValue& s = o->slots[1];
    return s.Kind() == KIND_OBJECT ? s.obj : nullptr;
}
inline int64_t HolderLength(const VXObjectBase* h) {
    if (!h->slots) return 0;
    return h->slotCount < h->slotCapacity ? h->slotCount : h->slotCapacity;
}

// Keeps an object on the context stack while a value is stored into it.
struct ContextPush {
    explicit ContextPush(VXObjectBase* o) { ContextStack_Push(o); }
    ~ContextPush() { ContextStack_Pop(1); }
    ContextPush(const ContextPush&) = delete;
    ContextPush& operator=(const ContextPush&) = delete;
};

// Stores a copy of the value with the given attributes in the object's own member.
void StoreMember(VXObjectBase* object, const char* name, const RValue* value, uint32_t attributes) {
    const int32_t id = Variable_FindOrAdd(name);
    if (id < 0) return;
    ContextPush push(object);
    RValue* cell = object->LookupForWrite(id);
    if (cell != value) *cell = *value;
    cell->flags = attributes;
}

// Calls an accessor's function with self = other = the object.
void CallAccessorFunction(VXObjectBase* function, VXObjectBase* object, RValue* result, int argc, RValue* arg) {
    if (function->objectKind == OBJECT_KIND_METHOD) {
        CScriptRef* method = static_cast<CScriptRef*>(function);
        if (method->script) {
            // Bytecode runs in the VM; without one nothing runs.
            Method_Call(object, object, *result, method, argc, arg);
            return;
        }
        if (method->builtin) {
            method->builtin(*result, object, object, argc, arg);
            return;
        }
        if (method->compiledFunction) {
            RValue* pointers[1] = {arg};
            method->compiledFunction(object, object, *result, argc, pointers);
            return;
        }
    }
    const int32_t id = Variable_Find("[[Call_Cpp_Builtin]]");
    RValue* cell = id >= 0 ? function->FindMember(id) : nullptr;
    if (!cell || cell->Kind() != KIND_PTR || !cell->ptr) return;
    CppBuiltinCall call = reinterpret_cast<CppBuiltinCall>(cell->ptr);
    call(object, 0, argc > 0 ? arg : result);
}

// The function held in an accessor's slot (0 getter, 1 setter); *unset tells an unset slot.
VXObjectBase* AccessorFunction(const RValue* accessor, int slot, bool* unset) {
    *unset = false;
    VXObjectBase* acc = AccessorOf(*accessor);
    if (!acc) return nullptr;
    if (!acc->slots || acc->slotCapacity <= static_cast<uint32_t>(slot)) {
        *unset = true;
        return nullptr;
    }
    const RValue& s = acc->slots[slot];
    const uint32_t k = s.Kind();
    if (k == KIND_UNSET || k == KIND_UNDEFINED) {
        *unset = true;
        return nullptr;
    }
    if (k != KIND_ACCESSOR && k != KIND_OBJECT) return nullptr;
    return s.obj;
}

bool AccessorHasSetter(const RValue& accessor) {
    bool unset;
    return AccessorFunction(&accessor, 1, &unset) != nullptr;
}

// A method value of the object's member, called with self = other = the object. Returns
// JS_DONE with a primitive in *out, JS_FAILED when there was no primitive answer, or
// JS_THROWING.
int TryPrimitiveMethod(VXObjectBase* object, const char* name, RValue* out) {
    RValue fn;
    JS_GetPropertyResolved(object, &fn, name);
    if (!JS_IsCallable(&fn)) return JS_FAILED;
    RValue result;
    result.kind = KIND_UNDEFINED;
    if (Method_Call(object, object, result, static_cast<CScriptRef*>(fn.obj), 0, nullptr) == JS_THROWING)
        return JS_THROWING;
    if (!IsPrimitiveKind(result.Kind())) return JS_FAILED;
    *out = std::move(result);
    return JS_DONE;
}

// ---- white space ------------------------------------------------------------------------------

struct CodeRange {
    uint32_t first;
    uint32_t last;
};
// Code points above U+00A0 in the general categories Zs, Zl, Zp, Cc, Cf, Cs, Co and Mc
// (Unicode 14.0.0).
constexpr CodeRange kWhiteSpaceRanges[] = {
    {0xAD, 0xAD},       {0x600, 0x605},       {0x61C, 0x61C},     {0x6DD, 0x6DD},     {0x70F, 0x70F},
    {0x890, 0x891},     {0x8E2, 0x8E2},       {0x903, 0x903},     {0x93B, 0x93B},     {0x93E, 0x940},
    {0x949, 0x94C},     {0x94E, 0x94F},       {0x982, 0x983},     {0x9BE, 0x9C0},     {0x9C7, 0x9C8},
    {0x9CB, 0x9CC},     {0x9D7, 0x9D7},       {0xA03, 0xA03},     {0xA3E, 0xA40},     {0xA83, 0xA83},
    {0xABE, 0xAC0},     {0xAC9, 0xAC9},       {0xACB, 0xACC},     {0xB02, 0xB03},     {0xB3E, 0xB3E},
    {0xB40, 0xB40},     {0xB47, 0xB48},       {0xB4B, 0xB4C},     {0xB57, 0xB57},     {0xBBE, 0xBBF},
    {0xBC1, 0xBC2},     {0xBC6, 0xBC8},       {0xBCA, 0xBCC},     {0xBD7, 0xBD7},     {0xC01, 0xC03},
    {0xC41, 0xC44},     {0xC82, 0xC83},       {0xCBE, 0xCBE},     {0xCC0, 0xCC4},     {0xCC7, 0xCC8},
    {0xCCA, 0xCCB},     {0xCD5, 0xCD6},       {0xD02, 0xD03},     {0xD3E, 0xD40},     {0xD46, 0xD48},
    {0xD4A, 0xD4C},     {0xD57, 0xD57},       {0xD82, 0xD83},     {0xDCF, 0xDD1},     {0xDD8, 0xDDF},
    {0xDF2, 0xDF3},     {0xF3E, 0xF3F},       {0xF7F, 0xF7F},     {0x102B, 0x102C},   {0x1031, 0x1031},
    {0x1038, 0x1038},   {0x103B, 0x103C},     {0x1056, 0x1057},   {0x1062, 0x1064},   {0x1067, 0x106D},
    {0x1083, 0x1084},   {0x1087, 0x108C},     {0x108F, 0x108F},   {0x109A, 0x109C},   {0x1680, 0x1680},
    {0x1715, 0x1715},   {0x1734, 0x1734},     {0x17B6, 0x17B6},   {0x17BE, 0x17C5},   {0x17C7, 0x17C8},
    {0x180E, 0x180E},   {0x1923, 0x1926},     {0x1929, 0x192B},   {0x1930, 0x1931},   {0x1933, 0x1938},
    {0x1A19, 0x1A1A},   {0x1A55, 0x1A55},     {0x1A57, 0x1A57},   {0x1A61, 0x1A61},   {0x1A63, 0x1A64},
    {0x1A6D, 0x1A72},   {0x1B04, 0x1B04},     {0x1B35, 0x1B35},   {0x1B3B, 0x1B3B},   {0x1B3D, 0x1B41},
    {0x1B43, 0x1B44},   {0x1B82, 0x1B82},     {0x1BA1, 0x1BA1},   {0x1BA6, 0x1BA7},   {0x1BAA, 0x1BAA},
    {0x1BE7, 0x1BE7},   {0x1BEA, 0x1BEC},     {0x1BEE, 0x1BEE},   {0x1BF2, 0x1BF3},   {0x1C24, 0x1C2B},
    {0x1C34, 0x1C35},   {0x1CE1, 0x1CE1},     {0x1CF7, 0x1CF7},   {0x2000, 0x200F},   {0x2028, 0x202F},
    {0x205F, 0x2064},   {0x2066, 0x206F},     {0x3000, 0x3000},   {0x302E, 0x302F},   {0xA823, 0xA824},
    {0xA827, 0xA827},   {0xA880, 0xA881},     {0xA8B4, 0xA8C3},   {0xA952, 0xA953},   {0xA983, 0xA983},
    {0xA9B4, 0xA9B5},   {0xA9BA, 0xA9BB},     {0xA9BE, 0xA9C0},   {0xAA2F, 0xAA30},   {0xAA33, 0xAA34},
    {0xAA4D, 0xAA4D},   {0xAA7B, 0xAA7B},     {0xAA7D, 0xAA7D},   {0xAAEB, 0xAAEB},   {0xAAEE, 0xAAEF},
    {0xAAF5, 0xAAF5},   {0xABE3, 0xABE4},     {0xABE6, 0xABE7},   {0xABE9, 0xABEA},   {0xABEC, 0xABEC},
    {0xD800, 0xF8FF},   {0xFEFF, 0xFEFF},     {0xFFF9, 0xFFFB},   {0x11000, 0x11000}, {0x11002, 0x11002},
    {0x11082, 0x11082}, {0x110B0, 0x110B2},   {0x110B7, 0x110B8}, {0x110BD, 0x110BD}, {0x110CD, 0x110CD},
    {0x1112C, 0x1112C}, {0x11145, 0x11146},   {0x11182, 0x11182}, {0x111B3, 0x111B5}, {0x111BF, 0x111C0},
    {0x111CE, 0x111CE}, {0x1122C, 0x1122E},   {0x11232, 0x11233}, {0x11235, 0x11235}, {0x112E0, 0x112E2},
    {0x11302, 0x11303}, {0x1133E, 0x1133F},   {0x11341, 0x11344}, {0x11347, 0x11348}, {0x1134B, 0x1134D},
    {0x11357, 0x11357}, {0x11362, 0x11363},   {0x11435, 0x11437}, {0x11440, 0x11441}, {0x11445, 0x11445},
    {0x114B0, 0x114B2}, {0x114B9, 0x114B9},   {0x114BB, 0x114BE}, {0x114C1, 0x114C1}, {0x115AF, 0x115B1},
    {0x115B8, 0x115BB}, {0x115BE, 0x115BE},   {0x11630, 0x11632}, {0x1163B, 0x1163C}, {0x1163E, 0x1163E},
    {0x116AC, 0x116AC}, {0x116AE, 0x116AF},   {0x116B6, 0x116B6}, {0x11720, 0x11721}, {0x11726, 0x11726},
    {0x1182C, 0x1182E}, {0x11838, 0x11838},   {0x11930, 0x11935}, {0x11937, 0x11938}, {0x1193D, 0x1193D},
    {0x11940, 0x11940}, {0x11942, 0x11942},   {0x119D1, 0x119D3}, {0x119DC, 0x119DF}, {0x119E4, 0x119E4},
    {0x11A39, 0x11A39}, {0x11A57, 0x11A58},   {0x11A97, 0x11A97}, {0x11C2F, 0x11C2F}, {0x11C3E, 0x11C3E},
    {0x11CA9, 0x11CA9}, {0x11CB1, 0x11CB1},   {0x11CB4, 0x11CB4}, {0x11D8A, 0x11D8E}, {0x11D93, 0x11D94},
    {0x11D96, 0x11D96}, {0x11EF5, 0x11EF6},   {0x13430, 0x13438}, {0x16F51, 0x16F87}, {0x16FF0, 0x16FF1},
    {0x1BCA0, 0x1BCA3}, {0x1D165, 0x1D166},   {0x1D16D, 0x1D17A}, {0xE0001, 0xE0001}, {0xE0020, 0xE007F},
    {0xF0000, 0xFFFFD}, {0x100000, 0x10FFFD},
};

// ---- number text ------------------------------------------------------------------------------

struct TextWriter {
    char* at;
    char* end;  // one before the last byte, kept for the NUL
    bool ok = true;
    void Put(char c) {
        if (at < end)
            *at++ = c;
        else
            ok = false;
    }
    void Put(const char* s) {
        while (*s) Put(*s++);
    }
};

int StringToNumber(RValue* out, const char* text, bool mode64) {
    const char* p = text ? text : "";
    // Leading white space.
    for (;;) {
        if (!*p) {
            SetReal(out, 0.0);  // empty, or white space only
            return JS_DONE;
        }
        const char* next = p;
        if (!IsWhiteSpace(Utf8_Decode(&next))) break;
        p = next;
    }
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    RValue result;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        p += 2;
        uint64_t acc = 0;
        int digits = 0;
        for (;; ++p, ++digits) {
            const char c = *p;
            uint32_t d;
            if (c >= '0' && c <= '9')
                d = static_cast<uint32_t>(c - '0');
            else if (c >= 'a' && c <= 'f')
                d = static_cast<uint32_t>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                d = static_cast<uint32_t>(c - 'A' + 10);
            else
                break;
            acc = acc * 16u + d;
        }
        if (digits == 0) {
            SetReal(out, nan);
            return JS_DONE;
        }
        const int64_t v = static_cast<int64_t>(acc);
        if (!mode64 && v >= INT32_MIN && v <= INT32_MAX)
            SetReal(&result, static_cast<double>(v));
        else
            SetInt64(&result, v);
    } else if (std::strncmp(p, "+Infinity", 9) == 0) {
        SetReal(&result, inf);
        p += 9;
    } else if (std::strncmp(p, "-Infinity", 9) == 0) {
        SetReal(&result, -inf);
        p += 9;
    } else if (std::strncmp(p, "Infinity", 8) == 0) {
        SetReal(&result, inf);
        p += 8;
    } else if (*p == '+' || *p == '-' || *p == '.' || (*p >= '0' && *p <= '9')) {
        char* end = nullptr;
        const double d = std::strtod(p, &end);
        if (end == p) {
            SetReal(out, nan);
            return JS_DONE;
        }
        SetReal(&result, d);
        p = end;
    } else {
        SetReal(out, nan);
        return JS_DONE;
    }
    // Trailing white space; anything else makes the text no number.
    while (*p) {
        const char* next = p;
        if (!IsWhiteSpace(Utf8_Decode(&next))) {
            SetReal(out, nan);
            return JS_DONE;
        }
        p = next;
    }
    *out = std::move(result);
    return JS_DONE;
}

// Truncated toward zero and reduced modulo 2^32.
double ToUint32Real(double x) {
    if (std::isnan(x) || std::isinf(x) || x == 0.0) return 0.0;
    double m = std::fmod(std::trunc(x), 4294967296.0);
    if (m < 0) m += 4294967296.0;
    return m;
}

// The number of a converted value, or NaN.
int ToNumberReal(const RValue* value, double* out) {
    RValue n;
    const int r = JS_ToNumber(&n, value, false);
    if (r != JS_DONE) return r;
    *out = NumberOf(n);
    return JS_DONE;
}

}  // namespace

// ---- shared objects ----------------------------------------------------------------------------

static void ForgetSharedPrototypes() {
    if (s_objectPrototype) GCRoots_Remove(s_objectPrototype);
    if (s_methodPrototype) GCRoots_Remove(s_methodPrototype);
    s_objectPrototype = nullptr;
    s_methodPrototype = nullptr;
}

// A shared prototype: an extensible struct without a prototype of its own whose "toString"
// runs the given native function. It is kept (in *slot) before that function object is made,
// since making a function object looks the prototypes up.
static VXObjectBase* MakeSharedPrototype(VXObjectBase** slot, const char* className, BuiltinFunction toString,
                                         bool allHooks) {
    Runtime_AddSharedObjectsResetHandler(ForgetSharedPrototypes);
    VXObjectBase* p = VXObjectBase::Obtain(0, KIND_UNSET, OBJECT_KIND_STRUCT, false);
    p->className = className;
    p->flags |= OBJFLAG_EXTENSIBLE;
    p->prototype = nullptr;
    p->getOwnHook = JS_GetOwnProperty;
    if (allHooks) {
        p->deleteHook = JS_DeleteProperty;
        p->defineHook = JS_DefineOwnProperty;
    }
    *slot = p;
    GCRoots_Add(p);
    p->PutObject("toString", JS_NewNativeFunction(toString, 0, false), ATTR_CONFIGURABLE | ATTR_WRITABLE);
    return p;
}

VXObjectBase* JS_GetObjectPrototype() {
    if (s_objectPrototype) return s_objectPrototype;
    return MakeSharedPrototype(&s_objectPrototype, "Object", Struct_ToString, true);
}

VXObjectBase* Method_GetPrototype() {
    if (s_methodPrototype) return s_methodPrototype;
    return MakeSharedPrototype(&s_methodPrototype, "[[Method]]", Method_ToString, false);
}

void JS_NewObject(RValue* out) {
    VXObjectBase* prototype = JS_GetObjectPrototype();
    VXObjectBase* o = VXObjectBase::Obtain(0, KIND_UNSET, OBJECT_KIND_STRUCT, false);
    o->className = "Object";
    o->flags |= OBJFLAG_EXTENSIBLE;
    o->getOwnHook = JS_GetOwnProperty;
    o->deleteHook = JS_DeleteProperty;
    o->defineHook = JS_DefineOwnProperty;
    o->prototype = prototype;
    GC_WriteBarrier(o, prototype);
    SetObjectValue(out, o);
}

namespace {
void NativeConstruct(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue*) {
    JS_NewObject(&result);
}
}  // namespace

VXObjectBase* JS_NewNativeFunction(BuiltinFunction function, int32_t length, bool constructible) {
    VXObjectBase* prototype = Method_GetPrototype();
    CScriptRef* f = new CScriptRef(0, KIND_UNSET);
    f->className = "Function";
    f->flags |= OBJFLAG_EXTENSIBLE;
    f->prototype = prototype;
    GC_WriteBarrier(f, prototype);
    f->getOwnHook = JS_GetOwnProperty;
    f->deleteHook = JS_DeleteProperty;
    f->defineHook = JS_DefineOwnProperty;
    f->builtin = function;
    if (constructible) f->methodFlags |= METHOD_FLAG_NATIVE_CONSTRUCT;
    f->PutReal("length", static_cast<double>(length), 0);
    return f;
}

BuiltinFunction JS_GetConstructHook(const VXObjectBase* function) {
    if (!function || function->objectKind != OBJECT_KIND_METHOD) return nullptr;
    const CScriptRef* f = static_cast<const CScriptRef*>(function);
    return (f->methodFlags & METHOD_FLAG_NATIVE_CONSTRUCT) ? NativeConstruct : nullptr;
}

HasInstanceHook JS_GetHasInstanceHook(const VXObjectBase* function) {
    if (!function || function->objectKind != OBJECT_KIND_METHOD) return nullptr;
    return JS_HasInstance;
}

void JS_SetInstanceIdReader(InstanceIdReader reader) {
    s_instanceIdReader = reader;
}

VXObjectBase* Property_Create(VXObjectBase* owner, BuiltinFunction getter, BuiltinFunction setter) {
    VXObjectBase* p = VXObjectBase::Obtain(3, KIND_UNSET, OBJECT_KIND_PROPERTY, true);
    p->className = "Property";
    p->flags |= OBJFLAG_EXTENSIBLE;
    p->prototype = nullptr;
    p->getOwnHook = JS_GetOwnProperty;
    p->deleteHook = JS_DeleteProperty;
    p->defineHook = JS_DefineOwnProperty;
    if (!p->slots || p->slotCapacity < 3) return p;
    RValue_SetPointer(&p->slots[0], owner);
    RValue_SetPointer(&p->slots[1], reinterpret_cast<void*>(getter));
    RValue_SetPointer(&p->slots[2], reinterpret_cast<void*>(setter));
    return p;
}

bool JS_IsCallable(const RValue* value) {
    switch (value->Kind()) {
        case KIND_OBJECT:
            return value->obj && value->obj->objectKind == OBJECT_KIND_METHOD;
        case KIND_REAL:
        case KIND_STRING:
        case KIND_UNDEFINED:
        case KIND_INT32:
        case KIND_INT64:
        case KIND_NULL:
        case KIND_BOOL:
        case KIND_REF:
        case KIND_UNSET:
            return false;
        default:
            Runtime_ReportError("unhandled type for JS_IsCallable %d", static_cast<int>(value->Kind()));
            return false;
    }
}

bool Object_IsMethod(const VXObjectBase* object) {
    return object && object->objectKind == OBJECT_KIND_METHOD;
}

int JS_HasInstance(VXObjectBase* function, const RValue* value) {
    if (value->Kind() != KIND_OBJECT || !value->obj) return 0;
    if (!function || !function->slots || function->slotCapacity < 1) return 2;
    const RValue& proto = function->slots[0];
    if (proto.Kind() != KIND_OBJECT || !proto.obj) return 2;
    for (VXObjectBase* o = value->obj->prototype; o; o = o->prototype)
        if (o == proto.obj) return 1;
    return 0;
}

// ---- properties --------------------------------------------------------------------------------

void JS_GetOwnProperty(VXObjectBase* object, RValue* out, const char* name) {
    RValue_SetUnset(out);
    if (!object || !object->members) return;
    const int32_t id = Variable_FindOrAdd(name);
    if (id < 0) return;
    RValue* const* cell = object->members->Find(id);
    if (!cell || !*cell) return;
    // A counted copy: the caller owns what it receives.
    *out = **cell;
    out->flags = (*cell)->flags;
}

void JS_GetOwnPropertyHook(VXObjectBase* object, RValue* out, const char* name) {
    ObjGetOwnHook hook = NearestGetOwnHook(object);
    if (!hook) {
        RValue_SetUnset(out);
        return;
    }
    hook(object, out, name);
}

void JS_GetProperty(VXObjectBase* object, RValue* out, const char* name) {
    RValue_SetUnset(out);
    for (VXObjectBase* o = object; o; o = o->prototype) {
        ObjGetOwnHook hook = NearestGetOwnHook(o);
        if (!hook) return;  // nothing further up has one either
        hook(o, out, name);
        if (out->Kind() != KIND_UNSET) return;
    }
}

void JS_GetPropertyResolved(VXObjectBase* object, RValue* out, const char* name) {
    JS_GetProperty(object, out, name);
    if (!AccessorOf(*out)) return;
    RValue accessor = std::move(*out);
    RValue_SetUnset(out);
    JS_AccessorGet(object, out, &accessor);
}

bool JS_HasProperty(VXObjectBase* object, const char* name) {
    RValue v;
    JS_GetOwnPropertyHook(object, &v, name);
    if (v.Kind() != KIND_UNSET) return true;
    if (!object || !object->prototype) return false;
    JS_GetProperty(object->prototype, &v, name);
    return v.Kind() != KIND_UNSET;
}

bool JS_CanPut(VXObjectBase* object, const char* name) {
    if (!object) return false;
    RValue own;
    JS_GetOwnPropertyHook(object, &own, name);
    if (AccessorOf(own)) return AccessorHasSetter(own);
    if (!IsAbsent(own)) return (own.flags & ATTR_WRITABLE) != 0;
    if (object->prototype) {
        RValue inherited;
        JS_GetProperty(object->prototype, &inherited, name);
        if (!IsAbsent(inherited) && !AccessorOf(inherited)) return (inherited.flags & ATTR_WRITABLE) != 0;
    }
    return object->IsExtensible();
}

void JS_Put(VXObjectBase* object, const RValue* value, const char* name, bool throwOnRefuse) {
    if (!object) return;
    if (!JS_CanPut(object, name)) {
        if (throwOnRefuse) Runtime_ReportError("NoMessage");
        return;
    }
    RValue own;
    JS_GetOwnPropertyHook(object, &own, name);
    if (IsAbsent(own) || AccessorOf(own)) {
        RValue found;
        JS_GetProperty(object, &found, name);
        if (AccessorOf(found)) {
            JS_AccessorSet(object, value, &found);
            return;
        }
        RValue v(*value);
        v.flags = ATTR_ALL;
        DefineThroughHook(object, name, &v, throwOnRefuse);
        return;
    }
    RValue v(*value);
    v.flags = own.flags & ATTR_MASK;
    if (ClassIs(object, "Array"))
        JSArray_Put(object, &v, name);
    else if (ClassIs(object, "Arguments"))
        JSArguments_Put(object, &v, name);
    else
        DefineThroughHook(object, name, &v, throwOnRefuse);
}

int JS_DefineOwnProperty(VXObjectBase* object, const char* name, RValue* value, bool throwOnRefuse) {
    const int refused = throwOnRefuse ? 2 : 0;
    if (!object) return refused;
    RValue current;
    JS_GetOwnPropertyHook(object, &current, name);
    uint32_t attributes = value->flags & ATTR_MASK;
    if (IsAbsent(current)) {
        if (!object->IsExtensible()) return refused;
        StoreMember(object, name, value, attributes);
        return 1;
    }
    const uint32_t currentAttributes = current.flags & ATTR_MASK;
    if (value->Kind() == KIND_UNSET) return 1;
    if (JS_SameValue(&current, value) && attributes == currentAttributes) return 1;
    const bool currentConfigurable = (currentAttributes & ATTR_CONFIGURABLE) != 0;
    if (!currentConfigurable) {
        if (attributes & ATTR_CONFIGURABLE) return refused;
        if ((attributes & ATTR_ENUMERABLE) && !(currentAttributes & ATTR_ENUMERABLE)) return refused;
    }
    const bool currentAccessor = AccessorOf(current) != nullptr;
    const bool newAccessor = AccessorOf(*value) != nullptr;
    if (currentAccessor != newAccessor) {
        if (!currentConfigurable) return refused;
        const uint32_t kept = currentAttributes | ~(ATTR_CONFIGURABLE | ATTR_ENUMERABLE);
        attributes &= kept;
    } else if (currentAccessor) {
        Runtime_ReportError("these are both accessors i guess??");
    } else if (!currentConfigurable && !(currentAttributes & ATTR_WRITABLE)) {
        if ((attributes & ATTR_WRITABLE) || !JS_SameValue(&current, value)) return refused;
    }
    StoreMember(object, name, value, attributes);
    return 1;
}

void JS_DeleteProperty(VXObjectBase* object, RValue* out, const char* name, bool strict) {
    if (!object) {
        SetBoolValue(out, false);
        return;
    }
    int64_t index;
    if ((ClassIs(object, "Array") || ClassIs(object, "Arguments")) && ParseIndexName(name, &index)) {
        VXObjectBase* holder = HolderOf(object);
        if (holder && index < HolderLength(holder)) {
            RValue_SetUndefined(&holder->slots[index]);
            SetBoolValue(out, true);
        } else {
            SetBoolValue(out, false);
        }
        return;
    }
    const int32_t id = Variable_Find(name);
    RValue* cell = id >= 0 ? object->FindMember(id) : nullptr;
    if (!cell || cell->Kind() == KIND_UNSET) {
        SetBoolValue(out, true);
        return;
    }
    if (!(cell->flags & ATTR_CONFIGURABLE)) {
        if (strict) Runtime_ReportError("Trying to delete a non-configurable variable in a strict mode script.");
        SetBoolValue(out, false);
        return;
    }
    RValue_SetUnset(cell);
    SetBoolValue(out, true);
}

void JS_AccessorGet(VXObjectBase* object, RValue* out, const RValue* accessor) {
    bool unset;
    VXObjectBase* function = AccessorFunction(accessor, 0, &unset);
    if (unset) {
        RValue_SetUndefined(out);
        return;
    }
    if (!function) return;
    RValue result;
    result.kind = KIND_UNDEFINED;
    CallAccessorFunction(function, object, &result, 0, nullptr);
    *out = std::move(result);
}

void JS_AccessorSet(VXObjectBase* object, const RValue* value, const RValue* accessor) {
    bool unset;
    VXObjectBase* function = AccessorFunction(accessor, 1, &unset);
    if (!function) return;
    RValue result;
    result.kind = KIND_UNDEFINED;
    RValue argument(*value);
    CallAccessorFunction(function, object, &result, 1, &argument);
}

bool JSArray_GetElement(const RValue* arrayObject, const RValue* key, RValue* out) {
    VXObjectBase* object = arrayObject->AsObject();
    if (!object) return false;
    if (ClassIs(object, "Array")) {
        if (key->Kind() == KIND_UNDEFINED) {
            RValue_SetUndefined(out);
            return true;
        }
        RValue n;
        VXObjectBase* holder = HolderOf(object);
        if (JS_ToInt32(&n, key) == JS_DONE && holder) {
            const double index = n.real;
            if (index >= 0 && index < static_cast<double>(HolderLength(holder))) {
                *out = holder->slots[static_cast<int64_t>(index)];
                return true;
            }
        }
        RValue_SetUndefined(out);
        return true;
    }
    RValue name;
    if (JS_ToString(&name, key) != JS_DONE) return false;
    RValue found;
    JS_GetProperty(object, &found, TextOf(name));
    if (found.Kind() == KIND_UNSET) return false;
    *out = std::move(found);
    return true;
}

void JSArray_Put(VXObjectBase* object, const RValue* value, const char* name) {
    int64_t index;
    if (!ClassIs(object, "Array") || !ParseIndexName(name, &index) || index > INT32_MAX) {
        RValue v(*value);
        DefineThroughHook(object, name, &v, false);
        return;
    }
    if (VXObjectBase* holder = HolderOf(object)) VXObjectBase_PutElement(holder, static_cast<int32_t>(index), value);
}

void JSArguments_GetOwnProperty(VXObjectBase* object, RValue* out, const char* name) {
    int64_t index;
    if (ParseIndexName(name, &index)) {
        VXObjectBase* holder = HolderOf(object);
        if (holder && index < HolderLength(holder)) {
            *out = holder->slots[index];
            out->flags = holder->slots[index].flags;
            return;
        }
    }
    JS_GetOwnProperty(object, out, name);
}

void JSArguments_Put(VXObjectBase* object, const RValue* value, const char* name) {
    int64_t index;
    VXObjectBase* holder = HolderOf(object);
    if (!holder || !ParseIndexName(name, &index) || index > INT32_MAX) {
        RValue v(*value);
        DefineThroughHook(object, name, &v, false);
        return;
    }
    if (index < HolderLength(holder)) {
        ContextPush push(holder);
        RValue& cell = holder->slots[index];
        const uint32_t attributes = cell.flags;
        if (&cell != value) cell = *value;
        cell.flags = attributes;
        return;
    }
    VXObjectBase_PutElement(holder, static_cast<int32_t>(index), value);
}

void VXObjectBase_PutElement(VXObjectBase* holder, int32_t index, const RValue* value) {
    if (!holder || index < 0) return;
    const uint32_t i = static_cast<uint32_t>(index);
    if (!holder->slots || i >= holder->slotCapacity) {
        const uint32_t capacity = holder->slots ? holder->slotCapacity : 0;
        uint32_t grown = static_cast<uint32_t>(static_cast<uint64_t>(capacity) * 3 / 2);
        if (grown < i + 1) grown = i + 1;
        // The value may live in the storage that moves.
        RValue copy(*value);
        RValue* slots =
            static_cast<RValue*>(MemoryManager::ReAlloc(holder->slots, sizeof(RValue) * grown, __FILE__, __LINE__));
        if (!slots) return;
        for (uint32_t j = capacity; j < grown; ++j) {
            slots[j].bits = 0;
            slots[j].flags = 0;
            slots[j].kind = KIND_UNSET;
        }
        holder->slots = slots;
        holder->slotCapacity = grown;
        VXObjectBase_PutElement(holder, index, &copy);
        return;
    }
    if (i >= holder->slotCount) {
        for (uint32_t j = holder->slotCount; j < i; ++j)
            if (holder->slots[j].Kind() == KIND_UNSET) RValue_SetUndefined(&holder->slots[j]);
        holder->slotCount = i + 1;
    }
    ContextPush push(holder);
    RValue& cell = holder->slots[i];
    if (&cell != value) cell = *value;
    cell.flags = ATTR_ELEMENT;
}

// ---- conversions -------------------------------------------------------------------------------

int F_JS_ToPrimitive(RValue* out, const RValue* value, int hint) {
    const uint32_t k = value->Kind();
    if (IsPrimitiveKind(k)) {
        if (out != value) *out = *value;
        return JS_DONE;
    }
    if (k == KIND_OBJECT) {
        if (!value->obj) {
            RValue_SetUndefined(out);
            return JS_DONE;
        }
        return JS_ObjectToPrimitive(value->obj, out, hint);
    }
    Runtime_ReportError("unhandled type for F_JS_ToPrimitive (%d)", static_cast<int>(k));
    return JS_FAILED;
}

int JS_ObjectToPrimitive(VXObjectBase* object, RValue* out, int hint) {
    const bool textHint = hint == JS_HINT_STRING;
    const bool numberHint = hint == 0 || hint == 7 || hint == 10;
    const bool defaultAsText = !textHint && !numberHint && ClassIs(object, "Date");
    if (!textHint && !defaultAsText) {
        const int r = TryPrimitiveMethod(object, "valueOf", out);
        if (r == JS_THROWING) return r;
        if (r != JS_DONE) SetReal(out, std::numeric_limits<double>::quiet_NaN());
        return JS_DONE;
    }
    int r = TryPrimitiveMethod(object, "toString", out);
    if (r != JS_FAILED) return r;
    r = TryPrimitiveMethod(object, "valueOf", out);
    return r;
}

int JS_ToNumber(RValue* out, const RValue* value, bool mode64) {
    switch (value->Kind()) {
        case KIND_REAL:
        case KIND_BOOL:
            SetReal(out, value->real);
            return JS_DONE;
        case KIND_INT32:
        case KIND_REF:
            SetReal(out, static_cast<double>(value->i32));
            return JS_DONE;
        case KIND_INT64:
            SetReal(out, static_cast<double>(value->i64));
            return JS_DONE;
        case KIND_NULL:
            SetReal(out, 0.0);
            return JS_DONE;
        case KIND_UNDEFINED:
            SetReal(out, std::numeric_limits<double>::quiet_NaN());
            return JS_DONE;
        case KIND_STRING: {
            // The text is read before out changes: they may be the same value.
            RValue text(*value);
            return StringToNumber(out, TextOf(text), mode64);
        }
        case KIND_OBJECT: {
            VXObjectBase* o = value->obj;
            if (o && o->objectKind == OBJECT_KIND_INSTANCE && s_instanceIdReader) {
                SetReal(out, static_cast<double>(s_instanceIdReader(o)));
                return JS_DONE;
            }
            RValue primitive;
            const int r = F_JS_ToPrimitive(&primitive, value, JS_HINT_NUMBER);
            if (r != JS_DONE) return r;
            return JS_ToNumber(out, &primitive, mode64);
        }
        default:
            return JS_DONE;
    }
}

int JS_ToString(RValue* out, const RValue* value) {
    switch (value->Kind()) {
        case KIND_REAL:
        case KIND_INT32:
        case KIND_INT64:
        case KIND_REF: {
            const double x = NumberOf(*value);
            char buffer[256];
            if (std::isnan(x))
                std::strcpy(buffer, "NaN");
            else if (std::isinf(x))
                std::strcpy(buffer, x > 0 ? "Infinity" : "-Infinity");
            else if (x == 0.0)
                std::strcpy(buffer, "0");
            else if (!Number_ToText(buffer, x, 0, sizeof buffer))
                std::strcpy(buffer, "NaN");
            RValue_SetString(out, buffer);
            return JS_DONE;
        }
        case KIND_STRING:
            if (out != value) *out = *value;
            return JS_DONE;
        case KIND_UNDEFINED:
            RValue_SetString(out, "undefined");
            return JS_DONE;
        case KIND_NULL:
            RValue_SetString(out, "null");
            return JS_DONE;
        case KIND_BOOL:
            RValue_SetString(out, value->real != 0.0 ? "true" : "false");
            return JS_DONE;
        case KIND_OBJECT: {
            RValue primitive;
            const int r = F_JS_ToPrimitive(&primitive, value, JS_HINT_STRING);
            if (r != JS_DONE) return r;
            return JS_ToString(out, &primitive);
        }
        default:
            RValue_SetString(out, "[[unknown]]");
            return JS_DONE;
    }
}

bool JS_ToBoolean(const RValue* value) {
    switch (value->Kind()) {
        case KIND_REAL:
        case KIND_INT32:
        case KIND_INT64:
        case KIND_REF: {
            const double x = NumberOf(*value);
            return !(x == 0.0 || std::isnan(x));
        }
        case KIND_OBJECT:
            return true;
        case KIND_STRING:
            return *TextOf(*value) != '\0';
        case KIND_BOOL:
            return value->real != 0.0;
        case KIND_UNDEFINED:
        case KIND_NULL:
            return false;
        default:
            Runtime_ReportError("unhandled type (%d) for JS_ToBoolean", static_cast<int>(value->Kind()));
            return false;
    }
}

int JS_ToInt32(RValue* out, const RValue* value) {
    double x;
    const int r = ToNumberReal(value, &x);
    if (r != JS_DONE) return r;
    double m = ToUint32Real(x);
    if (m >= 2147483648.0) m -= 4294967296.0;
    SetReal(out, m);
    return JS_DONE;
}

int JS_ToUint32(RValue* out, const RValue* value) {
    double x;
    const int r = ToNumberReal(value, &x);
    if (r != JS_DONE) return r;
    SetReal(out, ToUint32Real(x));
    return JS_DONE;
}

int JS_AbstractEquals(double* out, const RValue* x, const RValue* y) {
    const uint32_t kx = x->Kind();
    const uint32_t ky = y->Kind();
    *out = 0.0;
    if (kx == ky) {
        bool equal;
        switch (kx) {
            case KIND_REAL:
                equal = x->real == y->real;
                break;
            case KIND_STRING:
                equal = std::strcmp(TextOf(*x), TextOf(*y)) == 0;
                break;
            case KIND_UNDEFINED:
            case KIND_NULL:
                equal = true;
                break;
            case KIND_OBJECT:
                equal = x->obj == y->obj;
                break;
            case KIND_BOOL:
                equal = x->real == y->real;
                break;
            default:
                equal = false;
                break;
        }
        *out = equal ? 1.0 : 0.0;
        return JS_DONE;
    }
    if ((kx == KIND_UNDEFINED && ky == KIND_NULL) || (kx == KIND_NULL && ky == KIND_UNDEFINED)) {
        *out = 1.0;
        return JS_DONE;
    }
    // One side converted, then compared again.
    auto toNumber = [](const RValue* v, RValue* n, const char* message) {
        const int r = JS_ToNumber(n, v, false);
        if (r == JS_THROWING) return r;
        if (r != JS_DONE) {
            Runtime_ReportError("%s", message);
            return JS_FAILED;
        }
        if (n->Kind() == KIND_INT64) SetReal(n, static_cast<double>(n->i64));
        return JS_DONE;
    };
    auto toPrimitive = [](const RValue* v, RValue* p, const char* message) {
        const int r = F_JS_ToPrimitive(p, v, JS_HINT_DEFAULT);
        if (r == JS_THROWING) return r;
        if (r != JS_DONE) {
            Runtime_ReportError("%s", message);
            return JS_FAILED;
        }
        return JS_DONE;
    };
    RValue converted;
    if (kx == KIND_REAL && ky == KIND_STRING) {
        const int r = toNumber(y, &converted, "Failed to convert right-hand-side of == to a number.");
        return r != JS_DONE ? r : JS_AbstractEquals(out, x, &converted);
    }
    if (kx == KIND_STRING && ky == KIND_REAL) {
        const int r = toNumber(x, &converted, "Failed to convert left-hand-side of == to a number.");
        return r != JS_DONE ? r : JS_AbstractEquals(out, &converted, y);
    }
    if (kx == KIND_BOOL) {
        SetReal(&converted, x->real);
        return JS_AbstractEquals(out, &converted, y);
    }
    if (ky == KIND_BOOL) {
        SetReal(&converted, y->real);
        return JS_AbstractEquals(out, x, &converted);
    }
    if ((kx == KIND_REAL || kx == KIND_STRING) && ky == KIND_OBJECT) {
        const int r = toPrimitive(y, &converted, "Failed to convert right-hand-side of == to a primitive.");
        return r != JS_DONE ? r : JS_AbstractEquals(out, x, &converted);
    }
    if (kx == KIND_OBJECT && (ky == KIND_REAL || ky == KIND_STRING)) {
        const int r = toPrimitive(x, &converted, "Failed to convert left-hand-side of == to a primitive.");
        return r != JS_DONE ? r : JS_AbstractEquals(out, &converted, y);
    }
    return JS_DONE;
}

bool JS_StrictEquals(const RValue* x, const RValue* y) {
    const uint32_t kx = x->Kind();
    const uint32_t ky = y->Kind();
    if (IsNumberKind(kx) && IsNumberKind(ky)) return NumberOf(*x) == NumberOf(*y);
    if (kx != ky) return false;
    switch (kx) {
        case KIND_STRING:
            return std::strcmp(TextOf(*x), TextOf(*y)) == 0;
        case KIND_UNDEFINED:
        case KIND_NULL:
            return true;
        case KIND_OBJECT:
            return x->obj == y->obj;
        default:
            return false;
    }
}

bool JS_SameValue(const RValue* x, const RValue* y) {
    const uint32_t k = x->Kind();
    if (k != y->Kind()) return false;
    if (IsNumberKind(k)) return NumberOf(*x) == NumberOf(*y);
    switch (k) {
        case KIND_STRING:
            return std::strcmp(TextOf(*x), TextOf(*y)) == 0;
        case KIND_OBJECT:
            return x->obj == y->obj;
        case KIND_UNDEFINED:
        case KIND_NULL:
            return true;
        default:
            return false;
    }
}

int JS_LessThan(RValue* out, const RValue* x, const RValue* y, bool leftFirst) {
    RValue px, py;
    int r;
    if (leftFirst) {
        r = F_JS_ToPrimitive(&px, x, JS_HINT_NUMBER);
        if (r == JS_DONE) r = F_JS_ToPrimitive(&py, y, JS_HINT_NUMBER);
    } else {
        r = F_JS_ToPrimitive(&py, y, JS_HINT_NUMBER);
        if (r == JS_DONE) r = F_JS_ToPrimitive(&px, x, JS_HINT_NUMBER);
    }
    if (r == JS_THROWING) return r;
    if (r != JS_DONE) {
        Runtime_ReportError("Comparison failed to convert left argument to primitive value.");
        return JS_FAILED;
    }
    if (px.Kind() == KIND_STRING && py.Kind() == KIND_STRING) {
        const char* a = TextOf(px);
        const char* b = TextOf(py);
        const size_t la = std::strlen(a);
        const size_t lb = std::strlen(b);
        bool less;
        if (la >= lb && std::memcmp(a, b, lb) == 0) {
            less = false;  // x begins with y
        } else if (lb >= la && std::memcmp(a, b, la) == 0) {
            less = true;  // y begins with x
        } else {
            less = true;
            bool decided = false;
            while (*a && *b) {
                const uint32_t ca = Utf8_Decode(&a);
                const uint32_t cb = Utf8_Decode(&b);
                if (ca != cb) {
                    less = ca < cb;
                    decided = true;
                    break;
                }
            }
            if (!decided) Runtime_ReportError("I don't think we should get here...");
        }
        SetReal(out, less ? 1.0 : 0.0);
        return JS_DONE;
    }
    double nx, ny;
    r = ToNumberReal(&px, &nx);
    if (r == JS_DONE) r = ToNumberReal(&py, &ny);
    if (r != JS_DONE) return r;
    if (std::isnan(nx) || std::isnan(ny)) {
        RValue_SetUndefined(out);
        return JS_DONE;
    }
    const double inf = std::numeric_limits<double>::infinity();
    bool less;
    if (nx == ny)
        less = false;
    else if (nx == inf)
        less = false;
    else if (nx == -inf)
        less = true;
    else if (ny == inf)
        less = true;
    else if (ny == -inf)
        less = false;
    else
        less = nx < ny;
    SetReal(out, less ? 1.0 : 0.0);
    return JS_DONE;
}

bool Number_ToText(char* buffer, double x, int digits, int bufferSize) {
    if (!buffer || bufferSize < (digits > 0 ? digits : 0) + 10) return false;
    TextWriter w{buffer, buffer + bufferSize - 1};
    if (std::isnan(x)) {
        w.Put("NaN");
    } else if (std::isinf(x)) {
        w.Put(x < 0 ? "-Infinity" : "Infinity");
    } else if (x == 0.0) {
        w.Put(std::signbit(x) ? "-0" : "0");
    } else {
        // Correctly rounded digits in scientific form: shortest round trip, or `digits` digits.
        char sci[1200];
        const double magnitude = std::fabs(x);
        const int precision = digits > 800 ? 799 : digits - 1;
        const std::to_chars_result r =
            digits <= 0 ? std::to_chars(sci, sci + sizeof sci, magnitude, std::chars_format::scientific)
                        : std::to_chars(sci, sci + sizeof sci, magnitude, std::chars_format::scientific, precision);
        if (r.ec != std::errc()) return false;
        char d[1200];
        int n = 0;
        const char* p = sci;
        for (; p < r.ptr && *p != 'e'; ++p)
            if (*p >= '0' && *p <= '9') d[n++] = *p;
        int exponent = 0;
        if (p < r.ptr && *p == 'e') {
            std::from_chars(p[1] == '+' ? p + 2 : p + 1, r.ptr, exponent);
        }
        while (n > 1 && d[n - 1] == '0') --n;  // the fixed-digit form drops trailing zeros
        const int point = exponent + 1;        // the value is 0.d1d2... x 10^point
        if (x < 0) w.Put('-');
        if (point < -5 || point > n + 20) {
            w.Put(d[0]);
            if (n > 1) {
                w.Put('.');
                for (int i = 1; i < n; ++i) w.Put(d[i]);
            }
            w.Put('e');
            const int e = point - 1;
            w.Put(e < 0 ? '-' : '+');
            char e10[16];
            const std::to_chars_result er = std::to_chars(e10, e10 + sizeof e10, e < 0 ? -e : e);
            for (const char* q = e10; q < er.ptr; ++q) w.Put(*q);
        } else if (point > 0) {
            for (int i = 0; i < n || i < point; ++i) {
                if (i == point) w.Put('.');
                w.Put(i < n ? d[i] : '0');
            }
        } else {
            w.Put("0.");
            for (int i = 0; i < -point; ++i) w.Put('0');
            for (int i = 0; i < n; ++i) w.Put(d[i]);
        }
    }
    if (!w.ok) {
        buffer[0] = '\0';
        return false;
    }
    *w.at = '\0';
    return true;
}

uint32_t Utf8_Decode(const char** position) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(*position);
    const uint32_t lead = p[0];
    if (lead < 0x80) {
        *position += lead ? 1 : 0;
        return lead;
    }
    int extra;
    uint32_t cp;
    if ((lead & 0xE0) == 0xC0) {
        extra = 1;
        cp = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2;
        cp = lead & 0x0F;
    } else {
        extra = 3;
        cp = lead & 0x07;
    }
    int used = 1;
    // Never past the terminating NUL of a cut sequence.
    for (; used <= extra && p[used] != 0; ++used) cp = (cp << 6) | (p[used] & 0x3F);
    *position += used;
    return cp;
}

bool IsWhiteSpace(uint32_t codePoint) {
    if (codePoint <= 160) return (codePoint >= 9 && codePoint <= 13) || codePoint == 32 || codePoint == 160;
    if (codePoint > 0x10FFFF) return false;
    size_t lo = 0;
    size_t hi = sizeof kWhiteSpaceRanges / sizeof kWhiteSpaceRanges[0];
    while (lo < hi) {
        const size_t mid = (lo + hi) / 2;
        if (codePoint < kWhiteSpaceRanges[mid].first)
            hi = mid;
        else if (codePoint > kWhiteSpaceRanges[mid].last)
            lo = mid + 1;
        else
            return true;
    }
    return false;
}
