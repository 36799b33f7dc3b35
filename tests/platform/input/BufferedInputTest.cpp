#include "PushedEvents.h"
#include "platform/input/BufferedInput.h"

#include <gtest/gtest.h>

#include <vector>

using namespace input;

namespace
{
struct Buffered : ::testing::Test
{
    BufferedInput devices;

    void SetUp() override
    {
        ASSERT_TRUE(pushed::freshQueue()) << window::lastError();
        devices.acquire();
    }

    std::vector<BufferedInput::KeyRecord> read(bool* ok = nullptr)
    {
        std::vector<BufferedInput::KeyRecord> out(BufferedInput::BUFFER_SIZE);
        size_t count = 0;
        const bool result = devices.readKeyboard(out, count);
        if (ok)
            *ok = result;
        out.resize(count);
        return out;
    }
};
}

TEST_F(Buffered, KeyChangesComeInOrderAndOnce)
{
    pushed::key(true, SDL_SCANCODE_W);
    pushed::key(true, SDL_SCANCODE_RCTRL);
    pushed::key(false, SDL_SCANCODE_W);
    pushed::key(true, SDL_SCANCODE_F16);   // no DirectInput code: not recorded
    pumpEvents();
    bool ok = false;
    const auto records = read(&ok);
    EXPECT_TRUE(ok);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].key, DIK_W);
    EXPECT_TRUE(records[0].down);
    EXPECT_EQ(records[1].key, DIK_RCONTROL);
    EXPECT_EQ(records[2].key, DIK_W);
    EXPECT_FALSE(records[2].down);
    EXPECT_TRUE(read().empty());
    EXPECT_EQ(devices.keyState()[DIK_RCONTROL], 1);
    EXPECT_EQ(devices.keyState()[DIK_W], 0);
}

TEST_F(Buffered, AShortReadLeavesTheRestForTheNext)
{
    for (int i = 0; i < 5; ++i)
        pushed::tap(SDL_SCANCODE_A);
    pumpEvents();
    BufferedInput::KeyRecord few[4];
    size_t count = 0;
    ASSERT_TRUE(devices.readKeyboard(few, count));
    EXPECT_EQ(count, 4u);
    EXPECT_EQ(read().size(), 6u);
}

// Changes beyond the buffer are lost; the keyboard's state as it is now
// stands in for them, so a key whose release was lost does not stay down.
TEST_F(Buffered, OverflowGivesTheKeyboardAsItIsNow)
{
    pushed::key(true, SDL_SCANCODE_W);
    pushed::key(true, SDL_SCANCODE_S);
    for (size_t i = 0; i < BufferedInput::BUFFER_SIZE; ++i)
        pushed::tap(SDL_SCANCODE_A);
    pushed::key(false, SDL_SCANCODE_S);
    pushed::key(true, SDL_SCANCODE_D);
    pumpEvents();
    bool ok = true;
    EXPECT_TRUE(read(&ok).empty());
    EXPECT_FALSE(ok);
    EXPECT_EQ(devices.keyState()[DIK_W], 1);
    EXPECT_EQ(devices.keyState()[DIK_S], 0);
    EXPECT_EQ(devices.keyState()[DIK_A], 0);
    EXPECT_EQ(devices.keyState()[DIK_D], 1);
    EXPECT_EQ(devices.lastKey(), DIK_D);
    // The buffer works again afterwards.
    pushed::key(false, SDL_SCANCODE_D);
    pumpEvents();
    const auto records = read(&ok);
    EXPECT_TRUE(ok);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].key, DIK_D);
}

TEST_F(Buffered, MouseMovementAndWheelSumUntilRead)
{
    pushed::motion(0, 0, 3, -1);
    pushed::motion(0, 0, -5, 4);
    pushed::wheel(1, 1.0f);
    pushed::wheel(1, 1.0f);
    pushed::button(true, SDL_BUTTON_MIDDLE);
    pumpEvents();
    BufferedInput::MouseReading m = devices.readMouse();
    EXPECT_EQ(m.dx, -2);
    EXPECT_EQ(m.dy, 3);
    EXPECT_EQ(m.wheel, 240);
    EXPECT_EQ(m.buttons, 1 << MOUSE_MIDDLE);
    m = devices.readMouse();
    EXPECT_EQ(m.dx, 0);
    EXPECT_EQ(m.wheel, 0);
    EXPECT_EQ(m.buttons, 1 << MOUSE_MIDDLE);
    pushed::button(false, SDL_BUTTON_MIDDLE);
    pumpEvents();
}

TEST_F(Buffered, OnlyTheAcquiredDevicesSeeEvents)
{
    devices.unacquire();
    pushed::key(true, SDL_SCANCODE_Q);
    pumpEvents();
    EXPECT_TRUE(read().empty());
    devices.acquire();
    pushed::key(false, SDL_SCANCODE_Q);
    pumpEvents();
    EXPECT_EQ(read().size(), 1u);
}
