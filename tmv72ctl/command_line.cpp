/*
 * Turns tmv72ctl's arguments into a Request with CLI11: the global options --resource or --slot
 * and --json, then one Step for each verb, in the order typed. Validators check channel numbers,
 * channel lists and times against the driver's limits during parsing. The verb callbacks then
 * reuse the same parse helpers to fill each Step. One shared Arguments buffer takes a verb's
 * positionals; that verb's callback consumes it and clears it for the next verb. Help, version and
 * bad arguments end with an exit code and no request.
 */
#include "tmv72ctl/command_line.h"

#include "platform/rktmv72.h"
#include "tmv72/version.h"

#include <CLI/CLI.hpp>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <ostream>
#include <string_view>


namespace {

constexpr int kChannels = RKTMV72_CHANNELS;
constexpr double kMinSeconds = RKTMV72_TIME_MIN;
constexpr double kMaxSeconds = RKTMV72_TIME_MAX;

// A number of seconds as the help writes it: 0.001, 0.05, 100.
std::string secondsText(double seconds)
{
    char text[32];
    // %g drops trailing zeros, so 0.05 prints as "0.05" and 100 prints as "100".
    std::snprintf(text, sizeof text, "%g", seconds);
    return text;
}

const std::string kChannelRange = "1-" + std::to_string(kChannels);
const std::string kSecondsRange = secondsText(kMinSeconds) + "-" + secondsText(kMaxSeconds);

bool parseChannel(std::string_view text, int &channel)
{
    // The end check rejects trailing text such as "3x". The range check rejects 0 and anything
    // above kChannels. Empty text fails in from_chars itself.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), channel);
    return ec == std::errc() && end == text.data() + text.size() && channel >= 1 &&
           channel <= kChannels;
}

bool parseChannelList(std::string_view text, std::vector<int> &channels)
{
    channels.clear();
    for (;;) {
        // Trace of "2,3": the comma is at index 1, so "2" is parsed and the prefix "2," is
        // dropped. Then find gives npos, substr takes all of "3", and the list is complete. An
        // empty item, as in "2,,7" or "2,", fails the whole list; duplicates are kept.
        const std::size_t comma = text.find(',');
        int channel = 0;
        if (!parseChannel(text.substr(0, comma), channel))
            return false;
        channels.push_back(channel);
        if (comma == std::string_view::npos)
            return true;
        text.remove_prefix(comma + 1);
    }
}

bool parseSeconds(std::string_view text, double &seconds)
{
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    // from_chars accepts "inf" and "nan"; isfinite and the bounds keep them out.
    return ec == std::errc() && end == text.data() + text.size() && std::isfinite(seconds) &&
           seconds >= kMinSeconds && seconds <= kMaxSeconds;
}

// A validator passes by returning an empty string; otherwise it returns its message. The second
// argument is the text shown in the help.
const CLI::Validator channelCheck(
    [](std::string &text) {
        int channel = 0;
        return parseChannel(text, channel) ? std::string()
                                           : "'" + text + "' is not a channel number " + kChannelRange;
    },
    kChannelRange);

const CLI::Validator channelListCheck(
    [](std::string &text) {
        std::vector<int> channels;
        return parseChannelList(text, channels)
                   ? std::string()
                   : "'" + text + "' is not a list of channel numbers " + kChannelRange +
                         " such as 2,3,7";
    },
    "N,N,...");

const CLI::Validator secondsCheck(
    [](std::string &text) {
        double seconds = 0;
        return parseSeconds(text, seconds)
                   ? std::string()
                   : "'" + text + "' is not a time of " + secondsText(kMinSeconds) +
                         " to " + secondsText(kMaxSeconds) + " seconds";
    },
    kSecondsRange);

// The verbs' arguments as typed; a verb's callback runs as soon as its
// arguments are read, so each occurrence of a verb gets a step of its own.
struct Arguments {
    std::string channel;
    std::string channels;
    std::string seconds;
};

} // namespace

