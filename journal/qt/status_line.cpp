#include "journal/qt/status_line.h"

#include "journal/words.h"
#include "platform/discovery.h"
#include "platform/rktmv72.h"
#include "runtime/qt/program_windows.h"
#include "visa/visa_choice.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace journalui {

namespace {

QString qs(const std::string &s)
{
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// The last event that is worth a line of its own: not a state change, which
// the lamps themselves show.
const journal::Event *lastToShow(const journal::Journal &j)
{
    for (std::size_t i = j.size(); i-- > 0;) {
        const journal::Event &e = j.at(i);
        if (e.kind != journal::EventKind::States)
            return &e;
    }
    return nullptr;
}

const QColor kFailure(0xb0, 0x00, 0x20), kStale(0xa3, 0x52, 0x00), kUsual; // kUsual: the window's text colour

// The label's colour and weight, through its palette and font (a style sheet
// would give each label a style of its own).
void setColour(QLabel *label, const QColor &colour, bool bold)
{
    QPalette palette;
    if (colour.isValid())
        palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    QFont font;
    font.setBold(bold);
    label->setFont(font);
}

// The last event's label: it takes the width the others leave (a long text is
// cut) and one line's height, so its size asks nothing of its text.
class EventLabel : public QLabel {
public:
    using QLabel::QLabel;
    QSize sizeHint() const override { return minimumSizeHint(); }
    QSize minimumSizeHint() const override
    {
        const QMargins m = contentsMargins();
        return {m.left() + m.right(), fontMetrics().height() + m.top() + m.bottom()};
    }
};

// A line that may be longer than the room it gets: it asks for its whole
// text's width but takes less, cut with "…" at the end, and never makes the
// window wider; the whole text is its tooltip.
class CutLabel : public QLabel {
public:
    using QLabel::QLabel;
    QSize minimumSizeHint() const override
    {
        const QMargins m = contentsMargins();
        return {m.left() + m.right() + fontMetrics().horizontalAdvance(QStringLiteral("ДЕМО…")),
                fontMetrics().height() + m.top() + m.bottom()};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const QRect r = contentsRect();
        p.setPen(palette().color(QPalette::WindowText));
        p.drawText(r, Qt::AlignLeft | Qt::AlignVCenter,
                   fontMetrics().elidedText(text(), Qt::ElideRight, r.width()));
    }
};

// How many ТМВ72-10 modules start-up found.
int modulesFound()
{
    int n = 0;
    for (const InstrInfo &i : instrList)
        if (i.rsrcName[0] && RKTMV72_IS_MODULE(i.modelCode))
            ++n;
    return n;
}

} // namespace

StatusLine::StatusLine(const journal::Journal &journal, QWidget *parent)
    : QWidget(parent), m_journal(journal), m_event(new EventLabel(this)), m_age(new QLabel(this)),
      m_demo(new CutLabel(this)), m_now(journal::monotonicNow)
{
    setObjectName(QStringLiteral("statusLine"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(6, 2, 6, 2);
    row->setSpacing(16);
    for (QLabel *l : {m_event, m_age, m_demo}) {
        l->setTextFormat(Qt::PlainText); // driver and file texts are never markup
        row->addWidget(l);
    }
    m_event->setObjectName(QStringLiteral("lastEvent"));
    m_age->setObjectName(QStringLiteral("statesAge"));
    m_demo->setObjectName(QStringLiteral("demo"));
    // A long failure text must not widen the panel: it is cut, and whole in
    // the tooltip.
    m_event->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->setStretch(0, 1);
    setColour(m_demo, kFailure, true);
    m_demo->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);

    // What the panel did with the operator's input (a number out of range)
    // takes the event's place until the next event.
    m_note = uir::qtOnNote([this](const QString &note) {
        m_event->setText(note);
        m_event->setToolTip(note);
        setColour(m_event, kStale, false);
        m_lastShown = 0;
        return true;
    });

    m_staleTimer.setSingleShot(true);
    QObject::connect(&m_staleTimer, &QTimer::timeout, this, [this] { showAge(); });
    m_listener = const_cast<journal::Journal &>(m_journal).addListener(
        [this](journal::Journal::Change c) { journalChanged(c); });
    refresh();
}

StatusLine::~StatusLine()
{
    uir::qtEndNote(m_note);
    const_cast<journal::Journal &>(m_journal).removeListener(m_listener);
}

void StatusLine::setPollInterval(double seconds)
{
    if (std::isfinite(seconds) && seconds > 0)
        m_interval = static_cast<journal::Nanos>(std::llround(seconds * 1e9));
    showAge();
}

void StatusLine::setClock(std::function<journal::Nanos()> now)
{
    m_now = std::move(now);
    refresh();
}

void StatusLine::refresh()
{
    m_lastShown = 0;
    showEvent();
    showAge();
    showDemo();
}

void StatusLine::journalChanged(journal::Journal::Change change)
{
    switch (change) {
    case journal::Journal::Change::StateRead:
        showAge();
        return;
    case journal::Journal::Change::Added:
    case journal::Journal::Change::Amended: {
        const journal::Event *e = m_journal.last();
        // An amendment gives the driver's text to a failed call, which may
        // be followed by the states its reset put the channels in.
        if (change == journal::Journal::Change::Amended) {
            m_lastShown = 0; // same event, now with its text
        } else if (e && e->kind == journal::EventKind::States) {
            showAge();
            return;
        }
        showEvent();
        showDemo();
        if (e && e->kind == journal::EventKind::StateReadFailed)
            showAge();
        return;
    }
    }
}

void StatusLine::showEvent()
{
    const journal::Event *e = lastToShow(m_journal);
    if (!e) {
        m_event->clear();
        m_lastShown = 0;
        return;
    }
    if (e->number == m_lastShown)
        return;
    m_lastShown = e->number;
    // A self-test ends with a reset of the module: the line keeps the
    // self-test's result, with the reset after it.
    std::string words = journal::summary(*e);
    bool failed = e->failed();
    if (e->kind == journal::EventKind::Reset && !e->failed()) {
        const journal::Event *before = nullptr;
        for (std::size_t i = m_journal.size(); i-- > 0;) {
            const journal::Event &b = m_journal.at(i);
            if (b.number < e->number && b.kind != journal::EventKind::States) {
                before = &b;
                break;
            }
        }
        if (before && before->kind == journal::EventKind::SelfTest && !before->failed()) {
            words = journal::summary(*before) + "; затем сброс — выполнено";
            failed = before->selfTestResult != 0;
        }
    }
    const QString text = qs(journal::clockText(m_journal.wallTime(e->time)) + "  " + words);
    m_event->setText(text);
    m_event->setToolTip(text);
    setColour(m_event, failed ? kFailure : kUsual, false);
}

void StatusLine::showAge()
{
    const journal::Nanos read = m_journal.lastStateRead();
    if (read == 0) {
        m_stale = false;
        m_age->setText(QStringLiteral("состояния не читались"));
        setColour(m_age, kUsual, false);
        return;
    }
    const journal::Nanos staleAt = read + 2 * m_interval;
    const journal::Nanos now = m_now();
    m_stale = now >= staleAt;
    QString text = QStringLiteral("состояния на ") + qs(journal::clockText(m_journal.wallTime(read)));
    if (m_stale)
        text += QStringLiteral(" — опрос остановлен");
    if (m_age->text() != text) {
        m_age->setText(text);
        setColour(m_age, m_stale ? kStale : kUsual, m_stale);
    }
    if (!m_stale) {
        const auto ms = (staleAt - now) / 1'000'000 + 1;
        m_staleTimer.start(static_cast<int>(std::min<journal::Nanos>(ms, 24 * 3600 * 1000)));
    } else {
        m_staleTimer.stop();
    }
}

void StatusLine::showDemo()
{
    if (m_journal.openSession() != 0) {
        m_demo->hide();
        m_demo->clear();
        return;
    }
    std::string why;
    const journal::Event *init = nullptr;
    for (std::size_t i = m_journal.size(); i-- > 0 && !init;)
        if (m_journal.at(i).kind == journal::EventKind::SessionOpen)
            init = &m_journal.at(i);
    if (m_journal.visaSource() == TMV72VISA_NONE)
        why = "нет VISA: " + journal::noVisaReason(m_journal.visaDetail());
    else if (init && init->failed())
        why = "подключение не удалось: " + journal::outcome(*init) +
              " — проверьте модуль и выберите его снова: Модуль → Выбор модуля (Ctrl+M)";
    else if (modulesFound() > 0)
        why = "модуль не выбран — Модуль → Выбор модуля (Ctrl+M)";
    else
        why = "модуль ТМВ72-10 не найден — проверьте крейт и модуль, затем Модуль → Выбор модуля (Ctrl+M)";
    const QString text = QStringLiteral("ДЕМО — ") + qs(why);
    m_demo->setText(text);
    m_demo->setToolTip(text);
    m_demo->show();
}

QString StatusLine::eventText() const { return m_event->text(); }
QString StatusLine::ageText() const { return m_age->text(); }
QString StatusLine::demoText() const { return m_demo->isHidden() ? QString() : m_demo->text(); }

} // namespace journalui
