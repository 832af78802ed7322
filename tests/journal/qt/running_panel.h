// The real application on the Qt back end (offscreen) with its journal
// installed, on a simulated mainframe file, for the journal's and the status
// line's tests.
#pragma once

#include "journal/qt/panel_journal.h"
#include "runtime/qt/qt_backend.h"
#include "runtime/runtime.h"
#include "tmv72/tmv72app.h"
#include "visa/visa_control.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

// One ТМВ72-10 in slot 5.
inline const char kOneModule[] = R"(interfaces:
  - name: VXI0
    devices:
      - {la: 24, slot: 5, mainframe_la: 0, model_code: 0x108}
)";

// Starts the application on the simulated mainframe of the file `path`, runs
// `body` inside its event loop, then ends the loop. The boxes are answered at
// once; their titles and texts go into `boxes` when given.
inline void runPanelAt(const std::string &path,
                       const std::function<void(journalui::PanelJournal &)> &body,
                       std::vector<std::string> *boxes = nullptr)
{
    uir::resetForTests();
    tmv72visa_reset();
    tmv72visa_use_simulator_only(path.c_str());
    uir::setBackend(uir::makeQtBackend());
    uir::Automation &hooks = uir::automation();
    hooks.manualTimer = true;
    hooks.onPopup = [boxes](uir::PopupKind, const std::string &title, const std::string &text) {
        if (boxes)
            boxes->push_back(title + ": " + text);
        return 1;
    };
    helpMode = 0;
    journalui::PanelJournal journal;
    journal.install();
    bool ran = false;
    hooks.nextAction = [&]() {
        if (ran)
            return false;
        ran = true;
        body(journal);
        return true;
    };
    EXPECT_EQ(tmv72ProcessEntry(), 0);
    helpMode = 0;
}
