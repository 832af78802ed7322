#include "journal/qt/journal_window.h"

#include "journal/csv.h"
#include "journal/qt/event_table.h"
#include "journal/qt/timeline_view.h"

#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImage>
#include <QImageWriter>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QSplitter>
#include <QTableView>
#include <QVBoxLayout>

namespace journalui {

JournalWindow::JournalWindow(const journal::Journal &journal, const journal::Timeline &timeline,
                             QWidget *parent)
    : QWidget(parent, Qt::Window), m_journal(journal),
      m_timeline(new TimelineView(journal, timeline)), m_model(new EventTable(journal, this)),
      m_table(new QTableView), m_count(new QLabel)
{
    setObjectName(QStringLiteral("journalWindow"));
    setWindowTitle(QStringLiteral("Журнал — ТМВ72-10"));

    auto *follow = new QPushButton(QStringLiteral("К текущему моменту"));
    auto *csv = new QPushButton(QStringLiteral("Сохранить CSV…"));
    auto *png = new QPushButton(QStringLiteral("Сохранить PNG…"));
    csv->setObjectName(QStringLiteral("saveCsv"));
    png->setObjectName(QStringLiteral("savePng"));
    follow->setToolTip(QStringLiteral("End"));
    connect(follow, &QPushButton::clicked, this, [this] { m_timeline->followPresent(); });
    connect(csv, &QPushButton::clicked, this, [this] { askAndSaveCsv(); });
    connect(png, &QPushButton::clicked, this, [this] { askAndSavePng(); });

    auto *top = new QHBoxLayout;
    top->addWidget(m_count, 1);
    top->addWidget(follow);
    top->addWidget(csv);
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
    if (change != journal::Journal::Change::Added)
        return;
    m_timeline->eventAdded(*m_journal.last());
    showCount();
}

QString JournalWindow::countText() const
{
    QString text = QStringLiteral("Событий: %1").arg(m_journal.size());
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

bool JournalWindow::saveCsv(const QString &path, QString &error) const
{
    std::string why;
    if (journal::saveCsv(m_journal, path.toStdString(), why))
        return true;
    error = QString::fromStdString(why);
    return false;
}

bool JournalWindow::savePng(const QString &path, QString &error) const
{
    QImageWriter writer(path, "png");
    if (writer.write(m_timeline->grab().toImage()))
        return true;
    error = path + QStringLiteral(": ") + writer.errorString();
    return false;
}

namespace {

QString suggestedName(const char *suffix)
{
    return QDir::home().filePath(QStringLiteral("журнал-ТМВ72-10-") +
                                 QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd-HHmmss")) +
                                 QLatin1String(suffix));
}

void reportFailure(QWidget *parent, const QString &error)
{
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Журнал"), error, QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

} // namespace

void JournalWindow::askAndSaveCsv()
{
    const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Сохранить журнал"),
                                                      suggestedName(".csv"),
                                                      QStringLiteral("CSV (*.csv)"));
    QString error;
    if (!path.isEmpty() && !saveCsv(path, error))
        reportFailure(this, error);
}

void JournalWindow::askAndSavePng()
{
    const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Сохранить временную диаграмму"),
                                                      suggestedName(".png"),
                                                      QStringLiteral("PNG (*.png)"));
    QString error;
    if (!path.isEmpty() && !savePng(path, error))
        reportFailure(this, error);
}

} // namespace journalui
