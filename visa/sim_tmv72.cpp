// Placeholder until the ТМВ72-10 module's model lands: a device of that model
// answers only its configuration registers.
#include "visa/sim_device.h"

namespace visasim {

std::unique_ptr<DeviceModel> makeTmv72Module(const YAML::Node &, const std::string &, std::string &)
{
    return nullptr;
}

const std::vector<std::string> &tmv72ModuleKeys()
{
    static const std::vector<std::string> keys;
    return keys;
}

} // namespace visasim
