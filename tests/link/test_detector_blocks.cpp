// Block layouts between the detector record and the wire: round trips, the words the program
// never writes back, characteristic slots, the whole-channel area and the live values.

#include <gtest/gtest.h>

#include <QDate>
#include <QTime>

#include <cstring>
#include <memory>
#include <vector>

#include "link/command_set.h"
#include "link/detector_blocks.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Writes w big-endian, most significant byte first, into the four bytes starting at `at`; b must
// already be long enough, since the indexing does no bounds check.
void putBe(Bytes &b, std::size_t at, uint32_t w)
{
    for (int i = 0; i < 4; ++i)
        b[at + std::size_t(i)] = uint8_t(w >> (24 - 8 * i));
}

// Reads the four bytes at `at` as one big-endian word, the inverse of putBe, so a test can compare
// encoder output word by word.
uint32_t be(const Bytes &b, std::size_t at)
{
    return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
}

// Little-endian counterpart of putBe, least significant byte first; used for the slot header, the
// slot floats and the channel word at offset 112.
void putLe(Bytes &b, std::size_t at, uint32_t w)
{
    for (int i = 0; i < 4; ++i)
        b[at + std::size_t(i)] = uint8_t(w >> (8 * i));
}

// Copies the float's bit pattern into a word through memcpy, which avoids reading a float through
// an integer pointer, then stores the word little-endian as the slot area holds it.
void putLeFloat(Bytes &b, std::size_t at, float v)
{
    uint32_t w;
    std::memcpy(&w, &v, 4);
    putLe(b, at, w);
}

// Packed decimals that encode back to the same word.
constexpr uint32_t kDecimals[] = {0x04123400, 0x85250000, 0x00999999, 0x07000000, 0x03100500};

TEST(SystemBlock, RoundTripSendsZeroInTheDetectorsOwnWords)
{
    Bytes block(wire::C_System_Block);
    const std::size_t decimals[] = {48, 52, 56, 60};
    for (std::size_t at = 0; at < block.size(); at += 4)
        putBe(block, at, uint32_t(0x01000000 + at * 3 + 1));
    for (std::size_t i = 0; i < 4; ++i)
        putBe(block, decimals[i], kDecimals[i]);
    // The top bit of word 64 sets ExternFlash and the low bits give HistoryAddr, as the checks
    // below and the cleared-bit case at the end show.
    putBe(block, 64, 0x80001234);

    TTypeDevaseStructure record;
    wire::decodeSystem(block, record);
    EXPECT_TRUE(record.SystemParametr.ExternFlash);
    EXPECT_EQ(record.SystemParametr.HistoryAddr, 0x1234);
    EXPECT_EQ(record.TypeDev, int32_t(be(block, 36)));
    EXPECT_EQ(record.SystemParametr.passw[1], int32_t(be(block, 92)));
    EXPECT_FLOAT_EQ(record.SystemParametr.Calibr_temp_value, 12.34f);
    EXPECT_FLOAT_EQ(record.SystemParametr.Calibr_temp_coff, -2.5f);
    // Radio_Epid spans two words: offset 124 supplies the low 32 bits and offset 128 the high 32.
    EXPECT_EQ(uint64_t(record.SystemParametr.Radio_Epid),
              uint64_t(be(block, 128)) << 32 | be(block, 124));
    EXPECT_EQ(record.SystemParametr.SoundOnOff, be(block, 4));

    // Prefilling with 0xAB means any word the encoder skips reads 0xABABABAB, which matches no
    // expected value.
    Bytes out(wire::C_System_Block, 0xAB);
    wire::cWrite__gasAlertSys(record, out);
    for (std::size_t at = 0; at < block.size(); at += 4) {
        SCOPED_TRACE(at);
        // Per the table below, these are the HistoryAddr word, NumberPSB, the three Faind words
        // and DataCopy; the encoder writes each as zero instead of echoing what it decoded.
        const bool detectorOwned =
            at == 64 || at == 68 || at == 72 || at == 76 || at == 80 || at == 104;
        EXPECT_EQ(be(out, at), detectorOwned ? 0u : be(block, at));
    }

    // Clearing only the top bit shows that the flag comes from that bit alone and that HistoryAddr
    // does not change with it.
    putBe(block, 64, 0x00001234);
    wire::decodeSystem(block, record);
    EXPECT_FALSE(record.SystemParametr.ExternFlash);
    EXPECT_EQ(record.SystemParametr.HistoryAddr, 0x1234);
}

