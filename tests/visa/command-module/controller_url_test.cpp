// The controller URLs: each kind read into its fields, every bad one refused
// with a line naming it, and the kinds this build cannot reach yet.
#include "visa/command-module/controller_url.h"

#include <gtest/gtest.h>

using cmdmod::ControllerUrl;
using Kind = cmdmod::ControllerUrl::Kind;

namespace {

// A Prologix adapter's serial port as each system names it.
#if defined(_WIN32)
const std::string kSerial = "COM3", kOtherSerial = "com12";
#else
// Windows names the adapter's port as a COM name, in either case; other systems give it an
// absolute device path.
const std::string kSerial = "/dev/ttyUSB0", kOtherSerial = "/dev/ttyACM1";
#endif
// No query is added here, so each case appends its own ?pad= and ?sad= parameters.
const std::string kProlo = "prologix://" + kSerial;

// Each case's text must parse, and the parsed fields must match the row, with the URL text kept
// exactly as given.
TEST(ControllerUrl, EachKindIsReadIntoItsFields)
{
    struct Case {
        std::string text;
        Kind kind;
        const char *host;
        int port;
        // Only one of device, path or resource is compared, chosen by kind at the ternary below.
        std::string device; // the gateway's device, the serial path or the VISA resource
        // A value of -1 means the part was not given and stays unset: vxi11 sets no addresses, and
        // visa leaves the secondary unset when it is left out.
        int board, pad, sad;
    };
    // Defaults show in these rows: vxi11 without a port gets 111 and prologix+tcp gets 1234. An
    // IPv6 host loses its brackets, and "gpib2::9" gives board 2 even in lower case.
    const Case cases[] = {
        {"vxi11://10.0.0.5/gpib0,9,0", Kind::Vxi11, "10.0.0.5", 111, "gpib0,9,0", 0, -1, -1},
        {"vxi11://gw.lab:4111/gpib0,9", Kind::Vxi11, "gw.lab", 4111, "gpib0,9", 0, -1, -1},
        {"vxi11://[fe80::1]:111/inst0", Kind::Vxi11, "fe80::1", 111, "inst0", 0, -1, -1},
        {"gpib://0/9/0", Kind::LinuxGpib, "", 0, "", 0, 9, 0},
        // without a secondary, gpib:// and prologix mean the system instrument's 0
        {"gpib://1/30", Kind::LinuxGpib, "", 0, "", 1, 30, 0},
        {"gpib://0/9/4", Kind::LinuxGpib, "", 0, "", 0, 9, 4},
        {kProlo + "?pad=9", Kind::Prologix, "", 0, kSerial, 0, 9, 0},
        {kProlo + "?sad=3&pad=9", Kind::Prologix, "", 0, kSerial, 0, 9, 3},
        {"prologix://" + kOtherSerial + "?pad=9&sad=0", Kind::Prologix, "", 0, kOtherSerial, 0, 9, 0},
        {"prologix+tcp://192.168.1.20?pad=9", Kind::PrologixTcp, "192.168.1.20", 1234, "", 0, 9, 0},
        {"prologix+tcp://adapter:5000/?pad=0&sad=30", Kind::PrologixTcp, "adapter", 5000, "", 0, 0, 30},
        {"visa://GPIB0::9::0::INSTR", Kind::Visa, "", 0, "GPIB0::9::0::INSTR", 0, 9, 0},
        {"visa://gpib2::9", Kind::Visa, "", 0, "gpib2::9", 2, 9, -1},
        {"visa://GPIB::7::INSTR", Kind::Visa, "", 0, "GPIB::7::INSTR", 0, 7, -1},
    };
    for (const Case &c : cases) {
        ControllerUrl url;
        std::string error;
        ASSERT_TRUE(cmdmod::parseControllerUrl(c.text, url, error)) << c.text << ": " << error;
        EXPECT_EQ(url.kind, c.kind) << c.text;
        EXPECT_EQ(url.text, c.text);
        EXPECT_EQ(url.host, c.host) << c.text;
        EXPECT_EQ(url.port, c.port) << c.text;
        // Vxi11 keeps its name in device and Prologix keeps the serial port in path; every other
        // kind is checked against resource, so gpib and prologix+tcp expect it empty.
        const std::string &named = c.kind == Kind::Vxi11      ? url.device
                                   : c.kind == Kind::Prologix ? url.path
                                                              : url.resource;
        EXPECT_EQ(named, c.device) << c.text;
        EXPECT_EQ(url.board, c.board) << c.text;
        EXPECT_EQ(url.pad, c.pad) << c.text;
        EXPECT_EQ(url.sad, c.sad) << c.text;
    }
}

// A refused URL's error must start with the quoted URL and contain the fragment that names the
// fault.
TEST(ControllerUrl, ABadOneIsRefusedNamingItAndWhatIsWrong)
{
    // Each fragment is searched as a substring, so a short one such as "from 1 to 65535" also
    // passes when the message quotes the port before it.
    const std::pair<std::string, const char *> cases[] = {
        {"", "empty"},
        {"http://10.0.0.5/", "unknown kind"},
        {"VXI11://h/gpib0,9", "unknown kind"},
        {"vxi11://10.0.0.5", "no device name"},
        {"vxi11://10.0.0.5/", "no device name"},
        {"vxi11:///gpib0,9", "no host"},
        {"vxi11://h:0/gpib0,9", "port \"0\" is not a number from 1 to 65535"},
        {"vxi11://h:65536/gpib0,9", "from 1 to 65535"},
        {"vxi11://h:/gpib0,9", "an empty port"},
        {"vxi11://h:x1/gpib0,9", "port \"x1\""},
        {"vxi11://[fe80::1/inst0", "without its closing ']'"},
        {"vxi11://h/gpib0, 9", "spaces or control characters"},
        {"gpib://0", "expected gpib://BOARD/PAD[/SAD]"},
        {"gpib://0/9/0/1", "expected gpib://BOARD/PAD[/SAD]"},
        {"gpib://0/31", "primary address \"31\" is not a number from 0 to 30"},
        {"gpib://0/9/96", "secondary address \"96\""},
        {"gpib://16/9", "board \"16\""},
        {"gpib://0/-1", "primary address \"-1\""},
#if defined(_WIN32)
        {"prologix:///dev/ttyUSB0?pad=9", "named COM1 to COM255"},
        {"prologix://COM0?pad=9", "named COM1 to COM255"},
        {"prologix://COM256?pad=9", "named COM1 to COM255"},
        {"prologix://COM3x?pad=9", "named COM1 to COM255"},
#else
        {"prologix://dev/ttyUSB0?pad=9", "absolute path"},
#endif
        {kProlo, "no primary address"},
        {kProlo + "?sad=0", "no primary address"},
        {kProlo + "?pad=9&baud=9600", "unknown parameter \"baud=9600\""},
        {kProlo + "?pad=", "primary address \"\""},
        {"prologix+tcp://?pad=9", "no host"},
        {"prologix+tcp://h:99999?pad=9", "port \"99999\""},
        {"visa://ASRL1::INSTR", "expected a GPIB resource"},
        {"visa://GPIB0::INSTR", "expected GPIB<board>::<primary>"},
        {"visa://GPIB0::9::0::1::INSTR", "expected GPIB<board>::<primary>"},
        {"visa://GPIB0::9::31", "secondary address \"31\""},
    };
    for (const auto &[text, what] : cases) {
        ControllerUrl url;
        std::string error;
        EXPECT_FALSE(cmdmod::parseControllerUrl(text, url, error)) << text;
        // An rfind starting at position 0 can only match at the start, so this is a prefix test.
        EXPECT_EQ(error.rfind("controller URL \"" + text + "\": ", 0), 0u) << error;
        EXPECT_NE(error.find(what), std::string::npos) << text << ": " << error;
    }
    // Control characters are not echoed into the line.
    ControllerUrl url;
    std::string error;
    // The newline and the terminal escape sequence in the host must be refused without reaching
    // the error text, where they could break or repaint a terminal.
    EXPECT_FALSE(cmdmod::parseControllerUrl("vxi11://h\n\x1b[2J/x", url, error));
    EXPECT_EQ(error.find_first_of("\n\x1b"), std::string::npos) << error;
    // At 2000 characters the URL is refused for its length alone, against the 1024 limit.
    EXPECT_FALSE(cmdmod::parseControllerUrl(std::string(2000, 'v'), url, error));
    EXPECT_NE(error.find("longer than 1024 characters"), std::string::npos);
}

// describe() gives the URL back in its full form. A missing port or secondary is filled in for
// prologix+tcp and gpib, while a vxi11 URL without a port is described without one.
TEST(ControllerUrl, TransportsAreMadeForWhatThisBuildReaches)
{
    const std::pair<std::string, std::string> cases[] = {
        {"vxi11://10.0.0.5:4111/gpib0,9,0", "vxi11://10.0.0.5:4111/gpib0,9,0"},
        {"vxi11://10.0.0.5/gpib0,9,0", "vxi11://10.0.0.5/gpib0,9,0"},
        {kProlo + "?pad=9&sad=0", kProlo + "?pad=9&sad=0"},
        // the secondary left out is the system instrument's 0
        {"prologix+tcp://h?pad=9", "prologix+tcp://h:1234?pad=9&sad=0"},
#if !defined(_WIN32)
        {"gpib://0/9/0", "gpib://0/9/0"},
        {"gpib://3/9", "gpib://3/9/0"},
#endif
        {"visa://GPIB0::9::0::INSTR", "visa://GPIB0::9::0::INSTR"},
    };
    for (const auto &[text, described] : cases) {
        ControllerUrl url;
        std::string error;
        ASSERT_TRUE(cmdmod::parseControllerUrl(text, url, error)) << error;
        // A null transport means failure, and in that case error holds the reason.
        const auto transport = cmdmod::makeTransport(url, error);
        ASSERT_TRUE(transport) << text << ": " << error;
        EXPECT_EQ(transport->describe(), described);
    }
#if defined(_WIN32)
    // linux-gpib is Linux's: the line names the board's resource in a
    // vendor's VISA instead.
    ControllerUrl url;
    std::string error;
    // On Windows the gpib URL still parses; only makeTransport refuses it.
    ASSERT_TRUE(cmdmod::parseControllerUrl("gpib://3/9", url, error)) << error;
    EXPECT_EQ(cmdmod::makeTransport(url, error), nullptr);
    // Board 3 and primary 9 reappear as GPIB3::9 in the suggested visa URL.
    EXPECT_NE(error.find("visa://GPIB3::9::INSTR"), std::string::npos) << error;
#endif
}

} // namespace
