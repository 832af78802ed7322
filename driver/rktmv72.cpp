// rktmv72: the ТМВ72-10 instrument driver. It reaches the module only through
// VISA register access (docs/register-map.md), so it runs the same on the
// simulated VXI system and on a vendor's VISA.
//
// Each of the thirteen functions checks its arguments and the session, then
// calls the helpers below; they never call one another. Their exported entry
// points, made from the list in platform/rktmv72_functions.h, tell the
// observer of each call when one is registered.

#include "platform/rktmv72.h"

#include "driver/call_record.h"
#include "device-models/tmv72/tmv72_registers.h"
#include "visa/status_table.h"
#include "visa/visa_functions.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstddef>
#include <cstring>

namespace {

using namespace tmv72reg;

// Our own VISA, whatever other VISA the program has loaded: the driver calls
// libtmv72visa only through its table, never by the standard's names.
const struct tmv72visa_functions &visa()
{
    static const struct tmv72visa_functions *const table = tmv72visa_functions();
    return *table;
}

constexpr const char *kDriverRevision = "rktmv72 1.0";

// --- the session table -------------------------------------------------------

// A driver session is a handle of our own: the slot's index in the low byte
// (1-based) and a serial number above it, so a handle that was closed, or one
// that was never handed out, is recognised and refused.
//
// A session is released only when VISA has released it. Once a close was
// asked the session takes no more commands; a VISA handle whose viClose
// failed stays in the slot (0 once closed) for the next close to try again,
// and when every slot is taken a new session first tries again the closes
// that failed. A handle VISA says is gone (VI_ERROR_INV_OBJECT,
// VI_ERROR_CONN_LOST from viClose) is not kept: nothing could close it again.
// A session whose close VISA answered with a warning or a gone handle is
// released but keeps its slot, so that closing it again succeeds, until the
// slot is needed.
struct Slot {
    ViSession handle = 0;
    ViSession rm = 0;
    ViSession vi = 0;
    bool closing = false;
    // The session's VISA has no block write (viMoveOut16 answered
    // VI_ERROR_NSUP_OPER): its commands go register by register.
    bool singleWrites = false;

    bool released() const { return closing && rm == 0 && vi == 0; }
};

constexpr int kMaxSessions = 32;
std::array<Slot, kMaxSessions> slots;
ViUInt32 nextSerial = 1;

Slot *findSlot(ViSession handle)
{
    const ViUInt32 index = (handle & 0xFF);
    if (handle == 0 || index == 0 || index > kMaxSessions)
        return nullptr;
    Slot &s = slots[index - 1];
    return s.handle == handle ? &s : nullptr;
}

Slot *takeSlot(int i)
{
    const ViUInt32 serial = nextSerial;
    nextSerial = (nextSerial + 1) & 0xFFFFFF;
    if (nextSerial == 0)
        nextSerial = 1;
    slots[i] = Slot{};
    slots[i].handle = (serial << 8) | static_cast<ViUInt32>(i + 1);
    return &slots[i];
}

#ifndef VI_ERROR_CONN_LOST
#define VI_ERROR_CONN_LOST ((ViStatus)0xBFFF00A6UL)
#endif

// A handle VISA no longer has after its viClose answered `st`.
bool handleGone(ViStatus st)
{
    return st >= 0 || st == VI_ERROR_INV_OBJECT || st == VI_ERROR_CONN_LOST;
}

// Closes what is left of a closing session's VISA handles: the module's
// session, then its manager. Returns the first error (the handles not closed
// stay), else the first warning or error of a gone handle.
ViStatus closeHandles(Slot &slot);

// An empty slot, else one whose session was released, else one whose close
// failed and now succeeds.
Slot *freeSlot()
{
    for (int i = 0; i < kMaxSessions; ++i)
        if (slots[i].handle == 0)
            return takeSlot(i);
    for (int i = 0; i < kMaxSessions; ++i)
        if (slots[i].released())
            return takeSlot(i);
    for (int i = 0; i < kMaxSessions; ++i)
        if (slots[i].closing) {
            closeHandles(slots[i]);
            if (slots[i].released())
                return takeSlot(i);
        }
    return nullptr;
}

ViStatus closeHandles(Slot &slot)
{
    ViStatus result = VI_SUCCESS;
    for (ViSession *handle : {&slot.vi, &slot.rm}) {
        if (*handle == 0)
            continue;
        const ViStatus st = visa().close(*handle);
        if (!handleGone(st))
            return st;
        *handle = 0;
        if (result == VI_SUCCESS || (result > 0 && st < 0))
            result = st;
    }
    return result;
}

// --- texts -------------------------------------------------------------------

// Copies `text` into a buffer of RKTMV72_TEXT_LEN bytes, NUL-terminated, and
// never cuts a UTF-8 character in two.
void copyText(ViChar *dst, const char *text)
{
    std::size_t n = std::strlen(text);
    if (n > RKTMV72_TEXT_LEN - 1) {
        n = RKTMV72_TEXT_LEN - 1;
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
            --n;
    }
    std::memcpy(dst, text, n);
    dst[n] = '\0';
}

// Two levels, so that a macro's value is spelled, not its name.
#define RKTMV72_SPELL(x) #x
#define RKTMV72_SPELLED(x) RKTMV72_SPELL(x)

// A text put together at compile time.
struct FixedText {
    char text[128] = {};
    std::size_t length = 0;

