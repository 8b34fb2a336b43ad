# The links in bindir to the programs in their folder, the README beside the user guide, and the
# Debian package (scripts/package).

# Relative links, so that a package unpacked under another root (DESTDIR, dpkg-deb -x) still
# reaches its programs.
file(RELATIVE_PATH ferrant_link_target ${CMAKE_INSTALL_FULL_BINDIR}
  ${CMAKE_INSTALL_PREFIX}/${FERRANT_INSTALL_PROGDIR})
set(ferrant_links ${CMAKE_BINARY_DIR}/install-links)
file(MAKE_DIRECTORY ${ferrant_links})
set(ferrant_linked ferrant-cli)
if(FERRANT_BUILD_GUI)
  list(APPEND ferrant_linked ferrant)
endif()
foreach(program ${ferrant_linked})
  file(REMOVE ${ferrant_links}/${program})
  file(CREATE_LINK ${ferrant_link_target}/${program} ${ferrant_links}/${program} SYMBOLIC)
  install(FILES ${ferrant_links}/${program} DESTINATION ${CMAKE_INSTALL_BINDIR})
endforeach()

install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ferrant)
set(CPACK_PACKAGE_VENDOR "Ferrant developers")
set(CPACK_PACKAGE_CONTACT "Ferrant developers <ferrant@users.noreply.github.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "find files, duplicates and text on Linux disks")
set(CPACK_PACKAGE_DESCRIPTION "Ferrant searches folders for files by name, size, date and attributes,
finds duplicate files by content or name, searches files for text (PDF and RTF
documents included) and lists the largest files of a disk, with a desktop
program and a command line (ferrant-cli) for scripts.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${PROJECT_HOMEPAGE_URL})
# The shared libraries the programs and filters link, found by dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
