# changelog(VAR FORMAT AWK_ARGS...): sets VAR to CHANGELOG.md in SOURCE
# made into a distribution's changelog by changelog.awk (FORMAT debian or
# rpm, the rest its -v settings); stops, with awk's reason, when it cannot.
function(changelog var format)
  execute_process(
    COMMAND awk -v format=${format} ${ARGN}
            -f ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/changelog.awk
            ${SOURCE}/CHANGELOG.md
    OUTPUT_VARIABLE text
    RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR
            "could not make the ${format} changelog from CHANGELOG.md")
  endif()
  set(${var} "${text}" PARENT_SCOPE)
endfunction()
