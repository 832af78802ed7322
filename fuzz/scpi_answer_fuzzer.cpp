// The readers of a command module's SCPI answers: the input is an answer as
// a gateway might deliver it. No reader crashes or reads past it, and what a
// reader takes, it takes whole.
#include "visa/command-module/dialect.h"

#include <cstdint>
#include <string_view>

namespace scpi = cmdmod::scpi;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view answer(reinterpret_cast<const char *>(data), size);
    (void)scpi::parseRegister(answer);
    (void)scpi::parseDeviceList(answer);
    (void)scpi::parseSelectedInfo(answer);
    (void)scpi::parseDeviceRecords(answer);
    (void)scpi::parseErrorAnswer(answer);
    (void)scpi::commandOfHeader(answer);
    for (std::string_view unit : scpi::splitUnits(answer))
        (void)scpi::parseQuoted(unit);
    std::size_t used = 0;
    if (const auto block = scpi::parseWordBlock(answer, 4096, &used)) {
        // A block taken is exactly its words, within the answer.
        if (used > size || block->size() * 2 > used)
            __builtin_trap();
        // Written again, it reads the same.
        const std::string again = scpi::definiteBlock(*block);
        const auto back = scpi::parseWordBlock(again, 4096);
        if (!back || *back != *block)
            __builtin_trap();
    }
    return 0;
}
