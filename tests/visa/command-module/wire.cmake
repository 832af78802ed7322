add_executable(tmv72_tests_visa_command_module_wire
  codec_test.cpp
  controller_url_test.cpp
)
target_link_libraries(tmv72_tests_visa_command_module_wire PRIVATE
  tmv72_visa_command_module_wire tmv72_visa_inprocess GTest::gtest_main)
# The encodings and the URLs alone on Windows: the transports' tests start
# the test gateway, a Linux program, as a child of their own.
if(WIN32)
  tmv72_wine_tests(tmv72_tests_visa_command_module_wire visa.command_module)
  return()
endif()
target_sources(tmv72_tests_visa_command_module_wire PRIVATE gateway_test.cpp)
target_compile_definitions(tmv72_tests_visa_command_module_wire PRIVATE
  GATEWAY_PATH="$<TARGET_FILE:tmv72_tools_gateway>")
add_dependencies(tmv72_tests_visa_command_module_wire tmv72_tools_gateway)
gtest_discover_tests(tmv72_tests_visa_command_module_wire DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES
  TEST_PREFIX "visa.command_module."
  PROPERTIES TIMEOUT 120)
