# Runs inside ctest, included from <executable>_suites_include.cmake (px_test_suites in Pinxora.cmake):
# adds one ctest test per GoogleTest suite of a test executable, run as `<executable>
# --gtest_filter=<Suite>.*`, with the executable's labels and environment.
#
# A test process under the sanitizers costs about half a second of processor time to start and to
# check for leaks at its exit, more than most tests take, so a process per suite rather than per test
# halves the time the tests take on a small machine. Every test still runs, and a failure names its
# test in the output. The suites are listed again only when the executable is newer than the list.
#
# Inputs: px_exe (the executable), px_list (the generated list), px_labels, px_environment,
# px_include (the including file, whose changes also renew the list).

if(NOT EXISTS "${px_exe}")
    # Not built: a test that fails and says so, as a missing executable must not pass unnoticed.
    get_filename_component(px_name "${px_exe}" NAME)
    add_test("${px_name}_NOT_BUILT" "${px_name}_NOT_BUILT")
    return()
endif()

if(NOT EXISTS "${px_list}" OR "${px_exe}" IS_NEWER_THAN "${px_list}" OR "${px_include}" IS_NEWER_THAN "${px_list}")
    execute_process(COMMAND "${px_exe}" --gtest_list_tests
        OUTPUT_VARIABLE px_listing ERROR_VARIABLE px_error RESULT_VARIABLE px_result)
    if(NOT px_result EQUAL 0)
        message(FATAL_ERROR "listing the tests of ${px_exe} failed (${px_result}):\n${px_error}")
    endif()
    string(REPLACE ";" "\\;" px_listing "${px_listing}")
    string(REPLACE "\n" ";" px_lines "${px_listing}")
    set(px_content "")
    set(px_suite "")
    set(px_runnable FALSE)
    # A suite line is "Suite." (a typed or parameterised one carries a "# ..." comment); its tests
    # follow, indented. A suite whose tests are all disabled gets no ctest test: the filter would run
    # none of them.
    foreach(px_line IN LISTS px_lines)
        string(REGEX REPLACE " *#.*$" "" px_line "${px_line}")
        if(px_line MATCHES "^([^ ].*)\\.$")
            if(px_runnable)
                string(APPEND px_content "px_suite_test([==[${px_suite}]==])\n")
            endif()
            set(px_suite "${CMAKE_MATCH_1}")
            set(px_runnable FALSE)
        elseif(px_line MATCHES "^  ([^ ]+)$")
            if(NOT CMAKE_MATCH_1 MATCHES "^DISABLED_" AND NOT px_suite MATCHES "(^|/)DISABLED_")
                set(px_runnable TRUE)
            endif()
        endif()
    endforeach()
    if(px_runnable)
        string(APPEND px_content "px_suite_test([==[${px_suite}]==])\n")
    endif()
    file(WRITE "${px_list}" "${px_content}")
endif()

# Suite names are the tests' names, so two executables must not share one (their labels would mix).
macro(px_suite_test suite)
    list(FIND px_suites_added "${suite}" px_found)
    if(NOT px_found EQUAL -1)
        message(FATAL_ERROR "the test suite ${suite} is in two test executables (the second: ${px_exe}); rename one")
    endif()
    list(APPEND px_suites_added "${suite}")
    add_test("${suite}" "${px_exe}" "--gtest_filter=${suite}.*")
    set_tests_properties("${suite}" PROPERTIES LABELS "${px_labels}" ENVIRONMENT "${px_environment}")
endmacro()
include("${px_list}")
