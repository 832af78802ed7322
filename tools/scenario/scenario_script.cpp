/*
 * Turns an operator-action script into the Script that the runner plays. parseScript reads the
 * text line by line, splitWords cuts each line into words, and parseAction checks each verb's
 * argument count and values and builds an Action, recursing once for the action inside a `during`.
 * parseScript then sorts each action into the run's settings (mainframe, uir, gateway wire and
 * file), the list applied before start, or the list played after start. Every problem throws
 * ScriptError carrying the line number, so a malformed script is refused as a whole before
 * anything runs. A quoted word keeps a leading \x01 byte until its verb's check strips it, which
 * lets `during` insist that its title was quoted.
 */
#include "tools/scenario/scenario_script.h"

#include "platform/rktmv72.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <sstream>

namespace scenario {

namespace {

// Throws rather than exiting, so parseScript's caller decides how the line number and message are
// reported.
[[noreturn]] void fault(int line, const std::string &what)
{
    throw ScriptError{line, what};
}

} // namespace

// Splits a line into words; "..." is one word with \" \\ \n escapes.
std::vector<std::string> splitWords(const std::string &text, int line)
{
    // Words are separated by white space. A '#' that begins a word starts a comment running to the
    // end of the line, while a '#' inside a word is kept. Example: `set main X "a b\n" # note`
    // gives set, main, X and a quoted word holding "a b" and a newline.
    std::vector<std::string> words;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
            i++;
        if (i >= text.size() || text[i] == '#')
            break;
        std::string word;
        if (text[i] == '"') {
            i++;
            bool closed = false;
            while (i < text.size()) {
                char c = text[i++];
                if (c == '"') {
                    closed = true;
                    break;
                }
                if (c == '\\' && i < text.size()) {
                    char e = text[i++];
                    word += e == 'n' ? '\n' : e;
                } else {
                    word += c;
                }
            }
            if (!closed)
                fault(line, "a quoted text without its closing quote");
            // Because of the marker, the quoted empty word "" is one character long rather than
            // empty, and a quoted word is never mistaken for a bare one.
            words.push_back("\x01" + word); // marks a quoted word
        } else {
            while (i < text.size() && !std::isspace(static_cast<unsigned char>(text[i])))
                word += text[i++];
            words.push_back(word);
        }
    }
    return words;
}

std::string unquote(const std::string &word)
{
    return !word.empty() && word[0] == '\x01' ? word.substr(1) : word;
}

// The driver function named `name` ("rktmv72_close" ...), if there is one.
std::optional<rktmv72_function> driverFunction(const std::string &name)
{
    // Linear search by name over every function enumerator, so the names accepted are exactly
    // those rktmv72_function_name returns; an unknown name gives nullopt.
    for (int f = 0; f < RKTMV72_FUNCTION_COUNT; f++)
        if (name == rktmv72_function_name(static_cast<rktmv72_function>(f)))
            return static_cast<rktmv72_function>(f);
    return std::nullopt;
}

// Base 0 accepts 0x prefixes and treats a leading 0 as octal ("010" is 8). Leading white space is
// skipped by strtoll, but trailing characters, overflow (errno ERANGE) and the empty string are
// refused.
bool parseInt(const std::string &text, long long &value)
{
    if (text.empty())
        return false;
    errno = 0;
    char *end = nullptr;
    value = std::strtoll(text.c_str(), &end, 0);
    return errno == 0 && end && *end == '\0';
}

// Like parseInt, but it also refuses infinities and NaN, and overflow such as "1e400" sets ERANGE
// and is refused.
bool parseDouble(const std::string &text, double &value)
{
    if (text.empty())
        return false;
    errno = 0;
    char *end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return errno == 0 && end && *end == '\0' && std::isfinite(value);
}

bool isPanelName(const std::string &name)
{
    return name == "main" || name == "select" || name == "about";
}

