// Context help, the manual and the About panel.
#include "tmv72/tmv72app.h"

#include <stddef.h>

// The times on the main panel, taken before a control's help is shown and
// put back by a deferred call once the click for help has been dealt with,
// so that asking for help leaves them as they were.
static float savedTimes[RKTMV72_CHANNELS];
static float savedGroupTime;

static void SaveTimeSettings(void)
{
    for (int n = 0; n < RKTMV72_CHANNELS; n++)
        GetCtrlVal(mainPanel, chanTimeCtrl[n], &savedTimes[n]);
    GetCtrlVal(mainPanel, MAIN_GROUP_TIME, &savedGroupTime);
}

static void RestoreTimeSettings(void *)
{
    for (int n = 0; n < RKTMV72_CHANNELS; n++)
        SetCtrlVal(mainPanel, chanTimeCtrl[n], (double)savedTimes[n]);
    SetCtrlVal(mainPanel, MAIN_GROUP_TIME, (double)savedGroupTime);
    ProcessSystemEvents();
}

// What the click for help does to the control's value.
enum HelpClick { Clear, Keep };

struct HelpTopic {
    int control;
    unsigned long topic; // the context number in the help file
    HelpClick value;
};

// Main panel. The time controls and the channel numbers keep their values;
// so do the indicators, since a help request must not change what the panel
// says about the module (online, error, position, channel states).
static const HelpTopic mainTopics[] = {
    {MAIN_EXIT, 108, Clear},
    {MAIN_RESET, 107, Clear},
    {MAIN_ERROR_LED, 105, Keep},
    {MAIN_ONLINE_LED, 101, Keep},
    {MAIN_BOARD, 102, Keep},
    {MAIN_SLOT, 104, Keep},
    {MAIN_MAINFRAME, 103, Keep},
    {MAIN_SELFTEST, 106, Clear},
    {MAIN_START, 115, Clear},
    {MAIN_GROUP_CMD, 118, Clear},
    {MAIN_MANUAL_ON, 117, Clear},
    {MAIN_MANUAL_OFF, 116, Clear},
    {MAIN_GROUP_TIME, 114, Keep},
    {MAIN_SELECT_ALL, 113, Clear},
    // The channel rows: number, select toggle, time, state.
    {MAIN_CHAN_1, 109, Keep}, {MAIN_SELECT_1, 111, Clear},
    {MAIN_TIME_1, 110, Keep}, {MAIN_STATE_1, 112, Keep},
    {MAIN_CHAN_2, 109, Keep}, {MAIN_SELECT_2, 111, Clear},
    {MAIN_TIME_2, 110, Keep}, {MAIN_STATE_2, 112, Keep},
    {MAIN_CHAN_3, 109, Keep}, {MAIN_SELECT_3, 111, Clear},
    {MAIN_TIME_3, 110, Keep}, {MAIN_STATE_3, 112, Keep},
    {MAIN_CHAN_4, 109, Keep}, {MAIN_SELECT_4, 111, Clear},
    {MAIN_TIME_4, 110, Keep}, {MAIN_STATE_4, 112, Keep},
    {MAIN_CHAN_5, 109, Keep}, {MAIN_SELECT_5, 111, Clear},
    {MAIN_TIME_5, 110, Keep}, {MAIN_STATE_5, 112, Keep},
    {MAIN_CHAN_6, 109, Keep}, {MAIN_SELECT_6, 111, Clear},
    {MAIN_TIME_6, 110, Keep}, {MAIN_STATE_6, 112, Keep},
    {MAIN_CHAN_7, 109, Keep}, {MAIN_SELECT_7, 111, Clear},
    {MAIN_TIME_7, 110, Keep}, {MAIN_STATE_7, 112, Keep},
    {MAIN_CHAN_8, 109, Keep}, {MAIN_SELECT_8, 111, Clear},
    {MAIN_TIME_8, 110, Keep}, {MAIN_STATE_8, 112, Keep},
    {MAIN_CHAN_9, 109, Keep}, {MAIN_SELECT_9, 111, Clear},
    {MAIN_TIME_9, 110, Keep}, {MAIN_STATE_9, 112, Keep},
    {MAIN_CHAN_10, 109, Keep}, {MAIN_SELECT_10, 111, Clear},
    {MAIN_TIME_10, 110, Keep}, {MAIN_STATE_10, 112, Keep},
};

static const HelpTopic selectTopics[] = {
    {SELECT_CONNECT, 132, Clear},
    {SELECT_LIST, 130, Clear},
    {SELECT_CLOSE, 131, Clear},
};

template <size_t N>
static const HelpTopic *FindTopic(const HelpTopic (&table)[N], int control)
{
    for (const HelpTopic &row : table)
        if (row.control == control)
            return &row;
    return nullptr;
}

// Shows the help pop-up of a control (topic 0 for one without a topic of its
// own) and, unless the control keeps it, switches its value off again.
static void ShowControlHelp(int panel, int control)
{
    SaveTimeSettings();

    const HelpTopic *row = nullptr;
    if (panel == mainPanel)
        row = FindTopic(mainTopics, control);
    else if (panel == selectPanel)
        row = FindTopic(selectTopics, control);
    unsigned long topic = row ? row->topic : 0;
    HelpClick value = row ? row->value : Clear;

    SystemHelp(TMV72_HELP_FILE, HELP_CONTEXTPOPUP, topic, 0);
    PostDeferredCall(RestoreTimeSettings, 0);
    if (value == Clear)
        SetCtrlVal(panel, control, 0);
}

void ArmContextHelp(int, int, void *, int)
{
    pollEnabled = 0;
    SetMouseCursor(VAL_CHECK_CURSOR);
    helpMode = 1;
}

bool AnsweredByContextHelp(int panel, int control)
{
    if (!helpMode)
        return false;
    helpMode = 0;
    SetMouseCursor(VAL_DEFAULT_CURSOR);
    ShowControlHelp(panel, control);
    return true;
}

bool OperatorCommitted(int panel, int control, int event)
{
    if (event != EVENT_COMMIT)
        return false;
    return !AnsweredByContextHelp(panel, control);
}

int ShowHelpOnClick(int panel, int control, int event, void *, int, int)
{
    if (event == EVENT_LEFT_CLICK)
        AnsweredByContextHelp(panel, control);
    return 0;
}

void OpenManual(int, int, void *, int)
{
    pollEnabled = 0;
    ShowHtmlHelp(TMV72_HTML_HELP_FILE, HH_DISPLAY_TOPIC, 0);
}

void ShowAbout(int, int, void *, int)
{
    pollEnabled = 0;
    // Kept from one opening to the next, as the driver's observer sees them:
    // a query that fails without writing leaves the last answer in them.
    static char driverRevision[RKTMV72_TEXT_LEN];
    static char instrRevision[RKTMV72_TEXT_LEN];
    ViStatus revStatus = rktmv72_revision_query(instrSession, driverRevision, instrRevision);
    driverRevision[sizeof driverRevision - 1] = '\0';
    instrRevision[sizeof instrRevision - 1] = '\0';
    if (revStatus == 0)
        SetCtrlVal(aboutPanel, ABOUT_DRIVER_REV, driverRevision);
    SetCtrlVal(aboutPanel, ABOUT_VERSION, TMV72_VERSION);
    DisplayPanel(aboutPanel);
}
