/*
 * Keeps the device models registered by 12-bit model code, plus an optional factory set by tests,
 * and picks which one makes a device's model. Registration and lookup both mask the code, so a
 * full 16-bit device type finds its model. makeModel uses the factory when one is set, else the
 * registry, and otherwise returns null.
 */
#include "visa/sim/models.h"

#include <map>

namespace visasim {

namespace {

constexpr ViUInt16 kModelCodeMask = 0x0FFF;

// Built on first use: models register themselves during static start-up.
std::map<ViUInt16, DeviceModelType> &registry()
{
    // Allocated on the first call and never deleted, so registrations made from static
    // initializers in other files work whatever the start-up order.
    static auto *models = new std::map<ViUInt16, DeviceModelType>;
    return *models;
}

ModelFactory &modelFactory()
{
    // Empty until setModelFactory is called.
    static ModelFactory factory;
    return factory;
}

} // namespace

bool registerDeviceModel(DeviceModelType type)
{
    // Example: 0xF123 is stored as 0x123. A later registration of the same code replaces the
    // earlier one.
    type.modelCode &= kModelCodeMask;
    registry().insert_or_assign(type.modelCode, std::move(type));
    return true;
}

const DeviceModelType *registeredDeviceModel(ViUInt16 deviceType)
{
    const auto it = registry().find(deviceType & kModelCodeMask);
    return it != registry().end() ? &it->second : nullptr;
}

void setModelFactory(ModelFactory factory)
{
    modelFactory() = std::move(factory);
}

std::unique_ptr<DeviceModel> makeModel(ViUInt16 deviceType, const yamltree::Node &device,
                                       const std::string &file, std::string &error)
{
    // A non-empty factory answers for every code, and the registry is not consulted, even for
    // codes the factory does not handle.
    if (modelFactory())
        return modelFactory()(deviceType, device, file, error);
    if (const DeviceModelType *type = registeredDeviceModel(deviceType))
        return type->make(device, file, error);
    return nullptr;
}

} // namespace visasim
