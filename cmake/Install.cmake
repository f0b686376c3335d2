# What `cmake --install` puts in place, the CMake package and the pkg-config
# file that find it, and the packages CPack makes: a Debian package on
# Linux, a ZIP on Windows.

install(TARGETS tarvik EXPORT TarvikTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES ${PROJECT_SOURCE_DIR}/include/tarvik.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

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
    install(FILES ${TARVIK_MSVC_IMPORT_LIBRARY} DESTINATION ${CMAKE_INSTALL_LIBDIR})
  endif()
  install(FILES ${TARVIK_GENERATED_DIR}/Tarvik.def DESTINATION ${CMAKE_INSTALL_LIBDIR})
endif()

include(CMakePackageConfigHelpers)
set(TARVIK_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Tarvik)
install(EXPORT TarvikTargets NAMESPACE Tarvik:: DESTINATION ${TARVIK_CMAKE_DIR})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/package/TarvikConfig.cmake.in
  ${PROJECT_BINARY_DIR}/package/TarvikConfig.cmake INSTALL_DESTINATION ${TARVIK_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/package/TarvikConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/package/TarvikConfig.cmake ${PROJECT_BINARY_DIR}/package/TarvikConfigVersion.cmake
  DESTINATION ${TARVIK_CMAKE_DIR})

if(WIN32)
  set(TARVIK_PC_LIBRARY Tarvik)  # libTarvik.dll.a
else()
  set(TARVIK_PC_LIBRARY tarvik)
endif()
configure_file(${PROJECT_SOURCE_DIR}/cmake/package/tarvik.pc.in ${PROJECT_BINARY_DIR}/package/tarvik.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/package/tarvik.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

if(PROJECT_IS_TOP_LEVEL)
  set(CPACK_PACKAGE_NAME tarvik)
  set(CPACK_PACKAGE_VENDOR "Tarvik")
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Fingerprint-reader library: serial and TCP readers, server mode, host-side biometrics")
  set(CPACK_PACKAGE_CONTACT "Tarvik maintainers <maintainers@tarvik.invalid>")
  set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
  if(WIN32)
    set(CPACK_GENERATOR ZIP)
    if(CMAKE_SIZEOF_VOID_P EQUAL 8)
      set(CPACK_SYSTEM_NAME win64)
    else()
      set(CPACK_SYSTEM_NAME win32)
    endif()
  else()
    set(CPACK_GENERATOR DEB)
    set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6 (>= 2.34), libstdc++6 (>= 12)")
    set(CPACK_DEBIAN_PACKAGE_SECTION libs)
    set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  endif()
  include(CPack)
endif()
