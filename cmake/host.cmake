# tabrix_add_host: what every host's CMakeLists.txt sets, in one place.
#
#   tabrix_add_host([SOURCES <file>...]         the host's own sources; by default
#                                               every *.cpp of its folder but main.cpp
#                   [PROGRAM_SOURCES <file>...] more sources of the program itself
#                                               (a resource script), beside main.cpp
#                   [INSTALL_DESTINATION <dir>] where `cmake --install` puts the
#                                               program; none: it is not installed
#                   [INSTALL_COMPONENT <name>]
#                   <what the host cannot>...)  the facts below, each a word
#
# The host's name is its folder's: src/host/<name>/CMakeLists.txt calls it,
# and a copy of the folder under another name is another host, with no word
# to change. It defines the library tabrix_host_<name> (linking the seam's
# layer, tabrix_host, and seeing the include tree layers/host_<name>, so the
# host includes its own headers as "host/<name>/<file>.hpp" and nothing
# above the seam), and the program from the folder's main.cpp in the top of
# the build folder, linked to the main flow and the host: `tabrix` for the
# host the build is made for (TABRIX_PLATFORM), `tabrix-<name>` for a host
# built beside it. Anything else a host needs (its compile definitions, link
# options, a suffix) it sets on those two targets after the call; the
# program's target is in TABRIX_HOST_PROGRAM.
#
# What the host cannot do or tell, where another host can; the end-to-end
# tests (tests/e2e) read these facts of the host the build is made for and
# expect that host's own answer:
#   NO_TERMINAL             no console terminal: the tests that need one are
#                           skipped, saying why
#   NO_ERROR_REASONS        its system says that a call failed, not why:
#                           every error is 162, general failure
#   NO_WRITE_EVENTS         what ends a process in the middle of a write (a
#                           pipe whose reader went away, a file size limit)
#                           ends it the system's way (a signal), not as the
#                           write's error (160, 101)
#   NO_CLOSED_STREAM_GUARD  a standard stream closed at the start keeps no
#                           number of its own: the table file may take it
#   NO_INTERRUPT            no interrupt source: the system's interrupt ends
#                           the process its own way, not with 255
#   NO_WAIT_FOR_ROOM        a write to an output that is full for a moment
#                           (a non-blocking pipe) fails; the host cannot
#                           wait for room
set(TABRIX_HOST_FACT_WORDS NO_TERMINAL NO_ERROR_REASONS NO_WRITE_EVENTS NO_CLOSED_STREAM_GUARD
                           NO_INTERRUPT NO_WAIT_FOR_ROOM)

# The global property TABRIX_HOST_FACTS holds the facts the host of the
# build declared; TABRIX_HOST_HAS_TERMINAL says whether it has a terminal.
function(tabrix_add_host)
  cmake_parse_arguments(PARSE_ARGV 0 arg "${TABRIX_HOST_FACT_WORDS}"
                        "INSTALL_DESTINATION;INSTALL_COMPONENT" "SOURCES;PROGRAM_SOURCES")
  set(folder ${CMAKE_CURRENT_SOURCE_DIR})
  get_filename_component(platform ${folder} NAME)
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "tabrix_add_host in ${folder}: unknown arguments ${arg_UNPARSED_ARGUMENTS} "
                        "(the host's name is its folder's, ${platform}, and is not given)")
  endif()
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

  if(platform STREQUAL TABRIX_PLATFORM)
    set(program tabrix)
  else()
    set(program tabrix-${platform})
  endif()
  set(TABRIX_HOST_PROGRAM ${program} PARENT_SCOPE)
  add_executable(${program} ${folder}/main.cpp ${arg_PROGRAM_SOURCES})
  target_link_libraries(${program} PRIVATE tabrix_table ${library})
  set_target_properties(${program} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
  if(arg_INSTALL_DESTINATION)
    if(arg_INSTALL_COMPONENT)
      install(TARGETS ${program} RUNTIME DESTINATION ${arg_INSTALL_DESTINATION}
              COMPONENT ${arg_INSTALL_COMPONENT})
    else()
      install(TARGETS ${program} RUNTIME DESTINATION ${arg_INSTALL_DESTINATION})
    endif()
  endif()

  # A host built beside the build's own declares nothing for its tests.
  if(NOT program STREQUAL tabrix)
    return()
  endif()
  set(facts)
  foreach(word ${TABRIX_HOST_FACT_WORDS})
    if(arg_${word})
      list(APPEND facts ${word})
    endif()
  endforeach()
  set_property(GLOBAL PROPERTY TABRIX_HOST_FACTS ${facts})
  if(arg_NO_TERMINAL)
    set_property(GLOBAL PROPERTY TABRIX_HOST_HAS_TERMINAL OFF)
  else()
    set_property(GLOBAL PROPERTY TABRIX_HOST_HAS_TERMINAL ON)
  endif()
endfunction()
