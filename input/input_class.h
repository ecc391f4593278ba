// The methods of the library's constructors. A constructor (ZSC_CONSTRUCTOR) keeps its methods
// as statics, so every struct it makes finds them:
//
//   ZSC_STATIC(v__clear, method(zsc_Method___input_class_verb_state___clear, false));
//
// A method is a compiled function of its own, not a script of the game data (its name is no
// global name): INPUT_METHOD(class, name) defines zsc_Method_<class>_<name>, which runs with the
// struct it is called on as self (callMember). Self() is that struct as a value (`return self`).
#pragma once

#include "runtime/zsc.h"

namespace input {

inline RValue ObjectValue(VXObjectBase* object) {
    RValue v;
    RValue_SetObject(&v, object);
    return v;
}

}  // namespace input

#define INPUT_DETAIL_METHOD(compiled)                                                                 \
    void compiled(VXObjectBase* self, VXObjectBase* other, RValue& result, int argc, RValue** argv);   \
    namespace {                                                                                       \
    struct compiled##_Body : ::zsc::ScriptFrame {                                                     \
        using ScriptFrame::ScriptFrame;                                                               \
        RValue Self() const { return ::input::ObjectValue(self_ptr); }                                \
        [[gnu::always_inline]] inline void Run();                                                     \
    };                                                                                                \
    }                                                                                                 \
    void compiled(VXObjectBase* self, VXObjectBase* other, RValue& result, int argc, RValue** argv) { \
        StackTraceFrame trace(#compiled);                                                             \
        compiled##_Body body(trace, self, other, result, argc, argv);                                 \
        body.Run();                                                                                   \
    }                                                                                                 \
    void compiled##_Body::Run()

#define INPUT_METHOD(cls, name) INPUT_DETAIL_METHOD(zsc_Method_##cls##_##name)
#define INPUT_DECLARE_METHOD(cls, name) \
    void zsc_Method_##cls##_##name(VXObjectBase* self, VXObjectBase* other, RValue& result, int argc, RValue** argv)
