#include <gtest/gtest.h>

#include <cstdlib>

// Every test program runs headless and the same way whether ctest starts it
// or a developer does: SDL's offscreen video and dummy audio drivers, and no
// Mesa shader disk cache (its writer thread may still be finishing at exit,
// where the sanitizer build's leak check trips over it). Values already set
// in the environment win.
int main(int argc, char** argv)
{
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
    setenv("LC_ALL", "C.UTF-8", 0);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
