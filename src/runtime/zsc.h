// The script API: what compiled game code (the game's scripts and events and the input
// library) is written against. An event or script reads like the script it was compiled
// from:
//
//   ZSC_EVENT(obj_key, Create, 0) {
//       if (truth(global(g_key_taken))) { call(f_instance_destroy); return; }
//       self(v_spawn_timer) = 30;
//   }
//
// Each body runs inside a frame that follows the compiled-function protocol: the current
// self is saved and set, a stack-trace frame names the function and its current line, and
// everything is released on every exit, exceptions included.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <tuple>
#include <type_traits>
#include <utility>

#include "runtime/call.h"
#include "runtime/code.h"
#include "runtime/compiled.h"
#include "runtime/error.h"
#include "runtime/frame.h"
#include "runtime/globals.h"
#include "runtime/object.h"
#include "runtime/operators.h"
#include "runtime/shared_string.h"
#include "runtime/value.h"
#include "runtime/variable_access.h"
#include "runtime/variables.h"
#include "runtime/vertex_stream.h"
#include "runtime/with.h"

namespace zsc {

// ---- Values ----------------------------------------------------------------------------

inline bool truth(const RValue& v) { return v.Kind() == KIND_REAL ? v.real > 0.5 : RValue_ToBool(&v); }
inline double real(const RValue& v) { return static_cast<double>(v); }
inline RValue str(const char* text) {
    RValue v;
    RValue_InitString(&v, text);
    return v;
}
// The text form of a value as a string value (what `string(v)` gives for one argument).
RValue text(const RValue& v);
inline RValue undefined() {
    RValue v;
    v.kind = KIND_UNDEFINED;
    return v;
}

// ---- Variable references -----------------------------------------------------------------

// A variable on an object (an instance, a struct or the global object), read and written by
// its bound id, optionally one element of it.
class VarRef {
public:
    VarRef(VXObjectBase* target, int32_t id, int32_t index) : m_target(target), m_id(id), m_index(index) {}

    RValue get() const;
    operator RValue() const { return get(); }
    VarRef& operator=(const RValue& value);
    VarRef& operator=(const VarRef& other) { return *this = other.get(); }
    VarRef& operator=(double v) { return *this = RValue(v); }
    VarRef& operator=(int v) { return *this = RValue(v); }
    VarRef& operator=(bool v) { return *this = RValue(v); }
    VarRef& operator=(const char* text) { return *this = str(text); }
    VarRef operator[](int32_t index) const { return VarRef(m_target, m_id, index); }

