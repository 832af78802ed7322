/*
 * Reaches the command module's system instrument through a vendor's VISA library loaded at run
 * time and opened as a GPIB resource. loadLibrary finds the library once per process and keeps its
 * function pointers in a Library that transports share. connect() opens a resource manager and the
 * resource, then sets the timeout and END handling. write() sends a message in one viWrite, and
 * read() gathers an answer in 16 KiB viRead calls until END. Failures return the VISA status and
 * leave a one-line reason in error_.
 */
#include "visa/command-module/visa_gpib.h"

#include "visa/command-module/answer_pieces.h"
#include "visa/command-module/library_loader.h"
#include "visa/command-module/visa_message_io.h"
#include "visa/environment_variable.h"
#include "visa/vendor_search.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>

namespace cmdmod {

// Pointers typed from the VISA declarations, so calls through them are checked like direct calls;
// statusDesc alone may stay null.
struct VisaGpibTransport::Library {
    std::string file;
    decltype(&viOpenDefaultRM) openDefaultRM = nullptr;
    decltype(&viOpen) open = nullptr;
    decltype(&viClose) close = nullptr;
    decltype(&viWrite) write = nullptr;
    decltype(&viRead) read = nullptr;
    decltype(&viSetAttribute) setAttribute = nullptr;
    decltype(&viStatusDesc) statusDesc = nullptr; // when it has it
};

namespace {

// Bytes asked for by each viRead in read().
constexpr std::size_t kChunk = 16384;

template <typename F>
void take(const RunTimeLibrary &opened, const char *name, F &f, std::string &missing)
{
    // Only the first missing name is kept for the message; the optional viStatusDesc is collected
    // into a string that is never reported.
    f = reinterpret_cast<F>(runTimeSymbol(opened, name));
    if (!f && missing.empty())
        missing = name;
}

// The functions of an opened library; null with the reason when it is not a
// vendor's VISA (or is this program's own, which would call itself).
std::unique_ptr<VisaGpibTransport::Library> functionsOf(const RunTimeLibrary &opened,
                                                        std::string &error)
{
    auto library = std::make_unique<VisaGpibTransport::Library>();
    library->file = opened.file;
    std::string missing, optional;
    take(opened, "viOpenDefaultRM", library->openDefaultRM, missing);
    take(opened, "viOpen", library->open, missing);
    take(opened, "viClose", library->close, missing);
    take(opened, "viWrite", library->write, missing);
    take(opened, "viRead", library->read, missing);
    take(opened, "viSetAttribute", library->setAttribute, missing);
    take(opened, "viStatusDesc", library->statusDesc, optional);
    if (!missing.empty()) {
        error = opened.file + ": not a VISA library for GPIB messages (it has no function " +
                missing + ")";
        return nullptr;
    }
    // Only viOpen is compared: if it resolves into this program, the library found holds this
    // program's own VISA entry points.
    if (isOwnFunction(reinterpret_cast<const void *>(library->open))) {
        error = opened.file + ": not a vendor's VISA library (its functions are this program's own)";
        return nullptr;
    }
    return library;
}

// The vendor's library, loaded once a process for each name it was found
// by; null with the reason (naming every place looked in).
const VisaGpibTransport::Library *loadLibrary(std::string &error)
{
    // Loaded libraries are never closed or removed, so the pointers handed out stay valid for the
    // life of the process. The mutex covers both the lookup and the loading, so two threads never
    // load the same name at once.
    static std::mutex mutex;
    static std::map<std::string, std::unique_ptr<VisaGpibTransport::Library>> loaded;
    std::lock_guard<std::mutex> lock(mutex);

    const auto tryName = [&](const std::string &name, bool &notFound,
                             std::string &why) -> const VisaGpibTransport::Library * {
        // A name already loaded is reused. A library that opens but lacks the functions is closed
        // again and not remembered, so it is tried anew next time.
        if (auto found = loaded.find(name); found != loaded.end())
            return found->second.get();
        RunTimeLibrary opened;
        if (!openRunTimeLibrary(name, true, opened, notFound, why))
            return nullptr;
        auto library = functionsOf(opened, why);
        if (!library) {
            closeRunTimeLibrary(opened);
            return nullptr;
        }
        return (loaded[name] = std::move(library)).get();
    };

    bool notFound = false;
    std::string why;
    // A non-empty variable is the only place looked: if it fails, the search below is skipped and
    // the error begins with the variable's assignment.
    if (const std::string named = visasim::environmentVariable(VisaGpibTransport::kLibraryVariable).value_or("");
        !named.empty()) {
        if (const auto *library = tryName(named, notFound, why))
            return library;
        error = std::string(VisaGpibTransport::kLibraryVariable) + "=" + why;
        return nullptr;
    }

    const visasim::VendorSearch search = visasim::installedVendorSearch();
    std::vector<std::string> problems;
    // A known path with nothing there is passed over silently; only a file that exists but cannot
    // be used adds to the problems listed.
    const auto tryFile = [&](const std::string &path) -> const VisaGpibTransport::Library * {
        if (!somethingAt(path))
            return nullptr; // nothing installed there
        const auto *library = tryName(path, notFound, why);
        if (!library)
            problems.push_back(why);
        return library;
    };
    for (const std::string &path : search.knownPaths)
        if (const auto *library = tryFile(path))
            return library;
    if (!search.soname.empty()) {
        if (const auto *library = tryName(search.soname, notFound, why))
            return library;
        // Not being found through the loader is already covered by the summary below, so only
        // other failures are added.
        if (!notFound)
            problems.push_back(why);
    }
    std::string vxipnp;
    if (!search.vxipnpPath.empty()) {
        vxipnp = visasim::vxipnpLibrary(search.vxipnpPath);
        if (const auto *library = tryFile(vxipnp))
            return library;
    }

    // Lists every place looked, in the order tried, followed by each problem met.
    error = "no vendor's VISA library: looked in ";
    for (const std::string &path : search.knownPaths)
        error += path + ", ";
    error += search.soname + " through the system's library search (" + loaderSearchPlaces() + ")";
    error += vxipnp.empty() ? ", and VXIPNPPATH is not set" : " and " + vxipnp;
    error += "; " + std::string(VisaGpibTransport::kLibraryVariable) + " names one elsewhere";
    for (const std::string &problem : problems)
        error += "; " + problem;
    return nullptr;
}

} // namespace

VisaGpibTransport::VisaGpibTransport(std::string resource) : resource_(std::move(resource)) {}

VisaGpibTransport::~VisaGpibTransport()
{
    release();
}

// The session is closed before its resource manager, and both handles are reset, so a second call
// does nothing.
void VisaGpibTransport::release()
{
    if (library_ && vi_ != VI_NULL)
        library_->close(vi_);
    if (library_ && rm_ != VI_NULL)
        library_->close(rm_);
    vi_ = VI_NULL;
    rm_ = VI_NULL;
}

ViStatus VisaGpibTransport::failure(const char *call, ViStatus status)
{
    char code[16];
    // A negative status prints as its 32-bit pattern in eight hex digits.
    std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(status));
    error_ = describe() + ": " + call + " answered " + code;
    ViChar text[256] = {};
    // The library's own description wins, with the buffer's last byte forced to end the string;
    // only when there is none does a timeout get this transport's own wording.
    if (library_->statusDesc && library_->statusDesc(rm_, status, text) >= 0 && text[0]) {
        text[sizeof text - 1] = '\0';
        error_ += " (" + plainLine(text) + ")";
    } else if (status == VI_ERROR_TMO) {
        error_ += " (no answer within " + std::to_string(timeoutMs_) + " ms)";
    }
    return status;
}

