// What each driver call costs on the bus when the module sits behind a
// GPIB-VXI command module: the driver over the command-module back end and
// the simulated command module (over_command_module.h), whose counts of
// messages and answers are the bus's transactions. A module command is at
// most two queries with block writes; without them, one query a register.
#include "over_command_module.h"

#include "platform/rktmv72.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

struct Cost {
    unsigned long messages, answers;
    bool operator==(const Cost &) const = default;
};

std::ostream &operator<<(std::ostream &out, const Cost &c)
{
    return out << c.messages << " messages, " << c.answers << " answers";
}

class OverCommandModule : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        r = overcm::rig(MAINFRAME_FILE, error);
        ASSERT_NE(r, nullptr) << error;
        r->withoutBlockWrites = false;
        // A resource manager kept open, as a program's discovery keeps one:
        // the back end reads the mainframe's configuration once, here.
        ASSERT_EQ(r->backend->openDefaultRM(&rm), VI_SUCCESS);
    }
    void TearDown() override
    {
        if (r != nullptr) {
            for (ViSession s : sessions)
                rktmv72_close(s);
            r->backend->close(rm);
            r->withoutBlockWrites = false;
        }
    }

    ViSession open(const char *rsrc = overcm::kModule, ViBoolean idQuery = VI_TRUE)
    {
        ViSession s = 0;
        EXPECT_EQ(rktmv72_init(rsrc, idQuery, VI_FALSE, &s), VI_SUCCESS) << rsrc;
        if (s != 0)
            sessions.push_back(s);
        return s;
    }

    Cost costOf(const std::function<ViStatus()> &call, ViStatus expected = VI_SUCCESS)
    {
        overcm::resetCounts();
        EXPECT_EQ(call(), expected);
        const auto c = overcm::counts();
        return {c.writes, c.reads};
    }

    overcm::Rig *r = nullptr;
    ViSession rm = VI_NULL;
    std::vector<ViSession> sessions;
};

TEST_F(OverCommandModule, EachCallsTransactions)
{
    const ViInt16 flags[RKTMV72_CHANNELS] = {0, 1, 0, 0, 0, 0, 0, 0, 0, 1};
    ViInt16 result = 0;
    char a[RKTMV72_TEXT_LEN], b[RKTMV72_TEXT_LEN];
    ViUInt16 words[RKTMV72_CHANNELS];
    struct Case {
        const char *name;
        std::function<ViStatus(ViSession)> call;
        Cost block;  // with viMoveOut16
        Cost single; // with a VISA that has none
    };
    const Case cases[] = {
        {"set_cmd_time", [](ViSession s) { return rktmv72_set_cmd_time(s, 3, 0.125); }, {2, 2}, {5, 5}},
        {"start", [&](ViSession s) { return rktmv72_start(s, flags); }, {2, 2}, {3, 3}},
        {"command", [](ViSession s) { return rktmv72_command(s, 3, 0.125); }, {2, 2}, {5, 5}},
        {"group_command", [&](ViSession s) { return rktmv72_group_command(s, 0.125, flags); },
         {2, 2}, {5, 5}},
        {"manual_cmd", [](ViSession s) { return rktmv72_manual_cmd(s, 3, 0); }, {2, 2}, {3, 3}},
        {"manual_group_cmd", [&](ViSession s) { return rktmv72_manual_group_cmd(s, 0, flags); },
         {2, 2}, {3, 3}},
        {"reset", [](ViSession s) { return rktmv72_reset(s); }, {2, 2}, {2, 2}},
        {"self_test", [&](ViSession s) { return rktmv72_self_test(s, &result, a); }, {2, 2}, {2, 2}},
        {"state", [&](ViSession s) { return rktmv72_state(s, words); }, {1, 1}, {1, 1}},
        {"revision_query", [&](ViSession s) { return rktmv72_revision_query(s, a, b); }, {1, 1},
         {1, 1}},
        {"error_message", [&](ViSession s) { return rktmv72_error_message(s, VI_ERROR_TMO, a); },
         {0, 0}, {0, 0}},
    };
    for (bool blockWrites : {true, false}) {
        r->withoutBlockWrites = !blockWrites;
        const ViSession s = open();
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.name) + (blockWrites ? "" : " without block writes"));
            EXPECT_EQ(costOf([&] { return c.call(s); }), blockWrites ? c.block : c.single);
        }
    }

    // init: the identity in one query, a reset in two; close costs nothing.
    ViSession s = 0;
    EXPECT_EQ(costOf([&] { return rktmv72_init(overcm::kModule, VI_TRUE, VI_TRUE, &s); }),
              (Cost{3, 3}));
    EXPECT_EQ(costOf([&] { return rktmv72_close(s); }), (Cost{0, 0}));
}

TEST_F(OverCommandModule, ACommandIsOneBlockWriteConfirmedInTheSameMessage)
{
    const ViSession s = open();
    r->wire->sent.clear();
    ASSERT_EQ(rktmv72_manual_cmd(s, 3, 1), VI_SUCCESS);
    ASSERT_EQ(r->wire->sent.size(), 2u);
    EXPECT_EQ(r->wire->sent[0].rfind("DIAG:DOWN:SADD #H1FC608,#210", 0), 0u) << r->wire->sent[0];
    EXPECT_TRUE(r->wire->sent[0].ends_with(";:SYST:ERR?")) << r->wire->sent[0];
    ViUInt16 states[RKTMV72_CHANNELS] = {};
    ASSERT_EQ(rktmv72_state(s, states), VI_SUCCESS);
    EXPECT_EQ(states[2], 1);
    ASSERT_EQ(rktmv72_manual_cmd(s, 3, 0), VI_SUCCESS);
    ASSERT_EQ(rktmv72_state(s, states), VI_SUCCESS);
    EXPECT_EQ(states[2], 0);
}

// A device whose registers do not answer (the multimeter at 32, opened
// without the identity query): the command module's error queue says so,
// and every command fails with the bus error, with block writes or without.
TEST_F(OverCommandModule, ARefusedWriteIsNeverTakenForSuccess)
{
    for (bool blockWrites : {true, false}) {
        SCOPED_TRACE(blockWrites ? "block writes" : "without block writes");
        r->withoutBlockWrites = !blockWrites;
        const ViSession s = open("GPIB-VXI0::32::INSTR", VI_FALSE);
        EXPECT_EQ(rktmv72_manual_cmd(s, 3, 1), VI_ERROR_BERR);
        EXPECT_EQ(rktmv72_command(s, 3, 0.125), VI_ERROR_BERR);
        EXPECT_EQ(rktmv72_reset(s), VI_ERROR_BERR);
        ViUInt16 states[RKTMV72_CHANNELS] = {};
        EXPECT_EQ(rktmv72_state(s, states), VI_ERROR_BERR);
    }
}

} // namespace
