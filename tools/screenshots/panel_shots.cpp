// Takes pictures of the three panels of tmv72.uir on the Qt back end, filled
// with the values of a connected module, for the README.
//
//   tmv72-panel-shots [output folder] [resource file]
//
// Writes main.png, main-1024x600.png (the window a 1024×600 screen leaves
// it, scrolled), main-typing.png (a time being typed with a comma),
// select.png, select-empty.png and about.png. Run it under a display (Xvfb:
// xvfb-run -a) or with QT_QPA_PLATFORM=offscreen.
#include "platform/userint.h"
#include "runtime/qt/qt_backend.h"
#include "tmv72/tmv72.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QScrollArea>
#include <QTest>
#include <QWidget>

#include <cstdio>
#include <string>

namespace {

// Stand-ins: the pictures need the panels, not the program behind them.
int ctrlStandIn(int, int, int, void *, int, int) { return 0; }
int panelStandIn(int, int, void *, int, int) { return 0; }
void menuStandIn(int, int, void *, int) {}

bool grab(int panel, const QString &path)
{
    QWidget *w = uir::qtPanelWindow(panel);
    if (!w)
        return false;
    ProcessSystemEvents();
    w->repaint();
    const bool ok = w->grab().save(path);
    std::printf("%s %s\n", ok ? "wrote" : "could not write", path.toLocal8Bit().constData());
    return ok;
}

} // namespace

int main(int argc, char *argv[])
{
    const QString outDir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    const std::string uirFile = argc > 2 ? argv[2] : "tmv72.uir";

    for (const char *name : {"clouse_main", "reset_main", "test", "zap", "zap2", "zap4", "o_u", "o_u_1",
                             "teimer", "W1", "SI_ok", "SelList", "ClosePanelCallback"})
        RegisterCtrlCallback(name, ctrlStandIn);
    RegisterPanelCallback("CloseCallback", panelStandIn);
    for (const char *name : {"MnuProgExit", "W_Selekt", "W_HELP1", "W_HELP2", "W_HELP3"})
        RegisterMenuCallback(name, menuStandIn);

    uir::setBackend(uir::makeQtBackend());
    if (!InitCVIRTEEx(0, argv, nullptr))
        return 1;
    const int mainPanel = LoadPanel(0, uirFile.c_str(), MAIN_PANEL);
    if (mainPanel < 0) {
        std::fprintf(stderr, "tmv72-panel-shots: cannot load the main panel from %s (%d)\n",
                     uirFile.c_str(), mainPanel);
        return 1;
    }
    const int selectPanel = LoadPanel(mainPanel, uirFile.c_str(), SELECT_PANEL);
    const int aboutPanel = LoadPanel(mainPanel, uirFile.c_str(), ABOUT_PANEL);
    if (selectPanel < 0 || aboutPanel < 0)
        return 1;
    QDir().mkpath(outDir);

    // A connected module in slot 5 of mainframe 0; channels 2, 3 and 7 chosen
    // with their own times, 3 and 7 on.
    SetCtrlVal(mainPanel, MAIN_ONLINE_LED, 1);
    SetCtrlVal(mainPanel, MAIN_BOARD, 0);
    SetCtrlVal(mainPanel, MAIN_MAINFRAME, 0);
    SetCtrlVal(mainPanel, MAIN_SLOT, 5);
    for (int ch : {2, 3, 7})
        SetCtrlVal(mainPanel, chanSelectCtrl[ch - 1], 1);
    SetCtrlVal(mainPanel, chanTimeCtrl[2], 0.25);
    SetCtrlVal(mainPanel, chanTimeCtrl[6], 12.5);
    SetCtrlVal(mainPanel, MAIN_GROUP_TIME, 1.0);
    SetCtrlVal(mainPanel, chanStateCtrl[2], 1);
    SetCtrlVal(mainPanel, chanStateCtrl[6], 1);
    SetCtrlVal(mainPanel, chanStateCtrl[8], 2); // a word that is neither off nor on
    SetCtrlVal(mainPanel, MAIN_SELECT_ALL, 1);

    char row[64];
    const int modules[2][5] = {{0, 0, 5, 40, RKTMV72_MODEL_CODE}, {0, 0, 9, 72, RKTMV72_MODEL_CODE}};
    for (int i = 0; i < 2; ++i) {
        std::snprintf(row, sizeof row, "%8i%13i%13i%13i%11X", modules[i][0], modules[i][1], modules[i][2],
                      modules[i][3], modules[i][4]);
        InsertListItem(selectPanel, SELECT_LIST, -1, row, i);
    }
    SetCtrlVal(aboutPanel, ABOUT_VERSION, "1.04");
    SetCtrlVal(aboutPanel, ABOUT_DRIVER_REV, "rktmv72 1.0");

    bool ok = true;
    DisplayPanel(mainPanel);
    QWidget *mainWindow = uir::qtPanelWindow(mainPanel);
    ok &= grab(mainPanel, outDir + QStringLiteral("/main.png"));

    // A time being typed the Russian way, not yet taken.
    auto *time = qobject_cast<QAbstractSpinBox *>(uir::qtControlWidget(mainPanel, chanTimeCtrl[3]));
    mainWindow->activateWindow();
    time->setFocus(Qt::OtherFocusReason);
    time->selectAll();
    QTest::keyClicks(time, QStringLiteral("1,5"));
    ok &= grab(mainPanel, outDir + QStringLiteral("/main-typing.png"));
    time->clearFocus();
    SetCtrlVal(mainPanel, chanTimeCtrl[3], RKTMV72_DEFAULT_TIME);

    // The window a 1024×600 screen leaves it (title bar and task bar
    // aside), scrolled to the command buttons.
    const QSize full = mainWindow->size();
    mainWindow->resize(1024, 600 - 60);
    if (auto *scroll = mainWindow->findChild<QScrollArea *>())
        scroll->ensureWidgetVisible(uir::qtControlWidget(mainPanel, MAIN_START));
    ok &= grab(mainPanel, outDir + QStringLiteral("/main-1024x600.png"));
    mainWindow->resize(full);

    DisplayPanel(selectPanel);
    ok &= grab(selectPanel, outDir + QStringLiteral("/select.png"));
    ClearListCtrl(selectPanel, SELECT_LIST);
    ok &= grab(selectPanel, outDir + QStringLiteral("/select-empty.png"));
    HidePanel(selectPanel);
    DisplayPanel(aboutPanel);
    ok &= grab(aboutPanel, outDir + QStringLiteral("/about.png"));
    HidePanel(aboutPanel);

    DiscardPanel(mainPanel);
    CloseCVIRTE();
    return ok ? 0 : 1;
}
