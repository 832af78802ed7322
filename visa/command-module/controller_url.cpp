#include "visa/command-module/controller_url.h"

#ifndef _WIN32
#include "visa/command-module/linux_gpib.h"
#endif
#include "visa/command-module/prologix.h"
#include "visa/command-module/visa_gpib.h"
#include "visa/command-module/vxi11_transport.h"

#include <charconv>
#include <cstring>

namespace cmdmod {
namespace {

// substr clamps to the text's length, so a text shorter than the prefix just compares unequal.
bool startsWith(std::string_view text, std::string_view prefix)
{
    return text.substr(0, prefix.size()) == prefix;
}

// Folds only ASCII A to Z; every other byte must match exactly.
bool equalNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

// A decimal number of at most 5 digits within [low, high].
bool number(std::string_view text, int low, int high, int &value)
{
    // The five-digit cap keeps from_chars inside int, so the range check alone decides the result;
    // leading zeros pass ("009" gives 9), while "070000" is six characters and fails.
    if (text.empty() || text.size() > 5)
        return false;
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    // This cannot fail, because the text is non-empty and all digits.
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value >= low && value <= high;
}

// Rejects space, control characters, DEL and every byte of 0x80 or above, so any non-ASCII name
// fails.
bool printable(std::string_view text)
{
    for (unsigned char c : text)
        if (c <= ' ' || c >= 0x7F)
            return false;
    return true;
}

class Parser {
public:
    Parser(std::string_view text, ControllerUrl &url, std::string &error)
        : text_(text), url_(url), error_(error)
    {
    }

    // Quotes at most the first 200 characters of the URL, with unprintable bytes shown as '?'. It
    // always returns false, so callers can write return fail(...).
    bool fail(const std::string &what)
    {
        std::string shown;
        for (unsigned char c : text_.substr(0, 200))
            shown += c >= ' ' && c < 0x7F ? char(c) : '?';
        error_ = "controller URL \"" + shown + "\": " + what;
        return false;
    }

    // HOST[:PORT] (a name, an IPv4 address or a bracketed IPv6 address).
    bool hostPort(std::string_view authority, std::uint16_t defaultPort)
    {
        std::string_view host = authority, port;
        // An IPv6 address has colons of its own, so it must be bracketed. For example,
        // "[::1]:5025" gives close 4, host "::1" and port "5025". Without brackets the last colon
        // splits, so "host:5025" gives port 5025.
        if (startsWith(authority, "[")) {
            const std::size_t close = authority.find(']');
            if (close == std::string_view::npos)
                return fail("an IPv6 address without its closing ']'");
            host = authority.substr(1, close - 1);
            const std::string_view after = authority.substr(close + 1);
            if (!after.empty() && !startsWith(after, ":"))
                return fail("\"" + std::string(after) + "\" after the host's address");
            port = after.empty() ? after : after.substr(1);
            if (!after.empty() && port.empty())
                return fail("an empty port after ':'");
        } else if (const std::size_t colon = authority.rfind(':'); colon != std::string_view::npos) {
            host = authority.substr(0, colon);
            port = authority.substr(colon + 1);
            if (port.empty())
                return fail("an empty port after ':'");
        }
        if (host.empty())
            return fail("no host");
        // These characters would separate parts of a URL, so a host holding one is refused.
        if (!printable(host) || host.find_first_of("/?&#@") != std::string_view::npos)
            return fail("a host name with a character a host name cannot have");
        int value = defaultPort;
        if (!port.empty() && !number(port, 1, 65535, value))
            return fail("port \"" + std::string(port) + "\" is not a number from 1 to 65535");
        url_.host = std::string(host);
        url_.port = static_cast<std::uint16_t>(value);
        return true;
    }

    bool address(std::string_view text, const char *what, int &value)
    {
        // GPIB primary and secondary addresses both range from 0 to 30 here.
        if (!number(text, 0, 30, value))
            return fail(std::string(what) + " address \"" + std::string(text) +
                        "\" is not a number from 0 to 30");
        return true;
    }

