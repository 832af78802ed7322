// Discovery and the module's driver over a VISA that answers garbage: every
// VISA call takes its status and its results from the fuzz input (any
// status, any attribute value, any register word, any resource name). The
// program's side must stay inside its buffers and end every text it returns.
#include "platform/rktmv72.h"
#include "platform/visa.h"
#include "platform/discovery.h"
#include "visa/visa_functions.h"

#include <cstdint>
#include <cstring>

namespace {

// The input, read from the front as the calls come; zeros once it is used up.
struct Answers {
    const std::uint8_t *data = nullptr;
    std::size_t size = 0;
    std::size_t pos = 0;

    std::uint8_t byte() { return pos < size ? data[pos++] : 0; }
    std::uint16_t word() { return static_cast<std::uint16_t>(byte() | (byte() << 8)); }
    ViStatus status()
    {
        // Mostly success, then the statuses a real VISA gives, then anything.
        static const ViStatus common[] = {VI_SUCCESS,          VI_SUCCESS,          VI_SUCCESS,
                                          VI_SUCCESS,          VI_WARN_NSUP_ATTR_STATE,
                                          VI_ERROR_TMO,        VI_ERROR_BERR,       VI_ERROR_RSRC_NFOUND,
                                          VI_ERROR_INV_OBJECT, VI_ERROR_NSUP_ATTR,  VI_ERROR_SYSTEM_ERROR,
                                          VI_ERROR_CLOSING_FAILED, VI_ERROR_ALLOC};
        const std::uint8_t pick = byte();
        if (pick < 200)
            return common[pick % (sizeof common / sizeof common[0])];
        return static_cast<ViStatus>(static_cast<std::uint32_t>(word()) << 16 | word());
    }
    void name(ViChar desc[VI_FIND_BUFLEN])
    {
        const std::size_t length = byte() % VI_FIND_BUFLEN; // at most 255 characters and the NUL
        std::size_t i = 0;
        for (; i < length; ++i) {
            const std::uint8_t c = byte();
            if (c == 0)
                break;
            desc[i] = static_cast<ViChar>(c);
        }
        desc[i] = '\0';
    }
} answers;

ViObject nextHandle = 1;

ViObject handOut()
{
    return nextHandle++;
}

} // namespace

extern "C" {

ViStatus viOpenDefaultRM(ViSession *rm)
{
    const ViStatus st = answers.status();
    if (st >= VI_SUCCESS)
        *rm = handOut();
    return st;
}

ViStatus viFindRsrc(ViSession, ViConstString, ViFindList *list, ViUInt32 *count, ViChar desc[VI_FIND_BUFLEN])
{
    const ViStatus st = answers.status();
    if (st >= VI_SUCCESS) {
        *list = handOut();
        *count = answers.byte() % 40;
        answers.name(desc);
    }
    return st;
}

ViStatus viFindNext(ViFindList, ViChar desc[VI_FIND_BUFLEN])
{
    const ViStatus st = answers.status();
    if (st >= VI_SUCCESS)
        answers.name(desc);
    return st;
}

ViStatus viOpen(ViSession, ViConstRsrc name, ViAccessMode, ViUInt32, ViSession *vi)
{
    if (!name || !std::memchr(name, '\0', VI_FIND_BUFLEN))
        __builtin_trap(); // a name the program passes must end within VISA's limit
    const ViStatus st = answers.status();
    if (st >= VI_SUCCESS)
        *vi = handOut();
    return st;
}

ViStatus viClose(ViObject)
{
    return answers.status();
}

ViStatus viGetAttribute(ViObject, ViAttr attr, void *value)
{
    const ViStatus st = answers.status();
    if (st < VI_SUCCESS)
        return st;
    switch (attr) {
    case VI_ATTR_SLOT:
    case VI_ATTR_VXI_LA:
    case VI_ATTR_MAINFRAME_LA:
    case VI_ATTR_MODEL_CODE:
    case VI_ATTR_MANF_ID: {
        const std::uint16_t v = answers.word();
        std::memcpy(value, &v, sizeof v);
        break;
    }
    default: return VI_ERROR_NSUP_ATTR;
    }
    return st;
}

ViStatus viIn16(ViSession, ViUInt16, ViBusAddress, ViUInt16 *value)
{
    const ViStatus st = answers.status();
    if (st >= VI_SUCCESS)
        *value = answers.word();
    return st;
}

ViStatus viOut16(ViSession, ViUInt16, ViBusAddress, ViUInt16)
{
    return answers.status();
}

ViStatus viMoveIn16(ViSession, ViUInt16, ViBusAddress, ViBusSize count, ViUInt16 *buf)
{
    const ViStatus st = answers.status();
    if (st >= VI_SUCCESS) {
        for (ViBusSize i = 0; i < count; ++i)
            buf[i] = answers.word();
    }
    return st;
}

ViStatus viStatusDesc(ViObject, ViStatus, ViChar desc[256])
{
    answers.name(desc);
    return answers.status();
}

// The driver calls VISA only through libtmv72visa's table: here, the same
// answers from the input.
const struct tmv72visa_functions *tmv72visa_functions(void)
{
    static const struct tmv72visa_functions table = {
        sizeof(struct tmv72visa_functions),
        viOpenDefaultRM,
        viFindRsrc,
        viFindNext,
        viOpen,
        viClose,
        viGetAttribute,
        [](ViObject, ViAttr, ViAttrState) { return answers.status(); },
        viIn16,
        viOut16,
        viMoveIn16,
        [](ViSession, ViUInt16, ViBusAddress, ViBusSize, ViUInt16 *) { return answers.status(); },
        viStatusDesc,
        [](ViSession, ViAccessMode, ViUInt32, ViConstString, ViChar *) { return answers.status(); },
        [](ViSession) { return answers.status(); },
    };
    return &table;
}

} // extern "C"

