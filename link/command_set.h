#pragma once
// The detector's command set: TTypeCommand, the frame builders and the reply dispatcher.
// Every request is built from the detector record when a window queues it; every reply is checked
// (exact length, CRC) before anything of it is stored.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "data/detector_record.h"
#include "link/batch_outcome.h"
#include "link/command_queue.h"
#include "platform/ini_file.h"

// Every exchange with a detector is one of these commands (one byte on the queue).
enum TTypeCommand : uint8_t
{
    none_command = 0,
    end_command = 1,
    Read_command_reg_VersionDevise = 2,
    Read_command_reg_Servese_parametr = 3,
    Read_command_reg_Channal1 = 4,
    Read_command_reg_Channal2 = 5,
    Read_command_reg_Channal3 = 6,
    Read_command_reg_Channal4 = 7,
    Read_command_reg_Channal5 = 8,
    Read_command_reg_Cell_0_fo_0 = 9,
    Read_command_reg_Cell_0_fo_1 = 10,
    Read_command_reg_Cell_0_fo_2 = 11,
    Read_command_reg_Cell_0_fo_3 = 12,
    Read_command_reg_Cell_1_fo_0 = 13,
    Read_command_reg_Cell_1_fo_1 = 14,
    Read_command_reg_Cell_1_fo_2 = 15,
    Read_command_reg_Cell_1_fo_3 = 16,
    Read_command_reg_Cell_2_fo_0 = 17,
    Read_command_reg_Cell_2_fo_1 = 18,
    Read_command_reg_Cell_2_fo_2 = 19,
    Read_command_reg_Cell_2_fo_3 = 20,
    Read_command_reg_Cell_3_fo_0 = 21,
    Read_command_reg_Cell_3_fo_1 = 22,
    Read_command_reg_Cell_3_fo_2 = 23,
    Read_command_reg_Cell_3_fo_3 = 24,
    Read_command_reg_Cell_4_fo_0 = 25,
    Read_command_reg_Cell_4_fo_1 = 26,
    Read_command_reg_Cell_4_fo_2 = 27,
    Read_command_reg_Cell_4_fo_3 = 28,
    Write_command_Enable = 29,
    Write_command_Disable = 30,
    Write_command_Cell_0_do = 31,
    Write_command_Cell_0_fo_0 = 32,
    Write_command_Cell_0_fo_1 = 33,
    Write_command_Cell_0_fo_2 = 34,
    Write_command_Cell_0_fo_3 = 35,
    Write_command_Cell_1_do = 36,
    Write_command_Cell_1_fo_0 = 37,
    Write_command_Cell_1_fo_1 = 38,
    Write_command_Cell_1_fo_2 = 39,
    Write_command_Cell_1_fo_3 = 40,
    Write_command_Cell_2_do = 41,
    Write_command_Cell_2_fo_0 = 42,
    Write_command_Cell_2_fo_1 = 43,
    Write_command_Cell_2_fo_2 = 44,
    Write_command_Cell_2_fo_3 = 45,
    Write_command_Cell_3_do = 46,
    Write_command_Cell_3_fo_0 = 47,
    Write_command_Cell_3_fo_1 = 48,
    Write_command_Cell_3_fo_2 = 49,
    Write_command_Cell_3_fo_3 = 50,
    Write_command_Cell_4_do = 51,
    Write_command_Cell_4_fo_0 = 52,
    Write_command_Cell_4_fo_1 = 53,
    Write_command_Cell_4_fo_2 = 54,
    Write_command_Cell_4_fo_3 = 55,
    Write_command_Cell_0 = 56,
    Write_command_Cell_1 = 57,
    Write_command_Cell_2 = 58,
    Write_command_Cell_3 = 59,
    Write_command_Cell_4 = 60,
    Write_command_gasAlertData = 61,
    Write_command_gasAlertSys = 62,
    Write_command_gasAlertSysNotFlash = 63,
    flash_commanda_read_data = 64,
    flash_commanda_Write_data = 65,
    Read_Scan_parametr = 66,
    Programm_flash_write = 67,
    Programm_flash_read = 68,
    Programm_flash_reset = 69,
    Write_command_Goto_programming = 70,
    Write_command_Sys_Time = 71,
    Read_History_record = 72,
    Read_History_record_Event = 73,
    Read_History_record_Means = 74,
    Write_Correct_PGS1 = 75,
    Write_Correct_PGS2 = 76,
    Write_command_Restart = 77,
    Write_command_gasAlertSys_temperature_correct = 78,
    WriteComand_CtreateCopy_SystemGA = 79,
    WriteComand_CtreateRestore_SystemGA = 80,
    Read_command_statusProgramm = 81,
    Write_Correct_TestPSB = 82,
    Write_command_gasAlertSys_array1 = 83,
    Read_command_gasAlertSys_array1 = 84,
};

