# SPDX-License-Identifier: GPL-3.0-or-later
# Desktop integration (menu entry, icons, AppStream data) and the Debian package built by
# `cpack -G DEB`. The program and its share/quadrel data are installed by src/main.
include(GNUInstallDirs)

set(QUADREL_APP_ID io.github.lanshi.Quadrel)
set(QUADREL_DESKTOP_DATA ${PROJECT_SOURCE_DIR}/data/desktop)

install(FILES ${QUADREL_DESKTOP_DATA}/${QUADREL_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${QUADREL_DESKTOP_DATA}/${QUADREL_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${QUADREL_DESKTOP_DATA}/${QUADREL_APP_ID}.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
# The PNGs are rendered from the SVG by data/desktop/render-icons.sh and committed.
foreach(Size 16 32 48 64 128 256)
  install(FILES ${QUADREL_DESKTOP_DATA}/icons/${Size}x${Size}/${QUADREL_APP_ID}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${Size}x${Size}/apps)
endforeach()

# What Debian policy asks of every package: the licence in machine-readable form, a changelog and
# a manual page, all under the package's own name.
set(QUADREL_PACKAGE_MAINTAINER "Quadrel developers <quadrel-devel@lanshi.invalid>"
    CACHE STRING "Maintainer field of the Debian package and its changelog")
set(QUADREL_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/quadrel)
install(FILES ${PROJECT_SOURCE_DIR}/data/debian/copyright DESTINATION ${QUADREL_DOC_DIR})
configure_file(${PROJECT_SOURCE_DIR}/data/debian/changelog.in ${PROJECT_BINARY_DIR}/changelog @ONLY)
add_custom_command(
  OUTPUT ${PROJECT_BINARY_DIR}/changelog.gz
  COMMAND gzip -9nf -k ${PROJECT_BINARY_DIR}/changelog
  DEPENDS ${PROJECT_BINARY_DIR}/changelog
  VERBATIM)
find_program(QUADREL_HELP2MAN help2man)
set(QUADREL_PACKAGED_DOCS ${PROJECT_BINARY_DIR}/changelog.gz)
if(QUADREL_HELP2MAN)
  # The manual page is the program's own --help, so the two cannot drift apart.
  add_custom_command(
    OUTPUT ${PROJECT_BINARY_DIR}/Quadrel.1.gz
    COMMAND
      ${CMAKE_COMMAND} -E env LC_ALL=C.UTF-8 ${QUADREL_HELP2MAN} --no-info --no-discard-stderr
      --locale=C.UTF-8 "--name=crop photos to ID-photo size and save them as JPEG" --section=1
      --include=${PROJECT_SOURCE_DIR}/data/debian/Quadrel.h2m
      --output=${PROJECT_BINARY_DIR}/Quadrel.1.help2man $<TARGET_FILE:Quadrel>
    COMMAND perl ${PROJECT_SOURCE_DIR}/cmake/manpage-tidy.pl < ${PROJECT_BINARY_DIR}/Quadrel.1.help2man
            > ${PROJECT_BINARY_DIR}/Quadrel.1
    COMMAND gzip -9nf ${PROJECT_BINARY_DIR}/Quadrel.1
    DEPENDS Quadrel ${PROJECT_SOURCE_DIR}/data/debian/Quadrel.h2m
            ${PROJECT_SOURCE_DIR}/cmake/manpage-tidy.pl)
  list(APPEND QUADREL_PACKAGED_DOCS ${PROJECT_BINARY_DIR}/Quadrel.1.gz)
  install(FILES ${PROJECT_BINARY_DIR}/Quadrel.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
else()
  message(STATUS "help2man not found: no manual page")
endif()
add_custom_target(quadrel_docs ALL DEPENDS ${QUADREL_PACKAGED_DOCS})
install(FILES ${PROJECT_BINARY_DIR}/changelog.gz DESTINATION ${QUADREL_DOC_DIR})

set(CPACK_PACKAGE_NAME quadrel)
set(CPACK_PACKAGE_VENDOR Lanshi)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "ID photo tool: crop photos to a fixed size and save as JPEG")
# Debian wants the long description's lines within 80 columns.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Quadrel (岚石证件照片处理工具) prepares identification photos: step
through a folder of JPEG photos, zoom each under a crop frame of a fixed
pixel size, drag the frame onto the face and save exactly those pixels as
a JPEG, over the photo or under a new name. A second window takes a new
photo from a webcam. Every save is atomic.")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${QUADREL_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# What the program loads at run time without linking it, so dpkg-shlibdeps cannot see it: the
# camera's GStreamer elements (videoconvert, decodebin, appsink; v4l2src, jpegdec) and Qt's
# Chinese for its own dialogs (qtbase_zh_CN.qm).
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "gstreamer1.0-plugins-base, gstreamer1.0-plugins-good, qt6-translations-l10n")
# The windows ask for 宋体 and take the nearest CJK font; face detection reads dlib's models.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-cjk, libdlib-data")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
