/*
 * Turns command codes into register request frames, and register replies back into the detector
 * record, using one table row per command or run of commands. CreateDataFromDevice finds the row,
 * leaves out commands this detector lacks, refuses records whose values cannot be written, then
 * builds and queues the frame. BindCommandBeforeSend may move channel 5's start address just
 * before sending. GetDataFromDevice judges the reply and decodes it into the record. ConfirmWrite
 * copies a confirmed write from the copy it was built from, and ForgetWrite clears the read marks
 * of what a write touched; the gate texts live in one mutex-guarded store.
 */
#include "link/command_set.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <mutex>

#include "data/detector_name.h"
#include "data/sensor_catalogue.h"
#include "link/detector_blocks.h"
#include "link/exchange_log.h"
#include "link/frame_codec.h"
#include "link/memory_frames.h"
#include "platform/clock.h"

namespace {

// Where a command's start register comes from: fixed, the channel's base, or its slot's.
enum class Start : uint8_t
{
    Fixed,
    Channel,
    Slot
};
// What the request carries after byte 6.
enum class Body : uint8_t
{
    None,
    EnableText,
    DisableText,
    Channel,
    Slot,
    WholeChannel,
    System,
    Direct,
    DataByte,
    Time,
    Correction,
    TempCalibration,
    BoardTest,
    Supplementary,
};
// What an accepted reply fills.
enum class Fill : uint8_t
{
    Nothing,
    Version,
    System,
    Channel,
    Slot,
    Live,
    Correction,
    SupplementaryWrite,
    SupplementaryRead,
};

// One row per command or run of commands (first..last). For reads the request is 8 bytes and
// the reply 2 x count + 5; the block writes give their lengths; the slot write's count word and
// lengths follow its characteristic (count 2 + 4 x points, request 13 + 8 x points).
struct CommandRow
{
    uint8_t first;
    uint8_t last;
    uint8_t function;
    Start start;
    uint16_t address;
    // Register count written at bytes 4-5 of the request. It is 0 in the slot-write rows, because
    // buildRegisterFrame computes that count from the slot's characteristic.
    uint16_t countWord;
    uint16_t request;
    // Copied into AnswLength. GetDataFromDevice accepts a reply only when its length equals both
    // this value and AnswLength.
    uint16_t reply;
    Body body;
    // The single data byte sent by a DataByte body, e.g. 0x55 or 0xAA for the two rows sharing
    // address 0xC100.
    uint8_t dataByte;
    // Fills byte 6 and every data byte the body leaves unwritten.
    uint8_t byte6;
    Fill fill;
    // When set, the row is left out on firmware whose VersionPO is not above
    // C_Firmware_Supplementary.
    bool firmwareGate;
};

constexpr uint8_t R = MODBUS_Commanda_Read;
constexpr uint8_t W = MODBUS_Commanda_Write;

// clang-format off
constexpr CommandRow kCommands[] = {
    // first, last, fn, start, address, count, request, reply, body, data byte, byte 6, fill, gate
    {2, 2,   R, Start::Fixed,   0x00E0, 16,   8,    37,  Body::None, 0, 0, Fill::Version, false},
    {3, 3,   R, Start::Fixed,   0xB000, 66,   8,    137, Body::None, 0, 0, Fill::System, false},
    {4, 8,   R, Start::Channel, 0,      60,   8,    125, Body::None, 0, 0, Fill::Channel, false},
    {9, 28,  R, Start::Slot,    0,      80,   8,    165, Body::None, 0, 0, Fill::Slot, false},
    {29, 29, W, Start::Fixed,   0xFF00, 10,   29,   5,   Body::EnableText, 0, 0, Fill::Nothing, false},
    {30, 30, W, Start::Fixed,   0xFF00, 10,   29,   5,   Body::DisableText, 0, 0, Fill::Nothing, false},
    {31, 31, W, Start::Channel, 0,      58,   129,  8,   Body::Channel, 0, 0, Fill::Nothing, false},
    {32, 35, W, Start::Slot,    0,      0,    0,    8,   Body::Slot, 0, 0, Fill::Nothing, false},
    {36, 36, W, Start::Channel, 0,      58,   129,  8,   Body::Channel, 0, 0, Fill::Nothing, false},
    {37, 40, W, Start::Slot,    0,      0,    0,    8,   Body::Slot, 0, 0, Fill::Nothing, false},
    {41, 41, W, Start::Channel, 0,      58,   129,  8,   Body::Channel, 0, 0, Fill::Nothing, false},
    {42, 45, W, Start::Slot,    0,      0,    0,    8,   Body::Slot, 0, 0, Fill::Nothing, false},
    {46, 46, W, Start::Channel, 0,      58,   129,  8,   Body::Channel, 0, 0, Fill::Nothing, false},
    {47, 50, W, Start::Slot,    0,      0,    0,    8,   Body::Slot, 0, 0, Fill::Nothing, false},
    {51, 51, W, Start::Channel, 0,      58,   129,  8,   Body::Channel, 0, 0, Fill::Nothing, false},
    {52, 55, W, Start::Slot,    0,      0,    0,    8,   Body::Slot, 0, 0, Fill::Nothing, false},
    {56, 60, W, Start::Channel, 0,      1024, 1288, 8,   Body::WholeChannel, 0, 0xFF, Fill::Nothing, false},
    {62, 62, W, Start::Fixed,   0xB000, 66,   141,  8,   Body::System, 0, 0, Fill::Nothing, false},
    {63, 63, W, Start::Fixed,   0xB500, 6,    29,   8,   Body::Direct, 0, 0, Fill::Nothing, false},
    {66, 66, R, Start::Fixed,   0xA000, 56,   8,    117, Body::None, 0, 0, Fill::Live, false},
    {70, 70, W, Start::Fixed,   0xCD00, 0,    10,   8,   Body::DataByte, 0x01, 0, Fill::Nothing, false},
    {71, 71, W, Start::Fixed,   0xCC00, 2,    17,   8,   Body::Time, 0, 0, Fill::Nothing, false},
    {75, 75, W, Start::Fixed,   0xC000, 2,    17,   8,   Body::Correction, 0, 0, Fill::Correction, false},
    {76, 76, W, Start::Fixed,   0xC010, 2,    17,   8,   Body::Correction, 0, 0, Fill::Correction, false},
    {77, 77, W, Start::Fixed,   0xCE00, 0,    10,   8,   Body::DataByte, 0x01, 0, Fill::Nothing, false},
    {78, 78, W, Start::Fixed,   0xB018, 4,    17,   8,   Body::TempCalibration, 0, 0, Fill::Nothing, false},
    {79, 79, W, Start::Fixed,   0xC100, 0,    10,   8,   Body::DataByte, 0x55, 0, Fill::Nothing, false},
    {80, 80, W, Start::Fixed,   0xC100, 0,    10,   8,   Body::DataByte, 0xAA, 0, Fill::Nothing, false},
    {82, 82, W, Start::Fixed,   0xC020, 0,    17,   8,   Body::BoardTest, 0, 0, Fill::Correction, false},
    {83, 83, W, Start::Fixed,   0xB400, 32,   49,   8,   Body::Supplementary, 0, 0, Fill::SupplementaryWrite, true},
    {84, 84, R, Start::Fixed,   0xB400, 20,   8,    45,  Body::None, 0, 0, Fill::SupplementaryRead, true},
};
// clang-format on

constexpr std::size_t kDataAt = 7;      // block write data
// Address, function and one further byte come before the register data of a read reply. With the 2
// CRC bytes, that makes the table's reply length 2 x count + 5.
constexpr std::size_t kReplyDataAt = 3; // register read data
// The physics value of a cell that moves channel 5's base address (see GetAddrAddChannal).
constexpr uint8_t kDoubleElectrochemical = 4;
// 19 characters, e.g. "SERVICE MODE 190410": 13 printable characters, the last of them a space,
// then 6 digits.
constexpr std::size_t kGateTextLength = 19;
constexpr std::size_t kRefusalLength = 5;

// Linear scan returning the first row whose range holds the command. Codes in the table's gaps (1,
// 61, 64, 65, 67-69, 72-74, 81) and codes above 84 give null.
const CommandRow *findRow(uint8_t command)
{
    for (const CommandRow &row : kCommands)
        if (command >= row.first && command <= row.last)
            return &row;
    return nullptr;
}

// Computes the register a command starts at. For a slot, it adds 0x100 x (slot + 1) to the channel
// base: slot 0 of the second channel starts at 0x2000 + 0x100 = 0x2100.
uint16_t startAddress(const CommandRow &row, uint8_t command, const TTypeDevaseStructure &record)
{
    switch (row.start) {
    case Start::Fixed:
        return row.address;
    case Start::Channel:
        // CommandChannel is 0-based while GetAddrAddChannal takes 1..5, hence the + 1.
        return GetAddrAddChannal(CommandChannel(command) + 1, record);
    case Start::Slot:
        return uint16_t(GetAddrAddChannal(CommandChannel(command) + 1, record) +
                        0x100 * (CommandSlot(command) + 1));
    }
    return row.address;
}

// Valid only for slot commands: CommandSlot gives -1 for any other command, which would index
// before the slot vector.
const TFeaturesData *slotFeature(uint8_t command, const TTypeDevaseStructure &record)
{
    return record.cell[CommandChannel(command)].FeatyreVect[CommandSlot(command)].get();
}

struct GateTexts
{
    std::mutex mutex;
    TWriteGateTexts texts = defaultWriteGateTexts();
};

// A function-local static, so it is built on first use, and that first use is thread-safe under
// C++11.
GateTexts &gateTexts()
{
    static GateTexts texts;
    return texts;
}

bool firmwareHasSupplementary(const TTypeDevaseStructure &record)
{
    // Strictly greater: firmware equal to C_Firmware_Supplementary still lacks the supplementary
    // block.
    return record.VersionPO > C_Firmware_Supplementary;
}

// True for the commands that are silently left out for this detector.
bool gatedOut(const CommandRow &row, uint8_t command, const TTypeDevaseStructure &record)
{
    const int channel = CommandChannel(command);
    // Only per-channel commands have channel >= 0. For example, a command for the fifth channel
    // (index 4) is left out unless GetStatusCOH2S accepts the record's model family.
    if (channel >= 0 && !GetStatusCOH2S(channel + 1, record))
        return true;
    return row.firmwareGate && !firmwareHasSupplementary(record);
}

// Returns the first reason the record's values for this write cannot be sent, prefixed with the
// 1-based channel and slot; an empty string means the write may go.
std::string registerRefusal(const CommandRow &row, uint8_t command,
                            const TTypeDevaseStructure &record)
{
    const int channel = CommandChannel(command);
    auto slotProblem = [&](int slot) -> std::string {
        const std::string problem =
            wire::slotWriteProblem(record.cell[channel].FeatyreVect[slot].get());
        if (problem.empty())
            return {};
        return "канал " + std::to_string(channel + 1) + ", слот " + std::to_string(slot + 1) +
               ": " + problem;
    };
    if (row.body == Body::Slot)
        return slotProblem(CommandSlot(command));
    if (row.body == Body::Channel || row.body == Body::WholeChannel) {
        if (std::string problem = ChannelBlockProblem(record.cell[channel]); !problem.empty())
            return "канал " + std::to_string(channel + 1) + ": " + problem;
    }
    if (row.body == Body::WholeChannel) {
        // A whole-channel write carries every slot, so the first slot with a problem refuses the
        // whole frame.
        for (int f = 0; f < int(C_Feature_Slots); ++f)
            if (std::string problem = slotProblem(f); !problem.empty())
                return problem;
    }
    return {};
}

// Fills the data area of a block write from the record; returns the data length.
std::size_t writeBody(const CommandRow &row, uint8_t command, const TTypeDevaseStructure &record,
                      std::span<uint8_t> data)
{
    switch (row.body) {
    case Body::None:
        return 0;
    case Body::EnableText:
    case Body::DisableText: {
        // Copied under the store's lock, so a concurrent setWriteGateTexts cannot change the text
        // while it is being copied.
        const TWriteGateTexts texts = writeGateTexts();
        const std::string &text = row.body == Body::EnableText ? texts.enable : texts.disable;
        std::copy(text.begin(), text.end(), data.begin());
        // The text is sent NUL-terminated, so a valid 19-character text yields 20 bytes. That
        // matches the rows' request length of 29 = 7 header bytes + 20 + 2 CRC bytes.
        data[text.size()] = 0;
        return text.size() + 1;
    }
    case Body::Channel:
        wire::cWrite__Cell_0_do(record.cell[CommandChannel(command)], data);
        return wire::C_Channel_Block;
    case Body::Slot:
        return wire::cWrite__Cell_x_do_fo(slotFeature(command, record), data);
    case Body::WholeChannel:
        wire::encodeWholeChannel(record.cell[CommandChannel(command)], data);
        return wire::C_Whole_Channel_Data;
    case Body::System:
        wire::cWrite__gasAlertSys(record, data);
        return wire::C_System_Block;
    case Body::Direct:
        wire::cWrite__gasAlertSysNotFlash(record, data);
        return wire::C_Direct_Block;
    // For example, request length 10 = 7 header bytes + 1 data byte + 2 CRC bytes.
    case Body::DataByte:
        data[0] = row.dataByte;
        return 1;
    case Body::Time:
        wire::encodeTime(platform::clock().localNow(), data);
        return wire::C_Pair_Block;
    case Body::Correction:
        wire::encodeCorrection(record, data);
        return wire::C_Pair_Block;
    case Body::TempCalibration:
        wire::cWrite__gasAlertSys_temp_corr(record, data);
        return wire::C_Pair_Block;
    case Body::BoardTest:
        wire::encodeBoardTest(data);
        return wire::C_Pair_Block;
    case Body::Supplementary:
        wire::encodeSupplementary(record, data);
        return wire::C_Supplementary_Write;
    }
    return 0;
}

// Builds address, function, start address, count and, for writes, byte 6 plus the data, then the
// CRC. The frame goes into command.buff, and the exact reply length into AnswLength.
void buildRegisterFrame(const CommandRow &row, TListInterfaseCommand &command,
                        const TTypeDevaseStructure &record)
{
    const uint8_t cmd = command.TypeCommand;
    std::vector<uint8_t> frame;
    frame.reserve(1290);
    frame.push_back(MODBUS_Addr_device);
    frame.push_back(row.function);
    modbus::putBe16(frame, startAddress(row, cmd, record));
    // A read is the 6-byte head plus its count word, giving the table's 8-byte request once the
    // CRC is added.
    if (row.function == MODBUS_Commanda_Read) {
        modbus::putBe16(frame, row.countWord);
        command.AnswLength = row.reply;
        // decodeLive is given Leng / 2, so the 56-register live read passes 28.
        if (row.fill == Fill::Live)
            command.Leng = row.countWord;
    } else {
        uint16_t count = row.countWord;
        if (row.body == Body::Slot)
            count = uint16_t(2 + 4 * (wire::slotBlockLength(slotFeature(cmd, record)) / 8));
        modbus::putBe16(frame, count);
        // The whole-channel area starts filled with 0xFF; every other block with 0.
        frame.resize(frame.size() + 1 + 1280, row.byte6);
        const std::size_t n = writeBody(row, cmd, record, std::span(frame).subspan(kDataAt));
        // Cuts the unused room back, leaving the head plus exactly the n bytes writeBody reported.
        frame.resize(kDataAt + n);
        command.AnswLength = row.reply;
    }
    // The CRC is appended last because it covers every byte before it.
    modbus::appendCrc(frame);
    command.buff = std::move(frame);
}

// Only rows whose replies report a result mark that result as not answered; any other row, or a
// null row (a bulk command), leaves the record untouched.
void markFailed(const CommandRow *row, TTypeDevaseStructure &record)
{
    if (row && (row->fill == Fill::Correction || row->fill == Fill::SupplementaryWrite))
        record.CorrectParametr.resultError = C_Result_NotAnswered;
}

// The name is made from the model code, serial and battery kind of the system block; once the
// detector is identified it follows what the detector holds.
void renameDetector(TTypeDevaseStructure &record)
{
    if (record.readState.identity && record.readState.system)
        record.nameGA = finalName(record);
}

bool finite(float v)
{
    return std::isfinite(v);
}

} // namespace

