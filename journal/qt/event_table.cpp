/*
 * Presents the journal as a Qt table model whose rows are the journal's kept events, row 0 being
 * the oldest. The listener does not update rows on each notification. It queues one catchUp for
 * the next turn of the event loop. catchUp compares the first kept event's number with
 * m_firstNumber to find how many rows were dropped, then emits removals, a data change for the
 * last row and insertions, or a full reset. data reads events straight from the journal and
 * formats them with words.h.
 */
#include "journal/qt/event_table.h"

#include "journal/words.h"

#include <QBrush>
#include <QColor>
#include <QTimer>

#include <chrono>

namespace journalui {

namespace {

QString qs(const std::string &s)
{
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

} // namespace

EventTable::EventTable(const journal::Journal &journal, QObject *parent)
    : QAbstractTableModel(parent), m_journal(journal)
{
    // StateRead changes no row. m_pending turns a burst of changes into a single queued catchUp.
    m_listener = const_cast<journal::Journal &>(m_journal).addListener([this](journal::Journal::Change c) {
        if (c == journal::Journal::Change::StateRead || m_pending)
            return;
        m_pending = true;
        QTimer::singleShot(0, this, [this] { catchUp(); });
    });
    // With an empty journal, the first number is the one the next event will get, so that event
    // later counts as nothing gone.
    m_firstNumber = m_journal.size() ? m_journal.at(0).number : m_journal.recorded() + 1;
    m_rows = static_cast<int>(m_journal.size());
}

EventTable::~EventTable()
{
    const_cast<journal::Journal &>(m_journal).removeListener(m_listener);
}

void EventTable::catchUp()
{
    m_pending = false;
    const std::uint64_t first = m_journal.size() ? m_journal.at(0).number : m_journal.recorded() + 1;
    // With m_firstNumber 5, the first kept event 8 and 10 rows shown, three rows are removed from
    // the top. When every shown row has gone, the model is reset instead.
    const std::uint64_t gone = first - m_firstNumber;
    if (gone > 0 && gone >= static_cast<std::uint64_t>(m_rows)) {
        beginResetModel();
        m_firstNumber = first;
        m_rows = static_cast<int>(m_journal.size());
        endResetModel();
        return;
    }
    if (gone > 0) {
        // Removal comes before insertion so that the row numbers the view holds stay those of
        // events still kept.
        beginRemoveRows({}, 0, static_cast<int>(gone) - 1);
        m_firstNumber = first;
        m_rows -= static_cast<int>(gone);
        endRemoveRows();
    }
    // The last row kept may have got the driver's text since.
    if (m_rows > 0)
        emit dataChanged(index(m_rows - 1, 0), index(m_rows - 1, ColumnCount - 1));
    const int now = static_cast<int>(m_journal.size());
    if (now > m_rows) {
        beginInsertRows({}, m_rows, now - 1);
        m_rows = now;
        endInsertRows();
    }
}

int EventTable::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

int EventTable::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant EventTable::data(const QModelIndex &index, int role) const
{
    // The view may ask between a journal change and the queued catchUp, so a row beyond either
    // count gives nothing.
    if (!index.isValid() || index.row() >= m_rows || static_cast<std::size_t>(index.row()) >= m_journal.size())
        return {};
    const journal::Event &e = m_journal.at(static_cast<std::size_t>(index.row()));
    if (role == Qt::ForegroundRole)
        return e.failed() ? QVariant(QBrush(QColor(0xb0, 0x00, 0x20))) : QVariant();
    if (role == Qt::ToolTipRole) {
        const std::string more = journal::details(e);
        return qs(journal::summary(e) + (more.empty() ? "" : "\n" + more));
    }
    if (role != Qt::DisplayRole)
        return {};
    switch (index.column()) {
    case Time: {
        const auto wall = m_journal.wallTime(e.time);
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(wall.time_since_epoch()).count();
        char frac[8];
        // ms % 1000 is negative before the epoch. Adding 1000 and taking the modulo again gives
        // 0..999: -250 becomes 750.
        std::snprintf(frac, sizeof frac, ".%03d", static_cast<int>(((ms % 1000) + 1000) % 1000));
        return qs(journal::clockText(wall) + frac);
    }
    case What:
        return qs(journal::eventName(e));
    case Channels:
        // A VisaChoice concerns no channel, so its cell stays empty.
        return e.kind == journal::EventKind::VisaChoice ? QString() : qs(journal::channelList(e.channels));
    case Times:
        return qs(journal::timesText(e));
    case Status:
        return qs(journal::outcome(e));
    default:
        return {};
    }
}

QVariant EventTable::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case Time: return QStringLiteral("Время");
    case What: return QStringLiteral("Событие");
    case Channels: return QStringLiteral("Каналы");
    case Times: return QStringLiteral("Время команды");
    case Status: return QStringLiteral("Статус");
    default: return {};
    }
}

} // namespace journalui
