# What `cmake --install` puts into a prefix, and the .deb that CPack makes of
# it (`make package`). Included from the top CMakeLists.txt once the program's
# targets exist.
include(GNUInstallDirs)

# One name for the desktop entry, the icons and the AppStream component; the
# same reverse-DNS name the window keeps its settings under.
set(RIBBONFALL_APP_ID "com.lumenwick.ribbonfall")
# The day the version in project() was released; the two change together.
set(RIBBONFALL_RELEASE_DATE "2026-12-17")
# The executable looks for its modules in ../lib/ribbonfall from its own
# folder (RIBBONFALL_MODULE_DIR), so this is literally lib, not a multiarch
# library folder.
set(RIBBONFALL_MODULE_INSTALL_DIR "lib/ribbonfall")

# The program links only system libraries; nothing installed may search the
# build tree (CMake drops the build RPATH on install; this keeps none in its place).
set_target_properties(ribbonfall PROPERTIES INSTALL_RPATH "")
install(TARGETS ribbonfall RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# Every module built under src/ (the window, the fonts, and any added later),
# found by kind so that a new one cannot be left out of the package.
function(ribbonfall_collect_modules dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  set(found "")
  foreach(target IN LISTS targets)
    get_target_property(kind ${target} TYPE)
    if(kind STREQUAL "MODULE_LIBRARY")
      list(APPEND found ${target})
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir IN LISTS subdirs)
    ribbonfall_collect_modules(${subdir} below)
    list(APPEND found ${below})
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()
ribbonfall_collect_modules(${PROJECT_SOURCE_DIR}/src ribbonfall_modules)
if(NOT ribbonfall_modules)
  message(FATAL_ERROR "no module targets found under src/")
endif()
set_target_properties(${ribbonfall_modules} PROPERTIES INSTALL_RPATH "")
install(TARGETS ${ribbonfall_modules} LIBRARY DESTINATION ${RIBBONFALL_MODULE_INSTALL_DIR})

# Desktop integration: the launcher entry, its icon at every hicolor size, and
# the AppStream component that software centres show.
set(packaging_dir ${PROJECT_SOURCE_DIR}/packaging)
install(FILES ${packaging_dir}/ribbonfall.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications RENAME ${RIBBONFALL_APP_ID}.desktop)
foreach(size 16 24 32 48 64 128 256 512)
  install(FILES ${PROJECT_SOURCE_DIR}/icons/hicolor/${size}x${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME ${RIBBONFALL_APP_ID}.png)
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/icons/ribbonfall.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps RENAME ${RIBBONFALL_APP_ID}.svg)
configure_file(${packaging_dir}/ribbonfall.metainfo.xml.in
               ${PROJECT_BINARY_DIR}/packaging/${RIBBONFALL_APP_ID}.metainfo.xml @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/packaging/${RIBBONFALL_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# The manual page, compressed as Debian ships them (-n: no name or time
# inside, so the package is the same from one build to the next).
find_program(GZIP_EXECUTABLE gzip REQUIRED)
set(man_page ${PROJECT_BINARY_DIR}/packaging/ribbonfall.1.gz)
add_custom_command(OUTPUT ${man_page}
  COMMAND ${GZIP_EXECUTABLE} -9n -c ${packaging_dir}/ribbonfall.1 > ${man_page}
  DEPENDS ${packaging_dir}/ribbonfall.1
  COMMENT "Compressing the manual page")
add_custom_target(ribbonfall_man_page ALL DEPENDS ${man_page})
install(FILES ${man_page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The Debian package. dpkg-shlibdeps reads the libraries the executable and
# the modules link (the web engine's library also brings its helper process,
# libqt6webenginecore6-bin); what they load by name is listed by hand: the
# fonts of the page (CJK for the Chinese interface) and of the titles.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ribbonfall)
set(CPACK_PACKAGE_VENDOR "Lumenwick")
set(CPACK_PACKAGE_CONTACT "Lumenwick <support@ribbonfall.example>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "bullet comments (danmaku) as OpenTimelineIO timelines")
set(CPACK_PACKAGE_DESCRIPTION
    "Ribbonfall turns short comments, drawn from graded lists or read from a video's comment file "
    "(Bilibili XML, NicoNico XML, CSV/TSV), into danmaku that fly across the picture, and writes them "
    "as one OpenTimelineIO timeline that DaVinci Resolve imports, or as a transparent overlay video. A "
    "desktop window and a command line (ribbonfall generate, ribbonfall render) share one generator.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${RIBBONFALL_VENDOR_SITE_URL})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-noto-cjk, fonts-dejavu-core, qt6-translations-l10n")
# The X11 platform plugin ships with Qt's GUI library; Wayland and the update
# check's certificates are welcome but not needed for the command line.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "ca-certificates, qt6-wayland")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # ribbonfall_<version>_<arch>.deb
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
# No maintainer scripts: installing and removing runs nothing of ours.
set(CPACK_POST_BUILD_SCRIPTS ${packaging_dir}/drop_ldconfig_scripts.cmake)
include(CPack)
