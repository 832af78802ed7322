// The ways out: the main panel's close box, the exit button and menu item,
// and the close buttons of the selection and About panels.
#include "tmv72/tmv72app.h"

int ConfirmExit(int, int event, void *, int, int)
{
    if (event != EVENT_CLOSE)
        return 0;
    // Anything but a clear yes (a refusal, or a box that could not be shown)
    // keeps the program running.
    if (ConfirmPopup("Приборная панель ТМВ72", "Завершить работу с ТМВ72 ?") <= 0)
        return 0;
    pollEnabled = 0;
    if (instrSession != 0) {
        // A session that does not close is reported; the first time it keeps
        // the program running, the next confirmed exit ends it whatever the
        // close answers (a session VISA lost never closes).
        ViStatus closeStatus = rktmv72_close(instrSession);
        if (closeStatus != 0) {
            ReportDriverFailure(closeStatus);
            if (!exitCloseFailed) {
                exitCloseFailed = 1;
                return closeStatus;
            }
        }
    }
    QuitUserInterface(0);
    return 0;
}

int ExitByButton(int panel, int control, int event, void *, int, int)
{
    if (!OperatorCommitted(panel, control, event))
        return 0;
    ConfirmExit(mainPanel, EVENT_CLOSE, 0, 0, 0);
    return 0;
}

void ExitByMenu(int, int, void *, int)
{
    ConfirmExit(mainPanel, EVENT_CLOSE, 0, 0, 0);
}

int HidePanelOnClose(int panel, int control, int event, void *, int, int)
{
    if (!OperatorCommitted(panel, control, event))
        return 0;
    HidePanel(panel);
    return 0;
}
