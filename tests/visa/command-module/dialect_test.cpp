// The command module's SCPI: the headers of the table in either form, and
// the readers of its answers, good and bad.
#include "visa/command-module/dialect.h"

#include <gtest/gtest.h>

#include <string>

namespace scpi = cmdmod::scpi;
using namespace std::string_literals;

// Headers match in short form or long form, in any case and with an optional leading colon. A
// half-shortened keyword such as CONFI matches neither form, and a query without its question mark
// is a different header.
TEST(Dialect, HeadersInEitherFormAndAnyCase)
{
    struct Case {
        const char *header;
        // nullopt means the header names no known command.
        std::optional<scpi::Command> command;
    } const cases[] = {
        {"VXI:CONF:DLAD?", scpi::Command::DeviceList},
        {":vxi:configure:dladdress?", scpi::Command::DeviceList},
        {"VXI:CONFIGURE:DLAD?", scpi::Command::DeviceList},
        {"diag:down:sadd", scpi::Command::BlockWrite},
        {"DIAGNOSTIC:DOWNLOAD:CHECKED:SADDRESS", scpi::Command::BlockWrite},
        {"DIAG:DOWN:CHEC:SADD", scpi::Command::BlockWrite},
        {"VXI:WRIT", scpi::Command::RegisterWrite},
        {"VXI:WRITE", scpi::Command::RegisterWrite},
        {"syst:err?", scpi::Command::ErrorQuery},
        {"*cls", scpi::Command::ClearStatus},
        {"VXI:CONF:DLAD", std::nullopt},    // the query without its mark
        {"VXI:CONFI:DLAD?", std::nullopt},  // neither form
        {"VXI::READ?", std::nullopt},
        {"DIAG:CHEC:SADD", std::nullopt},
        {"", std::nullopt},
    };
    // The second loop walks the whole command table, so any added row must also be found by its
    // short header.
    for (const Case &c : cases)
        EXPECT_EQ(scpi::commandOfHeader(c.header), c.command) << c.header;
    // Every command's short header names it.
    for (const scpi::CommandRow &r : scpi::commands())
        EXPECT_EQ(scpi::commandOfHeader(scpi::shortHeader(r.command)), r.command) << r.header;
}

TEST(Dialect, MessagesTheBackEndSends)
{
    // 24 times 64 is 0x600, which puts logical address 24 at 0x1FC600, and offset 2 makes
    // 0x1FC602. Each message ends with ;:SYST:ERR? so the error queue is read back in the same
    // exchange.
    EXPECT_EQ(scpi::registerReadQuery(scpi::RegisterCommands::Diagnostic, 24, 2),
              "DIAG:PEEK? #H1FC602,16;:SYST:ERR?");
    EXPECT_EQ(scpi::registerReadQuery(scpi::RegisterCommands::Vxi, 24, 2), "VXI:READ? 24,2;:SYST:ERR?");
    EXPECT_EQ(scpi::registerWriteQuery(scpi::RegisterCommands::Vxi, 24, 16, 65535),
              "VXI:WRIT 24,16,65535;:SYST:ERR?");
    const std::uint16_t words[] = {0x0102, 0xFF00};
    // a16Address(1, 8) is 0x1FC000 + 64 + 8 = 0x1FC048. The words go out high byte first inside a
    // definite-length block, where #14 means one length digit and 4 bytes; the s suffix keeps the
    // embedded NUL.
    EXPECT_EQ(scpi::blockWriteQuery(scpi::a16Address(1, 8), words),
              "DIAG:DOWN:SADD #H1FC048,#14\x01\x02\xFF\x00;:SYST:ERR?"s);
    EXPECT_EQ(scpi::deviceRecordsQuery(24), "VXI:CONF:DLIS? 24");
}

