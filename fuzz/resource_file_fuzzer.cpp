// The panel resource file loader on any bytes: it either gives the panels or
// an error, never a crash, a hang or a leak.
#include "fuzz/scratch_file.h"
#include "runtime/runtime.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static const ScratchFile file("resource.uir");
    file.write(data, size);
    std::string error;
    const auto loaded = uir::loadResourceFile(file.path(), error);
    if (!loaded && error.empty())
        __builtin_trap(); // a refusal must say why
    return 0;
}
