// The simulated ТМВ72-10 module (model code 0x108), as the simulated VXI
// system makes it for a device of that model.
#pragma once

#include "visa/sim/device.h"

namespace visasim {

// `device` is the device's mapping in the simulator file; the model reads its
// own keys from it (those in tmv72ModuleKeys(), README.md) and ignores the
// bus's. On a bad value it returns null and one line in `error` naming the
// file, line and key.
std::unique_ptr<DeviceModel> makeTmv72Module(const yamltree::Node &device, const std::string &file,
                                             std::string &error);
const std::vector<std::string> &tmv72ModuleKeys();

} // namespace visasim
