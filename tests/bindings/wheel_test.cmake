# The Python wheel of this build, made as a release archive makes it
# (cmake/python_wheel.cmake), then checked as a user installs and runs it
# (tests/bindings/check_wheel.sh): with pip alone, no variable set.
#   cmake -DSOURCE=... -DWORK=... -DPYTHON=... -DSTATION=... -DDLL=... -DSYSTEM=...
#         -DPROCESSOR=... -DPOINTER_SIZE=... [-DSTRIP=...] -P tests/bindings/wheel_test.cmake
include("${SOURCE}/cmake/python_wheel.cmake")
execute_process(COMMAND bash "${SOURCE}/tests/bindings/check_wheel.sh" "${WHEEL}" RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "the wheel ${WHEEL} failed its checks")
endif()
