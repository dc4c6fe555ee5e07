# Docs.cmake -- `cmake --build build --target docs`: the reference of the public API, made by
# Doxygen from the public headers' own comments into build/docs/html/index.html. Not part of the
# default build or the tests; `scripts/deps.sh docs` installs Doxygen.
find_package(Doxygen QUIET)
if(NOT DOXYGEN_FOUND)
  add_custom_target(docs
    COMMAND ${CMAKE_COMMAND} -E echo "docs: Doxygen is not installed (scripts/deps.sh docs installs it)"
    COMMAND ${CMAKE_COMMAND} -E false)
  return()
endif()

set(DOXYGEN_PROJECT_NAME pelbrix)
set(DOXYGEN_PROJECT_BRIEF "A mode-13h graphics kernel, numeric helpers and the emulated VGA PC that runs them")
set(DOXYGEN_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/docs)
set(DOXYGEN_USE_MDFILE_AS_MAINPAGE ${PROJECT_SOURCE_DIR}/docs/api.md)
set(DOXYGEN_GENERATE_LATEX NO)
set(DOXYGEN_EXTRACT_ALL YES)
set(DOXYGEN_SORT_MEMBER_DOCS NO)
set(DOXYGEN_JAVADOC_AUTOBRIEF YES)
set(DOXYGEN_FULL_PATH_NAMES NO)
set(DOXYGEN_WARN_IF_UNDOCUMENTED NO)
# The headers' comments are plain // sentences; the filter hands them to Doxygen as its own.
set(DOXYGEN_INPUT_FILTER "sed -f ${PROJECT_SOURCE_DIR}/docs/doc_comments.sed")
set(DOXYGEN_FILTER_SOURCE_FILES NO)
set(DOXYGEN_MACRO_EXPANSION YES)
set(DOXYGEN_PREDEFINED "__attribute__(x)=")
list(TRANSFORM PELBRIX_PUBLIC_HEADERS PREPEND ${PROJECT_SOURCE_DIR}/ OUTPUT_VARIABLE PELBRIX_DOC_HEADERS)
doxygen_add_docs(docs ${PELBRIX_DOC_HEADERS} ${PROJECT_SOURCE_DIR}/docs/api.md
                 COMMENT "The API reference: build/docs/html/index.html")
