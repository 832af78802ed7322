/* rktmv72: the instrument driver of the ТМВ72-10 ten-channel command module.
 *
 * Instrument-driver style: the session first (rktmv72_init returns it, last),
 * a status result: 0 success, negative error, positive warning. Texts are
 * UTF-8 Russian, NUL-terminated within 256 bytes. Times are in seconds.
 *
 * The thirteen functions (declared from the list in rktmv72_functions.h):
 *   rktmv72_init(rsrcName, idQuery, reset, &session)  open the module's VISA
 *       session; with idQuery check maker and model, with reset reset it
 *   rktmv72_close(session)           close the VISA sessions and release it; the
 *       session takes no more commands. It is released only once VISA has
 *       closed everything: after an error the next close tries again what is
 *       still open; after a warning (returned) it is released and closing it
 *       again succeeds
 *   rktmv72_reset(session)           all channels off, default times
 *   rktmv72_self_test(session, &result, message)   0 passed, 1-10 a faulty
 *       channel, above a fault of the module, -1 no verdict
 *   rktmv72_revision_query(session, driverRev, instrRev)
 *   rktmv72_error_message(session, status, message)   the text of a status
 *   rktmv72_set_cmd_time(session, channel, time)   a channel's own time
 *   rktmv72_start(session, flags)    flagged channels on for their own times
 *   rktmv72_command(session, channel, time)        one channel for a time
 *   rktmv72_group_command(session, time, flags)    flagged channels for a time
 *   rktmv72_manual_cmd(session, channel, state)    one channel on (1) or off (0)
 *   rktmv72_manual_group_cmd(session, state, flags)   flagged channels on/off
 *   rktmv72_state(session, states)   the ten channels' states (1 on, 0 off)
 * flags are ten 0/1 words, channel n at index n-1; channels are 1-10; times
 * are from 0.001 to 100 s.
 *
 * Besides these, rktmv72_set_observer (below) lets a program watch every call.
 */
#ifndef TMV72_PLATFORM_RKTMV72_H
#define TMV72_PLATFORM_RKTMV72_H

#include "platform/visa.h"

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* --- the module ------------------------------------------------------------
 * What every program that deals with a ТМВ72-10 needs to know of it; nothing
 * else spells these numbers.
 */

/* Its channels, numbered 1 to RKTMV72_CHANNELS. */
#define RKTMV72_CHANNELS 10
/* A command time, in seconds, from RKTMV72_TIME_MIN to RKTMV72_TIME_MAX; the
 * module counts it in ticks of 1/RKTMV72_TICKS_PER_SECOND s. */
#define RKTMV72_TIME_MIN 0.001
#define RKTMV72_TIME_MAX 100.0
#define RKTMV72_TICKS_PER_SECOND 10000
/* Every channel's time after a reset, in seconds. */
#define RKTMV72_DEFAULT_TIME 0.05
/* Its VXI identity: the model code in the device type register and the
 * maker's manufacturer ID in the ID register, each in the low 12 bits. */
#define RKTMV72_MODEL_CODE 0x108
#define RKTMV72_MANUFACTURER_ID 0xFFC
#define RKTMV72_ID_FIELD_MASK 0x0FFF
/* Is a VXI device with this model code (its device type register, or VISA's
 * VI_ATTR_MODEL_CODE) a ТМВ72-10? Only the low 12 bits name the model. */
#define RKTMV72_IS_MODULE(modelCode) \
    ((((unsigned long)(modelCode)) & RKTMV72_ID_FIELD_MASK) == RKTMV72_MODEL_CODE)

/* Every text the driver writes fits in this many bytes, NUL included. */
#define RKTMV72_TEXT_LEN 256

/* --- status codes ----------------------------------------------------------
 * The driver's own codes lie in the instrument-specific range of VXIplug&play
 * drivers (errors from 0xBFFC0800, warnings from 0x3FFC0800). Besides these it
 * passes on VISA's statuses unchanged; a session that is 0, closed or unknown
 * gets VI_ERROR_INV_OBJECT, and rktmv72_error_message answers a code it does
 * not know with VI_WARN_UNKNOWN_STATUS (its text then shows the code).
 */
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
/* Another program holds the module (VISA's exclusive lock, taken around each
 * call of several register accesses, was not had within its timeout). */