// Record groups an accepted reply of this command fills. Bulk commands, unknown codes and writes
// that decode nothing give 0. Correction rows give RG_Results because their reply byte is stored
// as the result.
uint32_t RecordGroupsFilled(uint8_t command)
{
    if (IsBulkCommand(command))
        return 0;
    const CommandRow *row = findRow(command);
    if (!row)
        return 0;
    const int channel = CommandChannel(command);
    switch (row->fill) {
    case Fill::Nothing:
    case Fill::SupplementaryWrite:
        return 0;
    case Fill::Version:
        return RG_Identity;
    case Fill::System:
        return RG_System | RG_Name;
    case Fill::Channel:
    case Fill::Slot:
        return recordGroupOfCell(channel);
    case Fill::Live:
        return RG_Live;
    case Fill::Correction:
        return RG_Results;
    case Fill::SupplementaryRead:
        return RG_Supplementary;
    }
    return 0;
}

// Record groups a register write carries from the record to the detector. Reads, bulk commands and
// unknown codes give 0.
uint32_t RecordGroupsWritten(uint8_t command)
{
    if (IsBulkCommand(command) || RequestFunction(command) != MODBUS_Commanda_Write)
        return 0;
    const CommandRow *row = findRow(command);
    if (!row)
        return 0;
    switch (row->body) {
    case Body::Channel:
    case Body::Slot:
    case Body::WholeChannel:
        return recordGroupOfCell(CommandChannel(command));
    case Body::System:
        return RG_System | RG_Name;
    case Body::TempCalibration:
    case Body::Direct:
        return RG_System;
    case Body::Supplementary:
        return RG_Supplementary;
    default:
        // The gates, the clock, corrections and restarts change nothing the record holds.
        return 0;
    }
}

