// Control of the VISA dispatcher for the scenario runner and the tests; the
// program itself never calls these.
#pragma once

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

#ifdef __cplusplus
}
#endif
