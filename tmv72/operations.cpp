// The module operations: the error report, the panel reset, the channel
// commands, select-all, the self-test and the state poll.
//
// The channel commands, the self-test and the state poll count any non-zero
// status of a driver call, a warning included, as a failure: it is reported
// through ReportDriverFailure and the callback ends at once, returning that
// status. The panel reset alone counts only an error (a negative status) as
// a failure of its module reset; a warning from it goes unreported. The poll
// flag is cleared before a command's first box or driver call and set again
// only as its very last step, so a timer tick dispatched from inside a
// command's box reads nothing.
#include "tmv72/tmv72app.h"

// The one buffer the driver writes the panel's texts into: a status's text
// and the self-test's report. It lives as long as the program, so a call
// that fails without writing leaves the last text in it, and that is what the
// driver's observer sees as the call's output.
static char driverText[RKTMV72_TEXT_LEN];

const char *DriverStatusText(ViStatus status)
{
    rktmv72_error_message(instrSession, status, driverText);
    driverText[sizeof driverText - 1] = '\0';
    return driverText;
}

void ReportDriverFailure(ViStatus failedStatus)
{
    SetCtrlVal(mainPanel, MAIN_ERROR_LED, 1);
    MessagePopup("Сообщение об ошибке", DriverStatusText(failedStatus));
}

void ShowDemoNotice(void)
{
    MessagePopup("Модуль ТМВ72-10", "Панель находится в демо-режиме");
}

void ResetPanelsAndModule(void)
{
    pollEnabled = 0;
    for (int i = 0; i < 3; i++)
        DefaultPanel(panelHandles[i]);

    if (curInstr != nullptr) {
        SetCtrlVal(mainPanel, MAIN_BOARD, (int)curInstr->board);
        SetCtrlVal(mainPanel, MAIN_MAINFRAME, (int)curInstr->mainframeLA);
        SetCtrlVal(mainPanel, MAIN_SLOT, (int)curInstr->slot);
        // The lamp says whether a session to the module is open.
        SetCtrlVal(mainPanel, MAIN_ONLINE_LED, instrSession != 0 ? 1 : 0);
    }

    for (int n = 0; n < RKTMV72_CHANNELS; n++) {
        SetCtrlVal(mainPanel, chanSelectCtrl[n], 0);
        SetCtrlVal(mainPanel, chanStateCtrl[n], 0);
        SetCtrlVal(mainPanel, chanTimeCtrl[n], RKTMV72_DEFAULT_TIME);
    }
    SetCtrlVal(mainPanel, MAIN_GROUP_TIME, RKTMV72_DEFAULT_TIME);
    SetCtrlVal(mainPanel, MAIN_SELECT_ALL, 0);
    SetCtrlVal(mainPanel, MAIN_SELFTEST, 0);
    SetCtrlVal(mainPanel, MAIN_ERROR_LED, 0);
    ProcessDrawEvents();

    if (!demoMode) {
        // Only an error is a failed reset; see the head of this file.
        ViStatus resetStatus = rktmv72_reset(instrSession);
        if (resetStatus < 0)
            ReportDriverFailure(resetStatus);
    }
}

int ResetModule(int panel, int control, int event, void *, int, int)
{
    if (!OperatorCommitted(panel, control, event))
        return 0;
    if (demoMode)
        ShowDemoNotice();
    ResetPanelsAndModule();
    return 0;
}

// The opening shared by the channel commands. Returns false when demo mode
// answered the command, true when it goes on.
static bool BeginCommand(void)
{
    if (demoMode) {
        ShowDemoNotice();
        return false;
    }
    pollEnabled = 0;
    SetCtrlVal(mainPanel, MAIN_ERROR_LED, 0);
    return true;
}

static void NoChannelNotice(void)
{
    MessagePopup("Модуль ТМВ72-10", "Укажите номер канала");
    pollEnabled = 1;
}

// The last step of a channel command, given its last driver call's result:
// a failure is reported and becomes the callback's result; success lets the
// timer poll again.
static int EndCommand(ViStatus lastStatus)
{
    if (lastStatus != 0) {
        ReportDriverFailure(lastStatus);
        return lastStatus;
    }
    pollEnabled = 1;
    return 0;
}

// The channels selected on the panel.
struct ChannelSelection {
    ViInt16 flags[RKTMV72_CHANNELS] = {}; // the driver's flags: channel n at n-1
    int count = 0;                        // how many are selected
    int last = 0;                         // the highest selected channel; 0: none
};

// Reads the select toggles, channel 1 first.
static ChannelSelection ReadSelection(void)
{
    ChannelSelection selection;
    for (int n = 0; n < RKTMV72_CHANNELS; n++) {
        int selected = 0;
        GetCtrlVal(mainPanel, chanSelectCtrl[n], &selected);
        if (selected != 0) {
            selection.flags[n] = 1;
            selection.last = n + 1;
            selection.count++;
        }
    }
    return selection;
}