ViStatus VisaGpibTransport::connect(std::string &error)
{
    // A second connect drops the previous session first.
    release();
    std::string why;
    library_ = loadLibrary(why);
    if (!library_) {
        error_ = describe() + ": " + why;
        error = error_;
        return VI_ERROR_RSRC_NFOUND;
    }
    // Every failure after loading tags the message with the library's file, drops whatever was
    // opened and hands the same line to the caller.
    const auto fail = [&](const char *call, ViStatus status) {
        failure(call, status);
        error_ += " [" + library_->file + "]";
        release();
        error = error_;
        return status;
    };
    if (ViStatus st = library_->openDefaultRM(&rm_); st < 0) {
        // Reset so release() does not close whatever value the failed call left in the handle.
        rm_ = VI_NULL;
        return fail("viOpenDefaultRM", st);
    }
    if (ViStatus st = library_->open(rm_, resource_.c_str(), VI_NO_LOCK, 0, &vi_); st < 0) {
        vi_ = VI_NULL;
        return fail("viOpen", st);
    }
    // The timeout stored by setTimeout before connecting is applied here. Termination characters
    // are off so a read ends only on END or a full buffer, and END goes with the last byte of each
    // write.
    const std::pair<ViAttr, ViAttrState> settings[] = {
        {VI_ATTR_TMO_VALUE, timeoutMs_},
        {VI_ATTR_TERMCHAR_EN, VI_FALSE},
        {VI_ATTR_SEND_END_EN, VI_TRUE},
    };
    for (const auto &[attribute, value] : settings)
        if (ViStatus st = library_->setAttribute(vi_, attribute, value); st < 0)
            return fail("viSetAttribute", st);
    error_.clear();
    error.clear();
    return VI_SUCCESS;
}

