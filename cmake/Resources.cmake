# The HTML templates under resources/templates are built into awbcore: each
# file becomes one entry of a generated source, named after the file without
# its extension (HTMLBODY.html -> "HTMLBODY").
#
# Included from the root CMakeLists, this file sets up the build step; the
# build step runs this same file as a script (cmake -P) to write the source.

if(CMAKE_SCRIPT_MODE_FILE)
  # Script mode: AWB_TEMPLATES (a ;-list of files) -> AWB_OUTPUT.
  set(content "// Generated at build time from resources/templates; do not edit.\n")
  string(APPEND content "#include \"config/HtmlResources.h\"\n\nnamespace {\n\n")
  set(entries "")
  set(index 0)
  foreach(template ${AWB_TEMPLATES})
    get_filename_component(name ${template} NAME_WE)
    string(TOUPPER "${name}" name)
    file(READ ${template} hex HEX)
    string(LENGTH "${hex}" hexLength)
    math(EXPR size "${hexLength} / 2")
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
    string(APPEND content "const char kTemplate${index}[] = {\n  ${bytes}'\\0'};\n\n")
    string(APPEND entries "    {\"${name}\", std::string_view(kTemplate${index}, ${size})},\n")
    math(EXPR index "${index} + 1")
  endforeach()
  string(APPEND content "const EmbeddedHtmlResource kResources[] = {\n${entries}    {\"\", {}}};\n\n")
  string(APPEND content "}  // namespace\n\n")
  string(APPEND content "std::span<const EmbeddedHtmlResource> EmbeddedHtmlResources() {\n")
  string(APPEND content "  return std::span<const EmbeddedHtmlResource>(kResources, ${index});\n}\n")
  # Rewrite only on change, so that an unchanged template compiles nothing.
  if(EXISTS "${AWB_OUTPUT}")
    file(READ "${AWB_OUTPUT}" previous)
  endif()
  if(NOT "${previous}" STREQUAL "${content}")
    file(WRITE "${AWB_OUTPUT}" "${content}")
  endif()
  return()
endif()

file(GLOB AWB_HTML_TEMPLATES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/resources/templates/*.html)
list(SORT AWB_HTML_TEMPLATES)
set(AWB_HTML_RESOURCES_CPP ${CMAKE_BINARY_DIR}/generated/HtmlResourceData.cpp)
add_custom_command(
  OUTPUT ${AWB_HTML_RESOURCES_CPP}
  COMMAND ${CMAKE_COMMAND} "-DAWB_TEMPLATES=${AWB_HTML_TEMPLATES}" -DAWB_OUTPUT=${AWB_HTML_RESOURCES_CPP}
          -P ${CMAKE_CURRENT_LIST_FILE}
  DEPENDS ${AWB_HTML_TEMPLATES} ${CMAKE_CURRENT_LIST_FILE}
  COMMENT "Embedding the HTML templates"
  VERBATIM)
target_sources(awbcore PRIVATE ${AWB_HTML_RESOURCES_CPP})
