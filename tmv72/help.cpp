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
    {2, 108, 0},  {3, 107, 0},  {4, 105, 1},  {6, 101, 1},  {8, 102, 1},  {9, 104, 1},
    {10, 103, 1}, {15, 110, 1}, {17, 110, 1}, {18, 110, 1}, {19, 110, 1}, {20, 110, 1},
    {21, 110, 1}, {22, 110, 1}, {23, 110, 1}, {24, 110, 1}, {26, 110, 1}, {28, 106, 0},
    {29, 111, 0}, {30, 111, 0}, {31, 111, 0}, {32, 111, 0}, {33, 111, 0}, {34, 111, 0},
    {35, 111, 0}, {36, 111, 0}, {37, 111, 0}, {38, 111, 0}, {39, 109, 1}, {40, 109, 1},
    {41, 109, 1}, {42, 109, 1}, {43, 109, 1}, {44, 109, 1}, {45, 109, 1}, {46, 109, 1},
    {48, 109, 1}, {50, 109, 1}, {47, 112, 1}, {49, 112, 1}, {51, 112, 1}, {53, 112, 1},
    {54, 112, 1}, {56, 112, 1}, {58, 112, 1}, {59, 112, 1}, {61, 112, 1}, {62, 112, 1},
    {63, 115, 0}, {64, 118, 0}, {65, 117, 0}, {66, 116, 0}, {67, 114, 1}, {82, 113, 0},
};

static const HelpTopic selectTopics[] = {
    {2, 132, 0},
    {3, 130, 0},
    {4, 131, 0},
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