// A packed decimal built digit by digit: mantissa (six digits) x 10^-e.
uint32_t packed(uint32_t mantissa, uint32_t e)
{
    // The top byte holds e, and each of the six low nibbles holds one digit, least significant
    // first. For example, packed(123400, 4) puts digits 0,0,4,3,2,1 into nibbles 0 to 5, giving
    // 0x123400; adding 4 << 24 gives 0x04123400, which is 123400 x 10^-4 = 12.34. Digits beyond
    // the sixth are dropped.
    uint32_t w = e << 24;
    for (int i = 0; i < 6; ++i, mantissa /= 10)
        w |= (mantissa % 10) << (4 * i);
    return w;
}

// The value k + 0.5 (k = 1 to 999) as the detector sends it, six significant digits.
uint32_t halfWord(uint32_t k)
{
    // Picks the exponent that fills all six digits. k = 7 gives packed(750000, 5) = 7.5, k = 48
    // gives packed(485000, 4) = 48.5, and k = 116 gives packed(116500, 3) = 116.5. The range stops
    // at 999 because k = 1000 would need a seventh digit, which packed drops.
    if (k < 10)
        return packed(k * 100000 + 50000, 5);
    return k < 100 ? packed(k * 10000 + 5000, 4) : packed(k * 1000 + 500, 3);
}

using Rec = TTypeDevaseStructure;
using IntField = int64_t (*)(const Rec &);
using RealField = float (*)(const Rec &);
using CellIntField = int64_t (*)(const TTypeDataCell &);
using CellRealField = float (*)(const TTypeDataCell &);
// Each macro makes a capture-less lambda. It converts to the plain function pointer the tables
// hold, and it reads one field widened to a common type, so one loop can check every row.
#define SYS_INT(expr)                                                                              \
    [](const Rec &r) {                                                                             \
        return int64_t(r.expr);                                                                    \
    }
#define SYS_REAL(expr)                                                                             \
    [](const Rec &r) {                                                                             \
        return float(r.expr);                                                                      \
    }
#define CELL_INT(expr)                                                                             \
    [](const TTypeDataCell &c) {                                                                   \
        return int64_t(c.expr);                                                                    \
    }
#define CELL_REAL(expr)                                                                            \
    [](const TTypeDataCell &c) {                                                                   \
        return float(c.expr);                                                                      \
    }

