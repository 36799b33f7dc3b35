#include "render/textures/SequenceTexture.h"

#include "HeadlessEngine.h"
#include "render/textures/SpecialTexture.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
// Frames without devices: the choice is checked on the frame objects.
struct Sequence
{
    HeadlessEngine none{0};
    Engine* engine = none.engine.get();
    SequenceTexture sequence{engine};

    Sequence(uint32_t first, uint32_t last, float rate = 25.0f)
    {
        sequence.frameRate = rate;
        sequence.setFrameRange(first, last);
        for (auto& frame : sequence.frames)
            frame = std::make_unique<SpecialTexture>(engine, 0);
    }

    // Index of the frame shown at time t; -1 for none.
    int frameAt(double t) const
    {
        const Texture* frame = sequence.getFrame(t);
        for (size_t i = 0; i < sequence.frames.size(); ++i)
            if (sequence.frames[i].get() == frame && frame)
                return int(i);
        return -1;
    }
};
}

TEST(SequenceTexture, FrameChoiceInEveryLoopMode)
{
    struct Case
    {
        uint32_t mode;
        int32_t offset;
        double t;
        int frame;
    } cases[] = {
        // Frames 1 to 10 at 25 frames per second.
        {SequenceTexture::LOOP_REPEAT, 0, 0.5, 2},
        {SequenceTexture::LOOP_REPEAT, 0, 0.0, 0},
        {SequenceTexture::LOOP_REPEAT, 0, 0.399, 9},
        {SequenceTexture::LOOP_REPEAT, 2, 0.5, 0},
        {SequenceTexture::LOOP_FIRST, 0, 0.36, 9},
        {SequenceTexture::LOOP_FIRST, 0, 0.5, 0},
        {SequenceTexture::LOOP_HOLD, 0, 0.5, 9},
        {SequenceTexture::LOOP_HOLD, 0, 0.2, 5},
        // Before the offset the frame number wraps to a very large value.
        {SequenceTexture::LOOP_HOLD, 5, 0.0, 9},
        {SequenceTexture::LOOP_FIRST, 5, 0.0, 0},
        {SequenceTexture::LOOP_REPEAT, 1, 0.0, int((0xFFFFFFFFull) % 10)},
        // Another mode keeps the number; past the end there is no frame.
        {0, 0, 0.2, 5},
        {0, 0, 0.4, -1},
        {SequenceTexture::LOOP_REPEAT, 0, 1e300, int(0x7FFFFFFF % 10)},
    };
    for (const Case& c : cases)
    {
        Sequence s(1, 10);
        s.sequence.loopMode = c.mode;
        s.sequence.frameOffset = c.offset;
        EXPECT_EQ(s.frameAt(c.t), c.frame) << "mode " << c.mode << " offset " << c.offset << " t " << c.t;
    }
}

TEST(SequenceTexture, PingPongStartsBackwards)
{
    Sequence s(0, 3, 1.0f);
    s.sequence.loopMode = SequenceTexture::LOOP_PINGPONG;
    const int expected[] = {3, 2, 1, 0, 0, 1, 2, 3, 3, 2};
    for (int n = 0; n < 10; ++n)
        EXPECT_EQ(s.frameAt(n + 0.5), expected[n]) << n;
}

TEST(SequenceTexture, MissingFramesShowTheFrameBefore)
{
    Sequence s(1, 5, 1.0f);
    s.sequence.frames[2].reset();
    s.sequence.frames[3].reset();
    s.sequence.frames[0].reset();
    EXPECT_EQ(s.frameAt(1.0), 1);
    EXPECT_EQ(s.frameAt(2.0), 1);
    EXPECT_EQ(s.frameAt(3.0), 1);
    EXPECT_EQ(s.frameAt(4.0), 4);
    // Nothing earlier than a missing first frame.
    EXPECT_EQ(s.frameAt(0.0), -1);
    EXPECT_EQ(s.sequence.getTexture(0.0), nullptr);
}

TEST(SequenceTexture, ClonesHaveNoFramesAndFlagsReachEveryFrame)
{
    Sequence s(3, 6);
    s.sequence.frameOffset = 7;
    s.sequence.loopMode = SequenceTexture::LOOP_HOLD;
    s.sequence.frames[1].reset();
    s.sequence.setFlags(0x44);
    EXPECT_EQ(s.sequence.flags, 0x44u);
    EXPECT_EQ(s.sequence.frames[0]->flags, 0x44u);
    EXPECT_EQ(s.sequence.frames[3]->flags, 0x44u);

    std::unique_ptr<Texture> copy(s.sequence.clone());
    auto* clone = static_cast<SequenceTexture*>(copy.get());
    EXPECT_TRUE(clone->frames.empty());
    EXPECT_EQ(clone->firstFrame, 3u);
    EXPECT_EQ(clone->lastFrame, 6u);
    EXPECT_EQ(clone->frameOffset, 7);
    EXPECT_EQ(clone->loopMode, uint32_t(SequenceTexture::LOOP_HOLD));
    EXPECT_EQ(clone->getFrame(0.0), nullptr);

    // A range that ends before it starts has no frames and chooses none.
    SequenceTexture empty(s.engine);
    empty.setFrameRange(5, 4);
    EXPECT_TRUE(empty.frames.empty());
    EXPECT_EQ(empty.getFrame(1.0), nullptr);
    EXPECT_EQ(empty.loopMode, uint32_t(SequenceTexture::LOOP_REPEAT));
}
