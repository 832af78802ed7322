// The tmv72 program: the front panel on real Qt windows, with its journal
// (the status line under the panel and the journal window, docs/journal.md).
#include "journal/qt/panel_journal.h"
#include "runtime/qt/qt_program.h"
#include "tmv72/tmv72app.h"

int main()
{
    // The command line is ignored, Qt's own options included.
    uir::useQtBackend();
    journalui::PanelJournal journal;
    journal.install();
    return tmv72ProcessEntry();
}
