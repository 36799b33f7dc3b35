#include "platform/gfx/SamplerTable.h"

#include "platform/gfx/Program.h"

namespace gfx
{
SamplerTable::SamplerTable(const Program& program)
{
    const auto& uniforms = program.uniforms();
    for (size_t i = 0; i < uniforms.size(); ++i)
    {
        const Program::Uniform& u = uniforms[i];
        const int first = program.samplerUnit(int(i));
        if (!u.sampler || first < 0)
            continue;
        for (int k = 0; k < u.count; ++k)
        {
            const size_t unit = size_t(first + k);
            if (unit >= m_names.size())
                m_names.resize(unit + 1);
            m_names[unit] = u.count > 1 ? u.name + "[" + std::to_string(k) + "]" : u.name;
        }
    }
}

const std::string& SamplerTable::name(uint32_t unit) const
{
    static const std::string none;
    return unit < m_names.size() ? m_names[unit] : none;
}

int SamplerTable::unit(const std::string& name) const
{
    for (size_t i = 0; i < m_names.size(); ++i)
        if (!name.empty() && m_names[i] == name)
            return int(i);
    return -1;
}
}
