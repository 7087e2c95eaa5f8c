# The Windows lane: tests and tools built by mingw and run under wine.
# Every Windows program of the lane sits beside Branchlet.exe in the build root.
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})

# The lane's scratch folder holds what its runs write: the wine prefixes,
# the tests' output, the installed copies and the simulated Steam clients.
# It is a short folder of its own outside the source and build trees, one
# per build folder (named after a hash of the build folder's path, so that
# several builds on one machine stay apart), so that where the project was
# cloned never brings a test near Windows' MAX_PATH. The folders in it are
# named with blanks and non-ASCII letters: a fault in handling such paths
# shows on every machine, not only on one with such a profile.
if(DEFINED ENV{TMPDIR} AND IS_ABSOLUTE "$ENV{TMPDIR}")
  set(scratch_root "$ENV{TMPDIR}")
else()
  set(scratch_root /tmp)
endif()
string(SHA256 build_hash "${CMAKE_BINARY_DIR}")
string(SUBSTRING "${build_hash}" 0 12 build_hash)
set(BRANCHLET_SCRATCH "${scratch_root}/branchlet-${build_hash}" CACHE PATH
    "Scratch folder of the Windows lane (wine prefixes, test output), outside the source tree")
# The template prefix, which the build prepares and no test runs in; each
# worker's prefix is copied from it (wine.sh).
set(BRANCHLET_TEST_PREFIX "${BRANCHLET_SCRATCH}/wine prefix ä")
set(BRANCHLET_DEMO_PREFIX "${BRANCHLET_SCRATCH}/demo ö/wine prefix")

# Windows tests run side by side, each in a wine worker of its own: a
# prefix, a wineserver, a desktop and a test output folder (wine.sh). A test
# claims the first free worker by a lock as it starts, so any `ctest -j` is
# safe; scripts/test.sh runs as many tests at once as there are workers.
# Worker 0 is the one no test claims: programs run by hand, the benchmark,
# and tests that ask for no worker.
cmake_host_system_information(RESULT cores QUERY NUMBER_OF_LOGICAL_CORES)
if(cores GREATER 8)
  set(cores 8)
endif()
set(BRANCHLET_WINE_WORKERS ${cores} CACHE STRING "Wine workers that run Windows tests side by side")

# wine.sh is the one way the lane, the demo and the benchmark start wine.
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/wine/wine.sh.in ${CMAKE_BINARY_DIR}/wine.sh @ONLY
               FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(WINE ${CMAKE_BINARY_DIR}/wine.sh)
set(CMAKE_CROSSCOMPILING_EMULATOR ${WINE})

# The build creates the template prefix once.
add_custom_command(OUTPUT "${BRANCHLET_TEST_PREFIX}/.branchlet-prefix"
  COMMAND ${WINE} --make-prefix
  COMMAND ${CMAKE_COMMAND} -E touch "${BRANCHLET_TEST_PREFIX}/.branchlet-prefix"
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/wine/wine.sh.in
  COMMENT "Creating the private wine prefix"
  VERBATIM)
add_custom_target(wineprefix ALL DEPENDS "${BRANCHLET_TEST_PREFIX}/.branchlet-prefix")

# The wine session of a test run: CTest starts every worker's persistent
# wineserver and desktop keeper before the first Windows test and ends them
# after the last, so that `ctest -R <name>` runs a single test the same way.
add_test(NAME wine_session_start COMMAND ${WINE} --start-session)
add_test(NAME wine_session_stop COMMAND ${WINE} --stop-session)
set_tests_properties(wine_session_start PROPERTIES FIXTURES_SETUP wine_session TIMEOUT 300)
set_tests_properties(wine_session_stop PROPERTIES FIXTURES_CLEANUP wine_session)

# The properties of a Windows test: a wine worker of its own (claimed by
# wine.sh), within the session. A test that needs what one worker cannot give it (the
# whole machine, or state shared with another test) says so beside it.
set(BRANCHLET_WINE_TEST_PROPERTIES ENVIRONMENT BRANCHLET_WINE_WORKER=claim
    FIXTURES_REQUIRED wine_session)