// Every word of the system and channel blocks carries a value of its own, so a row that reads or
// writes the wrong field shows here even when reading and writing agree with each other.
TEST(BlockLayouts, EveryFieldHasItsOwnWord)
{
    // Pairs each integer word's offset with its field. Offsets 48 to 64 and 124 to 128 are absent
    // because they carry the reals, the flagged history address and the two Radio_Epid halves,
    // which are checked separately.
    const std::pair<std::size_t, IntField> systemInts[] = {
        {0, SYS_INT(SystemParametr.TimeOledOff)},
        {4, SYS_INT(SystemParametr.SoundOnOff)},
        {8, SYS_INT(SystemParametr.VibroOnOff)},
        {12, SYS_INT(SystemParametr.SoundHz)},
        {16, SYS_INT(SystemParametr.ChargeOnOff)},
        {20, SYS_INT(SystemParametr.Contrast)},
        {24, SYS_INT(SystemParametr.AKBType)},
        {28, SYS_INT(SystemParametr.SourceTemp)},
        {32, SYS_INT(SystemParametr.KeySound)},
        {36, SYS_INT(TypeDev)},
        {40, SYS_INT(DataMake)},
        {44, SYS_INT(SerialMake)},
        {68, SYS_INT(SystemParametr.NumberPSB)},
        {72, SYS_INT(SystemParametr.FaindRadio)},
        {76, SYS_INT(SystemParametr.FaindPress)},
        {80, SYS_INT(SystemParametr.FaindAxis)},
        {84, SYS_INT(SystemParametr.SignalErorGA)},
        {88, SYS_INT(SystemParametr.passw[0])},
        {92, SYS_INT(SystemParametr.passw[1])},
        {96, SYS_INT(SystemParametr.TimeOffBreak)},
        {100, SYS_INT(SystemParametr.StepStop)},
        {104, SYS_INT(SystemParametr.DataCopy)},
        {108, SYS_INT(SystemParametr.Radio_onOf)},
        {112, SYS_INT(SystemParametr.Radio_OnEpid)},
        {116, SYS_INT(SystemParametr.Radio_power)},
        {120, SYS_INT(SystemParametr.RadioType)},
    };
    const std::pair<std::size_t, RealField> systemReals[] = {
        {48, SYS_REAL(SystemParametr.Calibr_temp_value)},
        {52, SYS_REAL(SystemParametr.Calibr_temp_coff)},
        {56, SYS_REAL(SystemParametr.Calibr_press_value)},
        {60, SYS_REAL(SystemParametr.Calibr_press_coff)},
    };
    Bytes system(wire::C_System_Block);
    for (const auto &[at, field] : systemInts)
        putBe(system, at, uint32_t(0x5A000000 + at));
    for (const auto &[at, field] : systemReals)
        putBe(system, at, halfWord(uint32_t(at)));
    // 0x80000040 sets the ExternFlash bit and gives a history address of 0x40.
    putBe(system, 64, 0x80000040);
    putBe(system, 124, 0x5A00007C);
    putBe(system, 128, 0x5A000080);

    Rec record;
    wire::decodeSystem(system, record);
    for (const auto &[at, field] : systemInts)
        EXPECT_EQ(field(record), 0x5A000000 + int64_t(at)) << "system offset " << at;
    for (const auto &[at, field] : systemReals)
        EXPECT_FLOAT_EQ(field(record), float(at) + 0.5f) << "system offset " << at;
    EXPECT_EQ(record.SystemParametr.HistoryAddr, 0x40);
    EXPECT_EQ(uint64_t(record.SystemParametr.Radio_Epid), 0x5A0000805A00007Cull);

    Bytes systemOut(wire::C_System_Block, 0xAB);
    wire::cWrite__gasAlertSys(record, systemOut);
    // After zeroing the words the encoder never writes back, the whole expected image must equal
    // the output byte for byte, packed reals and the Radio_Epid halves included.
    for (std::size_t at : {64, 68, 72, 76, 80, 104})
        putBe(system, at, 0);
    EXPECT_EQ(systemOut, system);

    // Word 92 appears here as sensor_type and again below as physics: the whole word feeds one
    // field and its low byte feeds the other.
    const std::pair<std::size_t, CellIntField> channelInts[] = {
        {80, CELL_INT(kys_PGA_enable)},  {84, CELL_INT(porog_enable)},
        {88, CELL_INT(data_correct)},    {92, CELL_INT(sensor_type)},
        {104, CELL_INT(autoCalibrovka)},
    };
    // One-byte fields take the low byte of their word.
    const std::pair<std::size_t, CellIntField> channelBytes[] = {
        {0, CELL_INT(Unitp)},      {4, CELL_INT(Unitp_scrin)}, {8, CELL_INT(gas)},
        {12, CELL_INT(gas_scrin)}, {92, CELL_INT(physics)},
    };
    // Every channel word that is not an integer, a one-byte field or the word at 112 is a packed
    // real.
    const std::pair<std::size_t, CellRealField> channelReals[] = {
        {16, CELL_REAL(startRange)}, {20, CELL_REAL(EndRange)},     {24, CELL_REAL(startMeasure)},
        {28, CELL_REAL(EndMeasure)}, {32, CELL_REAL(PGS[0])},       {36, CELL_REAL(PGS[1])},
        {40, CELL_REAL(Porog[0])},   {44, CELL_REAL(Porog[1])},     {48, CELL_REAL(Porog[2])},
        {52, CELL_REAL(Porog[3])},   {56, CELL_REAL(Upgs[0])},      {60, CELL_REAL(Upgs[1])},
        {64, CELL_REAL(temp[0])},    {68, CELL_REAL(temp[1])},      {72, CELL_REAL(kys_csh)},
        {76, CELL_REAL(kys_PGA)},    {96, CELL_REAL(press[0])},     {100, CELL_REAL(press[1])},
        {108, CELL_REAL(U_offset)},  {116, CELL_REAL(extra_param)},
    };
    Bytes channel(wire::C_Channel_Block);
    for (const auto &[at, field] : channelInts)
        putBe(channel, at, uint32_t(0x5A000000 + at));
    // Byte fields get offset + 1, so their low byte is not the offset itself; at 92 this
    // overwrites the sensor word with 0x5A00005D.
    for (const auto &[at, field] : channelBytes)
        putBe(channel, at, uint32_t(0x5A000000 + at + 1));
    for (const auto &[at, field] : channelReals)
        putBe(channel, at, halfWord(uint32_t(at)));
    // Word 112 is the one little-endian word of the channel block, so it must be written with
    // putLe for porog_blok_enable to read back as 0x5A000070.
    putLe(channel, 112, 0x5A000070);

    TTypeDataCell cell;
    wire::decodeChannel(channel, cell);
    for (const auto &[at, field] : channelInts)
        if (at != 92) {
            EXPECT_EQ(field(cell), 0x5A000000 + int64_t(at)) << "channel offset " << at;
        }
    EXPECT_EQ(cell.sensor_type, 0x5A00005D);
    // Only the low byte survives, so the word 0x5A000001 at offset 0 gives Unitp 1.
    for (const auto &[at, field] : channelBytes)
        EXPECT_EQ(field(cell), int64_t(at + 1)) << "channel offset " << at;
    for (const auto &[at, field] : channelReals)
        EXPECT_FLOAT_EQ(field(cell), float(at) + 0.5f) << "channel offset " << at;
    EXPECT_EQ(cell.porog_blok_enable, 0x5A000070);

    Bytes channelOut(wire::C_Channel_Block, 0xAB);
    wire::cWrite__Cell_0_do(cell, channelOut);
    // The encoder writes a one-byte field as a word whose upper three bytes are zero, so the
    // expected image drops the 0x5A; word 92 goes back as 0x0000005D.
    for (const auto &[at, field] : channelBytes)
        putBe(channel, at, uint32_t(at + 1));
    EXPECT_EQ(channelOut, channel);

    // Live values: value i at offset 4i; 23 and 24 the clock, 26 the error bits.
    Bytes live(wire::C_Live_Block);
    // halfWord(i + 1) puts i + 1.5 at word index i, so index 0 decodes to 1.5.
    for (uint32_t i = 0; i < 28; ++i)
        putBe(live, 4 * i, halfWord(i + 1));
    putBe(live, 92, 0x7FA52233); // bits 24 to 31 belong to no field
    // Date word: 0x07E9 = 2025 in the high half, month 0x0B = 11, day 0x1C = 28.
    putBe(live, 96, 0x07E90B1C);
    // Index 26 carries the error bits, which the decoder stores whole.
    putBe(live, 104, 0x5A000068);
    wire::decodeLive(live, 28, record);
    for (std::size_t i = 0; i <= 22; ++i)
        EXPECT_FLOAT_EQ(record.MeasurParametr.Conc[i], float(i) + 1.5f) << "live value " << i;
    // Conc[23] comes from index 25 (offset 100), past the two clock words, so it reads 26.5;
    // Conc[27] comes from index 27 and reads 28.5.
    EXPECT_FLOAT_EQ(record.MeasurParametr.Conc[23], 26.5f);
    EXPECT_FLOAT_EQ(record.MeasurParametr.Conc[27], 28.5f);
    EXPECT_EQ(record.SystemParametr.errorCell, 0x5A000068);
    // Hour, minute and second are bytes 2, 1 and 0 of word 92: 0xA5, 0x22 and 0x33. The top byte
    // 0x7F is dropped.
    EXPECT_EQ(record.SystemParametr.TimeHour, 0xA5);
    EXPECT_EQ(record.SystemParametr.TimeMin, 0x22);
    EXPECT_EQ(record.SystemParametr.TimeSec, 0x33);
    EXPECT_EQ(record.SystemParametr.TimeYear, 2025);
    EXPECT_EQ(record.SystemParametr.TimeMonth, 11);
    EXPECT_EQ(record.SystemParametr.TimeDay, 28);
}

