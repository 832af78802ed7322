"""The C types and sizes the driver and VISA use."""

import ctypes

ViStatus = ctypes.c_int32
ViSession = ctypes.c_uint32
ViBoolean = ctypes.c_uint16

CHANNELS = 10
TEXT_LEN = 256
FIND_BUFLEN = 256
