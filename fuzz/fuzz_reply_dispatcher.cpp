// Feeds arbitrary replies to the reply dispatcher for every command, with small caller targets
// that the sanitizers guard, so that no reply can write past a buffer or read past the reply.
// fuzz/reply_case.h says how an input is read.

#include <cstddef>
#include <cstdint>

#include "fuzz/reply_case.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size)
{
    if (size < fuzzing::kReplyCaseHead)
        return 0;
    fuzzing::ReplyCase c = fuzzing::replyCase(data, size);
    (void)FrameForLog(c.sent);
    GetDataFromDevice(c.sent, c.reply, c.record);
    return 0;
}
