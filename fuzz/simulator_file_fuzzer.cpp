// The simulated VXI system's file on any bytes, through VISA as the program
// uses it: open the resource manager, list the instruments, open each and
// read its first configuration register, close everything.
#include "fuzz/scratch_file.h"
#include "platform/visa.h"
#include "visa/visa_control.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static const ScratchFile file("mainframe.yaml");
    file.write(data, size);
    tmv72visa_reset();
    tmv72visa_use_simulator_only(file.path().c_str());
    ViSession rm = VI_NULL;
    if (viOpenDefaultRM(&rm) < 0)
        return 0;
    ViFindList list = VI_NULL;
    ViUInt32 count = 0;
    ViChar desc[VI_FIND_BUFLEN];
    std::memset(desc, 0x7F, sizeof desc);
    if (viFindRsrc(rm, "?*INSTR", &list, &count, desc) >= 0) {
        for (ViUInt32 i = 0; i < count && i < 300; ++i) {
            if (!std::memchr(desc, '\0', sizeof desc))
                __builtin_trap(); // a name must end inside its buffer
            ViSession vi = VI_NULL;
            if (viOpen(rm, desc, VI_NO_LOCK, 0, &vi) >= 0) {
                ViUInt16 id = 0;
                viIn16(vi, VI_A16_SPACE, 0, &id);
                viClose(vi);
            }
            if (i + 1 < count && viFindNext(list, desc) < 0)
                break;
        }
        viClose(list);
    }
    viClose(rm);
    return 0;
}
