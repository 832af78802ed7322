/* Panel run-time: panels loaded from the resource file, control values and
 * attributes, list boxes, message boxes, the mouse cursor, the event loop,
 * deferred calls and the help calls.
 *
 * Every call runs on the one UI thread. A call that fails returns a negative
 * code (see UIE_* below) and changes nothing. The run-time has two back ends
 * behind this one interface: real Qt windows and a headless in-memory one.
 */
#ifndef TMV72_PLATFORM_USERINT_H
#define TMV72_PLATFORM_USERINT_H

#ifdef __cplusplus
extern "C" {
#endif

/* Events */
#define EVENT_NONE 0
#define EVENT_COMMIT 1
#define EVENT_LEFT_CLICK 3
#define EVENT_CLOSE 11
#define EVENT_TIMER_TICK 15

/* Attributes */
#define ATTR_CTRL_MODE 620
#define VAL_INDICATOR 0
#define VAL_HOT 1

/* Mouse cursor codes */
#define VAL_DEFAULT_CURSOR (-1)
#define VAL_CHECK_CURSOR 16 /* help mode armed */
#define VAL_HOUR_GLASS_CURSOR 17 /* busy */

/* Help commands */
#define HELP_CONTEXTPOPUP 8
#define HH_DISPLAY_TOPIC 0

/* Error codes of the run-time (all negative) */
#define UIE_NOT_INITIALIZED (-1)
#define UIE_BAD_PANEL (-2)
#define UIE_BAD_CONTROL (-3)
#define UIE_WRONG_TYPE (-4)
#define UIE_BAD_VALUE (-5)
#define UIE_BAD_ATTRIBUTE (-6)
#define UIE_FILE (-7)      /* the resource file cannot be found or read */
#define UIE_FORMAT (-8)    /* the resource file is malformed */
#define UIE_NO_PANEL (-9)  /* no panel with that resource ID */
#define UIE_NOT_LIST (-10)
#define UIE_BAD_INDEX (-11)
#define UIE_BAD_ARGUMENT (-12)
#define UIE_NO_ANSWER (-13) /* a confirmation box that nobody answered (headless) */
#define UIE_BUFFER_TOO_SMALL (-14)

typedef int (*CtrlCallbackPtr)(int panel, int control, int event, void *callbackData,
                               int eventData1, int eventData2);
typedef int (*PanelCallbackPtr)(int panel, int event, void *callbackData, int eventData1,
                                int eventData2);
typedef void (*MenuCallbackPtr)(int menuBar, int menuItem, void *callbackData, int panel);
typedef void (*DeferredCallbackPtr)(void *callbackData);

/* Start-up and shut-down of the run-time. InitCVIRTEEx returns 0 on failure
 * and 1 on success; a further call after a success returns 1 at once. The
 * command line is never looked at. */
int InitCVIRTEEx(int hInstance, char *argv[], void *reserved);
void CloseCVIRTE(void);

/* Callbacks are bound by name: the resource file names them, loading looks
 * them up here. Registering a name again replaces the function. Returns 0,
 * or UIE_BAD_ARGUMENT for an empty name or a null function. */
int RegisterCtrlCallback(const char *name, CtrlCallbackPtr fn);
int RegisterPanelCallback(const char *name, PanelCallbackPtr fn);
int RegisterMenuCallback(const char *name, MenuCallbackPtr fn);

/* Panels. The bare file name is looked for beside the executable, then in the
 * installed data folder; a path with a '/' is used as it is. */
int LoadPanel(int parentPanel, const char *fileName, int panelResourceId);
int DisplayPanel(int panel);
int HidePanel(int panel);
int DiscardPanel(int panel);
int DefaultPanel(int panel);

/* Event loop */
int RunUserInterface(void);
int QuitUserInterface(int returnCode);
int ProcessSystemEvents(void);
int ProcessDrawEvents(void);
int PostDeferredCall(DeferredCallbackPtr fn, void *callbackData);

/* Values. Int controls take ints, float numerics take doubles (stored as a
 * 4-byte float, coerced into the control's range), text controls take text.
 * A list's value is the int value of its selected row; setting it selects the
 * first row with that value. */
int SetCtrlValInt(int panel, int control, int value);
int SetCtrlValDouble(int panel, int control, double value);
int SetCtrlValString(int panel, int control, const char *value);
int GetCtrlValInt(int panel, int control, int *value);
int GetCtrlValFloat(int panel, int control, float *value);
int GetCtrlValDouble(int panel, int control, double *value);
/* Copies the text with its NUL; UIE_BUFFER_TOO_SMALL when it does not fit. */
int GetCtrlValString(int panel, int control, char *buffer, int bufferSize);

int SetCtrlAttribute(int panel, int control, int attribute, int value);
int GetCtrlAttribute(int panel, int control, int attribute, int *value);

/* List boxes */
int ClearListCtrl(int panel, int control);
int InsertListItem(int panel, int control, int index, const char *label, int value);
int GetNumListItems(int panel, int control, int *count);

/* Boxes. ConfirmPopup returns 1 when confirmed, 0 when declined, negative on
 * error. */
int MessagePopup(const char *title, const char *message);
int ConfirmPopup(const char *title, const char *message);

int SetMouseCursor(int cursorStyle);
int GetMouseCursor(int *cursorStyle);

/* Help */
int SystemHelp(const char *helpFile, int command, unsigned long topic, unsigned long data);
int ShowHtmlHelp(const char *helpFile, int command, void *additionalData);

#ifdef __cplusplus
} /* extern "C" */

/* Typed overloads for C++ callers. */
static inline int SetCtrlVal(int panel, int control, int value)
{
    return SetCtrlValInt(panel, control, value);
}
static inline int SetCtrlVal(int panel, int control, double value)
{
    return SetCtrlValDouble(panel, control, value);
}
static inline int SetCtrlVal(int panel, int control, const char *value)
{
    return SetCtrlValString(panel, control, value);
}
static inline int GetCtrlVal(int panel, int control, int *value)
{
    return GetCtrlValInt(panel, control, value);
}
static inline int GetCtrlVal(int panel, int control, float *value)
{
    return GetCtrlValFloat(panel, control, value);
}
static inline int GetCtrlVal(int panel, int control, double *value)
{
    return GetCtrlValDouble(panel, control, value);
}
#endif

#endif
