#include "ReportCapture.h"
#include "foundation/ComPtr.h"
#include "foundation/RefCountBase.h"

#include <gtest/gtest.h>

namespace
{
// A platform object that counts its releases.
struct Counted
{
    int* released;
    void release()
    {
        ++*released;
        delete this;
    }
};

struct Shared : RefCountBase
{
    int* destroyed;
    explicit Shared(int* d) : destroyed(d) {}
    ~Shared() override { ++*destroyed; }
};
}

TEST(ComPtr, EmptyAndSetChecksShowTheBoxWhateverTheLevel)
{
    ReportCapture capture(0, true);
    int released = 0;
    ComPtr<Counted> ptr;
    EXPECT_EQ(ptr.operator->(), nullptr);
    ASSERT_EQ(ReportCapture::shown().size(), 1u);
    EXPECT_EQ(ReportCapture::shown()[0].message, "- internal error -");
    EXPECT_EQ(ReportCapture::shown()[0].caption, "Assertion failed");

    *&ptr = new Counted{&released};
    EXPECT_EQ(ReportCapture::shown().size(), 1u) << "filling an empty pointer is fine";
    EXPECT_EQ(ptr.createInstance([&] { return new Counted{&released}; }), 0);
    EXPECT_EQ(ReportCapture::shown().size(), 2u);
    EXPECT_EQ(released, 1) << "the object it held is released, not leaked";
}

TEST(ComPtr, FillingASetPointerReleasesWhatItHeld)
{
    ReportCapture capture(0, false);
    int released = 0;
    {
        ComPtr<Counted> ptr;
        *&ptr = new Counted{&released};
        Counted** slot = &ptr;
        EXPECT_EQ(ReportCapture::shown().size(), 1u);
        *slot = new Counted{&released};
        EXPECT_EQ(released, 1) << "the first object was released before the slot was handed out";
    }
    EXPECT_EQ(released, 2);
}

TEST(RefCountBase, LastReleaseDeletes)
{
    int destroyed = 0;
    Shared* s = new Shared(&destroyed);
    EXPECT_EQ(s->refCount, 1);
    s->addRef();
    EXPECT_EQ(s->release(), 1);
    EXPECT_EQ(destroyed, 0);
    EXPECT_EQ(s->release(), 0);
    EXPECT_EQ(destroyed, 1);
}
