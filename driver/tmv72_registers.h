// The ТМВ72-10 module's registers in its A16 block (offsets from the start of
// the device's 64-byte block), their command codes and units. The driver and
// the simulated module both use this map; docs/register-map.md describes it.
#pragma once

#include <cstdint>

namespace tmv72reg {

// VXI configuration registers (answered by every VXI device).
constexpr std::uint16_t kId = 0x00;         // bits 11-0: manufacturer ID
constexpr std::uint16_t kDeviceType = 0x02; // bits 11-0: model code
constexpr std::uint16_t kStatusControl = 0x04;
constexpr std::uint16_t kIdMask = 0x0FFF;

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
constexpr std::uint16_t kStateLast = kState1 + 2 * 9;
constexpr std::uint16_t kFirstOwn = 0x08;
constexpr std::uint16_t kLastOwn = 0x3E;   // 0x2C-0x3E reserved: read 0, writes ignored

constexpr int kChannels = 10;
constexpr std::uint16_t kValidMask = 0x03FF;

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

// Command times count ticks of 0.1 ms.
constexpr double kTicksPerSecond = 10000.0;
constexpr std::uint32_t kMinTicks = 10;        // 0.001 s
constexpr std::uint32_t kMaxTicks = 1000000;   // 100 s
constexpr std::uint32_t kDefaultTicks = 500;   // 0.05 s

constexpr std::uint16_t kRevisionWord = 0x0100; // 1.00

} // namespace tmv72reg
