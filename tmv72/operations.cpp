// The module operations: the error report, the panel reset, the channel
// commands, select-all, the self-test and the state poll.
//
// Every driver call's status goes into `status`; any non-zero status, a
// warning included, is a failure: it is reported through osch_tmv72 and the
// callback ends at once with that status. The poll flag is cleared before a
// command's first box or driver call and set again only as its very last
// step, so a timer tick dispatched from inside a command's box reads nothing.
#include "tmv72/tmv72app.h"

int osch_tmv72(ViStatus failedStatus)
{
    SetCtrlVal(mainPanel, MAIN_ERROR_LED, 1);
    rktmv72_error_message(instrSession, failedStatus, msgBuf);
    msgBuf[sizeof msgBuf - 1] = '\0';
    MessagePopup("Сообщение об ошибке", msgBuf);
    return 0;
}

void ShowDemoNotice(void)
{
    MessagePopup("Модуль ТМВ72-10", "Панель находится в демо-режиме");
}

void ResetPanel(void)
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
        status = rktmv72_reset(instrSession);
        if (status < 0)
            osch_tmv72(status);
    }
}

int reset_main(int panel, int control, int event, void *, int, int)
{
    if (event != EVENT_COMMIT)
        return 0;
    if (ContextHelpPrefix(panel, control))
        return 0;
    if (demoMode)
        ShowDemoNotice();
    ResetPanel();
    return 0;
}

// The opening shared by the channel commands. Returns 0 when the command
// goes on, 1 when demo mode answered it.
static int CommandOpening(void)
{
    if (demoMode) {
        ShowDemoNotice();
        return 1;
    }
    pollEnabled = 0;
    SetCtrlVal(mainPanel, MAIN_ERROR_LED, 0);
    return 0;
}

static void NoChannelNotice(void)
{
    MessagePopup("Модуль ТМВ72-10", "Укажите номер канала");
    pollEnabled = 1;
}

// The last step of a channel command, once `status` holds its last driver
// call's result: a failure is reported and becomes the callback's result;
// success lets the timer poll again.
static int EndCommand(void)
{
    if (status != 0) {
        osch_tmv72(status);
        return status;
    }
    pollEnabled = 1;
    return 0;
}

// Reads the ten select toggles, channel 1 first, into channelFlags and
// lastChannel; returns how many channels are selected.
static int ScanChannels(void)
{
    int count = 0;
    lastChannel = 0;
    for (int n = 0; n < RKTMV72_CHANNELS; n++) {
        int selected = 0;
        GetCtrlVal(mainPanel, chanSelectCtrl[n], &selected);
        if (selected != 0) {
            lastChannel = n + 1;
            channelFlags[n] = 1;
            count++;
        } else {
            channelFlags[n] = 0;
        }
    }
    return count;
}

int zap(int panel, int control, int event, void *, int, int)
{
    if (event != EVENT_COMMIT)
        return 0;
    if (ContextHelpPrefix(panel, control))
        return 0;
    if (CommandOpening())
        return 0;

    lastChannel = 0;
    for (int n = 0; n < RKTMV72_CHANNELS; n++) {
        int selected = 0;
        GetCtrlVal(mainPanel, chanSelectCtrl[n], &selected);
        if (selected != 0) {
            channelFlags[n] = 1;
            lastChannel = n + 1;
            GetCtrlVal(mainPanel, chanTimeCtrl[n], &commandTime);
            status = rktmv72_set_cmd_time(instrSession, (ViInt16)(n + 1), commandTime);
            if (status != 0) {
                osch_tmv72(status);
                return status;
            }
        } else {
            channelFlags[n] = 0;
        }
    }
    if (lastChannel == 0) {
        NoChannelNotice();
        return 0;
    }
    status = rktmv72_start(instrSession, channelFlags);
    return EndCommand();
}

int zap2(int panel, int control, int event, void *, int, int)
{
    if (event != EVENT_COMMIT)
        return 0;
    if (ContextHelpPrefix(panel, control))
        return 0;
    if (CommandOpening())
        return 0;

    GetCtrlVal(mainPanel, MAIN_GROUP_TIME, &commandTime);
    int count = ScanChannels();
    if (count == 0) {
        NoChannelNotice();
        return 0;
    }
    if (count == 1)
        status = rktmv72_command(instrSession, (ViInt16)lastChannel, commandTime);
    else
        status = rktmv72_group_command(instrSession, commandTime, channelFlags);
    return EndCommand();
}

int zap4(int panel, int control, int event, void *, int, int)
{
    if (event != EVENT_COMMIT)
        return 0;
    if (ContextHelpPrefix(panel, control))
        return 0;
    if (CommandOpening())
        return 0;

    manualState = (control == MAIN_MANUAL_ON) ? 1 : 0;
    int count = ScanChannels();
    if (count == 0) {
        NoChannelNotice();
        return 0;
    }
    if (count == 1)
        status = rktmv72_manual_cmd(instrSession, (ViInt16)lastChannel, (ViInt16)manualState);
    else
        status = rktmv72_manual_group_cmd(instrSession, (ViInt16)manualState, channelFlags);
    return EndCommand();
}

int o_u(int panel, int control, int event, void *, int, int)
{
    if (event != EVENT_COMMIT)
        return 0;
    if (ContextHelpPrefix(panel, control))
        return 0;
    int all = 0;
    GetCtrlVal(mainPanel, MAIN_SELECT_ALL, &all);
    for (int n = 0; n < RKTMV72_CHANNELS; n++)
        SetCtrlVal(mainPanel, chanSelectCtrl[n], all != 0 ? 1 : 0);
    return 0;
}

int o_u_1(int panel, int control, int event, void *, int, int)
{
    if (event != EVENT_COMMIT)
        return 0;
    if (ContextHelpPrefix(panel, control))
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

int test(int panel, int control, int event, void *, int, int)
{
    if (event != EVENT_COMMIT)
        return 0;
    if (ContextHelpPrefix(panel, control))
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
    ViStatus testStatus = rktmv72_self_test(instrSession, &result, msgBuf);
    msgBuf[sizeof msgBuf - 1] = '\0';
    if (testStatus != 0) {
        // The test did not run: neither its result nor its report can be
        // trusted. Report the failure and give the button back.
        status = testStatus;
        SetMouseCursor(VAL_DEFAULT_CURSOR);
        osch_tmv72(status);
        GiveSelfTestBack();
        return status;
    }
    SetCtrlVal(mainPanel, MAIN_ERROR_LED, result != 0 ? 1 : 0);
    SetMouseCursor(VAL_DEFAULT_CURSOR);
    MessagePopup("Результат самоконтроля", msgBuf);

    status = rktmv72_reset(instrSession);
    if (status != 0) {
        osch_tmv72(status);
        GiveSelfTestBack();
        return status;
    }
    GiveSelfTestBack();
    pollEnabled = 1;
    return 0;
}

int teimer(int, int, int event, void *, int, int)
{
    if (event != EVENT_TIMER_TICK)
        return 0;
    if (demoMode || !pollEnabled)
        return 0;
    pollEnabled = 0;
    status = rktmv72_state(instrSession, channelStates);
    if (status != 0) {
        osch_tmv72(status);
        return status;
    }
    for (int n = 0; n < RKTMV72_CHANNELS; n++)
        SetCtrlVal(mainPanel, chanStateCtrl[n], (int)channelStates[n]);
    pollEnabled = 1;
    return 0;
}
