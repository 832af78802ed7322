// The command module's SCPI: the table, the messages and the answers' readers.
#include "visa/command-module/dialect.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace cmdmod::scpi {

namespace {

constexpr std::string_view kManualVxi = "E1406A command module manual, VXI subsystem";
constexpr std::string_view kManualDiag = "E1406A command module manual, DIAGnostic subsystem";
constexpr std::string_view kScpi = "SCPI 1999, SYSTem subsystem";
constexpr std::string_view kIeee = "IEEE 488.2, common commands";

// Each header is written with its short form in upper case and the rest in lower case, with
// optional nodes in brackets; shortHeader, commandOfHeader and the query builders below all read
// the headers from these rows, so a header changed here changes both what is sent and what is
// recognised.
constexpr std::array kCommands = {
    CommandRow{Command::ClearStatus, "*CLS", "", "", kIeee},
    CommandRow{Command::Identify, "*IDN?", "", "<maker>,<model>,<serial>,<revision>", kIeee},
    CommandRow{Command::DeviceList, "VXI:CONFigure:DLADdress?", "",
               "<la>{,<la>} (\"+0,+56,+80\")", kManualVxi},
    CommandRow{Command::DeviceCount, "VXI:CONFigure:NUMBer?", "", "<count>", kManualVxi},
    CommandRow{Command::Select, "VXI:SELect", "<la>", "", kManualVxi},
    CommandRow{Command::SelectedInfo, "VXI:CONFigure:INFormation?", "",
               "la,manufacturer,model,class,spaces,A16/A24/A32 offsets,A16/A24/A32 sizes,"
               "slot,slot-0 la,subclass,attribute,\"comment\"",
               kManualVxi},
    CommandRow{Command::DeviceRecords, "VXI:CONFigure:DLISt?", "[<la>]",
               "la,commander,manufacturer,model,slot,slot-0 la,class,space,#H offset,#H size,"
               "status,4 quoted strings; records separated by ;",
               kManualVxi},
    CommandRow{Command::RegisterRead, "VXI:READ?", "<la>,<offset>", "<value> (decimal)",
               kManualVxi},
    CommandRow{Command::RegisterWrite, "VXI:WRITe", "<la>,<offset>,<value>", "", kManualVxi},
    CommandRow{Command::Peek, "DIAGnostic:PEEK?", "<address>,<width 8|16>", "<value> (decimal)",
               kManualDiag},
    CommandRow{Command::Poke, "DIAGnostic:POKE", "<address>,<width 8|16>,<value>", "",
               kManualDiag},
    CommandRow{Command::BlockRead, "DIAGnostic:UPLoad:SADDress?", "<address>,<bytes>",
               "#<d><len><bytes>, 16-bit words big-endian", kManualDiag},
    CommandRow{Command::BlockWrite, "DIAGnostic:DOWNload[:CHECked]:SADDress",
               "<address>,#<d><len><bytes>", "", kManualDiag},
    CommandRow{Command::ErrorQuery, "SYSTem:ERRor?", "", "<code>,\"<text>\" (+0,\"No error\")",
               kScpi},
};

bool isUpper(char c) { return c >= 'A' && c <= 'Z'; }
char toUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Strips the space, tab, CR and LF that isSpace accepts from both ends; other control characters
// are kept.
std::string_view trim(std::string_view s)
{
    while (!s.empty() && isSpace(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isSpace(s.back()))
        s.remove_suffix(1);
    return s;
}

// One node of a header as the table writes it.
struct Node {
    // A view into the table's header string, so a Node is valid only while that string lives; the
    // table's strings are constexpr literals, so these views stay valid.
    std::string_view text; // "CONFigure", "DLADdress?", "*CLS"
    bool optional = false;
};

// Splits a table header into nodes; "DIAGnostic:DOWNload[:CHECked]:SADDress" gives DIAGnostic,
// DOWNload, CHECked (optional) and SADDress.
std::vector<Node> nodesOf(std::string_view header)
{
    std::vector<Node> nodes;
    while (!header.empty()) {
        bool optional = false;
        // A '[' marks only the node that follows it as optional; the colon inside the bracket is
        // dropped next.
        if (header.front() == '[') {
            optional = true;
            header.remove_prefix(1);
        }
        if (!header.empty() && header.front() == ':')
            header.remove_prefix(1);
        std::size_t end = 0;
        // A node ends at a colon or at either bracket, so "DOWNload[" stops before the bracket
        // that opens the next, optional, node.
        while (end < header.size() && header[end] != ':' && header[end] != '[' && header[end] != ']')
            ++end;
        nodes.push_back({header.substr(0, end), optional});
        header.remove_prefix(end);
        // Drops the closing bracket so the next pass starts at the following colon.
        if (!header.empty() && header.front() == ']')
            header.remove_prefix(1);
    }
    return nodes;
}

// Keeps upper-case letters, digits, '?' and '*': "DLADdress?" gives "DLAD?", and "*CLS" is kept
// whole.
std::string shortOf(std::string_view node)
{
    std::string s;
    for (char c : node)
        if (isUpper(c) || c == '?' || c == '*' || (c >= '0' && c <= '9'))
            s += c;
    return s;
}

// The long form is the whole node in upper case: "DLADdress?" gives "DLADDRESS?".
std::string longOf(std::string_view node)
{
    std::string s;
    for (char c : node)
        s += toUpper(c);
    return s;
}

// Only the exact short or long form matches, in any case; a length in between, such as "DLADD?",
// is refused.
bool nodeMatches(const Node &node, std::string_view given)
{
    std::string upper;
    for (char c : given)
        upper += toUpper(c);
    return upper == shortOf(node.text) || upper == longOf(node.text);
}

// Matches the given nodes against the table's from `i`, optional nodes
// taken or left out.
bool matchFrom(const std::vector<Node> &nodes, std::size_t i,
               const std::vector<std::string_view> &given, std::size_t j)
{
    // Success needs both the table's nodes and the given ones used up, so a header with extra
    // nodes does not match.
    if (i == nodes.size())
        return j == given.size();
    // Taking the node is tried first; if the rest then fails to match, the code backtracks and
    // tries leaving an optional node out.
    if (j < given.size() && nodeMatches(nodes[i], given[j]) && matchFrom(nodes, i + 1, given, j + 1))
        return true;
    // Skipping consumes no given node, so both "DIAG:DOWN:CHEC:SADD" and "DIAG:DOWN:SADD" match
    // BlockWrite.
    return nodes[i].optional && matchFrom(nodes, i + 1, given, j);
}

// Writes the value as SCPI hexadecimal, 0x1C000 giving "#H1C000", which parseNumber reads back.
std::string hex(std::uint32_t v)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "#H%X", static_cast<unsigned>(v));
    return buf;
}

} // namespace

