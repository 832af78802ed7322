/* VISA, the VXIplug&play I/O library: the types, constants and operations that
 * instrument discovery and the module's driver use, declared from the
 * published VISA standard for 64-bit Linux.
 *
 * The calls go to one dispatcher, which chooses its back end when the default
 * resource manager is opened: a vendor's VISA library loaded at run time, or
 * the simulated VXI system, or none.
 */
#ifndef TMV72_PLATFORM_VISA_H
#define TMV72_PLATFORM_VISA_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Fixed-width types from stdint.h keep every VISA type at the same size whatever the compiler's
   int and long are. */
typedef uint32_t ViUInt32;
typedef int32_t ViInt32;
typedef uint16_t ViUInt16;
typedef int16_t ViInt16;
typedef uint8_t ViUInt8;
typedef int8_t ViInt8;
typedef char ViChar;
typedef ViChar *ViString;
typedef const ViChar *ViConstString;
typedef ViString ViRsrc;
typedef ViConstString ViConstRsrc;
/* Signed, so codes with the top bit set are negative: 0xBFFF000E reads as -1073807346; negative
   means failure, positive a warning, 0 success. */
typedef ViInt32 ViStatus;
typedef ViUInt32 ViObject;
/* A session is a 32-bit handle number, not a pointer; 0 (VI_NULL) means no session, as
   InstrInfo.session uses it. */
typedef ViObject ViSession;
/* A find list is an object too and is closed with viClose. */
typedef ViObject ViFindList;
typedef ViUInt32 ViAttr;
typedef ViUInt32 ViAccessMode;
/* Bus offsets and transfer sizes are 64 bits wide. */
typedef uint64_t ViBusAddress;
typedef uint64_t ViBusSize;
/* Any attribute value given to viSetAttribute travels widened into these 64 bits. */
typedef uint64_t ViAttrState;
/* 16 bits wide; VI_TRUE is 1 and VI_FALSE 0. */
typedef ViUInt16 ViBoolean;
typedef void *ViAddr;
typedef ViUInt32 ViEventType;

/* Used both for no session and for a null pointer argument. */
#define VI_NULL 0
#define VI_TRUE 1
#define VI_FALSE 0
#define VI_NO_LOCK 0
#define VI_EXCLUSIVE_LOCK 1
#define VI_SHARED_LOCK 2
/* Buffer size, NUL included, of every resource description that viFindRsrc, viFindNext and
   viParseRsrcEx write. */
#define VI_FIND_BUFLEN 256
/* Timeouts are in milliseconds; all 32 bits set means waiting without limit. */
#define VI_TMO_IMMEDIATE 0UL
#define VI_TMO_INFINITE 0xFFFFFFFFUL

/* Interface types (VI_ATTR_INTF_TYPE, viParseRsrc) */
#define VI_INTF_VXI 2
/* The two interface types discovery looks for, from viParseRsrc or VI_ATTR_INTF_TYPE. */
#define VI_INTF_GPIB_VXI 3

/* Events: this VISA has none to deliver */
#define VI_ALL_ENABLED_EVENTS ((ViEventType)0x3FFF7FFFUL)
/* Every mechanism at once, for viDisableEvent and viDiscardEvents together with
   VI_ALL_ENABLED_EVENTS. */
#define VI_ALL_MECH 0xFFFF

/* Address spaces */
#define VI_A16_SPACE 1
/* VXI configuration registers, such as the ID and device type registers, lie in A16 space. */
#define VI_A24_SPACE 2
#define VI_A32_SPACE 3

