/*
 * Tests encodeImage and decodeImage, which map a TTypeDevaseStructure to and from the fixed-size
 * byte image TDeviceImage. The image uses little-endian words, fixed offsets, and length-prefixed
 * strings in code page 1251. The helpers read and write words and compute the offsets of channel
 * cells and their feature slots. unusedBytes lists every byte that belongs to no field, so
 * round-trip tests can require zeros there and exact copies elsewhere. The later tests cover the
 * UID text, the bits of the model code and the bounds kept by the characteristic accessors.
 */
#include "data/detector_record.h"
#include "platform/codepage.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <set>
#include <string>

namespace {

// Assembles the word lowest byte first: bytes 04 03 02 01 read as 0x01020304.
uint32_t le32(const TDeviceImage &img, std::size_t at)
{
    return uint32_t(img[at]) | uint32_t(img[at + 1]) << 8 | uint32_t(img[at + 2]) << 16 |
           uint32_t(img[at + 3]) << 24;
}

void setLe32(TDeviceImage &img, std::size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        img[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// Reinterprets the word's bits as an IEEE float, so the test sees the exact stored value.
float leFloat(const TDeviceImage &img, std::size_t at)
{
    return std::bit_cast<float>(le32(img, at));
}

// Channel cells lie back to back from C_Offset_Cell, each C_Length_TTypeDataCell bytes long.
std::size_t cellAt(std::size_t k)
{
    return C_Offset_Cell + C_Length_TTypeDataCell * k;
}
// Feature slot f of cell k starts 76 bytes into the cell, and slots lie back to back.
std::size_t featureAtOffset(std::size_t k, std::size_t f)
{
    return cellAt(k) + 76 + C_Length_TFeaturesData * f;
}

// The bytes of the image that hold no field: alignment gaps and the words that held pointers.
std::set<std::size_t> unusedBytes()
{
    // System parameters start at image offset 160, hence the 160 + n offsets below.
    std::set<std::size_t> unused;
    auto range = [&](std::size_t from, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i)
            unused.insert(from + i);
    };
    range(160 + 156, 4); // before Radio_Epid
    range(160 + 177, 3); // after ExternFlash
    range(521, 3);       // after resultError
    for (std::size_t k = 0; k < C_Channel_Count; ++k) {
        // The three bytes after the byte at cell offset 4, where gas_scrin is written.
        range(cellAt(k) + 5, 3);
        range(cellAt(k) + 220, 16); // FeatyreVect
        for (std::size_t f = 0; f < C_Feature_Slots; ++f) {
            const std::size_t base = featureAtOffset(k, f);
            // Byte 0 of a slot holds mtype, byte 8 mleng and byte 28 arrayCount. The ranges here
            // cover the rest of the 32 bytes before data and the word at 32.
            range(base + 1, 3);
            range(base + 4, 4);   // mNote
            range(base + 12, 16); // mGas, mRange, nUnit, nameFile
            range(base + 32, 4);  // data
        }
    }
    return unused;
}

// Gives one field of each kind a value unlike its neighbours, so a field written at a wrong offset
// or width shows up as a wrong golden byte.
TTypeDevaseStructure distinctRecord()
{
    TTypeDevaseStructure r;
    r.VersionPO = 0x01020304;
    r.TypeDev = makeTypeDev(C_Model_Devace_SR72, 1, 7);
    r.DataMake = (15 << 24) | (3 << 16) | 2024;
    r.SerialMake = 0x1234ABCD;
    r.UID[0] = 1;
    r.UID[1] = static_cast<int32_t>(0xDEADBEEF);
    r.UID[2] = 0;
    // Taken from SerialMake and UID, so the image test also checks the text makeUidString builds.
    r.UID_str = makeUidString(r);
    r.SystemParametr.Calibr_press_value = 1013.25f;
    r.SystemParametr.passw[1] = 0x35;
    r.SystemParametr.TimeSec = 59;
    r.SystemParametr.Radio_Epid = 0x0102030405060708LL;
    r.SystemParametr.ExternFlash = true;
    r.SystemParametr.errorCell = -2;
    r.MeasurParametr.Conc[27] = 20.9f;
    r.CorrectParametr.resultError = 255;
    r.CorrectParametr.ch = 4;
    r.cell[1].FeatureIndex[2] = 12;
    r.cell[2].FeatureRead[3].mtype = 6;
    r.cell[2].FeatureRead[3].arrayCount = 2;
    r.cell[2].FeatureRead[3].mleng = 17;
    r.cell[3].physics = 3;
    r.cell[3].gas_scrin = 42;
    r.cell[3].Porog[3] = 75.5f;
    r.cell[4].extra_param = -0.125f;
    r.nameGA = "СЕЛВОР-17Т5.4 №001";
    r.isp = 7;
    return r;
}

} // namespace

TEST(DetectorRecordImage, GoldenBytesAtChosenOffsets)
{
    const TDeviceImage img = encodeImage(distinctRecord());

    EXPECT_EQ(le32(img, 0), 0x01020304u);
    // makeTypeDev puts the family in the top four bits, the 1 at bit 8 and the execution in the
    // low byte. Execution 7 gives 0x107 below family 3.
    EXPECT_EQ(le32(img, 4), 0x30000107u);
    EXPECT_EQ(le32(img, 12), 0x1234ABCDu);
    EXPECT_EQ(le32(img, 20), 0xDEADBEEFu);
    EXPECT_EQ(le32(img, 28), 0u); // UID[3]
    // The UID text is stored as a length byte at 32 followed by its characters from 33.
    EXPECT_EQ(img[32], 28);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(&img[33]), 28),
              "ABCD00000001DEADBEEF00000000");
    EXPECT_EQ(img[33 + 28], 0) << "bytes past the length are zero";
    EXPECT_EQ(leFloat(img, 160 + 48), 1013.25f);
    EXPECT_EQ(le32(img, 160 + 84), 0x35u);
    EXPECT_EQ(img[160 + 122], 59);
    EXPECT_EQ(img[160 + 123], 0);
    // The 64-bit Radio_Epid is written low word first, at 320 and then 324.
    EXPECT_EQ(le32(img, 320), 0x05060708u);
    EXPECT_EQ(le32(img, 324), 0x01020304u);
    EXPECT_EQ(img[336], 1);
    // errorCell -2 is stored as a two's-complement word.
    EXPECT_EQ(le32(img, 348), 0xFFFFFFFEu);
    EXPECT_EQ(leFloat(img, 460), 20.9f);
    EXPECT_EQ(img[520], 255);
    EXPECT_EQ(le32(img, 524), 4u);
    EXPECT_EQ(le32(img, cellAt(1) + 236 + 8), 12u);
    EXPECT_EQ(img[featureAtOffset(2, 3)], 6);
    EXPECT_EQ(le32(img, featureAtOffset(2, 3) + 8), 17u);
    EXPECT_EQ(le32(img, featureAtOffset(2, 3) + 28), 2u);
    EXPECT_EQ(img[cellAt(3)], 3);
    EXPECT_EQ(img[cellAt(3) + 4], 42);
    EXPECT_EQ(leFloat(img, cellAt(3) + 52), 75.5f);
    EXPECT_EQ(leFloat(img, 1984), -0.125f);
    // The name is 18 characters and each takes one byte in the code page, so № sits at 15 and the
    // final '1' at 18.
    EXPECT_EQ(img[1988], 18);
    EXPECT_EQ(img[1989], 0xD1);      // С
    EXPECT_EQ(img[1988 + 15], 0xB9); // №
    EXPECT_EQ(img[1988 + 18], '1');
    EXPECT_EQ(le32(img, 2116), 7u);

    const TTypeDevaseStructure back = decodeImage(img);
    EXPECT_EQ(back.TypeDev, 0x30000107);
    EXPECT_EQ(back.UID[1], static_cast<int32_t>(0xDEADBEEF));
    EXPECT_EQ(back.UID_str, "ABCD00000001DEADBEEF00000000");
    EXPECT_EQ(back.SystemParametr.Radio_Epid, 0x0102030405060708LL);
    EXPECT_TRUE(back.SystemParametr.ExternFlash);
    EXPECT_EQ(back.SystemParametr.errorCell, -2);
    EXPECT_EQ(back.MeasurParametr.Conc[27], 20.9f);
    EXPECT_EQ(back.CorrectParametr.resultError, 255);
    EXPECT_EQ(back.cell[1].FeatureIndex[2], 12);
    EXPECT_EQ(back.cell[2].FeatureRead[3].mleng, 17);
    EXPECT_EQ(back.cell[3].Porog[3], 75.5f);
    EXPECT_EQ(back.cell[4].extra_param, -0.125f);
    EXPECT_EQ(back.nameGA, "СЕЛВОР-17Т5.4 №001");
    EXPECT_EQ(back.isp, 7);
}

