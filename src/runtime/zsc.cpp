/*
 * Carries out the parts of the script API that need the runtime's variable, array, method and
 * collector code. Reads and writes made through VarRef and TargetRef end in the variable entry
 * points, and member calls first read the callee and then hand it to Method_CallValue. Struct and
 * array literals are built while their object sits on the context stack. StaticStruct caches the
 * holder of a function's statics and looks it up again when the compiled generation changes.
 */
#include "runtime/zsc.h"

#include "runtime/array.h"
#include "runtime/element.h"
#include "runtime/protocol.h"
#include "runtime/text.h"
#include "runtime/gc.h"
#include "runtime/method.h"
#include "runtime/script.h"

ZSC_DEFINE_FUNCTION(f_zsc_new_object, "@@NewZSCObject@@");

namespace zsc {

const FunctionRecord& NewObjectFunction() { return f_zsc_new_object; }

// A string comes back as it is; any other value is formatted into a buffer that this function must
// free, and only after str has taken the text from it.
RValue text(const RValue& v) {
    if (v.Kind() == KIND_STRING) return v;
    char* form = RValue_ToText(&v);
    RValue out = str(form ? form : "");
    MemFree(form);
    return out;
}

// The global object's variables go through the global entry points, which also reach the
// global built-in variables (room, score, ...).
RValue VarRef::get() const {
    RValue out;
    // With no target a read yields a default value and operator= drops the write, so a compound
    // assignment on a null self changes nothing.
    if (!m_target) return out;
    if (m_target == g_GlobalObject) {
        Variable_Global_Get(m_id, m_index, &out);
    } else {
        Variable_GetValue(m_target, m_id, m_index, &out);
    }
    return out;
}

VarRef& VarRef::operator=(const RValue& value) {
    if (!m_target) return *this;
    if (m_target == g_GlobalObject) {
        Variable_Global_Set(m_id, m_index, &value);
    } else {
        Variable_SetValue(m_target, m_id, m_index, &value);
    }
    return *this;
}

VarRef Frame::on(const RValue& target, const VariableRecord& v, int32_t index) const {
    VXObjectBase* object = target.AsObject();
    if (!object) Runtime_ReportError("trying to access variable %s on a value that is not a struct or instance", v.name);
    return VarRef(object, v.id, index);
}

RValue TargetRef::get() const {
    RValue out;
    Variable_GetFromTarget(&m_target, m_id, m_index, &out);
    return out;
}

TargetRef& TargetRef::operator=(const RValue& value) {
    // The target goes on as a value, not as an object pointer, so a number naming instances is
    // resolved inside the call.
    Variable_SetOnTargetChecked(&m_target, m_id, m_index, &value);
    return *this;
}

RValue NewStruct(std::initializer_list<Member> members) {
    RValue v;
    JS_NewObject(&v);
    VXObjectBase* object = v.obj;
    ContextStack_Push(object);
    for (const Member& m : members) {
        RValue* cell = object->GetMemberRef(m.variable.id);
        *cell = m.value;
        cell->flags = ATTR_ENUMERABLE | ATTR_CONFIGURABLE | ATTR_WRITABLE;
    }
    ContextStack_Pop(1);
    return v;
}

RValue NewArray(std::initializer_list<RValue> elements) {
    RValue v;
    // The array is created at its full length, so the loop only fills existing slots; an empty
    // list writes none.
    RefDynamicArrayOfRValue* array = Array_Create(&v, static_cast<int32_t>(elements.size()));
    array->ClaimOwner();
    ContextStack_Push(array);
    int32_t i = 0;
    for (const RValue& e : elements) *array->At(i++) = e;
    ContextStack_Pop(1);
    return v;
}

void Throw(const RValue& value) { throw VXZSCException(value); }

}  // namespace zsc

namespace zsc {

void MemberCall(const RValue& target, const VariableRecord& v, RValue& result, int argc, RValue** args,
                VXObjectBase* caller) {
    VXObjectBase* object = target.AsObject();
    if (!object) {
        Runtime_ReportError("trying to access variable %s on a value that is not a struct or instance", v.name);
        // The result stays as the caller passed it.
        return;
    }
    RValue callee;
    Variable_GetValue(object, v.id, ARRAY_INDEX_NONE, &callee);
    // The target becomes self and the calling frame's self becomes other.
    Method_CallValue(object, caller, result, argc, callee, args);
}

RValue GlobalCallee(const VariableRecord& g) {
    // A record's id is -1 until it is bound, so it is tested before the lookup.
    RValue* cell = g_GlobalObject && g.id >= 0 ? g_GlobalObject->FindMember(g.id) : nullptr;
    if (!cell || cell->Kind() == KIND_UNSET) {
        Runtime_ReportError("global variable name '%s' index (%d) not set before reading it.", g.name, g.id);
        return undefined();
    }
    return *cell;
}

}  // namespace zsc

// ---- Function statics ----------------------------------------------------------------------------

namespace zsc {

VXObjectBase* StaticStruct::FindHolder() {
    if (CScript* record = Script_FindByFunction(m_function)) {
        m_holder = Script_GetStaticObject(record);  // a collector root of its own
    } else {
        RValue v = NewStruct();
        m_holder = v.obj;
        // The root is added while v still refers to the struct, since m_holder is a bare pointer.
        GCRoots_Add(m_holder);
    }
    // Holder compares this stamp: a holder found at generation 3 is looked up again once the count
    // reads 4.
    m_generation = Compiled_Generation();
    return m_holder;
}

void StaticStruct::Init(const VariableRecord& v, const RValue& value) {
    // Storing the member is what makes Has true, so ZSC_STATIC skips its start expression on later
    // calls.
    Ref(v) = value;
}

}  // namespace zsc
