# Tests: one GoogleTest program per folder holding *_test.cxx files, each run
# under Wine in a prefix of its own through tests/wine/run-test.sh.
enable_testing()
set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

set(APPFRAME_WINE_ROOT ${CMAKE_BINARY_DIR}/wine)
# A checkout outside the project folder (a worktree) names the shared data itself.
set(APPFRAME_TESTDATA_DIR ${CMAKE_SOURCE_DIR}/../shared/testdata CACHE PATH "Test data made outside the project")
get_filename_component(APPFRAME_TESTDATA ${APPFRAME_TESTDATA_DIR} REALPATH)

add_library(appframe_test_support STATIC tests/support/test_main.cxx tests/support/test_support.cxx
            tests/support/outside_posts.cxx
            tests/support/host_resources.cxx tests/support/page_edge.cxx)
target_include_directories(appframe_test_support PUBLIC ${CMAKE_SOURCE_DIR}/tests/support)
target_link_libraries(appframe_test_support PUBLIC appframe_static GTest::gtest GTest::gmock)
target_compile_definitions(appframe_test_support PUBLIC APPFRAME_STATIC_LINK
    APPFRAME_TESTDATA="${APPFRAME_TESTDATA}" APPFRAME_SOURCE_DIR="${CMAKE_SOURCE_DIR}")

