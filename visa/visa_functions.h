/* libtmv72visa's own VISA entry points, for the libraries built with it.
 *
 * The VISA functions have the standard's names, and a program may load
 * another VISA (a vendor's libvisa) that has the same names: which library
 * answers a call made by name is then the program's link order's choice.
 * A library that must reach this VISA whatever else is loaded (the module's
 * driver) asks for this table once, by a name no other VISA has, and calls
 * only through it.
 */
#ifndef TMV72_VISA_FUNCTIONS_H
#define TMV72_VISA_FUNCTIONS_H

#include "platform/visa.h"

#ifdef __cplusplus
extern "C" {
#endif

struct tmv72visa_functions {
    /* sizeof the table as the library knows it; members are only ever
     * added at the end */
    unsigned long size;
    ViStatus (*openDefaultRM)(ViSession *rm);
    ViStatus (*findRsrc)(ViSession rm, ViConstString expr, ViFindList *list, ViUInt32 *count,
                         ViChar desc[VI_FIND_BUFLEN]);
    ViStatus (*findNext)(ViFindList list, ViChar desc[VI_FIND_BUFLEN]);
    ViStatus (*open)(ViSession rm, ViConstRsrc name, ViAccessMode mode, ViUInt32 timeout,
                     ViSession *vi);
    ViStatus (*close)(ViObject vi);
    ViStatus (*getAttribute)(ViObject vi, ViAttr attr, void *value);
    ViStatus (*setAttribute)(ViObject vi, ViAttr attr, ViAttrState value);
    ViStatus (*in16)(ViSession vi, ViUInt16 space, ViBusAddress offset, ViUInt16 *value);
    ViStatus (*out16)(ViSession vi, ViUInt16 space, ViBusAddress offset, ViUInt16 value);
    ViStatus (*moveIn16)(ViSession vi, ViUInt16 space, ViBusAddress offset, ViBusSize count,
                         ViUInt16 *buf);
    ViStatus (*moveOut16)(ViSession vi, ViUInt16 space, ViBusAddress offset, ViBusSize count,
                          ViUInt16 *buf);
    ViStatus (*statusDesc)(ViObject vi, ViStatus status, ViChar desc[256]);
    ViStatus (*lock)(ViSession vi, ViAccessMode lockType, ViUInt32 timeout,
                     ViConstString requestedKey, ViChar accessKey[256]);
    ViStatus (*unlock)(ViSession vi);
};

/* The table of this library's VISA functions: the same calls, trace and
 * back end as the functions of the standard's names. Never null; it lives as
 * long as the process. */
const struct tmv72visa_functions *tmv72visa_functions(void);

#ifdef __cplusplus
}
#endif

#endif
