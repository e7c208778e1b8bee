# cmake -DINPUT=... -DOUTPUT=... [-DGROFF=groff] -P windows-text.cmake
# Writes INPUT as a text file for Windows: a manual page rendered by groff
# as plain UTF-8 text (no bold or underline by overstriking) when GROFF is
# given, the file as it is otherwise; CR LF at every line end.

if(GROFF)
  execute_process(COMMAND ${GROFF} -man -rHY=0 -Tutf8 -P-c -P-b -P-o -P-u ${INPUT}
                  OUTPUT_VARIABLE text RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "groff could not render ${INPUT}")
  endif()
else()
  file(READ ${INPUT} text)
endif()
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
get_filename_component(directory ${OUTPUT} DIRECTORY)
file(MAKE_DIRECTORY ${directory})
file(WRITE ${OUTPUT} "${text}")
