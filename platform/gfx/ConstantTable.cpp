#include "platform/gfx/ConstantTable.h"

#include "platform/gfx/Program.h"

namespace gfx
{
ConstantTable::ConstantTable(Program* program) : m_program(program)
{
    if (!m_program)
        return;
    m_program->addRef();
    const auto& uniforms = m_program->uniforms();
    for (size_t i = 0; i < uniforms.size(); ++i)
        if (!uniforms[i].sampler)
            m_indices.emplace(uniforms[i].name, int(i));
}

ConstantTable::~ConstantTable()
{
    if (m_program)
        m_program->release();
}

int ConstantTable::index(const std::string& name) const
{
    const auto found = m_indices.find(name);
    return found == m_indices.end() ? -1 : found->second;
}

bool ConstantTable::setFloats(const std::string& name, const float* values, int count)
{
    const int i = index(name);
    if (i < 0)
        return false;
    m_program->setFloats(i, values, count);
    return true;
}

bool ConstantTable::setInts(const std::string& name, const int* values, int count)
{
    const int i = index(name);
    if (i < 0)
        return false;
    m_program->setInts(i, values, count);
    return true;
}
}