std::span<const CommandRow> commands()
{
    return kCommands;
}

// Searches the table linearly; the front row is returned only when no row has the command.
const CommandRow &row(Command command)
{
    for (const CommandRow &r : kCommands)
        if (r.command == command)
            return r;
    return kCommands.front(); // every command has its row
}

// Builds the header that is sent: each required node in its short form, optional nodes dropped, so
// BlockWrite gives "DIAG:DOWN:SADD".
std::string shortHeader(Command command)
{
    std::string header;
    for (const Node &n : nodesOf(row(command).header)) {
        if (n.optional)
            continue;
        if (!header.empty())
            header += ':';
        header += shortOf(n.text);
    }
    return header;
}

// Maps a header as a user or log writes it back to its command, in short or long form and in any
// case.
std::optional<Command> commandOfHeader(std::string_view header)
{
    if (header.empty())
        return std::nullopt;
    std::vector<std::string_view> given;
    // One leading colon, which roots a header in SCPI, is allowed and skipped.
    std::size_t start = header.front() == ':' ? 1 : 0;
    // Using <= lets a trailing colon yield an empty last node, which is then refused; "VXI:READ?"
    // gives "VXI" and "READ?", then start passes the end.
    while (start <= header.size()) {
        std::size_t end = header.find(':', start);
        if (end == std::string_view::npos)
            end = header.size();
        if (end == start)
            return std::nullopt; // an empty node ("VXI::READ?")
        given.push_back(header.substr(start, end - start));
        start = end + 1;
    }
    // Rows are tried in table order and the first match wins.
    for (const CommandRow &r : kCommands)
        if (matchFrom(nodesOf(r.header), 0, given, 0))
            return r.command;
    return std::nullopt;
}