    constexpr FixedText &operator<<(const char *s)
    {
        while (*s != '\0')
            text[length++] = *s++;
        return *this;
    }
    // A whole number of ticks as seconds, as Russian writes them: a decimal
    // comma, no trailing zeros (10 -> "0,001", 1000000 -> "100").
    constexpr FixedText &seconds(std::uint32_t ticks)
    {
        const auto perSecond = static_cast<std::uint32_t>(kTicksPerSecond);
        char digits[16] = {};
        int n = 0;
        for (std::uint32_t whole = ticks / perSecond; n == 0 || whole != 0; whole /= 10)
            digits[n++] = static_cast<char>('0' + whole % 10);
        while (n > 0)
            text[length++] = digits[--n];
        std::uint32_t fraction = ticks % perSecond;
        if (fraction != 0) {
            text[length++] = ',';
            for (std::uint32_t unit = perSecond / 10; fraction != 0; unit /= 10) {
                text[length++] = static_cast<char>('0' + fraction / unit);
                fraction %= unit;
            }
        }
        return *this;
    }
};

constexpr FixedText kTimeRangeText = [] {
    FixedText t;
    t << "Время команды должно быть от ";
    t.seconds(kMinTicks) << " до ";
    t.seconds(kMaxTicks) << " с";
    return t;
}();

struct StatusText {
    ViStatus status;
    const char *text;
};

// The driver's own codes; VISA's come from the VISA layer's table.
const StatusText statusTexts[] = {
    {RKTMV72_ERROR_NULL_RSRC_NAME, "Не задано имя ресурса VISA модуля"},
    {RKTMV72_ERROR_NULL_SESSION_PTR, "Не задан адрес, по которому вернуть сеанс драйвера"},
    {RKTMV72_ERROR_NULL_POINTER, "Не задан адрес массива, результата или текстового буфера"},
    {RKTMV72_ERROR_WRONG_MANUFACTURER,
     "Устройство не является модулем ТМВ72-10: другой код изготовителя"},
    {RKTMV72_ERROR_WRONG_MODEL,
     "Устройство не является модулем ТМВ72-10: код модели не " RKTMV72_SPELLED(
         RKTMV72_MODEL_CODE)},
    {RKTMV72_ERROR_CHANNEL, "Номер канала вне диапазона 1–" RKTMV72_SPELLED(RKTMV72_CHANNELS)},
    {RKTMV72_ERROR_TIME, kTimeRangeText.text},
    {RKTMV72_ERROR_MANUAL_STATE, "Состояние ручного управления должно быть 0 (выкл.) или 1 (вкл.)"},
    {RKTMV72_ERROR_FLAGS, "Признак выбора канала должен быть 0 или 1"},
    {RKTMV72_ERROR_TOO_MANY_SESSIONS, "Открыто слишком много сеансов драйвера"},
    {RKTMV72_ERROR_MODULE_REFUSED, "Модуль отверг команду драйвера"},
    {RKTMV72_ERROR_RSRC_NAME_TOO_LONG, "Имя ресурса VISA длиннее 255 байт"},
    {RKTMV72_ERROR_BUSY, "Модуль занят другой программой"},
};

const char *knownText(ViStatus status)
{
    for (const StatusText &t : statusTexts)
        if (t.status == status)
            return t.text;
    if (const visastatus::Entry *e = visastatus::find(status))
        return e->message;
    return nullptr;
}

// Writes the text for `status`; returns VI_WARN_UNKNOWN_STATUS when the code
// is not one the driver knows (the text then shows the code).
ViStatus describe(ViStatus status, ViChar *buf)
{
    if (const char *text = knownText(status)) {
        copyText(buf, text);
        return VI_SUCCESS;
    }
    char text[RKTMV72_TEXT_LEN];
    std::snprintf(text, sizeof text, "Неизвестный код %s 0x%08X (%ld)",
                  status < 0 ? "ошибки" : "предупреждения", static_cast<unsigned>(status),
                  static_cast<long>(status));
    copyText(buf, text);
    return VI_WARN_UNKNOWN_STATUS;
}

// --- register access ---------------------------------------------------------
//
// Over a GPIB-VXI command module every VISA call that reaches a register is a
// bus query, so a command is one block write of its parameters and its code
// and one read of its verdict; a poll is one block read.

ViStatus readReg(ViSession vi, ViUInt16 offset, ViUInt16 *value)
{
    return visa().in16(vi, VI_A16_SPACE, offset, value);
}

ViStatus writeReg(ViSession vi, ViUInt16 offset, ViUInt16 value)
{
    return visa().out16(vi, VI_A16_SPACE, offset, value);
}

// A command with its parameters, as the five registers from CHANNEL to
// COMMAND lie in the module, COMMAND last: written in that order, the command
// runs once its parameters are in place. The parameters a command does not
// take hold what a reset leaves there (CHANNEL 0, MASK 0, the default time);
// the module does not look at them.
constexpr int kCommandWords = (kCommand - kChannel) / 2 + 1;
static_assert(kMask == kChannel + 2 && kTimeHigh == kMask + 2 && kTimeLow == kTimeHigh + 2 &&
                  kCommand == kTimeLow + 2,
              "CHANNEL, MASK, TIME_HIGH, TIME_LOW and COMMAND lie one after another");
static_assert(kSelfTest == kResult + 2, "SELF_TEST follows RESULT");

struct Command {
    enum Uses : unsigned { kUsesChannel = 1, kUsesMask = 2, kUsesTime = 4 };
    ViUInt16 words[kCommandWords] = {0, 0, static_cast<ViUInt16>(kDefaultTicks >> 16),
                                     static_cast<ViUInt16>(kDefaultTicks & 0xFFFF), 0};
    unsigned uses = 0;

