/* A vendor's VISA library as far as the dispatcher can tell: it exports the
 * VISA functions, answers with one VXI mainframe of two instruments, and
 * records every call it gets (fakevisa_log). */
#include "platform/visa.h"

#include <stdio.h>
#include <string.h>

/* Fixed handles: one for the resource manager and one for the find list. The two instruments get
   FAKE_FIRST_INSTR and FAKE_FIRST_INSTR + 1, in the order of the instruments table. */
#define FAKE_RM 0x7001u
#define FAKE_LIST 0x7002u
#define FAKE_FIRST_INSTR 0x7100u

/* The call log: each recorded entry followed by ';', in one static buffer. fakevisa_clear empties
   it. */
static char calls[8192];

static void record(const char *what)
{
    /* Appends after the current end. snprintf truncates, so once the buffer is full, later entries
       are cut short or dropped rather than written past it. */
    size_t used = strlen(calls);
    snprintf(calls + used, sizeof calls - used, "%s;", what);
}

const char *fakevisa_log(void)
{
    return calls;
}

void fakevisa_clear(void)
{
    calls[0] = '\0';
}

/* Values that viGetAttribute hands back; each numeric field is copied as exactly 2 bytes. */
struct instrument {
    const char *name;
    ViInt16 slot, mainframe, la;
    ViUInt16 model;
};

/* The names viFindRsrc and viFindNext return and the only names viOpen accepts. strcmp makes that
   acceptance exact and case-sensitive. */
static const struct instrument instruments[] = {
    {"VXI7::3::INSTR", 2, 0, 3, 0xF108},
    {"GPIB-VXI3::200::INSTR", 4, 0, 200, 0x201},
};

/* Index of the name the next viFindNext returns. viFindRsrc sets it to 1 after giving out name 0,
   and it is shared by every list. */
static unsigned nextMatch;

ViStatus viStatusDesc(ViObject vi, ViStatus status, ViChar desc[256])
{
    (void)vi;
    (void)status;
    /* A fixed answer, so viOpenDefaultRM can tell whether its call reached this function. */
    strcpy(desc, "fake");
    return VI_SUCCESS;
}

ViStatus viOpenDefaultRM(ViSession *rm)
{
    /* A library calls its own functions by their names too; they must stay
     * its own. */
    char desc[256] = "";
    /* If this call were bound to another library's viStatusDesc, desc would not read "fake", and
       the log would show "own-call-lost" instead of "own-call". */
    viStatusDesc(0, 0, desc);
    record(strcmp(desc, "fake") == 0 ? "own-call" : "own-call-lost");
    record("viOpenDefaultRM");
    *rm = FAKE_RM;
    return VI_SUCCESS;
}

ViStatus viFindRsrc(ViSession rm, ViConstString expr, ViFindList *list, ViUInt32 *count,
                    ViChar desc[VI_FIND_BUFLEN])
{
    char what[320];
    /* Logs the manager handle and the expression before checking the handle. The expression is
       otherwise ignored: a valid call always yields the same two names. */
    snprintf(what, sizeof what, "viFindRsrc(%u,%s)", rm, expr);
    record(what);
    if (rm != FAKE_RM)
        return VI_ERROR_INV_OBJECT;
    *list = FAKE_LIST;
    *count = 2;
    strcpy(desc, instruments[0].name);
    nextMatch = 1;
    return VI_SUCCESS;
}

ViStatus viFindNext(ViFindList list, ViChar desc[VI_FIND_BUFLEN])
{
    record("viFindNext");
    if (list != FAKE_LIST)
        return VI_ERROR_INV_OBJECT;
    /* After both names have been given out, every further call reports the end until viFindRsrc
       runs again. */
    if (nextMatch >= 2)
        return VI_ERROR_RSRC_NFOUND;
    strcpy(desc, instruments[nextMatch++].name);
    return VI_SUCCESS;
}

ViStatus viOpen(ViSession rm, ViConstRsrc name, ViAccessMode mode, ViUInt32 timeout, ViSession *vi)
{
    char what[320];
    snprintf(what, sizeof what, "viOpen(%s,%u,%u)", name, mode, timeout);
    record(what);
    if (rm != FAKE_RM)
        return VI_ERROR_INV_OBJECT;
    /* The index of the matching instrument becomes the handle's offset from FAKE_FIRST_INSTR.
       viGetAttribute relies on this to find the record again. */
    for (unsigned i = 0; i < 2; ++i) {
        if (strcmp(name, instruments[i].name) == 0) {
            *vi = FAKE_FIRST_INSTR + i;
            return VI_SUCCESS;
        }
    }
    return VI_ERROR_RSRC_NFOUND;
}

ViStatus viClose(ViObject vi)
{
    char what[32];
    snprintf(what, sizeof what, "viClose(%#x)", vi);
    record(what);
    return VI_SUCCESS;
}

ViStatus viGetAttribute(ViObject vi, ViAttr attr, void *value)
{
    record("viGetAttribute");
    /* Only the two instrument handles have attributes; FAKE_RM and FAKE_LIST are refused here. */
    if (vi < FAKE_FIRST_INSTR || vi > FAKE_FIRST_INSTR + 1)
        return VI_ERROR_INV_OBJECT;
    /* vi is within the two instrument handles here, so the subtraction gives 0 or 1. */
    const struct instrument *in = &instruments[vi - FAKE_FIRST_INSTR];
    switch (attr) {
    case VI_ATTR_SLOT:
        memcpy(value, &in->slot, 2);
        return VI_SUCCESS;
    case VI_ATTR_MAINFRAME_LA:
        memcpy(value, &in->mainframe, 2);
        return VI_SUCCESS;
    case VI_ATTR_VXI_LA:
        memcpy(value, &in->la, 2);
        return VI_SUCCESS;
    case VI_ATTR_MODEL_CODE:
        memcpy(value, &in->model, 2);
        return VI_SUCCESS;
    default:
        return VI_ERROR_NSUP_ATTR;
    }
}

ViStatus viIn16(ViSession vi, ViUInt16 space, ViBusAddress offset, ViUInt16 *value)
{
    (void)vi;
    char what[64];
    snprintf(what, sizeof what, "viIn16(%u,%#llx)", space, (unsigned long long)offset);
    record(what);
    *value = 0xBEEF;
    return VI_SUCCESS;
}

ViStatus viOut16(ViSession vi, ViUInt16 space, ViBusAddress offset, ViUInt16 value)
{
    (void)vi;
    char what[64];
    snprintf(what, sizeof what, "viOut16(%u,%#llx,%#x)", space, (unsigned long long)offset,
             value);
    record(what);
    return VI_SUCCESS;
}

ViStatus viMoveIn16(ViSession vi, ViUInt16 space, ViBusAddress offset, ViBusSize count,
                    ViUInt16 *buf)
{
    (void)vi;
    char what[64];
    snprintf(what, sizeof what, "viMoveIn16(%u,%#llx,%llu)", space, (unsigned long long)offset,
             (unsigned long long)count);
    record(what);
    for (ViBusSize i = 0; i < count; ++i)
        buf[i] = (ViUInt16)(0x100 + i);
    return VI_SUCCESS;
}