    // Compound assignment reads the variable, applies the value operator and writes it back.
    VarRef& operator+=(const RValue& v) { return Update([&](RValue& x) { x += v; }); }
    VarRef& operator-=(const RValue& v) { return Update([&](RValue& x) { x -= v; }); }
    VarRef& operator*=(const RValue& v) { return Update([&](RValue& x) { x *= v; }); }
    VarRef& operator/=(const RValue& v) { return Update([&](RValue& x) { x /= v; }); }
    VarRef& operator++() { return Update([](RValue& x) { ++x; }); }
    VarRef& operator--() { return Update([](RValue& x) { --x; }); }

private:
    template <class F>
    VarRef& Update(F&& f) {
        RValue x = get();
        f(x);
        return *this = x;
    }
    VXObjectBase* m_target;
    int32_t m_id;
    int32_t m_index;
};

// Operators with a variable on either side work on its current value.
inline RValue operator+(const VarRef& a, const RValue& b) { return a.get() + b; }
inline RValue operator-(const VarRef& a, const RValue& b) { return a.get() - b; }
inline RValue operator*(const VarRef& a, const RValue& b) { return a.get() * b; }
inline RValue operator/(const VarRef& a, double b) { return a.get() / b; }
inline bool operator==(const VarRef& a, const RValue& b) { return a.get() == b; }
inline bool operator!=(const VarRef& a, const RValue& b) { return a.get() != b; }
inline bool operator<(const VarRef& a, const RValue& b) { return a.get() < b; }
inline bool operator<=(const VarRef& a, const RValue& b) {
    const RValue x = a.get();
    const int32_t c = RValue_Compare(&x, &b, g_MathEpsilon, true);
    return c <= 0 && c != -2;
}
inline bool operator>(const VarRef& a, const RValue& b) { return a.get() > b; }
inline bool operator>=(const VarRef& a, const RValue& b) { return a.get() >= b; }
inline bool truth(const VarRef& v) { return truth(v.get()); }

// A variable read and written through a target value: a struct, an instance, or a number that
// names an instance id, an object index (its first instance; writes reach every instance) or a
// special target. What a dot on a value compiles to when the value may be a number.
class TargetRef {
public:
    TargetRef(const RValue& target, int32_t id, int32_t index) : m_target(target), m_id(id), m_index(index) {}
    RValue get() const;
    operator RValue() const { return get(); }
    TargetRef& operator=(const RValue& value);

private:
    RValue m_target;
    int32_t m_id;
    int32_t m_index;
};
inline bool truth(const TargetRef& v) { return truth(v.get()); }

// ---- Frames ------------------------------------------------------------------------------

// Calls the method held by a target's member (see Frame::callMember).
void MemberCall(const RValue& target, const VariableRecord& v, RValue& result, int argc, RValue** args,
                VXObjectBase* caller);

// The value of a global variable that is called as a function. A global never set raises the
// runtime's error for reading an unset global: a script exception the caller may catch.
RValue GlobalCallee(const VariableRecord& g);

// The internal constructor built-in that `new` compiles to, bound like every function record.
const FunctionRecord& NewObjectFunction();

namespace detail {

// One argument of a direct script call. A value the caller already holds (a local, an
// argument of its own, a literal, a temporary of the calling expression) outlives the call and
// is passed by address: a compiled script only reads its arguments, so no reference count
// changes. Anything else (numbers, variables) becomes a value of its own for the call.
// (Method calls keep copying: a method may be bytecode, which writes its arguments back.)
template <class A, bool = std::is_same_v<std::remove_cvref_t<A>, RValue>>
struct ScriptArg {
    RValue* slot;
    explicit ScriptArg(A&& a) : slot(const_cast<RValue*>(&a)) {}
    RValue* get() { return slot; }
};
template <class A>
struct ScriptArg<A, false> {
    RValue value;
    explicit ScriptArg(A&& a) : value(std::forward<A>(a)) {}
    RValue* get() { return &value; }
};

// The arguments of one call, made from the first to the last.
template <class... A>
struct ScriptArgs {
    void fill(RValue**) {}
};
template <class A, class... R>
struct ScriptArgs<A, R...> {
    ScriptArg<A> head;
    ScriptArgs<R...> tail;
    explicit ScriptArgs(A&& a, R&&... r) : head(std::forward<A>(a)), tail(std::forward<R>(r)...) {}
    void fill(RValue** p) {
        p[0] = head.get();
        tail.fill(p + 1);
    }
};

// Writes a value's kind with a 4-byte store of its own. Readers load the kind alone, and a
// load that takes 4 bytes out of a wider store (what the compiler makes of adjacent flags and
// kind stores) misses the processor's fast store-to-load path: on a result slot written on
// one side of a call and read on the other, that was the largest single cost of the call.
inline void StoreKind(RValue& v, uint32_t kind) { *static_cast<volatile uint32_t*>(&v.kind) = kind; }

// A compiled script's result slot on entry: what the script returns when it assigns nothing.
// A slot that already holds undefined (what every direct call passes in) is left alone, so
// the common entry costs one load and a predicted branch; anything else is released once and
// cleared (RValue_SetUndefined, with the kind stored on its own).
inline void ResetResult(RValue& v) {
    if (v.kind == KIND_UNDEFINED) [[likely]]
        return;
    if (RValue_KindNeedsRelease(v.kind)) RValue_Free(&v);
    v.bits = 0;
    v.flags = 0;
    StoreKind(v, KIND_UNDEFINED);
}

// A number argument as the table's writers read it (a real, an int or a real-kind value);
// false for anything they would convert first.
template <class A>
inline bool PlainNumber(const A& a, double* out) {
    using T = std::remove_cvref_t<A>;
    if constexpr (std::is_same_v<T, double> || std::is_same_v<T, float> || std::is_same_v<T, int>) {
        *out = static_cast<double>(a);
        return true;
    } else if constexpr (std::is_same_v<T, RValue>) {
        *out = a.real;
        return a.kind == KIND_REAL;
    } else {
        return false;
    }
}

// The bits of a number argument's real (see PlainNumber), read from a value as the integer
// they are, so that two tests of the same value against the same bits are seen to be one.
template <class A>
inline bool PlainNumberBits(const A& a, uint64_t* out) {
    using T = std::remove_cvref_t<A>;
    if constexpr (std::is_same_v<T, RValue>) {
        *out = a.bits;
        return a.kind == KIND_REAL;
    } else {
        double d;
        const bool number = PlainNumber(a, &d);
        *out = std::bit_cast<uint64_t>(d);
        return number;
    }
}

}  // namespace detail

// ---- Vertex writers ------------------------------------------------------------------------

namespace detail {
// One number argument of an inline vertex writer, kept as the call gave it: a C++ number as a
// real, a value the caller holds by address (it outlives the statement), anything else (a
// variable) read into a value of its own.
template <class A>
struct VertexArg {
    using T = std::remove_cvref_t<A>;
    static constexpr bool kNumber = std::is_same_v<T, double> || std::is_same_v<T, float> || std::is_same_v<T, int>;
    static constexpr bool kHeld = std::is_same_v<T, RValue>;
    using Storage = std::conditional_t<kNumber, double, std::conditional_t<kHeld, const RValue*, RValue>>;
    Storage s;

