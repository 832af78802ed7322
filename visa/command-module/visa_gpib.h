// The command module behind a GPIB board that a vendor's VISA drives, as a
// plain GPIB message resource (visa://GPIB0::9::0::INSTR): for a lab whose
// VISA does GPIB but not GPIB-VXI. The vendor's library is found as the
// dispatcher finds one (TMV72_VISA_LIBRARY, else where vendors install it:
// visa/vendor_search.h) but loaded on a handle of this transport's own, and
// only its message functions are used: viOpenDefaultRM, viOpen, viWrite,
// viRead, viSetAttribute, viClose (viStatusDesc for the reason, when it has
// it). The session reads up to END only (VI_ATTR_TERMCHAR_EN off: an answer's
// block may hold LF bytes), sends END with the last byte
// (VI_ATTR_SEND_END_EN on) and takes the timeout as VI_ATTR_TMO_VALUE.
// Statuses come back as the vendor's VISA gives them.
#pragma once

#include "visa/command-module/transport.h"

#include <string>
#include <vector>

namespace cmdmod {

class VisaGpibTransport : public Transport {
public:
    static constexpr const char *kLibraryVariable = "TMV72_VISA_LIBRARY";

    // `resource`: the vendor's name of the device, "GPIB0::9::0::INSTR".
    explicit VisaGpibTransport(std::string resource);
    ~VisaGpibTransport() override;
    VisaGpibTransport(const VisaGpibTransport &) = delete;
    VisaGpibTransport &operator=(const VisaGpibTransport &) = delete;

    ViStatus connect(std::string &error) override;
    ViStatus write(std::string_view message) override;
    ViStatus read(std::string &answer, std::size_t limit) override;
    void setTimeout(unsigned milliseconds) override;
    std::string describe() const override { return "visa://" + resource_; }

    const std::string &lastError() const { return error_; }

    struct Library; // the functions taken from the vendor's library

private:
    ViStatus failure(const char *call, ViStatus status);
    void release();

    std::string resource_;
    unsigned timeoutMs_ = 2000;
    const Library *library_ = nullptr;
    ViSession rm_ = VI_NULL;
    ViSession vi_ = VI_NULL;
    std::vector<ViUInt8> chunk_;
    std::string error_;
};

} // namespace cmdmod
