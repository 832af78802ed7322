// Decimal numbers as the resource file and the operator write them.
#pragma once

#include <system_error>

namespace uir {

// Reads a decimal number at the start of [first, last): an optional minus,
// digits with an optional point (at least one digit on either side), an
// optional exponent. The same contract as std::from_chars for a double in
// its general format, but decimal only ("inf", "nan" and hexadecimal are not
// numbers here) and independent of the C locale the toolkit sets: `ptr` is
// where the number ends (`first` when there is none), `ec` is
// std::errc::invalid_argument when there is none and
// std::errc::result_out_of_range when it does not fit a double (then `value`
// is left as it was).
struct DecimalResult {
    const char *ptr;
    std::errc ec;
};
DecimalResult readDecimal(const char *first, const char *last, double &value);

// 10 to the power `decimals` (0..22, where every power is exact), for
// rounding to the decimals a numeric control shows.
double decimalScale(int decimals);

} // namespace uir
