/*
 * Implements the adapter transport. prologixEscape and prologixAnswerEnd are pure helpers for
 * outgoing and incoming bytes, and PrologixTransport drives a ByteStream with them. connect opens
 * the line, sends the setup commands and waits for the answer to ++ver. write drains stale input
 * and sends one escaped line. read sends ++read eoi and collects bytes until prologixAnswerEnd
 * finds the end. error_ keeps the text of the last failure for lastError.
 */
#include "visa/command-module/prologix.h"

namespace cmdmod {

std::string prologixEscape(std::string_view message)
{
    std::string out;
    out.reserve(message.size() + 8);
    for (char c : message) {
        // The ESC prefix makes the adapter pass these bytes to the device rather than take them as
        // a line end or the start of a ++ command.
        if (c == '\r' || c == '\n' || c == 27 || c == '+')
            out += char(27);
        out += c;
    }
    return out;
}

std::size_t prologixAnswerEnd(std::string_view in)
{
    // A block may begin only at the answer's start or after ',' or ';'; spaces keep that position
    // open.
    bool unitStart = true;
    std::size_t i = 0;
    while (i < in.size()) {
        const char c = in[i];
        if (c == '\n')
            return i + 1;
        if (unitStart && c == '#') {
            // A '#' as the last byte so far means waiting for more bytes.
            if (i + 1 >= in.size())
                return std::string_view::npos;
            const char d = in[i + 1];
            // "#0" or a non-digit is not a definite-length block; the '#' is scanned as a plain
            // byte. Example: in "#15hello\n", digits is 1 and length is 5, so i jumps to 8 and the
            // LF there gives 9.
            if (d >= '1' && d <= '9') {
                const std::size_t digits = std::size_t(d - '0');
                if (in.size() < i + 2 + digits)
                    return std::string_view::npos;
                std::size_t length = 0;
                bool valid = true;
                for (std::size_t k = 0; k < digits; ++k) {
                    const char n = in[i + 2 + k];
                    valid = valid && n >= '0' && n <= '9';
                    length = length * 10 + std::size_t(n - '0');
                }
                // A length field with a non-digit is also treated as plain bytes.
                if (valid) {
                    // The jump may pass the end of the input; the loop then returns npos, so an LF
                    // inside block data is never taken for the end.
                    i += 2 + digits + length;
                    unitStart = false;
                    continue;
                }
            }
        }
        if (c == ',' || c == ';')
            unitStart = true;
        else if (c != ' ')
            unitStart = false;
        ++i;
    }
    return std::string_view::npos;
}

std::string PrologixTransport::describe() const
{
    std::string text = where_.tcp ? "prologix+tcp://" + where_.host + ":" + std::to_string(where_.port)
                                   : "prologix://" + where_.path;
    text += "?pad=" + std::to_string(where_.pad);
    if (where_.sad >= 0)
        text += "&sad=" + std::to_string(where_.sad);
    return text;
}

ViStatus PrologixTransport::send(std::string_view bytes)
{
    return stream_.send(bytes, deadlineIn(timeoutMs_), error_);
}

ViStatus PrologixTransport::connect(std::string &error)
{
    // Reconnecting first closes any earlier stream.
    stream_.close();
    ViStatus status = where_.tcp
                          ? ByteStream::connectTcp(where_.host, where_.port, timeoutMs_, stream_, error_)
                          : ByteStream::openSerial(where_.path, stream_, error_);
    if (status == VI_SUCCESS) {
        // The adapter's version answers for it being there at all.
        std::string setup = "++mode 1\n++auto 0\n++eoi 1\n++eos 3\n++addr " +
                            std::to_string(where_.pad);
        if (where_.sad >= 0)
            setup += " " + std::to_string(96 + where_.sad);
        setup += "\n++ver\n";
        status = send(setup);
    }
    if (status == VI_SUCCESS) {
        std::string line;
        const Deadline deadline = deadlineIn(timeoutMs_);
        // Reads until the first LF or 256 bytes. The line's content is not checked; any answer
        // counts.
        while (status == VI_SUCCESS && line.find('\n') == std::string::npos && line.size() < 256)
            status = stream_.receive(line, 256 - line.size(), deadline, error_);
        if (status == VI_ERROR_TMO)
            error_ = "no adapter answered ++ver within " + std::to_string(timeoutMs_) + " ms";
    }
    if (status != VI_SUCCESS) {
        stream_.close();
        error_ = describe() + ": " + error_;
    }
    error = error_;
    return status;
}

ViStatus PrologixTransport::write(std::string_view message)
{
    stream_.drain(); // what a read given up on left behind
    std::string line = prologixEscape(message);
    line += '\n';
    return send(line);
}

ViStatus PrologixTransport::read(std::string &answer, std::size_t limit)
{
    // How far the answer may run past limit without an end before giving up. Reading on past limit
    // lets the end be found, which keeps the stream in step before an over-limit answer is
    // refused.
    constexpr std::size_t overflowCap = 16u << 20;
    answer.clear();
    ViStatus status = send("++read eoi\n");
    if (status != VI_SUCCESS)
        return status;
    std::string received;
    const Deadline deadline = deadlineIn(timeoutMs_);
    for (;;) {
        const std::size_t end = prologixAnswerEnd(received);
        if (end != std::string::npos) {
            // end - 1 drops the terminating LF; a CR before it stays in the answer.
            received.resize(end - 1);
            break;
        }
        if (received.size() > limit && received.size() - limit > overflowCap) {
            error_ = "an answer of more than " + std::to_string(received.size()) +
                     " bytes without its end";
            return VI_ERROR_IO;
        }
        status = stream_.receive(received, 65536, deadline, error_);
        // Separates an answer that never started from one cut short.
        if (status == VI_ERROR_TMO) {
            error_ = received.empty() ? "no answer within " + std::to_string(timeoutMs_) + " ms"
                                      : "an answer cut short after " +
                                            std::to_string(received.size()) + " bytes";
            return status;
        }
        // Other stream errors are returned as they are, with error_ set by the stream.
        if (status != VI_SUCCESS)
            return status;
    }
    if (received.size() > limit) {
        error_ = "an answer of " + std::to_string(received.size()) + " bytes, over the limit of " +
                 std::to_string(limit);
        return VI_ERROR_IO;
    }
    answer = std::move(received);
    return VI_SUCCESS;
}

} // namespace cmdmod