// Only identity, system, supplementary and per-cell reads count; live data and the name are never
// reported as held.
uint32_t RecordGroupsHeldAsRead(const TTypeDevaseStructure &record)
{
    const TRecordReadState &read = record.readState;
    uint32_t groups = (read.identity ? uint32_t(RG_Identity) : 0u) |
                      (read.system ? uint32_t(RG_System) : 0u) |
                      (read.supplementary ? uint32_t(RG_Supplementary) : 0u);
    for (std::size_t c = 0; c < C_Channel_Count; ++c)
        if (read.cell[c])
            groups |= recordGroupOfCell(int(c));
    return groups;
}

// Groups a write would send that the record holds no read of, e.g. a channel write on a record
// whose cell flag is false gives that cell's group. RG_Name is dropped because no read flag stands
// for it, and commands left out for this detector give 0.
uint32_t RecordGroupsUnreadFor(const TTypeDevaseStructure &record, uint8_t command)
{
    const CommandRow *row = IsBulkCommand(command) ? nullptr : findRow(command);
    if (!row || gatedOut(*row, command, record))
        return 0;
    return RecordGroupsWritten(command) & ~RG_Name & ~RecordGroupsHeldAsRead(record);
}

// Copies what a confirmed write sent from the staged copy into the record and returns the groups
// it touched. A non-zero group set implies findRow succeeded in RecordGroupsWritten, so row is not
// null below.
uint32_t ConfirmWrite(uint8_t command, const TTypeDevaseStructure &staged,
                      TTypeDevaseStructure &record)
{
    const uint32_t groups = RecordGroupsWritten(command);
    if (groups == 0)
        return 0;
    const CommandRow *row = findRow(command);
    const int channel = CommandChannel(command);
    auto confirmSlot = [&](int slot) {
        const TTypeDataCell &from = staged.cell[channel];
        TTypeDataCell &to = record.cell[channel];
        wire::confirmSlot(from, to, std::size_t(slot));
    };
    switch (row->body) {
    case Body::Channel:
        wire::confirmChannel(staged.cell[channel], record.cell[channel]);
        break;
    case Body::Slot:
        confirmSlot(CommandSlot(command));
        break;
    case Body::WholeChannel:
        wire::confirmChannel(staged.cell[channel], record.cell[channel]);
        for (int f = 0; f < int(C_Feature_Slots); ++f)
            confirmSlot(f);
        break;
    case Body::System:
        wire::confirmSystem(staged, record);
        // The system block holds what the name is made from, so the name is recomputed once the
        // block is taken over.
        renameDetector(record);
        break;
    case Body::TempCalibration:
        wire::confirmTempCalibration(staged, record);
        break;
    case Body::Direct:
        wire::confirmDirect(staged, record);
        break;
    case Body::Supplementary:
        wire::confirmSupplementary(staged, record);
        break;
    default:
        break;
    }
    return groups;
}

