// Helpers of the end-to-end tests that run a bytecode game through the built runner
// (runner_process.h): an assembler of one event whose steps print a label and then a value, or
// the message of the error the step raised, and the reading of those steps from the output.
#pragma once

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/runner_process.h"
#include "tools/gamedata/bytecode_assembler.h"
#include "tools/gamedata/gamedata_writer.h"

namespace testsupport {

using namespace gamedata;  // the steps are written in the assembler's own names

// Small assembler helpers over one Create event.
struct Script {
    BytecodeAssembler& a;
    GameDataWriter& w;
    int labels = 0;

    void Real(double v) {
        a.PushD(v);
        a.Conv(T_D, T_V);
    }
    void Text(const std::string& t) {
        a.PushS(w.AddString(t));
        a.Conv(T_S, T_V);
    }
    void Local(const std::string& name) { a.PushVar(Var::Local(name)); }
    void StoreLocal(const std::string& name) { a.Pop(Var::Local(name), T_V); }
    void Call(const std::string& f, uint16_t argc) { a.Call(f, argc); }
    void Popz(uint8_t type) { a.Popz(type); }
    // <struct on top>.<member>
    void Member(const std::string& member) { a.PushVar(Var::On(SEL_STACKTOP, member)); }
    // local.<member> = <value pushed by value()>
    void SetMember(const std::string& local, const std::string& member, const std::function<void()>& value) {
        value();
        Local(local);
        a.Pop(Var::On(SEL_STACKTOP, member), T_V);
    }
    void Show() {
        a.Call("show_debug_message", 1);
        a.Popz(T_V);
    }
    // Prints the label, then runs body (which leaves one value to print) inside try/catch; a
    // thrown error prints "error: <message>" instead.
    void Step(const std::string& label, const std::function<void()>& body) {
        const std::string n = std::to_string(labels++);
        Text(label);
        Show();
        a.PushInt(-1);
        a.Conv(T_I, T_V);
        a.PushLabel("catch" + n);
        a.Conv(T_I, T_V);
        a.Call("@@try_hook@@", 2);
        a.Popz(T_V);
        body();
        Show();
        a.Call("@@try_unhook@@", 0);
        a.Popz(T_V);
        a.Branch(OP_B, "end" + n);
        a.Label("catch" + n);
        a.Pop(Var::Local("e"), T_V);
        a.Call("@@finish_catch@@", 0);
        a.Popz(T_V);
        Text("error: ");
        Local("e");
        Member("message");
        a.Op(OP_ADD, T_V, T_V);
        Show();
        a.Label("end" + n);
    }
};

// The line after each label, in order: {label, printed value}.
inline std::vector<std::pair<std::string, std::string>> Steps(const std::string& out,
                                                              const std::vector<std::string>& labels) {
    std::vector<std::pair<std::string, std::string>> found;
    std::istringstream in(out);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    for (size_t i = 0; i + 1 < lines.size(); ++i)
        for (const std::string& l : labels)
            if (lines[i] == l) found.emplace_back(l, lines[i + 1]);
    return found;
}

}  // namespace testsupport