#undef SYS_INT
#undef SYS_REAL
#undef CELL_INT
#undef CELL_REAL

TEST(ChannelBlock, RoundTripAndTheSensorWord)
{
    Bytes block(wire::C_Channel_Block);
    std::size_t d = 0;
    for (std::size_t at = 0; at < block.size(); at += 4) {
        // Integer words carry offset + 1. The rest are reals and cycle through kDecimals, so
        // offset 16 gets 12.34 and offset 20 gets -2.5.
        const bool integer = at < 16 || (at >= 80 && at <= 92) || at == 104 || at == 112;
        if (integer)
            putBe(block, at, uint32_t(at + 1));
        else
            putBe(block, at, kDecimals[d++ % std::size(kDecimals)]);
    }
    // With 0x105, the whole word goes to sensor_type and its low byte, 5, goes to physics.
    putBe(block, 92, 0x00000105);
    putLe(block, 112, 1);

    TTypeDataCell cell;
    wire::decodeChannel(block, cell);
    EXPECT_EQ(cell.sensor_type, 0x105);
    EXPECT_EQ(cell.physics, 5);
    EXPECT_EQ(cell.porog_blok_enable, 1);
    // gas sits at offset 8 among the integer words, so it reads 8 + 1 = 9.
    EXPECT_EQ(cell.gas, 9);
    EXPECT_FLOAT_EQ(cell.startRange, 12.34f);
    EXPECT_FLOAT_EQ(cell.EndRange, -2.5f);

    Bytes out(wire::C_Channel_Block, 0xAB);
    wire::cWrite__Cell_0_do(cell, out);
    // Only physics' byte goes back into word 92; the 0x100 part of sensor_type is not sent.
    EXPECT_EQ(Bytes(out.begin() + 92, out.begin() + 96), (Bytes{0, 0, 0, 5}));
    // With that one word adjusted, the rest of the image, including word 112 and every packed
    // real, must match the input.
    putBe(block, 92, 5);
    EXPECT_EQ(out, block);

    // Re-encoding after a single change, into the same buffer, shows that word 80 is written
    // big-endian while word 112 stays little-endian.
    cell.kys_PGA_enable = 1;
    wire::cWrite__Cell_0_do(cell, out);
    EXPECT_EQ(Bytes(out.begin() + 80, out.begin() + 84), (Bytes{0, 0, 0, 1}));
    EXPECT_EQ(Bytes(out.begin() + 112, out.begin() + 116), (Bytes{1, 0, 0, 0}));
}

