/*
 * Writes the I/O trace and formats the pieces of its lines. Trace::on reads TMV72_VISA_TRACE once
 * per open trace and opens standard error for "-" or the named file. write adds one line and
 * flushes it. close lets the file go and remembers its path, so a later on() appends to that file
 * instead of emptying it. The free functions turn strings, numbers, status codes, attributes and
 * address spaces into the text a line shows.
 */
#include "visa/trace.h"

#include "visa/backend.h"
#include "visa/environment_variable.h"

#if defined(_WIN32)
#include "winapi/text.h"
#endif

#include <cerrno>
#include <cstring>

namespace visasim {

namespace {

// Opens the trace's file by its UTF-8 name (on Windows by the wide name, so
// that a path in any language is the file meant).
std::FILE *openTraceFile(const std::string &path, bool append)
{
#if defined(_WIN32)
    std::wstring wide;
    // A name that cannot be converted gets errno set here, so the caller's strerror message has a
    // cause to print.
    if (!wintext::toWide(path, wide)) {
        errno = EINVAL;
        return nullptr;
    }
    return _wfopen(wide.c_str(), append ? L"a" : L"w");
#else
    return std::fopen(path.c_str(), append ? "a" : "w");
#endif
}

} // namespace

bool Trace::on()
{
    // After the first call the answer is only whether a stream is open, so a failed open is not
    // tried again until close resets looked_.
    if (looked_)
        return out_ != nullptr;
    looked_ = true;
    const std::optional<std::string> path = environmentVariable("TMV72_VISA_TRACE");
    if (!path || path->empty())
        return false;
    path_ = *path;
    if (path_ == "-") {
        // Standard error is never passed to fclose by close.
        out_ = stderr;
        return true;
    }
    // A trace started again after a reset goes on in the same file.
    out_ = openTraceFile(path_, path_ == lastPath_);
    if (!out_) {
        std::fprintf(stderr, "tmv72visa: TMV72_VISA_TRACE=%s: cannot write the trace: %s\n",
                     path_.c_str(), std::strerror(errno));
        return false;
    }
    return true;
}

void Trace::write(const std::string &line)
{
    if (!out_)
        return;
    std::fputs(line.c_str(), out_);
    std::fputc('\n', out_);
    // Each line is flushed at once, so everything written before a crash is already in the file.
    std::fflush(out_);
}

void Trace::close()
{
    if (out_ && out_ != stderr)
        std::fclose(out_);
    out_ = nullptr;
    // Clearing looked_ makes the next on() read the variable and open the trace again.
    looked_ = false;
    if (!path_.empty())
        lastPath_ = path_;
    path_.clear();
}

std::string traceText(const char *text, size_t max)
{
    if (!text)
        return "NULL";
    std::string s = "\"";
    // strnlen reads no further than max bytes, so a buffer without a terminator is not overrun; n
    // equal to max then adds the (unterminated) mark.
    const size_t n = strnlen(text, max);
    for (size_t i = 0; i < n; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        switch (c) {
        case '"':
            s += "\\\"";
            break;
        case '\\':
            s += "\\\\";
            break;
        case '\n':
            s += "\\n";
            break;
        case '\r':
            s += "\\r";
            break;
        case '\t':
            s += "\\t";
            break;
        default:
            // Control bytes and DEL become \xNN, so byte 0x01 shows as \x01. Bytes from 0x80 up
            // are copied as they are, so UTF-8 text stays readable.
            if (c < 0x20 || c == 0x7F) {
                char hex[8];
                std::snprintf(hex, sizeof hex, "\\x%02X", c);
                s += hex;
            } else {
                s += static_cast<char>(c);
            }
        }
    }
    s += '"';
    if (n == max)
        s += "(unterminated)";
    return s;
}

std::string traceHex(unsigned long long value, int digits)
{
    char buf[32];
    // digits is a minimum width: traceHex(0x1A, 4) gives "0x001A".
    std::snprintf(buf, sizeof buf, "0x%0*llX", digits, value);
    return buf;
}

std::string traceStatus(ViStatus status)
{
    if (status == VI_SUCCESS)
        return "0";
    const char *name = statusName(status);
    // The cast makes a negative code print as its eight-digit 32-bit pattern; a code the table
    // lacks falls back to its decimal value before the hex.
    const std::string hex = traceHex(static_cast<ViUInt32>(status), 8);
    return (name ? std::string(name) : std::to_string(status)) + " (" + hex + ")";
}

std::string traceAttr(ViAttr attr)
{
    switch (attr) {
    case VI_ATTR_RSRC_NAME:
        return "VI_ATTR_RSRC_NAME";
    case VI_ATTR_VXI_DEV_CLASS:
        return "VI_ATTR_VXI_DEV_CLASS";
    case VI_ATTR_MAINFRAME_LA:
        return "VI_ATTR_MAINFRAME_LA";
    case VI_ATTR_VXI_LA:
        return "VI_ATTR_VXI_LA";
    case VI_ATTR_MANF_ID:
        return "VI_ATTR_MANF_ID";
    case VI_ATTR_MODEL_CODE:
        return "VI_ATTR_MODEL_CODE";
    case VI_ATTR_SLOT:
        return "VI_ATTR_SLOT";
    case VI_ATTR_TMO_VALUE:
        return "VI_ATTR_TMO_VALUE";
    case VI_ATTR_MANF_NAME:
        return "VI_ATTR_MANF_NAME";
    case VI_ATTR_MODEL_NAME:
        return "VI_ATTR_MODEL_NAME";
    case VI_ATTR_RSRC_CLASS:
        return "VI_ATTR_RSRC_CLASS";
    case VI_ATTR_RSRC_MANF_NAME:
        return "VI_ATTR_RSRC_MANF_NAME";
    case VI_ATTR_INTF_TYPE:
        return "VI_ATTR_INTF_TYPE";
    case VI_ATTR_INTF_NUM:
        return "VI_ATTR_INTF_NUM";
    default:
        return traceHex(attr, 8);
    }
}

std::string traceSpace(ViUInt16 space)
{
    switch (space) {
    case VI_A16_SPACE:
        return "VI_A16_SPACE";
    case VI_A24_SPACE:
        return "VI_A24_SPACE";
    case VI_A32_SPACE:
        return "VI_A32_SPACE";
    default:
        return std::to_string(space);
    }
}

} // namespace visasim
