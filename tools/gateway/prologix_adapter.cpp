/*
 * Turns a Prologix-style byte stream into bus traffic. Lines that begin with "++" are adapter
 * commands, and other lines go to the device as messages when the adapter is addressed to it. feed
 * keeps partial lines across calls and returns any replies. serveLine drives one adapter for each
 * pseudo-terminal or accepted TCP connection and sends those replies back, with every adapter
 * sharing the one Bus.
 */
#include "tools/gateway/prologix_adapter.h"

#include "tools/gateway/vxi11_server.h"
#include "visa/command-module/stream.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sstream>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace gateway {

std::string PrologixAdapter::feed(std::string_view bytes)
{
    std::string out;
    for (char c : bytes) {
        // After an ESC the next byte joins the line as it is, so CR, LF, ESC or '+' can reach the
        // device.
        if (escaped_) {
            escaped_ = false;
            line_ += c;
            continue;
        }
        if (c == 27) {
            escaped_ = true;
            continue;
        }
        if (c == '\n' || c == '\r') {
            out += endLine();
            continue;
        }
        // plain_ counts the leading '+' characters, and a line whose first two bytes are both '+'
        // is a command, so "++addr 9" sets command_ but "a++" does not.
        if (c == '+' && plain_ == line_.size())
            ++plain_;
        line_ += c;
        if (plain_ >= 2 && line_.size() == 2)
            command_ = true;
    }
    return out;
}

std::string PrologixAdapter::endLine()
{
    std::string line;
    line.swap(line_);
    const bool isCommand = command_;
    command_ = false;
    plain_ = 0;
    // The leading "++" is cut off before the command is parsed.
    if (isCommand)
        return command(line.substr(2));
    // Empty lines, such as the LF after a CR, send nothing to the device.
    if (!line.empty() && addressed())
        bus_.write(line);
    return {};
}

std::string PrologixAdapter::command(const std::string &line)
{
    std::istringstream words(line);
    std::string name;
    words >> name;
    if (name == "ver")
        return "tmv72-gateway, a Prologix-style GPIB adapter\r\n";
    if (name == "addr") {
        int pad = -1, sad = -1;
        if (words >> pad) {
            pad_ = pad;
            // The secondary address arrives as 96 to 126 and is kept as 0 to 30, so "++addr 9 96"
            // gives pad 9 and sad 0, while a missing or out-of-range value gives -1.
            sad_ = (words >> sad) && sad >= 96 && sad <= 126 ? sad - 96 : -1;
        }
        return {};
    }
    if (name == "read") {
        if (!addressed())
            return {};
        std::string answer, piece;
        bool end = false;
        // Only the first piece waits the full read timeout; later pieces of the same answer are
        // already waiting, so they use a timeout of 0, and a timeout ends the loop with what was
        // read so far.
        while (!end && bus_.read(piece, 65536, end, answer.empty() ? readTimeoutMs_ : 0))
            answer += piece;
        return answer;
    }
    return {}; // ++mode, ++auto, ++eoi, ++eos and the rest: taken as they are
}

namespace {

void serveLine(Bus &bus, int fd)
{
    cmdmod::ByteStream stream(fd);
    PrologixAdapter adapter(bus);
    // With a deadline a year away, receive waits as long as it takes for bytes to come.
    const auto never = cmdmod::Clock::now() + std::chrono::hours(24 * 365);
    std::string error;
    for (;;) {
        std::string bytes;
        const ViStatus status = stream.receive(bytes, 4096, never, error);
        if (status != VI_SUCCESS) {
            // A pseudo-terminal whose other side is closed: wait for the next.
            if (::isatty(fd)) {
                ::usleep(20000);
                continue;
            }
            return;
        }
        const std::string reply = adapter.feed(bytes);
        // A failed send ends a socket's thread but not the pseudo-terminal's.
        if (!reply.empty() && stream.send(reply, never, error) != VI_SUCCESS && !::isatty(fd))
            return;
    }
}

} // namespace

bool servePrologixPty(Bus &bus, std::string &path, std::string &error)
{
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
        error = std::string("a pseudo-terminal: ") + std::strerror(errno);
        return false;
    }
    const char *name = ::ptsname(master);
    if (!name) {
        error = std::string("the pseudo-terminal's name: ") + std::strerror(errno);
        return false;
    }
    path = name;
    // Held open, raw, so that the line stays up between clients.
    const int slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios t{};
    if (slave < 0 || ::tcgetattr(slave, &t) != 0) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    ::cfmakeraw(&t);
    ::tcsetattr(slave, TCSANOW, &t);
    // The detached thread holds the bus by reference, so the bus must outlive it; main never
    // leaves its pause loop.
    std::thread(serveLine, std::ref(bus), master).detach();
    return true;
}

bool servePrologixTcp(Bus &bus, std::uint16_t &port, std::string &error)
{
    const int listener = listenOnLoopback(port, error);
    if (listener < 0)
        return false;
    // Each accepted connection runs serveLine with its own adapter, so partial lines and addresses
    // are never shared between clients.
    acceptInThreads(listener, [&bus](int fd) { serveLine(bus, fd); });
    return true;
}

} // namespace gateway
