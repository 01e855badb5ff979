# `cpack -G DEB` in a build folder makes one Debian package of each install
# component (cmake/Install.cmake), for /usr:
#
#   airwavebottler-cli        the headless recorder and the program's files; no Qt
#   airwavebottler            the desktop program; depends on airwavebottler-cli
#                             and recommends airwavebottler-directory
#   airwavebottler-directory  the station directory's browser (Qt WebEngine)
#
# Their library dependencies come from dpkg-shlibdeps (dpkg-dev). A build
# without the desktop program makes airwavebottler-cli alone.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME airwavebottler)
set(CPACK_PACKAGE_VENDOR "The Airwavebottler developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL cli)
if(TARGET airwavebottler)
  list(APPEND CPACK_COMPONENTS_ALL desktop directory)
endif()

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SOURCE airwavebottler)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${AWB_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${AWB_HOMEPAGE}")
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(exact "(= ${CPACK_PACKAGE_VERSION})")

set(CPACK_DEBIAN_CLI_PACKAGE_NAME airwavebottler-cli)
set(CPACK_COMPONENT_CLI_DESCRIPTION "internet radio recorder (headless)
Airwavebottler records internet radio streams (SHOUTcast, Icecast) to disk:
one file per announced song, tagged with ID3v1 and ID3v2.3, or one file for
the whole recording with a CUE sheet, then a song list and a playlist.
Playlist addresses (PLS, M3U, XSPF) are resolved, and stations over HTTPS
are verified.

This package holds airwavebottler-cli, the recorder without a display, for
servers and scripts, with a systemd user service that records a station at
set times, and the language files that both programs read.")

set(CPACK_DEBIAN_DESKTOP_PACKAGE_NAME airwavebottler)
set(CPACK_DEBIAN_DESKTOP_PACKAGE_DEPENDS "airwavebottler-cli ${exact}")
set(CPACK_DEBIAN_DESKTOP_PACKAGE_RECOMMENDS "airwavebottler-directory, xdg-utils")
set(CPACK_COMPONENT_DESKTOP_DESCRIPTION "internet radio recorder
Airwavebottler records internet radio streams (SHOUTcast, Icecast) to disk:
one file per announced song, tagged with ID3v1 and ID3v2.3, or one file for
the whole recording with a CUE sheet, then a song list and a playlist.

This package holds the desktop program (Qt): a small window with the recent
stations, a scheduler for timed recordings, live statistics, the list of
ripped songs and a tray icon.")

set(CPACK_DEBIAN_DIRECTORY_PACKAGE_NAME airwavebottler-directory)
set(CPACK_DEBIAN_DIRECTORY_PACKAGE_DEPENDS "airwavebottler ${exact}")
set(CPACK_COMPONENT_DIRECTORY_DESCRIPTION "internet radio recorder - station directory
Airwavebottler records internet radio streams (SHOUTcast, Icecast) to disk,
split into tagged songs or in one file with a CUE sheet.

This package holds the browser of the desktop program's station directory
window (Qt WebEngine). Without it the program records as before; its
directory window then says that the browser is missing.")

include(CPack)
