/*
 * Connects one journal and its timeline to the driver and the Qt back end. The constructor's
 * listener sends each added event to the timeline. install sets up the driver attachment and two
 * Qt hooks, and the destructor undoes them only if install ran. Each build of the top-level window
 * gets a new status line. The journal window is created on the first open, with the main window as
 * its parent.
 */
#include "journal/qt/panel_journal.h"

#include "journal/driver_feed.h"
#include "journal/qt/journal_window.h"
#include "journal/qt/status_line.h"
#include "runtime/qt/program_windows.h"
#include "runtime/runtime.h"

#include <QBoxLayout>
#include <QMainWindow>

namespace journalui {

PanelJournal::PanelJournal()
{
    // Only added events reach the timeline. Once the journal reports dropped events, the timeline
    // forgets everything before the oldest event it still keeps.
    m_journal.addListener([this](journal::Journal::Change c) {
        if (c != journal::Journal::Change::Added)
            return;
        m_timeline.add(*m_journal.last());
        if (m_journal.dropped())
            m_timeline.forgetBefore(m_journal.at(0).time);
    });
}

PanelJournal::~PanelJournal()
{
    // The hooks hold lambdas that capture this, so they are reset to null before the object goes.
    if (m_installed) {
        journal::detachFromDriver(m_journal);
        uir::qtOnWindowBuilt(nullptr);
        uir::qtProvideWindow("journal", nullptr);
    }
    // A QPointer is null once Qt has deleted its widget, so these deletes do nothing in that case.
    delete m_window.data();
    delete m_statusLine.data();
}

void PanelJournal::install()
{
    m_installed = true;
    journal::attachToDriver(m_journal);
    uir::qtOnWindowBuilt([this](int panel, QMainWindow *window, QBoxLayout *bottom) {
        const uir::Panel *p = uir::findPanel(panel);
        // Only a top-level panel (parent 0) that has a definition gets the status line.
        if (!p || p->parent != 0 || !p->def)
            return;
        // The timer of the panel is its state poll.
        double interval = 0.0;
        // The first timer with a nonzero interval wins; timers at 0 leave interval at 0. If there
        // is none, 0 is passed and the status line keeps its default poll interval.
        for (const uir::ControlDef &c : p->def->controls)
            if (c.kind == uir::ControlKind::Timer && interval == 0.0)
                interval = c.interval;
        mainWindowBuilt(window, bottom, interval);
    });
    uir::qtProvideWindow("journal", [this] { openWindow(); });
}

void PanelJournal::mainWindowBuilt(QMainWindow *window, QBoxLayout *bottom, double pollInterval)
{
    if (m_journal.visaSource() == 0)
        journal::recordVisaChoice(m_journal);
    m_mainWindow = window;
    // A rebuilt main window gets a fresh status line; the old one, if it still exists, is deleted
    // first.
    delete m_statusLine.data();
    m_statusLine = new StatusLine(m_journal);
    if (pollInterval > 0)
        m_statusLine->setPollInterval(pollInterval);
    bottom->addWidget(m_statusLine);
}

StatusLine *PanelJournal::statusLine() const
{
    return m_statusLine;
}

JournalWindow *PanelJournal::window() const
{
    return m_window;
}

void PanelJournal::openWindow()
{
    // The window is created once, as a child of the main window. If Qt deletes it, the QPointer
    // goes null and the next open creates a new one.
    if (!m_window)
        m_window = new JournalWindow(m_journal, m_timeline, m_mainWindow);
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

} // namespace journalui
