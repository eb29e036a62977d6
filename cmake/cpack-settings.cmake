# Read by CPack before it makes each package (CPACK_PROJECT_CONFIG_FILE): the time that every
# member of the archives carries, and that stripping writes into recall.exe, unless whoever
# makes the packages has chosen one.
#
# Sources that are neither a release nor a commit that can be told (a copy without git and not
# made by `git archive`) are not packed: their packages would all have one name and each other
# bytes.
if(NOT CPACK_RECALL_COMMIT_KNOWN)
  message(FATAL_ERROR "${CPACK_RECALL_VERSION_NAME} is no release and its commit is unknown: "
                      "make its packages in a git clone, or from the tarball of `git archive`")
endif()
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  set(ENV{SOURCE_DATE_EPOCH} ${CPACK_RECALL_RELEASE_EPOCH})
endif()
# A zip's member times are local times (no zone is stored): taken in UTC, they read the same
# wherever the zip was made.
set(ENV{TZ} UTC0)
if(CPACK_RECALL_SETTINGS)
  include(${CPACK_RECALL_SETTINGS})
endif()
