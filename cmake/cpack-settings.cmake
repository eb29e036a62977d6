# Read by CPack before it makes each package (CPACK_PROJECT_CONFIG_FILE): the time that every
# member of the archives carries, and that stripping writes into recall.exe, unless whoever
# makes the packages has chosen one.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  set(ENV{SOURCE_DATE_EPOCH} ${CPACK_RECALL_RELEASE_EPOCH})
endif()
# A zip's member times are local times (no zone is stored): taken in UTC, they read the same
# wherever the zip was made.
set(ENV{TZ} UTC0)
if(CPACK_RECALL_SETTINGS)
  include(${CPACK_RECALL_SETTINGS})
endif()
