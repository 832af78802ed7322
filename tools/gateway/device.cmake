# The simulated command module the test gateway serves (and the tests of the
# command-module back end talk to in-process): a static library over the
# simulated mainframe's objects, the same ones libtmv72visa carries. The
# device models register themselves when they are loaded, so their objects go
# to every program that links this library (as sources, not archive members
# the linker would leave out).
add_library(tmv72_tools_gateway_device STATIC
  ${CMAKE_CURRENT_LIST_DIR}/simulated_command_module.cpp
  ${CMAKE_CURRENT_LIST_DIR}/simulated_command_module.h
  ${CMAKE_CURRENT_LIST_DIR}/message_device.h
)
tmv72_reach(tmv72_tools_gateway_device PUBLIC tools/gateway visa)
target_link_libraries(tmv72_tools_gateway_device
  PUBLIC tmv72_platform tmv72_visa_command_module_dialect
  PRIVATE tmv72_visa_sim tmv72_visa_sim_models tmv72_visa_status tmv72_visa_rsrc_expr tmv72_fileio
  INTERFACE tmv72_device_models)

# The gateway serves it with --mainframe FILE.
target_sources(tmv72_tools_gateway PRIVATE ${CMAKE_CURRENT_LIST_DIR}/mainframe_device.cpp)
target_link_libraries(tmv72_tools_gateway PRIVATE tmv72_tools_gateway_device)
