// Assembles bytecode for CODE entries of test game data:
//
//   gamedata::BytecodeAssembler a;
//   a.PushInt(3);                      // push.i 3 (an int32 operand)
//   a.Conv(T_I, T_V);
//   a.Pop(Var::Self("hp"), T_V);       // pop.v.v self.hp
//   a.PushE(1); a.Label("loop"); ...  a.Branch(OP_BF, "end"); ... a.Label("end");
//   writer.AddCode(a.Entry("zsc_Script_main"));
//
// Variables are named by name and instance selector, functions by name: the writer lays out the
// "VARI" and "FUNC" occurrence chains so that the loader patches the ids as in real data.
// Without a writer (runtime tests), Resolve() fills the ids from callbacks instead.
// Strings are string-table indices the writer assigns (AddString). Labels name branch targets,
// `pushenv` targets (its `popenv`) and `popenv` targets (the first instruction of the body).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tools/gamedata/gamedata_writer.h"

namespace gamedata {

enum BcType : uint8_t { T_D = 0, T_F = 1, T_I = 2, T_L = 3, T_B = 4, T_V = 5, T_S = 6, T_DS = 7, T_DELETE = 8, T_UNSET = 9, T_E = 15 };

// Opcode bytes.
enum BcOp : uint8_t {
    OP_PUSH = 0xC0, OP_PUSHV = 0x80, OP_PUSHLOC = 0xC1, OP_PUSHGLB = 0xC2, OP_PUSHBLTN = 0xC3, OP_PUSHI = 0x84,
    OP_POP = 0x45, OP_POPV = 0x05, OP_DUP = 0x86, OP_CONV = 0x07, OP_MUL = 0x08, OP_DIV = 0x09, OP_REM = 0x0A,
    OP_MOD = 0x0B, OP_ADD = 0x0C, OP_SUB = 0x0D, OP_AND = 0x0E, OP_OR = 0x0F, OP_XOR = 0x10, OP_NEG = 0x11,
    OP_NOT = 0x12, OP_SHL = 0x13, OP_SHR = 0x14, OP_SET = 0x15, OP_B = 0xB6, OP_BT = 0xB7, OP_BF = 0xB8,
    OP_CALL = 0xD9, OP_CALLV = 0x99, OP_PUSHENV = 0xBA, OP_POPENV = 0xBB, OP_RET = 0x9C, OP_EXIT = 0x9D,
    OP_POPZ = 0x9E, OP_BREAK = 0xFF,
};

// Comparison kinds of `set`.
enum BcCompare : uint8_t { CMP_LT = 1, CMP_LE, CMP_EQ, CMP_NE, CMP_GE, CMP_GT, CMP_JLT, CMP_JGT, CMP_JLE, CMP_JGE, CMP_IN, CMP_JEQ, CMP_JNE, CMP_SEQ, CMP_SNE };

// Break sub-codes.
enum BcBreak : int16_t { BRK_BREAKPOINT = 0, BRK_CHKINDEX = -1, BRK_PUSHAF = -2, BRK_POPAF = -3, BRK_PUSHAC = -4, BRK_SETOWNER = -5, BRK_ISSTATICOK = -6, BRK_SETSTATIC = -7, BRK_SAVEAREF = -8, BRK_RESTOREAREF = -9, BRK_CHKNULL = -10 };

// Instance selectors.
constexpr int16_t SEL_SELF = -1, SEL_OTHER = -2, SEL_ALL = -3, SEL_NOONE = -4, SEL_GLOBAL = -5, SEL_BUILTIN = -6,
                  SEL_LOCAL = -7, SEL_STACKTOP = -9, SEL_KEYED = -10, SEL_ARGSCOPE = -13, SEL_ARGUMENTS = -15,
                  SEL_STATIC = -16;

// A variable reference: its name, the selector (in the word unless `selectorOnStack`), whether an
// index is popped, and the array-write flag.
struct Var {
    std::string name;
    int16_t selector = SEL_SELF;
    bool indexed = false;
    bool selectorOnStack = false;
    bool arrayWrite = false;
    int32_t rawId = -1;  // >= 0: the id itself, no name (argument slots, built-ins)
    static Var Self(const std::string& n) { return Var{n, SEL_SELF}; }
    static Var Other(const std::string& n) { return Var{n, SEL_OTHER}; }
    static Var Global(const std::string& n) { return Var{n, SEL_GLOBAL}; }
    static Var Local(const std::string& n) { return Var{n, SEL_LOCAL}; }
    static Var On(int16_t selector, const std::string& n) { return Var{n, selector}; }
    Var Indexed() const { Var v = *this; v.indexed = true; return v; }
    Var ArrayWrite() const { Var v = *this; v.arrayWrite = true; return v; }
    Var StackSelector() const { Var v = *this; v.selectorOnStack = true; return v; }
};

class BytecodeAssembler {
public:
    // Every instruction; returns its offset.
    uint32_t Emit(uint8_t opcode, uint8_t t1 = 0, uint8_t t2 = 0, uint16_t field = 0);
    uint32_t EmitWithOperand(uint8_t opcode, uint8_t t1, uint8_t t2, uint16_t field, const void* operand, size_t bytes);

