/*
 * Turns journal events into Russian text for the listing, and rewrites the dispatcher's English
 * account of why no VISA was chosen into Russian advice. For one event, `summary` joins
 * `eventName`, the channel list from `channelList` and `outcome`; `timesText` and `details` give
 * the other columns. `clockText` and `isoTime` format wall-clock times through
 * `panelsystem::localTime`. `noVisaReason` splits the detail into lines by their known prefixes,
 * `reasonLine` sends each to the simulator-file, VISA-library or controller wording, and
 * `russianFault` maps the known fault texts. The functions keep no shared state.
 */
#include "journal/words.h"

#include "visa/visa_choice.h"
#include "panel-system/local_time.h"

#include <cstdio>
#include <ctime>

namespace journal {

namespace {

// Seconds with a decimal comma and no trailing zeros beyond the milliseconds:
// 0.05 -> "0,05", 1.5 -> "1,5", 12 -> "12".
std::string seconds(double s)
{
    char buf[32];
    // Four decimals, then trimming: 0.05 prints "0.0500" and becomes "0,05"; 12 prints "12.0000",
    // trims to "12." and then to "12". The point stops the zero trimming, so 10 stays "10". A
    // value under 0.00005 ends as "0".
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
    // A negative status prints as its unsigned bit pattern, e.g. -1 as "0xFFFFFFFF".
    std::snprintf(buf, sizeof buf, "0x%08X", static_cast<unsigned>(status));
    return buf;
}

std::string stateWord(std::uint16_t s)
{
    // Only 0 and 1 get words; any other state word is shown as its number.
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
    // Reached only when `kind` holds a value outside the listed enumerators.
    return "?";
}

std::string channelList(std::uint16_t channels)
{
    std::string s;
    // Bit n-1 stands for channel n: the mask 0b101 gives "1, 3", and 0 gives "".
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
    // Only the selected channels are compared. Channels 1 and 3 at 0,5 s each give "0,5 с"; at 0,5
    // and 2 s they give "1: 0,5 с; 3: 2 с".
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
    // No channel selected, so there is no time to show.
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
    // For a VISA choice the outcome is the reason when none was found, otherwise the source's name
    // and its detail.
    if (e.kind == EventKind::VisaChoice) {
        if (e.visaSource == TMV72VISA_NONE)
            return "нет: " + noVisaReason(e.detail);
        return visaSourceName(e.visaSource) + " " + e.detail;
    }
    // The event's own failure text is preferred; the hex status is the fallback.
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
        // Every other kind that did not fail reads as done.
        return "выполнено";
    }
}

std::string details(const Event &e)
{
    // Only these kinds carry details. A failed self-test's text is already the outcome, so it is
    // not repeated here.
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
    // A session opening shows its detail in place of channels. States list their channels inside
    // the outcome, so they skip this part.
    if (e.kind == EventKind::SessionOpen && !e.detail.empty()) {
        s += " " + e.detail;
    } else if (e.channels && e.kind != EventKind::States) {
        // `c & (c-1)` is nonzero only when more than one bit is set: 0b110 takes the plural, 0b100
        // the singular.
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
    // Floored to whole seconds before `to_time_t`, so the fraction never rounds the shown second
    // up.
    const std::time_t tt =
        std::chrono::system_clock::to_time_t(std::chrono::floor<std::chrono::seconds>(t));
    const std::tm tm = panelsystem::localTime(tt);
    char buf[16];
    std::strftime(buf, sizeof buf, "%H:%M:%S", &tm);
    return buf;
}

std::string isoTime(std::chrono::system_clock::time_point t)
{
    using std::chrono::system_clock;
    // Rounded down, also before 1970.
    const auto ms = std::chrono::floor<std::chrono::milliseconds>(t);
    // Milliseconds are floored first and seconds from them, so milli stays in 0..999 before 1970:
    // -0.3 s gives -1 s and 700 ms.
    const auto secs = std::chrono::floor<std::chrono::seconds>(ms);
    const int milli = static_cast<int>((ms - secs).count());
    const std::time_t tt = system_clock::to_time_t(secs);
    const std::tm tm = panelsystem::localTime(tt);
    char date[32], zone[8];
    std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &tm);
    std::strftime(zone, sizeof zone, "%z", &tm); // +0300
    char buf[48];
    // "%z" gives "+0300"; its first three characters, a colon and the next two make "+03:00".
    std::snprintf(buf, sizeof buf, "%s.%03d%.3s:%.2s", date, milli, zone, zone + 3);
    return buf;
}

namespace {

bool startsWith(const std::string &s, const std::string &prefix)
{
    // A prefix longer than `s` does not compare equal, so the result is false.
    return s.compare(0, prefix.size(), prefix) == 0;
}

// The dispatcher's texts of a file or a library it could not use, in
// Russian where it has a usual one; "" where it has none.
std::string russianFault(const std::string &what)
{
    static const struct {
        const char *english, *russian;
    } known[] = {
        {"does not exist", "нет такого файла"},
        {"No such file or directory", "нет такого файла"},
        {"Permission denied", "нет прав на чтение"},
        {"not a file", "это не файл"},
        {"not found by the system's library search", "нет в путях поиска библиотек"},
    };
    // Exact texts first; the texts that carry trailing specifics are matched by their start below.
    for (const auto &k : known)
        if (what == k.english)
            return k.russian;
    if (startsWith(what, "is a "))
        return "это не обычный файл";
    if (startsWith(what, "not a loadable library"))
        return "не загружается как библиотека";
    if (startsWith(what, "not a VISA library") || startsWith(what, "not a vendor's VISA library"))
        return "это не библиотека VISA";
    return "";
}

// A line of the dispatcher's about a command module's controller:
// "controller URL: state: why" (a URL holds no space, so the first ": "
// ends it), or "controllers file F: what".
std::string controllerLine(const std::string &line)
{
    const std::string file = "controllers file ";
    // The path is what comes before the last ": ", e.g. "controllers file /a/b: bad" gives "/a/b"
    // and "bad". With no ": " the whole rest is the path.
    if (startsWith(line, file)) {
        const std::string rest = line.substr(file.size());
        const std::size_t at = rest.rfind(": ");
        const std::string path = at == std::string::npos ? rest : rest.substr(0, at);
        const std::string what = at == std::string::npos ? "" : rest.substr(at + 2);
        return "файл контроллеров не читается — исправьте или удалите его: " + path +
               (what.empty() ? "" : " [" + what + "]");
    }
    // Any other line here starts with "controller ". With no ": ", `substr(0, npos)` leaves the
    // whole rest as the URL.
    const std::string rest = line.substr(std::string("controller ").size());
    const std::size_t at = rest.find(": ");
    const std::string url = rest.substr(0, at);
    const std::string after = at == std::string::npos ? "" : rest.substr(at + 2);
    static const struct {
        const char *state, *words;
        bool why; // the dispatcher's own words kept after the URL
    } states[] = {
        {"refused: ",
         "не найден или не принял связь — проверьте адрес шлюза или адаптера и имя устройства в "
         "TMV72_GPIB_VXI или в файле контроллеров",
         false},
        {"timed out: ",
         "не ответил вовремя — проверьте, что шлюз и командный модуль включены, а кабель GPIB "
         "подключён",
         false},
        {"failed: ",
         "ответил не как командный модуль — проверьте адрес GPIB командного модуля (первичный и "
         "вторичный 0)",
         true},
        {"bad URL: ", "задан неверно — исправьте TMV72_GPIB_VXI или файл контроллеров", true},
    };
    // Only the states with `why` set keep the dispatcher's words after the URL.
    for (const auto &st : states) {
        if (!startsWith(after, st.state))
            continue;
        const std::string why = after.substr(std::string(st.state).size());
        return "контроллер командного модуля " + std::string(st.words) + ": " + url +
               (st.why && !why.empty() ? " [" + why + "]" : "");
    }
    // An unknown state keeps all the text after the URL in brackets.
    return "контроллер командного модуля: " + url + (after.empty() ? "" : " [" + after + "]");
}

// One line of the dispatcher's: "simulator file F:12: what",
// "TMV72_VISA_LIBRARY=P: what", "installed VISA library P: what".
std::string reasonLine(const std::string &line)
{
    if (startsWith(line, "controller ") || startsWith(line, "controllers file "))
        return controllerLine(line);
    const std::string sim = "simulator file ", named = "TMV72_VISA_LIBRARY=",
                      installed = "installed VISA library ";
    if (startsWith(line, sim)) {
        // "F:12: what" or "F: what"; the file's own name may hold ':'.
        const std::string rest = line.substr(sim.size());
        std::string file = rest, where, what;
        // With no line number, the first ": " splits the file from the fault.
        const std::size_t first = rest.find(": ");
        if (first != std::string::npos) {
            file = rest.substr(0, first);
            what = rest.substr(first + 2);
        }
        // The first ": " after ":<line>" ends the file's name, if one does.
        for (std::size_t at = first; at != std::string::npos && at > 0; at = rest.find(": ", at + 1)) {
            const std::size_t colon = rest.rfind(':', at - 1);
            const std::size_t digits = colon == std::string::npos ? 0 : at - colon - 1;
            if (colon != std::string::npos && digits > 0 && digits < 10 &&
                rest.find_first_not_of("0123456789", colon + 1) == at) {
                file = rest.substr(0, colon);
                where = ", строка " + rest.substr(colon + 1, digits);
                what = rest.substr(at + 2);
                break;
            }
        }
        // The words first, the path after them: a cut line keeps the words.
        const std::string ru = russianFault(what);
        // A known fault gets a short fix; otherwise the raw fault text follows the path in
        // brackets.
        if (!ru.empty())
            return "файл имитатора" + where + ": " + ru +
                   " — укажите в TMV72_VISA_SIM существующий файл: " + file;
        return "ошибка в файле имитатора" + where + " — исправьте файл: " + file +
               (what.empty() ? "" : " [" + what + "]");
    }
    std::string path = line, what, variable;
    if (startsWith(line, named)) {
        path = line.substr(named.size());
        variable = " (TMV72_VISA_LIBRARY)";
    } else if (startsWith(line, installed)) {
        path = line.substr(installed.size());
    } else {
        // A line with no known prefix is passed on unchanged.
        return line;
    }
    // The path is what comes before the last known fault.
    for (std::size_t at = path.rfind(": "); at != std::string::npos;
         at = at == 0 ? std::string::npos : path.rfind(": ", at - 1)) {
        if (!russianFault(path.substr(at + 2)).empty() || at == path.find(": ")) {
            what = path.substr(at + 2);
            path = path.substr(0, at);
            break;
        }
    }
    const std::string ru = russianFault(what);
    std::string s = "библиотека VISA" + variable + ": " + (ru.empty() ? "не годится" : ru);
    s += variable.empty() ? " — переустановите VISA или задайте TMV72_VISA_LIBRARY: "
                          : " — укажите в TMV72_VISA_LIBRARY существующую библиотеку VISA: ";
    s += path;
    // Untranslated fault text is appended raw so nothing is lost.
    if (ru.empty() && !what.empty())
        s += " [" + what + "]";
    return s;
}

} // namespace

std::string noVisaReason(const std::string &detail)
{
    if (detail.empty())
        return "не указаны ни библиотека VISA, ни файл имитатора — задайте TMV72_VISA_LIBRARY или "
               "TMV72_VISA_SIM";
    // Each line the dispatcher wrote starts with what it is about; a "; "
    // inside a line's own text stays in that line.
    std::string s, line;
    // Each gathered line is translated and joined to the result with "; ".
    auto flush = [&] {
        if (line.empty())
            return;
        if (!s.empty())
            s += "; ";
        s += reasonLine(line);
        line.clear();
    };
    std::size_t from = 0;
    while (from <= detail.size()) {
        std::size_t at = detail.find("; ", from);
        const std::string part = detail.substr(from, at == std::string::npos ? std::string::npos : at - from);
        // A part that starts with a known prefix begins a new line; any other part belongs to the
        // line before and is glued back with "; ". So "installed VISA library P: x; y; controller
        // U: refused: z" gives two lines.
        const bool starts = startsWith(part, "simulator file ") || startsWith(part, "TMV72_VISA_LIBRARY=") ||
                            startsWith(part, "installed VISA library ") ||
                            startsWith(part, "controller ") || startsWith(part, "controllers file ");
        if (starts || line.empty()) {
            flush();
            line = part;
        } else {
            line += "; " + part;
        }
        if (at == std::string::npos)
            break;
        from = at + 2;
    }
    flush();
    return s;
}

std::string visaSourceName(int source)
{
    switch (source) {
    // Any value outside the four listed sources reads as not chosen.
    case TMV72VISA_VENDOR: return "библиотека VISA";
    case TMV72VISA_SIMULATOR: return "имитатор";
    case TMV72VISA_COMMAND_MODULES: return "командные модули";
    case TMV72VISA_NONE: return "нет VISA";
    default: return "не выбрана";
    }
}

} // namespace journal
