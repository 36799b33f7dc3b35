#include "platform/gfx/GraphicsOwner.h"

#include "platform/gfx/System.h"
#include "platform/window/Window.h"

#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <sched.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace gfx;

// What a program's main holds: when the owner goes, the GL driver's
// threads have ended with the context and the video system, and the next
// owner starts the graphics afresh.
namespace
{
// The threads of Mesa's llvmpipe (it names them "llvmpipe-N").
int driverThreads()
{
    int count = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
    {
        std::string name;
        std::getline(std::ifstream(task.path() / "comm"), name);
        if (name.rfind("llvmpipe", 0) == 0)
            ++count;
    }
    return count;
}

// Whether llvmpipe starts threads of its own here: it starts one per
// processor the process may run on, or LP_NUM_THREADS of them, and none
// where that comes to one.
bool driverStartsThreads()
{
    if (const char* asked = std::getenv("LP_NUM_THREADS"))
        return std::atoi(asked) > 1;
    cpu_set_t cpus;
    return sched_getaffinity(0, sizeof cpus, &cpus) == 0 && CPU_COUNT(&cpus) > 1;
}

// The count of driver threads once it has reached 0, or the last count
// after a deadline: a joined thread stays listed in /proc for a moment
// after its joiner wakes, until the kernel has removed it.
int driverThreadsAfterTheyEnd()
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    int count = driverThreads();
    while (count > 0 && std::chrono::steady_clock::now() < deadline)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        count = driverThreads();
    }
    return count;
}

// Clears a device's back buffer on a window of its own to `color` and reads
// the first pixel back (0xAARRGGBB). The device goes; its window is left open
// for the owner.
std::optional<uint32_t> drawOnAWindowLeftOpen(uint32_t color)
{
    System* system = System::create();
    if (!system)
        return std::nullopt;
    window::Window* win = window::createWindow("left open", 0, 0, 8, 8);
    PresentParameters pp;
    pp.backBufferFormat = FMT_X8R8G8B8;
    Device* device = nullptr;
    std::optional<uint32_t> pixel;
    if (win && system->createDevice(0, DEVTYPE_HAL, win, 0, &pp, &device) == OK)
    {
        std::vector<uint8_t> pixels;
        uint32_t width = 0, height = 0;
        if (device->clear(0, nullptr, CLEAR_TARGET, color, 1.0f, 0) == OK &&
            device->readBackBuffer(pixels, &width, &height) == OK && !pixels.empty())
            pixel = uint32_t(pixels[3]) << 24 | uint32_t(pixels[2]) << 16 | uint32_t(pixels[1]) << 8 | pixels[0];
        device->release();
    }
    system->release();
    return pixel;
}
}

TEST(GraphicsOwner, EndsTheDriverThreadsAndTheVideoSystemAndTheNextStartsAfresh)
{
    for (const uint32_t color : {0xFF2040C0u, 0xFFC04020u})
    {
        SCOPED_TRACE(color);
        {
            const GraphicsOwner graphics;
            EXPECT_EQ(drawOnAWindowLeftOpen(color), color);
            if (driverStartsThreads())
            {
                EXPECT_GT(driverThreads(), 0);
            }
        }
        EXPECT_EQ(driverThreadsAfterTheyEnd(), 0);
        EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
    }
}