// Every byte that belongs to a field survives decode and encode unchanged, and every byte that
// belongs to none is written as zero: a missing, shifted or overlapping field shows up here.
TEST(DetectorRecordImage, EveryFieldByteRoundTripsAndNothingElseIsWritten)
{
    // Every byte is between 1 and 255, so a field byte dropped or zeroed during the round trip
    // cannot match by chance.
    TDeviceImage pattern;
    for (std::size_t i = 0; i < pattern.size(); ++i)
        pattern[i] = static_cast<uint8_t>((i * 37 + 11) % 255 + 1);
    // Length bytes of 127 make the whole character area count as field bytes; larger lengths would
    // be cut, as the next test shows.
    pattern[32] = 127;
    pattern[C_Offset_nameGA] = 127;
    pattern[336] = 1; // ExternFlash is written back as 0 or 1
    for (std::size_t k = 0; k < C_Channel_Count; ++k)
        for (std::size_t f = 0; f < C_Feature_Slots; ++f)
            setLe32(pattern, cellAt(k) + 236 + 4 * f, 100 * k + f); // valid indices

    const TDeviceImage out = encodeImage(decodeImage(pattern));
    const std::set<std::size_t> unused = unusedBytes();
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (unused.count(i))
            ASSERT_EQ(out[i], 0) << "offset " << i;
        else
            ASSERT_EQ(out[i], pattern[i]) << "offset " << i;
    }
}

