#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The samplers of a compiled program by texture unit: the name at index i
// is the sampler that reads the texture set on sampler i of the device.
// Elements of sampler arrays are named "name[k]".
namespace gfx
{
class Program;

class SamplerTable
{
public:
    explicit SamplerTable(const Program& program);

    uint32_t count() const { return uint32_t(m_names.size()); }
    // The sampler of a unit; empty for a unit no sampler uses.
    const std::string& name(uint32_t unit) const;
    // The unit of a sampler, or -1 when the program has none of that name.
    int unit(const std::string& name) const;

private:
    std::vector<std::string> m_names;
};
}
