# cmake -DINPUT=... -DOUTPUT=... -DVERSION=1.2.0 -P windows-text.cmake
# Writes the plain text INPUT as a text file for Windows: @VERSION@ becomes
# VERSION, and every line ends with CR LF.

file(READ ${INPUT} text)
string(CONFIGURE "${text}" text @ONLY)
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
get_filename_component(directory ${OUTPUT} DIRECTORY)
file(MAKE_DIRECTORY ${directory})
file(WRITE ${OUTPUT} "${text}")
