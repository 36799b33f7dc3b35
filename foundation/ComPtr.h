#pragma once

#include "foundation/Report.h"

#include <utility>

// Owning pointer for the platform's reference-counted objects (anything
// with a `release()` member). It checks that it is empty before it is set
// and set before it is used, showing the assertion box whatever the report
// level; execution continues after the box, as with every assertion.
template <class T>
class ComPtr
{
public:
    ComPtr() = default;
    ~ComPtr() { reset(); }
    ComPtr(const ComPtr&) = delete;
    ComPtr& operator=(const ComPtr&) = delete;

    T* operator->() const
    {
        if (!p)
            showMessage("- internal error -", "Assertion failed");
        return p;
    }

    // Address of the pointer for a call that returns an object.
    T** operator&()
    {
        if (p)
        {
            showMessage("- internal error -", "Assertion failed");
            reset();  // the call about to fill the pointer would leak it
        }
        return &p;
    }

    // Stores a new object made by `factory(args...)`, which returns the
    // object or null. Returns 0 on success, -1 on failure.
    template <class Factory, class... Args>
    long createInstance(Factory factory, Args&&... args)
    {
        if (p)
        {
            showMessage("- internal error -", "Assertion failed");
            reset();  // the object it held would otherwise leak
        }
        p = factory(std::forward<Args>(args)...);
        return p ? 0 : -1;
    }

    void reset()
    {
        if (p)
            p->release();
        p = nullptr;
    }

    T* get() const { return p; }
    explicit operator bool() const { return p != nullptr; }

    T* p = nullptr;
};
