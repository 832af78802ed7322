// The Qt Widgets back end.
//
// The core owns every value; this back end only mirrors it. Whatever the
// program sets is written into the widgets with their signals blocked, so it
// never looks like the operator's hand. What the operator does reaches the
// program as run-time events:
//   - the left mouse button going down on any part of a control: EVENT_LEFT_CLICK
//     (an event filter on the control's widget and all its child widgets);
//   - a command button released, a toggle flipped, a numeric changed, a list
//     row chosen: the new value goes into the core, then EVENT_COMMIT;
//   - the window's close box: EVENT_CLOSE to the panel's callback (the window
//     stays open; the program decides);
//   - the timer control: EVENT_TIMER_TICK while the event loop runs.
//
// The operator's-hand functions (click, setValue, ...) queue one action each;
// the queue is worked off by processEvents, by the event loop and inside the
// boxes, in the order the actions were given, together with the deferred
// calls. Each action drives the real widget with QTest's mouse and keys.

#include "runtime/qt/qt_backend.h"
#include "runtime/qt/qt_led.h"

#include "help/viewer/help_viewer.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDoubleSpinBox>
#include <QEventLoop>
#include <QFontDatabase>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QStyleFactory>
#include <QStyledItemDelegate>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <regex>

namespace uir {
namespace {

class QtBackend;
QtBackend *g_active = nullptr;

QString qs(const std::string &s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

// Texts shown on buttons and frame titles are the operator's words, not
// mnemonics: an '&' shows as itself.
QString literal(const std::string &s) { return qs(s).replace(QLatin1Char('&'), QStringLiteral("&&")); }

QFont monoFont(const QFont &base)
{
    QFont f(QStringLiteral("DejaVu Sans Mono"));
    f.setStyleHint(QFont::Monospace);
    f.setPointSizeF(base.pointSizeF());
    return f;
}

// Decimals of a printf display format such as "%.3f"; -1 when it gives none.
int formatDecimals(const std::string &format)
{
    static const std::regex re(R"(%[-+ #0]*\d*\.(\d{1,2})[fFeEgG])");
    std::smatch m;
    if (std::regex_search(format, m, re))
        return std::min(std::stoi(m[1].str()), 10); // a spin box shows at most ten
    return -1;
}

bool formatIsHex(const std::string &format)
{
    static const std::regex re(R"(%[-+ #0]*\d*[xX])");
    return std::regex_search(format, re);
}

class HexSpinBox : public QSpinBox {
public:
    using QSpinBox::QSpinBox;

protected:
    QString textFromValue(int value) const override { return QSpinBox::textFromValue(value).toUpper(); }
};

// List rows with a little air above and below the text.
class RowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        return QStyledItemDelegate::sizeHint(option, index) + QSize(0, 6);
    }
};

// One control on screen.
struct ControlView {
    int panel = 0;
    int id = 0;
    const ControlDef *def = nullptr;
    int mode = VAL_HOT;
    QWidget *outer = nullptr;          // what sits on the panel (geometry)
    QWidget *widget = nullptr;         // the control itself
    QAbstractButton *button = nullptr; // command and toggle buttons
    QSpinBox *intSpin = nullptr;
    QDoubleSpinBox *floatSpin = nullptr;
    QAbstractSpinBox *spin = nullptr;
    QListWidget *list = nullptr;
    QLabel *label = nullptr; // texts
    uir::qt::LedWidget *led = nullptr;
    QLabel *caption = nullptr; // the control's label, beside or above it
    QTimer *timer = nullptr;
    bool edited = false;               // a spin box's text was typed since the last commit
    std::optional<double> exactValue;  // the value the operator's hand typed, at full precision

    bool operable() const
    {
        switch (def->kind) {
        case ControlKind::CommandButton:
        case ControlKind::ToggleButton:
        case ControlKind::Numeric:
        case ControlKind::ListBox:
            return mode == VAL_HOT;
        default:
            return false;
        }
    }
    // Controls that never take the mouse for themselves: lamps, texts, frames.
    bool passive() const
    {
        return def->kind == ControlKind::Led || def->kind == ControlKind::String ||
               def->kind == ControlKind::TextMessage || def->kind == ControlKind::Decoration;
    }
};

class PanelWindow : public QMainWindow {
public:
    PanelWindow(QtBackend &backend, int handle, int parentHandle, QWidget *parentWindow)
        : QMainWindow(parentWindow, parentWindow ? Qt::Dialog : Qt::Window),
          handle(handle), parentHandle(parentHandle), m_backend(backend)
    {
    }

    int handle;
    int parentHandle;
    QWidget *canvas = nullptr;
    std::map<int, std::unique_ptr<ControlView>> views;
    std::vector<QAction *> actions; // menu items, property "item" = item ID
    QPushButton *defaultButton = nullptr;
    bool placed = false;

protected:
    void closeEvent(QCloseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    QtBackend &m_backend;
};

class QtBackend final : public QObject, public Backend {
public:
    QtBackend() = default;
    ~QtBackend() override
    {
        teardown();
        if (g_active == this)
            g_active = nullptr;
    }

    const char *name() const override { return "qt"; }
    bool init() override;
    void shutdown() override { teardown(); }

    void panelLoaded(Panel &p) override;
    void panelDiscarded(int handle) override;
    void panelVisibility(Panel &p) override;
    void valueChanged(Panel &p, ControlState &cs) override;
    void modeChanged(Panel &p, ControlState &cs) override;
    void listChanged(Panel &p, ControlState &cs) override;
    void cursorChanged(int code) override;

    void messagePopup(const std::string &title, const std::string &text) override;
    int confirmPopup(const std::string &title, const std::string &text) override;

    int runLoop() override;
    void quitLoop(int code) override;
    void processEvents() override;
    void processDraw() override;
    void postDeferred(DeferredCallbackPtr fn, void *data) override;

    void systemHelp(const std::string &file, int command, unsigned long topic) override;
    void htmlHelp(const std::string &file, int command) override;

    int click(int panel, int control) override;
    int leftClick(int panel, int control) override;
    int setValue(int panel, int control, const std::string &value) override;
    int chooseMenu(const std::string &callbackName) override;
    int closeBox(int panel) override;
    int tick() override;

    PanelWindow *window(int handle) const
    {
        auto it = m_windows.find(handle);
        return it == m_windows.end() ? nullptr : it->second.data();
    }
    ControlView *view(int panel, int control) const
    {
        PanelWindow *w = window(panel);
        if (!w)
            return nullptr;
        auto it = w->views.find(control);
        return it == w->views.end() ? nullptr : it->second.get();
    }

