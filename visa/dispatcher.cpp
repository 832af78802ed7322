// The VISA functions of the program: one dispatcher that hands every call to
// the back end chosen when the default resource manager is first opened, and
// writes the I/O trace.
#include "platform/visa.h"
#include "visa/backend.h"
#include "visa/sim/call_faults.h"
#include "visa/vendor_search.h"
#include "visa/trace.h"
#include "visa/visa_choice.h"
#include "visa/visa_control.h"
#include "visa/visa_functions.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <vector>

namespace visasim {

namespace {

struct Dispatcher {
    std::unique_ptr<Backend> backend;
    bool simulatorOnly = false;             // tmv72visa_use_simulator_only
    std::optional<std::string> simulatorFile; // its file; none: no VISA
    Trace trace;
    // What the last viOpenDefaultRM that had to choose chose, and the lines
    // it reported on the way (tmv72visa_choice).
    tmv72visa_source source = TMV72VISA_NOT_CHOSEN;
    std::string sourceDetail;
    std::string reported;
};

// Never destroyed: VISA calls may come from other libraries' exit handlers.
Dispatcher &dispatcher()
{
    static Dispatcher *d = new Dispatcher;
    return *d;
}

void report(std::string message)
{
    for (char &c : message) {
        if (c == '\n' || c == '\r')
            c = ' ';
    }
    std::fprintf(stderr, "tmv72visa: %s\n", message.c_str());
    std::string &reported = dispatcher().reported;
    if (!reported.empty())
        reported += "; ";
    reported += message;
}

void chose(tmv72visa_source source, const std::string &detail)
{
    dispatcher().source = source;
    dispatcher().sourceDetail = detail;
}

std::unique_ptr<Backend> simulatedSystem(const std::optional<std::string> &file, ViStatus &failure)
{
    failure = VI_ERROR_LIBRARY_NFOUND;
    if (!file || file->empty())
        return nullptr;
    std::string error;
    std::unique_ptr<Backend> system = loadSimulatedSystem(*file, error);
    if (!system) {
        report(error);
        failure = VI_ERROR_SYSTEM_ERROR;
    } else {
        dispatcher().source = TMV72VISA_SIMULATOR;
        dispatcher().sourceDetail = *file;
    }
    return system;
}

// The back end the environment (or the control functions) asks for; null,
// with the status for viOpenDefaultRM, when there is none.
std::unique_ptr<Backend> chooseBackend(ViStatus &failure)
{
    Dispatcher &d = dispatcher();
    if (d.simulatorOnly)
        return simulatedSystem(d.simulatorFile, failure);

    failure = VI_ERROR_LIBRARY_NFOUND;
    std::string error;
    if (const char *library = std::getenv("TMV72_VISA_LIBRARY"); library && *library) {
        std::unique_ptr<Backend> vendor = loadNamedVendorLibrary(library, error);
        if (!vendor)
            report("TMV72_VISA_LIBRARY=" + error);
        else
            chose(TMV72VISA_VENDOR, library);
        return vendor;
    }
    std::string used;
    std::vector<std::string> problems;
    std::unique_ptr<Backend> vendor = findVendorLibrary(installedVendorSearch(), used, problems);
    for (const std::string &problem : problems)
        report("installed VISA library " + problem);
    if (vendor) {
        chose(TMV72VISA_VENDOR, used);
        return vendor;
    }
    const char *sim = std::getenv("TMV72_VISA_SIM");
    return simulatedSystem(sim ? std::optional<std::string>(sim) : std::nullopt, failure);
}

// Runs a call of the back end; a C++ exception never leaves the library.
template <typename F> ViStatus guarded(F &&call)
{
    try {
        return call();
    } catch (const std::bad_alloc &) {
        return VI_ERROR_ALLOC;
    } catch (...) {
        return VI_ERROR_SYSTEM_ERROR;
    }
}

Backend *current()
{
    return dispatcher().backend.get();
}

bool tracing()
{
    return dispatcher().trace.on();
}

void trace(const std::string &line)
{
    dispatcher().trace.write(line);
}

std::string num(unsigned long long v)
{
    return std::to_string(v);
}

void closeEverything()
{
    Dispatcher &d = dispatcher();
    if (d.backend) {
        Backend *b = d.backend.get();
        guarded([b] {
            b->closeAll();
            return VI_SUCCESS;
        });
    }
    d.backend.reset();
    d.trace.close();
}

} // namespace

} // namespace visasim

