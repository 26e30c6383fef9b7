/*
 * Turns bulk transfers (detector memory, archive records, loader blocks) into request frames and
 * checks and unpacks their replies, all driven by one table of commands. MakeBulkCommand fills a
 * command with its address, count and target. BuildBulkFrame then checks sizes and targets, writes
 * the frame with its CRC, and records the exact reply length in AnswLength. ParseBulkReply needs
 * that value: it rejects any reply of another length or with a bad CRC. Otherwise it copies the
 * bytes into the target's byte range or decodes archive records into the target list, and marks
 * the command ended.
 */
#include "link/memory_frames.h"

#include <algorithm>

#include "link/command_set.h"
#include "link/frame_codec.h"

namespace {

// Picks the frame layout in BuildBulkFrame and the unpacking path in ParseBulkReply.
enum class Kind : uint8_t
{
    Memory,
    Archive,
    Loader
};
// Send puts the target's bytes into the request, Receive copies reply bytes into them, and None
// uses no byte range.
enum class Data : uint8_t
{
    None,
    Send,
    Receive
};

// Expected reply: extra + Leng x perUnit bytes; for the external archive perUnit is the record
// size chosen by the detector's execution (marked 0 here).
struct BulkRow
{
    uint8_t command;
    Kind kind;
    uint8_t lead; // function byte (memory, archive) or command byte (loader)
    Data data;
    uint32_t perUnit;
    uint32_t extra;
};

// Examples of the reply formula: a memory read of 100 bytes expects 11 + 100 = 111 bytes, a loader
// read of n bytes expects 15 + n, and a memory write always expects 12 because its perUnit is 0.
constexpr BulkRow kBulkRows[] = {
    {flash_commanda_read_data, Kind::Memory, MODBUS_Commanda_ReadMemory, Data::Receive, 1, 11},
    {flash_commanda_Write_data, Kind::Memory, MODBUS_Commanda_WriteMemory, Data::Send, 0, 12},
    {Read_History_record, Kind::Archive, MODBUS_Commanda_ReadHistory, Data::Receive, 0, 6},
    {Read_History_record_Event, Kind::Archive, MODBUS_Commanda_ReadHistory_event, Data::Receive, 16,
     6},
    {Read_History_record_Means, Kind::Archive, MODBUS_Commanda_ReadHistory_means, Data::Receive, 52,
     6},
    {Programm_flash_write, Kind::Loader, 0x66, Data::Send, 0, 15},
    {Programm_flash_read, Kind::Loader, 0x55, Data::Receive, 1, 15},
    {Programm_flash_reset, Kind::Loader, 0xDD, Data::None, 0, 15},
    {Read_command_statusProgramm, Kind::Loader, 0xD0, Data::None, 0, 8},
};

// Worked through: 11 bytes of memory-read overhead are these 9 header bytes plus the 2 CRC bytes.
constexpr std::size_t kMemoryDataAt = 9; // memory read reply: nine header bytes
// The lead byte plus three 4-byte little-endian words, as BuildBulkFrame writes them; 13 plus the
// 2 CRC bytes gives the loader rows' 15.
constexpr std::size_t kLoaderHeader = 13;
// The offset of the third header word, which holds the length in the request.
constexpr std::size_t kLoaderLengthAt = 9;
// The big-endian byte count of the archive reply; ParseBulkReply divides it by the record size.
constexpr std::size_t kArchiveCountAt = 2;
// Records follow directly after the count; these 4 bytes plus the 2 CRC bytes account for the
// archive rows' extra of 6.
constexpr std::size_t kArchiveDataAt = 4;
constexpr std::size_t kArchiveZeros = 9;

// A linear scan that returns the first matching row, or nullptr for any command not in the table.
const BulkRow *findBulkRow(uint8_t command)
{
    for (const BulkRow &row : kBulkRows)
        if (row.command == command)
            return &row;
    return nullptr;
}

uint32_t recordSize(const BulkRow &row, const TTypeDevaseStructure &record)
{
    return row.perUnit ? row.perUnit : ExternalRecordSize(record);
}

// Archive rows turn a perUnit of 0 into the model's record size. Memory and loader rows use
// perUnit as written, so for them 0 means a fixed-size reply. Working in 64 bits keeps a large
// count from wrapping. Example: a plain history read of 10 records of 48 bytes expects 6 + 480 =
// 486.
uint64_t expectedReply(const BulkRow &row, uint32_t leng, const TTypeDevaseStructure &record)
{
    const uint64_t unit = row.kind == Kind::Archive ? recordSize(row, record) : row.perUnit;
    return row.extra + unit * leng;
}

void putLe32(std::vector<uint8_t> &out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}

// The byte range a memory or loader transfer covers, or nothing when the target is missing, of
// another type or too small.
std::span<uint8_t> byteRange(const TListInterfaseCommand &command)
{
    // The offset is tested before the subtraction, so an offset beyond the buffer cannot wrap
    // around and pass.
    auto *target = dynamic_cast<TByteBulkTarget *>(command.f_buff.get());
    if (!target || !target->buffer)
        return {};
    std::vector<uint8_t> &buffer = *target->buffer;
    if (target->offset > buffer.size() || buffer.size() - target->offset < command.Leng)
        return {};
    return std::span(buffer).subspan(target->offset, command.Leng);
}

// Requires list slots first through first + Leng - 1, with the same wrap-free order of tests as
// byteRange.
bool archiveFits(const TListInterfaseCommand &command)
{
    auto *target = dynamic_cast<TArchiveBulkTarget *>(command.f_buff.get());
    return target && target->list && target->first <= target->list->size() &&
           target->list->size() - target->first >= command.Leng;
}

// Date fields of the head: Year is a device byte plus 2000, the next bytes copied one to one.
void decodeHead(std::span<const uint8_t> device, std::size_t bytes, TTypeHistoryR4 &record)
{
    // Reads device[0..bytes] unchecked; each caller checks the span's size first.
    record.setInt32At(hr4::Year, int32_t(device[0]) + 2000);
    for (std::size_t i = 1; i <= bytes; ++i)
        record.setByteAt(hr4::Month + i - 1, device[i]);
}

struct ByteMove
{
    uint8_t from;
    uint8_t width;
    uint8_t to;
};

// No bounds check: the decoders call it only after their size test covers from + width.
void move(std::span<const uint8_t> device, const ByteMove &m, TTypeHistoryR4 &record)
{
    for (std::size_t i = 0; i < m.width; ++i)
        record.setByteAt(m.to + i, device[m.from + i]);
}

// Measurement record: Month..error from byte 1, then five channels of 8 bytes (LE single value,
// Gas, Un, porog, status), laid out as in the stored record; the 52-byte form adds addr.
constexpr ByteMove kMeasureMoves[] = {{8, 40, hr4::MeasCh}};
// Used only when the device record has at least 52 bytes.
constexpr ByteMove kMeasureAddr = {48, 4, hr4::MeasAddr};
// Event record: channel number at 7, then either the error code bytes or the correction fields.
constexpr ByteMove kEventNumber = {7, 1, hr4::CorrNumber};
constexpr ByteMove kEventError = {8, 2, hr4::ErrDd + 1};
constexpr ByteMove kEventCorr = {8, 8, hr4::CorrValue};
// Compared with the record type byte, device[6]: a match takes kEventError, anything else takes
// kEventCorr.
constexpr uint8_t kErrorEvent = 11;

// Older external record: values as packed decimals in little-endian words.
constexpr std::size_t kOldValues = 12;
constexpr std::size_t kOldGas = 28;
constexpr std::size_t kOldUnit = 32;
constexpr std::size_t kOldPorog = 36;
constexpr std::size_t kOldChannels = 4;

} // namespace

