#pragma once

#include "platform/gfx/GfxTypes.h"
#include "platform/gfx/Object.h"

// An occlusion query (samples that passed the depth and stencil tests
// between begin and end) or an event query (the GPU reached the end mark).
namespace gfx
{
class Query : public Object
{
public:
    uint32_t type() const { return m_type; }
    Result issue(uint32_t flags);  // ISSUE_BEGIN or ISSUE_END
    // OK with the data written, FALSE_RESULT while the GPU is not done,
    // INVALIDCALL when the query was never ended.
    Result getData(void* data, uint32_t size, uint32_t flags);
    uint32_t dataSize() const { return 4; }

    static Query* create(uint32_t type);

private:
    explicit Query(uint32_t type);
    ~Query() override;

    uint32_t m_type;
    uint32_t m_name = 0;
    void* m_fence = nullptr;
    bool m_begun = false, m_ended = false;
};
}
