# tabrix_add_host: what every host's CMakeLists.txt sets, in one place.
#
#   tabrix_add_host(<platform>
#                   [SOURCES <file>...]         the host's own sources; by default
#                                               every *.cpp of its folder but main.cpp
#                   [PROGRAM_SOURCES <file>...] more sources of the program itself
#                                               (a resource script), beside main.cpp
#                   [INSTALL_DESTINATION <dir>] where `cmake --install` puts the
#                                               program; none: it is not installed
#                   [INSTALL_COMPONENT <name>]
#                   [NO_TERMINAL])              the host has no console terminal
#
# It defines the library tabrix_host_<platform> (linking the seam's layer,
# tabrix_host, and seeing the include tree layers/host_<platform>, so the
# host includes its own headers as "host/<platform>/<file>.hpp" and nothing
# above the seam), and the program `tabrix` from the folder's main.cpp in
# the top of the build folder, linked to the main flow and the host. Called
# from src/host/<platform>/CMakeLists.txt; anything else a host needs (its
# compile definitions, link options, a suffix) it sets on those two targets
# after the call.
#
# The global property TABRIX_HOST_HAS_TERMINAL says whether the host has a
# terminal: without one, the end-to-end tests that need a terminal are
# skipped, saying why.
function(tabrix_add_host platform)
  cmake_parse_arguments(PARSE_ARGV 1 arg "NO_TERMINAL" "INSTALL_DESTINATION;INSTALL_COMPONENT"
                        "SOURCES;PROGRAM_SOURCES")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "tabrix_add_host(${platform}): unknown arguments ${arg_UNPARSED_ARGUMENTS}")
  endif()
  set(folder ${CMAKE_CURRENT_SOURCE_DIR})
  if(NOT EXISTS ${folder}/main.cpp)
    message(FATAL_ERROR "tabrix_add_host(${platform}): ${folder}/main.cpp, the program's entry, is missing")
  endif()
  if(NOT arg_SOURCES)
    file(GLOB arg_SOURCES CONFIGURE_DEPENDS ${folder}/*.cpp)
    list(REMOVE_ITEM arg_SOURCES ${folder}/main.cpp)
  endif()

  set(library tabrix_host_${platform})
  add_library(${library} STATIC ${arg_SOURCES})
  target_include_directories(${library} PUBLIC ${TABRIX_LAYERS}/host_${platform})
  target_link_libraries(${library} PUBLIC tabrix_host)

  add_executable(tabrix ${folder}/main.cpp ${arg_PROGRAM_SOURCES})
  target_link_libraries(tabrix PRIVATE tabrix_table ${library})
  set_target_properties(tabrix PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
  if(arg_INSTALL_DESTINATION)
    if(arg_INSTALL_COMPONENT)
      install(TARGETS tabrix RUNTIME DESTINATION ${arg_INSTALL_DESTINATION}
              COMPONENT ${arg_INSTALL_COMPONENT})
    else()
      install(TARGETS tabrix RUNTIME DESTINATION ${arg_INSTALL_DESTINATION})
    endif()
  endif()

  if(arg_NO_TERMINAL)
    set_property(GLOBAL PROPERTY TABRIX_HOST_HAS_TERMINAL OFF)
  else()
    set_property(GLOBAL PROPERTY TABRIX_HOST_HAS_TERMINAL ON)
  endif()
endfunction()