// Clears the read flags of the groups a write touched, so RecordGroupsUnreadFor reports them again
// until they are reread. Identity and live flags are never cleared here, and RG_Name is removed
// from the returned groups.
uint32_t ForgetWrite(uint8_t command, TTypeDevaseStructure &record)
{
    const uint32_t groups = RecordGroupsWritten(command);
    TRecordReadState &state = record.readState;
    if (groups & RG_System)
        state.system = false;
    if (groups & RG_Supplementary)
        state.supplementary = false;
    for (std::size_t c = 0; c < C_Channel_Count; ++c)
        if (groups & recordGroupOfCell(int(c)))
            state.cell[c] = false;
    return groups & ~RG_Name;
}

bool ReplacesSettings(uint8_t command)
{
    return command == WriteComand_CtreateRestore_SystemGA || command == flash_commanda_Write_data;
}

// All 20 floats are checked first, so a value that is not a number anywhere is reported before the
// oxygen thresholds are looked at.
std::string ChannelBlockProblem(const TTypeDataCell &cell)
{
    const float values[] = {cell.startRange, cell.EndRange, cell.startMeasure, cell.EndMeasure,
                            cell.PGS[0],     cell.PGS[1],   cell.Porog[0],     cell.Porog[1],
                            cell.Porog[2],   cell.Porog[3], cell.Upgs[0],      cell.Upgs[1],
                            cell.temp[0],    cell.temp[1],  cell.press[0],     cell.press[1],
                            cell.kys_csh,    cell.kys_PGA,  cell.U_offset,     cell.extra_param};
    for (float v : values)
        if (!finite(v))
            return "значение не является числом";
    return OxygenThresholdProblem(cell);
}

