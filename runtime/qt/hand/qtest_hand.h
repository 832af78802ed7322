// The operator's automated hand on the Qt back end: it carries out the
// actions given through uir::hand with QTest's mouse and keys on the real
// widgets. For the scenario runner, the tests and the screenshot tool; the
// shipped program does without it.
#pragma once

#include "runtime/qt/qt_backend.h"

#include <memory>

namespace uir {

std::unique_ptr<QtHand> makeQTestHand();

// The Qt back end with the automated hand.
inline std::unique_ptr<Backend> makeAutomatedQtBackend()
{
    return makeQtBackend(makeQTestHand());
}

} // namespace uir
