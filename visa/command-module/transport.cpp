/*
 * Turns a controller's description into a lock file name: letters, digits, '.' and '-' are kept,
 * and each other byte becomes '_'.
 */
#include "visa/command-module/transport.h"

namespace cmdmod {

std::string controllerLockName(const std::string &describe)
{
    std::string name;
    for (char c : describe) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                           c == '.' || c == '-';
        name += plain ? c : '_';
    }
    if (name.empty() || name[0] == '.')
        name = "_" + name;
    if (name.size() > 200)
        name.resize(200);
    return name + ".lock";
}

} // namespace cmdmod
