// The status line under the main panel: the last thing that happened in
// words, how old the states on the lamps are (marked once they are older
// than two poll intervals, that is while the panel is not polling), and
// ДЕМО with the reason while no module is connected.
#pragma once

#include "journal/journal.h"

#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>

class QLabel;

namespace journalui {

class StatusLine : public QWidget {
public:
    explicit StatusLine(const journal::Journal &journal, QWidget *parent = nullptr);
    ~StatusLine() override;

    // The timer's interval between state reads, in seconds.
    void setPollInterval(double seconds);
    // The clock the age is measured with (tests put their own).
    void setClock(std::function<journal::Nanos()> now);

    // Brings every part up to date with the journal and the clock.
    void refresh();

    QString eventText() const;
    QString ageText() const;
    QString demoText() const; // empty while a module is connected
    bool statesStale() const { return m_stale; }

private:
    void journalChanged(journal::Journal::Change change);
    void showEvent();
    void showAge();
    void showDemo();

    const journal::Journal &m_journal;
    int m_listener = 0;
    int m_note = 0; // the hook that shows a note of the panel's here
    QLabel *m_event;
    QLabel *m_age;
    QLabel *m_demo;
    QTimer m_staleTimer; // fires when the last read becomes stale
    journal::Nanos m_interval = 250'000'000;
    std::function<journal::Nanos()> m_now;
    std::uint64_t m_lastShown = 0; // number of the event on the line
    bool m_stale = false;
};

} // namespace journalui
