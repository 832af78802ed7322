/*
 * Builds the journal window: a timeline above the event table in a vertical splitter, under a row
 * with the event count and buttons to follow the present and to save as CSV or PNG. The window
 * listens to the journal itself, passing each added event to the timeline and refreshing the
 * count, while the table model has its own listener. Both saves build the file's bytes in memory
 * and hand them to writeWhole. askAndSave asks for a path and repeats after a failure, using the
 * functions given to setDialogs instead of Qt's dialogs when they are set.
 */
#include "journal/qt/journal_window.h"

#include "journal/csv.h"
#include "journal/qt/event_table.h"
#include "journal/qt/timeline_view.h"

#include <QBuffer>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollBar>
#include <QShortcut>
#include <QSplitter>
#include <QTableView>
#include <QVBoxLayout>

#include <sstream>

namespace journalui {

JournalWindow::JournalWindow(const journal::Journal &journal, const journal::Timeline &timeline,
                             QWidget *parent)
    : QWidget(parent, Qt::Window), m_journal(journal),
      m_timeline(new TimelineView(journal, timeline)), m_model(new EventTable(journal, this)),
      m_table(new QTableView), m_count(new QLabel), m_pngRange(new QComboBox)
{
    setObjectName(QStringLiteral("journalWindow"));
    setWindowTitle(QStringLiteral("Журнал — ТМВ72-10"));

    auto *follow = new QPushButton(QStringLiteral("К текущему моменту"));
    auto *csv = new QPushButton(QStringLiteral("Сохранить CSV…"));
    auto *png = new QPushButton(QStringLiteral("Сохранить PNG…"));
    csv->setObjectName(QStringLiteral("saveCsv"));
    png->setObjectName(QStringLiteral("savePng"));
    m_pngRange->setObjectName(QStringLiteral("pngRange"));
    m_pngRange->addItem(QStringLiteral("весь сеанс"));
    m_pngRange->addItem(QStringLiteral("видимая часть"));
    m_pngRange->setToolTip(QStringLiteral("Что сохранить в PNG"));
    m_pngRange->setAccessibleName(QStringLiteral("Диапазон PNG"));
    follow->setToolTip(QStringLiteral("End"));
    connect(follow, &QPushButton::clicked, this, [this] { m_timeline->followPresent(); });
    connect(csv, &QPushButton::clicked, this, [this] {
        askAndSave(QStringLiteral("Сохранить журнал"), ".csv", QStringLiteral("CSV (*.csv)"),
                   [this](const QString &path, QString &error) { return saveCsv(path, error); });
    });
    connect(png, &QPushButton::clicked, this, [this] {
        // The range is read when the button is pressed and captured, so the picture covers what
        // the combo box said then.
        const PngRange range = pngRange();
        askAndSave(QStringLiteral("Сохранить временную диаграмму"), ".png", QStringLiteral("PNG (*.png)"),
                   [this, range](const QString &path, QString &error) { return savePng(path, range, error); });
    });

    auto *top = new QHBoxLayout;
    top->addWidget(m_count, 1);
    top->addWidget(follow);
    top->addWidget(csv);
    top->addWidget(m_pngRange);
    top->addWidget(png);

    m_table->setModel(m_model);
    m_table->setObjectName(QStringLiteral("events"));
    m_table->setAccessibleName(QStringLiteral("События журнала"));
    m_table->setTabKeyNavigation(false); // Tab leaves the table; the arrows move in it
    m_timeline->setAccessibleName(QStringLiteral("Временная диаграмма каналов"));
    new QShortcut(QKeySequence(Qt::Key_Escape), this, this, &QWidget::close);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setWordWrap(false);
    m_table->verticalHeader()->hide();
    m_table->verticalHeader()->setDefaultSectionSize(m_table->fontMetrics().height() + 6);
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->setColumnWidth(EventTable::Time, 100);
    m_table->setColumnWidth(EventTable::What, 140);
    m_table->setColumnWidth(EventTable::Channels, 120);
    m_table->setColumnWidth(EventTable::Times, 150);
    // The table follows new events while it is at its last row.
    connect(m_model, &QAbstractItemModel::rowsAboutToBeInserted, this, [this] {
        QScrollBar *bar = m_table->verticalScrollBar();
        m_table->setProperty("atEnd", bar->value() == bar->maximum());
    });
    connect(m_model, &QAbstractItemModel::rowsInserted, this, [this] {
        if (m_table->property("atEnd").toBool())
            m_table->scrollToBottom();
    });

    auto *split = new QSplitter(Qt::Vertical);
    split->addWidget(m_timeline);
    split->addWidget(m_table);
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 1);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(split, 1);
    resize(960, 640);

