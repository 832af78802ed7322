// The simulated ТМВ72-10 module: the registers of docs/register-map.md over a
// model of ten channels whose timed commands run on the simulated clock. It
// registers itself with the simulated VXI system under its model code; its
// keys in the simulator file are described in README.md beside it.
#include "device-models/tmv72/tmv72_model.h"

#include "device-models/tmv72/tmv72_registers.h"
#include "platform/rktmv72.h"
#include "visa/sim/models.h"

#include <array>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstdint>
#include <optional>
#include <string>

namespace visasim {
namespace {

using namespace tmv72reg;

// Selects which accesses a configured fault applies to; Any matches both reads and writes.
enum class Access { Read, Write, Any };

// One injected failure from the simulator file: an access of this kind to this offset returns
// `status` instead of touching a register.
struct Fault {
    ViBusAddress offset;
    Access access;
    ViStatus status;
};

// The model of one output. A channel is on while manualOn is set, or while timed is set and the
// clock lies in the interval from start up to, but not including, end (in clock seconds).
struct Channel {
    std::uint32_t ticks = kDefaultTicks; // the channel's own command time
    bool manualOn = false;
    bool timed = false;
    double start = 0.0;
    double end = 0.0;
};

// What the simulator file sets. reset() never touches it, so forced states and faults persist
// across reset commands and configuration resets.
struct Config {
    std::uint16_t selfTestCode = 0;
    std::optional<std::array<std::uint16_t, kChannels>> forcedStates;
    std::vector<Fault> faults;
};

class Tmv72Module final : public DeviceModel {
public:
    // reset() is called here so the time registers start at the default time rather than zero.
    explicit Tmv72Module(Config config) : config_(std::move(config)) { reset(); }

    ViStatus read16(ViUInt16 space, ViBusAddress offset, ViUInt16 *value) override
    {
        if (ViStatus st = check(space, offset, Access::Read); st != VI_SUCCESS)
            return st;
        if (value == nullptr)
            return VI_ERROR_INV_PARAMETER;
        *value = readRegister(static_cast<std::uint16_t>(offset));
        return VI_SUCCESS;
    }

    ViStatus write16(ViUInt16 space, ViBusAddress offset, ViUInt16 value) override
    {
        if (ViStatus st = check(space, offset, Access::Write); st != VI_SUCCESS)
            return st;
        // A rejected command still returns VI_SUCCESS from the write; the outcome is only visible
        // in the result register that execute() fills.
        switch (offset) {
        case kChannel: channelReg_ = value; break;
        case kMask: maskReg_ = value; break;
        case kTimeHigh: timeHigh_ = value; break;
        case kTimeLow: timeLow_ = value; break;
        case kCommand: result_ = execute(value); break;
        default: break; // read-only and reserved registers ignore writes
        }
        return VI_SUCCESS;
    }

    void configReset() override { reset(); }

private:
    // The module has no A24 memory: such an access gets no answer on the bus.
    ViStatus check(ViUInt16 space, ViBusAddress offset, Access access) const
    {
        // The checks run in a fixed order: the wrong space first, then an offset outside 0x08-0x3E
        // or an odd one, then the configured faults. A fault on a valid offset therefore never
        // hides a bus or offset error.
        if (space != VI_A16_SPACE)
            return VI_ERROR_BERR;
        if (offset < kFirstOwn || offset > kLastOwn || (offset & 1) != 0)
            return VI_ERROR_INV_OFFSET;
        // The first matching fault in the list wins, so an earlier entry takes precedence over a
        // later one for the same offset.
        for (const Fault &f : config_.faults)
            if (f.offset == offset && (f.access == Access::Any || f.access == access))
                return f.status;
        return VI_SUCCESS;
    }

    std::uint16_t readRegister(std::uint16_t offset) const
    {
        switch (offset) {
        case kChannel: return channelReg_;
        case kMask: return maskReg_;
        case kTimeHigh: return timeHigh_;
        case kTimeLow: return timeLow_;
        case kCommand: return 0;
        case kResult: return result_;
        case kSelfTest: return selfTest_;
        case kRevision: return kRevisionWord;
        default: break;
        }
        // Offsets past the last state word, such as the reserved 0x2C-0x3E, fall through to the
        // final return 0.
        if (offset >= kState1 && offset <= kStateLast) {
            // Each state word is two bytes from kState1. For example, 0x1C gives (0x1C - 0x18) / 2
            // = 2, which is channel 3.
            const int n = (offset - kState1) / 2;
            // Forced states replace the live model for every channel, whatever commands have run.
            if (config_.forcedStates)
                return (*config_.forcedStates)[n];
            return isOn(channels_[n], clockNow()) ? 1 : 0;
        }
        return 0;
    }

