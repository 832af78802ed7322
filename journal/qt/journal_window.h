// The journal window: the timeline of the ten channels over the table of
// events, how many events are kept (and how many early ones were dropped),
// and the two exports, CSV and PNG, written only when the operator asks.
#pragma once

#include "journal/journal.h"
#include "journal/timeline.h"

#include <QWidget>

class QLabel;
class QTableView;

namespace journalui {

class EventTable;
class TimelineView;

class JournalWindow : public QWidget {
public:
    JournalWindow(const journal::Journal &journal, const journal::Timeline &timeline,
                  QWidget *parent = nullptr);
    ~JournalWindow() override;

    TimelineView *timeline() const { return m_timeline; }
    EventTable *table() const { return m_model; }
    QTableView *tableView() const { return m_table; }
    QString countText() const;

    // The exports; false with the reason in `error` when the file cannot be
    // written. The buttons ask for the file name, then call these.
    bool saveCsv(const QString &path, QString &error) const;
    bool savePng(const QString &path, QString &error) const;

protected:
    void showEvent(QShowEvent *e) override;

private:
    void journalChanged(journal::Journal::Change change);
    void showCount();
    void askAndSaveCsv();
    void askAndSavePng();

    const journal::Journal &m_journal;
    int m_listener = 0;
    TimelineView *m_timeline;
    EventTable *m_model;
    QTableView *m_table;
    QLabel *m_count;
};

} // namespace journalui