std::string OxygenThresholdProblem(const TTypeDataCell &cell)
{
    if (cell.gas != 1 && cell.gas_scrin != 1)
        return {};
    // The alarm thresholds of an oxygen sensor: the lower one below the upper one, both within
    // the sensor's range. Written so that a value that is not a number fails every comparison.
    const float p1 = cell.Porog[0], p2 = cell.Porog[1];
    // For example, Porog[0] = 18 with Porog[1] = 20 fails because p2 is above p1. A negative
    // Porog[1] fails as well.
    if (!(0 <= p2 && p2 <= p1 && p1 <= DecriptionCell[1].EndRange))
        return C_Msg_ThresholdsNotAllowed;
    return {};
}

// Takes a 1-based channel. Channels are clamped into 1..5 and spaced 0x1000 apart, so channel 0
// maps to 0x1000 and channel 9 to 0x5000.
uint16_t GetAddrAddChannal(int channel, const TTypeDevaseStructure &record)
{
    // For channel 5, the first cell with the double-electrochemical physics decides the base. If
    // that is cell index 2, the base is 3 x 0x1000 + 0x800 = 0x3800; with no such cell it stays
    // 0x5000.
    if (channel == 5) {
        for (std::size_t i = 0; i < C_Channel_Count; ++i)
            if (record.cell[i].physics == kDoubleElectrochemical)
                return uint16_t((i + 1) * 0x1000 + 0x800);
    }
    return uint16_t(std::clamp(channel, 1, 5) * 0x1000);
}

