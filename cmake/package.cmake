# Installation and packages: cpack gives the .deb; the targets rpm, zip
# (Windows), static_archive (static builds) and source_tarball the rest.
# Everything takes its version from project().
include(GNUInstallDirs)
set(CPACK_PACKAGE_NAME xorfile)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "xorfile developers <xorfile@users.noreply.github.com>")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "encipher or decipher a file by XOR with a password")
# The summary is the synopsis; this is the rest, for the .deb and the RPM.
set(XORFILE_DESCRIPTION
"xorfile combines every byte of a file with the bytes of a password in
turn (exclusive-or); the same command with the same password gives the
file back. The output is exactly as long as the input, and any failure
to read or write is reported. It hides a file from a casual look but is
not strong encryption.")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${PROJECT_SOURCE_DIR}/CHANGELOG.md ${PROJECT_SOURCE_DIR}/LICENSE
             ${PROJECT_SOURCE_DIR}/man/xorfile.1)

# xorfile-<version>.tar.gz: the source of the commit checked out.
add_custom_target(source_tarball
  COMMAND ${CMAKE_COMMAND} -DVERSION=${PROJECT_VERSION}
          -DSOURCE=${PROJECT_SOURCE_DIR} -DOUT_DIR=${PROJECT_BINARY_DIR}
          -P ${PROJECT_SOURCE_DIR}/cmake/source_tarball.cmake
  VERBATIM)

if(WIN32)
  # xorfile-<version>-win64.zip: the program (stripped as it was linked)
  # and its papers side by side, in a folder of the zip's name.
  install(TARGETS xorfile RUNTIME DESTINATION .)
  install(FILES README.md LICENSE CHANGELOG.md DESTINATION .)
  set(name xorfile-${PROJECT_VERSION}-win64)
  add_custom_target(zip
    COMMAND ${CMAKE_COMMAND} -DNAME=${name} -DPROGRAM=$<TARGET_FILE:xorfile>
            -DSOURCE=${PROJECT_SOURCE_DIR} -DOUT_DIR=${PROJECT_BINARY_DIR}
            -DFORMAT=zip -P ${PROJECT_SOURCE_DIR}/cmake/archive.cmake
    DEPENDS xorfile
    VERBATIM)
  return()
endif()

# The manual page names the version it documents.
file(READ ${PROJECT_SOURCE_DIR}/man/xorfile.1 page)
string(REGEX REPLACE "\n\\.Os\n" "\n.Os xorfile ${PROJECT_VERSION}\n" page
       "${page}")
file(WRITE ${PROJECT_BINARY_DIR}/man/xorfile.1 "${page}")

# A static build also gives xorfile-<version>-linux-<arch>.tar.gz, for
# systems the .deb does not reach.
if(XORFILE_STATIC)
  if(NOT XORFILE_ARCHIVE_ARCH)
    set(XORFILE_ARCHIVE_ARCH ${CMAKE_SYSTEM_PROCESSOR})
  endif()
  set(name xorfile-${PROJECT_VERSION}-linux-${XORFILE_ARCHIVE_ARCH})
  add_custom_command(
    OUTPUT ${PROJECT_BINARY_DIR}/${name}.tar.gz
    COMMAND ${CMAKE_COMMAND} -DNAME=${name} -DPROGRAM=$<TARGET_FILE:xorfile>
            -DSTRIP=${CMAKE_STRIP} -DMANUAL=${PROJECT_BINARY_DIR}/man/xorfile.1
            -DSOURCE=${PROJECT_SOURCE_DIR} -DOUT_DIR=${PROJECT_BINARY_DIR}
            -P ${PROJECT_SOURCE_DIR}/cmake/archive.cmake
    DEPENDS xorfile ${PROJECT_SOURCE_DIR}/cmake/archive.cmake
            ${PROJECT_SOURCE_DIR}/cmake/source_date_epoch.cmake
            ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE
            ${PROJECT_SOURCE_DIR}/CHANGELOG.md ${PROJECT_BINARY_DIR}/man/xorfile.1
    VERBATIM)
  add_custom_target(static_archive ALL
                    DEPENDS ${PROJECT_BINARY_DIR}/${name}.tar.gz)
endif()

# Debian's copyright file (machine-readable format) with the licence's own
# words, and a Debian changelog made from CHANGELOG.md.
string(REGEX REPLACE "^Copyright \\(c\\) " "" holder "${XORFILE_COPYRIGHT}")
file(READ ${PROJECT_SOURCE_DIR}/LICENSE licence)
string(REGEX REPLACE "^.*Copyright \\(c\\) [^\n]*\n\n" "" terms "${licence}")
string(STRIP "${terms}" terms)
string(REPLACE "\n\n" "\n.\n" terms "${terms}")
string(REPLACE "\n" "\n " terms "${terms}")
file(WRITE ${PROJECT_BINARY_DIR}/doc/copyright
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: xorfile

Files: *
Copyright: ${holder}
License: ISC
 ${terms}
")
execute_process(
  COMMAND awk -v format=debian -v package=xorfile
          -v "maintainer=${CPACK_PACKAGE_CONTACT}"
          -f ${PROJECT_SOURCE_DIR}/cmake/changelog.awk
          ${PROJECT_SOURCE_DIR}/CHANGELOG.md
  OUTPUT_FILE ${PROJECT_BINARY_DIR}/doc/changelog
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "could not make the Debian changelog from CHANGELOG.md")
endif()

install(TARGETS xorfile RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_BINARY_DIR}/man/xorfile.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_BINARY_DIR}/doc/copyright
              ${PROJECT_BINARY_DIR}/doc/changelog
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

# cpack -G DEB: xorfile_<version>_<arch>.deb, laid out and compressed as
# Debian keeps its packages.
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "${XORFILE_DESCRIPTION}")
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/gzip_docs.cmake)
include(CPack)

# cmake --build BUILD --target rpm: xorfile-<version>-<release>.<arch>.rpm,
# from a build file of our own (rpmbuild's input) with its changelog made
# from CHANGELOG.md.
set(XORFILE_RPM_RELEASE 1)
# RPM summaries start with a capital, Debian's synopses do not.
set(XORFILE_SUMMARY "Encipher or decipher a file by XOR with a password")
set(recipe ${PROJECT_BINARY_DIR}/rpm/xorfile-rpm.txt)
configure_file(cmake/xorfile-rpm.in ${recipe} @ONLY)
execute_process(
  COMMAND awk -v format=rpm -v "maintainer=${CPACK_PACKAGE_CONTACT}"
          -v release=${XORFILE_RPM_RELEASE}
          -f ${PROJECT_SOURCE_DIR}/cmake/changelog.awk
          ${PROJECT_SOURCE_DIR}/CHANGELOG.md
  OUTPUT_VARIABLE changelog
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "could not make the RPM changelog from CHANGELOG.md")
endif()
file(APPEND ${recipe} "${changelog}")
add_custom_target(rpm
  COMMAND ${CMAKE_COMMAND} -DRECIPE=${recipe} -DPROGRAM=$<TARGET_FILE:xorfile>
          -DMANUAL=${PROJECT_BINARY_DIR}/man/xorfile.1
          -DSOURCE=${PROJECT_SOURCE_DIR} -DOUT_DIR=${PROJECT_BINARY_DIR}
          -P ${PROJECT_SOURCE_DIR}/cmake/rpm_package.cmake
  DEPENDS xorfile
  VERBATIM)
