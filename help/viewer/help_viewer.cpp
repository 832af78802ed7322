// The help viewers that the Qt panel calls: the context-help pop-up and the
// manual's window.
#include "help/viewer/help_viewer.h"

#include "help/viewer/context_help.h"
#include "datafiles/data_files.h"
#include "help/viewer/help_window.h"

#include <QApplication>
#include <QCursor>
#include <QPointer>
#include <QWhatsThis>

namespace helpviewer {

void showContextPopup(const std::string &helpFile, unsigned long topic)
{
    QWhatsThis::showText(QCursor::pos(), contextPopupHtml(loadContextTopic(helpFile, topic)));
}

void showHtmlHelp(const std::string &chmFile)
{
    // One window for the whole run; closing it deletes it, and the next call
    // opens a new one.
    static QPointer<HelpWindow> window;
    static bool deletedAtQuit = false;
    if (!window) {
        window = new HelpWindow;
        window->setAttribute(Qt::WA_DeleteOnClose);
    }
    if (!deletedAtQuit) {
        // The window belongs to no panel: delete it before the application object goes.
        deletedAtQuit = true;
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, qApp, [] { delete window.data(); });
    }

    const auto found = datafiles::find(chmFile);
    if (!found) {
        QStringList places;
        for (const auto &p : datafiles::candidates(chmFile))
            places << QString::fromStdString(p.string());
        window->showMessage(QStringLiteral("Файл справки %1 не найден.\nИскали: %2")
                                .arg(QString::fromStdString(chmFile), places.join(QStringLiteral(", "))));
    } else {
        const QString path = QString::fromStdString(found->string());
        // Raising a window that already shows this file keeps its page.
        if (!window->hasFile() || window->filePath() != path)
            window->openFile(path);
    }
    window->show();
    window->raise();
    window->activateWindow();
}

} // namespace helpviewer
