// Where the command modules are named: the environment first, then the
// operator's and the system's controllers file.
#include "visa/controllers.h"

#include "fileio/bounded_file.h"

#include <cstdlib>

namespace visasim {

namespace {

// A controllers file holds a few lines; anything larger is not one.
constexpr std::uint64_t kMaxFileSize = 64 * 1024;

bool separator(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f' || c == ';';
}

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

NamedControllers namedControllers()
{
    NamedControllers named;
    if (const char *list = std::getenv("TMV72_GPIB_VXI")) {
        named.from = "TMV72_GPIB_VXI";
        named.urls = splitControllerList(list, false);
        return named;
    }
    std::vector<std::string> files;
    const char *config = std::getenv("XDG_CONFIG_HOME");
    const char *home = std::getenv("HOME");
    // A relative XDG_CONFIG_HOME is to be ignored, as the base directory
    // rules say.
    if (config && config[0] == '/')
        files.push_back(std::string(config) + "/tmv72/controllers");
    else if (home && home[0] == '/')
        files.push_back(std::string(home) + "/.config/tmv72/controllers");
    files.push_back("/etc/xdg/tmv72/controllers");
    for (const std::string &file : files) {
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
