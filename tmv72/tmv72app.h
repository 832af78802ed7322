// The application's shared state and the functions its parts call one
// another through. Everything here runs on the one UI thread.
#pragma once

#include "platform/rktmv72.h"
#include "platform/userint.h"
#include "tmv72/discovery.h"
#include "tmv72/tmv72.h"

#define TMV72_VERSION "1.04"
#define TMV72_HELP_FILE "TMV72.hlp"
#define TMV72_HTML_HELP_FILE "TMV72.chm"
#define TMV72_UIR_FILE "tmv72.uir"

/* Panels: one table of three handles, in the order main, selection, About. */
extern int panelHandles[3];
inline int &mainPanel = panelHandles[0];
inline int &selectPanel = panelHandles[1];
inline int &aboutPanel = panelHandles[2];

extern int pollEnabled;
extern int demoMode;
extern int helpMode;
extern ViSession instrSession;
extern ViStatus status;
extern char msgBuf[RKTMV72_TEXT_LEN];
extern ViInt16 channelFlags[RKTMV72_CHANNELS];
extern ViUInt16 channelStates[RKTMV72_CHANNELS];
extern int lastChannel;
extern float commandTime;
extern int manualState;
extern float savedTimes[RKTMV72_CHANNELS];
extern float savedGroupTime;
extern int numListed;
extern InstrInfo *curInstr;
extern char driverRevision[RKTMV72_TEXT_LEN];
extern char instrRevision[RKTMV72_TEXT_LEN];

/* Start-up */
int WinMain(int hInstance, int hPrevInstance, char *lpszCmdLine, int nCmdShow);
/* The process entry: starts the run-time, registers the callbacks, runs
 * WinMain and closes the run-time. Returns the process's exit code. */
int tmv72ProcessEntry(void);
void RegisterTmv72Callbacks(void);

/* Module list and connection */
int SetListInstrs(void);
int SetCurInstr(void);

/* Operation state, error report and panel reset */
int osch_tmv72(ViStatus failedStatus);
void ResetPanel(void);
void ShowDemoNotice(void);

/* Context help: returns 1 when help mode was armed and help was shown for the
 * control instead of its work (the caller then returns 0). */
int ContextHelpPrefix(int panel, int control);
int HelpWop(int panel, int control);
void TekUst1(void);
void TekUst2(void *data);

/* Callbacks, bound by name from the resource file */
int CloseCallback(int panel, int event, void *callbackData, int eventData1, int eventData2);
int clouse_main(int panel, int control, int event, void *callbackData, int eventData1,
                int eventData2);
int ClosePanelCallback(int panel, int control, int event, void *callbackData, int eventData1,
                       int eventData2);
int reset_main(int panel, int control, int event, void *callbackData, int eventData1,
               int eventData2);
int test(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
int teimer(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
int zap(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
int zap2(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
int zap4(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
int o_u(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
int o_u_1(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
int W1(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
int SI_ok(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
int SelList(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
void MnuProgExit(int menuBar, int menuItem, void *callbackData, int panel);
void W_Selekt(int menuBar, int menuItem, void *callbackData, int panel);
void W_HELP1(int menuBar, int menuItem, void *callbackData, int panel);
void W_HELP2(int menuBar, int menuItem, void *callbackData, int panel);
void W_HELP3(int menuBar, int menuItem, void *callbackData, int panel);