/* Attributes */
#define VI_ATTR_RSRC_CLASS ((ViAttr)0xBFFF0001UL)
#define VI_ATTR_RSRC_NAME ((ViAttr)0xBFFF0002UL)
#define VI_ATTR_RSRC_IMPL_VERSION ((ViAttr)0x3FFF0003UL)
#define VI_ATTR_RSRC_LOCK_STATE ((ViAttr)0x3FFF0004UL)
/* The session's I/O timeout, in milliseconds. */
#define VI_ATTR_TMO_VALUE ((ViAttr)0x3FFF001AUL)
#define VI_ATTR_MANF_NAME ((ViAttr)0xBFFF0072UL)
#define VI_ATTR_MODEL_NAME ((ViAttr)0xBFFF0077UL)
#define VI_ATTR_RSRC_SPEC_VERSION ((ViAttr)0x3FFF0170UL)
#define VI_ATTR_INTF_TYPE ((ViAttr)0x3FFF0171UL)
#define VI_ATTR_RSRC_MANF_NAME ((ViAttr)0xBFFF0174UL)
#define VI_ATTR_RSRC_MANF_ID ((ViAttr)0x3FFF0175UL)
#define VI_ATTR_INTF_NUM ((ViAttr)0x3FFF0176UL)
#define VI_ATTR_VXI_DEV_CLASS ((ViAttr)0x3FFF006CUL)
/* The mainframe, logical address and slot attributes fill the matching fields of InstrInfo. */
#define VI_ATTR_MAINFRAME_LA ((ViAttr)0x3FFF0070UL)
#define VI_ATTR_VXI_LA ((ViAttr)0x3FFF00D5UL)
#define VI_ATTR_MANF_ID ((ViAttr)0x3FFF00D9UL)
/* Only the low 12 bits name the model, as RKTMV72_IS_MODULE masks them. */
#define VI_ATTR_MODEL_CODE ((ViAttr)0x3FFF00DFUL)
#define VI_ATTR_SLOT ((ViAttr)0x3FFF00E8UL)

/* Completion and warning codes */
#define VI_SUCCESS ((ViStatus)0)
/* Positive, so successes: a lock granted again to a session that already held one, or released
   while still held; each viLock needs its own viUnlock. */
#define VI_SUCCESS_NESTED_SHARED ((ViStatus)0x3FFF0099L)
#define VI_SUCCESS_NESTED_EXCLUSIVE ((ViStatus)0x3FFF009AL)
#define VI_WARN_NSUP_ATTR_STATE ((ViStatus)0x3FFF0084L)
/* Returned by viStatusDesc for a code it does not know. */
#define VI_WARN_UNKNOWN_STATUS ((ViStatus)0x3FFF0085L)

/* Error codes */
#define VI_ERROR ((ViStatus)0x80000000UL)
/* The top bit alone; every error code below has it set. */
#define VI_ERROR_SYSTEM_ERROR ((ViStatus)0xBFFF0000UL)
#define VI_ERROR_ABORT ((ViStatus)0xBFFF0007UL)
/* What a call on a session that is 0, closed or unknown gets. */
#define VI_ERROR_INV_OBJECT ((ViStatus)0xBFFF000EUL)
/* Another session holds the lock that this call needs. */
#define VI_ERROR_RSRC_LOCKED ((ViStatus)0xBFFF000FUL)
#define VI_ERROR_INV_EXPR ((ViStatus)0xBFFF0010UL)
#define VI_ERROR_RSRC_NFOUND ((ViStatus)0xBFFF0011UL)
#define VI_ERROR_INV_RSRC_NAME ((ViStatus)0xBFFF0012UL)
#define VI_ERROR_TMO ((ViStatus)0xBFFF0015UL)
#define VI_ERROR_CLOSING_FAILED ((ViStatus)0xBFFF0016UL)
#define VI_ERROR_NSUP_ATTR ((ViStatus)0xBFFF001DUL)
#define VI_ERROR_NSUP_ATTR_STATE ((ViStatus)0xBFFF001EUL)
#define VI_ERROR_ATTR_READONLY ((ViStatus)0xBFFF001FUL)
#define VI_ERROR_INV_EVENT ((ViStatus)0xBFFF0026UL)
#define VI_ERROR_INV_MECH ((ViStatus)0xBFFF0027UL)
#define VI_ERROR_BERR ((ViStatus)0xBFFF0038UL)
/* Discovery also returns this when its working table cannot be allocated. */
#define VI_ERROR_ALLOC ((ViStatus)0xBFFF003CUL)
#define VI_ERROR_IO ((ViStatus)0xBFFF003EUL)
#define VI_ERROR_INV_SPACE ((ViStatus)0xBFFF004EUL)
#define VI_ERROR_INV_OFFSET ((ViStatus)0xBFFF0051UL)
#define VI_ERROR_NSUP_OPER ((ViStatus)0xBFFF0067UL)
#define VI_ERROR_RSRC_BUSY ((ViStatus)0xBFFF0072UL)
#define VI_ERROR_INV_PARAMETER ((ViStatus)0xBFFF0078UL)
#define VI_ERROR_INV_LOCK_TYPE ((ViStatus)0xBFFF0079UL)
#define VI_ERROR_SESN_NLOCKED ((ViStatus)0xBFFF009CUL)
#define VI_ERROR_LIBRARY_NFOUND ((ViStatus)0xBFFF009EUL)
#define VI_ERROR_CONN_LOST ((ViStatus)0xBFFF00A6UL)

