#pragma once

#include <atomic>

// The reference count every device object carries: created with one
// reference, deleted when the last holder calls `release`.
namespace gfx
{
class Object
{
public:
    Object() = default;
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    unsigned long addRef() { return ++m_refCount; }
    unsigned long release()
    {
        const unsigned long left = --m_refCount;
        if (left == 0)
            delete this;
        return left;
    }

protected:
    virtual ~Object() = default;

private:
    std::atomic<unsigned long> m_refCount{1};
};
}
