// The driver over the command-module back end, in one process: the bundled
// mainframe (sim/mainframe.yaml) behind the test gateway's simulated command
// module, a command-module back end reaching it through a loopback transport,
// and the driver's VISA table handed to that back end call for call, as the
// dispatcher hands on a call to its back end. The simulated command module
// counts the messages and answers, the transactions a GPIB bus would carry.
//
// A program that links over_command_module.cpp gives the driver this VISA in
// place of libtmv72visa's: there is one per process.
#pragma once

#include "tests/visa/command-module/loopback_transport.h"
#include "tools/gateway/simulated_command_module.h"
#include "visa/command-module/command_module.h"

#include <memory>
#include <string>

namespace overcm {

// The ТМВ72-10 of the bundled mainframe as the back end names it.
constexpr const char *kModule = "GPIB-VXI0::24::INSTR";

struct Rig {
    std::unique_ptr<gateway::SimulatedCommandModule> module;
    cmdmodtest::LoopbackTransport *wire = nullptr;
    std::unique_ptr<cmdmod::CommandModuleBackend> backend;
    // Stands for a VISA without viMoveOut16: the call is answered
    // VI_ERROR_NSUP_OPER before it reaches the back end.
    bool withoutBlockWrites = false;
};

// The rig, made on first use from `mainframeFile`; null with the reason in
// `error` when the file cannot be loaded.
Rig *rig(const std::string &mainframeFile, std::string &error);

// The counts so far, and a fresh start of them.
gateway::SimulatedCommandModule::Counts counts();
void resetCounts();

} // namespace overcm
