/*
 * Builds bytecode by appending 32-bit little-endian instruction words, some followed by an
 * operand, to one buffer. Jumps and pushed labels are noted as fixups, and named variables and
 * functions as references, so code can use a label before it is placed. Bytes patches label
 * positions into a copy of the buffer; Entry hands that copy on with the references still open,
 * while Resolve fills them in through two lookups. Two free functions stand apart from the class:
 * one rewrites finished code in place to older opcodes, the other lays out a debug file.
 */
#include "tools/gamedata/bytecode_assembler.h"

#include <cstring>

#include "tools/gamedata/payload_builder.h"

namespace gamedata {

namespace {

void PutU32(std::vector<uint8_t>& bytes, uint32_t at, uint32_t value) {
    for (int k = 0; k < 4; ++k) bytes[at + k] = static_cast<uint8_t>(value >> (8 * k));
}
uint32_t GetU32(const std::vector<uint8_t>& bytes, uint32_t at) {
    return static_cast<uint32_t>(bytes[at]) | static_cast<uint32_t>(bytes[at + 1]) << 8 |
           static_cast<uint32_t>(bytes[at + 2]) << 16 | static_cast<uint32_t>(bytes[at + 3]) << 24;
}

uint32_t Word(uint8_t opcode, uint8_t t1, uint8_t t2, uint16_t field) {
    // The opcode takes bits 24 to 31, t2 bits 20 to 23, t1 bits 16 to 19 and the field the low 16.
    // Types are cut to four bits so they cannot spill into their neighbours.
    return static_cast<uint32_t>(opcode) << 24 | static_cast<uint32_t>(t2 & 0xF) << 20 |
           static_cast<uint32_t>(t1 & 0xF) << 16 | field;
}

}  // namespace

uint32_t BytecodeAssembler::Emit(uint8_t opcode, uint8_t t1, uint8_t t2, uint16_t field) {
    const uint32_t at = Size();
    m_bytes.resize(at + 4);
    PutU32(m_bytes, at, Word(opcode, t1, t2, field));
    return at;
}

uint32_t BytecodeAssembler::EmitWithOperand(uint8_t opcode, uint8_t t1, uint8_t t2, uint16_t field,
                                            const void* operand, size_t bytes) {
    // The returned offset is the instruction's, not the operand's, so later patching of the
    // operand has to add 4.
    const uint32_t at = Emit(opcode, t1, t2, field);
    const size_t end = m_bytes.size();
    m_bytes.resize(end + bytes);
    std::memcpy(m_bytes.data() + end, operand, bytes);
    return at;
}

void BytecodeAssembler::PushD(double v) { EmitWithOperand(OP_PUSH, T_D, 0, 0, &v, 8); }
void BytecodeAssembler::PushF(float v) { EmitWithOperand(OP_PUSH, T_F, 0, 0, &v, 4); }
void BytecodeAssembler::PushInt(int32_t v) { EmitWithOperand(OP_PUSH, T_I, 0, 0, &v, 4); }
void BytecodeAssembler::PushL(int64_t v) { EmitWithOperand(OP_PUSH, T_L, 0, 0, &v, 8); }
void BytecodeAssembler::PushB(bool v) {
    const int32_t b = v ? 1 : 0;
    EmitWithOperand(OP_PUSH, T_B, 0, 0, &b, 4);
}
// The value travels in the instruction's own field with no operand; -1 is stored as 0xFFFF.
void BytecodeAssembler::PushE(int16_t v) { Emit(OP_PUSHV, T_E, 0, static_cast<uint16_t>(v)); }
void BytecodeAssembler::PushI(int16_t v) { Emit(OP_PUSHI, T_E, 0, static_cast<uint16_t>(v)); }
void BytecodeAssembler::PushS(uint32_t stringIndex) { EmitWithOperand(OP_PUSH, T_S, 0, 0, &stringIndex, 4); }
void BytecodeAssembler::PushLabel(const std::string& label) {
    const int32_t placeholder = 0;
    // The true marks an operand that Bytes replaces with the label's absolute byte offset, unlike
    // a branch, which gets a relative distance.
    m_branches.push_back(Fixup{EmitWithOperand(OP_PUSH, T_I, 0, 0, &placeholder, 4), label, true});
}

namespace {
// The reference word: flags above the id (filled by the loader, or by Resolve).
uint32_t ReferenceWord(const Var& v) {
    uint32_t word = v.rawId >= 0 ? static_cast<uint32_t>(v.rawId) & 0x07FFFFFFu : 0;
    // The first two flags are set when the feature is absent. A variable that is not indexed, has
    // no selector on the stack and is no array write gets 0xA0000000, and with raw id 5 it gets
    // 0xA0000005.
    if (!v.indexed) word |= 0x80000000u;
    if (!v.selectorOnStack) word |= 0x20000000u;
    if (v.arrayWrite) word |= 0x10000000u;
    return word;
}
}  // namespace

void BytecodeAssembler::PushVar(const Var& v, uint8_t opcode) {
    const uint32_t ref = ReferenceWord(v);
    const uint32_t at = EmitWithOperand(opcode, T_V, 0, static_cast<uint16_t>(v.selector), &ref, 4);
    // A raw id is already in the word, so only a variable given by name needs a reference.
    if (v.rawId < 0) m_refs.push_back(CodeReference{at, v.name, false});
}

void BytecodeAssembler::Pop(const Var& v, uint8_t valueType, bool valueOnTop) {
    const uint32_t ref = ReferenceWord(v);
    // The first type tells the two stack orders apart; the type of the value itself goes in the
    // second.
    const uint32_t at = EmitWithOperand(OP_POP, valueOnTop ? T_I : T_V, valueType, static_cast<uint16_t>(v.selector), &ref, 4);
    if (v.rawId < 0) m_refs.push_back(CodeReference{at, v.name, false});
}

void BytecodeAssembler::PopSwap(uint8_t type, int8_t moveWords, int8_t stackWords) {
    // Narrowing to unsigned bytes first stops a negative count from spreading its sign over the
    // other byte: moveWords -1 with stackWords 2 gives 0x02FF.
    Emit(OP_POPV, T_E, type, static_cast<uint16_t>(static_cast<uint8_t>(stackWords) << 8 | static_cast<uint8_t>(moveWords)));
}
void BytecodeAssembler::Popz(uint8_t type) { Emit(OP_POPZ, type); }
// Bit 15 is masked off because it marks the swapping form that DupSwap emits.
void BytecodeAssembler::Dup(uint8_t type, uint16_t extraCount) { Emit(OP_DUP, type, 0, extraCount & 0x7FFF); }
void BytecodeAssembler::DupSwap(uint8_t type, uint16_t topSlots, uint16_t nextSlots) {
    // topSlots 2 and nextSlots 1 give 0x8802. Only 11 bits of topSlots and 4 of nextSlots are
    // kept.
    Emit(OP_DUP, type, 0, static_cast<uint16_t>(0x8000 | (nextSlots & 0xF) << 11 | (topSlots & 0x7FF)));
}

void BytecodeAssembler::Op(uint8_t opcode, uint8_t t1, uint8_t t2, uint8_t mode, bool bit15) {
    Emit(opcode, t1, t2, static_cast<uint16_t>((mode & 0xF) << 8 | (bit15 ? 0x8000 : 0)));
}
void BytecodeAssembler::Neg(uint8_t type, uint8_t mode) { Emit(OP_NEG, type, type, static_cast<uint16_t>(mode << 8)); }
void BytecodeAssembler::Not(uint8_t type, uint8_t mode) { Emit(OP_NOT, type, type, static_cast<uint16_t>(mode << 8)); }
void BytecodeAssembler::Conv(uint8_t from, uint8_t to, uint16_t modeBits) { Emit(OP_CONV, from, to, modeBits); }
void BytecodeAssembler::Set(uint8_t kind, uint8_t t1, uint8_t t2) { Emit(OP_SET, t1, t2, static_cast<uint16_t>(kind << 8)); }

void BytecodeAssembler::Branch(uint8_t opcode, const std::string& label) {
    m_branches.push_back(Fixup{Emit(opcode), label});
}
void BytecodeAssembler::PushEnv(const std::string& popenvLabel, bool structForm) {
    const uint32_t at = Emit(OP_PUSHENV);
    // Bit 23 lies just above the 23-bit branch distance, so it survives when Bytes fills the
    // distance in.
    if (structForm) PutU32(m_bytes, at, GetU32(m_bytes, at) | 0x00800000u);
    m_branches.push_back(Fixup{at, popenvLabel});
}
void BytecodeAssembler::PopEnv(const std::string& bodyLabel) { m_branches.push_back(Fixup{Emit(OP_POPENV), bodyLabel}); }
// No fixup is recorded, so the 0xF in the second type stays as written and the word carries no
// distance.
void BytecodeAssembler::PopEnvBreak() { Emit(OP_POPENV, 0, 0xF, 0); }
// Placing a name again moves it, and since fixups are looked up in Bytes, earlier branches follow
// the last position too.
void BytecodeAssembler::Label(const std::string& name) { m_labels[name] = Size(); }

void BytecodeAssembler::Call(const std::string& function, uint16_t argc) {
    const int32_t placeholder = 0;
    const uint32_t at = EmitWithOperand(OP_CALL, T_I, 0, argc, &placeholder, 4);
    m_refs.push_back(CodeReference{at, function, true});
}
// The id is final, so no reference is recorded and Resolve leaves the operand alone.
void BytecodeAssembler::CallId(int32_t id, uint16_t argc) { EmitWithOperand(OP_CALL, T_I, 0, argc, &id, 4); }
void BytecodeAssembler::CallValue(uint16_t argc) { Emit(OP_CALLV, T_V, 0, argc); }
void BytecodeAssembler::Ret(uint8_t type) { Emit(OP_RET, type); }
void BytecodeAssembler::Exit() { Emit(OP_EXIT, T_E); }
void BytecodeAssembler::Break(int16_t subcode) { Emit(OP_BREAK, T_E, 0, static_cast<uint16_t>(subcode)); }

// Applies to the instruction emitted next, so it must be called before that instruction.
void BytecodeAssembler::SourcePosition(uint32_t position) { m_lines.emplace_back(Size(), position); }

std::vector<uint8_t> BytecodeAssembler::Bytes(std::string* error) const {
    // Patching a copy leaves the assembler unchanged, so more code can be added and Bytes called
    // again.
    std::vector<uint8_t> bytes = m_bytes;
    for (const Fixup& f : m_branches) {
        auto found = m_labels.find(f.label);
        if (found == m_labels.end()) {
            // An assembler with no code also returns an empty vector, so only the error text tells
            // the two cases apart.
            if (error) *error = "unknown label " + f.label;
            return {};
        }
        if (f.operandConstant) {
            PutU32(bytes, f.at + 4, found->second);
            continue;
        }
        // The distance counts words from the branch instruction itself: from offset 8 to a label
        // at 20 it is 3, and back to 0 it is -2, stored as 0x7FFFFE.
        const int64_t words = (static_cast<int64_t>(found->second) - f.at) / 4;
        // A signed 23-bit field holds -4194304 to 4194303.
        if (words < -(1 << 22) || words >= (1 << 22)) {
            if (error) *error = "branch to " + f.label + " out of range";
            return {};
        }
        const uint32_t word = GetU32(bytes, f.at);
        PutU32(bytes, f.at, (word & 0xFF800000u) | (static_cast<uint32_t>(words) & 0x007FFFFFu));
    }
    return bytes;
}

CodeEntry BytecodeAssembler::Entry(const std::string& name, uint16_t locals, uint16_t arguments, uint32_t startOffset,
                                   std::string* error) const {
    CodeEntry entry;
    entry.name = name;
    // If a label fails, the entry still comes back with its name and references but with empty
    // bytecode.
    entry.bytecode = Bytes(error);
    entry.locals = locals;
    entry.arguments = arguments;
    entry.startOffset = startOffset;
    entry.references = m_refs;
    return entry;
}

std::vector<uint8_t> BytecodeAssembler::Resolve(const std::function<int32_t(const std::string&)>& variableId,
                                                const std::function<int32_t(const std::string&)>& functionId,
                                                std::string* error) const {
    std::vector<uint8_t> bytes = Bytes(error);
    if (bytes.empty()) return bytes;
    for (const CodeReference& r : m_refs) {
        const int32_t id = r.function ? functionId(r.name) : variableId(r.name);
        // Lookups report an unknown name with a negative id.
        if (id < 0) {
            if (error) *error = "unknown name " + r.name;
            return {};
        }
        const uint32_t word = GetU32(bytes, r.offset + 4);
        // A function id replaces the whole operand, while a variable id fills the low 27 bits and
        // leaves the flags from ReferenceWord above it.
        PutU32(bytes, r.offset + 4,
               r.function ? static_cast<uint32_t>(id) : ((word & 0xF8000000u) | (static_cast<uint32_t>(id) & 0x07FFFFFFu)));
    }
    return bytes;
}

// Instruction lengths do not change, so branch distances stay valid. On failure the instructions
// before the reported offset have already been converted.
bool Bytecode_ToOldOpcodes(std::vector<uint8_t>& code, std::string* error) {
    // New dispatch entry -> old opcode (low five bits); 0xFF: none.
    static const uint8_t kNewToOld[32] = {0, 0xFF, 0xFF, 0xFF, 0xFF, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11,
                                          12, 13, 14, 15, 16, 0xFF, 23, 24, 25, 26, 27, 28, 29, 30, 0xFF, 31};
    static const uint8_t kOperandWidth[16] = {8, 4, 4, 8, 4, 4, 4, 4, 0, 0, 0, 0, 0, 0, 0, 0};
    for (size_t at = 0; at + 4 <= code.size();) {
        const uint32_t word = GetU32(code, static_cast<uint32_t>(at));
        const uint32_t top = word >> 24;
        const uint32_t entry = top & 0x1F;
        uint32_t converted;
        if (entry == 21) {
            // set: the comparison kind becomes the opcode (16 + kind), the field's byte cleared.
            const uint32_t kind = (word >> 8) & 0xF;
            // Kinds 1 to 6 land on opcodes 17 to 22, the numbers the table leaves out.
            converted = (word & 0x00FF00FFu) | (((top & ~0x1Fu) | (16 + kind)) << 24);
        } else if (kNewToOld[entry] == 0xFF) {
            if (error) *error = "instruction without an older form at " + std::to_string(at);
            return false;
        } else {
            converted = (word & 0x00FFFFFFu) | (((top & ~0x1Fu) | kNewToOld[entry]) << 24);
        }
        PutU32(code, static_cast<uint32_t>(at), converted);
        // Bit 30 says an operand follows and the first type gives its width, so type 0 advances 12
        // bytes in all. Skipping it keeps constants from being read as instructions.
        at += 4 + ((word & 0x40000000u) ? kOperandWidth[(word >> 16) & 0xF] : 0);
    }
    return true;
}

std::vector<uint8_t> BuildDebugInfo(const std::vector<DebugCode>& codes, const std::vector<std::string>& instances) {
    // Plain offsets: the file is laid out by hand, chunk by chunk.
    std::vector<uint8_t> out;
    out.reserve(256);
    for (char ch : {'F', 'O', 'R', 'M'}) out.push_back(static_cast<uint8_t>(ch));
    for (int k = 0; k < 4; ++k) out.push_back(0);
    auto u32 = [&out](uint32_t v) {
        for (int k = 0; k < 4; ++k) out.push_back(static_cast<uint8_t>(v >> (8 * k)));
    };
    auto put = [&out](size_t at, uint32_t v) {
        for (int k = 0; k < 4; ++k) out[at + k] = static_cast<uint8_t>(v >> (8 * k));
    };
    auto chunk = [&](const char* tag, auto body) {
        for (int k = 0; k < 4; ++k) out.push_back(static_cast<uint8_t>(tag[k]));
        const size_t sizeAt = out.size();
        u32(0);
        body();
        while (out.size() % 4) out.push_back(0);
        // The size includes the padding but not the tag or the size word, so a reader can step
        // straight to the next chunk.
        put(sizeAt, static_cast<uint32_t>(out.size() - sizeAt - 4));
    };
    auto texts = [&](const std::vector<std::string>& list) {
        u32(static_cast<uint32_t>(list.size()));
        const size_t table = out.size();
        for (size_t i = 0; i < list.size(); ++i) u32(0);
        for (size_t i = 0; i < list.size(); ++i) {
            // Offsets count from the start of the file and point at the first character, as no
            // length is stored. The text "abc" takes 4 bytes with its terminator, "abcd" takes 8.
            put(table + 4 * i, static_cast<uint32_t>(out.size()));
            for (char ch : list[i]) out.push_back(static_cast<uint8_t>(ch));
            out.push_back(0);
            while (out.size() % 4) out.push_back(0);
        }
    };
    chunk("DBGI", [&] {
        // Code index -> entry index, then the entries' offsets, then the entries {count, words}.
        u32(static_cast<uint32_t>(codes.size()));
        for (size_t i = 0; i < codes.size(); ++i) u32(static_cast<uint32_t>(i));
        u32(static_cast<uint32_t>(codes.size()));
        const size_t table = out.size();
        for (size_t i = 0; i < codes.size(); ++i) u32(0);
        for (size_t i = 0; i < codes.size(); ++i) {
            put(table + 4 * i, static_cast<uint32_t>(out.size()));
            // Counts words rather than positions: three positions store 6.
            u32(static_cast<uint32_t>(codes[i].lines.size() * 2));
            for (const auto& [offset, position] : codes[i].lines) {
                u32(offset);
                u32(position);
            }
        }
    });
    std::vector<std::string> sources;
    // Texts follow the order of codes, so one index serves both this table and the DBGI one.
    for (const DebugCode& c : codes) sources.push_back(c.text);
    chunk("SCPT", [&] { texts(sources); });
    chunk("INST", [&] { texts(instances); });
    // The total is known only now; it leaves out the 8 bytes of the outer header.
    put(4, static_cast<uint32_t>(out.size() - 8));
    return out;
}

}  // namespace gamedata
