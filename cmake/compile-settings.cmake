# The compiler settings of the project's own code, attached to each of its targets once they
# are all defined, so that what the project builds from elsewhere (GoogleTest from Debian's
# sources in a cross build) keeps the flags it was written for: the next compiler's new
# warning in someone else's code must not break a packager's build.
#
# RECALL_WERROR makes the warnings errors. It is off unless asked for: the presets, and so
# `make check` and `make dist`, ask for it; a packager configuring the sources without a preset
# gets the warnings and a build that does not stop at them.
option(RECALL_WERROR "Treat the compiler's warnings as errors in the project's own code" OFF)

set(recall_warnings -Wall -Wextra -Wpedantic)
if(RECALL_WERROR)
  list(APPEND recall_warnings -Werror)
endif()
# The literal reader's arithmetic is defined operation by operation in doubles, and so are the
# tests' expected values: no contraction into fused multiply-adds (some architectures contract
# by default), no value-changing optimisations.
set(recall_arithmetic -ffp-contract=off -fno-fast-math)

# Absolute paths of the source tree (and so of the build trees inside it) are written into the
# debugging information, into assertion texts and, through them, into the build ID: mapped to
# ".", two clones at different paths build the same bytes.
set(recall_path_map -ffile-prefix-map=${PROJECT_SOURCE_DIR}=.)

function(recall_apply_compile_settings directory)
  get_property(targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target ${targets})
    get_property(type TARGET ${target} PROPERTY TYPE)
    if(type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
      target_compile_options(${target} PRIVATE
        "$<$<COMPILE_LANGUAGE:CXX>:${recall_warnings};${recall_arithmetic};${recall_path_map}>")
    endif()
  endforeach()
  get_property(subdirectories DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
  foreach(subdirectory ${subdirectories})
    # Only directories of this source tree: not GoogleTest's, added from outside it.
    cmake_path(IS_PREFIX PROJECT_SOURCE_DIR "${subdirectory}" NORMALIZE inside)
    if(inside)
      recall_apply_compile_settings(${subdirectory})
    endif()
  endforeach()
endfunction()

recall_apply_compile_settings(${PROJECT_SOURCE_DIR})
