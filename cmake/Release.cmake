# The date of the release being built: the first entry of packaging/changelog,
# which each release adds to. The manual pages and the AppStream metainfo
# carry it, so that neither names a date the changelog does not.
#
# Sets VX40_RELEASE_DATE (2027-01-03) and VX40_RELEASE_VERSION (0.8.0, which
# must be the project's version).

set(VX40_CHANGELOG "${PROJECT_SOURCE_DIR}/packaging/changelog")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${VX40_CHANGELOG}")

file(STRINGS "${VX40_CHANGELOG}" vx40_changelog_heads REGEX "^[a-z0-9.+-]+ \\(")
file(STRINGS "${VX40_CHANGELOG}" vx40_changelog_trailers REGEX "^ -- ")
list(GET vx40_changelog_heads 0 vx40_head)
list(GET vx40_changelog_trailers 0 vx40_trailer)

string(REGEX REPLACE "^[^(]*\\(([^)]*)\\).*$" "\\1" VX40_RELEASE_VERSION "${vx40_head}")
if(NOT VX40_RELEASE_VERSION STREQUAL PROJECT_VERSION)
    message(FATAL_ERROR "packaging/changelog begins with ${VX40_RELEASE_VERSION}, the project is ${PROJECT_VERSION}: "
                        "add the release's entry to the changelog")
endif()

# " -- Name <address>  Sun, 03 Jan 2027 12:00:00 +0000"
if(NOT vx40_trailer MATCHES ", ([0-9]+) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ")
    message(FATAL_ERROR "packaging/changelog: no date in \"${vx40_trailer}\"")
endif()
set(vx40_day "${CMAKE_MATCH_1}")
set(vx40_month_name "${CMAKE_MATCH_2}")
set(vx40_year "${CMAKE_MATCH_3}")

set(vx40_months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
list(FIND vx40_months "${vx40_month_name}" vx40_month)
math(EXPR vx40_month "${vx40_month} + 1")
if(vx40_month LESS 10)
    set(vx40_month "0${vx40_month}")
endif()
string(REGEX REPLACE "^([0-9])$" "0\\1" vx40_day "${vx40_day}")

set(VX40_RELEASE_DATE "${vx40_year}-${vx40_month}-${vx40_day}")
