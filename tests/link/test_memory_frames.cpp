// Bulk transfers: memory, archive and loader frames, their limits, typed targets and the decoding
// of the detector's archive records.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "link/command_set.h"
#include "link/memory_frames.h"
#include "tests/link/frame_test_support.h"

namespace {

using namespace frametest;

// Model C_Model_Devace_SELVOR with the given execution. The tests show execution 25 giving 48-byte
// external archive records and execution 5 giving 40-byte ones.
TTypeDevaseStructure detector(int execution)
{
    TTypeDevaseStructure r;
    r.TypeDev = makeTypeDev(C_Model_Devace_SELVOR, 0, execution);
    return r;
}

using List = std::vector<TTypeHistoryR4>;

std::shared_ptr<TArchiveBulkTarget> archive(std::size_t size, std::size_t first = 0)
{
    // The target wraps a new list of size default records; first is the list position that
    // receives the first decoded record.
    return std::make_shared<TArchiveBulkTarget>(std::make_shared<List>(size), first);
}

std::shared_ptr<TByteBulkTarget> bytes(std::size_t size, std::size_t offset = 0)
{
    // The target wraps a new zeroed buffer of size bytes; offset is where the bytes to send or
    // receive start.
    return std::make_shared<TByteBulkTarget>(std::make_shared<Bytes>(size), offset);
}

// Queues one bulk command and returns what was queued, if anything.
std::optional<TListInterfaseCommand> queue(uint8_t command, uint32_t address, uint32_t count,
                                           std::shared_ptr<BulkTarget> target,
                                           const TTypeDevaseStructure &record)
{
    // Two stages can refuse. MakeBulkCommand returns nothing for a count its field cannot hold.
    // CreateDataFromDevice leaves the list empty for a command that breaks a reply limit or has a
    // wrong or too small target.
    auto cmd = MakeBulkCommand(command, BulkAddress(address), BulkCount(count), std::move(target));
    if (!cmd)
        return std::nullopt;
    TIntermediateList list;
    CreateDataFromDevice(*cmd, list, record);
    if (list.empty())
        return std::nullopt;
    // Every request closes with its CRC, low byte first, over all bytes before it.
    const Bytes frame = list.GetFirstElement().buff;
    EXPECT_GE(frame.size(), 3u);
    if (frame.size() >= 3) {
        const uint16_t c = crc(frame, frame.size() - 2);
        EXPECT_EQ(frame[frame.size() - 2], c & 0xFF) << "command " << int(command);
        EXPECT_EQ(frame[frame.size() - 1], c >> 8) << "command " << int(command);
    }
    return list.GetFirstElement();
}

TEST(BulkFrames, GoldenRequests)
{
    const TTypeDevaseStructure record = detector(25);
    auto events = queue(Read_History_record_Event, 1000, 300, archive(300), record);
    ASSERT_TRUE(events);
    // After address 1 and function 0x67, the index 1000 and count 300 go out big-endian as 03 E8
    // and 01 2C, and nine zero bytes follow. The reply length is 300 event records of 16 bytes
    // plus 6.
    EXPECT_EQ(events->buff, hex("01 67 03 E8 01 2C 00 00 00 00 00 00 00 00 00 44 53"));
    EXPECT_EQ(events->AnswLength, 4806u);

    auto means = queue(Read_History_record_Means, 600, 300, archive(300), record);
    ASSERT_TRUE(means);
    EXPECT_EQ(Bytes(means->buff.begin(), means->buff.end() - 2),
              hex("01 68 02 58 01 2C 00 00 00 00 00 00 00 00 00"));
    // Measurement records are 52 bytes, so 300 of them make 15600 bytes plus the same 6.
    EXPECT_EQ(means->AnswLength, 300u * 52 + 6);

    auto status = queue(Read_command_statusProgramm, 0, 0, nullptr, record);
    ASSERT_TRUE(status);
    EXPECT_EQ(status->buff, hex("D0 0D 00 00 00 00 00 00 00 00 00 00 00 D1 A9"));
    EXPECT_EQ(status->AnswLength, 8u);

    auto memory = queue(flash_commanda_read_data, 0x08100000, 16384, bytes(16384), record);
    ASSERT_TRUE(memory);
    // A memory read sends a 32-bit address and a 16-bit count big-endian (08 10 00 00, 40 00). Its
    // reply repeats that 9-byte head before the 16384 data bytes and the CRC, hence 16395.
    EXPECT_EQ(memory->buff, hex("01 84 06 08 10 00 00 40 00 99 B8"));
    EXPECT_EQ(memory->AnswLength, 16395u);
}

TEST(BulkFrames, ExternalArchiveIndexAndRecordSize)
{
    struct Case
    {
        int execution;
        bool externFlash;
        uint32_t index;
        const char *head;
        std::size_t length;
        uint32_t reply;
    };
    // With ExternFlash the index takes four bytes, so 70000 goes out as 00 01 11 70 and the frame
    // grows from 17 to 19 bytes. The record size in the reply length follows the execution: 48
    // bytes for 25, 40 for 5.
    const Case cases[] = {
        {25, true, 70000, "01 66 00 01 11 70 01 2C", 19, 300 * 48 + 6},
        {25, false, 0x1170, "01 66 11 70 01 2C", 17, 300 * 48 + 6},
        {5, false, 0x1170, "01 66 11 70 01 2C", 17, 300 * 40 + 6},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.execution);
        TTypeDevaseStructure record = detector(c.execution);
        record.SystemParametr.ExternFlash = c.externFlash;
        record.isp = 25; // set by another window; the record size must not depend on it
        auto cmd = queue(Read_History_record, c.index, 300, archive(300), record);
        ASSERT_TRUE(cmd);
        const Bytes head = hex(c.head);
        ASSERT_EQ(cmd->buff.size(), c.length);
        EXPECT_EQ(Bytes(cmd->buff.begin(), cmd->buff.begin() + std::ptrdiff_t(head.size())), head);
        // Nine zero bytes sit just before the CRC in both index forms.
        EXPECT_EQ(Bytes(cmd->buff.end() - 11, cmd->buff.end() - 2), Bytes(9, 0));
        EXPECT_EQ(cmd->AnswLength, c.reply);
    }
}

