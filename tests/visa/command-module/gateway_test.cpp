// The wire against the test gateway (tmv72-gateway) on loopback, started as
// a child process for each test: VXI-11 through its own portmapper, and
// Prologix-style adapters on a pseudo-terminal and a TCP port. The device
// behind it is its echo device: a query comes back as a block of itself.
#include "visa/command-module/controller_url.h"
#include "visa/command-module/prologix.h"
#include "visa/command-module/vxi11.h"
#include "visa/command-module/vxi11_transport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <sstream>
#include <string>
#include <vector>

using namespace cmdmod;

namespace {

// What the echo device answers to a query.
std::string block(const std::string &message)
{
    const std::string length = std::to_string(message.size());
    // The first digit counts the digits of the length, so "*IDN?" gives "#15*IDN?" and a 2501-byte
    // message gives "#42501" followed by the message.
    return "#" + std::to_string(length.size()) + length + message;
}

// Each test starts its own gateway, and TearDown always kills it, so a test that fails part way
// leaves no process behind; pid_ is -1 whenever none is running.
class Gateway : public ::testing::Test {
protected:
    void TearDown() override { stop(); }

    // Starts the gateway with `args` and reads the lines it prints when ready.
    void start(std::vector<std::string> args = {})
    {
        // The pipe carries the child's standard output back to the parent, which reads the
        // gateway's ready lines from it.
        int out[2];
        ASSERT_EQ(::pipe(out), 0);
        pid_ = ::fork();
        ASSERT_GE(pid_, 0);
        // In the child, PR_SET_PDEATHSIG makes the kernel kill the gateway if the test process
        // dies, and standard output is moved onto the pipe; _exit(127) runs only if execv fails,
        // so the child never returns into the test runner.
        if (pid_ == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            ::dup2(out[1], 1);
            ::close(out[0]);
            ::close(out[1]);
            // The argv entries point into `args`, which lives until execv in this same frame; the
            // const_cast is there because execv takes char *const[].
            std::vector<char *> argv{const_cast<char *>(GATEWAY_PATH)};
            for (std::string &a : args)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(GATEWAY_PATH, argv.data());
            ::_exit(127);
        }
        ::close(out[1]);
        std::string text;
        // A guard against a gateway that never gets ready.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        // The loop ends once a "prologix-tcp " key and a newline after it have both arrived, and
        // it takes that complete line as the sign of readiness; anything printed later is not
        // read.
        while (text.find("prologix-tcp ") == std::string::npos ||
               text.find('\n', text.find("prologix-tcp ")) == std::string::npos) {
            // Polling in one-second slices lets the deadline be checked even when nothing arrives;
            // revents of 0 means the slice passed empty.
            pollfd p{out[0], POLLIN, 0};
            ASSERT_EQ(::poll(&p, 1, 1000) >= 0, true);
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the gateway printed: " << text;
            if (p.revents == 0)
                continue;
            char buffer[256];
            const ssize_t n = ::read(out[0], buffer, sizeof buffer);
            // A read of 0 is end of file: the child exited, or execv failed, before it printed its
            // ready lines.
            ASSERT_GT(n, 0) << "the gateway ended before it was ready: " << text;
            text.append(buffer, std::size_t(n));
        }
        ::close(out[0]);
        // The text is read as whitespace-separated key and value pairs, for example "portmapper
        // 40123" becoming printed_["portmapper"] = "40123"; a key printed twice keeps its last
        // value.
        std::istringstream lines(text);
        std::string key, value;
        while (lines >> key >> value)
            printed_[key] = value;
        // at() throws if no portmapper line came, and stoi throws if its value is not a number.
        portmapper_ = static_cast<std::uint16_t>(std::stoi(printed_.at("portmapper")));
        // The tests must reach the gateway's own portmapper, never the system's on port 111.
        ASSERT_NE(portmapper_, 111);
    }

    // SIGKILL and then waitpid reap the child, so no zombie is left; resetting pid_ lets TearDown
    // call this again after a test's own stop() without effect.
    void stop()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        pid_ = -1;
    }

    std::string vxi11Url(const std::string &device = "gpib0,9,0") const
    {
        return "vxi11://127.0.0.1:" + std::to_string(portmapper_) + "/" + device;
    }

