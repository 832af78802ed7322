// The number an operator types into a numeric field, as the field holds it.
#include "runtime/operator_action.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// Builds a bare numeric definition with only kind, value type, format and range filled in. lo and
// hi matter only when range is true.
uir::ControlDef numeric(uir::ValueType type, const char *format, bool range, double lo = 0, double hi = 0)
{
    uir::ControlDef d;
    d.kind = uir::ControlKind::Numeric;
    d.type = type;
    d.format = format;
    d.hasRange = range;
    d.minimum = lo;
    d.maximum = hi;
    return d;
}

TEST(OperatorNumber, ReadRoundedAndKeptInRange)
{
    // time clamps to 0.001..100 and shows three decimals. free shows one decimal with no range,
    // plain has an empty format, and count holds ints in 0..10.
    const uir::ControlDef time = numeric(uir::ValueType::Float, "%.3f", true, 0.001, 100);
    const uir::ControlDef free = numeric(uir::ValueType::Float, "%.1f", false);
    const uir::ControlDef plain = numeric(uir::ValueType::Float, "", false);
    const uir::ControlDef count = numeric(uir::ValueType::Int, "%d", true, 0, 10);
    struct Case {
        const uir::ControlDef &def;
        const char *text;
        int result;
        double value;
    };
    // Traces: "12,3456" rounds to 12.346 at three decimals. "0,0004" rounds to 0.000 and is then
    // raised to the minimum 0.001. "-0,04" in free rounds to zero with one decimal. "1e999" is
    // clamped to 100, yet "1e39" is refused for free, which has no range.
    const Case cases[] = {
        // The comma as Russians write it, the dot as well, blanks and a sign.
        {time, "1,5", 0, 1.5},
        {time, "1.5", 0, 1.5},
        {time, " +2,25 ", 0, 2.25},
        {time, ",5", 0, 0.5},
        {time, "7,", 0, 7},
        {time, "1,5e1", 0, 15},
        // Rounded to the shown decimals, then into the range.
        {time, "12,3456", 0, 12.346},
        {time, "0,0004", 0, 0.001},
        {time, "0,0016", 0, 0.002},
        {time, "0", 0, 0.001},
        {time, "-3", 0, 0.001},
        {time, "250", 0, 100},
        {time, "1e999", 0, 100},
        {time, "1e-999", 0, 0.001},
        {free, "0,04", 0, 0},
        {free, "-0,04", 0, 0},
        {plain, "0,12345", 0, 0.123},
        // Not a number: refused, whatever the field.
        {time, "abc", UIE_BAD_VALUE, 0},
        {time, "", UIE_BAD_VALUE, 0},
        {time, "1,2,3", UIE_BAD_VALUE, 0},
        {time, "1,5.0", UIE_BAD_VALUE, 0},
        {time, "1 5", UIE_BAD_VALUE, 0},
        {time, ",", UIE_BAD_VALUE, 0},
        {time, "1e", UIE_BAD_VALUE, 0},
        {time, "nan", UIE_BAD_VALUE, 0},
        {time, "inf", UIE_BAD_VALUE, 0},
        {time, "0x10", UIE_BAD_VALUE, 0},
        {free, "1e39", UIE_BAD_VALUE, 0},
        // Whole numbers only where the field holds ints.
        {count, "7", 0, 7},
        {count, "+4", 0, 4},
        {count, "25", 0, 10},
        {count, "3,5", UIE_BAD_VALUE, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string("\"") + c.text + "\"");
        // Preset to -999 so a call that leaves the output unset cannot pass.
        double value = -999;
        EXPECT_EQ(uir::readOperatorNumber(c.def, c.text, value), c.result);
        if (c.result == 0) {
            EXPECT_DOUBLE_EQ(value, c.value);
            // A negative that rounds to zero must come out as +0, not -0.
            EXPECT_FALSE(std::signbit(value));
        }
    }
}

TEST(OperatorNumber, ShownDecimals)
{
    // The precision comes from the format. "%.15f" yields 10, and "%f" with no precision yields 3,
    // not printf's own 6.
    EXPECT_EQ(uir::shownDecimals(numeric(uir::ValueType::Float, "%.3f", false)), 3);
    EXPECT_EQ(uir::shownDecimals(numeric(uir::ValueType::Float, "%8.1e", false)), 1);
    EXPECT_EQ(uir::shownDecimals(numeric(uir::ValueType::Float, "%.15f", false)), 10);
    EXPECT_EQ(uir::shownDecimals(numeric(uir::ValueType::Float, "%f", false)), 3);
}

} // namespace
