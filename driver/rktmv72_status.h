/* Status codes of the rktmv72 driver, in the instrument-specific range of
 * VXIplug&play drivers (errors from 0xBFFC0800, warnings from 0x3FFC0800).
 * Besides these the driver passes on VISA's statuses unchanged; a session
 * that is 0, closed or unknown gets VI_ERROR_INV_OBJECT.
 */
#ifndef TMV72_DRIVER_RKTMV72_STATUS_H
#define TMV72_DRIVER_RKTMV72_STATUS_H

#include "platform/visa.h"

#define RKTMV72_ERROR_BASE ((ViStatus)0xBFFC0800UL)
#define RKTMV72_WARN_BASE ((ViStatus)0x3FFC0800L)

/* rktmv72_init: no resource name. */
#define RKTMV72_ERROR_NULL_RSRC_NAME (RKTMV72_ERROR_BASE + 0x00)
/* rktmv72_init: no place for the session. */
#define RKTMV72_ERROR_NULL_SESSION_PTR (RKTMV72_ERROR_BASE + 0x01)
/* A null array, result or text buffer. */
#define RKTMV72_ERROR_NULL_POINTER (RKTMV72_ERROR_BASE + 0x02)
/* Identity query: the ID register holds another maker's ID. */
#define RKTMV72_ERROR_WRONG_MANUFACTURER (RKTMV72_ERROR_BASE + 0x03)
/* Identity query: the device type register holds another model code. */
#define RKTMV72_ERROR_WRONG_MODEL (RKTMV72_ERROR_BASE + 0x04)
/* A channel number outside 1-10. */
#define RKTMV72_ERROR_CHANNEL (RKTMV72_ERROR_BASE + 0x05)
/* A command time that is not a number of seconds from 0.001 to 100. */
#define RKTMV72_ERROR_TIME (RKTMV72_ERROR_BASE + 0x06)
/* A manual state other than 0 (off) or 1 (on). */
#define RKTMV72_ERROR_MANUAL_STATE (RKTMV72_ERROR_BASE + 0x07)
/* A channel flag other than 0 or 1. */
#define RKTMV72_ERROR_FLAGS (RKTMV72_ERROR_BASE + 0x08)
/* Every slot of the driver's session table is in use. */
#define RKTMV72_ERROR_TOO_MANY_SESSIONS (RKTMV72_ERROR_BASE + 0x09)
/* The module refused a command (its result register was not 0). */
#define RKTMV72_ERROR_MODULE_REFUSED (RKTMV72_ERROR_BASE + 0x0A)
/* The resource name is 256 bytes or longer. */
#define RKTMV72_ERROR_RSRC_NAME_TOO_LONG (RKTMV72_ERROR_BASE + 0x0B)

#endif
