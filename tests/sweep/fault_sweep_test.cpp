// The fault sweep: a full operator session (session.scn) is run again and
// again on the simulated mainframe, each time with one VISA call failed, as
// an error and as a warning, and each run is held to what must survive any
// bus fault:
//   - the program neither crashes nor hangs, and a confirmed exit ends it;
//   - a driver call that fails with an error reaches the operator as a box,
//     and a box of the operations lights the error lamp;
//   - no driver call in demo mode, none on a session already closed;
//   - at most one driver session open at a time;
//   - no VISA session, find list or driver's resource manager left open at
//     the end.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const long kError = -1073807339;  // a bus timeout
const long kWarning = 1073676420; // a VISA warning

std::vector<std::string> linesOf(const std::string &path)
{
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The session script, its mainframe given by its full path, with the lamp
// read inside every error box the session may open.
std::string sessionScript()
{
    std::ostringstream out;
    bool started = false;
    for (const std::string &line : linesOf(TMV72_SWEEP_DIR "/session.scn")) {
        if (line.rfind("mainframe ", 0) == 0) {
            out << "mainframe " << fs::path(TMV72_SWEEP_DIR "/" + line.substr(10)).lexically_normal().string() << "\n";
            continue;
        }
        if (started && !line.empty() && line[0] != '#')
            out << "during \"Сообщение об ошибке\" value main MAIN_ERROR_LED\n";
        out << line << "\n";
        started = started || line == "start";
    }
    return out.str();
}

struct SessionRun {
    int exitStatus = -1;
    std::vector<std::string> transcript;
    std::vector<std::string> trace; // every VISA call
};

SessionRun runSession(const fs::path &dir, const std::string &firstLine)
{
    const fs::path script = dir / "session.scn";
    std::ofstream(script) << firstLine << sessionScript();
    const fs::path transcript = dir / "transcript.out";
    const fs::path trace = dir / "visa.trace";
    fs::remove(trace);
    const std::string command = "TMV72_VISA_LIBRARY= TMV72_VISA_SIM= QT_QPA_PLATFORM=offscreen TMV72_VISA_TRACE="
                                + trace.string() + " timeout 60 " TMV72_SCENARIO_RUNNER " --backend memory "
                                + script.string() + " > " + transcript.string() + " 2> " + (dir / "stderr").string();
    const int raw = std::system(command.c_str());
    SessionRun run;
    run.exitStatus = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    run.transcript = linesOf(transcript.string());
    run.trace = linesOf(trace.string());
    return run;
}

// The status of a traced VISA call: "-> 0", or "-> NAME (0xHEX)".
long traceStatus(const std::string &line)
{
    const std::size_t arrow = line.find(" -> ");
    if (arrow == std::string::npos)
        return -1;
    const std::size_t hex = line.find("(0x", arrow);
    if (hex == std::string::npos)
        return std::stol(line.substr(arrow + 4));
    return static_cast<std::int32_t>(std::stoul(line.substr(hex + 3), nullptr, 16));
}

// What the run broke, one text each.
std::vector<std::string> violations(const SessionRun &run)
{
    std::vector<std::string> found;
    if (run.exitStatus != 0)
        found.push_back("the runner ended with status " + std::to_string(run.exitStatus) + " (crash, hang or script fault)");
    if (run.transcript.empty() || run.transcript.back() != "exit 0")
        found.push_back("the transcript does not end with the program's exit");
    for (const std::string &line : run.transcript) {
        if (line.rfind("value main MAIN_ONLINE_LED", 0) == 0)
            found.push_back("three confirmed exits did not end the program");
    }

    static const std::regex driverLine(R"(^driver (rktmv72_\w+)\((.*)\) -> (-?\d+)(.*)$)");
    static const std::regex sessionArg(R"(^#(\d+))");
    static const std::regex openedSession(R"( #(\d+)$)");
    std::set<std::string> open, closed, warned;
    bool demo = false;
    std::string unreported; // a failed driver call no box has told of yet
    for (std::size_t i = 0; i < run.transcript.size(); ++i) {
        const std::string &line = run.transcript[i];
        std::smatch m;
        if (line.rfind("popup ", 0) == 0) {
            unreported.clear();
            if (line.find("демо-режиме") != std::string::npos)
                demo = true;
            if (line.rfind("popup \"Сообщение об ошибке\"", 0) == 0
                && (i + 1 >= run.transcript.size() || run.transcript[i + 1] != "value main MAIN_ERROR_LED = 1"))
                found.push_back("the error box \"" + line + "\" came with the error lamp off");
            continue;
        }
        if (!std::regex_match(line, m, driverLine))
            continue;
        const std::string function = m[1];
        const std::string args = m[2];
        const long status = std::stol(m[3]);
        const std::string outputs = m[4];
        if (function == "rktmv72_error_message")
            continue;
        if (!unreported.empty())
            found.push_back("no box told of " + unreported);
        unreported.clear();
        // About asks the driver for its own revision, which needs no module.
        if (demo && function != "rktmv72_revision_query")
            found.push_back("a driver call in demo mode: " + line);
        std::smatch s;
        // A session whose close VISA answered with a warning is released;
        // closing it again (the operator's next exit) is all it may get.
        if (std::regex_search(args, s, sessionArg)
            && (closed.count(s[1]) || (warned.count(s[1]) && function != "rktmv72_close")))
            found.push_back("a driver call on a closed session: " + line);
        if (function == "rktmv72_init" && std::regex_search(outputs, s, openedSession)) {
            open.insert(s[1]);
            if (open.size() > 1)
                found.push_back("two driver sessions open after " + line);
        }
        if (function == "rktmv72_close" && status >= 0 && std::regex_search(args, s, sessionArg)) {
            open.erase(s[1]);
            (status == 0 ? closed : warned).insert(s[1]);
        }
        // The About panel shows the revision it got, as it always has, without a box.
        if (status < 0 && function != "rktmv72_revision_query")
            unreported = line;
    }
    if (!unreported.empty())
        found.push_back("no box told of " + unreported);

    // Every VISA object that was opened (a session, a find list, the driver's
    // resource managers) is closed by the end: a close that answers a warning
    // has closed it, one that answers an error has not. Discovery's resource
    // manager, the run's first, is kept for the whole run.
    static const std::regex opened(R"( (?:rm|vi|list)=(\d+))");
    static const std::regex closing(R"(^viClose\((\d+)\))");
    std::set<std::string> visaOpen;
    bool firstManager = true;
    for (const std::string &line : run.trace) {
        const long status = traceStatus(line);
        std::smatch m;
        if (firstManager && line.rfind("viOpenDefaultRM", 0) == 0) {
            firstManager = false;
        } else if (std::regex_search(line, m, opened) && status >= 0) {
            visaOpen.insert(m[1]);
        } else if (std::regex_search(line, m, closing) && status >= 0) {
            visaOpen.erase(m[1]);
        }
    }
    for (const std::string &handle : visaOpen)
        found.push_back("VISA object " + handle + " is left open at the end");
    return found;
}

// The calls are swept in shards, each a ctest of its own that takes every
// kShards-th call from its first: a shard stays short on a busy machine, and
// the shards of a fault kind together fail every call of the session.
constexpr int kShards = 16;

struct Shard {
    long status; // what the failed call answers
    int first;   // the shard's first call, 1 to kShards
};

class FaultSweepDir : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/tmv72-sweep-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override
    {
        if (!HasFailure())
            fs::remove_all(dir_);
    }
    fs::path dir_;
};

