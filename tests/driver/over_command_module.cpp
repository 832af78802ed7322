// The driver's VISA table handed to the command-module back end of the rig
// (over_command_module.h).
#include "over_command_module.h"

#include "visa/visa_functions.h"

namespace overcm {

namespace {

// The one rig of the process, set by rig(). Every forwarding function below reads through it, so
// rig() must succeed before the driver makes its first VISA call.
Rig *current = nullptr;

cmdmod::CommandModuleBackend &backend()
{
    return *current->backend;
}

// Each function here passes one entry of the driver's VISA table to the same call of the back end,
// with its arguments unchanged.
ViStatus openDefaultRM(ViSession *rm)
{
    return backend().openDefaultRM(rm);
}
ViStatus findRsrc(ViSession rm, ViConstString expr, ViFindList *list, ViUInt32 *count,
                  ViChar desc[VI_FIND_BUFLEN])
{
    return backend().findRsrc(rm, expr, list, count, desc);
}
ViStatus findNext(ViFindList list, ViChar desc[VI_FIND_BUFLEN])
{
    return backend().findNext(list, desc);
}
ViStatus open(ViSession rm, ViConstRsrc name, ViAccessMode mode, ViUInt32 timeout, ViSession *vi)
{
    return backend().open(rm, name, mode, timeout, vi);
}
ViStatus close(ViObject vi)
{
    return backend().close(vi);
}
ViStatus getAttribute(ViObject vi, ViAttr attr, void *value)
{
    return backend().getAttribute(vi, attr, value);
}
ViStatus setAttribute(ViObject vi, ViAttr attr, ViAttrState value)
{
    return backend().setAttribute(vi, attr, value);
}
ViStatus in16(ViSession vi, ViUInt16 space, ViBusAddress offset, ViUInt16 *value)
{
    return backend().in16(vi, space, offset, value);
}
ViStatus out16(ViSession vi, ViUInt16 space, ViBusAddress offset, ViUInt16 value)
{
    return backend().out16(vi, space, offset, value);
}
ViStatus moveIn16(ViSession vi, ViUInt16 space, ViBusAddress offset, ViBusSize count,
                  ViUInt16 *buf)
{
    return backend().moveIn16(vi, space, offset, count, buf);
}
// With withoutBlockWrites set, the call is refused here, before the back end. The simulated module
// counts no message for it, so only the single writes the driver falls back to cost bus
// transactions.
ViStatus moveOut16(ViSession vi, ViUInt16 space, ViBusAddress offset, ViBusSize count,
                   ViUInt16 *buf)
{
    if (current->withoutBlockWrites)
        return VI_ERROR_NSUP_OPER;
    return backend().moveOut16(vi, space, offset, count, buf);
}
ViStatus statusDesc(ViObject vi, ViStatus status, ViChar desc[256])
{
    return backend().statusDesc(vi, status, desc);
}
// The back end's lock takes only the type and the timeout, so the key arguments are dropped.
ViStatus lock(ViSession vi, ViAccessMode lockType, ViUInt32 timeout, ViConstString, ViChar *)
{
    return backend().lock(vi, lockType, timeout);
}
ViStatus unlock(ViSession vi)
{
    return backend().unlock(vi);
}

} // namespace

// Later calls return the rig already made and ignore mainframeFile. A load failure leaves current
// null, so a later call tries again.
Rig *rig(const std::string &mainframeFile, std::string &error)
{
    if (current != nullptr)
        return current;
    auto r = std::make_unique<Rig>();
    r->module = gateway::SimulatedCommandModule::load(mainframeFile, error);
    if (!r->module)
        return nullptr;
    // The raw pointer is kept before the transport moves into the back end's list, so tests can
    // read what was sent. The back end gets one controller, this loopback.
    auto wire = std::make_unique<cmdmodtest::LoopbackTransport>(*r->module);
    r->wire = wire.get();
    std::vector<std::unique_ptr<cmdmod::Transport>> controllers;
    controllers.push_back(std::move(wire));
    r->backend = std::make_unique<cmdmod::CommandModuleBackend>(std::move(controllers));
    // The rig is released into current and never freed, so it lasts as long as the process.
    current = r.release();
    return current;
}

// Both of these need a rig made by rig().
gateway::SimulatedCommandModule::Counts counts()
{
    return current->module->counts();
}

void resetCounts()
{
    current->module->resetCounts();
}

} // namespace overcm

// The driver asks for its VISA's table by name: this program's definition
// comes first and hands it the rig's back end.
extern "C" const struct tmv72visa_functions *tmv72visa_functions(void)
{
    // Built once. The first field gives the struct's size, and the entries follow in table order.
    static const struct tmv72visa_functions table = {
        sizeof(struct tmv72visa_functions),
        overcm::openDefaultRM,
        overcm::findRsrc,
        overcm::findNext,
        overcm::open,
        overcm::close,
        overcm::getAttribute,
        overcm::setAttribute,
        overcm::in16,
        overcm::out16,
        overcm::moveIn16,
        overcm::moveOut16,
        overcm::statusDesc,
        overcm::lock,
        overcm::unlock,
    };
    return &table;
}
