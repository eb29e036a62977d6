# Read by CPack when it packs the arm64 Debian package (RECALL_CPACK_SETTINGS of the
# arm64-debian preset): its dependencies, which dpkg-shlibdeps cannot find on an amd64 machine.
#
# dpkg-shlibdeps finds the arm64 libraries here only as Debian's cross packages install them
# (-l/usr/aarch64-linux-gnu/lib), and takes their dependency from those packages' own files. It
# then gives "libc6:arm64 (>= 2.36), libgcc-s1-arm64-cross (>= 3.0), libstdc++6:arm64", where
# the amd64 game gets "libc6 (>= 2.34), libgcc-s1 (>= 3.0), libstdc++6 (>= 11)": the cross
# packages of the C and C++ libraries have no symbols file, only shlibs files giving one version
# for the whole library (the cross build's own, or none), and the symbols file of
# libgcc-s1-arm64-cross names that package, which no arm64 system has. Given this machine's
# amd64 symbols files in their place, it finds none of the 51 symbols the game takes at arm64's
# first glibc version node, GLIBC_2.17 (amd64's is GLIBC_2.2.5). Only arm64's own libc6,
# libgcc-s1 and libstdc++6 carry the symbols files it needs, and installing them takes a second
# dpkg architecture on this machine.
# So the dependencies are read from the game's own version needs, as the symbols files would
# give them:
# - a glibc version node (GLIBC_2.34) is the glibc release that brought it: libc6 (>= 2.34);
# - a node of the C++ or GCC runtime (GLIBCXX_3.4.29, GCC_3.0) is looked up in this machine's
#   symbols file of the same package, which lists each node with the release that brought it:
#   the cross compiler is the same GCC release as the native one, so its nodes mean the same.
# The amd64 package's dependencies come out the same from this reading of its game.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)

list(GET CPACK_INSTALL_CMAKE_PROJECTS 0 arm64_build_tree)
set(arm64_game ${arm64_build_tree}/recall)
find_program(arm64_readelf NAMES aarch64-linux-gnu-readelf readelf REQUIRED)
execute_process(COMMAND ${arm64_readelf} --version-info --wide ${arm64_game}
                OUTPUT_VARIABLE version_info COMMAND_ERROR_IS_FATAL ANY)

# The packages of the libraries the game may need, by their file names.
set(package_of_libc.so.6 libc6)
set(package_of_libm.so.6 libc6)
set(package_of_ld-linux-aarch64.so.1 libc6)
set(package_of_libstdc++.so.6 libstdc++6)
set(package_of_libgcc_s.so.1 libgcc-s1)

# The release of `package` that brought version node `node`.
function(release_of_node package node result)
  if(package STREQUAL "libc6")
    string(REGEX REPLACE "^GLIBC_" "" release ${node})
    set(${result} ${release} PARENT_SCOPE)
    return()
  endif()
  execute_process(COMMAND dpkg-query --control-path ${package} symbols
                  OUTPUT_VARIABLE symbols_file OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT EXISTS "${symbols_file}")
    message(FATAL_ERROR "no symbols file of ${package} on this machine to date ${node} by")
  endif()
  string(REPLACE "." "\\." node_pattern ${node})
  file(STRINGS ${symbols_file} node_line REGEX "^ ${node_pattern}@${node_pattern} ")
  if(NOT node_line)
    message(FATAL_ERROR "${symbols_file} does not know the version node ${node}")
  endif()
  string(REGEX REPLACE "^ [^ ]+ ([^ ]+).*$" "\\1" release "${node_line}")
  set(${result} ${release} PARENT_SCOPE)
endfunction()

set(arm64_packages "")
string(REPLACE "\n" ";" version_lines "${version_info}")
foreach(line IN LISTS version_lines)
  if(line MATCHES "File: ([^ ]+)")
    set(library ${CMAKE_MATCH_1})
    set(package ${package_of_${library}})
    if(NOT package)
      message(FATAL_ERROR "${arm64_game} needs ${library}, which no package here is known for")
    endif()
    list(APPEND arm64_packages ${package})
  elseif(line MATCHES "Name: ([A-Z_]+[0-9.]+)" AND package)
    release_of_node(${package} ${CMAKE_MATCH_1} release)
    if(NOT DEFINED newest_${package} OR release VERSION_GREATER newest_${package})
      set(newest_${package} ${release})
    endif()
  endif()
endforeach()
if(NOT arm64_packages)
  message(FATAL_ERROR "${arm64_game} needs no shared library: it is no dynamically linked game")
endif()

list(REMOVE_DUPLICATES arm64_packages)
list(SORT arm64_packages)
set(depends "")
foreach(package IN LISTS arm64_packages)
  if(DEFINED newest_${package})
    list(APPEND depends "${package} (>= ${newest_${package}})")
  else()
    list(APPEND depends ${package})
  endif()
endforeach()
list(JOIN depends ", " CPACK_DEBIAN_PACKAGE_DEPENDS)
message(STATUS "arm64 package depends on: ${CPACK_DEBIAN_PACKAGE_DEPENDS}")