    explicit VertexArg(A&& a) : s(Make(std::forward<A>(a))) {}
    static Storage Make(A&& a) {
        if constexpr (kNumber)
            return static_cast<double>(a);
        else if constexpr (kHeld)
            return &a;
        else
            return RValue(std::forward<A>(a));
    }
    // A real, read as the table's writers read a real argument.
    bool Plain() const {
        if constexpr (kNumber)
            return true;
        else if constexpr (kHeld)
            return s->kind == KIND_REAL;
        else
            return s.kind == KIND_REAL;
    }
    double Real() const {
        if constexpr (kNumber)
            return s;
        else if constexpr (kHeld)
            return s->real;
        else
            return s.real;
    }
    RValue Value() const {
        if constexpr (kNumber)
            return RValue(s);
        else if constexpr (kHeld)
            return *s;
        else
            return s;
    }
};
}  // namespace detail

// One vertex writer call for Frame::vertex: the record it is bound through and its numbers
// (the buffer comes first in Frame::vertex). vx_floats: a writer of one to four floats
// (vertex_position, vertex_texcoord, vertex_normal, vertex_float1-4, ...); vx_colour:
// vertex_colour's colour and alpha.
template <class... A>
struct VertexFloats {
    const FunctionRecord& f;
    std::tuple<detail::VertexArg<A>...> args;
    static constexpr uint32_t kBytes = 4 * sizeof...(A);
    bool Plain() const {
        return std::apply([](const auto&... x) { return (x.Plain() && ...); }, args);
    }
    void Write(float* at) const {
        std::apply([at](const auto&... x) mutable { ((*at++ = static_cast<float>(x.Real())), ...); }, args);
    }
};
template <class C, class A>
struct VertexColour {
    const FunctionRecord& f;
    std::tuple<detail::VertexArg<C>, detail::VertexArg<A>> args;
    static constexpr uint32_t kBytes = 4;
    bool Plain() const {
        return std::get<0>(args).Plain() && std::get<1>(args).Plain() &&
               VertexStream_PlainColour(std::get<0>(args).Real());
    }
    void Write(float* at) const {
        *at = std::bit_cast<float>(VertexStream_ColourWord(std::get<0>(args).Real(), std::get<1>(args).Real()));
    }
};
template <class... A>
[[gnu::always_inline]] inline VertexFloats<A...> vx_floats(const FunctionRecord& f, A&&... a) {
    static_assert(sizeof...(A) >= 1 && sizeof...(A) <= 4);
    return {f, {detail::VertexArg<A>(std::forward<A>(a))...}};
}
template <class C, class A>
[[gnu::always_inline]] inline VertexColour<C, A> vx_colour(const FunctionRecord& f, C&& colour, A&& alpha) {
    return {f, {detail::VertexArg<C>(std::forward<C>(colour)), detail::VertexArg<A>(std::forward<A>(alpha))}};
}

// The state of one compiled function's body: self, other and its stack-trace node. The node
// itself is a separate local of the compiled function (see ZSC_DETAIL_SCRIPT): it is the only
// part that other code reaches (through g_StackTraceTop), and keeping it apart lets everything
// here stay in registers once the body is inlined into the function. The current self is
// stored only when it changes, so a script calling a script for the same self leaves it alone
// on both sides.
class Frame {
public:
    Frame(StackTraceFrame& trace, VXObjectBase* self, VXObjectBase* other)
        : self_ptr(self), other_ptr(other), m_trace(&trace) {
        if (m_scope.saved != self) g_CurrentSelf = self;
    }
    Frame(const Frame&) = delete;
    Frame& operator=(const Frame&) = delete;

