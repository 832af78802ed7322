// The printf format of a numeric control, read by hand (the loader checks it
// at every start of the panel; std::regex would cost that start more than
// the whole check).
#pragma once

#include <string>

namespace uir::printf_format {

// Exactly one conversion, of a float ("%.3f": flags, at most two digits of
// width and of precision, one of f F e E g G) or of an int ("%d": flags, at
// most two digits of width, one of d i x X o); any other '%' doubled.
bool isOneConversion(const std::string &format, bool isFloat);

// The precision of the first float conversion that gives one ("%8.2f": 2),
// at most 99; -1 when none does.
int precision(const std::string &format);

// Whether a conversion shows the number in hexadecimal (%x, %08X).
bool isHex(const std::string &format);

} // namespace uir::printf_format