bool IsBulkCommand(uint8_t command)
{
    return findBulkRow(command) != nullptr;
}

bool IsLoaderCommand(uint8_t command)
{
    const BulkRow *row = findBulkRow(command);
    return row && row->kind == Kind::Loader;
}

// Loader commands and unknown commands both give 0.
uint8_t BulkRequestFunction(uint8_t command)
{
    const BulkRow *row = findBulkRow(command);
    return row && row->kind != Kind::Loader ? row->lead : 0;
}

uint32_t ExternalRecordSize(const TTypeDevaseStructure &record)
{
    // Execution 20 and above uses 48-byte records; earlier models use 40-byte records, which
    // ParseBulkReply decodes in the old layout.
    return modelExecution(record.TypeDev) >= 20 ? 48 : 40;
}

std::optional<TListInterfaseCommand> MakeBulkCommand(uint8_t command, BulkAddress address,
                                                     BulkCount count,
                                                     std::shared_ptr<BulkTarget> target)
{
    // An oversized count is refused here, before it is narrowed to the command's 16-bit Leng.
    if (count.value > C_Max_Bulk_Leng)
        return std::nullopt;
    TListInterfaseCommand c;
    c.TypeCommand = command;
    c.Addr = address.value;
    c.Leng = static_cast<uint16_t>(count.value);
    c.f_buff = std::move(target);
    return c;
}

