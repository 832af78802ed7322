// Start-up, the shared state and the process entry.
#include "tmv72/tmv72app.h"

int panelHandles[3];
int pollEnabled;
int demoMode;
int helpMode;
ViSession instrSession;
ViStatus status;
char msgBuf[RKTMV72_TEXT_LEN];
ViInt16 channelFlags[RKTMV72_CHANNELS];
ViUInt16 channelStates[RKTMV72_CHANNELS];
int lastChannel;
float commandTime;
int manualState;
float savedTimes[RKTMV72_CHANNELS];
float savedGroupTime;
int numListed;
InstrInfo *curInstr;
char driverRevision[RKTMV72_TEXT_LEN];
char instrRevision[RKTMV72_TEXT_LEN];

int WinMain(int hInstance, int /*hPrevInstance*/, char * /*lpszCmdLine*/, int /*nCmdShow*/)
{
    pollEnabled = 0;
    if (InitCVIRTEEx(hInstance, 0, 0) == 0)
        return -1;

    demoMode = 0;
    if (FindVISAinstruments() <= 0) {
        demoMode = 1;
        MessagePopup("Инструмент",
                     "Инструмент не найден.\nУправляющая панель запускается в демо-режиме");
    }
    instrSession = 0;

    if ((mainPanel = LoadPanel(0, TMV72_UIR_FILE, MAIN_PANEL)) < 0)
        return -1;
    if ((selectPanel = LoadPanel(mainPanel, TMV72_UIR_FILE, SELECT_PANEL)) < 0)
        return -1;
    if ((aboutPanel = LoadPanel(mainPanel, TMV72_UIR_FILE, ABOUT_PANEL)) < 0)
        return -1;
    DisplayPanel(mainPanel);

    numListed = SetListInstrs();
    if (numListed <= 1)
        SetCurInstr();
    else
        DisplayPanel(selectPanel);

    RunUserInterface();
    DiscardPanel(mainPanel);
    return 0;
}

void RegisterTmv72Callbacks(void)
{
    RegisterPanelCallback("CloseCallback", CloseCallback);
    RegisterCtrlCallback("clouse_main", clouse_main);
    RegisterCtrlCallback("ClosePanelCallback", ClosePanelCallback);
    RegisterCtrlCallback("reset_main", reset_main);
    RegisterCtrlCallback("test", test);
    RegisterCtrlCallback("teimer", teimer);
    RegisterCtrlCallback("zap", zap);
    RegisterCtrlCallback("zap2", zap2);
    RegisterCtrlCallback("zap4", zap4);
    RegisterCtrlCallback("o_u", o_u);
    RegisterCtrlCallback("o_u_1", o_u_1);
    RegisterCtrlCallback("W1", W1);
    RegisterCtrlCallback("SI_ok", SI_ok);
    RegisterCtrlCallback("SelList", SelList);
    RegisterMenuCallback("MnuProgExit", MnuProgExit);
    RegisterMenuCallback("W_Selekt", W_Selekt);
    RegisterMenuCallback("W_HELP1", W_HELP1);
    RegisterMenuCallback("W_HELP2", W_HELP2);
    RegisterMenuCallback("W_HELP3", W_HELP3);
}

int tmv72ProcessEntry(void)
{
    // The program's instance handle; nothing on this platform looks at it.
    const int hInstance = 1;
    if (InitCVIRTEEx(hInstance, 0, 0) == 0)
        return -1;
    RegisterTmv72Callbacks();
    // The command line is never looked at.
    char noCommandLine[] = "";
    int result = WinMain(hInstance, 0, noCommandLine, 1);
    CloseCVIRTE();
    return result;
}
