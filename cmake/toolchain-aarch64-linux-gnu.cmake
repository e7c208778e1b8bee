# Cross-building for aarch64 with Debian's cross compiler, against the
# multiarch :arm64 packages (GoogleTest, libvterm). Every program built here
# runs under qemu-user: the test programs through CMAKE_CROSSCOMPILING_EMULATOR,
# the program under test through the launcher that the tests pass on to the
# harness (TABRIX_LAUNCHER).
#
#   cmake -S . -B build-aarch64 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-aarch64-linux-gnu.cmake

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

# The programs run against the multiarch :arm64 run-time libraries (libc6,
# libstdc++6), the loader among them: /lib/ld-linux-aarch64.so.1 and
# /lib/aarch64-linux-gnu, where the emulator finds them under the prefix /.
# Not under the cross compiler's /usr/aarch64-linux-gnu: that tree has a
# loader but no lib/aarch64-linux-gnu, so the emulator falls back to the
# machine's path for the libraries, and its older loader runs the multiarch
# C library of another build. With the two mismatched, a child after fork
# spins in the C library before its first system call.
set(TABRIX_AARCH64_LIBRARIES / CACHE PATH "Where the emulator finds the aarch64 libraries")
find_program(TABRIX_QEMU_AARCH64 qemu-aarch64 REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${TABRIX_QEMU_AARCH64} -L ${TABRIX_AARCH64_LIBRARIES})

# Libraries and headers from the target's multiarch directories; programs
# (gpasm, strace) from the build machine.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_FIND_ROOT_PATH / /usr/aarch64-linux-gnu)

# pkg-config reads the target's .pc files only.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")