    void closeRequested(int handle);
    bool handTyping() const { return m_handTyping; }

protected:
    bool eventFilter(QObject *obj, QEvent *ev) override;

private:
    // Every callback runs inside one of these, so that the automation pump
    // knows not to start the next action in the middle of one.
    template <class F> auto inCallback(F &&f)
    {
        ++m_depth;
        auto result = f();
        --m_depth;
        if (m_depth == 0 && m_boxes == 0 && m_pumpWanted) {
            m_pumpWanted = false;
            schedulePump();
        }
        return result;
    }
    int fire(int panel, int control, int event)
    {
        return inCallback([&] { return dispatchControlEvent(panel, control, event); });
    }

    void teardown();
    void buildControl(PanelWindow &win, ControlState &cs);
    void registerTargets(ControlView &v);
    void forgetTargets(PanelWindow &win);
    void setTabOrder(PanelWindow &win);
    void mirror(ControlView &v, const ControlState &cs);
    void mirrorList(ControlView &v, const ControlState &cs);
    void applyMode(ControlView &v, int mode);
    void placeWindow(PanelWindow &win);
    QWidget *boxParent() const;
    int runBox(QMessageBox &box, PopupKind kind, const std::string &title, const std::string &text,
               QAbstractButton *yes, QAbstractButton *no);

    void onButtonClicked(int panel, int control);
    void onToggleClicked(int panel, int control);
    void commitNumeric(int panel, int control);
    void onRowChanged(int panel, int control, int row);
    void onRowChosen(int panel, int control);
    void onTimer(int panel, int control);

    void enqueue(std::function<void()> action);
    void drain();
    void schedulePump();
    void pump();
    void startTimers();
    void stopTimers();

    // The operator's hand.
    void handClick(int panel, int control, bool lookOnly);
    void handToggle(int panel, int control, int value);
    void handNumeric(int panel, int control, double value);
    void handRow(int panel, int control, int row);
    int checkClickable(int panel, int control) const;
    // Whether the operator's hand may change the control's value.
    static bool handOperable(const ControlState &cs)
    {
        switch (cs.def->kind) {
        case ControlKind::ToggleButton:
        case ControlKind::Numeric:
        case ControlKind::String:
        case ControlKind::ListBox:
            return cs.mode == VAL_HOT;
        default:
            return false;
        }
    }
    bool quitting() const { return !m_loops.empty() && m_loops.back().quitting; }

    bool m_started = false;
    std::map<int, QPointer<PanelWindow>> m_windows;
    std::map<QObject *, ControlView *> m_targets;

    std::deque<std::function<void()>> m_queue;
    bool m_kickPosted = false;
    int m_hold = 0; // the queue waits while a box's answer is being given

    int m_depth = 0; // callbacks running
    int m_boxes = 0; // boxes open
    struct Loop {
        QEventLoop *loop;
        bool quitting;
    };
    std::vector<Loop> m_loops;
    bool m_pumpPosted = false;
    bool m_pumpWanted = false;

