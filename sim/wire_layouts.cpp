/*
 * Describes the byte layout of each wire block and archive record as a table of rows, each row
 * giving an offset, an encoding and a name, with some rows marked as owned by the detector. Each
 * table is bound to a name and a byte size as a BlockLayout. Every access by name goes through
 * findRow, which throws std::invalid_argument when the field is missing, and then through store or
 * load, which pick the link codec's byte helper for the row's encoding. WireBlock holds a zeroed
 * buffer of one layout's size, gives the same access by name, and makes raw copies that leave
 * detector-owned fields alone. The free setField and fieldValue work on bytes the caller holds
 * instead.
 */
#include "sim/wire_layouts.h"

#include <stdexcept>
#include <string>

#include "link/frame_codec.h"

namespace sim {

namespace {

// Eight big-endian 32-bit words, filling the 32-byte block exactly.
constexpr FieldRow kVersionRows[] = {
    {0, Enc::I, "VersionPO"},   {4, Enc::I, "TypeDev"}, {8, Enc::I, "DataMake"},
    {12, Enc::I, "SerialMake"}, {16, Enc::I, "UID0"},   {20, Enc::I, "UID1"},
    {24, Enc::I, "UID2"},       {28, Enc::I, "spare"},
};

// Thirty-three 4-byte fields from offset 0 to 128, so the last one ends at the block's 132 bytes.
// Rows flagged true are detector-owned, and WireBlock::writeFrom never overwrites them.
constexpr FieldRow kSystemRows[] = {
    {0, Enc::I, "TimeOledOff"},
    {4, Enc::I, "SoundOnOff"},
    {8, Enc::I, "VibroOnOff"},
    {12, Enc::I, "SoundHz"},
    {16, Enc::I, "ChargeOnOff"},
    {20, Enc::I, "Contrast"},
    {24, Enc::I, "AKBType"},
    {28, Enc::I, "SourceTemp"},
    {32, Enc::I, "KeySound"},
    {36, Enc::I, "TypeDev"},
    {40, Enc::I, "DataMake"},
    {44, Enc::I, "SerialMake"},
    {48, Enc::D, "Calibr_temp_value"},
    {52, Enc::D, "Calibr_temp_coff"},
    {56, Enc::D, "Calibr_press_value"},
    {60, Enc::D, "Calibr_press_coff"},
    {64, Enc::I, "archiveVector", true},
    {68, Enc::I, "NumberPSB", true},
    {72, Enc::I, "FaindRadio", true},
    {76, Enc::I, "FaindPress", true},
    {80, Enc::I, "FaindAxis", true},
    {84, Enc::I, "SignalErorGA"},
    {88, Enc::I, "passw0"},
    {92, Enc::I, "passw1"},
    {96, Enc::I, "TimeOffBreak"},
    {100, Enc::I, "StepStop"},
    {104, Enc::I, "DataCopy", true},
    {108, Enc::I, "Radio_onOf"},
    {112, Enc::I, "Radio_OnEpid"},
    {116, Enc::I, "Radio_power"},
    {120, Enc::I, "RadioType"},
    {124, Enc::I, "Radio_Epid_low"},
    {128, Enc::I, "Radio_Epid_high"},
};

constexpr FieldRow kChannelRows[] = {
    {0, Enc::I, "Unitp"},
    {4, Enc::I, "Unitp_scrin"},
    {8, Enc::I, "gas"},
    {12, Enc::I, "gas_scrin"},
    {16, Enc::D, "startRange"},
    {20, Enc::D, "EndRange"},
    {24, Enc::D, "startMeasure"},
    {28, Enc::D, "EndMeasure"},
    {32, Enc::D, "PGS0"},
    {36, Enc::D, "PGS1"},
    {40, Enc::D, "Porog0"},
    {44, Enc::D, "Porog1"},
    {48, Enc::D, "Porog2"},
    {52, Enc::D, "Porog3"},
    {56, Enc::D, "Upgs0"},
    {60, Enc::D, "Upgs1"},
    {64, Enc::D, "temp0"},
    {68, Enc::D, "temp1"},
    {72, Enc::D, "kys_csh"},
    {76, Enc::D, "kys_PGA"},
    {80, Enc::I, "kys_PGA_enable"},
    {84, Enc::I, "porog_enable"},
    {88, Enc::I, "data_correct"},
    {92, Enc::I, "sensor_type"},
    {96, Enc::D, "press0"},
    {100, Enc::D, "press1"},
    {104, Enc::I, "autoCalibrovka"},
    {108, Enc::D, "U_offset"},
    {112, Enc::L, "porog_blok_enable"},
    {116, Enc::D, "extra_param"},
};

// Values 0 to 22 are channel values, converter inputs, current, voltages, temperatures and raw
// values; 23 and 24 the detector's clock; 25 the estimated time; 26 channel errors; 27 the fifth
// channel's value.
constexpr FieldRow kLiveRows[] = {
    {0, Enc::D, "v0"},    {4, Enc::D, "v1"},    {8, Enc::D, "v2"},          {12, Enc::D, "v3"},
    {16, Enc::D, "v4"},   {20, Enc::D, "v5"},   {24, Enc::D, "v6"},         {28, Enc::D, "v7"},
    {32, Enc::D, "v8"},   {36, Enc::D, "v9"},   {40, Enc::D, "v10"},        {44, Enc::D, "v11"},
    {48, Enc::D, "v12"},  {52, Enc::D, "v13"},  {56, Enc::D, "v14"},        {60, Enc::D, "v15"},
    {64, Enc::D, "v16"},  {68, Enc::D, "v17"},  {72, Enc::D, "v18"},        {76, Enc::D, "v19"},
    {80, Enc::D, "v20"},  {84, Enc::D, "v21"},  {88, Enc::D, "v22"},        {92, Enc::I, "clock"},
    {96, Enc::I, "date"}, {100, Enc::D, "v25"}, {104, Enc::I, "errorCell"}, {108, Enc::D, "v27"},
};

// Only the first 8 of the block's 40 bytes are named; the rest can be reached only through raw
// copies such as writeFrom.
constexpr FieldRow kSupplementaryRows[] = {
    {0, Enc::I, "TimeStepStop"},
    {4, Enc::I, "CorretPeriod"},
};

constexpr FieldRow kDirectRows[] = {
    {0, Enc::I, "ChargeOnOff"}, {4, Enc::I, "SoundOnOff"}, {8, Enc::I, "VibroOnOff"},
    {12, Enc::I, "SountTest"},  {16, Enc::I, "VibroTest"},
};

// 13:05:09 packs as 13 * 65536 + 5 * 256 + 9 = 853257.
constexpr FieldRow kTimeRows[] = {
    {0, Enc::I, "clock"}, // hour * 65536 + minute * 256 + second
    {4, Enc::I, "date"},  // year * 65536 + month * 256 + day
};

constexpr FieldRow kCorrectionRows[] = {
    {0, Enc::I, "ch"},
    {4, Enc::D, "SetDataPgs"},
};

constexpr FieldRow kBoardTestRows[] = {
    {0, Enc::I, "word0"},
    {4, Enc::I, "word1"},
};

// value, a little-endian float over bytes 8 to 11, shares its first two bytes with dd1 and dd2, so
// writing one changes the other.
constexpr FieldRow kEventRows[] = {
    {0, Enc::U8, "Year"}, // year - 2000
    {1, Enc::U8, "Month"},   {2, Enc::U8, "Day"},  {3, Enc::U8, "Hour"},
    {4, Enc::U8, "Min"},     {5, Enc::U8, "Sec"},  {6, Enc::U8, "TypeRecord"},
    {7, Enc::U8, "number"},                        // also dd0 of an error event
    {8, Enc::U8, "dd1"},                           // error events only
    {9, Enc::U8, "dd2"},     {8, Enc::S, "value"}, // other events
    {12, Enc::U8, "Gas"},    {13, Enc::U8, "Un"},  {14, Enc::U8, "level"},
    {15, Enc::U8, "status"},
};

// Channel j takes 8 bytes from offset 8 + 8j: a little-endian float value, then gas, unit,
// threshold and status bytes. Channel 4 ends at byte 47.
#define SIM_MEASURE_CHANNEL(j)                                                                     \
    {8 + 8 * (j), Enc::S, "value" #j}, {12 + 8 * (j), Enc::U8, "Gas" #j},                          \
        {13 + 8 * (j), Enc::U8, "Un" #j}, {14 + 8 * (j), Enc::U8, "porog" #j},                     \
    {                                                                                              \
        15 + 8 * (j), Enc::U8, "status" #j                                                         \
    }

// Eight one-byte fields: the time stamp, the record type and an error byte.
#define SIM_MEASURE_HEAD                                                                           \
    {0, Enc::U8, "Year"}, {1, Enc::U8, "Month"}, {2, Enc::U8, "Day"}, {3, Enc::U8, "Hour"},        \
        {4, Enc::U8, "Min"}, {5, Enc::U8, "Sec"}, {6, Enc::U8, "TypeRecord"},                      \
    {                                                                                              \
        7, Enc::U8, "error"                                                                        \
    }

// The five channels fill bytes 8 to 47, and a little-endian address follows at 48, giving 52
// bytes.
constexpr FieldRow kMeasureRows[] = {
    SIM_MEASURE_HEAD,       SIM_MEASURE_CHANNEL(0), SIM_MEASURE_CHANNEL(1), SIM_MEASURE_CHANNEL(2),
    SIM_MEASURE_CHANNEL(3), SIM_MEASURE_CHANNEL(4), {48, Enc::L, "addr"},
};

// The same head and channels without the address: 48 bytes.
constexpr FieldRow kExternalRows[] = {
    SIM_MEASURE_HEAD,       SIM_MEASURE_CHANNEL(0), SIM_MEASURE_CHANNEL(1),
    SIM_MEASURE_CHANNEL(2), SIM_MEASURE_CHANNEL(3), SIM_MEASURE_CHANNEL(4),
};

#undef SIM_MEASURE_CHANNEL
#undef SIM_MEASURE_HEAD

// The four values are BCD numbers held as little-endian 32-bit words at offsets 12 to 27, unlike
// the float values of the newer record.
constexpr FieldRow kExternalOldRows[] = {
    {0, Enc::U8, "Year"},       {1, Enc::U8, "Month"},      {2, Enc::U8, "Day"},
    {3, Enc::U8, "Hour"},       {4, Enc::U8, "Min"},        {5, Enc::U8, "Sec"},
    {6, Enc::U8, "TypeRecord"}, {7, Enc::U8, "ChargeAKB"},  {8, Enc::U8, "Temperature"},
    {9, Enc::U8, "status0"},    {10, Enc::U8, "status1"},   {11, Enc::U8, "status2"},
    {12, Enc::BcdLe, "Value0"}, {16, Enc::BcdLe, "Value1"}, {20, Enc::BcdLe, "Value2"},
    {24, Enc::BcdLe, "Value3"}, {28, Enc::U8, "TypeGas0"},  {29, Enc::U8, "TypeGas1"},
    {30, Enc::U8, "TypeGas2"},  {31, Enc::U8, "TypeGas3"},  {32, Enc::U8, "TypeUnit0"},
    {33, Enc::U8, "TypeUnit1"}, {34, Enc::U8, "TypeUnit2"}, {35, Enc::U8, "TypeUnit3"},
    {36, Enc::U8, "Porog0"},    {37, Enc::U8, "Porog1"},    {38, Enc::U8, "Porog2"},
    {39, Enc::U8, "Porog3"},
};

// An unknown name throws with the layout's name in the message, e.g. "no field Foo in channel".
const FieldRow &findRow(const BlockLayout &layout, std::string_view field)
{
    const FieldRow *row = layout.find(field);
    if (!row)
        throw std::invalid_argument(std::string("no field ") + std::string(field) + " in " +
                                    layout.name);
    return *row;
}

void store(const FieldRow &row, std::span<uint8_t> bytes, double value)
{
    switch (row.enc) {
    case Enc::I:
        modbus::setBe32(bytes, row.offset, static_cast<uint32_t>(static_cast<int64_t>(value)));
        break;
    case Enc::D:
        modbus::setBcd(bytes, row.offset, value);
        break;
    case Enc::L:
        modbus::setLe32(bytes, row.offset, static_cast<uint32_t>(static_cast<int64_t>(value)));
        break;
    case Enc::S:
        modbus::setLeFloat(bytes, row.offset, static_cast<float>(value));
        break;
    case Enc::U8:
        bytes[row.offset] = static_cast<uint8_t>(static_cast<int64_t>(value));
        break;
    case Enc::BcdLe:
        modbus::setLe32(bytes, row.offset, modbus::bcdEncode(value));
        break;
    }
}

double load(const FieldRow &row, std::span<const uint8_t> bytes)
{
    switch (row.enc) {
    case Enc::I:
        return modbus::getBe32(bytes, row.offset);
    case Enc::D:
        return modbus::getBcd(bytes, row.offset);
    case Enc::L:
        return modbus::getLe32(bytes, row.offset);
    case Enc::S:
        return modbus::getLeFloat(bytes, row.offset);
    case Enc::U8:
        return bytes[row.offset];
    case Enc::BcdLe:
        return modbus::bcdDecode(modbus::getLe32(bytes, row.offset));
    }
    return 0;
}

} // namespace

// Each size equals the last row's offset plus its width, except the supplementary block, whose 40
// bytes go past its two named fields.
const BlockLayout kVersionBlock{"version", 32, kVersionRows};
const BlockLayout kSystemBlock{"system", 132, kSystemRows};
const BlockLayout kChannelBlock{"channel", 120, kChannelRows};
const BlockLayout kLiveBlock{"live", 112, kLiveRows};
const BlockLayout kSupplementaryBlock{"supplementary", 40, kSupplementaryRows};
const BlockLayout kDirectBlock{"direct", 20, kDirectRows};
const BlockLayout kTimeBlock{"time", 8, kTimeRows};
const BlockLayout kCorrectionBlock{"correction", 8, kCorrectionRows};
const BlockLayout kBoardTestBlock{"board test", 8, kBoardTestRows};
const BlockLayout kEventRecord{"event", 16, kEventRows};
const BlockLayout kMeasureRecord{"measurement", 52, kMeasureRows};
const BlockLayout kExternalRecord{"external", 48, kExternalRows};
const BlockLayout kExternalRecordOld{"external (older)", 40, kExternalOldRows};

// Linear search by exact name: the first matching row wins, and null means there is no such field.
const FieldRow *BlockLayout::find(std::string_view field) const
{
    for (const FieldRow &row : rows)
        if (field == row.name)
            return &row;
    return nullptr;
}

// A new block is all zeros, of the layout's size. Only a pointer to the layout is kept, so the
// layout must outlive the block, as these global layouts do.
WireBlock::WireBlock(const BlockLayout &layout) : m_layout(&layout), m_bytes(layout.size, 0) {}

const FieldRow &WireBlock::row(std::string_view field) const
{
    return findRow(*m_layout, field);
}

void WireBlock::set(std::string_view field, double value)
{
    store(row(field), m_bytes, value);
}

// Writes a raw 32-bit pattern with no conversion through double: little-endian for L, the low byte
// for U8, and a big-endian word for every other encoding, D and S included.
void WireBlock::setWord(std::string_view field, uint32_t word)
{
    const FieldRow &r = row(field);
    if (r.enc == Enc::L)
        modbus::setLe32(m_bytes, r.offset, word);
    else if (r.enc == Enc::U8)
        m_bytes[r.offset] = static_cast<uint8_t>(word);
    else
        modbus::setBe32(m_bytes, r.offset, word);
}

double WireBlock::value(std::string_view field) const
{
    return load(row(field), m_bytes);
}

// Reads the raw pattern back the same way setWord writes it.
uint32_t WireBlock::word(std::string_view field) const
{
    const FieldRow &r = row(field);
    if (r.enc == Enc::L)
        return modbus::getLe32(m_bytes, r.offset);
    if (r.enc == Enc::U8)
        return m_bytes[r.offset];
    return modbus::getBe32(m_bytes, r.offset);
}

// Copies data into the block from offset, dropping whatever would run past its end, and leaves
// each byte inside the four bytes of a detector-owned row as it was. Copying a whole 132-byte
// system image keeps bytes 64 to 83 and 104 to 107 unchanged.
void WireBlock::writeFrom(std::size_t offset, std::span<const uint8_t> data)
{
    for (std::size_t i = 0; i < data.size() && offset + i < m_bytes.size(); ++i) {
        const std::size_t at = offset + i;
        bool owned = false;
        for (const FieldRow &r : m_layout->rows)
            if (r.detectorOwned && at >= r.offset && at < r.offset + 4u)
                owned = true;
        if (!owned)
            m_bytes[at] = data[i];
    }
}

// The same typed write as WireBlock::set, on bytes the caller holds; throws when the layout has no
// such field.
void setField(const BlockLayout &layout, std::span<uint8_t> bytes, std::string_view field,
              double value)
{
    store(findRow(layout, field), bytes, value);
}

// Takes a row already looked up, skipping the search by name.
void setField(const FieldRow &row, std::span<uint8_t> bytes, double value)
{
    store(row, bytes, value);
}

// Reads a field from bytes the caller holds; like setField, it throws on an unknown name.
double fieldValue(const BlockLayout &layout, std::span<const uint8_t> bytes, std::string_view field)
{
    return load(findRow(layout, field), bytes);
}

} // namespace sim