constexpr uint8_t C_Command_Count = 85;
// Command 76 corrects with the third reference mixture, whatever its stored name says.
constexpr TTypeCommand Write_Correct_PGS3 = Write_Correct_PGS2;

// Protocol constants of the register frames.
constexpr uint8_t MODBUS_Addr_device = 1;
constexpr uint8_t MODBUS_Commanda_Read = 3;
constexpr uint8_t MODBUS_Commanda_Write = 0x16;

// Firmware later than 2.00.01.02 has the supplementary settings block.
constexpr int32_t C_Firmware_Supplementary = 0x02000102;

// Register base of channel 1..5: channel k at k x 0x1000, except that channel 5 lives in the
// second half of the first channel that holds a double electrochemical sensor.
uint16_t GetAddrAddChannal(int channel, const TTypeDevaseStructure &record);
// Whether the detector has channel 1..5 at all (channel 5 only with a model family).
bool GetStatusCOH2S(int channel, const TTypeDevaseStructure &record);
// The channel (0..4) a command addresses, or -1; the characteristic slot (0..3), or -1.
int CommandChannel(uint8_t command);
int CommandSlot(uint8_t command);

// The function byte of the command's request (3, 0x16, 0x84, 0x85, 0x66 to 0x68); 0 for loader
// frames and unknown commands.
uint8_t RequestFunction(uint8_t command);
// Whether the detector takes the command only inside a write bracket (after the write enable):
// the register writes and the memory write.
bool NeedsWriteEnable(uint8_t command);
// Whether the command's reply carries a result code into CorrectParametr.resultError (the
// gas-mixture corrections and the board test).
bool RepliesWithResult(uint8_t command);
// Whether `reply` begins with the detector's refusal of `command`: address, the request's function
// with bit 7 set, a code, and a CRC over those three. The memory functions 0x84 and 0x85 carry
// bit 7 in every reply: a memory write's refusal is a reply of exactly those five bytes, a
// memory read's cannot be told from the head of its reply. The loader's replies are judged by
// length and CRC alone.
bool IsRefusalReply(uint8_t command, std::span<const uint8_t> reply);

// Why `command` would be refused rather than queued (a characteristic too long for its slot or
// with fewer than two columns, a bulk transfer too large or without a fitting target), in words
// for the user; empty when it would be queued or is silently left out (channel 5 of a detector
// without it, the supplementary block on older firmware). The worker logs the refusals it meets.
std::string CommandRefusalReason(const TListInterfaseCommand &command,
                                 const TTypeDevaseStructure &record);

// The texts that open and close a write batch: 19 characters, a phrase, a blank and a six-digit
// code. They are settings of the program (see loadWriteGateTexts) and never appear in logs.
struct TWriteGateTexts
{
    std::string enable;
    std::string disable;
};
TWriteGateTexts defaultWriteGateTexts();
// True when the text has the form the detector expects.
bool writeGateTextValid(const std::string &text);
// Replaces the texts in force; invalid texts are refused (false) and the old ones stay.
bool setWriteGateTexts(const TWriteGateTexts &texts);
TWriteGateTexts writeGateTexts();
// Reads the texts from section [Protocol], keys WriteEnable and WriteDisable, each falling back
// to its default when missing or malformed; installs and returns them.
TWriteGateTexts loadWriteGateTexts(const platform::IniFile &ini);
// The frame as it may be shown in a log: the write-enable and write-disable texts masked.
std::vector<uint8_t> FrameForLog(const TListInterfaseCommand &command);

