# Packs a statically linked xorfile with its manual and papers into
# NAME.tar.gz, all inside a folder NAME, the same bytes from every build of
# one commit: names sorted, owner root, modes fixed, every date (and the
# gzip header's) SOURCE_DATE_EPOCH, by default the last commit's.
#
#   cmake -DNAME=... -DPROGRAM=... -DSTRIP=... -DMANUAL=... -DSOURCE=...
#         -DOUT_DIR=... -P static_archive.cmake
set(epoch "$ENV{SOURCE_DATE_EPOCH}")
if(epoch STREQUAL "")
  execute_process(COMMAND git -C ${SOURCE} log -1 --format=%ct
                  OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE rc ERROR_QUIET)
  if(NOT rc EQUAL 0 OR epoch STREQUAL "")
    set(epoch 0)
  endif()
endif()

set(stage ${OUT_DIR}/archive)
file(REMOVE_RECURSE ${stage})
file(MAKE_DIRECTORY ${stage}/${NAME})
file(COPY ${PROGRAM} ${MANUAL} ${SOURCE}/README.md ${SOURCE}/LICENSE
          ${SOURCE}/CHANGELOG.md DESTINATION ${stage}/${NAME})
if(STRIP)
  execute_process(COMMAND ${STRIP} ${stage}/${NAME}/xorfile
                  RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "could not strip ${stage}/${NAME}/xorfile")
  endif()
endif()

execute_process(
  COMMAND tar --sort=name --format=gnu --mtime=@${epoch} --owner=0
          --group=0 --numeric-owner --mode=u+w,go-w,a+rX -C ${stage}
          -cf - ${NAME}
  COMMAND gzip -9n
  OUTPUT_FILE ${OUT_DIR}/${NAME}.tar.gz
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "could not make ${NAME}.tar.gz")
endif()
file(REMOVE_RECURSE ${stage})
