# Cross-compiling for 64-bit Windows with Debian's MinGW-w64 (the package
# g++-mingw-w64-x86-64). `make windows` passes this file to CMake.
#
# The program is linked statically, the C++ and GCC run-time libraries
# included, so tabrix.exe is one file that runs on a Windows without them.
# The compiler is the posix-threads one: its C++ library has std::thread and
# std::mutex, and with -static nothing of it is left for a DLL.
#
# Programs built here run on this machine under wine (the package wine64):
# CTest runs the unit tests through it as the cross-compiling emulator.
# WINEPREFIX and WINEDEBUG come from the environment (mk/windows.mk).

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TABRIX_MINGW_TRIPLE x86_64-w64-mingw32)
find_program(CMAKE_CXX_COMPILER NAMES ${TABRIX_MINGW_TRIPLE}-g++-posix ${TABRIX_MINGW_TRIPLE}-g++
             REQUIRED)
find_program(CMAKE_C_COMPILER NAMES ${TABRIX_MINGW_TRIPLE}-gcc-posix ${TABRIX_MINGW_TRIPLE}-gcc)
find_program(CMAKE_RC_COMPILER NAMES ${TABRIX_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${TABRIX_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

find_program(TABRIX_WINE NAMES wine wine64)
if(TABRIX_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${TABRIX_WINE})
endif()
