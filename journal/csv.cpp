/*
 * Formats journal events as semicolon-separated rows and writes them to a stream or to a file.
 * writeCsvFile puts the byte order mark before writeCsv's header and rows. saveCsv opens the file,
 * calls writeCsvFile and reports a failed open or write with the system's error text. Each row
 * takes its event name, outcome and details from words.h and quotes them through field, while the
 * channel numbers and commanded times are built here.
 */
#include "journal/csv.h"
#include "journal/words.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

namespace journal {

namespace {

constexpr char kSeparator = ';';

// One field, quoted when it holds the separator, a quote or a line break.
std::string field(const std::string &s)
{
    // Only a field holding the separator, a quote or a line break is quoted, with each inner quote
    // doubled: `a;b"c` becomes `"a;b""c"`.
    if (s.find_first_of(";\"\r\n") == std::string::npos)
        return s;
    std::string q = "\"";
    for (char c : s) {
        if (c == '"')
            q += '"';
        q += c;
    }
    return q + "\"";
}

// Bit n-1 stands for channel n, and the numbers are joined by spaces: a mask of 5 (bits 0 and 2)
// gives "1 3".
std::string channelNumbers(std::uint16_t channels)
{
    std::string s;
    for (int n = 1; n <= kChannels; ++n)
        if ((channels >> (n - 1)) & 1u)
            s += (s.empty() ? "" : " ") + std::to_string(n);
    return s;
}

std::string commandedTimes(const Event &e)
{
    // When timesText gives nothing for the event, the column stays empty even though the times
    // array may hold values.
    if (timesText(e).empty())
        return "";
    std::string s;
    for (int n = 1; n <= kChannels; ++n) {
        if (!e.hasChannel(n))
            continue;
        char buf[32];
        // Four decimals, so 0.25 s is printed as "0.2500" and written out as "0,2500".
        std::snprintf(buf, sizeof buf, "%.4f", e.times[n - 1]);
        for (char *c = buf; *c; ++c)
            if (*c == '.')
                *c = ','; // the decimal comma, whatever the C locale says
        s += (s.empty() ? "" : " ") + std::string(buf);
    }
    return s;
}

} // namespace

void writeCsvRow(const Journal &journal, const Event &e, std::ostream &out, bool withTime)
{
    const char sep = kSeparator;
    out << e.number << sep;
    if (withTime)
        out << isoTime(journal.wallTime(e.time)) << sep;
    out << field(eventName(e)) << sep << channelNumbers(e.channels) << sep << commandedTimes(e)
        << sep << e.status << sep << field(outcome(e)) << sep << field(details(e)) << '\n';
}

void writeCsv(const Journal &journal, std::ostream &out)
{
    out << "номер;время;событие;каналы;длительность_с;статус;текст;подробности\n";
    for (std::size_t i = 0; i < journal.size(); ++i)
        writeCsvRow(journal, journal.at(i), out);
}

void writeCsvFile(const Journal &journal, std::ostream &out)
{
    out << "\xEF\xBB\xBF"; // UTF-8's byte order mark: the spreadsheet reads UTF-8
    writeCsv(journal, out);
}

bool saveCsv(const Journal &journal, const std::string &path, std::string &error)
{
    // Cleared first so that strerror reports what this open or write set, not a value left by an
    // earlier call.
    errno = 0;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) {
        error = path + ": не удаётся открыть для записи: " + std::strerror(errno);
        return false;
    }
    writeCsvFile(journal, out);
    out.close(); // what the system could not write shows here at the latest
    // close flushes the buffer, so a failed write can still set the failbit here even when every
    // earlier output seemed to succeed.
    if (!out) {
        error = path + ": запись не удалась: " + std::strerror(errno);
        return false;
    }
    return true;
}

} // namespace journal
