// Shared between the run-time's own sources (core, loader, in-memory back
// end); not for the program or for other back ends.
#pragma once

#include "runtime/runtime.h"

#include <memory>
#include <string>

namespace uir::detail {

// Whether a callback of that kind is registered under the name.
bool ctrlCallbackRegistered(const std::string &name);
bool panelCallbackRegistered(const std::string &name);
bool menuCallbackRegistered(const std::string &name);

// loadResourceFile with the run-time's error code: UIE_FILE when the file
// cannot be read, UIE_FORMAT when its contents are at fault.
std::shared_ptr<const ResourceFile> loadResource(const std::string &path, std::string &error,
                                                 int &code);

// Whether the control keeps a value of its own (buttons, decorations and
// timers do not).
bool holdsValue(const ControlDef &def);

} // namespace uir::detail
