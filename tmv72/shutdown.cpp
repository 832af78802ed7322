// The ways out: the main panel's close box, the exit button and menu item,
// and the close buttons of the selection and About panels.
#include "tmv72/tmv72app.h"

int CloseCallback(int, int event, void *, int, int)
{
    if (event != EVENT_CLOSE)
        return 0;
    // Anything but a clear yes (a refusal, or a box that could not be shown)
    // keeps the program running.
    if (ConfirmPopup("Приборная панель ТМВ72", "Завершить работу с ТМВ72 ?") <= 0)
        return 0;
    pollEnabled = 0;
    if (instrSession != 0) {
        status = rktmv72_close(instrSession);
        if (status != 0) {
            osch_tmv72(status);
            return status;
        }
    }
    QuitUserInterface(0);
    return 0;
}

int clouse_main(int panel, int control, int event, void *, int, int)
{
    if (event != EVENT_COMMIT)
        return 0;
    if (ContextHelpPrefix(panel, control))
        return 0;
    CloseCallback(mainPanel, EVENT_CLOSE, 0, 0, 0);
    return 0;
}

void MnuProgExit(int, int, void *, int)
{
    CloseCallback(mainPanel, EVENT_CLOSE, 0, 0, 0);
}

int ClosePanelCallback(int panel, int control, int event, void *, int, int)
{
    if (event != EVENT_COMMIT)
        return 0;
    if (ContextHelpPrefix(panel, control))
        return 0;
    HidePanel(panel);
    return 0;
}
