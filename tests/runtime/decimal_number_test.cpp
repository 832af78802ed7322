// Decimal numbers as the resource file and the operator write them: the
// same answers as std::from_chars for every decimal form, and no others.
#include "runtime/decimal_number.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cstring>
#include <string>

namespace {

TEST(DecimalNumber, ReadsDecimalFormsAsFromChars)
{
    for (const char *text : {"0", "-0", "7", "1.5", ".5", "5.", "-.25", "0.001", "100",
                             "1e5", "1E+5", "2.5e-3", "-3e2", "1e", "1e+", "1.5x", "12,5", "1..2",
                             "1e-310", "1e-400", "1e400", "-1e400", "179769313486231570e291",
                             "00012.500"}) {
        SCOPED_TRACE(text);
        const char *end = text + std::strlen(text);
        double expected = -42, got = -42;
        const auto want = std::from_chars(text, end, expected);
        const auto have = uir::readDecimal(text, end, got);
        EXPECT_EQ(have.ptr - text, want.ptr - text);
        EXPECT_EQ(have.ec, want.ec);
        if (want.ec == std::errc()) {
            EXPECT_EQ(got, expected);
        }
    }
}

TEST(DecimalNumber, RefusesWhatIsNotADecimalNumber)
{
    // std::from_chars reads "inf" and "nan" too; neither a resource file
    // nor an operator means them as numbers.
    for (const char *text : {"", "-", ".", "e5", "+1", " 1", "inf", "nan", "x1", "-.e1"}) {
        SCOPED_TRACE(text);
        double v = -42;
        const auto r = uir::readDecimal(text, text + std::strlen(text), v);
        EXPECT_EQ(r.ptr, text);
        EXPECT_EQ(r.ec, std::errc::invalid_argument);
        EXPECT_EQ(v, -42);
    }
    double v = -42;
    const char *hex = "0x10";
    const auto r = uir::readDecimal(hex, hex + 4, v);
    EXPECT_EQ(r.ptr, hex + 1); // the 0, then an x that is no part of a number
    EXPECT_EQ(v, 0);
}

TEST(DecimalNumber, ScalesForShownDecimalsAreExact)
{
    double p = 1;
    for (int d = 0; d <= 22; ++d, p *= 10)
        EXPECT_EQ(uir::decimalScale(d), p) << d;
    EXPECT_EQ(uir::decimalScale(-1), 1);
    EXPECT_EQ(uir::decimalScale(40), 1e22);
}

} // namespace
