// The GPIB-VXI command modules the operator names: TMV72_GPIB_VXI (URLs
// separated by whitespace or ';'), or when it is not set the first existing
// controllers file, $XDG_CONFIG_HOME/tmv72/controllers (~/.config/...) and
// then /etc/xdg/tmv72/controllers: one URL a line, '#' starts a comment.
// The URLs are those of visa/command-module/controller_url.h.
#pragma once

#include <string>
#include <vector>

namespace visasim {

struct NamedControllers {
    std::string from;              // "TMV72_GPIB_VXI" or the file's path; empty: none named
    std::vector<std::string> urls; // as written, in order
    std::vector<std::string> problems; // lines naming a file that could not be read
};

// Splits a list of URLs (whitespace, ';', and in a file '#' comments).
std::vector<std::string> splitControllerList(const std::string &text, bool comments);

// What the environment and the files name now.
NamedControllers namedControllers();

} // namespace visasim
