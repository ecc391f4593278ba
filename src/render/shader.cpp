/*
 * Loads shader records from the game data, builds a device program for each, and runs draws
 * through the selected one. Shader_LoadChunk fills the record table and then builds; a record's
 * deviceId is its index into the list of platform programs. Selecting a shader only marks it as
 * pending, and Shader_Commit makes it the applied one and fills its standard uniforms. The uniform
 * setters write to a CPU copy held by the applied shader's program, and Shader_Draw sends the
 * changed variables to the device just before drawing. ShaderM_ReleaseAll drops the programs but
 * keeps those copies by name, so Shader_BuildAll can bring them back.
 */
#include "render/shader.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "gamedata/gamedata_view.h"
#include "platform/gl/gpu_device.h"
#include "render/batcher.h"
#include "render/graphics.h"
#include "render/lights.h"
#include "render/matrix.h"
#include "render/vertex_format.h"
#include "runtime/console.h"
#include "runtime/error.h"
#include "runtime/services.h"
#include "runtime/text.h"

namespace {

// ---- Containers ----

uint32_t Read32(const uint8_t* p) {
    // Assembled byte by byte as little-endian, so p needs no alignment and the host's byte order
    // does not matter.
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

// A container's bytes with every read checked against its size.
struct Blob {
    const uint8_t* data;
    size_t size;
    // Once a check fails this stays false, so a caller can read a whole row and test it once
    // afterwards.
    bool ok = true;
    uint32_t U32(uint64_t at) {
        // The offset is 64-bit, so at + 4 cannot wrap round for offsets built from 32-bit fields.
        if (at + 4 > size) return ok = false, 0u;
        return Read32(data + at);
    }
    // A table of count entries of `bytes` each at offset: false when it does not fit.
    bool Table(uint32_t count, uint32_t offset, uint32_t bytes) {
        // An empty table fits whatever its offset says; a table with entries may not sit at offset
        // 0.
        if (count == 0) return true;
        // The product is taken in 64 bits, so a huge count cannot wrap into a small size. In a
        // blob of 100 bytes, two 20-byte entries at 60 end at 100 and fit, while three end at 120
        // and fail.
        if (offset == 0 || static_cast<uint64_t>(offset) + static_cast<uint64_t>(count) * bytes > size)
            return ok = false;
        return true;
    }
    std::string Name(uint32_t at) {
        // Offset 0 means no name and is not an error, unlike an offset past the end or a name
        // without a terminating zero inside the blob.
        if (at == 0) return {};
        if (at >= size) return ok = false, std::string();
        const void* end = std::memchr(data + at, 0, size - at);
        if (!end) return ok = false, std::string();
        return std::string(reinterpret_cast<const char*>(data + at), static_cast<const uint8_t*>(end) - (data + at));
    }
};

// The position in this list is the semantic code used by SemanticOf and by the layout tables in
// BuildLayout.
const char* const kSemanticNames[] = {"INVALID",     "POSITION", "COLOR",     "NORMAL",   "TEXCOORD",
                                      "BLENDWEIGHT", "BLENDINDICES", "PSIZE", "TANGENT",  "BINORMAL",
                                      "TESSFACTOR",  "POSITIONT", "FOG",      "DEPTH"};

}  // namespace

int32_t Shader_SemanticCode(const char* name) {
    // Codes 1 to 12 are compared without regard to case. A null or unmatched name ends up as 4, a
    // texture coordinate.
    for (int32_t code = 1; code <= 12; ++code)
        if (name && Text_EqualsNoCase(name, kSemanticNames[code])) return code;
    return 4;
}

bool ShaderContainer_Parse(const uint8_t* data, size_t size, ShaderContainer* out) {
    // The header is 13 words of 4 bytes, the last of them at offset 48.
    if (!data || size < 52) return false;
    Blob b{data, size};
    ShaderContainer c;
    c.word = b.U32(0);
    const uint32_t nBuffers = b.U32(4), nVariables = b.U32(8), nSamplers = b.U32(12), nInputs = b.U32(20);
    const uint32_t codeSize = b.U32(24);
    const uint32_t oBuffers = b.U32(28), oVariables = b.U32(32), oSamplers = b.U32(36), oInputs = b.U32(44);
    const uint32_t oCode = b.U32(48);
    // All tables are checked before a row is read, which also bounds the counts, and with them the
    // loops below, by the blob's size. The bytecode counts as one entry of codeSize bytes, so a
    // size of 0 passes with any offset.
    if (!b.Table(nBuffers, oBuffers, 20) || !b.Table(nVariables, oVariables, 32) || !b.Table(nSamplers, oSamplers, 12) ||
        !b.Table(nInputs, oInputs, 20) || !b.Table(codeSize > 0 ? 1 : 0, oCode, codeSize))
        return false;
    for (uint32_t i = 0; i < nBuffers && b.ok; ++i) {
        // The 64-bit factor keeps the row address from wrapping.
        const uint64_t at = oBuffers + 20ull * i;
        c.buffers.push_back({b.Name(b.U32(at)), static_cast<int32_t>(b.U32(at + 4)), static_cast<int32_t>(b.U32(at + 16))});
    }
    for (uint32_t i = 0; i < nVariables && b.ok; ++i) {
        const uint64_t at = oVariables + 32ull * i;
        ShaderContainer::Variable v;
        v.name = b.Name(b.U32(at));
        v.buffer = static_cast<int32_t>(b.U32(at + 4));
        v.offset = static_cast<int32_t>(b.U32(at + 8));
        v.size = static_cast<int32_t>(b.U32(at + 12));
        v.type = static_cast<int32_t>(b.U32(at + 16));
        v.columns = static_cast<int32_t>(b.U32(at + 20));
        v.rows = static_cast<int32_t>(b.U32(at + 24));
        v.elements = static_cast<int32_t>(b.U32(at + 28));
        c.variables.push_back(std::move(v));
    }
    for (uint32_t i = 0; i < nSamplers && b.ok; ++i) {
        const uint64_t at = oSamplers + 12ull * i;
        c.samplers.push_back({b.Name(b.U32(at)), static_cast<int32_t>(b.U32(at + 4))});
    }
    for (uint32_t i = 0; i < nInputs && b.ok; ++i) {
        const uint64_t at = oInputs + 20ull * i;
        c.inputs.push_back({b.Name(b.U32(at)), static_cast<int32_t>(b.U32(at + 4))});
    }
    // The rows may have failed on a name even though their tables fit. The output is assigned only
    // after this test, so a failed parse leaves it untouched.
    if (!b.ok) return false;
    if (codeSize > 0) c.bytecode.assign(data + oCode, data + oCode + codeSize);
    *out = std::move(c);
    return true;
}

namespace {

// ---- Platform shader objects ----

struct Variable {
    // One non-sampler uniform. Its value lives in PlatformShader::data, and a uniform handle is
    // the index of this entry in the variables list.
    std::string name;
    int32_t location = -1;
    uint32_t glType = 0;
    int32_t kind = 0;  // 0 float, 1 int
    int32_t columns = 0, rows = 0, elements = 1;
    // Variables are packed one after another with no padding, so this is the sum of the sizes
    // before it.
    size_t offset = 0;  // into the CPU copy
    size_t size = 0;
    bool array = false;
    // Starts true so that the first draw sends every variable, including zeros and values carried
    // over from an earlier program.
    bool dirty = true;
};

struct Sampler {
    std::string name;
    int32_t location = -1;
    // The texture unit the sampler reads from; a negative value while CreatePlatform runs means
    // not yet assigned.
    int32_t unit = 0;
};

// What a vertex attribute carries: a code from kSemanticNames, and an index that tells apart
// several attributes of the same code.
struct Semantic {
    int32_t code = 0;
    int32_t index = 0;
};

// The result of matching one vertex format to one program, cached so that it is worked out once
// per pair.
struct Layout {
    uint32_t format;
    bool valid;  // false: no element of the format feeds the program, or GL refused it
    GpuVertexLayout layout;
};

struct PlatformShader {
    uint32_t program = 0;
    std::vector<Variable> variables;
    std::vector<uint8_t> data;
    std::vector<Sampler> samplers;
    // One entry per attribute name of the record, in the same order. BuildLayout uses the position
    // as the attribute's input number.
    std::vector<Semantic> semantics;
    std::vector<Layout> layouts;
    // Index of the layout used by the latest draw, or -1. Layouts are only appended, so it stays
    // valid as long as the program does.
    int32_t lastLayout = -1;
};

// Indexed by deviceId. Entries are not removed one at a time, because that would shift the ids
// held by other records.
std::vector<std::unique_ptr<PlatformShader>> s_platform;
// Owns the records. Each is allocated on its own, so the raw pointers handed out survive growth of
// the vector, but not Shader_FreeAll.
std::vector<std::unique_ptr<ShaderRecord>> s_table;
// The pending record is the one last selected; the applied one is what uniform writes and draws
// use. They differ between Shader_SetPending and Shader_Commit.
ShaderRecord* s_pending = nullptr;
ShaderRecord* s_applied = nullptr;
bool s_changed = false;
int32_t s_baseSlot = 0;

// Null for a null record and for one that has no program, which is the normal state when headless,
// after a failed build or after a release.
PlatformShader* PlatformOf(const ShaderRecord* r) {
    if (!r || r->deviceId < 0 || static_cast<size_t>(r->deviceId) >= s_platform.size()) return nullptr;
    return s_platform[static_cast<size_t>(r->deviceId)].get();
}

// The semantic of attribute i: the vertex container's input element i, else read from its name.
Semantic SemanticOf(const ShaderContainer* vertex, size_t i, const char* name, const std::vector<Semantic>& before) {
    Semantic s;
    // The container lists inputs by position, so its entry i is taken to describe attribute i
    // whatever the attribute's name is.
    if (vertex && i < vertex->inputs.size()) {
        s.code = Shader_SemanticCode(vertex->inputs[i].semantic.c_str());
        s.index = vertex->inputs[i].index;
        return s;
    }
    std::string lower = name ? name : "";
    for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    // The first match wins, in this order, and "colo" catches both spellings of colour. Without a
    // container, in_Position, in_Colour, in_TextureCoord and in_TextureCoord1 become (1,0), (2,0),
    // (4,0) and (4,1).
    if (lower.find("position") != std::string::npos) s.code = 1;
    else if (lower.find("colo") != std::string::npos) s.code = 2;
    else if (lower.find("normal") != std::string::npos) s.code = 3;
    else s.code = 4;
    // The index is the number of earlier attributes with the same code, so the caller must add
    // attributes in order.
    for (const Semantic& b : before)
        if (b.code == s.code) ++s.index;
    return s;
}

// Makes the program of one vertex/fragment pair; -1 on failure with the log and stage.
int32_t CreatePlatform(ShaderRecord* r, const char* vs, const char* fs, const ShaderContainer* vertex,
                       const ShaderContainer* pixel, std::string* log, int32_t* stage) {
    GpuDevice* device = Graphics_Device();
    std::vector<std::string> attributes;
    // A missing name becomes an empty string and is not dropped, since dropping it would shift the
    // number of every attribute after it.
    for (const char* a : r->attributes) attributes.emplace_back(a ? a : "");
    const uint32_t program = device->CreateUserProgram(vs, fs, attributes, log, stage);
    // Program 0 means failure. Returning here leaves keptUniforms alone, so the next pair of texts
    // can still restore them.
    if (!program) return -1;
    auto p = std::make_unique<PlatformShader>();
    p->program = program;
    for (size_t i = 0; i < attributes.size(); ++i)
        p->semantics.push_back(SemanticOf(vertex, i, attributes[i].c_str(), p->semantics));
    // Samplers take the containers' register slots as units; others the next free units.
    std::vector<int32_t> taken;
    // Looks up a uniform's register slot, accepting the "sampler__" prefix on either side. The
    // pixel container is asked first, so its slot wins when both list the name.
    auto slotOf = [&](const std::string& name) {
        for (const ShaderContainer* c : {pixel, vertex})
            if (c)
                for (const ShaderContainer::Sampler& s : c->samplers)
                    if (s.name == name || s.name == "sampler__" + name || "sampler__" + s.name == name) return s.slot;
        return -1;
    };
    size_t bytes = 0;
    std::vector<GpuDevice::UniformInfo> uniforms = device->ProgramUniforms(program);
    for (const GpuDevice::UniformInfo& u : uniforms) {
        int32_t columns = 0, rows = 0;
        const int32_t kind = GpuDevice::UniformTypeShape(u.glType, &columns, &rows);
        if (kind == 2) {
            Sampler s{u.name, u.location, slotOf(u.name)};
            // The base texture goes to unit 0 when no container names it, which is also the slot
            // Shader_Commit falls back to.
            if (s.unit < 0 && (u.name == "zn_BaseTexture" || u.name == "sampler__zn_BaseTexture")) s.unit = 0;
            if (s.unit >= 0) taken.push_back(s.unit);
            p->samplers.push_back(s);
            continue;
        }
        // A negative kind is a type with no CPU copy here, so the uniform gets no handle and
        // cannot be set by name.
        if (kind < 0) continue;
        Variable v;
        v.name = u.name;
        v.location = u.location;
        v.glType = u.glType;
        v.kind = kind;
        v.columns = columns;
        v.rows = rows;
        v.elements = u.elements;
        v.array = u.elements > 1;
        v.offset = bytes;
        // Every component takes 4 bytes: a 4x4 matrix array of 5 needs 4 * 4 * 4 * 5 = 320 bytes.
        v.size = static_cast<size_t>(columns) * static_cast<size_t>(rows) * 4u * static_cast<size_t>(u.elements);
        bytes += v.size;
        p->variables.push_back(std::move(v));
    }
    // Needs a second pass, because all fixed units must be known before free ones are given out.
    // With 0 and 2 taken, the next two samplers get 1 and 3.
    for (Sampler& s : p->samplers) {
        if (s.unit >= 0) continue;
        int32_t unit = 0;
        while (std::find(taken.begin(), taken.end(), unit) != taken.end()) ++unit;
        s.unit = unit;
        taken.push_back(unit);
    }
    for (const Sampler& s : p->samplers) device->SetUserSampler(program, s.location, s.unit);
    p->data.assign(bytes, 0);
    // Values saved from an earlier program are matched by name, as offsets may differ. The shorter
    // size is copied, so a variable that changed size cannot overrun.
    for (const auto& [name, value] : r->keptUniforms)
        for (const Variable& v : p->variables)
            if (v.name == name) std::memcpy(p->data.data() + v.offset, value.data(), std::min(v.size, value.size()));
    r->keptUniforms.clear();
    s_platform.push_back(std::move(p));
    return static_cast<int32_t>(s_platform.size() - 1);
}

// The record's blob as C text (an error message): bounded by what lies in the file.
std::string BlobText(const uint8_t* blob, size_t size) {
    if (!blob) return {};
    // A blob without a terminating zero is taken whole.
    const void* end = std::memchr(blob, 0, size);
    return std::string(reinterpret_cast<const char*>(blob),
                       end ? static_cast<size_t>(static_cast<const uint8_t*>(end) - blob) : size);
}

// Builds the record's device program; false (error text set where there is one) when it cannot.
bool Prepare(ShaderRecord* r) {
    // Handles belong to one program, so they are cleared before anything can fail or return early.
    r->deviceId = -1;
    r->baseTextureSlot = -1;
    for (int32_t& h : r->uniforms) h = -1;
    // Counts as success without a program, so no error is set. The handles stay at -1 and setters
    // given them do nothing.
    if (!Graphics_Device()) return true;  // headless: read, never built
    const bool hasV = r->vertexBlob != nullptr, hasP = r->pixelBlob != nullptr;
    // A record with just one of the two blobs carries an error message in it instead of a shader;
    // which blob it is gives the stage.
    if (hasV != hasP) {
        r->error = hasV ? BlobText(r->vertexBlob, r->vertexBlobSize) : BlobText(r->pixelBlob, r->pixelBlobSize);
        r->hasError = true;
        r->errorStage = hasV ? 0 : 1;
        return false;
    }
    ShaderContainer vertex, pixel;
    if (hasV && !ShaderContainer_Parse(r->vertexBlob, r->vertexBlobSize, &vertex)) {
        r->error = "Vertex shader not compatible with this device", r->hasError = true, r->errorStage = 0;
        return false;
    }
    if (hasP && !ShaderContainer_Parse(r->pixelBlob, r->pixelBlobSize, &pixel)) {
        r->error = "Pixel shader not compatible with this device", r->hasError = true, r->errorStage = 1;
        return false;
    }
    int32_t firstStage = -1;
    // The texts are up to three vertex/fragment pairs at 0 and 1, 2 and 3, 4 and 5. They are tried
    // in order and the first that builds is used; a pair lacking either half is skipped.
    for (int32_t pair = 0; pair < 3; ++pair) {
        const char* vs = r->texts[2 * pair];
        const char* fs = r->texts[2 * pair + 1];
        if (!vs || !fs) continue;
        std::string log;
        int32_t stage = 0;
        const int32_t id = CreatePlatform(r, vs, fs, hasV ? &vertex : nullptr, hasP ? &pixel : nullptr, &log, &stage);
        if (id >= 0) {
            r->deviceId = id;
            break;
        }
        g_DebugConsole->Output("Shader \"%s\" (%s text %d): %s\n", r->name, stage == 0 ? "vertex" : "fragment", pair,
                               log.c_str());
        // The stage reported to the game is that of the first pair that failed; the log above
        // covers each failure.
        if (firstStage < 0) firstStage = stage;
    }
    if (r->deviceId < 0) {
        // Returns without an error text, which Build takes as the sign to set its general message.
        if (firstStage < 0) return false;  // no texts to build from
        r->error = firstStage == 0 ? "Vertex shader not compatible with this device"
                                   : "Pixel shader not compatible with this device";
        r->hasError = true;
        r->errorStage = static_cast<uint8_t>(firstStage);
        return false;
    }
    // These lookups go through deviceId, so they must come after it is set.
    r->baseTextureSlot = Shader_GetSamplerIndex(r, "zn_BaseTexture");
    // The order must match the SU_ constants with which Shader_Commit indexes uniforms. A name the
    // program lacks gives -1, and writes to that handle are ignored.
    static const char* const kStandard[SHADER_STANDARD_UNIFORMS] = {
        "zn_Matrices", "zn_Lights_Direction", "zn_Lights_PosRange", "zn_Lights_Colour", "zn_AmbientColour",
        "zn_LightingEnabled"};
    for (int32_t i = 0; i < SHADER_STANDARD_UNIFORMS; ++i) r->uniforms[i] = Shader_GetUniform(r, kStandard[i]);
    return true;
}

void Build(ShaderRecord* r) {
    // A failure that Prepare has already explained keeps its own text. Either way hasError ends up
    // true, which stops Shader_BuildAll from trying again.
    if (!Prepare(r) && !r->hasError) {
        g_DebugConsole->Output("Invalid shader (is it marked as incompatible type for this target?) \"%s\":\n", r->name);
        r->error = "Invalid shader";
        r->hasError = true;
    }
}

}  // namespace

// ---- Chunk ----

bool Shader_LoadChunk(GameDataView& file, const GameDataChunk& chunk) {
    // The old table goes first, so a failed load leaves no shaders at all instead of the previous
    // ones.
    Shader_FreeAll();
    const char* saved = file.Context();
    file.SetContext("SHDR");
    const uint32_t base = chunk.payloadOffset;
    uint32_t count = 0;
    // The reads are chained through ok, so the first failure stops the rest and no later field is
    // read from a bad offset.
    bool ok = file.U32At(base, &count) && file.CheckCount(base + 4, count, 4);
    const uint8_t* data = file.Data();
    const size_t size = file.Size();
    // A blob reference: its bytes run to the end of the file at most.
    auto blob = [&](uint32_t offset, const uint8_t** out, uint32_t* bytes) {
        *out = nullptr;
        if (bytes) *bytes = 0;
        if (offset == 0) return true;
        // Records keep pointers into the file's own bytes, so those bytes must stay in place for
        // as long as the table does.
        if (offset >= size) return file.Fail("shader blob offset %u past the end of the game data", offset);
        *out = data + offset;
        // The real length is not stored for these blobs; everything up to the end of the file is
        // the upper bound, which ShaderContainer_Parse and BlobText then check against.
        if (bytes) *bytes = static_cast<uint32_t>(std::min<size_t>(size - offset, 0xFFFFFFFFu));
        return true;
    };
    for (uint32_t i = 0; ok && i < count; ++i) {
        uint32_t at = 0;
        if (!file.U32At(base + 4 + 4 * i, &at)) ok = false;
        // An entry with offset 0 is skipped and takes no place in the table.
        if (!ok || at == 0) continue;
        auto r = std::make_unique<ShaderRecord>();
        uint32_t word = 0, type = 0, n = 0;
        ok = file.U32At(at, &word) && file.StringAt(word, &r->name) && file.U32At(at + 4, &type);
        // The top bit is not part of the type; it says that an extension block follows the
        // attribute names.
        r->type = static_cast<int32_t>(type & 0x7FFFFFFFu);
        for (int32_t t = 0; ok && t < 6; ++t) ok = file.U32At(at + 8 + 4 * t, &word) && file.StringAt(word, &r->texts[t]);
        ok = ok && file.U32At(at + 32, &word) && blob(word, &r->vertexBlob, &r->vertexBlobSize);
        ok = ok && file.U32At(at + 36, &word) && blob(word, &r->pixelBlob, &r->pixelBlobSize);
        ok = ok && file.U32At(at + 40, &n) && file.CheckCount(at + 44, n, 4);
        for (uint32_t k = 0; ok && k < n; ++k) {
            const char* name = nullptr;
            ok = file.U32At(at + 44 + 4 * k, &word) && file.StringAt(word, &name);
            r->attributes.push_back(name);
        }
        if (ok && (type & 0x80000000u)) {
            // The block starts right after the names: with 3 attributes that is at + 44 + 12 = at
            // + 56.
            const uint32_t ext = at + 44 + 4 * n;
            uint32_t version = 0;
            ok = file.U32At(ext, &version);
            // Version 1 holds four pairs of offset and size from ext + 4 up to ext + 36. Version 2
            // adds two more blobs from there, also 8 bytes apart, of which only the offsets are
            // read.
            if (ok && version >= 1)
                for (int32_t k = 0; ok && k < 4; ++k)
                    ok = file.U32At(ext + 4 + 8 * k, &word) && blob(word, &r->blobs[k], nullptr) &&
                         file.U32At(ext + 8 + 8 * k, &r->blobSizes[k]);
            if (ok && version >= 2)
                for (int32_t k = 0; ok && k < 2; ++k)
                    ok = file.U32At(ext + 36 + 8 * k, &word) && blob(word, &r->blobsV2[k], nullptr);
        }
        // Name lookups pass this straight to strcmp, so it must not be null.
        if (!r->name) r->name = "";
        // The index is the record's position in s_table, which is what Shader_Get expects.
        r->index = static_cast<int32_t>(s_table.size());
        if (ok) s_table.push_back(std::move(r));
    }
    file.SetContext(saved);
    if (!ok) {
        Shader_FreeAll();
        return false;
    }
    // Building waits until the whole chunk has been read. A shader that fails to build does not
    // fail the load; its error is raised when Shader_Commit selects it.
    for (auto& r : s_table) Build(r.get());
    return true;
}

void Shader_FreeAll() {
    // Must run before the table is cleared, since it walks the records to find their programs.
    ShaderM_ReleaseAll();
    s_table.clear();
    // Both point into the table just cleared.
    s_pending = s_applied = nullptr;
    s_changed = false;
    s_baseSlot = 0;
}

void ShaderM_ReleaseAll() {
    // The CPU copies outlive the programs: a program made again starts from them.
    for (auto& r : s_table)
        if (const PlatformShader* p = PlatformOf(r.get())) {
            // Replaced only when the record has a program, so a second release without a build in
            // between keeps what the first one saved.
            r->keptUniforms.clear();
            for (const Variable& v : p->variables)
                r->keptUniforms.emplace_back(v.name, std::vector<uint8_t>(p->data.begin() + static_cast<std::ptrdiff_t>(v.offset),
                                                                          p->data.begin() + static_cast<std::ptrdiff_t>(v.offset + v.size)));
        }
    if (GpuDevice* device = Graphics_Device())
        for (auto& p : s_platform)
            if (p) device->DeleteUserProgram(p->program);
    s_platform.clear();
    // The ids pointed into the list just cleared. Pending and applied records stay selected but
    // have no program until the next build.
    for (auto& r : s_table) r->deviceId = -1;
}

void Shader_BuildAll() {
    // Records that have a program or a known error are left alone, so calling this repeatedly does
    // no extra work.
    for (auto& r : s_table)
        if (r->deviceId < 0 && !r->hasError) Build(r.get());
}

int32_t Shader_Count() {
    return static_cast<int32_t>(s_table.size());
}

ShaderRecord* Shader_Get(int32_t index) {
    return index >= 0 && index < Shader_Count() ? s_table[static_cast<size_t>(index)].get() : nullptr;
}

bool Shader_Exists(int32_t index) {
    return Shader_Get(index) != nullptr;
}

const char* Shader_GetName(int32_t index) {
    const ShaderRecord* r = Shader_Get(index);
    return r ? r->name : "<undefined>";
}

int32_t Shader_FindByName(const char* name) {
    if (!name) return -1;
    // Case matters here, and the first record wins when names repeat.
    for (auto& r : s_table)
        if (r && std::strcmp(r->name, name) == 0) return r->index;
    return -1;
}

// ---- Selection and commit ----

void Shader_SetPending(ShaderRecord* record) {
    if (record == s_pending) return;
    s_pending = record;
    // Compared with the applied record, not the previous pending one: with A applied, selecting B
    // and then A leaves nothing to commit.
    s_changed = record != s_applied;
}

ShaderRecord* Shader_Pending() {
    return s_pending;
}
ShaderRecord* Shader_Applied() {
    return s_applied;
}
bool Shader_Changed() {
    return s_changed;
}
bool Shader_UserShaderApplied() {
    return s_applied != nullptr;
}
int32_t Shader_BaseTextureSlot() {
    return s_baseSlot;
}

void Shader_RaiseError(const ShaderRecord* r) {
    // The error names the shader and its stage; the context is put back however the report ends.
    struct Context {
        // The initialisers save the current globals when the object is made; the destructor
        // restores them on a normal return and when an exception unwinds.
        const char* name = g_FailedShaderName;
        bool fragment = g_FailedShaderFragment;
        int32_t eventType = g_EventType;
        ~Context() {
            g_FailedShaderName = name;
            g_FailedShaderFragment = fragment;
            g_EventType = eventType;
        }
    } saved;
    g_FailedShaderName = r->name;
    g_FailedShaderFragment = r->errorStage == 1;
    g_EventType = EVENT_TYPE_SHADER;
    // The text goes in as an argument, so a percent sign in a compiler message is not read as a
    // format.
    Runtime_ReportError("%s", r->error.c_str());
}

void Shader_Commit() {
    // Batched vertices were queued under the previous shader, so they must be drawn before
    // s_applied changes.
    Graphics::FlushBatch();
    // The setters below write to the applied shader, so this has to come before them.
    s_applied = s_pending;
    s_changed = false;
    if (s_applied && s_applied->hasError) Shader_RaiseError(s_applied);
    if (!s_applied) {
        s_baseSlot = 0;
        return;
    }
    s_baseSlot = s_applied->baseTextureSlot >= 0 ? s_applied->baseTextureSlot : 0;
    const int32_t* h = s_applied->uniforms;
    Shader_UploadMatrices();
    // The lowest byte is the first component: 0x0000FF80 gives about 0.502, 1.0, 0 and 0.
    const uint32_t ambient = g_ScriptLights.ambient;
    const double a[4] = {(ambient & 0xFF) / 255.0, ((ambient >> 8) & 0xFF) / 255.0, ((ambient >> 16) & 0xFF) / 255.0,
                         ((ambient >> 24) & 0xFF) / 255.0};
    Shader_SetUniformF(h[SU_AMBIENT_COLOUR], 4, a);
    Shader_SetUniformFArray(h[SU_LIGHTS_DIRECTION], 32, &g_ScriptLights.direction[0][0]);
    // Each colour is multiplied by its light's enabled value, so a light with 0 there reaches the
    // shader as black. The 32 floats are 8 lights of 4 components.
    float colour[8][4];
    for (int32_t i = 0; i < 8; ++i)
        for (int32_t k = 0; k < 4; ++k) colour[i][k] = g_ScriptLights.colour[i][k] * g_ScriptLights.enabled[i];
    Shader_SetUniformFArray(h[SU_LIGHTS_COLOUR], 32, &colour[0][0]);
    Shader_SetUniformFArray(h[SU_LIGHTS_POSRANGE], 32, &g_ScriptLights.posRange[0][0]);
    const double lit[4] = {g_ScriptLights.lighting ? 1.0 : 0.0, 0, 0, 0};
    Shader_SetUniformI(h[SU_LIGHTING_ENABLED], 1, lit);
}

void Shader_UploadMatrices() {
    // Checked first, so that shaders without the matrix array skip fetching the five matrices.
    if (!s_applied || s_applied->uniforms[SU_MATRICES] < 0) return;
    float m[5][16];
    for (int32_t i = 0; i < 5; ++i) Graphics::GetMatrix(i, m[i]);
    Shader_SetUniformMatrix(s_applied->uniforms[SU_MATRICES], 5, &m[0][0]);
}

// ---- Uniforms ----

namespace {

// Uniform lookups by name or "<prefix>name".
template <typename T>
int32_t FindNamed(const std::vector<T>& items, const char* name, const char* prefix) {
    const size_t n = std::strlen(prefix);
    for (size_t i = 0; i < items.size(); ++i) {
        const std::string& s = items[i].name;
        // The first item that fits is taken, whether by its plain or its prefixed name.
        if (s == name || (s.size() > n && s.compare(0, n, prefix) == 0 && s.compare(n, std::string::npos, name) == 0))
            return static_cast<int32_t>(i);
    }
    return -1;
}

Variable* VariableOf(int32_t handle, PlatformShader** shader) {
    PlatformShader* p = PlatformOf(s_applied);
    // Handles are read against the applied shader only. One obtained from another record would be
    // out of range or name a different variable.
    if (handle < 0 || !p || static_cast<size_t>(handle) >= p->variables.size()) return nullptr;
    *shader = p;
    return &p->variables[static_cast<size_t>(handle)];
}

// Writes n bytes into a variable, never past its end. Arrays of narrow vectors take whole
// elements (at least one, at most the array); a trailing part fills the next element's start.
bool WriteVariable(int32_t handle, const void* bytes, size_t n) {
    PlatformShader* p = nullptr;
    Variable* v = VariableOf(handle, &p);
    if (!v) return false;
    uint8_t* dst = p->data.data() + v->offset;
    const auto* src = static_cast<const uint8_t*>(bytes);
    if (v->columns != 4 && v->array && v->rows == 1) {
        const size_t stride = static_cast<size_t>(v->columns) * 4u;
        // For an array of four 3-component vectors the stride is 12: 8 bytes give k = 0 and are
        // refused, 30 give 2 and are copied, 60 give 5 and are refused.
        const size_t k = n / stride;
        if (k < 1) {
            g_ReleaseConsole->Output("Trying to set too little data for shader uniform %s...\n", v->name.c_str());
            // The return value tells only that the handle was found, so a refused write also gives
            // true.
            return true;
        }
        if (k > static_cast<size_t>(v->elements)) {
            g_ReleaseConsole->Output("Trying to set too much data for shader uniform %s...\n", v->name.c_str());
            return true;
        }
        // The limit still matters when k equals the element count: 50 bytes for that same array
        // pass the check, but only 48 are copied.
        size_t bytesToCopy = std::min(n, v->size);
        std::memcpy(dst, src, bytesToCopy);
    } else {
        // Other shapes take any length. Two floats written to a 4-component vector change its
        // first two components and leave the rest.
        std::memcpy(dst, src, std::min(n, v->size));
    }
    v->dirty = true;
    return true;
}

void ToWords(int32_t count, const double values[4], bool asInt, uint32_t out[4]) {
    for (int32_t i = 0; i < 4; ++i) {
        if (i >= count) {
            out[i] = 0;
        } else if (asInt) {
            const double d = values[i];
            // Fractions are cut towards zero. Values outside the 32-bit range become INT32_MIN,
            // and so does NaN, which fails both comparisons; casting them directly would be
            // undefined.
            const int32_t v = (d > -2147483649.0 && d < 2147483648.0) ? static_cast<int32_t>(d) : INT32_MIN;
            std::memcpy(&out[i], &v, 4);
        } else {
            const float f = static_cast<float>(values[i]);
            std::memcpy(&out[i], &f, 4);
        }
    }
}

}  // namespace

// The handle returned is meant for the setters while this record is applied. It goes stale when
// the program is rebuilt, which is why Prepare looks up the standard ones again.
int32_t Shader_GetUniform(const ShaderRecord* record, const char* name) {
    const PlatformShader* p = PlatformOf(record);
    return p && name ? FindNamed(p->variables, name, "_") : -1;
}

int32_t Shader_GetSamplerIndex(const ShaderRecord* record, const char* name) {
    const PlatformShader* p = PlatformOf(record);
    if (!p || !name) return -1;
    const int32_t i = FindNamed(p->samplers, name, "sampler__");
    // Gives the texture unit, not the position in the sampler list.
    return i < 0 ? -1 : p->samplers[static_cast<size_t>(i)].unit;
}

bool Shader_SetUniformI(int32_t handle, int32_t count, const double values[4]) {
    if (count < 1) return false;
    // The values array has four entries, so a larger count is cut to 4.
    count = std::min(count, 4);
    uint32_t words[4];
    ToWords(count, values, true, words);
    // The bits are stored as they are, with no conversion to the variable's type, so the caller
    // must choose the integer or float setter that suits it.
    return WriteVariable(handle, words, static_cast<size_t>(count) * 4u);
}

bool Shader_SetUniformF(int32_t handle, int32_t count, const double values[4]) {
    if (count < 1) return false;
    count = std::min(count, 4);
    uint32_t words[4];
    ToWords(count, values, false, words);
    return WriteVariable(handle, words, static_cast<size_t>(count) * 4u);
}

bool Shader_SetUniformFArray(int32_t handle, int32_t count, const float* values) {
    return count > 0 && WriteVariable(handle, values, static_cast<size_t>(count) * 4u);
}

bool Shader_SetUniformIArray(int32_t handle, int32_t count, const int32_t* values) {
    return count > 0 && WriteVariable(handle, values, static_cast<size_t>(count) * 4u);
}

// Each matrix is 16 floats, or 64 bytes; five of them make 320 bytes.
bool Shader_SetUniformMatrix(int32_t handle, int32_t count, const float* values) {
    return count > 0 && WriteVariable(handle, values, static_cast<size_t>(count) * 64u);
}

// Points into the program's CPU copy, so it shows values not yet sent to the device and is valid
// only until the programs are released.
const uint8_t* Shader_UniformData(int32_t handle, size_t* bytes) {
    PlatformShader* p = nullptr;
    Variable* v = VariableOf(handle, &p);
    if (!v) return nullptr;
    *bytes = v->size;
    return p->data.data() + v->offset;
}

// ---- Drawing ----

namespace {

// The layout of a format for the shader's inputs: each attribute takes the format's element of
// its semantic, when the format has one.
Layout BuildLayout(const PlatformShader& p, uint32_t format) {
    Layout l{format, false, {}};
    l.layout.formatCode = format;
    l.layout.stride = VertexFormat_Stride(format);
    struct Fixed {
        int32_t code, type, offset;
    };
    // The built-in formats as semantic code, element type and byte offset. In k24 the texture
    // coordinates come first, the colour is at 8 and the position at 12.
    static const Fixed k16[] = {{1, 3, 0}, {2, 5, 12}};
    static const Fixed k24[] = {{4, 2, 0}, {2, 5, 8}, {1, 3, 12}};
    static const Fixed k36[] = {{1, 3, 0}, {3, 3, 12}, {2, 5, 24}, {4, 2, 28}};
    const VertexFormat* f = (format & VERTEX_FORMAT_USER) ? VertexFormat_Get(format) : nullptr;
    for (size_t loc = 0; loc < p.semantics.size() && l.layout.count < 32; ++loc) {
        const Semantic& s = p.semantics[loc];
        GpuVertexAttrib a;
        if (f) {
            // User formats are matched by both code and index, and the first fitting element is
            // used.
            for (int32_t i = 0; i < f->count; ++i)
                if (f->elements[i].usage == s.code && f->elements[i].semanticIndex == s.index) {
                    a = {static_cast<int32_t>(loc), f->elements[i].type, f->elements[i].offset};
                    break;
                }
        } else if (s.index == 0) {
            // Built-in formats have one element per semantic, so only index 0 can match; a second
            // texture coordinate finds nothing. Another format code falls to k36 here, but the
            // test below keeps that table from being used.
            const Fixed* table = format == VERTEX_POS_COLOUR ? k16 : format == VERTEX_TEX_COLOUR_POS ? k24 : k36;
            const size_t n = format == VERTEX_POS_COLOUR ? 2 : format == VERTEX_TEX_COLOUR_POS ? 3 : 4;
            if (format == VERTEX_POS_COLOUR || format == VERTEX_TEX_COLOUR_POS || format == VERTEX_POS_NORM_COLOUR_TEX)
                for (size_t i = 0; i < n; ++i)
                    if (table[i].code == s.code) a = {static_cast<int32_t>(loc), table[i].type, table[i].offset};
        }
        // An attribute with no element in the format is left out; it does not make the layout
        // invalid as long as another one matched.
        if (a.input >= 0) l.layout.attribs[l.layout.count++] = a;
    }
    l.valid = l.layout.count > 0 && l.layout.stride > 0;
    return l;
}

}  // namespace

bool Shader_AppliedHasProgram() {
    return PlatformOf(s_applied) != nullptr;
}

// Reads the cache only, so it gives -1 until Shader_Draw has used this format with the applied
// shader, and also when the layout is invalid.
int32_t Shader_InputLayoutElements(uint32_t format) {
    const PlatformShader* p = PlatformOf(s_applied);
    if (!p) return -1;
    for (const Layout& l : p->layouts)
        if (l.format == format) return l.valid ? l.layout.count : -1;
    return -1;
}

bool Shader_Draw(uint32_t format, uint32_t buffer, int32_t byteOffset, int32_t topology, int32_t count) {
    PlatformShader* p = PlatformOf(s_applied);
    GpuDevice* device = Graphics_Device();
    if (!p || !device) return false;
    Layout* layout = nullptr;
    // Consecutive draws tend to share a format, so the last layout is tried before the search.
    if (p->lastLayout >= 0 && p->layouts[static_cast<size_t>(p->lastLayout)].format == format)
        layout = &p->layouts[static_cast<size_t>(p->lastLayout)];
    for (size_t i = 0; !layout && i < p->layouts.size(); ++i)
        if (p->layouts[i].format == format) layout = &p->layouts[i], p->lastLayout = static_cast<int32_t>(i);
    if (!layout) {
        // Appending can move the layouts, so the pointer is taken afterwards. Invalid results are
        // cached too and are not worked out again on each draw.
        p->layouts.push_back(BuildLayout(*p, format));
        p->lastLayout = static_cast<int32_t>(p->layouts.size() - 1);
        layout = &p->layouts.back();
    }
    if (!layout->valid) {
        // Returns before the uniforms go up, so their dirty flags wait for a draw that can use
        // them.
        g_DebugConsole->Output("Draw failed due to invalid input layout\n");
        return true;
    }
    // Dirty copies go up before the draw.
    for (Variable& v : p->variables)
        if (v.dirty) {
            device->SetUserUniform(p->program, v.location, v.glType, v.elements, p->data.data() + v.offset);
            v.dirty = false;
        }
    if (!device->DrawUser(p->program, layout->layout, buffer, byteOffset, static_cast<GpuTopology>(topology), count)) {
        g_DebugConsole->Output(
            "Could not generate input layout (is there a mismatch between your shader and vertex format?)\n");
        // The format is refused from now on for this program; later draws stop at the check above
        // without asking the device again.
        layout->valid = false;
    }
    // False is kept for having no program or no device. True means the draw was dealt with here,
    // even if nothing reached the screen.
    return true;
}