    explicit Command(ViUInt16 code) { words[(kCommand - kChannel) / 2] = code; }
    Command &channel(ViInt16 n)
    {
        words[0] = static_cast<ViUInt16>(n); // CHANNEL
        uses |= kUsesChannel;
        return *this;
    }
    Command &mask(ViUInt16 m)
    {
        words[(kMask - kChannel) / 2] = m;
        uses |= kUsesMask;
        return *this;
    }
    Command &time(ViUInt32 ticks)
    {
        words[(kTimeHigh - kChannel) / 2] = static_cast<ViUInt16>(ticks >> 16);
        words[(kTimeLow - kChannel) / 2] = static_cast<ViUInt16>(ticks & 0xFFFF);
        uses |= kUsesTime;
        return *this;
    }
};

// Writes the command: one block write, or, on a VISA without one, the
// parameters it takes and then its code, one register each. The session
// remembers a VISA that had none.
ViStatus writeCommand(Slot &slot, Command c)
{
    if (!slot.singleWrites) {
        const ViStatus st =
            visa().moveOut16(slot.vi, VI_A16_SPACE, kChannel, kCommandWords, c.words);
        if (st != VI_ERROR_NSUP_OPER)
            return st;
        slot.singleWrites = true;
    }
    const struct {
        unsigned use;
        ViUInt16 offset;
    } parameters[] = {{Command::kUsesChannel, kChannel},
                      {Command::kUsesMask, kMask},
                      {Command::kUsesTime, kTimeHigh},
                      {Command::kUsesTime, kTimeLow}};
    for (const auto &p : parameters) {
        if ((c.uses & p.use) == 0)
            continue;
        if (ViStatus st = writeReg(slot.vi, p.offset, c.words[(p.offset - kChannel) / 2]); st < 0)
            return st;
    }
    return writeReg(slot.vi, kCommand, c.words[(kCommand - kChannel) / 2]);
}

ViStatus verdict(ViUInt16 result)
{
    return result == kResultOk ? VI_SUCCESS : RKTMV72_ERROR_MODULE_REFUSED;
}

// --- the module held for one call ---------------------------------------------
//
// A command is several accesses (its block write, then RESULT), and another
// program on the same module must not put its channel or time between them:
// each call of more than one access holds VISA's exclusive lock of the
// module for its accesses and gives it back after, whatever they answered.
// A VISA without locks (a vendor's that has no viLock, or an older
// libtmv72visa whose table ends before it) leaves the module unheld.

constexpr ViUInt32 kLockTimeoutMs = 2000;

bool visaHasLocks()
{
    return visa().size >= offsetof(struct tmv72visa_functions, unlock) +
                              sizeof(visa().unlock) &&
           visa().lock != nullptr && visa().unlock != nullptr;
}

template <typename Accesses> ViStatus holdingModule(ViSession vi, Accesses &&accesses)
{
    ViStatus st = visaHasLocks()
                      ? visa().lock(vi, VI_EXCLUSIVE_LOCK, kLockTimeoutMs, nullptr, nullptr)
                      : VI_ERROR_NSUP_OPER;
    if (st == VI_ERROR_NSUP_OPER)
        return accesses();
    if (st == VI_ERROR_TMO || st == VI_ERROR_RSRC_LOCKED)
        return RKTMV72_ERROR_BUSY;
    if (st < 0)
        return st;
    st = accesses();
    visa().unlock(vi);
    return st;
}

// Writes a command and reads the module's verdict on it.
ViStatus runCommand(Slot &slot, const Command &c)
{
    return holdingModule(slot.vi, [&] {
        if (ViStatus st = writeCommand(slot, c); st < 0)
            return st;
        ViUInt16 result = 0;
        if (ViStatus st = readReg(slot.vi, kResult, &result); st < 0)
            return st;
        return verdict(result);
    });
}

// A command without parameters is its code alone.
ViStatus runBareCommand(ViSession vi, ViUInt16 code)
{
    return holdingModule(vi, [&] {
        if (ViStatus st = writeReg(vi, kCommand, code); st < 0)
            return st;
        ViUInt16 result = 0;
        if (ViStatus st = readReg(vi, kResult, &result); st < 0)
            return st;
        return verdict(result);
    });
}

ViStatus resetModule(ViSession vi)
{
    return runBareCommand(vi, kCmdReset);
}

// --- argument checks ---------------------------------------------------------

bool channelValid(ViInt16 channel)
{
    return channel >= 1 && channel <= kChannels;
}

// A time in seconds to the module's ticks, rounded to the nearest tick (the
// panel passes floats widened to double, 0.05 arriving as 0.0500000007...).
bool toTicks(double seconds, ViUInt32 *ticks)
{
    if (!std::isfinite(seconds) || seconds < 0.0 || seconds > 2.0 * kMaxTicks / kTicksPerSecond)
        return false;
    const long long t = std::llround(seconds * kTicksPerSecond);
    if (t < kMinTicks || t > kMaxTicks)
        return false;
    *ticks = static_cast<ViUInt32>(t);
    return true;
}

// The ten flags as the module's channel mask; false when a flag is not 0 or 1.
bool toMask(const ViInt16 *flags, ViUInt16 *mask)
{
    ViUInt16 m = 0;
    for (int n = 0; n < kChannels; ++n) {
        if (flags[n] != 0 && flags[n] != 1)
            return false;
        if (flags[n] == 1)
            m = static_cast<ViUInt16>(m | (1u << n));
    }
    *mask = m;
    return true;
}

// The open session's slot.
ViStatus sessionSlot(ViSession session, Slot *&slot)
{
    Slot *s = findSlot(session);
    if (s == nullptr || s->closing)
        return VI_ERROR_INV_OBJECT;
    slot = s;
    return VI_SUCCESS;
}

ViStatus sessionVi(ViSession session, ViSession *vi)
{
    Slot *s = nullptr;
    if (ViStatus st = sessionSlot(session, s); st < 0)
        return st;
    *vi = s->vi;
    return VI_SUCCESS;
}

// --- identity and self-test --------------------------------------------------

ViStatus identify(ViSession vi)
{
    // ID and device type in one block read.
    static_assert(kDeviceType == kId + 2, "the device type follows the ID");
    ViUInt16 words[2] = {};
    if (ViStatus st = visa().moveIn16(vi, VI_A16_SPACE, kId, 2, words); st < 0)
        return st;
    const ViUInt16 id = words[0], type = words[1];
    if ((id & kIdMask) != RKTMV72_MANUFACTURER_ID)
        return RKTMV72_ERROR_WRONG_MANUFACTURER;
    if ((type & kIdMask) != RKTMV72_MODEL_CODE)
        return RKTMV72_ERROR_WRONG_MODEL;
    return VI_SUCCESS;
}

void selfTestReport(ViUInt16 code, ViChar *message)
{
    char text[RKTMV72_TEXT_LEN];
    if (code == 0)
        std::snprintf(text, sizeof text, "Самоконтроль пройден");
    else if (code <= kChannels)
        std::snprintf(text, sizeof text, "Самоконтроль: неисправен канал %u (код %u)", code, code);
    else
        std::snprintf(text, sizeof text, "Самоконтроль: неисправность модуля (код %u)", code);
    copyText(message, text);
}

ViStatus selfTest(ViSession vi, ViInt16 *result, ViChar *message)
{
    // The verdict and the test's outcome in one block read.
    ViUInt16 outcome[2] = {};
    ViStatus st = holdingModule(vi, [&] {
        ViStatus done = writeReg(vi, kCommand, kCmdSelfTest);
        if (done >= 0)
            done = visa().moveIn16(vi, VI_A16_SPACE, kResult, 2, outcome);
        return done;
    });
    if (st >= 0)
        st = verdict(outcome[0]);
    const ViUInt16 code = outcome[1];
    if (st < 0) {
        // No verdict from the module: say so, and leave a non-zero result.
        char reason[RKTMV72_TEXT_LEN];
        describe(st, reason);
        char text[2 * RKTMV72_TEXT_LEN];
        std::snprintf(text, sizeof text, "Самоконтроль не выполнен: %s", reason);
        copyText(message, text);
        *result = -1;
        return st;
    }
    selfTestReport(code, message);
    *result = static_cast<ViInt16>(code);
    return VI_SUCCESS;
}

} // namespace

