# Builds the RPM of the release build BUILD with rpmbuild, from
# xorfile-rpm.in and a changelog made from CHANGELOG.md, the same bytes
# from every build of one commit: every date (the build time and the
# files') SOURCE_DATE_EPOCH, by default the last commit's, no build host of
# the machine's own, and rpmbuild in a scratch directory of its own, whose
# path has no space (rpm's own scripts split paths on one) and is recorded
# nowhere.
#
#   cmake -DBUILD=... -P rpm_package.cmake
include(${BUILD}/CPackConfig.cmake)
set(SOURCE ${CPACK_XORFILE_SOURCE_DIR})
include(${CMAKE_CURRENT_LIST_DIR}/source_date_epoch.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/changelog.cmake)
changelog(text rpm -v "maintainer=${CPACK_PACKAGE_CONTACT}"
          -v release=${CPACK_XORFILE_RPM_RELEASE})

string(RANDOM LENGTH 12 id)
set(top /tmp/xorfile-rpmbuild-${id})
set(input ${top}/xorfile-rpm.txt)
file(MAKE_DIRECTORY ${top}/BUILD)
configure_file(${CMAKE_CURRENT_LIST_DIR}/xorfile-rpm.in ${input} @ONLY)
file(APPEND ${input} "${text}")

# The papers go in from the build directory, where %license and %doc look,
# with modes and dates of their own: rpmbuild brings later dates down to
# the epoch, but keeps earlier ones, which depend on the checkout.
foreach(paper README.md LICENSE CHANGELOG.md)
  file(COPY_FILE ${SOURCE}/${paper} ${top}/BUILD/${paper})
  file(CHMOD ${top}/BUILD/${paper}
       FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  execute_process(COMMAND touch -d @${epoch} ${top}/BUILD/${paper})
endforeach()

execute_process(
  COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${epoch}
          rpmbuild -bb --quiet
          --define "_topdir ${top}"
          --define "_builddir ${top}/BUILD"
          --define "_rpmdir ${top}/RPMS"
          --define "_build_name_fmt %{NAME}-%{VERSION}-%{RELEASE}.%{ARCH}.rpm"
          --define "use_source_date_epoch_as_buildtime 1"
          --define "clamp_mtime_to_source_date_epoch 1"
          --define "_buildhost reproducible"
          --define "cmake ${CMAKE_COMMAND}"
          --define "build ${BUILD}"
          ${input}
  RESULT_VARIABLE rc)
file(GLOB rpms ${top}/RPMS/*.rpm)
if(rc EQUAL 0 AND rpms)
  file(COPY ${rpms} DESTINATION ${BUILD})
endif()
file(REMOVE_RECURSE ${top})
if(NOT rc EQUAL 0 OR NOT rpms)
  message(FATAL_ERROR "rpmbuild failed")
endif()
