# The transports through a GPIB board's library loaded at run time
# (linux-gpib's libgpib.so.0, a vendor's VISA), each against a stand-in
# library over the simulated command module in the test's own process, and
# the command-module back end over them.
#
# A stand-in: a shared library of its own, in a folder of its own, exporting
# only the library's functions, binding its calls of its own functions to
# itself (the test program has VISA functions of the same names).
function(tmv72_standin_library target source map folder file soname)
  add_library(${target} SHARED ${source} standin_bus.h)
  set_target_properties(${target} PROPERTIES
    PREFIX "" OUTPUT_NAME ${file} SUFFIX ""
    NO_SONAME ON
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/${folder})
  target_link_options(${target} PRIVATE
    -Wl,-soname,${soname} -Wl,-Bsymbolic
    -Wl,--version-script=${CMAKE_CURRENT_SOURCE_DIR}/${map})
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${map})
  tmv72_reach(${target} PRIVATE tests/visa/command-module visa/command-module)
  target_link_libraries(${target} PRIVATE tmv72_tools_gateway_device)
endfunction()

tmv72_standin_library(tmv72_tests_visa_command_module_libgpib
  libgpib_standin.cpp libgpib_standin.map libgpib-standin libgpib.so.0 libgpib.so.0)
tmv72_standin_library(tmv72_tests_visa_command_module_vendor_visa
  visa_standin.cpp visa_standin.map vendor-visa-standin libvisa.so libvisa.so)

add_executable(tmv72_tests_visa_command_module_buses gpib_library_test.cpp)
tmv72_reach(tmv72_tests_visa_command_module_buses PRIVATE visa)
target_link_libraries(tmv72_tests_visa_command_module_buses PRIVATE
  tmv72_visa_command_module tmv72_visa_command_module_wire tmv72_visa_inprocess
  GTest::gtest_main)
target_compile_definitions(tmv72_tests_visa_command_module_buses PRIVATE
  LIBGPIB_STANDIN="$<TARGET_FILE:tmv72_tests_visa_command_module_libgpib>"
  VISA_STANDIN="$<TARGET_FILE:tmv72_tests_visa_command_module_vendor_visa>"
  MAINFRAME_FILE="${PROJECT_SOURCE_DIR}/sim/mainframe.yaml")
add_dependencies(tmv72_tests_visa_command_module_buses
  tmv72_tests_visa_command_module_libgpib tmv72_tests_visa_command_module_vendor_visa)
gtest_discover_tests(tmv72_tests_visa_command_module_buses DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES
  TEST_PREFIX "visa.command_module."
  PROPERTIES TIMEOUT 120)
