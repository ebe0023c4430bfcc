# A player killed while it writes its picture (-o) or its painting (--save) leaves no file under the
# target's name, only the write's temporary beside it and its private home in the temporary folder of
# the home given with --home; the next run sweeps both and writes the target whole. The program kills
# itself with SIGKILL at the first step of a save at which the target's temporary exists
# (PINXORA_TEST_KILL_WRITING), as a power cut would.
# cmake -DPROGRAM=<exe> -DSCRIPT=<a script that plays> -DWORK=<scratch folder> -P PlayKillTest.cmake
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/out)
set(home ${WORK}/home)

function(play out_var)
    execute_process(COMMAND ${PROGRAM} --home ${home} play ${SCRIPT} --size 64x50 ${ARGN}
        RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE error TIMEOUT 300)
    set(${out_var} "${result}" PARENT_SCOPE)
    set(last_error "${error}" PARENT_SCOPE)
endfunction()

function(expect_entries pattern count what)
    file(GLOB found LIST_DIRECTORIES true ${pattern})
    list(LENGTH found n)
    if(NOT n EQUAL count)
        message(FATAL_ERROR "${what}: ${n} entries match ${pattern}, expected ${count}: ${found}")
    endif()
endfunction()

foreach(option -o --save)
    if(option STREQUAL "-o")
        set(name picture.png)
    else()
        set(name painting.ptg)
    endif()
    set(target ${WORK}/out/${name})

    set(ENV{PINXORA_TEST_KILL_WRITING} ${target})
    play(result ${option} ${target})
    unset(ENV{PINXORA_TEST_KILL_WRITING})
    if(result STREQUAL "0" OR result MATCHES "^[0-9]+$")
        message(FATAL_ERROR "${option}: the player was not killed while writing (exit '${result}')\n${last_error}")
    endif()
    if(EXISTS ${target})
        message(FATAL_ERROR "${option}: the killed write left ${target}")
    endif()
    expect_entries(${WORK}/out/.${name}.*.tmp 1 "${option}: the killed write's temporary")
    expect_entries(${home}/tmp/pinxora-play.* 1 "${option}: the killed player's home")

    play(result ${option} ${target})
    if(NOT result STREQUAL "0")
        message(FATAL_ERROR "${option}: the next run failed (exit '${result}')\n${last_error}")
    endif()
    if(NOT EXISTS ${target})
        message(FATAL_ERROR "${option}: the next run did not write ${target}")
    endif()
    expect_entries(${WORK}/out/.${name}.*.tmp 0 "${option}: after the next run, temporaries")
    expect_entries(${home}/tmp/pinxora-play.* 0 "${option}: after the next run, player homes")
endforeach()
