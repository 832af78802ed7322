// A GPIB-VXI command module's system instrument (the E1406A class) over a
// simulated VXI mainframe, as the test gateway serves it: the SCPI of
// visa/command-module/dialect.h answered from the simulated devices'
// attributes and registers, so a ТМВ72-10 behind it behaves as in the
// simulator. Several commands in one message separated by ";", ":" back to
// the root, headers in either form and any case, an error queue for
// SYST:ERR?, and a count of the messages written and the answers read (the
// transactions a real bus would carry).
#pragma once

#include "tools/gateway/message_device.h"
#include "visa/backend.h"
#include "visa/command-module/dialect.h"

#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace gateway {

class SimulatedCommandModule : public MessageDevice {
public:
    // The mainframe of the simulator file, the devices of its interface
    // `interfaceName`. Null, with one line in `error` naming the file, when it
    // cannot be loaded.
    static std::unique_ptr<SimulatedCommandModule> load(const std::string &file,
                                                        std::string &error,
                                                        std::string_view interfaceName = "VXI0");
    SimulatedCommandModule(std::unique_ptr<visasim::Backend> mainframe,
                           std::string_view interfaceName, std::string &error);
    ~SimulatedCommandModule() override;

    void write(std::string_view message) override;
    std::optional<std::string> read() override;

    struct Counts {
        unsigned long writes = 0; // messages written to it
        unsigned long reads = 0;  // answers read from it
    };
    Counts counts() const { return counts_; }
    void resetCounts() { counts_ = {}; }

    // Answers `command` as an undefined header from now on, as a module
    // that lacks it would.
    void refuse(cmdmod::scpi::Command command) { refused_.insert(command); }
    // The logical addresses it lists (VXI:CONF:DLAD?).
    std::vector<unsigned> logicalAddresses() const;

    // The code a failed register access queues (no device answers there).
    static constexpr int kBusError = -240;

private:
    struct Device {
        cmdmod::scpi::DeviceRecord record;
        ViSession session = VI_NULL;
    };
    struct Parameter {
        std::string_view text;
        bool block = false; // a definite-length block's bytes
    };

    void execute(cmdmod::scpi::Command command, const std::vector<Parameter> &params);
    void pushError(int code, std::string text);
    bool number(const std::vector<Parameter> &params, std::size_t i, long long min, long long max,
                long long &out);
    Device *deviceAt(unsigned la);
    bool readWord(std::uint32_t address, std::uint16_t &value);
    bool writeWord(std::uint32_t address, std::uint16_t value);
    bool a16Register(std::uint32_t address, Device *&device, unsigned &offset);
    std::string record(const Device &d) const;
    std::string information(const Device &d) const;

    std::unique_ptr<visasim::Backend> mainframe_;
    ViSession rm_ = VI_NULL;
    std::map<unsigned, Device> devices_;
    std::optional<unsigned> selected_;
    std::deque<std::pair<int, std::string>> errors_;
    std::vector<std::string> answers_; // of the message being carried out
    std::optional<std::string> output_;
    std::set<cmdmod::scpi::Command> refused_;
    Counts counts_;
};

} // namespace gateway
