#pragma once
// What the reply dispatcher's target makes of an input: the detector record, the command as it
// is sent and the reply. The corpus maker builds its seeds through the same function, so that a
// seed's reply answers the very frame the target sends.
//
// Input: command byte, flag byte, count byte, then the reply. Flags choose the detector (model
// family, firmware, external memory, a double sensor), the target (bytes, archive list, none),
// whether the reply's CRC is made right and whether the expected length is forced to the reply's.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "link/command_set.h"
#include "link/memory_frames.h"
#include "platform/clock.h"
#include "platform/virtual_clock.h"

namespace fuzzing {

inline constexpr std::size_t kReplyCaseHead = 3;
inline constexpr uint8_t kReplyCaseCloseCrc = 0x40;
inline constexpr uint8_t kReplyCaseForceLength = 0x80;

struct ReplyCase
{
    TTypeDevaseStructure record;
    TListInterfaseCommand sent; // bound, ready for the dispatcher
    std::vector<uint8_t> reply;
};

inline void closeReplyCrc(std::vector<uint8_t> &reply)
{
    if (reply.size() < 3)
        return;
    uint16_t r = 0xFFFF;
    for (std::size_t i = 0; i + 2 < reply.size(); ++i) {
        r ^= reply[i];
        for (int k = 0; k < 8; ++k)
            r = (r & 1) ? uint16_t((r >> 1) ^ 0xA001) : uint16_t(r >> 1);
    }
    reply[reply.size() - 2] = uint8_t(r >> 8);
    reply[reply.size() - 1] = uint8_t(r);
}

// `size` is at least kReplyCaseHead.
inline ReplyCase replyCase(const uint8_t *data, std::size_t size)
{
    // The clock write carries the PC's time: at one fixed moment, every run builds the same frames.
    static const bool fixedClock = [] {
        platform::setClock(std::make_shared<platform::VirtualClock>());
        return true;
    }();
    (void)fixedClock;

    ReplyCase c;
    const uint8_t command = data[0] % 96;
    const uint8_t flags = data[1];
    const uint8_t count = data[2];
    c.reply.assign(data + kReplyCaseHead, data + size);

    TTypeDevaseStructure &record = c.record;
    record.TypeDev = (flags & 0x01) ? makeTypeDev(C_Model_Devace_SELVOR, 0, count % 40) : 0;
    record.VersionPO = (flags & 0x02) ? 0x02000103 : 0x02000102;
    record.SystemParametr.ExternFlash = (flags & 0x04) != 0;
    if (flags & 0x08)
        record.cell[count % C_Channel_Count].physics = 4;
    auto feature = std::make_shared<TFeaturesData>();
    feature->mtype = 4;
    feature->mleng = count % 24;
    feature->data.assign(count % 3, std::vector<float>(count % 21, 1.0f));
    for (auto &cell : record.cell)
        cell.FeatyreVect[count % C_Feature_Slots] = feature;

    std::shared_ptr<BulkTarget> target;
    switch ((flags >> 4) & 3) {
    case 0:
        target = std::make_shared<TByteBulkTarget>(std::make_shared<std::vector<uint8_t>>(64),
                                                   count % 8);
        break;
    case 1:
        target = std::make_shared<TArchiveBulkTarget>(
            std::make_shared<std::vector<TTypeHistoryR4>>(4), count % 3);
        break;
    case 2:
        target = std::make_shared<BulkTarget>();
        break;
    default:
        break;
    }

    TListInterfaseCommand cmd;
    cmd.TypeCommand = command;
    cmd.Addr = uint32_t(count) * 0x01010101u;
    cmd.Leng = count % 80;
    cmd.f_buff = target;
    TIntermediateList list;
    CreateDataFromDevice(cmd, list, record);
    c.sent = list.empty() ? cmd : list.GetFirstElement();
    if (list.empty() || (flags & kReplyCaseForceLength))
        c.sent.AnswLength = uint32_t(c.reply.size());
    if (flags & kReplyCaseCloseCrc)
        closeReplyCrc(c.reply);
    BindCommandBeforeSend(c.sent, record);
    return c;
}

} // namespace fuzzing