TEST(DetectorRecordImage, GarbageWordsAndLengthsAreHarmless)
{
    TDeviceImage img{};
    for (std::size_t i = 0; i < img.size(); ++i)
        img[i] = static_cast<uint8_t>(0xA5 ^ i);
    img[32] = 200;
    img[C_Offset_nameGA] = 200;
    // -5, 70000 and INT32_MIN must come back as -1, while 3 is kept.
    const int32_t indices[4] = {-5, 70000, INT32_MIN, 3};
    for (std::size_t f = 0; f < 4; ++f)
        setLe32(img, cellAt(0) + 236 + 4 * f, static_cast<uint32_t>(indices[f]));
    // Huge announced sizes are kept as numbers but never read as values, since an image holds no
    // characteristic data.
    setLe32(img, featureAtOffset(0, 1) + 8, 1000000); // mleng
    setLe32(img, featureAtOffset(0, 1) + 28, 50);     // arrayCount

    const TTypeDevaseStructure r = decodeImage(img);
    // A length byte of 200 reads the 127 character bytes and nothing of the next field.
    auto chars = [&](std::size_t at) {
        // Builds the expected text from the 127 character bytes after a length byte.
        return platform::fromCp1251(std::string(reinterpret_cast<const char *>(&img[at + 1]), 127));
    };
    EXPECT_EQ(r.UID_str, chars(32));
    EXPECT_EQ(r.nameGA, chars(C_Offset_nameGA));
    EXPECT_EQ(r.cell[0].FeatureIndex[0], -1);
    EXPECT_EQ(r.cell[0].FeatureIndex[1], -1);
    EXPECT_EQ(r.cell[0].FeatureIndex[2], -1);
    EXPECT_EQ(r.cell[0].FeatureIndex[3], 3);
    const TFeaturesData &fd = r.cell[0].FeatureRead[1];
    EXPECT_EQ(fd.mleng, 1000000);
    EXPECT_EQ(fd.arrayCount, 50);
    // rows and columns count only the values held, so with no data both are 0 whatever mleng and
    // arrayCount say.
    EXPECT_EQ(fd.rows(), 0);
    EXPECT_EQ(fd.columns(), 0);
    // value answers 0 for a position outside the held values instead of reading there.
    EXPECT_EQ(fd.value(49, 999999), 0.0f);
    // Decoding never sets the feature pointers or the text and value fields of a slot.
    for (const TTypeDataCell &cell : r.cell) {
        for (std::size_t f = 0; f < C_Feature_Slots; ++f) {
            EXPECT_EQ(cell.FeatyreVect[f], nullptr);
            const TFeaturesData &slot = cell.FeatureRead[f];
            EXPECT_TRUE(slot.mNote.empty() && slot.mGas.empty() && slot.mRange.empty() &&
                        slot.nUnit.empty() && slot.nameFile.empty() && slot.data.empty());
        }
    }
}

