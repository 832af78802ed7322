/* Panels and controls of the resource file tmv72.uir.
 *
 * Every number here is the ID that the resource file gives the panel or
 * control; the file and this header are kept in step (the run-time's tests
 * check one against the other). Includes only the driver's header, for the
 * number of channels; usable from C and C++.
 */
#ifndef TMV72_TMV72_H
#define TMV72_TMV72_H

#include "platform/rktmv72.h"

/* Panels (resource IDs) */
#define ABOUT_PANEL 1
#define MAIN_PANEL 2
#define SELECT_PANEL 3

/* About panel */
#define ABOUT_CLOSE 2      /* "Закрыть" */
#define ABOUT_VERSION 3    /* text: the program's version */
#define ABOUT_DRIVER_REV 4 /* text: the driver's revision, up to 255 characters */
#define ABOUT_TITLE 5      /* label */

/* Main panel */
#define MAIN_EXIT 2        /* "Выход" */
#define MAIN_RESET 3       /* "Сброс" */
#define MAIN_ERROR_LED 4   /* int 0/1 */
#define MAIN_TITLE 5       /* label */
#define MAIN_ONLINE_LED 6  /* int 0/1 */
#define MAIN_BOARD 8       /* int indicator */
#define MAIN_SLOT 9        /* int indicator */
#define MAIN_MAINFRAME 10  /* int indicator */
#define MAIN_TIME_10 15    /* float, seconds */
#define MAIN_TIME_9 17
#define MAIN_TIME_8 18
#define MAIN_TIME_7 19
#define MAIN_TIME_6 20
#define MAIN_TIME_5 21
#define MAIN_TIME_4 22
#define MAIN_TIME_3 23
#define MAIN_TIME_2 24
#define MAIN_TIME_1 26
#define MAIN_SELFTEST 28   /* toggle, int 0/1 */
#define MAIN_SELECT_10 29  /* select toggles, int 0/1 */
#define MAIN_SELECT_9 30
#define MAIN_SELECT_8 31
#define MAIN_SELECT_7 32
#define MAIN_SELECT_6 33
#define MAIN_SELECT_5 34
#define MAIN_SELECT_4 35
#define MAIN_SELECT_3 36
#define MAIN_SELECT_2 37
#define MAIN_SELECT_1 38
#define MAIN_CHAN_10 39    /* channel numbers, labels "1".."10" */
#define MAIN_CHAN_9 40
#define MAIN_CHAN_8 41
#define MAIN_CHAN_7 42
#define MAIN_CHAN_6 43
#define MAIN_CHAN_5 44
#define MAIN_CHAN_4 45
#define MAIN_CHAN_3 46
#define MAIN_STATE_10 47   /* state LEDs, int 0..65535 */
#define MAIN_CHAN_2 48
#define MAIN_STATE_9 49
#define MAIN_CHAN_1 50
#define MAIN_STATE_8 51
#define MAIN_STATE_7 53
#define MAIN_STATE_6 54
#define MAIN_STATE_5 56
#define MAIN_STATE_4 58
#define MAIN_STATE_3 59
#define MAIN_STATE_2 61
#define MAIN_STATE_1 62
#define MAIN_START 63      /* "Пуск": timed start */
#define MAIN_GROUP_CMD 64  /* "Команда": command with the common time */
#define MAIN_MANUAL_ON 65  /* "Включить" */
#define MAIN_MANUAL_OFF 66 /* "Выключить" */
#define MAIN_GROUP_TIME 67 /* float, seconds */
#define MAIN_SELECT_ALL 82 /* toggle, int 0/1 */
#define MAIN_TIMER 83      /* timer control */

/* Main panel's menu bar */
#define MAIN_MENUBAR 1
#define MENU_FILE 2
#define MENU_FILE_EXIT 3
#define MENU_MODULE 4
#define MENU_MODULE_SELECT 5
#define MENU_MODULE_JOURNAL 10 /* opens the journal window, no callback */
#define MENU_HELP 6
#define MENU_HELP_CONTENTS 7
#define MENU_HELP_WHATSTHIS 8
#define MENU_HELP_ABOUT 9

/* Selection panel */
#define SELECT_CONNECT 2   /* "Подключить" */
#define SELECT_LIST 3      /* list: rows of modules, value = index in the instrument table */
#define SELECT_CLOSE 4     /* "Закрыть" */
#define SELECT_HINT 5      /* label */

/* The channel tables: element n-1 belongs to channel n. */
static const int chanSelectCtrl[RKTMV72_CHANNELS] = {
    MAIN_SELECT_1, MAIN_SELECT_2, MAIN_SELECT_3, MAIN_SELECT_4, MAIN_SELECT_5,
    MAIN_SELECT_6, MAIN_SELECT_7, MAIN_SELECT_8, MAIN_SELECT_9, MAIN_SELECT_10};
static const int chanTimeCtrl[RKTMV72_CHANNELS] = {
    MAIN_TIME_1, MAIN_TIME_2, MAIN_TIME_3, MAIN_TIME_4, MAIN_TIME_5,
    MAIN_TIME_6, MAIN_TIME_7, MAIN_TIME_8, MAIN_TIME_9, MAIN_TIME_10};
static const int chanStateCtrl[RKTMV72_CHANNELS] = {
    MAIN_STATE_1, MAIN_STATE_2, MAIN_STATE_3, MAIN_STATE_4, MAIN_STATE_5,
    MAIN_STATE_6, MAIN_STATE_7, MAIN_STATE_8, MAIN_STATE_9, MAIN_STATE_10};

#endif
