// The built zanther binary on small bytecode programs that pin the bytecode machine's variable
// access: each program is the Create event of the one instance of obj_main (obj_item has none),
// run headless. The error table compares the message of the error that ends each program with
// the exact text; the other tests print what the program read.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/runner_process.h"
#include "tools/gamedata/bytecode_assembler.h"
#include "tools/gamedata/gamedata_writer.h"

namespace {

namespace fs = std::filesystem;
using namespace gamedata;

constexpr char kNoIndex[] = "-2147483648";

void PushReal(BytecodeAssembler& a, double v) {
    a.PushD(v);
    a.Conv(T_D, T_V);
}
void PushText(BytecodeAssembler& a, GameDataWriter& w, const std::string& text) {
    a.PushS(w.AddString(text));
    a.Conv(T_S, T_V);
}
// show_debug_message(<value on top>)
void ShowTop(BytecodeAssembler& a) {
    a.Call("show_debug_message", 1);
    a.Popz(T_V);
}
// self.<name> = [1, 2]
void MakeArray(BytecodeAssembler& a, const std::string& name) {
    PushReal(a, 2);
    PushReal(a, 1);
    a.Call("@@NewZSCArray@@", 2);
    a.Pop(Var::Self(name), T_V);
}
// self.<name> = {}
void MakeStruct(BytecodeAssembler& a, const std::string& name) {
    a.Call("@@NewObject@@", 0);
    a.Pop(Var::Self(name), T_V);
}
// An undefined value (the result of @@delete@@).
void PushUndefined(BytecodeAssembler& a) {
    PushReal(a, 0);
    a.Call("@@delete@@", 1);
}
// An unset value, laid out by hand as a 16-byte value: the kind word above the payload.
void PushUnset(BytecodeAssembler& a) {
    a.PushL(static_cast<int64_t>(0x00FFFFFFull << 32));
    a.PushL(0);
}
Var Raw(int16_t selector, int32_t id, const std::string& name = "") {
    Var v{name, selector};
    v.rawId = id;
    return v;
}

using Program = std::function<void(BytecodeAssembler&, GameDataWriter&)>;

using testsupport::RunResult;

class VmMessagesE2E : public testsupport::RunnerProcessTest {
protected:
    VmMessagesE2E() : RunnerProcessTest("zanther_vmmsg_") {}

    // The program as obj_main's Create event, run headless.
    RunResult Run(const Program& program, const std::function<void(GameDataWriter&)>& scripts = {}) {
        GameDataWriter w;
        w.variableCounts = {.globals = 4, .instances = 16, .maxLocals = 4};
        if (scripts) scripts(w);
        BytecodeAssembler create;
        program(create, w);
        std::string error;
        w.AddCode(create.Entry("gml_Object_obj_main_Create_0", 0, 0, 0, &error));
        EXPECT_EQ(error, "");
        w.AddObject({.name = "obj_main", .events = {{EV_CREATE, 0, "gml_Object_obj_main_Create_0"}}});
        w.AddObject({.name = "obj_item"});
        w.AddRoom({.name = "rm_main", .instances = {{.x = 8, .y = 6, .object = 0}}});
        return RunnerProcessTest::Run({"-game", Write(w), "-headless"});
    }

