// VISA sessions over GPIB-VXI command modules: the configuration each
// controller lists, and every register access as one query in the modules'
// SCPI.
#include "visa/command-module/command_module.h"

#include "visa/handles.h"
#include "visa/rsrc_expr.h"

#include <algorithm>
#include <cstring>

namespace cmdmod {

namespace {

using visasim::copyName;
using visasim::newHandle;

// Longest resource expression findRsrc accepts; strnlen stops one past it, so an unterminated or
// longer text is refused as VI_ERROR_INV_EXPR without being read further.
constexpr std::size_t kMaxExpressionLength = 4096;
constexpr ViBusAddress kA16BlockBytes = scpi::kA16BlockBytes;
// An answer to a single query: a number or an error answer, with room.
constexpr std::size_t kShortAnswerLimit = 64 + scpi::kMaxErrorText + 16;
// VXI:CONF:DLIS? for a full mainframe: 256 records of four short strings.
constexpr std::size_t kRecordsAnswerLimit = 256 * 512;
// What the 16-bit slot, mainframe and class attributes report when the device record holds a
// negative value for them.
constexpr ViInt16 kUnknown = -1;

// Builds the name a device is listed and found under; the controller's index in controllers_ is
// the board number, so the second controller's device at logical address 24 is
// GPIB-VXI1::24::INSTR.
std::string resourceName(std::size_t controller, unsigned la)
{
    return "GPIB-VXI" + std::to_string(controller) + "::" + std::to_string(la) + "::INSTR";
}

// GPIB-VXI[board]::la[::INSTR], any case: the board and the logical address.
bool parseResourceName(std::string_view name, std::size_t &board, unsigned &la)
{
    // The name is upper-cased into a copy so that prefix and suffix compare in any case;
    // "gpib-vxi0::24::instr" is accepted like the upper-case form.
    std::string upper;
    for (char c : name)
        upper += c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    std::string_view s = upper;
    constexpr std::string_view kPrefix = "GPIB-VXI";
    if (s.substr(0, kPrefix.size()) != kPrefix)
        return false;
    s.remove_prefix(kPrefix.size());
    // Reads a decimal number at the front of s: at most six digits, none left after them, and not
    // above max. It consumes the digits only on success, so a failure leaves s as it was.
    auto number = [&s](unsigned long max, unsigned long &out) {
        std::size_t i = 0;
        out = 0;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9' && i < 6)
            out = out * 10 + static_cast<unsigned long>(s[i++] - '0');
        if (i == 0 || (i < s.size() && s[i] >= '0' && s[i] <= '9') || out > max)
            return false;
        s.remove_prefix(i);
        return true;
    };
    unsigned long b = 0, l = 0;
    // The board number may be left out: "GPIB-VXI::24" starts with ':' and keeps board 0, while
    // "GPIB-VXI" alone fails the "::" test below.
    if (!s.empty() && s.front() != ':' && !number(1000, b))
        return false;
    if (s.substr(0, 2) != "::")
        return false;
    s.remove_prefix(2);
    if (!number(scpi::kMaxLogicalAddress, l))
        return false;
    // PyVISA, knowing no GPIB-VXI names, writes them as GPIB ones with a
    // secondary address 0 (GPIB-VXI0::24::0::INSTR): the same resource.
    if (s == "::0" || s == "::0::INSTR")
        s.remove_prefix(3);
    // After the logical address only nothing or "::INSTR" may follow, so "GPIB-VXI0::24::MEMACC"
    // is not a resource of this back end.
    if (!s.empty() && s != "::INSTR")
        return false;
    board = b;
    la = static_cast<unsigned>(l);
    return true;
}

// Sorts a failed status into the reach shown for a controller: a resource not found is a refusal,
// a timeout is a timeout, anything else a failure.
CommandModuleBackend::Reach reachOf(ViStatus status)
{
    if (status == VI_ERROR_RSRC_NFOUND)
        return CommandModuleBackend::Reach::Refused;
    if (status == VI_ERROR_TMO)
        return CommandModuleBackend::Reach::TimedOut;
    return CommandModuleBackend::Reach::Failed;
}

} // namespace

CommandModuleBackend::CommandModuleBackend(std::vector<std::unique_ptr<Transport>> controllers)
    : CommandModuleBackend(std::move(controllers), Options{})
{
}

// Each transport becomes one controller, in the given order, which fixes its board number; a null
// transport is kept as a controller described as "(none)" and fails at configuration.
CommandModuleBackend::CommandModuleBackend(std::vector<std::unique_ptr<Transport>> controllers,
                                           Options options)
    : options_(options)
{
    for (auto &t : controllers) {
        Controller c;
        c.state.describe = t ? t->describe() : std::string("(none)");
        c.transport = std::move(t);
        controllers_.push_back(std::move(c));
    }
}

CommandModuleBackend::~CommandModuleBackend() = default;

// The fallback "?" covers a value outside the listed enumerators.
const char *CommandModuleBackend::reachName(Reach reach)
{
    switch (reach) {
    case Reach::NotTried: return "not tried";
    case Reach::Reached: return "reached";
    case Reach::Refused: return "refused";
    case Reach::TimedOut: return "timed out";
    case Reach::Failed: return "failed";
    }
    return "?";
}

// Copies of each controller's state, in board order, so a caller can report reach and reasons
// without touching the back end.
std::vector<CommandModuleBackend::ControllerState> CommandModuleBackend::controllerStates() const
{
    std::vector<ControllerState> states;
    for (const Controller &c : controllers_)
        states.push_back(c.state);
    return states;
}

// Sends one message and reads its answer of at most limit bytes under the given timeout. A lock
// refused by the transport becomes VI_ERROR_TMO, as if the wait had run out; the lock taken here
// is given back whatever the write or read returned.
ViStatus CommandModuleBackend::query(Controller &c, const std::string &message,
                                     std::string &answer, std::size_t limit, ViUInt32 timeoutMs)
{
    answer.clear();
    c.transport->setTimeout(timeoutMs);
    // A query is a message and its answer: another program's message between
    // the two would take this one's answer. Unless a session of this program
    // holds the controller already, it is held for the query alone.
    const bool held = c.lockHolder != VI_NULL;
    if (!held) {
        const ViStatus st = c.transport->lock(timeoutMs);
        if (st == VI_ERROR_RSRC_LOCKED)
            return VI_ERROR_TMO;
        if (st < 0)
            return st;
    }
    ViStatus st = c.transport->write(message);
    if (st >= 0)
        st = c.transport->read(answer, limit);
    if (!held)
        c.transport->unlock();
    return st;
}

void CommandModuleBackend::readConfiguration()
{
    for (std::size_t i = 0; i < controllers_.size(); ++i)
        readControllerConfiguration(controllers_[i], i);
}

// Rebuilds one controller's device list from scratch. Its state is reset first, so a failure
// leaves reach, status and reason describing only this attempt and an empty device list; a device
// that cannot be described is left out with its reason appended, while the controller still counts
// as reached.
void CommandModuleBackend::readControllerConfiguration(Controller &c, std::size_t index)
{
    c.devices.clear();
    ControllerState &s = c.state;
    s.reach = Reach::NotTried;
    s.status = VI_SUCCESS;
    s.reason.clear();
    s.devices = 0;
    auto fail = [&s](ViStatus status, std::string reason) {
        s.reach = reachOf(status);
        s.status = status;
        s.reason = std::move(reason);
    };
    if (!c.transport) {
        fail(VI_ERROR_RSRC_NFOUND, "no transport");
        return;
    }
    std::string error;
    // Connect reports its own reason in error; an empty one is replaced so that the state always
    // carries a text.
    if (ViStatus st = c.transport->connect(error); st < 0) {
        fail(st, error.empty() ? "cannot connect" : error);
        return;
    }
    // The error queue emptied first, in the same message, so that the
    // first access's SYST:ERR? is about that access.
    std::string answer;
    if (ViStatus st = query(c, scpi::shortHeader(scpi::Command::ClearStatus) + ";:" +
                                   scpi::deviceListQuery(),
                            answer, kRecordsAnswerLimit, options_.timeoutMs);
        st < 0) {
        fail(st, scpi::deviceListQuery() + ": no answer");
        return;
    }
    // The device-list answer must parse as logical addresses; a garbled one is VI_ERROR_IO with
    // the parser's reason, and no device is opened on this controller.
    const auto list = scpi::parseDeviceList(answer);
    if (!list) {
        fail(VI_ERROR_IO, scpi::deviceListQuery() + ": " + list.error);
        return;
    }
    // All the records in one query; a device the answer leaves out (or a
    // module that does not know VXI:CONF:DLIS?) is asked by VXI:CONF:INF?.
    std::vector<scpi::DeviceRecord> records;
    // The bulk records query is only tried when the list has devices; a failed or unparseable
    // answer is not an error here, it just leaves records empty so each device is asked on its own
    // below.
    if (!list->empty() &&
        query(c, scpi::deviceRecordsQuery(std::nullopt), answer, kRecordsAnswerLimit,
              options_.timeoutMs) >= 0) {
        if (auto parsed = scpi::parseDeviceRecords(answer))
            records = *parsed.value;
    }
    // True when at least one listed address has no record, i.e. when the per-device queries below
    // will run; it decides the clear-status after the loop.
    const bool askEach = std::any_of(list->begin(), list->end(), [&records](unsigned la) {
        return std::none_of(records.begin(), records.end(),
                            [la](const scpi::DeviceRecord &r) { return r.la == la; });
    });
    for (unsigned la : *list) {
        auto it = std::find_if(records.begin(), records.end(),
                               [la](const scpi::DeviceRecord &r) { return r.la == la; });
        scpi::DeviceRecord record;
        if (it != records.end()) {
            record = *it;
        } else {
            // The selected-device information is longer than a single number, hence four
            // short-answer limits. A record naming another logical address is refused like a
            // missing answer, since its slot and model would belong to some other device.
            ViStatus st = query(c, scpi::selectedInfoQuery(la), answer, kShortAnswerLimit * 4,
                                options_.timeoutMs);
            const auto info = st >= 0 ? scpi::parseSelectedInfo(answer)
                                      : scpi::Parsed<scpi::DeviceRecord>::fail("no answer");
            if (!info || info->la != la) {
                // Reasons for several left-out devices are joined with "; ", e.g. "logical address
                // 8 left out: no answer; logical address 16 left out: …".
                if (!s.reason.empty())
                    s.reason += "; ";
                s.reason += "logical address " + std::to_string(la) + " left out: " +
                            (info ? std::string("its information names another") : info.error);
                continue;
            }
            record = *info.value;
        }
        c.devices.push_back({record, resourceName(index, la)});
    }
    if (askEach) // whatever VXI:CONF:DLIS? queued goes
        c.transport->write(scpi::shortHeader(scpi::Command::ClearStatus));
    s.reach = Reach::Reached;
    s.devices = c.devices.size();
}

// The configuration is read only when no resource-manager session exists, so a second
// viOpenDefaultRM reuses the device lists, while one opened after all were closed reads them
// again.
ViStatus CommandModuleBackend::openDefaultRM(ViSession *rm)
{
    if (!rm)
        return VI_ERROR_INV_PARAMETER;
    *rm = VI_NULL;
    const bool anyRm = std::any_of(objects_.begin(), objects_.end(),
                                   [](const auto &o) { return o.second.kind == Kind::Rm; });
    if (!anyRm)
        readConfiguration();
    *rm = newHandle();
    Object o;
    o.kind = Kind::Rm;
    o.rm = *rm;
    // The manager's rm field is its own handle; close relies on this to keep it out of the loop
    // over its children.
    objects_.insert_or_assign(*rm, std::move(o));
    return VI_SUCCESS;
}

// Matches the compiled expression against the names of every device of every controller, in board
// order then list order. The first match goes to desc at once; a find list for findNext is kept
// only when the caller gave a place for its handle.
ViStatus CommandModuleBackend::findRsrc(ViSession rm, ViConstString expr, ViFindList *list,
                                        ViUInt32 *count, ViChar desc[VI_FIND_BUFLEN])
{
    if (list)
        *list = VI_NULL;
    if (count)
        *count = 0;
    auto it = objects_.find(rm);
    if (it == objects_.end() || it->second.kind != Kind::Rm)
        return VI_ERROR_INV_OBJECT;
    if (!expr || strnlen(expr, kMaxExpressionLength + 1) > kMaxExpressionLength)
        return VI_ERROR_INV_EXPR;
    const std::optional<visasim::RsrcExpr> pattern = visasim::RsrcExpr::compile(expr);
    if (!pattern)
        return VI_ERROR_INV_EXPR;
    Object found;
    found.kind = Kind::FindList;
    found.rm = rm;
    for (const Controller &c : controllers_)
        for (const Device &d : c.devices)
            if (pattern->matches(d.name))
                found.matches.push_back(d.name);
    if (found.matches.empty())
        return VI_ERROR_RSRC_NFOUND;
    copyName(found.matches[0], desc);
    // findNext continues from the second match, the first having been returned here.
    found.next = 1;
    if (count)
        *count = static_cast<ViUInt32>(found.matches.size());
    if (list) {
        *list = newHandle();
        objects_.insert_or_assign(*list, std::move(found));
    }
    return VI_SUCCESS;
}

ViStatus CommandModuleBackend::findNext(ViFindList list, ViChar desc[VI_FIND_BUFLEN])
{
    auto it = objects_.find(list);
    if (it == objects_.end() || it->second.kind != Kind::FindList)
        return VI_ERROR_INV_OBJECT;
    Object &o = it->second;
    // Past the last match findNext keeps returning VI_ERROR_RSRC_NFOUND; the list itself stays
    // until it is closed.
    if (o.next >= o.matches.size())
        return VI_ERROR_RSRC_NFOUND;
    copyName(o.matches[o.next++], desc);
    return VI_SUCCESS;
}

// Access mode and open timeout are not used: opening only looks the device up in the configuration
// read at openDefaultRM, without talking to the module.
ViStatus CommandModuleBackend::open(ViSession rm, ViConstRsrc name, ViAccessMode, ViUInt32,
                                    ViSession *vi)
{
    if (vi)
        *vi = VI_NULL;
    auto it = objects_.find(rm);
    if (it == objects_.end() || it->second.kind != Kind::Rm)
        return VI_ERROR_INV_OBJECT;
    if (!vi)
        return VI_ERROR_INV_PARAMETER;
    if (!name)
        return VI_ERROR_INV_RSRC_NAME;
    const std::size_t length = strnlen(name, VI_FIND_BUFLEN);
    // A name as long as the find buffer or longer is treated as not found, not as a malformed
    // name.
    if (length >= VI_FIND_BUFLEN)
        return VI_ERROR_RSRC_NFOUND;
    std::size_t board = 0;
    unsigned la = 0;
    if (!parseResourceName(std::string_view(name, length), board, la))
        return VI_ERROR_RSRC_NFOUND;
    if (board >= controllers_.size())
        return VI_ERROR_RSRC_NFOUND;
    // Only the named board's devices are searched, and the first record with the logical address
    // wins; the session remembers board and index, not the address.
    const auto &devices = controllers_[board].devices;
    for (std::size_t i = 0; i < devices.size(); ++i) {
        if (devices[i].record.la != la)
            continue;
        *vi = newHandle();
        Object o;
        o.kind = Kind::Instr;
        o.rm = rm;
        o.controller = board;
        o.device = i;
        // Each session starts with the back end's configured timeout; VI_ATTR_TMO_VALUE changes it
        // per session.
        o.timeoutMs = options_.timeoutMs;
        objects_.insert_or_assign(*vi, std::move(o));
        return VI_SUCCESS;
    }
    return VI_ERROR_RSRC_NFOUND;
}

ViStatus CommandModuleBackend::parseRsrc(ViSession rm, ViConstRsrc name, ViUInt16 *intfType,
                                         ViUInt16 *intfNum, ViChar *rsrcClass,
                                         ViChar *expandedName, ViChar *alias)
{
    auto it = objects_.find(rm);
    if (it == objects_.end() || it->second.kind != Kind::Rm)
        return VI_ERROR_INV_OBJECT;
    if (!name)
        return VI_ERROR_INV_RSRC_NAME;
    const std::size_t length = strnlen(name, VI_FIND_BUFLEN);
    std::size_t board = 0;
    unsigned la = 0;
    // Unlike open, a name that does not parse is VI_ERROR_INV_RSRC_NAME here, and only a
    // well-formed name with no such device is VI_ERROR_RSRC_NFOUND.
    if (length >= VI_FIND_BUFLEN || !parseResourceName(std::string_view(name, length), board, la))
        return VI_ERROR_INV_RSRC_NAME;
    if (board >= controllers_.size())
        return VI_ERROR_RSRC_NFOUND;
    for (const Device &d : controllers_[board].devices) {
        if (d.record.la != la)
            continue;
        if (intfType)
            *intfType = VI_INTF_GPIB_VXI;
        if (intfNum)
            *intfNum = static_cast<ViUInt16>(board);
        if (rsrcClass)
            copyName("INSTR", rsrcClass);
        if (expandedName)
            copyName(d.name, expandedName);
        // No aliases exist, so the alias text is always empty.
        if (alias)
            alias[0] = '\0';
        return VI_SUCCESS;
    }
    return VI_ERROR_RSRC_NFOUND;
}

// There are no events: turning all of them off (as PyVISA does when it
// closes a resource) has nothing to do.
ViStatus CommandModuleBackend::eventsOff(bool, ViSession vi, ViEventType event, ViUInt16)
{
    // Any live handle is accepted, manager and find list included.
    if (objects_.find(vi) == objects_.end())
        return VI_ERROR_INV_OBJECT;
    return event == VI_ALL_ENABLED_EVENTS ? VI_SUCCESS : VI_ERROR_INV_EVENT;
}

// Closing a manager also closes every session and find list opened through it, releasing their
// controller locks, before the manager itself is removed.
ViStatus CommandModuleBackend::close(ViObject vi)
{
    auto it = objects_.find(vi);
    if (it == objects_.end())
        return VI_ERROR_INV_OBJECT;
    if (it->second.kind == Kind::Rm) {
        for (auto o = objects_.begin(); o != objects_.end();) {
            if (o->first != vi && o->second.rm == vi) {
                dropLock(o->first);
                o = objects_.erase(o);
            } else {
                ++o;
            }
        }
    }
    dropLock(vi);
    objects_.erase(vi);
    return VI_SUCCESS;
}

// Locks are given back before the objects go, so no controller is left locked by a handle that no
// longer exists.
void CommandModuleBackend::closeAll()
{
    for (auto &[handle, o] : objects_)
        dropLock(handle);
    objects_.clear();
}

ViStatus CommandModuleBackend::getAttribute(ViObject vi, ViAttr attr, void *value)
{
    auto it = objects_.find(vi);
    if (it == objects_.end())
        return VI_ERROR_INV_OBJECT;
    if (it->second.kind != Kind::Instr)
        return VI_ERROR_NSUP_ATTR;
    if (!value)
        return VI_ERROR_INV_PARAMETER;
    const Object &o = it->second;
    // The session's controller and device indices stay valid as long as the configuration is not
    // re-read while sessions are open, which openDefaultRM ensures by reading only when no manager
    // exists.
    const Device &d = controllers_[o.controller].devices[o.device];
    // Writes the value with exactly the size of its own type, so the caller's buffer must match
    // the attribute's VISA type (16 bits for slot, 32 for the timeout).
    auto put = [value](auto v) {
        std::memcpy(value, &v, sizeof v);
        return VI_SUCCESS;
    };
    auto orUnknown16 = [](int v) { return static_cast<ViInt16>(v < 0 ? kUnknown : v); };
    switch (attr) {
    case VI_ATTR_RSRC_NAME:
        copyName(d.name, static_cast<ViChar *>(value));
        return VI_SUCCESS;
    case VI_ATTR_SLOT:
        return put(orUnknown16(d.record.slot));
    case VI_ATTR_MAINFRAME_LA:
        return put(orUnknown16(d.record.slot0La));
    case VI_ATTR_VXI_LA:
        return put(static_cast<ViInt16>(d.record.la));
    case VI_ATTR_MANF_ID:
        // Manufacturer identifiers keep their low 12 bits and model codes their low 16, the widths
        // of the VISA attributes.
        return put(static_cast<ViUInt16>(d.record.manufacturerId & 0xFFF));
    case VI_ATTR_MODEL_CODE:
        return put(static_cast<ViUInt16>(d.record.modelCode & 0xFFFF));
    case VI_ATTR_VXI_DEV_CLASS:
        return put(orUnknown16(d.record.deviceClass));
    case VI_ATTR_INTF_TYPE:
        return put(static_cast<ViUInt16>(VI_INTF_GPIB_VXI));
    case VI_ATTR_INTF_NUM:
        return put(static_cast<ViUInt16>(o.controller));
    case VI_ATTR_TMO_VALUE:
        return put(static_cast<ViUInt32>(o.timeoutMs));
    default:
        return VI_ERROR_NSUP_ATTR;
    }
}

ViStatus CommandModuleBackend::setAttribute(ViObject vi, ViAttr attr, ViAttrState value)
{
    auto it = objects_.find(vi);
    if (it == objects_.end())
        return VI_ERROR_INV_OBJECT;
    if (it->second.kind != Kind::Instr)
        return VI_ERROR_NSUP_ATTR;
    switch (attr) {
    case VI_ATTR_TMO_VALUE:
        // The attribute is 32 bits wide; e.g. 0x100000000 is refused with VI_ERROR_NSUP_ATTR_STATE
        // instead of being truncated to 0.
        if (value > 0xFFFFFFFFULL)
            return VI_ERROR_NSUP_ATTR_STATE;
        it->second.timeoutMs = static_cast<ViUInt32>(value);
        return VI_SUCCESS;
    case VI_ATTR_RSRC_NAME:
    case VI_ATTR_SLOT:
    case VI_ATTR_MAINFRAME_LA:
    case VI_ATTR_VXI_LA:
    case VI_ATTR_MANF_ID:
    case VI_ATTR_MODEL_CODE:
    case VI_ATTR_VXI_DEV_CLASS:
    case VI_ATTR_INTF_TYPE:
    case VI_ATTR_INTF_NUM:
        return VI_ERROR_ATTR_READONLY;
    default:
        return VI_ERROR_NSUP_ATTR;
    }
}

// Looks up an instrument session for a register access and refuses it with VI_ERROR_RSRC_LOCKED
// when another session of this back end holds its controller's lock; the holder itself passes.
ViStatus CommandModuleBackend::instrument(ViSession vi, Object *&o)
{
    auto it = objects_.find(vi);
    if (it == objects_.end())
        return VI_ERROR_INV_OBJECT;
    if (it->second.kind != Kind::Instr)
        return VI_ERROR_NSUP_OPER;
    o = &it->second;
    const Controller &c = controllers_[o->controller];
    if (c.lockHolder != VI_NULL && c.lockHolder != vi)
        return VI_ERROR_RSRC_LOCKED;
    return VI_SUCCESS;
}

// Locks the whole controller, not just the device, since every device behind it shares the one
// transport. A second lock by the holder only deepens the count; the transport is locked once,
// under the session's timeout for its own exchanges and the call's timeout for the wait.
ViStatus CommandModuleBackend::lock(ViSession vi, ViAccessMode lockType, ViUInt32 timeout)
{
    auto it = objects_.find(vi);
    if (it == objects_.end())
        return VI_ERROR_INV_OBJECT;
    if (it->second.kind != Kind::Instr)
        return VI_ERROR_NSUP_OPER;
    if (lockType != VI_EXCLUSIVE_LOCK)
        return VI_ERROR_INV_LOCK_TYPE;
    Controller &c = controllers_[it->second.controller];
    if (c.lockHolder == vi) {
        ++c.lockCount;
        return VI_SUCCESS_NESTED_EXCLUSIVE;
    }
    if (c.lockHolder != VI_NULL) // no call of this process can give it up meanwhile
        return VI_ERROR_TMO;
    // A controller without transport has nothing to lock; with transport the lock is taken there
    // first so that other programs are kept out as well.
    if (!c.transport)
        return VI_ERROR_CONN_LOST;
    c.transport->setTimeout(it->second.timeoutMs);
    const ViStatus st = c.transport->lock(timeout);
    if (st == VI_ERROR_RSRC_LOCKED) // another program kept it the whole time
        return VI_ERROR_TMO;
    if (st < 0)
        return st;
    c.lockHolder = vi;
    c.lockCount = 1;
    return VI_SUCCESS;
}

// Only the holder may unlock; each unlock undoes one lock, and the transport is released when the
// count reaches zero, e.g. lock, lock, unlock leaves the controller held.
ViStatus CommandModuleBackend::unlock(ViSession vi)
{
    auto it = objects_.find(vi);
    if (it == objects_.end())
        return VI_ERROR_INV_OBJECT;
    if (it->second.kind != Kind::Instr)
        return VI_ERROR_NSUP_OPER;
    Controller &c = controllers_[it->second.controller];
    if (c.lockHolder != vi)
        return VI_ERROR_SESN_NLOCKED;
    if (--c.lockCount > 0)
        return VI_SUCCESS;
    c.lockHolder = VI_NULL;
    return c.transport ? c.transport->unlock() : VI_SUCCESS;
}

// A session closed gives its lock back, however deeply nested.
void CommandModuleBackend::dropLock(ViObject vi)
{
    // A handle holds at most one controller in practice, but every controller is checked, so a
    // handle that is not a session does nothing.
    for (Controller &c : controllers_) {
        if (c.lockHolder != vi)
            continue;
        c.lockHolder = VI_NULL;
        c.lockCount = 0;
        if (c.transport)
            c.transport->unlock();
    }
}

// Checks that a transfer of count words stays in the A16 register block of one device: the offset
// even and every word inside the block.
ViStatus CommandModuleBackend::checkRange(ViUInt16 space, ViBusAddress offset, ViBusSize count)
{
    if (space == VI_A24_SPACE || space == VI_A32_SPACE)
        return VI_ERROR_NSUP_OPER; // the command module reaches A16 registers only
    if (space != VI_A16_SPACE)
        return VI_ERROR_INV_SPACE;
    // Testing count against half the block first keeps offset + 2 * count from overflowing; with
    // the offset two bytes short of the block's end only one word fits.
    if ((offset & 1) != 0 || offset >= kA16BlockBytes || count > kA16BlockBytes / 2 ||
        offset + 2 * count > kA16BlockBytes)
        return VI_ERROR_INV_OFFSET;
    return VI_SUCCESS;
}

// What a register access checks before it reaches the bus, in this order:
// the session, a place for `count` words, the address range.
ViStatus CommandModuleBackend::registerAccess(ViSession vi, ViUInt16 space, ViBusAddress offset,
                                              ViBusSize count, const void *buf, Object *&o)
{
    if (ViStatus st = instrument(vi, o); st != VI_SUCCESS)
        return st;
    // A zero count needs no buffer, so a null one is accepted then.
    if (count > 0 && !buf)
        return VI_ERROR_INV_PARAMETER;
    return checkRange(space, offset, count);
}

// A refused access: the command module queued an error. A command error
// (-100..-199) means the module does not take the command; any other is a
// failed bus access. The rest of the queue is emptied so that the next
// query's SYST:ERR? is about that query.
ViStatus CommandModuleBackend::refusal(Controller &c, const scpi::ErrorAnswer &error)
{
    // The clear-status is sent before the status is chosen, so the queue is empty whichever status
    // is returned.
    c.transport->write(scpi::shortHeader(scpi::Command::ClearStatus));
    return error.code <= -100 && error.code >= -199 ? VI_ERROR_NSUP_OPER : VI_ERROR_BERR;
}

// The status the error answer that ends an access gives: success for
// 0,"No error", the refusal for another, VI_ERROR_IO for no error answer.
ViStatus CommandModuleBackend::errorAnswerStatus(Controller &c, std::string_view answer)
{
    // An answer that is no error answer at all, e.g. a missing one, is an I/O error rather than
    // success.
    const auto error = scpi::parseErrorAnswer(answer);
    if (!error)
        return VI_ERROR_IO;
    return error->code != 0 ? refusal(c, *error.value) : VI_SUCCESS;
}

ViStatus CommandModuleBackend::in16(ViSession vi, ViUInt16 space, ViBusAddress offset,
                                    ViUInt16 *value)
{
    Object *o = nullptr;
    if (ViStatus st = registerAccess(vi, space, offset, 1, value, o); st != VI_SUCCESS)
        return st;
    Controller &c = controllers_[o->controller];
    const unsigned la = c.devices[o->device].record.la;
    std::string answer;
    // The read and its error query go in one message, so the answer is read before any other query
    // can queue errors.
    if (ViStatus st = query(c, scpi::registerReadQuery(options_.registers, la, unsigned(offset)),
                            answer, kShortAnswerLimit, o->timeoutMs);
        st < 0)
        return st;
    // "<value>;<code>,"<text>"", or the error answer alone when the read
    // was refused.
    const auto units = scpi::splitUnits(answer);
    // The last unit is checked first: a refusal holds only the error answer, which must be
    // reported as the refusal and not as a malformed answer.
    if (ViStatus st = errorAnswerStatus(c, units.back()); st != VI_SUCCESS)
        return st;
    // A success must be exactly the register value and the error answer; one unit with code 0, or
    // more than two, is VI_ERROR_IO.
    if (units.size() != 2)
        return VI_ERROR_IO;
    const auto word = scpi::parseRegister(units[0]);
    if (!word)
        return VI_ERROR_IO;
    *value = *word;
    return VI_SUCCESS;
}

ViStatus CommandModuleBackend::out16(ViSession vi, ViUInt16 space, ViBusAddress offset,
                                     ViUInt16 value)
{
    Object *o = nullptr;
    if (ViStatus st = registerAccess(vi, space, offset, 1, &value, o); st != VI_SUCCESS)
        return st;
    Controller &c = controllers_[o->controller];
    const unsigned la = c.devices[o->device].record.la;
    std::string answer;
    if (ViStatus st =
            query(c, scpi::registerWriteQuery(options_.registers, la, unsigned(offset), value),
                  answer, kShortAnswerLimit, o->timeoutMs);
        st < 0)
        return st;
    // A write answers only with its error answer.
    return errorAnswerStatus(c, answer);
}

ViStatus CommandModuleBackend::moveIn16(ViSession vi, ViUInt16 space, ViBusAddress offset,
                                        ViBusSize count, ViUInt16 *buf)
{
    Object *o = nullptr;
    if (ViStatus st = registerAccess(vi, space, offset, count, buf, o); st != VI_SUCCESS)
        return st;
    if (count == 0)
        return VI_SUCCESS;
    Controller &c = controllers_[o->controller];
    const unsigned la = c.devices[o->device].record.la;
    // The block holds two bytes per word, and the answer limit leaves room for the block header
    // and the error answer after it.
    const std::size_t bytes = static_cast<std::size_t>(2 * count);
    std::string answer;
    if (ViStatus st = query(c, scpi::blockReadQuery(scpi::a16Address(la, unsigned(offset)), bytes),
                            answer, bytes + 16 + kShortAnswerLimit, o->timeoutMs);
        st < 0)
        return st;
    // An answer not starting with a block marker is the error answer alone; one parsing with code
    // 0 carries no block and no reason, hence VI_ERROR_IO.
    if (answer.empty() || answer.front() != '#') {
        // No block: the error answer alone tells why.
        const auto error = scpi::parseErrorAnswer(answer);
        return error && error->code != 0 ? refusal(c, *error.value) : VI_ERROR_IO;
    }
    std::size_t used = 0;
    const auto words = scpi::parseWordBlock(answer, bytes, &used);
    // The block must hold exactly count words and be followed by ';' and the error answer; used is
    // the offset just past the block. The caller's buffer is filled only after the error answer
    // reads as success, so a failed read leaves it untouched.
    if (!words || words->size() != count || used >= answer.size() || answer[used] != ';')
        return VI_ERROR_IO;
    if (ViStatus st = errorAnswerStatus(c, std::string_view(answer).substr(used + 1)); st != VI_SUCCESS)
        return st;
    std::copy(words->begin(), words->end(), buf);
    return VI_SUCCESS;
}

ViStatus CommandModuleBackend::moveOut16(ViSession vi, ViUInt16 space, ViBusAddress offset,
                                         ViBusSize count, ViUInt16 *buf)
{
    Object *o = nullptr;
    if (ViStatus st = registerAccess(vi, space, offset, count, buf, o); st != VI_SUCCESS)
        return st;
    if (count == 0)
        return VI_SUCCESS;
    Controller &c = controllers_[o->controller];
    const unsigned la = c.devices[o->device].record.la;
    std::string answer;
    // The words are passed to the query builder as a span over the caller's buffer; only the error
    // answer comes back.
    if (ViStatus st = query(c,
                            scpi::blockWriteQuery(scpi::a16Address(la, unsigned(offset)),
                                                  std::span(buf, static_cast<std::size_t>(count))),
                            answer, kShortAnswerLimit, o->timeoutMs);
        st < 0)
        return st;
    return errorAnswerStatus(c, answer);
}

ViStatus CommandModuleBackend::statusDesc(ViObject, ViStatus status, ViChar desc[256])
{
    if (!desc)
        return VI_ERROR_INV_PARAMETER;
    // Statuses the shared table does not know get the VISA warning for an unknown status, with
    // desc left as describeStatus leaves it.
    return visasim::describeStatus(status, desc) ? VI_SUCCESS : VI_WARN_UNKNOWN_STATUS;
}

} // namespace cmdmod
