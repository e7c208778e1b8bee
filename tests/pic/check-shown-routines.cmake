# cmake -DSOURCE_DIR=... -DMAN_PAGE=... -DWINDOWS_TEXT=... -P check-shown-routines.cmake
# The routine of each program in examples/ (the lines between
# "; ---- routine begins" and "; ---- routine ends") must be shown as it is
# in the manual's forms that the build made from docs/manual/tabrix.manual:
# the manual page MAN_PAGE (between .nf and .fi, with each backslash
# written \e and each minus \-) and the Windows
# tabrix.txt WINDOWS_TEXT (each line indented by two blanks, and ASCII
# only, as the rest of that file). The PWM example
# reads its table through the long form, which it must hold as
# pic16-long.asm has it.

foreach(made MAN_PAGE WINDOWS_TEXT)
  if(NOT ${made} OR NOT EXISTS "${${made}}")
    message(FATAL_ERROR "${made} (${${made}}) is not made: build the project first, with python3")
  endif()
endforeach()
file(READ ${MAN_PAGE} man_page)
file(READ ${WINDOWS_TEXT} windows_text)
# Its line ends are tools/check-windows-package.sh's to check; CMake may
# or may not have kept their CRs.
string(REPLACE "\r" "" windows_text "${windows_text}")

set(failures "")
foreach(example pic16-short pic16-long pic16e-short pic16e-long pic18 pic16-sine-pwm)
  set(path ${SOURCE_DIR}/examples/${example}.asm)
  file(READ ${path} source)
  string(FIND "${source}" "; ---- routine begins\n" begin)
  string(FIND "${source}" "; ---- routine ends\n" end)
  string(FIND "${source}" "; ---- routine begins\n" last_begin REVERSE)
  if(begin EQUAL -1 OR end EQUAL -1 OR NOT begin EQUAL last_begin OR end LESS begin)
    string(APPEND failures "examples/${example}.asm: no single pair of routine markers\n")
    continue()
  endif()
  string(LENGTH "; ---- routine begins\n" marker_length)
  math(EXPR first "${begin} + ${marker_length}")
  math(EXPR length "${end} - ${first}")
  string(SUBSTRING "${source}" ${first} ${length} routine)
  if(routine STREQUAL "")
    string(APPEND failures "examples/${example}.asm: the routine is empty\n")
    continue()
  endif()
  if(NOT routine MATCHES "^[\t\n\r -~]*$")
    string(APPEND failures "examples/${example}.asm: the routine is not plain ASCII\n")
  endif()

  set(routine_of_${example} "${routine}")

  string(REPLACE "\\" "\\e" roff "${routine}")
  string(REPLACE "-" "\\-" roff "${roff}")
  set(roff ".nf\n${roff}.fi\n")

  string(REGEX REPLACE "\n$" "" windows "${routine}")
  string(REPLACE "\n" "\n  " windows "${windows}")
  set(windows "\n  ${windows}\n")
  string(REPLACE "\n  \n" "\n\n" windows "${windows}")

  foreach(shown man_page:roff windows_text:windows)
    string(REPLACE ":" ";" pair "${shown}")
    list(GET pair 0 document)
    list(GET pair 1 form)
    string(FIND "${${document}}" "${${form}}" at)
    if(at EQUAL -1)
      string(TOUPPER ${document} path)
      string(APPEND failures "${${path}} does not show the routine of examples/${example}.asm as it is\n")
    endif()
  endforeach()
endforeach()

file(READ ${SOURCE_DIR}/examples/pic16-sine-pwm.asm pwm)
if(DEFINED routine_of_pic16-long)
  string(FIND "${pwm}" "${routine_of_pic16-long}" at)
  if(at EQUAL -1)
    string(APPEND failures
           "examples/pic16-sine-pwm.asm does not hold the routine of examples/pic16-long.asm as it is\n")
  endif()
endif()

if(NOT failures STREQUAL "")
  message(FATAL_ERROR "${failures}")
endif()
message(STATUS "the routines of examples/ are shown as they are in the manual page and tabrix.txt")
