# The program and its wires. A kind of device registers itself (device_kinds.h)
# from a source added to tmv72_tools_gateway.
add_executable(tmv72_tools_gateway
  gateway.cpp
  bus.cpp bus.h
  device_kinds.cpp device_kinds.h
  echo_device.cpp
  vxi11_server.cpp vxi11_server.h
  prologix_adapter.cpp prologix_adapter.h
  message_device.h
)
set_target_properties(tmv72_tools_gateway PROPERTIES OUTPUT_NAME tmv72-gateway)
tmv72_reach(tmv72_tools_gateway PRIVATE tools/gateway)
find_package(Threads REQUIRED)
target_link_libraries(tmv72_tools_gateway PRIVATE tmv72_visa_command_module_wire Threads::Threads)