    // ?pad=N[&sad=M]
    bool query(std::string_view q)
    {
        bool havePad = false;
        // Splits on '&'. An item without '=' has an empty value, which address() refuses. A
        // repeated key keeps its last value, and an empty query fails for lack of pad. For
        // example, "pad=9&sad=3" gives pad 9 and sad 3.
        while (!q.empty()) {
            const std::size_t amp = q.find('&');
            const std::string_view item = q.substr(0, amp);
            q = amp == std::string_view::npos ? std::string_view() : q.substr(amp + 1);
            const std::size_t eq = item.find('=');
            const std::string_view key = item.substr(0, eq);
            const std::string_view value =
                eq == std::string_view::npos ? std::string_view() : item.substr(eq + 1);
            if (key == "pad") {
                if (!address(value, "primary", url_.pad))
                    return false;
                havePad = true;
            } else if (key == "sad") {
                if (!address(value, "secondary", url_.sad))
                    return false;
            } else {
                return fail("unknown parameter \"" + std::string(item) + "\" (pad and sad are known)");
            }
        }
        if (!havePad)
            return fail("no primary address (?pad=N)");
        return true;
    }

    bool parse()
    {
        // Resetting first means a failed parse leaves no fields from an earlier URL; the text is
        // kept for messages.
        url_ = ControllerUrl{};
        url_.text = std::string(text_);
        if (text_.empty())
            return fail("empty");
        if (text_.size() > 1024)
            return fail("longer than 1024 characters");
        // Prefixes are compared case-sensitively, and the first match decides.
        if (startsWith(text_, "vxi11://"))
            return vxi11(text_.substr(8));
        if (startsWith(text_, "gpib://"))
            return gpib(text_.substr(7));
        if (startsWith(text_, "prologix://"))
            return prologix(text_.substr(11));
        if (startsWith(text_, "prologix+tcp://"))
            return prologixTcp(text_.substr(15));
        if (startsWith(text_, "visa://"))
            return visa(text_.substr(7));
        return fail("unknown kind (vxi11://, gpib://, prologix://, prologix+tcp:// or visa://)");
    }

    bool vxi11(std::string_view rest)
    {
        url_.kind = ControllerUrl::Kind::Vxi11;
        // The first slash splits the authority from the device name. For example, "host/gpib0,9,0"
        // gives host "host", port 111 and device "gpib0,9,0".
        const std::size_t slash = rest.find('/');
        if (slash == std::string_view::npos || slash + 1 == rest.size())
            return fail("no device name after the host (vxi11://HOST/gpib0,9,0)");
        if (!hostPort(rest.substr(0, slash), 111))
            return false;
        const std::string_view device = rest.substr(slash + 1);
        if (!printable(device) || device.size() > 64)
            return fail("device name \"" + std::string(device.substr(0, 64)) +
                        "\" has spaces or control characters or is too long");
        url_.device = std::string(device);
        return true;
    }

    bool gpib(std::string_view rest)
    {
        url_.kind = ControllerUrl::Kind::LinuxGpib;
        url_.sad = 0; // the system instrument's secondary, unless named
        std::string_view parts[4];
        std::size_t n = 0;
        // Up to four parts are collected so that a fourth can be seen and refused. For example,
        // "0/9/0" gives board 0, pad 9 and sad 0, while "0/9/0/1" fails with n 4.
        while (n < 4) {
            const std::size_t slash = rest.find('/');
            parts[n++] = rest.substr(0, slash);
            if (slash == std::string_view::npos)
                break;
            rest = rest.substr(slash + 1);
        }
        if (n < 2 || n > 3)
            return fail("expected gpib://BOARD/PAD[/SAD]");
        if (!number(parts[0], 0, 15, url_.board))
            return fail("board \"" + std::string(parts[0]) + "\" is not a number from 0 to 15");
        return address(parts[1], "primary", url_.pad) &&
               (n < 3 || address(parts[2], "secondary", url_.sad));
    }

    // Accepts COM1 to COM255, with the prefix all upper or all lower case. Checking name[3]
    // refuses a leading zero such as "COM03", and at == end refuses trailing characters.
    static bool comPort(std::string_view name)
    {
        if (name.size() < 4 || name.size() > 6 || (name.substr(0, 3) != "COM" && name.substr(0, 3) != "com"))
            return false;
        unsigned number = 0;
        const char *end = name.data() + name.size();
        const auto [at, ec] = std::from_chars(name.data() + 3, end, number);
        return ec == std::errc() && at == end && name[3] != '0' && number >= 1 && number <= 255;
    }

