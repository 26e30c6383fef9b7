/*
 * Moves values between the detector's register blocks and the record through tables of rows. Each
 * row gives a byte offset, an encoding, a direction and accessor function pointers. decodeRows
 * fills the record from a reply, and encodeRows fills an outgoing block. confirmRows encodes the
 * staged values and decodes them again, so the record takes over exactly what the frame carried.
 * Characteristic slots use their own layout: a header word followed by point pairs. A row whose
 * four bytes lie past the block's end is skipped, so a short block leaves the later fields
 * unchanged.
 */
#include "link/detector_blocks.h"

#include <algorithm>
#include <array>
#include <type_traits>

#include <QDate>
#include <QTime>

#include "link/frame_codec.h"

namespace wire {
namespace {

// I: big-endian integer; D: big-endian packed decimal; L: little-endian word as it is;
// S: little-endian IEEE single.
enum class Enc : uint8_t
{
    I,
    D,
    L,
    S
};
// Detector: read from the detector, written back as 0 (the detector owns the value).
// OneShot: sent as the batch set it and never taken over (a test output the detector does not
// keep).
enum class Dir : uint8_t
{
    Both,
    Detector,
    OneShot
};

// A row has word accessors (I, L) or real accessors (D, S), and the other pair is null. Encoding
// writes 0 for a missing getter, and decoding skips a missing setter.
template <class R> struct Row
{
    // Byte offset of the row's four bytes within the block.
    uint16_t offset;
    Enc enc;
    Dir dir;
    uint32_t (*getWord)(const R &);
    void (*setWord)(R &, uint32_t);
    float (*getReal)(const R &);
    void (*setReal)(R &, float);
};

template <class R>
void decodeRows(std::span<const Row<R>> rows, std::span<const uint8_t> block, R &r)
{
    for (const Row<R> &row : rows) {
        // A row needs offset + 4 bytes. Example: in a 50-byte block the row at 44 is decoded (48 ≤
        // 50), and the row at 48 (52 > 50) is skipped, leaving its field as it was.
        if (std::size_t(row.offset) + 4 > block.size())
            continue;
        switch (row.enc) {
        case Enc::I:
            if (row.setWord)
                row.setWord(r, modbus::getBe32(block, row.offset));
            break;
        case Enc::L:
            if (row.setWord)
                row.setWord(r, modbus::getLe32(block, row.offset));
            break;
        case Enc::D:
            // Packed decimal comes back as a float through the real setter.
            if (row.setReal)
                row.setReal(r, modbus::getBcd(block, row.offset));
            break;
        case Enc::S:
            if (row.setReal)
                row.setReal(r, modbus::getLeFloat(block, row.offset));
            break;
        }
    }
}

// Bytes that no row covers keep whatever `out` held, which is why encodeWholeChannel fills with
// 0xFF and encodeSupplementary zeroes first. OneShot rows are encoded like Both rows.
template <class R> void encodeRows(std::span<const Row<R>> rows, const R &r, std::span<uint8_t> out)
{
    for (const Row<R> &row : rows) {
        if (std::size_t(row.offset) + 4 > out.size())
            continue;
        if (row.dir == Dir::Detector) {
            // A detector-owned value goes out as 0 whatever the record holds.
            modbus::setBe32(out, row.offset, 0);
            continue;
        }
        switch (row.enc) {
        case Enc::I:
            modbus::setBe32(out, row.offset, row.getWord ? row.getWord(r) : 0);
            break;
        case Enc::L:
            modbus::setLe32(out, row.offset, row.getWord ? row.getWord(r) : 0);
            break;
        case Enc::D:
            modbus::setBcd(out, row.offset, row.getReal ? row.getReal(r) : 0.0);
            break;
        case Enc::S:
            modbus::setLeFloat(out, row.offset, row.getReal ? row.getReal(r) : 0.0f);
            break;
        }
    }
}

// Takes over what a write of these rows carried from `staged`: encoded, then decoded again, row
// by row, skipping the rows the detector owns.
template <class R, std::size_t N>
void confirmRows(std::span<const Row<R>> rows, const R &staged, R &record)
{
    // N is the size of the block these rows fit in. Only Both rows are decoded back, one at a
    // time, so detector-owned and one-shot fields in `record` keep their values. The round trip
    // stores what the detector will read back: a one-byte field keeps only the low byte of its
    // word, and a D value keeps only what packed decimal carries.
    std::array<uint8_t, N> block{};
    encodeRows<R>(rows, staged, block);
    for (const Row<R> &row : rows)
        if (row.dir == Dir::Both)
            decodeRows<R>(std::span<const Row<R>>(&row, 1), block, record);
}

// For an indexed member such as UID[0], decltype gives a reference. Plain strips the reference and
// const so the cast names the element type.
template <class T> using Plain = std::remove_cvref_t<T>;

// Rows for a field of R: a one-byte field takes the low byte of its word.
#define WORD(off, enc, dir, expr)                                                                  \
    Row<R>                                                                                         \
    {                                                                                              \
        off, Enc::enc, Dir::dir, [](const R &r) { return static_cast<uint32_t>(r.expr); },         \
            [](R &r, uint32_t w) { r.expr = static_cast<Plain<decltype(r.expr)>>(w); }, nullptr,   \
            nullptr                                                                                \
    }
// The float is assigned to the field, converting to the field's type. REAL rows are always packed
// decimal and travel both ways.
#define REAL(off, expr)                                                                            \
    Row<R>                                                                                         \
    {                                                                                              \
        off, Enc::D, Dir::Both, nullptr, nullptr,                                                  \
            [](const R &r) { return static_cast<float>(r.expr); }, [](R &r, float v) {             \
                r.expr = v;                                                                        \
            }                                                                                      \
    }
#define INT(off, expr) WORD(off, I, Both, expr)
#define DETECTOR(off, expr) WORD(off, I, Detector, expr)

namespace version {
using R = TTypeDevaseStructure;
// Seven words, offsets 0 to 24. Decode only: decodeVersion is their one user in this file.
constexpr Row<R> rows[] = {
    INT(0, VersionPO), INT(4, TypeDev), INT(8, DataMake), INT(12, SerialMake),
    INT(16, UID[0]),   INT(20, UID[1]), INT(24, UID[2]),
};
} // namespace version

namespace system_block {
using R = TTypeDevaseStructure;
// Also carries TypeDev, DataMake and SerialMake, so a system read refreshes them just as a version
// read does.
constexpr Row<R> rows[] = {
    INT(0, SystemParametr.TimeOledOff),
    INT(4, SystemParametr.SoundOnOff),
    INT(8, SystemParametr.VibroOnOff),
    INT(12, SystemParametr.SoundHz),
    INT(16, SystemParametr.ChargeOnOff),
    INT(20, SystemParametr.Contrast),
    INT(24, SystemParametr.AKBType),
    INT(28, SystemParametr.SourceTemp),
    INT(32, SystemParametr.KeySound),
    INT(36, TypeDev),
    INT(40, DataMake),
    INT(44, SerialMake),
    // The wire has value before coefficient; the record the other way round.
    REAL(48, SystemParametr.Calibr_temp_value),
    REAL(52, SystemParametr.Calibr_temp_coff),
    REAL(56, SystemParametr.Calibr_press_value),
    REAL(60, SystemParametr.Calibr_press_coff),
    // Archive vector: bit 31 says the archive is in external memory, bits 0-30 its position.
    Row<R>{64, Enc::I, Dir::Detector, nullptr,
           [](R &r, uint32_t w) {
               // Example: w = 0x80001000 gives ExternFlash true and HistoryAddr 0x1000 (4096).
               r.SystemParametr.ExternFlash = (w >> 31) != 0;
               r.SystemParametr.HistoryAddr = static_cast<int32_t>(w & 0x7FFFFFFFu);
           },
           nullptr, nullptr},
    DETECTOR(68, SystemParametr.NumberPSB),
    DETECTOR(72, SystemParametr.FaindRadio),
    DETECTOR(76, SystemParametr.FaindPress),
    DETECTOR(80, SystemParametr.FaindAxis),
    INT(84, SystemParametr.SignalErorGA),
    INT(88, SystemParametr.passw[0]),
    INT(92, SystemParametr.passw[1]),
    INT(96, SystemParametr.TimeOffBreak),
    INT(100, SystemParametr.StepStop),
    DETECTOR(104, SystemParametr.DataCopy),
    INT(108, SystemParametr.Radio_onOf),
    INT(112, SystemParametr.Radio_OnEpid),
    INT(116, SystemParametr.Radio_power),
    INT(120, SystemParametr.RadioType),
    Row<R>{124, Enc::I, Dir::Both,
           [](const R &r) { return static_cast<uint32_t>(r.SystemParametr.Radio_Epid); },
           [](R &r, uint32_t w) {
               const uint64_t v = static_cast<uint64_t>(r.SystemParametr.Radio_Epid);
               // Only the low half is replaced and the high half is kept, so the rows at 124 and
               // 128 rebuild the 64-bit value in either order. Example: 0x0000000500000007 goes
               // out as 7 at 124 and 5 at 128.
               r.SystemParametr.Radio_Epid = static_cast<int64_t>((v & ~0xFFFFFFFFull) | w);
           },
           nullptr, nullptr},
    Row<R>{128, Enc::I, Dir::Both,
           [](const R &r) {
               return static_cast<uint32_t>(static_cast<uint64_t>(r.SystemParametr.Radio_Epid) >>
                                            32);
           },
           [](R &r, uint32_t w) {
               const uint64_t v = static_cast<uint64_t>(r.SystemParametr.Radio_Epid);
               r.SystemParametr.Radio_Epid =
                   static_cast<int64_t>((v & 0xFFFFFFFFull) | (uint64_t(w) << 32));
           },
           nullptr, nullptr},
};
} // namespace system_block

namespace channel_block {
using R = TTypeDataCell;
// Thirty rows at offsets 0 to 116, so the block needs 120 bytes for every row to apply.
constexpr Row<R> rows[] = {
    INT(0, Unitp),
    INT(4, Unitp_scrin),
    INT(8, gas),
    INT(12, gas_scrin),
    REAL(16, startRange),
    REAL(20, EndRange),
    REAL(24, startMeasure),
    REAL(28, EndMeasure),
    REAL(32, PGS[0]),
    REAL(36, PGS[1]),
    REAL(40, Porog[0]),
    REAL(44, Porog[1]),
    REAL(48, Porog[2]),
    REAL(52, Porog[3]),
    REAL(56, Upgs[0]),
    REAL(60, Upgs[1]),
    REAL(64, temp[0]),
    REAL(68, temp[1]),
    REAL(72, kys_csh),
    REAL(76, kys_PGA),
    INT(80, kys_PGA_enable),
    INT(84, porog_enable),
    INT(88, data_correct),
    // The sensor word is kept whole, the sensor kind is its low byte and is what goes back.
    Row<R>{92, Enc::I, Dir::Both, [](const R &r) { return static_cast<uint32_t>(r.physics); },
           [](R &r, uint32_t w) {
               // Example: a read of 0x00000305 stores sensor_type 0x305 and physics 5. A write
               // sends physics, so it goes out as 5 with the upper bits zero.
               r.sensor_type = static_cast<int32_t>(w);
               r.physics = static_cast<uint8_t>(w);
           },
           nullptr, nullptr},
    REAL(96, press[0]),
    REAL(100, press[1]),
    INT(104, autoCalibrovka),
    REAL(108, U_offset),
    WORD(112, L, Both, porog_blok_enable),
    REAL(116, extra_param),
};
} // namespace channel_block

namespace direct_block {
using R = TTypeDevaseStructure;
// The test outputs are encoded from the record but are OneShot, so confirmRows never copies them
// into the record.
constexpr Row<R> rows[] = {
    INT(0, SystemParametr.ChargeOnOff),
    INT(4, SystemParametr.SoundOnOff),
    INT(8, SystemParametr.VibroOnOff),
    WORD(12, I, OneShot, SystemParametr.SountTest),
    WORD(16, I, OneShot, SystemParametr.VibroTest),
};
} // namespace direct_block

namespace temp_block {
using R = TTypeDevaseStructure;
// The same two fields the system block carries at 48 and 52, written on their own.
constexpr Row<R> rows[] = {
    REAL(0, SystemParametr.Calibr_temp_value),
    REAL(4, SystemParametr.Calibr_temp_coff),
};
} // namespace temp_block

namespace correction_block {
using R = TTypeDevaseStructure;
// The channel number as an integer, then the mixture value in packed decimal.
constexpr Row<R> rows[] = {
    INT(0, CorrectParametr.ch),
    REAL(4, CorrectParametr.SetDataPgs),
};
} // namespace correction_block

namespace supplementary_block {
using R = TTypeDevaseStructure;
constexpr Row<R> rows[] = {
    INT(0, SystemParametr.TimeStepStop),
    INT(4, SystemParametr.CorretPeriod),
};
} // namespace supplementary_block

namespace live_block {
using R = TTypeDevaseStructure;
// The lambdas must stay captureless to convert to function pointers, so the Conc index is a
// template argument and not a runtime value.
template <std::size_t N> constexpr Row<R> conc(uint16_t offset)
{
    return REAL(offset, MeasurParametr.Conc[N]);
}
// Twenty-three concentrations at 0 to 88, then two time words, Conc[23], the error word and
// Conc[27]: 28 words, 112 bytes.
constexpr Row<R> rows[] = {
    conc<0>(0),
    conc<1>(4),
    conc<2>(8),
    conc<3>(12),
    conc<4>(16),
    conc<5>(20),
    conc<6>(24),
    conc<7>(28),
    conc<8>(32),
    conc<9>(36),
    conc<10>(40),
    conc<11>(44),
    conc<12>(48),
    conc<13>(52),
    conc<14>(56),
    conc<15>(60),
    conc<16>(64),
    conc<17>(68),
    conc<18>(72),
    conc<19>(76),
    conc<20>(80),
    conc<21>(84),
    conc<22>(88),
    Row<R>{92, Enc::I, Dir::Both, nullptr,
           [](R &r, uint32_t w) {
               // Seconds in the low byte, minutes next, hours above them. Example: 0x000C1E05
               // gives 12:30:05.
               r.SystemParametr.TimeSec = uint16_t(w & 0xFF);
               r.SystemParametr.TimeMin = uint16_t((w >> 8) & 0xFF);
               r.SystemParametr.TimeHour = uint16_t((w >> 16) & 0xFF);
           },
           nullptr, nullptr},
    Row<R>{96, Enc::I, Dir::Both, nullptr,
           [](R &r, uint32_t w) {
               r.SystemParametr.TimeDay = uint16_t(w & 0xFF);
               r.SystemParametr.TimeMonth = uint16_t((w >> 8) & 0xFF);
               // The year takes the whole upper 16 bits, and month and day take one byte each.
               r.SystemParametr.TimeYear = uint16_t(w >> 16);
           },
           nullptr, nullptr},
    conc<23>(100), // estimated time in minutes
    INT(104, SystemParametr.errorCell),
    conc<27>(108), // the fifth channel's value
};
} // namespace live_block

#undef WORD
#undef REAL
#undef INT
#undef DETECTOR

} // namespace

// Kinds 1, 2 and 4 are accepted; 0, 3 and any other value are not.
bool slotKindAccepted(uint8_t kind)
{
    return kind == 1 || kind == 2 || kind == 4;
}

void decodeVersion(std::span<const uint8_t> block, TTypeDevaseStructure &record)
{
    decodeRows<TTypeDevaseStructure>(version::rows, block, record);
}

void decodeSystem(std::span<const uint8_t> block, TTypeDevaseStructure &record)
{
    decodeRows<TTypeDevaseStructure>(system_block::rows, block, record);
}

void cWrite__gasAlertSys(const TTypeDevaseStructure &record, std::span<uint8_t> out)
{
    // Detector-owned rows, the archive vector among them, go out as 0.
    encodeRows<TTypeDevaseStructure>(system_block::rows, record, out.first(C_System_Block));
}

void decodeChannel(std::span<const uint8_t> block, TTypeDataCell &cell)
{
    decodeRows<TTypeDataCell>(channel_block::rows, block, cell);
}

void cWrite__Cell_0_do(const TTypeDataCell &cell, std::span<uint8_t> out)
{
    encodeRows<TTypeDataCell>(channel_block::rows, cell, out.first(C_Channel_Block));
}

// Header word, little-endian: kind in the low byte, announced point count in the top 16 bits.
// Point i follows as two little-endian floats at 4 + 8i and 8 + 8i. The count decoded is limited
// by the bytes present and by C_Slot_Max_Points.
SlotReadResult decodeSlot(std::span<const uint8_t> area, TTypeDataCell &cell, std::size_t slot)
{
    SlotReadResult result;
    if (area.size() < 4 || slot >= C_Feature_Slots)
        return result;
    const uint32_t header = modbus::getLe32(area, 0);
    const uint8_t kind = static_cast<uint8_t>(header & 0xFF);
    result.announced = static_cast<int>(header >> 16);
    TFeaturesData &read = cell.FeatureRead[slot];
    if (!slotKindAccepted(kind)) {
        // The slot holds nothing this program can use: drop the choice, and keep mleng true to
        // the data beside it so that no reader loops past the values.
        read.mtype = 0;
        read.mleng = 0;
        cell.Feature[slot] = 0;
        cell.FeatyreVect[slot].reset();
        cell.FeatureIndex[slot] = -1;
        return result;
    }
    // Example: an 84-byte area that announces 12 points leaves room for (84 − 4) / 8 = 10, so 10
    // are decoded, provided C_Slot_Max_Points is at least 10.
    const int room = static_cast<int>(
        std::min<std::size_t>((area.size() - 4) / 8, std::size_t(C_Slot_Max_Points)));
    result.accepted = true;
    result.decoded = std::min(result.announced, room);
    read.mtype = kind;
    // A slot always decodes into two columns.
    read.arrayCount = 2;
    read.mleng = result.decoded;
    read.data.assign(2, std::vector<float>(std::size_t(result.decoded)));
    for (int i = 0; i < result.decoded; ++i) {
        read.data[0][std::size_t(i)] = modbus::getLeFloat(area, 4 + 8 * std::size_t(i));
        read.data[1][std::size_t(i)] = modbus::getLeFloat(area, 8 + 8 * std::size_t(i));
    }
    return result;
}

std::string slotWriteProblem(const TFeaturesData *feature)
{
    // No characteristic is no problem: the slot is then written as an empty header.
    if (!feature)
        return {};
    if (feature->mleng < 0 || feature->mleng > C_Slot_Max_Points)
        return "характеристика \"" + feature->mNote + "\" имеет " + std::to_string(feature->mleng) +
               " точек, в канал записывается не более " + std::to_string(C_Slot_Max_Points);
    if (feature->columns() < 2)
        return "характеристика \"" + feature->mNote +
               "\" имеет меньше двух столбцов и не может быть записана";
    if (feature->rows() < feature->mleng)
        return "характеристика \"" + feature->mNote + "\" содержит меньше точек, чем заявлено";
    return {};
}

// For a characteristic that passes slotWriteProblem, this is the length cWrite__Cell_x_do_fo
// writes. Example: mleng 10 gives 84.
std::size_t slotBlockLength(const TFeaturesData *feature)
{
    if (!feature)
        return 4;
    return 4 + 8 * std::size_t(std::clamp(feature->mleng, 0, C_Slot_Max_Points));
}

std::size_t cWrite__Cell_x_do_fo(const TFeaturesData *feature, std::span<uint8_t> out)
{
    // An empty slot or an unwritable characteristic leaves only a zero header. A read back takes
    // kind 0 as nothing chosen.
    if (!feature || !slotWriteProblem(feature).empty()) {
        modbus::setLe32(out, 0, 0);
        return 4;
    }
    const auto points = std::size_t(feature->mleng);
    // Example: 10 points of type 2 give the header 0x000A0002. decodeSlot reads only the low byte
    // of the type.
    modbus::setLe32(out, 0, uint32_t(points) << 16 | (uint32_t(feature->mtype) & 0xFFFF));
    for (std::size_t i = 0; i < points; ++i) {
        modbus::setLeFloat(out, 4 + 8 * i, feature->value(0, int(i)));
        modbus::setLeFloat(out, 8 + 8 * i, feature->value(1, int(i)));
    }
    return 4 + 8 * points;
}

void encodeWholeChannel(const TTypeDataCell &cell, std::span<uint8_t> out)
{
    // Gaps between the channel block and the slots, and after short slots, stay 0xFF. The channel
    // block sits at offset 0, and slot f sits at C_Whole_Channel_Slot_Step × (f + 1).
    out = out.first(C_Whole_Channel_Data);
    std::fill(out.begin(), out.end(), uint8_t(0xFF));
    cWrite__Cell_0_do(cell, out);
    for (std::size_t f = 0; f < C_Feature_Slots; ++f) {
        const std::size_t at = C_Whole_Channel_Slot_Step * (f + 1);
        cWrite__Cell_x_do_fo(cell.FeatyreVect[f].get(), out.subspan(at));
    }
}

void decodeLive(std::span<const uint8_t> block, std::size_t values, TTypeDevaseStructure &record)
{
    // Only the first `values` words are decoded. Example: values = 23 covers 92 bytes, so the
    // concentrations are filled and the time rows are skipped.
    values = std::min(values, C_Live_Values);
    decodeRows<TTypeDevaseStructure>(live_block::rows,
                                     block.first(std::min(block.size(), 4 * values)), record);
}

void cWrite__gasAlertSysNotFlash(const TTypeDevaseStructure &record, std::span<uint8_t> out)
{
    encodeRows<TTypeDevaseStructure>(direct_block::rows, record, out.first(C_Direct_Block));
}

void cWrite__gasAlertSys_temp_corr(const TTypeDevaseStructure &record, std::span<uint8_t> out)
{
    encodeRows<TTypeDevaseStructure>(temp_block::rows, record, out.first(C_Pair_Block));
}

void encodeCorrection(const TTypeDevaseStructure &record, std::span<uint8_t> out)
{
    encodeRows<TTypeDevaseStructure>(correction_block::rows, record, out.first(C_Pair_Block));
}

void encodeBoardTest(std::span<uint8_t> out)
{
    // Fixed words 0 and 1, whatever the record holds.
    modbus::setBe32(out, 0, 0);
    modbus::setBe32(out, 4, 1);
}

void encodeTime(const QDateTime &time, std::span<uint8_t> out)
{
    const QTime t = time.time();
    const QDate d = time.date();
    // Same layout the live block decodes: hour, minute, second from the third byte down. The date
    // word likewise puts the year in the top 16 bits.
    modbus::setBe32(out, 0,
                    uint32_t(t.hour()) << 16 | uint32_t(t.minute()) << 8 | uint32_t(t.second()));
    modbus::setBe32(out, 4,
                    uint32_t(d.year()) << 16 | uint32_t(d.month()) << 8 | uint32_t(d.day()));
}

void encodeSupplementary(const TTypeDevaseStructure &record, std::span<uint8_t> out)
{
    out = out.first(C_Supplementary_Write);
    // Bytes past the two rows go out as zero.
    std::fill(out.begin(), out.end(), uint8_t(0));
    encodeRows<TTypeDevaseStructure>(supplementary_block::rows, record, out);
}

void decodeSupplementary(std::span<const uint8_t> block, TTypeDevaseStructure &record)
{
    decodeRows<TTypeDevaseStructure>(supplementary_block::rows, block, record);
}

} // namespace wire

