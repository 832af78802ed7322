// Failures of single VISA calls on the simulated system, armed by function
// and occurrence (tmv72visa_sim_fail), and the count of the calls it answered
// (tmv72visa_sim_calls). The plan and the counts belong to the process, not to
// one loaded system: they survive a failed first viOpenDefaultRM.
#pragma once

#include "platform/visa.h"

#include <optional>

namespace visasim {

// The VISA functions the simulated system answers, as a program calls them.
bool isSimulatedFunction(const char *function);

// Counts a call of `function` and gives the status armed for this call, if
// any (the armed failure is then spent).
std::optional<ViStatus> takeCallFault(const char *function);

// Forgets every armed failure and the counts.
void clearCallFaults();

// Runs `call` as the simulated system answers `function` under the plan: an
// armed error answers instead of the call, which does nothing; an armed
// warning lets the call act and replaces its success.
template <typename Call> ViStatus withCallFault(const char *function, Call &&call)
{
    const std::optional<ViStatus> fault = takeCallFault(function);
    if (fault && *fault < 0)
        return *fault;
    const ViStatus st = call();
    return fault && st >= 0 ? *fault : st;
}

} // namespace visasim
