# `cmake --install` lays the program out as it runs from the build tree: the
# executables in bin/ and, beside them, System/ and Changelog.txt. An install
# that the user cannot write to (under /usr) keeps its settings in a per-user
# folder, filled from this System/ on first start.
include(GNUInstallDirs)

foreach(program airwavebottler-cli airwavebottler)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()

install(DIRECTORY ${CMAKE_SOURCE_DIR}/data/System DESTINATION ${CMAKE_INSTALL_BINDIR}
        PATTERN "settings.ini*" EXCLUDE)
install(FILES ${CMAKE_SOURCE_DIR}/data/Changelog.txt DESTINATION ${CMAKE_INSTALL_BINDIR})