    static bool isOn(const Channel &c, double now)
    {
        // The manual switch takes precedence. A timed run is off exactly at `end` because the
        // interval is half-open.
        return c.manualOn || (c.timed && c.start <= now && now < c.end);
    }

    // The 32-bit time is high word then low word. For example, 0x0001 and 0x86A0 give 0x186A0 =
    // 100000 ticks, which is 10 s at 0.1 ms per tick.
    std::uint32_t timeTicks() const { return (std::uint32_t{timeHigh_} << 16) | timeLow_; }
    static bool ticksValid(std::uint32_t t) { return t >= kMinTicks && t <= kMaxTicks; }

    static void runTimed(Channel &c, double now, std::uint32_t ticks)
    {
        // Starting a timed run clears any manual switch, so a channel that was switched on
        // manually goes off when the run ends.
        c.manualOn = false;
        c.timed = true;
        c.start = now;
        // The end time is computed in seconds. For example, 25000 ticks at 10000 ticks per second
        // end 2.5 s after now.
        c.end = now + ticks / kTicksPerSecond;
    }

    static void switchManual(Channel &c, bool on)
    {
        c.manualOn = on;
        c.timed = false;
    }

    std::uint16_t execute(std::uint16_t code)
    {
        // These flags record which registers each command reads, so only those registers are
        // validated. An unknown code sets none of them and reaches the default case.
        const bool usesChannel = code == kCmdSetTime || code == kCmdSingle;
        const bool usesMask = code == kCmdStart || code == kCmdGroup || code == kCmdManualOn ||
                              code == kCmdManualOff;
        const bool usesTime = code == kCmdSetTime || code == kCmdSingle || code == kCmdGroup;
        // All validation happens before any channel changes, so a rejected command leaves the
        // state as it was. When several inputs are bad, the first check that fails decides the
        // result code (channel, then mask, then time).
        if (usesChannel && (channelReg_ < 1 || channelReg_ > kChannels))
            return kResultBadChannel;
        // With ten channels kValidMask is 0x3FF, so a mask such as 0x400 gives kResultBadMask.
        if (usesMask && (maskReg_ & ~kValidMask) != 0)
            return kResultBadMask;
        if (usesTime && !ticksValid(timeTicks()))
            return kResultBadTime;

        const double now = clockNow();
        // Bit n of the mask selects channels_[n], which is channel n+1.
        auto forMask = [&](auto &&action) {
            for (int n = 0; n < kChannels; ++n)
                if (maskReg_ & (1u << n))
                    action(channels_[n]);
        };
        switch (code) {
        // The channel register is 1-based. The range check above makes channelReg_ - 1 a valid
        // index.
        case kCmdSetTime: channels_[channelReg_ - 1].ticks = timeTicks(); break;
        // START uses each channel's own stored time (set by SET_TIME, or the default). GROUP below
        // uses the time registers instead.
        case kCmdStart: forMask([&](Channel &c) { runTimed(c, now, c.ticks); }); break;
        case kCmdSingle: runTimed(channels_[channelReg_ - 1], now, timeTicks()); break;
        case kCmdGroup: forMask([&](Channel &c) { runTimed(c, now, timeTicks()); }); break;
        case kCmdManualOn: forMask([](Channel &c) { switchManual(c, true); }); break;
        case kCmdManualOff: forMask([](Channel &c) { switchManual(c, false); }); break;
        case kCmdSelfTest:
            // The test drives every output in turn and leaves them all off.
            for (Channel &c : channels_)
                switchManual(c, false);
            // The self-test outcome is 0 unless the simulator file set self_test.result.
            selfTest_ = config_.selfTestCode;
            break;
        case kCmdReset: reset(); break;
        default: return kResultBadCommand;
        }
        return kResultOk;
    }

    void reset()
    {
        // Every channel returns to its default time and to off. The time registers are reloaded
        // with the default split into its high and low words.
        channels_.fill(Channel{});
        channelReg_ = 0;
        maskReg_ = 0;
        timeHigh_ = static_cast<std::uint16_t>(kDefaultTicks >> 16);
        timeLow_ = static_cast<std::uint16_t>(kDefaultTicks & 0xFFFF);
        result_ = kResultOk;
        selfTest_ = 0;
    }

