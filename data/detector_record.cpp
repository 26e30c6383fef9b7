/*
 * Converts between the in-memory detector record and its fixed 2120-byte little-endian image. Each
 * sub-record has a table of rows, each an offset and either a member pointer or bytes with no
 * field, and a compile-time check makes sure the rows tile their section. forEachSection walks the
 * record, the system, concentration and correction blocks, and every channel with its
 * characteristic slots, passing each section's base offset. encodeImage and decodeImage share this
 * walk and differ only in put versus get. Block rows only reserve space for sub-records walked
 * separately.
 */
#include "data/detector_record.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <type_traits>
#include <variant>

#include "platform/codepage.h"

// ---------------------------------------------------------------------------------------------
// TFeaturesData

int TFeaturesData::columns() const
{
    // Counts only the columns of values actually present, not arrayCount.
    return static_cast<int>(data.size());
}

int TFeaturesData::rows() const
{
    // Without columns there are no rows.
    if (data.empty())
        return 0;
    // Takes the shortest column, so value(c, r) is present for every c when r < rows(). For
    // example, columns of 5 and 3 values give 3.
    std::size_t n = data.front().size();
    for (const std::vector<float> &column : data)
        n = std::min(n, column.size());
    return static_cast<int>(n);
}

float TFeaturesData::value(int column, int row) const
{
    // The column is checked before data is indexed; a short column is checked below.
    if (column < 0 || row < 0 || column >= columns())
        return 0;
    const std::vector<float> &values = data[static_cast<std::size_t>(column)];
    if (static_cast<std::size_t>(row) >= values.size())
        return 0;
    return values[static_cast<std::size_t>(row)];
}

const TFeaturesData *featureAt(const TArrayTFeaturesData &list, int32_t index)
{
    // Covers -1 (none) and any other negative index. The returned pointer lasts only while the
    // vector is not resized.
    if (index < 0 || static_cast<std::size_t>(index) >= list.size())
        return nullptr;
    return &list[static_cast<std::size_t>(index)];
}

// ---------------------------------------------------------------------------------------------
// Byte image

