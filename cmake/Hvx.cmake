# Build helpers shared by every folder: warnings, sanitizers, libraries, programs, tests, benchmarks.
include(GoogleTest)

set(HVX_WARNINGS -Wall -Wextra -Wno-unused-parameter)
if(HVX_WERROR)
  list(APPEND HVX_WARNINGS -Werror)
endif()

if(HVX_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# The thread sanitizer cannot share a build with the address sanitizer.
option(HVX_TSAN "Build with the thread sanitizer" OFF)
if(HVX_TSAN)
  if(HVX_SANITIZE)
    message(FATAL_ERROR "HVX_TSAN and HVX_SANITIZE cannot be used together")
  endif()
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

# hvx_library(NAME [STATIC] SOURCES ... [LINKS ...])
# A library with its exported headers in include/ beside its sources.
function(hvx_library name)
  cmake_parse_arguments(A "STATIC" "" "SOURCES;LINKS;PRIVATE_LINKS" ${ARGN})
  if(A_STATIC)
    add_library(${name} STATIC ${A_SOURCES})
  else()
    add_library(${name} SHARED ${A_SOURCES})
  endif()
  target_compile_options(${name} PRIVATE ${HVX_WARNINGS})
  if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/include)
    target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include)
  endif()
  target_link_libraries(${name} PUBLIC ${A_LINKS} PRIVATE ${A_PRIVATE_LINKS})
endfunction()

# hvx_program(NAME SOURCES ... [LINKS ...])
function(hvx_program name)
  cmake_parse_arguments(A "" "" "SOURCES;LINKS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_compile_options(${name} PRIVATE ${HVX_WARNINGS})
  target_link_libraries(${name} PRIVATE ${A_LINKS})
endfunction()

# hvx_test(NAME SOURCES ... [LINKS ...] [TIMEOUT seconds])
# A GoogleTest program; every test case becomes a ctest test with a time-out,
# so a hang fails the test instead of stalling the run. Tests start in a workstation root inside
# the build folder (what libraries touch while they load lands there), and make fresh ones.
function(hvx_test name)
  cmake_parse_arguments(A "" "TIMEOUT" "SOURCES;LINKS" ${ARGN})
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 120)
  endif()
  add_executable(${name} ${A_SOURCES})
  target_compile_options(${name} PRIVATE ${HVX_WARNINGS})
  target_link_libraries(${name} PRIVATE ${A_LINKS} hvxtestsupport GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT ${A_TIMEOUT} ENVIRONMENT "HVX_LIBDIR=${CMAKE_LIBRARY_OUTPUT_DIRECTORY};HVX_BINDIR=${CMAKE_RUNTIME_OUTPUT_DIRECTORY};HVX_ROOT=${CMAKE_BINARY_DIR}/testroot")
endfunction()

# hvx_benchmark(NAME SOURCES ... [LINKS ...]): built, not run by the test command.
function(hvx_benchmark name)
  if(NOT HVX_BENCHMARKS)
    return()
  endif()
  cmake_parse_arguments(A "" "" "SOURCES;LINKS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_compile_options(${name} PRIVATE ${HVX_WARNINGS})
  target_link_libraries(${name} PRIVATE ${A_LINKS} benchmark::benchmark Threads::Threads)
endfunction()

# Adds every immediate subfolder (folders holding one piece each). A subfolder without a
# CMakeLists.txt fails the configuration.
function(hvx_add_subfolders)
  file(GLOB dirs LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT dirs)
  foreach(dir ${dirs})
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${dir})
      add_subdirectory(${dir})
    endif()
  endforeach()
endfunction()
