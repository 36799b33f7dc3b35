# glim_library(NAME DIR [RECURSE] [DEPS ...] [PKG ...])
# One static library per source folder. Sources are found by glob so that
# adding a file to a folder needs no edit here.
function(glim_library name dir)
  cmake_parse_arguments(ARG "RECURSE" "" "DEPS;PKG" ${ARGN})
  if(ARG_RECURSE)
    file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.c)
  else()
    file(GLOB srcs CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.c)
  endif()
  if(NOT srcs)
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_DEPS} ${ARG_PKG})
    return()
  endif()
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} ${ARG_PKG})
endfunction()

# glim_test_code(TARGET): marks a target as the tests' own code, which
# GLIMMERHOLD_TEST_FLAGS applies to and which the fuzz build leaves without
# coverage counters.
function(glim_test_code target)
  set_target_properties(${target} PROPERTIES GLIM_TEST_CODE ON)
  target_compile_options(${target} PRIVATE ${GLIMMERHOLD_TEST_FLAGS})
endfunction()

# glim_test(NAME DIR DEPS ... [ENVIRONMENT VAR=VALUE]): one GoogleTest
# executable per test folder, optionally with one environment variable set.
# Each suite of its tests is a ctest test of its own, NAME.SUITE, run in one
# process (cmake/TestSuites.cmake lists them when ctest runs).
# tests/TestMain.cpp sets up the headless environment, so a test runs the
# same under ctest and on its own.
function(glim_test name dir)
  cmake_parse_arguments(ARG "" "ENVIRONMENT" "" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${dir}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs})
  set_property(GLOBAL APPEND PROPERTY GLIM_TEST_PROGRAMS ${name})
  target_link_libraries(${name} PRIVATE ${ARG_UNPARSED_ARGUMENTS} glim_test_main GTest::gtest GTest::gmock)
  glim_test_code(${name})
  # With clang, GoogleTest's and GoogleMock's headers are half of what a
  # test file costs to compile: each test program parses them once. GCC's
  # precompiled form of them is over 100 MB, and loading it into every
  # file costs more than parsing the headers.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    target_precompile_headers(${name} PRIVATE <gtest/gtest.h> <gmock/gmock.h>
                              <filesystem> <functional> <memory> <string> <vector>)
  endif()
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_compile_definitions(${name} PRIVATE GLIM_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data")
  set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_include.cmake)
  file(GENERATE OUTPUT ${include_file} CONTENT
"set(GLIM_TEST_PROGRAM [==[$<TARGET_FILE:${name}>]==])
set(GLIM_TEST_NAME ${name})
set(GLIM_TEST_DIR [==[${CMAKE_CURRENT_BINARY_DIR}]==])
set(GLIM_TEST_ENVIRONMENT [==[${ARG_ENVIRONMENT}]==])
set(GLIM_TEST_LIST [==[${CMAKE_CURRENT_BINARY_DIR}/${name}_suites.cmake]==])
set(GLIM_TEST_RESULTS [==[${CMAKE_BINARY_DIR}/test-results]==])
set(GLIM_CMAKE_COMMAND [==[${CMAKE_COMMAND}]==])
include([==[${PROJECT_SOURCE_DIR}/cmake/TestSuites.cmake]==])
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()

# glim_gtk_test(NAME DIR DEPS ...): a test program whose tests show GTK
# windows. Each program starts its own Xvfb (tests/GtkTestSupport.h), so no X
# server needs to run, and GLib's warnings and criticals end it.
function(glim_gtk_test name dir)
  glim_test(${name} ${dir} ${ARGN} glim_gtk_test_support ENVIRONMENT G_DEBUG=fatal-warnings)
endfunction()

# glim_x11_test(NAME PROGRAM SUITE [SERVER ARGS...] [ENVIRONMENT VAR=VALUE...]
#               [WRAPPER COMMAND...]): runs one suite of a test program on an
# X server of its own (xvfb-run, with SERVER as the server's arguments) under
# SDL's x11 driver, through WRAPPER when given. It is the only run of such a
# suite on a real X server (the offscreen runs skip it), so it leaves its
# results in <build>/test-results/NAME.xml and is listed in
# <build>/x11-runs.txt: scripts/count-tests.sh fails when it left no results
# or ran no test, as when the suite was renamed and the filter matched
# nothing. Without xvfb-run the run is a test that fails and says so.
find_program(GLIM_XVFB_RUN xvfb-run)
function(glim_x11_test name program suite)
  cmake_parse_arguments(ARG "" "" "SERVER;ENVIRONMENT;WRAPPER" ${ARGN})
  if(NOT TARGET ${program})
    return()
  endif()
  set_property(GLOBAL APPEND PROPERTY GLIM_X11_RUNS ${name})
  if(NOT GLIM_XVFB_RUN)
    add_test(NAME ${name} COMMAND ${CMAKE_COMMAND} -E echo
             "${name} cannot run: xvfb-run was not found when ${CMAKE_BINARY_DIR} was configured")
    set_tests_properties(${name} PROPERTIES FAIL_REGULAR_EXPRESSION "cannot run")
    return()
  endif()
  set(server)
  if(ARG_SERVER)
    list(JOIN ARG_SERVER " " joined)
    set(server -s "${joined}")
  endif()
  add_test(NAME ${name}
           COMMAND ${GLIM_XVFB_RUN} -a ${server} env SDL_VIDEODRIVER=x11 ${ARG_ENVIRONMENT}
                   ${ARG_WRAPPER} $<TARGET_FILE:${program}> --gtest_filter=${suite}.*)
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "GTEST_OUTPUT=xml:${CMAKE_BINARY_DIR}/test-results/${name}.xml")
endfunction()

