// The window of one panel.
#include "runtime/qt/panel_window.h"
#include "runtime/qt/backend.h"
#include "runtime/qt/program_windows.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLayout>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace uir::qt {

namespace {

// The text with '&' before its mnemonic letter; other '&' show as themselves.
QString withMnemonic(const std::string &text, const std::string &mnemonic)
{
    QString t = literal(text);
    if (!mnemonic.empty()) {
        const qsizetype at = t.indexOf(qs(mnemonic));
        if (at >= 0)
            t.insert(at, QLatin1Char('&'));
    }
    return t;
}

// The Latin key at the place of a Cyrillic letter on the Russian keyboard
// (ЙЦУКЕН over QWERTY): Alt with it opens the menu whose mnemonic is that
// letter while the English layout is on. 0: a letter with no such place.
QChar keyAtPlaceOf(QChar letter)
{
    static const QString cyrillic = QStringLiteral("ЙЦУКЕНГШЩЗХЪФЫВАПРОЛДЖЭЯЧСМИТЬБЮЁ");
    static const char latin[] = "QWERTYUIOP[]ASDFGHJKL;'ZXCVBNM,.`";
    const qsizetype at = cyrillic.indexOf(letter.toUpper());
    return at < 0 ? QChar() : QChar(QLatin1Char(latin[at]));
}

// An open menu also takes its items' mnemonics by the key's place: the
// Latin key is given to the menu as the Cyrillic letter at its place.
class MnemonicByPlace : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *obj, QEvent *ev) override
    {
        if (ev->type() != QEvent::KeyPress)
            return false;
        auto *key = static_cast<QKeyEvent *>(ev);
        const QString typed = key->text().toUpper();
        if (typed.size() != 1 || typed[0].unicode() >= 128 ||
            (key->modifiers() & ~(Qt::ShiftModifier | Qt::AltModifier | Qt::KeypadModifier)))
            return false;
        auto *menu = static_cast<QMenu *>(obj);
        for (QAction *a : menu->actions()) {
            const QKeySequence own = QKeySequence::mnemonic(a->text());
            if (own.isEmpty())
                continue;
            const QChar letter(char16_t(own[0].key()));
            if (letter.unicode() >= 128 && keyAtPlaceOf(letter) == typed[0]) {
                QKeyEvent asLetter(QEvent::KeyPress, own[0].key(), key->modifiers(), QString(letter));
                QCoreApplication::sendEvent(menu, &asLetter);
                return true;
            }
        }
        return false;
    }
};

} // namespace

PanelWindow::PanelWindow(QtBackend &backend, const Panel &panel, QWidget *parentWindow)
    : QMainWindow(parentWindow, parentWindow ? Qt::Dialog : Qt::Window), handle(panel.handle),
      parentHandle(panel.parent), m_backend(backend), m_closeControl(panel.def->closeControl != 0)
{
    setAttribute(Qt::WA_DeleteOnClose, false);
    setWindowTitle(qs(panel.def->title));
    setObjectName(QStringLiteral("panel%1").arg(panel.def->resourceId));

    // The menu bar, each item bound to its callback through the core; the
    // mnemonics and keys are the resource file's.
    for (const MenuDef &menu : panel.def->menus) {
        QMenu *m = menuBar()->addMenu(withMnemonic(menu.title, menu.mnemonic));
        m->installEventFilter(new MnemonicByPlace(m));
        if (!menu.mnemonic.empty()) {
            const QString letter = qs(menu.mnemonic);
            const QChar place = keyAtPlaceOf(letter.isEmpty() ? QChar() : letter[0]);
            if (!place.isNull() && letter[0].unicode() >= 128) {
                auto *open = new QAction(this);
                open->setShortcut(QKeySequence(QStringLiteral("Alt+") + place));
                open->setShortcutContext(Qt::WindowShortcut);
                // Opened once the key is handled, as the menu bar's own
                // mnemonic opens it: the open menu then has the keyboard.
                QObject::connect(open, &QAction::triggered, this, [this, m] {
                    QMetaObject::invokeMethod(
                        this, [this, m] { menuBar()->setActiveAction(m->menuAction()); }, Qt::QueuedConnection);
                });
                addAction(open);
            }
        }
        for (const MenuItemDef &item : menu.items) {
            QAction *a = m->addAction(withMnemonic(item.text, item.mnemonic));
            a->setProperty("tmv72Item", item.id);
            const int h = panel.handle, itemId = item.id;
            QObject::connect(a, &QAction::triggered, &backend,
                             [&backend, h, itemId] { backend.onMenuItem(h, itemId); });
            if (!item.opens.empty()) {
                a->setVisible(windowProvided(item.opens));
                QObject::connect(a, &QAction::triggered, &backend,
                                 [name = item.opens] { openProgramWindow(name); });
            }
            if (!item.shortcut.empty())
                a->setShortcut(QKeySequence::fromString(qs(item.shortcut), QKeySequence::PortableText));
            actions.push_back(a);
        }
    }

    auto *central = new QWidget(this);
    auto *column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The canvas keeps the layout's size; a window smaller than it scrolls,
    // a larger one (maximised) shows it in the middle.
    scroll = new QScrollArea(central);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setAlignment(Qt::AlignCenter);
    scroll->setWidgetResizable(false);
    scroll->setFocusPolicy(Qt::NoFocus); // Tab goes from control to control, not to the area
    // The area does not take touch panning: with a pan gesture grabbed, every
    // event of every control would first go through Qt's gesture recognisers.
    scroll->viewport()->ungrabGesture(Qt::PanGesture);
    canvas = new QWidget;
    canvas->setObjectName(QStringLiteral("canvas"));
    scroll->setWidget(canvas);
    column->addWidget(scroll, 1);
    bottom = new QVBoxLayout;
    bottom->setContentsMargins(0, 0, 0, 0);
    bottom->setSpacing(0);
    column->addLayout(bottom);
    setCentralWidget(central);
}

