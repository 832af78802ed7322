/*
 * Compiles a VISA resource expression into a Thompson automaton and runs it over resource names.
 * RsrcExprParser descends through alternatives, sequences, items and bracket lists. It appends
 * states to the RsrcExpr that compile hands it, and joins pieces as Fragments whose loose exits
 * are patched once the next piece is known. compile keeps the result only if the whole text
 * parsed. matches follows the set of live states one character at a time, expanding Split states
 * without reading, and accepts when a Match state is live after the last character.
 */
#include "visa/rsrc_expr.h"

#include <cctype>

namespace visasim {

namespace {

// A piece of automaton under construction: its entry state and the exits
// still to be connected (state index, and which of its two exits).
struct Fragment {
    int start = -1;
    // Each exit names a state and which of its pointers is still unset: 0 for out, 1 for out1;
    // connect fills them all with one target.
    std::vector<std::pair<int, int>> exits;
};

// Bounds the parser's recursion: the top level is depth 0 and each '(' adds one, so 64 nested
// groups parse and a 65th fails.
constexpr int kMaxNesting = 64;

// Only ASCII letters are folded: a letter in either case brings in its other case, and every other
// byte is left as it is.
std::bitset<256> foldCase(std::bitset<256> set)
{
    for (int c = 'a'; c <= 'z'; ++c) {
        const int upper = c - 'a' + 'A';
        if (set[c] || set[upper]) {
            set.set(c);
            set.set(upper);
        }
    }
    return set;
}

} // namespace

class RsrcExprParser {
public:
    RsrcExprParser(std::string_view text, RsrcExpr &expr) : text_(text), expr_(expr) {}

    bool parse()
    {
        Fragment whole;
        // A stray ')' stops parseAlternatives early, so "a)b" fails here on the leftover text.
        if (!parseAlternatives(whole, 0) || pos_ != text_.size())
            return false;
        // The single Match state is added last; every loose exit of the whole expression leads to
        // it.
        const int match = addState(RsrcExpr::State::Match);
        connect(whole, match);
        expr_.start_ = whole.start;
        return true;
    }

private:
    std::string_view text_;
    RsrcExpr &expr_;
    size_t pos_ = 0;

    bool atEnd() const { return pos_ >= text_.size(); }
    unsigned char peek() const { return static_cast<unsigned char>(text_[pos_]); }

    // A state's index is its place in states_; states are only ever appended, so indices held in
    // exits and out pointers stay valid.
    int addState(RsrcExpr::State::Kind kind, std::bitset<256> set = {})
    {
        RsrcExpr::State s;
        s.kind = kind;
        s.set = set;
        expr_.states_.push_back(s);
        return static_cast<int>(expr_.states_.size()) - 1;
    }

    void connect(const Fragment &f, int target)
    {
        for (auto [state, which] : f.exits) {
            if (which == 0)
                expr_.states_[state].out = target;
            else
                expr_.states_[state].out1 = target;
        }
    }

    bool parseAlternatives(Fragment &out, int depth)
    {
        if (depth > kMaxNesting)
            return false;
        if (!parseSequence(out, depth))
            return false;
        while (!atEnd() && peek() == '|') {
            ++pos_;
            Fragment other;
            if (!parseSequence(other, depth))
                return false;
            // Each '|' puts a new Split in front of all that came before, so "a|b|c" starts at
            // Split(Split(a, b), c), and the exits of all alternatives are gathered to meet the
            // same next piece.
            const int split = addState(RsrcExpr::State::Split);
            expr_.states_[split].out = out.start;
            expr_.states_[split].out1 = other.start;
            out.start = split;
            out.exits.insert(out.exits.end(), other.exits.begin(), other.exits.end());
        }
        return true;
    }

    // One or more items, each perhaps followed by * or +.
    bool parseSequence(Fragment &out, int depth)
    {
        bool first = true;
        while (!atEnd() && peek() != '|' && peek() != ')') {
            Fragment item;
            if (!parseItem(item, depth))
                return false;
            if (!atEnd() && (peek() == '*' || peek() == '+')) {
                const bool oneOrMore = peek() == '+';
                ++pos_;
                if (!atEnd() && (peek() == '*' || peek() == '+'))
                    return false; // a repeat of a repeat
                // For "a*": Char 0 accepts a and A; Split 1 gets out = 0, Char 0's out goes back
                // to 1, and the only exit is Split 1's out1. With '*' the item starts at the
                // Split, so it may be skipped; with '+' it still starts at Char 0, so it is read
                // at least once.
                const int split = addState(RsrcExpr::State::Split);
                expr_.states_[split].out = item.start;
                connect(item, split);
                item.exits = {{split, 1}};
                if (!oneOrMore)
                    item.start = split;
            }
            if (first) {
                out = std::move(item);
                first = false;
            } else {
                // Each earlier item's loose exits are joined to this item's start, and the
                // sequence's exits become this item's.
                connect(out, item.start);
                out.exits = std::move(item.exits);
            }
        }
        return !first; // an empty alternative or group is malformed
    }