namespace wire {

void confirmSystem(const TTypeDevaseStructure &staged, TTypeDevaseStructure &record)
{
    // The archive vector and the other detector-owned words keep the record's values.
    confirmRows<TTypeDevaseStructure, C_System_Block>(system_block::rows, staged, record);
}

void confirmChannel(const TTypeDataCell &staged, TTypeDataCell &cell)
{
    confirmRows<TTypeDataCell, C_Channel_Block>(channel_block::rows, staged, cell);
}

void confirmSlot(const TTypeDataCell &staged, TTypeDataCell &cell, std::size_t slot)
{
    if (slot >= C_Feature_Slots)
        return;
    // Big enough for a slot with the most points cWrite__Cell_x_do_fo can write.
    std::array<uint8_t, 4 + 8 * C_Slot_Max_Points> area{};
    const std::size_t n = cWrite__Cell_x_do_fo(staged.FeatyreVect[slot].get(), area);
    // Decoding the encoded slot sets FeatureRead as a read back would. With no staged
    // characteristic, the zero header clears the choice, and the empty choice is then copied from
    // staged.
    const SlotReadResult read = decodeSlot(std::span<const uint8_t>(area.data(), n), cell, slot);
    // A kind that a read back would not take leaves the slot as a read leaves it: nothing chosen.
    if (!read.accepted && staged.FeatyreVect[slot])
        return;
    cell.Feature[slot] = staged.Feature[slot];
    cell.FeatyreVect[slot] = staged.FeatyreVect[slot];
    cell.FeatureIndex[slot] = staged.FeatureIndex[slot];
}

void confirmDirect(const TTypeDevaseStructure &staged, TTypeDevaseStructure &record)
{
    // A write that set the board-test value must not leave it in the record: the previous charge
    // setting is put back.
    const uint32_t charge = record.SystemParametr.ChargeOnOff;
    confirmRows<TTypeDevaseStructure, C_Direct_Block>(direct_block::rows, staged, record);
    if (staged.SystemParametr.ChargeOnOff == C_Charge_BoardTest)
        record.SystemParametr.ChargeOnOff = charge;
}

void confirmTempCalibration(const TTypeDevaseStructure &staged, TTypeDevaseStructure &record)
{
    confirmRows<TTypeDevaseStructure, C_Pair_Block>(temp_block::rows, staged, record);
}

void confirmSupplementary(const TTypeDevaseStructure &staged, TTypeDevaseStructure &record)
{
    confirmRows<TTypeDevaseStructure, C_Supplementary_Write>(supplementary_block::rows, staged,
                                                             record);
}

} // namespace wire