/* The first call of all; every other session is opened through the manager it returns. */
ViStatus viOpenDefaultRM(ViSession *rm);
/* Gives the match count and the first description; the rest come from viFindNext, and the list is
   then closed with viClose. */
ViStatus viFindRsrc(ViSession rm, ViConstString expr, ViFindList *list, ViUInt32 *count,
                    ViChar desc[VI_FIND_BUFLEN]);
ViStatus viFindNext(ViFindList list, ViChar desc[VI_FIND_BUFLEN]);
/* mode is VI_NO_LOCK or VI_EXCLUSIVE_LOCK, and timeout bounds the wait for that lock, in
   milliseconds. */
ViStatus viOpen(ViSession rm, ViConstRsrc name, ViAccessMode mode, ViUInt32 timeout,
                ViSession *vi);
/* Closing the default resource manager also closes every session and find list opened through it. */
ViStatus viClose(ViObject vi);
ViStatus viParseRsrc(ViSession rm, ViConstRsrc name, ViUInt16 *intfType, ViUInt16 *intfNum);
ViStatus viParseRsrcEx(ViSession rm, ViConstRsrc name, ViUInt16 *intfType, ViUInt16 *intfNum,
                       ViChar rsrcClass[VI_FIND_BUFLEN], ViChar expandedName[VI_FIND_BUFLEN],
                       ViChar aliasIfExists[VI_FIND_BUFLEN]);
/* value must point at a variable of the attribute's own type, or at a text buffer for a text
   attribute. */
ViStatus viGetAttribute(ViObject vi, ViAttr attr, void *value);
ViStatus viSetAttribute(ViObject vi, ViAttr attr, ViAttrState value);
/* One 16-bit word at offset in the given address space, such as VI_A16_SPACE. */
ViStatus viIn16(ViSession vi, ViUInt16 space, ViBusAddress offset, ViUInt16 *value);
ViStatus viOut16(ViSession vi, ViUInt16 space, ViBusAddress offset, ViUInt16 value);
/* count is a number of 16-bit words, and buf must hold that many. */
ViStatus viMoveIn16(ViSession vi, ViUInt16 space, ViBusAddress offset, ViBusSize count,
                    ViUInt16 *buf);
ViStatus viMoveOut16(ViSession vi, ViUInt16 space, ViBusAddress offset, ViBusSize count,
                     ViUInt16 *buf);
ViStatus viDisableEvent(ViSession vi, ViEventType event, ViUInt16 mechanism);
ViStatus viDiscardEvents(ViSession vi, ViEventType event, ViUInt16 mechanism);
/* Writes the status's text into desc, at most 256 bytes with the NUL. */
ViStatus viStatusDesc(ViObject vi, ViStatus status, ViChar desc[256]);
/* This VISA grants exclusive locks only; a shared lock is refused with
 * VI_ERROR_INV_LOCK_TYPE and the keys are not used. */
ViStatus viLock(ViSession vi, ViAccessMode lockType, ViUInt32 timeout, ViConstString requestedKey,
                ViChar accessKey[256]);
/* Undoes one viLock; with nested locks the lock stays held until each has been undone. */
ViStatus viUnlock(ViSession vi);

#ifdef __cplusplus
}
#endif

#endif