std::string deviceListQuery()
{
    return shortHeader(Command::DeviceList);
}

std::string deviceRecordsQuery(std::optional<unsigned> la)
{
    std::string q = shortHeader(Command::DeviceRecords);
    if (la)
        q += ' ' + std::to_string(*la);
    return q;
}

// For logical address 8 this gives "VXI:SEL 8;:VXI:CONF:INF?"; the ";:" starts the second command
// from the root, so the device is selected before its information is asked for in the same
// message.
std::string selectedInfoQuery(unsigned la)
{
    return shortHeader(Command::Select) + ' ' + std::to_string(la) + ";:" +
           shortHeader(Command::SelectedInfo);
}

// Appends ";:SYST:ERR?" so the operation and its error query travel as one message, and the answer
// carries the error queue's first entry after the command has run.
static std::string withErrorQuery(std::string message)
{
    return message + ";:" + shortHeader(Command::ErrorQuery);
}

// The VXI form takes the logical address and offset in decimal; the other form peeks a 16-bit word
// at the A16 address that a16Address gives.
std::string registerReadQuery(RegisterCommands how, unsigned la, unsigned offset)
{
    if (how == RegisterCommands::Vxi)
        return withErrorQuery(shortHeader(Command::RegisterRead) + ' ' + std::to_string(la) + ',' +
                              std::to_string(offset));
    // The address is sent as #H hex and the width is fixed at 16 bits.
    return withErrorQuery(shortHeader(Command::Peek) + ' ' + hex(a16Address(la, offset)) + ",16");
}

std::string registerWriteQuery(RegisterCommands how, unsigned la, unsigned offset,
                               std::uint16_t value)
{
    if (how == RegisterCommands::Vxi)
        return withErrorQuery(shortHeader(Command::RegisterWrite) + ' ' + std::to_string(la) +
                              ',' + std::to_string(offset) + ',' + std::to_string(value));
    return withErrorQuery(shortHeader(Command::Poke) + ' ' + hex(a16Address(la, offset)) + ",16," +
                          std::to_string(value));
}

std::string blockReadQuery(std::uint32_t address, std::size_t bytes)
{
    return withErrorQuery(shortHeader(Command::BlockRead) + ' ' + hex(address) + ',' +
                          std::to_string(bytes));
}

// Builds an IEEE 488.2 definite-length block; three words give length "6" and header "#16", then
// six bytes with the high byte of each word first.
std::string definiteBlock(std::span<const std::uint16_t> words)
{
    const std::string length = std::to_string(2 * words.size());
    // The digit after '#' counts the length's digits, so a length of 1000 bytes gives "#41000".
    std::string block = '#' + std::to_string(length.size()) + length;
    for (std::uint16_t w : words) {
        block += static_cast<char>(w >> 8);
        block += static_cast<char>(w & 0xFF);
    }
    return block;
}

std::string blockWriteQuery(std::uint32_t address, std::span<const std::uint16_t> words)
{
    return withErrorQuery(shortHeader(Command::BlockWrite) + ' ' + hex(address) + ',' +
                          definiteBlock(words));
}

// Renders at most 40 characters of an answer for an error message; "ab\r" becomes "ab\x0D", and
// anything longer ends in "...".
std::string shown(std::string_view text)
{
    std::string s;
    constexpr std::size_t kShown = 40;
    for (std::size_t i = 0; i < text.size() && i < kShown; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // A backslash is escaped too, so each "\x" in the output always comes from an escape.
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            s += static_cast<char>(c);
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            s += buf;
        }
    }
    if (text.size() > kShown)
        s += "...";
    return s;
}

