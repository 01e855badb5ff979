# `cmake --install` lays the program out as a desktop expects it:
#
#   bin/airwavebottler, bin/airwavebottler-cli      the programs
#   share/airwavebottler/System/                     languages, License.txt, icons (read only)
#   share/airwavebottler/Changelog.txt
#   lib/airwavebottler/airwavebottler-browser.so     the directory window's browser module
#   share/applications/airwavebottler.desktop        the desktop's menu entry
#   share/metainfo/org.example.airwavebottler.metainfo.xml   what software centres show
#   share/icons/hicolor/{16x16,...,256x256,scalable}/apps/   the program's icon
#   share/man/man1/airwavebottler{,-cli}.1.gz        the manual pages
#   lib/systemd/user/airwavebottler-record@.service  a station's recording as a user service
#   share/doc/<package>/                             copyright, changelog, examples
#
# (bin, share and lib as GNUInstallDirs names them; systemd's folder is
# always lib/.) An installed program has no System/ beside it: it keeps its
# settings in a per-user folder, which it fills from share/airwavebottler/ on
# its first start (ProgramFolder). It finds those files and its module
# relative to its own executable, so the tree may be installed under any
# prefix and moved.
#
# Each file belongs to one component, and each component is one Debian
# package (cmake/Package.cmake): cli (airwavebottler-cli, no Qt), desktop
# (airwavebottler) and directory (airwavebottler-directory, Qt WebEngine).
include(GNUInstallDirs)

set(AWB_INSTALLED_FILES_DIR ${CMAKE_INSTALL_DATADIR}/airwavebottler)
set(AWB_INSTALLED_MODULES_DIR ${CMAKE_INSTALL_LIBDIR}/airwavebottler)
# Where the programs look for them: relative to their own folder.
file(RELATIVE_PATH AWB_INSTALLED_FILES_FROM_BIN ${CMAKE_INSTALL_FULL_BINDIR}
     ${CMAKE_INSTALL_FULL_DATADIR}/airwavebottler)
file(RELATIVE_PATH AWB_INSTALLED_MODULES_FROM_BIN ${CMAKE_INSTALL_FULL_BINDIR}
     ${CMAKE_INSTALL_FULL_LIBDIR}/airwavebottler)
set_property(SOURCE ${CMAKE_SOURCE_DIR}/src/core/config/ProgramFolder.cpp APPEND PROPERTY COMPILE_DEFINITIONS
             AWB_INSTALLED_FILES_FROM_BIN="${AWB_INSTALLED_FILES_FROM_BIN}"
             AWB_INSTALLED_MODULES_FROM_BIN="${AWB_INSTALLED_MODULES_FROM_BIN}")

# Directories as Debian wants them, whatever the umask.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(AWB_PACKAGE_MAINTAINER "The Airwavebottler developers <developers@airwavebottler.example.org>"
    CACHE STRING "The maintainer named by the packages and their changelog")
set(AWB_HOMEPAGE "https://airwavebottler.example.org/")

# awb_install_filled(TEMPLATE DESTINATION COMPONENT [GZIP] [RENAME NAME]):
# installs data/TEMPLATE filled in at install time (cmake/FillTemplate.cmake),
# named after it without its ".in" unless RENAME names it, with ".gz" added
# after GZIP.
function(awb_install_filled template destination component)
  cmake_parse_arguments(PARSE_ARGV 3 arg "GZIP" "RENAME" "")
  get_filename_component(name ${template} NAME)
  string(REGEX REPLACE "\\.in$" "" name ${name})
  if(arg_RENAME)
    set(name ${arg_RENAME})
  endif()
  set(output ${CMAKE_BINARY_DIR}/installed/${component}/${name})
  install(CODE "
    set(AWB_TEMPLATE \"${CMAKE_SOURCE_DIR}/data/${template}\")
    set(AWB_OUTPUT \"${output}\")
    set(AWB_GZIP ${arg_GZIP})
    set(AWB_SOURCE_DIR \"${CMAKE_SOURCE_DIR}\")
    set(AWB_VERSION \"${PROJECT_VERSION}\")
    set(AWB_RELEASE_DATE \"${AWB_RELEASE_DATE}\")
    set(AWB_PACKAGE_MAINTAINER \"${AWB_PACKAGE_MAINTAINER}\")
    set(AWB_HOMEPAGE \"${AWB_HOMEPAGE}\")
    set(AWB_BINDIR_IN_PREFIX \"${CMAKE_INSTALL_BINDIR}\")
    set(AWB_DATADIR_IN_PREFIX \"${CMAKE_INSTALL_DATADIR}\")
    include(\"${CMAKE_SOURCE_DIR}/cmake/FillTemplate.cmake\")"
    COMPONENT ${component})
  if(arg_GZIP)
    string(APPEND output .gz)
  endif()
  install(FILES ${output} DESTINATION ${destination} COMPONENT ${component})
endfunction()

# Every package has its copyright file and changelog in its own doc folder.
function(awb_install_package_documents component package)
  set(docs ${CMAKE_INSTALL_DATADIR}/doc/${package})
  awb_install_filled(debian/copyright.in ${docs} ${component})
  awb_install_filled(debian/changelog.in ${docs} ${component} GZIP)
endfunction()

# The headless recorder, with the program's read-only files, which the
# desktop program uses too.
install(TARGETS airwavebottler-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT cli)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/data/System DESTINATION ${AWB_INSTALLED_FILES_DIR} COMPONENT cli
        PATTERN "settings.ini*" EXCLUDE)
install(FILES ${CMAKE_SOURCE_DIR}/data/Changelog.txt DESTINATION ${AWB_INSTALLED_FILES_DIR} COMPONENT cli)
awb_install_filled(man/airwavebottler-cli.1.in ${CMAKE_INSTALL_MANDIR}/man1 cli GZIP)
awb_install_filled(systemd/airwavebottler-record@.service.in lib/systemd/user cli)
install(FILES ${CMAKE_SOURCE_DIR}/data/systemd/airwavebottler-record@.timer
              ${CMAKE_SOURCE_DIR}/data/systemd/station.example
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/airwavebottler-cli/examples COMPONENT cli)
awb_install_package_documents(cli airwavebottler-cli)

if(TARGET airwavebottler)
  install(TARGETS airwavebottler RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT desktop)
  install(FILES ${CMAKE_SOURCE_DIR}/data/desktop/airwavebottler.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT desktop)
  install(FILES ${CMAKE_SOURCE_DIR}/data/desktop/org.example.airwavebottler.metainfo.xml
          DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT desktop)
  # The theme's sizes are rendered from art/airwavebottler.svg (art/build-icon.sh).
  install(DIRECTORY ${CMAKE_SOURCE_DIR}/data/desktop/icons/hicolor
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons COMPONENT desktop)
  install(FILES ${CMAKE_SOURCE_DIR}/art/airwavebottler.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps COMPONENT desktop)
  awb_install_filled(man/airwavebottler.1.in ${CMAKE_INSTALL_MANDIR}/man1 desktop GZIP)
  awb_install_package_documents(desktop airwavebottler)

  # The program loads the module from InstalledModulesFolder (ProgramFolder).
  install(TARGETS airwavebottler-browser LIBRARY DESTINATION ${AWB_INSTALLED_MODULES_DIR} COMPONENT directory)
  awb_install_package_documents(directory airwavebottler-directory)
endif()
