# Packs the commit checked out into xorfile-VERSION.tar.gz: exactly the
# files git tracks, in a folder of that name, dated as the commit is, the
# same bytes every time.
#
#   cmake -DVERSION=... -DSOURCE=... -DOUT_DIR=... -P source_tarball.cmake
set(name xorfile-${VERSION})
execute_process(
  COMMAND git -C ${SOURCE} archive --format=tar --prefix=${name}/ HEAD
  COMMAND gzip -9n
  OUTPUT_FILE ${OUT_DIR}/${name}.tar.gz
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "could not make ${name}.tar.gz (is this a git checkout?)")
endif()