    bool m_cursorPushed = false;
    bool m_lookOnly = false;   // the hand presses without operating the control
    bool m_handTyping = false; // the hand types into a list or a spin box
    struct Press {
        const ControlView *view = nullptr;
        QEvent::Type type = QEvent::None;
        quint64 timestamp = 0;
    } m_lastPress;
};

// ---------------------------------------------------------------------------
// Start and stop.

bool QtBackend::init()
{
    if (m_started)
        return true;
    if (QCoreApplication::instance() && !qobject_cast<QApplication *>(QCoreApplication::instance())) {
        std::fprintf(stderr, "tmv72: the panel needs a widget application, and another kind is running\n");
        return false;
    }
    if (!QApplication::instance()) {
        // Without a display Qt would end the process; say what is missing instead.
        const char *platform = std::getenv("QT_QPA_PLATFORM");
        const char *display = std::getenv("DISPLAY");
        const char *wayland = std::getenv("WAYLAND_DISPLAY");
        if ((!platform || !*platform) && (!display || !*display) && (!wayland || !*wayland)) {
            std::fprintf(stderr, "tmv72: no display to open the panel on (DISPLAY is not set; "
                                 "QT_QPA_PLATFORM=offscreen runs without one)\n");
            return false;
        }
        // The program's own command line is never looked at, Qt's options
        // included: the application gets a fixed one.
        static int argc = 1;
        static char arg0[] = "tmv72";
        static char *argv[] = {arg0, nullptr};
        auto *app = new QApplication(argc, argv); // lives as long as the process
        app->setQuitOnLastWindowClosed(false);
        if (QStyle *fusion = QStyleFactory::create(QStringLiteral("Fusion")))
            QApplication::setStyle(fusion);
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPointSize(9);
        QApplication::setFont(font);
    }
    g_active = this;
    m_started = true;
    return true;
}

void QtBackend::teardown()
{
    if (!m_started)
        return;
    stopTimers();
    for (auto &[handle, win] : m_windows) {
        if (win && win->parentHandle == 0) {
            forgetTargets(*win);
            delete win.data(); // child panels go with their parent
        }
    }
    m_windows.clear();
    m_targets.clear();
    // Windows of discarded panels waiting for the loop that will not come.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    m_queue.clear();
    if (m_cursorPushed) {
        QApplication::restoreOverrideCursor();
        m_cursorPushed = false;
    }
    m_started = false;
}

// ---------------------------------------------------------------------------
// Panels.

void PanelWindow::closeEvent(QCloseEvent *e)
{
    // The close box never closes a panel by itself; the main panel's callback
    // decides (it asks the operator), and the other panels close with their
    // own buttons.
    e->ignore();
    m_backend.closeRequested(handle);
}

void PanelWindow::keyPressEvent(QKeyEvent *e)
{
    // Enter that a list or a spin box has already taken (they pass it on
    // after acting on it) is not the default button's.
    QWidget *f = focusWidget();
    const bool taken = m_backend.handTyping() || qobject_cast<QAbstractItemView *>(f) ||
                       qobject_cast<QAbstractSpinBox *>(f) ||
                       (f && qobject_cast<QAbstractSpinBox *>(f->parentWidget()));
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && defaultButton && !taken &&
        defaultButton->focusPolicy() != Qt::NoFocus) {
        defaultButton->click();
        return;
    }
    QMainWindow::keyPressEvent(e);
}

void QtBackend::closeRequested(int handle)
{
    Panel *p = findPanel(handle);
    if (!p || !p->def || p->def->callback.empty())
        return;
    inCallback([&] { return dispatchPanelEvent(handle, EVENT_CLOSE); });
}

void QtBackend::panelLoaded(Panel &p)
{
    PanelWindow *parentWin = p.parent ? window(p.parent) : nullptr;
    auto *win = new PanelWindow(*this, p.handle, p.parent, parentWin);
    win->setAttribute(Qt::WA_DeleteOnClose, false);
    win->setWindowTitle(qs(p.def->title));
    win->setObjectName(QStringLiteral("panel%1").arg(p.def->resourceId));

    // The menu bar, each item bound to its callback through the core.
    for (const MenuDef &menu : p.def->menus) {
        QMenu *m = win->menuBar()->addMenu(qs(menu.title));
        for (const MenuItemDef &item : menu.items) {
            QAction *a = m->addAction(qs(item.text));
            a->setProperty("tmv72Item", item.id);
            a->setProperty("tmv72Callback", qs(item.callback));
            const int handle = p.handle, itemId = item.id;
            connect(a, &QAction::triggered, this,
                    [this, handle, itemId] { inCallback([&] { return dispatchMenu(handle, itemId); }); });
            win->actions.push_back(a);
        }
    }

    win->canvas = new QWidget(win);
    win->canvas->setObjectName(QStringLiteral("canvas"));
    win->setCentralWidget(win->canvas);
    m_windows[p.handle] = win;

    for (const ControlDef &d : p.def->controls) {
        auto it = p.controls.find(d.id);
        if (it != p.controls.end())
            buildControl(*win, it->second);
    }

    // Frames and headings lie under the controls they group.
    for (auto &[id, v] : win->views)
        if (v->def->kind == ControlKind::Decoration)
            v->outer->lower();

    // The canvas is as large as the resource says, or as the controls need.
    QRect used;
    for (auto &[id, v] : win->views)
        if (v->outer)
            used |= v->outer->geometry();
    const int w = p.def->width > 0 ? p.def->width : used.right() + 12;
    const int h = p.def->height > 0 ? p.def->height : used.bottom() + 12;
    win->canvas->setFixedSize(std::max(w, 40), std::max(h, 20));
    win->layout()->setSizeConstraint(QLayout::SetFixedSize);

    // A child panel answers Enter with its first command button.
    if (p.parent) {
        for (auto &[id, v] : win->views) {
            if (v->def->kind == ControlKind::CommandButton) {
                win->defaultButton = static_cast<QPushButton *>(v->button);
                win->defaultButton->setDefault(true);
                break;
            }
        }
    }
    setTabOrder(*win);
    if (!m_loops.empty() && !automation().manualTimer)
        for (auto &[id, v] : win->views)
            if (v->timer)
                v->timer->start();
}

void QtBackend::buildControl(PanelWindow &win, ControlState &cs)
{
    const ControlDef &d = *cs.def;
    auto v = std::make_unique<ControlView>();
    v->panel = win.handle;
    v->id = d.id;
    v->def = &d;
    v->mode = cs.mode;
    QWidget *canvas = win.canvas;
    const QRect rect(d.x, d.y, std::max(d.width, 1), std::max(d.height, 1));
    const int panel = win.handle, id = d.id;

    switch (d.kind) {
    case ControlKind::CommandButton: {
        auto *b = new QPushButton(literal(d.label), canvas);
        b->setAutoDefault(true); // Enter on the focused button commits, as Space does
        connect(b, &QAbstractButton::clicked, this, [this, panel, id] { onButtonClicked(panel, id); });
        v->button = b;
        v->widget = v->outer = b;
        b->setGeometry(rect);
        break;
    }
    case ControlKind::ToggleButton: {
        QAbstractButton *b;
        if (d.label.empty()) {
            // An unlabelled toggle is a check box in the middle of its cell.
            b = new QCheckBox(canvas);
            b->setStyleSheet(QStringLiteral("QCheckBox::indicator { width: 18px; height: 18px; }"));
            const int side = b->sizeHint().height(); // just the indicator
            const QSize s(side, side);
            b->setGeometry(QRect(QPoint(rect.center().x() - s.width() / 2 + 1,
                                        rect.center().y() - s.height() / 2 + 1),
                                 s));
        } else {
            auto *pb = new QPushButton(literal(d.label), canvas);
            pb->setAutoDefault(true);
            b = pb;
            b->setGeometry(rect);
        }
        b->setCheckable(true);
        connect(b, &QAbstractButton::clicked, this, [this, panel, id] { onToggleClicked(panel, id); });
        v->button = b;
        v->widget = v->outer = b;
        break;
    }
    case ControlKind::Numeric: {
        QLocale c = QLocale::c();
        c.setNumberOptions(QLocale::OmitGroupSeparator | QLocale::RejectGroupSeparator);
        if (d.type == ValueType::Float) {
            auto *s = new QDoubleSpinBox(canvas);
            s->setLocale(c);
            const int decimals = formatDecimals(d.format);
            s->setDecimals(decimals >= 0 ? decimals : 3);
            if (d.hasRange)
                s->setRange(d.minimum, d.maximum);
            else
                s->setRange(-1e12, 1e12);
            s->setSingleStep(d.increment > 0 ? d.increment : std::pow(10.0, -(s->decimals() - 1)));
            connect(s, &QDoubleSpinBox::valueChanged, this, [this, panel, id] { commitNumeric(panel, id); });
            v->floatSpin = s;
            v->spin = s;
            if (d.hasRange)
                s->setToolTip(QStringLiteral("%1 … %2").arg(s->textFromValue(d.minimum), s->textFromValue(d.maximum)));
        } else {
            QSpinBox *s = formatIsHex(d.format) ? new HexSpinBox(canvas) : new QSpinBox(canvas);
            s->setLocale(c);
            if (formatIsHex(d.format))
                s->setDisplayIntegerBase(16);
            if (d.hasRange)
                s->setRange(int(std::ceil(d.minimum)), int(std::floor(d.maximum)));
            else
                s->setRange(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
            s->setSingleStep(d.increment >= 1 ? int(d.increment) : 1);
            connect(s, &QSpinBox::valueChanged, this, [this, panel, id] { commitNumeric(panel, id); });
            v->intSpin = s;
            v->spin = s;
        }
        v->spin->setKeyboardTracking(false); // typing commits on Enter, not per key
        v->spin->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        v->spin->setAccelerated(true);
        connect(v->spin, &QAbstractSpinBox::editingFinished, this, [this, panel, id] {
            ControlView *cv = view(panel, id);
            if (cv && cv->edited)
                commitNumeric(panel, id);
        });
        if (auto *le = v->spin->findChild<QLineEdit *>()) {
            connect(le, &QLineEdit::textEdited, this, [this, panel, id] {
                if (ControlView *cv = view(panel, id))
                    cv->edited = true;
            });
        }
        v->widget = v->outer = v->spin;
        v->spin->setGeometry(rect);
        break;
    }
    case ControlKind::Led: {
        auto *led = new uir::qt::LedWidget(canvas);
        // The error lamp is red; the others are green.
        if (d.name.find("ERROR") != std::string::npos || d.name.find("FAULT") != std::string::npos)
            led->setOnColor(QColor(0xe8, 0x2a, 0x1e));
        led->setGeometry(rect);
        v->led = led;
        v->widget = v->outer = led;
        break;
    }
    case ControlKind::String:
    case ControlKind::TextMessage: {
        auto *l = new QLabel(canvas);
        l->setTextFormat(Qt::PlainText); // whatever the text holds, never markup
        l->setTextInteractionFlags(Qt::NoTextInteraction);
        const bool wraps = d.height > 2 * l->fontMetrics().height();
        l->setWordWrap(wraps);
        if (d.kind == ControlKind::String) {
            // A text display: a sunken field.
            l->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
            l->setAutoFillBackground(true);
            l->setBackgroundRole(QPalette::Base);
            l->setIndent(4);
            l->setAlignment(Qt::AlignLeft | (wraps ? Qt::AlignTop : Qt::AlignVCenter));
        } else {
            // A panel's title; a column heading or a number over a narrow
            // column, centred; a block's heading; a note.
            QFont f = l->font();
            const bool title = d.name.size() > 6 && d.name.compare(d.name.size() - 6, 6, "_TITLE") == 0;
            const bool column = d.width <= 150;
            const bool shortText = std::count(d.label.begin(), d.label.end(), ' ') < 3;
            if (title) {
                f.setPointSizeF(f.pointSizeF() * 1.25);
                f.setBold(true);
                // A title shrinks until it fits its line.
                while (f.pointSizeF() > l->font().pointSizeF() &&
                       QFontMetrics(f).horizontalAdvance(qs(d.label)) > d.width - 4)
                    f.setPointSizeF(f.pointSizeF() - 0.5);
            } else if (column || shortText) {
                f.setBold(true);
            }
            l->setFont(f);
            l->setAlignment(((title || column) ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignVCenter);
        }
        l->setGeometry(rect);
        v->label = l;
        v->widget = v->outer = l;
        break;
    }
    case ControlKind::Decoration: {
        QWidget *w;
        const int line = QFontMetrics(QApplication::font()).height();
        if (!d.label.empty() && d.height > 2 * line) {
            auto *g = new QGroupBox(literal(d.label), canvas); // a titled frame
            w = g;
        } else if (!d.label.empty()) {
            auto *l = new QLabel(canvas); // a heading
            l->setTextFormat(Qt::PlainText);
            l->setText(qs(d.label));
            QFont f = l->font();
            f.setBold(true);
            l->setFont(f);
            l->setAlignment(Qt::AlignCenter);
            l->setWordWrap(d.height > 2 * line);
            w = l;
        } else if (d.height <= 3 || d.width <= 3) {
            auto *f = new QFrame(canvas); // a rule
            f->setFrameShape(d.height <= 3 ? QFrame::HLine : QFrame::VLine);
            f->setFrameShadow(QFrame::Plain);
            f->setLineWidth(1);
            QPalette pal = f->palette();
            pal.setColor(QPalette::WindowText, pal.color(QPalette::Mid));
            f->setPalette(pal);
            w = f;
        } else {
            auto *f = new QFrame(canvas); // a frame around a block
            f->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
            w = f;
        }
        w->setGeometry(rect);
        v->widget = v->outer = w;
        break;
    }
    case ControlKind::ListBox: {
        auto *box = new QWidget(canvas);
        auto *lay = new QVBoxLayout(box);
        lay->setContentsMargins(0, 0, 0, 0);
        lay->setSpacing(1);
        auto *list = new QListWidget(box);
        const QFont mono = monoFont(list->font());
        list->setFont(mono);
        list->setSelectionMode(QAbstractItemView::SingleSelection);
        list->setUniformItemSizes(true);
        list->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        list->setTextElideMode(Qt::ElideNone);
        list->setItemDelegate(new RowDelegate(list));
        QRect boxRect = rect;
        if (!d.label.empty()) {
            // The heading row over the rows: the column titles, in the rows'
            // own font so that they stand over their columns.
            auto *heading = new QLabel(box);
            heading->setTextFormat(Qt::PlainText);
            QFont bold = mono;
            bold.setBold(true);
            heading->setFont(bold);
            heading->setText(qs(d.label));
            // Row text starts after the list's frame and the item's margin.
            const int indent = list->frameWidth() +
                               list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1;
            heading->setContentsMargins(indent, 0, 0, 0);
            lay->addWidget(heading);
            const int h = QFontMetrics(bold).height() + 1;
            boxRect.adjust(0, -h - lay->spacing(), 0, 0);
        }
        lay->addWidget(list, 1);
        connect(list, &QListWidget::currentRowChanged, this,
                [this, panel, id](int row) { onRowChanged(panel, id, row); });
        connect(list, &QListWidget::clicked, this, [this, panel, id] { onRowChosen(panel, id); });
        connect(list, &QListWidget::activated, this, [this, panel, id] { onRowChosen(panel, id); });
        box->setGeometry(boxRect);
        v->list = list;
        v->widget = list;
        v->outer = box;
        break;
    }
    case ControlKind::Timer: {
        auto *t = new QTimer(&win);
        t->setInterval(std::max(1, int(std::lround(d.interval * 1000.0))));
        connect(t, &QTimer::timeout, this, [this, panel, id] { onTimer(panel, id); });
        v->timer = t;
        break;
    }
    }

    if (v->widget && !d.label.empty() &&
        (d.kind == ControlKind::Numeric || d.kind == ControlKind::String || d.kind == ControlKind::Led)) {
        // The label: to the right of a lamp, above a field.
        auto *c = new QLabel(canvas);
        c->setTextFormat(Qt::PlainText);
        c->setText(qs(d.label));
        const QFontMetrics fm(c->font());
        const int tw = fm.horizontalAdvance(c->text()) + 4, th = fm.height();
        if (d.kind == ControlKind::Led)
            c->setGeometry(rect.right() + 7, rect.center().y() - th / 2, tw, th);
        else
            c->setGeometry(rect.left(), rect.top() - th - 2, std::max(tw, rect.width()), th);
        c->setObjectName(QStringLiteral("caption%1").arg(d.id));
        c->show();
        v->caption = c;
    }
    if (v->widget) {
        v->widget->setObjectName(QStringLiteral("ctrl%1").arg(d.id));
        registerTargets(*v);
        mirror(*v, cs);
        if (v->list)
            mirrorList(*v, cs);
        applyMode(*v, cs.mode);
        v->outer->show();
    }
    win.views[d.id] = std::move(v);
}

void QtBackend::registerTargets(ControlView &v)
{
    QWidget *root = v.outer ? v.outer : v.widget;
    m_targets[root] = &v;
    root->installEventFilter(this);
    for (QWidget *child : root->findChildren<QWidget *>()) {
        m_targets[child] = &v;
        child->installEventFilter(this);
    }
}

void QtBackend::forgetTargets(PanelWindow &win)
{
    for (auto it = m_targets.begin(); it != m_targets.end();) {
        if (it->second->panel == win.handle)
            it = m_targets.erase(it);
        else
            ++it;
    }
    for (auto &[id, v] : win.views)
        if (m_lastPress.view == v.get())
            m_lastPress = {};
}

// Tab goes block by block (a frame groups a block), and inside a block row
// by row, left to right.
void QtBackend::setTabOrder(PanelWindow &win)
{
    std::vector<QRect> frames;
    for (auto &[id, v] : win.views)
        if (v->def->kind == ControlKind::Decoration && v->outer->width() > 8 && v->outer->height() > 8)
            frames.push_back(v->outer->geometry());

    struct Item {
        QRect block;
        QRect rect;
        QWidget *w;
    };
    std::vector<Item> items;
    for (auto &[id, v] : win.views) {
        if (!v->widget || v->passive())
            continue;
        const QRect r = v->outer->geometry();
        QRect block = r;
        for (const QRect &f : frames)
            if (f.contains(r.center()) && (block == r || f.width() * f.height() < block.width() * block.height()))
                block = f;
        items.push_back({block, r, v->widget});
    }
    std::stable_sort(items.begin(), items.end(), [](const Item &a, const Item &b) {
        if (a.block.top() != b.block.top())
            return a.block.top() < b.block.top();
        if (a.block.left() != b.block.left())
            return a.block.left() < b.block.left();
        return a.rect.center().y() < b.rect.center().y();
    });
    // Within a block, controls whose middles lie close together form a row.
    for (size_t i = 0; i < items.size();) {
        size_t j = i + 1;
        while (j < items.size() && items[j].block == items[i].block &&
               items[j].rect.center().y() - items[i].rect.center().y() <= 8)
            ++j;
        std::stable_sort(items.begin() + long(i), items.begin() + long(j),
                         [](const Item &a, const Item &b) { return a.rect.left() < b.rect.left(); });
        i = j;
    }
    for (size_t i = 1; i < items.size(); ++i)
        QWidget::setTabOrder(items[i - 1].w, items[i].w);
}

void QtBackend::placeWindow(PanelWindow &win)
{
    if (win.placed)
        return;
    win.placed = true;
    win.adjustSize();
    QRect area;
    if (PanelWindow *parent = window(win.parentHandle); parent && parent->isVisible())
        area = parent->frameGeometry();
    else if (QScreen *screen = QGuiApplication::primaryScreen())
        area = screen->availableGeometry();
    if (!area.isValid())
        return;
    QRect g = win.frameGeometry();
    g.moveCenter(area.center());
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect avail = screen->availableGeometry();
        g.moveLeft(std::max(avail.left(), std::min(g.left(), avail.right() - g.width())));
        g.moveTop(std::max(avail.top(), std::min(g.top(), avail.bottom() - g.height())));
    }
    win.move(g.topLeft());
}

void QtBackend::panelDiscarded(int handle)
{
    PanelWindow *win = window(handle);
    if (!win)
        return;
    // The panel's children go with it.
    std::vector<int> gone{handle};
    for (size_t i = 0; i < gone.size(); ++i)
        for (auto &[h, w] : m_windows)
            if (w && w->parentHandle == gone[i] && std::find(gone.begin(), gone.end(), h) == gone.end())
                gone.push_back(h);
    for (int h : gone) {
        if (PanelWindow *w = window(h)) {
            forgetTargets(*w);
            for (auto &[id, v] : w->views)
                if (v->timer)
                    v->timer->stop();
            w->hide();
        }
        m_windows.erase(h);
    }
    // A callback of this very panel may still be on the stack.
    win->deleteLater();
}

void QtBackend::panelVisibility(Panel &p)
{
    PanelWindow *win = window(p.handle);
    if (!win)
        return;
    if (p.visible) {
        placeWindow(*win);
        win->show();
        win->raise();
        win->activateWindow();
    } else {
        win->hide();
    }
}

// ---------------------------------------------------------------------------
// Mirroring the core's state.

void QtBackend::mirror(ControlView &v, const ControlState &cs)
{
    const QSignalBlocker block(v.widget);
    switch (v.def->kind) {
    case ControlKind::ToggleButton:
        v.button->setChecked(cs.intValue != 0);
        break;
    case ControlKind::Numeric: {
        v.edited = false;
        v.exactValue.reset();
        if (v.floatSpin)
            v.floatSpin->setValue(double(cs.floatValue));
        else
            v.intSpin->setValue(cs.intValue);
        break;
    }
    case ControlKind::Led:
        v.led->setLit(cs.intValue != 0);
        v.led->setToolTip(QString::number(cs.intValue));
        break;
    case ControlKind::String:
        v.label->setText(qs(cs.stringValue));
        v.label->setToolTip(v.label->text()); // the whole text, should the field clip it
        break;
    case ControlKind::TextMessage:
        v.label->setText(qs(cs.stringValue));
        break;
    case ControlKind::ListBox:
        v.list->setCurrentRow(cs.selected);
        if (cs.selected >= 0 && cs.selected < v.list->count())
            v.list->scrollToItem(v.list->item(cs.selected));
        break;
    default:
        break;
    }
}

void QtBackend::mirrorList(ControlView &v, const ControlState &cs)
{
    const QSignalBlocker block(v.list);
    v.list->clear();
    for (const ListItem &item : cs.items)
        v.list->addItem(qs(item.label));
    v.list->setCurrentRow(cs.selected);
}

void QtBackend::applyMode(ControlView &v, int mode)
{
    v.mode = mode;
    const bool hot = mode == VAL_HOT;
    switch (v.def->kind) {
    case ControlKind::CommandButton:
    case ControlKind::ToggleButton:
        v.button->setFocusPolicy(hot ? Qt::StrongFocus : Qt::NoFocus);
        v.button->setProperty("indicator", !hot);
        break;
    case ControlKind::Numeric: {
        v.spin->setReadOnly(!hot);
        v.spin->setButtonSymbols(hot ? QAbstractSpinBox::UpDownArrows : QAbstractSpinBox::NoButtons);
        v.spin->setFocusPolicy(hot ? Qt::StrongFocus : Qt::NoFocus);
        // An indicator shows its number like a display, not like a field to type in.
        QPalette pal = v.spin->parentWidget()->palette();
        if (!hot) {
            pal.setColor(QPalette::Base, pal.color(QPalette::Window).lighter(104));
            pal.setColor(QPalette::Text, pal.color(QPalette::WindowText));
        }
        v.spin->setPalette(pal);
        if (!hot) {
            v.spin->setAlignment(Qt::AlignCenter);
        } else {
            v.spin->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        }
        break;
    }
    case ControlKind::ListBox:
        v.list->setFocusPolicy(hot ? Qt::StrongFocus : Qt::NoFocus);
        break;
    default:
        break;
    }
}

void QtBackend::valueChanged(Panel &p, ControlState &cs)
{
    if (ControlView *v = view(p.handle, cs.def->id); v && v->widget)
        mirror(*v, cs);
}

void QtBackend::modeChanged(Panel &p, ControlState &cs)
{
    if (ControlView *v = view(p.handle, cs.def->id); v && v->widget)
        applyMode(*v, cs.mode);
}

void QtBackend::listChanged(Panel &p, ControlState &cs)
{
    if (ControlView *v = view(p.handle, cs.def->id); v && v->list)
        mirrorList(*v, cs);
}

void QtBackend::cursorChanged(int code)
{
    // One override cursor at most: pushed once, changed in place, popped once.
    if (code == VAL_HOUR_GLASS_CURSOR || code == VAL_CHECK_CURSOR) {
        const QCursor shape(code == VAL_HOUR_GLASS_CURSOR ? Qt::WaitCursor : Qt::WhatsThisCursor);
        if (m_cursorPushed) {
            QApplication::changeOverrideCursor(shape);
        } else {
            QApplication::setOverrideCursor(shape);
            m_cursorPushed = true;
        }
    } else if (m_cursorPushed) {
        QApplication::restoreOverrideCursor();
        m_cursorPushed = false;
    }
}

// ---------------------------------------------------------------------------
// What the operator does.

bool QtBackend::eventFilter(QObject *obj, QEvent *ev)
{
    auto it = m_targets.find(obj);
    if (it == m_targets.end())
        return false;
    ControlView *v = it->second;

    switch (ev->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        auto *me = static_cast<QMouseEvent *>(ev);
        if (me->button() == Qt::LeftButton) {
            // A press that a child left to its parent is still one press.
            const bool seen = m_lastPress.view == v && m_lastPress.type == ev->type() &&
                              m_lastPress.timestamp == me->timestamp();
            m_lastPress = {v, ev->type(), me->timestamp()};
            if (!seen && !m_lookOnly && v->list && obj == v->list->viewport() && v->operable()) {
                // The row under the mouse is chosen first, so that the left
                // click already reads the row the operator pointed at.
                const int row = v->list->indexAt(me->position().toPoint()).row();
                if (row >= 0 && row != v->list->currentRow())
                    v->list->setCurrentRow(row);
            }
            if (!seen) {
                const int panel = v->panel, id = v->id;
                fire(panel, id, EVENT_LEFT_CLICK);
                v = view(panel, id);
                if (!v)
                    return true; // the panel is gone
            }
        }
        return m_lookOnly || v->passive() || (!v->operable() && v->def->kind != ControlKind::Numeric);
    }
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove:
        return m_lookOnly || v->passive() || (!v->operable() && v->def->kind != ControlKind::Numeric);
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        const int key = static_cast<QKeyEvent *>(ev)->key();
        if (key == Qt::Key_Tab || key == Qt::Key_Backtab)
            return false;
        return !v->operable() && !v->passive() && v->def->kind != ControlKind::Numeric;
    }
    case QEvent::Wheel:
        // A spin box turns only under the operator's focus, never in passing.
        if (v->spin)
            return !v->operable() || !v->spin->hasFocus();
        return false;
    default:
        return false;
    }
}

