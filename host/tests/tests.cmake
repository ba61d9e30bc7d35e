# Tests of the host, run under Wine. The window tests need an X display
# (scripts/with-display). Included from host/CMakeLists.txt, in its scope.

# The engine seen by the tests: records what the host asks of it.
add_library(tovela_host_fake_engine SHARED ${CMAKE_CURRENT_SOURCE_DIR}/tests/fake_engine/fake_engine.cpp)
target_compile_definitions(tovela_host_fake_engine PRIVATE TOVELA_ENGINE_IMPLEMENTATION
                                                           FAKE_ENGINE_IMPLEMENTATION)
target_include_directories(tovela_host_fake_engine PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/tests/fake_engine
                                                          ${host_engine_include})
set_target_properties(tovela_host_fake_engine PROPERTIES PREFIX "")

# Writes the arguments that CommandLineArgumentsUtf8 finds, one hex line each, so a test
# can start it with command lines of its own making.
add_executable(host_arguments_probe ${CMAKE_CURRENT_SOURCE_DIR}/tests/arguments_probe.cpp)
target_link_libraries(host_arguments_probe PRIVATE tovela_host_core tovela_host_fake_engine)
target_link_options(host_arguments_probe PRIVATE -municode)

tovela_add_gtest(NAME host_process_utils_tests
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/process_utils_test.cpp
  LIBS tovela_host_core tovela_host_fake_engine)
add_dependencies(host_process_utils_tests host_arguments_probe)

tovela_add_gtest(NAME host_window_tests
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/win32_window_test.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/tests/host_window_test.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/tests/host_plugins_test.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/tests/message_loop_test.cpp
  LIBS tovela_host_core tovela_host_fake_engine)

# The program's own resources, compiled into the test that reads them back.
tovela_add_gtest(NAME host_resources_tests
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/resources_test.cpp
  LIBS version)
tovela_host_add_resources(host_resources_tests)

# The real program from the deliverable folder.
tovela_add_gtest(NAME host_program_tests
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/program_test.cpp
  LIBS version)
file(RELATIVE_PATH deliverable_from_tests ${CMAKE_CURRENT_BINARY_DIR} ${deliverable_dir})
target_compile_definitions(host_program_tests PRIVATE
  HOST_DELIVERABLE_FOLDER=L"${deliverable_from_tests}")
add_dependencies(host_program_tests tovela_deliverable host_show_watch tovela_host_fake_engine)

# The window case again at 120 DPI, in a Wine prefix of its own whose screen is set
# to that DPI, so that the prefix the other tests share keeps 96.
add_test(NAME host_program_dpi_tests
         COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/tests/program_at_dpi.sh
                 $<TARGET_FILE:host_program_tests> ${PROJECT_SOURCE_DIR}/scripts/wine-run
                 ${CMAKE_BINARY_DIR}/wineprefix-dpi120 120)
# A bound for a hang only: making the prefix alone can take minutes under load.
set_tests_properties(host_program_dpi_tests PROPERTIES TIMEOUT 900)

# The hook that counts the windows the program shows (see show_watch.h).
add_library(host_show_watch SHARED ${CMAKE_CURRENT_SOURCE_DIR}/tests/show_watch_hook.cpp)
set_target_properties(host_show_watch PROPERTIES PREFIX "")