// Fills every program-only field to check that none of it is written into the image.
TEST(DetectorRecordImage, ProgramStateNeverReachesTheImage)
{
    TTypeDevaseStructure r;
    auto chosen = std::make_shared<TFeaturesData>();
    chosen->data = {{1, 2}, {3, 4}};
    for (TTypeDataCell &cell : r.cell) {
        for (std::size_t f = 0; f < C_Feature_Slots; ++f) {
            cell.FeatyreVect[f] = chosen;
            cell.FeatureRead[f].mNote = "note";
            cell.FeatureRead[f].nameFile = "a.feature";
            cell.FeatureRead[f].data = {{1}, {2}};
        }
    }
    const TDeviceImage img = encodeImage(r);
    for (std::size_t i : unusedBytes())
        ASSERT_EQ(img[i], 0) << "offset " << i;
    // What the link knows of the replies stays out of the image, and reads back as never read.
    r.readState.identity = r.readState.live = true;
    r.readState.liveReplies = r.readState.correctionReplies = r.readState.boardTestReplies = 7;
    // Setting readState must leave the encoded bytes identical.
    EXPECT_EQ(encodeImage(r), img);
    const TTypeDevaseStructure back = decodeImage(img);
    EXPECT_FALSE(back.readState.live);
    EXPECT_EQ(back.readState.liveReplies, 0u);
    EXPECT_EQ(back.readState.correctionReplies, 0u);
    EXPECT_EQ(back.readState.boardTestReplies, 0u);
}

TEST(DetectorRecordImage, ShortStringsAreCutAndKeepEveryByte)
{
    TTypeDevaseStructure r;
    std::string longName;
    for (int i = 0; i < 200; ++i)
        longName += "Ж";
    r.nameGA = longName;
    r.UID_str = "日本 é";
    // The 200 one-byte Ж are cut to 127. The UID text becomes 4 bytes, with each character missing
    // from the code page written as '?'.
    TDeviceImage img = encodeImage(r);
    EXPECT_EQ(img[C_Offset_nameGA], 127);
    EXPECT_EQ(img[C_Offset_nameGA + 127], 0xC6); // Ж
    EXPECT_EQ(img[32], 4);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(&img[33]), 4), "?? ?");

    TTypeDevaseStructure back = decodeImage(img);
    // Each Ж is two bytes in UTF-8, so the decoded name is the first 254 bytes of the original.
    EXPECT_EQ(back.nameGA, longName.substr(0, 127 * std::string("Ж").size()));

    // A byte with no character in the code page still comes back as itself.
    img[C_Offset_nameGA] = 3;
    img[C_Offset_nameGA + 1] = 'A';
    img[C_Offset_nameGA + 2] = 0x98;
    img[C_Offset_nameGA + 3] = 'B';
    back = decodeImage(img);
    // Byte 0x98 decodes to the code point U+0098, two bytes in UTF-8, instead of being lost or
    // replaced.
    EXPECT_EQ(back.nameGA, "A\xC2\x98"
                           "B");
    // Encoding that code point again yields the original byte 0x98.
    const TDeviceImage again = encodeImage(back);
    EXPECT_EQ(again[C_Offset_nameGA], 3);
    EXPECT_EQ(again[C_Offset_nameGA + 2], 0x98);
}

