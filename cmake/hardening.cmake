# The program hardened as Debian builds its own (dpkg-buildflags with
# hardening=+all): the stack protector on every function with an array or
# an address taken, the checked forms of the C library's string and memory
# calls where the compiler knows the sizes (_FORTIFY_SOURCE, which needs
# the optimizer, so not in a Debug build), format strings checked, and on
# Linux a position-independent program whose relocations are resolved at
# start and then made read-only. MinGW-w64 has the stack protector and the
# checked calls too, from its libssp, which the static link takes in.
#
# The sanitizer and fuzzing builds leave the checked calls out: they would
# go round the sanitizers' own checks of the same calls.

include(CheckPIESupported)

if(CMAKE_SYSTEM_NAME STREQUAL "Linux" OR WIN32)
  add_compile_options(-fstack-protector-strong -Wformat -Werror=format-security)
  add_link_options(-fstack-protector-strong)
  # A level already in the flags (a Debian build passes dpkg-buildflags'
  # own) is left as it is: defining it twice is an error with -Werror.
  if(NOT TABRIX_SANITIZE AND NOT TABRIX_BUILD_FUZZ AND NOT CMAKE_CXX_FLAGS MATCHES "_FORTIFY_SOURCE")
    add_compile_definitions($<$<NOT:$<CONFIG:Debug>>:_FORTIFY_SOURCE=2>)
  endif()
endif()

if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  check_pie_supported(LANGUAGES CXX)
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
  add_link_options(LINKER:-z,relro,-z,now)
endif()
