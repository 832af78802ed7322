/*
 * Runs a parsed request against a ТМВ72-10 module through the rktmv72 driver. runRequest builds a
 * Runner, which walks the steps in order. The first step that needs a module opens one, named by
 * --resource or picked from VISA discovery filtered to the module's model code, and every later
 * step reuses that session. Each driver status goes through report, which prints warnings and
 * errors to the error stream and stops the run on an error. A successful run closes the session
 * and checks the status of the close, and the destructor closes a session still open and calls
 * CloseVISAinstruments.
 */
#include "tmv72ctl/session.h"

#include "platform/rktmv72.h"
#include "platform/discovery.h"
#include "tmv72ctl/output.h"
#include "visa/visa_choice.h"

#include <algorithm>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

namespace {

std::string statusText(ViSession session, ViStatus status)
{
    ViChar text[RKTMV72_TEXT_LEN] = {};
    rktmv72_error_message(session, status, text);
    // The terminator is set again in case the driver filled the whole buffer.
    text[RKTMV72_TEXT_LEN - 1] = '\0';
    char code[16];
    // A negative status prints in two's complement, so -1 shows as 0xFFFFFFFF.
    std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(status));
    return std::string(text) + " [" + code + "]";
}

// Text from outside (a URL from the environment, a peer's reason) with its
// control characters shown as '?', so that none acts on the terminal.
std::string plain(const char *text)
{
    std::string s = text;
    // The cast keeps bytes of 0x80 and above from counting as negative chars below ' ', so UTF-8
    // sequences are left as they are.
    for (char &c : s)
        if (static_cast<unsigned char>(c) < ' ' || c == 0x7F)
            c = '?';
    return s;
}

// The ТМВ72-10 modules among the instruments discovery recorded, by the
// panel's rule (a record with a logical address and the module's model code).
std::vector<ModuleRecord> modulesFound()
{
    std::vector<ModuleRecord> found;
    for (const InstrInfo &info : instrList) {
        // A record with logical address 0 is skipped even when its model code matches.
        if (info.logicalAddr == 0 || !RKTMV72_IS_MODULE(info.modelCode))
            continue;
        found.push_back({info.rsrcName, info.slot, info.mainframeLA, info.board, info.logicalAddr});
    }
    return found;
}

class Runner {
public:
    Runner(const Request &request, std::ostream &out, std::ostream &err)
        : request_(request), output_(out, request.json), err_(err)
    {
    }

    ~Runner()
    {
        // A session is still open here only when run returned early; a successful run has already
        // closed it and set it to 0.
        if (session_ != 0)
            rktmv72_close(session_);
        // Called whether or not discovery ran during this request.
        CloseVISAinstruments();
    }

    int run()
    {
        for (const Step &step : request_.steps) {
            // The module is opened only when a step first needs it, so a request made only of List
            // steps never opens one, and a failed open stops the run before that step.
            if (needsModule(step) && session_ == 0 && !open())
                return kExitFailed;
            if (!runStep(step))
                return kExitFailed;
        }
        // Closing here rather than in the destructor lets a failing close set the exit code;
        // session_ is zeroed first so that the destructor does not close it again.
        if (session_ != 0) {
            const ViStatus status = rktmv72_close(session_);
            session_ = 0;
            if (!report("close", status))
                return kExitFailed;
        }
        return 0;
    }

private:
    // Prints a failure or a warning; true unless the status is an error.
    bool report(const std::string &words, ViStatus status)
    {
        if (status == VI_SUCCESS)
            return true;
        err_ << "tmv72ctl: " << words << ": " << (status > 0 ? "warning: " : "")
             << statusText(session_, status) << '\n';
        // Positive statuses are VISA warnings: they are printed, but the step still counts as
        // done, while negative ones fail it.
        return status > 0;
    }

    // Each command module's controller that VISA was told of and could not
    // reach, with its URL (a gateway's holds the device name) and why.
    void reportControllers()
    {
        // Controllers are indexed from 0 until tmv72visa_controller returns a negative state; the
        // ones that were reached print nothing.
        for (size_t i = 0;; ++i) {
            char url[512], reason[512];
            const int state = tmv72visa_controller(i, url, sizeof url, reason, sizeof reason);
            if (state < 0)
                break;
            if (state == TMV72VISA_CONTROLLER_REACHED)
                continue;
            const char *words = state == TMV72VISA_CONTROLLER_REFUSED     ? "refused"
                                : state == TMV72VISA_CONTROLLER_TIMED_OUT ? "timed out"
                                : state == TMV72VISA_CONTROLLER_BAD_URL   ? "bad URL"
                                : state == TMV72VISA_CONTROLLER_FAILED    ? "failed"
                                                                          : "not tried";
            err_ << "tmv72ctl: controller " << plain(url) << " not reached (" << words << ")";
            if (reason[0])
                err_ << ": " << plain(reason);
            err_ << '\n';
        }
    }

    bool discover()
    {
        // Discovery runs at most once per request, so a List after an open, or a second List,
        // reuses the first list.
        if (discovered_)
            return true;
        const int count = FindVISAinstruments();
        // Controllers are reported before the count is checked, so their failures show even when
        // discovery itself fails.
        reportControllers();
        if (count < 0) {
            // A negative count is a VISA status; it is printed with session 0 because no session
            // exists yet.
            err_ << "tmv72ctl: VISA: " << statusText(0, count) << '\n';
            return false;
        }
        modules_ = modulesFound();
        discovered_ = true;
        return true;
    }

