# What the release says of itself, read once from the files that say it, for the version
# resource of recall.exe, the manual page and the packages:
#   RECALL_RELEASE_DATE       the date of this version in CHANGELOG.md (YYYY-MM-DD);
#   RECALL_RELEASE_EPOCH      midnight UTC of that date, in seconds since 1970;
#   RECALL_COPYRIGHT          LICENSE's copyright line ("Copyright (c) 2026 The recall authors").
set(release_facts ${PROJECT_SOURCE_DIR}/CHANGELOG.md ${PROJECT_SOURCE_DIR}/LICENSE)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${release_facts})

# The date of this version's release comes from its entry in the changelog, so that a version
# without one cannot be configured, let alone shipped.
string(REPLACE "." "\\." version_pattern ${PROJECT_VERSION})
file(STRINGS ${PROJECT_SOURCE_DIR}/CHANGELOG.md release_heading
     REGEX "^## ${version_pattern} - [0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]$")
list(LENGTH release_heading release_headings)
if(NOT release_headings EQUAL 1)
  message(FATAL_ERROR "CHANGELOG.md needs one heading \"## ${PROJECT_VERSION} - YYYY-MM-DD\"")
endif()
string(REGEX REPLACE "^.* - " "" RECALL_RELEASE_DATE ${release_heading})

# Days from 1970-01-01 to the date, by the proleptic Gregorian calendar (a year counted from
# March, so that the leap day comes last).
string(REPLACE "-" ";" date_parts ${RECALL_RELEASE_DATE})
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
math(EXPR RECALL_RELEASE_EPOCH "(${era} * 146097 + ${day_of_era} - 719468) * 86400")

file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE RECALL_COPYRIGHT REGEX "^Copyright \\(c\\) ")
list(LENGTH RECALL_COPYRIGHT copyright_lines)
if(NOT copyright_lines EQUAL 1)
  message(FATAL_ERROR "LICENSE needs one line \"Copyright (c) YEAR HOLDERS\"")
endif()
