// Shows the help viewers as the operator sees them, for a look by eye and for
// the screenshots of the docs (not a test; built on demand):
//   tmv72_tests_help_preview manual [page.html] [shot.png]
//   tmv72_tests_help_preview popup <topic> [shot.png]
// With a shot file it saves the help window (or the pop-up with a margin
// around it) there and quits.
#include "help/viewer/help_viewer.h"
#include "help/viewer/help_window.h"

#include <QApplication>
#include <QCursor>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <string>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: %s manual [page.html] [shot.png] | popup <topic> [shot.png]\n", argv[0]);
        return 2;
    }
    QString shot;
    if (args.at(1) == QLatin1String("manual")) {
        helpviewer::showHtmlHelp("TMV72.chm");
        if (args.size() > 2) {
            for (QWidget *w : QApplication::topLevelWidgets()) {
                if (auto *h = qobject_cast<helpviewer::HelpWindow *>(w)) {
                    h->move(0, 0);
                    if (args.at(2).endsWith(QLatin1String(".html")))
                        emit h->browser()->anchorClicked(QUrl(args.at(2)));
                }
            }
        }
        if (args.size() > 2 && args.last().endsWith(QLatin1String(".png")))
            shot = args.last();
    } else if (args.at(1) == QLatin1String("popup") && args.size() > 2) {
        bool ok = false;
        const unsigned long topic = args.at(2).toULong(&ok);
        if (!ok) {
            std::fprintf(stderr, "not a topic number: %s\n", qPrintable(args.at(2)));
            return 2;
        }
        QCursor::setPos(120, 120);
        QTimer::singleShot(100, [topic] { helpviewer::showContextPopup("TMV72.hlp", topic); });
        if (args.size() > 3)
            shot = args.at(3);
    } else {
        std::fprintf(stderr, "unknown mode %s\n", qPrintable(args.at(1)));
        return 2;
    }
    if (!shot.isEmpty()) {
        QTimer::singleShot(800, [shot] {
            QPixmap pixmap;
            for (QWidget *w : QApplication::topLevelWidgets()) {
                if (!w->isVisible())
                    continue;
                if (qobject_cast<helpviewer::HelpWindow *>(w)) {
                    pixmap = w->grab();
                } else {
                    const QRect r = w->frameGeometry().adjusted(-40, -40, 40, 40);
                    pixmap = QApplication::primaryScreen()->grabWindow(0, r.x(), r.y(), r.width(), r.height());
                }
            }
            if (pixmap.isNull())
                pixmap = QApplication::primaryScreen()->grabWindow(0);
            pixmap.save(shot);
            QApplication::quit();
        });
    }
    return app.exec();
}
