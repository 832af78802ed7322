#include "runtime/decimal_number.h"
#include "panel-system/c_locale_number.h"

#include <array>
#include <cerrno>
#include <cmath>
#include <string>

namespace uir {

namespace {

bool digit(char c)
{
    return c >= '0' && c <= '9';
}

const char *digitsEnd(const char *p, const char *last)
{
    while (p != last && digit(*p))
        ++p;
    return p;
}

} // namespace

DecimalResult readDecimal(const char *first, const char *last, double &value)
{
    const char *p = first;
    if (p != last && *p == '-')
        ++p;
    const char *whole = p;
    p = digitsEnd(p, last);
    bool anyDigit = p != whole;
    if (p != last && *p == '.') {
        const char *fraction = p + 1;
        const char *end = digitsEnd(fraction, last);
        if (anyDigit || end != fraction) {
            anyDigit = true;
            p = end;
        }
    }
    if (!anyDigit)
        return {first, std::errc::invalid_argument};
    if (p != last && (*p == 'e' || *p == 'E')) {
        const char *q = p + 1;
        if (q != last && (*q == '+' || *q == '-'))
            ++q;
        const char *end = digitsEnd(q, last);
        if (end != q)
            p = end; // an exponent without digits is not part of the number
    }
    // strtod wants the text terminated; the number has been delimited above,
    // so it reads exactly these characters. It reads them in the "C" locale,
    // whatever LC_NUMERIC the program runs under: a point is the decimal
    // separator in the resource file, and the operator's comma has already
    // been made a point.
    const std::string text(first, p);
    errno = 0;
    char *end = nullptr;
    const double v = panelsystem::strtodInCLocale(text.c_str(), &end);
    if (end != text.c_str() + text.size())
        return {first, std::errc::invalid_argument};
    // Out of range is a number too large for a double, or one that rounds to
    // zero; a subnormal number is a number (strtod says ERANGE for it too).
    if (errno == ERANGE && (v == 0 || !std::isfinite(v)))
        return {p, std::errc::result_out_of_range};
    value = v;
    return {p, std::errc()};
}

double decimalScale(int decimals)
{
    static constexpr std::array<double, 23> powers = {
        1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
        1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    if (decimals < 0)
        decimals = 0;
    if (decimals >= static_cast<int>(powers.size()))
        decimals = static_cast<int>(powers.size()) - 1;
    return powers[static_cast<size_t>(decimals)];
}

} // namespace uir
