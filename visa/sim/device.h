// The simulated VXI system's view of a device's own behaviour. The bus
// (visa/sim_*.cpp) answers the configuration registers at offsets 0x00-0x07 of
// each device's 64-byte A16 block; a device model, when the device has one,
// answers the device-dependent registers from offset 0x08 on.
#pragma once

#include "platform/visa.h"

#include "fileio/yaml_tree.h"

#include <memory>
#include <string>
#include <vector>

namespace visasim {

// The simulated time in seconds. Real (monotonic) time unless the manual
// clock is on; then it moves only with advanceClock.
double clockNow();
void useManualClock(bool on);
void advanceClock(double seconds);

class DeviceModel {
public:
    virtual ~DeviceModel() = default;
    // offset: relative to the device's A16 block (0x08-0x3E for A16), or an
    // offset in the device's A24 space when space is VI_A24_SPACE.
    virtual ViStatus read16(ViUInt16 space, ViBusAddress offset, ViUInt16 *value) = 0;
    virtual ViStatus write16(ViUInt16 space, ViBusAddress offset, ViUInt16 value) = 0;
    // The reset bit of the VXI control register was written.
    virtual void configReset() {}
};

} // namespace visasim