// Reads a decimal number with optional sign, or #H, #Q or #B for hex, octal or binary; "#H1F"
// gives 31, "+12" gives 12, and spaces around it are ignored.
Parsed<long long> parseNumber(std::string_view text, long long min, long long max)
{
    using P = Parsed<long long>;
    const std::string_view t = trim(text);
    if (t.empty())
        return P::fail("an empty number");
    int base = 10;
    std::string_view digits = t;
    bool negative = false;
    // A radix prefix needs at least one digit after it, hence at least three characters; a sign
    // cannot be combined with a prefix.
    if (t.front() == '#') {
        if (t.size() < 3)
            return P::fail("\"" + shown(t) + "\" is not a number");
        switch (toUpper(t[1])) {
        case 'H': base = 16; break;
        case 'Q': base = 8; break;
        case 'B': base = 2; break;
        default: return P::fail("\"" + shown(t) + "\" is not a number (#H, #Q or #B)");
        }
        digits = t.substr(2);
    } else if (t.front() == '+' || t.front() == '-') {
        negative = t.front() == '-';
        digits = t.substr(1);
    }
    if (digits.empty())
        return P::fail("\"" + shown(t) + "\" is not a number");
    // Magnitudes beyond 2^40 are refused before they could overflow.
    constexpr unsigned long long kCap = 1ULL << 40;
    // Checked after every digit, the magnitude before a multiply is at most 2^40, so times 16 plus
    // 15 still fits in 64 bits.
    unsigned long long v = 0;
    for (char c : digits) {
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (toUpper(c) >= 'A' && toUpper(c) <= 'F')
            d = toUpper(c) - 'A' + 10;
        else
            d = 99;
        // A letter beyond the radix or any other character is mapped to 99, which every base
        // refuses, so "#B102" and "1A" both fail.
        if (d >= base)
            return P::fail("\"" + shown(t) + "\" is not a number");
        v = v * static_cast<unsigned>(base) + static_cast<unsigned>(d);
        if (v > kCap)
            return P::fail("\"" + shown(t) + "\" is out of range");
    }
    // The magnitude is at most 2^40 here, so negating it as long long cannot overflow.
    const long long value = negative ? -static_cast<long long>(v) : static_cast<long long>(v);
    if (value < min || value > max)
        return P::fail("\"" + shown(t) + "\" is out of range " + std::to_string(min) + ".." +
                       std::to_string(max));
    return P::ok(value);
}

// Accepts both signed and unsigned 16-bit readings; the mask keeps the bit pattern, so -1 gives
// 0xFFFF and -32768 gives 0x8000.
Parsed<std::uint16_t> parseRegister(std::string_view text)
{
    const Parsed<long long> n = parseNumber(text, -32768, 65535);
    if (!n)
        return Parsed<std::uint16_t>::fail("register value: " + n.error);
    return Parsed<std::uint16_t>::ok(static_cast<std::uint16_t>(*n & 0xFFFF));
}

// Splits at the separator except inside double quotes, so a comma or semicolon in a quoted comment
// does not break a field; a trailing separator leaves an empty last unit.
std::vector<std::string_view> splitUnits(std::string_view text, char separator)
{
    std::vector<std::string_view> units;
    bool inQuotes = false;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '"')
            inQuotes = !inQuotes; // a doubled quote closes and reopens
        else if (text[i] == separator && !inQuotes) {
            units.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    // The text after the last separator is always a unit, so text with no separator gives one
    // unit.
    units.push_back(text.substr(start));
    return units;
}

