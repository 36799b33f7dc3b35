#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

class Engine;

// One named effect value: `count` 4-byte elements at `value`, 32-bit
// integers for the compile-time switches and floats for the per-draw
// parameters. The name is spelled exactly as the effect files spell it.
template <typename T>
struct EffectParameter
{
    const char* name;  // a static literal, not owned
    int32_t count;
    T* value;
};

// Where one entry of a list keeps its typed pointer: the entry's name, its
// element count and the member of `Owner` that points at its values.
template <typename Owner, typename T>
struct EffectParameterLayout
{
    const char* name;
    int32_t count;
    T* Owner::*field;
};

// The common part of the renderer's two lists of named effect values: the
// entries in an order fixed at construction (the order is part of the
// shader variant key), and the renderer that owns the list. Every entry
// starts at zero. The values of all entries sit in one block, so a list is
// read and written without chasing allocations.
template <typename T>
class EffectParameterList
{
public:
    explicit EffectParameterList(Engine* engine) : engine(engine) {}
    ~EffectParameterList() { clear(); }
    EffectParameterList(const EffectParameterList&) = delete;
    EffectParameterList& operator=(const EffectParameterList&) = delete;

    // Frees the values and empties the list (the owner's destructor runs it).
    void clear()
    {
        parameters.clear();
        m_values.reset();
        m_valueCount = 0;
    }
    // The entry of that name, or null.
    const EffectParameter<T>* find(const char* name) const
    {
        for (const EffectParameter<T>& p : parameters)
            if (std::strcmp(p.name, name) == 0)
                return &p;
        return nullptr;
    }
    // Elements of all entries together, one after the other in list order.
    size_t valueCount() const { return m_valueCount; }
    T* values() { return m_values.get(); }
    const T* values() const { return m_values.get(); }

    // In list order; iterated when values go to the effect compiler or to
    // a constant table.
    std::vector<EffectParameter<T>> parameters;
    Engine* engine;

protected:
    // Lays the entries out in the order of `layout`, zeroes them and points
    // each typed member of `owner` at its entry.
    template <typename Owner, size_t N>
    void build(Owner& owner, const EffectParameterLayout<Owner, T> (&layout)[N])
    {
        size_t total = 0;
        for (const EffectParameterLayout<Owner, T>& entry : layout)
            total += static_cast<size_t>(entry.count);
        m_values = std::make_unique<T[]>(total);
        m_valueCount = total;
        parameters.reserve(N);
        T* next = m_values.get();
        for (const EffectParameterLayout<Owner, T>& entry : layout)
        {
            parameters.push_back({entry.name, entry.count, next});
            owner.*(entry.field) = next;
            next += entry.count;
        }
    }

private:
    std::unique_ptr<T[]> m_values;
    size_t m_valueCount = 0;
};