using namespace visasim;

#define TMV72VISA_C extern "C" TMV72VISA_EXPORT

TMV72VISA_C ViStatus viOpenDefaultRM(ViSession *rm)
{
    Dispatcher &d = dispatcher();
    ViStatus st;
    if (!rm) {
        st = VI_ERROR_INV_PARAMETER;
    } else if (d.backend) {
        st = guarded([&] { return d.backend->openDefaultRM(rm); });
    } else {
        ViStatus failure = VI_ERROR_LIBRARY_NFOUND;
        std::unique_ptr<Backend> chosen;
        d.reported.clear();
        chose(TMV72VISA_NONE, "");
        st = guarded([&] {
            chosen = chooseBackend(failure);
            return chosen ? chosen->openDefaultRM(rm) : failure;
        });
        if (st >= 0 && chosen)
            d.backend = std::move(chosen);
        else if (!chosen)
            *rm = VI_NULL;
        if (!d.backend) {
            // Nothing usable: say why, in the words already reported, or
            // with the status of the back end that would not open.
            std::string why = d.reported;
            if (chosen)
                why = d.sourceDetail + ": viOpenDefaultRM " + traceStatus(st);
            chose(TMV72VISA_NONE, why);
        }
    }
    if (tracing()) {
        std::string line = "viOpenDefaultRM() -> " + traceStatus(st);
        if (st >= 0 && rm)
            line += " rm=" + num(*rm);
        trace(line);
    }
    return st;
}

TMV72VISA_C ViStatus viFindRsrc(ViSession rm, ViConstString expr, ViFindList *list,
                                ViUInt32 *count, ViChar desc[VI_FIND_BUFLEN])
{
    Backend *b = current();
    const ViStatus st = b ? guarded([&] { return b->findRsrc(rm, expr, list, count, desc); })
                          : VI_ERROR_INV_OBJECT;
    if (tracing()) {
        std::string line =
            "viFindRsrc(" + num(rm) + ", " + traceText(expr) + ") -> " + traceStatus(st);
        if (st >= 0) {
            if (list)
                line += " list=" + num(*list);
            if (count)
                line += " count=" + num(*count);
            if (desc)
                line += " " + traceText(desc, VI_FIND_BUFLEN);
        }
        trace(line);
    }
    return st;
}

TMV72VISA_C ViStatus viFindNext(ViFindList list, ViChar desc[VI_FIND_BUFLEN])
{
    Backend *b = current();
    const ViStatus st = b ? guarded([&] { return b->findNext(list, desc); }) : VI_ERROR_INV_OBJECT;
    if (tracing()) {
        std::string line = "viFindNext(" + num(list) + ") -> " + traceStatus(st);
        if (st >= 0 && desc)
            line += " " + traceText(desc, VI_FIND_BUFLEN);
        trace(line);
    }
    return st;
}

TMV72VISA_C ViStatus viOpen(ViSession rm, ViConstRsrc name, ViAccessMode mode, ViUInt32 timeout,
                            ViSession *vi)
{
    Backend *b = current();
    ViStatus st = VI_ERROR_INV_OBJECT;
    if (b)
        st = guarded([&] { return b->open(rm, name, mode, timeout, vi); });
    else if (vi)
        *vi = VI_NULL;
    if (tracing()) {
        std::string line = "viOpen(" + num(rm) + ", " + traceText(name) + ", " + num(mode) +
                           ", " + num(timeout) + ") -> " + traceStatus(st);
        if (st >= 0 && vi)
            line += " vi=" + num(*vi);
        trace(line);
    }
    return st;
}