    // Self and other of the running code; a `with` changes them for its body.
    VXObjectBase* self_ptr;
    VXObjectBase* other_ptr;

    void line(int32_t n) { m_trace->line = n; }

    VarRef self(const VariableRecord& v, int32_t index = ARRAY_INDEX_NONE) const {
        return VarRef(self_ptr, v.id, index);
    }
    VarRef other(const VariableRecord& v, int32_t index = ARRAY_INDEX_NONE) const {
        return VarRef(other_ptr, v.id, index);
    }
    VarRef global(const VariableRecord& v, int32_t index = ARRAY_INDEX_NONE) const {
        return VarRef(g_GlobalObject, v.id, index);
    }
    // A variable of a struct or instance held in a value (the dot on a value).
    VarRef on(const RValue& target, const VariableRecord& v, int32_t index = ARRAY_INDEX_NONE) const;
    // The dot on a value that may also be a number (`input_controller_object.persistent`).
    TargetRef dot(const RValue& target, const VariableRecord& v, int32_t index = ARRAY_INDEX_NONE) const {
        return TargetRef(target, v.id, index);
    }

    // A built-in called through the index bound at load.
    template <class... A>
    RValue call(const FunctionRecord& f, A&&... a) const {
        RValue values[sizeof...(A) + 1] = {RValue(std::forward<A>(a))...};
        RValue result;
        Builtin_CallValuesByIndex(self_ptr, other_ptr, result, static_cast<int>(sizeof...(A)), f.id, values);
        return result;
    }
    // A run of vertex writer calls on one buffer (a vertex or part of one), as the compiler
    // emits consecutive writer statements whose arguments have no side effects:
    //   vertex(vb, vx_floats(f_vertex_position, x, y), vx_colour(f_vertex_colour, c, 1),
    //          vx_floats(f_vertex_texcoord, u, v));
    // On the buffer that release mode is filling (vertex_stream.h) the elements are written
    // inline at once, through the stream's cursor; otherwise, or when the block must grow, each
    // is its table call in order. The cursor's position (its end and element count in one word)
    // is read back after the slow path and stored where both ways meet, so that from one
    // statement to the next it stays in a register and each statement stores it once. Its id,
    // limit and base are read before any test, not only once the tests before them pass: read
    // unconditionally, they too stay in registers from one statement to the next (a statement's
    // fast way stores none of them) instead of being read again in each statement's tests.
    template <class B, class... E>
    [[gnu::always_inline]] void vertex(B&& buffer, const E&... e) const {
        constexpr uint32_t bytes = (E::kBytes + ...);
        // The end moves by the bytes and the count by the words past each element's first.
        constexpr uint64_t step = (VertexCursor_Step(E::kBytes) + ...);
        static_assert(bytes < 0x10000, "one statement's bytes stay below the cursor's margin");
        VertexCursor& c = g_VertexStream.cursor;
        uint64_t pos = c.pos;
        const uint64_t taken = c.id;
        const uint32_t limit = c.limit;
        uint8_t* const base = c.base;
        uint64_t id = 0;
        const bool number = detail::PlainNumberBits(buffer, &id);
        // Each test is marked as likely on its own: a mark on the whole only reaches the last.
        if (__builtin_expect(number, 1) && __builtin_expect(id == taken, 1) &&
            __builtin_expect((e.Plain() && ...), 1) &&
            __builtin_expect(static_cast<uint32_t>(pos) + bytes <= limit, 1)) {
            // (From the end's offset, as the test computed it: no second widening of the offset.)
            float* to = reinterpret_cast<float*>(base + (static_cast<uint32_t>(pos) + bytes)) - bytes / 4;
            ((e.Write(to), to += E::kBytes / 4), ...);
            pos += step;
        } else {
            vertexSlow(static_cast<const std::remove_cvref_t<B>&>(buffer), e...);
            pos = c.pos;
        }
        c.pos = pos;
    }
    // Another compiled script, called directly with this frame's self and other. Values the
    // caller holds are passed by address (see detail::ScriptArg).
    template <class... A>
    RValue script(ScriptFunction fn, A&&... a) const {
        detail::ScriptArgs<A...> args(std::forward<A>(a)...);
        RValue* pointers[sizeof...(A) > 0 ? sizeof...(A) : 1];
        args.fill(pointers);
        RValue result;
        detail::StoreKind(result, KIND_UNDEFINED);
        fn(self_ptr, other_ptr, result, static_cast<int>(sizeof...(A)), pointers);
        return result;
    }
    // A method or function value.
    template <class... A>
    RValue callValue(const RValue& callee, A&&... a) const {
        RValue values[sizeof...(A) + 1] = {RValue(std::forward<A>(a))...};
        RValue* pointers[sizeof...(A) + 1];
        for (size_t i = 0; i < sizeof...(A); ++i) pointers[i] = &values[i];
        RValue result;
        Method_CallValue(self_ptr, other_ptr, result, static_cast<int>(sizeof...(A)), callee, pointers);
        return result;
    }
    // target.name(args): the method a struct or instance holds under the name, its own or its
    // constructor's static; an unbound one runs with the target as self.
    template <class... A>
    RValue callMember(const RValue& target, const VariableRecord& v, A&&... a) const {
        RValue values[sizeof...(A) + 1] = {RValue(std::forward<A>(a))...};
        RValue* pointers[sizeof...(A) + 1];
        for (size_t i = 0; i < sizeof...(A); ++i) pointers[i] = &values[i];
        RValue result;
        MemberCall(target, v, result, static_cast<int>(sizeof...(A)), pointers, self_ptr);
        return result;
    }
    // A function held in a global variable, called by its name (`steam_input_init(true)`).
    template <class... A>
    RValue callGlobal(const VariableRecord& g, A&&... a) const {
        return callValue(GlobalCallee(g), std::forward<A>(a)...);
    }
    // with (target) { body }: the body runs once per instance or struct the target names, with
    // self set to it and other to the starting self; a body returning false stops the loop.
    template <class Body>
    void with_(const RValue& target, Body&& body) {
        With(self_ptr, other_ptr, target, std::forward<Body>(body));
    }