    // Config is kept apart from the register state below so that reset() can clear the registers
    // without losing the configuration.
    Config config_;
    std::array<Channel, kChannels> channels_{};
    std::uint16_t channelReg_ = 0;
    std::uint16_t maskReg_ = 0;
    std::uint16_t timeHigh_ = 0;
    std::uint16_t timeLow_ = 0;
    std::uint16_t result_ = 0;
    std::uint16_t selfTest_ = 0;
};

// --- reading the device's keys from the simulator file -----------------------

struct KeyError {
    // Carries the complete one-line message; makeTmv72Module catches it and hands the text to its
    // caller.
    std::string text;
};

// The message takes the form "file:line: key 'k': what". The ":line" part is left out when the
// node reports no line above 0.
[[noreturn]] void fail(const std::string &file, const yamltree::Node &node, const std::string &key,
                       const std::string &what)
{
    std::string where = file;
    if (node.line() > 0)
        where += ":" + std::to_string(node.line());
    throw KeyError{where + ": key '" + key + "': " + what};
}

// A whole number as the file writes it: decimal, 0x hex or 0-led octal, with
// a sign; nothing after it but blanks.
bool wholeNumber(const yamltree::Node &node, long long &value)
{
    const std::string &s = node.Scalar();
    if (!node.IsScalar() || s.empty() || std::isspace(static_cast<unsigned char>(s[0])))
        return false;
    // errno is cleared first because strtoll only sets it on overflow, and a stale ERANGE would
    // otherwise reject a good number.
    errno = 0;
    char *end = nullptr;
    const long long v = std::strtoll(s.c_str(), &end, 0);
    if (end == s.c_str() || errno == ERANGE)
        return false;
    // Trailing blanks are accepted, but anything else after the number is refused. For example,
    // "12 " is accepted and "12abc" is refused.
    while (end < s.c_str() + s.size() && std::isspace(static_cast<unsigned char>(*end)))
        ++end;
    if (end != s.c_str() + s.size())
        return false;
    value = v;
    return true;
}

long long integer(const std::string &file, const yamltree::Node &node, const std::string &key,
                  long long min, long long max, const std::string &expected)
{
    long long v = 0;
    // Both bounds are inclusive. A map or list is reported as "not a number", and a scalar is
    // quoted in «» as it was written.
    if (!node.IsScalar() || !wholeNumber(node, v) || v < min || v > max) {
        const std::string shown = node.IsScalar() ? "«" + node.Scalar() + "»" : "not a number";
        fail(file, node, key, "must be " + expected + ", got " + shown);
    }
    return v;
}

void onlyKeys(const std::string &file, const yamltree::Node &map, const std::string &key,
              std::initializer_list<const char *> allowed)
{
    // Only the first unknown key is reported, together with the list of allowed keys. For example,
    // "reslt" under self_test fails as self_test.reslt.
    for (const auto &kv : map.entries()) {
        const std::string name = kv.first.Scalar();
        bool known = false;
        for (const char *a : allowed)
            known = known || name == a;
        if (!known) {
            std::string list;
            for (const char *a : allowed)
                list += std::string(list.empty() ? "" : ", ") + a;
            fail(file, kv.first, key + "." + name, "unknown key (expected " + list + ")");
        }
    }
}

std::optional<std::uint16_t> registerByName(const std::string &name)
{
    static const std::pair<const char *, std::uint16_t> names[] = {
        {"channel", kChannel},     {"mask", kMask},         {"time_high", kTimeHigh},
        {"time_low", kTimeLow},    {"command", kCommand},   {"result", kResult},
        {"self_test", kSelfTest},  {"revision", kRevision},
    };
    for (const auto &[n, off] : names)
        if (name == n)
            return off;
    // "stateN" maps to the Nth state word. For example, "state3" gives 0x18 + 2*2 = 0x1C. A bare
    // "state" is not matched here.
    for (int n = 1; n <= kChannels; ++n)
        if (name == "state" + std::to_string(n))
            return static_cast<std::uint16_t>(kState1 + 2 * (n - 1));
    return std::nullopt;
}

void readSelfTest(const std::string &file, const yamltree::Node &node, Config &config)
{
    if (!node.IsMap())
        fail(file, node, "self_test", "must be a mapping such as {result: 3}");
    onlyKeys(file, node, "self_test", {"result"});
    const yamltree::Node result = node["result"];
    if (!result)
        fail(file, node, "self_test", "the key result is missing");
    // The range starts at 1, so a result of 0 is refused.
    config.selfTestCode = static_cast<std::uint16_t>(
        integer(file, result, "self_test.result", 1, 0xFFFF, "a non-zero fault code 1-65535"));
}

void readStates(const std::string &file, const yamltree::Node &node, Config &config)
{
    // The list must hold exactly kChannels words; the first one is channel 1's.
    if (!node.IsSequence() || node.size() != kChannels)
        fail(file, node, "states", "must be a list of ten state words, channel 1 first");
    std::array<std::uint16_t, kChannels> words{};
    for (int n = 0; n < kChannels; ++n)
        words[n] = static_cast<std::uint16_t>(integer(file, node.item(n),
                                                      "states[" + std::to_string(n) + "]", 0,
                                                      0xFFFF, "a 16-bit word 0-65535"));
    config.forcedStates = words;
}

void readFault(const std::string &file, const yamltree::Node &node, const std::string &key,
               Config &config)
{
    if (!node.IsMap())
        fail(file, node, key, "must be a mapping such as {register: state, access: read, "
                              "status: -1073807339}");
    onlyKeys(file, node, key, {"register", "access", "status"});

    const yamltree::Node reg = node["register"];
    if (!reg)
        fail(file, node, key, "the key register is missing");
    std::vector<ViBusAddress> offsets;
    const std::string regKey = key + ".register";
    // The name "state" is tested before registerByName because it stands for all the state words
    // at once and produces one fault per word.
    if (reg.IsScalar() && reg.Scalar() == "state") {
        for (int n = 0; n < kChannels; ++n)
            offsets.push_back(kState1 + 2 * n);
    } else if (auto byName = reg.IsScalar() ? registerByName(reg.Scalar()) : std::nullopt) {
        offsets.push_back(*byName);
    } else {
        long long off = 0;
        if (!reg.IsScalar() || !wholeNumber(reg, off))
            fail(file, reg, regKey,
                 "must be a register name (channel, mask, time_high, time_low, command, result, "
                 "self_test, revision, state, state1-state10) or an offset, got «" +
                     (reg.IsScalar() ? reg.Scalar() : std::string("?")) + "»");
        // A numeric offset gets the same range and even-alignment rule that check() applies, so a
        // fault can only be set where an access would reach it.
        if (off < kFirstOwn || off > kLastOwn || (off & 1) != 0)
            fail(file, reg, regKey,
                 "offset " + reg.Scalar() + " is not an even offset 0x08-0x3E of the module");
        offsets.push_back(static_cast<ViBusAddress>(off));
    }

    // Without an access key the fault applies to both reads and writes.
    Access access = Access::Any;
    if (const yamltree::Node acc = node["access"]) {
        const std::string a = acc.IsScalar() ? acc.Scalar() : "";
        if (a == "read")
            access = Access::Read;
        else if (a == "write")
            access = Access::Write;
        else if (a != "any")
            fail(file, acc, key + ".access", "must be read, write or any, got «" + a + "»");
    }

    const yamltree::Node st = node["status"];
    if (!st)
        fail(file, node, key, "the key status is missing");
    // The range admits a status written either signed or as unsigned hex. For example, 0xBFFF0015
    // passes through uint32 into ViStatus as -1073807339.
    const long long raw = integer(file, st, key + ".status", INT32_MIN, UINT32_MAX,
                                  "a negative VISA error status such as -1073807339 or "
                                  "0xBFFF0015");
    const auto status = static_cast<ViStatus>(static_cast<std::uint32_t>(raw));
    // Zero and positive codes are refused, so an injected fault always reads as an error status.
    if (status >= 0)
        fail(file, st, key + ".status",
             "must be a negative VISA error status, got " + st.Scalar());

    for (ViBusAddress off : offsets)
        config.faults.push_back({off, access, status});
}

void readFaults(const std::string &file, const yamltree::Node &node, Config &config)
{
    if (!node.IsSequence())
        fail(file, node, "faults", "must be a list of {register, access, status} entries");
    // Entries are read in file order and labelled "faults[i]". That order becomes the order
    // check() searches.
    for (std::size_t i = 0; i < node.size(); ++i)
        readFault(file, node.item(i), "faults[" + std::to_string(i) + "]", config);
}

} // namespace

std::unique_ptr<DeviceModel> makeTmv72Module(const yamltree::Node &device, const std::string &file,
                                             std::string &error)
{
    Config config;
    try {
        // A device that is missing or not a mapping yields the default configuration, not an
        // error.
        if (device && device.IsMap()) {
            if (const yamltree::Node n = device["self_test"])
                readSelfTest(file, n, config);
            if (const yamltree::Node n = device["states"])
                readStates(file, n, config);
            if (const yamltree::Node n = device["faults"])
                readFaults(file, n, config);
        }
    } catch (const KeyError &e) {
        // The first bad key stops reading. No model is made and its message is returned in
        // `error`.
        error = e.text;
        return nullptr;
    }
    return std::make_unique<Tmv72Module>(std::move(config));
}

const std::vector<std::string> &tmv72ModuleKeys()
{
    // These are the keys this file reads from the device mapping; the same list is passed to
    // registerDeviceModel.
    static const std::vector<std::string> keys{"self_test", "states", "faults"};
    return keys;
}

namespace {

// The call runs when this variable is initialised; the bool exists only to hold its result.
[[maybe_unused]] const bool registered = registerDeviceModel(
    {RKTMV72_MODEL_CODE, RKTMV72_MANUFACTURER_ID, tmv72ModuleKeys(), makeTmv72Module, "TMV72-10", ""});

} // namespace

} // namespace visasim
