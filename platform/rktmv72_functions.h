/* The rktmv72 driver's thirteen functions, in one list.
 *
 * Every place that handles the functions one by one expands this list, so
 * that a function is added or changed here only: the declarations in
 * platform/rktmv72.h, the function codes an observer is told, the driver's
 * observed entry points, and the link-time interception that the scenario
 * runner and the tests use (driver/intercept/, whose build flags are read
 * from this file).
 *
 * Define RKTMV72_FUNCTION(name, parameters, arguments, record) and include
 * this file; every entry is
 *   name        the function's name without its rktmv72_ prefix;
 *   parameters  its parameter list, in parentheses, as declared;
 *   arguments   the parameters' names, in parentheses, as passed on;
 *   record      statements, in parentheses, that copy the arguments into the
 *               rktmv72_call `c` an observer is told of (expand it with
 *               RKTMV72_UNPARENTHESISE). Output buffers are recorded as
 *               pointers: the observer reads them after the call.
 * The file has no include guard: it is meant to be expanded several times.
 */

RKTMV72_FUNCTION(init,
    (ViConstRsrc rsrcName, ViBoolean idQuery, ViBoolean reset, ViSession *session),
    (rsrcName, idQuery, reset, session),
    (c.rsrc_name = rsrcName; c.id_query = idQuery; c.reset = reset; c.opened = session;))

RKTMV72_FUNCTION(close,
    (ViSession session),
    (session),
    (c.session = session;))

RKTMV72_FUNCTION(reset,
    (ViSession session),
    (session),
    (c.session = session;))

RKTMV72_FUNCTION(self_test,
    (ViSession session, ViInt16 *result, ViChar message[RKTMV72_TEXT_LEN]),
    (session, result, message),
    (c.session = session; c.result = result; c.message = message;))

RKTMV72_FUNCTION(revision_query,
    (ViSession session, ViChar driverRevision[RKTMV72_TEXT_LEN],
     ViChar instrRevision[RKTMV72_TEXT_LEN]),
    (session, driverRevision, instrRevision),
    (c.session = session; c.driver_revision = driverRevision;
     c.instr_revision = instrRevision;))

RKTMV72_FUNCTION(error_message,
    (ViSession session, ViStatus status, ViChar message[RKTMV72_TEXT_LEN]),
    (session, status, message),
    (c.session = session; c.code = status; c.message = message;))

RKTMV72_FUNCTION(set_cmd_time,
    (ViSession session, ViInt16 channel, double time),
    (session, channel, time),
    (c.session = session; c.channel = channel; c.time = time;))

RKTMV72_FUNCTION(start,
    (ViSession session, const ViInt16 flags[RKTMV72_CHANNELS]),
    (session, flags),
    (c.session = session; c.flags = flags;))

RKTMV72_FUNCTION(command,
    (ViSession session, ViInt16 channel, double time),
    (session, channel, time),
    (c.session = session; c.channel = channel; c.time = time;))

RKTMV72_FUNCTION(group_command,
    (ViSession session, double time, const ViInt16 flags[RKTMV72_CHANNELS]),
    (session, time, flags),
    (c.session = session; c.time = time; c.flags = flags;))

RKTMV72_FUNCTION(manual_cmd,
    (ViSession session, ViInt16 channel, ViInt16 state),
    (session, channel, state),
    (c.session = session; c.channel = channel; c.state = state;))

RKTMV72_FUNCTION(manual_group_cmd,
    (ViSession session, ViInt16 state, const ViInt16 flags[RKTMV72_CHANNELS]),
    (session, state, flags),
    (c.session = session; c.state = state; c.flags = flags;))

RKTMV72_FUNCTION(state,
    (ViSession session, ViUInt16 states[RKTMV72_CHANNELS]),
    (session, states),
    (c.session = session; c.states = states;))