// 1-based: channels 1-4 always apply, channel 5 only for the model family hasModelFamily accepts,
// anything else never.
bool GetStatusCOH2S(int channel, const TTypeDevaseStructure &record)
{
    if (channel >= 1 && channel <= 4)
        return true;
    return channel == 5 && hasModelFamily(record.TypeDev);
}

// 0-based channel of a per-channel command, or -1. Slot reads come four per channel; writes come
// five per channel (the channel block, then four slots).
int CommandChannel(uint8_t c)
{
    if (c >= Read_command_reg_Channal1 && c <= Read_command_reg_Channal5)
        return c - Read_command_reg_Channal1;
    if (c >= Read_command_reg_Cell_0_fo_0 && c <= Read_command_reg_Cell_4_fo_3)
        return (c - Read_command_reg_Cell_0_fo_0) / 4;
    if (c >= Write_command_Cell_0_do && c <= Write_command_Cell_4_fo_3)
        return (c - Write_command_Cell_0_do) / 5;
    if (c >= Write_command_Cell_0 && c <= Write_command_Cell_4)
        return c - Write_command_Cell_0;
    return -1;
}

int CommandSlot(uint8_t c)
{
    if (c >= Read_command_reg_Cell_0_fo_0 && c <= Read_command_reg_Cell_4_fo_3)
        return (c - Read_command_reg_Cell_0_fo_0) % 4;
    // For example, offset 7 from Write_command_Cell_0_do is channel 1, k = 2, slot 1. Offset 5 is
    // channel 1 with k = 0: that channel's block, which has no slot.
    if (c >= Write_command_Cell_0_do && c <= Write_command_Cell_4_fo_3) {
        const int k = (c - Write_command_Cell_0_do) % 5;
        return k == 0 ? -1 : k - 1;
    }
    return -1;
}

// 0 for a code with no row and not bulk; IsRefusalReply treats 0 as never refused.
uint8_t RequestFunction(uint8_t command)
{
    if (IsBulkCommand(command))
        return BulkRequestFunction(command);
    const CommandRow *row = findRow(command);
    return row ? row->function : 0;
}

bool NeedsWriteEnable(uint8_t command)
{
    const uint8_t function = RequestFunction(command);
    return function == MODBUS_Commanda_Write || function == MODBUS_Commanda_WriteMemory;
}

bool RepliesWithResult(uint8_t command)
{
    const CommandRow *row = IsBulkCommand(command) ? nullptr : findRow(command);
    return row && row->fill == Fill::Correction;
}

// The CRC is checked over the first five bytes only, so for a register function a longer reply
// with a valid refusal head also counts as refused.
bool IsRefusalReply(uint8_t command, std::span<const uint8_t> reply)
{
    const uint8_t function = RequestFunction(command);
    if (function == 0 || reply.size() < kRefusalLength ||
        !modbus::replyCrcOk(reply.first(kRefusalLength)))
        return false;
    // The memory functions carry bit 7 in every reply. The head of a memory read reply may
    // close with a valid CRC (from 0x02C3xxxx), so a short one is merely short; a memory write
    // replies with the address it wrote, and no address the program writes starts 0x92C2, so a
    // refusal of the memory write is the five bytes alone.
    if (function >= 0x80)
        return function == MODBUS_Commanda_WriteMemory && reply.size() == kRefusalLength &&
               reply[1] == function;
    // A register function answers a refusal with bit 7 added, e.g. function 0x10 is refused by a
    // reply whose second byte is 0x90.
    return reply[1] == (function | 0x80);
}

