# Build conventions shared by every library, test and program of the project.

# The sanitizer build (the one CI runs the tests in) uses clang, the thread-sanitizer and release builds
# GCC, so each compiler's warnings hold over the code. Clang is the one that checks [[nodiscard]] on a
# call through a virtual function; GCC 12 checks only calls it can bind at compile time.

# The sanitizer build's debug information: line tables only, all its stack traces need, in objects a
# fraction of the size, and unoptimised. Clang and GCC spell it differently.
option(PX_DEBUG_LINES_ONLY "Debug builds: line tables only, at -O0 (the sanitizer build)" OFF)
if(PX_DEBUG_LINES_ONLY)
    if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        set(CMAKE_CXX_FLAGS_DEBUG "-gline-tables-only -O0")
    else()
        set(CMAKE_CXX_FLAGS_DEBUG "-g1 -O0")
    endif()
endif()

# Exact, reproducible arithmetic: no contraction of a * b + c into fused operations, no fast-math.
add_compile_options(-ffp-contract=off -fno-fast-math)
# A float widened to double in arithmetic or a variadic call must be written out: there the widening
# silently changes which precision a formula is computed in. Clang's warning of that name also flags
# initialisations and arguments (every float handed to cairo, every double initialised from a float),
# where the widening is exact and changes nothing, so it is on for GCC, whose form is the one meant.
set(px_float_warnings "")
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    set(px_float_warnings -Wdouble-promotion)
endif()
add_compile_options(-Wall -Wextra -Wpedantic ${px_float_warnings} -Werror -Wno-multichar)
# GCC 12 at -O3 reports overlapping copies inside std::basic_string's own operator+ and replace,
# "maybe uninitialized" strings inside brace-initialised arrays of records, and out-of-bounds copies
# inside std::basic_string and std::vector<std::string> growth (known false positives of that release);
# later releases do not. The sanitizer builds keep -Wmaybe-uninitialized, -Warray-bounds and
# -Wstringop-overflow.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    add_compile_options(-Wno-restrict)
    if(CMAKE_BUILD_TYPE STREQUAL "Release")
        add_compile_options(-Wno-maybe-uninitialized -Wno-array-bounds -Wno-stringop-overflow)
    endif()
endif()

# The linker: lld links the large test executables of the sanitizer builds in under half the time and
# memory of the system's default linker (scripts/px installs it); without it the default one links.
include(CheckLinkerFlag)
check_linker_flag(CXX -fuse-ld=lld PX_HAVE_LLD)
if(PX_HAVE_LLD)
    add_link_options(-fuse-ld=lld)
endif()

