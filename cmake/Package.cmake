# `cpack -G DEB` in the build directory: one package with telvor, dirconv,
# Telvor.OVR beside telvor, the default files, the manual pages and the
# documents Debian asks for. Its dependencies are those of the programs as
# built (dpkg-shlibdeps reads them from the binaries), so a build that links
# another library depends on it without a list to keep here. There are no
# maintainer scripts: installing writes nothing outside the package's files.
set(doc_dir ${CMAKE_INSTALL_DATADIR}/doc/telvor)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/debian/changelog.gz
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/debian
  COMMAND ${GZIP_PROGRAM} -9n -c ${PROJECT_SOURCE_DIR}/cmake/debian/changelog > ${CMAKE_BINARY_DIR}/debian/changelog.gz
  DEPENDS ${PROJECT_SOURCE_DIR}/cmake/debian/changelog
  VERBATIM)
add_custom_target(telvor_package_docs ALL DEPENDS ${CMAKE_BINARY_DIR}/debian/changelog.gz)
install(FILES ${PROJECT_SOURCE_DIR}/cmake/debian/copyright ${CMAKE_BINARY_DIR}/debian/changelog.gz
  DESTINATION ${doc_dir})

set(CPACK_PACKAGE_NAME telvor)
set(CPACK_PACKAGE_VENDOR "The Telvor developers")
set(CPACK_PACKAGE_CONTACT "Telvor developers <telvor@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "communications terminal for bulletin board systems")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "Telvor is a terminal for people who call bulletin board systems: an\n"
  "80 x 25 code page 437 screen with ANSI, VT100 and AVATAR emulations and\n"
  "ANSI music, key macros, capture, a scroll-back, scripts and file\n"
  "transfers, on telnet and TCP hosts, a virtual modem, serial devices and\n"
  "local programs. dirconv converts its old dialing directories.")
set(CPACK_DEBIAN_PACKAGE_SECTION comm)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Debian ships programs stripped; the build tree keeps the symbols.
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
include(CPack)
