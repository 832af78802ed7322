# The command-module back end: its SCPI dialect's readers, and the back end
# over the test gateway's simulated command module on the bundled mainframe,
# reached in-process through a loopback transport with the wire's faults.
add_executable(tmv72_tests_visa_command_module dialect_test.cpp command_module_test.cpp
  simulated_module_test.cpp loopback_transport.h)
tmv72_reach(tmv72_tests_visa_command_module PRIVATE visa tests/visa/command-module device-models/tmv72)
target_link_libraries(tmv72_tests_visa_command_module PRIVATE
  tmv72_visa_command_module tmv72_tools_gateway_device GTest::gtest_main)
target_compile_definitions(tmv72_tests_visa_command_module PRIVATE
  MAINFRAME_FILE="${PROJECT_SOURCE_DIR}/sim/mainframe.yaml")
gtest_discover_tests(tmv72_tests_visa_command_module DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES
  TEST_PREFIX "visa.command_module."
  PROPERTIES TIMEOUT 60)