if(PX_SANITIZE)
    add_compile_options(-fsanitize=${PX_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
    add_link_options(-fsanitize=${PX_SANITIZE})
endif()

# The fuzz build instruments every object for libFuzzer's coverage feedback; only the harnesses link
# libFuzzer itself (fuzz/CMakeLists.txt), so the other programs keep their own main.
if(PX_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        # libFuzzer and its -fsanitize=fuzzer come with clang; GCC has neither, so say so here rather
        # than let every source fail on an unknown sanitizer.
        message(FATAL_ERROR "The fuzz build (PX_FUZZ) needs clang: libFuzzer comes with clang, and "
            "${CMAKE_CXX_COMPILER_ID} ${CMAKE_CXX_COMPILER} has none. Configure the fuzz preset as it "
            "stands (it names clang), in a fresh build folder.")
    endif()
    add_compile_options(-fsanitize=fuzzer-no-link)
endif()

# Precompiled headers. Most of the time a source takes to compile at -O0 goes into parsing the standard
# headers it includes (and in the tests GoogleTest's), so each library and test executable parses them
# once, before its sources. Only standard and GoogleTest headers are precompiled: a project header
# changes too often, and its includes are what the layering check reads. The dev preset builds without
# them (CMAKE_DISABLE_PRECOMPILE_HEADERS), so a source that forgets one of these includes still fails
# to compile there. Targets compiled with the same flags share one precompiled header: the libraries
# and the program the first library's, the test executables px_testsupport's (tests/CMakeLists.txt).
# GCC's precompiled header of these standard headers (about 80 MB) takes it about two seconds to load
# in every source, longer than most of our sources take to compile without it, and saves little in the
# large ones: GCC builds (thread sanitizer, release) parse the headers in each source instead.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    set(CMAKE_DISABLE_PRECOMPILE_HEADERS ON)
endif()
set(PX_PCH_STANDARD <algorithm> <array> <atomic> <cmath> <cstdint> <cstring> <functional> <map> <memory> <mutex>
    <optional> <string> <string_view> <utility> <vector>)
set(PX_PCH_TESTS ${PX_PCH_STANDARD} <filesystem> <gtest/gtest.h>)

# The program's own code (the libraries and the program) can be compiled at another optimisation level
# than the tests: the sanitizer build optimises it lightly (PX_CODE_OPTIMIZE=-O1 in its preset), which
# runs the tests two to four times faster, while the test sources, large functions of assertions that
# the optimiser takes long over and that run once, stay at the build type's -O0.
set(PX_CODE_OPTIMIZE "" CACHE STRING "Extra optimisation flag for the libraries and the program (not the tests)")

# px_program_code(<target> [OWN_HEADER]): compiled as the program's code: its optimisation level, and the
# standard headers precompiled once for every library and the program (OWN_HEADER: once for this target
# alone, for one compiled with other definitions).
function(px_program_code target)
    cmake_parse_arguments(ARG "OWN_HEADER" "" "" ${ARGN})
    if(PX_CODE_OPTIMIZE)
        target_compile_options(${target} PRIVATE ${PX_CODE_OPTIMIZE})
    endif()
    get_property(owner GLOBAL PROPERTY PX_PCH_LIBRARY)
    if(ARG_OWN_HEADER)
        target_precompile_headers(${target} PRIVATE ${PX_PCH_STANDARD})
    elseif(owner)
        target_precompile_headers(${target} REUSE_FROM ${owner})
    else()
        target_precompile_headers(${target} PRIVATE ${PX_PCH_STANDARD})
        set_property(GLOBAL PROPERTY PX_PCH_LIBRARY ${target})
    endif()
endfunction()

# px_library(<name> [DEPS <libs>...] [PRIVATE_DEPS <libs>...])
# A static library made of every .cpp and .h in the calling folder. Libraries include each other
# as <folder/File.h>, so the source root is the include root.
function(px_library name)
    cmake_parse_arguments(ARG "" "" "DEPS;PRIVATE_DEPS" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
    if(ARG_PRIVATE_DEPS)
        # Compiled with the definitions of its system libraries (_REENTRANT...), which change what the
        # standard headers declare under GCC: a header of its own.
        px_program_code(${name} OWN_HEADER)
    else()
        px_program_code(${name})
    endif()
endfunction()

# px_test_suites(<test executable> <labels>)
# One ctest test per GoogleTest suite of the executable (cmake/PxTestSuites.cmake, run by ctest), with
# the labels and the environment of every test: PX_TEST_DATA (the fixtures) and PINXORA_BUNDLE (the
# folder holding the compiled AppResources, where the application finds its resources).
function(px_test_suites target labels)
    set(include ${CMAKE_CURRENT_BINARY_DIR}/${target}_suites_include.cmake)
    file(GENERATE OUTPUT ${include} CONTENT
"set(px_exe [==[$<TARGET_FILE:${target}>]==])
set(px_list [==[${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake]==])
set(px_include [==[${include}]==])
set(px_labels [==[${labels}]==])
set(px_environment [==[PX_TEST_DATA=${PROJECT_SOURCE_DIR}/tests/data;PINXORA_BUNDLE=${CMAKE_BINARY_DIR}]==])
include([==[${PROJECT_SOURCE_DIR}/cmake/PxTestSuites.cmake]==])
")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include})
endfunction()

# px_tests(<folder> DEPS <libs>...)
# One GoogleTest executable per library from tests/<folder>/*.cpp; tests/<folder>/concurrency/*.cpp
# form a second executable labelled "concurrency" so the thread-sanitizer build can run just those.
#
# The test executables link at a fixed address (-no-pie): a position-independent one has its half a
# million pointers relocated at every start, a fifth of the time a test process takes to start under
# the address sanitizer, and the tests run one process per few suites. The thread sanitizer's shadow
# layout is made for position-independent programs, so its build keeps them.
set(px_test_link_options -no-pie)
if(PX_SANITIZE MATCHES "thread")
    set(px_test_link_options "")
endif()
function(px_tests folder)
    cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
    string(REPLACE "/" "_" base ${folder})
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp)
    if(sources)
        add_executable(${base}_tests ${sources})
        target_link_libraries(${base}_tests PRIVATE ${ARG_DEPS} px_testsupport px_testmain)
        target_link_options(${base}_tests PRIVATE ${px_test_link_options})
        target_precompile_headers(${base}_tests REUSE_FROM px_testsupport)
        px_test_suites(${base}_tests "${base}")
    endif()
    file(GLOB csources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/concurrency/*.cpp)
    if(csources)
        add_executable(${base}_concurrency_tests ${csources})
        set_property(GLOBAL APPEND PROPERTY PX_CONCURRENCY_TESTS ${base}_concurrency_tests)
        target_link_libraries(${base}_concurrency_tests PRIVATE ${ARG_DEPS} px_testsupport px_testmain)
        target_link_options(${base}_concurrency_tests PRIVATE ${px_test_link_options})
        target_precompile_headers(${base}_concurrency_tests REUSE_FROM px_testsupport)
        px_test_suites(${base}_concurrency_tests "${base};concurrency")
    endif()
endfunction()
