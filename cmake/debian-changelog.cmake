# cmake -DINPUT=CHANGELOG.md -DOUTPUT=changelog -DPACKAGE=tabrix -DVERSION=<version>
#       -DMAINTAINER="name <address>" -P debian-changelog.cmake
# Writes the project's CHANGELOG.md as a Debian changelog, the form in which
# a Debian package carries it (and lintian reads it). CHANGELOG.md holds one
# section per version, "## <version> (<yyyy-mm-dd>)", each a list of items
# ("- " and lines indented by two blanks that go on with it); the text
# before the first version is its introduction and is left out, and so are
# a section "## Unreleased" before it (changes the package does not hold
# yet) and the backticks of code. The newest version must be VERSION, the package's,
# so that the two cannot drift apart.

foreach(variable INPUT OUTPUT PACKAGE VERSION MAINTAINER)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "debian-changelog.cmake needs -D${variable}=...")
  endif()
endforeach()

# "Thu, 24 Dec 2026 00:00:00 +0000" for 2026 12 24: the day of the week by
# Zeller's congruence (0 is Saturday).
function(rfc2822_date year month day result)
  set(m ${month})
  set(y ${year})
  if(m LESS 3)
    math(EXPR m "${m} + 12")
    math(EXPR y "${y} - 1")
  endif()
  math(EXPR h "(${day} + (13 * (${m} + 1)) / 5 + ${y} % 100 + (${y} % 100) / 4 + (${y} / 100) / 4 + 5 * (${y} / 100)) % 7")
  set(weekdays Sat Sun Mon Tue Wed Thu Fri)
  list(GET weekdays ${h} weekday)
  set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
  math(EXPR month_index "${month} - 1")
  list(GET months ${month_index} month_name)
  set(${result} "${weekday}, ${day} ${month_name} ${year} 00:00:00 +0000" PARENT_SCOPE)
endfunction()

# The file as a list of its lines, with the characters that a CMake list
# gives a meaning to (; [ ]) held aside until a line is written out.
file(READ ${INPUT} content)
string(REPLACE ";" "@semicolon@" content "${content}")
string(REPLACE "[" "@open@" content "${content}")
string(REPLACE "]" "@close@" content "${content}")
string(REPLACE "\n" ";" lines "${content}")
set(text "")
set(entry_version "")
set(entry_date "")
set(newest "")

macro(close_entry)
  if(entry_version)
    string(APPEND text "\n -- ${MAINTAINER}  ${entry_date}\n")
  endif()
endmacro()

foreach(line IN LISTS lines)
  string(REPLACE "`" "" line "${line}")
  if(line MATCHES "^## ([0-9][0-9.]*) \\(([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])\\)$")
    close_entry()
    set(entry_version ${CMAKE_MATCH_1})
    # Leading zeros out, so that math() does not read the numbers as octal.
    math(EXPR month "1${CMAKE_MATCH_3} - 100")
    math(EXPR day "1${CMAKE_MATCH_4} - 100")
    rfc2822_date(${CMAKE_MATCH_2} ${month} ${day} entry_date)
    if(NOT newest)
      set(newest ${entry_version})
    else()
      string(APPEND text "\n")
    endif()
    string(APPEND text "${PACKAGE} (${entry_version}) unstable; urgency=medium\n\n")
  elseif(line STREQUAL "## Unreleased" AND NOT newest)
    # Left out with the introduction, up to the first version.
  elseif(line MATCHES "^##")
    message(FATAL_ERROR "${INPUT}: a version heading is \"## <version> (<yyyy-mm-dd>)\": ${line}")
  elseif(NOT entry_version OR line STREQUAL "")
    # The introduction, and the blank lines between the items.
  elseif(line MATCHES "^- (.*)$")
    string(APPEND text "  * ${CMAKE_MATCH_1}\n")
  elseif(line MATCHES "^  (.*)$")
    string(APPEND text "    ${CMAKE_MATCH_1}\n")
  else()
    message(FATAL_ERROR "${INPUT}: in the list of ${entry_version}, a line that is not an item: ${line}")
  endif()
endforeach()
close_entry()
string(REPLACE "@semicolon@" ";" text "${text}")
string(REPLACE "@open@" "[" text "${text}")
string(REPLACE "@close@" "]" text "${text}")

if(NOT newest STREQUAL VERSION)
  message(FATAL_ERROR "${INPUT}: the newest version is \"${newest}\", the package's is ${VERSION}")
endif()
file(WRITE ${OUTPUT} "${text}")
