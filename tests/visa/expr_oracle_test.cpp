// Our expression matcher against pyvisa's (Debian's python3-pyvisa) on
// generated expressions and names. pyvisa only anchors the start of the
// name, so each expression goes to it as "(expr)$"; the generated
// expressions keep to what both read alike: letters, digits, ':', '-', '?',
// '*', '+', lists, groups and '|', never a repeat of a repeat nor an empty
// group.
#include "tests/visa/support.h"
#include "visa/rsrc_expr.h"

#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

// The alphabet for generated literals and for mutations: both cases of letters, digits, ':' and
// '-'. sizeof kChars - 1 leaves out the terminating NUL, so anyChar picks among 15 characters.
const char kChars[] = "VXIGPBvxi0129:-";

class Generator {
public:
    explicit Generator(unsigned seed) : rng_(seed) {}

    // An expression and a name that it matches.
    std::pair<std::string, std::string> expression()
    {
        std::string expr, name;
        // Starts at depth 0. The expression gets every branch that is generated, but the name gets
        // the text of only one chosen branch at each level.
        alternatives(expr, name, 0);
        return {expr, name};
    }

    // A name near the given one: a character changed, added or dropped.
    std::string mutate(std::string name)
    {
        // what is 0 (change), 1 (insert) or 2 (drop). On an empty name only an insert acts, at
        // position 0; a change or a drop leaves it as it is. A mutated name may still match, which
        // is fine, because the test compares both matchers rather than expecting a miss.
        const int what = pick(3);
        const size_t at = name.empty() ? 0 : pick(static_cast<int>(name.size()));
        if (what == 0 && !name.empty())
            name[at] = anyChar();
        else if (what == 1)
            name.insert(name.begin() + static_cast<long>(at), anyChar());
        else if (!name.empty())
            name.erase(at, 1);
        return name;
    }

private:
    std::mt19937 rng_;

    // Uniform over 0..n-1; n must be at least 1.
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
    char anyChar() { return kChars[pick(sizeof kChars - 1)]; }

    void alternatives(std::string &expr, std::string &name, int depth)
    {
        // Two alternatives one time in four, and only at depth 0 or 1. item opens a group only
        // below depth 2, so the nesting stops at depth 2 and recursion is bounded.
        const int count = depth < 2 && pick(4) == 0 ? 2 : 1;
        // Only the sample of the chosen alternative is appended to the name. For "AB|9" with
        // chosen 1, the name gets "9".
        const int chosen = pick(count);
        for (int i = 0; i < count; ++i) {
            if (i)
                expr += '|';
            std::string sample;
            sequence(expr, sample, depth);
            if (i == chosen)
                name += sample;
        }
    }

    void sequence(std::string &expr, std::string &name, int depth)
    {
        // One to four items, so no sequence is empty. This rules out an empty group or an empty
        // alternative such as "a||b", which compile refuses.
        const int items = 1 + pick(4);
        for (int i = 0; i < items; ++i) {
            std::string sample;
            item(expr, sample, depth);
            // Each item gets at most one repeat sign right after it, so a repeat of a repeat never
            // appears. With '*' the name repeats the sample 0 or 1 times. With '+' it repeats 1 or
            // 2 times. Otherwise it appears once.
            const int q = pick(6);
            int copies = 1;
            if (q == 0) {
                expr += '*';
                copies = pick(2);
            } else if (q == 1) {
                expr += '+';
                copies = 1 + pick(2);
            }
            for (int k = 0; k < copies; ++k)
                name += sample;
        }
    }

    void item(std::string &expr, std::string &name, int depth)
    {
        // Kinds 0 and 1 are literals (twice as likely), 2 is '?', 3 is a list, and 4 is a group. A
        // group is possible only while depth < 2, because only then is the range 0..4.
        const int kind = pick(depth < 2 ? 5 : 4);
        if (kind == 0 || kind == 1) {
            char c = anyChar();
            expr += c;
            // Half the time the name carries the upper-case form of the letter, so case-blind
            // matching is exercised. toupper leaves digits, ':' and '-' as they are.
            name += pick(2) ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
        } else if (kind == 2) {
            expr += '?';
            name += anyChar();
        } else if (kind == 3) {
            list(expr, name);
        } else {
            expr += '(';
            alternatives(expr, name, depth + 1);
            expr += ')';
        }
    }

