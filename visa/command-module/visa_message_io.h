// VISA's message-based operations and attributes that a GPIB resource of a
// vendor's VISA is driven with, declared from VISA's published C interface
// where platform/visa.h does not declare them (yet), each constant only where
// it is missing so that the platform header may take them over.
#pragma once

#include "platform/visa.h"

#ifndef VI_ATTR_SEND_END_EN
#define VI_ATTR_SEND_END_EN ((ViAttr)0x3FFF0016UL)
#endif
#ifndef VI_ATTR_TERMCHAR
#define VI_ATTR_TERMCHAR ((ViAttr)0x3FFF0018UL)
#endif
#ifndef VI_ATTR_TMO_VALUE
#define VI_ATTR_TMO_VALUE ((ViAttr)0x3FFF001AUL)
#endif
#ifndef VI_ATTR_TERMCHAR_EN
#define VI_ATTR_TERMCHAR_EN ((ViAttr)0x3FFF0038UL)
#endif
#ifndef VI_SUCCESS_TERM_CHAR
#define VI_SUCCESS_TERM_CHAR ((ViStatus)0x3FFF0005L)
#endif
#ifndef VI_SUCCESS_MAX_CNT
#define VI_SUCCESS_MAX_CNT ((ViStatus)0x3FFF0006L)
#endif

extern "C" {
// Declaring a function twice with the same type is allowed: these stay
// valid once platform/visa.h declares them too.
ViStatus viWrite(ViSession vi, const ViUInt8 *buffer, ViUInt32 count, ViUInt32 *written);
ViStatus viRead(ViSession vi, ViUInt8 *buffer, ViUInt32 count, ViUInt32 *read);
}
