# Packs a built xorfile with its papers (and its manual, where given) into
# NAME.tar.gz or NAME.zip, all inside a folder NAME, the same bytes from
# every build of one commit: names sorted, owner root, modes fixed, every
# date (and the gzip header's) SOURCE_DATE_EPOCH, by default the last
# commit's.
#
#   cmake -DNAME=... -DPROGRAM=... [-DSTRIP=...] [-DMANUAL=...] -DSOURCE=...
#         -DOUT_DIR=... [-DFORMAT=zip] -P archive.cmake
include(${CMAKE_CURRENT_LIST_DIR}/source_date_epoch.cmake)

set(stage ${OUT_DIR}/archive)
file(REMOVE_RECURSE ${stage})
file(MAKE_DIRECTORY ${stage}/${NAME})
file(COPY ${PROGRAM} ${MANUAL} ${SOURCE}/README.md ${SOURCE}/LICENSE
          ${SOURCE}/CHANGELOG.md DESTINATION ${stage}/${NAME})
get_filename_component(program ${PROGRAM} NAME)
if(STRIP)
  execute_process(COMMAND ${STRIP} ${stage}/${NAME}/${program}
                  RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "could not strip ${stage}/${NAME}/${program}")
  endif()
endif()

if(FORMAT STREQUAL "zip")
  # zip takes the dates and modes it finds, and the names in the order
  # given; -X leaves out the owner and the other dates.  Its dates are
  # local times: made in UTC, they are the same anywhere.
  file(GLOB files RELATIVE ${stage} ${stage}/${NAME}/*)
  list(SORT files)
  foreach(f IN LISTS files)
    if(f MATCHES "\\.exe$")
      set(mode 755)
    else()
      set(mode 644)
    endif()
    execute_process(COMMAND chmod ${mode} ${stage}/${f})
    execute_process(COMMAND touch -d @${epoch} ${stage}/${f})
  endforeach()
  file(REMOVE ${OUT_DIR}/${NAME}.zip)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env TZ=UTC
            zip -q -X -9 ${OUT_DIR}/${NAME}.zip ${files}
    WORKING_DIRECTORY ${stage}
    RESULT_VARIABLE rc)
else()
  execute_process(
    COMMAND tar --sort=name --format=gnu --mtime=@${epoch} --owner=0
            --group=0 --numeric-owner --mode=u+w,go-w,a+rX -C ${stage}
            -cf - ${NAME}
    COMMAND gzip -9n
    OUTPUT_FILE ${OUT_DIR}/${NAME}.tar.gz
    RESULT_VARIABLE rc)
endif()
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "could not make ${NAME}")
endif()
file(REMOVE_RECURSE ${stage})
