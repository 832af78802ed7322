/*
 * Holds the read loop that every platform's read() ends in, and the English and Russian sentences
 * for each outcome. A platform reader opens the file, rejects a missing, non-regular or oversized
 * file itself, then passes readWithinLimit the size it found and a readSome callback around its
 * own read call. That callback reports its own errors into the same Contents. problem and
 * problemRu only format whatever fields the outcome uses.
 */
#include "fileio/bounded_file.h"

#include <algorithm>

namespace boundedfile {

namespace {

// Maps the English kind words set by the platform readers to the form that follows "является"; any
// other word becomes "особым файлом".
const char *kindRu(const char *kind)
{
    const std::string k = kind;
    if (k == "folder")
        return "папкой";
    if (k == "FIFO")
        return "каналом FIFO";
    if (k == "device")
        return "устройством";
    if (k == "socket")
        return "сокетом";
    return "особым файлом";
}

} // namespace

Contents &readWithinLimit(Contents &c, std::uint64_t size,
                          const std::function<long long(char *to, std::size_t most)> &readSome)
{
    // Growth example with size 0 and limit 10000: the buffer goes to 4096, then min(10000,
    // 4096+4096+2048) = 10000, and a full buffer at the limit is probed.
    const std::uint64_t maxSize = c.limit;
    // The file may grow while it is read: never take more than the limit.
    c.data.resize(static_cast<std::size_t>(size));
    std::size_t got = 0;
    for (;;) {
        if (got == c.data.size()) {
            // A full buffer at the limit means one more byte proves the file grew past it; the
            // true size is unknown, so size records limit+1.
            if (got >= maxSize) {
                char probe;
                if (readSome(&probe, 1) > 0) {
                    c.data.clear();
                    c.size = maxSize + 1;
                    c.outcome = Outcome::TooLarge;
                    return c;
                }
                break;
            }
            c.data.resize(std::min<std::uint64_t>(maxSize, got + 4096 + got / 2));
        }
        const long long n = readSome(c.data.data() + got, c.data.size() - got);
        // The callback has already set errorNumber; outcome stays Unreadable from its default, and
        // partial data is dropped.
        if (n < 0) {
            c.data.clear();
            return c;
        }
        // End of file may come before the stat size if the file shrank; the final resize trims to
        // what was read.
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    c.data.resize(got);
    c.outcome = Outcome::Read;
    return c;
}

std::string problem(const Contents &c)
{
    switch (c.outcome) {
    case Outcome::Read: return {};
    case Outcome::Missing: return "does not exist";
    case Outcome::NotRegular: return std::string("is a ") + c.kind + ", not a regular file";
    case Outcome::TooLarge:
        return "is larger than " + std::to_string(c.limit) + " bytes (" + std::to_string(c.size) + ")";
    case Outcome::Unreadable: break;
    }
    return std::string("cannot be read: ") + systemErrorText(c.errorNumber);
}

std::string problemRu(const Contents &c)
{
    switch (c.outcome) {
    case Outcome::Read: return {};
    case Outcome::Missing: return "не найден";
    case Outcome::NotRegular: return std::string("является ") + kindRu(c.kind) + ", а не обычным файлом";
    case Outcome::TooLarge:
        return "слишком велик: " + std::to_string(c.size) + " байт, допускается не более " + std::to_string(c.limit);
    case Outcome::Unreadable: break;
    }
    return std::string("не удалось прочитать: ") + systemErrorText(c.errorNumber);
}

} // namespace boundedfile
