# The manual's forms, each made from its one source, docs/manual/tabrix.manual,
# by docs/manual/render.py, with the version of project() and the date of
# that version in CHANGELOG.md:
#   man/tabrix.1             the manual page (target tabrix-man, with its
#                            compressed copy and groff's check)
#   man/web/tabrix.1         the manual page with the page's own section,
#                            which tools/manual-html.sh turns into the site's
#                            manual.html (target tabrix-manual-web)
#   windows-package/tabrix.txt, windows-package/README.txt
#                            the Windows texts (target tabrix-windows-texts):
#                            plain ASCII, at most 78 columns, CR LF
# Every build makes the manual page and the Windows texts, so that the tests
# of a Linux build read the forms the Windows zip carries too.

# Without python3 (a machine set up for `make run` alone) the program builds
# without its manual, and nothing of it is installed or packed.
find_program(TABRIX_PYTHON NAMES python3 NO_CMAKE_FIND_ROOT_PATH)
if(NOT TABRIX_PYTHON)
  message(WARNING "python3 is missing: the manual is not made (tools/install-deps.sh installs it)")
  return()
endif()

set(TABRIX_MANUAL_SOURCE ${PROJECT_SOURCE_DIR}/docs/manual/tabrix.manual)
set(TABRIX_MANUAL_RENDER ${PROJECT_SOURCE_DIR}/docs/manual/render.py)
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
                                                            ${PROJECT_SOURCE_DIR}/CHANGELOG.md)
file(STRINGS ${PROJECT_SOURCE_DIR}/CHANGELOG.md TABRIX_RELEASE_LINE
     REGEX "^## ${PROJECT_VERSION} \\([0-9-]+\\)$")
if(NOT TABRIX_RELEASE_LINE MATCHES "\\(([0-9]+-[0-9]+-[0-9]+)\\)")
  message(FATAL_ERROR "CHANGELOG.md has no line \"## ${PROJECT_VERSION} (YYYY-MM-DD)\" for the manual's date")
endif()
set(TABRIX_RELEASE_DATE ${CMAKE_MATCH_1})

# tabrix_manual(READER OUTPUT): OUTPUT, the form of the manual for READER
# (linux, web, windows or readme; render.py says what each is).
function(tabrix_manual reader output)
  get_filename_component(directory ${output} DIRECTORY)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${directory}
    COMMAND ${TABRIX_PYTHON} ${TABRIX_MANUAL_RENDER} ${reader} ${TABRIX_MANUAL_SOURCE} ${output}
            --version ${PROJECT_VERSION} --date ${TABRIX_RELEASE_DATE}
            --examples ${PROJECT_SOURCE_DIR}/examples
    DEPENDS ${TABRIX_MANUAL_SOURCE} ${TABRIX_MANUAL_RENDER} ${PROJECT_SOURCE_DIR}/examples/pic16-short.asm
            ${PROJECT_SOURCE_DIR}/examples/pic16-long.asm ${PROJECT_SOURCE_DIR}/examples/pic16e-short.asm
            ${PROJECT_SOURCE_DIR}/examples/pic16e-long.asm ${PROJECT_SOURCE_DIR}/examples/pic18.asm
            ${PROJECT_SOURCE_DIR}/examples/pic16-sine-pwm.asm
    COMMENT "The manual for the reader ${reader}: ${output}"
    VERBATIM)
endfunction()

# The manual page renders without a warning of groff, where groff is there
# (tools/install-deps.sh installs it); the stamp records a page that did.
find_program(TABRIX_GROFF groff NO_CMAKE_FIND_ROOT_PATH)
function(tabrix_manual_checked page stamp_variable)
  if(TABRIX_GROFF)
    add_custom_command(
      OUTPUT ${page}.checked
      COMMAND ${CMAKE_COMMAND} -DGROFF=${TABRIX_GROFF} -DINPUT=${page} -DSTAMP=${page}.checked -P
              ${PROJECT_SOURCE_DIR}/cmake/check-manual.cmake
      DEPENDS ${page} ${PROJECT_SOURCE_DIR}/cmake/check-manual.cmake
      COMMENT "Checking ${page} with groff"
      VERBATIM)
    set(${stamp_variable} ${page}.checked PARENT_SCOPE)
  else()
    set(${stamp_variable} "" PARENT_SCOPE)
  endif()
endfunction()

set(TABRIX_MAN_PAGE ${CMAKE_BINARY_DIR}/man/tabrix.1)
tabrix_manual(linux ${TABRIX_MAN_PAGE})
tabrix_manual_checked(${TABRIX_MAN_PAGE} TABRIX_MAN_CHECKED)

# The manual page is installed compressed, as Debian keeps its pages; -n
# leaves the name and time out of the gzip header, so the file depends on
# the page alone.
find_program(TABRIX_GZIP gzip NO_CMAKE_FIND_ROOT_PATH)
if(TABRIX_GZIP)
  set(TABRIX_MAN_OUTPUT ${CMAKE_BINARY_DIR}/man/installed/tabrix.1.gz)
  add_custom_command(
    OUTPUT ${TABRIX_MAN_OUTPUT}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man/installed
    COMMAND ${CMAKE_COMMAND} -E copy ${TABRIX_MAN_PAGE} ${CMAKE_BINARY_DIR}/man/installed/tabrix.1
    COMMAND ${TABRIX_GZIP} -9nf ${CMAKE_BINARY_DIR}/man/installed/tabrix.1
    DEPENDS ${TABRIX_MAN_PAGE}
    COMMENT "Compressing the manual page"
    VERBATIM)
else()
  set(TABRIX_MAN_OUTPUT ${TABRIX_MAN_PAGE})
endif()
add_custom_target(tabrix-man ALL DEPENDS ${TABRIX_MAN_OUTPUT} ${TABRIX_MAN_CHECKED})

set(TABRIX_WEB_MAN_PAGE ${CMAKE_BINARY_DIR}/man/web/tabrix.1)
tabrix_manual(web ${TABRIX_WEB_MAN_PAGE})
tabrix_manual_checked(${TABRIX_WEB_MAN_PAGE} TABRIX_WEB_MAN_CHECKED)
add_custom_target(tabrix-manual-web DEPENDS ${TABRIX_WEB_MAN_PAGE} ${TABRIX_WEB_MAN_CHECKED})

set(TABRIX_WINDOWS_TEXTS ${CMAKE_BINARY_DIR}/windows-package)
tabrix_manual(windows ${TABRIX_WINDOWS_TEXTS}/tabrix.txt)
tabrix_manual(readme ${TABRIX_WINDOWS_TEXTS}/README.txt)
add_custom_target(tabrix-windows-texts ALL DEPENDS ${TABRIX_WINDOWS_TEXTS}/tabrix.txt
                                                   ${TABRIX_WINDOWS_TEXTS}/README.txt)
