# Installs the build into PREFIX (emptied first) and checks the installed files: the program, the
# bundle where the program finds it, the desktop entry, the painting type and the icon; then runs the
# installed program with --version, which must find nothing missing. The desktop entry must pass
# desktop-file-validate when that is installed.
# cmake -DBUILD_DIR=<build> -DPREFIX=<folder> -P InstallTest.cmake
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE error)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "cmake --install failed (${result}): ${output}${error}")
endif()
foreach(path
        bin/pinxora
        share/pinxora/AppResources/Resources/system_iPad.vrf
        share/pinxora/AppResources/Resources/Languages/EN/Strings.vsf
        share/applications/pinxora.desktop
        share/mime/packages/pinxora.xml
        share/icons/hicolor/scalable/apps/pinxora.svg)
    if(NOT EXISTS ${PREFIX}/${path})
        message(FATAL_ERROR "not installed: ${path}")
    endif()
endforeach()
file(READ ${PREFIX}/share/applications/pinxora.desktop entry)
foreach(line "Exec=pinxora %f" "Icon=pinxora" "StartupWMClass=pinxora" "MimeType=application/x-pinxora-painting;")
    string(FIND "${entry}" "${line}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "the desktop entry lacks '${line}'")
    endif()
endforeach()
# The distribution's validator, where it is installed, must accept the entry as it ships (Debian 12's knows
# the entry format up to version 1.4).
find_program(DESKTOP_FILE_VALIDATE desktop-file-validate)
if(DESKTOP_FILE_VALIDATE)
    execute_process(COMMAND ${DESKTOP_FILE_VALIDATE} ${PREFIX}/share/applications/pinxora.desktop
        RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE error)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "desktop-file-validate refuses the desktop entry: ${output}${error}")
    endif()
else()
    message(STATUS "desktop-file-validate is not installed: the desktop entry is not validated")
endif()
file(READ ${PREFIX}/share/mime/packages/pinxora.xml mime)
foreach(piece "type=\"application/x-pinxora-painting\"" "pattern=\"*.ptg\"" "value=\"Corvid Atelier Project file. \"")
    string(FIND "${mime}" "${piece}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "the painting type lacks ${piece}")
    endif()
endforeach()
execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=PINXORA_BUNDLE ${PREFIX}/bin/pinxora --version
    RESULT_VARIABLE result OUTPUT_VARIABLE output)
if(NOT result EQUAL 0 OR NOT output MATCHES "^pinxora ")
    message(FATAL_ERROR "the installed program does not run: ${result} ${output}")
endif()
file(REMOVE_RECURSE ${PREFIX})
