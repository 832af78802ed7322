#include "journal/words.h"

#include "visa/visa_choice.h"

#include <cstdio>
#include <ctime>

namespace journal {

namespace {

// Seconds with a decimal comma and no trailing zeros beyond the milliseconds:
// 0.05 -> "0,05", 1.5 -> "1,5", 12 -> "12".
std::string seconds(double s)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.4f", s);
    std::string t = buf;
    while (!t.empty() && t.back() == '0')
        t.pop_back();
    if (!t.empty() && t.back() == '.')
        t.pop_back();
    for (char &c : t)
        if (c == '.')
            c = ',';
    return t;
}

std::string hexStatus(ViStatus status)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08X", static_cast<unsigned>(status));
    return buf;
}

std::string stateWord(std::uint16_t s)
{
    if (s == 0)
        return "выкл";
    if (s == 1)
        return "вкл";
    return std::to_string(s);
}

} // namespace

std::string eventName(const Event &e)
{
    switch (e.kind) {
    case EventKind::VisaChoice: return "VISA";
    case EventKind::SessionOpen: return "Подключение";
    case EventKind::SessionClose: return "Отключение";
    case EventKind::Reset: return "Сброс";
    case EventKind::SelfTest: return "Самоконтроль";
    case EventKind::Start: return "Пуск";
    case EventKind::Command: return "Команда";
    case EventKind::GroupCommand: return "Групповая команда";
    case EventKind::ManualOn: return "Включение";
    case EventKind::ManualOff: return "Выключение";
    case EventKind::States: return "Состояния";
    case EventKind::StateReadFailed: return "Чтение состояний";
    }
    return "?";
}

std::string channelList(std::uint16_t channels)
{
    std::string s;
    for (int n = 1; n <= kChannels; ++n) {
        if (!((channels >> (n - 1)) & 1u))
            continue;
        if (!s.empty())
            s += ", ";
        s += std::to_string(n);
    }
    return s;
}

std::string timesText(const Event &e)
{
    if (e.kind != EventKind::Start && e.kind != EventKind::Command &&
        e.kind != EventKind::GroupCommand)
        return "";
    bool same = true;
    double first = -1.0;
    for (int n = 1; n <= kChannels; ++n) {
        if (!e.hasChannel(n))
            continue;
        if (first < 0)
            first = e.times[n - 1];
        else if (e.times[n - 1] != first)
            same = false;
    }
    if (first < 0)
        return "";
    if (same)
        return seconds(first) + " с";
    std::string s;
    for (int n = 1; n <= kChannels; ++n) {
        if (!e.hasChannel(n))
            continue;
        if (!s.empty())
            s += "; ";
        s += std::to_string(n) + ": " + seconds(e.times[n - 1]) + " с";
    }
    return s;
}

std::string outcome(const Event &e)
{
    if (e.kind == EventKind::VisaChoice) {
        if (e.visaSource == TMV72VISA_NONE)
            return "нет: " +
                   (e.detail.empty() ? "не указаны ни библиотека VISA, ни файл имитатора" : e.detail);
        return visaSourceName(e.visaSource) + " " + e.detail;
    }
    if (e.failed()) {
        if (!e.text.empty())
            return e.text;
        return "ошибка " + hexStatus(e.status);
    }
    switch (e.kind) {
    case EventKind::SelfTest:
        return e.selfTestResult == 0 ? "исправен"
                                     : "неисправность, код " + std::to_string(e.selfTestResult);
    case EventKind::States: {
        std::string s;
        for (int n = 1; n <= kChannels; ++n) {
            if (!e.hasChannel(n))
                continue;
            if (!s.empty())
                s += ", ";
            s += std::to_string(n) + " " + stateWord(e.states[n - 1]);
        }
        return s;
    }
    default:
        return "выполнено";
    }
}

std::string details(const Event &e)
{
    switch (e.kind) {
    case EventKind::SessionOpen:
    case EventKind::States: // what switched them, when no read saw it
    case EventKind::Start:  // the channel whose time was refused
        return e.detail;
    case EventKind::SelfTest:
        return e.failed() ? "" : e.text;
    default:
        return "";
    }
}

std::string summary(const Event &e)
{
    std::string s = eventName(e);
    if (e.kind == EventKind::SessionOpen && !e.detail.empty()) {
        s += " " + e.detail;
    } else if (e.channels && e.kind != EventKind::States) {
        s += (e.channels & (e.channels - 1)) ? ": каналы " : ": канал ";
        s += channelList(e.channels);
    }
    const std::string how = outcome(e);
    if (!how.empty())
        s += " — " + how;
    return s;
}

std::string clockText(std::chrono::system_clock::time_point t)
{
    const std::time_t tt =
        std::chrono::system_clock::to_time_t(std::chrono::floor<std::chrono::seconds>(t));
    std::tm tm{};
    localtime_r(&tt, &tm);
    char buf[16];
    std::strftime(buf, sizeof buf, "%H:%M:%S", &tm);
    return buf;
}

std::string isoTime(std::chrono::system_clock::time_point t)
{
    using std::chrono::system_clock;
    // Rounded down, also before 1970.
    const auto ms = std::chrono::floor<std::chrono::milliseconds>(t);
    const auto secs = std::chrono::floor<std::chrono::seconds>(ms);
    const int milli = static_cast<int>((ms - secs).count());
    const std::time_t tt = system_clock::to_time_t(secs);
    std::tm tm{};
    localtime_r(&tt, &tm);
    char date[32], zone[8];
    std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &tm);
    std::strftime(zone, sizeof zone, "%z", &tm); // +0300
    char buf[48];
    std::snprintf(buf, sizeof buf, "%s.%03d%.3s:%.2s", date, milli, zone, zone + 3);
    return buf;
}

std::string visaSourceName(int source)
{
    switch (source) {
    case TMV72VISA_VENDOR: return "библиотека VISA";
    case TMV72VISA_SIMULATOR: return "имитатор";
    case TMV72VISA_NONE: return "нет VISA";
    default: return "не выбрана";
    }
}

} // namespace journal
