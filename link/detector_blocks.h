#pragma once
// The fixed layouts of 32-bit words that the register commands carry, between the detector record
// and the wire. A read block starts at reply byte 3, a write block at request byte 7. Each layout
// is a table of {offset, encoding, field} rows walked by one routine (detector_blocks.cpp);
// the characteristic slots, whose length varies, have codecs of their own.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include <QDateTime>

#include "data/detector_record.h"

namespace wire {

constexpr std::size_t C_Version_Area = 32; // 16 registers; the last 4 bytes are unused
constexpr std::size_t C_System_Block = 132;
constexpr std::size_t C_Channel_Block = 120;
constexpr std::size_t C_Slot_Read_Area = 160; // 80 registers
constexpr std::size_t C_Live_Block = 112;     // 28 values
constexpr std::size_t C_Live_Values = 28;
constexpr std::size_t C_Direct_Block = 20;
constexpr std::size_t C_Pair_Block = 8; // time, correction, board test, temperature calibration
constexpr std::size_t C_Supplementary_Write = 40;
constexpr std::size_t C_Supplementary_Read = 40; // 20 registers, the first two words used
constexpr std::size_t C_Whole_Channel_Data = 1279;
constexpr std::size_t C_Whole_Channel_Slot_Step = 256;

// The most points a slot holds that the program can read back whole: the 160-byte read area
// holds the header and 19 points. Writes are held to the same limit.
constexpr int C_Slot_Max_Points = 19;

// Kinds of characteristic that a slot read accepts (temperature gain, temperature background,
// linear interpolation).
bool slotKindAccepted(uint8_t kind);

void decodeVersion(std::span<const uint8_t> block, TTypeDevaseStructure &record);

// System block: read whole; written with the six words that only the detector owns as 0.
void decodeSystem(std::span<const uint8_t> block, TTypeDevaseStructure &record);
void cWrite__gasAlertSys(const TTypeDevaseStructure &record, std::span<uint8_t> out);

// Channel block of one channel.
void decodeChannel(std::span<const uint8_t> block, TTypeDataCell &cell);
void cWrite__Cell_0_do(const TTypeDataCell &cell, std::span<uint8_t> out);

struct SlotReadResult
{
    bool accepted = false; // the kind is one a slot may hold
    int announced = 0;     // points the header announced
    int decoded = 0;       // points decoded (announced, clamped to what the area holds)
};
// Decodes a characteristic read area into slot `slot` of the channel. A header announcing more
// points than the area holds is clamped and mleng then says how many were decoded; a kind the
// slot may not hold clears the slot's choice and leaves mleng 0 beside the old data.
SlotReadResult decodeSlot(std::span<const uint8_t> area, TTypeDataCell &cell, std::size_t slot);

// Why a characteristic cannot be written into a slot (too many points, fewer than two columns,
// fewer values than it announces); empty when it can. Null is the empty characteristic.
std::string slotWriteProblem(const TFeaturesData *feature);
// Bytes of the slot write block: 4 for the empty characteristic, else 4 + 8 x points.
std::size_t slotBlockLength(const TFeaturesData *feature);
// Writes the slot block (slotWriteProblem must be empty) and returns its length. Only the first
// two columns are ever sent.
std::size_t cWrite__Cell_x_do_fo(const TFeaturesData *feature, std::span<uint8_t> out);
// The whole-channel data area (1279 bytes, 0xFF where no block lies): the channel block, then the
// four chosen characteristics 256 bytes apart. Every slot must pass slotWriteProblem.
void encodeWholeChannel(const TTypeDataCell &cell, std::span<uint8_t> out);

// Live values: decodes the first `values` of the 28 values (never past the block).
void decodeLive(std::span<const uint8_t> block, std::size_t values, TTypeDevaseStructure &record);

void cWrite__gasAlertSysNotFlash(const TTypeDevaseStructure &record, std::span<uint8_t> out);
void cWrite__gasAlertSys_temp_corr(const TTypeDevaseStructure &record, std::span<uint8_t> out);
void encodeCorrection(const TTypeDevaseStructure &record, std::span<uint8_t> out);
void encodeBoardTest(std::span<uint8_t> out);
void encodeTime(const QDateTime &time, std::span<uint8_t> out);
void encodeSupplementary(const TTypeDevaseStructure &record, std::span<uint8_t> out);
void decodeSupplementary(std::span<const uint8_t> block, TTypeDevaseStructure &record);

// What the record takes over once the detector confirmed a write built from `staged`: each block's
// fields as the frame carried them (encoded and decoded again, so the record holds what a read
// back would give), leaving the words the detector owns as they were.
void confirmSystem(const TTypeDevaseStructure &staged, TTypeDevaseStructure &record);
void confirmChannel(const TTypeDataCell &staged, TTypeDataCell &cell);
// The slot as written (what a read back gives) and the characteristic chosen for it.
void confirmSlot(const TTypeDataCell &staged, TTypeDataCell &cell, std::size_t slot);
// The direct block: the sound and vibration switches and the charge setting the detector keeps;
// neither the test outputs nor the board check's test charge switch.
void confirmDirect(const TTypeDevaseStructure &staged, TTypeDevaseStructure &record);
void confirmTempCalibration(const TTypeDevaseStructure &staged, TTypeDevaseStructure &record);
void confirmSupplementary(const TTypeDevaseStructure &staged, TTypeDevaseStructure &record);

} // namespace wire
