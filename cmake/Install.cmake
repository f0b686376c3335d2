# What `cmake --install` puts in place: the library, its header, the CMake
# package and the pkg-config file that find it, the manual (HTML and section
# 3 pages), the examples and the upstream NEWS. The packages are declared in
# cmake/package/packages.cmake and made by cmake/package/cpack.cmake.
#
# Components: runtime, development, tools (and one per later package).

install(TARGETS tarvik EXPORT TarvikTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT development
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)
install(FILES ${PROJECT_SOURCE_DIR}/include/tarvik.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT development)

if(WIN32)
  # Beside the GNU import library: the module definition and an import
  # library in Microsoft's format, for MSVC's linker.
  find_program(TARVIK_LLVM_DLLTOOL NAMES llvm-dlltool llvm-dlltool-14)
  if(TARVIK_LLVM_DLLTOOL)
    if(CMAKE_SIZEOF_VOID_P EQUAL 8)
      set(_machine i386:x86-64)
    else()
      set(_machine i386)
    endif()
    set(TARVIK_MSVC_IMPORT_LIBRARY ${PROJECT_BINARY_DIR}/lib/Tarvik.lib)
    add_custom_command(OUTPUT ${TARVIK_MSVC_IMPORT_LIBRARY}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/lib
      COMMAND ${TARVIK_LLVM_DLLTOOL} -m ${_machine} -d ${TARVIK_GENERATED_DIR}/Tarvik.def -D Tarvik.dll -k
              -l ${TARVIK_MSVC_IMPORT_LIBRARY}
      DEPENDS ${TARVIK_GENERATED_DIR}/Tarvik.def
      COMMENT "Import library for Microsoft's linker"
      VERBATIM)
    add_custom_target(tarvik-msvc-import-library ALL DEPENDS ${TARVIK_MSVC_IMPORT_LIBRARY})
    install(FILES ${TARVIK_MSVC_IMPORT_LIBRARY} DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)
  endif()
  install(FILES ${TARVIK_GENERATED_DIR}/Tarvik.def DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)
endif()

# A program that links the library: it finds the library beside itself in
# the build tree and relative to itself under a prefix. It is linked with
# that RUNPATH, which names no build folder (the linker hashes it into the
# build-id, which install would not change); a program installed where the
# loader looks anyway (/usr, the packages) keeps none.
#   tarvik_install_program(TARGET COMPONENT [DESTINATION], bin/ unless given)
function(tarvik_install_program target component)
  set(_dir ${CMAKE_INSTALL_BINDIR})
  if(ARGC GREATER 2)
    set(_dir ${ARGV2})
  endif()
  install(TARGETS ${target} RUNTIME DESTINATION ${_dir} COMPONENT ${component})
  if(WIN32)
    return()
  endif()
  set_target_properties(${target} PROPERTIES BUILD_WITH_INSTALL_RPATH ON
                                             INSTALL_RPATH "$ORIGIN;$ORIGIN/../${CMAKE_INSTALL_LIBDIR}")
  if(CMAKE_INSTALL_FULL_LIBDIR IN_LIST CMAKE_CXX_IMPLICIT_LINK_DIRECTORIES)
    install(CODE "file(RPATH_REMOVE FILE \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${_dir}/$<TARGET_FILE_NAME:${target}>\")"
            COMPONENT ${component})
  endif()
endfunction()

