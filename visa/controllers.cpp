// Where the command modules are named: the environment first, then the
// operator's and the system's controllers file.
#include "visa/controllers.h"

#include "fileio/bounded_file.h"
#include "visa/command-module/library_loader.h"
#include "visa/environment_variable.h"

namespace visasim {

namespace {

// A controllers file holds a few lines; anything larger is not one.
constexpr std::uint64_t kMaxFileSize = 64 * 1024;

bool separator(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f' || c == ';';
}

// Where the controllers file is looked for, in this order: below the folder
// a variable names, or at a fixed path when `variable` is null. Only an
// absolute folder counts (/... on Linux; C:\... or \\server\share\... on
// Windows, cmdmod::isAbsoluteLibraryPath); a relative one is ignored, as the
// XDG base directory rules say of theirs. A place `orElse` is looked at only
// when the place before it gave no path.
struct Place {
    const char *variable;
    const char *below;
    bool orElse;
};

#if defined(_WIN32)
// The operator's roaming application data, then the machine's.
constexpr Place kPlaces[] = {
    {"APPDATA", "\\tmv72\\controllers", false},
    {"PROGRAMDATA", "\\tmv72\\controllers", false},
};
#else
// The operator's configuration (~/.config when XDG_CONFIG_HOME names none),
// then the system's.
constexpr Place kPlaces[] = {
    {"XDG_CONFIG_HOME", "/tmv72/controllers", false},
    {"HOME", "/.config/tmv72/controllers", true},
    {nullptr, "/etc/xdg/tmv72/controllers", false},
};
#endif

} // namespace

std::vector<std::string> splitControllerList(const std::string &text, bool comments)
{
    std::vector<std::string> urls;
    std::string word;
    bool inComment = false;
    for (char c : text) {
        if (inComment) {
            inComment = c != '\n';
            continue;
        }
        if (comments && c == '#') {
            inComment = true;
        } else if (!separator(c)) {
            word += c;
            continue;
        }
        if (!word.empty())
            urls.push_back(std::move(word));
        word.clear();
    }
    if (!word.empty())
        urls.push_back(std::move(word));
    return urls;
}

std::vector<std::string> controllersFilePlaces()
{
    std::vector<std::string> files;
    bool gave = false; // whether the place before gave a path
    for (const Place &place : kPlaces) {
        if (place.orElse && gave)
            continue;
        gave = false;
        if (!place.variable) {
            files.push_back(place.below);
            gave = true;
        } else if (const std::optional<std::string> folder = environmentVariable(place.variable);
                   folder && cmdmod::isAbsoluteLibraryPath(*folder)) {
            files.push_back(*folder + place.below);
            gave = true;
        }
    }
    return files;
}

NamedControllers namedControllers()
{
    NamedControllers named;
    if (const std::optional<std::string> list = environmentVariable("TMV72_GPIB_VXI")) {
        named.from = "TMV72_GPIB_VXI";
        named.urls = splitControllerList(*list, false);
        return named;
    }
    for (const std::string &file : controllersFilePlaces()) {
        const boundedfile::Contents contents = boundedfile::read(file, kMaxFileSize);
        if (contents.outcome == boundedfile::Outcome::Missing)
            continue;
        named.from = file;
        if (contents.outcome != boundedfile::Outcome::Read) {
            named.problems.push_back("controllers file " + file + ": " +
                                     boundedfile::problem(contents));
            return named;
        }
        named.urls = splitControllerList(contents.data, true);
        return named;
    }
    return named;
}

} // namespace visasim
