// The help viewers of the Qt panel: the context-help pop-up (our own help file
// format, TMV72.hlp) and the manual's window (a compiled HTML Help file,
// TMV72.chm, read through libmspack). Both need a running QApplication.
#pragma once

#include <string>

namespace helpviewer {

// Shows the topic's text from the help file as a pop-up beside the mouse, as a
// "What's This?" bubble does. A bare file name is looked for beside the
// executable, then in the installed data folder. A missing file or topic
// shows a short pop-up that says so.
void showContextPopup(const std::string &helpFile, unsigned long topic);

// Opens (or raises) the manual's window at the file's default topic. A missing
// or damaged file is said so in that window.
void showHtmlHelp(const std::string &chmFile);

} // namespace helpviewer