TEST(BulkFrames, LoaderFrames)
{
    const TTypeDevaseStructure record = detector(25);
    auto data = std::make_shared<Bytes>(Bytes{9, 8, 7, 6, 5});
    auto write = queue(Programm_flash_write, 0x08004000, 3,
                       std::make_shared<TByteBulkTarget>(data, 1), record);
    ASSERT_TRUE(write);
    // The loader write puts the address and count little-endian (00 40 00 08, 03 00 00 00), then
    // count bytes taken from offset 1 of data: 8, 7, 6. Its second byte, 0x10, equals the 16 bytes
    // before the CRC.
    EXPECT_EQ(Bytes(write->buff.begin(), write->buff.end() - 2),
              hex("66 10 00 00 00 00 40 00 08 03 00 00 00 08 07 06"));
    EXPECT_EQ(write->AnswLength, 15u);

    auto read = queue(Programm_flash_read, 0x08004000, 256, bytes(256), record);
    ASSERT_TRUE(read);
    // The loader read has the same layout without data, so its second byte is 0x0D for 13 bytes;
    // its reply adds the 256 requested bytes to 15.
    EXPECT_EQ(Bytes(read->buff.begin(), read->buff.end() - 2),
              hex("55 0D 00 00 00 00 40 00 08 00 01 00 00"));
    EXPECT_EQ(read->AnswLength, 256u + 15);

    auto reset = queue(Programm_flash_reset, 0x08000000, 0, nullptr, record);
    ASSERT_TRUE(reset);
    EXPECT_EQ(reset->buff[0], 0xDD);
    EXPECT_EQ(reset->buff.size(), 15u);

    auto mem = std::make_shared<Bytes>(Bytes{1, 2, 3, 4});
    auto memWrite = queue(flash_commanda_Write_data, 0x08100010, 4,
                          std::make_shared<TByteBulkTarget>(mem), record);
    ASSERT_TRUE(memWrite);
    // The memory write follows the memory read's big-endian head with function 0x85, then the
    // data; its reply is a fixed 12 bytes.
    EXPECT_EQ(Bytes(memWrite->buff.begin(), memWrite->buff.end() - 2),
              hex("01 85 06 08 10 00 10 00 04 01 02 03 04"));
    EXPECT_EQ(memWrite->AnswLength, 12u);
}

