// The scenario runner's script parser on any text: a script or a ScriptError
// naming a line of it, in time linear in the text (a line of nested "during"
// words once took seconds and gigabytes).
#include "tools/scenario/scenario_script.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char *>(data), size);
    try {
        const scenario::Script script = scenario::parseScript(text);
        for (const auto &a : script.after) {
            if (a->verb == "during" && (!a->inner || a->inner->verb == "during"))
                __builtin_trap(); // a box's action is one plain action
        }
    } catch (const scenario::ScriptError &e) {
        if (e.line < 0 || e.what.empty())
            __builtin_trap();
    }
    return 0;
}