    // new ctor(args...): the constructor is a method value or a script id.
    template <class... A>
    RValue construct(const RValue& ctor, A&&... a) const {
        return call(NewObjectFunction(), ctor, std::forward<A>(a)...);
    }

    // A method value for a compiled function, bound to self (or unbound).
    RValue method(ScriptFunction fn, bool bindSelf = true) const {
        RValue v;
        Method_CreateFromFunction(&v, fn, bindSelf ? self_ptr : nullptr);
        return v;
    }

    // The elements of a vertex run, each through its table call, in order. (They come by value,
    // so that the inline paths keep them in registers.)
    template <class... E>
    [[gnu::noinline]] void vertexThroughTable(const RValue& buffer, E... e) const {
        (vertexCall(buffer, e), ...);
    }

private:
    // Frame::vertex when the stream's cursor does not take the write: the cursor is taken (and
    // the elements written inline when they fit) or the elements go through the table, after
    // which the cursor is taken for the next statement if the buffer is the open one.
    template <class B, class... E>
    [[gnu::noinline]] void vertexSlow(const B& given, E... e) const {
        constexpr uint32_t bytes = (E::kBytes + ...);
        std::conditional_t<std::is_same_v<B, RValue>, const RValue&, const RValue> buffer(given);
        double id;
        const bool number = detail::PlainNumber(buffer, &id);
        if (number && (e.Plain() && ...) && VertexStream_Take(id)) {
            VertexCursor& c = g_VertexStream.cursor;
            if (static_cast<uint32_t>(c.pos) + bytes <= c.limit) {
                float* at = reinterpret_cast<float*>(c.base + static_cast<uint32_t>(c.pos));
                ((e.Write(at), at += E::kBytes / 4), ...);
                c.pos += (VertexCursor_Step(E::kBytes) + ...);
                return;
            }
        }
        VertexStream_Sync();  // the table's writers see the buffer as it is
        vertexThroughTable(buffer, e...);
        if (number) VertexStream_Take(id);
    }

    template <class E>
    void vertexCall(const RValue& buffer, const E& e) const {
        std::apply(
            [&](const auto&... x) {
                RValue values[] = {buffer, x.Value()...};
                RValue result;
                Builtin_CallValuesByIndex(self_ptr, other_ptr, result, static_cast<int>(1 + sizeof...(x)), e.f.id,
                                          values);
            },
            e.args);
    }