    // Failures are recorded with EXPECT, because an ASSERT cannot return a value, and the result
    // is returned whether or not it was made.
    std::unique_ptr<Transport> transport(const std::string &text)
    {
        ControllerUrl url;
        std::string error;
        EXPECT_TRUE(parseControllerUrl(text, url, error)) << error;
        auto made = makeTransport(url, error);
        EXPECT_TRUE(made) << error;
        return made;
    }

    pid_t pid_ = -1;
    std::map<std::string, std::string> printed_;
    std::uint16_t portmapper_ = 0;
};

TEST_F(Gateway, ALinkIsMadeToTheRightDeviceNameOnly)
{
    start();
    // Only the exact address matches, with "gpib0" accepted in either case; a missing or different
    // secondary address and other names are refused with VXI-11 error 3.
    const std::pair<const char *, ViStatus> cases[] = {
        {"gpib0,9,0", VI_SUCCESS},
        {"GPIB0,9,0", VI_SUCCESS},
        {"gpib0,9", VI_ERROR_RSRC_NFOUND},
        {"gpib0,9,1", VI_ERROR_RSRC_NFOUND},
        {"inst0", VI_ERROR_RSRC_NFOUND},
    };
    for (const auto &[device, status] : cases) {
        auto t = transport(vxi11Url(device));
        std::string error;
        EXPECT_EQ(t->connect(error), status) << device << ": " << error;
        if (status != VI_SUCCESS) {
            EXPECT_NE(error.find("device not accessible (3)"), std::string::npos) << error;
            // The reason must also name the transport, as describe() gives it.
            EXPECT_NE(error.find(t->describe()), std::string::npos) << error;
        }
    }
}

TEST_F(Gateway, NothingListeningOnThePortmappersPortIsNotFound)
{
    start();
    const std::uint16_t port = portmapper_;
    // After stop() nothing listens on the port that was the portmapper's, so connect must fail as
    // not found and name that portmapper's address.
    stop();
    auto t = transport("vxi11://127.0.0.1:" + std::to_string(port) + "/gpib0,9,0");
    std::string error;
    EXPECT_EQ(t->connect(error), VI_ERROR_RSRC_NFOUND) << error;
    EXPECT_NE(error.find("the portmapper at 127.0.0.1:" + std::to_string(port)), std::string::npos)
        << error;
}

TEST_F(Gateway, MessagesAndAnswersCrossWholeInChunksOfTheGatewaysSize)
{
    // "--max-recv 100" makes the gateway take and give at most 100 bytes a call, so long messages
    // and answers must cross in several chunks.
    start({"--max-recv", "100"});
    auto t = transport(vxi11Url());
    std::string error;
    ASSERT_EQ(t->connect(error), VI_SUCCESS) << error;
    std::string answer;
    ASSERT_EQ(t->write("*IDN?"), VI_SUCCESS);
    ASSERT_EQ(t->read(answer, 4096), VI_SUCCESS);
    EXPECT_EQ(answer, "TMV72,GATEWAY ECHO DEVICE,0,1.0");

    // Every byte value, and longer than a chunk each way: 100 bytes a call.
    std::string message;
    // 2500 bytes cycle through all 256 values nine times and a bit; with the '?' the message is
    // 2501 bytes, or 26 calls of up to 100 bytes, and the answer "#42501..." is 2507 bytes, under
    // the 4096 limit.
    for (int i = 0; i < 2500; ++i)
        message += char(i % 256);
    // The trailing '?' is what makes the message a query that the echo device answers.
    message += '?';
    ASSERT_EQ(t->write(message), VI_SUCCESS);
    ASSERT_EQ(t->read(answer, 4096), VI_SUCCESS);
    EXPECT_EQ(answer, block(message));

    // A message that asks nothing leaves nothing to read.
    t->setTimeout(300);
    ASSERT_EQ(t->write("VXI:WRITE 24,8,1"), VI_SUCCESS);
    EXPECT_EQ(t->read(answer, 4096), VI_ERROR_TMO);
}

