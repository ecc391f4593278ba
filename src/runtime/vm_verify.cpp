// The stack check of code that the debugger evaluates (watches and breakpoint conditions). The
// bytecode machine trusts the slots on its stack: a 16-byte value is taken for one wherever an
// instruction declares one, so code that pushes two doubles and pops a value would forge a
// string or an array from raw bytes. Game code comes from the compiler; expressions come over the
// debugger connection, so before one runs every path through it is followed with the kinds of
// the slots on the stack (raw 8-byte numbers, string pointers, 16-byte values, with-frames), and
// code on which an instruction would find a slot of another kind, or too few slots, is refused.
// Forms whose stack effect depends on values not known here (a selector taken from the stack
// that is not a constant, the swap form of pop, try handlers, breakpoints) are refused too.
#include <algorithm>
#include <cstdint>
#include <map>
#include <vector>

#include "runtime/code.h"
#include "runtime/function_table.h"
#include "runtime/vm.h"
#include "runtime/vm_internal.h"

namespace {

enum SlotType : uint8_t { ST_RAW = VMSLOT_RAW, ST_STRING = VMSLOT_STRING, ST_VALUE = VMSLOT_VALUE, ST_WITH = VMSLOT_WITH };

struct TypedSlot {
    uint8_t type;
    bool known;     // a raw int32 constant (a selector)
    int32_t value;
};
using State = std::vector<TypedSlot>;

constexpr size_t kMaxDepth = 1024;

// The fewest slots the stack held during the instruction being followed: those below were left
// alone by it.
thread_local size_t t_lowWater = 0;

// The slot kind of a value type in pushes and pops; false for types without one.
bool TypeSlot(uint32_t t, uint8_t* out) {
    switch (t) {
        case VT_D: case VT_F: case VT_I: case VT_L: case VT_B: *out = ST_RAW; return true;
        case VT_S: *out = ST_STRING; return true;
        case VT_V: *out = ST_VALUE; return true;
        default: return false;
    }
}

bool Pop(State& s, uint8_t type, TypedSlot* out = nullptr) {
    if (s.empty() || s.back().type != type) return false;
    if (out) *out = s.back();
    s.pop_back();
    t_lowWater = std::min(t_lowWater, s.size());
    return true;
}
bool Push(State& s, uint8_t type, bool known = false, int32_t value = 0) {
    if (s.size() >= kMaxDepth) return false;
    s.push_back(TypedSlot{type, known, value});
    return true;
}

// Pops the parts of a variable reference (the index on top, then the selector); the selector
// must be in the word or a constant.
bool PopReference(State& s, uint32_t word, uint32_t ref, bool forPush, int32_t* selector) {
    const bool arrayWrite = (ref & 0x10000000u) != 0;
    if ((!(ref & 0x80000000u) || (forPush && arrayWrite)) && !Pop(s, ST_RAW)) return false;
    if (ref & 0x20000000u) {
        *selector = static_cast<int16_t>(word & 0xFFFF);
    } else {
        TypedSlot t;
        if (!Pop(s, ST_RAW, &t) || !t.known) return false;
        *selector = t.value;
    }
    if (ref & 0x40000000u) *selector += 100000;
    return true;
}

// The stack-top (-9) and keyed (-10) forms take their target values from the stack as well.
bool PopTargets(State& s, int32_t selector) {
    if (selector == -9) return Pop(s, ST_VALUE);
    if (selector == -10) return Pop(s, ST_VALUE) && Pop(s, ST_VALUE);
    return true;
}

class Checker {
public:
    Checker(const uint8_t* code, int32_t size) : m_code(code), m_size(size) {
        if (!Function_Find("@@try_hook@@", &m_tryHook)) m_tryHook = -1;
    }

