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
# The emulator is the one scripts/aarch64-emulator.sh finds running an aarch64 program, under
# whichever name this machine's qemu gives it, or RECALL_QEMU_AARCH64 (a name or a path) when
# that is set, checked the same way. Packing needs no emulator, so a build without one
# configures all the same. The search runs once a configure (this file is read more than once)
# and not for the compiler checks, which run no program.
set(RECALL_QEMU_AARCH64 "" CACHE STRING "The user-mode aarch64 emulator (found when empty)")
get_property(in_try_compile GLOBAL PROPERTY IN_TRY_COMPILE)
get_property(searched GLOBAL PROPERTY recall_aarch64_emulator SET)
if(NOT in_try_compile AND NOT searched)
  set(candidates ${RECALL_QEMU_AARCH64})
  # What an earlier search by name left in an old build tree.
  list(FILTER candidates EXCLUDE REGEX "-NOTFOUND$")
  execute_process(COMMAND ${CMAKE_CURRENT_LIST_DIR}/../scripts/aarch64-emulator.sh ${candidates}
                  OUTPUT_VARIABLE emulator OUTPUT_STRIP_TRAILING_WHITESPACE
                  ERROR_VARIABLE emulator_search ERROR_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE emulator_status)
  if(NOT emulator_status EQUAL 0)
    set(emulator "")
    message(WARNING "${emulator_search}\nThe arm64 tests cannot run here.")
  endif()
  set_property(GLOBAL PROPERTY recall_aarch64_emulator "${emulator}")
endif()
get_property(emulator GLOBAL PROPERTY recall_aarch64_emulator)
if(emulator)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${emulator} -L /usr/${aarch64_triplet})
endif()

# GCC 12 for aarch64 at -O3 (a Release build) warns of -Wrestrict inside libstdc++'s
# char_traits.h, reached from tests/unit/game/game_test.cpp: a false positive of that compiler,
# which x86-64's does not give for the same code. Still shown, no longer fatal.
set(CMAKE_CXX_FLAGS_INIT "-Wno-error=restrict")