    StackTraceFrame* m_trace;
    CurrentSelfScope m_scope;
};

// A loop whose body only writes vertices to one buffer, as the compiler emits it:
//   VertexRun run(*this, vb);
//   for (...) run.vertex(vx_floats(f_vertex_position, x, y), vx_colour(f_vertex_colour, c, 1));
// While the buffer is the one release mode is filling, the run keeps its cursor (end, room,
// element index, vertex count) in locals, that is in registers, and stores it back when it
// ends or before anything else may look at the buffer (a table call). Nothing but the run's
// own writes may run while it lives: the compiler uses it only over such bodies.
class VertexRun {
public:
    // The buffer: a value that outlives the run (the compiled function's local), or a number.
    VertexRun(const Frame& frame, const RValue& buffer) : m_frame(frame), m_value(&buffer) {
        m_cursor = Load(buffer);
    }
    VertexRun(const Frame& frame, RValue&&) = delete;
    VertexRun(const Frame& frame, double buffer) : m_frame(frame), m_value(nullptr), m_id(buffer) {
        m_cursor = Load(RValue(buffer));
    }
    ~VertexRun() { Store(m_cursor); }
    VertexRun(const VertexRun&) = delete;
    VertexRun& operator=(const VertexRun&) = delete;

    template <class... E>
    [[gnu::always_inline]] void vertex(const E&... e) {
        constexpr uint32_t bytes = (E::kBytes + ...);
        Cursor& c = m_cursor;
        if (c.state && (e.Plain() && ...) && c.limit - c.at >= static_cast<std::ptrdiff_t>(bytes)) [[likely]] {
            float* at = reinterpret_cast<float*>(c.at);
            ((e.Write(at), at += E::kBytes / 4), ...);
            c.at += bytes;
            constexpr uint32_t n = static_cast<uint32_t>(sizeof...(E));
            if (n <= c.per) [[likely]] {
                // The index stays below per (see Load), so at most one vertex ends on the way.
                const uint32_t next = c.index + n;
                const bool wraps = next >= c.per;
                c.index = wraps ? next - c.per : next;
                c.vertices += wraps;
            } else {
                for (uint32_t i = 0; i < n; ++i) {
                    const uint32_t next = c.index + 1;
                    const bool wraps = next >= c.per;
                    c.index = wraps ? 0 : next;
                    c.vertices += wraps;
                }
            }
            return;
        }
        // The cursor goes back before the table sees the buffer and is read again after; a call
        // that raises leaves the buffer as the table left it. (The table call gets copies, so that
        // nothing of the run has its address taken and the cursor stays in registers.)
        Store(c);
        c.state = nullptr;
        const RValue buffer = m_value ? *m_value : RValue(m_id);
        m_frame.vertexThroughTable(buffer, e...);
        c = Load(buffer);
    }

private:
    struct Cursor {
        VertexWriteState* state;  // null: every write goes through the table
        uint8_t* at;              // the end of what is written
        uint8_t* limit;           // writes end here at the latest: a vertex's room stays free after them
        uint32_t index;
        uint32_t per;
        int32_t vertices;
    };
    static Cursor Load(const RValue& buffer) {
        Cursor c{};
        double id;
        VertexStream_Sync();  // what the statements wrote goes back first
        VertexWriteState* s = detail::PlainNumber(buffer, &id) ? VertexStream_Target(id, 0) : nullptr;
        // An index past the vertex (not left so by any writer) goes through the table.
        if (!s || s->elementIndex >= static_cast<uint32_t>(s->elementsPerVertex)) return c;
        c.state = s;
        c.at = s->data + s->length;
        c.limit = s->data + (s->capacity - g_VertexStream.room);  // VertexStream_Target checked the room
        c.index = s->elementIndex;
        c.per = static_cast<uint32_t>(s->elementsPerVertex);
        c.vertices = s->vertexCount;
        return c;
    }
    static void Store(const Cursor& c) {
        if (!c.state) return;
        c.state->length = static_cast<uint32_t>(c.at - c.state->data);
        c.state->elementIndex = c.index;
        c.state->vertexCount = c.vertices;
    }
    // (Nothing here has a destructor of its own, so the compiler keeps the run in registers.)
    const Frame& m_frame;
    const RValue* m_value;
    double m_id = 0;
    Cursor m_cursor;
};

namespace detail {
// What a script reads for an argument its caller did not pass.
inline const RValue kUndefinedArgument = undefined();
}  // namespace detail

class ScriptFrame : public Frame {
public:
    ScriptFrame(StackTraceFrame& trace, VXObjectBase* self, VXObjectBase* other, RValue& result, int argc,
                RValue** argv)
        : Frame(trace, self, other), result(result), argc(argc), m_argv(argv) {
        detail::ResetResult(result);
    }
    RValue& result;
    const int argc;

