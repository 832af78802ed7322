// Reading a bounded file on Linux: open() without waiting, fstat(), read().
#include "fileio/bounded_file.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace boundedfile {

namespace {

// Character and block devices both report "device"; any type not tested here becomes "special
// file".
const char *kindOf(mode_t mode)
{
    if (S_ISDIR(mode))
        return "folder";
    if (S_ISFIFO(mode))
        return "FIFO";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "device";
    if (S_ISSOCK(mode))
        return "socket";
    return "special file";
}

// Closes the descriptor on every return of read(), including after readWithinLimit; the -1 from a
// failed open is skipped.
struct Descriptor {
    int fd;
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

} // namespace

Contents read(const std::string &path, std::uint64_t maxSize)
{
    Contents c;
    c.limit = maxSize;
    // O_NONBLOCK: opening a FIFO with no writer, or a device, must not wait.
    Descriptor d{::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)};
    if (d.fd < 0) {
        c.errorNumber = errno;
        // ENOTDIR (a path part is not a folder) counts as a missing file, like ENOENT.
        c.outcome = errno == ENOENT || errno == ENOTDIR ? Outcome::Missing : Outcome::Unreadable;
        return c;
    }
    struct stat st {};
    if (::fstat(d.fd, &st) != 0) {
        c.errorNumber = errno;
        // outcome keeps its default, Unreadable.
        return c;
    }
    // Type and size come from the open descriptor, so the file checked is the very one read.
    if (!S_ISREG(st.st_mode)) {
        c.kind = kindOf(st.st_mode);
        c.outcome = Outcome::NotRegular;
        return c;
    }
    // A file that grows after this check is still cut off by readWithinLimit.
    if (static_cast<std::uint64_t>(st.st_size) > maxSize) {
        c.size = static_cast<std::uint64_t>(st.st_size);
        c.outcome = Outcome::TooLarge;
        return c;
    }
    // The callback retries reads interrupted by a signal; any other error stores errno in c and
    // answers -1.
    return readWithinLimit(c, static_cast<std::uint64_t>(st.st_size), [&](char *to, std::size_t most) {
        for (;;) {
            const ssize_t n = ::read(d.fd, to, most);
            if (n >= 0)
                return static_cast<long long>(n);
            if (errno != EINTR) {
                c.errorNumber = errno;
                return -1LL;
            }
        }
    });
}

std::string systemErrorText(int errorNumber)
{
    return std::strerror(errorNumber);
}

} // namespace boundedfile