# A manual page, compressed as Debian keeps them, in the section its name
# ends with.
#   tarvik_install_manual_page(PAGE COMPONENT)
function(tarvik_install_manual_page page component)
  get_filename_component(_name ${page} NAME)
  string(REGEX REPLACE ".*\\." "" _section ${_name})
  set(_out ${PROJECT_BINARY_DIR}/man/${_name}.gz)
  find_program(TARVIK_GZIP gzip REQUIRED)
  add_custom_command(OUTPUT ${_out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
    COMMAND ${TARVIK_GZIP} -9nc ${page} > ${_out}
    DEPENDS ${page})
  add_custom_target(man-${_name} ALL DEPENDS ${_out})
  install(FILES ${_out} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${_section} COMPONENT ${component})
endfunction()

include(CMakePackageConfigHelpers)
set(TARVIK_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Tarvik)
install(EXPORT TarvikTargets NAMESPACE Tarvik:: DESTINATION ${TARVIK_CMAKE_DIR} COMPONENT development)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/package/TarvikConfig.cmake.in
  ${PROJECT_BINARY_DIR}/package/TarvikConfig.cmake INSTALL_DESTINATION ${TARVIK_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/package/TarvikConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/package/TarvikConfig.cmake ${PROJECT_BINARY_DIR}/package/TarvikConfigVersion.cmake
  DESTINATION ${TARVIK_CMAKE_DIR} COMPONENT development)

if(WIN32)
  set(TARVIK_PC_LIBRARY Tarvik)  # libTarvik.dll.a
else()
  set(TARVIK_PC_LIBRARY tarvik)
endif()
# From <prefix>/<libdir>/pkgconfig up to <prefix>: "../.." for lib,
# "../../.." for Debian's lib/x86_64-linux-gnu.
file(RELATIVE_PATH TARVIK_PC_PREFIX_FROM_PCDIR /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
string(REGEX REPLACE "/$" "" TARVIK_PC_PREFIX_FROM_PCDIR "${TARVIK_PC_PREFIX_FROM_PCDIR}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/package/tarvik.pc.in ${PROJECT_BINARY_DIR}/package/tarvik.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/package/tarvik.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT development)

# The C# binding as an assembly (TarvikBinding.dll, with its XML
# documentation) in the Windows ZIP, when Mono's compiler is at hand.
if(WIN32)
  find_program(TARVIK_MCS mcs NO_CMAKE_FIND_ROOT_PATH)
  if(TARVIK_MCS)
    set(_cs ${PROJECT_SOURCE_DIR}/bindings/csharp)
    add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/bin/TarvikBinding.dll ${PROJECT_BINARY_DIR}/bin/TarvikBinding.xml
      COMMAND ${TARVIK_MCS} -nologo -target:library -optimize+ -out:${PROJECT_BINARY_DIR}/bin/TarvikBinding.dll
              -doc:${PROJECT_BINARY_DIR}/bin/TarvikBinding.xml ${_cs}/TarvikNative.cs ${_cs}/Reader.cs ${_cs}/Server.cs
      DEPENDS ${_cs}/TarvikNative.cs ${_cs}/Reader.cs ${_cs}/Server.cs
      COMMENT "The C# binding's assembly")
    add_custom_target(tarvik-csharp-assembly ALL DEPENDS ${PROJECT_BINARY_DIR}/bin/TarvikBinding.dll)
    install(FILES ${PROJECT_BINARY_DIR}/bin/TarvikBinding.dll ${PROJECT_BINARY_DIR}/bin/TarvikBinding.xml
      DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT development)
  endif()
endif()

# Where the documentation goes: Debian's folder of the -dev package when
# configured for /usr, the top of the ZIP on Windows, the project's doc
# folder under any other prefix.
if(WIN32)
  set(TARVIK_DOC_DIR .)
elseif(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  set(TARVIK_DOC_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/libtarvik-dev)
else()
  set(TARVIK_DOC_DIR ${CMAKE_INSTALL_DOCDIR})
endif()
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/examples/ DESTINATION ${TARVIK_DOC_DIR}/examples COMPONENT development)
include(${PROJECT_SOURCE_DIR}/cmake/package/manual.cmake)

if(WIN32)
  # The README of the ZIP is written for its user, not the source tree's.
  math(EXPR TARVIK_BITS "${CMAKE_SIZEOF_VOID_P} * 8")
  configure_file(${PROJECT_SOURCE_DIR}/cmake/package/windows/README.txt ${PROJECT_BINARY_DIR}/package/README.txt
                 @ONLY NEWLINE_STYLE CRLF)
  install(FILES ${PROJECT_BINARY_DIR}/package/README.txt ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/NEWS
          DESTINATION . COMPONENT runtime)
elseif(NOT CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  install(FILES ${PROJECT_SOURCE_DIR}/NEWS DESTINATION ${TARVIK_DOC_DIR} COMPONENT development)
endif()  # the Debian packages carry it as changelog.gz

include(${PROJECT_SOURCE_DIR}/cmake/package/packages.cmake)
