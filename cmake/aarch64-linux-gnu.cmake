# Cross-compiles for aarch64 Linux with Debian's cross compiler and its arm64 multiarch -dev
# packages, running the tests under qemu-user: cmake -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
# Multiarch: arm64 libraries and CMake packages in /usr/lib/aarch64-linux-gnu, headers shared.
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig)
# Programs run with the arm64 multiarch loader and libraries (libc6:arm64, libstdc++6:arm64), not
# the cross compiler's copies under /usr/aarch64-linux-gnu: qemu -L there mixed its loader with
# the newer multiarch libc, and the first pthread_create never returned.
find_program(SDFGEN_QEMU_AARCH64 qemu-aarch64 REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${SDFGEN_QEMU_AARCH64})
