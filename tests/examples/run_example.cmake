# Runs an example program and checks what it prints: EXPECTED and a line end
# on standard output, nothing on standard error, exit code 0.
#   cmake -DPROGRAM=FILE [-DEMULATOR=COMMAND] -DEXPECTED=TEXT -P run_example.cmake
execute_process(COMMAND ${EMULATOR} ${PROGRAM} OUTPUT_VARIABLE out ERROR_VARIABLE err
                RESULT_VARIABLE code)
if(NOT code EQUAL 0 OR NOT out STREQUAL "${EXPECTED}\n" OR NOT err STREQUAL "")
  message(FATAL_ERROR "${PROGRAM}: exit code ${code}\nstandard output: ${out}\n"
                      "standard error: ${err}\nexpected: ${EXPECTED}")
endif()
message(STATUS "${PROGRAM}: ${EXPECTED}")