    // The message of the error that ended the Create event ("" when there was none).
    static std::string ErrorMessage(const RunResult& r) {
        if (const size_t caught = r.out.find("caught\n"); caught != std::string::npos)
            return "caught: " + r.out.substr(caught + 7, r.out.find('\n', caught + 7) - caught - 7);
        const std::string head = "for object obj_main:\n\n\n", tail = "\nat gml_Object_obj_main_Create_0\n";
        const size_t start = r.err.find(head);
        if (start == std::string::npos) return "";
        const size_t end = r.err.find(tail, start);
        if (end == std::string::npos) return r.err.substr(start + head.size());
        return r.err.substr(start + head.size(), end - start - head.size());
    }
};

struct MessageRow {
    const char* what;
    Program program;
    std::string message;
};

// The body inside try/catch; the catch prints "caught" and the message of what was thrown (the
// text form of a whole error struct lists its members in no fixed order).
Program Caught(const Program& body) {
    return [body](BytecodeAssembler& a, GameDataWriter& w) {
        a.PushInt(-1);
        a.Conv(T_I, T_V);
        a.PushLabel("catch");
        a.Conv(T_I, T_V);
        a.Call("@@try_hook@@", 2);
        a.Popz(T_V);
        body(a, w);
        a.Call("@@try_unhook@@", 0);
        a.Popz(T_V);
        a.Branch(OP_B, "end");
        a.Label("catch");
        a.Pop(Var::Local("e"), T_V);
        a.Call("@@finish_catch@@", 0);
        a.Popz(T_V);
        PushText(a, w, "caught");
        ShowTop(a);
        PushText(a, w, "message");
        a.PushVar(Var::Local("e"));
        a.PushVar(Var::On(SEL_KEYED, "message"));
        ShowTop(a);
        a.Label("end");
    };
}

TEST_F(VmMessagesE2E, ErrorsOfVariableAccessCarryTheirExactText) {
    const std::string noIndex = kNoIndex;
    const std::vector<MessageRow> rows = {
        {"unset instance variable of self",
         [](BytecodeAssembler& a, GameDataWriter&) {
             a.PushVar(Var::Self("never_set"));
             a.Popz(T_V);
         },
         "Variable obj_main.never_set(100000, " + noIndex + ") not set before reading it."},
        {"object without instances",
         [](BytecodeAssembler& a, GameDataWriter&) {
             a.PushVar(Var::On(1, "hp"));
             a.Popz(T_V);
         },
         "Unable to find any instance for object index '1' name 'obj_item'"},
        {"no instance (noone)",
         [](BytecodeAssembler& a, GameDataWriter&) {
             a.PushVar(Var::On(SEL_NOONE, "hp"));
             a.Popz(T_V);
         },
         "Variable <unknown_object>.hp(100000, " + noIndex + ") not set before reading it."},
        {"always-unset selector",
         [](BytecodeAssembler& a, GameDataWriter&) {
             a.PushVar(Var::On(-14, "hp"));
             a.Popz(T_V);
         },
         "Variable <unknown_object>.hp(100000, " + noIndex + ") not set before reading it."},
        {"unregistered built-in id through the built-in selector",
         [](BytecodeAssembler& a, GameDataWriter&) {
             a.PushVar(Raw(SEL_BUILTIN, 9999));
             a.Popz(T_V);
         },
         "Variable <unknown_object>.<unknown built-in variable>(9999, " + noIndex + ") not set before reading it."},
        {"array element out of range",
         [](BytecodeAssembler& a, GameDataWriter&) {
             MakeArray(a, "arr");
             a.PushInt(5);
             a.PushVar(Var::Self("arr").Indexed());
             a.Popz(T_V);
         },
         "Push :: Execution Error - Variable Index [5] out of range [2] - -1.arr(100000,5)"},
        {"keyed read out of range",
         [](BytecodeAssembler& a, GameDataWriter&) {
             MakeArray(a, "arr");
             PushReal(a, 5);
             a.PushVar(Var::Self("arr"));
             a.PushVar(Var::On(SEL_KEYED, "key"));
             a.Popz(T_V);
         },
         "Push :: Execution Error - Variable Index [5] out of range [2] - -10.key(100001," + noIndex + ")"},
        {"keyed read of undefined",
         [](BytecodeAssembler& a, GameDataWriter&) {
             PushReal(a, 5);
             PushUndefined(a);
             a.PushVar(Var::On(SEL_KEYED, "key"));
             a.Popz(T_V);
         },
         "Variable undefined.key(100000, " + noIndex + ") cannot be resolved."},
        {"keyed delete with an unset key",
         Caught([](BytecodeAssembler& a, GameDataWriter&) {
             MakeStruct(a, "s");
             PushUnset(a);
             a.PushVar(Var::Self("s"));
             a.Pop(Var::On(SEL_KEYED, "key"), T_DELETE);
             a.Popz(T_V);
         }),
         "caught: Cannot find variable to delete"},
        {"stack-top read through a pointer naming no object",
         [](BytecodeAssembler& a, GameDataWriter&) {
             PushReal(a, 5);
             a.Call("ptr", 1);
             a.PushVar(Var::On(SEL_STACKTOP, "hp"));
             a.Popz(T_V);
         },
         "Unable to get object for index 5\n"},
        {"keyed write to a number",
         [](BytecodeAssembler& a, GameDataWriter& w) {
             PushReal(a, 1);
             PushText(a, w, "k");
             PushReal(a, 5);
             a.Pop(Var::On(SEL_KEYED, "key"), T_V);
         },
         "Variable number[k](100000, " + noIndex + ") cannot be resolved."},
        {"float store",
         [](BytecodeAssembler& a, GameDataWriter&) {
             a.PushD(1.5);
             a.PushF(2.5f);
             a.Pop(Var::Self("hp"), T_F);
         },
         "Pop :: Execution Engine"},
        {"built-in without a setter through the built-in selector",
         [](BytecodeAssembler& a, GameDataWriter&) {
             PushReal(a, 3);
             a.Pop(Var::On(SEL_BUILTIN, "fps"), T_V);
         },
         "unable to set built in variable fps\n"},
    };
    for (const MessageRow& row : rows) {
        SCOPED_TRACE(row.what);
        const RunResult r = Run(row.program);
        EXPECT_EQ(r.exitCode, row.message.starts_with("caught: ") ? 0 : 1);
        EXPECT_EQ(ErrorMessage(r), row.message) << r.out << r.err;
    }
}

// The lines the program printed after its "begin" line.
std::vector<std::string> Printed(const std::string& out) {
    std::vector<std::string> lines;
    size_t at = out.find("begin\n");
    if (at == std::string::npos) return lines;
    at += 6;
    for (size_t end; (end = out.find('\n', at)) != std::string::npos; at = end + 1) lines.push_back(out.substr(at, end - at));
    return lines;
}

TEST_F(VmMessagesE2E, BuiltInSelectorReachesEveryKindOfVariable) {
    const RunResult r = Run([](BytecodeAssembler& a, GameDataWriter& w) {
        PushText(a, w, "begin");
        ShowTop(a);
        // A global built-in (room) reads through its getter.
        a.PushVar(Var::On(SEL_BUILTIN, "room"));
        ShowTop(a);
        // An instance variable (x) below argument_relative is self's.
        a.PushVar(Var::On(SEL_BUILTIN, "x"));
        ShowTop(a);
        PushReal(a, 12);
        a.Pop(Var::On(SEL_BUILTIN, "x"), T_V);
        a.PushVar(Var::Self("x"));
        ShowTop(a);
        // A global built-in with a setter (score) is written through it, not into self.
        PushReal(a, 7);
        a.Pop(Var::On(SEL_BUILTIN, "score"), T_V);
        a.PushVar(Var::On(SEL_BUILTIN, "score"), OP_PUSHBLTN);
        ShowTop(a);
        a.PushVar(Var::On(SEL_BUILTIN, "score"));
        ShowTop(a);
        // push.b reads with no instance: the room, and no x.
        a.PushVar(Var::On(SEL_BUILTIN, "room"), OP_PUSHBLTN);
        ShowTop(a);
        a.PushVar(Var::On(SEL_BUILTIN, "x"), OP_PUSHBLTN);
        ShowTop(a);
        // Ids from 10000 and user variables are self's.
        PushReal(a, 4);
        a.Pop(Raw(SEL_BUILTIN, 10000), T_V);
        a.PushVar(Raw(SEL_SELF, 10000));
        ShowTop(a);
        PushReal(a, 5);
        a.Pop(Var::On(SEL_BUILTIN, "hp"), T_V);
        a.PushVar(Var::Self("hp"));
        ShowTop(a);
    });
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    const std::vector<std::string> expected = {"0", "8", "12", "7", "7", "0", "undefined", "4", "5"};
    std::vector<std::string> printed = Printed(r.out);
    printed.resize(std::min(printed.size(), expected.size()));
    EXPECT_EQ(printed, expected) << r.out << r.err;
}

}  // namespace

