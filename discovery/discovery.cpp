#include "platform/discovery.h"

#include <cstring>
#include <new>

InstrInfo instrList[kInstrListSize];
ViSession defaultRM;

namespace {

const char kVxiInstruments[] = "?*VXI[0-9]*::?*INSTR";

// Slots 0 to 12 are the slots of a VXI mainframe.
const unsigned short kSlotCount = 13;

// What the name of a match gives: the run of letters at its start and the
// interface number before its first ':'. False when the name or the run does
// not fit its field of InstrInfo: such a match is skipped, never cut, since a
// cut name would name another resource.
bool parseName(const char *name, char intfName[sizeof InstrInfo::intfName],
               unsigned short &board)
{
    const size_t length = std::strlen(name);
    if (length >= sizeof InstrInfo::rsrcName)
        return false;

    // The run of letters: every character from 'A' up (taken as a signed
    // byte, so no byte of 128 or more belongs to it).
    size_t run = 0;
    while (static_cast<signed char>(name[run]) >= 'A')
        ++run;
    if (run >= sizeof InstrInfo::intfName)
        return false;
    std::memcpy(intfName, name, run);
    intfName[run] = '\0';

    // The interface number: the whole decimal number standing right before
    // the first ':' after the run (VXI12::3::INSTR gives 12); 0 without one.
    board = 0;
    const char *colon = std::strchr(name + run, ':');
    if (colon) {
        const char *digits = colon;
        while (digits > name && digits[-1] >= '0' && digits[-1] <= '9')
            --digits;
        unsigned int value = 0;
        for (const char *p = digits; p < colon; ++p)
            value = value * 10 + static_cast<unsigned int>(*p - '0');
        board = static_cast<unsigned short>(value);
    }
    return true;
}

// Gives up the search after a failure: closes the find list and the
// resource manager and drops what was found.
int fail(ViStatus status, ViFindList findList, InstrInfo *scratch)
{
    viClose(findList);
    viClose(defaultRM);
    defaultRM = VI_NULL;
    delete[] scratch;
    return status;
}

} // namespace

int FindVISAinstruments(void)
{
    ViStatus status = viOpenDefaultRM(&defaultRM);
    if (status < 0) {
        defaultRM = VI_NULL;
        return status;
    }

    ViFindList findList = VI_NULL;
    ViUInt32 count = 0;
    char name[VI_FIND_BUFLEN] = {};
    status = viFindRsrc(defaultRM, kVxiInstruments, &findList, &count, name);
    if (status < 0) {
        viClose(defaultRM);
        defaultRM = VI_NULL;
        return status;
    }

    InstrInfo *scratch = new (std::nothrow) InstrInfo[kInstrListSize]();
    if (!scratch)
        return fail(VI_ERROR_ALLOC, findList, nullptr);

    int recorded = 0;
    for (ViUInt32 match = 0; match < count; ++match) {
        if (match > 0) {
            status = viFindNext(findList, name);
            if (status < 0)
                return fail(status, findList, scratch);
        }
        name[VI_FIND_BUFLEN - 1] = '\0';

        ViSession instr = VI_NULL;
        status = viOpen(defaultRM, name, VI_NO_LOCK, 0, &instr);
        if (status < 0)
            return fail(status, findList, scratch);

        InstrInfo info = {};
        ViInt16 slot = -1; // a slot that cannot be read is a slot VISA cannot tell
        if (parseName(name, info.intfName, info.board)) {
            viGetAttribute(instr, VI_ATTR_SLOT, &slot);
            if (static_cast<unsigned short>(slot) < kSlotCount) {
                info.slot = static_cast<unsigned short>(slot);
                ViInt16 mainframeLA = -1;
                viGetAttribute(instr, VI_ATTR_MAINFRAME_LA, &mainframeLA);
                info.mainframeLA = static_cast<unsigned short>(mainframeLA);
                std::strcpy(info.rsrcName, name);
                ViInt16 logicalAddr = -1;
                viGetAttribute(instr, VI_ATTR_VXI_LA, &logicalAddr);
                info.logicalAddr = static_cast<unsigned short>(logicalAddr);
                ViUInt16 modelCode = 0;
                viGetAttribute(instr, VI_ATTR_MODEL_CODE, &modelCode);
                info.modelCode = modelCode & 0xFFF;
                scratch[recorded++] = info;
            }
        }
        // A probe session whose close failed would stay open for the whole
        // run: it is closed once more.
        if (viClose(instr) < 0)
            viClose(instr);

        if (recorded == kInstrListSize)
            break; // the table is full: the rest of the matches are not examined
    }
    if (viClose(findList) < 0)
        viClose(findList);

    // Only slots 1 to 12 hold instruments; slot 0 holds the mainframe's
    // controller.
    int copied = 0;
    for (int i = 0; i < recorded; ++i) {
        if (scratch[i].slot == 0)
            continue;
        instrList[copied] = scratch[i];
        instrList[copied].session = 0;
        ++copied;
    }
    delete[] scratch;
    return copied;
}

void CloseVISAinstruments(void)
{
    if (defaultRM == VI_NULL)
        return;
    viClose(defaultRM);
    defaultRM = VI_NULL;
}
