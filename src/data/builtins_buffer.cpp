#include "data/builtins_buffer.h"

#include <algorithm>
#include <cstdlib>

#include "data/buffer.h"
#include "data/buffer_async.h"
#include "data/buffer_table.h"
#include "runtime/console.h"
#include "runtime/convert.h"
#include "runtime/error.h"
#include "runtime/function_table.h"
#include "runtime/shared_string.h"

namespace {

#define BUFFER_BUILTIN(name) \
    void name([[maybe_unused]] RValue& result, VXObjectBase*, VXObjectBase*, [[maybe_unused]] int argc, \
              [[maybe_unused]] RValue* argv)

// Argument i, or a shared undefined value when the call passed fewer.
inline RValue* A(RValue* argv, int argc, int i) { return Arg_OrUndefined(argv, argc, i); }
inline int32_t Int(RValue* argv, int argc, int i) { return Arg_GetInt32(A(argv, argc, i), 0); }
inline const char* Text(RValue* argv, int argc, int i) { return Arg_GetString(A(argv, argc, i), 0); }

BUFFER_BUILTIN(F_BufferCreate) {
    result = -1.0;
    const int32_t size = Int(argv, argc, 0);
    const int32_t type = Int(argv, argc, 1);
    const int32_t alignment = Int(argv, argc, 2);
    if (size < 0) {
        Runtime_ReportError("buffer_create: Illegal size %d", size);
        return;
    }
    if (alignment < 1 || alignment > 1024) {
        Runtime_ReportError("buffer_create: Illegal alignment size %d", alignment);
        return;
    }
    result = static_cast<double>(Buffer_Create(size, type, alignment));
}

BUFFER_BUILTIN(F_BufferDelete) {
    const int32_t index = Int(argv, argc, 0);
    IBuffer* b = Buffer_Get(index);
    if (!b) return;
    if (b->m_pendingUses > 0) {
        Runtime_ReportError("Cannot delete buffer, it's in use by %d others", b->m_pendingUses);
        return;
    }
    Buffer_Free(index);
}

[[gnu::noinline]] void BufferWriteGeneral(RValue& result, int argc, RValue* argv) {
    result = -1.0;
    if (IBuffer* b = Buffer_FromArgument(argv, argc))
        result = static_cast<double>(Buffer_WriteValue(b, Int(argv, argc, 1), A(argv, argc, 2)));
}

[[gnu::noinline]] void BufferReadGeneral(RValue& result, int argc, RValue* argv) {
    result = 0.0;
    IBuffer* b = Buffer_FromArgument(argv, argc);
    if (!b) return;
    const int32_t status = Buffer_ReadValue(b, Int(argv, argc, 1), &result);
    if (status != 0 && result.Kind() == KIND_REAL && result.real == -3.0) {
        Runtime_ReportError("Attempting to read from outside the buffer, returning 0");
        result = 0.0;
    }
}

// The common write and read (a number index and type, a number written or read where the
// buffer already has room) make no call: the built-ins save no registers unless they go the
// general way, which starts over and gives the same answers.
inline bool NumberArguments(RValue* argv, int argc, int count) {
    return argv && argc >= count && argv[0].Kind() == KIND_REAL && argv[1].Kind() == KIND_REAL;
}

BUFFER_BUILTIN(F_BufferWrite) {
    if (NumberArguments(argv, argc, 3)) [[likely]] {
        IBuffer* b = Buffer_Get(Int(argv, argc, 0));
        if (b && b->TryWriteInPlace(Int(argv, argc, 1), &argv[2])) {
            result = 0.0;
            return;
        }
    }
    BufferWriteGeneral(result, argc, argv);
}

BUFFER_BUILTIN(F_BufferRead) {
    if (NumberArguments(argv, argc, 2)) [[likely]] {
        // A value read in place replaces the whole payload and the kind (the flags stay, as
        // they do when the general way first stores 0).
        IBuffer* b = Buffer_Get(Int(argv, argc, 0));
        if (b && b->TryReadInPlace(Int(argv, argc, 1), &result)) return;
    }
    BufferReadGeneral(result, argc, argv);
}

// The same common write and read reached through the caller's argument pointers: the value is
// read where it is, and the result is stored only once the call is done, with the flags and kind
// the frame path gives it (that path clears the result first, so one holding a reference is left
// to it). False changes nothing.
inline int32_t PointerInt(const RValue* value) { return Real_WrapToInt32(value->real); }
// Whether both values are reals, in one test (the real kind is 0).
inline bool BothReal(const RValue* a, const RValue* b) {
    static_assert(KIND_REAL == 0);
    return ((a->kind | b->kind) & KIND_MASK) == 0;
}

bool P_BufferWrite(RValue& result, int, RValue** args) {
    const RValue* index = args[0];
    const RValue* type = args[1];
    if (!BothReal(index, type) || RValue_KindNeedsRelease(result.kind)) return false;
    IBuffer* b = Buffer_Get(PointerInt(index));
    if (!b) return false;
    // A real value (nearly always) is tested once, here; the in-place step then goes straight to
    // its conversion.
    const RValue* value = args[2];
    const bool done = value->kind == KIND_REAL ? b->TryWriteInPlace(PointerInt(type), value)
                                               : b->TryWriteInPlace(PointerInt(type), value);
    if (!done) return false;
    result.real = 0.0;
    result.flags = 0;
    result.kind = KIND_REAL;
    return true;
}

bool P_BufferRead(RValue& result, int, RValue** args) {
    const RValue* index = args[0];
    const RValue* type = args[1];
    if (!BothReal(index, type)) return false;
    IBuffer* b = Buffer_Get(PointerInt(index));
    // The in-place read leaves a result holding a reference alone.
    if (!b || !b->TryReadInPlace(PointerInt(type), &result)) return false;
    result.flags = 0;
    return true;
}

BUFFER_BUILTIN(F_BufferPeek) {
    RValue_SetUndefined(&result);
    if (IBuffer* b = Buffer_FromArgument(argv, argc)) b->Peek(Int(argv, argc, 1), Int(argv, argc, 2), &result);
}

BUFFER_BUILTIN(F_BufferPoke) {
    if (IBuffer* b = Buffer_FromArgument(argv, argc)) b->Poke(Int(argv, argc, 1), Int(argv, argc, 2), A(argv, argc, 3));
}

BUFFER_BUILTIN(F_BufferSeek) {
    result = -1.0;
    if (IBuffer* b = Buffer_FromArgument(argv, argc))
        result = static_cast<double>(b->Seek(Int(argv, argc, 1), Int(argv, argc, 2)));
}

BUFFER_BUILTIN(F_BufferTell) {
    result = -1.0;
    if (IBuffer* b = Buffer_FromArgument(argv, argc)) result = static_cast<double>(b->m_position);
}

BUFFER_BUILTIN(F_BufferFill) {
    if (IBuffer* b = Buffer_FromArgument(argv, argc))
        b->Fill(Int(argv, argc, 1), Int(argv, argc, 4), Int(argv, argc, 2), A(argv, argc, 3), -1, true);
}

BUFFER_BUILTIN(F_BufferCopy) {
    result = 0.0;
    const int32_t source = Int(argv, argc, 0);
    const int32_t destination = Int(argv, argc, 3);
    IBuffer* s = Buffer_Get(source);
    if (!s) {
        Runtime_ReportError("Illegal Source Buffer Index %d", source);
        return;
    }
    IBuffer* d = Buffer_Get(destination);
    if (!d) {
        Runtime_ReportError("Illegal Destination Buffer Index %d", destination);
        return;
    }
    if (s == d) {
        Runtime_ReportError("Source and Destination buffers can't be the same");
        return;
    }
    s->Copy(Int(argv, argc, 1), Int(argv, argc, 2), d, Int(argv, argc, 4));
}

BUFFER_BUILTIN(F_BufferResize) {
    if (IBuffer* b = Buffer_FromArgument(argv, argc)) b->Resize(Int(argv, argc, 1));
}

BUFFER_BUILTIN(F_BufferGetSize) {
    result = -1.0;
    if (IBuffer* b = Buffer_FromArgument(argv, argc)) result = static_cast<double>(b->m_size);
}

BUFFER_BUILTIN(F_BufferGetType) {
    result = -1.0;
    if (IBuffer* b = Buffer_Get(Int(argv, argc, 0))) result = static_cast<double>(b->m_type);
}

BUFFER_BUILTIN(F_BufferGetAlignment) {
    result = -1.0;
    if (IBuffer* b = Buffer_Get(Int(argv, argc, 0))) result = static_cast<double>(b->m_alignment);
}

BUFFER_BUILTIN(F_BufferExists) {
    result = false;
    RValue* v = A(argv, argc, 0);
    switch (v->Kind()) {
        case KIND_REAL:
        case KIND_STRING:
        case KIND_INT32:
        case KIND_INT64:
        case KIND_BOOL:
        case KIND_REF: result = Buffer_Get(Arg_GetInt32(v, 0)) != nullptr; break;
        default: break;
    }
}

BUFFER_BUILTIN(F_BufferGetAddress) {
    RValue_SetPointer(&result, nullptr);
    if (IBuffer* b = Buffer_FromArgument(argv, argc)) RValue_SetPointer(&result, b->m_pData);
}

BUFFER_BUILTIN(F_BufferSizeof) { result = static_cast<double>(Buffer_SizeOfType(Int(argv, argc, 0))); }

BUFFER_BUILTIN(F_BufferSetUsedSize) {
    IBuffer* b = Buffer_FromArgument(argv, argc);
    if (!b) return;
    const int32_t size = Int(argv, argc, 1);
    if (size < 0) {
        Runtime_ReportError("Illegal size passed to buffer_set_used_size %d", size);
        return;
    }
    b->UpdateUsed(size);
}

BUFFER_BUILTIN(F_BufferSave) {
    result = 0.0;
    if (IBuffer* b = Buffer_FromArgument(argv, argc)) b->Save(Text(argv, argc, 1), 0, -1);
}

BUFFER_BUILTIN(F_BufferSaveExt) {
    if (IBuffer* b = Buffer_FromArgument(argv, argc))
        b->Save(Text(argv, argc, 1), Int(argv, argc, 2), Int(argv, argc, 3));
}

BUFFER_BUILTIN(F_BufferLoad) {
    result = -1.0;
    const char* name = Text(argv, argc, 0);
    auto* b = new Buffer_Standard();
    if (!b->Load(name, 0, -1, 0)) {
        delete b;
        if (g_DebugConsole) g_DebugConsole->Output("ERROR!!! :: Failed to open file: %s for buffer_load()\n", name);
        return;
    }
    const int32_t index = Buffer_AllocSlot();
    Buffer_SetSlot(index, b);
    result = static_cast<double>(index);
}

BUFFER_BUILTIN(F_BufferLoadExt) {
    if (IBuffer* b = Buffer_FromArgument(argv, argc)) b->Load(Text(argv, argc, 1), 0, -1, Int(argv, argc, 2));
}

BUFFER_BUILTIN(F_BufferLoadPartial) {
    if (IBuffer* b = Buffer_FromArgument(argv, argc))
        b->Load(Text(argv, argc, 1), Int(argv, argc, 2), Int(argv, argc, 3), Int(argv, argc, 4));
}

BUFFER_BUILTIN(F_BufferMd5) {
    RValue_SetUndefined(&result);
    if (IBuffer* b = Buffer_FromArgument(argv, argc)) b->MD5(&result, Int(argv, argc, 1), Int(argv, argc, 2));
}

BUFFER_BUILTIN(F_BufferSha1) {
    RValue_SetUndefined(&result);
    if (IBuffer* b = Buffer_FromArgument(argv, argc)) b->SHA1(&result, Int(argv, argc, 1), Int(argv, argc, 2));
}

BUFFER_BUILTIN(F_BufferCrc32) {
    RValue_SetUndefined(&result);
    if (IBuffer* b = Buffer_FromArgument(argv, argc)) b->CRC32(&result, Int(argv, argc, 1), Int(argv, argc, 2));
}

BUFFER_BUILTIN(F_BufferBase64Encode) {
    RValue_SetUndefined(&result);
    if (IBuffer* b = Buffer_FromArgument(argv, argc)) b->Base64Encode(&result, Int(argv, argc, 1), Int(argv, argc, 2));
}

BUFFER_BUILTIN(F_BufferBase64Decode) {
    result = -1.0;
    auto* b = new Buffer_Standard();
    if (!b->Base64Decode(Text(argv, argc, 0), 0, -1)) {
        delete b;
        return;
    }
    const int32_t index = Buffer_AllocSlot();
    Buffer_SetSlot(index, b);
    result = static_cast<double>(index);
}

BUFFER_BUILTIN(F_BufferBase64DecodeExt) {
    if (IBuffer* b = Buffer_FromArgument(argv, argc)) b->Base64Decode(Text(argv, argc, 1), Int(argv, argc, 2), -1);
}

// A new buffer of the source's type and alignment over a compressed or inflated block.
void AdoptResult(RValue& result, IBuffer* source, uint8_t* block, int32_t length) {
    if (!block) return;
    if (length < 1) {
        std::free(block);
        return;
    }
    const bool fast = source->m_type == eBuffer_Fast;
    result = static_cast<double>(Buffer_CreateFromMemory(block, length, true, source->m_type, source->m_alignment));
    if (fast) std::free(block);
}

BUFFER_BUILTIN(F_BufferCompress) {
    result = -1.0;
    IBuffer* b = Buffer_Get(Int(argv, argc, 0));
    if (!b) {
        Runtime_ReportError("Error in buffer_compress(): Illegal Buffer Index");
        return;
    }
    int32_t length = 0;
    uint8_t* block = b->Compress(Int(argv, argc, 1), Int(argv, argc, 2), &length);
    AdoptResult(result, b, block, length);
}

BUFFER_BUILTIN(F_BufferDecompress) {
    result = -1.0;
    IBuffer* b = Buffer_Get(Int(argv, argc, 0));
    if (!b) {
        Runtime_ReportError("Error in buffer_decompress(): Illegal Buffer Index");
        return;
    }
    int32_t length = 0;
    uint8_t* block = b->Decompress(&length);
    AdoptResult(result, b, block, length);
}

const BuiltinDef kBufferBuiltins[] = {
    {"buffer_create", F_BufferCreate, 3},
    {"buffer_delete", F_BufferDelete, 1},
    {"buffer_write", F_BufferWrite, 3, P_BufferWrite},
    {"buffer_read", F_BufferRead, 2, P_BufferRead},
    {"buffer_peek", F_BufferPeek, 3},
    {"buffer_poke", F_BufferPoke, 4},
    {"buffer_seek", F_BufferSeek, 3},
    {"buffer_tell", F_BufferTell, 1},
    {"buffer_fill", F_BufferFill, 5},
    {"buffer_copy", F_BufferCopy, 5},
    {"buffer_resize", F_BufferResize, 2},
    {"buffer_get_size", F_BufferGetSize, 1},
    {"buffer_get_type", F_BufferGetType, 1},
    {"buffer_get_alignment", F_BufferGetAlignment, 1},
    {"buffer_exists", F_BufferExists, 1},
    {"buffer_get_address", F_BufferGetAddress, 1},
    {"buffer_sizeof", F_BufferSizeof, 1},
    {"buffer_set_used_size", F_BufferSetUsedSize, 2},
    {"buffer_save", F_BufferSave, 2},
    {"buffer_save_ext", F_BufferSaveExt, 4},
    {"buffer_load", F_BufferLoad, 1},
    {"buffer_load_ext", F_BufferLoadExt, 3},
    {"buffer_load_partial", F_BufferLoadPartial, 5},
    {"buffer_md5", F_BufferMd5, 3},
    {"buffer_sha1", F_BufferSha1, 3},
    {"buffer_crc32", F_BufferCrc32, 3},
    {"buffer_base64_encode", F_BufferBase64Encode, 3},
    {"buffer_base64_decode", F_BufferBase64Decode, 1},
    {"buffer_base64_decode_ext", F_BufferBase64DecodeExt, 3},
    {"buffer_compress", F_BufferCompress, 3},
    {"buffer_decompress", F_BufferDecompress, 1},
};

}  // namespace

void Buffer_RegisterBuiltins() {
    Function_AddGroup(kBufferBuiltins, static_cast<int32_t>(sizeof kBufferBuiltins / sizeof kBufferBuiltins[0]));
}