// Builds a slot area: a little-endian header with points in the high 16 bits and kind in the low
// 16, followed by 19 pairs of little-endian floats (i, 10i) at 4 + 8i and 8 + 8i. All 19 pairs are
// present whatever the header says, so only the decoder's own limits decide how many it takes.
Bytes slotArea(uint32_t kind, uint32_t points)
{
    Bytes area(wire::C_Slot_Read_Area, 0);
    putLe(area, 0, points << 16 | kind);
    for (std::size_t i = 0; i < 19; ++i) {
        putLeFloat(area, 4 + 8 * i, float(i));
        putLeFloat(area, 8 + 8 * i, float(i) * 10.0f);
    }
    return area;
}

TEST(CharacteristicSlot, AcceptedKindsDecodeTheirPoints)
{
    // Kinds 1, 2 and 4 are the accepted ones; the point counts range from zero to the 19 pairs the
    // area holds.
    for (uint32_t kind : {1u, 2u, 4u})
        for (uint32_t points : {0u, 1u, 7u, 19u}) {
            SCOPED_TRACE(testing::Message() << "kind " << kind << " points " << points);
            TTypeDataCell cell;
            const auto r = wire::decodeSlot(slotArea(kind, points), cell, 1);
            EXPECT_TRUE(r.accepted);
            const TFeaturesData &f = cell.FeatureRead[1];
            EXPECT_EQ(f.mtype, kind);
            EXPECT_EQ(f.mleng, int(points));
            // Each accepted slot has two arrays, and array 1 holds the 10i values, so with seven
            // points the last point of array 1 is 60.
            EXPECT_EQ(f.arrayCount, 2);
            ASSERT_EQ(f.rows(), int(points));
            // With no points there is no last point to read, so the value check is skipped.
            if (points) {
                EXPECT_FLOAT_EQ(f.value(1, int(points) - 1), float(points - 1) * 10.0f);
            }
        }
}

