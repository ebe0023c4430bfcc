# Runs the program without a command on a machine without a display (none named, and SDL told to use
# X11, which then has nothing to connect to) and checks that it explains itself and exits with 1.
execute_process(
    COMMAND ${CMAKE_COMMAND} -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY SDL_VIDEODRIVER=x11 ${PROGRAM}
    RESULT_VARIABLE result
    OUTPUT_VARIABLE output
    ERROR_VARIABLE error
    TIMEOUT 60)
if(NOT result EQUAL 1)
    message(FATAL_ERROR "expected exit code 1, got '${result}'\nstdout: ${output}\nstderr: ${error}")
endif()
if(NOT error MATCHES "pinxora: cannot open a window \\(is there a display\\?")
    message(FATAL_ERROR "no clear message on stderr: '${error}'")
endif()
