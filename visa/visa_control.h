// Control of the VISA dispatcher for the scenario runner and the tests; the
// program itself never calls these.
#pragma once

#include "platform/visa.h"

#ifdef __cplusplus
extern "C" {
#endif

// From now on, ignore TMV72_VISA_LIBRARY and the installed vendor libraries:
// viOpenDefaultRM uses the simulated system described by `simFile`, or, when
// it is NULL, fails as when VISA is not installed.
void tmv72visa_use_simulator_only(const char *simFile);
// Back to the environment's choice (TMV72_VISA_LIBRARY, installed vendors,
// TMV72_VISA_SIM). Closes everything that is open.
void tmv72visa_reset(void);
// The simulated clock: manual (moves only with tmv72visa_sim_advance) or real.
void tmv72visa_sim_manual_clock(int on);
void tmv72visa_sim_advance(double seconds);

// Fails one VISA call on the simulated system: the `occurrence`-th call (1 is
// the next one) of `function` ("viClose", "viIn16", ...; "*" for any call)
// answered from now on returns `status`. An error status leaves the call
// undone (a session stays open, nothing is read or written); a warning lets
// it act and takes the place of its success. Several failures may be armed
// at once. Returns 0, or -1 (nothing armed) when `function` is not one the
// simulated system answers, `occurrence` is 0 or `status` is VI_SUCCESS.
int tmv72visa_sim_fail(const char *function, unsigned long occurrence, ViStatus status);
// The ways an armed failure meets its call.
enum {
    TMV72VISA_FAIL_UNDONE = 0, // as tmv72visa_sim_fail: one call, an error leaves it undone
    TMV72VISA_FAIL_DONE = 1,   // one call: it acts, then answers `status` (a viClose
                               // that released the session and still reports an error)
    TMV72VISA_FAIL_ALWAYS = 2  // every call from the `occurrence`-th on, each as with
                               // TMV72VISA_FAIL_UNDONE (the bus is lost)
};
// tmv72visa_sim_fail with the way the failure meets its call(s); -1 also when
// `how` is none of TMV72VISA_FAIL_*.
int tmv72visa_sim_fail_as(const char *function, unsigned long occurrence, ViStatus status,
                          int how);
// How many calls of `function` ("*": of all) the simulated system has
// answered. tmv72visa_use_simulator_only and tmv72visa_reset set the counts
// to 0 and disarm every failure.
unsigned long tmv72visa_sim_calls(const char *function);

#ifdef __cplusplus
}
#endif
