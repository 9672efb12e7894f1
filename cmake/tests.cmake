# Tests: GoogleTest unit and window tests run through Wine, the driver program, and the
# Python wire-level and end-to-end tests against real vok.exe processes.

set(GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest sources (Debian package googletest)")
set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(${GTEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

# Unit tests run in a private Wine prefix of their own; the process tests use a second one,
# so that stopping their processes never touches a unit test.
set(VOK_UNIT_PREFIX ${CMAKE_BINARY_DIR}/wine)
set(VOK_E2E_PREFIX ${CMAKE_BINARY_DIR}/wine-e2e)
configure_file(${CMAKE_SOURCE_DIR}/scripts/wine-run.in ${CMAKE_BINARY_DIR}/wine-run @ONLY
  FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

file(GLOB VOK_UNIT_TEST_SOURCES CONFIGURE_DEPENDS tests/unit/*.cpp)
add_executable(vok_unit_tests ${VOK_UNIT_TEST_SOURCES} ${VOK_RESOURCES})
target_compile_options(vok_unit_tests PRIVATE ${VOK_CHARSET_FLAGS})
target_link_libraries(vok_unit_tests PRIVATE vokcore gtest)
set_target_properties(vok_unit_tests PROPERTIES CROSSCOMPILING_EMULATOR ${CMAKE_BINARY_DIR}/wine-run)

include(GoogleTest)
gtest_discover_tests(vok_unit_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120
  PROPERTIES ENVIRONMENT "WINEPREFIX=${VOK_UNIT_PREFIX}")

# The driver: finds VOK's windows by class and process and works them with window messages.
file(GLOB VOK_DRIVER_SOURCES CONFIGURE_DEPENDS tools/vokdrive/*.cpp)
if(VOK_DRIVER_SOURCES)
  add_executable(vokdrive ${VOK_DRIVER_SOURCES})
  target_compile_options(vokdrive PRIVATE ${VOK_WARNING_FLAGS})
  target_link_libraries(vokdrive PRIVATE user32 kernel32 psapi)
endif()

# Python tests: one ctest entry per file. They listen on or connect to the fixed ports, so they
# never run side by side.
find_program(PYTHON3 python3 REQUIRED)
file(GLOB VOK_PROCESS_TESTS CONFIGURE_DEPENDS tests/wire/test_*.py tests/e2e/test_*.py)
foreach(test_file ${VOK_PROCESS_TESTS})
  get_filename_component(test_name ${test_file} NAME_WE)
  get_filename_component(test_dir ${test_file} DIRECTORY)
  get_filename_component(test_kind ${test_dir} NAME)
  add_test(NAME ${test_kind}.${test_name} COMMAND ${PYTHON3} -u ${test_file})
  set_tests_properties(${test_kind}.${test_name} PROPERTIES
    RESOURCE_LOCK vok_ports
    TIMEOUT 900
    ENVIRONMENT "VOK_EXE=$<TARGET_FILE:vok>;VOK_DRIVER=$<$<TARGET_EXISTS:vokdrive>:$<TARGET_FILE:vokdrive>>;VOK_WINE_RUN=${CMAKE_BINARY_DIR}/wine-run;WINEPREFIX=${VOK_E2E_PREFIX};VOK_BUILD=${CMAKE_BINARY_DIR};PYTHONPATH=${CMAKE_SOURCE_DIR}/tests/lib")
endforeach()
