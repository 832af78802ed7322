/*
 * Adapts vxi11::Link to the Transport interface. It stores host, portmapper port and device, opens
 * the link on connect with the current timeout, and passes that timeout and error_ to each link
 * call.
 */
#include "visa/command-module/vxi11_transport.h"

namespace cmdmod {

Vxi11Transport::Vxi11Transport(std::string host, std::uint16_t portmapperPort, std::string device)
    : host_(std::move(host)), portmapperPort_(portmapperPort), device_(std::move(device))
{
}

std::string Vxi11Transport::describe() const
{
    const bool v6 = host_.find(':') != std::string::npos;
    std::string text = "vxi11://" + (v6 ? "[" + host_ + "]" : host_);
    if (portmapperPort_ != 111)
        text += ":" + std::to_string(portmapperPort_);
    return text + "/" + device_;
}

ViStatus Vxi11Transport::connect(std::string &error)
{
    const ViStatus status = link_.open(host_, portmapperPort_, device_, timeoutMs_, error);
    if (status != VI_SUCCESS)
        error = describe() + ": " + error;
    error_ = error;
    return status;
}

ViStatus Vxi11Transport::write(std::string_view message)
{
    return link_.write(message, timeoutMs_, error_);
}

// The link is asked for limit + 1 bytes, except for SIZE_MAX, where adding one would wrap to 0.
ViStatus Vxi11Transport::read(std::string &answer, std::size_t limit)
{
    // The terminator the device sends with END is read too.
    const ViStatus status = link_.read(answer, limit == SIZE_MAX ? limit : limit + 1, timeoutMs_, error_);
    // Dropping the LF lets exactly limit bytes plus the terminator pass: with limit 10, eleven
    // bytes ending in LF give ten.
    if (status == VI_SUCCESS && !answer.empty() && answer.back() == '\n')
        answer.pop_back();
    // An answer of limit + 1 bytes without a trailing LF is still too long.
    if (status == VI_SUCCESS && answer.size() > limit) {
        error_ = "an answer of more than " + std::to_string(limit) + " bytes";
        return VI_ERROR_IO;
    }
    return status;
}

ViStatus Vxi11Transport::lock(unsigned lockTimeoutMs)
{
    return link_.lock(lockTimeoutMs, error_);
}

ViStatus Vxi11Transport::unlock()
{
    return link_.unlock(error_);
}

} // namespace cmdmod
