// The bytecode machine: runs code objects whose code is bytecode (game data that carries no
// compiled code), with a byte stack of typed slots, script frames on that stack, `with`
// frames, try records and the instruction set of the game data's CODE entries.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/value.h"

struct CCode;
struct VMBuffer;
struct VMCall;
struct VMErrorLocation;
struct VXObjectBase;

// Runs a code object from its entry offset. argc values at args (contiguous) are the
// arguments; locals may be null (the machine makes its own). An uncaught error leaves as
// VXZSCException; arguments are handed back to the caller on every exit.
void VM_ExecuteCode(CCode* code, VXObjectBase* self, VXObjectBase* other, RValue* result, VXObjectBase* locals,
                    int32_t argc, RValue* args);

// What the code layer calls: a bytecode run of a code object or method (one profiler section of
// kind 1, the code's index), and the release of a buffer's prepared tables (VMBuffer::FreePrepared).
void VM_ExecuteCall(const VMCall& call);
void VM_FreePrepared(VMBuffer* buffer);

// What `try`, `throw` and the error texts ask of the running execution; outside one, the try
// calls do nothing, VM_Unwind finds no handler, VM_ErrorLocation answers false and
// VM_CurrentFunctionObject null.
// Pushes a try record on the running frame; VM_PopTry pops the top one and restores the
// frame's self and other from it.
void VM_PushTry(VXObjectBase* self, VXObjectBase* other, int32_t catchTarget, int32_t finallyTarget);
void VM_PopTry();
// Picks the innermost catch or finally target of the pending exception over the running
// executions; true when one was found (the execution resumes there).
bool VM_Unwind();
// Where the running bytecode stands, for error texts.
bool VM_ErrorLocation(VMErrorLocation* out);
// The function object of the running code (the prototype of a bare method's variable reads).
VXObjectBase* VM_CurrentFunctionObject();

// The game data's string table for `push.s`: entry i is the file offset of a string record
// (a u32 length followed by the text). Null file: no strings.
void VM_SetStringTable(const uint8_t* file, int64_t fileSize, const uint8_t* entries, int32_t count);

// Switches: -trace writes "script = " and "script call = " lines; -vmtrace lists each code
// object when the machine first starts it.
void VM_SetTrace(bool trace, bool vmTrace);
// Whether code objects are listed (debug_event "VMTraceOn" and "VMTraceOff" change it).
bool VM_VmTraceOn();

// Every 4096th branch drains the window's message queue (Runtime_PumpMessages).
uint64_t VM_BranchCount();
void VM_ResetBranchCount();

// Profiler sections around scripts (kind 1) go through Runtime_Services().profilerPush and Pop.

// Debugger hooks: a connection makes the machine run its debug loop (decoding every
// instruction, stepping by line). Break, condition and wait calls are empty until a
// debugger exists.
void VM_SetDebuggerConnected(bool connected);
bool VM_DebuggerConnected();  // as the debugger last set it
struct VMStepState {
    int32_t mode = -1;  // -1 not stepping, 0 into, 1 over, 2 out
    const char* lastText = nullptr;
    int32_t lastLine = -1;
    int32_t savedDepth = 0;
    bool breakRequested = false;
};
VMStepState& VM_StepState();
// The debug loop's stops, break words (0xFFFF0000) and every 20,000th instruction call the
// debugger through Runtime_Debugger() (stop, breakpoint, service).
// Whether break words stand in any code now: while none do and nothing steps, the debug loop
// runs instructions through the prepared tables.
void VM_SetBreakpointsActive(bool active);
// The strings that `push` of type 7 reads (a watch expression's own table); null: none.
void VM_SetDebugStrings(const std::vector<std::string>* strings);
// Builds a buffer's prepared tables now (before anything patches its words).
void VM_PrepareBuffer(VMBuffer* buffer);
// Bytes of the instruction that starts with this word (its operand included).
int32_t VM_InstructionLength(uint32_t word);

// The innermost running execution as the debugger sees it.
struct VMDebugFrame {
    const uint8_t* code = nullptr;  // its bytecode
    int32_t pc = 0;                 // offset of the current instruction
    const CCode* codeObject = nullptr;
    VXObjectBase* self = nullptr;
    VXObjectBase* other = nullptr;
    VXObjectBase* locals = nullptr;
    int32_t argc = 0;
    RValue* args = nullptr;
    int32_t totalDepth = 0;  // over the chain of executions: nested calls + 1 each
};
// False when no execution is running.
bool VM_CurrentDebugFrame(VMDebugFrame* out);
// The call stack outside the current frame: the own state of every outer execution, then per
// execution (the current one first) its callers' states from its frame records, at most 100 each.
void VM_DebugCallStack(std::vector<VMDebugFrame>* out);
// Whether every path through an expression's code finds on the stack the kinds of slots its
// instructions declare (run before a debugger evaluation; game code is not checked).
bool VM_CheckEvaluationStack(const VMBuffer* buffer);
// Runs bytecode as an expression (name "watch") with errors captured; false when it failed or
// the code does not pass the stack check above.
bool VM_EvaluateBuffer(VMBuffer* buffer, VXObjectBase* self, VXObjectBase* other, VXObjectBase* locals,
                       RValue* result);

// Instructions that test the "ignore bad references" switch of debug_event.
extern bool g_VMIgnoreBadReferences;

// Recursion limit of bytecode script calls in one execution (documented: deeper calls stop
// with "Recursion limit of %d bytecode calls reached").
constexpr int32_t VM_MAX_CALL_DEPTH = 10000;

// Checks a buffer once: every instruction decodes, operands end inside the code, branches land
// on instructions and string indices are inside the table. Empty text when sound, else the
// reason with the offset.
std::string VM_CheckBuffer(VMBuffer* buffer);

// ---- line tables and listings ----------------------------------------------------------------

// A line table holds 8-byte entries {bytecode offset, source position}, ascending by offset; a
// source position is a code-point index into the code's text, whose "#line" directives map its
// lines to script lines. The entry at or before an offset, -1 when there is none.
int32_t VM_FindLineEntry(const VMBuffer* table, int32_t offset);
uint32_t VM_LineEntryPosition(const VMBuffer* table, int32_t entry);
// The script line of a source position, -1 outside the text; the directive's file name when asked.
int32_t VM_SourceLineAt(const char* text, uint32_t position, std::string* file = nullptr);
// The text of the line holding a source position (at most 254 bytes).
std::string VM_LineTextAt(const char* text, uint32_t position);
// The script line of a bytecode offset of a code object (its debug line table and text), or -1.
int32_t VM_LineForOffset(const CCode* code, int32_t offset);
// Drops the cached line maps (the debug information was freed or replaced).
void VM_ClearLineCache();
// One instruction's listing line ("[address] offset : " bytes, mnemonic and suffixes, operand);
// returns the next offset. VM_ListCode lists a whole buffer.
int32_t VM_ListInstruction(const uint8_t* code, int32_t size, int32_t offset, std::string* out);
std::string VM_ListCode(const uint8_t* code, int32_t size);
// The mnemonic of an opcode byte ("unknown" for none); of a whole word for break sub-codes.
const char* VM_Mnemonic(uint8_t opcode);
const char* VM_ListMnemonic(uint32_t word);
