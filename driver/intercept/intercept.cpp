// The interception layer: a __wrap_ entry for each driver function (made from
// the function list) and for rktmv72_set_observer, which the linker's --wrap
// puts in place of the program's calls.
#include "driver/intercept/intercept.h"

#include "driver/call_record.h"

namespace {

struct Observer {
    rktmv72_observer fn = nullptr;
    void *user = nullptr;
};

rktmv72_intercept::StandIns standInTable;
Observer watcher;         // the runner's or the test's own
Observer programObserver; // the one the program registered

void dispatch(const rktmv72_call *call, void *)
{
    const Observer w = watcher, p = programObserver;
    if (w.fn != nullptr)
        w.fn(call, w.user);
    if (p.fn != nullptr)
        p.fn(call, p.user);
}

} // namespace

extern "C" {

void __real_rktmv72_set_observer(rktmv72_observer, void *);

// The driver is watched through dispatch() while anyone watches.
static void registerDispatch()
{
    const bool watched = watcher.fn != nullptr || programObserver.fn != nullptr;
    __real_rktmv72_set_observer(watched ? dispatch : nullptr, nullptr);
}

void __wrap_rktmv72_set_observer(rktmv72_observer fn, void *user)
{
    programObserver = fn != nullptr ? Observer{fn, user} : Observer{};
    registerDispatch();
}

#define RKTMV72_FUNCTION(name, parameters, arguments, record)                                     \
    ViStatus __real_rktmv72_##name parameters;                                                    \
    ViStatus __wrap_rktmv72_##name parameters                                                     \
    {                                                                                             \
        const auto standIn = standInTable.name;                                                   \
        if (standIn == nullptr)                                                                   \
            return __real_rktmv72_##name arguments;                                               \
        rktmv72_call c = rktmv72_record::begin(RKTMV72_FN_##name);                                \
        RKTMV72_UNPARENTHESISE record                                                             \
        c.status = standIn arguments;                                                             \
        rktmv72_record::finish(c);                                                                \
        dispatch(&c, nullptr);                                                                    \
        return c.status;                                                                          \
    }
#include "platform/rktmv72_functions.h"
#undef RKTMV72_FUNCTION

} // extern "C"

namespace rktmv72_intercept {

StandIns &standIns()
{
    return standInTable;
}

void setWatcher(rktmv72_observer fn, void *user)
{
    watcher = fn != nullptr ? Observer{fn, user} : Observer{};
    registerDispatch();
}

} // namespace rktmv72_intercept
