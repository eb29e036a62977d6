# Cross-compiling for 64-bit ARM Linux with Debian's aarch64 toolchain (g++-aarch64-linux-gnu).
# Its programs run here under qemu's user-mode emulator; no binfmt_misc handler is assumed, so
# CTest starts each one through the emulator itself.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(aarch64_triplet aarch64-linux-gnu)
set(CMAKE_C_COMPILER ${aarch64_triplet}-gcc)
set(CMAKE_CXX_COMPILER ${aarch64_triplet}-g++)

set(CMAKE_FIND_ROOT_PATH /usr/${aarch64_triplet})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The game is linked statically and needs nothing more; the test programs are linked against
# the cross C++ library, whose loader and libraries the emulator finds under the triplet's root.
# Packing needs no emulator, so a build without one configures all the same.
find_program(RECALL_QEMU_AARCH64 qemu-aarch64-static)
if(RECALL_QEMU_AARCH64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${RECALL_QEMU_AARCH64} -L /usr/${aarch64_triplet})
endif()

# GCC 12 for aarch64 at -O3 (a Release build) warns of -Wrestrict inside libstdc++'s
# char_traits.h, reached from tests/unit/game/game_test.cpp: a false positive of that compiler,
# which x86-64's does not give for the same code. Still shown, no longer fatal.
set(CMAKE_CXX_FLAGS_INIT "-Wno-error=restrict")
