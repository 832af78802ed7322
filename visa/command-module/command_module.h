// VISA over GPIB-VXI command modules (the E1406A class): the devices of a
// VXI mainframe reached through its slot-0 command module's system
// instrument, register by register in its SCPI (dialect.h), without a
// vendor's VISA. Controller n (the n-th transport) serves the resources
// GPIB-VXI<n>::<la>::INSTR, one for every device it lists, the command
// module itself at its own logical address among them, as VISA lists it.
//
// What the bus pays: every VISA call that reaches a register is one query
// (one message written, one answer read). A write carries ";:SYST:ERR?" and
// is confirmed by its answer; a read carries it too, so that a refused
// access is never taken for a value. The configuration is read once per
// controller when the first resource manager is opened.
#pragma once

#include "visa/backend.h"
#include "visa/command-module/dialect.h"
#include "visa/command-module/transport.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace cmdmod {

class CommandModuleBackend : public visasim::Backend {
public:
    struct Options {
        // VXI:READ?/VXI:WRITE or DIAG:PEEK?/DIAG:POKE for a single register
        // (the manuals rank the second faster).
        scpi::RegisterCommands registers = scpi::RegisterCommands::Diagnostic;
        unsigned timeoutMs = 2000; // VI_ATTR_TMO_VALUE of a new session
    };

    explicit CommandModuleBackend(std::vector<std::unique_ptr<Transport>> controllers);
    CommandModuleBackend(std::vector<std::unique_ptr<Transport>> controllers, Options options);
    ~CommandModuleBackend() override;

    ViStatus openDefaultRM(ViSession *rm) override;
    ViStatus findRsrc(ViSession rm, ViConstString expr, ViFindList *list, ViUInt32 *count,
                      ViChar desc[VI_FIND_BUFLEN]) override;
    ViStatus findNext(ViFindList list, ViChar desc[VI_FIND_BUFLEN]) override;
    ViStatus open(ViSession rm, ViConstRsrc name, ViAccessMode mode, ViUInt32 timeout,
                  ViSession *vi) override;
    ViStatus close(ViObject vi) override;
    ViStatus getAttribute(ViObject vi, ViAttr attr, void *value) override;
    ViStatus in16(ViSession vi, ViUInt16 space, ViBusAddress offset, ViUInt16 *value) override;
    ViStatus out16(ViSession vi, ViUInt16 space, ViBusAddress offset, ViUInt16 value) override;
    ViStatus moveIn16(ViSession vi, ViUInt16 space, ViBusAddress offset, ViBusSize count,
                      ViUInt16 *buf) override;
    ViStatus statusDesc(ViObject vi, ViStatus status, ViChar desc[256]) override;
    void closeAll() override;
    ViStatus moveOut16(ViSession vi, ViUInt16 space, ViBusAddress offset, ViBusSize count,
                       ViUInt16 *buf) override;
    ViStatus setAttribute(ViObject vi, ViAttr attr, ViAttrState value) override;
    ViStatus parseRsrc(ViSession rm, ViConstRsrc name, ViUInt16 *intfType, ViUInt16 *intfNum,
                       ViChar *rsrcClass, ViChar *expandedName, ViChar *alias) override;
    ViStatus eventsOff(bool discard, ViSession vi, ViEventType event, ViUInt16 mechanism) override;
    // A session's lock locks the command module whole: the controller's
    // transport is locked while any session of this process holds one, and
    // the other sessions reach none of its devices meanwhile.
    ViStatus lock(ViSession vi, ViAccessMode lockType, ViUInt32 timeout) override;
    ViStatus unlock(ViSession vi) override;

    // How each controller fared when the configuration was last read, for
    // the trace and the operator.
    enum class Reach { NotTried, Reached, Refused, TimedOut, Failed };
    struct ControllerState {
        std::string describe; // the transport's describe()
        Reach reach = Reach::NotTried;
        ViStatus status = VI_SUCCESS; // what stopped it, VI_SUCCESS when reached
        std::string reason;           // one line, empty when reached
        std::size_t devices = 0;      // how many it listed
    };
    std::vector<ControllerState> controllerStates() const;
    static const char *reachName(Reach reach);

private:
    struct Device {
        scpi::DeviceRecord record;
        std::string name; // GPIB-VXI<n>::<la>::INSTR
    };
    struct Controller {
        std::unique_ptr<Transport> transport;
        ControllerState state;
        std::vector<Device> devices;
        ViSession lockHolder = VI_NULL; // the session of this process that holds the lock
        unsigned lockCount = 0;         // its nesting
    };
    enum class Kind { Rm, FindList, Instr };
    struct Object {
        Kind kind = Kind::Rm;
        ViSession rm = VI_NULL;
        std::vector<std::string> matches; // a find list's names
        std::size_t next = 0;
        std::size_t controller = 0; // an instrument's
        std::size_t device = 0;
        ViUInt32 timeoutMs = 0;
    };

    void readConfiguration();
    void readControllerConfiguration(Controller &c, std::size_t index);
    ViStatus query(Controller &c, const std::string &message, std::string &answer,
                   std::size_t limit, ViUInt32 timeoutMs);
    ViStatus refusal(Controller &c, const scpi::ErrorAnswer &error);
    ViStatus errorAnswerStatus(Controller &c, std::string_view answer);
    ViStatus registerAccess(ViSession vi, ViUInt16 space, ViBusAddress offset, ViBusSize count,
                            const void *buf, Object *&o);
    ViStatus instrument(ViSession vi, Object *&o);
    void dropLock(ViObject vi);
    static ViStatus checkRange(ViUInt16 space, ViBusAddress offset, ViBusSize count);

    std::vector<Controller> controllers_;
    Options options_;
    std::map<ViObject, Object> objects_;
};

} // namespace cmdmod
