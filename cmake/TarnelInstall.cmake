# The installed tree: both programs, the desktop entry, the AppStream metainfo, the icon (SVG, and
# PNGs rendered from it at build time), a man page for each program, and the notices that the
# shipped data asks for. Included from the top-level CMakeLists.txt once the programs exist.
include(GNUInstallDirs)

set(TARNEL_HOMEPAGE "https://www.velmora.example/")
# No licence grants rights to the code: it is the maker's, all rights reserved.
set(TARNEL_LICENSE "LicenseRef-proprietary")
# AppStream wants a web address for the screenshot. Each release publishes docs/screenshot.png
# under its own version, so the address a release names never changes under it.
set(TARNEL_SCREENSHOT_URL
    "https://www.velmora.example/tarnel-rss/${PROJECT_VERSION}/screenshot.png")
set(TARNEL_DOCDIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/tarnel-rss)

set(desktopDir ${PROJECT_BINARY_DIR}/desktop)
configure_file(${PROJECT_SOURCE_DIR}/resources/${TARNEL_DESKTOP_ID}.metainfo.xml.in
               ${desktopDir}/${TARNEL_DESKTOP_ID}.metainfo.xml @ONLY)

# Man pages go out compressed, as Debian expects; -n keeps the output the same on every build.
set(manPages)
foreach(program tarnel-rss tarnel-feed)
  configure_file(${PROJECT_SOURCE_DIR}/resources/man/${program}.1.in ${desktopDir}/man/${program}.1
                 @ONLY)
  add_custom_command(
    OUTPUT ${desktopDir}/man/${program}.1.gz
    COMMAND gzip -9 -n -k -f ${desktopDir}/man/${program}.1
    DEPENDS ${desktopDir}/man/${program}.1
    VERBATIM)
  list(APPEND manPages ${desktopDir}/man/${program}.1.gz)
endforeach()

set(iconSvg ${PROJECT_SOURCE_DIR}/resources/icons/tarnel.svg)
set(iconPngs)
foreach(size 48 64 128)
  set(png ${desktopDir}/icons/${size}x${size}/${TARNEL_DESKTOP_ID}.png)
  add_custom_command(
    OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${desktopDir}/icons/${size}x${size}
    COMMAND tarnel-svgicon ${iconSvg} ${png} ${size}
    DEPENDS tarnel-svgicon ${iconSvg}
    VERBATIM)
  list(APPEND iconPngs ${png})
  install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
add_custom_target(tarnel_desktop_files ALL DEPENDS ${iconPngs} ${manPages})

install(TARGETS tarnel-rss tarnel-feed RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The helper that reads articles for tarnel-feed, where tarnel-feed looks for it.
install(TARGETS tarnel-article RUNTIME DESTINATION ${TARNEL_ARTICLE_HELPER_DIR})
install(FILES ${PROJECT_SOURCE_DIR}/resources/${TARNEL_DESKTOP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${desktopDir}/${TARNEL_DESKTOP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${iconSvg}
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
        RENAME ${TARNEL_DESKTOP_ID}.svg)
install(FILES ${manPages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# Both programs carry the ZIP table, whose BSD licence asks binaries to reproduce its notice.
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright
              ${PROJECT_SOURCE_DIR}/tools/zipcodes/LICENSE.zipcodes
        DESTINATION ${TARNEL_DOCDIR})
# The article reader embeds Readability (Apache License 2.0), whose licence goes with it.
install(FILES ${TARNEL_READABILITY_LICENSE} DESTINATION ${TARNEL_DOCDIR}
        RENAME LICENSE.readability)