    // Argument i, or undefined when the caller passed fewer.
    const RValue& arg(int i) const { return i < argc ? *m_argv[i] : detail::kUndefinedArgument; }
    RValue** argv() const { return m_argv; }

private:
    RValue** m_argv;
};

// ---- Construction --------------------------------------------------------------------------

struct Member {
    const VariableRecord& variable;
    RValue value;
};
// A struct literal: a new plain struct with these members (attributes 7).
RValue NewStruct(std::initializer_list<Member> members = {});
// An array literal.
RValue NewArray(std::initializer_list<RValue> elements = {});

// ---- Function statics ------------------------------------------------------------------------

// The static variables of one compiled function. A script's statics are members of its static
// struct (what static_get gives; for a constructor, the struct every struct it makes inherits
// from, so a static method is found through any of them); an event's are members of a struct of
// its own. Either is made again for every loaded game and kept alive by the collector. In a body:
//
//   ZSC_STATIC(v__global, script(zsc_Script___input_global));   // static _global = __input_global();
//   statics(v__global) = ...;
class StaticStruct {
public:
    explicit StaticStruct(const void* function) : m_function(function) {}
    VXObjectBase* Holder() {
        if (m_holder && m_generation == Compiled_Generation()) [[likely]]
            return m_holder;
        return FindHolder();
    }
    // Whether the variable has been given its start value in this game.
    bool Has(const VariableRecord& v) { return Holder()->FindMember(v.id) != nullptr; }
    void Init(const VariableRecord& v, const RValue& value);
    VarRef Ref(const VariableRecord& v) { return VarRef(Holder(), v.id, ARRAY_INDEX_NONE); }

private:
    // The holder of this game's statics, found or made.
    VXObjectBase* FindHolder();
    const void* m_function;
    VXObjectBase* m_holder = nullptr;
    uint32_t m_generation = 0;
};

// ---- Exceptions ----------------------------------------------------------------------------

// try { body } catch (e) { handler }: the context stack is restored before the handler runs.
template <class Body, class Handler>
void Try(Body&& body, Handler&& handler) {
    ContextStackSnapshot snapshot;
    try {
        body();
    } catch (VXZSCException& e) {
        snapshot.Restore();
        RValue caught = e.value;
        handler(caught);
    }
}
// throw value
[[noreturn]] void Throw(const RValue& value);

}  // namespace zsc

// ---- Literals ----------------------------------------------------------------------------

// A string literal: one process-wide constant value per literal, its text never freed.
#define ZSC_STR(text) (([]() -> const RValue& { static const LiteralString s_lit(text); return s_lit.value; })())

// ---- Records -----------------------------------------------------------------------------

// Variable records: `v_name` for instance and struct variables, `g_name` for globals.
#define ZSC_DEFINE_VARIABLE(ident, name) \
    VariableRecord ident{name, -1};      \
    static const VariableRecordRegistrar ident##_registrar(&ident, false)
#define ZSC_DEFINE_GLOBAL(ident, name) \
    VariableRecord ident{name, -1};    \
    static const VariableRecordRegistrar ident##_registrar(&ident, true)
#define ZSC_DECLARE_VARIABLE(ident) extern VariableRecord ident
// Function records of the built-ins (and internal operators) that compiled code calls.
#define ZSC_DEFINE_FUNCTION(ident, name) \
    FunctionRecord ident{name, -1};      \
    static const FunctionRecordRegistrar ident##_registrar(&ident)
#define ZSC_DECLARE_FUNCTION(ident) extern FunctionRecord ident

// ---- Compiled functions --------------------------------------------------------------------