// Runs the same checks as CreateDataFromDevice without queueing anything. The bulk builder works
// on a copy so the caller's command keeps its frame. Unlike CreateDataFromDevice, an unknown or
// left-out code gives an empty reason here.
std::string CommandRefusalReason(const TListInterfaseCommand &command,
                                 const TTypeDevaseStructure &record)
{
    const uint8_t cmd = command.TypeCommand;
    if (IsBulkCommand(cmd)) {
        TListInterfaseCommand probe = command;
        return BuildBulkFrame(probe, record);
    }
    const CommandRow *row = findRow(cmd);
    if (!row || gatedOut(*row, cmd, record))
        return {};
    return registerRefusal(*row, cmd, record);
}

// The command arrives by value, so building its frame never changes the caller's copy. The order
// matters: a left-out command is never checked for refusal, and only a command passing both checks
// is built and queued.
TQueueResult CreateDataFromDevice(TListInterfaseCommand command, TIntermediateList &list,
                                  const TTypeDevaseStructure &record)
{
    const uint8_t cmd = command.TypeCommand;
    if (IsBulkCommand(cmd)) {
        if (std::string why = BuildBulkFrame(command, record); !why.empty())
            return TQueueResult::refused(std::move(why));
        list.addCommanda(command);
        return TQueueResult::queued();
    }
    const CommandRow *row = findRow(cmd);
    if (!row)
        return TQueueResult::refused("неизвестная команда " + std::to_string(cmd));
    if (gatedOut(*row, cmd, record))
        return TQueueResult::leftOut();
    if (std::string why = registerRefusal(*row, cmd, record); !why.empty())
        return TQueueResult::refused(std::move(why));
    buildRegisterFrame(*row, command, record);
    list.addCommanda(command);
    return TQueueResult::queued();
}

ReplyResult GetDataFromDevice(TListInterfaseCommand &command, std::span<const uint8_t> reply,
                              TTypeDevaseStructure &record)
{
    const uint8_t cmd = command.TypeCommand;
    // none_command has nothing to decode, so any reply is accepted.
    if (cmd == none_command)
        return ReplyResult::Accepted;
    const CommandRow *row = findRow(cmd);
    // Tested before the bulk dispatch, so bulk refusals take this path too; in that case row is
    // null and markFailed does nothing.
    if (reply.size() == kRefusalLength && IsRefusalReply(cmd, reply)) {
        markFailed(row, record);
        return ReplyResult::Refused;
    }
    if (IsBulkCommand(cmd))
        return ParseBulkReply(command, reply, record);
    if (!row)
        return ReplyResult::Rejected;
    if (reply.size() != command.AnswLength || reply.size() != row->reply ||
        !modbus::replyCrcOk(reply)) {
        markFailed(row, record);
        return ReplyResult::Rejected;
    }

    // Drops the 3-byte head and the 2 CRC bytes: the 37-byte version reply leaves 32 bytes, its 16
    // registers.
    const std::span<const uint8_t> block = reply.subspan(kReplyDataAt, reply.size() - 5);
    const int channel = CommandChannel(cmd);
    switch (row->fill) {
    case Fill::Nothing:
        break;
    case Fill::Version:
        wire::decodeVersion(block, record);
        record.readState.identity = true;
        break;
    case Fill::System:
        wire::decodeSystem(block, record);
        record.readState.system = true;
        renameDetector(record);
        break;
    case Fill::Channel:
        wire::decodeChannel(block, record.cell[channel]);
        record.readState.cell[channel] = true;
        break;
    case Fill::Slot: {
        const std::size_t slot = std::size_t(CommandSlot(cmd));
        const wire::SlotReadResult read = wire::decodeSlot(block, record.cell[channel], slot);
        // Logged only when a log exists; a slot that decoded fewer points than it announced is
        // still accepted.
        if (read.accepted && read.decoded < read.announced && DLog)
            DLog->AddMessageProblem("Slot " + std::to_string(slot + 1) + " of channel " +
                                    std::to_string(channel + 1) + ": " +
                                    std::to_string(read.announced) + " points announced, " +
                                    std::to_string(read.decoded) + " decoded");
        break;
    }
    case Fill::Live:
        wire::decodeLive(block, command.Leng / 2, record);
        record.readState.live = true;
        ++record.readState.liveReplies;
        break;
    case Fill::Correction:
        // Byte 2 of the reply is stored as the result, and the reply counter matching the command
        // is advanced.
        record.CorrectParametr.resultError = reply[2];
        if (cmd == Write_Correct_TestPSB)
            ++record.readState.boardTestReplies;
        else
            ++record.readState.correctionReplies;
        break;
    case Fill::SupplementaryWrite:
        break;
    case Fill::SupplementaryRead:
        wire::decodeSupplementary(block, record);
        record.readState.supplementary = true;
        break;
    }
    // Marks the command done (end_command) only when the reply was accepted; rejected and refused
    // replies keep their code.
    command.TypeCommand = end_command;
    return ReplyResult::Accepted;
}

