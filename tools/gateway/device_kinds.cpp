/*
 * Keeps the registered kinds in a function-local static, so that registrations made from other
 * files' static initializers find the vector already built, whatever order those initializers run
 * in.
 */
#include "tools/gateway/device_kinds.h"

namespace gateway {
namespace {

std::vector<DeviceKind> &registry()
{
    static std::vector<DeviceKind> kinds;
    return kinds;
}

} // namespace

bool registerDeviceKind(DeviceKind kind)
{
    registry().push_back(std::move(kind));
    return true;
}

const std::vector<DeviceKind> &deviceKinds()
{
    return registry();
}

} // namespace gateway