TEST(CharacteristicSlot, OtherKindsClearTheChoiceAndKeepLengthTrue)
{
    // Kinds outside 1, 2 and 4, including zero and a value far past the accepted ones.
    for (uint32_t kind : {0u, 3u, 5u, 200u}) {
        SCOPED_TRACE(kind);
        TTypeDataCell cell;
        // Seeds slot 2 with a chosen characteristic and a stale two-row read, so the test can see
        // what the decoder clears.
        cell.Feature[2] = 4;
        cell.FeatureIndex[2] = 6;
        cell.FeatyreVect[2] = std::make_shared<TFeaturesData>();
        cell.FeatureRead[2].data = {{1, 2}, {3, 4}};
        cell.FeatureRead[2].arrayCount = 2;
        const auto r = wire::decodeSlot(slotArea(kind, 12), cell, 2);
        EXPECT_FALSE(r.accepted);
        EXPECT_EQ(cell.FeatureRead[2].mtype, 0);
        EXPECT_EQ(cell.Feature[2], 0);
        EXPECT_EQ(cell.FeatyreVect[2], nullptr);
        EXPECT_EQ(cell.FeatureIndex[2], -1);
        // The stale rows may remain, but the recorded length never claims more rows than the data
        // holds.
        EXPECT_LE(cell.FeatureRead[2].mleng, cell.FeatureRead[2].rows());
    }
}

TEST(CharacteristicSlot, OverlongHeaderIsClampedWithoutOverRead)
{
    TTypeDataCell cell;
    // The header announces 25 points, more than the area's 19 pairs: announced reports the header,
    // decoded reports what was read, and mleng follows decoded.
    const auto r = wire::decodeSlot(slotArea(4, 25), cell, 0);
    EXPECT_EQ(r.announced, 25);
    EXPECT_EQ(r.decoded, 19);
    EXPECT_EQ(cell.FeatureRead[0].mleng, 19);
    EXPECT_EQ(cell.FeatureRead[0].rows(), 19);

    // A short area (exactly what it holds) bounds the decode as well.
    const Bytes full = slotArea(4, 19);
    // The span holds 4 + 8 * 5 bytes, a header plus five pairs, so only five points come out
    // although the header says 19.
    const auto cut = wire::decodeSlot(std::span(full).first(4 + 8 * 5), cell, 0);
    EXPECT_EQ(cut.decoded, 5);
    EXPECT_EQ(cell.FeatureRead[0].rows(), 5);
}

