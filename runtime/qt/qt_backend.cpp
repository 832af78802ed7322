// The Qt Widgets back end: start and stop, the windows of the loaded panels,
// and the core's changes written into them.
//
// The core owns every value; this back end only mirrors it. Whatever the
// program sets is written into the widgets with their signals blocked, so it
// never looks like the operator's hand. The rooms:
//   panel_window.cpp      a panel's window (menu bar, canvas, close box, Enter)
//   *_control(s).cpp      each kind of control's widgets
//   operator_input.cpp    the operator's mouse and keys as run-time events
//   event_loop.cpp        the loop, the timer, deferred calls, the action queue
//   message_boxes.cpp     message and confirmation boxes
//   mouse_cursor.cpp      the cursor
//   program_windows.cpp   what the program adds: a line under a panel, windows of its own
#include "runtime/qt/backend.h"
#include "runtime/qt/program_windows.h"
#include "runtime/qt/qt_program.h"

#include "help/viewer/help_viewer.h"
#include "panel-system/display_session.h"

#include <QApplication>
#include <QFontInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <QListWidget>
#include <QStyleFactory>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace uir {
namespace qt {

namespace {
QtBackend *g_active = nullptr;
}

QtBackend *activeBackend()
{
    return g_active;
}

QtBackend::~QtBackend()
{
    teardown();
    if (g_active == this)
        g_active = nullptr;
}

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
        if (!platform || !*platform) {
            if (const std::optional<std::string> missing = panelsystem::missingDisplay()) {
                std::fprintf(stderr, "tmv72: no display to open the panel on (%s; "
                                     "QT_QPA_PLATFORM=offscreen runs without one)\n",
                             missing->c_str());
                return false;
            }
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
        // The font is the desktop's; the layout grows with it (layoutScale).
        // A desktop font named by an alias ("Sans Serif") stands in Qt's font
        // list for Latin text only, so every Russian text in it went the long
        // way: each font of the panel looked for any font that writes
        // Cyrillic. The alias resolved once by fontconfig gives the same font.
        QFont desktop = QApplication::font();
        const QString family = QFontInfo(desktop).family();
        if (!family.isEmpty() && family != desktop.family()) {
            desktop.setFamily(family);
            QApplication::setFont(desktop);
        }
        // Qt's own texts (a field's context menu, the standard buttons) in Russian.
        auto *translator = new QTranslator(app);
        if (translator->load(QLocale(QLocale::Russian, QLocale::Russia), QStringLiteral("qtbase"),
                             QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
            QCoreApplication::installTranslator(translator);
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
// Panels. A window is built when it is first shown or asked for; a panel
// with a timer gets its window at once, so that the timer ticks while the
// panel is hidden.

PanelWindow *QtBackend::builtWindow(int handle) const
{
    auto it = m_windows.find(handle);
    return it == m_windows.end() ? nullptr : it->second.data();
}

PanelWindow *QtBackend::window(int handle)
{
    if (PanelWindow *w = builtWindow(handle))
        return w;
    Panel *p = findPanel(handle);
    return p && m_started ? buildWindow(*p) : nullptr;
}

ControlView *QtBackend::view(int panel, int control)
{
    PanelWindow *w = window(panel);
    if (!w)
        return nullptr;
    auto it = w->views.find(control);
    return it == w->views.end() ? nullptr : it->second.get();
}

PanelWindow *QtBackend::buildWindow(Panel &p)
{
    PanelWindow *parentWin = p.parent ? window(p.parent) : nullptr;
    auto *win = new PanelWindow(*this, p, parentWin);
    m_windows[p.handle] = win;
    for (const ControlDef &d : p.def->controls) {
        auto it = p.controls.find(d.id);
        if (it == p.controls.end())
            continue;
        auto v = std::make_unique<ControlView>();
        buildControl(*this, *win, it->second, *v);
        if (v->widget)
            registerTargets(*v);
        win->views[d.id] = std::move(v);
    }
    win->finishLayout(*p.def);
    windowBuilt(p.handle, win, win->bottom);
    if (!m_loops.empty() && !automation().manualTimer)
        for (auto &[id, v] : win->views)
            if (v->timer)
                v->timer->start();
    return win;
}

void QtBackend::panelLoaded(Panel &p)
{
    for (const ControlDef &d : p.def->controls)
        if (d.kind == ControlKind::Timer) {
            window(p.handle);
            return;
        }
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

void QtBackend::panelDiscarded(int handle)
{
    PanelWindow *win = builtWindow(handle);
    if (!win)
        return;
    // The panel's children go with it.
    std::vector<int> gone{handle};
    for (size_t i = 0; i < gone.size(); ++i)
        for (auto &[h, w] : m_windows)
            if (w && w->parentHandle == gone[i] && std::find(gone.begin(), gone.end(), h) == gone.end())
                gone.push_back(h);
    for (int h : gone) {
        if (PanelWindow *w = builtWindow(h)) {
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
    if (!p.visible) {
        if (PanelWindow *win = builtWindow(p.handle))
            win->hide();
        return;
    }
    PanelWindow *win = window(p.handle);
    if (!win)
        return;
    win->place(builtWindow(win->parentHandle));
    win->show();
    win->raise();
    win->activateWindow();
    // A child panel opens with its list under the operator's keys.
    if (win->parentHandle)
        for (auto &[id, v] : win->views)
            if (v->list && v->takesInput()) {
                v->list->setFocus(Qt::ActiveWindowFocusReason);
                break;
            }
}

void QtBackend::valueChanged(Panel &p, ControlState &cs)
{
    if (PanelWindow *w = builtWindow(p.handle))
        if (auto it = w->views.find(cs.def->id); it != w->views.end() && it->second->widget)
            mirror(*it->second, cs);
}

void QtBackend::modeChanged(Panel &p, ControlState &cs)
{
    if (PanelWindow *w = builtWindow(p.handle))
        if (auto it = w->views.find(cs.def->id); it != w->views.end() && it->second->widget)
            applyMode(*it->second, cs.mode);
}

void QtBackend::listChanged(Panel &p, ControlState &cs)
{
    if (PanelWindow *w = builtWindow(p.handle))
        if (auto it = w->views.find(cs.def->id); it != w->views.end() && it->second->list)
            mirrorList(*it->second, cs);
}

void QtBackend::listRowInserted(Panel &p, ControlState &cs, int index)
{
    if (PanelWindow *w = builtWindow(p.handle))
        if (auto it = w->views.find(cs.def->id); it != w->views.end() && it->second->list)
            insertListRow(*it->second, cs, index);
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
// The operator's actions given through uir::hand: queued, then carried out in
// turn by the automated hand on the real widgets, or on the core.

void QtBackend::act(const OperatorAction &action)
{
    enqueue([this, action] {
        if (m_hand)
            m_hand->carryOut(action);
        else
            step([&] { performAction(action); });
    });
}

} // namespace qt

std::unique_ptr<Backend> makeQtBackend(std::unique_ptr<QtHand> hand)
{
    return std::make_unique<qt::QtBackend>(std::move(hand));
}

void useQtBackend()
{
    setBackend(makeQtBackend());
}

QWidget *qtPanelWindow(int panel)
{
    qt::QtBackend *b = qt::activeBackend();
    return b ? b->window(panel) : nullptr;
}

QWidget *qtControlWidget(int panel, int control)
{
    qt::QtBackend *b = qt::activeBackend();
    if (!b)
        return nullptr;
    qt::ControlView *v = b->view(panel, control);
    return v ? v->widget : nullptr;
}

} // namespace uir
