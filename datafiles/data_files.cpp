/*
 * Finds a data file by name. A name with a folder part is taken as it stands. A bare name is tried
 * in each search folder in order: the program's folder, the data folder relative to it, then the
 * configured data folder, with repeats dropped once lexically normalised. find returns the first
 * candidate that exists. The overloads without a folder list build it from the running
 * executable's path and the two build-time settings, and describeFolders joins that same list for
 * messages.
 */
#include "datafiles/data_files.h"
#include "panel-system/executable_path.h"

#ifndef TMV72_DATA_FROM_BINDIR
#error "TMV72_DATA_FROM_BINDIR (the data folder relative to the programs' folder) is not set"
#endif
#ifndef TMV72_CONFIGURED_DATADIR
#error "TMV72_CONFIGURED_DATADIR (the configured prefix's data folder) is not set"
#endif

namespace fs = std::filesystem;

namespace datafiles {

// True when the name has a folder part: "sub/a.yaml" and "./a.yaml" count as paths, "a.yaml" does
// not.
bool isPath(const std::string &name)
{
    return fs::path(name).has_parent_path();
}

std::vector<fs::path> folders(const fs::path &executableFolder, const fs::path &relativeDataFolder,
                              const fs::path &configuredDataFolder)
{
    std::vector<fs::path> out;
    // Folders are compared after lexical normalisation, so "bin/../share" and "share" are one
    // entry, and the first one keeps its place in the order.
    auto add = [&out](const fs::path &folder) {
        const fs::path clean = folder.lexically_normal();
        for (const fs::path &seen : out)
            if (seen == clean)
                return;
        out.push_back(clean);
    };
    // When the executable's path cannot be had, only the configured data folder is searched.
    if (!executableFolder.empty()) {
        add(executableFolder);
        add(executableFolder / relativeDataFolder);
    }
    add(configuredDataFolder);
    return out;
}

std::vector<fs::path> folders()
{
    const std::optional<fs::path> exe = panelsystem::executablePath();
    return folders(exe ? exe->parent_path() : fs::path(), TMV72_DATA_FROM_BINDIR,
                   TMV72_CONFIGURED_DATADIR);
}

std::vector<fs::path> candidates(const std::string &name, const std::vector<fs::path> &folders)
{
    // An empty name gives no candidates, so find returns nullopt for it.
    if (name.empty())
        return {};
    // A name with a folder part is the only candidate and is not searched in the folders; a
    // relative one resolves against the working directory.
    if (isPath(name))
        return {fs::path(name)};
    std::vector<fs::path> out;
    for (const fs::path &folder : folders)
        out.push_back(folder / name);
    return out;
}

std::vector<fs::path> candidates(const std::string &name)
{
    return candidates(name, folders());
}

std::optional<fs::path> find(const std::string &name, const std::vector<fs::path> &folders)
{
    for (const fs::path &p : candidates(name, folders)) {
        // Whatever is there is taken: a folder or a FIFO in its place is
        // said so by the reader rather than passed over in silence. A
        // dangling link is passed over: its target's status cannot be had.
        std::error_code error;
        // The error_code overload reports a failure instead of throwing, so an unreadable
        // candidate is skipped and the next one is tried.
        const fs::file_status status = fs::status(p, error);
        if (!error && fs::exists(status))
            return p;
    }
    return std::nullopt;
}

std::optional<fs::path> find(const std::string &name)
{
    return find(name, folders());
}

std::string describeFolders()
{
    std::string out;
    for (const fs::path &folder : folders()) {
        if (!out.empty())
            out += ", ";
        out += folder.string();
    }
    return out;
}

} // namespace datafiles
