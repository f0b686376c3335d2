# The manual as it is installed: a section 3 page per family of exports
# (and a link per export to its family's page), generated from the export
# table, and the HTML reference built by Doxygen from the header and docs/.
# Doxygen's warnings fail scripts/reference.sh; here they do not stop a
# build.
if(NOT WIN32)
  set(_man ${PROJECT_BINARY_DIR}/man3)
  set(_generator ${PROJECT_SOURCE_DIR}/scripts/generate_man_pages.py)
  add_custom_command(OUTPUT ${_man}/tarvik.3.gz
    COMMAND ${Python3_EXECUTABLE} ${_generator} ${PROJECT_SOURCE_DIR} ${_man} ${PROJECT_VERSION}
            ${CMAKE_INSTALL_PREFIX}/${TARVIK_DOC_DIR}
    DEPENDS ${_generator} ${TARVIK_GENERATOR} ${TARVIK_TABLES} ${PROJECT_SOURCE_DIR}/cmake/tarvik.h.in
    COMMENT "Manual pages of the exports")
  add_custom_target(tarvik-man-pages ALL DEPENDS ${_man}/tarvik.3.gz)
  install(DIRECTORY ${_man}/ DESTINATION ${CMAKE_INSTALL_MANDIR}/man3 COMPONENT development)
endif()

find_program(TARVIK_DOXYGEN doxygen NO_CMAKE_FIND_ROOT_PATH)
if(TARVIK_DOXYGEN)
  set(_out ${PROJECT_BINARY_DIR}/manual)
  file(READ ${PROJECT_SOURCE_DIR}/docs/Doxyfile _doxyfile)
  file(CONFIGURE OUTPUT ${_out}/Doxyfile CONTENT "${_doxyfile}
OUTPUT_DIRECTORY = ${_out}
WARN_AS_ERROR = NO
WARN_LOGFILE = ${_out}/warnings.log
")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/docs/Doxyfile)
  file(GLOB _pages CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/docs/*.md ${PROJECT_SOURCE_DIR}/docs/examples/*)
  add_custom_command(OUTPUT ${_out}/html/index.html
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${_out}/html
    COMMAND ${TARVIK_DOXYGEN} ${_out}/Doxyfile
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    DEPENDS ${_out}/Doxyfile ${PROJECT_SOURCE_DIR}/include/tarvik.h ${_pages}
    COMMENT "The HTML reference manual")
  add_custom_target(tarvik-manual ALL DEPENDS ${_out}/html/index.html)
  if(WIN32)
    set(_html manual)
  else()
    set(_html html)
  endif()
  install(DIRECTORY ${_out}/html/ DESTINATION ${TARVIK_DOC_DIR}/${_html} COMPONENT development)
  if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
    # Registered with doc-base, as Debian's manuals are.
    configure_file(${CMAKE_CURRENT_LIST_DIR}/doc-base ${PROJECT_BINARY_DIR}/package/doc-base @ONLY)
    install(FILES ${PROJECT_BINARY_DIR}/package/doc-base DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc-base
            RENAME libtarvik-dev.tarvik-manual COMPONENT development)
  endif()
else()
  message(STATUS "Doxygen was not found (scripts/setup.sh installs it): the HTML manual is not built")
endif()
