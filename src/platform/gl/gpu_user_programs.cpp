// Game shader programs on the GL device: built from the game data's GLSL texts, introspected for
// their uniforms, fed from the renderer's CPU copies and drawn with per-format vertex arrays.
#include <cstring>

#include "platform/gl/gl_functions.h"

namespace {

// Builds a linked program from a vertex and a fragment text, lists its active uniforms, uploads
// values to them and draws vertex buffers with it. CreateUserProgram hands out the program name,
// with 0 for failure, and the other methods that take a program do nothing for 0. ProgramUniforms
// yields the locations and types that SetUserUniform and SetUserSampler expect, while
// UniformTypeShape tells how the data of a type is laid out. DrawUser keeps its vertex arrays in
// the back end's userVertexArrays, and DeleteUserProgram removes them together with the program.
GLuint CompileStage(const GpuDevice::Functions& gl, GLenum kind, const char* text, std::string* log) {
    GLuint shader = gl.CreateShader(kind);
    if (!shader) return 0;
    gl.ShaderSource(shader, 1, &text, nullptr);
    gl.CompileShader(shader);
    GLint ok = GL_FALSE;
    gl.GetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok == GL_TRUE) return shader;
    GLint length = 0;
    gl.GetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    // GL's log length counts the terminating null. At least one byte is kept so the buffer is
    // never empty, and the copy through c_str cuts the text at its first null.
    std::string text2(static_cast<size_t>(length > 0 ? length : 1), '\0');
    gl.GetShaderInfoLog(shader, static_cast<GLsizei>(text2.size()), nullptr, text2.data());
    *log = text2.c_str();
    gl.DeleteShader(shader);
    return 0;
}

}  // namespace

uint32_t GpuDevice::CreateUserProgram(const char* vertexText, const char* fragmentText,
                                      const std::vector<std::string>& attributes, std::string* log, int32_t* stage) {
    EnsureBackEnd();
    const Functions& gl = *m_gl;
    // Both outputs are reset before the null check, so an early return leaves an empty log. The
    // stage is 0 up to the end of the vertex compile and 1 from then on, so success shows in the
    // return value, not in the stage.
    log->clear();
    *stage = 0;
    if (!vertexText || !fragmentText) return 0;
    GLuint vs = CompileStage(gl, GL_VERTEX_SHADER, vertexText, log);
    if (!vs) return 0;
    *stage = 1;
    GLuint fs = CompileStage(gl, GL_FRAGMENT_SHADER, fragmentText, log);
    if (!fs) {
        // No program holds the vertex shader yet, so it would leak without this call.
        gl.DeleteShader(vs);
        return 0;
    }
    GLuint program = gl.CreateProgram();
    gl.AttachShader(program, vs);
    gl.AttachShader(program, fs);
    // Bound locations take effect only at the next link, so this must come before LinkProgram. The
    // list index becomes the location: the third name gets location 2. Names past the sixteenth
    // are left for the linker to place.
    for (size_t i = 0; i < attributes.size() && i < 16; ++i)
        gl.BindAttribLocation(program, static_cast<GLuint>(i), attributes[i].c_str());
    gl.LinkProgram(program);
    // Deleting an attached shader only marks it; GL frees it once the program goes. That makes
    // these calls right whether or not the link succeeded.
    gl.DeleteShader(vs);
    gl.DeleteShader(fs);
    GLint linked = GL_FALSE;
    gl.GetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked != GL_TRUE) {
        GLint length = 0;
        gl.GetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
        std::string text(static_cast<size_t>(length > 0 ? length : 1), '\0');
        gl.GetProgramInfoLog(program, static_cast<GLsizei>(text.size()), nullptr, text.data());
        *log = text.c_str();
        gl.DeleteProgram(program);
        return 0;
    }
    return program;
}

void GpuDevice::DeleteUserProgram(uint32_t program) {
    if (!program) return;
    const Functions& gl = *m_gl;
    // GL may give a deleted program's name to a later one, which would then match vertex arrays
    // set up for the old program. They are dropped here for that reason.
    if (m_backEnd) {
        auto& vas = m_backEnd->userVertexArrays;
        // Walking backwards means an erase shifts only entries that were already checked.
        for (size_t i = vas.size(); i-- > 0;)
            if (vas[i].program == program) {
                gl.DeleteVertexArrays(1, &vas[i].vao);
                vas.erase(vas.begin() + static_cast<std::ptrdiff_t>(i));
            }
    }
    gl.DeleteProgram(program);
}