TMV72VISA_C ViStatus viClose(ViObject vi)
{
    Backend *b = current();
    const ViStatus st = b ? guarded([&] { return b->close(vi); }) : VI_ERROR_INV_OBJECT;
    if (tracing())
        trace("viClose(" + num(vi) + ") -> " + traceStatus(st));
    return st;
}

TMV72VISA_C ViStatus viGetAttribute(ViObject vi, ViAttr attr, void *value)
{
    Backend *b = current();
    const ViStatus st =
        b ? guarded([&] { return b->getAttribute(vi, attr, value); }) : VI_ERROR_INV_OBJECT;
    if (tracing()) {
        std::string line = "viGetAttribute(" + num(vi) + ", " + traceAttr(attr) + ") -> " +
                           traceStatus(st);
        if (st >= 0 && value) {
            switch (attr) {
            case VI_ATTR_RSRC_NAME:
            case VI_ATTR_RSRC_CLASS:
            case VI_ATTR_RSRC_MANF_NAME:
            case VI_ATTR_MANF_NAME:
            case VI_ATTR_MODEL_NAME:
                line += " value=" + traceText(static_cast<const char *>(value), VI_FIND_BUFLEN);
                break;
            case VI_ATTR_TMO_VALUE: {
                ViUInt32 v;
                std::memcpy(&v, value, sizeof v);
                line += " value=" + num(v);
                break;
            }
            case VI_ATTR_INTF_TYPE:
            case VI_ATTR_INTF_NUM: {
                ViUInt16 v;
                std::memcpy(&v, value, sizeof v);
                line += " value=" + num(v);
                break;
            }
            case VI_ATTR_SLOT:
            case VI_ATTR_MAINFRAME_LA:
            case VI_ATTR_VXI_LA:
            case VI_ATTR_VXI_DEV_CLASS: {
                ViInt16 v;
                std::memcpy(&v, value, sizeof v);
                line += " value=" + std::to_string(v);
                break;
            }
            case VI_ATTR_MANF_ID:
            case VI_ATTR_MODEL_CODE: {
                ViUInt16 v;
                std::memcpy(&v, value, sizeof v);
                line += " value=" + traceHex(v, 3);
                break;
            }
            default:
                break; // the width of an attribute we do not know is unknown
            }
        }
        trace(line);
    }
    return st;
}

TMV72VISA_C ViStatus viSetAttribute(ViObject vi, ViAttr attr, ViAttrState value)
{
    Backend *b = current();
    const ViStatus st =
        b ? guarded([&] { return b->setAttribute(vi, attr, value); }) : VI_ERROR_INV_OBJECT;
    if (tracing())
        trace("viSetAttribute(" + num(vi) + ", " + traceAttr(attr) + ", " + num(value) + ") -> " +
              traceStatus(st));
    return st;
}

namespace {

ViStatus parse(const char *function, ViSession rm, ViConstRsrc name, ViUInt16 *intfType,
               ViUInt16 *intfNum, ViChar *rsrcClass, ViChar *expandedName, ViChar *alias)
{
    Backend *b = current();
    ViStatus st = VI_ERROR_INV_OBJECT;
    if (b)
        st = guarded([&] {
            return b->parseRsrc(rm, name, intfType, intfNum, rsrcClass, expandedName, alias);
        });
    if (tracing()) {
        std::string line = std::string(function) + "(" + num(rm) + ", " + traceText(name) +
                           ") -> " + traceStatus(st);
        if (st >= 0) {
            if (intfType)
                line += " type=" + num(*intfType);
            if (intfNum)
                line += " board=" + num(*intfNum);
            if (rsrcClass)
                line += " class=" + traceText(rsrcClass, VI_FIND_BUFLEN);
            if (expandedName)
                line += " name=" + traceText(expandedName, VI_FIND_BUFLEN);
        }
        trace(line);
    }
    return st;
}

} // namespace