    // With `layout`, also the kinds of the slots each instruction leaves alone, bottom first.
    bool Run(VMEvaluationLayout* layout) {
        if (!Flow(0, State{})) return false;
        while (!m_work.empty()) {
            const int32_t at = m_work.back();
            m_work.pop_back();
            State s = m_states[at];
            t_lowWater = s.size();
            m_followed = false;
            if (!Step(at, s)) return false;
            if (!layout) continue;
            // An instruction whose error is not followed here may take any slot: none is kept.
            const size_t kept = m_followed ? std::min(t_lowWater, m_states[at].size()) : 0;
            std::vector<uint8_t>& kinds = (*layout)[at];
            kinds.clear();
            for (size_t i = 0; i < kept; ++i) kinds.push_back(m_states[at][i].type);
        }
        return true;
    }

private:
    // Joins a state into an instruction's; slot kinds must agree, constants that differ are
    // forgotten.
    bool Flow(int32_t at, const State& s) {
        m_followed = true;
        if (at == m_size) return Ends(s);
        if (at < 0 || at > m_size || at % 4 != 0) return false;
        auto it = m_states.find(at);
        if (it == m_states.end()) {
            m_states.emplace(at, s);
            m_work.push_back(at);
            return true;
        }
        State& old = it->second;
        if (old.size() != s.size()) return false;
        bool changed = false;
        for (size_t i = 0; i < s.size(); ++i) {
            if (old[i].type != s[i].type) return false;
            if (old[i].known && (!s[i].known || s[i].value != old[i].value)) {
                old[i].known = false;
                changed = true;
            }
        }
        if (changed) m_work.push_back(at);
        return true;
    }

