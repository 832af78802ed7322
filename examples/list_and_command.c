/* Lists the ТМВ72-10 modules that VISA reaches, opens one and runs a timed
 * command on it: channel 3 on for half a second, then the channels' states.
 *
 *   list_and_command [RESOURCE]
 *
 * Without RESOURCE the first module found is used. Build it against the
 * installed driver:
 *   cc list_and_command.c $(pkg-config --cflags --libs rktmv72)
 * or with CMake: find_package(rktmv72) and link rktmv72::rktmv72.
 */
#include <rktmv72.h>

#include <stdio.h>
#include <string.h>

#define VXI_INSTRUMENTS "?*VXI[0-9]*::?*INSTR"

static int fail(ViSession session, const char *what, ViStatus status)
{
    ViChar text[RKTMV72_TEXT_LEN];
    rktmv72_error_message(session, status, text);
    fprintf(stderr, "%s: %s [0x%08X]\n", what, text, (unsigned)status);
    return 1;
}

/* Prints every ТМВ72-10 found (model code 0x108 in slots 1 to 12) and keeps
 * the first one's name in `first`. Returns the number found, or a negative
 * VISA status. */
static int list_modules(ViChar first[VI_FIND_BUFLEN])
{
    ViSession rm = VI_NULL;
    ViFindList found = VI_NULL;
    ViUInt32 count = 0;
    ViChar name[VI_FIND_BUFLEN];
    int modules = 0;
    ViStatus status = viOpenDefaultRM(&rm);
    if (status < VI_SUCCESS)
        return status;
    status = viFindRsrc(rm, VXI_INSTRUMENTS, &found, &count, name);
    for (ViUInt32 i = 0; status >= VI_SUCCESS && i < count; ++i) {
        ViSession vi = VI_NULL;
        if (i > 0 && (status = viFindNext(found, name)) < VI_SUCCESS)
            break;
        if ((status = viOpen(rm, name, VI_NO_LOCK, 0, &vi)) < VI_SUCCESS)
            break;
        ViInt16 slot = -1;
        ViUInt16 model = 0;
        viGetAttribute(vi, VI_ATTR_SLOT, &slot);
        viGetAttribute(vi, VI_ATTR_MODEL_CODE, &model);
        viClose(vi);
        if (slot >= 1 && slot <= 12 && RKTMV72_IS_MODULE(model)) {
            printf("%s (slot %d)\n", name, slot);
            if (modules++ == 0)
                strcpy(first, name);
        }
    }
    if (found != VI_NULL)
        viClose(found);
    viClose(rm);
    return status == VI_ERROR_RSRC_NFOUND || status >= VI_SUCCESS ? modules : status;
}

int main(int argc, char **argv)
{
    ViChar resource[VI_FIND_BUFLEN] = "";
    const int found = list_modules(resource);
    if (found < 0)
        return fail(VI_NULL, "VISA", found);
    if (argc > 1)
        snprintf(resource, sizeof resource, "%s", argv[1]);
    else if (found == 0) {
        fprintf(stderr, "no ТМВ72-10 module found\n");
        return 1;
    }

    /* The identity query checks that it is a ТМВ72-10; no reset, which on
     * real hardware would switch every channel off. */
    ViSession session = VI_NULL;
    ViStatus status = rktmv72_init(resource, VI_TRUE, VI_FALSE, &session);
    if (status < VI_SUCCESS)
        return fail(session, resource, status);

    ViUInt16 states[RKTMV72_CHANNELS];
    if ((status = rktmv72_command(session, 3, 0.5)) < VI_SUCCESS ||
        (status = rktmv72_state(session, states)) < VI_SUCCESS) {
        fail(session, resource, status);
        rktmv72_close(session);
        return 1;
    }
    printf("%s: channel 3 on for 0.5 s; states:", resource);
    for (int n = 0; n < RKTMV72_CHANNELS; ++n)
        printf(" %u", (unsigned)states[n]);
    printf("\n");
    return rktmv72_close(session) < VI_SUCCESS ? 1 : 0;
}
