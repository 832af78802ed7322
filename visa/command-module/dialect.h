// The SCPI a GPIB-VXI command module's system instrument (the E1406A class)
// is spoken to in: the commands in one table, with where each comes from, the
// messages the back end sends, and strict readers of the answers. The back
// end sends through it and the simulated command module of the test gateway
// answers through the same table, so both speak one dialect; a field report
// that corrects a header or an answer's form is corrected here once
// (docs/hardware.md).
//
// Every reader takes the whole answer (or one field of it) as a string_view,
// never reads past its end, and gives a value or an error that says what is
// wrong with what text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace cmdmod::scpi {

enum class Command {
    ClearStatus,   // *CLS: empties the error queue
    Identify,      // *IDN?
    DeviceList,    // VXI:CONF:DLAD?        the logical addresses present
    DeviceCount,   // VXI:CONF:NUMB?        how many
    Select,        // VXI:SEL <la>          the device VXI:CONF:INF? tells of
    SelectedInfo,  // VXI:CONF:INF?         the selected device's configuration
    DeviceRecords, // VXI:CONF:DLIS? [<la>] one device's record, or all
    RegisterRead,  // VXI:READ? <la>,<offset>
    RegisterWrite, // VXI:WRITE <la>,<offset>,<value>
    Peek,          // DIAG:PEEK? <address>,<width>
    Poke,          // DIAG:POKE <address>,<width>,<value>
    BlockRead,     // DIAG:UPL:SADD? <address>,<bytes>
    BlockWrite,    // DIAG:DOWN[:CHEC]:SADD <address>,<block>
    ErrorQuery,    // SYST:ERR?
};

// One command of the dialect. `header` is written as SCPI manuals write it:
// the short form in capitals, the rest of the long form in small letters, an
// optional node in brackets ("DIAGnostic:DOWNload[:CHECked]:SADDress"). The
// back end sends the short form; the simulated command module takes either
// form of each node, in any case.
struct CommandRow {
    Command command;
    std::string_view header;
    std::string_view parameters; // as the manual writes them, for the docs
    std::string_view answer;     // the answer's form, empty for a command
    std::string_view source;     // where the form comes from (docs/hardware.md)
};

// The whole dialect.
std::span<const CommandRow> commands();
const CommandRow &row(Command command);
// The header the back end sends: the short form of every node, optional
// nodes left out ("DIAG:DOWN:SADD").
std::string shortHeader(Command command);
// Which command a header names, relative to the root ("vxi:configure:dlad?",
// "Diag:Down:Chec:Sadd"), or none.
std::optional<Command> commandOfHeader(std::string_view header);

// A16 address of a register as DIAG:PEEK?, POKE and the block commands take
// it: 0x1FC000 + 64 * la + offset.
constexpr std::uint32_t kA16Base = 0x1FC000;
constexpr std::uint32_t kA16BlockBytes = 64;
constexpr std::uint32_t a16Address(unsigned la, unsigned offset)
{
    return kA16Base + kA16BlockBytes * la + offset;
}
constexpr unsigned kMaxLogicalAddress = 255;

// The messages the back end sends. Each one that changes a register carries
// ";:SYST:ERR?" so that one query both does the work and tells whether it was
// refused; a register or block read carries it too, so that a bus error is
// never taken for a value.
std::string deviceListQuery();                         // "VXI:CONF:DLAD?"
std::string deviceRecordsQuery(std::optional<unsigned> la); // "VXI:CONF:DLIS?[ <la>]"
std::string selectedInfoQuery(unsigned la);            // "VXI:SEL <la>;:VXI:CONF:INF?"
enum class RegisterCommands { Vxi, Diagnostic };       // VXI:READ?/WRITE or DIAG:PEEK?/POKE
std::string registerReadQuery(RegisterCommands how, unsigned la, unsigned offset);
std::string registerWriteQuery(RegisterCommands how, unsigned la, unsigned offset,
                               std::uint16_t value);
std::string blockReadQuery(std::uint32_t address, std::size_t bytes);
// The words as a definite-length block of big-endian bytes, sent as they are.
std::string blockWriteQuery(std::uint32_t address, std::span<const std::uint16_t> words);
std::string definiteBlock(std::span<const std::uint16_t> words); // "#<d><len><bytes>"

// A reader's result: a value, or what is wrong.
template <typename T> struct Parsed {
    std::optional<T> value;
    std::string error;
    explicit operator bool() const { return value.has_value(); }
    const T &operator*() const { return *value; }
    const T *operator->() const { return &*value; }
    static Parsed fail(std::string why) { return {std::nullopt, std::move(why)}; }
    static Parsed ok(T v) { return {std::move(v), {}}; }
};

// A number as SCPI writes one: decimal with an optional sign ("+264",
// "-4"), or "#H1FC0", "#Q17", "#B101" (no sign), within [min, max].
Parsed<long long> parseNumber(std::string_view text, long long min, long long max);
// A 16-bit register as VXI:READ? or DIAG:PEEK? answer it: unsigned
// (0..65535) or signed (-32768..-1, taken as the same 16 bits).
Parsed<std::uint16_t> parseRegister(std::string_view text);
// VXI:CONF:DLAD?: the logical addresses, comma-separated, each 0..255 and
// none twice; an empty answer is an empty list.
Parsed<std::vector<unsigned>> parseDeviceList(std::string_view text);

// One device's configuration, from VXI:CONF:INF? or VXI:CONF:DLIS?.
struct DeviceRecord {
    unsigned la = 0;
    int manufacturerId = -1; // -1: not known
    int modelCode = -1;
    int deviceClass = -1;    // 0 memory, 1 extended, 2 message-based, 3 register-based, 4 hybrid, 5 non-VXI
    int slot = -1;           // -1: not known
    int slot0La = -1;        // the mainframe's slot-0 device, -1 not known
};
Parsed<DeviceRecord> parseSelectedInfo(std::string_view text);
// VXI:CONF:DLIS?: one record, or several separated by ";".
Parsed<std::vector<DeviceRecord>> parseDeviceRecords(std::string_view text);

// A definite-length block of 16-bit big-endian words ("#<d><len><bytes>"),
// its bytes at most `maxBytes`. `consumed` gets how many characters of `text`
// it took (an answer may go on after it).
Parsed<std::vector<std::uint16_t>> parseWordBlock(std::string_view text, std::size_t maxBytes,
                                                  std::size_t *consumed = nullptr);

// SYST:ERR?: `<code>,"<text>"`, code 0 when the queue is empty.
struct ErrorAnswer {
    int code = 0;
    std::string text;
};
constexpr std::size_t kMaxErrorText = 255;
Parsed<ErrorAnswer> parseErrorAnswer(std::string_view text);

// The answer units of one message, split at the ";" between them (not
// within a quoted string). A block is not split: see parseWordBlock.
std::vector<std::string_view> splitUnits(std::string_view text, char separator = ';');

// A quoted SCPI string ("a ""b"" c"), as its text.
Parsed<std::string> parseQuoted(std::string_view text);
// A string as SCPI quotes it.
std::string quoted(std::string_view text);

// Text of an answer for an error message: at most 40 characters, bytes that
// are not printable ASCII written as \xNN.
std::string shown(std::string_view text);

} // namespace cmdmod::scpi