// "+0,+56,+80" gives 0, 56 and 80 in the answer's order; a blank answer means no devices rather
// than an error.
Parsed<std::vector<unsigned>> parseDeviceList(std::string_view text)
{
    using P = Parsed<std::vector<unsigned>>;
    std::vector<unsigned> list;
    if (trim(text).empty())
        return P::ok(list);
    const auto fields = splitUnits(text, ',');
    // The field count is checked before any field is parsed, bounding the work on a long answer.
    if (fields.size() > kMaxLogicalAddress + 1)
        return P::fail("device list: more than 256 logical addresses");
    for (std::string_view f : fields) {
        const Parsed<long long> la = parseNumber(f, 0, kMaxLogicalAddress);
        if (!la)
            return P::fail("device list: logical address " + la.error);
        const unsigned v = static_cast<unsigned>(*la);
        // A linear search per field; with the count capped above, the quadratic cost stays small.
        if (std::find(list.begin(), list.end(), v) != list.end())
            return P::fail("device list: logical address " + std::to_string(v) + " twice");
        list.push_back(v);
    }
    return P::ok(list);
}

// Removes the outer quotes and turns each doubled quote into one: "a""b" gives a"b.
Parsed<std::string> parseQuoted(std::string_view text)
{
    using P = Parsed<std::string>;
    const std::string_view t = trim(text);
    if (t.size() < 2 || t.front() != '"' || t.back() != '"')
        return P::fail("\"" + shown(t) + "\" is not a quoted string");
    std::string s;
    for (std::size_t i = 1; i + 1 < t.size(); ++i) {
        if (t[i] == '"') {
            // i + 2 < size keeps the closing quote from being taken as the second half of a pair,
            // so "a"" ends with a lone quote and fails.
            if (i + 2 < t.size() && t[i + 1] == '"')
                ++i;
            else
                return P::fail("\"" + shown(t) + "\" has a lone quote inside");
        }
        s += t[i];
    }
    return P::ok(s);
}

// The inverse of parseQuoted: a"b becomes "a""b".
std::string quoted(std::string_view text)
{
    std::string s = "\"";
    for (char c : text) {
        s += c;
        if (c == '"')
            s += '"';
    }
    return s + '"';
}

namespace {

// Reads the numeric fields of a record in order; the first bad one is kept.
struct FieldReader {
    std::vector<std::string_view> fields;
    std::string what;
    std::string error;
    // Callers check the size of fields before reading, since index i is not checked here; once an
    // error is kept, later calls return 0 without parsing, so one check after a batch reports the
    // first bad field.
    long long number(std::size_t i, const char *name, long long min, long long max)
    {
        if (!error.empty())
            return 0;
        const Parsed<long long> n = parseNumber(fields[i], min, max);
        if (!n)
            error = what + ": " + name + " " + n.error;
        return n ? *n : 0;
    }
};

// Field counts of the INFormation answer and of one DLISt record, as the table's answer formats
// lay them out.
constexpr std::size_t kInfoFields = 16;
constexpr std::size_t kRecordFields = 15;
constexpr std::size_t kMaxRecords = kMaxLogicalAddress + 1;

// The words map to the same numbers 0..5 that the INFormation answer gives as its class; an
// unknown word gives -2, which the caller treats as any negative.
int classOfWord(std::string_view word)
{
    constexpr std::array<std::pair<std::string_view, int>, 6> kClasses = {
        {{"MEM", 0}, {"EXT", 1}, {"MSG", 2}, {"REG", 3}, {"HYB", 4}, {"VME", 5}}};
    std::string upper;
    for (char c : trim(word))
        upper += toUpper(c);
    for (const auto &[w, c] : kClasses)
        if (upper == w)
            return c;
    return -2;
}

Parsed<DeviceRecord> parseRecord(std::string_view text)
{
    using P = Parsed<DeviceRecord>;
    FieldReader r{splitUnits(text, ','), "device record", {}};
    if (r.fields.size() != kRecordFields)
        return P::fail("device record \"" + shown(text) + "\": " +
                       std::to_string(r.fields.size()) + " fields, not " +
                       std::to_string(kRecordFields));
    DeviceRecord d;
    d.la = static_cast<unsigned>(r.number(0, "logical address", 0, kMaxLogicalAddress));
    // The commander is only range-checked; its value is not kept.
    r.number(1, "commander", -1, kMaxLogicalAddress);
    d.manufacturerId = static_cast<int>(r.number(2, "manufacturer ID", -1, 4095));
    d.modelCode = static_cast<int>(r.number(3, "model code", -1, 65535));
    d.slot = static_cast<int>(r.number(4, "slot", -1, 255));
    d.slot0La = static_cast<int>(r.number(5, "slot-0 logical address", -1, kMaxLogicalAddress));
    if (!r.error.empty())
        return P::fail(r.error);
    d.deviceClass = classOfWord(r.fields[6]);
    if (d.deviceClass < 0)
        return P::fail("device record: class \"" + shown(r.fields[6]) +
                       "\" is none of REG, MSG, EXT, HYB, MEM, VME");
    // Field 7, the address space, and field 10, the status, are not checked; offset and size are
    // checked for range only.
    r.number(8, "offset", 0, 0xFFFFFFFFLL);
    r.number(9, "size", 0, 0x100000000LL);
    if (!r.error.empty())
        return P::fail(r.error);
    // The four quoted strings are checked for form only and their text is discarded; the reported
    // field number counts from 1.
    for (std::size_t i = 11; i < kRecordFields; ++i)
        if (const Parsed<std::string> s = parseQuoted(r.fields[i]); !s)
            return P::fail("device record: field " + std::to_string(i + 1) + " " + s.error);
    return P::ok(d);
}

} // namespace