TEST(CharacteristicSlot, WriteThenReadGivesTheSamePoints)
{
    for (int points : {0, 1, 7, 19}) {
        SCOPED_TRACE(points);
        TFeaturesData f;
        f.mtype = 2;
        f.mleng = points;
        f.arrayCount = 2;
        f.data.assign(2, std::vector<float>(std::size_t(points)));
        for (int i = 0; i < points; ++i) {
            f.data[0][std::size_t(i)] = -40.0f + float(i);
            f.data[1][std::size_t(i)] = 1.0f + 0.25f * float(i);
        }
        // An empty message means the slot can be written; the round trip below only means
        // something when it is.
        ASSERT_TRUE(wire::slotWriteProblem(&f).empty());
        Bytes out(wire::C_Slot_Read_Area, 0);
        // The writer returns the bytes it used, 4 for the header plus 8 per point; seven points
        // use 60.
        EXPECT_EQ(wire::cWrite__Cell_x_do_fo(&f, out), std::size_t(4 + 8 * points));
        TTypeDataCell cell;
        wire::decodeSlot(out, cell, 3);
        EXPECT_EQ(cell.FeatureRead[3].mtype, 2);
        EXPECT_EQ(cell.FeatureRead[3].data, f.data);
    }
    // A null slot writes only a zero header and returns 4; the bytes after it keep 0xAB and are
    // not checked.
    Bytes out(8, 0xAB);
    EXPECT_EQ(wire::cWrite__Cell_x_do_fo(nullptr, out), 4u);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 4), Bytes(4, 0));
}

TEST(WholeChannel, BlocksAtTheirPlacesAndFillerElsewhere)
{
    TTypeDevaseStructure record;
    record.TypeDev = makeTypeDev(C_Model_Devace_SELVOR, 0, 25);
    record.cell[1].gas = 3;
    auto f = std::make_shared<TFeaturesData>();
    f->mtype = 4;
    f->mleng = 19;
    f->arrayCount = 2;
    f->data.assign(2, std::vector<float>(19, 2.0f));
    // The same slot data is attached as characteristics 3 and 0, leaving 1 and 2 empty.
    record.cell[1].FeatyreVect[3] = f;
    record.cell[1].FeatyreVect[0] = f;

    TIntermediateList list;
    TListInterfaseCommand cmd;
    cmd.TypeCommand = Write_command_Cell_1;
    CreateDataFromDevice(cmd, list, record);
    ASSERT_EQ(list.count(), 1u);
    const Bytes frame = list.GetFirstElement().buff;
    ASSERT_EQ(frame.size(), 1288u);
    EXPECT_EQ(frame[6], 0xFF);
    // The channel's data is the 1279 bytes from offset 7; apart from frame[6], the bytes around it
    // are not checked here.
    const std::span<const uint8_t> data = std::span(frame).subspan(7, 1279);
    // gas is the low byte of the big-endian channel word at offset 8, so it lands at data byte 11.
    EXPECT_EQ(data[11], 3);
    const std::size_t slotLength = 4 + 8 * 19;
    // The channel block fills bytes 0 to 119, and slot k starts at 256k. Slots 0 and 3 take 4 +
    // 8*19 = 156 bytes, the empty slots 1 and 2 take a four-byte zero header, and every other byte
    // is 0xFF filler.
    for (std::size_t i = 0; i < data.size(); ++i) {
        const bool channel = i < 120;
        const bool slot0 = i >= 256 && i < 256 + slotLength;
        const bool empty1 = i >= 512 && i < 516;
        const bool empty2 = i >= 768 && i < 772;
        const bool slot3 = i >= 1024 && i < 1024 + slotLength;
        if (!(channel || slot0 || empty1 || empty2 || slot3)) {
            ASSERT_EQ(data[i], 0xFF) << i;
        }
        if (empty1 || empty2) {
            ASSERT_EQ(data[i], 0) << i;
        }
    }
    // The header is little-endian, so byte 2 is the low byte of the point count and byte 0 the low
    // byte of the kind.
    EXPECT_EQ(data[1024 + 2], 19); // the point count in the header's high half
    EXPECT_EQ(data[1024 + 0], 4);
}

