// VISA codes the command-module back end answers with that platform/visa.h
// does not declare (yet): declared here from VISA's published C interface,
// each only where it is missing, so that the platform header may take them
// over without a clash.
#pragma once

#include "platform/visa.h"

#ifndef VI_ATTR_TMO_VALUE
#define VI_ATTR_TMO_VALUE ((ViAttr)0x3FFF001AUL)
#endif
#ifndef VI_ATTR_INTF_TYPE
#define VI_ATTR_INTF_TYPE ((ViAttr)0x3FFF0171UL)
#endif
#ifndef VI_ATTR_INTF_NUM
#define VI_ATTR_INTF_NUM ((ViAttr)0x3FFF0176UL)
#endif
#ifndef VI_INTF_GPIB_VXI
#define VI_INTF_GPIB_VXI 3
#endif
#ifndef VI_TMO_INFINITE
#define VI_TMO_INFINITE 0xFFFFFFFFUL
#endif
#ifndef VI_ERROR_ATTR_READONLY
#define VI_ERROR_ATTR_READONLY ((ViStatus)0xBFFF001FUL)
#endif
#ifndef VI_ERROR_NSUP_ATTR_STATE
#define VI_ERROR_NSUP_ATTR_STATE ((ViStatus)0xBFFF001EUL)
#endif
#ifndef VI_ERROR_IO
#define VI_ERROR_IO ((ViStatus)0xBFFF003EUL)
#endif
#ifndef VI_ERROR_CONN_LOST
#define VI_ERROR_CONN_LOST ((ViStatus)0xBFFF00A6UL)
#endif
