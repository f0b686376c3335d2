# What `cmake --install` puts in place, the CMake package and the pkg-config
# file that find it, and the packages CPack makes: on Linux three Debian
# packages, libtarvik0 (the library), libtarvik-dev (header, link, CMake and
# pkg-config files) and tarvik-tools (the tool and the reader emulator); on
# Windows a ZIP.
#
# Components: runtime, development, tools.

install(TARGETS tarvik EXPORT TarvikTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT development
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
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

# The notices: on Windows the README and the licence beside the DLL; on
# Linux each package's copyright file and Debian changelog.
set(TARVIK_DEB_PACKAGES runtime libtarvik0 development libtarvik-dev tools tarvik-tools)
if(WIN32)
  install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION . COMPONENT runtime)
else()
  configure_file(${PROJECT_SOURCE_DIR}/cmake/package/changelog ${PROJECT_BINARY_DIR}/package/changelog.Debian @ONLY)
  find_program(TARVIK_GZIP gzip REQUIRED)
  add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/package/changelog.Debian.gz
    COMMAND ${TARVIK_GZIP} -9nc ${PROJECT_BINARY_DIR}/package/changelog.Debian > ${PROJECT_BINARY_DIR}/package/changelog.Debian.gz
    DEPENDS ${PROJECT_BINARY_DIR}/package/changelog.Debian)
  add_custom_target(tarvik-changelog ALL DEPENDS ${PROJECT_BINARY_DIR}/package/changelog.Debian.gz)
  set(_pairs ${TARVIK_DEB_PACKAGES})
  while(_pairs)
    list(POP_FRONT _pairs _component _package)
    install(FILES ${PROJECT_SOURCE_DIR}/cmake/package/copyright ${PROJECT_BINARY_DIR}/package/changelog.Debian.gz
      DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${_package} COMPONENT ${_component})
  endwhile()
endif()

if(PROJECT_IS_TOP_LEVEL)
  set(CPACK_PACKAGE_NAME tarvik)
  set(CPACK_PACKAGE_VENDOR "Tarvik")
  set(CPACK_PACKAGE_CONTACT "Tarvik maintainers <maintainers@tarvik.invalid>")
  set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
  set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
  # Shipped stripped: the debug information stays in the build tree.
  set(CPACK_STRIP_FILES ON)
  if(WIN32)
    set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Fingerprint-reader library: serial and TCP readers, server mode, host-side biometrics")
    set(CPACK_GENERATOR ZIP)
    if(CMAKE_SIZEOF_VOID_P EQUAL 8)
      set(CPACK_SYSTEM_NAME win64)
    else()
      set(CPACK_SYSTEM_NAME win32)
    endif()
  else()
    set(CPACK_GENERATOR DEB)
    set(CPACK_DEB_COMPONENT_INSTALL ON)
    set(CPACK_COMPONENTS_ALL runtime development tools)
    set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
    set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
    set(CPACK_DEBIAN_PACKAGE_SOURCE tarvik)
    set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
    set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://tarvik.invalid/")
    set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
    # Dependencies as dpkg-shlibdeps computes them; the library's shlibs
    # file and ldconfig trigger; the other two depend on this very version.
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
    set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
    set(_version "${PROJECT_VERSION}-1")
    set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME libtarvik0)
    set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
    set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/cmake/package/triggers)
    set(CPACK_DEBIAN_RUNTIME_DESCRIPTION "fingerprint-reader library
Tarvik drives fingerprint readers for time-attendance and access-control
programs: request/reply exchanges on a serial line or over TCP, a server
that readers connect to, and host-side fingerprint work through the
scanner vendor's SDK, which it loads at run time.")
    set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libtarvik-dev)
    set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
    set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "libtarvik0 (= ${_version})")
    set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION "fingerprint-reader library - development files
The C header tarvik.h, the link to the library, and the CMake package
and pkg-config file that find them.")
    set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME tarvik-tools)
    set(CPACK_DEBIAN_TOOLS_PACKAGE_SECTION utils)
    set(CPACK_DEBIAN_TOOLS_PACKAGE_DEPENDS "libtarvik0 (= ${_version})")
    set(CPACK_DEBIAN_TOOLS_DESCRIPTION "fingerprint-reader library - tool and reader emulator
tarvik drives readers, real or emulated, through the library as a host
program does; tarvik-reader-emulator plays readers on a pty or over TCP.")
    # The library the tools link is in the package being made.
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${PROJECT_BINARY_DIR}/bin)
  endif()
  include(CPack)
endif()
