// The test gateway's simulated command module as a bus sees it: whole
// messages of SCPI in, whole answers out.
#include "tools/gateway/simulated_command_module.h"

#include <gtest/gtest.h>

namespace {

using gateway::SimulatedCommandModule;
using namespace std::string_literals;

class SimulatedModule : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        // Each test gets a fresh module loaded from the mainframe file; the ASSERT in SetUp stops
        // the test if loading fails.
        module = SimulatedCommandModule::load(MAINFRAME_FILE, error);
        ASSERT_TRUE(module) << error;
    }
    std::string ask(std::string_view message)
    {
        module->write(message);
        // A missing answer shows up as text in the failure instead of as an empty string.
        return module->read().value_or("(no answer)");
    }
    std::unique_ptr<SimulatedCommandModule> module;
};

TEST_F(SimulatedModule, AnswersEachMessageOfTheDialect)
{
    struct Case {
        std::string message;
        std::string answer;
    } const cases[] = {
        {"VXI:CONF:DLAD?", "+0,+24,+32"},
        {":vxi:configure:dladdress?;NUMB?", "+0,+24,+32;+3"},
        {"VXI:SEL 24;:VXI:CONF:INF?",
         "+24,+4092,+264,+3,+1,+2082304,+0,+0,+64,+0,+0,+5,+0,-1,+0,\"simulated\""},
        {"VXI:CONF:DLIS? 24", "24,0,4092,264,5,0,REG,A16,#H1FC600,#H40,READY,\"\",\"\",\"\",\"\""},
        {"VXI:READ? 24,2;:SYST:ERR?", "+264;+0,\"No error\""},
        {"diag:peek? #H1FC602,16", "+264"},
        {"DIAG:PEEK? 2082306,16;PEEK? #H1FC600,16", "+264;-4"},
        {"DIAG:UPL:SADD? #H1FC602,2", "#12\x01\x08"s},
        {"DIAG:DOWN:SADD #H1FC608,#14\x00\x05\x00\x06;:DIAG:UPL:SADD? #H1FC608,4"s,
         "#14\x00\x05\x00\x06"s},
        {"VXI:WRITE 24,8,3;:VXI:READ? 24,8", "+3"},
        {"DIAG:POKE #H1FC608,16,#H9;PEEK? #H1FC608,16", "+9"},
        {"*CLS;SYST:ERR?", "+0,\"No error\""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ask(c.message), c.answer) << c.message;
}

TEST_F(SimulatedModule, QueuesWhatWentWrong)
{
    struct Case {
        std::string message;
        int code;
    } const cases[] = {
        {"VXI:FROB?", -113},
        {"VXI:READ? 32,8", SimulatedCommandModule::kBusError},     // no model behind it
        {"VXI:READ? 40,2", SimulatedCommandModule::kBusError},     // no device there
        {"DIAG:PEEK? #H100,16", SimulatedCommandModule::kBusError}, // not A16
        {"DIAG:PEEK? #H1FC602,8", -224},
        {"VXI:READ? 24", -109},
        {"VXI:READ? 24,2,3", -108},
        {"VXI:READ? 24,#HZZ", -222},
        {"DIAG:UPL:SADD? #H1FC602,3", -224},
        {"DIAG:DOWN:SADD #H1FC608,#19\x00"s, -161},
        {"DIAG:DOWN:SADD #H1FC608,5", -104},
        {"VXI:SEL 99", -222},
    };
    // Each case must queue exactly one error: the first SYST:ERR? returns it, and the second must
    // find the queue empty.
    for (const auto &c : cases) {
        module->write(c.message);
        (void)module->read();
        const std::string error = ask("SYST:ERR?");
        // The code is the text before the first comma, as in "-113"; the module's own positive
        // kBusError is written with a leading "+".
        EXPECT_EQ(error.substr(0, error.find(',')), (c.code > 0 ? "+" : "") + std::to_string(c.code))
            << c.message << " -> " << error;
        EXPECT_EQ(ask("SYST:ERR?"), "+0,\"No error\"") << c.message;
    }
}

TEST_F(SimulatedModule, CountsMessagesAndAnswers)
{
    module->write("DIAG:POKE #H1FC608,16,1");
    EXPECT_FALSE(module->read()); // nothing asked: a read would time out
    module->write("DIAG:PEEK? #H1FC608,16");
    module->write("SYST:ERR?"); // the unread answer is lost
    // The unanswered PEEK? is interrupted by the next message, so SYST:ERR? answers -410; all
    // three writes count, but only the one read that gave an answer.
    EXPECT_EQ(module->read().value_or(""), "-410,\"Query INTERRUPTED\"");
    EXPECT_EQ(module->counts().writes, 3u);
    EXPECT_EQ(module->counts().reads, 1u);
}

TEST(SimulatedModuleFile, ABadFileIsNamed)
{
    std::string error;
    // A file that cannot be loaded gives no module, and the reason names its path.
    EXPECT_FALSE(SimulatedCommandModule::load("/nonexistent/mainframe.yaml", error));
    EXPECT_NE(error.find("/nonexistent/mainframe.yaml"), std::string::npos) << error;
}

} // namespace
