// The hand-written reading of a numeric's printf format against the regular
// expressions that say what it must accept: any difference on any string is
// a fault. (The unit test walks every string of up to three of the
// characters that matter; this goes on from there.)
#include "runtime/printf_format.h"

#include <cstdint>
#include <regex>
#include <string>

namespace {

namespace pf = uir::printf_format;

const std::regex floatFormat(R"(([^%]|%%)*%[-+ #0]*[0-9]{0,2}(\.[0-9]{1,2})?[fFeEgG]([^%]|%%)*)");
const std::regex intFormat(R"(([^%]|%%)*%[-+ #0]*[0-9]{0,2}[dixXo]([^%]|%%)*)");
const std::regex precisionOf(R"(%[-+ #0]*\d*\.(\d{1,2})[fFeEgG])");
const std::regex hex(R"(%[-+ #0]*\d*[xX])");

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // std::regex recurses once a character: long strings would only measure
    // its stack. A format on a panel is a few characters.
    if (size > 24)
        return 0;
    const std::string f(reinterpret_cast<const char *>(data), size);
    if (f.find('\0') != std::string::npos)
        return 0;
    if (pf::isOneConversion(f, true) != std::regex_match(f, floatFormat))
        __builtin_trap();
    if (pf::isOneConversion(f, false) != std::regex_match(f, intFormat))
        __builtin_trap();
    std::smatch m;
    const int expected = std::regex_search(f, m, precisionOf) ? std::stoi(m[1].str()) : -1;
    if (pf::precision(f) != expected)
        __builtin_trap();
    if (pf::isHex(f) != std::regex_search(f, hex))
        __builtin_trap();
    return 0;
}