// Answers take a signed decimal from -32768 to 65535, with negatives stored as two's complement
// (-4 gives 0xFFFC), or #H, #Q or #B forms. Surrounding spaces are trimmed.
TEST(Dialect, RegisterAnswers)
{
    struct Case {
        const char *answer;
        std::optional<std::uint16_t> value;
    } const cases[] = {
        {"264", 264},       {"+264", 264},        {"-4", 0xFFFC},     {"65535", 0xFFFF},
        {"-32768", 0x8000}, {"#H108", 0x108},     {"#hffff", 0xFFFF}, {"#Q17", 15},
        {"#B101", 5},       {" +7 ", 7},          {"65536", {}},      {"-32769", {}},
        {"", {}},           {"+", {}},            {"#H", {}},         {"#HG1", {}},
        {"#Q8", {}},        {"#B2", {}},          {"#X10", {}},       {"1.5", {}},
        {"12abc", {}},      {"99999999999999999999999", {}},          {"+-1", {}},
    };
    for (const Case &c : cases) {
        const auto v = scpi::parseRegister(c.answer);
        EXPECT_EQ(v.value, c.value) << c.answer;
        // error is empty exactly when a value came back.
        EXPECT_EQ(v.error.empty(), c.value.has_value()) << c.answer << ": " << v.error;
    }
}