TEST(LiveValues, FillTheirFieldsOnly)
{
    Bytes block(wire::C_Live_Block);
    for (std::size_t i = 0; i < 28; ++i)
        putBe(block, 4 * i, 0x04123400); // 12.34
    putBe(block, 92, 0x001E0509);        // hour 30 is taken as it comes
    // Year 0x07E8 = 2024 in the high half, then month 3 and day 7.
    putBe(block, 96, 0x07E80307);
    putBe(block, 104, 0x00000005);

    TTypeDevaseStructure record;
    wire::decodeLive(block, 28, record);
    // Conc 24 to 26 get no word from the block, whose indices 23, 24 and 26 hold the clock and the
    // error bits, so they keep their zero start.
    for (std::size_t i = 0; i < C_Conc_Count; ++i) {
        const bool set = i <= 23 || i == 27;
        EXPECT_FLOAT_EQ(record.MeasurParametr.Conc[i], set ? 12.34f : 0.0f) << i;
    }
    EXPECT_EQ(record.SystemParametr.TimeHour, 30);
    EXPECT_EQ(record.SystemParametr.TimeMin, 5);
    EXPECT_EQ(record.SystemParametr.TimeSec, 9);
    EXPECT_EQ(record.SystemParametr.TimeYear, 2024);
    EXPECT_EQ(record.SystemParametr.TimeMonth, 3);
    EXPECT_EQ(record.SystemParametr.TimeDay, 7);
    EXPECT_EQ(record.SystemParametr.errorCell, 5);

    TTypeDevaseStructure partial;
    // A count of 10 decodes only the first ten words: Conc[9] is set, while Conc[10] and the error
    // word, which lies further on, keep their defaults.
    wire::decodeLive(block, 10, partial);
    EXPECT_FLOAT_EQ(partial.MeasurParametr.Conc[9], 12.34f);
    EXPECT_FLOAT_EQ(partial.MeasurParametr.Conc[10], 0.0f);
    EXPECT_EQ(partial.SystemParametr.errorCell, 0);
}

TEST(SmallBlocks, WordsInTheirOrder)
{
    TTypeDevaseStructure record;
    record.SystemParametr.ChargeOnOff = 1;
    record.SystemParametr.SoundOnOff = 2;
    record.SystemParametr.VibroOnOff = 3;
    record.SystemParametr.SountTest = 4;
    record.SystemParametr.VibroTest = 5;
    record.SystemParametr.Calibr_temp_value = 12.34f;
    record.SystemParametr.Calibr_temp_coff = -2.5f;
    record.SystemParametr.TimeStepStop = 600;
    record.SystemParametr.CorretPeriod = 7;

    Bytes direct(20);
    // Five words go out in order: ChargeOnOff, SoundOnOff, VibroOnOff, SountTest and VibroTest,
    // set here to 1 to 5.
    wire::cWrite__gasAlertSysNotFlash(record, direct);
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(be(direct, 4 * i), i + 1);
    }

    Bytes temp(8);
    // The two temperature calibration reals go out as the same packed words the decoder reads as
    // 12.34 and -2.5.
    wire::cWrite__gasAlertSys_temp_corr(record, temp);
    EXPECT_EQ(be(temp, 0), 0x04123400u);
    EXPECT_EQ(be(temp, 4), 0x85250000u);

    Bytes time(8);
    // The first word is hour << 16 | minute << 8 | second, so 14, 5, 9 gives 0x000E0509; the
    // second is year << 16 | month << 8 | day.
    wire::encodeTime(QDateTime(QDate(2024, 3, 7), QTime(14, 5, 9)), time);
    EXPECT_EQ(be(time, 0), 0x000E0509u);
    EXPECT_EQ(be(time, 4), 0x07E80307u);

    Bytes sup(40, 0xAB);
    // Of the 40 bytes, TimeStepStop and CorretPeriod take the first two words and the remaining 32
    // are zeroed over the 0xAB prefill; decodeSupplementary then reads the two words back.
    wire::encodeSupplementary(record, sup);
    EXPECT_EQ(be(sup, 0), 600u);
    EXPECT_EQ(be(sup, 4), 7u);
    EXPECT_EQ(Bytes(sup.begin() + 8, sup.end()), Bytes(32, 0));
    TTypeDevaseStructure back;
    wire::decodeSupplementary(sup, back);
    EXPECT_EQ(back.SystemParametr.TimeStepStop, 600);
    EXPECT_EQ(back.SystemParametr.CorretPeriod, 7);
}

} // namespace
