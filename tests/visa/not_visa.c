/* A shared library that is not a VISA library: it has one VISA function
 * and lacks the others. */
#include "platform/visa.h"

ViStatus viOpenDefaultRM(ViSession *rm)
{
    *rm = 1;
    return VI_SUCCESS;
}