// An empty answer is an empty list, not a failure; addresses above 255, empty items, repeats and
// semicolon separators are all refused.
TEST(Dialect, DeviceListAnswers)
{
    struct Case {
        const char *answer;
        std::optional<std::vector<unsigned>> list;
    } const cases[] = {
        {"+0,+56,+80,+112,+120", std::vector<unsigned>{0, 56, 80, 112, 120}},
        {"0", std::vector<unsigned>{0}},
        {"", std::vector<unsigned>{}},
        {"+0,+256", {}},
        {"+0,,+8", {}},
        {"+0,+8,+0", {}},
        {"+0;+8", {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(scpi::parseDeviceList(c.answer).value, c.list) << c.answer;
}

TEST(Dialect, ConfigurationRecords)
{
    // The selected-device answer has 16 fields: the slot is the twelfth (+5), and the last is a
    // quoted string whose doubled quotes stand for one quote.
    const auto info = scpi::parseSelectedInfo(
        "+24,+4092,+264,+3,+1,+2080256,+0,+0,+64,+0,+0,+5,+0,-1,+0,\"a, \"\"quoted\"\" one\"");
    ASSERT_TRUE(info) << info.error;
    EXPECT_EQ(info->la, 24u);
    EXPECT_EQ(info->manufacturerId, 4092);
    EXPECT_EQ(info->modelCode, 264);
    EXPECT_EQ(info->slot, 5);
    EXPECT_EQ(info->slot0La, 0);

    // Records are split at semicolons, but the one inside "x;y" is part of a string and does not
    // split them. Class names are matched in any case, so "reg" works.
    const auto records = scpi::parseDeviceRecords(
        "0,-1,4095,240,0,0,REG,A16,#H1FC000,#H40,READY,\"\",\"\",\"\",\"\";"
        "24,0,4092,264,5,0,reg,A16,#H1FC600,#H40,PASS,\"x;y\",\"\",\"\",\"\"");
    ASSERT_TRUE(records) << records.error;
    ASSERT_EQ(records->size(), 2u);
    EXPECT_EQ((*records)[1].la, 24u);
    EXPECT_EQ((*records)[1].slot, 5);
    // deviceClass holds the number for the class name, here 3 for reg.
    EXPECT_EQ((*records)[1].deviceClass, 3);

    const char *const bad[] = {
        "24,0,4092,264,5,0,REG,A16,#H1FC600,#H40,PASS,\"\",\"\",\"\"",      // 14 fields
        "24,0,4092,264,5,0,ABC,A16,#H1FC600,#H40,PASS,\"\",\"\",\"\",\"\"", // no such class
        "24,0,4096,264,5,0,REG,A16,#H1FC600,#H40,PASS,\"\",\"\",\"\",\"\"", // manufacturer > 4095
        "24,0,4092,264,5,0,REG,A16,#H1FC600,#H40,PASS,\"\",\"\",\"\",\"x",  // unclosed string
        "24,0,4092,264,5,0,REG,A16,#H1FC600,#H40,PASS,\"\",\"\",\"\",\"\";"
        "24,0,4092,264,5,0,REG,A16,#H1FC600,#H40,PASS,\"\",\"\",\"\",\"\"", // la twice
    };
    // Each bad record set must fail with a non-empty error.
    for (const char *b : bad) {
        const auto r = scpi::parseDeviceRecords(b);
        EXPECT_FALSE(r) << b;
        EXPECT_FALSE(r.error.empty());
    }
    // Three fields are too few for a selected-device answer.
    EXPECT_FALSE(scpi::parseSelectedInfo("+24,+4092,+264"));
}

TEST(Dialect, DefiniteLengthBlocks)
{
    // The limit of 4 equals the block's length, so a block exactly at the limit is accepted.
    const auto good = scpi::parseWordBlock("#14\x01\x08\xFF\xFC"s, 4);
    ASSERT_TRUE(good) << good.error;
    EXPECT_EQ(*good, (std::vector<std::uint16_t>{0x0108, 0xFFFC}));

    std::size_t used = 0;
    // used counts the header "#210" (4 bytes) plus 10 data bytes, making 14. It stops before the
    // ';' so the appended error answer can be read from there.
    const auto followed = scpi::parseWordBlock("#210\0\1\0\2\0\3\0\4\0\5;+0,\"No error\""s, 20, &used);
    ASSERT_TRUE(followed) << followed.error;
    EXPECT_EQ(followed->size(), 5u);
    EXPECT_EQ(used, 14u);

    struct Bad {
        std::string answer;
        // limit caps the byte count the header may declare: "#3100" declares 100 bytes against a
        // limit of 20.
        std::size_t limit;
        const char *says;
    } const bad[] = {
        {"#0\x01\x02\n"s, 100, "indefinite"},
        {"#14\x01\x02"s, 100, "carries 2"},
        {"#14\x01\x02\x03\x04\x05"s, 100, "carries 5"},
        {"#13\x01\x02\x03"s, 100, "whole 16-bit words"},
        {"#3100"s + std::string(100, 'x'), 20, "more than the 20"},
        {"#9"s, 100, "cut short"},
        {"#2x4\x01\x02\x03\x04"s, 100, "not decimal"},
        {"#A"s, 100, "digit count"},
        {"264"s, 100, "not a definite-length block"},
        {""s, 100, "not a definite-length block"},
    };
    for (const Bad &b : bad) {
        const auto r = scpi::parseWordBlock(b.answer, b.limit);
        // shown() makes the raw bytes printable for the failure message.
        EXPECT_FALSE(r) << scpi::shown(b.answer);
        EXPECT_NE(r.error.find(b.says), std::string::npos) << r.error;
    }
}

// Quoted text has doubled quotes undone. An unquoted or unclosed text, a stray inner quote, a
// non-numeric code or a code as large as -99999 refuses the whole answer.
TEST(Dialect, ErrorAnswers)
{
    struct Case {
        const char *answer;
        std::optional<int> code;
        const char *text;
    } const cases[] = {
        {"+0,\"No error\"", 0, "No error"},
        {"-113,\"Undefined header\"", -113, "Undefined header"},
        {"-240,\"Bus error; \"\"x\"\", y\"", -240, "Bus error; \"x\", y"},
        {"0,\"\"", 0, ""},
        {"+0", {}, ""},
        {"+0,No error", {}, ""},
        {"abc,\"x\"", {}, ""},
        {"+0,\"open", {}, ""},
        {"+0,\"a\"b\"", {}, ""},
        {"-99999,\"x\"", {}, ""},
    };
    for (const Case &c : cases) {
        const auto e = scpi::parseErrorAnswer(c.answer);
        ASSERT_EQ(e.value.has_value(), c.code.has_value()) << c.answer << ": " << e.error;
        if (e) {
            EXPECT_EQ(e->code, *c.code);
            EXPECT_EQ(e->text, c.text);
        }
    }
    // A 300-character error text is refused even though it is well formed.
    EXPECT_FALSE(scpi::parseErrorAnswer("+0,\"" + std::string(300, 'x') + "\""));
}

TEST(Dialect, ErrorsShowTheAnswerAsPlainBoundedText)
{
    // The bad answer must appear in the error with control bytes escaped as \x01. The 100 z's must
    // be cut short, keeping the whole message under 120 characters.
    const auto r = scpi::parseRegister("<b>\x01" + std::string(100, 'z'));
    EXPECT_NE(r.error.find("<b>\\x01"), std::string::npos) << r.error;
    EXPECT_LT(r.error.size(), 120u);
}
