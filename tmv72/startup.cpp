// Start-up, the shared state, the callbacks' binding and the process entry.
#include "tmv72/tmv72app.h"

int panelHandles[3];
int pollEnabled;
int demoMode;
int helpMode;
ViSession instrSession;
int exitCloseFailed;
int numListed;
InstrInfo *curInstr;

// Finds the modules, loads the three panels, connects to the only module or
// lets the operator choose one, and runs the event loop until the program
// is told to end. Returns the process's exit code.
static int RunFrontPanel(int hInstance)
{
    pollEnabled = 0;
    // The run-time is started by the process entry already; asked again, it
    // answers at once.
    if (InitCVIRTEEx(hInstance, 0, 0) == 0)
        return -1;
    demoMode = 0;
    if (FindVISAinstruments() <= 0) {
        demoMode = 1;
        MessagePopup("Инструмент",
                     "Инструмент не найден.\nУправляющая панель запускается в демо-режиме");
    }
    instrSession = 0;
    exitCloseFailed = 0;

    if ((mainPanel = LoadPanel(0, TMV72_UIR_FILE, MAIN_PANEL)) < 0)
        return -1;
    if ((selectPanel = LoadPanel(mainPanel, TMV72_UIR_FILE, SELECT_PANEL)) < 0)
        return -1;
    if ((aboutPanel = LoadPanel(mainPanel, TMV72_UIR_FILE, ABOUT_PANEL)) < 0)
        return -1;
    DisplayPanel(mainPanel);

    numListed = ListModules();
    if (numListed <= 1)
        ConnectChosenModule();
    else
        DisplayPanel(selectPanel);

    RunUserInterface();
    DiscardPanel(mainPanel);
    return 0;
}

// The resource file names each panel's, control's and menu item's callback;
// those names are the binding the file has always had, and they stay as the
// file has them. This table is the one place that says which function
// answers each name; the function's kind follows from its type.
namespace {
struct CallbackBinding {
    const char *name;
    PanelCallbackPtr panel = nullptr;
    CtrlCallbackPtr control = nullptr;
    MenuCallbackPtr menu = nullptr;

    constexpr CallbackBinding(const char *n, PanelCallbackPtr f) : name(n), panel(f) {}
    constexpr CallbackBinding(const char *n, CtrlCallbackPtr f) : name(n), control(f) {}
    constexpr CallbackBinding(const char *n, MenuCallbackPtr f) : name(n), menu(f) {}
};

constexpr CallbackBinding callbackBindings[] = {
    {"CloseCallback", ConfirmExit},
    {"clouse_main", ExitByButton},
    {"ClosePanelCallback", HidePanelOnClose},
    {"reset_main", ResetModule},
    {"test", RunSelfTest},
    {"teimer", PollChannelStates},
    {"zap", StartTimedCommand},
    {"zap2", SendGroupCommand},
    {"zap4", SwitchChannelsByHand},
    {"o_u", SelectAllChannels},
    {"o_u_1", ClearSelectAll},
    {"W1", ShowHelpOnClick},
    {"SI_ok", ConnectByButton},
    {"SelList", ConnectByListClick},
    {"MnuProgExit", ExitByMenu},
    {"W_Selekt", OpenModuleSelection},
    {"W_HELP1", OpenManual},
    {"W_HELP2", ShowAbout},
    {"W_HELP3", ArmContextHelp},
};
} // namespace

void RegisterTmv72Callbacks(void)
{
    for (const CallbackBinding &b : callbackBindings) {
        if (b.panel)
            RegisterPanelCallback(b.name, b.panel);
        else if (b.control)
            RegisterCtrlCallback(b.name, b.control);
        else
            RegisterMenuCallback(b.name, b.menu);
    }
}

int tmv72ProcessEntry(void)
{
    // The program's instance handle; nothing on this platform looks at it.
    const int hInstance = 1;
    if (InitCVIRTEEx(hInstance, 0, 0) == 0)
        return -1;
    RegisterTmv72Callbacks();
    int result = RunFrontPanel(hInstance);
    // Discovery's resource manager stays open for the whole run.
    CloseVISAinstruments();
    CloseCVIRTE();
    return result;
}
