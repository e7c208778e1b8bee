# cmake -DGROFF=groff -DINPUT=build/man/tabrix.1 -DSTAMP=... -P check-manual.cmake
# Renders a manual page that the build made as man does, with every
# warning on, and fails on any warning: a macro misspelt, a font or escape
# unknown, a line that cannot be set. The stamp records a page that
# rendered cleanly.

execute_process(COMMAND ${GROFF} -ww -man -Tutf8 -z ${INPUT} RESULT_VARIABLE status
                ERROR_VARIABLE warnings)
if(NOT status EQUAL 0 OR NOT warnings STREQUAL "")
  message(FATAL_ERROR "groff could not render ${INPUT} cleanly: ${warnings}")
endif()
file(TOUCH ${STAMP})
