# SPDX-License-Identifier: MIT
# The Debian package: `cpack -G DEB` in a build tree configured for the prefix /usr (Tools/make-package
# does it all). It holds what `cmake --install` puts in place; its dependencies are those dpkg-shlibdeps
# finds in the binaries and, below, what runs beside them or is loaded as a plugin, which it cannot see.

set(LARKWAY_PACKAGE_MAINTAINER "The Larkway developers <larkway@vestrel.com>" CACHE STRING
  "Maintainer of the Debian package, as \"Name <address>\"")

# The copyright and changelog every Debian package carries, the changelog dated by this release.
set(larkway_doc_dir "${CMAKE_INSTALL_DATADIR}/doc/larkway")
install(FILES "${CMAKE_CURRENT_LIST_DIR}/copyright" DESTINATION "${larkway_doc_dir}")
if(NOT LARKWAY_RELEASE_DATE MATCHES "^([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])$")
  message(FATAL_ERROR "LARKWAY_RELEASE_DATE is no YYYY-MM-DD date: ${LARKWAY_RELEASE_DATE}")
endif()
set(larkway_day_text "${CMAKE_MATCH_3}")
math(EXPR larkway_year "${CMAKE_MATCH_1}")
math(EXPR larkway_month "1${CMAKE_MATCH_2} - 100")
math(EXPR larkway_day "1${CMAKE_MATCH_3} - 100")
# The day of the week (0 Sunday), by Sakamoto's method.
set(larkway_month_offsets 0 3 2 5 0 3 5 1 4 6 2 4)
math(EXPR larkway_month_index "${larkway_month} - 1")
list(GET larkway_month_offsets ${larkway_month_index} larkway_month_offset)
set(larkway_y ${larkway_year})
if(larkway_month LESS 3)
  math(EXPR larkway_y "${larkway_y} - 1")
endif()
math(EXPR larkway_weekday
  "(${larkway_y} + ${larkway_y} / 4 - ${larkway_y} / 100 + ${larkway_y} / 400 + ${larkway_month_offset} + ${larkway_day}) % 7")
set(larkway_weekday_names Sun Mon Tue Wed Thu Fri Sat)
list(GET larkway_weekday_names ${larkway_weekday} larkway_weekday_name)
set(larkway_month_names Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
list(GET larkway_month_names ${larkway_month_index} larkway_month_name)
set(larkway_changelog_date "${larkway_weekday_name}, ${larkway_day_text} ${larkway_month_name} ${larkway_year} 00:00:00 +0000")
set(larkway_changelog "${PROJECT_BINARY_DIR}/share/doc/larkway/changelog")
configure_file("${CMAKE_CURRENT_LIST_DIR}/changelog.in" "${larkway_changelog}" @ONLY)
add_custom_command(OUTPUT "${larkway_changelog}.gz"
  COMMAND gzip -9 -n -f -k "${larkway_changelog}"
  DEPENDS "${larkway_changelog}")
add_custom_target(larkway-changelog ALL DEPENDS "${larkway_changelog}.gz")
install(FILES "${larkway_changelog}.gz" DESTINATION "${larkway_doc_dir}")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME larkway)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "The Larkway developers")
set(CPACK_PACKAGE_CONTACT "${LARKWAY_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "encrypted personal journal for the desktop")
# The long description; CPack puts the summary above it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Larkway keeps journal entries in a tree of journals: rich text with pictures,
tags, a favourite mark, the place and the day's weather, beside today's
calendar events. Everything written is stored encrypted, under a password
kept in the desktop's keychain (Secret Service).
.
The package holds the journal, larkway, and its tray helper, larkway-helper,
which writes quick entries while the journal is closed.")

# dpkg-shlibdeps finds the programs' own libraries through their run path ($ORIGIN).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Beside the libraries: a session bus and a Secret Service for the password (no plaintext fallback),
# xdg-open for the guide and web pages, and the Qt plugins loaded at run time: Wayland, picture formats
# beyond PNG, JPEG and GIF, and the location source (the SVG plugins come with Qt Svg, which the
# programs link). Never Qt's SQL packages: their SQLite driver must not load beside SQLCipher.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "default-dbus-session-bus | dbus-session-bus, gnome-keyring | keepassxc, xdg-utils, qt6-wayland, qt6-image-formats-plugins, libqt6positioning6-plugins")
# Today's events from the desktop's calendar server (without it they come from calendar files only), and
# the current location for entries and the weather.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "evolution-data-server, geoclue-2.0")

include(CPack)
