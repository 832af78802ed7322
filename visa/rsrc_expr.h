// The VISA resource-expression language, as viFindRsrc takes it:
//   ?        any one character
//   *  +     zero or more / one or more of the preceding item
//   [list]   one character of the list (ranges a-z); [^list] one not in it
//   ( )      grouping;  |  alternatives (lowest precedence)
//   \c       the character c itself
// Any other character stands for itself. The expression must match the whole
// resource name; letters match without regard to case. Attribute expressions
// in {...} are not supported and make the expression malformed.
#pragma once

#include <bitset>
#include <optional>
#include <string_view>
#include <vector>

namespace visasim {

class RsrcExpr {
public:
    // Null when the expression is malformed (VI_ERROR_INV_EXPR).
    static std::optional<RsrcExpr> compile(std::string_view expr);
    bool matches(std::string_view name) const;

private:
    // A Thompson automaton: matching runs in time linear in the name, so no
    // expression can make a search hang.
    struct State {
        enum Kind { Char, Split, Match } kind = Match;
        std::bitset<256> set; // Char: the characters it accepts
        int out = -1;         // Char, Split: next state
        int out1 = -1;        // Split: the other next state
    };
    std::vector<State> states_;
    int start_ = -1;

    friend class RsrcExprParser;
};

} // namespace visasim
