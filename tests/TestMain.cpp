#include "Sanitizer.h"

#include <gtest/gtest.h>

#include <cstdlib>

#if defined(GLIM_ADDRESS_SANITIZER)
// In the sanitizer build no library is unloaded before the process ends.
// The leak check runs at exit, and an allocation made inside a library that
// was unloaded by then (the GL driver goes when SDL lets the GL library go)
// has frames of "<unknown module>", which no suppression by library name
// can match. Libraries that the test program or its libraries would close
// stay loaded instead; the process ends soon after anyway.
#include <dlfcn.h>
extern "C" int dlclose(void*) noexcept
{
    return 0;
}
#endif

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
