#pragma once

#include <string>
#include <unordered_map>

// The uniforms of a compiled program, set by name. A name the program does
// not use is ignored (the setters say so by returning false), so one set of
// parameters can be handed to every variant of an effect.
namespace gfx
{
class Program;

class ConstantTable
{
public:
    // Holds a reference to `program`.
    explicit ConstantTable(Program* program);
    ~ConstantTable();
    ConstantTable(const ConstantTable&) = delete;
    ConstantTable& operator=(const ConstantTable&) = delete;

    bool uses(const std::string& name) const { return index(name) >= 0; }
    bool setFloats(const std::string& name, const float* values, int count);
    bool setInts(const std::string& name, const int* values, int count);
    Program* program() const { return m_program; }

private:
    int index(const std::string& name) const;

    Program* m_program;
    std::unordered_map<std::string, int> m_indices;
};
}