// Reads the answer to selectedInfoQuery: class comes as a number here rather than the word DLISt
// uses.
Parsed<DeviceRecord> parseSelectedInfo(std::string_view text)
{
    using P = Parsed<DeviceRecord>;
    FieldReader r{splitUnits(text, ','), "device information", {}};
    if (r.fields.size() != kInfoFields)
        return P::fail("device information \"" + shown(text) + "\": " +
                       std::to_string(r.fields.size()) + " fields, not " +
                       std::to_string(kInfoFields));
    DeviceRecord d;
    d.la = static_cast<unsigned>(r.number(0, "logical address", 0, kMaxLogicalAddress));
    d.manufacturerId = static_cast<int>(r.number(1, "manufacturer ID", -1, 4095));
    d.modelCode = static_cast<int>(r.number(2, "model code", -1, 65535));
    d.deviceClass = static_cast<int>(r.number(3, "device class", 0, 5));
    r.number(4, "address spaces", 0, 7);
    // Fields 5..10 are the three offsets and three sizes, each allowed up to 2^32; none of them is
    // kept.
    for (std::size_t i = 5; i < 11; ++i)
        r.number(i, "offset or size", 0, 0x100000000LL);
    d.slot = static_cast<int>(r.number(11, "slot", -1, 255));
    d.slot0La = static_cast<int>(r.number(12, "slot-0 logical address", -1, kMaxLogicalAddress));
    r.number(13, "subclass", -1, 0xFFFF);
    r.number(14, "attribute", -1, 0xFFFFFFFFLL);
    if (!r.error.empty())
        return P::fail(r.error);
    if (const Parsed<std::string> s = parseQuoted(r.fields[15]); !s)
        return P::fail("device information: comment " + s.error);
    return P::ok(d);
}

// Records are separated by ';', which splitUnits ignores inside quoted strings; a blank answer
// gives no records.
Parsed<std::vector<DeviceRecord>> parseDeviceRecords(std::string_view text)
{
    using P = Parsed<std::vector<DeviceRecord>>;
    std::vector<DeviceRecord> records;
    if (trim(text).empty())
        return P::ok(records);
    const auto units = splitUnits(text, ';');
    if (units.size() > kMaxRecords)
        return P::fail("device records: more than 256");
    for (std::string_view u : units) {
        Parsed<DeviceRecord> d = parseRecord(u);
        if (!d)
            return P::fail(d.error);
        // A logical address may appear in only one record; the check is against the records
        // accepted so far.
        for (const DeviceRecord &seen : records)
            if (seen.la == d->la)
                return P::fail("device records: logical address " + std::to_string(d->la) +
                               " twice");
        records.push_back(*d);
    }
    return P::ok(records);
}