void QtBackend::onButtonClicked(int panel, int control)
{
    ControlView *v = view(panel, control);
    if (!v || !v->operable())
        return;
    fire(panel, control, EVENT_COMMIT);
}

void QtBackend::onToggleClicked(int panel, int control)
{
    ControlView *v = view(panel, control);
    ControlState *cs = findControl(panel, control);
    if (!v || !cs)
        return;
    if (!v->operable()) {
        mirror(*v, *cs);
        return;
    }
    operatorSetInt(panel, control, cs->intValue != 0 ? 0 : 1);
    mirror(*v, *cs);
    fire(panel, control, EVENT_COMMIT);
}

void QtBackend::commitNumeric(int panel, int control)
{
    ControlView *v = view(panel, control);
    ControlState *cs = findControl(panel, control);
    if (!v || !cs)
        return;
    if (!v->operable()) {
        mirror(*v, *cs);
        return;
    }
    const double shown = v->floatSpin ? v->floatSpin->value() : double(v->intSpin->value());
    const double value = v->exactValue ? *v->exactValue : shown;
    v->exactValue.reset();
    v->edited = false;
    if (v->floatSpin)
        operatorSetDouble(panel, control, value);
    else
        operatorSetInt(panel, control, int(std::lround(value)));
    mirror(*v, *cs);
    fire(panel, control, EVENT_COMMIT);
}

