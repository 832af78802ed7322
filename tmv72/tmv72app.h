// The application's shared state and the functions its parts call one
// another through. Everything here runs on the one UI thread.
#pragma once

#include "platform/rktmv72.h"
#include "platform/userint.h"
#include "platform/discovery.h"
#include "tmv72/tmv72.h"
#include "tmv72/version.h" /* TMV72_VERSION, from the build */

#define TMV72_HELP_FILE "TMV72.hlp"
#define TMV72_HTML_HELP_FILE "TMV72.chm"
#define TMV72_UIR_FILE "tmv72.uir"

/* Panels: one table of three handles, in the order main, selection, About. */
extern int panelHandles[3];
inline int &mainPanel = panelHandles[0];
inline int &selectPanel = panelHandles[1];
inline int &aboutPanel = panelHandles[2];

/* The timer reads the channel states only while this is set. */
extern int pollEnabled;
/* No module was found at start-up: the panel answers every command with a
 * notice and never calls the driver for it. */
extern int demoMode;
/* "Что это?" was chosen: the next click on a control shows its help. */
extern int helpMode;
/* The driver session to the connected module; 0: none. */
extern ViSession instrSession;
/* A confirmed exit met a failed close and stayed: the next one ends the
 * program whatever the close answers. */
extern int exitCloseFailed;
/* How many modules the selection list shows. */
extern int numListed;
/* The module chosen on the selection panel, in instrList; nullptr: none yet. */
extern InstrInfo *curInstr;

/* Start-up */
/* The process entry: starts the run-time, registers the callbacks, loads the
 * panels, runs the event loop and closes the run-time. Returns the process's
 * exit code. */
int tmv72ProcessEntry(void);
/* Binds the resource file's callback names to the functions below. */
void RegisterTmv72Callbacks(void);

/* Module list and connection */
/* Fills the selection list with the ТМВ72-10 modules of instrList; returns
 * how many it lists. */
int ListModules(void);
/* Opens a session to the module chosen in the selection list, closing the
 * one before; returns 0, or -1 when nothing usable is chosen or the driver
 * could not open it. */
int ConnectChosenModule(void);

/* Error report and panel reset */
/* The driver's text of a status; it stays valid until the driver's next text
 * for the panel (a status's text or the self-test's report). */
const char *DriverStatusText(ViStatus status);
/* Lights the error lamp and shows the driver's text for a failed call. */
void ReportDriverFailure(ViStatus failedStatus);
/* All three panels to their defaults, the module's place and lamp shown
 * again, and, outside demo mode, the module reset. */
void ResetPanelsAndModule(void);
void ShowDemoNotice(void);

/* Context help */
/* When help mode is armed, disarms it and shows the help of the control
 * instead of its work; returns true then (the callback does nothing more). */
bool AnsweredByContextHelp(int panel, int control);
/* True when a callback has work to do: the event is a commit and the
 * operator did not click the control for its help. */
bool OperatorCommitted(int panel, int control, int event);

/* Callbacks, bound by name from the resource file (RegisterTmv72Callbacks) */
/* Main panel's close box: asks, closes the session, ends the event loop. */
int ConfirmExit(int panel, int event, void *callbackData, int eventData1, int eventData2);
/* "Выход" button and menu item: as the close box. */
int ExitByButton(int panel, int control, int event, void *callbackData, int eventData1,
                 int eventData2);
void ExitByMenu(int menuBar, int menuItem, void *callbackData, int panel);
/* "Закрыть" on the selection and About panels. */
int HidePanelOnClose(int panel, int control, int event, void *callbackData, int eventData1,
                     int eventData2);
/* "Сброс" */
int ResetModule(int panel, int control, int event, void *callbackData, int eventData1,
                int eventData2);
/* "Самоконтроль" */
int RunSelfTest(int panel, int control, int event, void *callbackData, int eventData1,
                int eventData2);
/* The panel's timer */
int PollChannelStates(int panel, int control, int event, void *callbackData, int eventData1,
                      int eventData2);
/* "Пуск": each selected channel on for its own time */
int StartTimedCommand(int panel, int control, int event, void *callbackData, int eventData1,
                      int eventData2);
/* "Команда": the selected channels on for the common time */
int SendGroupCommand(int panel, int control, int event, void *callbackData, int eventData1,
                     int eventData2);
/* "Включить" / "Выключить" */
int SwitchChannelsByHand(int panel, int control, int event, void *callbackData, int eventData1,
                         int eventData2);
/* "Выбрать все" */
int SelectAllChannels(int panel, int control, int event, void *callbackData, int eventData1,
                      int eventData2);
/* A channel's select toggle */
int ClearSelectAll(int panel, int control, int event, void *callbackData, int eventData1,
                   int eventData2);
/* Controls with no work of their own: only their help */
int ShowHelpOnClick(int panel, int control, int event, void *callbackData, int eventData1,
                    int eventData2);
/* Selection panel: "Подключить" and the list */
int ConnectByButton(int panel, int control, int event, void *callbackData, int eventData1,
                    int eventData2);
int ConnectByListClick(int panel, int control, int event, void *callbackData, int eventData1,
                       int eventData2);
/* Menu: "Выбор модуля…", "Содержание", "О программе", "Что это?" */
void OpenModuleSelection(int menuBar, int menuItem, void *callbackData, int panel);
void OpenManual(int menuBar, int menuItem, void *callbackData, int panel);
void ShowAbout(int menuBar, int menuItem, void *callbackData, int panel);
void ArmContextHelp(int menuBar, int menuItem, void *callbackData, int panel);
