# Runs the program with ARGS (separated by commas) and checks its exit code (CODE), that stdout matches STDOUT and
# stderr matches STDERR (regular expressions, when given), with standard output sent to OUTPUT_FILE
# when given (/dev/full for a full disk). A program that does not end within 60 s fails.
# cmake -DPROGRAM=<exe> -DARGS=<a,b> -DCODE=<n> [-DSTDOUT=<re>] [-DSTDERR=<re>] [-DOUTPUT_FILE=<path>] -P CommandTest.cmake
string(REPLACE "," ";" ARGS "${ARGS}")
set(redirect)
if(DEFINED OUTPUT_FILE)
    set(redirect OUTPUT_FILE ${OUTPUT_FILE})
endif()
execute_process(
    COMMAND ${PROGRAM} ${ARGS}
    RESULT_VARIABLE result
    OUTPUT_VARIABLE output
    ERROR_VARIABLE error
    ${redirect}
    TIMEOUT 60)
if(NOT result STREQUAL "${CODE}")
    message(FATAL_ERROR "expected exit code ${CODE}, got '${result}'\nstdout: ${output}\nstderr: ${error}")
endif()
if(DEFINED STDOUT AND NOT output MATCHES "${STDOUT}")
    message(FATAL_ERROR "stdout does not match '${STDOUT}': '${output}'")
endif()
if(DEFINED STDERR AND NOT error MATCHES "${STDERR}")
    message(FATAL_ERROR "stderr does not match '${STDERR}': '${error}'")
endif()