    bool Step(int32_t at, State& s) {
        if (at + 4 > m_size) return false;
        const uint32_t word = Load<uint32_t>(m_code + at);
        const int32_t length = VM_InstructionLength(word);
        const int32_t next = at + length;
        const bool hasOperand = (word & 0x40000000u) != 0 && at + 8 <= m_size;
        const uint32_t operand = hasOperand ? Load<uint32_t>(m_code + at + 4) : 0;
        const uint32_t entry = (word >> 24) & 0x1F;
        const uint32_t t1 = (word >> 16) & 0xF, t2 = (word >> 20) & 0xF;
        const uint32_t mode = (word >> 8) & 0xF;
        const int32_t target = at + 4 * (static_cast<int32_t>(word << 9) >> 9);
        uint8_t a = 0, b = 0;
        if (word >= 0xFF000000u) return Break(word, next, s);
        switch (entry) {
            case 0:  // push: every form with a value reads it from the operand
                if (t1 <= VT_DS && !hasOperand) return false;
                switch (t1) {
                    case VT_D: case VT_L: case VT_B: if (!Push(s, ST_RAW)) return false; break;
                    case VT_I:
                        if (!hasOperand || !Push(s, ST_RAW, true, static_cast<int32_t>(operand))) return false;
                        break;
                    case VT_E: if (!Push(s, ST_RAW, true, static_cast<int16_t>(word & 0xFFFF))) return false; break;
                    case VT_S: case VT_DS: if (!Push(s, ST_STRING)) return false; break;
                    case VT_V: {
                        int32_t selector;
                        if (!hasOperand || !PopReference(s, word, operand, true, &selector) || !PopTargets(s, selector) ||
                            !Push(s, ST_VALUE))
                            return false;
                        break;
                    }
                    default: break;  // pushes nothing
                }
                return Flow(next, s);
            case 1: case 2: case 3:  // push.l, push.g, push.b
                return hasOperand && Push(s, ST_VALUE) && Flow(next, s);
            case 4:  // push.i
                return Push(s, ST_RAW, true, static_cast<int16_t>(word & 0xFFFF)) && Flow(next, s);
            case 5: return PopStore(word, t1, t2, hasOperand ? operand : 0xA0000000u, next, s);
            case 6: return Dup(word, next, s);
            case 7:  // conv
                if (!TypeSlot(t1, &a) || !Pop(s, a)) return false;
                if (mode & 3) return Push(s, (mode & 1) ? ST_RAW : ST_VALUE) && Flow(next, s);
                if (t1 == VT_V && t2 == VT_V) return Stops(s, 0);  // an error: the evaluation stops
                if (!TypeSlot(t2, &b)) return Stops(s, 0);
                return Push(s, b) && Flow(next, s);
            case 8: case 9: case 10: case 11: case 12: case 13: case 14: case 15: case 16: case 19: case 20: {
                const bool generic = mode != 0 && entry != 10 &&
                                     (entry == 12 ? (mode == 1 || mode == 2)
                                                  : (entry == 13 || entry == 8 || entry == 9 || entry == 11) ? mode == 1 : true);
                if (!TypeSlot(t1, &a) || !TypeSlot(t2, &b) || !Pop(s, a) || !Pop(s, b)) return false;
                if (generic || a == ST_VALUE || b == ST_VALUE) return Push(s, ST_VALUE) && Flow(next, s);
                // Raw operands with a string may give a string or a number: not followed here.
                if (a == ST_STRING || b == ST_STRING) return false;
                return Push(s, ST_RAW) && Flow(next, s);
            }
            case 17: case 18:  // neg, not
                if (mode != 0 || !TypeSlot(t1, &a) || a == ST_STRING || !Pop(s, a)) return false;
                return Push(s, a) && Flow(next, s);
            case 21:  // set
                if (!TypeSlot(t1, &a) || !TypeSlot(t2, &b) || !Pop(s, a) || !Pop(s, b)) return false;
                return Push(s, ST_RAW) && Flow(next, s);
            case 22: return Flow(target, s);
            case 23: case 24:
                if (!Pop(s, ST_RAW)) return false;
                return Flow(next, s) && Flow(target, s);
            case 25: {  // call
                const int32_t argc = static_cast<int32_t>(word & 0xFFFF);
                if (t1 == VT_V) {
                    if (!Pop(s, ST_VALUE) || !Pop(s, ST_VALUE)) return false;
                } else if (t1 != VT_I || !hasOperand) {
                    // An error before the call takes anything: the evaluation stops with every
                    // slot still in place (to be freed).
                    return Stops(s, 0);
                } else if (static_cast<int32_t>(operand) == m_tryHook) {
                    return false;  // a handler would resume with a stack not followed here
                }
                for (int32_t i = 0; i < argc; ++i)
                    if (!Pop(s, ST_VALUE)) return false;
                return Push(s, ST_VALUE) && Flow(next, s);
            }
            case 26: {  // pushenv
                if (word & 0x00800000u) {
                    if (!Pop(s, ST_VALUE)) return false;
                } else {
                    TypedSlot selector;
                    if (!Pop(s, ST_RAW, &selector) || !selector.known) return false;
                    if (selector.value == -9 && !Pop(s, ST_VALUE)) return false;
                }
                if (!Push(s, ST_WITH)) return false;
                return Flow(next, s) && Flow(target, s);
            }
            case 27: {  // popenv
                if (s.empty() || s.back().type != ST_WITH) return false;
                if (((word >> 16) & 0xFF) != 0xF0 && !Flow(target, s)) return false;
                s.pop_back();
                t_lowWater = std::min(t_lowWater, s.size());
                return Flow(next, s);
            }
            case 28: case 29:  // ret, exit: the evaluation ends
                m_followed = true;
                return Ends(s);
            default:  // popz
                if (t1 == VT_V || t1 == VT_S || t1 == VT_D || t1 == VT_L || t1 == VT_F || t1 == VT_I || t1 == VT_B) {
                    TypeSlot(t1, &a);
                    if (!Pop(s, a)) return false;
                }
                return Flow(next, s);
        }
    }

    // An instruction that stops the evaluation with an error before it takes more than `taken`
    // slots besides those it was followed taking.
    bool Stops(const State& s, size_t taken) {
        t_lowWater = std::min(t_lowWater, s.size() > taken ? s.size() - taken : 0);
        m_followed = true;
        return true;
    }

    // Where the code ends, the slot on top (when any) is taken as its result.
    static bool Ends(const State& s) { return s.empty() || s.back().type == ST_VALUE; }

