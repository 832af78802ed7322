// A command module's transport that goes nowhere: each message is handed to a
// gateway::MessageDevice in the same process, each answer read from it. Its
// knobs stand for the wire's faults: a gateway that cannot be reached, an
// answer that never comes, an answer that is garbage, a link that dies after
// so many messages.
#pragma once

#include "tools/gateway/message_device.h"
#include "visa/command-module/transport.h"

#include <optional>
#include <string>
#include <vector>

namespace cmdmodtest {

class LoopbackTransport : public cmdmod::Transport {
public:
    explicit LoopbackTransport(gateway::MessageDevice &device, std::string name = "loopback://sim")
        : device_(device), name_(std::move(name))
    {
    }

    // The knobs.
    ViStatus connectStatus = VI_SUCCESS;       // what connect() answers
    bool dropAnswers = false;                  // every read times out
    std::optional<std::string> garbage;        // every answer replaced by this
    std::optional<unsigned long> dieAfterWrites; // CONN_LOST from then on

    // What was sent, message by message.
    std::vector<std::string> sent;
    unsigned timeoutMs = 0;

    ViStatus connect(std::string &error) override
    {
        if (connectStatus < 0)
            error = name_ + ": not reached";
        return connectStatus;
    }
    ViStatus write(std::string_view message) override
    {
        if (dieAfterWrites && sent.size() >= *dieAfterWrites)
            return VI_ERROR_CONN_LOST;
        sent.emplace_back(message);
        device_.write(message);
        return VI_SUCCESS;
    }
    ViStatus read(std::string &answer, std::size_t limit) override
    {
        if (dieAfterWrites && sent.size() >= *dieAfterWrites)
            return VI_ERROR_CONN_LOST;
        std::optional<std::string> a = device_.read();
        if (!a || dropAnswers)
            return VI_ERROR_TMO;
        if (garbage)
            a = garbage;
        if (a->size() > limit)
            return VI_ERROR_IO;
        answer = *a;
        return VI_SUCCESS;
    }
    void setTimeout(unsigned milliseconds) override { timeoutMs = milliseconds; }
    std::string describe() const override { return name_; }

private:
    gateway::MessageDevice &device_;
    std::string name_;
};

} // namespace cmdmodtest