    bool parseItem(Fragment &out, int depth)
    {
        // parseSequence calls this only with text left, so peek has a character to read.
        const unsigned char c = peek();
        ++pos_;
        std::bitset<256> set;
        switch (c) {
        case '*':
        case '+':
            return false; // nothing to repeat
        case '{':
        case '}':
            return false; // attribute expressions are not supported
        case '?':
            set.set();
            break;
        case '(':
            // A group gets no state of its own: its fragment becomes the item directly, one level
            // deeper.
            if (!parseAlternatives(out, depth + 1) || atEnd() || peek() != ')')
                return false;
            ++pos_;
            return true;
        case '[':
            if (!parseList(set))
                return false;
            break;
        case '\\':
            if (atEnd())
                return false;
            set.set(peek());
            ++pos_;
            // An escaped letter still matches in either case; the escape only takes away a special
            // meaning.
            set = foldCase(set);
            break;
        default:
            set.set(c);
            set = foldCase(set);
            break;
        }
        out.start = addState(RsrcExpr::State::Char, set);
        out.exits = {{out.start, 0}};
        return true;
    }

    // After '[': the list up to its ']'.
    bool parseList(std::bitset<256> &set)
    {
        bool negate = false;
        if (!atEnd() && peek() == '^') {
            negate = true;
            ++pos_;
        }
        bool empty = true;
        while (true) {
            if (atEnd())
                return false; // no closing ']'
            unsigned char lo = peek();
            ++pos_;
            if (lo == ']')
                break;
            if (lo == '\\') {
                if (atEnd())
                    return false;
                lo = peek();
                ++pos_;
            }
            unsigned char hi = lo;
            // A '-' makes a range only when another character follows that is not ']': "[a-]"
            // accepts 'a' and '-', and "[z-a]" is malformed.
            if (pos_ + 1 < text_.size() && peek() == '-' && text_[pos_ + 1] != ']') {
                ++pos_;
                hi = peek();
                ++pos_;
                if (hi == '\\') {
                    if (atEnd())
                        return false;
                    hi = peek();
                    ++pos_;
                }
                if (hi < lo)
                    return false;
            }
            for (int ch = lo; ch <= hi; ++ch)
                set.set(ch);
            empty = false;
        }
        // "[]" is malformed: a ']' read first ends the list with nothing in it.
        if (empty)
            return false;
        // Case is folded before negating, so "[^a]" rejects both 'a' and 'A'.
        set = foldCase(set);
        if (negate)
            set.flip();
        return true;
    }
};

std::optional<RsrcExpr> RsrcExpr::compile(std::string_view expr)
{
    // An empty expression is malformed; parseSequence would reject it too, having no item.
    if (expr.empty())
        return std::nullopt;
    RsrcExpr result;
    RsrcExprParser parser(expr, result);
    if (!parser.parse())
        return std::nullopt;
    return result;
}

bool RsrcExpr::matches(std::string_view name) const
{
    const int n = static_cast<int>(states_.size());
    std::vector<int> current, next, stack;
    // mark[s] is the step at which s was last added, so each state enters a list at most once per
    // step; the start value never equals a real step.
    std::vector<size_t> mark(n, static_cast<size_t>(-1));

    // Adds a state and everything reachable from it without reading.
    auto add = [&](std::vector<int> &list, int state, size_t step) {
        stack.push_back(state);
        while (!stack.empty()) {
            const int s = stack.back();
            stack.pop_back();
            if (s < 0 || mark[s] == step)
                continue;
            mark[s] = step;
            if (states_[s].kind == State::Split) {
                // out1 is pushed before out so out is followed first; the order inside a list does
                // not change the answer.
                stack.push_back(states_[s].out1);
                stack.push_back(states_[s].out);
            } else {
                list.push_back(s);
            }
        }
    };

    // Tracing "a*" on "aa": step 0 expands Split 1 into {Char 0, Match}; each 'a' leads from Char
    // 0 back through Split 1 to the same set, and Match is live at the end, so the name matches.
    add(current, start_, 0);
    for (size_t i = 0; i < name.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        next.clear();
        for (int s : current) {
            if (states_[s].kind == State::Char && states_[s].set[c])
                add(next, states_[s].out, i + 1);
        }
        current.swap(next);
        // Once no state is live, no later character can revive one, so the scan stops.
        if (current.empty())
            return false;
    }
    for (int s : current) {
        if (states_[s].kind == State::Match)
            return true;
    }
    return false;
}

} // namespace visasim