std::shared_ptr<Action> parseAction(const std::vector<std::string> &words, int line)
{
    // Only the verb is unquoted here. The arguments keep their markers until each verb's check
    // runs, so the `during` branch can still see whether its title was quoted.
    auto action = std::make_shared<Action>();
    action->line = line;
    action->verb = unquote(words[0]);
    for (size_t i = 1; i < words.size(); i++)
        action->args.push_back(words[i]);
    const std::string &verb = action->verb;
    std::vector<std::string> &args = action->args;
    // Demands an exact argument count, then strips the quote markers from every argument. The
    // later comparisons, such as "kill" or "confirm", therefore match quoted and bare words alike.
    auto want = [&](size_t n, const char *usage) {
        if (args.size() != n)
            fault(line, std::string("usage: ") + usage);
        for (auto &a : args)
            a = unquote(a);
    };
    auto checkPanel = [&](const std::string &panel) {
        if (!isPanelName(panel))
            fault(line, "unknown panel '" + panel + "' (main, select or about)");
    };

    if (verb == "mainframe") {
        want(1, "mainframe FILE");
    } else if (verb == "uir") {
        want(1, "uir FILE");
    } else if (verb == "gateway") {
        // Before start: `gateway vxi11|prologix FILE`; after it: `gateway kill`.
        if (args.size() == 1) {
            want(1, "gateway kill");
            if (args[0] != "kill")
                fault(line, "usage: gateway vxi11|prologix FILE, or gateway kill");
        } else {
            want(2, "gateway vxi11|prologix FILE");
            if (args[0] != "vxi11" && args[0] != "prologix")
                fault(line, "gateway: the wire is vxi11 or prologix, not '" + args[0] + "'");
        }
    } else if (verb == "answer") {
        want(2, "answer confirm 0|1");
        if (args[0] != "confirm" || (args[1] != "0" && args[1] != "1"))
            fault(line, "usage: answer confirm 0|1");
    } else if (verb == "start") {
        want(0, "start");
    } else if (verb == "click" || verb == "leftclick" || verb == "value") {
        want(2, (verb + " PANEL CTRL").c_str());
        checkPanel(args[0]);
    } else if (verb == "set") {
        want(3, "set PANEL CTRL VALUE");
        checkPanel(args[0]);
    } else if (verb == "journal") {
        want(0, "journal");
    } else if (verb == "menu") {
        want(1, "menu CALLBACK");
    } else if (verb == "close") {
        want(1, "close PANEL");
        checkPanel(args[0]);
    } else if (verb == "tick") {
        // N defaults to 1. The argument is replaced with the parsed count, so execute reads a
        // plain decimal number: `tick 0x10` is stored as "16".
        if (args.size() > 1)
            fault(line, "usage: tick [N]");
        long long n = 1;
        if (args.size() == 1 && (!parseInt(unquote(args[0]), n) || n < 1 || n > 1000000))
            fault(line, "tick: N must be a whole number from 1 to 1000000, not '" +
                                  unquote(args[0]) + "'");
        args = {std::to_string(n)};
    } else if (verb == "wait") {
        want(1, "wait SECONDS");
        double s = 0;
        if (!parseDouble(args[0], s) || s < 0)
            fault(line, "wait: SECONDS must be a number of 0 or more, not '" + args[0] + "'");
    } else if (verb == "fail") {
        want(2, "fail FUNCTION STATUS");
        if (!driverFunction(args[0]))
            fault(line, "fail: '" + args[0] + "' is not a driver function");
        long long s = 0;
        // The status is range-checked here so that the later cast to ViStatus in the runner cannot
        // wrap.
        if (!parseInt(args[1], s) || s < INT32_MIN || s > INT32_MAX)
            fault(line, "fail: STATUS must be a 32-bit whole number, not '" + args[1] + "'");
    } else if (verb == "visafail") {
        // Three or four words are accepted. Any other count is checked against 3, which always
        // fails with the usage message.
        want(args.size() == 4 ? 4 : 3, "visafail FUNCTION N STATUS [done|always]");
        if (args.size() == 4 && args[3] != "done" && args[3] != "always")
            fault(line, "visafail: the last word is 'done' or 'always', not '" + args[3] + "'");
        long long n = 0, st = 0;
        if (!parseInt(args[1], n) || n < 1 || n > 1000000000)
            fault(line, "visafail: N must be a whole number from 1 to 1000000000, not '" +
                                  args[1] + "'");
        if (!parseInt(args[2], st) || st < INT32_MIN || st > INT32_MAX || st == 0)
            fault(line, "visafail: STATUS must be a non-zero 32-bit whole number, not '" +
                                  args[2] + "'");
    } else if (verb == "during") {
        // The title is checked through its marker before it is unquoted, so a bare word is
        // refused. The inner action is parsed from the remaining words with the same line number.
        // The arguments are then cleared, because title and inner carry everything.
        if (args.size() < 2 || args[0].empty() || args[0][0] != '\x01')
            fault(line, "usage: during \"TITLE\" ACTION");
        action->title = unquote(args[0]);
        // Checked before the inner action is parsed, so that a line of
        // nested "during" words is refused at the second one.
        const std::string iv = unquote(args[1]);
        if (iv == "start" || iv == "mainframe" || iv == "uir" || iv == "during" ||
            iv == "gateway")
            fault(line, "during: '" + iv + "' cannot run inside a box");
        std::vector<std::string> rest(std::make_move_iterator(args.begin() + 1), std::make_move_iterator(args.end()));
        action->inner = parseAction(rest, line);
        args.clear();
    } else {
        fault(line, "unknown action '" + verb + "'");
    }
    return action;
}