file(GLOB_RECURSE test_sources CONFIGURE_DEPENDS
     platform/*_test.cxx shell/*_test.cxx velalink/*_test.cxx standins/*_test.cxx tests/*_test.cxx clients/*_test.cxx)
set(test_dirs "")
foreach(src ${test_sources})
  get_filename_component(dir ${src} DIRECTORY)
  list(APPEND test_dirs ${dir})
endforeach()
list(REMOVE_DUPLICATES test_dirs)

foreach(dir ${test_dirs})
  file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${dir})
  string(REPLACE "/" "_" name "test_${rel}")
  file(GLOB srcs CONFIGURE_DEPENDS ${dir}/*_test.cxx ${dir}/test_support/*.cxx)
  add_executable(${name} ${srcs})
  target_link_libraries(${name} PRIVATE appframe_test_support)
  # Programs the tests start or load (the DLL, stand-ins, helpers) are built first.
  add_dependencies(${name} appframe)
  add_test(NAME ${rel}
           COMMAND ${CMAKE_SOURCE_DIR}/tests/wine/run-test.sh ${APPFRAME_WINE_ROOT} ${name} $<TARGET_FILE:${name}>)
  set_tests_properties(${rel} PROPERTIES TIMEOUT 600)
  # Clients and the end-to-end tests speak to the server through the client-side wire library.
  if(rel MATCHES "^(clients/|tests/e2e|tests/fuzz)")
    target_link_libraries(${name} PRIVATE velalink_wire)
  endif()
endforeach()
# The request table test sees every family of requests, as the DLL holds them all.
target_link_options(test_velalink_services_table PRIVATE
    -Wl,--whole-archive $<TARGET_FILE:appframe_static> -Wl,--no-whole-archive)
# The end-to-end tests start the host and load the in-process relay into it.
add_dependencies(test_tests_e2e host velalink_inproc_relay)
# The crash-report test loads an add-on module that hands the background thread a faulting job.
add_library(e2e_crash_addon SHARED tests/e2e/crash_addon/crash_addon.cxx)
set_target_properties(e2e_crash_addon PROPERTIES PREFIX "")
target_link_options(e2e_crash_addon PRIVATE -Wl,--kill-at)
add_dependencies(test_tests_e2e e2e_crash_addon)
# The in-process channel's test loads an add-on module that offers wrong handshakes and hands in odd blocks.
add_library(e2e_inproc_probe SHARED tests/e2e/inproc_probe/inproc_probe.cxx)
set_target_properties(e2e_inproc_probe PROPERTIES PREFIX "")
target_link_libraries(e2e_inproc_probe PRIVATE velalink_wire)
target_link_options(e2e_inproc_probe PRIVATE -Wl,--kill-at)
add_dependencies(test_tests_e2e e2e_inproc_probe)
add_dependencies(test_tests_e2e_fairness host)
# The add-on package tests copy this module into the packages they lay out beside a copy of the host.
add_library(e2e_package_module SHARED tests/e2e/addons/package_module/package_module.cxx)
set_target_properties(e2e_package_module PROPERTIES PREFIX "")
add_dependencies(test_tests_e2e_addons host e2e_package_module)
# The add-on launch through the DLL lists one of the launcher's test modules and its test program.
add_dependencies(test_tests_dll launcher_addon_plain launcher_addon_program)
# So does the trace test of the end-to-end tests, through the host.
add_dependencies(test_tests_e2e launcher_addon_plain launcher_addon_plain2 launcher_addon_nostop launcher_addon_velalink
                 launcher_addon_program)
# Pipe readers that read nothing against the host's memory bound: the closes are traced at level ERROR to a
# file of the prefix (VelaLink.ini lives in the user's documents, a link to a shared folder in a new prefix).
add_dependencies(test_tests_e2e_memory host)
set_tests_properties(tests/e2e/memory PROPERTIES ENVIRONMENT
    "RUN_TEST_PREPARE=d=\"$WINEPREFIX/drive_c/users/$(id -un)/Documents\" && ( [ ! -L \"$d\" ] || rm \"$d\" ) && mkdir -p \"$d/Velatrix v3 Files\" && printf '[VelaLink]\\r\\nLevel=ERROR\\r\\nfile=C:\\\\memory-trace.txt\\r\\n' > \"$d/Velatrix v3 Files/VelaLink.ini\"")
# The fuzzer starts the host and plays its clients against it.
add_dependencies(test_tests_fuzz host)
# The crash report tests start the stand-in error-reporting client.
add_dependencies(test_platform_crash standin_errorreport)
# A fault on a completion thread starts it too.
add_dependencies(test_velalink_transport_endpoints standin_errorreport)
# The Python client and its command-line tool, run from Linux against the host over TCP (IPv4 and IPv6).
find_program(APPFRAME_PYTHON3 python3 REQUIRED)
add_test(NAME clients/python
         COMMAND ${APPFRAME_PYTHON3} ${CMAKE_SOURCE_DIR}/clients/python/tests/run_with_host.py
                 ${APPFRAME_WINE_ROOT} $<TARGET_FILE:host> ${CMAKE_SOURCE_DIR}/tests/wine/run-test.sh)
set_tests_properties(clients/python PROPERTIES TIMEOUT 600)
# Frames under load: the host at 60 frames a second, native Linux clients over TCP flooding it with requests.
add_test(NAME tests/e2e/load
         COMMAND ${APPFRAME_PYTHON3} ${CMAKE_SOURCE_DIR}/tests/e2e/load/frames_under_load_test.py
                 ${APPFRAME_WINE_ROOT} $<TARGET_FILE:host> ${CMAKE_SOURCE_DIR}/tests/wine/run-test.sh)
set_tests_properties(tests/e2e/load PROPERTIES TIMEOUT 600)
# The load clients' count of a connection's replies a second, on arrivals made up (no host).
add_test(NAME tests/e2e/load/counts COMMAND ${APPFRAME_PYTHON3} ${CMAKE_SOURCE_DIR}/tests/e2e/load/vlload_counts_test.py)
# Connection storms: native clients over TCP, and a client under Wine in the host's prefix on the pipe.
add_executable(storm_client tests/e2e/load/storm_client.cxx tests/support/host_resources.cxx)
target_include_directories(storm_client PRIVATE ${CMAKE_SOURCE_DIR}/tests/support)
target_link_libraries(storm_client PRIVATE velalink_wire psapi)
add_dependencies(storm_client host)
add_test(NAME tests/e2e/load/storms
         COMMAND ${APPFRAME_PYTHON3} ${CMAKE_SOURCE_DIR}/tests/e2e/load/connection_storms_test.py
                 ${APPFRAME_WINE_ROOT} $<TARGET_FILE:host> ${CMAKE_SOURCE_DIR}/tests/wine/run-test.sh
                 $<TARGET_FILE:storm_client>)
set_tests_properties(tests/e2e/load/storms PROPERTIES TIMEOUT 600)
# Client work charged by its cost: client-data writes, answers that do not change and many heavy sessions beside a
# watcher, each with Ctrl+C during it.
add_test(NAME tests/e2e/load/budgets
         COMMAND ${APPFRAME_PYTHON3} ${CMAKE_SOURCE_DIR}/tests/e2e/load/client_work_budget_test.py
                 ${APPFRAME_WINE_ROOT} $<TARGET_FILE:host> ${CMAKE_SOURCE_DIR}/tests/wine/run-test.sh)
set_tests_properties(tests/e2e/load/budgets PROPERTIES TIMEOUT 600)
# A session's end costs the main thread bounded pieces, whatever kind it filled to its bounds, beside a watcher.
add_test(NAME tests/e2e/load/session_end
         COMMAND ${APPFRAME_PYTHON3} ${CMAKE_SOURCE_DIR}/tests/e2e/load/session_end_budget_test.py
                 ${APPFRAME_WINE_ROOT} $<TARGET_FILE:host> ${CMAKE_SOURCE_DIR}/tests/wine/run-test.sh)
set_tests_properties(tests/e2e/load/session_end PROPERTIES TIMEOUT 600)
# Sessions at every bound at once, refused past each and making and freeing within them, beside honest clients
# of data every frame: the frames and the honest clients' replies keep their rate, and the totals come back.
add_test(NAME tests/e2e/load/bounds
         COMMAND ${APPFRAME_PYTHON3} ${CMAKE_SOURCE_DIR}/tests/e2e/load/bounds_under_load_test.py
                 ${APPFRAME_WINE_ROOT} $<TARGET_FILE:host> ${CMAKE_SOURCE_DIR}/tests/wine/run-test.sh)
set_tests_properties(tests/e2e/load/bounds PROPERTIES TIMEOUT 600)
# Every request of the protocol reference, with zero fields, to a host that traces at NORMAL: survived and traced.
add_test(NAME tests/e2e/trace
         COMMAND ${APPFRAME_PYTHON3} ${CMAKE_SOURCE_DIR}/tests/e2e/trace/every_request_traced_test.py
                 ${APPFRAME_WINE_ROOT} $<TARGET_FILE:host> ${CMAKE_SOURCE_DIR}/tests/wine/run-test.sh)
set_tests_properties(tests/e2e/trace PROPERTIES TIMEOUT 600)
# No client can take the host's memory: 128 native slow readers over TCP beside a watcher.
add_test(NAME tests/e2e/load/memory
         COMMAND ${APPFRAME_PYTHON3} ${CMAKE_SOURCE_DIR}/tests/e2e/load/memory_bound_test.py
                 ${APPFRAME_WINE_ROOT} $<TARGET_FILE:host> ${CMAKE_SOURCE_DIR}/tests/wine/run-test.sh)
set_tests_properties(tests/e2e/load/memory PROPERTIES TIMEOUT 600)
# The web watcher's page in headless Chromium, against a host of its own (the test ends it); 77: no Chromium.
add_test(NAME clients/python/browser
         COMMAND ${APPFRAME_PYTHON3} ${CMAKE_SOURCE_DIR}/clients/python/tests/run_with_host.py
                 ${APPFRAME_WINE_ROOT} $<TARGET_FILE:host> ${CMAKE_SOURCE_DIR}/tests/wine/run-test.sh
                 python_browser browser_watcher)
set_tests_properties(clients/python/browser PROPERTIES TIMEOUT 300 SKIP_RETURN_CODE 77)
# A host of the Python tests that faults on a library thread (the crash add-on): its run prints the crash report.
add_test(NAME clients/python/crash
         COMMAND ${APPFRAME_PYTHON3} ${CMAKE_SOURCE_DIR}/clients/python/tests/host_crash.py
                 ${APPFRAME_WINE_ROOT} $<TARGET_FILE:host> ${CMAKE_SOURCE_DIR}/tests/wine/run-test.sh
                 $<TARGET_FILE:e2e_crash_addon>)
set_tests_properties(clients/python/crash PROPERTIES TIMEOUT 600)
# Endpoints beyond the loopback with real remote peers: network namespaces the run makes for itself (root and
# iproute2), the host in one, native clients in the other; exits 77 (skipped) where namespaces cannot be made.
add_test(NAME tests/peers
         COMMAND ${APPFRAME_PYTHON3} ${CMAKE_SOURCE_DIR}/tests/peers/allowed_peers_test.py ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR})
set_tests_properties(tests/peers PROPERTIES TIMEOUT 600 SKIP_RETURN_CODE 77)
# The list of skipped tests that test.sh prints at the end of a run.
add_test(NAME tests/wine COMMAND ${APPFRAME_PYTHON3} ${CMAKE_SOURCE_DIR}/tests/wine/skipped_test.py)
# The runner ends a bounded time after its program, whatever the program left running, kills a program that
# goes on past Ctrl+C a bounded time after it, and ends a failed test program's output with its failed tests; a
# test program of its own fails, ends early or takes Ctrl+C and goes on, on request.
add_executable(test_runner_fixture tests/wine/runner_fixture/runner_fixture.cxx)
target_link_libraries(test_runner_fixture PRIVATE gtest_main)
add_test(NAME tests/wine/runner
         COMMAND ${APPFRAME_PYTHON3} ${CMAKE_SOURCE_DIR}/tests/wine/run_test_end_test.py ${APPFRAME_WINE_ROOT}
                 $<TARGET_FILE:test_runner_fixture>)
set_tests_properties(tests/wine/runner PROPERTIES TIMEOUT 600)
# Two demo.sh --host-only runs side by side: each in a prefix of its own, each stopped on its own by Ctrl+C.
add_test(NAME tests/demo
         COMMAND ${APPFRAME_PYTHON3} ${CMAKE_SOURCE_DIR}/tests/demo/two_hosts_test.py ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR})
set_tests_properties(tests/demo PROPERTIES TIMEOUT 600)
# What the clients' README and the protocol reference tell a client author, tried on the host they describe.
add_test(NAME tests/reference
         COMMAND ${APPFRAME_PYTHON3} ${CMAKE_SOURCE_DIR}/tests/reference/reference_test.py ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR})
set_tests_properties(tests/reference PROPERTIES TIMEOUT 600)
# The tests that judge the frames and every client's replies by the clock run alone: beside seven other test
# programs (each a wineserver and its clients) on a machine of eight processors they would measure the machine.
set_tests_properties(tests/e2e/load tests/e2e/load/storms tests/e2e/load/budgets tests/e2e/load/memory
                     tests/e2e/fairness PROPERTIES RUN_SERIAL TRUE)