// --- the thirteen functions --------------------------------------------------

// Each function's own work; the exported rktmv72_* entry points at the end
// call these and tell the observer.
namespace {
namespace fn {

ViStatus init(ViConstRsrc rsrcName, ViBoolean idQuery, ViBoolean reset, ViSession *session)
{
    if (session == nullptr)
        return RKTMV72_ERROR_NULL_SESSION_PTR;
    *session = 0;
    if (rsrcName == nullptr)
        return RKTMV72_ERROR_NULL_RSRC_NAME;
    if (strnlen(rsrcName, RKTMV72_TEXT_LEN) >= RKTMV72_TEXT_LEN)
        return RKTMV72_ERROR_RSRC_NAME_TOO_LONG;

    Slot *slot = freeSlot();
    if (slot == nullptr)
        return RKTMV72_ERROR_TOO_MANY_SESSIONS;

    // Nothing stays open when init fails: the session, then its manager.
    ViSession rm = 0, vi = 0;
    ViStatus st = visa().openDefaultRM(&rm);
    const bool rmOpen = st >= 0;
    ViStatus warning = st > 0 ? st : VI_SUCCESS;
    if (rmOpen)
        st = visa().open(rm, rsrcName, VI_NO_LOCK, 0, &vi);
    const bool viOpenOk = rmOpen && st >= 0;
    if (viOpenOk && st > 0)
        warning = st;
    if (viOpenOk && idQuery)
        st = identify(vi);
    if (st >= 0 && viOpenOk && reset)
        st = resetModule(vi);
    if (st < 0) {
        if (viOpenOk)
            visa().close(vi);
        if (rmOpen)
            visa().close(rm);
        *slot = Slot{};
        return st;
    }
    slot->rm = rm;
    slot->vi = vi;
    *session = slot->handle;
    return warning;
}

ViStatus close(ViSession session)
{
    Slot *slot = findSlot(session);
    if (slot == nullptr)
        return VI_ERROR_INV_OBJECT;
    slot->closing = true;
    // After an error both handles stay open, or the manager alone, for the
    // next close.
    const ViStatus st = closeHandles(*slot);
    if (st == VI_SUCCESS)
        *slot = Slot{};
    return st;
}

ViStatus reset(ViSession session)
{
    ViSession vi = 0;
    if (ViStatus st = sessionVi(session, &vi); st < 0)
        return st;
    return resetModule(vi);
}

ViStatus self_test(ViSession session, ViInt16 *result, ViChar message[RKTMV72_TEXT_LEN])
{
    if (result == nullptr || message == nullptr)
        return RKTMV72_ERROR_NULL_POINTER;
    ViSession vi = 0;
    if (ViStatus st = sessionVi(session, &vi); st < 0) {
        *result = -1;
        describe(st, message);
        return st;
    }
    return selfTest(vi, result, message);
}

ViStatus revision_query(ViSession session, ViChar driverRevision[RKTMV72_TEXT_LEN],
                        ViChar instrRevision[RKTMV72_TEXT_LEN])
{
    if (driverRevision == nullptr || instrRevision == nullptr)
        return RKTMV72_ERROR_NULL_POINTER;
    copyText(driverRevision, kDriverRevision);
    instrRevision[0] = '\0';
    ViSession vi = 0;
    if (ViStatus st = sessionVi(session, &vi); st < 0)
        return st;
    ViUInt16 word = 0;
    if (ViStatus st = readReg(vi, kRevision, &word); st < 0)
        return st;
    char text[RKTMV72_TEXT_LEN];
    std::snprintf(text, sizeof text, "ТМВ72-10 %u.%02u", word >> 8, word & 0xFFu);
    copyText(instrRevision, text);
    return VI_SUCCESS;
}

ViStatus error_message(ViSession, ViStatus status, ViChar message[RKTMV72_TEXT_LEN])
{
    if (message == nullptr)
        return RKTMV72_ERROR_NULL_POINTER;
    return describe(status, message);
}

// A command that takes one channel and a time: the channel's own time
// (SET_TIME) or a single command (SINGLE).
ViStatus channelTimeCommand(ViSession session, ViInt16 channel, double time,
                            ViUInt16 command)
{
    Slot *slot = nullptr;
    ViUInt32 ticks = 0;
    if (ViStatus st = sessionSlot(session, slot); st < 0)
        return st;
    if (!channelValid(channel))
        return RKTMV72_ERROR_CHANNEL;
    if (!toTicks(time, &ticks))
        return RKTMV72_ERROR_TIME;
    return runCommand(*slot, Command(command).channel(channel).time(ticks));
}

ViStatus set_cmd_time(ViSession session, ViInt16 channel, double time)
{
    return channelTimeCommand(session, channel, time, kCmdSetTime);
}

ViStatus start(ViSession session, const ViInt16 flags[RKTMV72_CHANNELS])
{
    Slot *slot = nullptr;
    ViUInt16 mask = 0;
    if (ViStatus st = sessionSlot(session, slot); st < 0)
        return st;
    if (flags == nullptr)
        return RKTMV72_ERROR_NULL_POINTER;
    if (!toMask(flags, &mask))
        return RKTMV72_ERROR_FLAGS;
    return runCommand(*slot, Command(kCmdStart).mask(mask));
}

ViStatus command(ViSession session, ViInt16 channel, double time)
{
    return channelTimeCommand(session, channel, time, kCmdSingle);
}

ViStatus group_command(ViSession session, double time,
                       const ViInt16 flags[RKTMV72_CHANNELS])
{
    Slot *slot = nullptr;
    ViUInt32 ticks = 0;
    ViUInt16 mask = 0;
    if (ViStatus st = sessionSlot(session, slot); st < 0)
        return st;
    if (!toTicks(time, &ticks))
        return RKTMV72_ERROR_TIME;
    if (flags == nullptr)
        return RKTMV72_ERROR_NULL_POINTER;
    if (!toMask(flags, &mask))
        return RKTMV72_ERROR_FLAGS;
    return runCommand(*slot, Command(kCmdGroup).mask(mask).time(ticks));
}

ViStatus manual_cmd(ViSession session, ViInt16 channel, ViInt16 state)
{
    Slot *slot = nullptr;
    if (ViStatus st = sessionSlot(session, slot); st < 0)
        return st;
    if (!channelValid(channel))
        return RKTMV72_ERROR_CHANNEL;
    if (state != 0 && state != 1)
        return RKTMV72_ERROR_MANUAL_STATE;
    return runCommand(*slot, Command(state == 1 ? kCmdManualOn : kCmdManualOff)
                                 .mask(static_cast<ViUInt16>(1u << (channel - 1))));
}

ViStatus manual_group_cmd(ViSession session, ViInt16 state,
                          const ViInt16 flags[RKTMV72_CHANNELS])
{
    Slot *slot = nullptr;
    ViUInt16 mask = 0;
    if (ViStatus st = sessionSlot(session, slot); st < 0)
        return st;
    if (state != 0 && state != 1)
        return RKTMV72_ERROR_MANUAL_STATE;
    if (flags == nullptr)
        return RKTMV72_ERROR_NULL_POINTER;
    if (!toMask(flags, &mask))
        return RKTMV72_ERROR_FLAGS;
    return runCommand(*slot, Command(state == 1 ? kCmdManualOn : kCmdManualOff).mask(mask));
}

ViStatus state(ViSession session, ViUInt16 states[RKTMV72_CHANNELS])
{
    ViSession vi = 0;
    if (ViStatus st = sessionVi(session, &vi); st < 0)
        return st;
    if (states == nullptr)
        return RKTMV72_ERROR_NULL_POINTER;
    ViUInt16 words[RKTMV72_CHANNELS] = {};
    if (ViStatus st = visa().moveIn16(vi, VI_A16_SPACE, kState1, RKTMV72_CHANNELS, words); st < 0)
        return st;
    std::memcpy(states, words, sizeof words);
    return VI_SUCCESS;
}

} // namespace fn
} // namespace

// --- the exported entry points -------------------------------------------------

namespace {

struct Observer {
    rktmv72_observer fn = nullptr;
    void *user = nullptr;
} observer;

ViStatus tell(rktmv72_call &c)
{
    rktmv72_record::finish(c);
    const Observer o = observer; // the observer may replace itself
    if (o.fn != nullptr)
        o.fn(&c, o.user);
    return c.status;
}

} // namespace

extern "C" {

void rktmv72_set_observer(rktmv72_observer fn, void *user)
{
    observer = fn != nullptr ? Observer{fn, user} : Observer{};
}

#define RKTMV72_FUNCTION(name, parameters, arguments, record)                                     \
    ViStatus rktmv72_##name parameters                                                            \
    {                                                                                             \
        if (observer.fn == nullptr) [[likely]]                                                    \
            return fn::name arguments;                                                            \
        rktmv72_call c = rktmv72_record::begin(RKTMV72_FN_##name);                                \
        RKTMV72_UNPARENTHESISE record                                                             \
        c.status = fn::name arguments;                                                            \
        return tell(c);                                                                           \
    }
#include "platform/rktmv72_functions.h"
#undef RKTMV72_FUNCTION

} // extern "C"
