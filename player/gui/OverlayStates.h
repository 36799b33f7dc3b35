#pragma once

#include "platform/gfx/GfxTypes.h"

#include <cstdint>

namespace gfx
{
class Device;
}

// The states a screen overlay cannot draw under, whatever the scene left:
// culling (mirrors flip it), fog, stencil, alpha test, scissoring, a blend
// operation other than adding, a fill mode other than solid, and a viewport
// smaller than the target (cameras letterbox). Construction saves them and
// sets what an overlay needs (the viewport covers the whole render target);
// destruction gives them back.
class OverlayStates
{
public:
    explicit OverlayStates(gfx::Device& device);
    ~OverlayStates();
    OverlayStates(const OverlayStates&) = delete;
    OverlayStates& operator=(const OverlayStates&) = delete;

private:
    static constexpr int COUNT = 8;
    gfx::Device& m_device;
    uint32_t m_saved[COUNT] = {};
    gfx::Viewport m_viewport;
};
