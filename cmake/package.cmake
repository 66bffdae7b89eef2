# Installation and the release's artefacts, each made by a target of its
# own when it is asked for: deb and rpm (the release build), zip (Windows),
# static_archive (static builds) and source_tarball.  Everything takes its
# version from project().
include(GNUInstallDirs)
set(CPACK_PACKAGE_NAME xorfile)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "xorfile developers <xorfile@users.noreply.github.com>")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "encipher or decipher a file by XOR with a password")
# The summary is the synopsis; this is the rest, for the .deb and the RPM.
set(CPACK_PACKAGE_DESCRIPTION
"xorfile combines every byte of a file with the bytes of a password in
turn (exclusive-or); the same command with the same password gives the
file back. The output is exactly as long as the input, and any failure
to read or write is reported. It hides a file from a casual look but is
not strong encryption.")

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
configure_file(man/xorfile.1.in ${PROJECT_BINARY_DIR}/man/xorfile.1 @ONLY)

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

# What every package and every install from source holds; each package
# adds its own papers as it is made.
install(TARGETS xorfile RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_BINARY_DIR}/man/xorfile.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# cmake --build BUILD --target deb: xorfile_<version>_<arch>.deb, laid out
# and compressed as Debian keeps its packages, with Debian's copyright file
# and a changelog made from CHANGELOG.md as it is packed (deb_papers.cmake).
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/deb_papers.cmake)
set(CPACK_XORFILE_SOURCE_DIR ${PROJECT_SOURCE_DIR})
set(CPACK_XORFILE_DOCDIR ${CMAKE_INSTALL_DOCDIR})
# cmake --build BUILD --target rpm: xorfile-<version>-<release>.<arch>.rpm,
# from rpmbuild's input in cmake/xorfile-rpm.in (rpm_package.cmake), which
# reads these from CPackConfig.cmake.  RPM summaries start with a capital,
# Debian's synopses do not.
set(CPACK_XORFILE_RPM_RELEASE 1)
set(CPACK_XORFILE_RPM_SUMMARY
    "Encipher or decipher a file by XOR with a password")
include(CPack)

# The .deb's members take their modes from the umask.
add_custom_target(deb
  COMMAND sh -c "umask 022 && exec \"$0\" -G DEB --config \"$1\""
          ${CMAKE_CPACK_COMMAND} ${PROJECT_BINARY_DIR}/CPackConfig.cmake
  WORKING_DIRECTORY ${PROJECT_BINARY_DIR}
  DEPENDS xorfile
  VERBATIM)
add_custom_target(rpm
  COMMAND ${CMAKE_COMMAND} -DBUILD=${PROJECT_BINARY_DIR}
          -P ${PROJECT_SOURCE_DIR}/cmake/rpm_package.cmake
  DEPENDS xorfile
  VERBATIM)