# A test program's GoogleTest tests, each in a worker of its own:
#   branchlet_wine_tests(<target> [TIMEOUT <seconds>] [PROPERTIES <more>...])
function(branchlet_wine_tests target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "TIMEOUT" "PROPERTIES")
  if(NOT arg_TIMEOUT)
    set(arg_TIMEOUT 180)
  endif()
  gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120 NO_PRETTY_VALUES
    PROPERTIES ${BRANCHLET_WINE_TEST_PROPERTIES} TIMEOUT ${arg_TIMEOUT} ${arg_PROPERTIES})
endfunction()

# Test tools: the message-box driver, the steam:// recorder, the simulated
# Steam client (with and without its export) and a do-nothing GUI program.
add_library(test_support STATIC support_windows.cpp)
target_include_directories(test_support PUBLIC ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/src/windows)
target_link_libraries(test_support PUBLIC branchlet_core)
target_compile_definitions(test_support PUBLIC TEST_BUILD_DIR="${CMAKE_BINARY_DIR}")

add_executable(msgbox_driver tools/msgbox_driver.cpp)
target_link_libraries(msgbox_driver PRIVATE test_support)
target_link_options(msgbox_driver PRIVATE -municode)

# Real keys and clicks for a question on a real (virtual) screen.
add_executable(input_driver tools/input_driver.cpp)
target_link_libraries(input_driver PRIVATE test_support)
target_link_options(input_driver PRIVATE -municode)

add_executable(demo_open tools/demo_open.cpp)
target_link_libraries(demo_open PRIVATE test_support)
target_link_options(demo_open PRIVATE -municode)

# The simulated Steam client for the demo and the benchmark.
add_executable(simulated_steam tools/simulated_steam.cpp)
target_link_libraries(simulated_steam PRIVATE test_support)
target_link_options(simulated_steam PRIVATE -municode)

add_executable(recorder WIN32 tools/recorder.cpp)
target_link_libraries(recorder PRIVATE test_support)
target_link_options(recorder PRIVATE -municode -mwindows)

add_library(boxprobe SHARED tools/boxprobe.cpp)
set_target_properties(boxprobe PROPERTIES PREFIX "")
target_link_options(boxprobe PRIVATE -static)

add_executable(console_host WIN32 tools/console_host.cpp)
target_link_libraries(console_host PRIVATE test_support)
target_link_options(console_host PRIVATE -municode -mwindows)

add_executable(floor WIN32 tools/floor.cpp tools/floor.rc)
set_source_files_properties(tools/floor.rc PROPERTIES OBJECT_DEPENDS ${CMAKE_SOURCE_DIR}/res/branchlet.manifest)
target_link_options(floor PRIVATE -municode -mwindows -s)

# The benchmark's meter of a process's own peak working set.
add_executable(peak_memory tools/peak_memory.cpp)
target_link_options(peak_memory PRIVATE -municode)

# Started with the test session's wineserver, keeps one desktop for the run.
add_executable(desktop_keeper WIN32 wine/desktop_keeper.cpp)
target_link_options(desktop_keeper PRIVATE -municode -mwindows)

foreach(variant IN ITEMS fakesteam fakesteam_noexport)
  add_library(${variant} SHARED fakesteam/fakesteam.cpp)
  set_target_properties(${variant} PROPERTIES OUTPUT_NAME steamclient64 PREFIX ""
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/${variant}
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/${variant}
    ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/${variant})
  target_link_options(${variant} PRIVATE -static)
endforeach()
target_compile_definitions(fakesteam_noexport PRIVATE FAKESTEAM_NO_EXPORT)

# The simulated client with a dependency of its own that lies only beside it.
add_library(fakesteam_dependency SHARED fakesteam/dependency.cpp)
add_library(fakesteam_dep SHARED fakesteam/fakesteam.cpp)
foreach(target IN ITEMS fakesteam_dependency fakesteam_dep)
  set_target_properties(${target} PROPERTIES PREFIX ""
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fakesteam_dep
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fakesteam_dep
    ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fakesteam_dep)
  target_link_options(${target} PRIVATE -static)
endforeach()
set_target_properties(fakesteam_dependency PROPERTIES OUTPUT_NAME steamclient_dependency)
set_target_properties(fakesteam_dep PROPERTIES OUTPUT_NAME steamclient64)
target_compile_definitions(fakesteam_dep PRIVATE FAKESTEAM_DEPENDENCY)
target_link_libraries(fakesteam_dep PRIVATE fakesteam_dependency)

