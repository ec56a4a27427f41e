# The x86 (32-bit) build on an x86-64 Debian machine: gcc -m32 against the
# i386 packages of multiarch (./setup.sh --x86 installs them). The kernel here
# cannot start 32-bit programs, so tests and test discovery run under qemu-i386.
#   cmake -S . -B build-x86 -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/x86-toolchain.cmake

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)

set(CMAKE_C_COMPILER gcc)
set(CMAKE_CXX_COMPILER g++)
# SSE2 arithmetic instead of the x87 unit: floats round the way they do in the
# x86-64 build, so the measurement tests' closed forms hold on both.
set(CMAKE_C_FLAGS_INIT "-m32 -msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-m32 -msse2 -mfpmath=sse")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-m32")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-m32")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-m32")

# pkg-config answers with the i386 packages' flags and libraries.
find_program(SONDRIK_X86_PKG_CONFIG NAMES i686-linux-gnu-pkg-config i386-linux-gnu-pkg-config REQUIRED)
set(PKG_CONFIG_EXECUTABLE "${SONDRIK_X86_PKG_CONFIG}" CACHE FILEPATH "pkg-config for the i386 packages")

find_program(SONDRIK_QEMU_I386 qemu-i386 REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR "${SONDRIK_QEMU_I386}")

# VST3 hosts look for a bundle's library in Contents/<uname -m>-linux, and an x86
# Linux answers i686; JUCE would name the folder after the compiler's i386.
set(JUCE_TARGET_ARCHITECTURE i686 CACHE INTERNAL "VST3 bundle folder architecture")
