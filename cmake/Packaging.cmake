# The Debian package "harborlight": everything `cmake --install` puts in place, under /usr:
# the programs, their data, manual pages, copyright and changelog.
# Its dependencies are those dpkg-shlibdeps finds for the two programs, and the Qt platform
# plugins, which the window loads at run time and so no linker dependency names.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME harborlight)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Harborlight Project")
set(CPACK_PACKAGE_CONTACT "The Harborlight Project <harborlight@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "shows which programs own the machine's network ports")
# The extended description only: CPack puts the summary above it as the synopsis line, starts
# each line with one space and turns an empty line into " .".
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Harborlight Scanner lists every TCP connection and UDP endpoint of the
machine with its owning process, local and remote address and port, and
TCP state. It refreshes on demand or periodically, closes a selected
established TCP connection, exports the list as CSV and hides in the
notification area. A small helper, authorised through polkit, shows the
owners of other users' connections and closes connections for a normal
user.

harborlight-report writes the same list as CSV, TSV or JSON to standard
output, for scripts.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://harborlight.example.org/")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# pkexec starts harborlight-helper when a normal user needs administrator rights.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "pkexec")
if(HL_BUILD_GUI)
  string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", qt6-qpa-plugins")
  # Help > Contents and the About box's link open through xdg-open.
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils")
endif()

# Debian's documentation of the package: the copyright file, and the changelog compressed as
# changelog.gz (a native package's name for it). Its newest entry names this version, so a new
# version without its changelog entry does not configure.
set(HL_DEBIAN_DIR ${CMAKE_SOURCE_DIR}/packaging/debian)
file(STRINGS ${HL_DEBIAN_DIR}/changelog HL_CHANGELOG_TOP LIMIT_COUNT 1)
if(NOT HL_CHANGELOG_TOP MATCHES "^harborlight \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/debian/changelog: the newest entry is not version "
                      "${PROJECT_VERSION}: ${HL_CHANGELOG_TOP}")
endif()
hl_gzip(${HL_DEBIAN_DIR}/changelog ${CMAKE_BINARY_DIR}/changelog.gz)
add_custom_target(hl_changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/changelog.gz)
install(FILES ${HL_DEBIAN_DIR}/copyright ${CMAKE_BINARY_DIR}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

include(CPack)
