// Context help, the manual and the About panel.
#include "tmv72/tmv72app.h"

#include <string.h>

void W_HELP3(int, int, void *, int)
{
    pollEnabled = 0;
    SetMouseCursor(VAL_CHECK_CURSOR);
    helpMode = 1;
}

int ContextHelpPrefix(int panel, int control)
{
    if (!helpMode)
        return 0;
    helpMode = 0;
    SetMouseCursor(VAL_DEFAULT_CURSOR);
    HelpWop(panel, control);
    return 1;
}

int W1(int panel, int control, int event, void *, int, int)
{
    if (event != EVENT_LEFT_CLICK)
        return 0;
    ContextHelpPrefix(panel, control);
    return 0;
}

struct HelpTopic {
    int control;
    unsigned long topic;
    int keepValue;
};

// Main panel. The time controls and the channel numbers keep their values;
// so do the indicators, since a help request must not change what the panel
// says about the module (online, error, position, channel states).
static const HelpTopic mainTopics[] = {
    {MAIN_EXIT, 108, 0},
    {MAIN_RESET, 107, 0},
    {MAIN_ERROR_LED, 105, 1},
    {MAIN_ONLINE_LED, 101, 1},
    {MAIN_BOARD, 102, 1},
    {MAIN_SLOT, 104, 1},
    {MAIN_MAINFRAME, 103, 1},
    {MAIN_SELFTEST, 106, 0},
    {MAIN_START, 115, 0},
    {MAIN_GROUP_CMD, 118, 0},
    {MAIN_MANUAL_ON, 117, 0},
    {MAIN_MANUAL_OFF, 116, 0},
    {MAIN_GROUP_TIME, 114, 1},
    {MAIN_SELECT_ALL, 113, 0},
    // The channel rows: number, select toggle, time, state.
    {MAIN_CHAN_1, 109, 1}, {MAIN_SELECT_1, 111, 0},
    {MAIN_TIME_1, 110, 1}, {MAIN_STATE_1, 112, 1},
    {MAIN_CHAN_2, 109, 1}, {MAIN_SELECT_2, 111, 0},
    {MAIN_TIME_2, 110, 1}, {MAIN_STATE_2, 112, 1},
    {MAIN_CHAN_3, 109, 1}, {MAIN_SELECT_3, 111, 0},
    {MAIN_TIME_3, 110, 1}, {MAIN_STATE_3, 112, 1},
    {MAIN_CHAN_4, 109, 1}, {MAIN_SELECT_4, 111, 0},
    {MAIN_TIME_4, 110, 1}, {MAIN_STATE_4, 112, 1},
    {MAIN_CHAN_5, 109, 1}, {MAIN_SELECT_5, 111, 0},
    {MAIN_TIME_5, 110, 1}, {MAIN_STATE_5, 112, 1},
    {MAIN_CHAN_6, 109, 1}, {MAIN_SELECT_6, 111, 0},
    {MAIN_TIME_6, 110, 1}, {MAIN_STATE_6, 112, 1},
    {MAIN_CHAN_7, 109, 1}, {MAIN_SELECT_7, 111, 0},
    {MAIN_TIME_7, 110, 1}, {MAIN_STATE_7, 112, 1},
    {MAIN_CHAN_8, 109, 1}, {MAIN_SELECT_8, 111, 0},
    {MAIN_TIME_8, 110, 1}, {MAIN_STATE_8, 112, 1},
    {MAIN_CHAN_9, 109, 1}, {MAIN_SELECT_9, 111, 0},
    {MAIN_TIME_9, 110, 1}, {MAIN_STATE_9, 112, 1},
    {MAIN_CHAN_10, 109, 1}, {MAIN_SELECT_10, 111, 0},
    {MAIN_TIME_10, 110, 1}, {MAIN_STATE_10, 112, 1},
};

static const HelpTopic selectTopics[] = {
    {SELECT_CONNECT, 132, 0},
    {SELECT_LIST, 130, 0},
    {SELECT_CLOSE, 131, 0},
};

static const HelpTopic *FindTopic(const HelpTopic *table, size_t count, int control)
{
    for (size_t i = 0; i < count; i++)
        if (table[i].control == control)
            return &table[i];
    return nullptr;
}

int HelpWop(int panel, int control)
{
    TekUst1();

    const HelpTopic *row = nullptr;
    if (panel == mainPanel)
        row = FindTopic(mainTopics, sizeof mainTopics / sizeof mainTopics[0], control);
    else if (panel == selectPanel)
        row = FindTopic(selectTopics, sizeof selectTopics / sizeof selectTopics[0], control);
    unsigned long topic = row ? row->topic : 0;
    int keepValue = row ? row->keepValue : 0;

    SystemHelp(TMV72_HELP_FILE, HELP_CONTEXTPOPUP, topic, 0);
    PostDeferredCall(TekUst2, 0);
    if (!keepValue)
        SetCtrlVal(panel, control, 0);
    return 0;
}

void TekUst1(void)
{
    for (int n = 0; n < RKTMV72_CHANNELS; n++)
        GetCtrlVal(mainPanel, chanTimeCtrl[n], &savedTimes[n]);
    GetCtrlVal(mainPanel, MAIN_GROUP_TIME, &savedGroupTime);
}

void TekUst2(void *)
{
    for (int n = 0; n < RKTMV72_CHANNELS; n++)
        SetCtrlVal(mainPanel, chanTimeCtrl[n], (double)savedTimes[n]);
    SetCtrlVal(mainPanel, MAIN_GROUP_TIME, (double)savedGroupTime);
    ProcessSystemEvents();
}

void W_HELP1(int, int, void *, int)
{
    pollEnabled = 0;
    ShowHtmlHelp(TMV72_HTML_HELP_FILE, HH_DISPLAY_TOPIC, 0);
}

void W_HELP2(int, int, void *, int)
{
    pollEnabled = 0;
    ViStatus revStatus = rktmv72_revision_query(instrSession, driverRevision, instrRevision);
    driverRevision[sizeof driverRevision - 1] = '\0';
    instrRevision[sizeof instrRevision - 1] = '\0';
    if (revStatus == 0)
        SetCtrlVal(aboutPanel, ABOUT_DRIVER_REV, driverRevision);
    SetCtrlVal(aboutPanel, ABOUT_VERSION, TMV72_VERSION);
    DisplayPanel(aboutPanel);
}