    bool PopStore(uint32_t word, uint32_t t1, uint32_t t2, uint32_t ref, int32_t next, State& s) {
        if (t1 == VT_E) return false;  // the swap form moves bytes across slots
        if (t1 != VT_I && t1 != VT_V) return Stops(s, 0);  // an error: the evaluation stops
        int32_t selector;
        uint8_t a = 0;
        if (t1 == VT_I) {
            if (t2 != VT_UNSET) {
                if (!TypeSlot(t2, &a) || t2 == VT_F) return Stops(s, 0);  // an error
                if (!Pop(s, a)) return false;
            }
            if (!PopReference(s, word, ref, false, &selector) || !PopTargets(s, selector)) return false;
            return Flow(next, s);
        }
        if (!PopReference(s, word, ref, false, &selector) || !PopTargets(s, selector)) return false;
        if (t2 == VT_DELETE) return Push(s, ST_VALUE) && Flow(next, s);
        if (t2 != VT_UNSET) {
            if (!TypeSlot(t2, &a) || t2 == VT_F) return Stops(s, 0);  // an error
            if (!Pop(s, a)) return false;
        }
        return Flow(next, s);
    }

    bool Dup(uint32_t word, int32_t next, State& s) {
        const uint32_t type = (word >> 16) & 0xFF;
        if (type > VT_S) return Flow(next, s);
        uint8_t t;
        TypeSlot(type, &t);
        const uint32_t field = word & 0xFFFF;
        if (field & 0x8000) {
            if (type != VT_I && type != VT_V) return false;
            const size_t d = field & 0x7FF, e = (field >> 11) & 0xF;
            if (d == 0 || e == 0) return Flow(next, s);
            if (s.size() < d + e) return false;
            for (size_t i = s.size() - d - e; i < s.size(); ++i) {
                if (s[i].type != t) return false;
                s[i].known = false;
            }
            return Flow(next, s);
        }
        const size_t n = (field & 0x7FFF) + 1;
        if (s.size() < n || s.size() + n > kMaxDepth) return false;
        const size_t from = s.size() - n;
        for (size_t i = 0; i < n; ++i) {
            if (s[from + i].type != t) return false;
            s.push_back(s[from + i]);
        }
        return Flow(next, s);
    }

    bool Break(uint32_t word, int32_t next, State& s) {
        switch (static_cast<int16_t>(word & 0xFFFF)) {
            case 0: return false;  // a breakpoint runs a saved instruction not seen here
            case -1:  // chkindex
                return !s.empty() && s.back().type == ST_RAW && Flow(next, s);
            case -2: case -4:  // pushaf, pushac: the index, then the array value stays (replaced)
                if (!Pop(s, ST_RAW) || s.empty() || s.back().type != ST_VALUE) return false;
                t_lowWater = std::min(t_lowWater, s.size() - 1);
                return Flow(next, s);
            case -3:  // popaf: the index, the pointer value, the value stored
                return Pop(s, ST_RAW) && Pop(s, ST_VALUE) && Pop(s, ST_VALUE) && Flow(next, s);
            case -5: return Pop(s, ST_RAW) && Flow(next, s);
            case -6: return Push(s, ST_RAW) && Flow(next, s);
            case -7: case -8: case -9: return Flow(next, s);
            case -10:
                if (s.empty() || s.back().type != ST_VALUE) return false;
                return Push(s, ST_RAW) && Flow(next, s);
            default: return Stops(s, 0);  // an error: the evaluation stops
        }
    }

    const uint8_t* m_code;
    int32_t m_size;
    int32_t m_tryHook = -1;
    std::map<int32_t, State> m_states;
    bool m_followed = false;  // the instruction being followed went on or ended the code
    std::vector<int32_t> m_work;
};

}  // namespace

bool VM_CheckEvaluationStack(const VMBuffer* buffer) { return VM_CheckEvaluationLayout(buffer, nullptr); }

bool VM_CheckEvaluationLayout(const VMBuffer* buffer, VMEvaluationLayout* layout) {
    if (layout) layout->clear();
    if (!buffer || !buffer->code || buffer->size <= 0) return false;
    return Checker(buffer->code, buffer->size).Run(layout);
}