namespace {

void mustEnd(const ViChar *text, std::size_t size)
{
    if (!std::memchr(text, '\0', size))
        __builtin_trap();
}

// Every driver function on one session, with values the panel can send.
void exerciseDriver(ViSession s)
{
    ViChar text[RKTMV72_TEXT_LEN];
    ViChar other[RKTMV72_TEXT_LEN];
    ViInt16 result = 0;
    std::memset(text, 0x55, sizeof text);
    rktmv72_self_test(s, &result, text);
    mustEnd(text, sizeof text);
    std::memset(text, 0x55, sizeof text);
    std::memset(other, 0x55, sizeof other);
    if (rktmv72_revision_query(s, text, other) >= VI_SUCCESS) {
        mustEnd(text, sizeof text);
        mustEnd(other, sizeof other);
    }
    std::memset(text, 0x55, sizeof text);
    rktmv72_error_message(s, answers.status(), text);
    mustEnd(text, sizeof text);
    ViInt16 flags[RKTMV72_CHANNELS] = {};
    for (int ch = 0; ch < RKTMV72_CHANNELS; ++ch)
        flags[ch] = answers.byte() & 1;
    const int channel = answers.byte() % 12; // 0 and 11: out of range
    rktmv72_set_cmd_time(s, static_cast<ViInt16>(channel), 0.5);
    rktmv72_start(s, flags);
    rktmv72_command(s, static_cast<ViInt16>(channel), 1.0);
    rktmv72_group_command(s, 2.5, flags);
    rktmv72_manual_cmd(s, static_cast<ViInt16>(channel), static_cast<ViInt16>(answers.byte() & 1));
    rktmv72_manual_group_cmd(s, 1, flags);
    ViUInt16 states[RKTMV72_CHANNELS] = {};
    rktmv72_state(s, states);
    rktmv72_reset(s);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    answers = Answers{data, size, 0};
    const int found = FindVISAinstruments();
    if (found > kInstrListSize)
        __builtin_trap();
    for (int i = 0; i < found && i < 4; ++i) {
        mustEnd(instrList[i].rsrcName, sizeof instrList[i].rsrcName);
        mustEnd(instrList[i].intfName, sizeof instrList[i].intfName);
        ViSession s = VI_NULL;
        if (rktmv72_init(instrList[i].rsrcName, VI_TRUE, answers.byte() & 1, &s) >= VI_SUCCESS) {
            exerciseDriver(s);
            // A close whose VISA close failed may be retried; two tries end it.
            if (rktmv72_close(s) < VI_SUCCESS)
                rktmv72_close(s);
        }
    }
    if (defaultRM != VI_NULL) {
        viClose(defaultRM);
        defaultRM = VI_NULL;
    }
    return 0;
}