# glim_fuzzer(NAME SOURCE DEPS ...): a libFuzzer target, built only in the
# fuzzing configuration (clang, -DGLIMMERHOLD_FUZZ=ON), where the target
# "fuzzers" builds them all. Executables land in <build>/fuzz/ where
# scripts/fuzz.sh finds and runs them; a seed corpus, if any, lives in
# tests/data/fuzz/NAME/.
function(glim_fuzzer name source)
  if(NOT GLIMMERHOLD_FUZZ)
    return()
  endif()
  add_executable(${name} ${source})
  set_property(GLOBAL APPEND PROPERTY GLIM_FUZZ_TARGETS ${name})
  target_link_libraries(${name} PRIVATE ${ARGN})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
  if(NOT TARGET fuzzers)
    add_custom_target(fuzzers)
  endif()
  add_dependencies(fuzzers ${name})
endfunction()

# The test programs, X server runs and fuzz targets the build defines, one
# name a line, in <build>/test-programs.txt, <build>/x11-runs.txt and
# <build>/fuzz-targets.txt (empty when it defines none), written once the
# whole project is configured.
# scripts/count-tests.sh and scripts/fuzz.sh check that each of them ran:
# one the build left out fails the run instead of passing unnoticed.
function(glim_write_target_list property file)
  get_property(names GLOBAL PROPERTY ${property})
  list(JOIN names "\n" content)
  if(names)
    string(APPEND content "\n")
  endif()
  file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/${file} CONTENT "${content}")
endfunction()
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL glim_write_target_list GLIM_TEST_PROGRAMS test-programs.txt)
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL glim_write_target_list GLIM_X11_RUNS x11-runs.txt)
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL glim_write_target_list GLIM_FUZZ_TARGETS fuzz-targets.txt)

