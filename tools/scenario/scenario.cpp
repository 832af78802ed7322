// tmv72-scenario [--backend memory|qt] SCRIPT
//
// Runs the real application (start-up, callbacks, driver, simulated VISA) on
// the chosen back end, driven by an operator-action script, and prints a
// transcript of what the operator would see and what reached the driver, one
// event a line. See docs/scenarios.md for the script and transcript formats.
#include "runtime/operator_action.h"
#include "runtime/qt/hand/qtest_hand.h"
#include "runtime/runtime.h"
#include "driver/intercept/intercept.h"
#include "tmv72/tmv72app.h"
#include "visa/visa_control.h"
#include "fileio/bounded_file.h"
#include "journal/csv.h"
#include "journal/driver_feed.h"
#include "journal/journal.h"
#include "tools/scenario/scenario_script.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <csignal>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace scenario;

// ---------------------------------------------------------------------------
// Output

std::string quoted(const char *text, size_t maxLen = std::string::npos)
{
    // Escapes newline, CR, tab, quote and backslash in C style, and any other byte below 0x20 as
    // \xHH in upper-case hex, so every transcript event stays on one line. Bytes from 0x20 up,
    // including those above 0x7F, pass unchanged. With maxLen, strnlen stops at the first NUL or
    // at maxLen, so a fixed buffer without a terminator is never read past its length. Example: a,
    // tab, b becomes "a\tb".
    std::string out = "\"";
    size_t len = maxLen == std::string::npos ? std::strlen(text) : strnlen(text, maxLen);
    for (size_t i = 0; i < len; i++) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        switch (c) {
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        default:
            if (c < 0x20) {
                char hex[8];
                std::snprintf(hex, sizeof hex, "\\x%02X", c);
                out += hex;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    return out + "\"";
}

// Passing the size still lets strnlen stop at an embedded NUL, so the output is cut at the first
// NUL byte.
std::string quoted(const std::string &text) { return quoted(text.c_str(), text.size()); }

std::string number(double value)
{
    char buf[64];
    // %.17g prints enough significant digits to tell any two doubles apart, so 0.1 prints as
    // 0.10000000000000001 and the transcript shows the exact value the driver received.
    std::snprintf(buf, sizeof buf, "%.17g", value);
    return buf;
}

// Every transcript event goes through here, one line each on stdout. Paths that end with _exit
// flush stdout themselves, because _exit skips the stdio buffers.
void emit(const std::string &line)
{
    std::fputs(line.c_str(), stdout);
    std::fputc('\n', stdout);
}

// Set from the script path in main; it prefixes every error message on stderr.
std::string scriptName;

// `gateway vxi11|prologix FILE`: tmv72-gateway runs as a child for the run.
pid_t gatewayPid = -1;

// Kills, then reaps so that no zombie is left; waitpid is retried only when a signal interrupts
// it. Resetting gatewayPid to -1 makes a second call a no-op, for example the one at the end of
// main after a `gateway kill`.
void stopGateway()
{
    if (gatewayPid <= 0)
        return;
    ::kill(gatewayPid, SIGKILL);
    int status = 0;
    while (::waitpid(gatewayPid, &status, 0) < 0 && errno == EINTR) {
    }
    gatewayPid = -1;
}

// A script is a page of operator actions.
constexpr std::uint64_t maxScriptSize = 1024 * 1024;

// Stdout is flushed first so that the transcript printed so far comes before the error message.
// The gateway is stopped by hand because _exit runs no handlers. Status 2 is also what main
// returns for usage and setup errors.
[[noreturn]] void scriptFault(int line, const std::string &what)
{
    std::fflush(stdout);
    std::fprintf(stderr, "%s:%d: %s\n", scriptName.c_str(), line, what.c_str());
    std::fflush(stderr);
    stopGateway();
    _exit(2);
}

// ---------------------------------------------------------------------------
// State of the run

std::string resourceOverride;            // `uir FILE`
// Filled by __wrap_LoadPanel for the three known resource ids; panelByName is the reverse map,
// used when an action names a panel. Loading the same resource again points panelByName at the
// newest handle, while the older handle keeps its name in panelNames.
std::map<int, std::string> panelNames;  // handle -> main/select/about
std::map<std::string, int> panelByName;
std::deque<int> confirmAnswers;
// One FIFO of statuses per driver function, indexed by rktmv72_function.
std::deque<ViStatus> failures[RKTMV72_FUNCTION_COUNT]; // `fail`, per driver function
// Title and inner action, in script order. onPopup runs and removes every entry whose title
// matches the box, so each entry fires only once.
std::vector<std::pair<std::string, std::shared_ptr<Action>>> duringOrder;
// Each session opened by a successful init gets the next number, so transcripts show #1, #2 and so
// on instead of raw handle values.
std::map<ViSession, int> sessionNumbers;
// Played one per call of hooks.nextAction.
std::deque<std::shared_ptr<Action>> pending; // actions after `start`
// The journal the panel keeps, fed by the driver's observer as in `tmv72`;
// only a `journal` line shows it.
journal::Journal runJournal;

// A panel not loaded through one of the three known resource ids prints as "panel" and its handle,
// for example handle 7 gives "panel7".
std::string panelName(int handle)
{
    auto it = panelNames.find(handle);
    return it != panelNames.end() ? it->second : "panel" + std::to_string(handle);
}

// 0 prints as "0", a handle numbered by an init prints as "#k", and any other handle prints as its
// raw value.
std::string session(ViSession s)
{
    if (s == 0)
        return "0";
    auto it = sessionNumbers.find(s);
    if (it != sessionNumbers.end())
        return "#" + std::to_string(it->second);
    return std::to_string(s);
}

// Always prints exactly ten elements, so `values` must point to at least ten.
template <typename T> std::string array(const T *values)
{
    std::string out = "[";
    for (int i = 0; i < 10; i++) {
        if (i)
            out += ",";
        out += std::to_string(values[i]);
    }
    return out + "]";
}

// A driver function with failures queued is stood in by the interception
// layer, each call taking the next status, until they are used up.
void armStandIns();

ViStatus takeFailure(rktmv72_function function)
{
    const ViStatus status = failures[function].front();
    failures[function].pop_front();
    armStandIns();
    return status;
}

void armStandIns()
{
    rktmv72_intercept::StandIns &standIns = rktmv72_intercept::standIns();
#define RKTMV72_FUNCTION(name, parameters, arguments, record)                                     \
    standIns.name = nullptr;                                                                      \
    if (!failures[RKTMV72_FN_##name].empty())                                                     \
        standIns.name = [](auto...) { return takeFailure(RKTMV72_FN_##name); };
#include "platform/rktmv72_functions.h"
#undef RKTMV72_FUNCTION
}

// strtoll with base 0 accepts hex and negative decimal. The parser has already checked the name
// and the 32-bit range, so dereferencing the optional is safe here.
void queueFailure(const std::string &function, const std::string &status)
{
    failures[*driverFunction(function)].push_back(
        static_cast<ViStatus>(std::strtoll(status.c_str(), nullptr, 0)));
    armStandIns();
}

// `visafail FUNCTION N STATUS [done|always]`: the N-th call of that VISA
// function from now on fails on the simulated system, under the driver as
// under discovery: undone, done and then failing, or with every call after it.
void armVisaFailure(const Action &a)
{
    const auto &args = a.args;
    // Three words mean undone; a fourth word "done" means done, and otherwise (the parser admits
    // only "always") always.
    int how = TMV72VISA_FAIL_UNDONE;
    if (args.size() == 4)
        how = args[3] == "done" ? TMV72VISA_FAIL_DONE : TMV72VISA_FAIL_ALWAYS;
    // A non-zero return means the simulated system does not know this function name. This is found
    // only when the action runs: before start it stops the run before the application starts,
    // after start it stops it mid-transcript.
    if (tmv72visa_sim_fail_as(args[0].c_str(), std::strtoul(args[1].c_str(), nullptr, 0),
                              static_cast<ViStatus>(std::strtoll(args[2].c_str(), nullptr, 0)),
                              how) != 0)
        scriptFault(a.line, "visafail: '" + args[0] +
                                "' is not a VISA function the simulated system answers");
}

// Prints a driver call, made or stood in: its arguments, its status and its
// outputs.
void printCall(const rktmv72_call *c, void *)
{
    // A null pointer prints as "null". Text is read for at most RKTMV72_TEXT_LEN bytes, and flags
    // print as a ten-element array.
    const auto text = [](const ViChar *t) { return t ? quoted(t, RKTMV72_TEXT_LEN) : "null"; };
    const auto flags = [](const ViInt16 *f) { return f ? array(f) : "null"; };
    std::string args = session(c->session), outputs;
    switch (c->function) {
    case RKTMV72_FN_init: {
        const ViSession *s = c->opened;
        // Only a successful init that returned a non-zero, not yet numbered session gets a number;
        // k is the count so far plus one. Numbering happens before `outputs` is built, so the new
        // session already prints as "#k" on this same line.
        if (c->status >= 0 && s && *s != 0 && !sessionNumbers.count(*s)) {
            int k = static_cast<int>(sessionNumbers.size()) + 1;
            sessionNumbers[*s] = k;
        }
        // For init the session argument is replaced by the resource name (at most 256 bytes),
        // id_query and reset.
        args = (c->rsrc_name ? quoted(c->rsrc_name, 256) : "null") + ", " +
               std::to_string(c->id_query) + ", " + std::to_string(c->reset);
        outputs = " " + (s ? session(*s) : "null");
        break;
    }
    // Close and reset print only their session.
    case RKTMV72_FN_close:
    case RKTMV72_FN_reset:
        break;
    case RKTMV72_FN_self_test:
        outputs = " " + (c->result ? std::to_string(*c->result) : "null") + " " + text(c->message);
        break;
    case RKTMV72_FN_revision_query:
        outputs = " " + text(c->driver_revision) + " " + text(c->instr_revision);
        break;
    case RKTMV72_FN_error_message:
        args += ", " + std::to_string(c->code);
        outputs = " " + text(c->message);
        break;
    case RKTMV72_FN_set_cmd_time:
    case RKTMV72_FN_command:
        args += ", " + std::to_string(c->channel) + ", " + number(c->time);
        break;
    case RKTMV72_FN_start:
        args += ", " + flags(c->flags);
        break;
    case RKTMV72_FN_group_command:
        args += ", " + number(c->time) + ", " + flags(c->flags);
        break;
    case RKTMV72_FN_manual_cmd:
        args += ", " + std::to_string(c->channel) + ", " + std::to_string(c->state);
        break;
    case RKTMV72_FN_manual_group_cmd:
        args += ", " + std::to_string(c->state) + ", " + flags(c->flags);
        break;
    case RKTMV72_FN_state:
        outputs = " " + (c->states ? array(c->states) : "null");
        break;
    // Listed so that the switch names every enumerator.
    case RKTMV72_FUNCTION_COUNT:
        break;
    }
    // One line per call, such as `driver rktmv72_close(#1) -> 0`, with any outputs after the
    // status.
    emit(std::string("driver ") + rktmv72_function_name(c->function) + "(" + args + ") -> " +
         std::to_string(c->status) + outputs);
}

int resolvePanel(const Action &a, const std::string &name)
{
    auto it = panelByName.find(name);
    // Only panels loaded so far can be named; the parser has already checked that the name is one
    // of the three.
    if (it == panelByName.end())
        scriptFault(a.line, "the " + name + " panel is not loaded");
    return it->second;
}

int resolveControl(const Action &a, int panel, const std::string &text)
{
    long long id = 0;
    // A number is used as the id as it stands. Whether such a control exists is checked afterwards
    // by execute.
    if (parseInt(text, id))
        return static_cast<int>(id);
    const uir::Panel *p = uir::findPanel(panel);
    if (p && p->def) {
        for (const auto &c : p->def->controls)
            if (c.name == text)
                return c.id;
    }
    // A name that matches no control in the panel's definition, or a panel without a definition,
    // stops the run.
    scriptFault(a.line, "no control named '" + text + "' on that panel");
}

std::string controlValue(int panel, int control)
{
    // The value is read according to the control's declared type. A read that fails prints as
    // "error N" instead of stopping the run, so the transcript records it. A missing control, one
    // without a definition, or the None type prints "none".
    const uir::ControlState *c = uir::findControl(panel, control);
    if (!c || !c->def)
        return "none";
    switch (c->def->type) {
    case uir::ValueType::Int: {
        int v = 0;
        int rc = GetCtrlValInt(panel, control, &v);
        return rc < 0 ? "error " + std::to_string(rc) : std::to_string(v);
    }
    case uir::ValueType::Float: {
        double v = 0;
        int rc = GetCtrlValDouble(panel, control, &v);
        return rc < 0 ? "error " + std::to_string(rc) : number(v);
    }
    case uir::ValueType::String: {
        char buf[1024] = "";
        // Strings are read into 1024 bytes.
        int rc = GetCtrlValString(panel, control, buf, sizeof buf);
        return rc < 0 ? "error " + std::to_string(rc) : quoted(buf);
    }
    case uir::ValueType::None:
        break;
    }
    return "none";
}

void check(const Action &a, int rc)
{
    // Any negative code from a simulated operator action stops the run with status 2.
    if (rc < 0)
        scriptFault(a.line, a.verb + ": the panel refused it (code " + std::to_string(rc) + ")");
}

// Runs one action after start, or the inner action of a `during` while its box is open. An
// `answer`, `fail`, `visafail` or `during` here takes effect from this point on.
void execute(const Action &a)
{
    uir::Backend *b = uir::backend();
    const auto &args = a.args;
    if (a.verb == "answer") {
        // The parser has already made sure that args[0] is "confirm" and args[1] is 0 or 1.
        confirmAnswers.push_back(args[1] == "1" ? 1 : 0);
    } else if (a.verb == "fail") {
        queueFailure(args[0], args[1]);
    } else if (a.verb == "visafail") {
        armVisaFailure(a);
    } else if (a.verb == "during") {
        // Armed for the next box with this title that opens.
        duringOrder.emplace_back(a.title, a.inner);
    } else if (a.verb == "click" || a.verb == "leftclick" || a.verb == "set" ||
               a.verb == "value") {
        int panel = resolvePanel(a, args[0]);
        int control = resolveControl(a, panel, args[1]);
        if (!uir::findControl(panel, control))
            scriptFault(a.line, "no control " + args[1] + " on the " + args[0] + " panel");
        if (a.verb == "click")
            check(a, uir::hand::click(panel, control));
        else if (a.verb == "leftclick")
            check(a, uir::hand::leftClick(panel, control));
        else if (a.verb == "set")
            check(a, uir::hand::setValue(panel, control, args[2]));
        else
            emit("value " + args[0] + " " + args[1] + " = " + controlValue(panel, control));
    } else if (a.verb == "menu") {
        check(a, uir::hand::chooseMenu(args[0]));
    } else if (a.verb == "close") {
        check(a, uir::hand::closePanel(resolvePanel(a, args[0])));
    } else if (a.verb == "tick") {
        long long n = std::atoll(args[0].c_str());
        // Events are processed after each tick, so that work posted by one tick is handled before
        // the next; N is between 1 and 1000000.
        for (long long i = 0; i < n; i++) {
            check(a, uir::hand::tick());
            b->processEvents();
        }
    } else if (a.verb == "gateway") {
        // After start, the parser lets only the `kill` form through.
        stopGateway(); // `gateway kill`: the gateway is gone, as when its host goes down
    } else if (a.verb == "wait") {
        // The simulated clock is manual in this run, so this is how it advances.
        tmv72visa_sim_advance(std::strtod(args[0].c_str(), nullptr));
    } else if (a.verb == "journal") {
        // The rows so far as the CSV file has them, without the time column:
        // the journal's times are the real clock's.
        emit("journal");
        std::ostringstream rows;
        for (std::size_t i = 0; i < runJournal.size(); ++i)
            journal::writeCsvRow(runJournal, runJournal.at(i), rows, false);
        std::fputs(rows.str().c_str(), stdout);
    } else {
        scriptFault(a.line, "'" + a.verb + "' only comes before start");
    }
    // Events are processed after every action, so its effects appear in the transcript before the
    // next action runs.
    b->processEvents();
}

int onPopup(uir::PopupKind kind, const std::string &title, const std::string &text)
{
    // Boxes other than confirmations always get 1.
    int answer = 1;
    if (kind == uir::PopupKind::Confirm) {
        // With no answer queued, the box is logged with "-> none", explained on stderr, and the
        // run ends with status 3 instead of choosing an answer.
        if (confirmAnswers.empty()) {
            emit("confirm " + quoted(title) + " " + quoted(text) + " -> none");
            std::fflush(stdout);
            std::fprintf(stderr, "%s: a confirmation box %s opened and no answer was queued\n",
                         scriptName.c_str(), quoted(title).c_str());
            stopGateway();
            _exit(3);
        }
        answer = confirmAnswers.front();
        confirmAnswers.pop_front();
        emit("confirm " + quoted(title) + " " + quoted(text) + " -> " + std::to_string(answer));
    } else {
        emit("popup " + quoted(title) + " " + quoted(text));
    }
    // The actions armed for a box of this title run now, while it is open.
    std::vector<std::shared_ptr<Action>> toRun;
    // Matching entries are collected and erased before any of them runs. An inner action can open
    // another box, which re-enters onPopup and edits duringOrder, and that would otherwise
    // invalidate this loop's iterator.
    for (auto it = duringOrder.begin(); it != duringOrder.end();) {
        if (it->first == title) {
            toRun.push_back(it->second);
            it = duringOrder.erase(it);
        } else {
            ++it;
        }
    }
    for (const auto &inner : toRun)
        execute(*inner);
    return answer;
}

// Starts `program --mainframe mainframe` and reads the lines it prints once it
// listens; returns the controller URL of `wire`, or an empty string with
// `error` set.
std::string startGateway(const std::string &program, const std::string &wire,
                         const std::string &mainframe, std::string &error)
{
    // Only the child's stdout goes into the pipe; its stderr stays shared with the runner, which
    // is why a failure message points to the errors above.
    int out[2];
    if (::pipe(out) != 0) {
        error = std::string("cannot make a pipe: ") + std::strerror(errno);
        return {};
    }
    // The parent's pid is taken before fork. If the runner dies before prctl runs, the death
    // signal would never come, and getppid then differs, so the child exits at once.
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0) {
        error = std::string("cannot start it: ") + std::strerror(errno);
        ::close(out[0]);
        ::close(out[1]);
        return {};
    }
    if (pid == 0) {
        // The gateway ends with the runner, however the runner ends.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent)
            _exit(127);
        ::dup2(out[1], STDOUT_FILENO);
        ::close(out[0]);
        ::close(out[1]);
        ::execl(program.c_str(), program.c_str(), "--mainframe", mainframe.c_str(),
                static_cast<char *>(nullptr));
        // Reached only when execl fails.
        std::fprintf(stderr, "tmv72-scenario: cannot run %s: %s\n", program.c_str(),
                     std::strerror(errno));
        _exit(127);
    }
    ::close(out[1]);
    // Recorded at once, so every later failure path, scriptFault included, kills and reaps it.
    gatewayPid = pid;
    // It prints `portmapper PORT`, `prologix PTY` and `prologix-tcp PORT`
    // once everything listens; a gateway that says nothing for this long is
    // stuck.
    constexpr int readyWithinMs = 30000;
    std::map<std::string, std::string> printed;
    std::string buffer;
    // Reading stops as soon as a prologix-tcp line has arrived. Lines read before it are kept
    // under their first word.
    while (!printed.count("prologix-tcp")) {
        pollfd p{out[0], POLLIN, 0};
        // The timeout applies to each poll, so 30 s is the longest silence allowed between chunks,
        // not the total time.
        const int ready = ::poll(&p, 1, readyWithinMs);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready == 0) {
            error = "it printed no addresses within " + std::to_string(readyWithinMs / 1000) +
                    " s";
            break;
        }
        char chunk[256];
        const ssize_t n = ::read(out[0], chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        // 0 is end of file: the child closed its stdout, usually because it ended.
        if (n <= 0) {
            error = "it ended before it listened (its errors are above)";
            break;
        }
        buffer.append(chunk, static_cast<std::size_t>(n));
        // Checked before lines are split off, so this bounds an unfinished line plus the newest
        // chunk to 4096 bytes.
        if (buffer.size() > 4096) {
            error = "it printed more than its addresses";
            break;
        }
        // Each complete line is split at its first blank into key and value. A line without a
        // blank is ignored, and a repeated key keeps its last value.
        for (std::size_t eol; (eol = buffer.find('\n')) != std::string::npos;) {
            const std::string line = buffer.substr(0, eol);
            buffer.erase(0, eol + 1);
            const std::size_t blank = line.find(' ');
            if (blank != std::string::npos)
                printed[line.substr(0, blank)] = line.substr(blank + 1);
        }
    }
    ::close(out[0]);
    // On any failure the child is killed and reaped, and the caller gets an empty URL.
    if (!error.empty()) {
        stopGateway();
        return {};
    }
    if (wire == "vxi11")
        return "vxi11://127.0.0.1:" + printed["portmapper"] + "/gpib0,9,0";
    return "prologix://" + printed["prologix"] + "?pad=9&sad=0";
}

} // namespace

// ---------------------------------------------------------------------------
// The resource file's name, wrapped at link time.

extern "C" {

int __real_LoadPanel(int parentPanel, const char *fileName, int panelResourceId);
// Linked with --wrap, so the application's calls to LoadPanel arrive here and __real_LoadPanel
// reaches the library. The `uir` file replaces only an exact request for TMV72_UIR_FILE. Only
// handles above 0 from the three known resource ids are named.
int __wrap_LoadPanel(int parentPanel, const char *fileName, int panelResourceId)
{
    const char *file = fileName;
    if (!resourceOverride.empty() && fileName && std::strcmp(fileName, TMV72_UIR_FILE) == 0)
        file = resourceOverride.c_str();
    int handle = __real_LoadPanel(parentPanel, file, panelResourceId);
    if (handle > 0) {
        const char *name = panelResourceId == MAIN_PANEL     ? "main"
                           : panelResourceId == SELECT_PANEL ? "select"
                           : panelResourceId == ABOUT_PANEL  ? "about"
                                                             : nullptr;
        if (name) {
            panelNames[handle] = name;
            panelByName[name] = handle;
        }
    }
    return handle;
}

} // extern "C"

// ---------------------------------------------------------------------------

int main(int argc, char **argv)
{
    std::string backendName = "memory";
    std::string scriptPath, gatewayProgram;
    // Accepts `--backend NAME`, `--backend=NAME` and `--gateway PROGRAM`, and takes the first word
    // not starting with '-' as the script. Any other word clears the script path, and the usage
    // line follows: a second script, an unknown option, or `--backend` as the last word.
    for (int i = 1; i < argc; i++) {
        std::string arg = argv[i];
        if (arg == "--backend" && i + 1 < argc) {
            backendName = argv[++i];
        } else if (arg == "--gateway" && i + 1 < argc) {
            gatewayProgram = argv[++i];
        } else if (arg.rfind("--backend=", 0) == 0) {
            backendName = arg.substr(10);
        } else if (scriptPath.empty() && !arg.empty() && arg[0] != '-') {
            scriptPath = arg;
        } else {
            scriptPath.clear();
            break;
        }
    }
    if (scriptPath.empty() || (backendName != "memory" && backendName != "qt")) {
        std::fprintf(stderr, "usage: tmv72-scenario [--backend memory|qt] [--gateway TMV72-GATEWAY] SCRIPT\n");
        return 2;
    }
    scriptName = scriptPath;

    // The script is refused unless it was read whole within the 1 MiB limit.
    const boundedfile::Contents script = boundedfile::read(scriptPath, maxScriptSize);
    if (script.outcome != boundedfile::Outcome::Read) {
        std::fprintf(stderr, "%s: cannot read the script: it %s\n", scriptPath.c_str(),
                     boundedfile::problem(script).c_str());
        return 2;
    }
    // Made absolute, so that paths in the script resolve against the script's own directory and
    // not the working directory.
    std::filesystem::path scriptDir = std::filesystem::absolute(scriptPath).parent_path();

    // Read the whole script first, so that a malformed line stops the run
    // before anything happens.
    Script parsed;
    // scriptFault never returns, so `parsed` is always set after this block.
    try {
        parsed = parseScript(script.data);
    } catch (const ScriptError &e) {
        scriptFault(e.line, e.what);
    }
    const std::vector<std::shared_ptr<Action>> &before = parsed.before;
    for (const auto &a : parsed.after)
        pending.push_back(a);
    const bool haveMainframe = !parsed.mainframe.empty();
    // Computed even when the script names no mainframe; it is used only when haveMainframe is
    // true.
    const std::string mainframe = (scriptDir / parsed.mainframe).lexically_normal().string();
    if (!parsed.uir.empty())
        resourceOverride = (scriptDir / parsed.uir).lexically_normal().string();

    if (!parsed.gatewayWire.empty()) {
        if (gatewayProgram.empty()) {
            std::fprintf(stderr, "%s: the script has a gateway line; name tmv72-gateway with --gateway\n",
                         scriptPath.c_str());
            return 2;
        }
        const std::string file =
            (scriptDir / parsed.gatewayMainframe).lexically_normal().string();
        std::string error;
        const std::string url = startGateway(gatewayProgram, parsed.gatewayWire, file, error);
        if (url.empty()) {
            std::fprintf(stderr, "%s: the gateway %s on %s: %s\n", scriptPath.c_str(),
                         gatewayProgram.c_str(), file.c_str(), error.c_str());
            return 2;
        }
        // Our own VISA with this one controller and nothing else: the
        // environment's other choices are set aside for the run.
        ::unsetenv("TMV72_VISA_LIBRARY");
        ::unsetenv("TMV72_VISA_SIM");
        ::setenv("TMV72_GPIB_VXI", url.c_str(), 1);
        tmv72visa_reset();
    } else {
        // Without a gateway, the simulated system alone answers, with the script's mainframe file
        // or with null when there is none.
        tmv72visa_use_simulator_only(haveMainframe ? mainframe.c_str() : nullptr);
    }
    // Simulated time moves only through the `wait` action's tmv72visa_sim_advance.
    tmv72visa_sim_manual_clock(1);

    if (backendName == "qt")
        uir::setBackend(uir::makeAutomatedQtBackend());
    else
        uir::setBackend(uir::makeMemoryBackend());

    // Every hook is set before the application starts, so start-up already reports shows, popups,
    // cursors and help requests to the transcript.
    uir::Automation &hooks = uir::automation();
    hooks.manualTimer = true;
    hooks.onPopup = onPopup;
    hooks.onShowHide = [](int panel, bool shown) {
        emit((shown ? "show " : "hide ") + panelName(panel));
    };
    hooks.onCursor = [](int code) { emit("cursor " + std::to_string(code)); };
    hooks.onSystemHelp = [](const std::string &file, int command, unsigned long topic) {
        emit("help " + quoted(file) + " " + std::to_string(command) + " " + std::to_string(topic));
    };
    hooks.onHtmlHelp = [](const std::string &file, int command) {
        emit("htmlhelp " + quoted(file) + " " + std::to_string(command));
    };
    // Plays one pending action per call and reports false once the list is empty.
    hooks.nextAction = []() {
        if (pending.empty())
            return false;
        auto action = pending.front();
        pending.pop_front();
        execute(*action);
        return true;
    };

    // These are applied before the application starts, so they already affect start-up. The parser
    // admits only four verbs before start, so anything other than the first three is a `during`.
    for (const auto &a : before) {
        if (a->verb == "answer")
            confirmAnswers.push_back(a->args[1] == "1" ? 1 : 0);
        else if (a->verb == "fail")
            queueFailure(a->args[0], a->args[1]);
        else if (a->verb == "visafail")
            armVisaFailure(*a);
        else
            duringOrder.emplace_back(a->title, a->inner);
    }

    // The watcher and the journal are attached before tmv72ProcessEntry, so driver calls made
    // during start-up appear too.
    rktmv72_intercept::setWatcher(printCall, nullptr);
    journal::attachToDriver(runJournal);
    int result = tmv72ProcessEntry();
    // Flushed by hand, because _exit below does not flush stdio buffers.
    emit("exit " + std::to_string(result));
    std::fflush(stdout);
    stopGateway();
    // Leave without running the run-time's and the libraries' teardown twice.
    _exit(0);
}
