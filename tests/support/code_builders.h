// A small expression and statement builder over the bytecode assembler, for end-to-end tests
// that write a game's events as bytecode: each piece pushes a value or runs a statement, and
// Show prints "> label: " and a value with show_debug_message, and Try prints a caught error.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tools/gamedata/bytecode_assembler.h"
#include "tools/gamedata/gamedata_writer.h"

namespace testsupport::code {

using gamedata::BytecodeAssembler;
using gamedata::GameDataWriter;
using Code = std::function<void(BytecodeAssembler&, GameDataWriter&)>;

// Builds closures that emit bytecode only when run with an assembler and a writer, so pieces nest
// freely and are captured by value. A value piece leaves one T_V value on the stack, and a
// statement piece leaves the stack as it found it. Do turns a call into a statement by dropping
// its result.
inline Code Num(double v) {
    return [v](BytecodeAssembler& a, GameDataWriter&) {
        a.PushD(v);
        a.Conv(gamedata::T_D, gamedata::T_V);
    };
}
inline Code Text(const std::string& text) {
    return [text](BytecodeAssembler& a, GameDataWriter& w) {
        // The string is added to the game data when the piece runs, not when it is built.
        a.PushS(w.AddString(text));
        a.Conv(gamedata::T_S, gamedata::T_V);
    };
}
inline Code Self(const std::string& name) {
    return [name](BytecodeAssembler& a, GameDataWriter&) { a.PushVar(gamedata::Var::Self(name)); };
}
inline Code Call(const std::string& fn, std::vector<Code> args = {}) {
    return [fn, args](BytecodeAssembler& a, GameDataWriter& w) {
        // Arguments are emitted last to first, so the first ends on top of the stack: f(a, b)
        // emits b, a, then the call with 2.
        for (auto it = args.rbegin(); it != args.rend(); ++it) (*it)(a, w);
        a.Call(fn, static_cast<uint16_t>(args.size()));
    };
}
inline Code Member(Code object, const std::string& member) {
    return [object, member](BytecodeAssembler& a, GameDataWriter& w) {
        object(a, w);
        // The stack-top selector takes the object just pushed as the owner of the variable.
        a.PushVar(gamedata::Var::On(gamedata::SEL_STACKTOP, member));
    };
}
inline Code At(const std::string& name, int32_t index) {
    return [name, index](BytecodeAssembler& a, GameDataWriter&) {
        // The index goes on the stack before the indexed read that consumes it.
        a.PushInt(index);
        a.PushVar(gamedata::Var::Self(name).Indexed());
    };
}
inline Code Let(const std::string& name, Code value) {
    return [name, value](BytecodeAssembler& a, GameDataWriter& w) {
        value(a, w);
        a.Pop(gamedata::Var::Self(name), gamedata::T_V);
    };
}
inline Code SetMember(Code object, const std::string& member, Code value) {
    return [object, member, value](BytecodeAssembler& a, GameDataWriter& w) {
        // Value first, then object: the store needs the object on top, with the value beneath it.
        value(a, w);
        object(a, w);
        a.Pop(gamedata::Var::On(gamedata::SEL_STACKTOP, member), gamedata::T_V);
    };
}
inline Code Do(Code call) {
    return [call](BytecodeAssembler& a, GameDataWriter& w) {
        call(a, w);
        a.Popz(gamedata::T_V);
    };
}
inline Code Show(const std::string& label, Code value) {
    return [label, value](BytecodeAssembler& a, GameDataWriter& w) {
        Text("> " + label + ": ")(a, w);
        // Converting with string lets the addition join text to text even when the value is a
        // number.
        Call("string", {value})(a, w);
        a.Op(gamedata::OP_ADD, gamedata::T_V, gamedata::T_V);
        a.Call("show_debug_message", 1);
        a.Popz(gamedata::T_V);
    };
}

// Runs the statement inside try/catch; a caught error prints "> label: caught <message>".
inline Code Try(const std::string& label, Code body) {
    // The number is fixed when the piece is built, giving label pairs such as catch1/end1 and
    // catch2/end2. Emitting one Try piece twice into the same assembler would define its labels
    // twice.
    static int s_count = 0;
    const std::string id = std::to_string(++s_count);
    return [label, body, id](BytecodeAssembler& a, GameDataWriter& w) {
        // Pushed in the order Call uses, last argument first: the catch label becomes the first
        // argument and -1 the second.
        a.PushInt(-1);
        a.Conv(gamedata::T_I, gamedata::T_V);
        a.PushLabel("catch" + id);
        a.Conv(gamedata::T_I, gamedata::T_V);
        a.Call("@@try_hook@@", 2);
        a.Popz(gamedata::T_V);
        body(a, w);
        // Reached only when the body raised nothing: the hook is removed and the branch skips the
        // handler.
        a.Call("@@try_unhook@@", 0);
        a.Popz(gamedata::T_V);
        a.Branch(gamedata::OP_B, "end" + id);
        a.Label("catch" + id);
        // The handler starts with the caught value on the stack and stores it in the local e,
        // which every Try in the same code shares.
        a.Pop(gamedata::Var::Local("e"), gamedata::T_V);
        a.Call("@@finish_catch@@", 0);
        a.Popz(gamedata::T_V);
        Show(label, [](BytecodeAssembler& a2, GameDataWriter& w2) {
            // Pushed before the message so that it becomes the left operand of the addition.
            Text("caught ")(a2, w2);
            a2.PushVar(gamedata::Var::Local("e"));
            a2.PushVar(gamedata::Var::On(gamedata::SEL_STACKTOP, "message"));
            a2.Op(gamedata::OP_ADD, gamedata::T_V, gamedata::T_V);
        })(a, w);
        a.Label("end" + id);
    };
}

}  // namespace testsupport::code
