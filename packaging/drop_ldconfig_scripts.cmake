# Run by CPack after it made the .deb (CPACK_POST_BUILD_SCRIPTS). CPack adds a
# postinst and a postrm that call ldconfig whenever a shared object lies in
# /usr/lib or a folder of it. The program's modules are loaded by their path,
# never through the loader's cache, so the package needs no scripts at all:
# this takes those two out again, and only when ldconfig is all they do.
find_program(DPKG_DEB dpkg-deb REQUIRED)
foreach(deb IN LISTS CPACK_PACKAGE_FILES)
  if(NOT deb MATCHES "\\.deb$")
    continue()
  endif()
  set(unpacked "${deb}.unpacked")
  file(REMOVE_RECURSE "${unpacked}")
  execute_process(COMMAND ${DPKG_DEB} --raw-extract "${deb}" "${unpacked}" COMMAND_ERROR_IS_FATAL ANY)
  set(dropped FALSE)
  foreach(script postinst postrm)
    set(path "${unpacked}/DEBIAN/${script}")
    if(EXISTS "${path}")
      file(READ "${path}" text)
      string(REGEX REPLACE "#![^\n]*\n|set -e|if \\[ \"\\$1\" = \"(configure|remove)\" \\]; then|ldconfig|fi|[ \t\n]" ""
             rest "${text}")
      if(rest STREQUAL "")
        file(REMOVE "${path}")
        set(dropped TRUE)
      endif()
    endif()
  endforeach()
  if(dropped)
    execute_process(COMMAND ${DPKG_DEB} --root-owner-group -Zxz --build "${unpacked}" "${deb}"
                    OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  endif()
  file(REMOVE_RECURSE "${unpacked}")
endforeach()
