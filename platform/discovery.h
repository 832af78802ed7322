// Finding the VXI instruments at start-up: every VXI and GPIB-VXI INSTR
// resource that VISA can reach is examined once, and those in slots 1 to 12
// of a mainframe are recorded in instrList.
#pragma once

#include "platform/visa.h"

// The size of instrList and of discovery's working table.
constexpr int kInstrListSize = 256;

struct InstrInfo {
    char rsrcName[32];          // the resource name as the search returned it
    unsigned short modelCode;   // VXI model code, low 12 bits
    unsigned int session;       // the driver session opened for it; 0: none
    unsigned short board;       // the interface number in the name
    unsigned short mainframeLA; // logical address of its mainframe
    unsigned short logicalAddr; // its own logical address
    unsigned short slot;        // its slot in the mainframe
    char intfName[12];          // the letters at the start of the name (VXI, GPIB)
};

// The instruments found, in search order; the rest of the table is zero.
extern InstrInfo instrList[kInstrListSize];

// The default resource manager that discovery opened; it stays open for the
// whole run once discovery has succeeded, until CloseVISAinstruments (0
// otherwise).
extern ViSession defaultRM;

// Fills instrList. Returns the number of instruments recorded, or the
// negative VISA status of the call that failed (VI_ERROR_ALLOC when the
// working table cannot be had); on failure instrList stays all zero and
// everything discovery opened is closed.
int FindVISAinstruments(void);

// Closes what discovery left open (the default resource manager) when the
// program ends; instrList stays as it is. Nothing to do when discovery has
// not run, failed, or was closed already.
void CloseVISAinstruments(void);