TMV72VISA_C ViStatus viParseRsrc(ViSession rm, ViConstRsrc name, ViUInt16 *intfType,
                                 ViUInt16 *intfNum)
{
    return parse("viParseRsrc", rm, name, intfType, intfNum, nullptr, nullptr, nullptr);
}

TMV72VISA_C ViStatus viParseRsrcEx(ViSession rm, ViConstRsrc name, ViUInt16 *intfType,
                                   ViUInt16 *intfNum, ViChar rsrcClass[VI_FIND_BUFLEN],
                                   ViChar expandedName[VI_FIND_BUFLEN],
                                   ViChar aliasIfExists[VI_FIND_BUFLEN])
{
    // The three texts are asked for, whether or not the caller gave room.
    if (!rsrcClass || !expandedName || !aliasIfExists)
        return VI_ERROR_INV_PARAMETER;
    return parse("viParseRsrcEx", rm, name, intfType, intfNum, rsrcClass, expandedName,
                 aliasIfExists);
}

TMV72VISA_C ViStatus viIn16(ViSession vi, ViUInt16 space, ViBusAddress offset, ViUInt16 *value)
{
    Backend *b = current();
    const ViStatus st =
        b ? guarded([&] { return b->in16(vi, space, offset, value); }) : VI_ERROR_INV_OBJECT;
    if (tracing()) {
        std::string line = "viIn16(" + num(vi) + ", " + traceSpace(space) + ", " +
                           traceHex(offset, 4) + ") -> " + traceStatus(st);
        if (st >= 0 && value)
            line += " value=" + traceHex(*value, 4);
        trace(line);
    }
    return st;
}

TMV72VISA_C ViStatus viOut16(ViSession vi, ViUInt16 space, ViBusAddress offset, ViUInt16 value)
{
    Backend *b = current();
    const ViStatus st =
        b ? guarded([&] { return b->out16(vi, space, offset, value); }) : VI_ERROR_INV_OBJECT;
    if (tracing())
        trace("viOut16(" + num(vi) + ", " + traceSpace(space) + ", " + traceHex(offset, 4) + ", " +
              traceHex(value, 4) + ") -> " + traceStatus(st));
    return st;
}

TMV72VISA_C ViStatus viMoveIn16(ViSession vi, ViUInt16 space, ViBusAddress offset,
                                ViBusSize count, ViUInt16 *buf)
{
    Backend *b = current();
    const ViStatus st = b ? guarded([&] { return b->moveIn16(vi, space, offset, count, buf); })
                          : VI_ERROR_INV_OBJECT;
    if (tracing()) {
        std::string line = "viMoveIn16(" + num(vi) + ", " + traceSpace(space) + ", " +
                           traceHex(offset, 4) + ", " + num(count) + ") -> " + traceStatus(st);
        if (st >= 0 && buf && count > 0) {
            constexpr ViBusSize kShown = 64;
            line += " data=";
            for (ViBusSize i = 0; i < count && i < kShown; ++i)
                line += (i ? " " : "") + traceHex(buf[i], 4);
            if (count > kShown)
                line += " ...";
        }
        trace(line);
    }
    return st;
}

TMV72VISA_C ViStatus viMoveOut16(ViSession vi, ViUInt16 space, ViBusAddress offset,
                                 ViBusSize count, ViUInt16 *buf)
{
    Backend *b = current();
    const ViStatus st = b ? guarded([&] { return b->moveOut16(vi, space, offset, count, buf); })
                          : VI_ERROR_INV_OBJECT;
    if (tracing()) {
        std::string line = "viMoveOut16(" + num(vi) + ", " + traceSpace(space) + ", " +
                           traceHex(offset, 4) + ", " + num(count);
        if (buf && count > 0) {
            constexpr ViBusSize kShown = 64;
            line += ", data=";
            for (ViBusSize i = 0; i < count && i < kShown; ++i)
                line += (i ? " " : "") + traceHex(buf[i], 4);
            if (count > kShown)
                line += " ...";
        }
        trace(line + ") -> " + traceStatus(st));
    }
    return st;
}

