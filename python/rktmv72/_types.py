"""The C types and sizes the driver and VISA use, and the module's facts
(those the driver's header publishes as RKTMV72_CHANNELS, RKTMV72_TIME_MIN
...)."""

import ctypes

ViStatus = ctypes.c_int32
ViSession = ctypes.c_uint32
ViBoolean = ctypes.c_uint16

TEXT_LEN = 256
FIND_BUFLEN = 256

# The module: its channels, numbered 1 to CHANNELS; a command time in seconds,
# TIME_MIN to TIME_MAX, counted in ticks of 1/TICKS_PER_SECOND s; every
# channel's time after a reset.
CHANNELS = 10
TIME_MIN = 0.001
TIME_MAX = 100.0
TICKS_PER_SECOND = 10000
DEFAULT_TIME = 0.05

# Its VXI identity: the model code (device type register) and the maker's ID
# (ID register), each in the low 12 bits.
MODEL_CODE = 0x108
MANUFACTURER_ID = 0xFFC
ID_FIELD_MASK = 0x0FFF


def is_module(model_code: int) -> bool:
    """Is a VXI device with this model code (its device type register, or
    VISA's VI_ATTR_MODEL_CODE) a ТМВ72-10? Only the low 12 bits name the
    model."""
    return (model_code & ID_FIELD_MASK) == MODEL_CODE
