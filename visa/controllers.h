// The GPIB-VXI command modules the operator names: TMV72_GPIB_VXI (URLs
// separated by whitespace or ';'), or when it is not set the first existing
// controllers file (controllersFilePlaces): one URL a line, '#' starts a
// comment. The URLs are those of visa/command-module/controller_url.h.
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

// The controllers files looked for, in order, as the environment names them
// now. On Linux $XDG_CONFIG_HOME/tmv72/controllers (or, when XDG_CONFIG_HOME
// is not an absolute path, ~/.config/tmv72/controllers), then
// /etc/xdg/tmv72/controllers; on Windows %APPDATA%\tmv72\controllers, then
// %PROGRAMDATA%\tmv72\controllers. A variable that is not set or not an
// absolute path gives no place.
std::vector<std::string> controllersFilePlaces();

// What the environment and the files name now.
NamedControllers namedControllers();

} // namespace visasim
