# Run by cpack on the .debs it made (CPACK_POST_BUILD_SCRIPTS): what
# CPack cannot say, done as a Debian helper would. Each package is unpacked
# and built again by dpkg-deb, with
#   - its Multi-Arch field (CPACK_TARVIK_MULTI_ARCH_<package>);
#   - no postinst or postrm of CPack's (those that call ldconfig): the
#     library's ldconfig trigger does their work;
#   - the .comment and .note sections stripped from its programs and
#     libraries, as dh_strip strips them, and md5sums to match.
# dpkg-deb clamps the file times to SOURCE_DATE_EPOCH (cpack_project.cmake).
find_program(_dpkg_deb dpkg-deb REQUIRED)
find_program(_strip strip REQUIRED)
foreach(_deb IN LISTS CPACK_PACKAGE_FILES)
  if(NOT _deb MATCHES "\\.deb$")
    continue()
  endif()
  get_filename_component(_file ${_deb} NAME)
  string(REGEX REPLACE "_.*" "" _package ${_file})
  set(_root ${CPACK_TOPLEVEL_DIRECTORY}/finish/${_package})
  file(REMOVE_RECURSE ${_root})
  file(MAKE_DIRECTORY ${CPACK_TOPLEVEL_DIRECTORY}/finish)
  execute_process(COMMAND ${_dpkg_deb} -R ${_deb} ${_root} COMMAND_ERROR_IS_FATAL ANY)

  if(NOT CPACK_TARVIK_MULTI_ARCH_${_package})
    message(FATAL_ERROR "${_package}: no Multi-Arch value")
  endif()
  file(READ ${_root}/DEBIAN/control _control)
  string(REGEX REPLACE "(\nPackage: )" "\nMulti-Arch: ${CPACK_TARVIK_MULTI_ARCH_${_package}}\\1" _control "${_control}")
  file(WRITE ${_root}/DEBIAN/control "${_control}")
  # A package's own scripts (the service's) stay.
  foreach(_script postinst postrm)
    if(EXISTS ${_root}/DEBIAN/${_script})
      file(READ ${_root}/DEBIAN/${_script} _body)
      if(_body MATCHES "ldconfig")
        file(REMOVE ${_root}/DEBIAN/${_script})
      endif()
    endif()
  endforeach()

  file(GLOB_RECURSE _files LIST_DIRECTORIES false RELATIVE ${_root} ${_root}/*)
  list(FILTER _files EXCLUDE REGEX "^DEBIAN/")
  list(SORT _files)
  set(_sums "")
  foreach(_f IN LISTS _files)
    if(IS_SYMLINK ${_root}/${_f})
      continue()
    endif()
    file(READ ${_root}/${_f} _magic LIMIT 4 HEX)
    if(_magic STREQUAL "7f454c46")
      execute_process(COMMAND ${_strip} --remove-section=.comment --remove-section=.note ${_root}/${_f}
                      COMMAND_ERROR_IS_FATAL ANY)
    endif()
    file(MD5 ${_root}/${_f} _md5)
    string(APPEND _sums "${_md5}  ${_f}\n")
  endforeach()
  file(WRITE ${_root}/DEBIAN/md5sums "${_sums}")
  execute_process(COMMAND ${_dpkg_deb} --root-owner-group -Zxz -b ${_root} ${_deb}
                  OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
endforeach()
