// The simulator file: the VXI interfaces, their devices and the injected
// faults, read and checked (docs/simulator.md describes the format).
#pragma once

#include "platform/visa.h"

#include "fileio/yaml_tree.h"

#include <memory>

#include <string>
#include <string_view>
#include <vector>

namespace visasim {

struct DeviceConfig {
    int line = 0; // where the device's mapping starts, 1-based
    int la = 0;
    int slot = 0;
    int mainframeLa = 0;
    ViUInt16 modelCode = 0; // the raw device-type register
    ViUInt16 manufacturerId = 0;
    std::string resource; // as the search returns it
    std::string manufacturerName; // VI_ATTR_MANF_NAME
    std::string modelName;        // VI_ATTR_MODEL_NAME
    ViStatus openStatus = VI_SUCCESS;
    yamltree::Node node; // the whole mapping, for the device's model
    std::shared_ptr<const yamltree::Document> document; // which holds it
};

struct InterfaceConfig {
    int line = 0;
    std::string name;
    std::vector<DeviceConfig> devices;
};

struct FaultConfig {
    ViStatus openDefaultRM = VI_SUCCESS;
    ViStatus findRsrc = VI_SUCCESS;
    long long findNextAt = 0; // 0: no fault
    ViStatus findNextStatus = VI_SUCCESS;
};

struct SimConfig {
    std::vector<InterfaceConfig> interfaces;
    FaultConfig faults;
    // Every resource name in search order: each interface's INSTR resources,
    // then its MEMACC resource, then a BACKPLANE resource per mainframe.
    std::vector<std::string> resources;
};

// False, with one line in `error` naming the file, line and key, when the
// file cannot be read or is not a valid simulator file.
bool loadSimConfig(const std::string &file, SimConfig &config, std::string &error);

// The form under which two resource names are the same resource: upper case,
// the board number 0 when none is written, and no "::INSTR" after a logical
// address (VXI::24 and vxi0::24::instr are one resource).
std::string canonicalResourceName(std::string_view name);

} // namespace visasim
