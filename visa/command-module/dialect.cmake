# The command-module back end, a room of libtmv72visa: a VXI mainframe
# reached through a GPIB-VXI command module's system instrument, by the
# transports of transport.h (docs/hardware.md).
#
# The SCPI dialect alone (tmv72_visa_command_module_dialect) is also linked by
# the test gateway's simulated command module and by the answers' fuzzer.
add_library(tmv72_visa_command_module_dialect STATIC dialect.cpp dialect.h)
tmv72_reach(tmv72_visa_command_module_dialect PUBLIC visa/command-module)
set_target_properties(tmv72_visa_command_module_dialect PROPERTIES CXX_VISIBILITY_PRESET hidden)

add_library(tmv72_visa_command_module OBJECT
  command_module.cpp
  command_module.h
  transport.h
)
set_target_properties(tmv72_visa_command_module PROPERTIES
  CXX_VISIBILITY_PRESET hidden
  VISIBILITY_INLINES_HIDDEN ON)
target_compile_options(tmv72_visa_command_module PRIVATE ${TMV72_VISA_EXPORTS_FLAG})
tmv72_reach(tmv72_visa_command_module PUBLIC visa)
target_link_libraries(tmv72_visa_command_module
  PUBLIC tmv72_platform tmv72_visa_command_module_dialect tmv72_visa_command_module_wire
  PRIVATE tmv72_fileio tmv72_visa_rsrc_expr)
tmv72_build_for_size(tmv72_visa_command_module)
