// The journal's events as a table: time, event, channels, times, status.
// Rows follow the journal as it grows and drops its oldest events; changes
// are gathered and passed on once per turn of the event loop.
#pragma once

#include "journal/journal.h"

#include <QAbstractTableModel>

namespace journalui {

class EventTable : public QAbstractTableModel {
public:
    enum Column { Time, What, Channels, Times, Status, ColumnCount };

    explicit EventTable(const journal::Journal &journal, QObject *parent = nullptr);
    ~EventTable() override;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // Brings the rows up to date now (otherwise done on the next turn).
    void catchUp();

private:
    const journal::Journal &m_journal;
    int m_listener = 0;
    bool m_pending = false;
    std::uint64_t m_firstNumber = 1; // the event on row 0
    int m_rows = 0;
};

} // namespace journalui
