// The library's constructors: their shared (static) members and their methods.
//
// A constructor is a script (`ZSC_SCRIPT(__input_class_binding)`, a constructor row of the asset
// table) that `new` runs with the new struct as self. Its statics are members of the struct that
// `new` made the new struct's prototype, the constructor's static struct, so every struct it makes
// finds them by name; they are set on the first construction only:
//
//   if (InputFirstConstruction(*this, v__global)) {
//       StaticSet(*this, v__global, script(zsc_Script___input_global));
//       StaticSet(*this, v__clear, method(zsc_Method___input_class_verb_state___clear, false));
//   }
//
// A method is a compiled function of its own, not a script of the game data: INPUT_METHOD(class,
// name) defines zsc_Method_<class>_<name>, run with the struct it is called on as self.
#pragma once

#include <utility>

#include "runtime/call.h"
#include "runtime/zsc.h"

#define INPUT_DETAIL_METHOD(compiled)                                                               \
    void compiled(VXObjectBase* self, VXObjectBase* other, RValue& result, int argc, RValue** argv); \
    namespace {                                                                                     \
    struct compiled##_Body : ::zsc::ScriptFrame {                                                   \
        using ScriptFrame::ScriptFrame;                                                             \
        RValue Self() const { return ::input::ObjectValue(self_ptr); }                              \
        [[gnu::always_inline]] inline void Run();                                                   \
    };                                                                                              \
    }                                                                                               \
    void compiled(VXObjectBase* self, VXObjectBase* other, RValue& result, int argc, RValue** argv) { \
        StackTraceFrame trace(#compiled);                                                           \
        compiled##_Body body(trace, self, other, result, argc, argv);                               \
        body.Run();                                                                                 \
    }                                                                                               \
    void compiled##_Body::Run()

#define INPUT_METHOD(cls, name) INPUT_DETAIL_METHOD(zsc_Method_##cls##_##name)
#define INPUT_DECLARE_METHOD(cls, name) \
    void zsc_Method_##cls##_##name(VXObjectBase* self, VXObjectBase* other, RValue& result, int argc, RValue** argv)

namespace input {

// A value holding the object (self as a value: `return self`).
inline RValue ObjectValue(VXObjectBase* object) {
    RValue v;
    RValue_SetObject(&v, object);
    return v;
}

// The static struct of the running constructor (the new struct itself when it has no prototype).
inline VXObjectBase* ConstructorStatics(const zsc::Frame& f) {
    return f.self_ptr && f.self_ptr->prototype ? f.self_ptr->prototype : f.self_ptr;
}

// Whether this is the constructor's first run in the game: its static struct does not yet hold
// the first static, `first`.
inline bool InputFirstConstruction(const zsc::Frame& f, const VariableRecord& first) {
    VXObjectBase* statics = ConstructorStatics(f);
    return statics && !statics->FindMember(first.id);
}

inline void StaticSet(const zsc::Frame& f, const VariableRecord& v, const RValue& value) {
    zsc::VarRef(ConstructorStatics(f), v.id, ARRAY_INDEX_NONE) = value;
}

// target.name(args...): the method held in the member, run with the target as self.
template <class... A>
RValue CallMethod(const zsc::Frame& f, const RValue& target, const VariableRecord& name, A&&... a) {
    const RValue callee = f.on(target, name).get();
    RValue values[sizeof...(A) + 1] = {RValue(std::forward<A>(a))...};
    RValue* pointers[sizeof...(A) + 1];
    for (size_t i = 0; i < sizeof...(A); ++i) pointers[i] = &values[i];
    RValue result;
    Method_CallValue(target.AsObject(), f.self_ptr, result, static_cast<int>(sizeof...(A)), callee, pointers);
    return result;
}

}  // namespace input