# glim_benchmark(NAME SOURCE... DEPS ...): a Google Benchmark program, built
# when GLIMMERHOLD_BENCHMARKS is on and never run by ctest.
function(glim_benchmark name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  if(NOT GLIMMERHOLD_BENCHMARKS OR GLIMMERHOLD_FUZZ)
    return()
  endif()
  find_package(benchmark REQUIRED)
  add_executable(${name} ${ARG_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endfunction()

# glim_embed_resources(NAME [DEPENDS target...] RESOURCE TYPE ID FILE [RESOURCE TYPE ID FILE]...)
# Compiles files into executables as program resources: every executable
# that links NAME finds the bytes of each FILE at start-up through
# platform/resources under the type name TYPE and the numeric ID
# (resources::find, or ResourceFile(TYPE, ID)); an ID that is not a number
# is a string name ("SETUP"). A relative FILE is taken
# from the calling folder; FILE may be made by the build: name the target
# that makes it under DEPENDS. The bytes go in with
# the assembler's .incbin, each with a registration object; NAME is an
# interface library that links those objects whole
# ($<LINK_LIBRARY:WHOLE_ARCHIVE,...>) so the linker cannot drop them as
# unreferenced. Example:
#   glim_embed_resources(string_tables RESOURCE STRINGS 1 ${PROJECT_SOURCE_DIR}/resources/strings.txt)
#   target_link_libraries(player PRIVATE string_tables)
function(glim_embed_resources name)
  set(deps)
  set(resources)
  set(mode "")
  foreach(arg ${ARGN})
    if(arg STREQUAL "DEPENDS" OR arg STREQUAL "RESOURCE")
      set(mode ${arg})
      if(arg STREQUAL "RESOURCE")
        list(APPEND resources "|")
      endif()
    elseif(mode STREQUAL "DEPENDS")
      list(APPEND deps ${arg})
    elseif(mode STREQUAL "RESOURCE")
      list(APPEND resources ${arg})
    else()
      message(FATAL_ERROR "glim_embed_resources: unexpected argument ${arg}")
    endif()
  endforeach()
  string(REPLACE ";|;" "|" resources "${resources}")
  string(REGEX REPLACE "^\\|;?" "" resources "${resources}")
  string(REPLACE "|" ";" items "${resources}")
  # items now alternates TYPE ID FILE TYPE ID FILE ...
  list(LENGTH items count)
  math(EXPR remainder "${count} % 3")
  if(count EQUAL 0 OR NOT remainder EQUAL 0)
    message(FATAL_ERROR "glim_embed_resources(${name}): each RESOURCE needs TYPE ID FILE")
  endif()
  string(MAKE_C_IDENTIFIER "glim_res_${name}" prefix)
  set(sources)
  set(index 0)
  while(items)
    list(POP_FRONT items type id file)
    get_filename_component(file "${file}" ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    set(sym "${prefix}_${index}")
    if(id MATCHES "^[0-9]+$")
      set(key "${id}")
    elseif(id MATCHES "^[A-Za-z_][A-Za-z0-9_]*$")
      set(key "\"${id}\"")
    else()
      message(FATAL_ERROR "glim_embed_resources(${name}): ${id} is neither a number nor a name")
    endif()
    set(src ${CMAKE_CURRENT_BINARY_DIR}/${name}_${index}.cpp)
    string(REPLACE "\\" "\\\\\\\\" path "${file}")
    string(REPLACE "\"" "\\\\\\\"" path "${path}")
    file(CONFIGURE OUTPUT ${src} @ONLY CONTENT
"// Generated by glim_embed_resources: ${type} ${id} from ${file}
#include \"platform/resources/Resources.h\"

#include <cstdint>

__asm__(\".pushsection .rodata.${sym},\\\"a\\\",@progbits\\n\"
        \".balign 16\\n\"
        \".globl ${sym}_data\\n.hidden ${sym}_data\\n\"
        \"${sym}_data:\\n\"
        \".incbin \\\"${path}\\\"\\n\"
        \"${sym}_end:\\n\"
        \".balign 8\\n\"
        \".globl ${sym}_size\\n.hidden ${sym}_size\\n\"
        \"${sym}_size:\\n\"
        \".quad ${sym}_end - ${sym}_data\\n\"
        \".popsection\\n\");

extern \"C\" __attribute__((visibility(\"hidden\"))) const uint8_t ${sym}_data[];
extern \"C\" __attribute__((visibility(\"hidden\"))) const uint64_t ${sym}_size;

namespace
{
const resources::ResourceRegistration registration(\"${type}\", ${key}, ${sym}_data, ${sym}_size);
}
")
    set_source_files_properties(${src} PROPERTIES OBJECT_DEPENDS ${file})
    list(APPEND sources ${src})
    math(EXPR index "${index} + 1")
  endwhile()
  add_library(${name}_objects STATIC ${sources})
  target_link_libraries(${name}_objects PUBLIC platform_resources)
  if(deps)
    add_dependencies(${name}_objects ${deps})
  endif()
  add_library(${name} INTERFACE)
  target_link_libraries(${name} INTERFACE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${name}_objects>")
endfunction()
