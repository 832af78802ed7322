// Numbers are read with a decimal point whatever locale the program runs
// under (Qt sets the operator's at start: a decimal comma in Russian). What
// strtod reads and says otherwise is tested through the run-time's decimal
// numbers (tests/runtime/decimal_number_test.cpp).
#include "panel-system/c_locale_number.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

namespace {

TEST(CLocaleNumber, APointUnderALocaleWithADecimalComma)
{
    const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
    const char *comma = nullptr;
    for (const char *name : {"ru_RU.UTF-8", "de_DE.UTF-8", "fr_FR.UTF-8"})
        if (std::setlocale(LC_NUMERIC, name)) {
            comma = name;
            break;
        }
    if (!comma)
        GTEST_SKIP() << "no locale with a decimal comma is installed (ru_RU.UTF-8, de_DE.UTF-8, fr_FR.UTF-8)";
    EXPECT_STREQ(std::localeconv()->decimal_point, ",") << comma;
    const char *text = "1.5;";
    char *end = nullptr;
    EXPECT_EQ(panelsystem::strtodInCLocale(text, &end), 1.5) << comma;
    EXPECT_EQ(end, text + 3) << comma;
    std::setlocale(LC_NUMERIC, saved.c_str());
}

} // namespace
