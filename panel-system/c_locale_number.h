// A floating-point number read in the "C" locale, whatever locale the program
// runs under (a point is the decimal separator), for the run-time's decimal
// numbers (runtime/decimal_number.cpp).
#pragma once

namespace panelsystem {

// strtod in the "C" locale: the same text read, the same end and errno
// (ERANGE) as strtod there. The locale is made once, when first needed.
//   POSIX: strtod_l with newlocale(LC_ALL_MASK, "C", 0).
//   Windows: _strtod_l with _create_locale(LC_ALL, "C").
double strtodInCLocale(const char *text, char **end);

} // namespace panelsystem
