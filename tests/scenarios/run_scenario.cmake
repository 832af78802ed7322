# Runs one scenario and compares its transcript with the expected one.
execute_process(
  COMMAND ${RUNNER} --backend ${BACKEND} --gateway ${GATEWAY} ${SCRIPT}
  OUTPUT_FILE ${ACTUAL}
  ERROR_VARIABLE errors
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the runner ended with ${result}: ${errors}")
endif()
if(NOT EXISTS ${EXPECTED})
  message(FATAL_ERROR "no expected transcript ${EXPECTED}")
endif()
execute_process(COMMAND diff -u ${EXPECTED} ${ACTUAL} RESULT_VARIABLE differs OUTPUT_VARIABLE diff)
if(NOT differs EQUAL 0)
  message(FATAL_ERROR "the transcript differs from ${EXPECTED}:\n${diff}\n${errors}")
endif()
