# Run by CPack between staging the install and packing it, so that this
# work is done only when a .deb is made: Debian's papers go in beside the
# program (the copyright file checked in as debian-copyright, a changelog
# made from CHANGELOG.md), man pages and changelogs are gzipped without a
# timestamp in the header, as Debian ships them, and every directory and
# paper gets its mode here, not from the umask of whoever packs it.
include(${CMAKE_CURRENT_LIST_DIR}/changelog.cmake)
set(SOURCE ${CPACK_XORFILE_SOURCE_DIR})
set(root ${CPACK_TEMPORARY_INSTALL_DIRECTORY})
set(docdir ${root}${CPACK_PACKAGING_INSTALL_PREFIX}/${CPACK_XORFILE_DOCDIR})
file(MAKE_DIRECTORY ${docdir})
file(COPY_FILE ${SOURCE}/debian-copyright ${docdir}/copyright)
changelog(text debian -v package=${CPACK_PACKAGE_NAME}
          -v "maintainer=${CPACK_DEBIAN_PACKAGE_MAINTAINER}")
file(WRITE ${docdir}/changelog "${text}")
file(CHMOD ${docdir}/copyright ${docdir}/changelog
     FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

file(GLOB_RECURSE pages "${root}/*/share/man/man*/*.[1-9]"
     "${docdir}/changelog")
foreach(page IN LISTS pages)
  execute_process(COMMAND gzip -9nf "${page}" RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "gzip ${page} failed")
  endif()
endforeach()

file(GLOB_RECURSE dirs LIST_DIRECTORIES true "${root}/*")
foreach(dir IN LISTS dirs)
  if(IS_DIRECTORY "${dir}")
    file(CHMOD "${dir}" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE
         OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  endif()
endforeach()