    // Added after the model's listener in the initialiser list. This one updates the timeline and
    // the count at once, while the table follows on the next turn of the loop.
    m_listener = const_cast<journal::Journal &>(m_journal).addListener(
        [this](journal::Journal::Change c) { journalChanged(c); });
    showCount();
}

JournalWindow::~JournalWindow()
{
    const_cast<journal::Journal &>(m_journal).removeListener(m_listener);
}

void JournalWindow::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    // Opened, it shows the latest events.
    m_model->catchUp();
    m_table->scrollToBottom();
}

void JournalWindow::journalChanged(journal::Journal::Change change)
{
    // Only a new last event goes on to the timeline and the count. After Added, last() is the
    // event just appended, so it is not null.
    if (change != journal::Journal::Change::Added)
        return;
    m_timeline->eventAdded(*m_journal.last());
    showCount();
}

QString JournalWindow::countText() const
{
    QString text = QStringLiteral("Событий: %1").arg(m_journal.size());
    // The note appears only once events have been dropped, giving the capacity kept and the number
    // dropped.
    if (m_journal.dropped())
        text += QStringLiteral(" (последние %1; ранние %2 отброшены)")
                    .arg(m_journal.capacity())
                    .arg(m_journal.dropped());
    return text;
}

void JournalWindow::showCount()
{
    m_count->setText(countText());
}

namespace {

// Writes `bytes` aside and puts the file in place whole: a failed save
// leaves no half file. False with the file and the system's reason.
bool writeWhole(const QString &path, const QByteArray &bytes, QString &error)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        error = path + QStringLiteral(": не удаётся открыть для записи: ") + file.errorString();
        return false;
    }
    // On a short write, commit is skipped and the QSaveFile is destroyed uncommitted, which
    // discards its temporary file and leaves any existing file untouched.
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        error = path + QStringLiteral(": запись не удалась: ") + file.errorString();
        return false;
    }
    return true;
}

} // namespace

bool JournalWindow::saveCsv(const QString &path, QString &error) const
{
    // The whole file is built in memory so that it reaches the disk in one write through
    // writeWhole.
    std::ostringstream out;
    journal::writeCsvFile(m_journal, out);
    const std::string bytes = out.str();
    return writeWhole(path, QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())), error);
}

JournalWindow::PngRange JournalWindow::pngRange() const
{
    // Index 1 is the second item, the visible part. Any other index, including -1 with no
    // selection, gives the whole session.
    return m_pngRange->currentIndex() == 1 ? PngRange::VisibleView : PngRange::WholeSession;
}

bool JournalWindow::savePng(const QString &path, PngRange range, QString &error) const
{
    const auto [from, to] =
        range == PngRange::VisibleView ? m_timeline->visibleView() : m_timeline->wholeSession();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // A failure to encode the image is reported before any file is opened.
    if (!m_timeline->picture(from, to).save(&buffer, "PNG")) {
        error = path + QStringLiteral(": не удалось построить изображение PNG");
        return false;
    }
    return writeWhole(path, bytes, error);
}

namespace {

QString suggestedName(const char *suffix)
{
    // The current local time to the second is in the name, so saves made in different seconds
    // suggest different names in the home folder.
    return QDir::home().filePath(QStringLiteral("журнал-ТМВ72-10-") +
                                 QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd-HHmmss")) +
                                 QLatin1String(suffix));
}

void reportFailure(QWidget *parent, const QString &error)
{
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Журнал"), error, QMessageBox::Ok, parent);
    // Plain text, so a path or the system's message is shown as written and not read as markup.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

} // namespace

// Empty functions leave askAndSave with Qt's file dialog and its own message box.
void JournalWindow::setDialogs(ChooseFile choose, TellFailure tell)
{
    m_choose = std::move(choose);
    m_tell = std::move(tell);
}

void JournalWindow::askAndSave(const QString &title, const char *suffix, const QString &filter,
                               const std::function<bool(const QString &, QString &)> &save)
{
    // Until it is written or the operator gives up: after a failure the
    // dialog comes back at the name that failed.
    QString path = suggestedName(suffix);
    for (;;) {
        path = m_choose ? m_choose(title, path, filter)
                        : QFileDialog::getSaveFileName(this, title, path, filter);
        // An empty path means the operator cancelled, so nothing is written.
        if (path.isEmpty())
            return;
        QString error;
        if (save(path, error))
            return;
        // The hint is added to the error before it is shown, and the loop then reopens the dialog.
        const QString text = error + QStringLiteral("\n\nВыберите другую папку или имя файла.");
        if (m_tell)
            m_tell(text);
        else
            reportFailure(this, text);
    }
}

} // namespace journalui