// Reads a block of big-endian 16-bit words; "#14" then bytes 12 34 56 78 gives 0x1234 and 0x5678
// and a consumed count of 6.
Parsed<std::vector<std::uint16_t>> parseWordBlock(std::string_view text, std::size_t maxBytes,
                                                  std::size_t *consumed)
{
    using P = Parsed<std::vector<std::uint16_t>>;
    if (consumed)
        *consumed = 0;
    if (text.size() < 2 || text[0] != '#')
        return P::fail("\"" + shown(text) + "\" is not a definite-length block (#<d><len>)");
    // An indefinite block has no length to check against maxBytes or the bytes present, so it is
    // refused.
    if (text[1] == '0')
        return P::fail("an indefinite-length block (#0) where a definite length is needed");
    if (text[1] < '1' || text[1] > '9')
        return P::fail("block \"" + shown(text) + "\": the length's digit count is not 1-9");
    // One to nine length digits keep the length below 10^9, so the decimal sum cannot overflow.
    const std::size_t digits = static_cast<std::size_t>(text[1] - '0');
    if (text.size() < 2 + digits)
        return P::fail("block \"" + shown(text) + "\": its length is cut short");
    std::size_t length = 0;
    for (std::size_t i = 0; i < digits; ++i) {
        const char c = text[2 + i];
        if (c < '0' || c > '9')
            return P::fail("block \"" + shown(text) + "\": its length is not decimal");
        length = length * 10 + static_cast<std::size_t>(c - '0');
    }
    // The size limit is checked before evenness and before the bytes present.
    if (length > maxBytes)
        return P::fail("block of " + std::to_string(length) + " bytes, more than the " +
                       std::to_string(maxBytes) + " asked for");
    if (length % 2 != 0)
        return P::fail("block of " + std::to_string(length) + " bytes: not whole 16-bit words");
    // Subtracting only after text.size() >= start was checked above keeps the comparison from
    // wrapping.
    const std::size_t start = 2 + digits;
    if (text.size() - start < length)
        return P::fail("block says " + std::to_string(length) + " bytes and carries " +
                       std::to_string(text.size() - start));
    std::vector<std::uint16_t> words(length / 2);
    for (std::size_t i = 0; i < words.size(); ++i) {
        const auto hi = static_cast<unsigned char>(text[start + 2 * i]);
        const auto lo = static_cast<unsigned char>(text[start + 2 * i + 1]);
        words[i] = static_cast<std::uint16_t>(hi << 8 | lo);
    }
    // With consumed, bytes after the block are allowed and the caller learns where the block
    // ended; without it, the block must fill the text exactly; consumed is left at 0 on every
    // failure.
    if (consumed)
        *consumed = start + length;
    else if (text.size() - start != length)
        return P::fail("block says " + std::to_string(length) + " bytes and carries " +
                       std::to_string(text.size() - start));
    return P::ok(words);
}

// Reads "+0,\"No error\"" as code 0 and text No error.
Parsed<ErrorAnswer> parseErrorAnswer(std::string_view text)
{
    using P = Parsed<ErrorAnswer>;
    const std::string_view t = trim(text);
    // Splitting at the first comma keeps commas in the quoted text.
    const std::size_t comma = t.find(',');
    if (comma == std::string_view::npos)
        return P::fail("error answer \"" + shown(t) + "\" is not <code>,\"<text>\"");
    const Parsed<long long> code = parseNumber(t.substr(0, comma), -32768, 32767);
    if (!code)
        return P::fail("error answer: code " + code.error);
    Parsed<std::string> message = parseQuoted(t.substr(comma + 1));
    if (!message)
        return P::fail("error answer: text " + message.error);
    if (message->size() > kMaxErrorText)
        return P::fail("error answer: a text of " + std::to_string(message->size()) +
                       " characters, more than " + std::to_string(kMaxErrorText));
    // The code fits an int because parseNumber bounded it to -32768..32767.
    return P::ok({static_cast<int>(*code), *message.value});
}

} // namespace cmdmod::scpi
