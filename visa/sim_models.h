// Which model a simulated device gets. By default a device whose model code
// (the low 12 bits of its device type) is the ТМВ72-10's gets the module's
// model, and every other device none: it answers only its configuration
// registers. Tests put a factory of their own in its place.
#pragma once

#include "visa/sim_device.h"

#include <functional>

namespace visasim {

// As makeTmv72Module: null with an empty error means "no model"; null with
// an error is a fault of the simulator file.
using ModelFactory = std::function<std::unique_ptr<DeviceModel>(
    ViUInt16 deviceType, const YAML::Node &device, const std::string &file, std::string &error)>;

// An empty factory puts the default back. Takes effect for systems loaded
// afterwards.
void setModelFactory(ModelFactory factory);

// The model of a device, from the factory in effect.
std::unique_ptr<DeviceModel> makeModel(ViUInt16 deviceType, const YAML::Node &device,
                                       const std::string &file, std::string &error);

} // namespace visasim
