// The lock of a controller without a lock of its own, on Linux: flock() on a
// file that every program of this user opens for that controller.
#include "visa/command-module/transport.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cmdmod {

// Gives one lock file per controller in a per-user directory, so programs of the same user meet on
// the same file. The file is named by controllerLockName of the transport's description.
std::string controllerLockFile(const std::string &describe)
{
    std::string dir;
    // An unset, empty or relative XDG_RUNTIME_DIR falls back to a /tmp directory named with the
    // user's id.
    if (const char *runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime == '/')
        dir = std::string(runtime) + "/tmv72";
    else
        dir = "/tmp/tmv72-" + std::to_string(getuid());
    ::mkdir(dir.c_str(), 0700);
    return dir + "/" + controllerLockName(describe);
}

Transport::~Transport()
{
    if (lockFile_ >= 0)
        ::close(static_cast<int>(lockFile_));
}

ViStatus Transport::lock(unsigned milliseconds)
{
    // A transport that already holds the lock succeeds at once without nesting; counting nested
    // locks is left to the caller.
    if (lockFile_ >= 0)
        return VI_SUCCESS;
    const std::string path = controllerLockFile(describe());
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return VI_ERROR_SYSTEM_ERROR;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        // Polls with a non-blocking flock every 2 ms until the deadline. With milliseconds 0, one
        // failed try returns VI_ERROR_TMO.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            lockFile_ = fd;
            return VI_SUCCESS;
        }
        // EINTR is retried like contention.
        if (errno != EWOULDBLOCK && errno != EINTR) {
            ::close(fd);
            return VI_ERROR_SYSTEM_ERROR;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            ::close(fd);
            return VI_ERROR_TMO;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// Unlocking closes the descriptor, so the next lock() reopens the file.
ViStatus Transport::unlock()
{
    if (lockFile_ < 0)
        return VI_ERROR_SESN_NLOCKED;
    ::flock(static_cast<int>(lockFile_), LOCK_UN);
    ::close(static_cast<int>(lockFile_));
    lockFile_ = -1;
    return VI_SUCCESS;
}

} // namespace cmdmod
