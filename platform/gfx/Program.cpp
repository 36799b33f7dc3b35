#include "platform/gfx/Program.h"

#include "platform/gfx/VertexDeclaration.h"

#include <epoxy/gl.h>

#include <algorithm>

namespace gfx
{
namespace
{
const char* const VERTEX_PRELUDE =
    "#version 330 core\n"
    "// Direct3D clip space to GL's: y turned over so that rows are stored top-down,\n"
    "// depth 0..w widened to -w..w, and half a pixel added so that pixel centres\n"
    "// fall on whole coordinates as Direct3D places them.\n"
    "uniform vec2 glimHalfPixel;\n"
    "vec4 glimPosition(vec4 p)\n"
    "{\n"
    "    return vec4(p.x + glimHalfPixel.x * p.w, -p.y + glimHalfPixel.y * p.w, 2.0 * p.z - p.w, p.w);\n"
    "}\n"
    "#line 1\n";

const char* const FRAGMENT_PRELUDE =
    "#version 330 core\n"
    "// The alpha test, a raster state in Direct3D: the device sets the compare\n"
    "// code and the reference (0..255) of the render states for every draw.\n"
    "uniform int glimAlphaFunc;\n"
    "uniform float glimAlphaRef;\n"
    "void glimAlphaTest(float alpha)\n"
    "{\n"
    "    float a = floor(clamp(alpha, 0.0, 1.0) * 255.0 + 0.5);\n"
    "    bool pass = glimAlphaFunc == 1 ? false\n"
    "              : glimAlphaFunc == 2 ? a < glimAlphaRef\n"
    "              : glimAlphaFunc == 3 ? a == glimAlphaRef\n"
    "              : glimAlphaFunc == 4 ? a <= glimAlphaRef\n"
    "              : glimAlphaFunc == 5 ? a > glimAlphaRef\n"
    "              : glimAlphaFunc == 6 ? a != glimAlphaRef\n"
    "              : glimAlphaFunc == 7 ? a >= glimAlphaRef\n"
    "              : true;\n"
    "    if (!pass)\n"
    "        discard;\n"
    "}\n"
    "#line 1\n";

bool isSampler(GLenum type)
{
    switch (type)
    {
    case GL_SAMPLER_1D:
    case GL_SAMPLER_2D:
    case GL_SAMPLER_3D:
    case GL_SAMPLER_CUBE:
    case GL_SAMPLER_2D_SHADOW:
    case GL_SAMPLER_CUBE_SHADOW:
    case GL_SAMPLER_2D_MULTISAMPLE: return true;
    default: return false;
    }
}

bool isIntType(GLenum type)
{
    switch (type)
    {
    case GL_INT:
    case GL_INT_VEC2:
    case GL_INT_VEC3:
    case GL_INT_VEC4:
    case GL_BOOL:
    case GL_BOOL_VEC2:
    case GL_BOOL_VEC3:
    case GL_BOOL_VEC4: return true;
    default: return isSampler(type);
    }
}

int componentCount(GLenum type)
{
    switch (type)
    {
    case GL_FLOAT_VEC2:
    case GL_INT_VEC2:
    case GL_BOOL_VEC2: return 2;
    case GL_FLOAT_VEC3:
    case GL_INT_VEC3:
    case GL_BOOL_VEC3: return 3;
    case GL_FLOAT_VEC4:
    case GL_INT_VEC4:
    case GL_BOOL_VEC4:
    case GL_FLOAT_MAT2: return 4;
    case GL_FLOAT_MAT3: return 9;
    case GL_FLOAT_MAT4: return 16;
    case GL_FLOAT_MAT2x3:
    case GL_FLOAT_MAT3x2: return 6;
    case GL_FLOAT_MAT2x4:
    case GL_FLOAT_MAT4x2: return 8;
    case GL_FLOAT_MAT3x4:
    case GL_FLOAT_MAT4x3: return 12;
    default: return 1;
    }
}

GLuint compile(GLenum stage, const char* prelude, const std::string& body, std::string* log)
{
    const GLuint shader = glCreateShader(stage);
    const char* sources[2] = {prelude, body.c_str()};
    glShaderSource(shader, 2, sources, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok)
    {
        GLint length = 0;
        glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
        std::string text(size_t(std::max(length, 1)), '\0');
        glGetShaderInfoLog(shader, GLsizei(text.size()), nullptr, text.data());
        if (log)
            *log += (stage == GL_VERTEX_SHADER ? "vertex shader: " : "fragment shader: ") + std::string(text.c_str());
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}
}

const char* Program::vertexPrelude()
{
    return VERTEX_PRELUDE;
}

const char* Program::fragmentPrelude()
{
    return FRAGMENT_PRELUDE;
}

Program* Program::create(const std::string& vertexSource, const std::string& fragmentSource, std::string* log)
{
    if (log)
        log->clear();
    const GLuint vs = compile(GL_VERTEX_SHADER, VERTEX_PRELUDE, vertexSource, log);
    const GLuint fs = compile(GL_FRAGMENT_SHADER, FRAGMENT_PRELUDE, fragmentSource, log);
    if (!vs || !fs)
    {
        glDeleteShader(vs);
        glDeleteShader(fs);
        return nullptr;
    }
    const GLuint name = glCreateProgram();
    glAttachShader(name, vs);
    glAttachShader(name, fs);
    for (int i = 0; i < int(MAX_VERTEX_ATTRIBUTES); ++i)
    {
        glBindAttribLocation(name, GLuint(i), attributeName(i));
        if (const char* shared = sharedAttributeName(i))
            glBindAttribLocation(name, GLuint(i), shared);
    }
    glBindFragDataLocation(name, 0, "outColor");
    glLinkProgram(name);
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(name, GL_LINK_STATUS, &ok);
    if (!ok)
    {
        GLint length = 0;
        glGetProgramiv(name, GL_INFO_LOG_LENGTH, &length);
        std::string text(size_t(std::max(length, 1)), '\0');
        glGetProgramInfoLog(name, GLsizei(text.size()), nullptr, text.data());
        if (log)
            *log += "link: " + std::string(text.c_str());
        glDeleteProgram(name);
        return nullptr;
    }

    Program* p = new Program;
    p->m_name = name;
    GLint count = 0;
    glGetProgramiv(name, GL_ACTIVE_UNIFORMS, &count);
    glUseProgram(name);
    int unit = 0;
    for (GLint i = 0; i < count; ++i)
    {
        char buffer[256];
        GLsizei length = 0;
        GLint size = 0;
        GLenum type = 0;
        glGetActiveUniform(name, GLuint(i), sizeof buffer, &length, &size, &type, buffer);
        std::string uniformName(buffer, size_t(length));
        const GLint location = glGetUniformLocation(name, uniformName.c_str());
        if (location < 0 || uniformName.rfind("gl_", 0) == 0)
            continue;
        if (uniformName.size() > 3 && uniformName.compare(uniformName.size() - 3, 3, "[0]") == 0)
            uniformName.resize(uniformName.size() - 3);
        if (int* slot = p->layerUniform(uniformName))
        {
            *slot = location;
            continue;
        }
        Uniform u{uniformName, type, size, location, isSampler(type)};
        Value v;
        const size_t n = size_t(componentCount(type)) * size_t(size);
        if (isIntType(type))
            v.ints.assign(n, 0);
        else
            v.floats.assign(n, 0.0f);
        if (u.sampler)
        {
            v.ints.assign(size_t(size), 0);
            for (GLint k = 0; k < size; ++k)
                v.ints[size_t(k)] = unit++;
            v.changed = true;
        }
        p->m_uniforms.push_back(u);
        p->m_values.push_back(v);
    }
    p->m_clipPlanes = p->find("glimClipPlanes");
    p->uploadChanged();
    glUseProgram(0);
    return p;
}

int* Program::layerUniform(const std::string& name)
{
    struct Entry
    {
        const char* name;
        int Program::*slot;
    };
    static const Entry ENTRIES[] = {
        {"glimHalfPixel", &Program::m_halfPixel}, {"glimAlphaFunc", &Program::m_alphaFunc},
        {"glimAlphaRef", &Program::m_alphaRef},   {"glimFogMode", &Program::m_fogMode},
        {"glimFogColor", &Program::m_fogColor},   {"glimFogRange", &Program::m_fogRange},
    };
    for (const Entry& e : ENTRIES)
        if (name == e.name)
            return &(this->*e.slot);
    return nullptr;
}

Program::~Program()
{
    glDeleteProgram(m_name);
}

int Program::find(const std::string& name) const
{
    for (size_t i = 0; i < m_uniforms.size(); ++i)
        if (m_uniforms[i].name == name)
            return int(i);
    return -1;
}

void Program::setFloats(int index, const float* values, int floatCount)
{
    if (index < 0 || size_t(index) >= m_values.size() || !values)
        return;
    Value& v = m_values[size_t(index)];
    const size_t n = std::min(v.floats.size(), size_t(std::max(floatCount, 0)));
    if (n && !std::equal(values, values + n, v.floats.begin()))
    {
        std::copy(values, values + n, v.floats.begin());
        v.changed = true;
    }
}

void Program::setInts(int index, const int* values, int intCount)
{
    if (index < 0 || size_t(index) >= m_values.size() || !values || m_uniforms[size_t(index)].sampler)
        return;
    Value& v = m_values[size_t(index)];
    const size_t n = std::min(v.ints.size(), size_t(std::max(intCount, 0)));
    if (n && !std::equal(values, values + n, v.ints.begin()))
    {
        std::copy(values, values + n, v.ints.begin());
        v.changed = true;
    }
}

void Program::setSamplerUnit(int index, int unit)
{
    if (index < 0 || size_t(index) >= m_values.size() || !m_uniforms[size_t(index)].sampler)
        return;
    Value& v = m_values[size_t(index)];
    if (v.ints[0] != unit)
    {
        v.ints[0] = unit;
        v.changed = true;
    }
}

int Program::samplerUnit(int index) const
{
    if (index < 0 || size_t(index) >= m_values.size() || !m_uniforms[size_t(index)].sampler)
        return -1;
    return m_values[size_t(index)].ints[0];
}

void Program::uploadChanged()
{
    for (size_t i = 0; i < m_uniforms.size(); ++i)
    {
        Value& v = m_values[i];
        if (!v.changed)
            continue;
        v.changed = false;
        const Uniform& u = m_uniforms[i];
        const GLsizei n = GLsizei(u.count);
        const GLint loc = u.location;
        const int* iv = v.ints.data();
        const float* fv = v.floats.data();
        switch (u.glType)
        {
        case GL_FLOAT: glUniform1fv(loc, n, fv); break;
        case GL_FLOAT_VEC2: glUniform2fv(loc, n, fv); break;
        case GL_FLOAT_VEC3: glUniform3fv(loc, n, fv); break;
        case GL_FLOAT_VEC4: glUniform4fv(loc, n, fv); break;
        case GL_FLOAT_MAT2: glUniformMatrix2fv(loc, n, GL_FALSE, fv); break;
        case GL_FLOAT_MAT3: glUniformMatrix3fv(loc, n, GL_FALSE, fv); break;
        case GL_FLOAT_MAT4: glUniformMatrix4fv(loc, n, GL_FALSE, fv); break;
        case GL_FLOAT_MAT4x3: glUniformMatrix4x3fv(loc, n, GL_FALSE, fv); break;
        case GL_FLOAT_MAT3x4: glUniformMatrix3x4fv(loc, n, GL_FALSE, fv); break;
        case GL_INT_VEC2:
        case GL_BOOL_VEC2: glUniform2iv(loc, n, iv); break;
        case GL_INT_VEC3:
        case GL_BOOL_VEC3: glUniform3iv(loc, n, iv); break;
        case GL_INT_VEC4:
        case GL_BOOL_VEC4: glUniform4iv(loc, n, iv); break;
        default:
            if (!v.ints.empty())
                glUniform1iv(loc, n, iv);
            break;
        }
    }
}
}
