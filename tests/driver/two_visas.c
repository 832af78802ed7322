/* The driver in a C program that also links a vendor's VISA library ahead of
 * the driver and libtmv72visa: the program's own VISA calls by the standard's
 * names go to the vendor's library (the stand-in libvisa.so, which records
 * them), and the driver still runs on its own VISA, the simulated mainframe
 * named on the command line.
 *   tmv72_tests_driver_two_visas <mainframe.yaml> <resource>
 */
#include "platform/rktmv72.h"
#include "visa/visa_control.h"

#include <stdio.h>
#include <string.h>

const char *fakevisa_log(void);
void fakevisa_clear(void);

static int failures = 0;

static void check(int ok, const char *what, ViStatus st)
{
    if (!ok) {
        fprintf(stderr, "FAILED: %s (status 0x%08X)\n", what, (unsigned)st);
        failures++;
    }
}

int main(int argc, char **argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: %s <mainframe.yaml> <resource>\n", argv[0]);
        return 2;
    }
    tmv72visa_use_simulator_only(argv[1]);
    fakevisa_clear();

    /* The program's own call by name is the vendor's. */
    ViSession rm = VI_NULL;
    ViStatus st = viOpenDefaultRM(&rm);
    check(st == VI_SUCCESS && strstr(fakevisa_log(), "viOpenDefaultRM") != NULL,
          "the program's viOpenDefaultRM reaches the vendor's library", st);
    fakevisa_clear();

    ViSession session = 0;
    st = rktmv72_init(argv[2], VI_TRUE, VI_TRUE, &session);
    check(st == VI_SUCCESS && session != 0, "rktmv72_init on the simulated mainframe", st);
    if (st == VI_SUCCESS) {
        ViUInt16 states[RKTMV72_CHANNELS];
        st = rktmv72_state(session, states);
        check(st == VI_SUCCESS, "rktmv72_state", st);
        st = rktmv72_reset(session);
        check(st == VI_SUCCESS, "rktmv72_reset", st);
        st = rktmv72_close(session);
        check(st == VI_SUCCESS, "rktmv72_close", st);
    }
    check(fakevisa_log()[0] == '\0', "the driver made no call of the vendor's library", 0);
    if (fakevisa_log()[0] != '\0')
        fprintf(stderr, "the vendor's library got: %s\n", fakevisa_log());
    tmv72visa_reset();
    return failures == 0 ? 0 : 1;
}
