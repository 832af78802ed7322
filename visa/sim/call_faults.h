// Failures of VISA calls on the simulated system, armed by function and
// occurrence (tmv72visa_sim_fail, tmv72visa_sim_fail_as), and the count of the
// calls it answered (tmv72visa_sim_calls). The plan and the counts belong to the process, not to
// one loaded system: they survive a failed first viOpenDefaultRM.
#pragma once

#include "platform/visa.h"

#include <optional>

namespace visasim {

// The VISA functions the simulated system answers, as a program calls them.
bool isSimulatedFunction(const char *function);

// What an armed failure does to the call it meets.
struct CallFault {
    ViStatus status;
    bool acts; // the call does its work first, then answers `status`
};

// Counts a call of `function` and gives the failure armed for this call, if
// any (a failure of one call is then spent; one armed for every call from
// then on stays).
std::optional<CallFault> takeCallFault(const char *function);

// Forgets every armed failure and the counts.
void clearCallFaults();

// Runs `call` as the simulated system answers `function` under the plan: an
// armed error answers instead of the call, which does nothing, unless it was
// armed to let the call act first (then it replaces the call's own answer);
// an armed warning lets the call act and replaces its success.
template <typename Call> ViStatus withCallFault(const char *function, Call &&call)
{
    const std::optional<CallFault> fault = takeCallFault(function);
    if (fault && fault->status < 0 && !fault->acts)
        return fault->status;
    const ViStatus st = call();
    if (!fault)
        return st;
    return fault->status < 0 || st >= 0 ? fault->status : st;
}

} // namespace visasim