// Returns an empty string on success, otherwise a message for the user. Every check comes before
// any change, so a refused command keeps its old buff and AnswLength.
std::string BuildBulkFrame(TListInterfaseCommand &command, const TTypeDevaseStructure &record)
{
    const BulkRow *row = findBulkRow(command.TypeCommand);
    if (!row)
        return "неизвестная команда обмена";
    const uint32_t leng = command.Leng;
    const uint64_t reply = expectedReply(*row, leng, record);
    if (reply > C_Max_Reply_Length)
        return "ответ на запрос (" + std::to_string(reply) + " байт) не помещается в буфер приёма";
    if (row->kind == Kind::Archive &&
        uint64_t(recordSize(*row, record)) * leng > C_Max_Archive_Bytes)
        return "за один запрос читается не более " + std::to_string(C_Max_Archive_Bytes) +
               " байт архива";

    std::span<uint8_t> bytes;
    if (row->data != Data::None && row->kind != Kind::Archive) {
        bytes = byteRange(command);
        if (bytes.size() != leng || (leng > 0 && bytes.data() == nullptr))
            return "буфер обмена отсутствует или мал для " + std::to_string(leng) + " байт";
    }
    if (row->kind == Kind::Archive && !archiveFits(command))
        return "список архива отсутствует или мал для " + std::to_string(leng) + " записей";
    // The two-byte index form cannot name a record past 65535: cut to 16 bits it would read
    // other records without a word of warning.
    const bool wideIndex = row->command == Read_History_record && record.SystemParametr.ExternFlash;
    if (row->kind == Kind::Archive && !wideIndex && command.Addr > 0xFFFF)
        return "номер записи архива " + std::to_string(command.Addr) + " вне диапазона 0..65535";

    std::vector<uint8_t> frame;
    switch (row->kind) {
    case Kind::Memory:
        // Address, function and flash selector, then the 4-byte address and 2-byte length, making
        // the 9-byte header; written data follows. Example: writing 4 bytes gives 9 + 4 + 2 = 15
        // bytes with the CRC.
        frame = {MODBUS_Addr_device, row->lead, MODBUS_CMODBUS_FLASH};
        modbus::putBe32(frame, command.Addr);
        modbus::putBe16(frame, uint16_t(leng));
        if (row->data == Data::Send)
            frame.insert(frame.end(), bytes.begin(), bytes.end());
        break;
    case Kind::Archive:
        // Followed by a 2- or 4-byte index, a 2-byte count and nine zero bytes of padding.
        frame = {MODBUS_Addr_device, row->lead};
        if (wideIndex)
            modbus::putBe32(frame, command.Addr);
        else
            modbus::putBe16(frame, uint16_t(command.Addr));
        modbus::putBe16(frame, uint16_t(leng));
        frame.insert(frame.end(), kArchiveZeros, 0);
        break;
    case Kind::Loader: {
        const bool status = row->command == Read_command_statusProgramm;
        frame = {row->lead};
        // The first word counts the header plus any data sent: 13 + Leng for a write, 13
        // otherwise. The status query sends zero for both address and length.
        putLe32(frame, uint32_t(kLoaderHeader + (row->data == Data::Send ? leng : 0)));
        putLe32(frame, status ? 0 : command.Addr);
        putLe32(frame, status ? 0 : leng);
        if (row->data == Data::Send)
            frame.insert(frame.end(), bytes.begin(), bytes.end());
        break;
    }
    }
    modbus::appendCrc(frame);
    command.buff = std::move(frame);
    // The exact size ParseBulkReply will demand of the reply.
    command.AnswLength = uint32_t(reply);
    return {};
}

