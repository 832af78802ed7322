// The hand-written reading of a numeric's printf format against the regular
// expressions that say what it must accept, on every string of up to three
// of the characters that matter (the fuzz target printf_format goes on from
// there: a longer sweep would make the test's time the machine's load).
#include "runtime/printf_format.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>

namespace {

namespace pf = uir::printf_format;

const std::regex floatFormat(R"(([^%]|%%)*%[-+ #0]*[0-9]{0,2}(\.[0-9]{1,2})?[fFeEgG]([^%]|%%)*)");
const std::regex intFormat(R"(([^%]|%%)*%[-+ #0]*[0-9]{0,2}[dixXo]([^%]|%%)*)");
const std::regex precisionOf(R"(%[-+ #0]*\d*\.(\d{1,2})[fFeEgG])");
const std::regex hex(R"(%[-+ #0]*\d*[xX])");

void expectAsTheExpressions(const std::string &f)
{
    EXPECT_EQ(pf::isOneConversion(f, true), std::regex_match(f, floatFormat)) << '"' << f << '"';
    EXPECT_EQ(pf::isOneConversion(f, false), std::regex_match(f, intFormat)) << '"' << f << '"';
    std::smatch m;
    const int expected = std::regex_search(f, m, precisionOf) ? std::stoi(m[1].str()) : -1;
    EXPECT_EQ(pf::precision(f), expected) << '"' << f << '"';
    EXPECT_EQ(pf::isHex(f), std::regex_search(f, hex)) << '"' << f << '"';
}

TEST(PrintfFormat, ReadsAsTheExpressionsOnEveryShortString)
{
    const std::string alphabet = "%-0 12.fdxa";
    std::string f;
    // Every string of up to three of these characters.
    const auto all = [&](auto &self, std::size_t length) -> void {
        expectAsTheExpressions(f);
        if (length == 3 || ::testing::Test::HasFailure())
            return;
        for (char c : alphabet) {
            f.push_back(c);
            self(self, length + 1);
            f.pop_back();
        }
    };
    all(all, 0);
}

TEST(PrintfFormat, ReadsTheFormatsPanelsUse)
{
    for (const char *f : {"%.3f", "%8.2f с", "%d", "%05d", "%#06X", "%%%.1f%%", "%.123f", "%123d",
                          "%.f", "%d%d", "time %", "%e", "%+ 9.2G", "%o", "%s", "%0 12x"})
        expectAsTheExpressions(f);
}

} // namespace