// makeUidString writes the low 16 bits of SerialMake as four hex digits, then UID[0], UID[1] and
// UID[2] as eight each. SerialMake 0x1234ABCD gives ABCD, and -1 gives FFFF.
TEST(DetectorRecord, UidString)
{
    TTypeDevaseStructure r;
    r.SerialMake = 0x1234ABCD;
    r.UID[0] = 1;
    r.UID[1] = static_cast<int32_t>(0xDEADBEEF);
    r.UID[2] = 0;
    r.UID[3] = 0x77; // never part of the text
    EXPECT_EQ(makeUidString(r), "ABCD00000001DEADBEEF00000000");
    r.SerialMake = -1;
    r.UID[2] = INT32_MIN;
    EXPECT_EQ(makeUidString(r), "FFFF00000001DEADBEEF80000000");
}

TEST(DetectorRecord, ModelCode)
{
    struct Case
    {
        uint32_t typeDev;
        bool family;
    };
    // Top nibbles 1, 2, 3 and F report a family; 0 and 4 do not, whatever the lower bits hold.
    const Case cases[] = {
        {0, false},          {0x10000000, true},  {0x20000000, true}, {0x30000000, true},
        {0x0FFF0000, false}, {0x40000000, false}, {0xF0000000, true}, {0x000001FF, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(hasModelFamily(static_cast<int32_t>(c.typeDev)), c.family)
            << std::hex << c.typeDev;

    // Family SELVOR, the 1 at bit 8 and execution 12 (0x0C) give 0x1000010C, and each part reads
    // back from the code.
    const int32_t code = makeTypeDev(C_Model_Devace_SELVOR, 1, 12);
    EXPECT_EQ(code, 0x1000010C);
    EXPECT_EQ(modelFamily(code), C_Model_Devace_SELVOR);
    EXPECT_TRUE(modelIsRK(code));
    EXPECT_EQ(modelExecution(code), 12);
}

TEST(DetectorRecord, CharacteristicAccessorsStayInsideTheValues)
{
    TFeaturesData fd;
    fd.mleng = 5;
    fd.arrayCount = 2;
    // columns counts the held columns (2) and rows is the shorter column's length (3). value reads
    // any held value, such as row 4 of the first column, and answers 0 for anything outside,
    // negative indices included.
    fd.data = {{0, 10, 20, 30, 40}, {1, 2, 3}}; // a column cut short
    EXPECT_EQ(fd.columns(), 2);
    EXPECT_EQ(fd.rows(), 3);
    EXPECT_EQ(fd.value(0, 4), 40.0f);
    EXPECT_EQ(fd.value(1, 2), 3.0f);
    EXPECT_EQ(fd.value(1, 3), 0.0f);
    EXPECT_EQ(fd.value(2, 0), 0.0f);
    EXPECT_EQ(fd.value(-1, 0), 0.0f);
    EXPECT_EQ(fd.value(0, -1), 0.0f);

    const TArrayTFeaturesData list(2);
    // featureAt returns a pointer only for an index inside the list, and nullptr for negative,
    // past-the-end or empty-list indices.
    EXPECT_EQ(featureAt(list, -1), nullptr);
    EXPECT_EQ(featureAt(list, 0), &list[0]);
    EXPECT_EQ(featureAt(list, 1), &list[1]);
    EXPECT_EQ(featureAt(list, 2), nullptr);
    EXPECT_EQ(featureAt({}, 0), nullptr);
}
