# Runs one fuzz target for RUNS inputs from a fresh corpus made of SEEDS. An
# input that takes a minute is taken for a hang: the test command may run on a
# busy machine, where an input of a second takes ten.
file(REMOVE_RECURSE ${CORPUS})
file(MAKE_DIRECTORY ${CORPUS})
foreach(seed ${SEEDS})
  if(EXISTS ${seed})
    file(COPY ${seed} DESTINATION ${CORPUS})
  endif()
endforeach()
execute_process(
  COMMAND ${FUZZER} -runs=${RUNS} -seed=1 -max_len=65536 -rss_limit_mb=1024 -timeout=60 -close_fd_mask=1 -artifact_prefix=${CORPUS}- ${CORPUS}
  RESULT_VARIABLE result
  ERROR_VARIABLE log)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${FUZZER} found a fault (exit ${result}):\n${log}")
endif()
string(REGEX MATCH "Done [0-9]+ runs in [0-9]+ second" done "${log}")
message(STATUS "${done}")