// A constructor script (named with the script prefix) that no global variable names: `new` makes
// its method itself, and the struct it builds is still an instance of that script; instanceof
// shows the name without the prefix.
TEST_F(VmMessagesE2E, NewOfAnUnboundConstructorScriptMakesAnInstanceOfIt) {
    const auto scripts = [](GameDataWriter& w) {
        BytecodeAssembler ctor;  // self.v = argument0
        ctor.PushVar(Var{"argument0", SEL_ARGUMENTS});
        ctor.Pop(Var::Self("v"), T_V);
        w.AddCode(ctor.Entry("gml_Script_Ctor", 0, 1));
        w.AddScript({.name = "zsc_Script_Ctor", .code = "gml_Script_Ctor", .constructor = true});
    };
    const RunResult r = Run(
        [](BytecodeAssembler& a, GameDataWriter& w) {
            PushText(a, w, "begin");
            ShowTop(a);
            PushReal(a, 9);
            PushReal(a, 100000);
            a.Call("@@NewZSCObject@@", 2);
            a.Pop(Var::Self("s"), T_V);
            a.PushVar(Var::Self("s"));
            a.PushVar(Var::On(SEL_STACKTOP, "v"));
            ShowTop(a);
            a.PushVar(Var::Self("s"));
            a.Call("instanceof", 1);
            ShowTop(a);
            PushReal(a, 100000);
            a.PushVar(Var::Self("s"));
            a.Call("is_instanceof", 2);
            ShowTop(a);
            // A second one takes the method the first stored.
            PushReal(a, 100000);
            a.Call("@@NewZSCObject@@", 1);
            a.Pop(Var::Self("t"), T_V);
            PushReal(a, 100000);
            a.PushVar(Var::Self("t"));
            a.Call("is_instanceof", 2);
            ShowTop(a);
        },
        scripts);
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    const std::vector<std::string> expected = {"9", "Ctor", "1", "1"};
    std::vector<std::string> printed = Printed(r.out);
    printed.resize(std::min(printed.size(), expected.size()));
    EXPECT_EQ(printed, expected) << r.out << r.err;
}

// A keyed write to a member that holds a property object (a nine-slice's fields) goes through the
// property's setter; a float push pushes nothing.
TEST_F(VmMessagesE2E, KeyedWritesReachPropertySettersAndFloatPushesNothing) {
    const RunResult r = Run([](BytecodeAssembler& a, GameDataWriter& w) {
        PushText(a, w, "begin");
        ShowTop(a);
        a.Call("sprite_nineslice_create", 0);
        a.Pop(Var::Self("ns"), T_V);
        PushReal(a, 5);
        PushText(a, w, "left");
        a.PushVar(Var::Self("ns"));
        a.Pop(Var::On(SEL_KEYED, "key"), T_V);
        a.PushVar(Var::Self("ns"));
        a.PushVar(Var::On(SEL_STACKTOP, "left"));
        ShowTop(a);
        a.PushD(3);
        a.PushF(2.5f);
        a.Conv(T_D, T_V);
        ShowTop(a);
    });
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    const std::vector<std::string> expected = {"5", "3"};
    std::vector<std::string> printed = Printed(r.out);
    printed.resize(std::min(printed.size(), expected.size()));
    EXPECT_EQ(printed, expected) << r.out << r.err;
}