int StartTimedCommand(int panel, int control, int event, void *, int, int)
{
    if (!OperatorCommitted(panel, control, event))
        return 0;
    if (!BeginCommand())
        return 0;

    const ChannelSelection selection = ReadSelection();
    if (selection.count == 0) {
        NoChannelNotice();
        return 0;
    }
    // Each selected channel gets its own time first, channel 1 first.
    for (int n = 0; n < RKTMV72_CHANNELS; n++) {
        if (!selection.flags[n])
            continue;
        float channelTime = 0;
        GetCtrlVal(mainPanel, chanTimeCtrl[n], &channelTime);
        ViStatus timeStatus = rktmv72_set_cmd_time(instrSession, (ViInt16)(n + 1), channelTime);
        if (timeStatus != 0) {
            ReportDriverFailure(timeStatus);
            return timeStatus;
        }
    }
    return EndCommand(rktmv72_start(instrSession, selection.flags));
}

int SendGroupCommand(int panel, int control, int event, void *, int, int)
{
    if (!OperatorCommitted(panel, control, event))
        return 0;
    if (!BeginCommand())
        return 0;

    float commonTime = 0;
    GetCtrlVal(mainPanel, MAIN_GROUP_TIME, &commonTime);
    const ChannelSelection selection = ReadSelection();
    if (selection.count == 0) {
        NoChannelNotice();
        return 0;
    }
    if (selection.count == 1)
        return EndCommand(rktmv72_command(instrSession, (ViInt16)selection.last, commonTime));
    return EndCommand(rktmv72_group_command(instrSession, commonTime, selection.flags));
}

int SwitchChannelsByHand(int panel, int control, int event, void *, int, int)
{
    if (!OperatorCommitted(panel, control, event))
        return 0;
    if (!BeginCommand())
        return 0;

    const ViInt16 state = (control == MAIN_MANUAL_ON) ? 1 : 0;
    const ChannelSelection selection = ReadSelection();
    if (selection.count == 0) {
        NoChannelNotice();
        return 0;
    }
    if (selection.count == 1)
        return EndCommand(rktmv72_manual_cmd(instrSession, (ViInt16)selection.last, state));
    return EndCommand(rktmv72_manual_group_cmd(instrSession, state, selection.flags));
}

int SelectAllChannels(int panel, int control, int event, void *, int, int)
{
    if (!OperatorCommitted(panel, control, event))
        return 0;
    int all = 0;
    GetCtrlVal(mainPanel, MAIN_SELECT_ALL, &all);
    for (int n = 0; n < RKTMV72_CHANNELS; n++)
        SetCtrlVal(mainPanel, chanSelectCtrl[n], all != 0 ? 1 : 0);
    return 0;
}

int ClearSelectAll(int panel, int control, int event, void *, int, int)
{
    if (!OperatorCommitted(panel, control, event))
        return 0;
    SetCtrlVal(mainPanel, MAIN_SELECT_ALL, 0);
    return 0;
}

// Makes the self-test button operable again, switched off.
static void GiveSelfTestBack(void)
{
    SetCtrlAttribute(mainPanel, MAIN_SELFTEST, ATTR_CTRL_MODE, VAL_HOT);
    SetCtrlVal(mainPanel, MAIN_SELFTEST, 0);
}

int RunSelfTest(int panel, int control, int event, void *, int, int)
{
    if (!OperatorCommitted(panel, control, event))
        return 0;
    if (demoMode) {
        ShowDemoNotice();
        SetCtrlVal(mainPanel, MAIN_SELFTEST, 0);
        return 0;
    }

    pollEnabled = 0;
    SetCtrlAttribute(mainPanel, MAIN_SELFTEST, ATTR_CTRL_MODE, VAL_INDICATOR);
    SetMouseCursor(VAL_HOUR_GLASS_CURSOR);
    ProcessSystemEvents();

    ViInt16 result = 0;
    ViStatus testStatus = rktmv72_self_test(instrSession, &result, driverText);
    driverText[sizeof driverText - 1] = '\0';
    if (testStatus != 0) {
        // The test did not run: neither its result nor its report can be
        // trusted. Report the failure and give the button back.
        SetMouseCursor(VAL_DEFAULT_CURSOR);
        ReportDriverFailure(testStatus);
        GiveSelfTestBack();
        return testStatus;
    }
    SetCtrlVal(mainPanel, MAIN_ERROR_LED, result != 0 ? 1 : 0);
    SetMouseCursor(VAL_DEFAULT_CURSOR);
    MessagePopup("Результат самоконтроля", driverText);

    ViStatus resetStatus = rktmv72_reset(instrSession);
    if (resetStatus != 0) {
        ReportDriverFailure(resetStatus);
        GiveSelfTestBack();
        return resetStatus;
    }
    GiveSelfTestBack();
    pollEnabled = 1;
    return 0;
}

int PollChannelStates(int, int, int event, void *, int, int)
{
    if (event != EVENT_TIMER_TICK)
        return 0;
    if (demoMode || !pollEnabled)
        return 0;
    pollEnabled = 0;
    ViUInt16 states[RKTMV72_CHANNELS] = {};
    ViStatus readStatus = rktmv72_state(instrSession, states);
    if (readStatus != 0) {
        ReportDriverFailure(readStatus);
        return readStatus;
    }
    for (int n = 0; n < RKTMV72_CHANNELS; n++)
        SetCtrlVal(mainPanel, chanStateCtrl[n], (int)states[n]);
    pollEnabled = 1;
    return 0;
}
