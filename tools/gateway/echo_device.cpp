// The gateway's own test device, the default (--echo): a message that ends
// with '?' is answered with itself as an IEEE 488.2 definite-length block
// (#<digits><length><message>), so that any bytes come back unchanged on
// any wire; *IDN? is answered with an identity; any other message asks
// nothing.
#include "tools/gateway/device_kinds.h"

#include <optional>

namespace gateway {
namespace {

class EchoDevice : public MessageDevice {
public:
    void write(std::string_view message) override
    {
        if (message == "*IDN?") {
            answer_ = "TMV72,GATEWAY ECHO DEVICE,0,1.0";
        } else if (!message.empty() && message.back() == '?') {
            const std::string length = std::to_string(message.size());
            answer_ = "#" + std::to_string(length.size()) + length + std::string(message);
        } else {
            answer_.reset();
        }
    }
    std::optional<std::string> read() override
    {
        std::optional<std::string> answer;
        answer.swap(answer_);
        return answer;
    }

private:
    std::optional<std::string> answer_;
};

const bool registered = registerDeviceKind({
    "--echo",
    "",
    "a device that answers each query (a message ending in '?') with itself as a block",
    [](const std::string &, std::string &) -> std::unique_ptr<MessageDevice> {
        return std::make_unique<EchoDevice>();
    },
});

} // namespace
} // namespace gateway
