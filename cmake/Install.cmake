# `cmake --install` lays the program out as a desktop expects it:
#
#   bin/airwavebottler, bin/airwavebottler-cli      the programs
#   share/airwavebottler/System/                     languages, License.txt, icons (read only)
#   share/airwavebottler/Changelog.txt
#   lib/airwavebottler/airwavebottler-browser.so     the directory window's browser module
#   share/applications/airwavebottler.desktop        the desktop's menu entry
#   share/icons/hicolor/{scalable,256x256}/apps/     the program's icon
#
# (bin, share and lib as GNUInstallDirs names them.) An installed program has
# no System/ beside it: it keeps its settings in a per-user folder, which it
# fills from share/airwavebottler/ on its first start (ProgramFolder).
include(GNUInstallDirs)

set(AWB_INSTALLED_FILES_DIR ${CMAKE_INSTALL_DATADIR}/airwavebottler)
# Where the program looks for them: relative to its own folder, so that an
# install under any prefix (also `--prefix` at install time) finds its files.
file(RELATIVE_PATH AWB_INSTALLED_FILES_FROM_BIN ${CMAKE_INSTALL_FULL_BINDIR}
     ${CMAKE_INSTALL_FULL_DATADIR}/airwavebottler)
set_property(SOURCE ${CMAKE_SOURCE_DIR}/src/core/config/ProgramFolder.cpp APPEND PROPERTY
             COMPILE_DEFINITIONS AWB_INSTALLED_FILES_FROM_BIN="${AWB_INSTALLED_FILES_FROM_BIN}")

foreach(program airwavebottler-cli airwavebottler)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()

install(DIRECTORY ${CMAKE_SOURCE_DIR}/data/System DESTINATION ${AWB_INSTALLED_FILES_DIR}
        PATTERN "settings.ini*" EXCLUDE)
install(FILES ${CMAKE_SOURCE_DIR}/data/Changelog.txt DESTINATION ${AWB_INSTALLED_FILES_DIR})

if(TARGET airwavebottler)
  # The program loads the module from AWB_MODULE_DIR (src/gui/CMakeLists.txt).
  install(TARGETS airwavebottler-browser LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/airwavebottler)
  install(FILES ${CMAKE_SOURCE_DIR}/data/airwavebottler.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${CMAKE_SOURCE_DIR}/art/airwavebottler.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
  # data/System/Icon.png is the same artwork rendered at 256 px (art/build-icon.sh).
  install(FILES ${CMAKE_SOURCE_DIR}/data/System/Icon.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps RENAME airwavebottler.png)
endif()
