// The manual's reader on any bytes: open the archive, find its start page and
// contents, read every object, parse the contents. Each step may refuse the
// file; none may crash, hang or take unbounded memory.
#include "fuzz/scratch_file.h"
#include "help/viewer/chm_archive.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static const ScratchFile file("TMV72.chm");
    file.write(data, size);
    helpviewer::ChmArchive chm;
    if (!chm.open(file.path())) {
        if (chm.error().find(file.path()) == std::string::npos)
            __builtin_trap(); // the operator is told which file
        return 0;
    }
    std::string error;
    (void)chm.defaultTopic(&error);
    const std::vector<std::string> files = chm.files();
    if (files.size() > helpviewer::ChmArchive::maxObjects)
        __builtin_trap();
    for (const std::string &f : files) {
        const auto object = chm.read(f, &error);
        if (object && object->size() > helpviewer::ChmArchive::maxObjectSize)
            __builtin_trap();
    }
    const std::string hhc = chm.contentsFile();
    if (!hhc.empty()) {
        if (const auto text = chm.read(hhc))
            (void)helpviewer::parseChmSitemap(*text);
    }
    return 0;
}
