# CPack's settings, from the packages tarvik_package() declared: on Linux
# one Debian package per component, on Windows one ZIP of them all.
# Included last, after every folder had its say. The packages are
# reproducible: file times are SOURCE_DATE_EPOCH, the last commit's time
# unless the environment gives one (cpack_project.cmake).
if(NOT PROJECT_IS_TOP_LEVEL)
  return()
endif()
set(CPACK_PACKAGE_NAME tarvik)
set(CPACK_PACKAGE_VENDOR "Tarvik")
set(CPACK_PACKAGE_CONTACT "Tarvik maintainers <maintainers@tarvik.invalid>")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/cpack_project.cmake)
set(CPACK_TARVIK_SOURCE_DIR ${PROJECT_SOURCE_DIR})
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
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
  set(CPACK_DEBIAN_PACKAGE_SOURCE tarvik)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://tarvik.invalid/")
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  # Dependencies as dpkg-shlibdeps computes them; the library it finds in
  # the package being made.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${PROJECT_BINARY_DIR}/bin)
  get_property(CPACK_COMPONENTS_ALL GLOBAL PROPERTY TARVIK_PACKAGES)
  foreach(_component IN LISTS CPACK_COMPONENTS_ALL)
    string(TOUPPER ${_component} _c)
    foreach(_key NAME SECTION MULTI_ARCH SUMMARY DESCRIPTION DEPENDS CONTROL_EXTRA)
      get_property(_${_key} GLOBAL PROPERTY TARVIK_PACKAGE_${_component}_${_key})
    endforeach()
    set(CPACK_DEBIAN_${_c}_PACKAGE_NAME ${_NAME})
    set(CPACK_DEBIAN_${_c}_PACKAGE_SECTION ${_SECTION})
    set(CPACK_DEBIAN_${_c}_DESCRIPTION "${_SUMMARY}\n${_DESCRIPTION}")
    set(CPACK_DEBIAN_${_c}_PACKAGE_DEPENDS "${_DEPENDS}")
    set(CPACK_DEBIAN_${_c}_PACKAGE_CONTROL_EXTRA "${_CONTROL_EXTRA}")
    # CPack has no Multi-Arch field: finish_debs.cmake adds it.
    set(CPACK_TARVIK_MULTI_ARCH_${_NAME} ${_MULTI_ARCH})
  endforeach()
  # CPack's own postinst and postrm would call ldconfig beside the
  # library's trigger; finish_debs.cmake drops them, adds the Multi-Arch
  # fields and removes the sections dh_strip removes.
  set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/finish_debs.cmake)
endif()
include(CPack)
