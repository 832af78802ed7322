// The journal window: the timeline of the ten channels over the table of
// events, how many events are kept (and how many early ones were dropped),
// and the two exports, CSV and PNG, written only when the operator asks. A
// save that fails says why and asks for the file again.
#pragma once

#include "journal/journal.h"
#include "journal/timeline.h"

#include <QWidget>

#include <functional>

class QComboBox;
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

    // The exports; false with the file and the system's reason in `error`
    // when the file cannot be written. The buttons ask for the file name,
    // then call these; the PNG shows the range chosen beside its button
    // (the whole session unless the operator chose the visible view).
    enum class PngRange { WholeSession, VisibleView };
    bool saveCsv(const QString &path, QString &error) const;
    bool savePng(const QString &path, PngRange range, QString &error) const;
    PngRange pngRange() const;

    // How the buttons ask for a file name (empty: the operator gave up) and
    // tell of a failure; the file dialog and a warning box unless a test
    // puts its own.
    using ChooseFile = std::function<QString(const QString &title, const QString &suggested,
                                             const QString &filter)>;
    using TellFailure = std::function<void(const QString &text)>;
    void setDialogs(ChooseFile choose, TellFailure tell);

protected:
    void showEvent(QShowEvent *e) override;

private:
    void journalChanged(journal::Journal::Change change);
    void showCount();
    void askAndSave(const QString &title, const char *suffix, const QString &filter,
                    const std::function<bool(const QString &, QString &)> &save);

    const journal::Journal &m_journal;
    int m_listener = 0;
    TimelineView *m_timeline;
    EventTable *m_model;
    QTableView *m_table;
    QLabel *m_count;
    QComboBox *m_pngRange;
    ChooseFile m_choose;
    TellFailure m_tell;
};

} // namespace journalui