    std::string chosenResource()
    {
        if (!request_.resource.empty())
            return request_.resource;
        if (!discover())
            return {};
        // Slot 0 takes the first module in discovery order, otherwise the first with a matching
        // slot, so --slot 5 picks the module in slot 5.
        const auto chosen = std::find_if(modules_.begin(), modules_.end(), [this](auto &m) {
            return request_.slot == 0 || m.slot == static_cast<unsigned>(request_.slot);
        });
        if (chosen == modules_.end()) {
            err_ << "tmv72ctl: no ТМВ72-10 module found";
            if (request_.slot != 0)
                err_ << " in slot " << request_.slot;
            err_ << '\n';
            return {};
        }
        return chosen->resource;
    }

    // Opens the module with the identity query and without a reset.
    bool open()
    {
        resource_ = chosenResource();
        // An empty resource means chosenResource has already printed why.
        if (resource_.empty())
            return false;
        ViSession session = 0;
        // VI_TRUE asks for the identity query and VI_FALSE skips the reset.
        const ViStatus status = rktmv72_init(resource_.c_str(), VI_TRUE, VI_FALSE, &session);
        if (status < 0) {
            err_ << "tmv72ctl: " << resource_ << ": " << statusText(session, status) << '\n';
            return false;
        }
        session_ = session;
        // A warning from init keeps the session open and lets the run go on.
        return report(resource_, status);
    }

    static void toFlags(const std::vector<int> &channels, ViInt16 (&flags)[RKTMV72_CHANNELS])
    {
        // Channels count from 1, and channel n sets flags[n-1]; for example, channels {1,3} give
        // 1,0,1,0 and zeros after that.
        std::fill(std::begin(flags), std::end(flags), 0);
        for (int channel : channels)
            flags[channel - 1] = 1;
    }

    bool runStep(const Step &step)
    {
        ViInt16 flags[RKTMV72_CHANNELS];
        // The channel is narrowed once for the verbs that take a single channel, and the other
        // verbs ignore it.
        const auto channel = static_cast<ViInt16>(step.channel);
        switch (step.verb) {
        case Verb::List:
            if (!discover())
                return false;
            // List prints the cached discovery list, so it needs no module session.
            output_.modules(modules_);
            return true;
        case Verb::State: {
            ViUInt16 words[RKTMV72_CHANNELS] = {};
            // The words are printed only after a status that is not an error.
            if (!report(step.words, rktmv72_state(session_, words)))
                return false;
            output_.states(resource_, words);
            return true;
        }
        case Verb::On:
        case Verb::Off:
            // On and Off share one driver call and differ only in the value they pass, 1 or 0.
            return report(step.words,
                          rktmv72_manual_cmd(session_, channel, step.verb == Verb::On ? 1 : 0));
        case Verb::Command:
            return report(step.words, rktmv72_command(session_, channel, step.seconds));
        case Verb::Group:
            toFlags(step.channels, flags);
            return report(step.words, rktmv72_group_command(session_, step.seconds, flags));
        case Verb::Time:
            return report(step.words, rktmv72_set_cmd_time(session_, channel, step.seconds));
        case Verb::Start:
            toFlags(step.channels, flags);
            return report(step.words, rktmv72_start(session_, flags));
        case Verb::SelfTest:
            return selfTest(step);
        case Verb::Reset:
            return report(step.words, rktmv72_reset(session_));
        case Verb::Revision: {
            ViChar driver[RKTMV72_TEXT_LEN] = {}, module[RKTMV72_TEXT_LEN] = {};
            if (!report(step.words, rktmv72_revision_query(session_, driver, module)))
                return false;
            output_.revision(driver, module);
            return true;
        }
        }
        // Reached only for a Verb value outside the enum's listed ones.
        return false;
    }

    // A self-test that finds a fault is a failure of the call too.
    bool selfTest(const Step &step)
    {
        // Starting at -1 means that a driver leaving the result unset is treated as a fault.
        ViInt16 result = -1;
        ViChar message[RKTMV72_TEXT_LEN] = {};
        const ViStatus status = rktmv72_self_test(session_, &result, message);
        message[RKTMV72_TEXT_LEN - 1] = '\0';
        if (!report(step.words, status))
            return false;
        // The result goes to standard output even when it reports a fault; in that case the
        // message also goes to the error stream and the run stops.
        output_.selfTest(result, message);
        if (result != 0) {
            err_ << "tmv72ctl: " << step.words << ": " << message << '\n';
            return false;
        }
        return true;
    }

    const Request &request_;
    Output output_;
    std::ostream &err_;
    bool discovered_ = false;
    std::vector<ModuleRecord> modules_;
    std::string resource_;
    ViSession session_ = 0;
};

} // namespace

int runRequest(const Request &request, std::ostream &out, std::ostream &err)
{
    // The Runner lives only for this call, so its destructor has closed the session and VISA
    // before the exit code is returned.
    return Runner(request, out, err).run();
}
