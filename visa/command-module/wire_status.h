// The VISA statuses the wire answers with beyond those platform/visa.h
// declares so far, with their values from the published VISA standard.
#pragma once

#include "platform/visa.h"

#ifndef VI_ERROR_IO
#define VI_ERROR_IO ((ViStatus)0xBFFF003EUL)
#endif
#ifndef VI_ERROR_CONN_LOST
#define VI_ERROR_CONN_LOST ((ViStatus)0xBFFF00A6UL)
#endif
#ifndef VI_ERROR_ABORT
#define VI_ERROR_ABORT ((ViStatus)0xBFFF0007UL)
#endif
#ifndef VI_ERROR_SESN_NLOCKED
#define VI_ERROR_SESN_NLOCKED ((ViStatus)0xBFFF009CUL)
#endif
