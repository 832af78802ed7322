// What tmv72ctl prints on standard output: plain lines for people and
// scripts, or with --json one JSON object a line.
#pragma once

#include "platform/rktmv72.h"

#include <iosfwd>
#include <string>
#include <vector>

struct ModuleRecord {
    std::string resource;
    unsigned slot, mainframe, board, logicalAddress;
};

class Output {
public:
    Output(std::ostream &out, bool json) : out_(out), json_(json) {}

    void modules(const std::vector<ModuleRecord> &found);
    void states(const std::string &resource, const unsigned short (&words)[RKTMV72_CHANNELS]);
    void selfTest(int result, const std::string &message);
    void revision(const std::string &driver, const std::string &module);

private:
    std::ostream &out_;
    bool json_;
};
