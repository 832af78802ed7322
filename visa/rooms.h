// Several back ends of our own behind one VISA: the command modules' room and
// the simulated mainframe beside it. Each resource goes to the room whose
// names it bears (a room's `serves`; the last room takes what no other
// claims); a find list is the rooms' lists one after another. The rooms'
// sessions are renumbered so that two rooms' numbers never meet.
#pragma once

#include "visa/backend.h"

#include <functional>
#include <memory>
#include <string_view>
#include <vector>

namespace visasim {

struct Room {
    std::unique_ptr<Backend> backend;
    std::function<bool(std::string_view name)> serves; // null: whatever is left
};

std::unique_ptr<Backend> joinRooms(std::vector<Room> rooms);

// Whether a resource name is a GPIB-VXI one (any case), the command modules'.
bool isGpibVxiName(std::string_view name);

} // namespace visasim
