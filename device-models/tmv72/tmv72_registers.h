// The ТМВ72-10 module's registers in its A16 block (offsets from the start of
// the device's 64-byte block), their command codes and units. The driver and
// the simulated module beside it both use this map; docs/register-map.md
// describes it. The module's numbers (channels, times, identity) come from the
// driver's header, where every program finds them.
#pragma once

#include "platform/rktmv72.h"

#include <cstdint>

namespace tmv72reg {

// VXI configuration registers (answered by every VXI device).
constexpr std::uint16_t kId = 0x00;         // bits 11-0: manufacturer ID
constexpr std::uint16_t kDeviceType = 0x02; // bits 11-0: model code
constexpr std::uint16_t kStatusControl = 0x04;
constexpr std::uint16_t kIdMask = RKTMV72_ID_FIELD_MASK;

// The ID register's bits above the manufacturer ID: the device class in bits
// 15-14 (11, register-based) and the address space in bits 13-12 (11, A16
// only: the module has no A24 or A32 memory).
constexpr std::uint16_t kIdClassMask = 0xC000;
constexpr std::uint16_t kIdRegisterBased = 0xC000;
constexpr std::uint16_t kIdAddressSpaceMask = 0x3000;
constexpr std::uint16_t kIdA16Only = 0x3000;
// The whole ID word the module answers.
constexpr std::uint16_t kIdWord = kIdRegisterBased | kIdA16Only | RKTMV72_MANUFACTURER_ID;

// The module's own registers.
constexpr std::uint16_t kChannel = 0x08;   // channel number 1-10 (SET_TIME, SINGLE)
constexpr std::uint16_t kMask = 0x0A;      // bit n-1 = channel n (START, GROUP, MANUAL_*)
constexpr std::uint16_t kTimeHigh = 0x0C;  // command time, bits 31-16, in ticks
constexpr std::uint16_t kTimeLow = 0x0E;   // command time, bits 15-0, in ticks
constexpr std::uint16_t kCommand = 0x10;   // write: a command code below; reads 0
constexpr std::uint16_t kResult = 0x12;    // outcome of the last command (kResult*)
constexpr std::uint16_t kSelfTest = 0x14;  // outcome of the last self-test
constexpr std::uint16_t kRevision = 0x16;  // firmware revision: major << 8 | minor
constexpr std::uint16_t kState1 = 0x18;    // ten state words, channel n at 0x18 + 2(n-1)
constexpr std::uint16_t kStateLast = kState1 + 2 * (RKTMV72_CHANNELS - 1);
constexpr std::uint16_t kFirstOwn = 0x08;
constexpr std::uint16_t kLastOwn = 0x3E;   // 0x2C-0x3E reserved: read 0, writes ignored

constexpr int kChannels = RKTMV72_CHANNELS;
constexpr std::uint16_t kValidMask = (1u << kChannels) - 1;

// Command codes written to kCommand.
constexpr std::uint16_t kCmdSetTime = 0x0001;   // time of channel kChannel <- kTime
constexpr std::uint16_t kCmdStart = 0x0002;     // timed start of the channels in kMask
constexpr std::uint16_t kCmdSingle = 0x0003;    // channel kChannel on for kTime
constexpr std::uint16_t kCmdGroup = 0x0004;     // channels in kMask on for kTime
constexpr std::uint16_t kCmdManualOn = 0x0005;  // channels in kMask on until switched off
constexpr std::uint16_t kCmdManualOff = 0x0006; // channels in kMask off
constexpr std::uint16_t kCmdSelfTest = 0x0007;  // run the self-test, outcome in kSelfTest
constexpr std::uint16_t kCmdReset = 0x0008;     // all channels off, times to the default

// Values of kResult.
constexpr std::uint16_t kResultOk = 0;
constexpr std::uint16_t kResultBadCommand = 1;
constexpr std::uint16_t kResultBadChannel = 2;
constexpr std::uint16_t kResultBadTime = 3;
constexpr std::uint16_t kResultBadMask = 4;

// Command times count ticks of 1/RKTMV72_TICKS_PER_SECOND s (0.1 ms).
constexpr double kTicksPerSecond = RKTMV72_TICKS_PER_SECOND;

// Seconds to whole ticks, rounded to the nearest (for the facts below, at
// compile time).
constexpr std::uint32_t ticksOf(double seconds)
{
    return static_cast<std::uint32_t>(seconds * kTicksPerSecond + 0.5);
}

constexpr std::uint32_t kMinTicks = ticksOf(RKTMV72_TIME_MIN);
constexpr std::uint32_t kMaxTicks = ticksOf(RKTMV72_TIME_MAX);
constexpr std::uint32_t kDefaultTicks = ticksOf(RKTMV72_DEFAULT_TIME);
static_assert(kMinTicks / kTicksPerSecond == RKTMV72_TIME_MIN &&
                  kMaxTicks / kTicksPerSecond == RKTMV72_TIME_MAX &&
                  kDefaultTicks / kTicksPerSecond == RKTMV72_DEFAULT_TIME,
              "the module's times are whole ticks");
static_assert(kChannels <= 16, "one bit of MASK per channel");

constexpr std::uint16_t kRevisionWord = 0x0100; // 1.00

} // namespace tmv72reg
