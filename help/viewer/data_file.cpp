#include "help/viewer/data_file.h"

#include <system_error>

#ifndef TMV72_HELP_DATA_DIR
#define TMV72_HELP_DATA_DIR "/usr/local/share/tmv72"
#endif

namespace fs = std::filesystem;

namespace helpviewer {

namespace {

std::optional<fs::path> executableFolder()
{
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec || exe.empty())
        return std::nullopt;
    return exe.parent_path();
}

} // namespace

std::vector<fs::path> dataFileCandidates(const std::string &name)
{
    if (name.empty())
        return {};
    if (name.find('/') != std::string::npos)
        return {fs::path(name)};
    std::vector<fs::path> places;
    if (const auto dir = executableFolder())
        places.push_back(*dir / name);
    places.push_back(fs::path(TMV72_HELP_DATA_DIR) / name);
    return places;
}

std::optional<fs::path> findDataFile(const std::string &name)
{
    for (const fs::path &p : dataFileCandidates(name)) {
        std::error_code ec;
        // Whatever is there is taken: a folder or a FIFO in its place is
        // said so by the reader rather than passed over in silence.
        if (fs::exists(fs::symlink_status(p, ec)) && fs::exists(p, ec))
            return p;
    }
    return std::nullopt;
}

} // namespace helpviewer
