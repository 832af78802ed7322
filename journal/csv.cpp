#include "journal/csv.h"
#include "journal/words.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

namespace journal {

namespace {

// One field, quoted when it holds a comma, a quote or a line break.
std::string field(const std::string &s)
{
    if (s.find_first_of(",\"\r\n") == std::string::npos)
        return s;
    std::string q = "\"";
    for (char c : s) {
        if (c == '"')
            q += '"';
        q += c;
    }
    return q + "\"";
}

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
    if (timesText(e).empty())
        return "";
    std::string s;
    for (int n = 1; n <= kChannels; ++n) {
        if (!e.hasChannel(n))
            continue;
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.4f", e.times[n - 1]);
        s += (s.empty() ? "" : " ") + std::string(buf);
    }
    return s;
}

} // namespace

void writeCsv(const Journal &journal, std::ostream &out)
{
    out << "номер,время,событие,каналы,длительность_с,статус,текст,подробности\n";
    for (std::size_t i = 0; i < journal.size(); ++i) {
        const Event &e = journal.at(i);
        out << e.number << ',' << isoTime(journal.wallTime(e.time)) << ',' << field(eventName(e))
            << ',' << channelNumbers(e.channels) << ',' << commandedTimes(e) << ',' << e.status
            << ',' << field(outcome(e)) << ',' << field(details(e)) << '\n';
    }
}

bool saveCsv(const Journal &journal, const std::string &path, std::string &error)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) {
        error = path + ": не удаётся открыть для записи: " + std::strerror(errno);
        return false;
    }
    writeCsv(journal, out);
    out.flush();
    if (!out) {
        error = path + ": запись не удалась: " + std::strerror(errno);
        return false;
    }
    return true;
}

} // namespace journal
