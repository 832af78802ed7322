// A back end of the VISA dispatcher: a vendor's library or the simulated VXI
// system. Each VISA call of the dispatcher goes to the back end chosen when
// the default resource manager was opened.
#pragma once

#include "platform/visa.h"

#include <memory>
#include <string>

namespace visasim {

class Backend {
public:
    virtual ~Backend() = default;
    virtual ViStatus openDefaultRM(ViSession *rm) = 0;
    virtual ViStatus findRsrc(ViSession rm, ViConstString expr, ViFindList *list, ViUInt32 *count,
                              ViChar desc[VI_FIND_BUFLEN]) = 0;
    virtual ViStatus findNext(ViFindList list, ViChar desc[VI_FIND_BUFLEN]) = 0;
    virtual ViStatus open(ViSession rm, ViConstRsrc name, ViAccessMode mode, ViUInt32 timeout,
                          ViSession *vi) = 0;
    virtual ViStatus close(ViObject vi) = 0;
    // viParseRsrc passes null for the three texts.
    virtual ViStatus parseRsrc(ViSession rm, ViConstRsrc name, ViUInt16 *intfType,
                               ViUInt16 *intfNum, ViChar *rsrcClass, ViChar *expandedName,
                               ViChar *alias) = 0;
    virtual ViStatus getAttribute(ViObject vi, ViAttr attr, void *value) = 0;
    virtual ViStatus setAttribute(ViObject vi, ViAttr attr, ViAttrState value) = 0;
    virtual ViStatus in16(ViSession vi, ViUInt16 space, ViBusAddress offset, ViUInt16 *value) = 0;
    virtual ViStatus out16(ViSession vi, ViUInt16 space, ViBusAddress offset, ViUInt16 value) = 0;
    virtual ViStatus moveIn16(ViSession vi, ViUInt16 space, ViBusAddress offset, ViBusSize count,
                              ViUInt16 *buf) = 0;
    virtual ViStatus moveOut16(ViSession vi, ViUInt16 space, ViBusAddress offset, ViBusSize count,
                               ViUInt16 *buf) = 0;
    // viDisableEvent (`discard` false) and viDiscardEvents.
    virtual ViStatus eventsOff(bool discard, ViSession vi, ViEventType event,
                               ViUInt16 mechanism) = 0;
    virtual ViStatus statusDesc(ViObject vi, ViStatus status, ViChar desc[256]) = 0;
    // viLock and viUnlock: an exclusive lock of the session's resource,
    // nested per session. A back end without locks does not support them.
    virtual ViStatus lock(ViSession, ViAccessMode, ViUInt32) { return VI_ERROR_NSUP_OPER; }
    virtual ViStatus unlock(ViSession) { return VI_ERROR_NSUP_OPER; }
    // Closes every resource-manager session opened through this back end.
    virtual void closeAll() = 0;
};

// The simulated VXI system described by the file. Null, with one line in
// `error` naming the file, line and key, when the file is bad.
std::unique_ptr<Backend> loadSimulatedSystem(const std::string &file, std::string &error);

// The symbolic name of a status (VI_ERROR_RSRC_NFOUND), or null.
const char *statusName(ViStatus status);
// Our description of a status, as viStatusDesc gives it; false when unknown.
bool describeStatus(ViStatus status, ViChar desc[256]);

} // namespace visasim