#define RKTMV72_ERROR_BUSY (RKTMV72_ERROR_BASE + 0x0C)

/* --- the functions ---------------------------------------------------------- */

/* What the library exports: on Windows the functions of rktmv72.dll, imported
 * by whoever links it (RKTMV72_BUILDING is defined while the library itself
 * is built); elsewhere the library's only visible symbols. */
#if defined(_WIN32)
#if defined(RKTMV72_BUILDING)
#define RKTMV72_API __declspec(dllexport)
#else
#define RKTMV72_API __declspec(dllimport)
#endif
#else
#define RKTMV72_API __attribute__((visibility("default")))
#endif

#define RKTMV72_UNPARENTHESISE(...) __VA_ARGS__

#define RKTMV72_FUNCTION(name, parameters, arguments, record) \
    RKTMV72_API ViStatus rktmv72_##name parameters;
#include "platform/rktmv72_functions.h"
#undef RKTMV72_FUNCTION

/* --- watching the driver ----------------------------------------------------
 * An observer is told of every call of the thirteen functions once the call
 * has returned, in the caller's thread, before the caller sees the result.
 */

/* Which function was called: RKTMV72_FN_init, RKTMV72_FN_close, ... */
typedef enum rktmv72_function {
#define RKTMV72_FUNCTION(name, parameters, arguments, record) RKTMV72_FN_##name,
#include "platform/rktmv72_functions.h"
#undef RKTMV72_FUNCTION
    RKTMV72_FUNCTION_COUNT
} rktmv72_function;

/* One call. Fields that the function has no use for are 0 or null. The
 * pointers are the caller's own arguments and buffers: valid only while the
 * observer runs, and null when the caller passed null. An output buffer holds
 * what the function left in it (on a failure that may be nothing new). */
typedef struct rktmv72_call {
    rktmv72_function function;
    ViSession session;  /* the session passed; rktmv72_init: the one it opened (0 if none) */
    ViStatus status;    /* what the function returned */
    int64_t start_ns;   /* CLOCK_MONOTONIC when the call began, in nanoseconds */
    int64_t end_ns;     /* CLOCK_MONOTONIC when it ended */

    /* arguments */
    const ViChar *rsrc_name;  /* init */
    ViBoolean id_query;       /* init */
    ViBoolean reset;          /* init */
    ViInt16 channel;          /* set_cmd_time, command, manual_cmd: 1-10 */
    ViInt16 state;            /* manual_cmd, manual_group_cmd: 1 on, 0 off */
    double time;              /* set_cmd_time, command, group_command: seconds */
    const ViInt16 *flags;     /* start, group_command, manual_group_cmd: ten flags */
    ViStatus code;            /* error_message: the status whose text was asked */

    /* outputs */
    const ViSession *opened;         /* init: where the session was returned */
    const ViInt16 *result;           /* self_test: its result word */
    const ViChar *message;           /* self_test, error_message: the text */
    const ViChar *driver_revision;   /* revision_query */
    const ViChar *instr_revision;    /* revision_query */
    const ViUInt16 *states;          /* state: ten states */
} rktmv72_call;

typedef void (*rktmv72_observer)(const rktmv72_call *call, void *user);

/* Registers `observer`, told of every later call together with `user`; it
 * replaces the one registered before. A null `observer` removes it. Without
 * an observer a call costs one test more. The observer must not call the
 * driver itself. Set it from the thread that calls the driver. */
RKTMV72_API void rktmv72_set_observer(rktmv72_observer observer, void *user);

/* The function's name as a program calls it, "rktmv72_init" and so on;
 * null for a code that is not one of the thirteen. */
static inline const char *rktmv72_function_name(rktmv72_function function)
{
    switch (function) {
#define RKTMV72_FUNCTION(name, parameters, arguments, record) \
    case RKTMV72_FN_##name:                                    \
        return "rktmv72_" #name;
#include "platform/rktmv72_functions.h"
#undef RKTMV72_FUNCTION
    default:
        return 0;
    }
}

#ifdef __cplusplus
}
#endif

#endif
