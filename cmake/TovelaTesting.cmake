# Test helpers shared by all components.
#
#   tovela_add_gtest(NAME name SOURCES ... [LIBS ...] [LABELS ...])
#     One GoogleTest executable that ctest runs as one suite. On the Windows build
#     ctest runs it through Wine (CMAKE_CROSSCOMPILING_EMULATOR, set by the toolchain).
#
#   tovela_add_benchmark(NAME name SOURCES ... [LIBS ...])
#     One Google Benchmark executable; not part of ctest.

if(TOVELA_BUILD_TESTS)
  enable_testing()
  if(CMAKE_CROSSCOMPILING AND WIN32)
    # Debian ships GoogleTest as source; build it with the cross compiler.
    set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/third_party/googletest EXCLUDE_FROM_ALL SYSTEM)
    # Newer GoogleTest sources define the GTest:: aliases themselves.
    if(NOT TARGET GTest::gtest)
      add_library(GTest::gtest ALIAS gtest)
      add_library(GTest::gtest_main ALIAS gtest_main)
      add_library(GTest::gmock ALIAS gmock)
    endif()
  else()
    find_package(GTest REQUIRED)
  endif()
endif()

function(tovela_add_gtest)
  cmake_parse_arguments(ARG "" "NAME" "SOURCES;LIBS;LABELS" ${ARGN})
  if(NOT TOVELA_BUILD_TESTS)
    return()
  endif()
  add_executable(${ARG_NAME} ${ARG_SOURCES})
  target_link_libraries(${ARG_NAME} PRIVATE ${ARG_LIBS} GTest::gmock GTest::gtest_main)
  # gtest_main defines main(), so the tests use the narrow entry point (no -municode).
  add_test(NAME ${ARG_NAME} COMMAND ${ARG_NAME} --gtest_color=no --gtest_brief=1)
  # A bound for a hang only: a suite may take minutes on a small machine under load.
  set_tests_properties(${ARG_NAME} PROPERTIES TIMEOUT 900 LABELS "${ARG_LABELS}")
endfunction()

function(tovela_add_benchmark)
  cmake_parse_arguments(ARG "" "NAME" "SOURCES;LIBS" ${ARGN})
  if(NOT TOVELA_BUILD_BENCHMARKS)
    return()
  endif()
  if(NOT TARGET benchmark::benchmark)
    if(CMAKE_CROSSCOMPILING)
      return()
    endif()
    find_package(benchmark QUIET)
    if(NOT benchmark_FOUND)
      return()
    endif()
  endif()
  add_executable(${ARG_NAME} ${ARG_SOURCES})
  target_link_libraries(${ARG_NAME} PRIVATE ${ARG_LIBS} benchmark::benchmark_main)
endfunction()
