// First cut of the help viewers: a plain message box until the real viewers land.
#include "help/viewer/help_viewer.h"

#include <QMessageBox>
#include <QString>

namespace helpviewer {

void showContextPopup(const std::string &helpFile, unsigned long topic)
{
    QMessageBox::information(nullptr, QStringLiteral("Справка"),
                             QStringLiteral("%1, раздел %2")
                                 .arg(QString::fromStdString(helpFile))
                                 .arg(topic));
}

void showHtmlHelp(const std::string &chmFile)
{
    QMessageBox::information(nullptr, QStringLiteral("Справка"), QString::fromStdString(chmFile));
}

} // namespace helpviewer
