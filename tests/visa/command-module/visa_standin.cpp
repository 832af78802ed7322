// A stand-in for a vendor's VISA library that drives a GPIB board, for the
// tests of the transport that loads it: the message functions that
// transport takes, over the stand-in bus (standin_bus.h), the device named
// as VISA names a GPIB device, GPIB0::9::0::INSTR. Sessions start with
// VISA's defaults (2000 ms, END sent, reads not ended at a character);
// TMV72_STANDIN_VISA_TERMCHAR=1 starts them ending reads at LF, as a VISA
// configured so would. It has no viStatusDesc, as the transport allows.
#include "tests/visa/command-module/standin_bus.h"
#include "visa/command-module/visa_message_io.h"

#include <cctype>
#include <map>

namespace {

// Keeps one map of sessions, keyed by the handles it hands out: viOpenDefaultRM makes
// resource-manager sessions and viOpen makes device sessions tied to one of them, each holding its
// address, timeout, END and terminating-character settings and the bytes written so far without
// END. Every call takes the shared bus's mutex before touching the map or the bus. viWrite gathers
// bytes until END is sent and then passes the whole message to the bus. viRead takes the bus's
// answer, stopping early at the terminating character when that is enabled, and times out by
// sleeping with the lock released. Closing a manager also closes every device session it opened.
struct Session {
    bool manager = true;
    ViSession rm = VI_NULL;
    int pad = 0, sad = -1;
    unsigned long timeoutMs = 2000;
    bool termcharEnabled = false;
    bool sendEnd = true;
    char termchar = '\n';
    std::string held; // written without END so far
};

// Handles come from one counter shared by managers and devices and are never reused, so a closed
// handle stays unknown.
std::map<ViSession, Session> sessions;
ViSession nextSession = 0x1000;

// Null both for an unknown handle and for a handle of the other kind, so a device handle given as
// a manager fails as VI_ERROR_INV_OBJECT.
Session *find(ViSession vi, bool manager)
{
    const auto found = sessions.find(vi);
    return found == sessions.end() || found->second.manager != manager ? nullptr : &found->second;
}

// GPIB[board]::pad[::sad][::INSTR], any case.
bool parseName(std::string name, int &board, int &pad, int &sad)
{
    // Upper-casing first is what lets "gpib0::9::instr" match the literal "::INSTR" and "GPIB"
    // below.
    for (char &c : name)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    if (name.size() > 7 && name.compare(name.size() - 7, 7, "::INSTR") == 0)
        name.resize(name.size() - 7);
    if (name.compare(0, 4, "GPIB") != 0)
        return false;
    // The secondary address defaults to -1, meaning none. For example "GPIB::9" yields board 0 (an
    // empty first number counts as 0), pad 9 and sad -1.
    int numbers[3] = {0, 0, -1};
    int n = 0;
    std::size_t i = 4;
    bool first = true;
    while (n < 3) {
        if (!first) {
            if (name.compare(i, 2, "::") != 0)
                return false;
            i += 2;
        }
        const std::size_t start = i;
        int value = 0;
        // Each number takes at most three digits, so "GPIB0::1234" stops after 123 and then fails
        // the "::" check.
        while (i < name.size() && std::isdigit(static_cast<unsigned char>(name[i])) && i - start < 3)
            value = value * 10 + (name[i++] - '0');
        if (i == start && !first)
            return false;
        numbers[n++] = value;
        first = false;
        if (i == name.size())
            break;
    }
    // Rejects trailing text after a third number and a name with only the board, such as "GPIB0".
    if (i != name.size() || n < 2)
        return false;
    board = numbers[0];
    pad = numbers[1];
    sad = n == 3 ? numbers[2] : -1;
    return true;
}

} // namespace

