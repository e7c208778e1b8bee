# The Windows package: `make package-windows` runs CPack in the Windows
# build and makes tabrix-<version>-win64.zip, a folder of three files:
#   tabrix.exe   the program, statically linked
#   README.txt   how a Windows user starts the program
#   tabrix.txt   the manual for Windows users
# The two texts are made from the manual's one source (cmake/manual.cmake,
# target tabrix-windows-texts): plain ASCII, as every code page of a
# console window shows it, with CR LF line ends, as Windows' editors show
# them.
# tools/check-windows-package.sh checks the zip (`make package-windows`
# runs it): the texts' characters, width, line ends, shape and words, and
# the version resource of tabrix.exe.

if(TARGET tabrix-windows-texts)
  install(FILES ${TABRIX_WINDOWS_TEXTS}/README.txt ${TABRIX_WINDOWS_TEXTS}/tabrix.txt DESTINATION .
          COMPONENT windows)
endif()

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
