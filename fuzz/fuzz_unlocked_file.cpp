// Reads arbitrary bytes as the file of detectors left write-enabled. A text is either refused
// with a reason and no detector, or taken whole: written again, it reads back as the same list.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "link/unlocked_detectors.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char *>(data), size);
    std::vector<TDetectorIdentity> ids;
    const std::string problem = parseUnlockedFile(text, ids);
    if (!problem.empty()) {
        if (!ids.empty())
            __builtin_trap();
        return 0;
    }
    std::vector<TDetectorIdentity> again;
    if (!parseUnlockedFile(unlockedFileText(ids), again).empty() || again != ids)
        __builtin_trap();
    return 0;
}
