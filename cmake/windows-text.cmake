# cmake -DINPUT=... -DOUTPUT=... [-DGROFF=groff] [-DVERSION=1.0.0] -P windows-text.cmake
# Writes INPUT as a text file for Windows, with CR LF at every line end.
# With GROFF, INPUT is the manual page, rendered in its Windows edition
# (the register W) as plain UTF-8 text: no bold or underline by
# overstriking, and no hyphenation, whose hyphens would not be ASCII.
# Without it, INPUT is a plain text in which @VERSION@ becomes VERSION.

if(GROFF)
  execute_process(COMMAND ${GROFF} -ww -man -rW1 -rHY=0 -Tutf8 -P-c -P-b -P-o -P-u ${INPUT}
                  OUTPUT_VARIABLE text ERROR_VARIABLE warnings RESULT_VARIABLE status)
  if(NOT status EQUAL 0 OR NOT warnings STREQUAL "")
    message(FATAL_ERROR "groff could not render ${INPUT} cleanly: ${warnings}")
  endif()
else()
  file(READ ${INPUT} text)
  string(CONFIGURE "${text}" text @ONLY)
endif()
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
get_filename_component(directory ${OUTPUT} DIRECTORY)
file(MAKE_DIRECTORY ${directory})
file(WRITE ${OUTPUT} "${text}")