    // push forms.
    void PushD(double v);
    void PushF(float v);
    void PushInt(int32_t v);  // push.i with an int32 operand
    void PushL(int64_t v);
    void PushB(bool v);
    void PushE(int16_t v);  // push.e: the word's own field
    void PushI(int16_t v);  // opcode 0x84
    void PushS(uint32_t stringIndex);
    void PushLabel(const std::string& label);  // push.i of a label's code offset (try targets)
    void PushVar(const Var& v, uint8_t opcode = OP_PUSH);  // also OP_PUSHLOC / OP_PUSHGLB / OP_PUSHBLTN
    // pop forms: the value type; `valueOnTop` gives the pop.i form (value above the reference parts).
    void Pop(const Var& v, uint8_t valueType, bool valueOnTop = false);
    void PopSwap(uint8_t type, int8_t moveWords, int8_t stackWords);  // pop.e.<type>
    void Popz(uint8_t type);
    void Dup(uint8_t type, uint16_t extraCount);                        // dup.<type> n+1 slots
    void DupSwap(uint8_t type, uint16_t topSlots, uint16_t nextSlots);  // dup swap form

    // Operators: t1 is the top operand's type, t2 the one below.
    void Op(uint8_t opcode, uint8_t t1, uint8_t t2, uint8_t mode = 0, bool bit15 = false);
    void Neg(uint8_t type, uint8_t mode = 0);
    void Not(uint8_t type, uint8_t mode = 0);
    void Conv(uint8_t from, uint8_t to, uint16_t modeBits = 0);
    void Set(uint8_t kind, uint8_t t1, uint8_t t2);

    // Branches and with: targets by label.
    void Branch(uint8_t opcode, const std::string& label);  // OP_B, OP_BT, OP_BF
    void PushEnv(const std::string& popenvLabel, bool structForm = false);
    void PopEnv(const std::string& bodyLabel);
    void PopEnvBreak();
    void Label(const std::string& name);

    // Calls: by function name (built-in or script name), by id, or of a value.
    void Call(const std::string& function, uint16_t argc);
    void CallId(int32_t id, uint16_t argc);
    void CallValue(uint16_t argc);
    void Ret(uint8_t type);
    void Exit();
    void Break(int16_t subcode);

    // Line-table entries: the source position (index in the code's text) of the next instruction.
    void SourcePosition(uint32_t position);

    // The assembled bytes with every label resolved; empty with *error set on an unknown label
    // or a target out of range.
    std::vector<uint8_t> Bytes(std::string* error = nullptr) const;
    // A CODE entry with the variable and function references for the writer's chains.
    CodeEntry Entry(const std::string& name, uint16_t locals = 0, uint16_t arguments = 0, uint32_t startOffset = 0,
                    std::string* error = nullptr) const;
    // For tests without game data: fills variable ids and function ids from the callbacks.
    std::vector<uint8_t> Resolve(const std::function<int32_t(const std::string&)>& variableId,
                                 const std::function<int32_t(const std::string&)>& functionId,
                                 std::string* error = nullptr) const;
    // {bytecode offset, source position} pairs, for the debug file.
    const std::vector<std::pair<uint32_t, uint32_t>>& LineTable() const { return m_lines; }
    uint32_t Size() const { return static_cast<uint32_t>(m_bytes.size()); }

private:
    struct Fixup {
        uint32_t at;
        std::string label;
        bool operandConstant = false;  // the operand word takes the label's offset
    };
    std::vector<uint8_t> m_bytes;
    std::vector<Fixup> m_branches;
    std::map<std::string, uint32_t> m_labels;
    std::vector<CodeReference> m_refs;
    std::vector<std::pair<uint32_t, uint32_t>> m_lines;
};

// Converts new opcode bytes of assembled code to the older numbering (bytecode version below
// 15); false when an instruction has no older form.
bool Bytecode_ToOldOpcodes(std::vector<uint8_t>& code, std::string* error = nullptr);

// The debug-information file: "DBGI" line tables by code index, "SCPT" source texts and "INST"
// names.
struct DebugCode {
    std::string text;                                  // the code's source text ("#line N" directives allowed)
    std::vector<std::pair<uint32_t, uint32_t>> lines;  // {bytecode offset, source position}
};
std::vector<uint8_t> BuildDebugInfo(const std::vector<DebugCode>& codes, const std::vector<std::string>& instances = {});

}  // namespace gamedata
