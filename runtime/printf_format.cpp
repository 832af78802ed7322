/*
 * Scans printf-style format strings by hand, one character at a time. isOneConversion checks that
 * a numeric's format has exactly one conversion of the right kind, precision finds a float
 * conversion's decimals, and isHex spots a hexadecimal conversion. All three step past flags and
 * width with skipFlagsAndWidth, but only isOneConversion caps the width at two digits and skips
 * "%%".
 */
#include "runtime/printf_format.h"

#include <cstring>

namespace uir::printf_format {

namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isFlag(char c)
{
    return c == '-' || c == '+' || c == ' ' || c == '#' || c == '0';
}

bool isOneOf(char c, const char *set)
{
    // std::strchr also matches the terminating NUL of `set`, so '\0' has to be excluded on its
    // own.
    return c != '\0' && std::strchr(set, c) != nullptr;
}

// From just after a '%': past the flags, then past at most `maxDigits` digits.
std::size_t skipFlagsAndWidth(const std::string &f, std::size_t i, std::size_t maxDigits)
{
    while (i < f.size() && isFlag(f[i]))
        ++i;
    // A `maxDigits` of std::string::npos lets the width run to any length.
    for (std::size_t n = 0; i < f.size() && isDigit(f[i]) && n < maxDigits; ++n)
        ++i;
    return i;
}

} // namespace

bool isOneConversion(const std::string &f, bool isFloat)
{
    int conversions = 0;
    for (std::size_t i = 0; i < f.size();) {
        if (f[i] != '%') {
            ++i;
            continue;
        }
        if (i + 1 < f.size() && f[i + 1] == '%') {
            i += 2;
            continue;
        }
        // "%5.2f" passes: width "5", precision "2", then 'f'. "%123d" fails, because the scan
        // stops at the '3' and that is no conversion letter.
        std::size_t j = skipFlagsAndWidth(f, i + 1, 2);
        if (isFloat && j < f.size() && f[j] == '.') {
            const std::size_t start = ++j;
            while (j < f.size() && isDigit(f[j]) && j - start < 2)
                ++j;
            // A '.' with no digits after it, as in "%.f", is rejected.
            if (j == start)
                return false;
        }
        if (j >= f.size() || !isOneOf(f[j], isFloat ? "fFeEgG" : "dixXo"))
            return false;
        ++conversions;
        i = j + 1;
    }
    return conversions == 1;
}

int precision(const std::string &f)
{
    for (std::size_t i = 0; i < f.size(); ++i) {
        if (f[i] != '%')
            continue;
        std::size_t j = skipFlagsAndWidth(f, i + 1, std::string::npos);
        if (j >= f.size() || f[j] != '.')
            continue;
        const std::size_t start = ++j;
        int digits = 0;
        // At most two digits are read, so in "%.123f" the scan stops at '3'. That is no conversion
        // letter, so this '%' is passed over.
        while (j < f.size() && isDigit(f[j]) && j - start < 2)
            digits = digits * 10 + (f[j++] - '0');
        // Only a float letter counts, so "%.2d" gives no precision.
        if (j > start && j < f.size() && isOneOf(f[j], "fFeEgG"))
            return digits;
    }
    return -1;
}

bool isHex(const std::string &f)
{
    for (std::size_t i = 0; i < f.size(); ++i)
        if (f[i] == '%') {
            const std::size_t j = skipFlagsAndWidth(f, i + 1, std::string::npos);
            if (j < f.size() && (f[j] == 'x' || f[j] == 'X'))
                return true;
        }
    return false;
}

} // namespace uir::printf_format