Script parseScript(const std::string &text)
{
    Script script;
    bool started = false;
    std::istringstream in(text);
    std::string lineText;
    int lineNo = 0;
    while (std::getline(in, lineText)) {
        lineNo++;
        // Each line is limited to maxLineLength characters; a longer line stops the parse even if
        // it is only a comment.
        if (lineText.size() > maxLineLength)
            fault(lineNo, "the line is longer than " + std::to_string(maxLineLength) + " characters");
        std::vector<std::string> words = splitWords(lineText, lineNo);
        if (words.empty())
            continue;
        auto action = parseAction(words, lineNo);
        // The two-argument form sets up the gateway and must come before start and at most once;
        // the one-argument form is `gateway kill`.
        if (action->verb == "gateway" && action->args.size() == 2) {
            if (started)
                fault(lineNo, "'gateway " + action->args[0] + "' must come before start");
            if (!script.gatewayWire.empty())
                fault(lineNo, "gateway comes only once");
            script.gatewayWire = action->args[0];
            script.gatewayMainframe = action->args[1];
        } else if (action->verb == "gateway") {
            if (!started)
                fault(lineNo, "'gateway kill' comes after start");
            if (script.gatewayWire.empty())
                fault(lineNo, "'gateway kill' without a gateway line before start");
            script.after.push_back(action);
        } else if (action->verb == "mainframe" || action->verb == "uir") {
            if (started)
                fault(lineNo, "'" + action->verb + "' must come before start");
            (action->verb == "mainframe" ? script.mainframe : script.uir) = action->args[0];
        } else if (action->verb == "start") {
            if (started)
                fault(lineNo, "start comes only once");
            started = true;
        } else if (!started) {
            const std::string &v = action->verb;
            if (v != "answer" && v != "fail" && v != "visafail" && v != "during")
                fault(lineNo, "'" + v + "' before start");
            script.before.push_back(action);
        } else {
            script.after.push_back(action);
        }
    }
    // The count from the last line read is reported, because a missing start belongs to no one
    // line.
    if (!started)
        fault(lineNo, "the script has no start");
    // A script names either its own simulated mainframe or a gateway that brings its own, never
    // both.
    if (!script.gatewayWire.empty() && !script.mainframe.empty())
        fault(lineNo, "a script has a mainframe or a gateway, not both");
    return script;
}

} // namespace scenario
