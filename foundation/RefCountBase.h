#pragma once

// Base of data that several owners share. Created with one owner; the owner
// that lets go of the last reference deletes it.
class RefCountBase
{
public:
    RefCountBase() : refCount(1) {}
    RefCountBase(const RefCountBase&) = delete;
    RefCountBase& operator=(const RefCountBase&) = delete;
    virtual ~RefCountBase() = default;

    void addRef() { ++refCount; }
    // Drops one reference; deletes the object at zero. Returns the count left.
    int release()
    {
        const int left = --refCount;
        if (left <= 0)
            delete this;
        return left;
    }

    int refCount;
};
