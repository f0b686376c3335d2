# The Debian packages, one per install component. Another package is one
# more tarvik_package() call, from any folder of the build:
#
#   tarvik_package(COMPONENT service NAME tarvik-service SECTION net MULTI_ARCH foreign
#                  DEPENDS "libtarvik0 (= @VERSION@)" SUMMARY "..." DESCRIPTION "...")
#
# DEPENDS is added to what dpkg-shlibdeps finds (@VERSION@ is this build's
# package version); CONTROL_EXTRA names files for the control archive. Each
# package gets Debian's copyright file, its changelog.Debian.gz and the
# upstream NEWS as changelog.gz, installed only by a component install (as
# CPack makes), so that a prefix install stays a plain one.
# cmake/package/cpack.cmake, included last, turns the list into CPack's
# settings.
set(TARVIK_DEB_VERSION ${PROJECT_VERSION}-1)

find_program(TARVIK_GZIP gzip REQUIRED)
# gzip -n: no name or time in the header, so the packages are reproducible.
function(tarvik_gzip source output)
  add_custom_command(OUTPUT ${output} COMMAND ${TARVIK_GZIP} -9nc ${source} > ${output} DEPENDS ${source})
endfunction()

if(NOT WIN32)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/changelog ${PROJECT_BINARY_DIR}/package/changelog.Debian @ONLY)
  tarvik_gzip(${PROJECT_BINARY_DIR}/package/changelog.Debian ${PROJECT_BINARY_DIR}/package/changelog.Debian.gz)
  tarvik_gzip(${PROJECT_SOURCE_DIR}/NEWS ${PROJECT_BINARY_DIR}/package/changelog.gz)
  add_custom_target(tarvik-package-notes ALL
    DEPENDS ${PROJECT_BINARY_DIR}/package/changelog.Debian.gz ${PROJECT_BINARY_DIR}/package/changelog.gz)
endif()

function(tarvik_package)
  cmake_parse_arguments(PARSE_ARGV 0 P "" "COMPONENT;NAME;SECTION;MULTI_ARCH;SUMMARY;DESCRIPTION"
                        "DEPENDS;CONTROL_EXTRA")
  foreach(_required COMPONENT NAME SECTION MULTI_ARCH SUMMARY DESCRIPTION)
    if(NOT P_${_required})
      message(FATAL_ERROR "tarvik_package: ${_required} missing")
    endif()
  endforeach()
  string(REPLACE "@VERSION@" "${TARVIK_DEB_VERSION}" P_DEPENDS "${P_DEPENDS}")
  string(REPLACE ";" ", " P_DEPENDS "${P_DEPENDS}")
  set_property(GLOBAL APPEND PROPERTY TARVIK_PACKAGES ${P_COMPONENT})
  foreach(_key NAME SECTION MULTI_ARCH SUMMARY DESCRIPTION DEPENDS CONTROL_EXTRA)
    set_property(GLOBAL PROPERTY TARVIK_PACKAGE_${P_COMPONENT}_${_key} "${P_${_key}}")
  endforeach()
  if(NOT WIN32)
    install(FILES ${PROJECT_SOURCE_DIR}/cmake/package/copyright ${PROJECT_BINARY_DIR}/package/changelog.Debian.gz
                  ${PROJECT_BINARY_DIR}/package/changelog.gz
            DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${P_NAME} COMPONENT ${P_COMPONENT} EXCLUDE_FROM_ALL)
  endif()
endfunction()

# The library's shlibs and symbols files: a program built against 0.1.0
# runs with any later libtarvik0. Every export is in the symbols file, with
# the version that first had it.
set(TARVIK_FIRST_VERSION 0.1.0)
if(NOT WIN32)
  file(STRINGS ${TARVIK_GENERATED_DIR}/tarvik.map _map REGEX "^    [A-Za-z_][A-Za-z0-9_]*;$")
  set(_symbols "libtarvik.so.${PROJECT_VERSION_MAJOR} libtarvik${PROJECT_VERSION_MAJOR} #MINVER#\n")
  string(APPEND _symbols "* Build-Depends-Package: libtarvik-dev\n")
  foreach(_line IN LISTS _map)
    string(STRIP "${_line}" _name)
    string(REPLACE ";" "" _name "${_name}")
    string(APPEND _symbols " ${_name}@Base ${TARVIK_FIRST_VERSION}\n")
  endforeach()
  file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/package/control/symbols CONTENT "${_symbols}" @ONLY)
  file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/package/control/shlibs
       CONTENT "libtarvik ${PROJECT_VERSION_MAJOR} libtarvik${PROJECT_VERSION_MAJOR} (>= ${TARVIK_FIRST_VERSION})\n")
endif()

tarvik_package(COMPONENT runtime NAME libtarvik${PROJECT_VERSION_MAJOR} SECTION libs MULTI_ARCH same
  CONTROL_EXTRA ${PROJECT_BINARY_DIR}/package/control/shlibs ${PROJECT_BINARY_DIR}/package/control/symbols
                ${CMAKE_CURRENT_LIST_DIR}/triggers
  SUMMARY "fingerprint-reader library"
  DESCRIPTION "Tarvik drives fingerprint readers for time-attendance and access-control
programs: request/reply exchanges on a serial line or over TCP, a server
that readers connect to, and host-side fingerprint work through the
scanner vendor's SDK, which it loads at run time.")
tarvik_package(COMPONENT development NAME libtarvik-dev SECTION libdevel MULTI_ARCH same
  DEPENDS "libtarvik${PROJECT_VERSION_MAJOR} (= @VERSION@)"
  SUMMARY "fingerprint-reader library - development files"
  DESCRIPTION "The C header tarvik.h, the link to the library, the CMake package and
pkg-config file that find them, a manual page for each family of calls,
the HTML reference manual and example programs.")
tarvik_package(COMPONENT tools NAME tarvik-tools SECTION utils MULTI_ARCH foreign
  DEPENDS "libtarvik${PROJECT_VERSION_MAJOR} (= @VERSION@)"
  SUMMARY "fingerprint-reader library - tool and reader emulator"
  DESCRIPTION "tarvik drives readers, real or emulated, through the library as a host
program does; tarvik-reader-emulator plays readers on a pty or over TCP.")
