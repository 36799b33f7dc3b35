#include "player/export/FrameReadBack.h"

#include "platform/gfx/Device.h"
#include "platform/gfx/Query.h"
#include "platform/gfx/Surface.h"

#include <algorithm>

FrameReadBack::FrameReadBack(size_t depth) : m_slots(std::max<size_t>(depth, 1))
{
}

FrameReadBack::~FrameReadBack()
{
    clear();
}

void FrameReadBack::clear()
{
    for (Slot& slot : m_slots)
    {
        slot.copy.reset();
        slot.done.reset();
        slot.device = nullptr;
    }
    m_first = 0;
    m_count = 0;
}

// Makes the slot's render target match the back buffer (same device, size
// and format, one sample) and its event query exist.
bool FrameReadBack::prepare(Slot& slot, gfx::Device* device, const gfx::Surface& back)
{
    const gfx::Surface* copy = slot.copy.get();
    if (slot.device != device || !copy || copy->width() != back.width() || copy->height() != back.height() ||
        copy->format() != back.format())
    {
        slot.copy.reset();
        slot.done.reset();
        slot.device = device;
        if (gfx::failed(device->createRenderTarget(back.width(), back.height(), back.format(), 0, 0, false,
                                                   &slot.copy)) ||
            gfx::failed(device->createQuery(gfx::QUERYTYPE_EVENT, &slot.done)))
        {
            slot.copy.reset();
            slot.done.reset();
            slot.device = nullptr;
            return false;
        }
    }
    return true;
}

bool FrameReadBack::capture(gfx::Device* device)
{
    if (!device || full())
        return false;
    ComPtr<gfx::Surface> back;
    if (gfx::failed(device->getBackBuffer(0, 0, &back)))
        return false;
    Slot& slot = m_slots[(m_first + m_count) % m_slots.size()];
    // A copy of the same size unscaled: a plain copy that also resolves a
    // multisampled back buffer, as a direct read does.
    if (!prepare(slot, device, *back.get()) ||
        gfx::failed(device->stretchRect(back.get(), nullptr, slot.copy.get(), nullptr, gfx::TEXF_NONE)) ||
        gfx::failed(slot.done->issue(gfx::ISSUE_END)))
        return false;
    ++m_count;
    return true;
}

FrameReadBack::Take FrameReadBack::take(bool wait, std::vector<uint8_t>& bgra, uint32_t* width, uint32_t* height)
{
    if (m_count == 0)
        return Take::None;
    Slot& slot = m_slots[m_first];
    // Reading the surface waits on its own; the query only tells whether
    // it would.
    if (!wait && slot.done->getData(nullptr, 0, 0) == gfx::FALSE_RESULT)
        return Take::None;
    const gfx::Result read = slot.device->readSurface(slot.copy.get(), bgra);
    if (width)
        *width = slot.copy->width();
    if (height)
        *height = slot.copy->height();
    m_first = (m_first + 1) % m_slots.size();
    --m_count;
    return gfx::failed(read) ? Take::Failed : Take::Taken;
}