void QtBackend::onRowChanged(int panel, int control, int row)
{
    ControlView *v = view(panel, control);
    ControlState *cs = findControl(panel, control);
    if (!v || !cs)
        return;
    if (!v->operable() || row < 0) {
        mirror(*v, *cs);
        return;
    }
    operatorSelectRow(panel, control, row);
}

void QtBackend::onRowChosen(int panel, int control)
{
    ControlView *v = view(panel, control);
    if (!v || !v->operable() || v->list->currentRow() < 0)
        return;
    fire(panel, control, EVENT_COMMIT);
}

void QtBackend::onTimer(int panel, int control)
{
    if (automation().manualTimer)
        return;
    fire(panel, control, EVENT_TIMER_TICK);
}

// ---------------------------------------------------------------------------
// Boxes.

QWidget *QtBackend::boxParent() const
{
    if (QWidget *modal = QApplication::activeModalWidget())
        return modal;
    QWidget *active = QApplication::activeWindow();
    for (auto &[h, w] : m_windows)
        if (w && w == active)
            return w;
    for (auto &[h, w] : m_windows)
        if (w && w->isVisible() && w->parentHandle == 0)
            return w;
    return nullptr;
}

int QtBackend::runBox(QMessageBox &box, PopupKind kind, const std::string &title, const std::string &text,
                      QAbstractButton *yes, QAbstractButton *no)
{
    // The scenario runner and the tests answer through the hook, from inside
    // the open box; what the hook sets going happens while the box is open.
    const auto hook = automation().onPopup;
    bool hookRan = false;
    int answer = -1;
    if (hook) {
        ++m_hold;
        QMetaObject::invokeMethod(
            &box,
            [&] {
                hookRan = true;
                answer = hook(kind, title, text);
                --m_hold;
                processEvents();
                if (kind == PopupKind::Message)
                    yes->click();
                else if (answer > 0)
                    yes->click();
                else if (answer == 0)
                    no->click();
                else
                    box.done(-1);
            },
            Qt::QueuedConnection);
    }
    ++m_boxes;
    box.exec();
    --m_boxes;
    if (hook && !hookRan)
        --m_hold; // closed before the hook could answer
    if (m_depth == 0 && m_boxes == 0 && m_pumpWanted) {
        m_pumpWanted = false;
        schedulePump();
    }
    if (!m_queue.empty())
        enqueue(nullptr); // whatever waited for the box
    if (kind == PopupKind::Message)
        return 0;
    if (hook && hookRan && answer < 0)
        return UIE_NO_ANSWER;
    return box.clickedButton() == yes ? 1 : 0;
}

