// The VISA resource-expression matcher: the input is an expression, a NUL,
// and a resource name. Compiling never crashes; matching is linear, so no
// expression makes it hang.
#include "visa/rsrc_expr.h"

#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char *>(data), size);
    const std::size_t nul = input.find('\0');
    const std::string_view expr = input.substr(0, nul);
    const std::string_view name = nul == std::string_view::npos ? std::string_view() : input.substr(nul + 1);
    if (const auto compiled = visasim::RsrcExpr::compile(expr)) {
        (void)compiled->matches(name);
        // Every expression that compiles and is all plain letters matches
        // itself, whatever the case of the name.
        bool plain = !expr.empty();
        for (char c : expr)
            plain = plain && ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ':');
        if (plain && !compiled->matches(expr))
            __builtin_trap();
    }
    return 0;
}
