# The Debian package: `cpack -G DEB` in the build folder makes tarnel-rss_<version>_<arch>.deb
# from the installed tree (see TarnelInstall.cmake), with its dependencies computed from the
# binaries by dpkg-shlibdeps.
set(TARNEL_PACKAGE_MAINTAINER "Velmora Software <tarnel-rss@velmora.example>"
    CACHE STRING "The Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tarnel-rss)
set(CPACK_PACKAGE_VENDOR "Velmora Software")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${TARNEL_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "small desktop RSS news reader")
# The long description, one line per line of the control file.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "Tarnel RSS fetches a feed from the address typed into its address bar and\n"
  "lists its headlines; selecting one shows the item. Feeds you keep are saved\n"
  "by name, a weather panel shows a forecast for a US ZIP code, and a search box\n"
  "opens a web search in the browser. It reads RSS 0.9x and 2.0, RSS 1.0 (RDF)\n"
  "and Atom feeds.\n"
  ".\n"
  "The package also holds tarnel-feed, which prints a feed's headlines for\n"
  "scripts.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${TARNEL_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION web)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${TARNEL_HOMEPAGE})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
