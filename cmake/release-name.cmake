# The name that a build of these sources goes by, decided here and nowhere else: the packages'
# file names and versions, the manual page, the players' README and recall.exe's version
# resource all take it. It comes from the first entry of CHANGELOG.md:
#
# - "## 1.2.0 - 2027-01-10", a dated entry: a release. Its version must be the one project()
#   sets, and the name is that version, dated as the entry is.
# - "## Unreleased": a snapshot. project() still sets the version of the newest release below
#   it, and the name is that version with the commit after it, 1.1.0+git20270102.083000.<the
#   first 12 digits of its hash>: the commit's time in UTC, then its hash. It sorts after the
#   release it builds on and before the next, for dpkg as for a person, and snapshots sort by
#   the time of their commit. The date is the commit's. Sources whose commit cannot be told
#   are 1.1.0+unknown, dated as that release, and are not packed (cmake/cpack-settings.cmake).
#
# So a commit makes packages of a release's name only when its changelog says the release is
# out, and the same commit gives the same name, with git or from `git archive`'s tarball.
#
# recall_release_name(<changelog> <project version> <commit hash> <commit time>) sets in the
# caller's scope (the commit's hash and time, seconds since 1970, may be empty when unknown):
#   RECALL_VERSION_NAME    the name;
#   RECALL_RELEASED        TRUE for a release, FALSE for a snapshot;
#   RECALL_VERSION_BUILD   the fourth number of a Windows file version: 0 for a release, 1 for
#                          a snapshot, so that a snapshot's comes after the release's;
#   RECALL_COMMIT          a snapshot's full hash, or empty;
#   RECALL_RELEASE_DATE    YYYY-MM-DD: the release's date, or the snapshot's commit's;
#   RECALL_RELEASE_EPOCH   seconds since 1970: midnight UTC of a release's date, or the time of
#                          a snapshot's commit.
#
# Run as a script, it prints the name, the date and the time in seconds:
#   cmake -DCHANGELOG=CHANGELOG.md -DVERSION=1.1.0 [-DCOMMIT=<hash> -DCOMMIT_TIME=<seconds>]
#         -P cmake/release-name.cmake

# Days from 1970-01-01 to a date, by the proleptic Gregorian calendar (a year counted from
# March, so that the leap day comes last).
function(recall_date_epoch date out)
  string(REPLACE "-" ";" date_parts ${date})
  list(GET date_parts 0 year)
  list(GET date_parts 1 month)
  list(GET date_parts 2 day)
  math(EXPR year "${year}")
  math(EXPR month "${month}")
  math(EXPR day "${day}")
  if(month LESS_EQUAL 2)
    math(EXPR year "${year} - 1")
    math(EXPR month_from_march "${month} + 9")
  else()
    math(EXPR month_from_march "${month} - 3")
  endif()
  math(EXPR era "${year} / 400")
  math(EXPR year_of_era "${year} - ${era} * 400")
  math(EXPR day_of_year "(153 * ${month_from_march} + 2) / 5 + ${day} - 1")
  math(EXPR day_of_era
       "${year_of_era} * 365 + ${year_of_era} / 4 - ${year_of_era} / 100 + ${day_of_year}")
  math(EXPR epoch "(${era} * 146097 + ${day_of_era} - 719468) * 86400")
  set(${out} ${epoch} PARENT_SCOPE)
endfunction()

# A time in UTC, formatted; string(TIMESTAMP) formats SOURCE_DATE_EPOCH when it is set.
# The variable is put back as it was, unset when it was: set to nothing, it would reach the
# compilers of every later check, and clang 19 refuses an empty SOURCE_DATE_EPOCH.
function(recall_format_time seconds format out)
  if(DEFINED ENV{SOURCE_DATE_EPOCH})
    set(saved "$ENV{SOURCE_DATE_EPOCH}")
  endif()
  set(ENV{SOURCE_DATE_EPOCH} ${seconds})
  string(TIMESTAMP text "${format}" UTC)
  if(DEFINED saved)
    set(ENV{SOURCE_DATE_EPOCH} "${saved}")
  else()
    unset(ENV{SOURCE_DATE_EPOCH})
  endif()
  set(${out} ${text} PARENT_SCOPE)
endfunction()

