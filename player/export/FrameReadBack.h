#pragma once

#include "foundation/ComPtr.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace gfx
{
class Device;
class Query;
class Surface;
}

// Reads back buffers without holding up the drawing. Reading a back buffer
// directly waits until the whole frame is drawn, and the next frame cannot
// start meanwhile; instead `capture` has the device copy the back buffer
// into a render target of its own and marks the copy with an event query,
// and `take` reads that copy a frame or two later, when the device is done
// with it, while later frames are being drawn. The pixels are exactly those
// a direct read gives.
//
// At most `depth` copies wait; the device objects are released by `clear`
// (and the destructor), which must run while the device lives.
class FrameReadBack
{
public:
    explicit FrameReadBack(size_t depth = 3);
    ~FrameReadBack();
    FrameReadBack(const FrameReadBack&) = delete;
    FrameReadBack& operator=(const FrameReadBack&) = delete;

    // Copies the back buffer of head 0 of `device` as it is drawn so far.
    // False when no copy is free (take one first) or the device refuses.
    bool capture(gfx::Device* device);

    enum class Take
    {
        None,    // no copy waits, or the oldest is not done and `wait` was false
        Taken,   // the oldest copy's pixels are in `bgra`
        Failed,  // the oldest copy could not be read; it is dropped
    };
    // Reads the oldest copy into `bgra` (top-down BGRA rows of width ×
    // height): when `wait`, waiting for the device to finish it, else only
    // if it is finished already.
    Take take(bool wait, std::vector<uint8_t>& bgra, uint32_t* width, uint32_t* height);

    size_t pending() const { return m_count; }
    bool full() const { return m_count == m_slots.size(); }
    // Drops every waiting copy and releases the device objects.
    void clear();

private:
    struct Slot
    {
        gfx::Device* device = nullptr;  // the one that made `copy` and `done`
        ComPtr<gfx::Surface> copy;
        ComPtr<gfx::Query> done;
    };
    bool prepare(Slot& slot, gfx::Device* device, const gfx::Surface& back);

    std::vector<Slot> m_slots;
    size_t m_first = 0;  // the oldest waiting copy
    size_t m_count = 0;
};
