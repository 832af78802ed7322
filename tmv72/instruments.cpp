// The list of ТМВ72-10 modules on the selection panel, connecting to the
// chosen one, and the selection panel's callbacks.
#include "tmv72/tmv72app.h"

#include <stdio.h>

int ListModules(void)
{
    int count = 0;
    ClearListCtrl(selectPanel, SELECT_LIST);
    for (int i = 0; i < kInstrListSize; i++) {
        const InstrInfo *info = &instrList[i];
        if (info->logicalAddr == 0)
            continue;
        if (!RKTMV72_IS_MODULE(info->modelCode))
            continue;
        char label[64];
        snprintf(label, sizeof label, "%8i%13i%13i%13i%11X", (int)info->board,
                 (int)info->mainframeLA, (int)info->slot, (int)info->logicalAddr,
                 (unsigned)info->modelCode);
        InsertListItem(selectPanel, SELECT_LIST, -1, label, i);
        count++;
    }
    return count;
}

int ConnectChosenModule(void)
{
    int rows = 0;
    GetNumListItems(selectPanel, SELECT_LIST, &rows);
    if (rows == 0)
        return -1;

    int index = 0;
    if (GetCtrlVal(selectPanel, SELECT_LIST, &index) != 0)
        return -1;
    // The row values are the records' indices; a value outside the table
    // cannot have come from the listing.
    if (index < 0 || index >= kInstrListSize)
        return -1;
    InstrInfo *chosen = &instrList[index];
    if (!RKTMV72_IS_MODULE(chosen->modelCode))
        return -1;
    curInstr = chosen;

    // A close of the old session that fails is reported and tried once
    // more; what VISA still does not release the driver keeps, and closes
    // again when it needs the room for a new session.
    if (instrSession != 0) {
        ResetPanelsAndModule();
        ViStatus closeStatus = rktmv72_close(instrSession);
        if (closeStatus != 0)
            ReportDriverFailure(closeStatus);
        if (closeStatus < 0)
            rktmv72_close(instrSession);
        instrSession = 0;
    }

    // A warning is shown and the session kept; an error leaves the panel
    // without a module.
    ViStatus initStatus = rktmv72_init(curInstr->rsrcName, 1, 1, &instrSession);
    if (initStatus != 0)
        MessagePopup("Панель инструмента ТМВ72-10", DriverStatusText(initStatus));
    if (initStatus < 0) {
        instrSession = 0;
        SetCtrlVal(mainPanel, MAIN_ONLINE_LED, 0);
        return -1;
    }

    curInstr->session = instrSession;
    SetCtrlVal(mainPanel, MAIN_BOARD, (int)curInstr->board);
    SetCtrlVal(mainPanel, MAIN_MAINFRAME, (int)curInstr->mainframeLA);
    SetCtrlVal(mainPanel, MAIN_SLOT, (int)curInstr->slot);
    SetCtrlVal(mainPanel, MAIN_ONLINE_LED, 1);
    return 0;
}

int ConnectByButton(int panel, int control, int event, void *, int, int)
{
    if (!OperatorCommitted(panel, control, event))
        return 0;
    ConnectChosenModule();
    return 0;
}

// Choosing a row connects to its module; so does a plain click on the list,
// which connects to the row already chosen.
int ConnectByListClick(int panel, int control, int event, void *, int, int)
{
    if (event != EVENT_COMMIT && event != EVENT_LEFT_CLICK)
        return 0;
    if (AnsweredByContextHelp(panel, control))
        return 0;
    ConnectChosenModule();
    return 0;
}

void OpenModuleSelection(int, int, void *, int)
{
    pollEnabled = 0;
    numListed = ListModules();
    DisplayPanel(selectPanel);
}