void QtBackend::messagePopup(const std::string &title, const std::string &text)
{
    QMessageBox box(boxParent());
    box.setWindowTitle(qs(title));
    box.setTextFormat(Qt::PlainText);
    box.setText(qs(text));
    box.setIcon(QMessageBox::NoIcon);
    QPushButton *ok = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    box.setDefaultButton(ok);
    box.setEscapeButton(ok);
    runBox(box, PopupKind::Message, title, text, ok, nullptr);
}

int QtBackend::confirmPopup(const std::string &title, const std::string &text)
{
    QMessageBox box(boxParent());
    box.setWindowTitle(qs(title));
    box.setTextFormat(Qt::PlainText);
    box.setText(qs(text));
    box.setIcon(QMessageBox::Question);
    QPushButton *yes = box.addButton(QStringLiteral("Да"), QMessageBox::YesRole);
    QPushButton *no = box.addButton(QStringLiteral("Нет"), QMessageBox::NoRole);
    box.setDefaultButton(yes);
    box.setEscapeButton(no);
    return runBox(box, PopupKind::Confirm, title, text, yes, no);
}

// ---------------------------------------------------------------------------
// The event loop, the queue of the operator's actions and deferred calls.

void QtBackend::enqueue(std::function<void()> action)
{
    if (action)
        m_queue.push_back(std::move(action));
    if (!m_kickPosted) {
        m_kickPosted = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_kickPosted = false;
                drain();
            },
            Qt::QueuedConnection);
    }
}

