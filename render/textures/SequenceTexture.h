#pragma once

#include "render/textures/Texture.h"

#include <memory>
#include <vector>

// A numbered series of frame textures shown one after the other by time.
class SequenceTexture : public Texture
{
public:
    // What happens after the last frame.
    enum : uint32_t
    {
        LOOP_FIRST = 1,      // shows the first frame
        LOOP_HOLD = 2,       // holds the last frame
        LOOP_REPEAT = 4,     // starts again at the first frame
        LOOP_PINGPONG = 0x100,  // back and forth, starting backwards
    };

    explicit SequenceTexture(Engine* engine);

    // The settings without frames.
    Texture* clone() const override;
    void load() override;
    // The frame's device texture for time t.
    gfx::BaseTexture* getTexture(double t) override;
    void setFlags(uint32_t newFlags) override;

    // Makes `last` − `first` + 1 empty frame slots.
    void setFrameRange(uint32_t first, uint32_t last);
    // The frame shown at time t: a missing frame shows the nearest earlier
    // one; null when there is none.
    Texture* getFrame(double t) const;

    // trunc(rate × t), saturated to 32 bits (NaN gives 0).
    static int32_t frameNumber(double rate, double t);
    // Frame n (from the first) after the loop rule `mode` for `count`
    // frames; count or more means no frame.
    static uint32_t loopFrame(uint32_t n, uint32_t count, uint32_t mode);

    // Entries may be null (missing files).
    std::vector<std::unique_ptr<Texture>> frames;
    uint32_t firstFrame = 0;
    uint32_t lastFrame = 0;
    int32_t frameOffset = 0;
    // How the frames' file names were made: the name, the frame number with
    // at least `digits` digits (zeros in front), then `suffix`.
    uint32_t digits = 0;
    std::string suffix;

private:
    SequenceTexture(const SequenceTexture& other);
};
