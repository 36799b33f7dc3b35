/*
 * One table of state and value pairs drives both ends of the object's life. The constructor reads
 * each state into the saved slot of the same index before overwriting it, and the destructor
 * writes the slots back.
 */
#include "player/gui/OverlayStates.h"

#include "platform/gfx/Device.h"

namespace
{
struct State
{
    uint32_t state;
    uint32_t value;
};

constexpr State OVERLAY_STATES[] = {
    {gfx::RS_CULLMODE, gfx::CULL_NONE},
    {gfx::RS_FOGENABLE, 0},
    {gfx::RS_STENCILENABLE, 0},
    {gfx::RS_ALPHATESTENABLE, 0},
    {gfx::RS_SCISSORTESTENABLE, 0},
    {gfx::RS_BLENDOP, gfx::BLENDOP_ADD},
    {gfx::RS_SEPARATEALPHABLENDENABLE, 0},
    {gfx::RS_FILLMODE, gfx::FILL_SOLID},
};
}

OverlayStates::OverlayStates(gfx::Device& device) : m_device(device)
{
    // The table's length is tied to COUNT, which sizes m_saved: a new row needs COUNT raised with
    // it.
    static_assert(sizeof OVERLAY_STATES / sizeof OVERLAY_STATES[0] == COUNT);
    for (int i = 0; i < COUNT; ++i)
    {
        device.getRenderState(OVERLAY_STATES[i].state, &m_saved[i]);
        device.setRenderState(OVERLAY_STATES[i].state, OVERLAY_STATES[i].value);
    }
    // Saved before it is widened; without a render target it stays as it was.
    device.getViewport(&m_viewport);
    gfx::Surface* target = nullptr;
    if (gfx::succeeded(device.getRenderTarget(0, &target)) && target)
    {
        gfx::Viewport whole;
        whole.width = target->width();
        whole.height = target->height();
        device.setViewport(whole);
        target->release();
    }
}

OverlayStates::~OverlayStates()
{
    for (int i = 0; i < COUNT; ++i)
        m_device.setRenderState(OVERLAY_STATES[i].state, m_saved[i]);
    m_device.setViewport(m_viewport);
}
