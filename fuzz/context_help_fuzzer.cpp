// The context-help file on any bytes: the first byte picks the topic asked
// for, the rest is the file. A topic or a refusal, never a crash.
#include "fuzz/scratch_file.h"
#include "help/viewer/context_help.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static const ScratchFile file("TMV72.hlp");
    if (size == 0)
        return 0;
    const unsigned long topic = 100 + data[0];
    file.write(data + 1, size - 1);
    const helpviewer::ContextTopic t = helpviewer::loadContextTopic(file.path(), topic);
    (void)helpviewer::contextPopupHtml(t);
    return 0;
}