void VisaGpibTransport::setTimeout(unsigned milliseconds)
{
    // Before a connection the value is only stored for connect(). A failed update returns nothing
    // but leaves its reason in error_.
    if (milliseconds == timeoutMs_)
        return;
    timeoutMs_ = milliseconds;
    if (vi_ != VI_NULL)
        if (ViStatus st = library_->setAttribute(vi_, VI_ATTR_TMO_VALUE, milliseconds); st < 0)
            failure("viSetAttribute", st); // kept for the next call's trace
}

ViStatus VisaGpibTransport::write(std::string_view message)
{
    if (vi_ == VI_NULL) {
        error_ = describe() + ": not connected";
        return VI_ERROR_CONN_LOST;
    }
    // viWrite's count is a ViUInt32, so a larger message is refused rather than cut.
    if (message.size() > 0xFFFFFFFFu) {
        error_ = describe() + ": a message of more than 4 GB";
        return VI_ERROR_IO;
    }
    ViUInt32 written = 0;
    const ViStatus st = library_->write(vi_, reinterpret_cast<const ViUInt8 *>(message.data()),
                                        static_cast<ViUInt32>(message.size()), &written);
    if (st < 0)
        return failure("viWrite", st);
    // A short write is an error and is not retried, since the message must go out whole with END
    // on its last byte.
    if (written != message.size()) {
        error_ = describe() + ": viWrite sent " + std::to_string(written) + " of " +
                 std::to_string(message.size()) + " bytes";
        return VI_ERROR_IO;
    }
    return VI_SUCCESS;
}

ViStatus VisaGpibTransport::read(std::string &answer, std::size_t limit)
{
    answer.clear();
    if (vi_ == VI_NULL) {
        error_ = describe() + ": not connected";
        return VI_ERROR_CONN_LOST;
    }
    chunk_.resize(kChunk);
    AnswerPieces pieces(limit);
    // Example: a 40000-byte answer comes as 16384 and 16384 with VI_SUCCESS_MAX_CNT, then 7232
    // with VI_SUCCESS, which ends the loop; each piece goes to pieces, which holds the limit.
    for (;;) {
        ViUInt32 n = 0;
        const ViStatus st =
            library_->read(vi_, chunk_.data(), static_cast<ViUInt32>(chunk_.size()), &n);
        if (st < 0) {
            failure("viRead", st);
            if (pieces.total() > 0)
                error_ += "; an answer cut short after " + std::to_string(pieces.total()) + " bytes";
            return st;
        }
        // A count beyond the buffer is refused before any byte is copied.
        if (n > chunk_.size()) {
            error_ = describe() + ": viRead reported " + std::to_string(n) + " bytes read into " +
                     std::to_string(chunk_.size());
            return VI_ERROR_IO;
        }
        pieces.add(reinterpret_cast<const char *>(chunk_.data()), n);
        // More to come after a full buffer or a terminating character (which
        // this session does not ask for, but a VISA may be set to); any
        // other success is the END.
        if (st != VI_SUCCESS_MAX_CNT && st != VI_SUCCESS_TERM_CHAR)
            break;
        // A continuing status with no bytes would repeat forever, so it is refused.
        if (n == 0) {
            error_ = describe() + ": viRead ended with neither bytes nor END";
            return VI_ERROR_IO;
        }
        // Checked after each partial piece, so a status other than VI_SUCCESS from the limit check
        // ends the read early.
        if (ViStatus st = pieces.checkOverflow(describe(), error_); st != VI_SUCCESS)
            return st;
    }
    return pieces.finish(answer, describe(), error_);
}

} // namespace cmdmod