#define ZSC_DETAIL_SCRIPT(compiled, kind)                                                                    \
    void compiled(VXObjectBase* self, VXObjectBase* other, RValue& result, int argc, RValue** argv);         \
    namespace {                                                                                              \
    struct compiled##_Body : ::zsc::ScriptFrame {                                                            \
        using ScriptFrame::ScriptFrame;                                                                      \
        static ::zsc::StaticStruct& Statics() {                                                              \
            static ::zsc::StaticStruct s(reinterpret_cast<const void*>(&compiled));                          \
            return s;                                                                                        \
        }                                                                                                    \
        ::zsc::VarRef statics(const VariableRecord& v) const { return Statics().Ref(v); }                   \
        [[gnu::always_inline]] inline void Run();                                                            \
    };                                                                                                       \
    FunctionRecord compiled##_id{#compiled, -1};                                                            \
    const CompiledRegistrar compiled##_registrar(#compiled, reinterpret_cast<void*>(&compiled), &compiled##_id, \
                                                 kind);                                                      \
    }                                                                                                        \
    void compiled(VXObjectBase* self, VXObjectBase* other, RValue& result, int argc, RValue** argv) {        \
        StackTraceFrame trace(#compiled);                                                                    \
        compiled##_Body body(trace, self, other, result, argc, argv);                                        \
        body.Run();                                                                                          \
    }                                                                                                        \
    void compiled##_Body::Run()

// A script: `ZSC_SCRIPT(approach) { ... }` defines zsc_Script_approach.
#define ZSC_SCRIPT(name) ZSC_DETAIL_SCRIPT(zsc_Script_##name, CompiledKind::Script)
// A constructor (its script entry carries the constructor flag): `new` runs it with self the
// new struct, and its statics are shared by every struct it makes.
#define ZSC_CONSTRUCTOR(name) ZSC_DETAIL_SCRIPT(zsc_Script_##name, CompiledKind::Script)
// A script asset's own top-level code.
#define ZSC_GLOBAL_SCRIPT(name) ZSC_DETAIL_SCRIPT(zsc_GlobalScript_##name, CompiledKind::GlobalScript)
// Declares a script defined in another file, for direct calls.
#define ZSC_DECLARE_SCRIPT(name) \
    void zsc_Script_##name(VXObjectBase* self, VXObjectBase* other, RValue& result, int argc, RValue** argv)

#define ZSC_DETAIL_EVENT(compiled, kind)                                                                      \
    void compiled(VXObjectBase* self, VXObjectBase* other);                                                   \
    namespace {                                                                                               \
    struct compiled##_Body : ::zsc::Frame {                                                                   \
        using Frame::Frame;                                                                                   \
        static ::zsc::StaticStruct& Statics() {                                                               \
            static ::zsc::StaticStruct s(reinterpret_cast<const void*>(&compiled));                           \
            return s;                                                                                         \
        }                                                                                                     \
        ::zsc::VarRef statics(const VariableRecord& v) const { return Statics().Ref(v); }                    \
        [[gnu::always_inline]] inline void Run();                                                             \
    };                                                                                                        \
    const CompiledRegistrar compiled##_registrar(#compiled, reinterpret_cast<void*>(&compiled), nullptr, kind); \
    }                                                                                                         \
    void compiled(VXObjectBase* self, VXObjectBase* other) {                                                  \
        StackTraceFrame trace(#compiled);                                                                     \
        compiled##_Body body(trace, self, other);                                                             \
        body.Run();                                                                                           \
    }                                                                                                         \
    void compiled##_Body::Run()

// An object event: `ZSC_EVENT(obj_player, Step, 0) { ... }` defines zsc_Object_obj_player_Step_0.
#define ZSC_EVENT(object, event, n) ZSC_DETAIL_EVENT(zsc_Object_##object##_##event##_##n, CompiledKind::Event)
// A room's creation code: zsc_Room_<room>_Create.
#define ZSC_ROOM_CREATE(room) ZSC_DETAIL_EVENT(zsc_Room_##room##_Create, CompiledKind::RoomCreation)
// The creation code of the n-th instance of a room that has one: zsc_RoomCC_<room>_<n>_Create.
// It runs on that instance, right after the instance's Create event.
#define ZSC_ROOM_INSTANCE_CREATE(room, n) \
    ZSC_DETAIL_EVENT(zsc_RoomCC_##room##_##n##_Create, CompiledKind::RoomCreation)

// static <v> = <init>: the start value is computed and stored on the function's first call in
// a game only; read and write the variable with statics(v).
#define ZSC_STATIC(v, ...) \
    do {                                                          \
        if (!Statics().Has(v)) Statics().Init(v, RValue(__VA_ARGS__)); \
    } while (0)

// Sets the current source line of the running function.
#define ZSC_LINE(n) line(n)