// Recomputes a queued fifth-channel command's start address from the record as it stands when
// sending. Only the address bytes and the CRC change. Frames shorter than 8 bytes, and rows with a
// fixed start, are left alone.
void BindCommandBeforeSend(TListInterfaseCommand &command, const TTypeDevaseStructure &record)
{
    const uint8_t cmd = command.TypeCommand;
    const CommandRow *row = findRow(cmd);
    // Only channel 5 moves: its base depends on the sensors that earlier reads of the batch found.
    if (!row || row->start == Start::Fixed || CommandChannel(cmd) != 4 || command.buff.size() < 8)
        return;
    const uint16_t start = startAddress(*row, cmd, record);
    // For example, a slot-0 write queued at 0x5100 moves to 0x3900 once a read found the double
    // cell at index 2.
    if (modbus::getBe16(command.buff, 2) == start)
        return;
    command.buff[2] = uint8_t(start >> 8);
    command.buff[3] = uint8_t(start);
    // The old CRC is dropped before a new one is appended over the patched bytes.
    command.buff.resize(command.buff.size() - 2);
    modbus::appendCrc(command.buff);
}

TWriteGateTexts defaultWriteGateTexts()
{
    return {"SERVICE MODE 190410", "SERVICE MODE 000000"};
}

// Requires exactly 19 characters: a space at index 12, digits at indices 13-18, and printable
// ASCII (0x20-0x7E) elsewhere.
bool writeGateTextValid(const std::string &text)
{
    if (text.size() != kGateTextLength || text[kGateTextLength - 7] != ' ')
        return false;
    for (std::size_t i = 0; i < kGateTextLength; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (i >= kGateTextLength - 6 ? !std::isdigit(c) : (c < 0x20 || c > 0x7E))
            return false;
    }
    return true;
}

// Both texts must pass, or neither is stored and false is returned.
bool setWriteGateTexts(const TWriteGateTexts &texts)
{
    if (!writeGateTextValid(texts.enable) || !writeGateTextValid(texts.disable))
        return false;
    GateTexts &g = gateTexts();
    std::lock_guard lock(g.mutex);
    g.texts = texts;
    return true;
}

TWriteGateTexts writeGateTexts()
{
    GateTexts &g = gateTexts();
    std::lock_guard lock(g.mutex);
    return g.texts;
}

// Each text falls back to its default on its own, so both are always valid and setWriteGateTexts
// cannot fail here.
TWriteGateTexts loadWriteGateTexts(const platform::IniFile &ini)
{
    const TWriteGateTexts defaults = defaultWriteGateTexts();
    TWriteGateTexts texts{ini.readString("Protocol", "WriteEnable", defaults.enable),
                          ini.readString("Protocol", "WriteDisable", defaults.disable)};
    // The program's settings name a malformed text to the user; here it only falls back.
    if (!writeGateTextValid(texts.enable))
        texts.enable = defaults.enable;
    if (!writeGateTextValid(texts.disable))
        texts.disable = defaults.disable;
    setWriteGateTexts(texts);
    return texts;
}

// Returns a copy for the exchange log, so the frame that is sent keeps its text. The gate commands
// have their 19 text bytes, starting at byte 7, replaced by '*'; min stops the masking at the
// frame's end for shorter frames.
std::vector<uint8_t> FrameForLog(const TListInterfaseCommand &command)
{
    std::vector<uint8_t> frame = command.buff;
    if (command.TypeCommand == Write_command_Enable ||
        command.TypeCommand == Write_command_Disable) {
        const std::size_t end = std::min(frame.size(), kDataAt + kGateTextLength);
        for (std::size_t i = kDataAt; i < end; ++i)
            frame[i] = '*';
    }
    return frame;
}
