# Installing the game and packing what is installed.
#
# POSIX (`cmake --install`, `make install`): the game in the binary directory, recall(6) in the
# manual's section 6, README, LICENSE and CHANGELOG in the documentation directory, all under the
# prefix (GNUInstallDirs). RECALL_PACKAGE_FORMAT picks the package CPack makes of it:
#   TGZ  the install tree as it stands (the default on POSIX);
#   DEB  the same tree laid out as Debian's policy has it: the game in /usr/games, the manual page
#        compressed, and a copyright file and changelogs in place of LICENSE;
#   ZIP  Windows: recall.exe, README.txt and LICENSE.txt side by side, with CR LF line ends.
include(GNUInstallDirs)

if(WIN32)
  set(default_package_format ZIP)
else()
  set(default_package_format TGZ)
endif()
set(RECALL_PACKAGE_FORMAT ${default_package_format} CACHE STRING
    "The package that CPack makes: TGZ, DEB (POSIX) or ZIP (Windows)")
set_property(CACHE RECALL_PACKAGE_FORMAT PROPERTY STRINGS TGZ DEB ZIP)
set(RECALL_GAMES_DIR ${CMAKE_INSTALL_BINDIR} CACHE STRING
    "Where the game is installed, relative to the prefix (Debian: games)")
set(RECALL_MAINTAINER "The recall authors <maintainers@users.noreply.c-seed-5ff5588a.example>"
    CACHE STRING "Who answers for the packages: a name and an address in angle brackets")

set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(release_files LICENSE CHANGELOG.md)
list(TRANSFORM release_files PREPEND ${PROJECT_SOURCE_DIR}/)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${release_files}
                                                                ${PROJECT_SOURCE_DIR}/man/README.in)

set(package_files ${PROJECT_BINARY_DIR}/package)

# The players' README of a package, from man/README.in: the version and the copyright filled
# in, and of the lines that begin with a list of packages in brackets ("[TGZ DEB] ...") only
# those of this package kept, so that no copy speaks of a file its package lacks.
function(recall_player_readme format target)
  configure_file(${PROJECT_SOURCE_DIR}/man/README.in ${target} @ONLY)
  file(READ ${target} text)
  set(text "\n${text}")
  string(REGEX REPLACE "\n\\[[A-Z ]*${format}[A-Z ]*\\] " "\n" text "${text}")
  string(REGEX REPLACE "\n\\[[A-Z ]+\\] [^\n]*" "" text "${text}")
  string(SUBSTRING "${text}" 1 -1 text)
  if(format STREQUAL "ZIP")
    # Windows readers expect CR LF in a text file.
    string(REPLACE "\n" "\r\n" text "${text}")
  endif()
  file(WRITE ${target} "${text}")
endfunction()

if(WIN32)
  recall_player_readme(ZIP ${package_files}/README.txt)
  file(READ ${PROJECT_SOURCE_DIR}/LICENSE text)
  string(REPLACE "\r\n" "\n" text "${text}")
  string(REPLACE "\n" "\r\n" text "${text}")
  file(WRITE ${package_files}/LICENSE.txt "${text}")
  install(TARGETS recall RUNTIME DESTINATION .)
  install(FILES ${package_files}/README.txt ${package_files}/LICENSE.txt DESTINATION .)
else()
  configure_file(${PROJECT_SOURCE_DIR}/man/recall.6.in ${package_files}/recall.6 @ONLY)
  install(TARGETS recall RUNTIME DESTINATION ${RECALL_GAMES_DIR})
  if(RECALL_PACKAGE_FORMAT STREQUAL "DEB")
    recall_player_readme(DEB ${package_files}/README)
    include(${CMAKE_CURRENT_LIST_DIR}/debian.cmake)
  else()
    recall_player_readme(TGZ ${package_files}/README)
    install(FILES ${package_files}/recall.6 DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
    install(FILES ${package_files}/README ${release_files} DESTINATION ${CMAKE_INSTALL_DOCDIR})
  endif()
endif()

# ---- CPack ---------------------------------------------------------------------------------

set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
# A release's version, or a snapshot's name with its commit (cmake/release-name.cmake): the
# Debian package's version and every package's file name.
set(CPACK_PACKAGE_VERSION ${RECALL_VERSION_NAME})
set(CPACK_PACKAGE_VENDOR "The recall authors")
set(CPACK_PACKAGE_CONTACT ${RECALL_MAINTAINER})
# As Debian writes a synopsis: no article, no full stop.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "number-memory game for one player at a text console")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
if(WIN32)
  set(CPACK_RESOURCE_FILE_README ${package_files}/README.txt)
else()
  set(CPACK_RESOURCE_FILE_README ${package_files}/README)
endif()
set(CPACK_GENERATOR ${RECALL_PACKAGE_FORMAT})
set(CPACK_STRIP_FILES ON)
set(CPACK_VERBATIM_VARIABLES ON)
# The packages are built from a build tree, never from the sources as they lie.
set(CPACK_SOURCE_GENERATOR "")

string(TOLOWER ${CMAKE_SYSTEM_NAME} system_name)
set(CPACK_PACKAGE_FILE_NAME
    ${PROJECT_NAME}-${RECALL_VERSION_NAME}-${system_name}-${CMAKE_SYSTEM_PROCESSOR})
# A Windows zip is opened into a folder of its name anyway; a tarball keeps its own.
if(RECALL_PACKAGE_FORMAT STREQUAL "ZIP")
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
endif()

# Packages of the same sources are the same bytes, whenever and wherever they are made: every
# member's time is SOURCE_DATE_EPOCH, and so is the time stamp that stripping writes into
# recall.exe. Unset, it is the release's date in the changelog (midnight UTC), which is the
# manual page's date already and is the same in every clone and at every later build; for a
# snapshot, the time of its commit, the same for every build of that commit.
set(CPACK_RECALL_RELEASE_EPOCH ${RECALL_RELEASE_EPOCH})
set(CPACK_RECALL_VERSION_NAME ${RECALL_VERSION_NAME})
set(CPACK_RECALL_COMMIT_KNOWN ${RECALL_RELEASED})
if(RECALL_COMMIT)
  set(CPACK_RECALL_COMMIT_KNOWN TRUE)
endif()
# A build tree's own settings for CPack, read after those (the arm64 Debian package's
# dependencies, say).
set(RECALL_CPACK_SETTINGS "" CACHE FILEPATH "A further file CPack reads before it packs")
set(CPACK_RECALL_SETTINGS ${RECALL_CPACK_SETTINGS})
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/cpack-settings.cmake)

include(CPack)
