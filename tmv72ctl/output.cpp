/*
 * Prints the results of tmv72ctl's verbs on the given stream, each in one of two forms chosen by
 * json_: one compact JSON object on a line, or plain text for people and scripts. Each method ends
 * its output with a newline, and none of them writes to the error stream.
 */
#include "tmv72ctl/output.h"

#include <nlohmann/json.hpp>

#include <ostream>

namespace {

// Texts come from the driver and the bus as UTF-8; a byte that is not is
// printed as U+FFFD rather than stopping the output.
std::string jsonLine(const nlohmann::json &object)
{
    return object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

} // namespace

void Output::modules(const std::vector<ModuleRecord> &found)
{
    if (json_) {
        // The array exists even when nothing was found, so the key always holds a list:
        // {"modules":[]}.
        nlohmann::json list = nlohmann::json::array();
        for (const ModuleRecord &m : found)
            list.push_back({{"resource", m.resource},
                            {"slot", m.slot},
                            {"mainframe", m.mainframe},
                            {"board", m.board},
                            {"logical_address", m.logicalAddress}});
        out_ << jsonLine({{"modules", list}}) << '\n';
        return;
    }
    // In plain form each module gets one line, and nothing at all is printed when none was found.
    for (const ModuleRecord &m : found)
        out_ << m.resource << " slot=" << m.slot << " mainframe=" << m.mainframe
             << " board=" << m.board << " la=" << m.logicalAddress << '\n';
}

void Output::states(const std::string &resource, const unsigned short (&words)[RKTMV72_CHANNELS])
{
    if (json_) {
        // The fixed-size array of channel words becomes a JSON array of RKTMV72_CHANNELS numbers.
        out_ << jsonLine({{"resource", resource}, {"states", words}}) << '\n';
        return;
    }
    // The words are separated by spaces, with no space before the first.
    for (int n = 0; n < RKTMV72_CHANNELS; ++n)
        out_ << (n ? " " : "") << words[n];
    out_ << '\n';
}

void Output::selfTest(int result, const std::string &message)
{
    if (json_)
        out_ << jsonLine({{"self_test", {{"result", result}, {"message", message}}}}) << '\n';
    else
        out_ << result << ' ' << message << '\n';
}

void Output::revision(const std::string &driver, const std::string &module)
{
    if (json_)
        out_ << jsonLine({{"revision", {{"driver", driver}, {"module", module}}}}) << '\n';
    else
        out_ << "driver: " << driver << "\nmodule: " << module << '\n';
}
