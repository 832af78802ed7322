// The VISA functions of the program: one dispatcher that hands every call to
// the back end chosen when the default resource manager is first opened, and
// writes the I/O trace.
#include "platform/visa.h"
#include "visa/backend.h"
#include "visa/command-module/command_module.h"
#include "visa/command-module/controller_url.h"
#include "visa/controllers.h"
#include "visa/environment_variable.h"
#include "visa/rooms.h"
#include "visa/sim/call_faults.h"
#include "visa/vendor_search.h"
#include "visa/trace.h"
#include "visa/visa_choice.h"
#include "visa/visa_control.h"
#include "visa/visa_functions.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <vector>

namespace visasim {

namespace {

// Holds all the state the VISA entry points share, reached only through dispatcher(). The back end
// stays null until a viOpenDefaultRM succeeds, and closeEverything drops it again.
struct Dispatcher {
    // Owns the chosen back end. While it is null, every vi call except viOpenDefaultRM and
    // viStatusDesc returns VI_ERROR_INV_OBJECT.
    std::unique_ptr<Backend> backend;
    bool simulatorOnly = false;             // tmv72visa_use_simulator_only
    // Read only while simulatorOnly is set. Having no file, or an empty one, makes viOpenDefaultRM
    // fail with VI_ERROR_LIBRARY_NFOUND.
    std::optional<std::string> simulatorFile; // its file; none: no VISA
    Trace trace;
    // What the last viOpenDefaultRM that had to choose chose, and the lines
    // it reported on the way (tmv72visa_choice).
    tmv72visa_source source = TMV72VISA_NOT_CHOSEN;
    // After a failed first open, this holds why, taken from the reported lines or from the back
    // end's status.
    std::string sourceDetail;
    // Each message report() wrote, joined with "; ". It is cleared when a viOpenDefaultRM starts
    // choosing, and by tmv72visa_reset, but not by tmv72visa_use_simulator_only.
    std::string reported;
    // The controllers named for the command modules' room, in the order
    // named, and that room while it is in use (tmv72visa_controller).
    struct NamedController {
        std::string url;
        // Starts as NOT_TRIED. commandModuleRoom sets BAD_URL, and noteControllers copies in what
        // the room found.
        tmv72visa_controller_state state = TMV72VISA_CONTROLLER_NOT_TRIED;
        std::string reason;
        // Every named URL gets a slot in the room's transport list, even a bad one. So this index,
        // when set, equals the controller's position in controllers.
        int transport = -1; // its index among the room's controllers; -1: none made
    };
    std::vector<NamedController> controllers;
    // Not owning. It is taken before the room's unique_ptr is moved away, and it is cleared
    // wherever the back end is dropped or no room is kept.
    cmdmod::CommandModuleBackend *commandModules = nullptr;
    // Set when the simulated mainframe was joined to the room. viOpenDefaultRM then keeps the back
    // end even if no controller answered.
    bool simulatorBeside = false;
};

// Never destroyed: VISA calls may come from other libraries' exit handlers.
Dispatcher &dispatcher()
{
    // The object is allocated and never deleted, so no destructor runs at exit. A static local is
    // initialised once, even with concurrent first calls.
    static Dispatcher *d = new Dispatcher;
    return *d;
}

// Turns CR and LF into spaces so each message stays one line, both on stderr and in reported. Two
// reports, "a" then "b", leave reported as "a; b".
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

// Records what tmv72visa_choice will return: the kind of source and its detail text.
void chose(tmv72visa_source source, const std::string &detail)
{
    dispatcher().source = source;
    dispatcher().sourceDetail = detail;
}

// failure is preset to VI_ERROR_LIBRARY_NFOUND, which stands when no file is named. A file that
// will not load is reported and gives VI_ERROR_SYSTEM_ERROR. A load that works records the
// simulator and its path as the choice.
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

// Forward declarations: noteControllers uses these before they are defined below.
bool tracing();
void trace(const std::string &line);

// Words used both in the trace and on stderr. "?" covers a value outside the enum.
const char *reachWords(tmv72visa_controller_state state)
{
    switch (state) {
    case TMV72VISA_CONTROLLER_NOT_TRIED: return "not tried";
    case TMV72VISA_CONTROLLER_REACHED: return "reached";
    case TMV72VISA_CONTROLLER_REFUSED: return "refused";
    case TMV72VISA_CONTROLLER_TIMED_OUT: return "timed out";
    case TMV72VISA_CONTROLLER_FAILED: return "failed";
    case TMV72VISA_CONTROLLER_BAD_URL: return "bad URL";
    }
    return "?";
}

// Any reach value that is not listed counts as a failure.
tmv72visa_controller_state stateOf(cmdmod::CommandModuleBackend::Reach reach)
{
    using Reach = cmdmod::CommandModuleBackend::Reach;
    switch (reach) {
    case Reach::NotTried: return TMV72VISA_CONTROLLER_NOT_TRIED;
    case Reach::Reached: return TMV72VISA_CONTROLLER_REACHED;
    case Reach::Refused: return TMV72VISA_CONTROLLER_REFUSED;
    case Reach::TimedOut: return TMV72VISA_CONTROLLER_TIMED_OUT;
    case Reach::Failed: return TMV72VISA_CONTROLLER_FAILED;
    }
    return TMV72VISA_CONTROLLER_FAILED;
}

// The command modules' room over the controllers named, or null when none
// is named. A URL that cannot be read or reached is reported and left out;
// the others are still used.
std::unique_ptr<cmdmod::CommandModuleBackend> commandModuleRoom()
{
    Dispatcher &d = dispatcher();
    // Cleared first, so that the list shows only this reading of the configuration. This matters
    // because a later viOpenDefaultRM may read it again.
    d.controllers.clear();
    const NamedControllers named = namedControllers();
    // Unreadable files are reported even when nothing else is named.
    for (const std::string &problem : named.problems)
        report(problem);
    // Nothing named: chooseBackend goes on to the installed vendor library and then the simulator.
    if (named.urls.empty())
        return nullptr;
    // One slot per named URL. The slot is null when the URL could not be parsed or no transport
    // was made for it.
    std::vector<std::unique_ptr<cmdmod::Transport>> transports;
    bool any = false;
    for (const std::string &text : named.urls) {
        Dispatcher::NamedController c;
        c.url = text;
        cmdmod::ControllerUrl url;
        std::string error;
        std::unique_ptr<cmdmod::Transport> transport;
        // makeTransport runs only on a parsed URL. Either step failing leaves transport null, with
        // error saying why.
        if (cmdmod::parseControllerUrl(text, url, error))
            transport = cmdmod::makeTransport(url, error);
        if (!transport) {
            // The parser's line starts with the URL itself; say it once.
            if (const std::size_t at = error.find("\": "); error.rfind("controller URL \"", 0) == 0 &&
                                                           at != std::string::npos)
                error = error.substr(at + 3);
            else if (error.rfind(text + ": ", 0) == 0)
                error = error.substr(text.size() + 2);
            // With the prefix removed, an error such as `controller URL "u": no port` becomes `no
            // port`. The report then reads `controller u: bad URL: no port (TMV72_GPIB_VXI)`.
            c.state = TMV72VISA_CONTROLLER_BAD_URL;
            c.reason = error;
            report("controller " + text + ": " + reachWords(c.state) + ": " + error + " (" +
                   named.from + ")");
        } else {
            // Equal to this controller's position, because every earlier URL pushed a slot as
            // well.
            c.transport = static_cast<int>(transports.size());
            any = true;
        }
        // Controller n is the n-th named, reached or not, so that the
        // resource names of the others stay as they were when one is fixed.
        transports.push_back(std::move(transport));
        d.controllers.push_back(std::move(c));
    }
    // Every URL was bad. There is no room, but the BAD_URL entries stay in controllers, so
    // tmv72visa_controller can still say why.
    if (!any)
        return nullptr;
    // The room takes every slot, null ones included, so its indices match the named order.
    return std::make_unique<cmdmod::CommandModuleBackend>(std::move(transports));
}

// What the command modules' room found when it read the configuration: the
// state of each controller, in the trace, and (`reportFailures`) on standard
// error. Whether any controller was reached.
bool noteControllers(bool reportFailures)
{
    Dispatcher &d = dispatcher();
    // No command modules' room is in use, so there is nothing to note.
    if (!d.commandModules)
        return false;
    // Indexed by each controller's transport, the same index commandModuleRoom gave it.
    const auto states = d.commandModules->controllerStates();
    bool any = false;
    for (Dispatcher::NamedController &c : d.controllers) {
        // Bad-URL entries (-1) and indices the room did not report are skipped here. Bad-URL
        // entries are traced by the loop after this one.
        if (c.transport < 0 || static_cast<std::size_t>(c.transport) >= states.size())
            continue;
        const auto &s = states[static_cast<std::size_t>(c.transport)];
        c.state = stateOf(s.reach);
        // A reached controller keeps no reason. A note the room still gave for it is only printed
        // to stderr.
        c.reason = s.reach == cmdmod::CommandModuleBackend::Reach::Reached ? std::string()
                                                                           : s.reason;
        if (c.state == TMV72VISA_CONTROLLER_REACHED) {
            any = true;
            if (!s.reason.empty() && reportFailures)
                report("controller " + c.url + ": " + s.reason);
        } else if (reportFailures) {
            report("controller " + c.url + ": " + reachWords(c.state) + ": " + c.reason);
        }
        // Builds a line such as `controller u: reached, 3 devices`. The transport's own
        // description of the URL is added only when it differs from what was named.
        if (tracing()) {
            std::string line = "controller " + traceText(c.url.c_str());
            if (s.describe != c.url) // what the transport made of it
                line += " " + traceText(s.describe.c_str());
            line += std::string(": ") + reachWords(c.state);
            if (c.state == TMV72VISA_CONTROLLER_REACHED)
                line += ", " + std::to_string(s.devices) + " devices";
            if (!s.reason.empty())
                line += ": " + traceText(s.reason.c_str());
            trace(line);
        }
    }
    // Bad-URL controllers come last in the trace, after those the room tried.
    for (const Dispatcher::NamedController &c : d.controllers)
        if (c.transport < 0 && tracing())
            trace("controller " + traceText(c.url.c_str()) + ": " + reachWords(c.state) + ": " +
                  traceText(c.reason.c_str()));
    return any;
}

// The back end the environment (or the control functions) asks for; null,
// with the status for viOpenDefaultRM, when there is none.
std::unique_ptr<Backend> chooseBackend(ViStatus &failure)
{
    // Tried in order, with the first that applies winning: simulator only; TMV72_VISA_LIBRARY; the
    // named command modules; an installed vendor library; TMV72_VISA_SIM.
    Dispatcher &d = dispatcher();
    if (d.simulatorOnly)
        return simulatedSystem(d.simulatorFile, failure);

    // This status stands unless a later step sets another one.
    failure = VI_ERROR_LIBRARY_NFOUND;
    std::string error;
    if (const std::optional<std::string> library = environmentVariable("TMV72_VISA_LIBRARY");
        library && !library->empty()) {
        // A library named by TMV72_VISA_LIBRARY is the only one tried. If it fails to load, it is
        // reported and nothing else is tried.
        std::unique_ptr<Backend> vendor = loadNamedVendorLibrary(*library, error);
        if (!vendor)
            report("TMV72_VISA_LIBRARY=" + error);
        else
            chose(TMV72VISA_VENDOR, *library);
        return vendor;
    }
    // Our own VISA serves every command module named, and the simulated
    // mainframe beside them when one is named too.
    if (std::unique_ptr<cmdmod::CommandModuleBackend> room = commandModuleRoom()) {
        // The pointer is taken before room is moved. Moving a unique_ptr does not move the object
        // it owns.
        d.commandModules = room.get();
        std::string detail;
        const std::optional<std::string> sim = environmentVariable("TMV72_VISA_SIM");
        if (sim && !sim->empty()) {
            std::string error;
            // A simulator that fails to load is reported, and the command modules are used alone.
            std::unique_ptr<Backend> simulator = loadSimulatedSystem(*sim, error);
            if (!simulator) {
                report(error);
            } else {
                d.simulatorBeside = true;
                std::vector<Room> rooms;
                // The command modules' room goes first, with isGpibVxiName, and the simulator
                // second, with no function. joinRooms builds one back end from both.
                rooms.push_back({std::move(room), isGpibVxiName});
                rooms.push_back({std::move(simulator), nullptr});
                chose(TMV72VISA_COMMAND_MODULES, *sim);
                return joinRooms(std::move(rooms));
            }
        }
        // The detail is left empty here. viOpenDefaultRM replaces it with the URLs of the
        // controllers that answered.
        chose(TMV72VISA_COMMAND_MODULES, "");
        return room;
    }
    std::string used;
    std::vector<std::string> problems;
    // Each library that could not be used is reported, even when another one is then found.
    std::unique_ptr<Backend> vendor = findVendorLibrary(installedVendorSearch(), used, problems);
    for (const std::string &problem : problems)
        report("installed VISA library " + problem);
    if (vendor) {
        chose(TMV72VISA_VENDOR, used);
        return vendor;
    }
    // The last choice: the simulator named by TMV72_VISA_SIM. If that is unset or empty,
    // VI_ERROR_LIBRARY_NFOUND is returned.
    return simulatedSystem(environmentVariable("TMV72_VISA_SIM"), failure);
}

// Runs a call of the back end; a C++ exception never leaves the library.
template <typename F> ViStatus guarded(F &&call)
{
    // These functions are called through a C interface, so every exception becomes a VISA status
    // here. std::bad_alloc gives VI_ERROR_ALLOC; anything else gives VI_ERROR_SYSTEM_ERROR.
    try {
        return call();
    } catch (const std::bad_alloc &) {
        return VI_ERROR_ALLOC;
    } catch (...) {
        return VI_ERROR_SYSTEM_ERROR;
    }
}

// Null before the first viOpenDefaultRM succeeds, and again after tmv72visa_reset or
// tmv72visa_use_simulator_only.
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

// unsigned long long takes every unsigned VISA integer passed to it without loss.
std::string num(unsigned long long v)
{
    return std::to_string(v);
}

// Closes every session of the back end and ignores any exception from that. It then drops the back
// end and closes the trace. The callers clear the choice and the mode themselves.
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
    d.commandModules = nullptr;
    d.simulatorBeside = false;
    d.trace.close();
}

} // namespace

} // namespace visasim

