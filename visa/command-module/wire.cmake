# The wire to a command module: XDR and ONC RPC over TCP (the client, and the
# message encoding the test gateway's server shares), VXI-11's core channel,
# the transports (VXI-11 gateways, Prologix-style adapters, GPIB boards
# through linux-gpib or a vendor's VISA, both loaded at run time) and the
# parser of controller URLs with the factory of transports. Hand-written rather than
# libtirpc's: docs/hardware.md says why.
add_library(tmv72_visa_command_module_wire STATIC
  xdr.cpp xdr.h
  onc_rpc.cpp onc_rpc.h
  stream.h
  vxi11.cpp vxi11.h
  vxi11_transport.cpp vxi11_transport.h
  prologix.cpp prologix.h
  controller_url.cpp controller_url.h
  library_loader.cpp library_loader.h
  visa_gpib.cpp visa_gpib.h visa_message_io.h answer_pieces.h
  transport.cpp transport.h
)
# The byte streams, the controllers' lock files and loading a library at run
# time (library_loader.h) are the system's own;
# linux-gpib exists on Linux alone (a gpib:// URL on Windows says to name the
# board through its vendor's VISA instead).
if(WIN32)
  target_sources(tmv72_visa_command_module_wire PRIVATE
    stream_windows.cpp controller_lock_windows.cpp library_loader_windows.cpp)
  target_link_libraries(tmv72_visa_command_module_wire PRIVATE tmv72_winapi ws2_32)
else()
  target_sources(tmv72_visa_command_module_wire PRIVATE
    stream_posix.cpp controller_lock_posix.cpp library_loader_posix.cpp linux_gpib.cpp linux_gpib.h)
endif()
set_target_properties(tmv72_visa_command_module_wire PROPERTIES
  CXX_VISIBILITY_PRESET hidden
  VISIBILITY_INLINES_HIDDEN ON)
tmv72_reach(tmv72_visa_command_module_wire PUBLIC visa/command-module PRIVATE visa)
target_link_libraries(tmv72_visa_command_module_wire PUBLIC tmv72_platform ${CMAKE_DL_LIBS}
  PRIVATE tmv72_visa_environment)
# The vendor VISA transport (visa_gpib.cpp) looks where the dispatcher looks:
# installedVendorSearch() of visa/vendor_search.h, defined among
# libtmv72visa's own objects (vendor_library.cpp). A program that makes
# transports (makeTransport) is libtmv72visa or links its objects
# (tmv72_visa_inprocess); one that only encodes, as the test gateway and the
# fuzzers do, never pulls that member of the archive in.