std::vector<GpuDevice::UniformInfo> GpuDevice::ProgramUniforms(uint32_t program) {
    std::vector<UniformInfo> out;
    if (!program) return out;
    const Functions& gl = *m_gl;
    GLint count = 0;
    gl.GetProgramiv(program, GL_ACTIVE_UNIFORMS, &count);
    for (GLint i = 0; i < count; ++i) {
        char name[256];
        GLsizei length = 0;
        GLint size = 0;
        GLenum type = 0;
        gl.GetActiveUniform(program, static_cast<GLuint>(i), sizeof name, &length, &size, &type, name);
        name[length < 0 ? 0 : (length < 255 ? length : 255)] = '\0';
        UniformInfo info;
        // The index of an active uniform is not its location, so the location is looked up by
        // name.
        info.location = gl.GetUniformLocation(program, name);
        if (info.location < 0) continue;  // members of uniform blocks
        info.name = name;
        // GL reports an array by its first element, so "lights[0]" is stored as "lights" and the
        // array length goes into elements.
        if (info.name.size() > 3 && info.name.compare(info.name.size() - 3, 3, "[0]") == 0)
            info.name.resize(info.name.size() - 3);
        info.glType = type;
        info.elements = size > 0 ? size : 1;
        out.push_back(std::move(info));
    }
    return out;
}

// Returns the kind of component: 0 for float, 1 for integer or bool, 2 for a sampler and -1 for an
// unsupported type, which also sets columns to 0. GL_FLOAT_MAT3 gives 3 columns, 3 rows and 0;
// GL_BOOL_VEC2 gives 2, 1 and 1.
int32_t GpuDevice::UniformTypeShape(uint32_t glType, int32_t* columns, int32_t* rows) {
    *rows = 1;
    switch (glType) {
        case GL_FLOAT: *columns = 1; return 0;
        case GL_FLOAT_VEC2: *columns = 2; return 0;
        case GL_FLOAT_VEC3: *columns = 3; return 0;
        case GL_FLOAT_VEC4: *columns = 4; return 0;
        case GL_INT:
        case GL_BOOL: *columns = 1; return 1;
        case GL_INT_VEC2:
        case GL_BOOL_VEC2: *columns = 2; return 1;
        case GL_INT_VEC3:
        case GL_BOOL_VEC3: *columns = 3; return 1;
        case GL_INT_VEC4:
        case GL_BOOL_VEC4: *columns = 4; return 1;
        case GL_FLOAT_MAT2: *columns = 2, *rows = 2; return 0;
        case GL_FLOAT_MAT3: *columns = 3, *rows = 3; return 0;
        case GL_FLOAT_MAT4: *columns = 4, *rows = 4; return 0;
        case GL_SAMPLER_2D:
        case GL_SAMPLER_CUBE:
        case GL_SAMPLER_3D: *columns = 1; return 2;
        default: *columns = 0; return -1;
    }
}

// The data must hold all elements back to back: GL_FLOAT_VEC3 with 2 elements reads 6 floats.
// Bools are read as 32-bit integers. Samplers fall to the default case and are ignored here;
// SetUserSampler sets those.
void GpuDevice::SetUserUniform(uint32_t program, int32_t location, uint32_t glType, int32_t elements, const void* data) {
    if (!program || location < 0 || elements <= 0 || !data) return;
    const Functions& gl = *m_gl;
    // The Uniform calls write to the current program, so it has to be made current first, and it
    // stays current afterwards.
    gl.UseProgram(program);
    const auto* f = static_cast<const GLfloat*>(data);
    const auto* i = static_cast<const GLint*>(data);
    switch (glType) {
        case GL_FLOAT: gl.Uniform1fv(location, elements, f); break;
        case GL_FLOAT_VEC2: gl.Uniform2fv(location, elements, f); break;
        case GL_FLOAT_VEC3: gl.Uniform3fv(location, elements, f); break;
        case GL_FLOAT_VEC4: gl.Uniform4fv(location, elements, f); break;
        case GL_INT:
        case GL_BOOL: gl.Uniform1iv(location, elements, i); break;
        case GL_INT_VEC2:
        case GL_BOOL_VEC2: gl.Uniform2iv(location, elements, i); break;
        case GL_INT_VEC3:
        case GL_BOOL_VEC3: gl.Uniform3iv(location, elements, i); break;
        case GL_INT_VEC4:
        case GL_BOOL_VEC4: gl.Uniform4iv(location, elements, i); break;
        // Matrices go up in element order: the renderer's row-order matrices read as GLSL's
        // column-major ones, so M * v in a shader is v x M.
        case GL_FLOAT_MAT2: gl.UniformMatrix2fv(location, elements, GL_FALSE, f); break;
        case GL_FLOAT_MAT3: gl.UniformMatrix3fv(location, elements, GL_FALSE, f); break;
        case GL_FLOAT_MAT4: gl.UniformMatrix4fv(location, elements, GL_FALSE, f); break;
        default: break;
    }
}

