#include "render/shaders/ShaderVariant.h"

#include "platform/gfx/Device.h"
#include "platform/gfx/Program.h"
#include "platform/gfx/SamplerTable.h"
#include "render/TextureLayer.h"
#include "render/shaders/EffectParameters.h"

#include <cctype>
#include <cstdlib>

namespace
{
// j when `name` ends in `tag` followed by the decimal of j, else −1.
int32_t numberAfter(const std::string& name, const char* tag)
{
    size_t digits = name.size();
    while (digits > 0 && std::isdigit(static_cast<unsigned char>(name[digits - 1])))
        --digits;
    const std::string t(tag);
    const size_t count = name.size() - digits;
    if (count == 0 || count > 9 || digits < t.size() || name.compare(digits - t.size(), t.size(), t) != 0)
        return -1;
    // "ZMAP01" is not the decimal of 1.
    if (count > 1 && name[digits] == '0')
        return -1;
    return int32_t(std::strtol(name.c_str() + digits, nullptr, 10));
}

bool endsWith(const std::string& name, const char* tail)
{
    const std::string t(tail);
    return name.size() >= t.size() && name.compare(name.size() - t.size(), t.size(), t) == 0;
}
}

ShaderVariant::SamplerBinding ShaderVariant::bindingFor(const std::string& name)
{
    SamplerBinding b;
    if (name.size() < 5)
        return b;
    const size_t at = name.size() - 5;
    const char tag[5] = {name[at], name[at + 1], name[at + 2], name[at + 3], '\0'};
    b.channel = fourCharCode(tag);
    b.layer = (name[at + 4] - '0') + 1;
    b.reflectionImage = endsWith(name, "ZIMG0");
    b.reflectionCube = endsWith(name, "CUBE0");
    b.shadowDepth = numberAfter(name, "ZMAP");
    b.spotPattern = numberAfter(name, "SPOT");
    return b;
}

ShaderVariant::ShaderVariant(gfx::Program* program, const EffectParameters& parameters) : m_program(program)
{
    if (!m_program)
        return;
    for (size_t i = 0; i < parameters.parameters.size(); ++i)
    {
        const int index = m_program->find(parameters.parameters[i].name);
        if (index >= 0 && !m_program->uniforms()[size_t(index)].sampler)
            m_uploads.emplace_back(int32_t(i), index);
    }
    const gfx::SamplerTable samplers(*m_program);
    for (uint32_t unit = 0; unit < samplers.count(); ++unit)
    {
        m_samplerNames.push_back(samplers.name(unit));
        m_bindings.push_back(bindingFor(samplers.name(unit)));
    }
}

ShaderVariant::~ShaderVariant()
{
    if (m_program)
        m_program->release();
}

void ShaderVariant::set(gfx::Device& device) const
{
    device.setProgram(m_program);
}

void ShaderVariant::setParameters(const EffectParameters& parameters) const
{
    for (const auto& [parameter, uniform] : m_uploads)
    {
        const EffectParameter<float>& p = parameters.parameters[size_t(parameter)];
        m_program->setFloats(uniform, p.value, p.count);
    }
}
