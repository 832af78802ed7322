// The scenario runner's script: operator actions, one a line (docs/scenarios.md).
// Parsing is apart from running, so that a fuzzer can reach it: a malformed
// script is a ScriptError naming its line, never an exit.
#pragma once

#include "platform/rktmv72.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace scenario {

struct Action {
    int line = 0;
    std::string verb;
    std::vector<std::string> args;
    std::string title;             // during
    std::shared_ptr<Action> inner; // during
};

struct ScriptError {
    int line;
    std::string what;
};

// A line is one action.
constexpr std::size_t maxLineLength = 4096;

// Splits a line into words; "..." is one word with \" \\ \n escapes, marked
// as quoted by a leading \x01.
std::vector<std::string> splitWords(const std::string &text, int line);
std::string unquote(const std::string &word);
// The driver function named `name` ("rktmv72_close" ...), if there is one.
std::optional<rktmv72_function> driverFunction(const std::string &name);
bool parseInt(const std::string &text, long long &value);
bool parseDouble(const std::string &text, double &value);
// One action from the words of its line; checks its verb and arguments.
std::shared_ptr<Action> parseAction(const std::vector<std::string> &words, int line);

struct Script {
    std::string mainframe; // as written, relative to the script's folder; empty: none
    std::string uir;       // likewise
    // `gateway vxi11|prologix FILE`: the panel reaches FILE's mainframe
    // through a command module behind tmv72-gateway on that wire.
    std::string gatewayWire;      // empty: no gateway
    std::string gatewayMainframe; // relative to the script's folder
    std::vector<std::shared_ptr<Action>> before; // answer, fail, visafail, during before start
    std::vector<std::shared_ptr<Action>> after;  // the actions after start, in order
};

// The whole script, checked before anything runs.
Script parseScript(const std::string &text);

} // namespace scenario
