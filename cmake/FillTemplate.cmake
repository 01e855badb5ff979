# Fills one template of data/ while installing (cmake/Install.cmake runs
# this file from install(CODE)), so that the paths it names are those of
# the install in progress: CMAKE_INSTALL_PREFIX is then the prefix the files
# go to (`cmake --install --prefix DIR`, or /usr when CPack packs them), not
# the one the build was configured with.
#
# In: AWB_TEMPLATE, AWB_OUTPUT, AWB_GZIP (compress into AWB_OUTPUT.gz with
# gzip -9n, as Debian wants manual pages and changelogs), AWB_SOURCE_DIR,
# AWB_VERSION, AWB_RELEASE_DATE (YYYY-MM-DD), AWB_PACKAGE_MAINTAINER,
# AWB_HOMEPAGE, AWB_BINDIR_IN_PREFIX and AWB_DATADIR_IN_PREFIX (relative).
#
# What a template may name:
#   @AWB_VERSION@ @AWB_RELEASE_DATE@ @AWB_RELEASE_DATE_RFC2822@
#   @AWB_PACKAGE_MAINTAINER@ @AWB_HOMEPAGE@
#   @AWB_BINDIR@ @AWB_DATADIR@ @AWB_EXAMPLESDIR@ @AWB_SYSTEMD_USER_UNITDIR@
#   @AWB_COPYRIGHT@ @AWB_LICENSE_TEXT@     from LICENSE, in Debian's form
#   @AWB_DEBIAN_CHANGES@                   data/Changelog.txt's items, in Debian's form

# Every fill of one install runs in the same scope: nothing is to carry over.
block(SCOPE_FOR VARIABLES)
set(AWB_BINDIR "${CMAKE_INSTALL_PREFIX}/${AWB_BINDIR_IN_PREFIX}")
set(AWB_DATADIR "${CMAKE_INSTALL_PREFIX}/${AWB_DATADIR_IN_PREFIX}")
set(AWB_EXAMPLESDIR "${AWB_DATADIR}/doc/airwavebottler-cli/examples")
# systemd looks for user units under <prefix>/lib, never under a multiarch libdir.
set(AWB_SYSTEMD_USER_UNITDIR "${CMAKE_INSTALL_PREFIX}/lib/systemd/user")

execute_process(COMMAND date -u -R -d "${AWB_RELEASE_DATE}" OUTPUT_VARIABLE AWB_RELEASE_DATE_RFC2822
                OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)

# LICENSE: "MIT License", its copyright line, then the text, which Debian's
# copyright file wants indented by one space, with " ." for an empty line.
file(STRINGS "${AWB_SOURCE_DIR}/LICENSE" license)
set(AWB_LICENSE_TEXT "")
foreach(line IN LISTS license)
  if(line MATCHES "^Copyright \\(c\\) (.+)$")
    set(AWB_COPYRIGHT "${CMAKE_MATCH_1}")
  elseif(DEFINED AWB_COPYRIGHT)
    if(line STREQUAL "")
      if(NOT AWB_LICENSE_TEXT STREQUAL "")
        string(APPEND AWB_LICENSE_TEXT " .\n")
      endif()
    else()
      string(APPEND AWB_LICENSE_TEXT " ${line}\n")
    endif()
  endif()
endforeach()
string(STRIP "${AWB_LICENSE_TEXT}" AWB_LICENSE_TEXT)
set(AWB_LICENSE_TEXT " ${AWB_LICENSE_TEXT}")

# Changelog.txt lists the release's changes as "- " items with continuation
# lines indented by two; Debian's changelog wants "  * " and four.
file(STRINGS "${AWB_SOURCE_DIR}/data/Changelog.txt" changes)
set(AWB_DEBIAN_CHANGES "")
foreach(line IN LISTS changes)
  if(line MATCHES "^- (.*)$")
    string(APPEND AWB_DEBIAN_CHANGES "  * ${CMAKE_MATCH_1}\n")
  elseif(line MATCHES "^  (.*)$")
    string(APPEND AWB_DEBIAN_CHANGES "    ${CMAKE_MATCH_1}\n")
  endif()
endforeach()
string(REGEX REPLACE "\n$" "" AWB_DEBIAN_CHANGES "${AWB_DEBIAN_CHANGES}")

configure_file("${AWB_TEMPLATE}" "${AWB_OUTPUT}" @ONLY)
if(AWB_GZIP)
  execute_process(COMMAND gzip -9nf "${AWB_OUTPUT}" COMMAND_ERROR_IS_FATAL ANY)
endif()
endblock()
