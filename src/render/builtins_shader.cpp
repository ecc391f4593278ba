// shader_* built-ins, texture_set_stage and the texel-size queries.
#include <cstring>
#include <iterator>
#include <vector>

#include "data/buffer.h"
#include "data/buffer_table.h"
#include "render/batcher.h"
#include "render/matrix.h"
#include "render/render_state.h"
#include "render/shader.h"
#include "render/targets.h"
#include "render/texture_page.h"
#include "render/texture_ref.h"
#include "runtime/array.h"
#include "runtime/convert.h"
#include "runtime/error.h"
#include "runtime/function_table.h"
#include "runtime/shared_string.h"

namespace {

// Flushes the batch and commits a pending change before a uniform write.
void PrepareWrite() {
    // Flushing comes first so that drawing already queued goes out with the shader and uniform
    // values it was queued under. The commit then puts the pending shader in force, so the write
    // that follows reaches it and not its predecessor. Swapping the two would draw the old batch
    // with the new shader.
    Graphics::FlushBatch();
    if (Shader_Changed()) Shader_Commit();
}

void F_ShaderSet(RValue&, VXObjectBase*, VXObjectBase*, int, RValue* args) {
    // Only converts the argument; ShaderSet_Direct does the rest, so script and C++ callers share
    // one path.
    ShaderSet_Direct(Arg_GetInt32(args, 0));
}

void F_ShaderGetName(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue* args) {
    result = RValue();
    // Marks result as undefined up front, so that it already holds a proper value if the lookup
    // below is not completed.
    result.kind = KIND_UNDEFINED;
    const int32_t index = Arg_GetInt32(args, 0);
    // Indices run from 0 to Shader_Count() - 1, so with three shaders index 3 is reported.
    if (index < 0 || index >= Shader_Count()) Runtime_ReportError("Illegal shader index %d", index);
    RValue_SetString(&result, Shader_GetName(index));
}

void F_ShaderReset(RValue&, VXObjectBase*, VXObjectBase*, int, RValue*) {
    // Queued drawing has to leave while the old shader is still in force, hence the flush before
    // the pending record is cleared. The null record stands for no shader.
    Graphics::FlushBatch();
    if (Shader_Pending()) Shader_SetPending(nullptr);
    if (Shader_Changed()) Shader_Commit();
}

void F_ShaderCurrent(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue*) {
    // Answers from the pending record, so a script sees the shader it set last. ShaderSet_Direct
    // takes the same -1 to mean none, so a saved answer can be handed back to shader_set.
    const ShaderRecord* r = Shader_Pending();
    result = r ? static_cast<double>(r->index) : -1.0;
}

const ShaderRecord* RecordArg(RValue* args) {
    // Shared by the built-ins that name a shader in argument 0, so they report a bad index with
    // the same message.
    const int32_t index = Arg_GetInt32(args, 0);
    if (index < 0 || index >= Shader_Count()) Runtime_ReportError("Illegal shader handle");
    return Shader_Get(index);
}

void F_ShaderGetUniform(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue* args) {
    // Stored before the lookup so that -1 stands if RecordArg or the string conversion stops the
    // call part way.
    result = -1.0;
    const ShaderRecord* r = RecordArg(args);
    result = static_cast<double>(Shader_GetUniform(r, Arg_GetString(args, 1)));
}

void F_ShaderGetSamplerIndex(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue* args) {
    result = -1.0;
    const ShaderRecord* r = RecordArg(args);
    result = static_cast<double>(Shader_GetSamplerIndex(r, Arg_GetString(args, 1)));
}

// shader_set_uniform_i / _f: the handle and one to four values (more are ignored).
void SetUniformValues(int argc, RValue* args, bool asInt) {
    // Both callers in the table are listed with a count of -1, which leaves the number of
    // arguments open, so the handle's presence is checked here before args[0] is read.
    if (argc < 1) Runtime_ReportError("Illegal argument count");
    PrepareWrite();
    const int32_t handle = Arg_GetInt32(args, 0);
    // argc counts the handle too: argc 4 gives three values, argc 8 gives seven cut down to four,
    // and argc 1 gives none. The cut also keeps the loop inside the values array.
    const int32_t count = argc - 1 > 4 ? 4 : argc - 1;
    // Doubles serve both forms, so one loop does the reading and asInt picks the setter
    // afterwards. Places that were not given stay 0.
    double values[4] = {};
    for (int32_t i = 0; i < count; ++i) values[i] = Arg_GetReal(args, i + 1);
    if (asInt)
        Shader_SetUniformI(handle, count, values);
    else
        Shader_SetUniformF(handle, count, values);
}

void F_ShaderSetUniformI(RValue&, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    SetUniformValues(argc, args, true);
}
void F_ShaderSetUniformF(RValue&, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    SetUniformValues(argc, args, false);
}

RefDynamicArrayOfRValue* ArrayArg(RValue* args) {
    // The kind is tested before arr, which is meaningful only for an array. Callers run this ahead
    // of PrepareWrite, so a wrong type is reported before the batch is flushed.
    if (args[1].Kind() != KIND_ARRAY || !args[1].arr) Runtime_ReportError("Illegal argument type");
    return args[1].arr;
}

void F_ShaderSetUniformIArray(RValue&, VXObjectBase*, VXObjectBase*, int, RValue* args) {
    RefDynamicArrayOfRValue* a = ArrayArg(args);
    PrepareWrite();
    const int32_t n = a->Length();
    // Stops an empty array before At(0) is asked for an element that does not exist.
    if (n <= 0) Runtime_ReportError("Illegal array count");
    std::vector<int32_t> values(static_cast<size_t>(n));
    // At(0) gives the start of the elements and Arg_GetInt32 indexes from there, so each element
    // is converted just as an ordinary argument would be.
    for (int32_t i = 0; i < n; ++i) values[static_cast<size_t>(i)] = Arg_GetInt32(a->At(0), i);
    Shader_SetUniformIArray(Arg_GetInt32(args, 0), n, values.data());
}

void F_ShaderSetUniformFArray(RValue&, VXObjectBase*, VXObjectBase*, int, RValue* args) {
    RefDynamicArrayOfRValue* a = ArrayArg(args);
    PrepareWrite();
    const int32_t n = a->Length();
    if (n <= 0) Runtime_ReportError("Illegal array count");
    std::vector<float> values(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) values[static_cast<size_t>(i)] = Arg_GetFloat(a->At(0), i);
    Shader_SetUniformFArray(Arg_GetInt32(args, 0), n, values.data());
}

void F_ShaderSetUniformFBuffer(RValue&, VXObjectBase*, VXObjectBase*, int, RValue* args) {
    const int32_t index = Arg_GetInt32(args, 1);
    IBuffer* buffer = Buffer_GetReported(index);
    const int32_t offset = Arg_GetInt32(args, 2);
    // The offset counts bytes, whereas count below is a number of 4-byte floats.
    if (offset < 0) Runtime_ReportError("Illegal Buffer Offset %d", offset);
    const int32_t count = Arg_GetInt32(args, 3);
    // Worked out in 64 bits because 4 * count no longer fits an int32 from 536870912 on. Offset 8
    // with count 4 needs 8 + 16 = 24 bytes, so a buffer of 24 passes and one of 23 is reported.
    if (count <= 0 || static_cast<int64_t>(offset) + 4 * static_cast<int64_t>(count) > buffer->m_size || !buffer->m_pData)
        Runtime_ReportError("Illegal Buffer Count %d. Trying to read outside of the buffer.", count);
    PrepareWrite();
    std::vector<float> values(static_cast<size_t>(count));
    // Copied instead of read in place: the byte offset need not be a multiple of 4, and reading
    // floats through a misaligned pointer is undefined.
    std::memcpy(values.data(), buffer->m_pData + offset, values.size() * 4u);
    Shader_SetUniformFArray(Arg_GetInt32(args, 0), count, values.data());
}

void F_ShaderSetUniformMatrix(RValue&, VXObjectBase*, VXObjectBase*, int, RValue* args) {
    PrepareWrite();
    float m[16];
    // The script passes only the handle; the value is the world matrix at the moment of the call,
    // so a later change of that matrix needs another call.
    Graphics::GetMatrix(MATRIX_WORLD, m);
    Shader_SetUniformMatrix(Arg_GetInt32(args, 0), 1, m);
}

void F_ShaderSetUniformMatrixArray(RValue&, VXObjectBase*, VXObjectBase*, int, RValue* args) {
    RefDynamicArrayOfRValue* a = ArrayArg(args);
    PrepareWrite();
    // Whole matrices only: 35 elements make 2 matrices, so 32 are read and the last 3 ignored.
    // Fewer than 16 elements make 0 and are reported.
    const int32_t matrices = a->Length() / 16;
    if (matrices < 1) Runtime_ReportError("Illegal array count");
    std::vector<float> values(static_cast<size_t>(matrices) * 16u);
    for (int32_t i = 0; i < matrices * 16; ++i) values[static_cast<size_t>(i)] = Arg_GetFloat(a->At(0), i);
    Shader_SetUniformMatrix(Arg_GetInt32(args, 0), matrices, values.data());
}

void F_ShaderIsCompiled(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue* args) {
    result = 0.0;
    const ShaderRecord* r = RecordArg(args);
    result = r && !r->hasError ? 1.0 : 0.0;
}

void F_ShadersAreSupported(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue*) {
    result = 1.0;
}

void F_TextureSetStage(RValue&, VXObjectBase*, VXObjectBase*, int, RValue* args) {
    const int32_t stage = Arg_GetInt32(args, 0);
    // Queued drawing was built for the texture bound until now, so it goes out before the binding
    // changes.
    Graphics::FlushBatch();
    int32_t page = -1;
    switch (TextureArg_Resolve(Arg_GetPtrOrNumber(args, 1), &page)) {
        case TextureArg::Page: {
            const TexturePage* p = GR_Texture_Get(page);
            // A page number with no record behind it clears the stage, just as TextureArg::None
            // does.
            Graphics::SetTexture(stage, p ? p->texture : nullptr);
            break;
        }
        case TextureArg::None: Graphics::SetTexture(stage, nullptr); break;
        case TextureArg::Unresolved: break;  // the stage keeps what it had
    }
}

void TexelSize(RValue& result, RValue* args, bool width) {
    // 1 stays the answer when no page is found, so a script that divides by the size does not meet
    // a zero from a failed lookup.
    result = 1.0;
    int32_t page = -1;
    if (TextureArg_Resolve(Arg_GetPtrOrNumber(args, 0), &page) != TextureArg::Page) return;
    const TexturePage* p = GR_Texture_Lookup(page);
    if (p) result = static_cast<double>(width ? p->inverseTextureWidth : p->inverseTextureHeight);
}

void F_TextureGetTexelWidth(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue* args) {
    TexelSize(result, args, true);
}
void F_TextureGetTexelHeight(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue* args) {
    TexelSize(result, args, false);
}

// A count of -1 marks the two forms that take a varying number of values and check argc
// themselves.
const BuiltinDef kShaderBuiltins[] = {
    {"shader_set", F_ShaderSet, 1},
    {"shader_get_name", F_ShaderGetName, 1},
    {"shader_reset", F_ShaderReset, 1},
    {"shader_current", F_ShaderCurrent, 0},
    {"shader_get_uniform", F_ShaderGetUniform, 2},
    {"shader_get_sampler_index", F_ShaderGetSamplerIndex, 2},
    {"shader_set_uniform_i", F_ShaderSetUniformI, -1},
    {"shader_set_uniform_i_array", F_ShaderSetUniformIArray, 2},
    {"shader_set_uniform_f", F_ShaderSetUniformF, -1},
    {"shader_set_uniform_f_array", F_ShaderSetUniformFArray, 2},
    {"shader_set_uniform_f_buffer", F_ShaderSetUniformFBuffer, 4},
    {"shader_set_uniform_matrix", F_ShaderSetUniformMatrix, 1},
    {"shader_set_uniform_matrix_array", F_ShaderSetUniformMatrixArray, 2},
    {"shader_is_compiled", F_ShaderIsCompiled, 1},
    {"shaders_are_supported", F_ShadersAreSupported, 0},
    {"texture_set_stage", F_TextureSetStage, 2},
    {"texture_get_texel_width", F_TextureGetTexelWidth, 1},
    {"texture_get_texel_height", F_TextureGetTexelHeight, 1},
};

}  // namespace

void ShaderSet_Direct(int32_t index) {
    // r stays null for -1, which clears the pending shader without going through the range check.
    ShaderRecord* r = nullptr;
    if (index != -1) {
        r = Shader_Get(index);
        if (index < 0 || index >= Shader_Count()) Runtime_ReportError("Illegal shader handle");
    }
    Shader_SetPending(r);
    if (Shader_Changed()) Shader_Commit();
}

void ShaderSetUniformF_Direct(int32_t count, RValue* values) {
    // count includes the handle: values[0] is the handle and the numbers follow, so setting two
    // floats takes a count of 3.
    SetUniformValues(count, values, false);
}

void Shader_Register() {
    Function_AddGroup(kShaderBuiltins, static_cast<int32_t>(std::size(kShaderBuiltins)));
}
