// Message and confirmation boxes: modal, plain text, over the window the
// operator works in.
#include "runtime/qt/backend.h"
#include "runtime/qt/program_windows.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

namespace uir::qt {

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
    // the open box; what the hook sets going happens while the box is open,
    // in order, as the hook gives it. Until the hook runs, the queue waits.
    const auto hook = automation().onPopup;
    bool hookRan = false;
    int answer = -1;
    if (hook) {
        ++m_hold;
        QMetaObject::invokeMethod(
            &box,
            [&] {
                hookRan = true;
                --m_hold;
                answer = hook(kind, title, text);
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

namespace {

// A box of plain text: whatever the text holds, never markup.
void fill(QMessageBox &box, const std::string &title, const std::string &text, QMessageBox::Icon icon)
{
    box.setWindowTitle(qs(title));
    box.setTextFormat(Qt::PlainText);
    box.setText(qs(text));
    box.setIcon(icon);
    // Wide enough for the whole title in the title bar (its buttons and
    // icon beside it): a box narrower than its title shows it cut.
    const int titleWidth = QFontMetrics(QApplication::font("QMdiSubWindowTitleBar")).horizontalAdvance(box.windowTitle());
    if (auto *grid = qobject_cast<QGridLayout *>(box.layout()))
        grid->addItem(new QSpacerItem(titleWidth + 160, 0, QSizePolicy::Minimum, QSizePolicy::Expanding),
                      grid->rowCount(), 0, 1, grid->columnCount());
}

} // namespace

void QtBackend::messagePopup(const std::string &title, const std::string &text)
{
    QMessageBox box(boxParent());
    // The program's look of the box: its icon and its advice, under the text.
    const QtBoxLook look = boxLook(title, text);
    static const QMessageBox::Icon icons[] = {QMessageBox::NoIcon, QMessageBox::Information,
                                              QMessageBox::Warning, QMessageBox::Critical};
    fill(box, title, text, icons[static_cast<int>(look.icon)]);
    if (!look.advice.empty()) {
        box.setInformativeText(qs(look.advice));
        if (auto *advice = box.findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel")))
            advice->setTextFormat(Qt::PlainText);
    }
    QPushButton *ok = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    box.setDefaultButton(ok);
    box.setEscapeButton(ok);
    runBox(box, PopupKind::Message, title, text, ok, nullptr);
}

int QtBackend::confirmPopup(const std::string &title, const std::string &text)
{
    QMessageBox box(boxParent());
    fill(box, title, text, QMessageBox::Question);
    QPushButton *yes = box.addButton(QStringLiteral("Да"), QMessageBox::YesRole);
    QPushButton *no = box.addButton(QStringLiteral("Нет"), QMessageBox::NoRole);
    box.setDefaultButton(yes);
    box.setEscapeButton(no);
    return runBox(box, PopupKind::Confirm, title, text, yes, no);
}

} // namespace uir::qt
