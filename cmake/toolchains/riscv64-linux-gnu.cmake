# Cross build for riscv64 Linux with Debian's cross compiler
# (g++-riscv64-linux-gnu); the tests run under qemu-user:
#
#   cmake -S . -B build-riscv64 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/riscv64-linux-gnu.cmake
#   cmake --build build-riscv64 -j6 && ctest --test-dir build-riscv64 -j6
#
# GoogleTest is built for the target from Debian's source in /usr/src/googletest.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR riscv64)

set(CMAKE_C_COMPILER riscv64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER riscv64-linux-gnu-g++)

set(VEXLAN_TARGET_ROOT /usr/riscv64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH ${VEXLAN_TARGET_ROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# ctest starts every test program through this; the end-to-end runner gets
# it passed explicitly.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-riscv64 -L ${VEXLAN_TARGET_ROOT})