function(recall_release_name changelog project_version commit commit_time)
  file(STRINGS ${changelog} headings REGEX "^## ")
  if(NOT headings)
    message(FATAL_ERROR "${changelog} has no entry (\"## Unreleased\" or \"## X.Y.Z - YYYY-MM-DD\")")
  endif()
  set(dated_heading "^## ([0-9]+\\.[0-9]+\\.[0-9]+) - ([0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9])$")
  set(releases "")
  set(first "")
  foreach(heading IN LISTS headings)
    if(heading MATCHES "${dated_heading}")
      set(version ${CMAKE_MATCH_1})
      list(FIND releases ${version} seen)
      if(NOT seen EQUAL -1)
        message(FATAL_ERROR "${changelog} has two entries of ${version}")
      endif()
      list(APPEND releases ${version})
      if(NOT first)
        set(first ${version})
        set(first_date ${CMAKE_MATCH_2})
      endif()
    elseif(NOT heading STREQUAL "## Unreleased" OR releases OR first)
      message(FATAL_ERROR "${changelog}: \"${heading}\" is neither \"## X.Y.Z - YYYY-MM-DD\" "
                          "nor, above every release, \"## Unreleased\"")
    else()
      set(first Unreleased)
    endif()
  endforeach()

  if(NOT first STREQUAL "Unreleased")
    if(NOT first STREQUAL project_version)
      message(FATAL_ERROR "${changelog}'s first entry is the release of ${first}, but project() "
                          "sets ${project_version}: a release sets both, in the same commit")
    endif()
    recall_date_epoch(${first_date} epoch)
    set(RECALL_VERSION_NAME ${project_version} PARENT_SCOPE)
    set(RECALL_RELEASED TRUE PARENT_SCOPE)
    set(RECALL_VERSION_BUILD 0 PARENT_SCOPE)
    set(RECALL_COMMIT "" PARENT_SCOPE)
    set(RECALL_RELEASE_DATE ${first_date} PARENT_SCOPE)
    set(RECALL_RELEASE_EPOCH ${epoch} PARENT_SCOPE)
    return()
  endif()

  # Unreleased: the newest release under it is what this snapshot builds on.
  if(NOT releases)
    message(FATAL_ERROR "${changelog} has no release under \"## Unreleased\"")
  endif()
  list(GET releases 0 newest)
  if(NOT newest STREQUAL project_version)
    message(FATAL_ERROR "project() sets ${project_version}, but the newest release in "
                        "${changelog} is ${newest}: until its entry is dated, a version "
                        "names the release it builds on")
  endif()
  foreach(heading IN LISTS headings)
    if(heading MATCHES "^## ${newest} - (.*)$")
      set(newest_date ${CMAKE_MATCH_1})
      break()
    endif()
  endforeach()

  set(RECALL_RELEASED FALSE PARENT_SCOPE)
  set(RECALL_VERSION_BUILD 1 PARENT_SCOPE)
  if(commit MATCHES "^[0-9a-f]+$" AND commit_time MATCHES "^[0-9]+$")
    string(LENGTH ${commit} hash_length)
    if(NOT hash_length EQUAL 40)
      message(FATAL_ERROR "a commit's hash has 40 hexadecimal digits, not \"${commit}\"")
    endif()
    string(SUBSTRING ${commit} 0 12 short_hash)
    recall_format_time(${commit_time} "%Y%m%d.%H%M%S" when)
    recall_format_time(${commit_time} "%Y-%m-%d" date)
    set(RECALL_VERSION_NAME ${project_version}+git${when}.${short_hash} PARENT_SCOPE)
    set(RECALL_COMMIT ${commit} PARENT_SCOPE)
    set(RECALL_RELEASE_DATE ${date} PARENT_SCOPE)
    set(RECALL_RELEASE_EPOCH ${commit_time} PARENT_SCOPE)
  else()
    recall_date_epoch(${newest_date} epoch)
    set(RECALL_VERSION_NAME ${project_version}+unknown PARENT_SCOPE)
    set(RECALL_COMMIT "" PARENT_SCOPE)
    set(RECALL_RELEASE_DATE ${newest_date} PARENT_SCOPE)
    set(RECALL_RELEASE_EPOCH ${epoch} PARENT_SCOPE)
  endif()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  recall_release_name(${CHANGELOG} ${VERSION} "${COMMIT}" "${COMMIT_TIME}")
  execute_process(COMMAND ${CMAKE_COMMAND} -E echo
                          "${RECALL_VERSION_NAME} ${RECALL_RELEASE_DATE} ${RECALL_RELEASE_EPOCH}")
endif()