TEST_F(Gateway, AnAnswerOverTheLimitIsReadToItsEndAndRefused)
{
    start({"--max-recv", "64"});
    auto t = transport(vxi11Url());
    std::string error;
    ASSERT_EQ(t->connect(error), VI_SUCCESS) << error;
    // The 501-byte query comes back as "#3501" plus 501 bytes, 506 in all, which is over the limit
    // of 100 and so refused with VI_ERROR_IO.
    const std::string message(500, 'q');
    std::string answer;
    ASSERT_EQ(t->write(message + "?"), VI_SUCCESS);
    EXPECT_EQ(t->read(answer, 100), VI_ERROR_IO);
    // Whatever the transport keeps of a refused answer is at most the limit plus one byte.
    EXPECT_LE(answer.size(), 101u);
    // Nothing of it is left to spoil the next answer.
    ASSERT_EQ(t->write("*IDN?"), VI_SUCCESS);
    ASSERT_EQ(t->read(answer, 100), VI_SUCCESS);
    EXPECT_EQ(answer, "TMV72,GATEWAY ECHO DEVICE,0,1.0");
}

TEST_F(Gateway, TheLockKeepsOtherLinksOutUntilItIsReleased)
{
    start();
    vxi11::Link a, b;
    std::string error;
    // Two links to one device, opened the same way, stand for two clients.
    ASSERT_EQ(a.open("127.0.0.1", portmapper_, "gpib0,9,0", 2000, error), VI_SUCCESS) << error;
    ASSERT_EQ(b.open("127.0.0.1", portmapper_, "gpib0,9,0", 2000, error), VI_SUCCESS) << error;
    ASSERT_EQ(a.lock(0, error), VI_SUCCESS) << error;
    // b waits its 200 ms for the lock and is then refused with VXI-11 error 11.
    EXPECT_EQ(b.lock(200, error), VI_ERROR_RSRC_LOCKED);
    EXPECT_NE(error.find("device locked by another link (11)"), std::string::npos) << error;
    EXPECT_EQ(b.write("*IDN?", 300, error), VI_ERROR_RSRC_LOCKED);
    // Releasing a lock that another link holds is refused as not locked.
    EXPECT_EQ(b.unlock(error), VI_ERROR_SESN_NLOCKED);
    // The holder's own calls are answered: their timeout only guards a hang.
    ASSERT_EQ(a.write("*IDN?", 10000, error), VI_SUCCESS) << error;
    std::string answer;
    ASSERT_EQ(a.read(answer, 100, 10000, error), VI_SUCCESS) << error;

    ASSERT_EQ(a.unlock(error), VI_SUCCESS) << error;
    // Once a releases its lock, b can take it, and then a is the link that is refused.
    ASSERT_EQ(b.lock(0, error), VI_SUCCESS) << error;
    EXPECT_EQ(a.write("*IDN?", 300, error), VI_ERROR_RSRC_LOCKED);
    // A link that goes takes its lock with it.
    b.close();
    EXPECT_EQ(a.lock(0, error), VI_SUCCESS) << error;
}

TEST_F(Gateway, AGatewayThatDiesMidSessionIsALostConnection)
{
    start();
    auto t = transport(vxi11Url());
    std::string error;
    ASSERT_EQ(t->connect(error), VI_SUCCESS) << error;
    ASSERT_EQ(t->write("*IDN?"), VI_SUCCESS);
    // The gateway is killed between the query and its read, so both the read and every later call
    // report the lost connection.
    stop();
    std::string answer;
    EXPECT_EQ(t->read(answer, 100), VI_ERROR_CONN_LOST);
    EXPECT_EQ(t->write("*IDN?"), VI_ERROR_CONN_LOST);
}

TEST_F(Gateway, AGatewayThatStopsAnsweringIsATimeout)
{
    // create_link and one write answered, then silence.
    start({"--mute-after", "2"});
    auto t = transport(vxi11Url());
    t->setTimeout(300);
    std::string error;
    ASSERT_EQ(t->connect(error), VI_SUCCESS) << error;
    ASSERT_EQ(t->write("*IDN?"), VI_SUCCESS);
    std::string answer;
    EXPECT_EQ(t->read(answer, 100), VI_ERROR_TMO);
    // Once the gateway is silent, a write also runs out its 300 ms instead of failing at once.
    EXPECT_EQ(t->write("*IDN?"), VI_ERROR_TMO);
}

TEST_F(Gateway, AGatewayThatDiesOnACallIsALostConnection)
{
    // "--die-after 1" lets only create_link be answered, so the first write meets a gateway that
    // has gone.
    start({"--die-after", "1"});
    auto t = transport(vxi11Url());
    std::string error;
    ASSERT_EQ(t->connect(error), VI_SUCCESS) << error;
    EXPECT_EQ(t->write("*IDN?"), VI_ERROR_CONN_LOST);
}

