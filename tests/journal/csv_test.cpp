// The journal's CSV file as another program reads it: Python's csv module
// is the reader (told what a Russian spreadsheet assumes: `;` between
// fields, UTF-8 after its byte order mark), so quoting, line breaks in texts
// and UTF-8 are checked against a real parser.
#include "tests/journal/calls.h"
#include "journal/csv.h"
#include "journal/journal.h"
#include "tests/journal/python.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

using namespace journaltest;
using journal::Journal;

namespace {

// The rows as Python's csv module reads them: one line a row, fields
// separated by " | ", line breaks inside a field shown as "\n".
const char kReader[] = R"(
import csv, sys
with open(sys.argv[1], 'rb') as f:
    if f.read(3) != b'\xef\xbb\xbf':
        sys.exit('no byte order mark')
with open(sys.argv[1], newline='', encoding='utf-8-sig') as f:
    for row in csv.reader(f, delimiter=';'):
        print(' | '.join(field.replace('\n', '\\n') for field in row))
)";

TEST(Csv, ReadsBackWithPythonsCsvModule)
{
    Journal j;
    j.recordVisaChoice(2, "/opt/стенд; зал 2/\"mainframe\".yaml", 0);
    play(j, {init(1, "VXI0::24::INSTR"), setTime(2, 3, 0.05), setTime(3, 7, 0.2),
             start(4, {3, 7}), selfTest(5, 3, "Канал 3:\nнет ответа"),
             group(6, {1, 2}, 1.5, kTimeout), errorText(7, kTimeout, "Ошибка \"шины\"; тайм-аут")});
    const std::string path = ::testing::TempDir() + "journal_" + std::to_string(getpid()) + ".csv";
    std::string error;
    ASSERT_TRUE(journal::saveCsv(j, path, error)) << error;

    std::istringstream rows(python(kReader, path));
    std::vector<std::string> lines;
    for (std::string line; std::getline(rows, line);)
        lines.push_back(line);
    unlink(path.c_str());
    ASSERT_EQ(lines.size(), 1 + j.size()) << "a header and one line an event";
    EXPECT_EQ(lines[0], "номер | время | событие | каналы | длительность_с | статус | текст | подробности");

    // Everything but the time, which depends on the clock.
    auto withoutTime = [](std::string line) {
        const size_t a = line.find(" | ") + 3;
        return line.erase(a, line.find(" | ", a) + 3 - a);
    };
    EXPECT_EQ(withoutTime(lines[1]), "1 | VISA |  |  | 0 | имитатор /opt/стенд; зал 2/\"mainframe\".yaml | ");
    EXPECT_EQ(withoutTime(lines[2]), "2 | Подключение |  |  | 0 | выполнено | VXI0::24::INSTR");
    EXPECT_EQ(withoutTime(lines[3]), "3 | Пуск | 3 7 | 0,0500 0,2000 | 0 | выполнено | ");
    EXPECT_EQ(withoutTime(lines[4]), "4 | Самоконтроль |  |  | 0 | неисправность, код 3 | Канал 3:\\nнет ответа");
    EXPECT_EQ(withoutTime(lines[5]),
              "5 | Групповая команда | 1 2 | 1,5000 1,5000 | -1073807339 | Ошибка \"шины\"; тайм-аут | ");
    // ISO 8601 with milliseconds and the zone's offset.
    const std::string time = lines[2].substr(lines[2].find(" | ") + 3, 29);
    EXPECT_TRUE(time.size() == 29 && time[10] == 'T' && time[19] == '.' && time[26] == ':') << time;
}

TEST(Csv, UnwritableFileIsNamed)
{
    Journal j;
    std::string error;
    EXPECT_FALSE(journal::saveCsv(j, "/nonexistent-folder/journal.csv", error));
    EXPECT_NE(error.find("/nonexistent-folder/journal.csv"), std::string::npos) << error;
    EXPECT_NE(error.find("No such file"), std::string::npos) << error;
}

} // namespace
