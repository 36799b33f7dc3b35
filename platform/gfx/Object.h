#pragma once

#include <atomic>

// The reference count every device object carries: created with one
// reference, deleted when the last holder calls `release`.
namespace gfx
{
class Object
{
public:
    Object() { ++s_live; }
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

    // How many device objects exist: lets tests check that freeing what
    // made them releases them all.
    static long liveCount() { return s_live; }

protected:
    virtual ~Object() { --s_live; }

private:
    std::atomic<unsigned long> m_refCount{1};
    static inline std::atomic<long> s_live{0};
};
}