ReplyResult ParseBulkReply(TListInterfaseCommand &command, std::span<const uint8_t> reply,
                           TTypeDevaseStructure &record)
{
    const BulkRow *row = findBulkRow(command.TypeCommand);
    // The size is recomputed and must still equal AnswLength, so a record whose model changed
    // since the frame was built, and with it the archive record size, is rejected.
    if (!row || reply.size() != command.AnswLength ||
        command.AnswLength != expectedReply(*row, command.Leng, record) ||
        !modbus::replyCrcOk(reply))
        return ReplyResult::Rejected;

    switch (row->kind) {
    case Kind::Memory:
    case Kind::Loader:
        if (row->data == Data::Receive) {
            std::span<uint8_t> bytes = byteRange(command);
            if (bytes.size() != command.Leng)
                return ReplyResult::Rejected;
            // The copy cannot overrun: reply size equals extra + Leng, and for each row extra is
            // the data offset plus 2 CRC bytes (11 = 9 + 2, 15 = 13 + 2).
            std::size_t at = kMemoryDataAt;
            if (row->kind == Kind::Loader) {
                // A loader block shorter or longer than asked leaves the caller unsure which
                // bytes are fresh, so it is read again.
                if (modbus::getLe32(reply, kLoaderLengthAt) != command.Leng)
                    return ReplyResult::Rejected;
                at = kLoaderHeader;
            }
            std::copy_n(reply.begin() + std::ptrdiff_t(at), bytes.size(), bytes.begin());
        } else if (row->command == Read_command_statusProgramm) {
            // A big-endian word read right after the first two reply bytes.
            record.SystemParametr.statusProgramm = static_cast<int32_t>(modbus::getBe32(reply, 2));
        }
        break;
    case Kind::Archive: {
        auto *target = dynamic_cast<TArchiveBulkTarget *>(command.f_buff.get());
        if (!archiveFits(command))
            return ReplyResult::Rejected;
        const std::size_t size = recordSize(*row, record);
        // Three limits apply: the records the device announces, the whole records actually present
        // (reply minus 6 bytes of header and CRC), and the number asked for. Example: 96 announced
        // bytes of 48-byte records with 5 asked yields n = 2 and a Short result.
        const std::size_t announced = modbus::getBe16(reply, kArchiveCountAt) / size;
        const std::size_t present = (reply.size() - 6) / size;
        const std::size_t n = std::min({announced, present, std::size_t(command.Leng)});
        for (std::size_t i = 0; i < n; ++i) {
            std::span<const uint8_t> device = reply.subspan(kArchiveDataAt + i * size, size);
            TTypeHistoryR4 &position = (*target->list)[target->first + i];
            // Event reads use the event layout. Other archive reads use the old layout when
            // records are 40 bytes, otherwise the measurement layout for 48 or 52 bytes.
            if (row->command == Read_History_record_Event)
                decodeEventRecord(device, position);
            else if (size == 40)
                decodeOldExternalRecord(device, position);
            else
                decodeMeasureRecord(device, position);
        }
        target->delivered += n;
        // A short read also ends the command; delivered tells the caller how many slots were
        // filled.
        if (n < command.Leng) {
            command.TypeCommand = end_command;
            return ReplyResult::Short;
        }
        break;
    }
    }
    command.TypeCommand = end_command;
    return ReplyResult::Accepted;
}

void decodeMeasureRecord(std::span<const uint8_t> device, TTypeHistoryR4 &record)
{
    // A record shorter than 48 bytes leaves the target untouched.
    if (device.size() < 48)
        return;
    decodeHead(device, 7, record); // Month, Day, Hour, Min, Sec, TypeRecord, error
    for (const ByteMove &m : kMeasureMoves)
        move(device, m, record);
    if (device.size() >= 52)
        move(device, kMeasureAddr, record);
    correctHistoryDate(record);
}

void decodeEventRecord(std::span<const uint8_t> device, TTypeHistoryR4 &record)
{
    if (device.size() < 16)
        return;
    decodeHead(device, 6, record); // Month, Day, Hour, Min, Sec, TypeRecord
    move(device, kEventNumber, record);
    // device[6] is the record type byte written by decodeHead, so the type decides which bytes
    // fill the record.
    move(device, device[6] == kErrorEvent ? kEventError : kEventCorr, record);
    correctHistoryDate(record);
}

void decodeOldExternalRecord(std::span<const uint8_t> device, TTypeHistoryR4 &record)
{
    if (device.size() < 40)
        return;
    decodeHead(device, 6, record);
    // The old layout has only four channels, so the fifth channel's value and bytes are written as
    // zeros.
    for (std::size_t j = 0; j < 5; ++j) {
        const std::size_t at = hr4::MeasCh + hr4::ChannelSize * j;
        const bool present = j < kOldChannels;
        record.setFloatAt(
            at, present ? modbus::bcdDecode(modbus::getLe32(device, kOldValues + 4 * j)) : 0.0f);
        record.setByteAt(at + 4, present ? device[kOldGas + j] : 0);
        record.setByteAt(at + 5, present ? device[kOldUnit + j] : 0);
        record.setByteAt(at + 6, present ? device[kOldPorog + j] : 0);
        record.setByteAt(at + 7, 0);
    }
    correctHistoryDate(record);
}

// Fills the older history structure straight from the 40-byte layout; a shorter span returns a
// default-constructed value.
TTypeHistory decodeOldExternalHistory(std::span<const uint8_t> device)
{
    TTypeHistory h;
    if (device.size() < 40)
        return h;
    h.Year = int32_t(device[0]) + 2000;
    h.Month = device[1];
    h.Day = device[2];
    h.Hour = device[3];
    h.Min = device[4];
    h.Sec = device[5];
    h.TypeRecord = device[6];
    h.ChargeAKB = device[7];
    h.Temperature = device[8];
    for (std::size_t i = 0; i < 3; ++i)
        h.statusGasalert[i] = device[9 + i];
    for (std::size_t j = 0; j < kOldChannels; ++j) {
        h.ValueChannal[j] = modbus::bcdDecode(modbus::getLe32(device, kOldValues + 4 * j));
        h.TypeGas[j] = device[kOldGas + j];
        h.TypeUnit[j] = device[kOldUnit + j];
        h.Porog[j] = device[kOldPorog + j];
    }
    return h;
}