TEST(BulkFrames, LimitsAndTargetsRefuseToQueue)
{
    const TTypeDevaseStructure record = detector(25);
    struct Case
    {
        const char *name;
        uint8_t command;
        uint32_t count;
        std::shared_ptr<BulkTarget> target;
        bool queued;
    };
    // Tracing the limits: 1260 measurements need 65520 reply data bytes but 1261 need 65572, past
    // the 65535 a two-byte byte count holds, and 4095 events need 65520. A 20-byte target from
    // offset 4 leaves exactly 16 bytes, from offset 5 only 15. A list of 10 read from position 11
    // has no room.
    const Case cases[] = {
        {"7000 measurements", Read_History_record_Means, 7000, archive(7000), false},
        {"1260 measurements fit", Read_History_record_Means, 1260, archive(1260), true},
        {"1261 measurements pass 65535 bytes", Read_History_record_Means, 1261, archive(1261),
         false},
        {"4095 events fit", Read_History_record_Event, 4095, archive(4095), true},
        {"list too short", Read_History_record_Event, 300, archive(299), false},
        {"list offset past its end", Read_History_record_Event, 1, archive(10, 11), false},
        {"byte target for an archive", Read_History_record_Event, 10, bytes(1000), false},
        {"no target", flash_commanda_read_data, 16, nullptr, false},
        {"archive target for memory", flash_commanda_read_data, 16, archive(16), false},
        {"buffer too small", flash_commanda_read_data, 16, bytes(20, 5), false},
        {"buffer just large enough", flash_commanda_read_data, 16, bytes(20, 4), true},
        {"largest memory read", flash_commanda_read_data, 65535, bytes(65535), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto cmd = queue(c.command, 0, c.count, c.target, record);
        EXPECT_EQ(cmd.has_value(), c.queued);
        if (cmd) {
            // Whatever is queued must also have a reply length within C_Max_Reply_Length.
            EXPECT_LE(cmd->AnswLength, C_Max_Reply_Length);
        }
        // Every count here fits its field, so each case builds as a command, and
        // CommandRefusalReason must give a reason exactly when queueing failed.
        auto probe = MakeBulkCommand(c.command, BulkAddress(0), BulkCount(c.count), c.target);
        ASSERT_TRUE(probe);
        EXPECT_EQ(CommandRefusalReason(*probe, record).empty(), c.queued);
    }
    // 65536 does not fit the two-byte count of a memory read, so MakeBulkCommand itself refuses
    // it.
    EXPECT_FALSE(
        MakeBulkCommand(flash_commanda_read_data, BulkAddress(0), BulkCount(65536), bytes(65536)));
}

TEST(BulkFrames, ArchiveIndexBeyondItsFieldIsRefused)
{
    TTypeDevaseStructure record = detector(25);
    // Event and measurement reads carry a two-byte index, so 65535 is the last index they can ask
    // for.
    EXPECT_TRUE(queue(Read_History_record_Event, 65535, 1, archive(1), record));
    EXPECT_FALSE(queue(Read_History_record_Event, 65536, 1, archive(1), record));
    EXPECT_FALSE(queue(Read_History_record_Means, 70000, 1, archive(1), record));
    EXPECT_FALSE(queue(Read_History_record, 65536, 1, archive(1), record))
        << "the internal archive has a two-byte index";
    record.SystemParametr.ExternFlash = true;
    EXPECT_TRUE(queue(Read_History_record, 84000, 1, archive(1), record))
        << "the external ring has a four-byte index";
}

TEST(BulkReplies, MemoryReadCopiesExactlyItsBytes)
{
    TTypeDevaseStructure record = detector(25);
    // Four guard bytes of 0xAA lie on each side of the 16384 bytes the command targets from offset
    // 4.
    auto buffer = std::make_shared<Bytes>(16384 + 8, 0xAA);
    auto cmd = queue(flash_commanda_read_data, 0x08100000, 16384,
                     std::make_shared<TByteBulkTarget>(buffer, 4), record);
    ASSERT_TRUE(cmd);
    Bytes r{1, 0x84, 6, 8, 0x10, 0, 0, 0x40, 0};
    for (std::size_t i = 0; i < 16384; ++i)
        r.push_back(uint8_t(i * 7));
    Bytes good = reply(r);
    Bytes bad = good;
    // A single flipped bit fails the CRC, and the rejected reply must leave the buffer untouched.
    bad[100] ^= 1;
    EXPECT_EQ(GetDataFromDevice(*cmd, bad, record), ReplyResult::Rejected);
    EXPECT_EQ((*buffer)[4], 0xAA);
    ASSERT_EQ(GetDataFromDevice(*cmd, good, record), ReplyResult::Accepted);
    // An accepted read ends the command and fills exactly bytes 4 to 16387, leaving both guards as
    // they were.
    EXPECT_EQ(cmd->TypeCommand, end_command);
    EXPECT_EQ((*buffer)[3], 0xAA);
    EXPECT_EQ((*buffer)[4], 0);
    EXPECT_EQ((*buffer)[4 + 16383], uint8_t(16383 * 7));
    EXPECT_EQ((*buffer)[4 + 16384], 0xAA);
}

TEST(BulkReplies, TargetOfAnotherTypeIsARejectedReply)
{
    TTypeDevaseStructure record = detector(25);
    auto cmd = queue(Read_History_record_Event, 0, 1, archive(1), record);
    ASSERT_TRUE(cmd);
    // Targets are checked again when the reply arrives. The one-event reply is rejected for a byte
    // target, for no target, and for a list emptied after queueing.
    cmd->f_buff = bytes(1000);
    Bytes r{1, 0x67, 0, 16};
    r.resize(4 + 16, 3);
    EXPECT_EQ(GetDataFromDevice(*cmd, reply(r), record), ReplyResult::Rejected);
    cmd->f_buff = nullptr;
    EXPECT_EQ(GetDataFromDevice(*cmd, reply(r), record), ReplyResult::Rejected);
    // The list shrank while the command waited: nothing is written past it.
    auto target = archive(1);
    cmd->f_buff = target;
    target->list->clear();
    EXPECT_EQ(GetDataFromDevice(*cmd, reply(r), record), ReplyResult::Rejected);
}

// The memory functions carry bit 7 in every reply: a five-byte memory read reply is merely short
// (its head may close with a valid CRC), while the memory write, whose reply is longer and
// starts with an address no refusal's CRC matches, is refused by one; the archive reads
// (functions below 0x80) have the usual refusal form.
TEST(BulkReplies, TheArchiveReadsAndTheMemoryWriteHaveARefusalForm)
{
    TTypeDevaseStructure record = detector(25);
    struct Case
    {
        const char *name;
        uint8_t command;
        Bytes reply;
        ReplyResult result;
    };
    // 01 84 06 closes with the CRC 02 C3: the head of a memory read reply from 0x02C3xxxx.
    const Case cases[] = {
        {"memory read head", flash_commanda_read_data, hex("01 84 06 02 C3"),
         ReplyResult::Rejected},
        {"memory write", flash_commanda_Write_data, reply({1, 0x85, 4}), ReplyResult::Refused},
        {"archive refusal", Read_History_record_Event, reply({1, 0xE7, 2}), ReplyResult::Refused},
        {"another function", Read_History_record_Event, reply({1, 0xE6, 2}), ReplyResult::Rejected},
        {"loader", Programm_flash_reset, reply({0xDD, 0x80, 2}), ReplyResult::Rejected},
    };
    // 0xE7 is the event function 0x67 with bit 7 set, so it reads as a refusal. 0xE6 is bit 7 on a
    // different function, and the loader's 0x80 is no refusal at all.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The event read needs an archive target. The memory cases use a byte target at
        // 0x02C30000, the address the first case's head would be answering.
        const bool archived = c.command == Read_History_record_Event;
        auto cmd = queue(c.command, archived ? 0 : 0x02C30000, 4,
                         archived ? std::shared_ptr<BulkTarget>(archive(4)) : bytes(4), record);
        ASSERT_TRUE(cmd);
        EXPECT_EQ(GetDataFromDevice(*cmd, c.reply, record), c.result);
    }
    // IsRefusalReply judges by command alone: 0xE6 is bit 7 added to 0x66, the function the
    // external archive read sends.
    EXPECT_TRUE(IsRefusalReply(Read_History_record, reply({1, 0xE6, 2})));
    EXPECT_FALSE(IsRefusalReply(flash_commanda_read_data, hex("01 84 06 02 C3 00 00 00 04")));
    auto write = queue(flash_commanda_Write_data, 0, 4, bytes(4), record);
    ASSERT_TRUE(write);
    // A 12-byte reply matching AnswLength is accepted even with zeros where the address and
    // function would be.
    EXPECT_EQ(GetDataFromDevice(*write, reply(Bytes(10, 0)), record), ReplyResult::Accepted);
}

