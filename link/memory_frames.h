#pragma once
// Bulk transfers: raw memory reads and writes (settings backup), archive reads and the frames of
// the firmware loader. Each carries a start, a count and a target (the command's Addr, Leng and
// f_buff). The targets are typed, and a reply is written only into a target of the right type
// and only as far as it reaches.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "data/archive_record.h"
#include "data/detector_record.h"
#include "link/command_queue.h"

// The worker's receive buffer: no expected reply may be longer.
constexpr uint32_t C_Max_Reply_Length = 327680;
// The archive replies announce their byte count in 16 bits.
constexpr uint32_t C_Max_Archive_Bytes = 65535;
// Third byte of the memory frames.
constexpr uint8_t MODBUS_CMODBUS_FLASH = 6;
constexpr uint8_t MODBUS_Commanda_ReadMemory = 0x84;
constexpr uint8_t MODBUS_Commanda_WriteMemory = 0x85;
constexpr uint8_t MODBUS_Commanda_ReadHistory = 0x66;
constexpr uint8_t MODBUS_Commanda_ReadHistory_event = 0x67;
constexpr uint8_t MODBUS_Commanda_ReadHistory_means = 0x68;

// Bytes for memory and loader transfers: the transfer covers buffer[offset, offset + Leng).
struct TByteBulkTarget : BulkTarget
{
    TByteBulkTarget(std::shared_ptr<std::vector<uint8_t>> buffer_, std::size_t offset_ = 0)
        : buffer(std::move(buffer_)), offset(offset_)
    {}
    std::shared_ptr<std::vector<uint8_t>> buffer;
    std::size_t offset = 0;
};

// Archive records: the read fills list[first, first + Leng) and keeps the rest of each position
// that its record kind does not name. A reply with fewer records than asked fills only those
// (and its command reads as ShortReply in the batch outcome).
struct TArchiveBulkTarget : BulkTarget
{
    TArchiveBulkTarget(std::shared_ptr<std::vector<TTypeHistoryR4>> list_, std::size_t first_ = 0)
        : list(std::move(list_)), first(first_)
    {}
    std::shared_ptr<std::vector<TTypeHistoryR4>> list;
    std::size_t first = 0;
    // Records the accepted replies decoded into the list, over every command sharing the target.
    std::size_t delivered = 0;
};

// Distinct types for the start and the count of a bulk transfer, so that they cannot be swapped.
struct BulkAddress
{
    explicit constexpr BulkAddress(uint32_t v) : value(v) {}
    uint32_t value;
};
struct BulkCount
{
    explicit constexpr BulkCount(uint32_t v) : value(v) {}
    uint32_t value;
};

// The command record of a bulk transfer, ready for CreateDataFromDevice; nothing when the count
// does not fit the 16-bit Leng.
std::optional<TListInterfaseCommand> MakeBulkCommand(uint8_t command, BulkAddress address,
                                                     BulkCount count,
                                                     std::shared_ptr<BulkTarget> target);

bool IsBulkCommand(uint8_t command);
// Loader frames (status query, flash write and read, restart) have no address byte and no
// exception form; they are the only frames a detector in its loader answers.
bool IsLoaderCommand(uint8_t command);
// The function byte of a memory or archive request; 0 for loader frames and other commands.
uint8_t BulkRequestFunction(uint8_t command);

// Size of an external-memory record: 48 bytes for detectors of execution 20 and later, 40 for the
// older layout. Taken from the execution number in TypeDev, which is known from identification.
uint32_t ExternalRecordSize(const TTypeDevaseStructure &record);

// Fills command.buff and AnswLength from command.Addr, Leng and f_buff; returns the refusal
// reason (and builds nothing) when the transfer must not be queued.
std::string BuildBulkFrame(TListInterfaseCommand &command, const TTypeDevaseStructure &record);
// Checks and decodes a bulk reply; on acceptance sets end_command. An archive reply announcing
// fewer records than asked is decoded as far as it goes and returns Short.
ReplyResult ParseBulkReply(TListInterfaseCommand &command, std::span<const uint8_t> reply,
                           TTypeDevaseStructure &record);

// Decoders of the detector's archive records into list positions; each writes only the fields of
// its record kind. The 16-byte event, the 48- and 52-byte measurement records and the older
// 40-byte external record (decoded as a measurement) all end with the date correction.
void decodeEventRecord(std::span<const uint8_t> device, TTypeHistoryR4 &record);
void decodeMeasureRecord(std::span<const uint8_t> device, TTypeHistoryR4 &record);
void decodeOldExternalRecord(std::span<const uint8_t> device, TTypeHistoryR4 &record);
// The older 40-byte external record in its own layout.
TTypeHistory decodeOldExternalHistory(std::span<const uint8_t> device);