// Prologix-style adapters: the same device over the pseudo-terminal and over
// TCP.
class PrologixGateway : public Gateway, public ::testing::WithParamInterface<bool> {
protected:
    std::string url(const std::string &address) const
    {
        return GetParam() ? "prologix+tcp://127.0.0.1:" + printed_.at("prologix-tcp") + "?" + address
                          : "prologix://" + printed_.at("prologix") + "?" + address;
    }
};

TEST_P(PrologixGateway, MessagesWithEveryByteCrossEscapedAndAnswersComeBackWhole)
{
    start();
    auto t = transport(url("pad=9&sad=0"));
    t->setTimeout(2000);
    std::string error;
    ASSERT_EQ(t->connect(error), VI_SUCCESS) << error;
    std::string answer;
    ASSERT_EQ(t->write("*IDN?"), VI_SUCCESS);
    // The cast holds because a prologix URL makes a PrologixTransport; lastError() adds the
    // transport's own reason to a failure.
    ASSERT_EQ(t->read(answer, 4096), VI_SUCCESS) << static_cast<PrologixTransport &>(*t).lastError();
    EXPECT_EQ(answer, "TMV72,GATEWAY ECHO DEVICE,0,1.0");

    const std::vector<std::string> messages = {
        "++ver?", "A+B\r\nC\x1b" "D?", std::string("\0\n\n\xff?", 5), std::string(3000, '\n') + "?"};
    for (const std::string &message : messages) {
        ASSERT_EQ(t->write(message), VI_SUCCESS);
        ASSERT_EQ(t->read(answer, 8192), VI_SUCCESS) << static_cast<PrologixTransport &>(*t).lastError();
        // Each message, with its adapter prefix, CR, LF, ESC, NUL and 0xff bytes, must come back
        // unchanged inside the block, so any byte the wire altered or took as an end would fail
        // here.
        EXPECT_EQ(answer, block(message));
    }
}

TEST_P(PrologixGateway, NoAnswerIsATimeout)
{
    start();
    // connect succeeds in each case because it is expected to reach the adapter only; the silence
    // comes from a message without '?' or from addresses at which no device answers.
    const std::pair<const char *, const char *> cases[] = {
        {"pad=9&sad=0", "VXI:WRITE 24,8,1"}, // a message that asks nothing
        {"pad=9&sad=1", "*IDN?"},            // a device nobody is
        {"pad=8", "*IDN?"},
    };
    for (const auto &[address, message] : cases) {
        auto t = transport(url(address));
        t->setTimeout(300);
        std::string error;
        ASSERT_EQ(t->connect(error), VI_SUCCESS) << error;
        ASSERT_EQ(t->write(message), VI_SUCCESS);
        std::string answer;
        EXPECT_EQ(t->read(answer, 100), VI_ERROR_TMO) << address;
        // The reason carries the timeout set just above.
        EXPECT_NE(static_cast<PrologixTransport &>(*t).lastError().find("no answer within 300 ms"),
                  std::string::npos);
    }
}

// Each Prologix test runs twice, named Pty and Tcp after the wire.
INSTANTIATE_TEST_SUITE_P(Wire, PrologixGateway, ::testing::Values(false, true),
                         [](const auto &info) { return info.param ? "Tcp" : "Pty"; });

TEST(PrologixAdapter, NoAdapterIsNotFound)
{
    auto missing = PrologixTransport({false, "/nonexistent/ttyUSB9", "", 0, 9, -1});
    std::string error;
    // A path that does not exist is not found, and the reason names the path.
    EXPECT_EQ(missing.connect(error), VI_ERROR_RSRC_NFOUND);
    EXPECT_NE(error.find("/nonexistent/ttyUSB9"), std::string::npos) << error;
    auto notSerial = PrologixTransport({false, "/dev/null", "", 0, 9, -1});
    // /dev/null exists but is not a serial device, and it is refused with a reason that says so.
    EXPECT_EQ(notSerial.connect(error), VI_ERROR_RSRC_NFOUND);
    EXPECT_NE(error.find("not a serial device"), std::string::npos) << error;
}

} // namespace
