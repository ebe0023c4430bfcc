# Runs inside ctest, included from <executable>_suites_include.cmake (px_test_suites in Pinxora.cmake):
# adds the GoogleTest suites of a test executable as ctest tests, a few suites to a test, run as
# `<executable> --gtest_filter=<Suite>.*:<Suite>.*...` with the executable's labels and environment. A
# test is named after its suites joined by "+", so `ctest -R <Suite>` still picks a suite's test.
#
# A test process under the sanitizers costs about half a second of processor time to start and to
# check for leaks at its exit, more than most suites take, so a process runs several suites (in the
# order the executable lists them) rather than one each. Every test still runs, and a failure names
# its test in the output. The suites are listed again only when the executable is newer than the list.
#
# Inputs: px_exe (the executable), px_list (the generated list), px_labels, px_environment,
# px_include (the including file, whose changes also renew the list).

# Suites run by one process.
set(px_suites_per_test 6)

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
    set(px_runnable_suites "")
    set(px_suite "")
    set(px_runnable FALSE)
    # A suite line is "Suite." (a typed or parameterised one carries a "# ..." comment); its tests
    # follow, indented. A suite whose tests are all disabled gets no ctest test: the filter would run
    # none of them.
    foreach(px_line IN LISTS px_lines)
        string(REGEX REPLACE " *#.*$" "" px_line "${px_line}")
        if(px_line MATCHES "^([^ ].*)\\.$")
            if(px_runnable)
                list(APPEND px_runnable_suites "${px_suite}")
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
        list(APPEND px_runnable_suites "${px_suite}")
    endif()
    # The suites in groups of px_suites_per_test, each group one px_suite_test line.
    set(px_group "")
    set(px_count 0)
    foreach(px_each IN LISTS px_runnable_suites)
        string(APPEND px_group " [==[${px_each}]==]")
        math(EXPR px_count "${px_count} + 1")
        if(px_count EQUAL px_suites_per_test)
            string(APPEND px_content "px_suite_test(${px_group})\n")
            set(px_group "")
            set(px_count 0)
        endif()
    endforeach()
    if(px_count GREATER 0)
        string(APPEND px_content "px_suite_test(${px_group})\n")
    endif()
    file(WRITE "${px_list}" "${px_content}")
endif()

# A suite's name is in its test's name, so two executables must not share one (their labels would mix).
macro(px_suite_test)
    set(px_name "")
    set(px_filter "")
    foreach(px_each ${ARGN})
        list(FIND px_suites_added "${px_each}" px_found)
        if(NOT px_found EQUAL -1)
            message(FATAL_ERROR "the test suite ${px_each} is in two test executables (the second: ${px_exe}); rename one")
        endif()
        list(APPEND px_suites_added "${px_each}")
        if(px_name)
            string(APPEND px_name "+")
            string(APPEND px_filter ":")
        endif()
        string(APPEND px_name "${px_each}")
        string(APPEND px_filter "${px_each}.*")
    endforeach()
    add_test("${px_name}" "${px_exe}" "--gtest_filter=${px_filter}")
    set_tests_properties("${px_name}" PROPERTIES LABELS "${px_labels}" ENVIRONMENT "${px_environment}"
        COST "${px_cost}")
endmacro()
# The largest executables hold the whole-application suites, the longest ones: ctest starts the tests
# of highest cost first, so a long one is not left running alone at the end of a run on few cores.
file(SIZE "${px_exe}" px_cost)
math(EXPR px_cost "${px_cost} / 1000000")
include("${px_list}")
