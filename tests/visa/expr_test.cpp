// The resource-expression language, on its own and through viFindRsrc.
#include "tests/visa/support.h"
#include "visa/rsrc_expr.h"

#include <ostream>
#include <string>

using visasim::RsrcExpr;

namespace {

// One table row: an expression, a name, and whether the expression must match that whole name.
struct MatchCase {
    const char *expr;
    const char *name;
    bool matches;
};

// Lets gtest name a failing row by its expression and name.
void PrintTo(const MatchCase &c, std::ostream *os)
{
    *os << c.expr << " against " << c.name;
}

class ExpressionMatch : public ::testing::TestWithParam<MatchCase> {};

TEST_P(ExpressionMatch, AgainstWholeName)
{
    const MatchCase &c = GetParam();
    // compile's result is checked for success before matches is called through it.
    const auto expr = RsrcExpr::compile(c.expr);
    ASSERT_TRUE(expr) << c.expr;
    EXPECT_EQ(expr->matches(c.name), c.matches) << c.expr << " against " << c.name;
}

// The rows cover the panel's own search, '?', lists, repeats, '|' and '\\'. Several rows show that
// only a match of the entire name counts, such as "INSTRX" or a leading "X".
INSTANTIATE_TEST_SUITE_P(
    Table, ExpressionMatch,
    ::testing::Values(
        // The search of the panel.
        MatchCase{"?*VXI[0-9]*::?*INSTR", "VXI0::24::INSTR", true},
        MatchCase{"?*VXI[0-9]*::?*INSTR", "GPIB-VXI0::24::INSTR", true},
        MatchCase{"?*VXI[0-9]*::?*INSTR", "VXI12::3::INSTR", true},
        MatchCase{"?*VXI[0-9]*::?*INSTR", "VXI::1::INSTR", true},
        MatchCase{"?*VXI[0-9]*::?*INSTR", "vxi0::5::instr", true},
        MatchCase{"?*VXI[0-9]*::?*INSTR", "VXI0::24::MEMACC", false},
        MatchCase{"?*VXI[0-9]*::?*INSTR", "VXI0::0::BACKPLANE", false},
        MatchCase{"?*VXI[0-9]*::?*INSTR", "TCPIP0::1.2.3.4::INSTR", false},
        MatchCase{"?*VXI[0-9]*::?*INSTR", "ASRL1::INSTR", false},
        MatchCase{"?*VXI[0-9]*::?*INSTR", "VXI0::24::INSTRX", false},
        // ? is exactly one character; the whole name must match.
        MatchCase{"VXI?*INSTR", "GPIB-VXI0::1::INSTR", false},
        MatchCase{"VXI?", "VXI0", true},
        MatchCase{"VXI?", "VXI", false},
        MatchCase{"VXI?", "VXI00", false},
        MatchCase{"?*", "", true},
        // Lists, ranges and their complements; case does not matter inside.
        MatchCase{"GPIB[^0]::?*INSTR", "GPIB12::8::INSTR", false},
        MatchCase{"GPIB[^0]::?*INSTR", "GPIB2::8::INSTR", true},
        MatchCase{"GPIB[^0]::?*INSTR", "GPIB0::8::INSTR", false},
        MatchCase{"[a-c]X", "BX", true},
        MatchCase{"[A-C]x", "bx", true},
        MatchCase{"[^a-c]X", "BX", false},
        MatchCase{"[^a-c]X", "DX", true},
        MatchCase{"[-x]1", "-1", true},
        MatchCase{"[x-]1", "-1", true},
        MatchCase{"[\\]]", "]", true},
        // * and + repeat the preceding item, a group included.
        MatchCase{"VXI[0-9]+::1", "VXI::1", false},
        MatchCase{"VXI[0-9]+::1", "VXI123::1", true},
        MatchCase{"VXI[0-9]*::1", "VXI::1", true},
        MatchCase{"(AB)*C", "ABABC", true},
        MatchCase{"(AB)*C", "ABAC", false},
        MatchCase{"(AB)+C", "C", false},
        MatchCase{"VXI0+", "VXI000", true},
        // | splits whole alternatives and has the lowest precedence.
        MatchCase{"VXI0::1|GPIB0::2", "GPIB0::2", true},
        MatchCase{"VXI0::1|GPIB0::2", "VXI0::1", true},
        MatchCase{"VXI0::1|GPIB0::2", "VXI0::2", false},
        MatchCase{"(VXI|GPIB-VXI)0::?*", "GPIB-VXI0::7::INSTR", true},
        MatchCase{"(VXI|GPIB-VXI)0::?*", "XVXI0::7::INSTR", false},
        // \ makes a special character stand for itself.
        MatchCase{"A\\*", "A*", true},
        MatchCase{"A\\*", "AAA", false},
        MatchCase{"A\\?B", "AXB", false},
        MatchCase{"A\\(B", "A(B", true},
        MatchCase{"\\a", "A", true}));

// Each parameter is an expression that compile must refuse.
class MalformedExpression : public ::testing::TestWithParam<const char *> {};

TEST_P(MalformedExpression, IsRejected)
{
    EXPECT_FALSE(RsrcExpr::compile(GetParam())) << GetParam();
}

// Refused in turn: an empty expression, a repeat with nothing before it, a repeat of a repeat,
// unbalanced parentheses, an empty group, an empty alternative, an unterminated or empty list, a
// reversed range, a trailing or unfinished backslash, and an attribute clause in braces.
INSTANTIATE_TEST_SUITE_P(Table, MalformedExpression,
                         ::testing::Values("", "*VXI", "+VXI", "VXI**", "VXI*+", "(VXI", "VXI)",
                                           "()", "(*)", "a||b", "|a", "a|", "[0-9", "[]", "[^]",
                                           "[9-0]", "VXI\\", "[\\", "?*{VI_ATTR_SLOT > 0}"));

// A matcher that backtracks would take for ever here; ours reads each
// character once.
TEST(ExpressionMatchTime, NestedRepeatsOfEmptyMatchesEnd)
{
    // Each of the first three groups can match nothing and repeat, and (A|AA)* can split a run of
    // A's in many ways. Trying the splits of 200 A's one by one would never end; reading each
    // character once ends at once.
    const auto expr = RsrcExpr::compile("(A*)*(A*)*(A*)*(A|AA)*B");
    ASSERT_TRUE(expr);
    // Without a final B the whole name must be read and still fail, which is the slow case for a
    // backtracking matcher.
    EXPECT_FALSE(expr->matches(std::string(200, 'A')));
    EXPECT_TRUE(expr->matches(std::string(200, 'A') + "B"));
}

// Through viFindRsrc: the resources a real VISA lists for VXI interfaces,
// in search order.
class FindResources : public visatest::VisaTest {
protected:
    void SetUp() override
    {
        VisaTest::SetUp();
        // Two interfaces. VXI0 has instruments in mainframes 0 and 128, and GPIB-VXI1 has one
        // instrument in mainframe 0. The mainframe LAs decide which BACKPLANE names appear.
        simulate(R"(
interfaces:
  - name: VXI0
    devices:
      - {la: 24, slot: 5, mainframe_la: 0, model_code: 0x108}
      - {la: 130, slot: 2, mainframe_la: 128, model_code: 0x200}
  - name: GPIB-VXI1
    devices:
      - {la: 8, slot: 1, mainframe_la: 0, model_code: 0x201}
)");
        rm_ = openRM();
    }