namespace {

ViStatus eventsOff(bool discard, ViSession vi, ViEventType event, ViUInt16 mechanism)
{
    Backend *b = current();
    const ViStatus st = b ? guarded([&] { return b->eventsOff(discard, vi, event, mechanism); })
                          : VI_ERROR_INV_OBJECT;
    if (tracing())
        trace(std::string(discard ? "viDiscardEvents(" : "viDisableEvent(") + num(vi) + ", " +
              traceHex(event, 8) + ", " + traceHex(mechanism, 4) + ") -> " + traceStatus(st));
    return st;
}

} // namespace

TMV72VISA_C ViStatus viDisableEvent(ViSession vi, ViEventType event, ViUInt16 mechanism)
{
    return eventsOff(false, vi, event, mechanism);
}

TMV72VISA_C ViStatus viDiscardEvents(ViSession vi, ViEventType event, ViUInt16 mechanism)
{
    return eventsOff(true, vi, event, mechanism);
}

TMV72VISA_C ViStatus viStatusDesc(ViObject vi, ViStatus status, ViChar desc[256])
{
    Backend *b = current();
    ViStatus st;
    if (b) {
        st = guarded([&] { return b->statusDesc(vi, status, desc); });
    } else if (!desc) {
        st = VI_ERROR_INV_PARAMETER;
    } else {
        // Without VISA the program can still say what a status means.
        st = describeStatus(status, desc) ? VI_SUCCESS : VI_WARN_UNKNOWN_STATUS;
    }
    if (tracing()) {
        std::string line = "viStatusDesc(" + num(vi) + ", " + traceStatus(status) + ") -> " +
                           traceStatus(st);
        if (st >= 0 && desc)
            line += " " + traceText(desc, 256);
        trace(line);
    }
    return st;
}

TMV72VISA_C void tmv72visa_use_simulator_only(const char *simFile)
{
    closeEverything();
    clearCallFaults();
    Dispatcher &d = dispatcher();
    d.simulatorOnly = true;
    d.simulatorFile = simFile ? std::optional<std::string>(simFile) : std::nullopt;
    d.source = TMV72VISA_NOT_CHOSEN;
    d.sourceDetail.clear();
}

TMV72VISA_C void tmv72visa_reset(void)
{
    closeEverything();
    clearCallFaults();
    Dispatcher &d = dispatcher();
    d.simulatorOnly = false;
    d.simulatorFile.reset();
    d.source = TMV72VISA_NOT_CHOSEN;
    d.sourceDetail.clear();
    d.reported.clear();
}

TMV72VISA_C int tmv72visa_choice(char *detail, size_t size)
{
    const Dispatcher &d = dispatcher();
    if (detail && size > 0) {
        size_t n = std::min(size - 1, d.sourceDetail.size());
        // A cut never leaves half a UTF-8 character behind.
        while (n < d.sourceDetail.size() && n > 0 &&
               (static_cast<unsigned char>(d.sourceDetail[n]) & 0xC0) == 0x80)
            --n;
        std::memcpy(detail, d.sourceDetail.data(), n);
        detail[n] = '\0';
    }
    return d.source;
}

TMV72VISA_C const struct tmv72visa_functions *tmv72visa_functions(void)
{
    static const struct tmv72visa_functions table = {
        sizeof(struct tmv72visa_functions),
        viOpenDefaultRM,
        viFindRsrc,
        viFindNext,
        viOpen,
        viClose,
        viGetAttribute,
        viSetAttribute,
        viIn16,
        viOut16,
        viMoveIn16,
        viMoveOut16,
        viStatusDesc,
    };
    return &table;
}