void GpuDevice::SetUserSampler(uint32_t program, int32_t location, int32_t unit) {
    if (!program || location < 0) return;
    const Functions& gl = *m_gl;
    gl.UseProgram(program);
    // The value is a texture unit index such as 0 or 1, not a texture name or a GL_TEXTURE0
    // constant.
    gl.Uniform1i(location, unit);
}

bool GpuDevice::DrawUser(uint32_t program, const GpuVertexLayout& layout, uint32_t buffer, int32_t byteOffset,
                         GpuTopology topology, int32_t count) {
    if (!program || !buffer || count <= 0 || layout.stride <= 0) return false;
    EnsureBackEnd();
    BackEnd& be = *m_backEnd;
    const Functions& gl = *m_gl;
    gl.UseProgram(program);
    gl.Enable(GL_SCISSOR_TEST);
    UseTargetDepth(be.depth.depthEnable || be.depth.stencilEnable);
    // The array is looked up by program and format code, and its pointers are reused, so layouts
    // that share a format code must agree in attributes and stride.
    zgl::VertexArray* va = &zgl::VertexArrayFor(gl, be.userVertexArrays, program, layout.formatCode);
    gl.BindVertexArray(va->vao);
    // Each attribute pointer captures the buffer bound when it was set, so a different buffer
    // needs all of them set again.
    if (va->buffer != buffer) {
        // Errors left by earlier calls are drained so that the check after the loop sees only
        // those of this setup.
        while (gl.GetError() != GL_NO_ERROR) {
        }
        gl.BindBuffer(GL_ARRAY_BUFFER, buffer);
        for (int32_t i = 0; i < layout.count && i < 32; ++i) {
            const GpuVertexAttrib& a = layout.attribs[i];
            if (a.input < 0) continue;
            const GLuint loc = static_cast<GLuint>(a.input);
            const void* offset = reinterpret_cast<const void*>(static_cast<uintptr_t>(a.offset));
            // Types 1 to 4 are that many floats. Other types are four unsigned bytes: type 5
            // scales them to 0..1, so 255 reads as 1.0, and the rest arrive as 0..255.
            if (a.type >= 1 && a.type <= 4)
                gl.VertexAttribPointer(loc, a.type, GL_FLOAT, GL_FALSE, layout.stride, offset);
            else
                gl.VertexAttribPointer(loc, 4, GL_UNSIGNED_BYTE, a.type == 5 ? GL_TRUE : GL_FALSE, layout.stride, offset);
            gl.EnableVertexAttribArray(loc);
        }
        // The GL_ARRAY_BUFFER binding is not part of the vertex array, so clearing it leaves the
        // pointers intact.
        gl.BindBuffer(GL_ARRAY_BUFFER, 0);
        if (gl.GetError() != GL_NO_ERROR) {
            gl.BindVertexArray(0);
            return false;
        }
        // Recorded only after a setup without errors, so after a failure the next draw from this
        // buffer sets the pointers again.
        va->buffer = buffer;
    }
    // The byte offset becomes the first vertex, for example 96 / 32 = 3, so it should be a
    // multiple of the stride. Keeping it out of the pointers lets one vertex array serve draws
    // from anywhere in the buffer.
    gl.DrawArrays(topology == GpuTopology::Points          ? GL_POINTS
                  : topology == GpuTopology::Lines         ? GL_LINES
                  : topology == GpuTopology::LineStrip     ? GL_LINE_STRIP
                  : topology == GpuTopology::Triangles     ? GL_TRIANGLES
                                                           : GL_TRIANGLE_STRIP,
                  byteOffset / layout.stride, count);
    gl.BindVertexArray(0);
    QueuedVertices(count);
    return true;
}