# Planted under the names of libraries the system loads for a box, and a
# program that shows a box without restricting where DLLs come from.
add_library(planted SHARED tools/planted.cpp)
set_target_properties(planted PROPERTIES PREFIX "")
target_link_options(planted PRIVATE -static)
add_executable(plain_box WIN32 tools/plain_box.cpp)
target_link_options(plain_box PRIVATE -municode -mwindows)

set(WINDOWS_TEST_TOOLS msgbox_driver input_driver boxprobe demo_open simulated_steam recorder console_host floor desktop_keeper fakesteam fakesteam_noexport fakesteam_dep
    planted plain_box Branchlet wineprefix)

# Tests against the program's own Windows units, in process.
add_executable(windows_tests
  registry_test.cpp
  message_box_test.cpp
  install_test.cpp
  steamclient_test.cpp)
target_link_libraries(windows_tests PRIVATE branchlet_windows test_support GTest::gtest_main)
add_dependencies(windows_tests ${WINDOWS_TEST_TOOLS})
branchlet_wine_tests(windows_tests TIMEOUT 120)

# The real executable, the way a user meets it.
add_executable(e2e_tests e2e_test.cpp)
target_link_libraries(e2e_tests PRIVATE test_support GTest::gtest_main)
add_dependencies(e2e_tests ${WINDOWS_TEST_TOOLS})
branchlet_wine_tests(e2e_tests)

# The question box and the turn, through the real executable; the give-up
# of a waiting link is seen through a test build of it that waits four
# seconds instead of five minutes (longer than the two seconds after which
# a holder without a box makes a link say that Branchlet is busy).
add_executable(Branchlet_short_turn WIN32 ${BRANCHLET_ENTRY_SOURCES} ${BRANCHLET_WINDOWS_ENTRY_SOURCES})
target_link_libraries(Branchlet_short_turn PRIVATE branchlet_windows branchlet_runtime)
target_compile_definitions(Branchlet_short_turn PRIVATE BRANCHLET_LINK_SITE="${BRANCHLET_LINK_SITE}"
                           BRANCHLET_TURN_WAIT_MILLISECONDS=4000)
target_link_options(Branchlet_short_turn PRIVATE -municode -mwindows -nostartfiles -Wl,--entry=branchletEntry)
add_executable(e2e_question_tests e2e_question_test.cpp)
target_link_libraries(e2e_question_tests PRIVATE test_support GTest::gtest_main)
add_dependencies(e2e_question_tests ${WINDOWS_TEST_TOOLS} Branchlet_short_turn)
branchlet_wine_tests(e2e_question_tests)

# The real executable where a user at a command prompt, a browser or
# Settings meets it: the console, help and version, the names the shell
# shows, the uninstall entry, paths that mean what they say.
add_executable(e2e_cli_tests e2e_cli_test.cpp)
target_link_libraries(e2e_cli_tests PRIVATE test_support GTest::gtest_main shlwapi version)
# main.h: the help text the exe prints.
target_include_directories(e2e_cli_tests PRIVATE ${PROJECT_SOURCE_DIR}/src)
add_dependencies(e2e_cli_tests ${WINDOWS_TEST_TOOLS})
branchlet_wine_tests(e2e_cli_tests)

# The shipped executable: GUI subsystem, imports only KERNEL32 and the C
# runtime, within its size budget, and no C++ unwinder or throw in its link
# map.
add_test(NAME branchlet_exe_budget
  COMMAND ${CMAKE_COMMAND} -DEXE=$<TARGET_FILE:Branchlet> -DMAP=${CMAKE_BINARY_DIR}/Branchlet.map
          -DOBJDUMP=x86_64-w64-mingw32-objdump -P ${CMAKE_CURRENT_SOURCE_DIR}/check_exe_budget.cmake)

# ---- Steam's prompt in front, and the self-check -------------------------
# The tracer runs a program under the debugging API and journals its calls
# of AllowSetForegroundWindow and ShellExecuteW.
add_executable(call_tracer tools/call_tracer.cpp)
target_link_libraries(call_tracer PRIVATE test_support)
target_link_options(call_tracer PRIVATE -municode)

add_executable(e2e_check_tests e2e_foreground_test.cpp e2e_check_test.cpp)
target_link_libraries(e2e_check_tests PRIVATE test_support GTest::gtest_main)
add_dependencies(e2e_check_tests ${WINDOWS_TEST_TOOLS} call_tracer)
branchlet_wine_tests(e2e_check_tests)
