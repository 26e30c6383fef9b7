#pragma once
// The detector's blocks as they travel on the wire, typed here on their own (not taken from the
// link) so that a layout mistake on either side shows up in tests instead of being mirrored.
// Each block is a table of rows walked by one routine (WireBlock); a wrong offset is one row.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace sim {

// How a field is stored in its block.
enum class Enc : uint8_t
{
    I,     // 32-bit integer, big-endian
    D,     // packed-decimal number in a big-endian word
    L,     // 32-bit word, little-endian
    S,     // IEEE single, little-endian
    U8,    // one byte
    BcdLe, // packed-decimal number in a little-endian word (older archive records)
};

struct FieldRow
{
    uint16_t offset;
    Enc enc;
    const char *name;
    // Words the detector keeps for itself: a block write leaves them as they were.
    bool detectorOwned = false;
};

struct BlockLayout
{
    const char *name;
    uint16_t size; // bytes
    std::span<const FieldRow> rows;

    // The row named `field`, or null.
    const FieldRow *find(std::string_view field) const;
};

// Register blocks (offsets in bytes from the block's first register).
extern const BlockLayout kVersionBlock;       // 0x00E0, 16 registers
extern const BlockLayout kSystemBlock;        // 0xB000, 66 registers
extern const BlockLayout kChannelBlock;       // channel base, 60 registers
extern const BlockLayout kLiveBlock;          // 0xA000, 56 registers
extern const BlockLayout kSupplementaryBlock; // 0xB400, 20 registers
extern const BlockLayout kDirectBlock;        // 0xB500, written only
extern const BlockLayout kTimeBlock;          // 0xCC00, written only
extern const BlockLayout kCorrectionBlock;    // 0xC000 / 0xC010, written only
extern const BlockLayout kBoardTestBlock;     // 0xC020, written only

// Archive records as the detector delivers them.
extern const BlockLayout kEventRecord;       // 16 bytes
extern const BlockLayout kMeasureRecord;     // 52 bytes (the measurement list)
extern const BlockLayout kExternalRecord;    // 48 bytes (external ring, execution 20 and up)
extern const BlockLayout kExternalRecordOld; // 40 bytes (external ring, older executions)

// Register map.
constexpr uint16_t kRegVersion = 0x00E0;
constexpr uint16_t kRegSystem = 0xB000;
constexpr uint16_t kRegSupplementary = 0xB400;
constexpr uint16_t kRegDirect = 0xB500;
constexpr uint16_t kRegLive = 0xA000;
constexpr uint16_t kRegTime = 0xCC00;
constexpr uint16_t kRegCorrection1 = 0xC000;
constexpr uint16_t kRegCorrection3 = 0xC010;
constexpr uint16_t kRegBoardTest = 0xC020;
constexpr uint16_t kRegCopy = 0xC100;
constexpr uint16_t kRegGotoLoader = 0xCD00;
constexpr uint16_t kRegRestart = 0xCE00;
constexpr uint16_t kRegWriteKey = 0xFF00;
constexpr uint16_t kChannelStride = 0x1000;  // channel k at k * 0x1000
constexpr uint16_t kChannelHalf = 0x800;     // second half of a double sensor's channel area
constexpr uint16_t kSlotStride = 0x100;      // slot f at base + 0x100 * (f + 1)
constexpr uint16_t kSlotRegisters = 80;      // 160 bytes read per slot
constexpr int kSlotPointsRead = 19;          // what fits in a slot read
constexpr int kSlotPointsStored = 31;        // what a slot keeps
constexpr int kWholeChannelSlotOffset = 256; // slots 256 bytes apart in the whole-channel write
constexpr int kWholeChannelData = 1279;      // data bytes of the whole-channel write

// Memory and loader.
constexpr uint32_t kSettingsBase = 0x08100000;
constexpr uint32_t kSettingsSize = 0x20000; // 128 KiB
constexpr uint32_t kFlashBase = 0x08000000;
constexpr uint32_t kFlashSize = 0x100000; // 1 MiB
constexpr uint32_t kExternalRing = 84649;

// A block's bytes in wire order, read and written by field name through its layout.
class WireBlock
{
public:
    explicit WireBlock(const BlockLayout &layout);

    const BlockLayout &layout() const { return *m_layout; }
    std::span<uint8_t> bytes() { return m_bytes; }
    std::span<const uint8_t> bytes() const { return m_bytes; }

    // Stores a value in the field's own encoding; an unknown name is a test bug and throws.
    void set(std::string_view field, double value);
    // Stores the raw 32-bit word (I and L fields; D fields take the word as packed decimal).
    void setWord(std::string_view field, uint32_t word);
    double value(std::string_view field) const;
    uint32_t word(std::string_view field) const;

    // Copies `data` into the block from byte `offset`, leaving detector-owned words alone.
    void writeFrom(std::size_t offset, std::span<const uint8_t> data);

private:
    const FieldRow &row(std::string_view field) const;

    const BlockLayout *m_layout;
    std::vector<uint8_t> m_bytes;
};

// Field access on a record or any byte area through a layout, for archive records.
void setField(const BlockLayout &layout, std::span<uint8_t> bytes, std::string_view field,
              double value);
double fieldValue(const BlockLayout &layout, std::span<const uint8_t> bytes,
                  std::string_view field);
// The same through a row found once, for loops over many records.
void setField(const FieldRow &row, std::span<uint8_t> bytes, double value);

} // namespace sim
