// The simulated command module: a message's commands parsed in turn and
// carried out on the simulated mainframe.
#include "tools/gateway/simulated_command_module.h"

#include <cstdio>

namespace gateway {

namespace scpi = cmdmod::scpi;
using scpi::Command;

namespace {

// Cap on the error queue. Once it holds this many entries, pushError overwrites the last one with
// -350, so the queue never grows past 30.
constexpr std::size_t kMaxErrors = 30;
// Largest byte count a block read accepts. That is 0x2000 words, each read one at a time.
constexpr std::size_t kMaxBlockBytes = 0x4000; // the whole A16 space
// One past the last address a16Register maps. a16Register divides an offset from kA16Base by
// kA16BlockBytes, so each block here belongs to one logical address, 0 to 255.
constexpr std::uint32_t kA16End = scpi::kA16Base + 256 * scpi::kA16BlockBytes;

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// SCPI hex with a "#H" prefix and uppercase digits, so 0xC000 becomes "#HC000". The buffer fits
// "#H", 16 digits and the terminator.
std::string hex(unsigned long v)
{
    char buf[24];
    std::snprintf(buf, sizeof buf, "#H%lX", v);
    return buf;
}

// Non-negative values get an explicit "+", and to_string supplies the "-" on negatives: 5 gives
// "+5", 0 gives "+0", -3 gives "-3".
std::string signedNumber(long long v)
{
    return (v >= 0 ? "+" : "") + std::to_string(v);
}

const char *classWord(int deviceClass)
{
    static const char *const kWords[] = {"MEM", "EXT", "MSG", "REG", "HYB", "VME"};
    // Any class outside 0..5 reads as "REG", the same word as the constructor's default class 3.
    return deviceClass >= 0 && deviceClass <= 5 ? kWords[deviceClass] : "REG";
}

} // namespace

// If the mainframe fails to load, the loader's error is passed on as it stands. The constructor
// reports failure only through `error`, so a non-empty error after construction means failure, and
// the file name is put in front of it.
std::unique_ptr<SimulatedCommandModule> SimulatedCommandModule::load(const std::string &file,
                                                                     std::string &error,
                                                                     std::string_view interfaceName)
{
    std::unique_ptr<visasim::Backend> mainframe = visasim::loadSimulatedSystem(file, error);
    if (!mainframe)
        return nullptr;
    auto module = std::make_unique<SimulatedCommandModule>(std::move(mainframe), interfaceName, error);
    if (!error.empty()) {
        error = file + ": " + error;
        return nullptr;
    }
    return module;
}

SimulatedCommandModule::SimulatedCommandModule(std::unique_ptr<visasim::Backend> mainframe,
                                               std::string_view interfaceName, std::string &error)
    : mainframe_(std::move(mainframe))
{
    // Cleared first, because load tells success from failure by whether this is empty.
    error.clear();
    if (ViStatus st = mainframe_->openDefaultRM(&rm_); st < 0) {
        error = "the simulated mainframe does not open";
        return;
    }
    // For "VXI0" this is "VXI0::?*::INSTR", which matches every INSTR resource on that interface.
    const std::string expr = std::string(interfaceName) + "::?*::INSTR";
    ViFindList list = VI_NULL;
    ViUInt32 count = 0;
    ViChar name[VI_FIND_BUFLEN];
    ViStatus st = mainframe_->findRsrc(rm_, expr.c_str(), &list, &count, name);
    // Not finding any resource is not an error: `error` stays empty and the module lists no
    // devices.
    if (st == VI_ERROR_RSRC_NFOUND)
        return; // a mainframe with nothing in it
    if (st < 0) {
        error = "cannot list the devices of " + std::string(interfaceName);
        return;
    }
    // findRsrc already put the first name in `name`, so findNext is called only from the second
    // device on. A failed findNext ends the listing but keeps the devices found so far.
    for (ViUInt32 i = 0; i < count; ++i) {
        if (i > 0 && mainframe_->findNext(list, name) < 0)
            break;
        Device d;
        // A device whose session does not open is left out of devices_.
        if (mainframe_->open(rm_, name, VI_NO_LOCK, 0, &d.session) < 0)
            continue;
        // The getAttribute results are not checked, so any attribute that fails keeps its default
        // here: logical address 0, slot -1, class 3.
        ViInt16 la = 0, slot = -1, mainframeLa = -1, deviceClass = 3;
        ViUInt16 manufacturer = 0, model = 0;
        mainframe_->getAttribute(d.session, VI_ATTR_VXI_LA, &la);
        mainframe_->getAttribute(d.session, VI_ATTR_SLOT, &slot);
        mainframe_->getAttribute(d.session, VI_ATTR_MAINFRAME_LA, &mainframeLa);
        mainframe_->getAttribute(d.session, VI_ATTR_MANF_ID, &manufacturer);
        mainframe_->getAttribute(d.session, VI_ATTR_MODEL_CODE, &model);
        mainframe_->getAttribute(d.session, VI_ATTR_VXI_DEV_CLASS, &deviceClass);
        // The model code VISA gives is 12 bits: the whole device-type word
        // is what the command module reports.
        ViUInt16 deviceType = model;
        // Reads the register at offset 2 over the device's own session. If in16 fails, deviceType
        // keeps the model code.
        mainframe_->in16(d.session, VI_A16_SPACE, 2, &deviceType);
        // Logical addresses outside 0..kMaxLogicalAddress are dropped. Two devices with the same
        // address leave only the later one in the map.
        if (la < 0 || la > static_cast<ViInt16>(scpi::kMaxLogicalAddress))
            continue;
        d.record.la = static_cast<unsigned>(la);
        d.record.manufacturerId = manufacturer;
        d.record.modelCode = deviceType;
        d.record.deviceClass = deviceClass;
        d.record.slot = slot;
        d.record.slot0La = mainframeLa;
        devices_[d.record.la] = d;
    }
    mainframe_->close(list);
}

// closeAll runs only if a mainframe is held.
SimulatedCommandModule::~SimulatedCommandModule()
{
    if (mainframe_)
        mainframe_->closeAll();
}

// devices_ is a std::map, so the addresses come back in ascending order.
std::vector<unsigned> SimulatedCommandModule::logicalAddresses() const
{
    std::vector<unsigned> las;
    for (const auto &[la, d] : devices_)
        las.push_back(la);
    return las;
}

// On overflow the newest error is lost and the last slot reads -350. The older entries are kept,
// oldest first.
void SimulatedCommandModule::pushError(int code, std::string text)
{
    if (errors_.size() >= kMaxErrors) {
        errors_.back() = {-350, "Queue overflow"};
        return;
    }
    errors_.emplace_back(code, std::move(text));
}

// An answer is handed out once. A second read with no write in between gets nullopt and does not
// add to the read count.
std::optional<std::string> SimulatedCommandModule::read()
{
    if (!output_)
        return std::nullopt;
    ++counts_.reads;
    std::optional<std::string> answer = std::move(output_);
    // Moving from the optional leaves it engaged with an empty string, so it must be reset for the
    // next read to see no answer.
    output_.reset();
    return answer;
}

void SimulatedCommandModule::write(std::string_view message)
{
    ++counts_.writes;
    // A message that arrives while an answer is still unread discards that answer and queues -410.
    if (output_) {
        output_.reset();
        pushError(-410, "Query INTERRUPTED");
    }
    // answers_ holds only the answers of the message now being carried out.
    answers_.clear();
    std::string path; // the nodes a relative header continues from
    std::size_t i = 0;
    const std::size_t n = message.size();
    // Skips to the next ';' that is outside double quotes, so a ';' inside a quoted string does
    // not end the unit.
    auto skipToNextUnit = [&] {
        bool inQuotes = false;
        while (i < n && (inQuotes || message[i] != ';')) {
            if (message[i] == '"')
                inQuotes = !inQuotes;
            ++i;
        }
    };
    // Each pass handles one unit, a header and its parameters, up to the next ';'.
    while (i < n) {
        while (i < n && isSpace(message[i]))
            ++i;
        if (i >= n)
            break;
        // Empty units, as in ";;", are skipped.
        if (message[i] == ';') {
            ++i;
            continue;
        }
        const std::size_t start = i;
        while (i < n && !isSpace(message[i]) && message[i] != ';')
            ++i;
        const std::string_view given = message.substr(start, i - start);
        std::string header;
        // Common ("*") and absolute (":") headers are taken as they are. A relative header is
        // appended to the path: "VXI:CONF:DLAD?;DNUM?" makes the second header "VXI:CONF:DNUM?".
        const bool common = given.front() == '*';
        if (common || given.front() == ':' || path.empty())
            header = std::string(given);
        else
            header = path + ":" + std::string(given);
        const std::optional<Command> command = scpi::commandOfHeader(header);
        // Common commands leave the path as it was.
        if (!common) {
            // The next relative header continues from this one's parent node.
            const std::size_t from = header.front() == ':' ? 1 : 0;
            // For ":VXI:READ", from is 1 and the last colon is at 4, giving the path "VXI". For
            // "VXI" or ":VXI" the path becomes empty. This happens even when the header is
            // unknown.
            const std::size_t colon = header.rfind(':');
            path = colon == std::string::npos || colon < from + 1
                       ? std::string()
                       : header.substr(from, colon - from);
        }
        // Parameters, up to the end of the unit.
        std::vector<Parameter> params;
        // A bad unit has already queued its error and is not executed.
        bool bad = false;
        while (i < n && isSpace(message[i]))
            ++i;
        while (i < n && message[i] != ';' && !bad) {
            Parameter p;
            // A definite-length block "#<d><length><bytes>". For "#14ABCD", d is 1, the length is
            // 4 and the bytes are "ABCD". "#0" is not handled here and falls through to the
            // plain-text branch.
            if (message[i] == '#' && i + 1 < n && message[i + 1] >= '1' && message[i + 1] <= '9') {
                const std::size_t digits = static_cast<std::size_t>(message[i + 1] - '0');
                std::size_t length = 0;
                std::size_t j = i + 2;
                for (; j < n && j < i + 2 + digits && message[j] >= '0' && message[j] <= '9'; ++j)
                    length = length * 10 + static_cast<std::size_t>(message[j] - '0');
                // Too few length digits, or fewer bytes than the length says, gives -161 and drops
                // the rest of the message, including any later units.
                if (j != i + 2 + digits || n - j < length) {
                    pushError(-161, "Invalid block data");
                    i = n;
                    bad = true;
                    break;
                }
                // Parameters are views into `message`, so they are valid only while write runs.
                p.text = message.substr(j, length);
                p.block = true;
                i = j + length;
            } else if (message[i] == '"') {
                // A quoted string keeps its quotes in the text. An unterminated one runs to the
                // end of the message.
                const std::size_t s = i++;
                while (i < n && message[i] != '"')
                    ++i;
                i = i < n ? i + 1 : n;
                p.text = message.substr(s, i - s);
            } else {
                // A plain parameter ends at ',' or ';', with trailing whitespace trimmed.
                const std::size_t s = i;
                while (i < n && message[i] != ',' && message[i] != ';')
                    ++i;
                std::size_t e = i;
                while (e > s && isSpace(message[e - 1]))
                    --e;
                p.text = message.substr(s, e - s);
            }
            params.push_back(p);
            while (i < n && isSpace(message[i]))
                ++i;
            // Parameters are separated by ','. Anything else except ';' after a parameter queues
            // -103 and skips the rest of the unit.
            if (i < n && message[i] == ',') {
                ++i;
                while (i < n && isSpace(message[i]))
                    ++i;
            } else if (i < n && message[i] != ';') {
                pushError(-103, "Invalid separator");
                skipToNextUnit();
                bad = true;
            }
        }
        if (bad)
            continue;
        // Unknown and refused headers alike queue -113, showing the header as it was given. Their
        // parameters have already been consumed.
        if (!command || refused_.count(*command) != 0) {
            pushError(-113, "Undefined header; " + scpi::shown(given));
            continue;
        }
        execute(*command, params);
    }
    // The answers are joined with ';' in order. If a message produced no answers, output_ stays
    // empty and read returns nothing.
    if (!answers_.empty()) {
        std::string joined;
        for (const std::string &a : answers_) {
            if (!joined.empty())
                joined += ';';
            joined += a;
        }
        output_ = std::move(joined);
    }
}

// Each failure queues exactly one error: -109 when the parameter is missing, -104 when it is a
// block, and -222 when parseNumber rejects it, with parseNumber's reason appended.
bool SimulatedCommandModule::number(const std::vector<Parameter> &params, std::size_t i,
                                    long long min, long long max, long long &out)
{
    if (i >= params.size()) {
        pushError(-109, "Missing parameter");
        return false;
    }
    if (params[i].block) {
        pushError(-104, "Data type error");
        return false;
    }
    const auto v = scpi::parseNumber(params[i].text, min, max);
    if (!v) {
        pushError(-222, "Data out of range; " + v.error);
        return false;
    }
    out = *v;
    return true;
}

SimulatedCommandModule::Device *SimulatedCommandModule::deviceAt(unsigned la)
{
    auto it = devices_.find(la);
    return it == devices_.end() ? nullptr : &it->second;
}

// An address of kA16Base + 3*kA16BlockBytes + 4 decodes to logical address 3, offset 4. Odd
// addresses are refused, because every access is one 16-bit word.
bool SimulatedCommandModule::a16Register(std::uint32_t address, Device *&device, unsigned &offset)
{
    if (address < scpi::kA16Base || address >= kA16End || (address & 1) != 0) {
        pushError(kBusError, "Hardware error; no A16 register at " + hex(address));
        return false;
    }
    const unsigned la = (address - scpi::kA16Base) / scpi::kA16BlockBytes;
    offset = (address - scpi::kA16Base) % scpi::kA16BlockBytes;
    device = deviceAt(la);
    // An address inside the mapped range but without a device there is treated as a bus error.
    if (!device) {
        pushError(kBusError, "Hardware error; bus error at " + hex(address));
        return false;
    }
    return true;
}

bool SimulatedCommandModule::readWord(std::uint32_t address, std::uint16_t &value)
{
    Device *d = nullptr;
    unsigned offset = 0;
    if (!a16Register(address, d, offset))
        return false;
    ViUInt16 v = 0;
    // A failed access through the session also queues kBusError, the same code as an unmapped
    // address.
    if (mainframe_->in16(d->session, VI_A16_SPACE, offset, &v) < 0) {
        pushError(kBusError, "Hardware error; bus error at " + hex(address));
        return false;
    }
    value = v;
    return true;
}

bool SimulatedCommandModule::writeWord(std::uint32_t address, std::uint16_t value)
{
    Device *d = nullptr;
    unsigned offset = 0;
    if (!a16Register(address, d, offset))
        return false;
    if (mainframe_->out16(d->session, VI_A16_SPACE, offset, value) < 0) {
        pushError(kBusError, "Hardware error; bus error at " + hex(address));
        return false;
    }
    return true;
}

std::string SimulatedCommandModule::record(const Device &d) const
{
    const scpi::DeviceRecord &r = d.record;
    // The device whose logical address equals its slot0La is shown with commander -1. Every other
    // device shows slot0La as its commander.
    const int commander = r.la == static_cast<unsigned>(r.slot0La) ? -1 : r.slot0La;
    // Only the first six fields come from the device record. The rest are fixed: "A16", the
    // block's base address, "#H40", "READY", and four empty quoted strings.
    return std::to_string(r.la) + ',' + std::to_string(commander) + ',' +
           std::to_string(r.manufacturerId) + ',' + std::to_string(r.modelCode) + ',' +
           std::to_string(r.slot) + ',' + std::to_string(r.slot0La) + ',' +
           classWord(r.deviceClass) + ",A16," + hex(scpi::a16Address(r.la, 0)) + ",#H40,READY," +
           scpi::quoted("") + ',' + scpi::quoted("") + ',' + scpi::quoted("") + ',' +
           scpi::quoted("");
}

std::string SimulatedCommandModule::information(const Device &d) const
{
    const scpi::DeviceRecord &r = d.record;
    // Every numeric field is signed, as in "+8". The fields between the device's values are fixed.
    return signedNumber(r.la) + ',' + signedNumber(r.manufacturerId) + ',' +
           signedNumber(r.modelCode) + ',' + signedNumber(r.deviceClass) + ",+1," +
           signedNumber(scpi::a16Address(r.la, 0)) + ",+0,+0,+64,+0,+0," + signedNumber(r.slot) +
           ',' + signedNumber(r.slot0La) + ",-1,+0," + scpi::quoted("simulated");
}

void SimulatedCommandModule::execute(Command command, const std::vector<Parameter> &params)
{
    // expect only rejects extra parameters. Missing ones are caught later by number.
    auto expect = [&](std::size_t count) {
        if (params.size() > count) {
            pushError(-108, "Parameter not allowed");
            return false;
        }
        return true;
    };
    long long a = 0, b = 0, c = 0;
    switch (command) {
    case Command::ClearStatus:
        // Empties only the error queue. The selection and any unread answer stay as they were.
        if (expect(0))
            errors_.clear();
        return;
    case Command::Identify:
        if (expect(0))
            answers_.push_back("TMV72 TEST GATEWAY,SIMULATED COMMAND MODULE,0,A.01.00");
        return;
    case Command::DeviceList: {
        if (!expect(0))
            return;
        std::string list;
        // With devices at 0, 8 and 24 this answers "+0,+8,+24". An empty mainframe still answers,
        // with an empty string.
        for (const auto &[la, d] : devices_)
            list += (list.empty() ? "" : ",") + signedNumber(la);
        answers_.push_back(list);
        return;
    }
    case Command::DeviceCount:
        if (expect(0))
            answers_.push_back(signedNumber(static_cast<long long>(devices_.size())));
        return;
    case Command::Select:
        // Only a device that exists can be selected. A failed Select keeps the earlier selection.
        if (!expect(1) || !number(params, 0, 0, scpi::kMaxLogicalAddress, a))
            return;
        if (!deviceAt(static_cast<unsigned>(a))) {
            pushError(-222, "Data out of range; no device at logical address " + std::to_string(a));
            return;
        }
        selected_ = static_cast<unsigned>(a);
        return;
    case Command::SelectedInfo:
        if (!expect(0))
            return;
        // Select accepts only addresses present in devices_, and devices_ changes only in the
        // constructor, so the lookup below finds a device.
        if (!selected_) {
            pushError(-221, "Settings conflict; no device selected");
            return;
        }
        answers_.push_back(information(*deviceAt(*selected_)));
        return;
    case Command::DeviceRecords: {
        if (!expect(1))
            return;
        // With one parameter this gives that device's record. With none, it gives every record,
        // joined by ';' in address order.
        if (params.size() == 1) {
            if (!number(params, 0, 0, scpi::kMaxLogicalAddress, a))
                return;
            const Device *d = deviceAt(static_cast<unsigned>(a));
            if (!d) {
                pushError(-222, "Data out of range; no device at logical address " + std::to_string(a));
                return;
            }
            answers_.push_back(record(*d));
            return;
        }
        std::string all;
        for (const auto &[la, d] : devices_)
            all += (all.empty() ? "" : ";") + record(d);
        answers_.push_back(all);
        return;
    }
    case Command::RegisterRead:
    case Command::Peek: {
        std::uint32_t address = 0;
        // The register forms take a logical address and an offset within its block. Peek takes an
        // absolute address and a width from 8 to 32, but only 16 is carried out.
        if (command == Command::RegisterRead) {
            if (!expect(2) || !number(params, 0, 0, scpi::kMaxLogicalAddress, a) ||
                !number(params, 1, 0, scpi::kA16BlockBytes - 2, b))
                return;
            address = scpi::a16Address(static_cast<unsigned>(a), static_cast<unsigned>(b));
        } else {
            if (!expect(2) || !number(params, 0, 0, 0xFFFFFFFFLL, a) || !number(params, 1, 8, 32, b))
                return;
            if (b != 16) {
                pushError(-224, "Illegal parameter value; width " + std::to_string(b) +
                                    " (16 is simulated)");
                return;
            }
            address = static_cast<std::uint32_t>(a);
        }
        std::uint16_t v = 0;
        if (readWord(address, v))
            answers_.push_back(signedNumber(static_cast<std::int16_t>(v)));
        return;
    }
    case Command::RegisterWrite:
    case Command::Poke: {
        std::uint32_t address = 0;
        if (command == Command::RegisterWrite) {
            if (!expect(3) || !number(params, 0, 0, scpi::kMaxLogicalAddress, a) ||
                !number(params, 1, 0, scpi::kA16BlockBytes - 2, b) ||
                !number(params, 2, -32768, 65535, c))
                return;
            address = scpi::a16Address(static_cast<unsigned>(a), static_cast<unsigned>(b));
        } else {
            if (!expect(3) || !number(params, 0, 0, 0xFFFFFFFFLL, a) ||
                !number(params, 1, 8, 32, b) || !number(params, 2, -32768, 65535, c))
                return;
            if (b != 16) {
                pushError(-224, "Illegal parameter value; width " + std::to_string(b) +
                                    " (16 is simulated)");
                return;
            }
            address = static_cast<std::uint32_t>(a);
        }
        // The value may be given signed or unsigned, and only its low 16 bits are written: both -1
        // and 65535 write 0xFFFF.
        writeWord(address, static_cast<std::uint16_t>(c & 0xFFFF));
        return;
    }
    case Command::BlockRead: {
        if (!expect(2) || !number(params, 0, 0, 0xFFFFFFFFLL, a) ||
            !number(params, 1, 2, kMaxBlockBytes, b))
            return;
        // For 6 bytes at an even address a, three words are read at a, a+2 and a+4. The first
        // failed read queues its error and drops the whole answer.
        if (b % 2 != 0 || a % 2 != 0) {
            pushError(-224, "Illegal parameter value; an odd address or byte count");
            return;
        }
        std::vector<std::uint16_t> words(static_cast<std::size_t>(b / 2));
        for (std::size_t k = 0; k < words.size(); ++k)
            if (!readWord(static_cast<std::uint32_t>(a + 2 * static_cast<long long>(k)), words[k]))
                return;
        answers_.push_back(scpi::definiteBlock(words));
        return;
    }
    case Command::BlockWrite: {
        if (!expect(2) || !number(params, 0, 0, 0xFFFFFFFFLL, a))
            return;
        // Checked here rather than through number, which would refuse a block with -104.
        if (params.size() < 2 || !params[1].block) {
            pushError(params.size() < 2 ? -109 : -104,
                      params.size() < 2 ? "Missing parameter" : "Data type error; a block is needed");
            return;
        }
        const std::string_view bytes = params[1].text;
        if (bytes.size() % 2 != 0 || a % 2 != 0) {
            pushError(-224, "Illegal parameter value; an odd address or byte count");
            return;
        }
        // Bytes are taken high byte first, so "\x12\x34" writes 0x1234. Words written before a
        // failure stay written.
        for (std::size_t k = 0; k < bytes.size(); k += 2) {
            const auto hi = static_cast<unsigned char>(bytes[k]);
            const auto lo = static_cast<unsigned char>(bytes[k + 1]);
            if (!writeWord(static_cast<std::uint32_t>(a + static_cast<long long>(k)),
                           static_cast<std::uint16_t>(hi << 8 | lo)))
                return;
        }
        return;
    }
    case Command::ErrorQuery:
        if (!expect(0))
            return;
        // The queue is first in, first out. When it is empty the answer is +0 with a quoted "No
        // error".
        if (errors_.empty()) {
            answers_.push_back("+0," + scpi::quoted("No error"));
        } else {
            answers_.push_back(signedNumber(errors_.front().first) + ',' +
                               scpi::quoted(errors_.front().second));
            errors_.pop_front();
        }
        return;
    }
}

} // namespace gateway