TEST(BulkReplies, LoaderReadNeedsTheLengthItAskedFor)
{
    TTypeDevaseStructure record = detector(25);
    auto buffer = std::make_shared<Bytes>(8, 0xAA);
    auto cmd = queue(Programm_flash_read, 0x08000000, 8, std::make_shared<TByteBulkTarget>(buffer),
                     record);
    ASSERT_TRUE(cmd);
    auto loaderReply = [](uint32_t n) {
        // The reply is 0x55, then length 21 (the bytes before the CRC), three zero bytes and the
        // address 0x08000000 little-endian. Then come the count n in four bytes and the eight data
        // bytes.
        Bytes r{0x55, 21, 0, 0, 0, 0, 0, 0, 8, uint8_t(n), 0, 0, 0};
        for (uint8_t i = 1; i <= 8; ++i)
            r.push_back(i);
        return reply(r);
    };
    // Counts of 9 and 7 disagree with the 8 requested and are rejected despite a valid CRC, as is
    // the right count with a broken CRC; none of them writes to the buffer.
    EXPECT_EQ(GetDataFromDevice(*cmd, loaderReply(9), record), ReplyResult::Rejected);
    EXPECT_EQ(GetDataFromDevice(*cmd, loaderReply(7), record), ReplyResult::Rejected);
    Bytes badCrc = loaderReply(8);
    badCrc.back() ^= 1;
    EXPECT_EQ(GetDataFromDevice(*cmd, badCrc, record), ReplyResult::Rejected);
    EXPECT_EQ((*buffer)[0], 0xAA);
    ASSERT_EQ(GetDataFromDevice(*cmd, loaderReply(8), record), ReplyResult::Accepted);
    EXPECT_EQ(*buffer, (Bytes{1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST(BulkReplies, LoaderStatus)
{
    TTypeDevaseStructure record = detector(25);
    auto cmd = queue(Read_command_statusProgramm, 0, 0, nullptr, record);
    ASSERT_TRUE(cmd);
    // The loader has no exception form: its reply bytes other than the status are not examined.
    EXPECT_EQ(GetDataFromDevice(*cmd, reply({0xD0, 0x80, 0, 0, 0, 1}), record),
              ReplyResult::Accepted);
    // The decoded status lands in the record passed to GetDataFromDevice.
    EXPECT_EQ(record.SystemParametr.statusProgramm, 1);
}

// A 16-byte event record: date, kind, channel number, then the kind's own bytes.
Bytes eventRecord(uint8_t kind)
{
    // Year byte 24, month 3, day 7 and time 14:05:09 come first, then kind, channel 2 and eight
    // bytes, 0x11 to 0x88, for the kind to interpret.
    return {24, 3, 7, 14, 5, 9, kind, 2, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
}

Bytes archiveReply(uint8_t function, uint16_t byteCount, const std::vector<Bytes> &records)
{
    // Address 1, the function and the byte count high byte first come before the records, and
    // reply adds the CRC. The count is passed separately so a test can make it disagree with the
    // records sent.
    Bytes r{1, function, uint8_t(byteCount >> 8), uint8_t(byteCount)};
    for (const Bytes &rec : records)
        r.insert(r.end(), rec.begin(), rec.end());
    return reply(r);
}

TEST(ArchiveRecords, ErrorEventsLeaveTheCorrectionFieldsAlone)
{
    TTypeHistoryR4 sentinel;
    // Every byte gets a known pattern, so a byte the decoder writes can be told from one it leaves
    // alone.
    for (std::size_t i = 0; i < C_Length_TTypeHistoryR4; ++i)
        sentinel.setByteAt(i, uint8_t(0xC0 + i % 16));

    TTypeHistoryR4 error = sentinel;
    decodeEventRecord(eventRecord(11), error);
    TTypeHistoryR4 corr = sentinel;
    decodeEventRecord(eventRecord(3), corr);

    // Both kinds share the head: year byte 24 becomes 2024, and the channel byte goes to
    // CorrNumber.
    for (TTypeHistoryR4 *r : {&error, &corr}) {
        EXPECT_EQ(r->Year(), 2024);
        EXPECT_EQ(r->head().Month, 3);
        EXPECT_EQ(r->head().Sec, 9);
        EXPECT_EQ(r->byteAt(hr4::CorrNumber), 2);
    }
    EXPECT_EQ(error.TypeRecord(), 11);
    EXPECT_EQ(error.Ev_Err().dd[1], 0x11);
    EXPECT_EQ(error.Ev_Err().dd[2], 0x22);
    // Kind 11 copies the kind bytes into Ev_Err().dd from dd[1] on and writes nothing from byte 21
    // on.
    for (std::size_t i = 21; i < C_Length_TTypeHistoryR4; ++i) {
        EXPECT_EQ(error.byteAt(i), sentinel.byteAt(i)) << i;
    }

    EXPECT_EQ(corr.byteAt(19), sentinel.byteAt(19));
    EXPECT_EQ(corr.Ev_Corr().Gas, 0x55);
    EXPECT_EQ(corr.Ev_Corr().status, 0x88);
    uint32_t w;
    const float v = corr.Ev_Corr().value;
    std::memcpy(&w, &v, 4);
    // Kind 3 reads the first four kind bytes as a little-endian float word, takes Gas from the
    // fifth and status from the eighth, and leaves byte 19 and everything from byte 28 on.
    EXPECT_EQ(w, 0x44332211u);
    for (std::size_t i = 28; i < C_Length_TTypeHistoryR4; ++i) {
        EXPECT_EQ(corr.byteAt(i), sentinel.byteAt(i)) << i;
    }
}

Bytes measureRecord(std::size_t size, Bytes date)
{
    // The record opens with the 8-byte date head, then five 8-byte channel blocks from byte 8:
    // float value, Gas, Un, porog and a zero status. A 52-byte record also ends with the address
    // 0x12345678, little-endian.
    Bytes r(size, 0);
    std::copy(date.begin(), date.end(), r.begin());
    for (std::size_t j = 0; j < 5; ++j) {
        const float v = 1.5f * float(j + 1);
        std::memcpy(&r[8 + 8 * j], &v, 4);
        r[12 + 8 * j] = uint8_t(10 + j);
        r[13 + 8 * j] = uint8_t(20 + j);
        r[14 + 8 * j] = uint8_t(j % 4);
        r[15 + 8 * j] = 0;
    }
    if (size == 52)
        r[48] = 0x78, r[49] = 0x56, r[50] = 0x34, r[51] = 0x12;
    return r;
}

TEST(ArchiveRecords, MeasurementRecordsAndDateCorrection)
{
    struct Case
    {
        Bytes date; // year byte, month, day, hour, min, sec, kind, error
        int year;
        uint8_t month, day, hour, min, sec;
    };
    // Out-of-range fields fall back to their lowest value, 1 for month and day and 0 for hour,
    // minute and second, while valid ones such as hour 23 stay. Year bytes 24 and 200 give 2024
    // and 2200, but 201 and 255 give 2000.
    const Case cases[] = {
        {{24, 3, 7, 14, 5, 9, 1, 0}, 2024, 3, 7, 14, 5, 9},
        {{255, 0, 7, 24, 5, 9, 1, 0}, 2000, 1, 7, 0, 5, 9},
        {{201, 13, 32, 23, 60, 60, 1, 0}, 2000, 1, 1, 23, 0, 0},
        {{200, 12, 0, 0, 59, 59, 1, 0}, 2200, 12, 1, 0, 59, 59},
    };
    for (const Case &c : cases)
        for (std::size_t size : {std::size_t(48), std::size_t(52)}) {
            SCOPED_TRACE(testing::Message() << int(c.date[0]) << " size " << size);
            TTypeHistoryR4 r;
            r.setInt32At(hr4::MeasAddr, 77);
            decodeMeasureRecord(measureRecord(size, c.date), r);
            const TTypeHistoryR4_Measure m = r.Meas();
            EXPECT_EQ(m.head.Year, c.year);
            EXPECT_EQ(m.head.Month, c.month);
            EXPECT_EQ(m.head.Day, c.day);
            EXPECT_EQ(m.head.Hour, c.hour);
            EXPECT_EQ(m.head.Min, c.min);
            EXPECT_EQ(m.head.Sec, c.sec);
            // Channel 4 is the fifth block, 1.5 × 5; channel 5 has no block in the record and
            // stays zero.
            EXPECT_FLOAT_EQ(m.ch[4].value, 7.5f);
            EXPECT_EQ(m.ch[2].Gas, 12);
            EXPECT_EQ(m.ch[2].Un, 22);
            EXPECT_EQ(m.ch[3].porog, 3);
            EXPECT_EQ(m.ch[5].value, 0.0f);
            // Only the 52-byte record carries an address; a 48-byte one leaves the 77 set
            // beforehand.
            EXPECT_EQ(m.addr, size == 52 ? 0x12345678 : 77);
        }
}

TEST(ArchiveRecords, OlderExternalRecordsBecomeMeasurements)
{
    Bytes old(40, 0);
    const Bytes head{255, 0, 9, 25, 1, 2, 0, 80, 25, 1, 2, 3};
    std::copy(head.begin(), head.end(), old.begin());
    // These are four BCD words, stored little-endian, that decode as channel values 12.34, −2.5,
    // 100 and 0.
    const uint32_t values[] = {0x04123400, 0x85250000, 0x00000100, 0x07000000};
    for (std::size_t j = 0; j < 4; ++j) {
        for (std::size_t k = 0; k < 4; ++k)
            old[12 + 4 * j + k] = uint8_t(values[j] >> (8 * k)); // little-endian word
        old[28 + j] = uint8_t(30 + j);
        old[32 + j] = uint8_t(40 + j);
        old[36 + j] = uint8_t(j);
    }

    TTypeHistoryR4 r;
    // Both presets sit where the decoder writes: it clears channel 0's status and zeroes channel
    // 4, which the four-channel record has no data for.
    r.setByteAt(hr4::MeasCh + 7, 9); // status of channel 0, cleared by the decoder
    r.setFloatAt(hr4::MeasCh + 4 * 8, 99.0f);
    decodeOldExternalRecord(old, r);
    const TTypeHistoryR4_Measure m = r.Meas();
    EXPECT_EQ(m.head.Year, 2000);
    EXPECT_EQ(m.head.Month, 1);
    EXPECT_EQ(m.head.Hour, 0);
    EXPECT_FLOAT_EQ(m.ch[0].value, 12.34f);
    EXPECT_FLOAT_EQ(m.ch[1].value, -2.5f);
    EXPECT_FLOAT_EQ(m.ch[2].value, 100.0f);
    EXPECT_EQ(m.ch[3].Gas, 33);
    EXPECT_EQ(m.ch[3].Un, 43);
    EXPECT_EQ(m.ch[3].porog, 3);
    EXPECT_EQ(m.ch[0].status, 0);
    EXPECT_EQ(m.ch[4].value, 0.0f);

    // decodeOldExternalHistory keeps the raw year byte, so 255 gives 2255 where
    // decodeOldExternalRecord gave 2000. It takes TypeUnit from the same bytes that became Un.
    const TTypeHistory h = decodeOldExternalHistory(old);
    EXPECT_EQ(h.Year, 2255);
    EXPECT_EQ(h.ChargeAKB, 80);
    EXPECT_EQ(h.statusGasalert[2], 3);
    EXPECT_FLOAT_EQ(h.ValueChannal[1], -2.5f);
    EXPECT_EQ(h.TypeUnit[2], 42);
}

TEST(ArchiveReplies, ExternalRecordsGoToTheirListPositions)
{
    // Execution 5: 40-byte records, each decoded into one 72-byte list position.
    TTypeDevaseStructure record = detector(5);
    record.isp = 30;
    auto target = archive(10, 2);
    // Three 40-byte records make the reply byte count 120; they must land at positions 2, 3 and 4,
    // leaving 1 and 5 untouched.
    auto cmd = queue(Read_History_record, 0, 3, target, record);
    ASSERT_TRUE(cmd);
    std::vector<Bytes> recs;
    for (uint8_t i = 0; i < 3; ++i) {
        Bytes old(40, 0);
        old[0] = 24;
        old[1] = uint8_t(i + 1);
        old[2] = 1;
        old[28] = uint8_t(50 + i);
        recs.push_back(old);
    }
    ASSERT_EQ(GetDataFromDevice(*cmd, archiveReply(0x66, 120, recs), record),
              ReplyResult::Accepted);
    const List &list = *target->list;
    EXPECT_EQ(list[1], TTypeHistoryR4());
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(list[2 + i].Year(), 2024);
        EXPECT_EQ(list[2 + i].head().Month, i + 1);
        EXPECT_EQ(list[2 + i].Meas().ch[0].Gas, 50 + i);
    }
    EXPECT_EQ(list[5], TTypeHistoryR4());
}

TEST(ArchiveReplies, ByteCountBoundsTheRecordsDecoded)
{
    struct Case
    {
        const char *name;
        uint16_t byteCount;
        std::size_t decoded;
        ReplyResult result; // fewer than asked is told apart from a whole block
    };
    const Case cases[] = {
        {"as asked", 48, 3, ReplyResult::Accepted},
        {"more than asked", 64 * 16, 3, ReplyResult::Accepted},
        {"fewer than asked", 32, 2, ReplyResult::Short},
        {"not a multiple", 40, 2, ReplyResult::Short},
        {"none", 0, 0, ReplyResult::Short},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TTypeDevaseStructure record = detector(25);
        auto target = archive(3);
        // Each reply carries three 16-byte records whatever its byte count, so the count decides
        // how many whole records are decoded. 48 allows 3 and 40 allows 2, since 2.5 rounds down;
        // a count above 48 still stops at the 3 asked for.
        auto cmd = queue(Read_History_record_Event, 0, 3, target, record);
        ASSERT_TRUE(cmd);
        ASSERT_EQ(GetDataFromDevice(*cmd,
                                    archiveReply(0x67, c.byteCount,
                                                 {eventRecord(6), eventRecord(7), eventRecord(8)}),
                                    record),
                  c.result);
        EXPECT_EQ(cmd->TypeCommand, end_command); // asking again would bring no more
        EXPECT_EQ(target->delivered, c.decoded);
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_EQ((*target->list)[i].TypeRecord(), i < c.decoded ? 6 + i : 0) << i;
        }
    }
}

TEST(ArchiveReplies, WrongLengthOrCrcStoresNothing)
{
    TTypeDevaseStructure record = detector(25);
    auto target = archive(2);
    auto cmd = queue(Read_History_record_Means, 0, 2, target, record);
    ASSERT_TRUE(cmd);
    Bytes good = archiveReply(0x68, 104,
                              {measureRecord(52, {24, 1, 1, 1, 1, 1, 1, 0}),
                               measureRecord(52, {24, 1, 1, 1, 1, 1, 1, 0})});
    Bytes bad = good;
    // A flipped bit fails the CRC and a reply one byte short fails the length; neither may write
    // to the list.
    bad[30] ^= 0x40;
    EXPECT_EQ(GetDataFromDevice(*cmd, bad, record), ReplyResult::Rejected);
    EXPECT_EQ(GetDataFromDevice(*cmd, std::span(good).first(good.size() - 1), record),
              ReplyResult::Rejected);
    EXPECT_EQ((*target->list)[0], TTypeHistoryR4());
    EXPECT_EQ(GetDataFromDevice(*cmd, good, record), ReplyResult::Accepted);
    EXPECT_EQ((*target->list)[1].Year(), 2024);
}

} // namespace