using namespace visasim;

#define TMV72VISA_C extern "C" TMV72VISA_EXPORT

TMV72VISA_C ViStatus viOpenDefaultRM(ViSession *rm)
{
    // Two paths. When a back end is already chosen, another manager is opened on it. Otherwise the
    // back end is chosen, opened and kept only if it succeeds.
    Dispatcher &d = dispatcher();
    ViStatus st;
    if (!rm) {
        st = VI_ERROR_INV_PARAMETER;
    } else if (d.backend) {
        // The choice is not made again here; only the controllers' states are refreshed, without
        // writing to stderr.
        st = guarded([&] { return d.backend->openDefaultRM(rm); });
        if (st >= 0)
            noteControllers(false); // a first manager again reads the configuration
    } else {
        // Each attempt to choose starts from empty reports, controllers and choice. This way a
        // failed earlier attempt leaves nothing behind.
        ViStatus failure = VI_ERROR_LIBRARY_NFOUND;
        std::unique_ptr<Backend> chosen;
        d.reported.clear();
        d.controllers.clear();
        d.commandModules = nullptr;
        d.simulatorBeside = false;
        chose(TMV72VISA_NONE, "");
        // Choosing and opening run in one guarded call. An exception in either step gives an error
        // status and leaves chosen as it stood.
        st = guarded([&] {
            chosen = chooseBackend(failure);
            return chosen ? chosen->openDefaultRM(rm) : failure;
        });
        if (st >= 0 && chosen && d.commandModules) {
            // The controllers' own configuration was read with the manager.
            const bool reached = noteControllers(true);
            // Builds the detail. For example, reached controllers A and C, with simulator file S
            // beside them, give "A; C; S".
            std::string urls;
            for (const Dispatcher::NamedController &c : d.controllers)
                if (c.state == TMV72VISA_CONTROLLER_REACHED)
                    urls += (urls.empty() ? "" : "; ") + c.url;
            if (d.simulatorBeside)
                urls += (urls.empty() ? "" : "; ") + d.sourceDetail;
            // Closes the manager just opened and all of the room. The status is VI_ERROR_TMO when
            // any controller timed out, and VI_ERROR_RSRC_NFOUND otherwise.
            if (!reached && !d.simulatorBeside) {
                // No controller answered: VISA stands where it would with
                // nothing named, and says which controllers and why.
                guarded([&] {
                    chosen->close(*rm);
                    chosen->closeAll();
                    return VI_SUCCESS;
                });
                *rm = VI_NULL;
                d.commandModules = nullptr;
                chosen.reset();
                st = VI_ERROR_RSRC_NFOUND;
                for (const Dispatcher::NamedController &c : d.controllers)
                    if (c.state == TMV72VISA_CONTROLLER_TIMED_OUT)
                        st = VI_ERROR_TMO;
            } else {
                chose(TMV72VISA_COMMAND_MODULES, urls);
            }
        }
        // A back end that failed to open is not kept and is destroyed when this block ends. *rm is
        // cleared only when no back end was chosen at all.
        if (st >= 0 && chosen)
            d.backend = std::move(chosen);
        else if (!chosen)
            *rm = VI_NULL;
        if (!d.backend) {
            d.commandModules = nullptr;
            // Nothing usable: say why, in the words already reported, or
            // with the status of the back end that would not open.
            std::string why = d.reported;
            // chosen is still set only when its own viOpenDefaultRM failed. The no-controller case
            // reset it above, so its reason comes from the reported lines. For a failed open the
            // text reads "<detail>: viOpenDefaultRM <status>".
            if (chosen)
                why = d.sourceDetail + ": viOpenDefaultRM " + traceStatus(st);
            chose(TMV72VISA_NONE, why);
        }
    }
    // Every call is traced, even one with a null rm. The session number is added only on success.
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
    // Without a back end the status is VI_ERROR_INV_OBJECT. The outputs are traced only on
    // success, since they are unset otherwise.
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
    // As in viFindRsrc, a description is traced only on success and only up to VI_FIND_BUFLEN
    // characters.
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
    // Without a back end, *vi is set to VI_NULL here. With one, it is left to the back end.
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
        // Each known attribute is read at its own width through memcpy, which makes no alignment
        // assumption. Unknown attributes print no value, because their width is unknown.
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
                // These attributes are signed, so a negative value is printed with its sign.
                ViInt16 v;
                std::memcpy(&v, value, sizeof v);
                line += " value=" + std::to_string(v);
                break;
            }
            case VI_ATTR_MANF_ID:
            case VI_ATTR_MODEL_CODE: {
                ViUInt16 v;
                std::memcpy(&v, value, sizeof v);
                // The manufacturer ID and model code are printed in hex, with 3 as the width
                // passed to traceHex.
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

// Shared by viParseRsrc and viParseRsrcEx, with null for the texts the caller did not ask for. The
// alias is never traced.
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
    // The short form asks for no class, expanded name or alias.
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
    // All three buffers were checked above, so the back end always gets room for them.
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
        // The word read is traced in hex only on success, since value is set only then.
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
        // At most the first 64 words read are traced, followed by " ..." when there were more. For
        // a count of 100, words 0 to 63 are shown.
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
        // Unlike the read, the data is traced whatever the status, since it is the caller's input.
        // It goes inside the call's parentheses.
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

// viDisableEvent and viDiscardEvents share one back-end method, told apart by discard. The flag
// also picks the name written in the trace.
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
    // With a back end, a null desc is left for the back end to handle. The check below applies
    // only when there is none.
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

TMV72VISA_C ViStatus viLock(ViSession vi, ViAccessMode lockType, ViUInt32 timeout,
                            ViConstString requestedKey, ViChar accessKey[256])
{
    (void)requestedKey; // exclusive locks only: no key is given or asked for
    Backend *b = current();
    ViStatus st = VI_ERROR_INV_OBJECT;
    if (b) {
        // Only exclusive locks reach the back end; any other type is refused here. Without a back
        // end the status stays VI_ERROR_INV_OBJECT.
        if (lockType != VI_EXCLUSIVE_LOCK)
            st = VI_ERROR_INV_LOCK_TYPE;
        else
            st = guarded([&] { return b->lock(vi, lockType, timeout); });
    }
    // The access key is emptied whatever the status, because no shared key is ever handed out.
    if (accessKey)
        accessKey[0] = '\0';
    if (tracing())
        trace("viLock(" + num(vi) + ", " + num(lockType) + ", " + num(timeout) + ") -> " +
              traceStatus(st));
    return st;
}

TMV72VISA_C ViStatus viUnlock(ViSession vi)
{
    Backend *b = current();
    const ViStatus st = b ? guarded([&] { return b->unlock(vi); }) : VI_ERROR_INV_OBJECT;
    if (tracing())
        trace("viUnlock(" + num(vi) + ") -> " + traceStatus(st));
    return st;
}

TMV72VISA_C void tmv72visa_use_simulator_only(const char *simFile)
{
    // Drops the current back end. The next viOpenDefaultRM then loads only simFile, and a null
    // simFile makes it fail with VI_ERROR_LIBRARY_NFOUND.
    closeEverything();
    clearCallFaults();
    Dispatcher &d = dispatcher();
    d.simulatorOnly = true;
    d.simulatorFile = simFile ? std::optional<std::string>(simFile) : std::nullopt;
    d.source = TMV72VISA_NOT_CHOSEN;
    d.sourceDetail.clear();
    d.controllers.clear();
}

TMV72VISA_C void tmv72visa_reset(void)
{
    // Returns to choosing by the environment at the next viOpenDefaultRM. The earlier reports are
    // cleared as well.
    closeEverything();
    clearCallFaults();
    Dispatcher &d = dispatcher();
    d.simulatorOnly = false;
    d.simulatorFile.reset();
    d.source = TMV72VISA_NOT_CHOSEN;
    d.sourceDetail.clear();
    d.reported.clear();
    d.controllers.clear();
}

TMV72VISA_C int tmv72visa_choice(char *detail, size_t size)
{
    const Dispatcher &d = dispatcher();
    // A null buffer or size 0 copies nothing, and only the source is returned. For example, with
    // size 4 and detail "ab€", n starts at 3, lands on a continuation byte and backs up to 2, so
    // "ab" is copied.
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

namespace {

// Same cut as tmv72visa_choice: at most size-1 bytes, moved back to the start of a UTF-8
// character, always terminated when there is room.
void copyCut(const std::string &text, char *to, size_t size)
{
    if (!to || size == 0)
        return;
    size_t n = std::min(size - 1, text.size());
    // A cut never leaves half a UTF-8 character behind.
    while (n < text.size() && n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
        --n;
    std::memcpy(to, text.data(), n);
    to[n] = '\0';
}

} // namespace

TMV72VISA_C int tmv72visa_controller(size_t index, char *url, size_t urlSize, char *reason,
                                     size_t reasonSize)
{
    const Dispatcher &d = dispatcher();
    // An index past the list empties both buffers and returns -1. Indices follow the order in
    // which the controllers were named.
    if (index >= d.controllers.size()) {
        copyCut("", url, urlSize);
        copyCut("", reason, reasonSize);
        return -1;
    }
    const Dispatcher::NamedController &c = d.controllers[index];
    copyCut(c.url, url, urlSize);
    copyCut(c.reason, reason, reasonSize);
    return c.state;
}

TMV72VISA_C const struct tmv72visa_functions *tmv72visa_functions(void)
{
    // The table begins with its own size; it holds the same functions this library exports.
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
        viLock,
        viUnlock,
    };
    return &table;
}
