// Game shaders: the shader table read from the game data, each entry built into an OpenGL
// program from its GLSL texts (the first vertex/fragment pair that compiles and links), with a
// CPU copy of every uniform that the uniform setters write and that goes up before each draw,
// input layouts per vertex format, and the pending / applied shader that scripts and the
// renderer's passes switch with Shader_SetPending and Shader_Commit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// ---- Reflection containers (one per stage, carried beside the texts) ----

struct ShaderContainer {
    uint32_t word = 0;
    struct ConstantBuffer {
        std::string name;
        int32_t slot = 0;
        int32_t size = 0;
    };
    struct Variable {
        std::string name;
        int32_t buffer = 0, offset = 0, size = 0, type = 0, columns = 0, rows = 0, elements = 0;
    };
    struct Sampler {
        std::string name;
        int32_t slot = 0;
    };
    struct Input {
        std::string semantic;
        int32_t index = 0;
    };
    std::vector<ConstantBuffer> buffers;
    std::vector<Variable> variables;
    std::vector<Sampler> samplers;
    std::vector<Input> inputs;
    std::vector<uint8_t> bytecode;
};

// Parses a container of `size` bytes; false (out untouched) when a table, name or the bytecode
// lies outside it or a non-empty table has no offset.
bool ShaderContainer_Parse(const uint8_t* data, size_t size, ShaderContainer* out);
// Semantic code of a name (1 POSITION .. 12 FOG, matched without regard to case); other names 4.
int32_t Shader_SemanticCode(const char* name);

// ---- Records ----

constexpr int32_t SHADER_STANDARD_UNIFORMS = 6;
enum ShaderStandardUniform : int32_t {
    SU_MATRICES, SU_LIGHTS_DIRECTION, SU_LIGHTS_POSRANGE, SU_LIGHTS_COLOUR, SU_AMBIENT_COLOUR, SU_LIGHTING_ENABLED,
};

struct ShaderRecord {
    int32_t index = -1;
    int32_t type = 0;
    const char* texts[6] = {};  // vertex/fragment pairs, into the game data
    const uint8_t* vertexBlob = nullptr;
    const uint8_t* pixelBlob = nullptr;
    uint32_t vertexBlobSize = 0, pixelBlobSize = 0;  // bytes up to the end of the file
    const uint8_t* blobs[4] = {};
    uint32_t blobSizes[4] = {};
    const uint8_t* blobsV2[2] = {};
    const char* name = "";
    std::string error;  // empty when built
    bool hasError = false;
    uint8_t errorStage = 0;
    std::vector<const char*> attributes;
    int32_t deviceId = -1;
    int32_t baseTextureSlot = -1;
    int32_t uniforms[SHADER_STANDARD_UNIFORMS] = {-1, -1, -1, -1, -1, -1};
    // Uniform values kept across a device loss, by name, until the program is made again.
    std::vector<std::pair<std::string, std::vector<uint8_t>>> keptUniforms;
};

class GameDataView;
struct GameDataChunk;
// Reads the "SHDR" chunk (offsets count from the file's start) and builds every entry. False,
// with the failure recorded on the view, when an entry, blob or name lies outside the file.
bool Shader_LoadChunk(GameDataView& file, const GameDataChunk& chunk);
void Shader_FreeAll();
int32_t Shader_Count();
ShaderRecord* Shader_Get(int32_t index);
bool Shader_Exists(int32_t index);
const char* Shader_GetName(int32_t index);
int32_t Shader_FindByName(const char* name);
// Builds the device programs of every entry that has none (after a device appears).
void Shader_BuildAll();

// ---- Selection ----

void Shader_SetPending(ShaderRecord* record);
void Shader_Commit();
ShaderRecord* Shader_Pending();
ShaderRecord* Shader_Applied();
bool Shader_Changed();
bool Shader_UserShaderApplied();
// The sampler stage each batch's texture goes to: the applied shader's base-texture slot, else 0.
int32_t Shader_BaseTextureSlot();
void ShaderSet_Direct(int32_t index);
// values[0] is the handle, then one to four values; count counts them all.
void ShaderSetUniformF_Direct(int32_t count, struct RValue* values);

// ---- Uniforms of the applied shader ----

int32_t Shader_GetUniform(const ShaderRecord* record, const char* name);
int32_t Shader_GetSamplerIndex(const ShaderRecord* record, const char* name);
bool Shader_SetUniformI(int32_t handle, int32_t count, const double values[4]);
bool Shader_SetUniformF(int32_t handle, int32_t count, const double values[4]);
bool Shader_SetUniformFArray(int32_t handle, int32_t count, const float* values);
bool Shader_SetUniformIArray(int32_t handle, int32_t count, const int32_t* values);
bool Shader_SetUniformMatrix(int32_t handle, int32_t count, const float* values);
// The CPU copy of a uniform of the applied shader (tests and debugging); null for a bad handle.
const uint8_t* Shader_UniformData(int32_t handle, size_t* bytes);
void Shader_RaiseError(const ShaderRecord* record);
// Writes the five current matrices into the applied shader's zn_Matrices (after a change).
void Shader_UploadMatrices();
// Elements of the input layout the applied shader uses for a format: -1 when it has none (yet).
int32_t Shader_InputLayoutElements(uint32_t format);

// ---- Drawing (the batcher) ----

// Whether the applied shader has a device program (its draws go through Shader_Draw).
bool Shader_AppliedHasProgram();
// Draws with the applied shader; false when it has no program.
bool Shader_Draw(uint32_t format, uint32_t buffer, int32_t byteOffset, int32_t topology, int32_t count);
void ShaderM_ReleaseAll();

// shader_* and texture_set_stage / texel queries in the order the runner registers them.
void Shader_Register();