void QtBackend::drain()
{
    // Once the loop is told to end, the rest waits.
    while (!m_queue.empty() && m_hold == 0 && !quitting()) {
        std::function<void()> action = std::move(m_queue.front());
        m_queue.pop_front();
        action();
    }
}

void QtBackend::processEvents()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    drain();
}

void QtBackend::processDraw()
{
    // Paint what is pending and nothing else: no input, no timers, no callbacks.
    for (auto &[h, w] : m_windows)
        if (w && w->isVisible())
            w->repaint();
}

void QtBackend::postDeferred(DeferredCallbackPtr fn, void *data)
{
    if (!fn)
        return;
    enqueue([this, fn, data] {
        inCallback([&] {
            fn(data);
            return 0;
        });
    });
}

void QtBackend::startTimers()
{
    if (automation().manualTimer)
        return;
    for (auto &[h, w] : m_windows)
        if (w)
            for (auto &[id, v] : w->views)
                if (v->timer && !v->timer->isActive())
                    v->timer->start();
}

void QtBackend::stopTimers()
{
    for (auto &[h, w] : m_windows)
        if (w)
            for (auto &[id, v] : w->views)
                if (v->timer)
                    v->timer->stop();
}

int QtBackend::runLoop()
{
    QEventLoop loop;
    m_loops.push_back({&loop, false});
    startTimers();
    enqueue(nullptr); // work off what was queued before the loop
    if (automation().nextAction)
        schedulePump();
    const int code = loop.exec();
    m_loops.pop_back();
    if (m_loops.empty())
        stopTimers();
    return code;
}

void QtBackend::quitLoop(int code)
{
    if (m_loops.empty())
        return; // no loop to end
    m_loops.back().quitting = true;
    m_loops.back().loop->exit(code);
}

void QtBackend::schedulePump()
{
    if (m_pumpPosted)
        return;
    m_pumpPosted = true;
    // A zero timer: it runs after everything already posted, so the events
    // that the last action raised are handled before the next action.
    QTimer::singleShot(0, this, [this] { pump(); });
}

void QtBackend::pump()
{
    m_pumpPosted = false;
    if (m_loops.empty() || m_loops.back().quitting)
        return;
    if (m_depth > 0 || m_boxes > 0) {
        m_pumpWanted = true; // not in the middle of a callback or a box
        return;
    }
    drain();
    if (m_loops.back().quitting)
        return;
    if (!m_queue.empty()) {
        schedulePump();
        return;
    }
    const auto next = automation().nextAction;
    if (!next)
        return;
    if (!next()) {
        m_loops.back().quitting = true;
        m_loops.back().loop->exit(0);
        return;
    }
    schedulePump();
}

// ---------------------------------------------------------------------------
// Help.

void QtBackend::systemHelp(const std::string &file, int command, unsigned long topic)
{
    if (command == HELP_CONTEXTPOPUP)
        helpviewer::showContextPopup(file, topic);
}

void QtBackend::htmlHelp(const std::string &file, int /*command*/)
{
    helpviewer::showHtmlHelp(file);
}

// ---------------------------------------------------------------------------
// The operator's hand: each call checks what it can at once, then queues the
// action, which works the real widget.

int QtBackend::checkClickable(int panel, int control) const
{
    ControlState *cs = findControl(panel, control);
    if (!cs)
        return findPanel(panel) ? UIE_BAD_CONTROL : UIE_BAD_PANEL;
    if (cs->def->kind == ControlKind::Timer)
        return UIE_WRONG_TYPE; // nothing on screen to click
    ControlView *v = view(panel, control);
    if (!v || !v->widget)
        return UIE_BAD_CONTROL;
    return 0;
}

int QtBackend::click(int panel, int control)
{
    if (int e = checkClickable(panel, control))
        return e;
    enqueue([this, panel, control] {
        ControlView *cv = view(panel, control);
        const bool operates = cv && cv->button && cv->operable();
        handClick(panel, control, !operates);
    });
    return 0;
}