    // Collects every name in search order. viFindRsrc returns the first name in desc, and
    // viFindNext runs count-1 more times. One further viFindNext must report the end, and the list
    // must then close.
    std::vector<std::string> find(const char *expr, ViStatus &status)
    {
        std::vector<std::string> names;
        ViFindList list = VI_NULL;
        ViUInt32 count = 0;
        char desc[VI_FIND_BUFLEN] = {};
        status = viFindRsrc(rm_, expr, &list, &count, desc);
        // On a failed search, status carries the error and the result is empty; list is not
        // closed.
        if (status < 0)
            return names;
        // The first name comes from viFindRsrc itself, so the loop starts at 1.
        names.push_back(desc);
        for (ViUInt32 i = 1; i < count; ++i) {
            EXPECT_EQ(viFindNext(list, desc), VI_SUCCESS);
            names.push_back(desc);
        }
        EXPECT_EQ(viFindNext(list, desc), VI_ERROR_RSRC_NFOUND);
        EXPECT_EQ(viClose(list), VI_SUCCESS);
        return names;
    }

    ViSession rm_ = VI_NULL;
};

TEST_F(FindResources, ListsInstrumentsMemoryAndBackplanes)
{
    ViStatus st;
    using V = std::vector<std::string>;
    // Within each interface the order is: instruments in file order, then MEMACC, then one
    // BACKPLANE per mainframe LA (0, then 128 for VXI0).
    EXPECT_EQ(find("?*", st),
              (V{"VXI0::24::INSTR", "VXI0::130::INSTR", "VXI0::MEMACC", "VXI0::0::BACKPLANE",
                 "VXI0::128::BACKPLANE", "GPIB-VXI1::8::INSTR", "GPIB-VXI1::MEMACC",
                 "GPIB-VXI1::0::BACKPLANE"}));
    EXPECT_EQ(st, VI_SUCCESS);
    // The leading "?*" lets the GPIB-VXI1 instrument match too. MEMACC and BACKPLANE names do not
    // end in INSTR.
    EXPECT_EQ(find("?*VXI[0-9]*::?*INSTR", st),
              (V{"VXI0::24::INSTR", "VXI0::130::INSTR", "GPIB-VXI1::8::INSTR"}));
    // Lower-case "memacc" still matches, because matching ignores case.
    EXPECT_EQ(find("?*memacc", st), (V{"VXI0::MEMACC", "GPIB-VXI1::MEMACC"}));
}

TEST_F(FindResources, NothingMatchingAndMalformedExpressions)
{
    // Both are seeded with 77 so the test can see what viFindRsrc writes when nothing matches.
    ViFindList list = 77;
    ViUInt32 count = 77;
    char desc[VI_FIND_BUFLEN] = {};
    EXPECT_EQ(viFindRsrc(rm_, "TCPIP?*", &list, &count, desc), VI_ERROR_RSRC_NFOUND);
    // A search that finds nothing still sets count to 0.
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(viFindRsrc(rm_, "(VXI", &list, &count, desc), VI_ERROR_INV_EXPR);
    // A null expression is refused like a malformed one.
    EXPECT_EQ(viFindRsrc(rm_, nullptr, &list, &count, desc), VI_ERROR_INV_EXPR);
}

} // namespace
