# Builds the RPM from the release build with rpmbuild and the build file
# that configuring wrote from xorfile-rpm.in, the same bytes from every build of one commit: every
# date (the build time and the files') SOURCE_DATE_EPOCH, by default the
# last commit's, and no build host of the machine's own.
#
#   cmake -DRECIPE=... -DPROGRAM=... -DMANUAL=... -DSOURCE=... -DOUT_DIR=...
#         -P rpm_package.cmake
include(${CMAKE_CURRENT_LIST_DIR}/source_date_epoch.cmake)

# The papers go in from the build directory, where %license and %doc look.
set(top ${OUT_DIR}/rpmbuild)
file(REMOVE_RECURSE ${top})
file(MAKE_DIRECTORY ${top}/BUILD)
file(COPY ${SOURCE}/README.md ${SOURCE}/LICENSE ${SOURCE}/CHANGELOG.md
     DESTINATION ${top}/BUILD)
# rpmbuild brings later dates down to the epoch, but keeps earlier ones,
# which depend on when the source was checked out.
execute_process(COMMAND touch -d @${epoch} ${top}/BUILD/README.md
                        ${top}/BUILD/LICENSE ${top}/BUILD/CHANGELOG.md)

execute_process(
  COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${epoch}
          rpmbuild -bb --quiet
          --define "_topdir ${top}"
          --define "_builddir ${top}/BUILD"
          --define "_rpmdir ${OUT_DIR}"
          --define "_build_name_fmt %{NAME}-%{VERSION}-%{RELEASE}.%{ARCH}.rpm"
          --define "use_source_date_epoch_as_buildtime 1"
          --define "clamp_mtime_to_source_date_epoch 1"
          --define "_buildhost reproducible"
          --define "program ${PROGRAM}"
          --define "manual ${MANUAL}"
          ${RECIPE}
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "rpmbuild failed")
endif()
file(REMOVE_RECURSE ${top})