    bool prologix(std::string_view rest)
    {
        url_.kind = ControllerUrl::Kind::Prologix;
        url_.sad = 0; // the system instrument's secondary, unless named
        const std::size_t q = rest.find('?');
        const std::string_view path = rest.substr(0, q);
#ifdef _WIN32
        // A port's name: prologix://COM3?pad=9.
        if (!comPort(path))
            return fail("the serial port must be named COM1 to COM255 (prologix://COM3?pad=9)");
#else
        // Needs an absolute path longer than "/" alone.
        if (!startsWith(path, "/") || path.size() < 2)
            return fail("the serial device must be an absolute path (prologix:///dev/ttyUSB0?pad=9)");
#endif
        if (!printable(path))
            return fail("the serial device's path has spaces or control characters");
        url_.path = std::string(path);
        if (q == std::string_view::npos)
            return fail("no primary address (?pad=N)");
        return query(rest.substr(q + 1));
    }

    bool prologixTcp(std::string_view rest)
    {
        url_.kind = ControllerUrl::Kind::PrologixTcp;
        url_.sad = 0; // the system instrument's secondary, unless named
        const std::size_t q = rest.find('?');
        std::string_view authority = rest.substr(0, q);
        if (!authority.empty() && authority.back() == '/')
            authority.remove_suffix(1);
        if (!hostPort(authority, 1234))
            return false;
        if (q == std::string_view::npos)
            return fail("no primary address (?pad=N)");
        return query(rest.substr(q + 1));
    }

    // GPIB<board>::<pad>[::<sad>][::INSTR]
    bool visa(std::string_view rest)
    {
        url_.kind = ControllerUrl::Kind::Visa;
        // "GPIB" is matched without regard to case; substr clamps on short input.
        if (!equalNoCase(rest.substr(0, 4), "GPIB"))
            return fail("expected a GPIB resource (visa://GPIB0::9::0::INSTR)");
        std::string_view parts[5];
        std::size_t n = 0;
        std::string_view r = rest.substr(4);
        // Collects up to five "::" parts so that too many can be detected. For example,
        // "GPIB0::9::0::INSTR" gives "0", "9", "0" and "INSTR"; n is 4, and dropping INSTR leaves
        // 3.
        while (n < 5) {
            const std::size_t sep = r.find("::");
            parts[n++] = r.substr(0, sep);
            if (sep == std::string_view::npos)
                break;
            r = r.substr(sep + 2);
        }
        if (n >= 2 && equalNoCase(parts[n - 1], "INSTR"))
            --n;
        if (n < 2 || n > 3)
            return fail("expected GPIB<board>::<primary>[::<secondary>][::INSTR]");
        // "GPIB::9" names no board and is taken as board 0.
        if (parts[0].empty())
            parts[0] = "0";
        if (!number(parts[0], 0, 15, url_.board))
            return fail("board \"" + std::string(parts[0]) + "\" is not a number from 0 to 15");
        if (!address(parts[1], "primary", url_.pad) ||
            (n == 3 && !address(parts[2], "secondary", url_.sad)))
            return false;
        url_.resource = std::string(rest);
        return true;
    }

private:
    std::string_view text_;
    ControllerUrl &url_;
    std::string &error_;
};

} // namespace

bool parseControllerUrl(std::string_view text, ControllerUrl &url, std::string &error)
{
    return Parser(text, url, error).parse();
}

// Sets error only when it returns null.
std::unique_ptr<Transport> makeTransport(const ControllerUrl &url, std::string &error)
{
    switch (url.kind) {
    case ControllerUrl::Kind::Vxi11:
        return std::make_unique<Vxi11Transport>(url.host, url.port, url.device);
    case ControllerUrl::Kind::Prologix:
    case ControllerUrl::Kind::PrologixTcp: {
        // Where holds both the serial path and the network address; tcp selects which one the
        // transport uses.
        PrologixTransport::Where where;
        where.tcp = url.kind == ControllerUrl::Kind::PrologixTcp;
        where.path = url.path;
        where.host = url.host;
        where.port = url.port;
        where.pad = url.pad;
        where.sad = url.sad;
        return std::make_unique<PrologixTransport>(std::move(where));
    }
    case ControllerUrl::Kind::LinuxGpib:
#ifdef _WIN32
        error = url.text + ": gpib:// boards are reached through linux-gpib, which is Linux's; "
                           "on Windows name the board's resource in its vendor's VISA "
                           "(visa://GPIB" + std::to_string(url.board) + "::" + std::to_string(url.pad) +
                "::INSTR)";
        return nullptr;
#else
        return std::make_unique<LinuxGpibTransport>(url.board, url.pad, url.sad);
#endif
    case ControllerUrl::Kind::Visa:
        return std::make_unique<VisaGpibTransport>(url.resource);
    }
    // Reached only for a kind value outside the enumeration.
    error = url.text + ": unknown kind of controller";
    return nullptr;
}

} // namespace cmdmod
