# GoogleTest for the Windows build: Debian ships its sources (the package
# googletest, in /usr/src/googletest) but no library built for MinGW, so it
# is built here, once per build directory, with the same compiler as the
# program. It defines the targets that find_package(GTest) would:
# GTest::gtest, GTest::gtest_main, GTest::gmock and GTest::gmock_main.

set(TABRIX_GOOGLETEST_SOURCE /usr/src/googletest
    CACHE PATH "GoogleTest's sources, built for the Windows tests")
if(NOT EXISTS ${TABRIX_GOOGLETEST_SOURCE}/CMakeLists.txt)
  message(FATAL_ERROR "GoogleTest's sources are missing from ${TABRIX_GOOGLETEST_SOURCE}: "
                      "run tools/install-deps.sh windows")
endif()

# GoogleTest is not held to the project's warnings: the options of this
# directory are left out while its own are set.
get_directory_property(tabrix_saved_options COMPILE_OPTIONS)
set_directory_properties(PROPERTIES COMPILE_OPTIONS "")
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(${TABRIX_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
set_directory_properties(PROPERTIES COMPILE_OPTIONS "${tabrix_saved_options}")

foreach(library gtest gtest_main gmock gmock_main)
  if(NOT TARGET GTest::${library})
    add_library(GTest::${library} ALIAS ${library})
  endif()
endforeach()