// The parts of the record that windows show and write. A read that is accepted fills its groups;
// a write the detector confirmed changes them; views bound to a detector hear which changed.
enum TRecordGroup : uint32_t
{
    RG_Identity = 1u << 0,      // version, model code, manufacturing data, identifier
    RG_System = 1u << 1,        // the system block (model code, serial and date in it too)
    RG_Cell = 1u << 2,          // channel 1; channel c is RG_Cell << c, slots included
    RG_Live = 1u << 7,          // live values
    RG_Supplementary = 1u << 8, // TimeStepStop and CorretPeriod
    RG_Results = 1u << 9,       // correction and board-test result codes
    RG_Name = 1u << 10,         // the detector's name
};
constexpr uint32_t RG_Cells = 0x1Fu << 2;
constexpr uint32_t RG_All = 0x7FFu;
constexpr uint32_t recordGroupOfCell(int channel)
{
    return RG_Cell << channel;
}

// The groups an accepted reply of `command` fills (reads, results), and the groups of the record
// that `command` writes into the detector; 0 when none.
uint32_t RecordGroupsFilled(uint8_t command);
uint32_t RecordGroupsWritten(uint8_t command);

// The groups the record holds as read (identity, system, supplementary, each channel).
uint32_t RecordGroupsHeldAsRead(const TTypeDevaseStructure &record);
// The groups whose values `command`'s frame would carry from `record` and that the record does
// not hold as read: a block never read would go out with the program's values over the
// detector's own. 0 for a command left out for this detector.
uint32_t RecordGroupsUnreadFor(const TTypeDevaseStructure &record, uint8_t command);

// Under the worker's lock, once the detector confirmed `command`, a write built from `staged`: the
// record takes over exactly what the frame carried (as the detector will read it back), and a
// characteristic slot refers to the characteristic now in the detector. Values the detector owns
// and one-shot values (the direct block's test outputs, the board check's test charge switch)
// are not taken over. Returns the groups changed.
uint32_t ConfirmWrite(uint8_t command, const TTypeDevaseStructure &staged,
                      TTypeDevaseStructure &record);
// Under the worker's lock, after a write went out and no valid reply came: the detector may or
// may not hold it, so its groups are marked not read until they are read again. Returns them.
uint32_t ForgetWrite(uint8_t command, TTypeDevaseStructure &record);
// Whether a restore replaced the detector's settings: every settings group then reads as not read.
bool ReplacesSettings(uint8_t command);

// Why a channel block may not go out (an oxygen channel's thresholds out of order or above the
// catalogue range, a value that is not a finite number); empty when it may. Every channel block
// write is checked, whichever window built it.
std::string ChannelBlockProblem(const TTypeDataCell &cell);
// Why an oxygen channel's alarm thresholds may not go out (the lower one above the upper one,
// or the upper one above the sensor's range); empty for thresholds in order and for a channel
// of any other gas. The settings tab asks it before it builds a write.
std::string OxygenThresholdProblem(const TTypeDataCell &cell);
inline constexpr const char *C_Msg_ThresholdsNotAllowed = "Такие пороги недопустимы.";

// Builds the request frame of `command` from the current values of `record` and appends it to
// `list`. Builds nothing for a command that does not apply to this detector (left out) or that
// cannot be built (refused, with the reason).
TQueueResult CreateDataFromDevice(TListInterfaseCommand command, TIntermediateList &list,
                                  const TTypeDevaseStructure &record);

// Checks one reply (exact length, CRC high byte first) and, when it is accepted, decodes it into
// the record or the command's bulk target and sets command.TypeCommand to end_command. A 5-byte
// reply that IsRefusalReply takes for a refusal is Refused (nothing stored); a bulk reply for a
// target of another type or size is Rejected; an archive reply with fewer records than asked is
// Short (what it holds is stored).
ReplyResult GetDataFromDevice(TListInterfaseCommand &command, std::span<const uint8_t> reply,
                              TTypeDevaseStructure &record);

// Called by the worker, under its lock, just before a command is sent: commands whose frame
// depends on what earlier commands of the same batch read (channel 5's register base) are bound
// to the record's values now.
void BindCommandBeforeSend(TListInterfaseCommand &command, const TTypeDevaseStructure &record);
