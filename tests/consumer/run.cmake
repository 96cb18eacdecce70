# Configures, builds and runs the embedding project (this folder) over the
# source tree, then installs it: the host reads the sample folder through the
# library, and the install holds nothing, since an embedded skarvel installs
# nothing. Run with cmake -P and
#   -DTREE=<skarvel's source tree> -DBUILD=<a folder of its own>
#   -DGENERATOR=<generator> -DMAKE_PROGRAM=<its tool> -DCXX=<C++ compiler>
file(REMOVE_RECURSE ${BUILD})

function(run step)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "embedding project: ${step} failed (${status}):\n${output}")
  endif()
  set(${step}_output "${output}" PARENT_SCOPE)
endfunction()

run(configure ${CMAKE_COMMAND} -S ${TREE}/tests/consumer -B ${BUILD} -G ${GENERATOR}
    -DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM} -DCMAKE_CXX_COMPILER=${CXX} -DSKARVEL_TREE=${TREE})
run(build ${CMAKE_COMMAND} --build ${BUILD})
run(run ${BUILD}/embedding_host ${TREE}/examples/unit1)
set(expected "first: 2016/06/08 18:00:00 | Boiler temperature | 71.2
2016-06-08-18-00-00_2016-06-09-00-00-00.csv: 4 records
2016-06-09-00-00-00_2016-06-09-06-00-00.csv: 6 records
")
if(NOT run_output STREQUAL expected)
  message(FATAL_ERROR "embedding project: the host printed\n${run_output}\ninstead of\n${expected}")
endif()

run(install ${CMAKE_COMMAND} --install ${BUILD} --prefix ${BUILD}/prefix)
file(GLOB_RECURSE installed ${BUILD}/prefix/*)
if(installed)
  message(FATAL_ERROR "embedding project: an install put ${installed}")
endif()
message("embedding project: configured without CLI11, GoogleTest or Python; the host read the sample folder; nothing installed")
