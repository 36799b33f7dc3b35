// Linked into both programs (not the front-end library): in the sanitizer
// build no shared library is unloaded before the process ends. The programs
// end the video system before `main` returns, and SDL then lets the GL
// library and the driver go; the leak check at exit could name no library
// for what the driver allocated ("<unknown module>"), so the suppressions
// by library name would no longer match. The test programs keep their
// libraries loaded the same way.

#if defined(__SANITIZE_ADDRESS__)
#define GLIM_KEEP_LIBRARIES_LOADED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define GLIM_KEEP_LIBRARIES_LOADED 1
#endif
#endif

#if defined(GLIM_KEEP_LIBRARIES_LOADED)
#include <dlfcn.h>
extern "C" int dlclose(void*) noexcept
{
    return 0;
}
#endif
