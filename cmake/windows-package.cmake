# The Windows package: `make package-windows` runs CPack in the Windows
# build and makes tabrix-<version>-win64.zip, a folder of three files:
#   tabrix.exe   the program, statically linked
#   README.txt   the README for Windows users, docs/README-windows.txt
#   tabrix.txt   the manual for Windows users, docs/tabrix-windows.txt
# The two texts are plain ASCII, as every code page of a console window
# shows it, and get CR LF line ends, as Windows' editors show them.
# tools/check-windows-package.sh checks the zip (`make package-windows`
# runs it): the texts' characters, width, line ends, shape and words, and
# the version resource of tabrix.exe.

set(TABRIX_WINDOWS_TEXTS ${CMAKE_BINARY_DIR}/windows-package)

add_custom_command(
  OUTPUT ${TABRIX_WINDOWS_TEXTS}/tabrix.txt
  COMMAND ${CMAKE_COMMAND} -DINPUT=${PROJECT_SOURCE_DIR}/docs/tabrix-windows.txt
          -DVERSION=${PROJECT_VERSION} -DOUTPUT=${TABRIX_WINDOWS_TEXTS}/tabrix.txt
          -P ${PROJECT_SOURCE_DIR}/cmake/windows-text.cmake
  DEPENDS ${PROJECT_SOURCE_DIR}/docs/tabrix-windows.txt ${PROJECT_SOURCE_DIR}/cmake/windows-text.cmake
  COMMENT "The manual as text"
  VERBATIM)
add_custom_command(
  OUTPUT ${TABRIX_WINDOWS_TEXTS}/README.txt
  COMMAND ${CMAKE_COMMAND} -DINPUT=${PROJECT_SOURCE_DIR}/docs/README-windows.txt
          -DVERSION=${PROJECT_VERSION} -DOUTPUT=${TABRIX_WINDOWS_TEXTS}/README.txt
          -P ${PROJECT_SOURCE_DIR}/cmake/windows-text.cmake
  DEPENDS ${PROJECT_SOURCE_DIR}/docs/README-windows.txt ${PROJECT_SOURCE_DIR}/cmake/windows-text.cmake
  COMMENT "The README as text"
  VERBATIM)
add_custom_target(tabrix-windows-texts ALL DEPENDS ${TABRIX_WINDOWS_TEXTS}/tabrix.txt
                                                   ${TABRIX_WINDOWS_TEXTS}/README.txt)
install(FILES ${TABRIX_WINDOWS_TEXTS}/README.txt ${TABRIX_WINDOWS_TEXTS}/tabrix.txt DESTINATION .
        COMPONENT windows)

# The package holds what `make windows` and the texts made; installing
# builds nothing more (not the tests).
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME tabrix)
set(CPACK_PACKAGE_VENDOR "tabrix developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "write a cosine lookup table as PIC assembler source")
set(CPACK_PACKAGE_FILE_NAME tabrix-${PROJECT_VERSION}-win64)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_COMPONENTS_ALL windows)
set(CPACK_ARCHIVE_COMPONENT_INSTALL OFF)
include(CPack)
