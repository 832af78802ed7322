// The simulated VXI system: the resources of the simulator file behind the
// VISA calls, with checked session handles, the VXI configuration registers
// of every device and, for a device that has one, its model.
#include "visa/backend.h"
#include "visa/handles.h"
#include "visa/rsrc_expr.h"
#include "visa/sim/call_faults.h"
#include "visa/sim/config.h"
#include "visa/sim/device.h"
#include "visa/sim/models.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <cctype>
#include <string>
#include <string_view>
#include <vector>
#include <cstring>
#include <map>
#include <optional>

namespace visasim {

namespace {

// findRsrcNow rejects longer expressions as invalid before compiling them.
constexpr size_t kMaxExpressionLength = 4096;

// VXI configuration registers, offsets in a device's A16 block.
constexpr ViBusAddress kIdRegister = 0x00;
constexpr ViBusAddress kDeviceTypeRegister = 0x02;
constexpr ViBusAddress kStatusRegister = 0x04;
constexpr ViBusAddress kOffsetRegister = 0x06;
constexpr ViBusAddress kFirstDeviceRegister = 0x08;
// checkAddress bounds A16 offsets by the 64-byte block and A24 offsets by the 16 MiB space.
constexpr ViBusAddress kA16BlockSize = 0x40;
constexpr ViBusAddress kA24Size = 0x1000000;

// ID register: device class register-based (11), address space A16 only (11).
constexpr ViUInt16 kIdClassAndSpace = 0xF000;
// Status register: MODID not asserted, Ready and Passed.
constexpr ViUInt16 kStatusReadyPassed = 0x400C;
// Written through the status register offset: a write there with this bit set calls the model's
// configReset.
constexpr ViUInt16 kControlReset = 0x0001;

constexpr ViInt16 kRegisterBasedClass = 3; // VXI device class, as VISA numbers it

constexpr ViUInt32 kDefaultTimeout = 2000;     // ms, VISA's default for a new session
constexpr ViUInt32 kSpecVersion = 0x00500800;  // the VISA version the calls follow
// What VI_ATTR_RSRC_MANF_NAME answers for every object.
constexpr const char *kVisaMaker = "tmv72visa simulated VXI mainframe";

// A resource name taken apart.
struct ParsedName {
    // Defaults to VXI; parseName switches to GPIB-VXI on that prefix.
    ViUInt16 intfType = VI_INTF_VXI;
    ViUInt16 board = 0;
    std::string rsrcClass; // INSTR, MEMACC or BACKPLANE
    std::string expanded;  // in full: VXI0::24::INSTR
};

// One to five decimal digits, so the callers' std::stoul cannot fail or overflow. "65535" passes
// and "123456" does not.
bool isNumber(std::string_view s)
{
    return !s.empty() && s.size() <= 5 &&
           std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Example: "gpib-vxi2::7" splits to ["GPIB-VXI2","7"], giving GPIB-VXI, board 2, class INSTR and
// "GPIB-VXI2::7::INSTR". GPIB-VXI is tried first because a name with that prefix does not start
// with "VXI".
std::optional<ParsedName> parseName(std::string_view name)
{
    std::vector<std::string> parts;
    for (size_t from = 0;;) {
        const size_t sep = name.find("::", from);
        std::string part(name.substr(from, sep == std::string_view::npos ? sep : sep - from));
        for (char &c : part)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        parts.push_back(std::move(part));
        if (sep == std::string_view::npos)
            break;
        from = sep + 2;
    }
    ParsedName p;
    std::string_view intf = parts[0];
    if (intf.substr(0, 8) == "GPIB-VXI") {
        p.intfType = VI_INTF_GPIB_VXI;
        intf.remove_prefix(8);
    } else if (intf.substr(0, 3) == "VXI") {
        intf.remove_prefix(3);
    } else {
        return std::nullopt;
    }
    // The board number, when given, must be at most 0xFFFF. An absent one means board 0.
    if (!intf.empty() && (!isNumber(intf) || std::stoul(std::string(intf)) > 0xFFFF))
        return std::nullopt;
    p.board = intf.empty() ? 0 : static_cast<ViUInt16>(std::stoul(std::string(intf)));
    const std::string prefix = std::string(p.intfType == VI_INTF_GPIB_VXI ? "GPIB-VXI" : "VXI") +
                               std::to_string(p.board) + "::";
    // Logical addresses must be 0..255, e.g. "256" gives nullopt.
    auto address = [](const std::string &s) {
        return isNumber(s) && std::stoul(s) <= 255 ? std::optional<unsigned long>(std::stoul(s))
                                                   : std::nullopt;
    };
    // MEMACC must be the whole second part of a two-part name. An INSTR name may leave out
    // "::INSTR".
    if (parts.size() == 2 && parts[1] == "MEMACC") {
        p.rsrcClass = "MEMACC";
        p.expanded = prefix + "MEMACC";
    } else if ((parts.size() == 2 || (parts.size() == 3 && parts[2] == "INSTR")) &&
               address(parts[1])) {
        p.rsrcClass = "INSTR";
        p.expanded = prefix + std::to_string(*address(parts[1])) + "::INSTR";
    } else if (parts.size() == 3 && parts[2] == "BACKPLANE" && address(parts[1])) {
        p.rsrcClass = "BACKPLANE";
        p.expanded = prefix + std::to_string(*address(parts[1])) + "::BACKPLANE";
    } else {
        return std::nullopt;
    }
    return p;
}

// Handles map to objects of three kinds in objects_. INSTR sessions point into devices_, which
// only build fills, so those pointers stay valid for the life of the system.
class SimSystem final : public Backend {
public:
    // Takes over the faults and the resource order, then moves each device's config in and builds
    // its model. A model error fails the whole build; a null model with no error leaves a device
    // that answers only its configuration registers.
    bool build(const std::string &file, std::string &error)
    {
        SimConfig config;
        if (!loadSimConfig(file, config, error))
            return false;
        faults_ = config.faults;
        resources_ = std::move(config.resources);
        for (InterfaceConfig &intf : config.interfaces) {
            for (DeviceConfig &dc : intf.devices) {
                Device d;
                d.config = std::move(dc);
                // Computed once, so that openNow compares canonical forms without redoing this
                // one.
                d.canonicalName = canonicalResourceName(d.config.resource);
                std::string modelError;
                d.model = makeModel(d.config.modelCode, d.config.node, file, modelError);
                if (!d.model && !modelError.empty()) {
                    error = modelError;
                    return false;
                }
                devices_.push_back(std::move(d));
            }
        }
        return true;
    }

    // Every VISA call passes the plan of injected call failures
    // (visa/sim/call_faults.h) first. Outputs that a failed call must leave
    // empty are emptied before it.
    ViStatus openDefaultRM(ViSession *rm) override
    {
        if (rm)
            *rm = VI_NULL;
        return withCallFault("viOpenDefaultRM", [&] { return openDefaultRMNow(rm); });
    }
    ViStatus findRsrc(ViSession rm, ViConstString expr, ViFindList *list, ViUInt32 *count,
                      ViChar desc[VI_FIND_BUFLEN]) override
    {
        if (list)
            *list = VI_NULL;
        if (count)
            *count = 0;
        return withCallFault("viFindRsrc",
                             [&] { return findRsrcNow(rm, expr, list, count, desc); });
    }
    ViStatus findNext(ViFindList list, ViChar desc[VI_FIND_BUFLEN]) override
    {
        return withCallFault("viFindNext", [&] { return findNextNow(list, desc); });
    }
    ViStatus open(ViSession rm, ViConstRsrc name, ViAccessMode mode, ViUInt32 timeout,
                  ViSession *vi) override
    {
        if (vi)
            *vi = VI_NULL;
        return withCallFault("viOpen", [&] { return openNow(rm, name, mode, timeout, vi); });
    }
    ViStatus close(ViObject vi) override
    {
        return withCallFault("viClose", [&] { return closeNow(vi); });
    }
    ViStatus parseRsrc(ViSession rm, ViConstRsrc name, ViUInt16 *intfType, ViUInt16 *intfNum,
                       ViChar *rsrcClass, ViChar *expandedName, ViChar *alias) override
    {
        // Any of the three extra outputs makes it the extended call, and that choice decides which
        // call name the fault plan sees.
        const bool extended = rsrcClass || expandedName || alias;
        return withCallFault(extended ? "viParseRsrcEx" : "viParseRsrc", [&] {
            return parseRsrcNow(rm, name, intfType, intfNum, rsrcClass, expandedName, alias);
        });
    }
    ViStatus getAttribute(ViObject vi, ViAttr attr, void *value) override
    {
        return withCallFault("viGetAttribute",
                             [&] { return getAttributeNow(vi, attr, value); });
    }
    ViStatus setAttribute(ViObject vi, ViAttr attr, ViAttrState value) override
    {
        return withCallFault("viSetAttribute",
                             [&] { return setAttributeNow(vi, attr, value); });
    }
    ViStatus in16(ViSession vi, ViUInt16 space, ViBusAddress offset, ViUInt16 *value) override
    {
        return withCallFault("viIn16", [&] { return in16Now(vi, space, offset, value); });
    }
    ViStatus out16(ViSession vi, ViUInt16 space, ViBusAddress offset, ViUInt16 value) override
    {
        return withCallFault("viOut16", [&] { return out16Now(vi, space, offset, value); });
    }
    ViStatus moveIn16(ViSession vi, ViUInt16 space, ViBusAddress offset, ViBusSize count,
                      ViUInt16 *buf) override
    {
        return withCallFault("viMoveIn16",
                             [&] { return moveIn16Now(vi, space, offset, count, buf); });
    }
    ViStatus moveOut16(ViSession vi, ViUInt16 space, ViBusAddress offset, ViBusSize count,
                       ViUInt16 *buf) override
    {
        return withCallFault("viMoveOut16",
                             [&] { return moveOut16Now(vi, space, offset, count, buf); });
    }
    ViStatus eventsOff(bool discard, ViSession vi, ViEventType event, ViUInt16 mechanism) override
    {
        return withCallFault(discard ? "viDiscardEvents" : "viDisableEvent",
                             [&] { return eventsOffNow(vi, event, mechanism); });
    }
    ViStatus statusDesc(ViObject vi, ViStatus status, ViChar desc[256]) override
    {
        return withCallFault("viStatusDesc", [&] { return statusDescNow(vi, status, desc); });
    }

    ViStatus lock(ViSession vi, ViAccessMode lockType, ViUInt32 timeout) override
    {
        return withCallFault("viLock", [&] { return lockNow(vi, lockType, timeout); });
    }
    ViStatus unlock(ViSession vi) override
    {
        return withCallFault("viUnlock", [&] { return unlockNow(vi); });
    }

    // Drops every handle and releases every device's lock. Device models and configs stay.
    void closeAll() override
    {
        objects_.clear();
        for (Device &d : devices_) {
            d.lockHolder = VI_NULL;
            d.lockCount = 0;
        }
    }

private:
    // A negative fault status fails with no handle. A non-negative one (success or a warning)
    // opens the manager and returns that status with it.
    ViStatus openDefaultRMNow(ViSession *rm)
    {
        if (!rm)
            return VI_ERROR_INV_PARAMETER;
        *rm = VI_NULL;
        if (faults_.openDefaultRM < 0)
            return faults_.openDefaultRM;
        *rm = newHandle();
        // A resource manager is its own owner (rm equals its handle), and closeNow relies on this.
        objects_.insert_or_assign(*rm, Object(Kind::Rm, *rm));
        return faults_.openDefaultRM;
    }

    ViStatus findRsrcNow(ViSession rm, ViConstString expr, ViFindList *list, ViUInt32 *count,
                      ViChar desc[VI_FIND_BUFLEN])
    {
        if (list)
            *list = VI_NULL;
        if (count)
            *count = 0;
        if (!objectOf(rm, Kind::Rm))
            return VI_ERROR_INV_OBJECT;
        if (faults_.findRsrc < 0)
            return faults_.findRsrc;
        // strnlen is bounded at limit + 1, so an unterminated or overlong expression is not read
        // further.
        if (!expr || strnlen(expr, kMaxExpressionLength + 1) > kMaxExpressionLength)
            return VI_ERROR_INV_EXPR;
        const std::optional<RsrcExpr> pattern = RsrcExpr::compile(expr);
        if (!pattern)
            return VI_ERROR_INV_EXPR;
        // Owned by rm, so closing the manager closes the find list too.
        Object found(Kind::FindList, rm);
        for (const std::string &name : resources_) {
            if (pattern->matches(name))
                found.matches.push_back(name);
        }
        if (found.matches.empty())
            return VI_ERROR_RSRC_NFOUND;
        // The first match is returned at once and next is set to 1. With three matches, count is
        // 3, findNext then gives the 2nd and the 3rd, and after that VI_ERROR_RSRC_NFOUND.
        copyName(found.matches[0], desc);
        found.next = 1;
        if (count)
            *count = static_cast<ViUInt32>(found.matches.size());
        // Without a list pointer, the count and first match are still returned but no find list is
        // kept.
        if (list) {
            *list = newHandle();
            objects_.insert_or_assign(*list, std::move(found));
        }
        // This may be a warning set in the file, returned together with the results.
        return faults_.findRsrc;
    }

    ViStatus findNextNow(ViFindList list, ViChar desc[VI_FIND_BUFLEN])
    {
        Object *o = objectOf(list, Kind::FindList);
        if (!o)
            return VI_ERROR_INV_OBJECT;
        // Counts every call, even past the end. With at 2 and a negative status, the second call
        // fails without advancing, so the third returns the match the second would have.
        ++o->findNextCalls;
        ViStatus status = VI_SUCCESS;
        if (faults_.findNextAt != 0 && o->findNextCalls == faults_.findNextAt) {
            if (faults_.findNextStatus < 0)
                return faults_.findNextStatus;
            // A non-negative fault status goes out with the next match. When the list is already
            // exhausted, VI_ERROR_RSRC_NFOUND is returned instead.
            status = faults_.findNextStatus;
        }
        if (o->next >= o->matches.size())
            return VI_ERROR_RSRC_NFOUND;
        copyName(o->matches[o->next++], desc);
        return status;
    }

    // The access mode and timeout are accepted but do not change how the session opens.
    ViStatus openNow(ViSession rm, ViConstRsrc name, ViAccessMode, ViUInt32, ViSession *vi)
    {
        if (vi)
            *vi = VI_NULL;
        if (!objectOf(rm, Kind::Rm))
            return VI_ERROR_INV_OBJECT;
        if (!vi)
            return VI_ERROR_INV_PARAMETER;
        if (!name)
            return VI_ERROR_INV_RSRC_NAME;
        // A name that fills the whole buffer cannot be a configured one, since resource names are
        // limited to kMaxNameLength.
        const size_t length = strnlen(name, VI_FIND_BUFLEN);
        if (length >= VI_FIND_BUFLEN)
            return VI_ERROR_RSRC_NFOUND;
        // Only device names are searched, in canonical form, so "vxi::24" opens "VXI0::24::INSTR".
        // A device may have any number of sessions.
        const std::string wanted = canonicalResourceName(std::string_view(name, length));
        for (Device &d : devices_) {
            if (d.canonicalName != wanted)
                continue;
            // A negative open_status fails without a session. A non-negative one is returned with
            // a new session.
            if (d.config.openStatus < 0)
                return d.config.openStatus;
            *vi = newHandle();
            Object session(Kind::Instr, rm);
            session.device = &d;
            objects_.insert_or_assign(*vi, std::move(session));
            return d.config.openStatus;
        }
        return VI_ERROR_RSRC_NFOUND;
    }

    ViStatus closeNow(ViObject vi)
    {
        auto it = objects_.find(vi);
        if (it == objects_.end())
            return VI_ERROR_INV_OBJECT;
        // it stays valid through the loop because the loop never erases vi's own entry. Child
        // sessions release their locks before they are removed.
        if (it->second.kind == Kind::Rm) {
            // A resource manager takes its sessions and find lists with it.
            for (auto o = objects_.begin(); o != objects_.end();) {
                if (o->first != vi && o->second.rm == vi) {
                    dropLock(o->first, o->second);
                    o = objects_.erase(o);
                } else {
                    ++o;
                }
            }
        }
        // For a resource manager or find list, device is null, so dropLock does nothing.
        dropLock(vi, it->second);
        objects_.erase(vi);
        return VI_SUCCESS;
    }

    // Exclusive locks within the process, one a resource. Another session's
    // lock cannot be given up while this one waits (the calls are made one
    // at a time), so a lock held elsewhere costs the whole timeout.
    ViStatus lockNow(ViSession vi, ViAccessMode lockType, ViUInt32 timeout)
    {
        auto it = objects_.find(vi);
        if (it == objects_.end())
            return VI_ERROR_INV_OBJECT;
        if (it->second.kind != Kind::Instr)
            return VI_ERROR_NSUP_OPER;
        if (lockType != VI_EXCLUSIVE_LOCK)
            return VI_ERROR_INV_LOCK_TYPE;
        Device &d = *it->second.device;
        // The holder locks again by nesting. Locking twice gives count 2, and two unlocks are then
        // needed.
        if (d.lockHolder == vi) {
            ++d.lockCount;
            return VI_SUCCESS_NESTED_EXCLUSIVE;
        }
        if (d.lockHolder != VI_NULL) {
            if (timeout != VI_TMO_IMMEDIATE)
                std::this_thread::sleep_for(std::chrono::milliseconds(timeout));
            return VI_ERROR_TMO;
        }
        d.lockHolder = vi;
        d.lockCount = 1;
        return VI_SUCCESS;
    }

    ViStatus unlockNow(ViSession vi)
    {
        auto it = objects_.find(vi);
        if (it == objects_.end())
            return VI_ERROR_INV_OBJECT;
        if (it->second.kind != Kind::Instr)
            return VI_ERROR_NSUP_OPER;
        Device &d = *it->second.device;
        // Only the holder may unlock. Each unlock removes one nesting level.
        if (d.lockHolder != vi)
            return VI_ERROR_SESN_NLOCKED;
        if (--d.lockCount == 0)
            d.lockHolder = VI_NULL;
        return VI_SUCCESS;
    }

    // Every form of name this VISA serves: <intf>[board]::<la>[::INSTR],
    // <intf>[board]::MEMACC and <intf>[board]::<mainframe la>::BACKPLANE, with
    // <intf> VXI or GPIB-VXI, in any case. A name of that form that the
    // system does not have is not found; any other name is not a name.
    ViStatus parseRsrcNow(ViSession rm, ViConstRsrc name, ViUInt16 *intfType, ViUInt16 *intfNum,
                          ViChar *rsrcClass, ViChar *expandedName, ViChar *alias)
    {
        // The name's form is checked first; a valid form that the system lacks is
        // VI_ERROR_RSRC_NFOUND. Outputs are written only on success.
        if (!objectOf(rm, Kind::Rm))
            return VI_ERROR_INV_OBJECT;
        if (!name)
            return VI_ERROR_INV_RSRC_NAME;
        const size_t length = strnlen(name, VI_FIND_BUFLEN);
        if (length >= VI_FIND_BUFLEN)
            return VI_ERROR_INV_RSRC_NAME;
        const std::optional<ParsedName> parsed = parseName(std::string_view(name, length));
        if (!parsed)
            return VI_ERROR_INV_RSRC_NAME;
        // Example: "vxi::24" expands to "VXI0::24::INSTR", whose canonical form "VXI0::24" matches
        // a listed "VXI0::24::INSTR". MEMACC and BACKPLANE names are in resources_ too.
        const std::string wanted = canonicalResourceName(parsed->expanded);
        const bool present =
            std::any_of(resources_.begin(), resources_.end(), [&](const std::string &r) {
                return canonicalResourceName(r) == wanted;
            });
        if (!present)
            return VI_ERROR_RSRC_NFOUND;
        if (intfType)
            *intfType = parsed->intfType;
        if (intfNum)
            *intfNum = parsed->board;
        copyName(parsed->rsrcClass, rsrcClass);
        copyName(parsed->expanded, expandedName);
        copyName("", alias); // this VISA has no aliases
        return VI_SUCCESS;
    }

    ViStatus getAttributeNow(ViObject vi, ViAttr attr, void *value)
    {
        auto it = objects_.find(vi);
        if (it == objects_.end())
            return VI_ERROR_INV_OBJECT;
        if (!value)
            return VI_ERROR_INV_PARAMETER;
        // Copies sizeof of the argument's type, so the type at each call decides the width. The
        // timeout and kSpecVersion write four bytes; the ViInt16 casts write two.
        auto put16 = [value](auto v) {
            std::memcpy(value, &v, sizeof v);
            return VI_SUCCESS;
        };
        // What every session of this VISA answers.
        switch (attr) {
        case VI_ATTR_RSRC_MANF_NAME:
            copyName(kVisaMaker, static_cast<ViChar *>(value));
            return VI_SUCCESS;
        case VI_ATTR_RSRC_SPEC_VERSION:
            return put16(kSpecVersion);
        case VI_ATTR_RSRC_LOCK_STATE:
            return put16(static_cast<ViAccessMode>(VI_NO_LOCK));
        default:
            break;
        }
        // Only INSTR sessions answer the attributes below; a resource manager or find list gets
        // VI_ERROR_NSUP_ATTR.
        if (it->second.kind != Kind::Instr)
            return VI_ERROR_NSUP_ATTR;
        const Device &d = *it->second.device;
        switch (attr) {
        case VI_ATTR_TMO_VALUE:
            return put16(it->second.timeout);
        case VI_ATTR_MANF_NAME:
            copyName(d.config.manufacturerName, static_cast<ViChar *>(value));
            return VI_SUCCESS;
        case VI_ATTR_MODEL_NAME:
            copyName(d.config.modelName, static_cast<ViChar *>(value));
            return VI_SUCCESS;
        case VI_ATTR_RSRC_CLASS:
            copyName("INSTR", static_cast<ViChar *>(value));
            return VI_SUCCESS;
        case VI_ATTR_INTF_TYPE:
        case VI_ATTR_INTF_NUM: {
            // Interface type and number are read back from the device's resource name, so only
            // names that parseName accepts answer them.
            const std::optional<ParsedName> parsed = parseName(d.config.resource);
            if (!parsed)
                return VI_ERROR_NSUP_ATTR; // a resource named in a form of its own
            return put16(static_cast<ViUInt16>(attr == VI_ATTR_INTF_TYPE ? parsed->intfType
                                                                          : parsed->board));
        }
        case VI_ATTR_RSRC_NAME:
            copyName(d.config.resource, static_cast<ViChar *>(value));
            return VI_SUCCESS;
        case VI_ATTR_SLOT:
            return put16(static_cast<ViInt16>(d.config.slot));
        case VI_ATTR_MAINFRAME_LA:
            return put16(static_cast<ViInt16>(d.config.mainframeLa));
        case VI_ATTR_VXI_LA:
            return put16(static_cast<ViInt16>(d.config.la));
        case VI_ATTR_MANF_ID:
            // Masked to 12 bits from the same ID register that bus reads at offset 0 return.
            return put16(static_cast<ViUInt16>(idRegister(d) & 0xFFF));
        case VI_ATTR_MODEL_CODE:
            // Masked to 12 bits, while the device-type register returns all 16 bits.
            return put16(static_cast<ViUInt16>(d.config.modelCode & 0xFFF));
        case VI_ATTR_VXI_DEV_CLASS:
            return put16(kRegisterBasedClass);
        default:
            return VI_ERROR_NSUP_ATTR;
        }
    }

    // Only the time-out can be set; the attributes read above are read-only.
    ViStatus setAttributeNow(ViObject vi, ViAttr attr, ViAttrState value)
    {
        auto it = objects_.find(vi);
        if (it == objects_.end())
            return VI_ERROR_INV_OBJECT;
        // Only an INSTR session's timeout can change; values above VI_TMO_INFINITE are rejected.
        if (attr == VI_ATTR_TMO_VALUE && it->second.kind == Kind::Instr) {
            if (value > VI_TMO_INFINITE)
                return VI_ERROR_NSUP_ATTR_STATE;
            it->second.timeout = static_cast<ViUInt32>(value);
            return VI_SUCCESS;
        }
        // Any attribute that getAttributeNow answers for this object is read-only, and any other
        // is unsupported. The probe buffer takes the longest name (255 characters plus NUL) as
        // well as the numeric values.
        char probe[VI_FIND_BUFLEN];
        const ViStatus known = getAttributeNow(vi, attr, probe);
        return known >= 0 ? VI_ERROR_ATTR_READONLY : VI_ERROR_NSUP_ATTR;
    }

    // instrument checks the handle, its kind and the device's lock before the device is used.
    ViStatus in16Now(ViSession vi, ViUInt16 space, ViBusAddress offset, ViUInt16 *value)
    {
        Device *d = nullptr;
        if (ViStatus st = instrument(vi, d); st != VI_SUCCESS)
            return st;
        if (!value)
            return VI_ERROR_INV_PARAMETER;
        return read(*d, space, offset, value);
    }

    ViStatus out16Now(ViSession vi, ViUInt16 space, ViBusAddress offset, ViUInt16 value)
    {
        Device *d = nullptr;
        if (ViStatus st = instrument(vi, d); st != VI_SUCCESS)
            return st;
        return write(*d, space, offset, value);
    }

    ViStatus moveIn16Now(ViSession vi, ViUInt16 space, ViBusAddress offset, ViBusSize count,
                      ViUInt16 *buf)
    {
        Device *d = nullptr;
        if (ViStatus st = instrument(vi, d); st != VI_SUCCESS)
            return st;
        if (count > 0 && !buf)
            return VI_ERROR_INV_PARAMETER;
        // Word i is at offset + 2*i, and the move stops at the first error, with the earlier words
        // already moved. In A16, offset 0x3C with count 3 moves 0x3C and 0x3E, then fails at 0x40
        // with VI_ERROR_INV_OFFSET. Warnings from a model neither stop the move nor are returned.
        for (ViBusSize i = 0; i < count; ++i) {
            if (ViStatus st = read(*d, space, offset + 2 * i, &buf[i]); st < 0)
                return st;
        }
        return VI_SUCCESS;
    }

    ViStatus moveOut16Now(ViSession vi, ViUInt16 space, ViBusAddress offset, ViBusSize count,
                          ViUInt16 *buf)
    {
        Device *d = nullptr;
        if (ViStatus st = instrument(vi, d); st != VI_SUCCESS)
            return st;
        if (count > 0 && !buf)
            return VI_ERROR_INV_PARAMETER;
        for (ViBusSize i = 0; i < count; ++i) {
            if (ViStatus st = write(*d, space, offset + 2 * i, buf[i]); st < 0)
                return st;
        }
        return VI_SUCCESS;
    }

    // No event is ever enabled: turning all of them off, or discarding what
    // they queued, is done at once; a single event type this VISA never has.
    ViStatus eventsOffNow(ViSession vi, ViEventType event, ViUInt16 mechanism)
    {
        // Accepts any kind of object.
        if (objects_.find(vi) == objects_.end())
            return VI_ERROR_INV_OBJECT;
        if (event != VI_ALL_ENABLED_EVENTS)
            return VI_ERROR_INV_EVENT;
        // At least one mechanism bit must be set, and none outside VI_ALL_MECH.
        if (mechanism == 0 || (mechanism & ~static_cast<ViUInt16>(VI_ALL_MECH)) != 0)
            return VI_ERROR_INV_MECH;
        return VI_SUCCESS;
    }

    ViStatus statusDescNow(ViObject, ViStatus status, ViChar desc[256])
    {
        if (!desc)
            return VI_ERROR_INV_PARAMETER;
        // A status that describeStatus does not know gives VI_WARN_UNKNOWN_STATUS.
        return describeStatus(status, desc) ? VI_SUCCESS : VI_WARN_UNKNOWN_STATUS;
    }

    enum class Kind { Rm, FindList, Instr };

    // offsetRegister holds the last value written to the offset register, and reads of it return
    // that value.
    struct Device {
        DeviceConfig config;
        std::string canonicalName;
        std::unique_ptr<DeviceModel> model;
        ViUInt16 offsetRegister = 0;
        ViSession lockHolder = VI_NULL; // the session holding the exclusive lock
        unsigned lockCount = 0;         // its nesting
    };

    // One struct for all three kinds. Find lists use matches, next and findNextCalls; INSTR
    // sessions use device and timeout.
    struct Object {
        Object(Kind k, ViSession owner) : kind(k), rm(owner) {}
        Kind kind = Kind::Rm;
        ViSession rm = VI_NULL; // the resource manager that owns it (itself for one)
        std::vector<std::string> matches;
        size_t next = 0;
        long long findNextCalls = 0;
        Device *device = nullptr;
        ViUInt32 timeout = kDefaultTimeout; // an INSTR session's VI_ATTR_TMO_VALUE
    };

    std::vector<Device> devices_;
    std::vector<std::string> resources_;
    FaultConfig faults_;
    std::map<ViObject, Object> objects_;

    // Null for an unknown handle or the wrong kind, so a session handle passed as a resource
    // manager gives VI_ERROR_INV_OBJECT.
    Object *objectOf(ViObject handle, Kind kind)
    {
        auto it = objects_.find(handle);
        return it != objects_.end() && it->second.kind == kind ? &it->second : nullptr;
    }

    // Unlocked devices and the lock holder pass. A session of another device holder gets
    // VI_ERROR_RSRC_LOCKED, though d is already set.
    ViStatus instrument(ViSession vi, Device *&d)
    {
        auto it = objects_.find(vi);
        if (it == objects_.end())
            return VI_ERROR_INV_OBJECT;
        if (it->second.kind != Kind::Instr)
            return VI_ERROR_NSUP_OPER;
        d = it->second.device;
        if (d->lockHolder != VI_NULL && d->lockHolder != vi)
            return VI_ERROR_RSRC_LOCKED;
        return VI_SUCCESS;
    }

    // A session closed gives up its lock, however deeply nested.
    static void dropLock(ViObject vi, Object &o)
    {
        if (o.device && o.device->lockHolder == vi) {
            o.device->lockHolder = VI_NULL;
            o.device->lockCount = 0;
        }
    }

    // Example: manufacturerId 0x123 gives 0xF123.
    static ViUInt16 idRegister(const Device &d)
    {
        return static_cast<ViUInt16>(kIdClassAndSpace | (d.config.manufacturerId & 0xFFF));
    }

    // Offsets must be even and within the space: A16 0x00..0x3E, A24 up to 0xFFFFFE.
    static ViStatus checkAddress(ViUInt16 space, ViBusAddress offset)
    {
        if (space != VI_A16_SPACE && space != VI_A24_SPACE)
            return VI_ERROR_INV_SPACE;
        const ViBusAddress size = space == VI_A16_SPACE ? kA16BlockSize : kA24Size;
        if ((offset & 1) != 0 || offset >= size)
            return VI_ERROR_INV_OFFSET;
        return VI_SUCCESS;
    }

    static ViStatus read(Device &d, ViUInt16 space, ViBusAddress offset, ViUInt16 *value)
    {
        if (ViStatus st = checkAddress(space, offset); st != VI_SUCCESS)
            return st;
        // The bus answers offsets below 0x08 whether or not a model exists. Odd offsets were
        // already rejected, so the four cases cover every value that reaches here.
        if (space == VI_A16_SPACE && offset < kFirstDeviceRegister) {
            switch (offset) {
            case kIdRegister:
                *value = idRegister(d);
                break;
            case kDeviceTypeRegister:
                *value = d.config.modelCode;
                break;
            case kStatusRegister:
                *value = kStatusReadyPassed;
                break;
            case kOffsetRegister:
                *value = d.offsetRegister;
                break;
            }
            return VI_SUCCESS;
        }
        // Without a model, device-dependent registers and all of A24 give a bus error.
        return d.model ? d.model->read16(space, offset, value) : VI_ERROR_BERR;
    }

    static ViStatus write(Device &d, ViUInt16 space, ViBusAddress offset, ViUInt16 value)
    {
        if (ViStatus st = checkAddress(space, offset); st != VI_SUCCESS)
            return st;
        // Writes to the ID and device-type registers succeed without effect. The status value is
        // not stored, so reads still give Ready and Passed.
        if (space == VI_A16_SPACE && offset < kFirstDeviceRegister) {
            // The ID and device-type registers are read-only.
            if (offset == kStatusRegister && (value & kControlReset) && d.model)
                d.model->configReset();
            else if (offset == kOffsetRegister)
                d.offsetRegister = value;
            return VI_SUCCESS;
        }
        return d.model ? d.model->write16(space, offset, value) : VI_ERROR_BERR;
    }
};

} // namespace

// Null, with the message in error, when the file or a device model fails to load.
std::unique_ptr<Backend> loadSimulatedSystem(const std::string &file, std::string &error)
{
    auto system = std::make_unique<SimSystem>();
    if (!system->build(file, error))
        return nullptr;
    return system;
}

} // namespace visasim
