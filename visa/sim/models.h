// Which model a simulated device gets. Device models register themselves by
// model code (each in its folder under device-models/); a device whose model
// code (the low 12 bits of its device type) has no registered model gets
// none: it answers only its configuration registers. Tests may put a factory
// of their own in place of the registry.
#pragma once

#include "visa/sim/device.h"

#include <functional>

namespace visasim {

// Makes a device's model from its mapping in the simulator file. On a bad
// value of one of the model's keys: null, with one line in `error` naming the
// file, line and key.
using ModelMaker = std::function<std::unique_ptr<DeviceModel>(
    const yamltree::Node &device, const std::string &file, std::string &error)>;

struct DeviceModelType {
    ViUInt16 modelCode = 0;          // the low 12 bits of the device type
    ViUInt16 manufacturerId = 0;     // its maker's VXI ID: a device's default
    std::vector<std::string> keys;   // its own keys in a device's mapping
    ModelMaker make;
    // What VI_ATTR_MODEL_NAME and VI_ATTR_MANF_NAME answer for a device of
    // this model and maker (printable ASCII, as VISA's strings are); empty:
    // the generic name of the code.
    std::string modelName;
    std::string manufacturerName;
};

// Registers a model (in place of one of the same code); returns true, so that
// a model's source can register itself when the library is loaded:
//   const bool registered = registerDeviceModel({...});
bool registerDeviceModel(DeviceModelType type);

// The model registered for the low 12 bits of `deviceType`, or null.
const DeviceModelType *registeredDeviceModel(ViUInt16 deviceType);

// As ModelMaker, with the device type: null with an empty error means "no
// model"; null with an error is a fault of the simulator file.
using ModelFactory = std::function<std::unique_ptr<DeviceModel>(
    ViUInt16 deviceType, const yamltree::Node &device, const std::string &file, std::string &error)>;

// An empty factory puts the registry back. Takes effect for systems loaded
// afterwards.
void setModelFactory(ModelFactory factory);

// The model of a device, from the factory in effect or else the registry.
std::unique_ptr<DeviceModel> makeModel(ViUInt16 deviceType, const yamltree::Node &device,
                                       const std::string &file, std::string &error);

} // namespace visasim
