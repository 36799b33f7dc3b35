# cmake -DSOURCE_DIR=<root> -P CheckLayers.cmake
# Fails when a source file of a library includes a header of a library above
# its own. The libraries, lowest first; each may include its own headers and
# those of the libraries before it. tests/ and tools/ stand outside the order.
set(layers platform foundation animation sound render scene lightwave player frontend)

set(violations "")
set(rank 0)
foreach(layer ${layers})
  file(GLOB_RECURSE sources ${SOURCE_DIR}/${layer}/*.h ${SOURCE_DIR}/${layer}/*.cpp ${SOURCE_DIR}/${layer}/*.c)
  foreach(source ${sources})
    file(STRINGS ${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<][^\">]+[\">]")
    foreach(line ${includes})
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[\"<]([^/\">]+)/.*$" "\\1" top "${line}")
      list(FIND layers "${top}" included)
      if(included GREATER rank)
        file(RELATIVE_PATH name ${SOURCE_DIR} ${source})
        string(STRIP "${line}" line)
        string(APPEND violations "  ${name} (${layer}): ${line}\n")
      endif()
    endforeach()
  endforeach()
  math(EXPR rank "${rank} + 1")
endforeach()

if(violations)
  message(FATAL_ERROR "Headers included from a library above the includer's own:\n${violations}")
endif()
message(STATUS "Every include stays within its layer or below.")
