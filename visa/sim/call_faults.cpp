/*
 * Keeps the process's plan of armed call failures and its call counts, and answers the exported
 * functions that arm and read them. tmv72visa_sim_fail_as checks a request and appends it to the
 * armed list. takeCallFault, called once for each simulated call, adds to the counts for the
 * function and for "*". It then walks the armed list, counting down each entry that names this
 * function or "*", and returns the first that reaches its call.
 */
#include "visa/sim/call_faults.h"
#include "visa/visa_control.h"

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace visasim {

namespace {

const char *const kFunctions[] = {
    "viOpenDefaultRM", "viFindRsrc",     "viFindNext",  "viParseRsrc",    "viParseRsrcEx",
    "viOpen",          "viClose",        "viGetAttribute", "viSetAttribute", "viIn16",
    "viOut16",         "viMoveIn16",     "viMoveOut16", "viDisableEvent", "viDiscardEvents",
    "viStatusDesc",    "viLock",         "viUnlock"};
constexpr const char *kAnyFunction = "*";

struct ArmedFault {
    std::string function; // or "*": any call
    // fail("viOpen", 3, ...) starts at 3: the first two viOpen calls bring it to 1, and the third
    // fails.
    unsigned long remaining; // calls of it until the one that fails, counting that one
    ViStatus status;
    int how; // TMV72VISA_FAIL_*
};

struct CallPlan {
    std::vector<ArmedFault> armed;
    std::map<std::string, unsigned long> calls; // "*" counts every call
};

CallPlan &plan()
{
    // Allocated once and never deleted, so the plan outlives the destruction of statics.
    static CallPlan *p = new CallPlan; // never destroyed, as the dispatcher
    return *p;
}

} // namespace

bool isSimulatedFunction(const char *function)
{
    for (const char *f : kFunctions)
        if (std::strcmp(f, function) == 0)
            return true;
    return false;
}

std::optional<CallFault> takeCallFault(const char *function)
{
    CallPlan &p = plan();
    ++p.calls[function];
    ++p.calls[kAnyFunction];
    std::optional<CallFault> fault;
    // Every entry that meets this call counts down or is spent, even after an earlier one has
    // already given the fault; the first in arming order decides the answer.
    for (auto it = p.armed.begin(); it != p.armed.end();) {
        if (it->function != function && it->function != kAnyFunction) {
            ++it;
            continue;
        }
        if (it->remaining > 1) {
            --it->remaining;
            ++it;
            continue;
        }
        // This call is the one armed; a failure of every call from it on
        // stays armed.
        if (!fault)
            fault = CallFault{it->status, it->how == TMV72VISA_FAIL_DONE};
        // An ALWAYS entry stays at 1, so it fires on every later call of its function.
        if (it->how == TMV72VISA_FAIL_ALWAYS)
            ++it;
        else
            it = p.armed.erase(it);
    }
    return fault;
}

void clearCallFaults()
{
    plan() = CallPlan{};
}

} // namespace visasim

using namespace visasim;

extern "C" TMV72VISA_EXPORT int tmv72visa_sim_fail_as(const char *function,
                                                      unsigned long occurrence, ViStatus status,
                                                      int how)
{
    // Answers -1, arming nothing, for a null or unknown function name other than "*", for
    // occurrence 0, for VI_SUCCESS, or for an unknown `how`; warnings may be armed.
    if (function == nullptr || occurrence == 0 || status == VI_SUCCESS ||
        (std::strcmp(function, kAnyFunction) != 0 && !isSimulatedFunction(function)))
        return -1;
    if (how != TMV72VISA_FAIL_UNDONE && how != TMV72VISA_FAIL_DONE &&
        how != TMV72VISA_FAIL_ALWAYS)
        return -1;
    plan().armed.push_back({function, occurrence, status, how});
    return 0;
}

extern "C" TMV72VISA_EXPORT int tmv72visa_sim_fail(const char *function, unsigned long occurrence,
                                                   ViStatus status)
{
    return tmv72visa_sim_fail_as(function, occurrence, status, TMV72VISA_FAIL_UNDONE);
}

extern "C" TMV72VISA_EXPORT unsigned long tmv72visa_sim_calls(const char *function)
{
    if (function == nullptr)
        return 0;
    const auto &calls = plan().calls;
    const auto it = calls.find(function);
    // A name never called, or never known, counts 0; "*" gives the total of all calls.
    return it != calls.end() ? it->second : 0;
}
