# Runs the built program to write its bash completion script and its manual
# page, both taken from its own command line.
#   cmake -DPROGRAM=<skarvel> -DCOMPLETION=<file> -DMAN_PAGE=<file> -P write_help_files.cmake
foreach(what_file "bash-completion;${COMPLETION}" "man;${MAN_PAGE}")
  list(GET what_file 0 what)
  list(GET what_file 1 file)
  execute_process(COMMAND ${PROGRAM} --generate ${what} OUTPUT_FILE ${file}.part RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    file(REMOVE ${file}.part)
    message(FATAL_ERROR "${PROGRAM} --generate ${what} failed: ${status}")
  endif()
  file(RENAME ${file}.part ${file})
endforeach()
