# The install tree of the Debian package (the `debian` preset), and its control fields.
#
# Laid out as Debian's policy has it: the game in /usr/games (RECALL_GAMES_DIR=games under the
# prefix /usr), the manual page compressed, and in /usr/share/doc/recall the copyright file in
# Debian's machine-readable format (it carries the licence, so LICENSE itself is not installed
# again), the upstream changelog as changelog.gz and the package's own as changelog.Debian.gz.
#
# The packaged game is linked dynamically, as Debian links its programs: a static one would carry
# its own copy of the C and C++ libraries, which Debian's security updates of them never reach.
# Its dependencies are what dpkg-shlibdeps finds the game linked with, and nothing else.
if(RECALL_STATIC)
  message(FATAL_ERROR "The Debian package holds a dynamically linked game: configure it with "
                      "-DRECALL_STATIC=OFF (the debian preset does)")
endif()

find_program(RECALL_GZIP gzip REQUIRED)
find_program(RECALL_DATE date REQUIRED)

set(RECALL_DEBIAN_REVISION 1 CACHE STRING "The revision of the Debian package of this version")

set(debian_files ${package_files}/debian)
file(MAKE_DIRECTORY ${debian_files})

# Compressed as dh_compress would: at the highest level, and without a name or a time stamp, so
# that the same sources give the same bytes.
function(debian_gzip source target)
  execute_process(COMMAND ${RECALL_GZIP} -9 -n -c ${source} OUTPUT_FILE ${target}
                  COMMAND_ERROR_IS_FATAL ANY)
endfunction()

debian_gzip(${package_files}/recall.6 ${debian_files}/recall.6.gz)
debian_gzip(${PROJECT_SOURCE_DIR}/CHANGELOG.md ${debian_files}/changelog.gz)

# The copyright file, from LICENSE: its holders and its terms.
file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE copyright_line REGEX "^Copyright \\(c\\) ")
string(REGEX REPLACE "^Copyright \\(c\\) " "" copyright_holders "${copyright_line}")
file(READ ${PROJECT_SOURCE_DIR}/LICENSE license_text)
string(FIND "${license_text}" "Permission is hereby granted" terms_start)
if(NOT copyright_holders OR terms_start EQUAL -1)
  message(FATAL_ERROR "LICENSE is not the MIT licence with one copyright line")
endif()
string(SUBSTRING "${license_text}" ${terms_start} -1 license_terms)
string(STRIP "${license_terms}" license_terms)
string(REPLACE "\n\n" "\n.\n" license_terms "${license_terms}")
string(REPLACE "\n" "\n " license_terms "${license_terms}")
file(WRITE ${debian_files}/copyright
     "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
     "Upstream-Name: ${PROJECT_NAME}\n"
     "Upstream-Contact: ${RECALL_MAINTAINER}\n"
     "\n"
     "Files: *\n"
     "Copyright: ${copyright_holders}\n"
     "License: Expat\n"
     " ${license_terms}\n")

# The package's own changelog: one entry, dated as the release is, or as a snapshot's commit,
# which goes to no distribution (UNRELEASED, as Debian marks what is not to be uploaded).
execute_process(COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C ${RECALL_DATE} -u -R
                        -d @${RECALL_RELEASE_EPOCH}
                OUTPUT_VARIABLE release_date_rfc2822 OUTPUT_STRIP_TRAILING_WHITESPACE
                COMMAND_ERROR_IS_FATAL ANY)
if(RECALL_RELEASED)
  set(debian_distribution unstable)
  string(JOIN "" debian_entry
         "  * Package of release ${PROJECT_VERSION}, made by the project's own build.\n"
         "    What the release brings is in changelog.gz.\n")
else()
  set(debian_distribution UNRELEASED)
  # Lines of at most 80 columns, as lintian has them: the hash alone takes 40.
  string(JOIN "" debian_entry
         "  * Snapshot, not a release: commit ${RECALL_COMMIT}\n"
         "    after release ${PROJECT_VERSION}, made by the project's own build. What it\n"
         "    brings is the Unreleased entry of changelog.gz.\n")
endif()
file(WRITE ${debian_files}/changelog.Debian
     "${PROJECT_NAME} (${RECALL_VERSION_NAME}-${RECALL_DEBIAN_REVISION}) ${debian_distribution}; "
     "urgency=medium\n"
     "\n"
     ${debian_entry}
     "\n"
     " -- ${RECALL_MAINTAINER}  ${release_date_rfc2822}\n")
debian_gzip(${debian_files}/changelog.Debian ${debian_files}/changelog.Debian.gz)

# Lintian's findings that do not apply to a package made outside Debian's archive, each with why.
file(WRITE ${debian_files}/lintian-overrides
     "# Made and shipped by the project itself, not uploaded to Debian: no request for its\n"
     "# packaging was ever filed, so its first changelog entry has no bug to close.\n"
     "${PROJECT_NAME}: initial-upload-closes-no-bugs\n")

install(FILES ${debian_files}/recall.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES ${debian_files}/lintian-overrides RENAME ${PROJECT_NAME}
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides)
install(FILES ${package_files}/README ${debian_files}/copyright
              ${debian_files}/changelog.gz ${debian_files}/changelog.Debian.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_DEBIAN_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_DEBIAN_PACKAGE_RELEASE ${RECALL_DEBIAN_REVISION})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${RECALL_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
# CPack strips the game as `strip` does by default; Debian's own packages also drop the
# compiler's version notes, as dh_strip does.
set(CPACK_RECALL_STRIP ${CMAKE_STRIP})
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/debian-strip.cmake)
# The synopsis is CPACK_PACKAGE_DESCRIPTION_SUMMARY; this is the long description under it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Each round shows a list of random numbers from 1 to 100, one more than the
round before. At a key press the screen is cleared, and the numbers are to be
typed back from memory, one per line. A round typed back right is followed by
a longer one; the first wrong round ends the game.
.
The game runs in the terminal it is started from. Typed lines are read as
literals, so 42, +42, 4.2e1, #2A and '*' all answer 42.")
