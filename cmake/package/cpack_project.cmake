# Read by cpack before it makes a package: the time every file in it gets,
# the last commit's unless SOURCE_DATE_EPOCH is set, so that two runs, or
# two build folders of one commit, give the same bytes.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  find_program(_git git)
  if(_git)
    execute_process(COMMAND ${_git} -C ${CPACK_TARVIK_SOURCE_DIR} log -1 --format=%ct
                    OUTPUT_VARIABLE _epoch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE _rc)
  endif()
  if(NOT _git OR NOT _rc EQUAL 0 OR _epoch STREQUAL "")
    message(FATAL_ERROR "SOURCE_DATE_EPOCH is not set and the source is no git checkout: set it")
  endif()
  set(ENV{SOURCE_DATE_EPOCH} ${_epoch})
endif()
