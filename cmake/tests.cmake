# Tests: GoogleTest unit and window tests run through Wine, the driver program, and the
# Python wire-level and end-to-end tests against real vok.exe processes.

set(GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest sources (Debian package googletest)")
set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(${GTEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

# Unit tests run in a private Wine prefix of their own; each process test gets copies of the
# template prefix (scripts/process-test), so that stopping its processes touches nothing else.
set(VOK_UNIT_PREFIX ${CMAKE_BINARY_DIR}/wine)
configure_file(${CMAKE_SOURCE_DIR}/scripts/wine-run.in ${CMAKE_BINARY_DIR}/wine-run @ONLY
  FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

file(GLOB VOK_UNIT_TEST_SOURCES CONFIGURE_DEPENDS tests/unit/*.cpp)
add_executable(vok_unit_tests ${VOK_UNIT_TEST_SOURCES} ${VOK_RESOURCES})
target_compile_options(vok_unit_tests PRIVATE ${VOK_CHARSET_FLAGS})
target_link_libraries(vok_unit_tests PRIVATE vokcore gtest)
set_target_properties(vok_unit_tests PROPERTIES CROSSCOMPILING_EMULATOR ${CMAKE_BINARY_DIR}/wine-run)

include(GoogleTest)
# Every test has a time limit of its own, far below what the whole run may take, so that a
# hang names its test: a unit test takes seconds, a process test a few minutes at most.
set(VOK_UNIT_TEST_TIMEOUT 180)
set(VOK_PROCESS_TEST_TIMEOUT 600)
# The crypto library's tests run apart, one after the other in one process and a prefix of
# their own (unit.crypto): measured under Wine 8, a run of them side by side with the other
# unit tests in one prefix now and then brings that prefix's wineserver down, and with it every
# test process it served at that moment.
set(VOK_CRYPTO_TESTS "CryptoPrimitives.*:RecordLayer.*:IdentityKey.*:Aead.*:TrustFile.*")
gtest_discover_tests(vok_unit_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120 TEST_FILTER "-${VOK_CRYPTO_TESTS}"
  PROPERTIES ENVIRONMENT "WINEPREFIX=${VOK_UNIT_PREFIX}" TIMEOUT ${VOK_UNIT_TEST_TIMEOUT})
add_test(NAME unit.crypto
         COMMAND ${CMAKE_BINARY_DIR}/wine-run $<TARGET_FILE:vok_unit_tests> --gtest_filter=${VOK_CRYPTO_TESTS})
set_tests_properties(unit.crypto PROPERTIES TIMEOUT ${VOK_UNIT_TEST_TIMEOUT}
  ENVIRONMENT "WINEPREFIX=${CMAKE_BINARY_DIR}/wine-crypto")

# The same tests once more in a Japanese system (code page 932, its own prefix, since a
# wineserver keeps the locale it started in): the cases that need double-byte characters.
add_test(NAME unit.japanese
         COMMAND ${CMAKE_BINARY_DIR}/wine-run $<TARGET_FILE:vok_unit_tests> --gtest_filter=*TrailByte*:*Japanese*)
set_tests_properties(unit.japanese PROPERTIES TIMEOUT ${VOK_UNIT_TEST_TIMEOUT}
  ENVIRONMENT "WINEPREFIX=${CMAKE_BINARY_DIR}/wine-ja;LANG=ja_JP.UTF-8;LC_ALL=ja_JP.UTF-8"
  FAIL_REGULAR_EXPRESSION "\\[  SKIPPED \\]")

# Japanese text drawn at 144 DPI (150 %) too, in a Japanese prefix of that DPI.
add_test(NAME unit.japanese144
         COMMAND ${CMAKE_BINARY_DIR}/wine-run $<TARGET_FILE:vok_unit_tests> --gtest_filter=UiJapaneseText.*)
set_tests_properties(unit.japanese144 PROPERTIES TIMEOUT ${VOK_UNIT_TEST_TIMEOUT}
  ENVIRONMENT "WINEPREFIX=${CMAKE_BINARY_DIR}/wine-ja-144;LANG=ja_JP.UTF-8;LC_ALL=ja_JP.UTF-8"
  FAIL_REGULAR_EXPRESSION "\\[  SKIPPED \\]")

# The window layout once more at 144 DPI (150 %), in a prefix of its own that says so.
add_test(NAME unit.dpi144
         COMMAND ${CMAKE_BINARY_DIR}/wine-run $<TARGET_FILE:vok_unit_tests>
                 --gtest_filter=UiWindows.EveryControl*:UiWindows.NoControlOverlaps*:UiWindows.MainWindowHasAFixedSize*)
set_tests_properties(unit.dpi144 PROPERTIES TIMEOUT ${VOK_UNIT_TEST_TIMEOUT}
  ENVIRONMENT "WINEPREFIX=${CMAKE_BINARY_DIR}/wine-144"
  FAIL_REGULAR_EXPRESSION "\\[  SKIPPED \\]")

# The driver: finds VOK's windows by class and process and works them with window messages.
file(GLOB VOK_DRIVER_SOURCES CONFIGURE_DEPENDS tools/vokdrive/*.cpp)
if(VOK_DRIVER_SOURCES)
  add_executable(vokdrive ${VOK_DRIVER_SOURCES})
  target_compile_options(vokdrive PRIVATE ${VOK_WARNING_FLAGS})
  target_link_libraries(vokdrive PRIVATE user32 kernel32 psapi)
endif()

# The scripted peer's crypto for the trusted link: src/crypto's wrappers behind a line protocol.
add_executable(cryptopeer tools/cryptopeer/cryptopeer.cpp)
target_compile_options(cryptopeer PRIVATE ${VOK_WARNING_FLAGS})
target_link_libraries(cryptopeer PRIVATE vokcore)

# A helper of the fault tests: holds a file open with no sharing, as another program might.
add_executable(holdfile tools/holdfile/holdfile.cpp)
target_compile_options(holdfile PRIVATE ${VOK_WARNING_FLAGS})

# Python tests: one ctest entry per file, run by scripts/process-test with Wine prefixes of
# their own. As root each runs in a network namespace of its own and they run side by side;
# otherwise they share the fixed ports 9999 and 10000 and never run at the same time.
find_program(PYTHON3 python3 REQUIRED)

# The house's layout: includes run down the floors of src/ (or say why not), no circle of
# includes or calls between files, no product file over 400 lines; and the checker's own cases.
add_test(NAME layout.house
         COMMAND ${PYTHON3} ${CMAKE_SOURCE_DIR}/tools/house_check.py ${CMAKE_SOURCE_DIR}/src
                 --objects ${CMAKE_BINARY_DIR}/CMakeFiles/vokcore.dir/src --nm ${CMAKE_NM})
add_test(NAME layout.house_checker COMMAND ${PYTHON3} ${CMAKE_SOURCE_DIR}/tools/house_check.py --self-test)
set(VOK_PROCESS_TESTS_IN_NETNS OFF)
execute_process(COMMAND id -u OUTPUT_VARIABLE VOK_UID OUTPUT_STRIP_TRAILING_WHITESPACE)
if(VOK_UID STREQUAL "0")
  execute_process(COMMAND ip netns list RESULT_VARIABLE VOK_NETNS_RESULT OUTPUT_QUIET ERROR_QUIET)
  if(VOK_NETNS_RESULT EQUAL 0)
    set(VOK_PROCESS_TESTS_IN_NETNS ON)
  endif()
endif()
file(GLOB VOK_PROCESS_TESTS CONFIGURE_DEPENDS tests/wire/test_*.py tests/e2e/test_*.py)
foreach(test_file ${VOK_PROCESS_TESTS})
  get_filename_component(test_name ${test_file} NAME_WE)
  get_filename_component(test_dir ${test_file} DIRECTORY)
  get_filename_component(test_kind ${test_dir} NAME)
  set(test_id ${test_kind}.${test_name})
  string(REPLACE "test_" "" short_name ${test_name})
  add_test(NAME ${test_id}
           COMMAND ${CMAKE_SOURCE_DIR}/scripts/process-test ${test_kind}-${short_name} ${test_file})
  # Two VOKs trust each other's keys without the pairing question, which only the tests of the
  # pairing answer (they take the switch away).
  set(test_environment "VOK_EXE=$<TARGET_FILE:vok>;VOK_DRIVER=$<$<TARGET_EXISTS:vokdrive>:$<TARGET_FILE:vokdrive>>;VOK_WINE_RUN=${CMAKE_BINARY_DIR}/wine-run;VOK_CRYPTOPEER=$<TARGET_FILE:cryptopeer>;VOK_BUILD=${CMAKE_BINARY_DIR};PYTHONPATH=${CMAKE_SOURCE_DIR}/tests/lib;VOK_TRUST_NEW_PEERS=1")
  if(VOK_PROCESS_TESTS_IN_NETNS)
    # Process tests are the long ones: ctest starts them first.
    set_tests_properties(${test_id} PROPERTIES TIMEOUT ${VOK_PROCESS_TEST_TIMEOUT} COST 100 ENVIRONMENT "${test_environment}")
  else()
    set_tests_properties(${test_id} PROPERTIES TIMEOUT ${VOK_PROCESS_TEST_TIMEOUT} RESOURCE_LOCK vok_ports
                         ENVIRONMENT "${test_environment};VOK_TEST_NETNS=0")
  endif()
endforeach()
