# Sets epoch to the time that every date in an artefact takes:
# SOURCE_DATE_EPOCH if set, else the last commit's time in SOURCE, else 0.
set(epoch "$ENV{SOURCE_DATE_EPOCH}")
if(epoch STREQUAL "")
  execute_process(COMMAND git -C ${SOURCE} log -1 --format=%ct
                  OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE rc ERROR_QUIET)
  if(NOT rc EQUAL 0 OR epoch STREQUAL "")
    set(epoch 0)
  endif()
endif()