void PanelWindow::finishLayout(const PanelDef &def)
{
    // Frames and headings lie under the controls they group.
    for (auto &[id, v] : views)
        if (v->def->kind == ControlKind::Decoration)
            v->outer->lower();

    // The canvas is as large as the resource says, or as the controls need.
    QRect used;
    for (auto &[id, v] : views)
        if (v->outer)
            used |= v->outer->geometry();
    const int w = std::max(def.width > 0 ? scaled(def.width) : 0, used.right() + 12);
    const int h = std::max(def.height > 0 ? scaled(def.height) : 0, used.bottom() + 12);
    canvas->setFixedSize(std::max(w, 40), std::max(h, 20));

    // A child panel answers Enter with its first command button.
    if (parentHandle) {
        for (auto &[id, v] : views) {
            if (v->def->kind == ControlKind::CommandButton) {
                defaultButton = static_cast<QPushButton *>(v->button);
                defaultButton->setDefault(true);
                break;
            }
        }
    }
    setTabOrder();
}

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
    // Esc is the close box's twin on a panel with a close control; elsewhere
    // (the main panel) it does nothing.
    if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier) {
        if (m_closeControl)
            m_backend.closeRequested(handle);
        return;
    }
    // Enter that a list or a spin box has already taken (they pass it on
    // after acting on it) is not the default button's.
    QWidget *f = focusWidget();
    const bool taken = m_backend.handTyping || qobject_cast<QAbstractItemView *>(f) ||
                       qobject_cast<QAbstractSpinBox *>(f) ||
                       (f && qobject_cast<QAbstractSpinBox *>(f->parentWidget()));
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && defaultButton && !taken &&
        defaultButton->focusPolicy() != Qt::NoFocus) {
        defaultButton->click();
        return;
    }
    QMainWindow::keyPressEvent(e);
}

// Tab goes block by block (a frame groups a block), and inside a block row
// by row, left to right.
void PanelWindow::setTabOrder()
{
    std::vector<QRect> frames;
    for (auto &[id, v] : views)
        if (v->def->kind == ControlKind::Decoration && v->outer->width() > 8 && v->outer->height() > 8)
            frames.push_back(v->outer->geometry());

    struct Item {
        QRect block;
        QRect rect;
        QWidget *w;
    };
    std::vector<Item> items;
    for (auto &[id, v] : views) {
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

void PanelWindow::place(PanelWindow *parent)
{
    if (m_placed)
        return;
    m_placed = true;
    // As large as the layout, as far as the screen allows (a window manager's
    // title bar and frame come on top: leave room for them).
    QSize want(canvas->width(), canvas->height() + bottom->sizeHint().height());
    if (menuWidget())
        want.rheight() += menuWidget()->sizeHint().height();
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        const QSize room = screen->availableGeometry().size() - QSize(16, 48);
        if (want.width() > room.width() || want.height() > room.height())
            want = want.boundedTo(room).expandedTo(QSize(200, 120));
    }
    resize(want);
    QRect area;
    if (parent && parent->isVisible())
        area = parent->frameGeometry();
    else if (QScreen *screen = QGuiApplication::primaryScreen())
        area = screen->availableGeometry();
    if (!area.isValid())
        return;
    QRect g = frameGeometry();
    g.moveCenter(area.center());
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect avail = screen->availableGeometry();
        g.moveLeft(std::max(avail.left(), std::min(g.left(), avail.right() - g.width())));
        g.moveTop(std::max(avail.top(), std::min(g.top(), avail.bottom() - g.height())));
    }
    move(g.topLeft());
}

} // namespace uir::qt
