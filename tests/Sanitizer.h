#pragma once

// GLIM_ADDRESS_SANITIZER is defined where the code is built with the
// address sanitizer: GCC says so by __SANITIZE_ADDRESS__, clang only
// through __has_feature.
#if defined(__SANITIZE_ADDRESS__)
#define GLIM_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define GLIM_ADDRESS_SANITIZER 1
#endif
#endif
