#include "data/global_save.h"

#include <vector>

#include "data/buffer.h"
#include "data/value_buffer.h"
#include "runtime/error.h"
#include "runtime/globals.h"
#include "runtime/object.h"
#include "runtime/variables.h"

namespace {

// The globals are the user variables with the first slot-count ids (bound before any other).
int32_t GlobalId(int32_t position) { return USER_VARIABLE_BASE + position; }

void WriteS32(IBuffer* buffer, int32_t value) {
    RValue v(static_cast<double>(value));
    buffer->Write(eBuffer_S32, &v);
}

bool ReadS32(IBuffer* buffer, int32_t* out) {
    RValue v;
    if (buffer->Read(eBuffer_S32, &v) != 0) return false;
    *out = RValue_ToInt32(&v);
    return true;
}

}  // namespace

void Variable_Global_Serialise(IBuffer* buffer) {
    const int32_t count = Variable_Global_SlotCount();
    WriteS32(buffer, count);
    static const RValue kUnset;
    for (int32_t i = 0; i < count; ++i) {
        const RValue* cell = g_GlobalObject ? g_GlobalObject->FindMember(GlobalId(i)) : nullptr;
        RValue_WriteToBuffer(cell ? cell : &kUnset, buffer);
    }
    const int32_t flags = Variable_Global_FlagCount();
    WriteS32(buffer, flags);
    for (int32_t i = 0; i < flags; ++i) WriteS32(buffer, Variable_Global_GetFlag(GlobalId(i)));
}

bool Variable_Global_Deserialise(IBuffer* buffer) {
    int32_t count = 0;
    if (!ReadS32(buffer, &count)) return false;
    if (count != Variable_Global_SlotCount()) {
        Runtime_ReportError("Save game format has changed");
        return false;
    }
    // Everything is read before any global changes.
    std::vector<RValue> values(static_cast<size_t>(count));
    for (RValue& value : values)
        if (!RValue_ReadFromBuffer(&value, buffer)) return false;
    int32_t flagCount = 0;
    if (!ReadS32(buffer, &flagCount) || flagCount < 0) return false;
    const int64_t left = static_cast<int64_t>(buffer->m_size) - buffer->m_position;
    if (static_cast<int64_t>(flagCount) * 4 > left) return false;
    std::vector<uint8_t> flags(static_cast<size_t>(flagCount));
    for (uint8_t& flag : flags) {
        int32_t v = 0;
        if (!ReadS32(buffer, &v)) return false;
        flag = v != 0;
    }
    if (g_GlobalObject) {
        for (int32_t i = 0; i < count; ++i) {
            RValue& value = values[static_cast<size_t>(i)];
            if (value.Kind() == KIND_UNSET && !g_GlobalObject->FindMember(GlobalId(i))) continue;
            Variable_Global_Set(GlobalId(i), ARRAY_INDEX_NONE, &value);
        }
    }
    Variable_Global_SetFlags(flags.data(), flagCount);
    return true;
}