class FaultSweep : public FaultSweepDir, public ::testing::WithParamInterface<Shard> {};

} // namespace

TEST_F(FaultSweepDir, TheSessionWithoutAFaultKeepsThePanelWholeAndReachesVisa)
{
    const SessionRun clean = runSession(dir_, "");
    EXPECT_EQ(violations(clean), std::vector<std::string>{}) << "without any fault";
    EXPECT_GT(clean.trace.size(), 50u) << "the session reaches too little of VISA";
}

TEST_P(FaultSweep, EveryVisaCallFailedInTurnKeepsThePanelWhole)
{
    const Shard shard = GetParam();
    int failedRuns = 0;
    // Up to call n the faulted run makes the same calls as a run without a
    // fault, so a run that made fewer than n calls never reached call n:
    // the session has no more calls to fail.
    for (std::size_t n = shard.first;; n += kShards) {
        const SessionRun run = runSession(dir_, "visafail * " + std::to_string(n) + " " + std::to_string(shard.status) + "\n");
        const std::vector<std::string> broken = violations(run);
        if (!broken.empty()) {
            std::string all;
            for (const std::string &b : broken)
                all += "\n  " + b;
            ADD_FAILURE() << "VISA call " << n << " (" << (n <= run.trace.size() ? run.trace[n - 1] : "not reached")
                          << ") failed with " << shard.status << ":" << all
                          << "\n  (script and transcript in " << dir_.string() << ")";
            if (++failedRuns >= 5)
                break;
        }
        if (run.trace.size() < n) {
            ASSERT_GT(n, static_cast<std::size_t>(kShards)) << "the session never reached call " << n;
            break;
        }
    }
}

std::vector<Shard> allShards()
{
    std::vector<Shard> shards;
    for (long status : {kError, kWarning})
        for (int first = 1; first <= kShards; ++first)
            shards.push_back({status, first});
    return shards;
}

INSTANTIATE_TEST_SUITE_P(Faults, FaultSweep, ::testing::ValuesIn(allShards()), [](const auto &info) {
    const int first = info.param.first;
    return std::string(info.param.status < 0 ? "Error" : "Warning") + "_Calls" + (first < 10 ? "0" : "")
           + std::to_string(first) + "Every" + std::to_string(kShards);
});