    void list(std::string &expr, std::string &name)
    {
        // A list is negated one time in three. For a negated list the name always gets 'Q'. For a
        // plain list it gets one of the listed members.
        const bool negate = pick(3) == 0;
        std::string inside;
        std::vector<char> members;
        const int n = 1 + pick(3);
        for (int i = 0; i < n; ++i) {
            if (pick(2)) {
                // A range starts at '0' or 'a' and ends 0..9 or 0..25 past that, so lo <= hi
                // always holds and a range stays within the digits or within a..z. For example, lo
                // 'a' and pick 3 give "a-d", with members a, b, c and d.
                const char lo = "0a"[pick(2)];
                const char hi = static_cast<char>(lo + pick(lo == '0' ? 10 : 26));
                inside += std::string{lo, '-', hi};
                for (char c = lo; c <= hi; ++c)
                    members.push_back(c);
            } else {
                // Single members come from a fixed set that holds no ']', '^', '-' or '\\', so
                // nothing inside the list needs an escape.
                const char c = "VXIvx019:"[pick(9)];
                inside += c;
                members.push_back(c);
            }
        }
        expr += std::string("[") + (negate ? "^" : "") + inside + "]";
        name += negate ? 'Q' : members[pick(static_cast<int>(members.size()))];
    }
};

TEST(ExpressionOracle, AgreesWithPyvisa)
{
    // Requires std::system to report that the interpreter ran the import without error. Otherwise
    // the test is skipped rather than failed.
    if (std::system("/usr/bin/python3 -c 'import pyvisa.rname' >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "/usr/bin/python3 with pyvisa is not installed";

    // A fixed seed, so every run generates the same 2000 cases and a disagreement can be
    // reproduced.
    Generator gen(20240611);
    std::vector<std::pair<std::string, std::string>> cases;
    // Each of the 400 expressions gives five cases: the name it was built with and four mutations
    // of it.
    for (int i = 0; i < 400; ++i) {
        const auto [expr, name] = gen.expression();
        cases.emplace_back(expr, name);
        for (int k = 0; k < 4; ++k)
            cases.emplace_back(expr, gen.mutate(name));
    }
    std::string text;
    // One case per line, with a tab between expression and name. Neither the generator's
    // characters nor kChars include a tab or a newline, so the split in the script is unambiguous.
    for (const auto &[expr, name] : cases)
        text += expr + "\t" + name + "\n";
    visatest::TempFile input(text, ".txt");
    // The script wraps each expression as "(expr)$", so pyvisa, which anchors only the start, must
    // consume the whole name as ours does. It prints 1 or 0 per line, in input order.
    visatest::TempFile script(
        "import sys\n"
        "from pyvisa import rname\n"
        "for line in open(sys.argv[1]):\n"
        "    expr, name = line.rstrip('\\n').split('\\t')\n"
        "    print(1 if rname.filter([name], '(' + expr + ')$') else 0)\n",
        ".py");
    const std::string command = "/usr/bin/python3 " + script.path() + " " + input.path();
    FILE *out = popen(command.c_str(), "r");
    ASSERT_NE(out, nullptr);
    std::string answers;
    char buf[4096];
    // Reads until EOF before pclose, so every answer is collected.
    for (size_t n; (n = fread(buf, 1, sizeof buf, out)) > 0;)
        answers.append(buf, n);
    // pclose returns 0 only when the script exited normally with status 0.
    ASSERT_EQ(pclose(out), 0);
    const std::vector<std::string> theirs = visatest::lines(answers);
    // There must be exactly one answer per case, so answer i belongs to cases[i].
    ASSERT_EQ(theirs.size(), cases.size());

    int matched = 0;
    for (size_t i = 0; i < cases.size(); ++i) {
        const auto &[expr, name] = cases[i];
        const auto ours = visasim::RsrcExpr::compile(expr);
        // Every generated expression stays within the shared language, so a refusal by our
        // compiler is itself a failure.
        ASSERT_TRUE(ours) << expr;
        const bool we = ours->matches(name);
        // With 2000 cases, the final check needs more than 250 of our answers to be matches.
        matched += we;
        EXPECT_EQ(we, theirs[i] == "1") << "expression " << expr << " name " << name;
    }
    // The generated names match often enough to compare both answers.
    EXPECT_GT(matched, static_cast<int>(cases.size()) / 8);
}

} // namespace