extern "C" {

// The functions must be visible in the shared library so that the transport can look them up by
// name.
#define STANDIN_EXPORT __attribute__((visibility("default")))

STANDIN_EXPORT ViStatus viOpenDefaultRM(ViSession *rm)
{
    std::lock_guard<std::mutex> lock(standin::Bus::instance().mutex);
    *rm = nextSession++;
    sessions[*rm] = Session{};
    return VI_SUCCESS;
}

STANDIN_EXPORT ViStatus viOpen(ViSession rm, ViConstRsrc name, ViAccessMode, ViUInt32, ViSession *vi)
{
    auto &bus = standin::Bus::instance();
    std::lock_guard<std::mutex> lock(bus.mutex);
    if (!find(rm, true))
        return VI_ERROR_INV_OBJECT;
    int board = 0, pad = 0, sad = -1;
    if (!parseName(name, board, pad, sad))
        return VI_ERROR_INV_RSRC_NAME;
    // Only board 0, the system instrument, and a mainframe that has actually loaded are found.
    if (board != 0 || !bus.device() || !bus.systemInstrument(pad, sad))
        return VI_ERROR_RSRC_NFOUND;
    Session s;
    s.manager = false;
    s.rm = rm;
    s.pad = pad;
    s.sad = sad;
    const char *termchar = std::getenv("TMV72_STANDIN_VISA_TERMCHAR");
    // Only the exact value "1" enables it; the variable is read again at each open.
    s.termcharEnabled = termchar && std::string(termchar) == "1";
    *vi = nextSession++;
    sessions[*vi] = s;
    return VI_SUCCESS;
}

STANDIN_EXPORT ViStatus viClose(ViObject vi)
{
    std::lock_guard<std::mutex> lock(standin::Bus::instance().mutex);
    const auto found = sessions.find(vi);
    if (found == sessions.end())
        return VI_ERROR_INV_OBJECT;
    // Erasing through the iterator that erase returns keeps the walk valid while removing the
    // manager's device sessions.
    if (found->second.manager)
        for (auto i = sessions.begin(); i != sessions.end();)
            i = !i->second.manager && i->second.rm == vi ? sessions.erase(i) : std::next(i);
    sessions.erase(vi);
    return VI_SUCCESS;
}

STANDIN_EXPORT ViStatus viSetAttribute(ViObject vi, ViAttr attribute, ViAttrState value)
{
    auto &bus = standin::Bus::instance();
    std::lock_guard<std::mutex> lock(bus.mutex);
    Session *s = find(vi, false);
    if (!s)
        return VI_ERROR_INV_OBJECT;
    switch (attribute) {
    case VI_ATTR_TMO_VALUE:
        s->timeoutMs = static_cast<unsigned long>(value);
        // Kept on the bus for tmv72_standin_timeout. It is the last value set on any session, not
        // one per session.
        bus.lastTimeout = static_cast<long>(value);
        return VI_SUCCESS;
    case VI_ATTR_TERMCHAR_EN:
        s->termcharEnabled = value != VI_FALSE;
        return VI_SUCCESS;
    case VI_ATTR_SEND_END_EN:
        s->sendEnd = value != VI_FALSE;
        return VI_SUCCESS;
    case VI_ATTR_TERMCHAR:
        s->termchar = static_cast<char>(value);
        return VI_SUCCESS;
    default:
        // Any attribute not listed here is refused without changing the session.
        return VI_ERROR_NSUP_ATTR;
    }
}

STANDIN_EXPORT ViStatus viWrite(ViSession vi, const ViUInt8 *buffer, ViUInt32 count, ViUInt32 *written)
{
    auto &bus = standin::Bus::instance();
    std::lock_guard<std::mutex> lock(bus.mutex);
    Session *s = find(vi, false);
    if (!s)
        return VI_ERROR_INV_OBJECT;
    s->held.append(reinterpret_cast<const char *>(buffer), count);
    // With END disabled the bytes wait in held, and a later write with END sends them all together
    // as one message. Sending a message also drops any answer still unread.
    if (s->sendEnd) {
        bus.message(s->held);
        s->held.clear();
    }
    if (written)
        *written = count;
    return VI_SUCCESS;
}

STANDIN_EXPORT ViStatus viRead(ViSession vi, ViUInt8 *buffer, ViUInt32 count, ViUInt32 *read)
{
    auto &bus = standin::Bus::instance();
    std::unique_lock<std::mutex> lock(bus.mutex);
    Session *s = find(vi, false);
    if (!s)
        return VI_ERROR_INV_OBJECT;
    if (read)
        *read = 0;
    // Up to and with the terminating character, when reads end at one.
    std::size_t most = count;
    bool atTermchar = false;
    // ready() may fetch the device's next answer, so the terminating character is searched for in
    // what this read will actually return.
    if (s->termcharEnabled && bus.ready()) {
        // Example: unread "1,2\n" with termchar '\n' and count 10 gives at 3, so most becomes 4.
        // If termchar sits beyond count, the read is left at count.
        if (const std::size_t at = bus.unread().find(s->termchar); at < most) {
            most = at + 1;
            atTermchar = true;
        }
    }
    std::size_t n = 0;
    bool end = false;
    if (!bus.answer(reinterpret_cast<char *>(buffer), most, n, end)) {
        const unsigned long long wait =
            s->timeoutMs == VI_TMO_INFINITE ? ~0ULL : s->timeoutMs * 1000ULL;
        // Sleeping without the lock keeps other sessions' calls from blocking behind a timed-out
        // read.
        lock.unlock();
        standin::Bus::waitOut(wait);
        return VI_ERROR_TMO;
    }
    if (read)
        *read = static_cast<ViUInt32>(n);
    // END is checked first, so an answer whose last byte is the terminating character returns
    // VI_SUCCESS, not VI_SUCCESS_TERM_CHAR.
    if (end)
        return VI_SUCCESS;
    if (atTermchar)
        return VI_SUCCESS_TERM_CHAR;
    // The buffer filled before both END and any terminating character.
    return VI_SUCCESS_MAX_CNT;
}

// The last timeout a session was given.
STANDIN_EXPORT long tmv72_standin_timeout()
{
    std::lock_guard<std::mutex> lock(standin::Bus::instance().mutex);
    return standin::Bus::instance().lastTimeout;
}

} // extern "C"
