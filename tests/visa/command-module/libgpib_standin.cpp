// A stand-in for linux-gpib's user library, libgpib.so.0, for the tests of
// the transport that loads it: the few functions the transport takes, with
// linux-gpib's status bits and error codes, over the stand-in bus
// (standin_bus.h). Board 0 is the only board; an address nobody is at has
// no listener (ENOL).
#include "tests/visa/command-module/standin_bus.h"

#include <cstring>
#include <map>

namespace {

// ERR marks any failure, TIMO a timeout, END a read that ended with END, and CMPL a call that
// completed; the error codes go in iberr.
constexpr int ERR = 0x8000, TIMO = 0x4000, END = 0x2000, CMPL = 0x0100;
constexpr int EDVR = 0, ENOL = 2, EARG = 4, EABO = 6, ENEB = 7;

// Indexed by timeout code 0 to 17; ibrd waits without limit on code 0 and waits the listed
// microseconds otherwise, for example 300000 for code 10.
constexpr unsigned long long kMicroseconds[] = {
    0,        10,        30,        100,        300,        1000,      3000,
    10000,    30000,     100000,    300000,     1000000,    3000000,   10000000,
    30000000, 100000000, 300000000, 1000000000};

// sad is -1 for no secondary address and otherwise 0 to 30; held gathers writes made without EOI
// until a write with EOI hands the whole message to the bus.
struct Descriptor {
    int pad = 0;
    int sad = -1;
    int tmo = 0;
    bool eoi = true;
    std::string held; // written without END so far
};

// Descriptors are numbered from 0 upward and never reused after ibonl removes one.
std::map<int, Descriptor> descriptors;
int nextDescriptor = 0;

// Each result goes into these thread-local copies as well as the globals, so the Thread* functions
// report the calling thread's last call.
thread_local int threadSta, threadErr, threadCnt;

} // namespace

extern "C" {

__attribute__((visibility("default"))) int ibsta, iberr, ibcnt;

} // extern "C"

namespace {

// It returns sta so that a failing call can return its status in one statement.
int done(int sta, int err, long count)
{
    threadSta = ibsta = sta;
    threadErr = iberr = err;
    threadCnt = ibcnt = static_cast<int>(count);
    return sta;
}

Descriptor *find(int ud)
{
    const auto found = descriptors.find(ud);
    return found == descriptors.end() ? nullptr : &found->second;
}

} // namespace

extern "C" {

#define STANDIN_EXPORT __attribute__((visibility("default")))

STANDIN_EXPORT int ibdev(int board, int pad, int sad, int tmo, int send_eoi, int eos)
{
    std::lock_guard<std::mutex> lock(standin::Bus::instance().mutex);
    // Only board 0 exists; an empty bus is a driver error; the checks then allow pad 0 to 30, sad
    // 0 or 0x60 to 0x7E (0x60 is stored as 0), tmo 0 to 17 and no EOS; each failure returns -1.
    if (board != 0) {
        done(ERR, ENEB, 0);
        return -1;
    }
    if (!standin::Bus::instance().device()) {
        done(ERR, EDVR, 0);
        return -1;
    }
    if (pad < 0 || pad > 30 || (sad != 0 && (sad < 0x60 || sad > 0x7E)) || tmo < 0 || tmo > 17 ||
        eos != 0) {
        done(ERR, EARG, 0);
        return -1;
    }
    Descriptor d;
    d.pad = pad;
    d.sad = sad ? sad - 0x60 : -1;
    d.tmo = tmo;
    d.eoi = send_eoi != 0;
    standin::Bus::instance().lastTimeout = tmo;
    const int ud = nextDescriptor++;
    descriptors[ud] = d;
    done(CMPL, 0, 0);
    return ud;
}

STANDIN_EXPORT int ibwrt(int ud, const void *buffer, long count)
{
    auto &bus = standin::Bus::instance();
    std::lock_guard<std::mutex> lock(bus.mutex);
    Descriptor *d = find(ud);
    if (!d || count < 0)
        return done(ERR, d ? EARG : EDVR, 0);
    if (!bus.systemInstrument(d->pad, d->sad))
        return done(ERR, ENOL, 0);
    d->held.append(static_cast<const char *>(buffer), std::size_t(count));
    if (d->eoi) {
        bus.message(d->held);
        d->held.clear();
    }
    return done(CMPL, 0, count);
}

STANDIN_EXPORT int ibrd(int ud, void *buffer, long count)
{
    auto &bus = standin::Bus::instance();
    std::unique_lock<std::mutex> lock(bus.mutex);
    Descriptor *d = find(ud);
    if (!d || count < 0)
        return done(ERR, d ? EARG : EDVR, 0);
    std::size_t n = 0;
    bool end = false;
    // Silence and an empty address are handled alike: the timeout is waited out with the mutex
    // released, so other calls are not held up, and the call then fails with TIMO and EABO.
    if (!bus.systemInstrument(d->pad, d->sad) ||
        !bus.answer(static_cast<char *>(buffer), std::size_t(count), n, end)) {
        const unsigned long long wait = kMicroseconds[d->tmo];
        lock.unlock();
        standin::Bus::waitOut(d->tmo == 0 ? ~0ULL : wait);
        return done(ERR | TIMO, EABO, 0);
    }
    return done(CMPL | (end ? END : 0), 0, long(n));
}

STANDIN_EXPORT int ibclr(int ud)
{
    auto &bus = standin::Bus::instance();
    std::lock_guard<std::mutex> lock(bus.mutex);
    Descriptor *d = find(ud);
    if (!d)
        return done(ERR, EDVR, 0);
    if (!bus.systemInstrument(d->pad, d->sad))
        return done(ERR, ENOL, 0);
    // Clearing drops any half-sent message as well as whatever the bus held.
    d->held.clear();
    bus.clear();
    return done(CMPL, 0, 0);
}

STANDIN_EXPORT int ibtmo(int ud, int tmo)
{
    auto &bus = standin::Bus::instance();
    std::lock_guard<std::mutex> lock(bus.mutex);
    Descriptor *d = find(ud);
    if (!d || tmo < 0 || tmo > 17)
        return done(ERR, d ? EARG : EDVR, 0);
    d->tmo = tmo;
    // lastTimeout is what tmv72_standin_timeout reports to the tests.
    bus.lastTimeout = tmo;
    return done(CMPL, 0, 0);
}

STANDIN_EXPORT int ibonl(int ud, int online)
{
    std::lock_guard<std::mutex> lock(standin::Bus::instance().mutex);
    if (!find(ud))
        return done(ERR, EDVR, 0);
    // Only going offline (0) removes the descriptor; any other value leaves it open.
    if (online == 0)
        descriptors.erase(ud);
    return done(CMPL, 0, 0);
}

STANDIN_EXPORT int ThreadIbsta() { return threadSta; }
STANDIN_EXPORT int ThreadIberr() { return threadErr; }
STANDIN_EXPORT int ThreadIbcnt() { return threadCnt; }

// The last timeout code a device was opened or set with.
STANDIN_EXPORT long tmv72_standin_timeout()
{
    std::lock_guard<std::mutex> lock(standin::Bus::instance().mutex);
    return standin::Bus::instance().lastTimeout;
}

} // extern "C"
