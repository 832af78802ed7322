/*
 * Drives one GPIB device through linux-gpib's user library, opened at run time from the name in
 * kLibraryVariable or else kSoname. loadLibrary opens each library name once per process under a
 * mutex, resolves the ib* functions and the status accessors, and keeps it for good, so every
 * transport of that name shares one Library. connect first calls release, then opens the device
 * with ibdev and a device clear; write and read then use ud_ and fail with VI_ERROR_CONN_LOST
 * while it is -1. Each failure leaves its text in error_ and returns a ViStatus: a timeout, an I/O
 * error or a missing resource.
 */
#include "visa/command-module/linux_gpib.h"

#include "visa/command-module/answer_pieces.h"
#include "visa/command-module/library_loader.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>

namespace cmdmod {

// Counts are passed as long: linux-gpib takes long, and a library that takes
// int reads the same register's low half.
struct LinuxGpibTransport::Library {
    // The file the loader took; connect adds it to an ibdev failure so the operator sees which
    // library refused.
    std::string file;
    int (*ibdev)(int board, int pad, int sad, int tmo, int sendEoi, int eos) = nullptr;
    int (*ibwrt)(int ud, const void *buffer, long count) = nullptr;
    int (*ibrd)(int ud, void *buffer, long count) = nullptr;
    int (*ibclr)(int ud) = nullptr;
    int (*ibtmo)(int ud, int tmo) = nullptr;
    int (*ibonl)(int ud, int online) = nullptr;
    // The calling thread's status, or the library's globals.
    int (*threadIbsta)() = nullptr;
    int (*threadIberr)() = nullptr;
    int (*threadIbcnt)() = nullptr;
    // Read only when any of ThreadIbsta, ThreadIberr or ThreadIbcnt is missing; loadLibrary then
    // nulls all three thread pointers, so a returned Library has either the three functions or the
    // three globals, never a mix.
    const volatile int *ibsta = nullptr;
    const volatile int *iberr = nullptr;
    const volatile int *ibcnt = nullptr;

