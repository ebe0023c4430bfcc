# A recording played without a window gives the painting that recorded it: the recording is taken out
# of a painting saved with it (pinxora extract), played on a fresh painting on one and on eight workers,
# twice, and on twenty (more jobs than the pool has threads on most machines); each played painting's
# cell digest must equal the saved painting's (opened with --start and an empty script). The played
# picture and painting are written where -o and --save say.
# cmake -DPROGRAM=<exe> -DPAINTING=<recorded painting> -DWORK=<scratch folder> -P PlayTest.cmake
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})

function(run_program out_var)
    execute_process(COMMAND ${PROGRAM} ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE error
        TIMEOUT 300)
    if(NOT result STREQUAL "0")
        message(FATAL_ERROR "pinxora ${ARGN}: exit '${result}'\nstdout: ${output}\nstderr: ${error}")
    endif()
    set(${out_var} "${output}" PARENT_SCOPE)
endfunction()

function(cells_of out_var output)
    if(NOT output MATCHES "cells: ([0-9a-f]+)")
        message(FATAL_ERROR "no cell digest in: ${output}")
    endif()
    set(${out_var} ${CMAKE_MATCH_1} PARENT_SCOPE)
endfunction()

run_program(recording extract ${PAINTING})
if(NOT recording MATCHES "<StrokeEvent>" OR NOT recording MATCHES "CommandID: ToolPreset")
    message(FATAL_ERROR "the extracted recording holds no stroke or tool: ${recording}")
endif()
file(WRITE ${WORK}/recording.txt "${recording}")
file(WRITE ${WORK}/nothing.txt "// plays nothing\n")

run_program(output play ${WORK}/nothing.txt --start ${PAINTING})
cells_of(saved "${output}")

set(runs "1;8;8;1;20")
set(index 0)
foreach(workers ${runs})
    math(EXPR index "${index} + 1")
    run_program(output play ${WORK}/recording.txt --workers ${workers} -o ${WORK}/played-${index}.png
        --save ${WORK}/played-${index}.ptg)
    cells_of(played "${output}")
    if(NOT played STREQUAL saved)
        message(FATAL_ERROR "run ${index} on ${workers} workers played cells ${played}, the painting holds ${saved}\n${output}")
    endif()
    foreach(file played-${index}.png played-${index}.ptg)
        if(NOT EXISTS ${WORK}/${file})
            message(FATAL_ERROR "${file} was not written")
        endif()
    endforeach()
endforeach()
