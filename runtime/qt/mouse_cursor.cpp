// The mouse cursor: the hourglass and the help arrow over every window.
#include "runtime/qt/backend.h"

#include <QApplication>
#include <QCursor>

namespace uir::qt {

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

} // namespace uir::qt