int QtBackend::leftClick(int panel, int control)
{
    if (int e = checkClickable(panel, control))
        return e;
    enqueue([this, panel, control] { handClick(panel, control, true); });
    return 0;
}

void QtBackend::handClick(int panel, int control, bool lookOnly)
{
    ControlView *v = view(panel, control);
    if (!v || !v->widget)
        return;
    QWidget *target = v->widget;
    QPoint pos;
    if (v->spin) {
        if (auto *le = v->spin->findChild<QLineEdit *>())
            target = le;
    } else if (v->list) {
        target = v->list->viewport();
        const int row = v->list->currentRow() >= 0 ? v->list->currentRow() : 0;
        if (QListWidgetItem *item = v->list->item(row))
            pos = v->list->visualItemRect(item).center();
    }
    m_lookOnly = lookOnly;
    QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier, pos);
    m_lookOnly = false;
}

int QtBackend::setValue(int panel, int control, const std::string &value)
{
    ControlState *cs = findControl(panel, control);
    if (!cs)
        return findPanel(panel) ? UIE_BAD_CONTROL : UIE_BAD_PANEL;
    ControlView *v = view(panel, control);
    if (!v)
        return UIE_BAD_CONTROL;
    if (!handOperable(*cs))
        return cs->def->type != ValueType::None ? UIE_BAD_ATTRIBUTE : UIE_WRONG_TYPE;
    const char *b = value.data(), *e = value.data() + value.size();
    switch (cs->def->kind) {
    case ControlKind::ToggleButton: {
        if (value != "0" && value != "1")
            return UIE_BAD_VALUE;
        const int n = value == "1";
        enqueue([this, panel, control, n] { handToggle(panel, control, n); });
        return 0;
    }
    case ControlKind::ListBox: {
        int row = 0;
        auto [ptr, ec] = std::from_chars(b, e, row);
        if (b == e || ec != std::errc() || ptr != e)
            return UIE_BAD_VALUE;
        if (row < 0 || row >= static_cast<int>(cs->items.size()))
            return UIE_BAD_INDEX;
        enqueue([this, panel, control, row] { handRow(panel, control, row); });
        return 0;
    }
    case ControlKind::Numeric: {
        if (b != e && *b == '+')
            ++b;
        double x = 0;
        if (cs->def->type == ValueType::Int) {
            long long n = 0;
            auto [ptr, ec] = std::from_chars(b, e, n);
            if (b == e || ec != std::errc() || ptr != e)
                return UIE_BAD_VALUE;
            x = double(std::clamp<long long>(n, INT_MIN, INT_MAX));
        } else {
            auto [ptr, ec] = std::from_chars(b, e, x);
            if (b == e || ec != std::errc() || ptr != e || std::isnan(x))
                return UIE_BAD_VALUE;
            if (!cs->def->hasRange && std::fabs(x) > FLT_MAX)
                return UIE_BAD_VALUE;
        }
        if (cs->def->hasRange)
            x = std::clamp(x, cs->def->minimum, cs->def->maximum);
        enqueue([this, panel, control, x] { handNumeric(panel, control, x); });
        return 0;
    }
    default:
        // Text fields are shown, not typed into.
        return UIE_WRONG_TYPE;
    }
}

void QtBackend::handToggle(int panel, int control, int value)
{
    ControlView *v = view(panel, control);
    ControlState *cs = findControl(panel, control);
    if (!v || !cs || !v->operable())
        return;
    if ((cs->intValue != 0) != (value != 0)) {
        // Space on the button: it flips and commits, as a key press does.
        QTest::keyClick(v->button, Qt::Key_Space);
    } else {
        // Already there: the hand confirms it.
        operatorSetInt(panel, control, value);
        mirror(*v, *cs);
        fire(panel, control, EVENT_COMMIT);
    }
}

void QtBackend::handNumeric(int panel, int control, double value)
{
    ControlView *v = view(panel, control);
    if (!v || !v->spin || !v->operable())
        return;
    // Type the number over the field's text and press Enter. The spin box
    // shows it rounded to its decimals; the core gets what was typed.
    const QString text = v->floatSpin ? v->floatSpin->textFromValue(value)
                                      : QString::number(static_cast<long long>(value),
                                                        v->intSpin->displayIntegerBase()).toUpper();
    v->spin->setFocus(Qt::OtherFocusReason);
    v->spin->selectAll();
    m_handTyping = true;
    QTest::keyClicks(v->spin, text);
    if (ControlView *cv = view(panel, control)) {
        cv->exactValue = value;
        cv->edited = true;
        QTest::keyClick(cv->spin, Qt::Key_Return);
    }
    m_handTyping = false;
}

void QtBackend::handRow(int panel, int control, int row)
{
    ControlView *v = view(panel, control);
    if (!v || !v->list || !v->operable())
        return;
    // Home, down to the row, Enter.
    v->list->setFocus(Qt::OtherFocusReason);
    m_handTyping = true;
    QTest::keyClick(v->list, Qt::Key_Home);
    for (int i = 0; i < row && (v = view(panel, control)); ++i)
        QTest::keyClick(v->list, Qt::Key_Down);
    if ((v = view(panel, control)))
        QTest::keyClick(v->list, Qt::Key_Return);
    m_handTyping = false;
}

int QtBackend::chooseMenu(const std::string &callbackName)
{
    const QString wanted = qs(callbackName);
    for (Panel *p : panels()) {
        PanelWindow *w = window(p->handle);
        if (!w)
            continue;
        for (QAction *a : w->actions) {
            if (a->property("tmv72Callback").toString() == wanted) {
                QPointer<QAction> action(a);
                enqueue([action] {
                    if (action)
                        action->trigger();
                });
                return 0;
            }
        }
    }
    return UIE_BAD_ARGUMENT;
}

int QtBackend::closeBox(int panel)
{
    if (!window(panel))
        return UIE_BAD_PANEL;
    enqueue([this, panel] {
        if (PanelWindow *w = window(panel)) {
            QCloseEvent close;
            QCoreApplication::sendEvent(w, &close);
        }
    });
    return 0;
}

int QtBackend::tick()
{
    enqueue([this] { inCallback([] { return dispatchTimerTick(); }); });
    return 0;
}

} // namespace

std::unique_ptr<Backend> makeQtBackend() { return std::make_unique<QtBackend>(); }

QWidget *qtPanelWindow(int panel) { return g_active ? g_active->window(panel) : nullptr; }

QWidget *qtControlWidget(int panel, int control)
{
    if (!g_active)
        return nullptr;
    ControlView *v = g_active->view(panel, control);
    return v ? v->widget : nullptr;
}

} // namespace uir
