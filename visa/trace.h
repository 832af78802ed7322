// The I/O trace: one line for every VISA call through the dispatcher, with its
// arguments, status and outputs, written to the file that TMV72_VISA_TRACE
// names ("-": standard error).
#pragma once

#include "platform/visa.h"

#include <cstdio>
#include <string>

namespace visasim {

class Trace {
public:
    // Whether calls are traced; the first question opens the trace.
    bool on();
    void write(const std::string &line);
    // Closes the trace; the next call looks at TMV72_VISA_TRACE again.
    void close();

private:
    bool looked_ = false;
    std::FILE *out_ = nullptr;
    std::string path_;     // the file written now
    std::string lastPath_; // the file written before the last close
};

// Pieces of a trace line.
std::string traceText(const char *text, size_t max = 256); // "..." escaped, or NULL
std::string traceStatus(ViStatus status);
std::string traceAttr(ViAttr attr);
std::string traceSpace(ViUInt16 space);
std::string traceHex(unsigned long long value, int digits);

} // namespace visasim
