// The journal of the running panel and its Qt side: the journal fed by the
// driver's observer, the timeline built beside it, the status line under the
// main panel and the journal window opened from the menu bar.
#pragma once

#include "journal/journal.h"
#include "journal/timeline.h"

#include <QPointer>

class QBoxLayout;
class QMainWindow;

namespace journalui {

class JournalWindow;
class StatusLine;

class PanelJournal {
public:
    PanelJournal();
    ~PanelJournal();
    PanelJournal(const PanelJournal &) = delete;
    PanelJournal &operator=(const PanelJournal &) = delete;

    journal::Journal &journal() { return m_journal; }
    const journal::Timeline &timeline() const { return m_timeline; }

    // Hooks this journal into the driver and the Qt back end: every driver
    // call is journalled; the top-level panel's window gets the status line;
    // the menu item that opens "journal" opens the journal window. Call it
    // before the panels are loaded.
    void install();

    // The top-level panel's window has been built: the status line goes
    // under its controls (into `bottom`), and
    // the start-up's VISA choice, made by now, is journalled. `pollInterval`
    // is the panel timer's interval in seconds.
    void mainWindowBuilt(QMainWindow *window, QBoxLayout *bottom, double pollInterval);
    // Shows the journal window (made on first use), brought to the front.
    void openWindow();

    StatusLine *statusLine() const;
    JournalWindow *window() const; // null until first opened

private:
    journal::Journal m_journal;
    journal::Timeline m_timeline;
    QPointer<QMainWindow> m_mainWindow;
    QPointer<StatusLine> m_statusLine;
    QPointer<JournalWindow> m_window;
    bool m_installed = false;
};

} // namespace journalui
