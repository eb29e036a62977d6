# What the build says of itself, read once from the files that say it, for the version
# resource of recall.exe, the manual page and the packages:
#   RECALL_VERSION_NAME and the rest of cmake/release-name.cmake: the release or the snapshot
#                             this is, its name and its date;
#   RECALL_COPYRIGHT          LICENSE's copyright line ("Copyright (c) 2026 The recall authors").
set(release_facts ${PROJECT_SOURCE_DIR}/CHANGELOG.md ${PROJECT_SOURCE_DIR}/LICENSE
                  ${PROJECT_SOURCE_DIR}/cmake/source-commit)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${release_facts})

include(${CMAKE_CURRENT_LIST_DIR}/release-name.cmake)

# The commit these sources are, which only a snapshot's name uses: as `git archive` wrote it
# into cmake/source-commit (its export-subst attribute), or as git says in a clone whose top
# these sources are (not in someone else's repository that holds them, as a distribution's
# packaging of the tarball may be).
function(recall_source_commit hash_out time_out)
  file(READ ${PROJECT_SOURCE_DIR}/cmake/source-commit recorded)
  if(recorded MATCHES "^([0-9a-f]+) ([0-9]+)\n?$")
    set(${hash_out} ${CMAKE_MATCH_1} PARENT_SCOPE)
    set(${time_out} ${CMAKE_MATCH_2} PARENT_SCOPE)
    return()
  endif()
  set(${hash_out} "" PARENT_SCOPE)
  set(${time_out} "" PARENT_SCOPE)
  find_program(RECALL_GIT git)
  if(NOT RECALL_GIT)
    return()
  endif()
  execute_process(COMMAND ${RECALL_GIT} -C ${PROJECT_SOURCE_DIR} rev-parse --show-toplevel
                          --git-path logs/HEAD
                  OUTPUT_VARIABLE found RESULT_VARIABLE failed ERROR_QUIET
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(failed)
    return()
  endif()
  string(REPLACE "\n" ";" found "${found}")
  list(GET found 0 top)
  list(GET found 1 head_log)
  file(REAL_PATH ${top} top)
  file(REAL_PATH ${PROJECT_SOURCE_DIR} sources)
  if(NOT top STREQUAL sources)
    return()
  endif()
  execute_process(COMMAND ${RECALL_GIT} -C ${PROJECT_SOURCE_DIR} log -1 --format=%H\ %ct
                  OUTPUT_VARIABLE commit RESULT_VARIABLE failed ERROR_QUIET
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(failed OR NOT commit MATCHES "^([0-9a-f]+) ([0-9]+)$")
    return()
  endif()
  set(${hash_out} ${CMAKE_MATCH_1} PARENT_SCOPE)
  set(${time_out} ${CMAKE_MATCH_2} PARENT_SCOPE)
  # A commit moves HEAD and writes its log: the next build configures again, with the new name.
  file(REAL_PATH ${head_log} head_log BASE_DIRECTORY ${PROJECT_SOURCE_DIR})
  if(EXISTS ${head_log})
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${head_log})
  endif()
endfunction()

recall_source_commit(source_commit source_commit_time)
recall_release_name(${PROJECT_SOURCE_DIR}/CHANGELOG.md ${PROJECT_VERSION} "${source_commit}"
                    "${source_commit_time}")
# For the checks of what was built (tests/release/common.sh).
set(RECALL_VERSION_NAME ${RECALL_VERSION_NAME} CACHE INTERNAL "The name of this build")
set(RECALL_RELEASED ${RECALL_RELEASED} CACHE INTERNAL "Whether this build is of a release")
if(RECALL_RELEASED)
  message(STATUS "recall ${RECALL_VERSION_NAME}, the release of ${RECALL_RELEASE_DATE}")
else()
  message(STATUS "recall ${RECALL_VERSION_NAME}, a snapshot after release ${PROJECT_VERSION}")
endif()

file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE RECALL_COPYRIGHT REGEX "^Copyright \\(c\\) ")
list(LENGTH RECALL_COPYRIGHT copyright_lines)
if(NOT copyright_lines EQUAL 1)
  message(FATAL_ERROR "LICENSE needs one line \"Copyright (c) YEAR HOLDERS\"")
endif()
