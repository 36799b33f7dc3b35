# Included by the top-level CMakeLists.txt after project(), and run by a
# test as cmake -DCMAKE_SIZEOF_VOID_P=<n> -DCMAKE_CXX_BYTE_ORDER=<order> -P.
# Stops the configure step for a target whose programs are not 64-bit
# little-endian: the player finds the presentation appended to an exported
# copy of itself after its own ELF64 little-endian headers
# (platform/resources/Payload.h) and would refuse to start at all there.
if(NOT CMAKE_SIZEOF_VOID_P EQUAL 8 OR NOT CMAKE_CXX_BYTE_ORDER STREQUAL "LITTLE_ENDIAN")
  math(EXPR bits "${CMAKE_SIZEOF_VOID_P} * 8")
  message(FATAL_ERROR "Glimmerhold builds only for 64-bit little-endian targets; this one is ${bits}-bit "
                      "${CMAKE_CXX_BYTE_ORDER}. The player reads the presentation appended to an exported "
                      "player after its own ELF64 little-endian headers.")
endif()