ParseResult parseCommandLine(int argc, const char *const *argv, std::ostream &out,
                             std::ostream &err)
{
    Request request;
    Arguments args;

    CLI::App app{"Drives ТМВ72-10 command modules through VISA. Verbs run in the order given, "
                 "on one session with the module.",
                 "tmv72ctl"};
    app.fallthrough(); // --json and the rest may also follow the verbs
    app.set_version_flag("--version", std::string("tmv72ctl " TMV72_VERSION));
    app.footer("Exit status: 0 done, 1 the driver, VISA or the module failed, 2 bad arguments.\n"
               "See tmv72ctl(1).");
    auto *resource = app.add_option("--resource", request.resource,
                                    "the module's VISA resource name, e.g. VXI0::24::INSTR");
    auto *slot = app.add_option("--slot", request.slot, "the module in this mainframe slot")
                     ->check(CLI::Range(1, 12));
    // Giving both --resource and --slot is a parse error.
    resource->excludes(slot);
    app.add_flag("--json", request.json, "print results as JSON, one object a line");

    auto addVerb = [&](const char *name, const std::string &help, Verb verb) {
        CLI::App *sub = app.add_subcommand(name, help);
        // The callback runs as soon as this verb's own arguments are read, before the next verb.
        // That is how "on 3 off 3" becomes two steps in that order.
        sub->immediate_callback();
        sub->callback([&request, &args, sub, verb] {
            Step step{verb, sub->get_name(), 0, {}, 0};
            // The text has already passed its validator, so the parse results are not checked
            // again. Each argument typed is appended to words after a space; channel "3" appends "
            // 3".
            if (!args.channel.empty()) {
                parseChannel(args.channel, step.channel);
                step.words += " " + args.channel;
            }
            if (!args.channels.empty()) {
                parseChannelList(args.channels, step.channels);
                step.words += " " + args.channels;
            } else if (verb == Verb::Start) {
                for (int n = 1; n <= kChannels; ++n)
                    step.channels.push_back(n);
            }
            if (!args.seconds.empty()) {
                parseSeconds(args.seconds, step.seconds);
                step.words += " " + args.seconds;
            }
            request.steps.push_back(step);
            // The buffer is cleared so the next verb does not inherit these values; an empty field
            // means that verb had no such argument.
            args = Arguments{};
        });
        return sub;
    };
    auto channelArg = [&](CLI::App *sub) {
        sub->add_option("channel", args.channel, "channel " + kChannelRange)->required()->check(channelCheck);
    };
    auto secondsArg = [&](CLI::App *sub) {
        sub->add_option("seconds", args.seconds, "time in seconds, " + kSecondsRange)
            ->required()
            ->check(secondsCheck);
    };

    addVerb("list", "list the ТМВ72-10 modules found", Verb::List);
    addVerb("state", "print the ten channels' state words", Verb::State);
    channelArg(addVerb("on", "switch a channel on, until switched off", Verb::On));
    channelArg(addVerb("off", "switch a channel off", Verb::Off));
    CLI::App *command = addVerb("command", "switch a channel on for a time", Verb::Command);
    channelArg(command);
    secondsArg(command);
    CLI::App *group = addVerb("group", "switch channels on together for a time", Verb::Group);
    group->add_option("channels", args.channels, "channels, e.g. 2,3,7")
        ->required()
        ->check(channelListCheck);
    secondsArg(group);
    CLI::App *time = addVerb("time", "set a channel's own time for start", Verb::Time);
    channelArg(time);
    secondsArg(time);
    // Unlike group's list, start's channel list is not required.
    addVerb("start", "timed start: each channel on for its own time (all ten by default)",
            Verb::Start)
        ->add_option("channels", args.channels, "channels, e.g. 2,3,7")
        ->check(channelListCheck);
    addVerb("self-test", "run the module's self-test", Verb::SelfTest);
    addVerb("reset",
            "reset the module: all channels off, times back to " +
                secondsText(RKTMV72_DEFAULT_TIME) + " s",
            Verb::Reset);
    addVerb("revision", "print the driver's and the module's revisions", Verb::Revision);

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp &) {
        out << app.help();
        return {std::nullopt, 0};
    } catch (const CLI::CallForVersion &version) {
        out << version.what() << '\n';
        return {std::nullopt, 0};
    } catch (const CLI::ParseError &error) {
        // Each parse error is reported as a single line on err.
        err << "tmv72ctl: " << error.what() << " (see tmv72ctl --help)\n";
        return {std::nullopt, kExitBadArguments};
    }
    // Options alone, such as "--json", parse cleanly but leave nothing to run.
    if (request.steps.empty()) {
        err << "tmv72ctl: no verb given (see tmv72ctl --help)\n";
        return {std::nullopt, kExitBadArguments};
    }
    return {std::move(request), 0};
}