namespace {

// Field widths come from sizeof, so bool and float must have the image widths 1 and 4.
static_assert(sizeof(bool) == 1 && sizeof(float) == 4, "the image widths follow these types");

// Bytes of the image that hold no field. Encoding leaves them zero; decoding skips them.
struct Gap
{
    std::size_t bytes;
};
// Words that held 32-bit pointers (characteristic texts, value arrays, slot references) in the
// original layout. They mean nothing outside a running program, and writing real addresses
// would leak them into files users exchange, so they are written as zeros and never read.
struct PointerWords
{
    std::size_t count;
};
// A sub-record laid out by its own table.
struct Block
{
    // Only reserves the width. The sub-record's own rows are written through forEachSection.
    std::size_t bytes;
};

// A short string: a length byte and 127 Windows-1251 character bytes.
constexpr std::size_t kShortStringBytes = 1 + C_ShortString_Max;

// What one row of a layout table refers to: a field of the record S (its width follows from its
// type), or bytes that carry no field.
template <class S>
using Field = std::variant<uint8_t S::*, bool S::*, uint16_t S::*, uint32_t S::*, int32_t S::*,
                           int64_t S::*, float S::*, uint8_t (S::*)[C_Feature_Slots],
                           int32_t (S::*)[2], int32_t (S::*)[4], float (S::*)[2], float (S::*)[4],
                           float (S::*)[C_Conc_Count], std::string S::*, Gap, PointerWords, Block>;

template <class S> struct Row
{
    // Relative to the base offset of the section the row belongs to.
    std::size_t offset;
    Field<S> field;
};

constexpr std::size_t widthOf(Gap g)
{
    return g.bytes;
}
constexpr std::size_t widthOf(Block b)
{
    return b.bytes;
}
constexpr std::size_t widthOf(PointerWords p)
{
    return 4 * p.count;
}
// An array member counts as its element size times its count, so float[4] is 16 bytes. A string
// takes its length byte plus 127 bytes, 128 in all.
template <class S, class T> constexpr std::size_t widthOf(T S::*)
{
    if constexpr (std::is_same_v<T, std::string>)
        return kShortStringBytes;
    else
        return sizeof(T);
}

// True when the rows tile the section exactly: in order, without overlap or hole, ending at its
// size. A layout mistake then stops the build instead of shifting the fields after it.
template <class S, std::size_t N>
consteval bool tiles(const std::array<Row<S>, N> &rows, std::size_t size)
{
    // Worked on kCorrectRows: float to 4, uint8_t to 5, Gap 3 to 8, int32_t to 12, equal to the
    // size 12.
    std::size_t end = 0;
    for (const Row<S> &row : rows) {
        if (row.offset != end)
            return false;
        end += std::visit([](auto f) { return widthOf(f); }, row.field);
    }
    return end == size;
}

using DS = TTypeDevaseStructure;
using SP = TTypeSystemParametr;
using MP = TTypeMeasurParametr;
using CP = TTypeCorrectParametr;
using DC = TTypeDataCell;
using FD = TFeaturesData;

// 352 + 4 × 41 = 516, the start of the correction block; 516 + 12 = 528, where the channels begin.
constexpr std::size_t kOffsetCorrect = 516;
// Feature is four bytes at 72, so slots start at 76. 4 × 36 = 144 bytes reach 220, the pointer
// words reach 236, and FeatureIndex reaches 252.
constexpr std::size_t kOffsetFeatureRead = 76;

// UID int32_t[4] runs from 16 to 32, and the 128-byte UID_str from 32 to 160. The five 292-byte
// channels end at 1988, nameGA at 2116, and isp closes at 2120.
constexpr auto kRecordRows = std::to_array<Row<DS>>({
    {0, &DS::VersionPO},
    {4, &DS::TypeDev},
    {8, &DS::DataMake},
    {12, &DS::SerialMake},
    {16, &DS::UID},
    {32, &DS::UID_str},
    {C_Offset_SystemParametr, Block{C_Length_TTypeSystemParametr}},
    {C_Offset_Conc, Block{4 * C_Conc_Count}},
    {kOffsetCorrect, Block{12}},
    {C_Offset_Cell, Block{C_Channel_Count * C_Length_TTypeDataCell}},
    {C_Offset_nameGA, &DS::nameGA},
    {C_Offset_isp, &DS::isp},
});
static_assert(tiles(kRecordRows, C_Length_TTypeDevaseStructure));

// The uint16_t time fields take 2 bytes each. Gap{4} puts the int64_t Radio_Epid at 160, and the
// bool ExternFlash is padded by 3 bytes to 180.
constexpr auto kSystemRows = std::to_array<Row<SP>>({
    {0, &SP::TimeOledOff},
    {4, &SP::SoundOnOff},
    {8, &SP::VibroOnOff},
    {12, &SP::SoundHz},
    {16, &SP::ChargeOnOff},
    {20, &SP::Contrast},
    {24, &SP::AKBType},
    {28, &SP::SourceTemp},
    {32, &SP::KeySound},
    {36, &SP::Calibr_temp_coff},
    {40, &SP::Calibr_temp_value},
    {44, &SP::Calibr_press_coff},
    {48, &SP::Calibr_press_value},
    {52, &SP::HistoryAddr},
    {56, &SP::HistoryAddr_ext},
    {60, &SP::NumberPSB},
    {64, &SP::FaindRadio},
    {68, &SP::FaindPress},
    {72, &SP::FaindAxis},
    {76, &SP::SignalErorGA},
    {80, &SP::passw},
    {88, &SP::StepStop},
    {92, &SP::TimeOffBreak},
    {96, &SP::DataCopy},
    {100, &SP::SountTest},
    {104, &SP::VibroTest},
    {108, &SP::statusProgramm},
    {112, &SP::TimeYear},
    {114, &SP::TimeMonth},
    {116, &SP::TimeDay},
    {118, &SP::TimeHour},
    {120, &SP::TimeMin},
    {122, &SP::TimeSec},
    {124, &SP::TimeOnOff},
    {128, &SP::TimeOffAKB},
    {132, &SP::ComboBox_interval},
    {136, &SP::HistoryCount_Ev},
    {140, &SP::HistoryCount_Me},
    {144, &SP::HistoryCount_Ext},
    {148, &SP::Radio_onOf},
    {152, &SP::Radio_OnEpid},
    {156, Gap{4}},
    {160, &SP::Radio_Epid},
    {168, &SP::Radio_power},
    {172, &SP::RadioType},
    {176, &SP::ExternFlash},
    {177, Gap{3}},
    {180, &SP::TimeStepStop},
    {184, &SP::CorretPeriod},
    {188, &SP::errorCell},
});
static_assert(tiles(kSystemRows, C_Length_TTypeSystemParametr));

constexpr auto kMeasurRows = std::to_array<Row<MP>>({
    {0, &MP::Conc},
});
static_assert(tiles(kMeasurRows, 4 * C_Conc_Count));

constexpr auto kCorrectRows = std::to_array<Row<CP>>({
    {0, &CP::SetDataPgs},
    {4, &CP::resultError},
    {5, Gap{3}},
    {8, &CP::ch},
});
static_assert(tiles(kCorrectRows, 12));

// The five code bytes are padded to 8 before the floats. The two-element float arrays take 8 bytes
// and Porog 16.
constexpr auto kCellRows = std::to_array<Row<DC>>({
    {0, &DC::physics},
    {1, &DC::Unitp},
    {2, &DC::Unitp_scrin},
    {3, &DC::gas},
    {4, &DC::gas_scrin},
    {5, Gap{3}},
    {8, &DC::startRange},
    {12, &DC::EndRange},
    {16, &DC::startMeasure},
    {20, &DC::EndMeasure},
    {24, &DC::PGS},
    {32, &DC::Upgs},
    {40, &DC::Porog},
    {56, &DC::temp},
    {64, &DC::press},
    {72, &DC::Feature},
    {kOffsetFeatureRead, Block{C_Feature_Slots * C_Length_TFeaturesData}},
    {220, PointerWords{C_Feature_Slots}}, // FeatyreVect
    {236, &DC::FeatureIndex},
    {252, &DC::kys_csh},
    {256, &DC::kys_PGA},
    {260, &DC::kys_PGA_enable},
    {264, &DC::porog_enable},
    {268, &DC::porog_blok_enable},
    {272, &DC::data_correct},
    {276, &DC::sensor_type},
    {280, &DC::autoCalibrovka},
    {284, &DC::U_offset},
    {288, &DC::extra_param},
});
static_assert(tiles(kCellRows, C_Length_TTypeDataCell));

// Only mtype, mleng and arrayCount are stored, so texts and data never appear in the image.
constexpr auto kFeatureRows = std::to_array<Row<FD>>({
    {0, &FD::mtype},
    {1, Gap{3}},
    {4, PointerWords{1}}, // mNote
    {8, &FD::mleng},
    {12, PointerWords{4}}, // mGas, mRange, nUnit, nameFile
    {28, &FD::arrayCount},
    {32, PointerWords{1}}, // data
});
static_assert(tiles(kFeatureRows, C_Length_TFeaturesData));

// These restate, in the header's own constants, the section boundaries the record table already
// checks.
static_assert(C_Offset_SystemParametr + C_Length_TTypeSystemParametr == C_Offset_Conc);
static_assert(C_Offset_Conc + 4 * C_Conc_Count == kOffsetCorrect);
static_assert(kOffsetCorrect + 12 == C_Offset_Cell);
static_assert(C_Offset_Cell + C_Channel_Count * C_Length_TTypeDataCell == C_Offset_nameGA);
static_assert(C_Offset_nameGA + kShortStringBytes == C_Offset_isp);

// Calls fn(base offset, sub-record, its rows) for every section of the image, outermost first.
// Record is TTypeDevaseStructure, const or not, so one walk serves both directions.
template <class Record, class Fn> void forEachSection(Record &record, Fn &&fn)
{
    // Each call passes an absolute base, so the order of calls does not change the image.
    fn(std::size_t{0}, record, kRecordRows);
    fn(C_Offset_SystemParametr, record.SystemParametr, kSystemRows);
    fn(C_Offset_Conc, record.MeasurParametr, kMeasurRows);
    fn(kOffsetCorrect, record.CorrectParametr, kCorrectRows);
    for (std::size_t k = 0; k < C_Channel_Count; ++k) {
        // For example, channel 1 starts at 528 + 292 = 820, and its slot 2 at 820 + 76 + 2 × 36 =
        // 968.
        const std::size_t cellBase = C_Offset_Cell + k * C_Length_TTypeDataCell;
        fn(cellBase, record.cell[k], kCellRows);
        for (std::size_t f = 0; f < C_Feature_Slots; ++f)
            fn(cellBase + kOffsetFeatureRead + f * C_Length_TFeaturesData,
               record.cell[k].FeatureRead[f], kFeatureRows);
    }
}

// Writes the lowest byte first. For example, 0x1234 at width 2 is stored as 34 12. Width is at
// most 8.
void putLe(std::span<uint8_t> image, std::size_t at, uint64_t v, std::size_t width)
{
    for (std::size_t i = 0; i < width; ++i)
        image[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// The reverse of putLe. Bytes are zero-extended into 64 bits, low byte first.
uint64_t getLe(std::span<const uint8_t> image, std::size_t at, std::size_t width)
{
    uint64_t v = 0;
    for (std::size_t i = 0; i < width; ++i)
        v |= uint64_t(image[at + i]) << (8 * i);
    return v;
}

template <class T> void put(std::span<uint8_t> image, std::size_t at, const T &v)
{
    // Array elements go one by one at a stride of the element size, in the same order as widthOf
    // counts them.
    if constexpr (std::is_array_v<T>) {
        using E = std::remove_extent_t<T>;
        for (std::size_t i = 0; i < std::extent_v<T>; ++i)
            put(image, at + i * sizeof(E), v[i]);
    } else if constexpr (std::is_same_v<T, std::string>) {
        // Converted to Windows-1251 first, so the 127-byte limit applies to single-byte
        // characters. Bytes after the length are left as the image already has them; encodeImage
        // starts them at zero.
        std::string bytes = platform::toCp1251(v);
        if (bytes.size() > C_ShortString_Max)
            bytes.resize(C_ShortString_Max);
        image[at] = static_cast<uint8_t>(bytes.size());
        std::copy(bytes.begin(), bytes.end(), image.begin() + static_cast<std::ptrdiff_t>(at + 1));
    } else if constexpr (std::is_same_v<T, bool>) {
        image[at] = v ? 1 : 0;
    } else if constexpr (std::is_same_v<T, float>) {
        // bit_cast keeps the float's exact bits, NaN included.
        putLe(image, at, std::bit_cast<uint32_t>(v), 4);
    } else {
        // Signed values go through their unsigned type, so -1 as int32_t is written as FF FF FF
        // FF.
        putLe(image, at, static_cast<std::make_unsigned_t<T>>(v), sizeof(T));
    }
}

template <class T> void get(std::span<const uint8_t> image, std::size_t at, T &v)
{
    if constexpr (std::is_array_v<T>) {
        using E = std::remove_extent_t<T>;
        for (std::size_t i = 0; i < std::extent_v<T>; ++i)
            get(image, at + i * sizeof(E), v[i]);
    } else if constexpr (std::is_same_v<T, std::string>) {
        // A length byte above 127 would run into the next field: clamp it.
        const std::size_t length = std::min<std::size_t>(image[at], C_ShortString_Max);
        // At most 127 bytes after the length byte, which stay within the 128 bytes the string row
        // reserves.
        const auto first = reinterpret_cast<const char *>(image.data() + at + 1);
        v = platform::fromCp1251(std::string_view(first, length));
    } else if constexpr (std::is_same_v<T, bool>) {
        // Any nonzero byte reads as true, not only 1.
        v = image[at] != 0;
    } else if constexpr (std::is_same_v<T, float>) {
        v = std::bit_cast<float>(static_cast<uint32_t>(getLe(image, at, 4)));
    } else {
        // The reverse of put: FF FF FF FF becomes 0xFFFFFFFF, and converting it to int32_t gives
        // -1.
        v = static_cast<T>(static_cast<std::make_unsigned_t<T>>(getLe(image, at, sizeof(T))));
    }
}

// True for member pointers, array members included. It is false for Gap, PointerWords and Block,
// which carry no field.
template <class T> constexpr bool isField = std::is_member_object_pointer_v<T>;

} // namespace

TDeviceImage encodeImage(const TTypeDevaseStructure &record)
{
    TDeviceImage image{}; // gaps and pointer words stay zero
    forEachSection(record, [&](std::size_t base, const auto &section, const auto &rows) {
        for (const auto &row : rows)
            std::visit(
                [&](auto f) {
                    // section.*f compiles only for member pointers, so the check must be made at
                    // compile time.
                    if constexpr (isField<decltype(f)>)
                        put(image, base + row.offset, section.*f);
                },
                row.field);
    });
    return image;
}

TTypeDevaseStructure decodeImage(std::span<const uint8_t, C_Length_TTypeDevaseStructure> image)
{
    // Members outside the image keep their defaults: readState, FeatyreVect as null,
    // characteristic texts and data empty.
    TTypeDevaseStructure record;
    forEachSection(record, [&](std::size_t base, auto &section, const auto &rows) {
        for (const auto &row : rows)
            std::visit(
                [&](auto f) {
                    if constexpr (isField<decltype(f)>)
                        get(image, base + row.offset, section.*f);
                },
                row.field);
    });
    // The stored index pointed into a list of the program that wrote the file; only its range
    // can be checked here, and a damaged one must not index anything later.
    for (TTypeDataCell &cell : record.cell)
        for (int32_t &index : cell.FeatureIndex)
            if (index < -1 || index > C_FeatureIndex_Max)
                index = -1;
    return record;
}

std::string makeUidString(const TTypeDevaseStructure &record)
{
    // At most 4 + 3 × 8 = 28 digits plus the terminator, so 32 bytes always suffice.
    char text[32];
    // Masking keeps SerialMake to four hex digits. For example, 0x12345 prints as 2345. Casting
    // the UID words to unsigned prints negative words as eight digits.
    std::snprintf(text, sizeof text, "%04X%08X%08X%08X",
                  static_cast<unsigned>(static_cast<uint32_t>(record.SerialMake) & 0xFFFF),
                  static_cast<unsigned>(record.UID[0]), static_cast<unsigned>(record.UID[1]),
                  static_cast<unsigned>(record.UID[2]));
    return text;
}