    // Valid only right after a library call on this thread; result() reads it at once, before
    // another call can change it.
    int err() const { return threadIberr ? threadIberr() : *iberr; }
    int count() const { return threadIbcnt ? threadIbcnt() : *ibcnt; }
};

namespace {

// The most bytes one ibrd asks for; an answer longer than this takes several ibrd calls, joined in
// AnswerPieces.
constexpr std::size_t kChunk = 16384;

// linux-gpib's timeout codes 1..17 in microseconds.
constexpr unsigned long long kTimeoutMicroseconds[] = {
    10,        30,        100,        300,        1000,        3000,
    10000,     30000,     100000,     300000,     1000000,     3000000,
    10000000,  30000000,  100000000,  300000000,  1000000000};

// Used by failure only when the TIMO bit is clear; iberr codes without a case here fall to the
// generic text.
const char *errorName(int iberr)
{
    switch (iberr) {
    case 0: return "EDVR, a system error (is the board configured? gpib_config)";
    case 1: return "ECIC, the board is not the controller in charge";
    case 2: return "ENOL, no listener on the bus";
    case 3: return "EADR, the board is not addressed";
    case 4: return "EARG, an argument the library refused";
    case 5: return "ESAC, the board is not the system controller";
    case 6: return "EABO, the I/O was aborted (timeout)";
    case 7: return "ENEB, no such board";
    case 10: return "EOIP, asynchronous I/O in progress";
    case 11: return "ECAP, the board cannot do it";
    case 14: return "EBUS, command bytes not accepted on the bus";
    default: return "an error of the library's own";
    }
}

// Records only the first absent symbol in `missing`, so an error names one function: a library
// without ibwrt and ibrd reports "ibwrt".
template <typename F> bool take(void *handle, const char *name, F &f, std::string &missing)
{
    f = reinterpret_cast<F>(::dlsym(handle, name));
    if (!f && missing.empty())
        missing = name;
    return f != nullptr;
}

// The library for `name`, loaded once a process; null with the reason.
const LinuxGpibTransport::Library *loadLibrary(const std::string &name, const std::string &shown,
                                               ViStatus &status, std::string &error)
{
    // Entries are never erased and each Library sits behind a unique_ptr, so returned pointers
    // stay valid for the process; a failed load adds no entry and is tried again on the next
    // connect.
    static std::mutex mutex;
    static std::map<std::string, std::unique_ptr<LinuxGpibTransport::Library>> loaded;
    std::lock_guard<std::mutex> lock(mutex);
    if (auto found = loaded.find(name); found != loaded.end())
        return found->second.get();

    RunTimeLibrary opened;
    bool notFound = false;
    if (!openRunTimeLibrary(name, false, opened, notFound, error)) {
        status = VI_ERROR_RSRC_NFOUND;
        error = shown + error + (notFound ? "; linux-gpib's user library is not installed there" : "");
        return nullptr;
    }
    auto library = std::make_unique<LinuxGpibTransport::Library>();
    library->file = opened.file;
    std::string missing;
    take(opened.handle, "ibdev", library->ibdev, missing);
    take(opened.handle, "ibwrt", library->ibwrt, missing);
    take(opened.handle, "ibrd", library->ibrd, missing);
    take(opened.handle, "ibclr", library->ibclr, missing);
    take(opened.handle, "ibtmo", library->ibtmo, missing);
    take(opened.handle, "ibonl", library->ibonl, missing);
    std::string noThreadStatus;
    take(opened.handle, "ThreadIbsta", library->threadIbsta, noThreadStatus);
    take(opened.handle, "ThreadIberr", library->threadIberr, noThreadStatus);
    take(opened.handle, "ThreadIbcnt", library->threadIbcnt, noThreadStatus);
    if (!noThreadStatus.empty()) {
        library->threadIbsta = nullptr;
        library->threadIberr = nullptr;
        library->threadIbcnt = nullptr;
        std::string noGlobals;
        take(opened.handle, "ibsta", library->ibsta, noGlobals);
        take(opened.handle, "iberr", library->iberr, noGlobals);
        take(opened.handle, "ibcnt", library->ibcnt, noGlobals);
        // A missing main function is kept as the reason; only when all of those are present does a
        // missing status source become it.
        if (missing.empty() && !noGlobals.empty())
            missing = noThreadStatus + " nor variable " + noGlobals;
    }
    if (!missing.empty()) {
        ::dlclose(opened.handle);
        status = VI_ERROR_RSRC_NFOUND;
        error = shown + opened.file + ": not linux-gpib's library (it has no function " + missing + ")";
        return nullptr;
    }
    return (loaded[name] = std::move(library)).get();
}

} // namespace

// Picks the smallest code whose time is at least the wanted one: 1500 ms is 1,500,000 µs, past
// code 11's 1,000,000, so code 12 (3 s). Anything over 1000 s gets 17; the product is taken in 64
// bits so large values cannot wrap.
int linuxGpibTimeoutCode(unsigned long milliseconds)
{
    if (milliseconds == VI_TMO_INFINITE)
        return 0;
    const unsigned long long wanted = static_cast<unsigned long long>(milliseconds) * 1000;
    for (int code = 1; code <= 17; ++code)
        if (kTimeoutMicroseconds[code - 1] >= wanted)
            return code;
    return 17;
}

LinuxGpibTransport::LinuxGpibTransport(int board, int pad, int sad)
    : board_(board), pad_(pad), sad_(sad)
{
}

LinuxGpibTransport::~LinuxGpibTransport()
{
    release();
}

// Safe to call twice: after the first call ud_ is -1 and ibonl is not called again; timeoutCode_
// -1 makes the next connect's code count as a change.
void LinuxGpibTransport::release()
{
    if (library_ && ud_ >= 0)
        library_->ibonl(ud_, 0);
    ud_ = -1;
    timeoutCode_ = -1;
}

std::string LinuxGpibTransport::describe() const
{
    std::string text = "gpib://" + std::to_string(board_) + "/" + std::to_string(pad_);
    if (sad_ >= 0)
        text += "/" + std::to_string(sad_);
    return text;
}

LinuxGpibTransport::Result LinuxGpibTransport::result(int sta) const
{
    Result r;
    r.sta = sta;
    r.err = library_->err();
    r.count = library_->count();
    return r;
}

// The TIMO bit alone decides VI_ERROR_TMO; every other failure is VI_ERROR_IO, which callers such
// as connect may replace.
ViStatus LinuxGpibTransport::failure(const char *call, const Result &r)
{
    char status[64];
    std::snprintf(status, sizeof status, "ibsta 0x%04X, iberr %d", unsigned(r.sta) & 0xFFFFu, r.err);
    const bool timedOut = (r.sta & kIbstaTimo) != 0;
    error_ = describe() + ": " + call + " failed (" + status + ": " +
             (timedOut ? "no answer within " + std::to_string(timeoutMs_) + " ms"
                       : std::string(errorName(r.err))) +
             ")";
    return timedOut ? VI_ERROR_TMO : VI_ERROR_IO;
}

ViStatus LinuxGpibTransport::connect(std::string &error)
{
    release();
    const char *named = std::getenv(kLibraryVariable);
    const bool byVariable = named && *named;
    const std::string name = byVariable ? std::string(named) : std::string(kSoname);
    ViStatus status = VI_SUCCESS;
    library_ = loadLibrary(name,
                           describe() + ": " + (byVariable ? std::string(kLibraryVariable) + "=" : std::string()),
                           status, error_);
    if (!library_) {
        error = error_;
        return status;
    }

    const int code = linuxGpibTimeoutCode(timeoutMs_);
    // A secondary address goes to ibdev as 0x60 + sad (sad 5 gives 0x65), and 0 means none; EOI is
    // asserted on writes and no end-of-string byte is set.
    const int ud = library_->ibdev(board_, pad_, sad_ >= 0 ? 0x60 + sad_ : 0, code, 1, 0);
    if (ud < 0) {
        // ibdev returns no status word, so it is read from the thread or the globals, and ERR is
        // forced on so failure reports it as an error.
        Result r = result(library_->threadIbsta ? library_->threadIbsta() : *library_->ibsta);
        r.sta |= kIbstaErr;
        failure("ibdev", r);
        // The board itself is not there or not configured.
        error = error_ + " (" + library_->file + ")";
        error_ = error;
        // EABO (6) or the TIMO bit counts as a timeout; anything else means the board or device is
        // not there.
        return r.err == 6 || (r.sta & kIbstaTimo) ? VI_ERROR_TMO : VI_ERROR_RSRC_NFOUND;
    }
    ud_ = ud;
    timeoutCode_ = code;
    // A device clear: the module drops a message or an answer a program
    // before this one left half done, and a device nobody is at has no
    // listener.
    const Result r = result(library_->ibclr(ud_));
    if (r.sta & kIbstaErr) {
        status = failure("ibclr", r);
        // ENOL from the clear means nothing answers at that address, so it reports a missing
        // resource rather than an I/O error; release then leaves the transport unconnected.
        if (r.err == 2) {
            error_ = describe() + ": no device listens at primary " + std::to_string(pad_) +
                     (sad_ >= 0 ? " secondary " + std::to_string(sad_) : std::string()) +
                     " (ibclr: ENOL)";
            status = VI_ERROR_RSRC_NFOUND;
        }
        release();
        error = error_;
        return status;
    }
    error_.clear();
    error.clear();
    return VI_SUCCESS;
}

// The milliseconds are kept even when unconnected, since connect passes their code to ibdev; ibtmo
// is skipped when the code would not change.
void LinuxGpibTransport::setTimeout(unsigned milliseconds)
{
    timeoutMs_ = milliseconds;
    const int code = linuxGpibTimeoutCode(milliseconds);
    if (ud_ < 0 || code == timeoutCode_)
        return;
    const Result r = result(library_->ibtmo(ud_, code));
    if (r.sta & kIbstaErr)
        failure("ibtmo", r); // kept for the next call's trace; the old timeout stays
    else
        timeoutCode_ = code;
}

ViStatus LinuxGpibTransport::write(std::string_view message)
{
    if (ud_ < 0) {
        error_ = describe() + ": not connected";
        return VI_ERROR_CONN_LOST;
    }
    const Result r = result(library_->ibwrt(ud_, message.data(), static_cast<long>(message.size())));
    if (r.sta & kIbstaErr)
        return failure("ibwrt", r);
    // ibwrt can succeed having sent fewer bytes than given; a partial message counts as an I/O
    // error.
    if (r.count != static_cast<long>(message.size())) {
        error_ = describe() + ": ibwrt sent " + std::to_string(r.count) + " of " +
                 std::to_string(message.size()) + " bytes";
        return VI_ERROR_IO;
    }
    return VI_SUCCESS;
}

ViStatus LinuxGpibTransport::read(std::string &answer, std::size_t limit)
{
    answer.clear();
    if (ud_ < 0) {
        error_ = describe() + ": not connected";
        return VI_ERROR_CONN_LOST;
    }
    chunk_.resize(kChunk);
    AnswerPieces pieces(limit);
    for (;;) {
        const Result r = result(library_->ibrd(ud_, chunk_.data(), static_cast<long>(chunk_.size())));
        if (r.sta & kIbstaErr) {
            const ViStatus status = failure("ibrd", r);
            if (pieces.total() > 0)
                error_ += "; an answer cut short after " + std::to_string(pieces.total()) + " bytes";
            return status;
        }
        // A count that is negative or larger than the buffer would make pieces.add read past
        // chunk_, so it is refused first.
        if (r.count < 0 || static_cast<std::size_t>(r.count) > chunk_.size()) {
            error_ = describe() + ": ibrd reported " + std::to_string(r.count) +
                     " bytes read into " + std::to_string(chunk_.size());
            return VI_ERROR_IO;
        }
        const std::size_t n = static_cast<std::size_t>(r.count);
        pieces.add(chunk_.data(), n);
        // END ends the answer even on a read of zero bytes.
        if (r.sta & kIbstaEnd)
            break;
        // A read with neither bytes nor END would make this loop spin for ever, so it is an error.
        if (n == 0) {
            error_ = describe() + ": ibrd ended with neither bytes nor END";
            return VI_ERROR_IO;
        }
        // After each chunk without END, AnswerPieces checks the total against `limit`; a status
        // other than VI_SUCCESS ends the read.
        if (ViStatus st = pieces.checkOverflow(describe(), error_); st != VI_SUCCESS)
            return st;
    }
    return pieces.finish(answer, describe(), error_);
}

} // namespace cmdmod
